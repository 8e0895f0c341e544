// Moving idle citizens from one land mass of the player to another where
// work places stand empty: one group of at most five, once in five turns.

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/land_mass.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace entities = ::core::sim::entities;
using ::data::map::terrain::NodeKind;

namespace {

constexpr double RESETTLE_MEMORY = 1800;
constexpr double GROUP_MAX = 5;
constexpr double WORKED_FOREST_REACH = 5.5;
constexpr double FOREST_TILES_MIN = 8;

double resettle_slots(std::string_view type) { return core::defs::building_def(type).workers.value_or(0); }

}  // namespace

void AiCore::resettle(Game& game, const Ids& people) {
  const double now = game.tick;
  for (std::size_t i = resettling.size(); i-- > 0;) {
    const auto it = resettling.begin() + static_cast<std::ptrdiff_t>(i);
    const entities::Unit* u = game.ents.find_unit(it->first);
    if (!(now - it->second.tick <= RESETTLE_MEMORY) || u == nullptr || !u->alive) resettling.erase(it->first);
  }
  const sim::player::Player& p = sim::game::player_at(game, index);
  if (!sim::raft::has_rafts(p)) return;
  bool dock = false;
  for (const std::uint32_t id : my_buildings(game, "dock")) dock = dock || game.b(id).built;
  if (!dock) return;
  const IdList mine = cities(game);
  if (mine.size() < 2) return;

  // Idle citizens by land mass; the mass that first reaches the most wins.
  ::data::util::OrderedMap<std::int32_t, Ids> idle;
  std::int32_t source = 0;
  bool any = false;
  for (const std::uint32_t id : people) {
    const entities::Unit& u = game.u(id);
    if (!is_idle(u) || u.raft_of.has_value() || resettling.contains(id)) continue;
    const std::int32_t m = core::ai::unit_mass(game, u.x, u.z);
    Ids& group = idle[m];
    group.push_back(id);
    if (!any || group.size() > idle.at(source).size()) {
      source = m;
      any = true;
    }
  }
  if (!any || idle.at(source).size() < 2) return;
  const Ids movers = idle.at(source);
  source = mass_of(game, movers.front());

  ::data::util::OrderedMap<std::int32_t, double> room;
  const double farms = p.mods.farms_per_city + 5;
  for (const std::uint32_t c : mine) {
    room[mass_of(game, c)] += js::max(0, farms - sim::placement::GameView(game).count_in_city(c, "farm"));
  }
  std::vector<std::uint32_t>& woodcutters = scratch.woodcutters;
  woodcutters.clear();
  for (const std::uint32_t id : my_buildings(game, "")) {
    const entities::Building& b = game.b(id);
    const auto& def = core::defs::building_def(b.typ.view());
    if (b.typ.view() == "woodcutter") woodcutters.push_back(id);
    if (!def.gathers || *def.gathers == ::data::data::types::Res::knowledge) continue;
    const double free = js::max(0, def.workers.value_or(0) - static_cast<double>(b.workers.size()));
    room[mass_of(game, id)] += free;
  }
  const double mine_slots = resettle_slots("mine");
  for (std::size_t i = 0; i < game.nodes.size(); ++i) {
    const std::uint32_t id = game.nodes[i];
    const entities::ResourceNode& n = game.n(id);
    if (n.node_kind != NodeKind::metal || n.building_id != 0 || !n.alive) continue;
    if (game.territory_owner(n.x, n.z) != index) continue;
    room[mass_of(game, id)] += mine_slots;
  }
  if (game.forest_wood) {
    std::vector<std::pair<std::int32_t, double>>& forest = scratch.forest;
    forest.clear();
    const std::vector<float>& wood = *game.forest_wood;
    for (std::size_t i = 0; i < wood.size(); ++i) {
      if (!(wood[i] > 0)) continue;
      const Pt c = tile_point(i, game.map.w);
      if (game.territory_owner(c.x, c.z) != index) continue;
      bool worked = false;
      for (const std::uint32_t w : woodcutters) {
        const entities::Building& b = game.b(w);
        worked = worked || js::hypot(b.x - c.x, b.z - c.z) <= WORKED_FOREST_REACH;
      }
      if (worked) continue;
      const std::int32_t m = static_cast<std::int32_t>(game.mass_near(c.x, c.z, FOREST_PROBE));
      auto at = forest.begin();
      while (at != forest.end() && at->first != m) ++at;
      if (at == forest.end()) {
        forest.emplace_back(m, 1);
      } else {
        at->second += 1;
      }
    }
    const double slots = resettle_slots("woodcutter");
    for (const auto& [m, tiles] : forest) {
      if (tiles >= FOREST_TILES_MIN) room[m] += slots;
    }
  }
  for (const auto& [id, entry] : resettling) room[entry.mass] -= 1;

  double best = 0;
  std::int32_t target = 0;
  for (const std::uint32_t c : mine) {
    const std::int32_t m = mass_of(game, c);
    if (m == source) continue;
    const auto r = room.find(m);
    const double here = r != room.end() ? r->second : 0;
    if (here > best) {
      best = here;
      target = m;
    }
  }
  if (target == 0) return;
  std::optional<Pt> spot;
  for (const std::uint32_t c : mine) {
    if (mass_of(game, c) != target) continue;
    const entities::Building& b = game.b(c);
    spot = beside_site(game, target, b.x, b.z, b.size, b.x, b.z);
    break;
  }
  if (!spot) return;
  const Ids group = slice_to(movers, js::min(best, GROUP_MAX));
  cmd(game, mv(group, spot->x, spot->z));
  for (const std::uint32_t id : group) resettling[id] = Resettling{.tick = now, .mass = target};
}

}  // namespace core::ai::ai
