/*
 * Places city names and the viewer's group numbers on screen for one frame. build redoes cities
 * from the living named cities, lifting each label above the ground by tier. It then gathers the
 * viewer's drawn, projected units in the scratch list sums, keeping per group the summed screen x,
 * the smallest screen y and a count. Finally it emits one label per group still present in
 * world.groups, at the average x and a gap above the topmost unit.
 */
#include "gd/src/overlays/labels.hpp"

#include <algorithm>

#include "core/src/net/client_world.hpp"
#include "data/src/map/terrain.hpp"
#include "gd/src/overlays/projector.hpp"

namespace gd::overlays {

namespace {
// Ground lower than this is raised to it, so a label never sits below -0.1.
constexpr double LABEL_WATER_FLOOR = -0.1;
constexpr float GROUP_LABEL_LIFT = 1.1F;
// Pixels; screen y grows downward, so the gap is subtracted.
constexpr float GROUP_LABEL_GAP = 6.0F;
}  // namespace

double city_label_lift(std::uint32_t tier) {
  switch (tier) {
    case 0:
      return 2.8;
    case 2:
      return 5.6;
    default:
      return 4.6;  // tier 1 and anything unforeseen
  }
}

void Labels::clear() {
  cities.clear();
  groups.clear();
  sums.clear();
}

void Labels::build(const core::net::client_world::ClientWorld& world, const entities::DrawnPositions& drawn,
                   const Projector& projector) {
  cities.clear();
  for (const auto& b : world.buildings) {
    if (b.type_id != "city" || b.name.empty() || b.fallen) continue;
    // The anchor is shifted along x by 0.15 of the city's size, while the height is sampled at the
    // centre.
    const double ground = std::max(data::map::terrain::height_at(world.map, b.x, b.z), LABEL_WATER_FLOOR);
    const auto [screen, ok] =
        projector.to_screen(static_cast<float>(b.x + 0.15 * b.size),
                            static_cast<float>(ground + city_label_lift(b.tier)), static_cast<float>(b.z));
    // Points outside the near and far planes get no label.
    if (!ok) continue;
    CityLabel label;
    if (b.timed) label.occupation = b.timer;
    label.name = b.name;
    label.id = b.id;
    label.x = screen.x;
    label.y = screen.y;
    label.owner = b.owner;
    label.capital = b.capital;
    label.ghost = b.remembered;
    cities.push_back(std::move(label));
  }

  groups.clear();
  // With no groups in the world no group label can be made, so the unit pass is skipped.
  if (world.groups.empty()) return;
  sums.clear();
  for (const auto& u : world.units) {
    if (u.owner != world.me || u.group == 0 || u.inside) continue;
    const auto at = drawn.find(u.id);
    if (at == drawn.end()) continue;
    const auto& [x, y, z] = at->second;
    const auto [screen, ok] = projector.to_screen(
        static_cast<float>(x), static_cast<float>(y) + GROUP_LABEL_LIFT, static_cast<float>(z));
    if (!ok) continue;
    // A linear search, so labels come out in the order of each group's first projected unit.
    auto it = std::find_if(sums.begin(), sums.end(), [&](const GroupSum& s) { return s.group == u.group; });
    if (it == sums.end()) {
      // min_y starts at the first unit's y rather than 0, so the minimum is a real unit's height:
      // units at y 300 and 280 put the label at 274.
      sums.push_back(GroupSum{u.group, 0, screen.y, 0});
      it = sums.end() - 1;
    }
    it->sum_x += screen.x;
    it->min_y = std::min(it->min_y, screen.y);
    ++it->count;
  }
  for (const GroupSum& s : sums) {
    const auto g = world.groups.find(static_cast<std::uint32_t>(s.group));
    if (g == world.groups.end()) continue;
    // Every sum has a count of at least 1, since one is added only with its first unit; x values
    // 100 and 140 average to 120.
    groups.push_back(GroupLabel{s.group, static_cast<float>(s.sum_x / s.count), s.min_y - GROUP_LABEL_GAP,
                                g->second.guard != 0});
  }
}

}  // namespace gd::overlays
