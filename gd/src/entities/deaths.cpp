#include <cstdint>
#include <vector>

#include "core/src/net/client_world.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/entities/mod.hpp"

namespace gd::entities {

namespace js = data::util::js;
namespace terrain = data::map::terrain;

// pending: corpses, collapses and the rubble of ruins are not drawn yet
void EntityLayer::update_corpses(const FrameArgs&) {}

void EntityLayer::update_collapses(const FrameArgs&) {}

void EntityLayer::draw_ruins(const FrameArgs&, const SiteKeys&) {}

namespace {

// A woodcutter stands next to the tile it fells; anyone farther cut another.
constexpr double CUTTER_REACH = 2.6;
// The animation code of a unit at work.
constexpr std::int32_t WORKING = 3;

}  // namespace

std::optional<render::felling::GroundPoint> EntityLayer::woodcutter(const cw::ClientWorld& world, double x,
                                                                    double z) const {
  std::optional<render::felling::GroundPoint> best;
  double best_d = CUTTER_REACH;
  for (const auto& slot : world.units.slots) {
    if (!slot) continue;
    const cw::CUnit& u = slot->second;
    if (u.def == nullptr || u.def->line != "citizen" || u.anim != WORKING) continue;
    const auto at = drawn_pos.find(u.id);
    if (at == drawn_pos.end()) continue;
    const double d = js::hypot(at->second[0] - x, at->second[2] - z);
    if (d < best_d) {
      best_d = d;
      best = render::felling::GroundPoint{.x = at->second[0], .z = at->second[2]};
    }
  }
  return best;
}

void EntityLayer::fell_trees(cw::ClientWorld& world, double now_ms) {
  const std::vector<std::size_t> felled = world.drain_felled();
  if (felled.empty()) return;
  std::vector<std::uint32_t> tiles;
  tiles.reserve(felled.size());
  for (const std::size_t i : felled)
    if (i <= UINT32_MAX) tiles.push_back(static_cast<std::uint32_t>(i));
  felling.fell(
      tiles, static_cast<std::size_t>(world.map.w), world.vision.data, now_ms / 1000.0,
      [&](double x, double z) { return woodcutter(world, x, z); },
      [&](double x, double z) { return terrain::height_at(world.map, x, z); });
}

}  // namespace gd::entities
