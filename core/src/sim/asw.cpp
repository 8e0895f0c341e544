#include "core/src/sim/asw.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::asw {

namespace {

namespace js = ::data::util::js;
using ::data::data::types::Domain;
using ::data::data::types::UnitClass;

// Any unit finds a submarine of its own side this close.
constexpr double CLOSE = 3;
// The farthest any unit finds one; the unit hash is searched this far.
constexpr double UNIT_REACH = 7;
// Watch buildings are searched this far; each finds within its own reach.
constexpr double BUILDING_REACH = 13;
// Submarine hunters and their reach.
constexpr double HUNTER_REACH = 7;
constexpr double SUB_REACH = 6;
constexpr double AIR_REACH = 3.5;
// Aircraft hunt submarines from this age of their owner on.
constexpr double AIR_HUNT_AGE = 7;
// The owner of a found submarine is warned at most this often per boat.
constexpr double WARNING_COOLDOWN = 200;

// How far the unit finds submerged ships.
double reach_of(const game::Game& g, const entities::Unit& u) {
  const std::string_view type = u.typ.view();
  if (type == "destroyer" || type == "cruiser" || type == "missile_cruiser") return HUNTER_REACH;
  if (u.def->cls == UnitClass::submarine) return SUB_REACH;
  if (u.def->domain == Domain::air && u.air_state == entities::AirState::flight) {
    const player::Player* owner = game::find_player(g, u.owner);
    if (owner != nullptr && owner->age >= AIR_HUNT_AGE) return AIR_REACH;
  }
  return 0;
}

// Whether a unit of `owner` at distance `d` finds the boat for `viewer`:
// the viewer's and its team's units at close range or within their reach,
// allies' within their reach.
bool unit_finds(const game::Game& g, std::int32_t viewer, std::int32_t owner, double d, double reach) {
  if (owner != viewer && !(game::valid_slot(g, owner) && game::valid_slot(g, viewer))) return false;
  if (owner == viewer || g.same_team(viewer, owner)) return d <= CLOSE || d <= reach;
  return g.relation(viewer, owner) == game::ALLIANCE && d <= reach;
}

// Whether a building of `owner` watches for `viewer`: its own, its team's
// or an ally's.
bool watches_for(const game::Game& g, std::int32_t viewer, std::int32_t owner) {
  if (owner == viewer) return true;
  if (!game::valid_slot(g, owner) || !game::valid_slot(g, viewer)) return false;
  return g.same_team(viewer, owner) || g.relation(viewer, owner) == game::ALLIANCE;
}

bool watch_building(const entities::Building& b) {
  return b.alive && b.built && (b.typ == "tower" || b.typ == "fort" || b.typ == "dock");
}

// Whether an enemy of the owner sees the boat: a living player other than
// the owner, neither on its team nor allied with it.
bool seen_by_enemy(const game::Game& g, const entities::Unit& sub) {
  const std::int32_t o = sub.owner;
  const entities::Entity& e = *g.ents.get(sub.id);
  for (std::size_t i = 0; i < g.players.size(); ++i) {
    const auto q = static_cast<std::int32_t>(i);
    if (q == o || !g.players[i].alive) continue;
    if (game::valid_slot(g, o) && g.same_team(q, o)) continue;
    if (g.relation(q, o) == game::ALLIANCE) continue;
    if (g.can_see_entity(q, e)) return true;
  }
  return false;
}

// Tells the owner that its boat was found, at most once per cooldown.
void warn_owner(game::Game& g, const entities::Unit& sub) {
  player::Player* owner = game::find_player(g, sub.owner);
  if (owner == nullptr) return;
  // The key written in place, so that the check allocates only when it
  // stores a new key.
  std::array<char, 32> key{};
  constexpr std::string_view PREFIX = "spotted-";
  std::copy(PREFIX.begin(), PREFIX.end(), key.begin());
  const auto end = std::to_chars(key.data() + PREFIX.size(), key.data() + key.size(), sub.id).ptr;
  const std::string_view text(key.data(), static_cast<std::size_t>(end - key.data()));
  if (!commands::notice_due(*owner, text, WARNING_COOLDOWN, g.tick)) return;
  g.events.emplace_back(commands::ev::Spotted{.player = sub.owner, .unit = sub.id, .x = sub.x, .z = sub.z});
}

}  // namespace

bool surfaced(const game::Game& game, std::uint32_t unit) {
  const entities::Unit& u = game.u(unit);
  const std::optional<std::uint8_t> tile = ::data::map::terrain::tile_at_f(game.map, u.x, u.z);
  return !tile || *tile != ::data::map::terrain::TILE_DEEP_WATER;
}

bool found(const game::Game& game, std::int32_t viewer, std::uint32_t unit) {
  const entities::Unit& sub = game.u(unit);
  const double sx = sub.x, sz = sub.z;
  bool hit = false;
  game.unit_hash.query(sx, sz, UNIT_REACH, game::unit_position(game), [&](std::uint32_t id) {
    if (id == unit) return true;
    const entities::Unit& u = *game.ents.find_unit(id);
    if (!u.alive || u.inside != 0) return true;
    hit = unit_finds(game, viewer, u.owner, js::hypot(u.x - sx, u.z - sz), reach_of(game, u));
    return !hit;
  });
  if (hit) return true;
  game.building_hash.query(sx, sz, BUILDING_REACH, game::building_position(game), [&](std::uint32_t id) {
    const entities::Building& b = *game.ents.find_building(id);
    if (!watch_building(b) || !watches_for(game, viewer, b.owner)) return true;
    hit = js::hypot(b.x - sx, b.z - sz) <= b.size * 0.5 + 10;
    return !hit;
  });
  return hit;
}

void asw_periodic(game::Game& game) {
  std::vector<std::uint32_t>& subs = game.asw_subs;
  subs.clear();
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    if (u.alive && u.inside == 0 && u.def->stealth.value_or(false)) subs.push_back(id);
  }
  for (const std::uint32_t id : subs) {
    const bool prev = game.u(id).spotted;
    const bool exposed = game.u(id).reveal_until > game.tick || surfaced(game, id);
    const bool seen = seen_by_enemy(game, game.u(id));
    entities::Unit& u = game.um(id);
    u.spotted = seen;
    if (seen && !prev && !exposed) warn_owner(game, u);
  }
}

}  // namespace core::sim::asw
