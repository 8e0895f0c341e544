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

// Forgets citizens sent away long ago, dead or gone.
void forget_old_moves(AiCore& self, const Game& game) {
  auto& resettling = self.resettling;
  for (std::size_t i = resettling.size(); i-- > 0;) {
    const auto it = resettling.begin() + static_cast<std::ptrdiff_t>(i);
    const entities::Unit* u = game.ents.find_unit(it->first);
    if (!(game.tick - it->second.tick <= RESETTLE_MEMORY) || u == nullptr || !u->alive)
      resettling.erase(it->first);
  }
}

// The idle citizens of the land mass that has the most of them (the mass
// that first reaches the most wins); none when fewer than two.
Ids largest_idle_group(const AiCore& self, const Game& game, const Ids& people) {
  ::data::util::OrderedMap<std::int32_t, Ids> idle;
  std::int32_t source = 0;
  bool any = false;
  for (const std::uint32_t id : people) {
    const entities::Unit& u = game.u(id);
    if (!is_idle(u) || u.raft_of.has_value() || self.resettling.contains(id)) continue;
    const std::int32_t m = core::ai::unit_mass(game, u.x, u.z);
    Ids& group = idle[m];
    group.push_back(id);
    if (!any || group.size() > idle.at(source).size()) {
      source = m;
      any = true;
    }
  }
  if (!any || idle.at(source).size() < 2) return {};
  return idle.at(source);
}

using WorkRoom = ::data::util::OrderedMap<std::int32_t, double>;

// Free places in farms still to build, in gathering buildings and at
// unclaimed metal deposits of the own territory, by land mass. Keeps the
// woodcutters in the scratch list for the forests.
void room_at_work_places(AiCore& self, const Game& game, const IdList& mine, WorkRoom& room) {
  const sim::player::Player& p = sim::game::player_at(game, self.index);
  const double farms = p.mods.farms_per_city + 5;
  for (const std::uint32_t c : mine) {
    room[mass_of(game, c)] += js::max(0, farms - sim::placement::GameView(game).count_in_city(c, "farm"));
  }
  std::vector<std::uint32_t>& woodcutters = self.scratch.woodcutters;
  woodcutters.clear();
  for (const std::uint32_t id : self.my_buildings(game, "")) {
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
    if (game.territory_owner(n.x, n.z) != self.index) continue;
    room[mass_of(game, id)] += mine_slots;
  }
}

// A woodcutter's places on each land mass with enough unworked forest of the
// own territory.
void room_in_forests(AiCore& self, const Game& game, WorkRoom& room) {
  if (!game.forest_wood) return;
  std::vector<std::pair<std::int32_t, double>>& forest = self.scratch.forest;
  forest.clear();
  const std::vector<float>& wood = *game.forest_wood;
  for (std::size_t i = 0; i < wood.size(); ++i) {
    if (!(wood[i] > 0)) continue;
    const Pt c = tile_point(i, game.map.w);
    if (game.territory_owner(c.x, c.z) != self.index) continue;
    bool worked = false;
    for (const std::uint32_t w : self.scratch.woodcutters) {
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

}  // namespace

void AiCore::resettle(const Game& game, const Ids& people) {
  const double now = game.tick;
  forget_old_moves(*this, game);
  const sim::player::Player& p = sim::game::player_at(game, index);
  if (!sim::raft::has_rafts(p)) return;
  bool dock = false;
  for (const std::uint32_t id : my_buildings(game, "dock")) dock = dock || game.b(id).built;
  if (!dock) return;
  const IdList mine = cities(game);
  if (mine.size() < 2) return;

  const Ids movers = largest_idle_group(*this, game, people);
  if (movers.empty()) return;
  const std::int32_t source = mass_of(game, movers.front());

  // Work waiting on each land mass, less the citizens already on their way.
  WorkRoom room;
  room_at_work_places(*this, game, mine, room);
  room_in_forests(*this, game, room);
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
  cmd(mv(group, spot->x, spot->z));
  for (const std::uint32_t id : group) resettling[id] = Resettling{.tick = now, .mass = target};
}

}  // namespace core::ai::ai
