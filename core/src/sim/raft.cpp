// The memo, the per-tick journey of a crossing unit (embarking, sailing,
// landing, giving up), its change of form, and the offshore work places.

#include "core/src/sim/raft.hpp"

#include <cmath>
#include <mutex>
#include <variant>
#include "core/src/sim/positions.hpp"

#include "core/src/defs.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/path_store.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::raft {

// For x = 10.5 and z = 124 the block parts are floor(3.5) = 3 and floor(41.33) = 41, so every unit
// in that 3 x 3 block gets the same key.
std::optional<std::string> memo_key(const entities::SharedMemo& memo, std::string_view prefix, std::int32_t a,
                                    std::int32_t b, double x, double z) {
  // With no memo there is no key, so memo_get and memo_set do nothing either.
  if (!memo) return std::nullopt;
  std::string key(prefix);
  key += ':';
  key += std::to_string(a);
  key += ':';
  key += std::to_string(b);
  key += ':';
  key += data::util::js::num_to_string(std::floor(x / 3));
  key += ':';
  key += data::util::js::num_to_string(std::floor(z / 3));
  return key;
}

std::optional<std::optional<entities::Crossing>> memo_get(const entities::SharedMemo& memo,
                                                          const std::optional<std::string>& key) {
  if (!memo || !key) return std::nullopt;
  std::lock_guard g(memo->lock);
  const auto it = memo->map.find(*key);
  // An absent key means the search has not run yet. A present one returns its stored value, which
  // is empty when an earlier search found no crossing.
  if (it == memo->map.end()) return std::nullopt;
  return it->second;
}

void memo_set(const entities::SharedMemo& memo, const std::optional<std::string>& key,
              const std::optional<entities::Crossing>& value) {
  if (!memo || !key) return;
  std::lock_guard g(memo->lock);
  // insert_or_assign replaces an earlier value under the same key.
  memo->map.insert_or_assign(*key, value);
}

}  // namespace core::sim::raft

namespace core::sim::raft {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;
using nav::Domain;

namespace {

// How near a waypoint counts as reached for an embarkation or a landing.
constexpr double AT_POINT = 0.75;
// Failed attempts a crossing survives; the next one gives up.
constexpr double MAX_RETRIES = 3;

bool free_water_at(const nav::NavGrid& grid, double x, double z) {
  const auto t = grid.tile_under(x, z);
  return t && grid.passable(Domain::sea, *t);
}

bool free_land_at(const nav::NavGrid& grid, double x, double z) {
  const auto t = grid.tile_under(x, z);
  return t && grid.passable(Domain::land, *t);
}

// Within reach of a point; an infinite or NaN distance never is.
bool near(const entities::Unit& u, double x, double z) { return js::hypot(u.x - x, u.z - z) <= AT_POINT; }

// The unit's current Move while it still carries order id `oid`.
ok::Move* move_of(game::Game& game, std::uint32_t unit, std::uint32_t oid) {
  // This is null once the order is no longer `oid` or is not a Move, so callers write only to the
  // order they started with.
  entities::OrderKind* kind = behavior::order_mut(game, unit, oid);
  return kind ? std::get_if<ok::Move>(kind) : nullptr;
}

void keep_crossing(game::Game& game, std::uint32_t unit, std::uint32_t oid, const entities::Crossing& c) {
  if (ok::Move* m = move_of(game, unit, oid)) m->cross = c;
}

// The crossing is used up: the order forgets it and lets go of the memo.
void drop_crossing(game::Game& game, std::uint32_t unit, std::uint32_t oid) {
  if (ok::Move* m = move_of(game, unit, oid)) {
    m->cross.reset();
    m->memo.reset();
  }
}

// Asks for a path to the exact point unless one is already on its way for
// this order; then walks one tick. Whether the walk has ended.
bool walk_to(game::Game& game, std::uint32_t unit, std::uint32_t oid, double x, double z) {
  entities::Unit& u = game.um(unit);
  const auto* serving = std::get_if<entities::path_for::Order>(&u.path_for);
  // The path is asked for once per order, and later ticks follow it. retry clears path_for to
  // force a new request.
  if (!serving || serving->oid != oid) {
    u.path_for = entities::path_for::Order{oid};
    game.request_path(unit, game::point_goal(x, z));
  }
  return behavior::follow_path(game, unit) == behavior::ARRIVED;
}

void give_up(game::Game& game, std::uint32_t unit, bool explore) {
  // Exploring orders end without a notice; other orders tell the owner first.
  if (!explore) cant_reach(game, game.u(unit).owner);
  behavior::finish_order(game, unit);
}

// Where a boat bound for an entity aims: ships and aircraft from afar.
// False when the entity is gone.
bool aim_at(const game::Game& game, std::uint32_t entity, double& x, double& z, double& radius) {
  // The default radius is 4, widened to 12 for a unit outside the land domain. A dead unit returns
  // false before x and z are written, while buildings and nodes write their position whatever
  // their state.
  radius = 4;
  if (const auto* t = game.ents.find_unit(entity)) {
    if (!t->alive) return false;
    x = t->x, z = t->z;
    if (def_of(*t).domain != types::Domain::land) radius = 12;
    return true;
  }
  if (const auto* b = game.ents.find_building(entity)) {
    x = b->x, z = b->z;
    return b->alive;
  }
  if (const auto* n = game.ents.find_node(entity)) {
    x = n->x, z = n->z;
    return n->alive;
  }
  return false;
}

// The boat steps ashore on tile `t`: a land unit again. With a follow-up
// target it is sent onto it, its queued orders kept behind.
void land_on(game::Game& game, std::uint32_t unit, const MoveCopy& move, std::optional<std::uint32_t> then,
             std::uint64_t t) {
  const std::size_t w = game.nav.w;
  const std::string type(rider_type(game, unit));
  // The tile is converted to its centre: with w = 100, tile 205 is (5.5, 2.5). With no raft_of the
  // unit becomes its rider type on land.
  become_(game, unit, type, std::nullopt, static_cast<double>(t % w) + 0.5, static_cast<double>(t / w) + 0.5);
  drop_crossing(game, unit, move.oid);
  if (!then) return;
  // The queue is set aside and the order cleared, so that smart_order gives a fresh order on a
  // follow-up target that is still alive.
  std::vector<entities::Order> saved = std::move(game.um(unit).queue);
  entities::Unit& u = game.um(unit);
  u.queue.clear();
  u.order = entities::Order(ok::Idle{});
  const entities::Entity* e = game.ents.get(*then);
  const bool alive = e && std::visit([](const auto& box) { return box->alive; }, *e);
  if (alive) exec::smart_order(game, unit, *then, false, nullptr);
  entities::Unit& v = game.um(unit);
  // If the unit is still Idle, no order came of it: the old queue returns and finish_order moves
  // on to it. Otherwise the old queue follows the new order.
  if (std::holds_alternative<ok::Idle>(v.order.kind)) {
    v.queue = std::move(saved);
    behavior::finish_order(game, unit);
  } else {
    for (auto& o : saved) v.queue.push_back(std::move(o));
  }
}

// A boat that must land: find the crossing once, sail to its water point,
// step onto the land tile beside it.
bool sail_ashore(game::Game& game, std::uint32_t unit, MoveCopy move, std::optional<std::uint32_t> then) {
  // On the first tick a crossing is found. An entity target sets the aim and radius through
  // aim_at, and a target that is gone ends the order. If there is no landing point, the unit gives
  // up.
  if (!move.cross) {
    double px = move.x, pz = move.z, radius = 4;
    if (then && !aim_at(game, *then, px, pz, radius)) {
      behavior::finish_order(game, unit);
      return true;
    }
    const auto c = landing_point(game, unit, move.memo, px, pz, radius);
    if (!c) {
      give_up(game, unit, move.explore);
      return true;
    }
    keep_crossing(game, unit, move.oid, *c);
    move.cross = c;
  }
  const entities::Crossing c = *move.cross;
  // A boat already at the water point that has a landing tile lands at once, without asking for a
  // path.
  if (near(game.u(unit), c.wx, c.wz)) {
    if (const auto t = landing_tile(game, unit, c.lx, c.lz)) {
      land_on(game, unit, move, then, *t);
      return true;
    }
  }
  // While it is still sailing the tick is used up. On arrival, having no landing tile counts as a
  // failed attempt.
  if (!walk_to(game, unit, move.oid, c.wx, c.wz)) return true;
  if (const auto t = landing_tile(game, unit, c.lx, c.lz)) {
    land_on(game, unit, move, then, *t);
  } else {
    retry(game, unit, move.oid, move.explore);
  }
  return true;
}

}  // namespace

void cant_reach(game::Game& game, std::int32_t player) {
  game.notice(player, "cant-reach", "Can't reach there.", 20, commands::NoticeLevel::warn);
}

bool cross_water(game::Game& game, std::uint32_t unit) {
  const entities::Unit& u = game.u(unit);
  const auto* m = std::get_if<ok::Move>(&u.order.kind);
  // The Move's fields are copied, so later steps use the values from the start of the tick even if
  // they finish or change the order.
  if (!m) return false;
  const MoveCopy move{.x = m->x,
                      .z = m->z,
                      .cross = m->cross,
                      .memo = m->memo,
                      .oid = u.order.oid,
                      .explore = m->explore.value_or(false)};
  const std::optional<std::uint32_t> then = m->then;
  // A land unit embarks only when its Move has the raft flag, it is land-domain and the
  // destination is free water. Otherwise false lets its ordinary walk run.
  if (!u.raft_of) {
    if (!m->raft.value_or(false) || def_of(u).domain != types::Domain::land) return false;
    if (!free_water_at(game.nav, move.x, move.z)) return false;
    take_to_water(game, unit, move);
    return true;
  }
  // A boat bound for free water with no follow-up target sails normally. A land destination or a
  // follow-up target makes it land.
  if (!then && free_water_at(game.nav, move.x, move.z)) return false;
  return sail_ashore(game, unit, move, then);
}

void take_to_water(game::Game& game, std::uint32_t unit, const MoveCopy& move) {
  // The crossing has a land point (lx, lz) to walk to and a water point (wx, wz) to become a boat
  // on.
  std::optional<entities::Crossing> c = move.cross;
  if (!c) {
    c = embark_point(game, unit, move.memo, move.x, move.z);
    if (!c) {
      give_up(game, unit, move.explore);
      return;
    }
    keep_crossing(game, unit, move.oid, *c);
  }
  if (!near(game.u(unit), c->lx, c->lz)) {
    if (!walk_to(game, unit, move.oid, c->lx, c->lz)) return;
    // If the walk ended more than 0.75 from the land point, that is a failed attempt.
    if (!near(game.u(unit), c->lx, c->lz)) {
      retry(game, unit, move.oid, move.explore);
      return;
    }
  }
  // The water point is checked again when embarking; if it is no longer free, that is a failed
  // attempt.
  if (!free_water_at(game.nav, c->wx, c->wz)) {
    retry(game, unit, move.oid, move.explore);
    return;
  }
  to_raft(game, unit, c->wx, c->wz);
  // With raft_of set and the crossing dropped, the next cross_water treats the unit as a boat.
  drop_crossing(game, unit, move.oid);
}

void retry(game::Game& game, std::uint32_t unit, std::uint32_t oid, bool explore) {
  entities::Unit& u = game.um(unit);
  // become_ resets retries to 0. Failures 1 to 3 retry, and the fourth exceeds MAX_RETRIES and
  // gives up.
  u.retries += 1;
  if (u.retries > MAX_RETRIES) {
    give_up(game, unit, explore);
    return;
  }
  // Dropping the crossing and path_for makes the next tick search again and ask for a new path.
  drop_crossing(game, unit, oid);
  game.um(unit).path_for = entities::path_for::None{};
}

std::optional<std::uint64_t> landing_tile(game::Game& game, std::uint32_t unit, double lx, double lz) {
  nav::NavGrid& grid = game.nav;
  const auto aim = grid.tile_under(lx, lz);
  // A boat steps onto bare land only: not onto a walkable building such as
  // a farm, nor onto a resource node that does not block walking.
  if (!aim || !grid.bare_land(*aim)) return std::nullopt;
  // Candidates must share the aimed tile's land component.
  const std::int32_t comp = grid.comp(Domain::land, *aim);
  const entities::Unit& boat = game.u(unit);
  const double bx = boat.x, bz = boat.z;
  const std::int64_t cx = js::saturate<std::int64_t>(std::floor(bx));
  const std::int64_t cz = js::saturate<std::int64_t>(std::floor(bz));
  const auto position = game::unit_position(game);
  std::optional<std::uint64_t> best;
  double best_score = 0;
  // The 5 x 5 tiles around the boat are scanned. Only centres within 2.2 pass, and a NaN distance
  // fails.
  for (std::int64_t tz = cz - 2; tz <= cz + 2; ++tz) {
    for (std::int64_t tx = cx - 2; tx <= cx + 2; ++tx) {
      if (!grid.in_bounds(tx, tz)) continue;
      const auto t = static_cast<std::size_t>(tz) * grid.w + static_cast<std::size_t>(tx);
      if (!grid.bare_land(t) || grid.comp(Domain::land, t) != comp || grid.is_pocket(t)) continue;
      const double px = static_cast<double>(tx) + 0.5, pz = static_cast<double>(tz) + 0.5;
      const double dist = js::hypot(px - bx, pz - bz);
      if (!(dist <= 2.2)) continue;
      double crowd = 0;
      // Other living land units within 0.6 of the centre add to the crowd.
      game.unit_hash.query(px, pz, 0.6, position, [&](std::uint32_t id) {
        if (id == unit) return;
        const entities::Unit& o = game.u(id);
        if (o.alive && def_of(o).domain == types::Domain::land && js::hypot(o.x - px, o.z - pz) < 0.6)
          crowd += 1;
      });
      // The score is distance plus crowd. A tile 1.0 away with one unit scores 2.0 and loses to an
      // empty tile 1.5 away. Strict < keeps the first of equal scores in row-by-row order.
      const double score = dist + crowd;
      if (!best || score < best_score) best = t, best_score = score;
    }
  }
  return best;
}

void to_raft(game::Game& game, std::uint32_t unit, double x, double z) {
  game.release_work(unit);
  const std::string line = def_of(game.u(unit)).line;
  // Scouts become "scout_boat" and other lines "raft". The line is kept in raft_of so the unit can
  // turn back on landing.
  become_(game, unit, line == "scout" ? "scout_boat" : "raft", line, x, z);
}

void become_(game::Game& game, std::uint32_t unit, std::string_view type, std::optional<std::string> raft_of,
             double x, double z) {
  // The old maximum is read before the type changes. 30 of 60 hp is 0.5, and a new maximum of 40
  // then gives 20 hp. The fraction is capped at 1, the divisor is at least 1 and the new hp is at
  // least 1.
  const double old_max = game.stats(game.u(unit)).hp;
  entities::Unit& u = game.um(unit);
  const double fraction = js::min(1, u.hp / js::max(1, old_max));
  // The unit turns only when it moved more than 1e-6 by summed axis distance.
  if (std::abs(x - u.x) + std::abs(z - u.z) > 1e-6) u.facing = js::atan2(x - u.x, z - u.z);
  u.def = &core::defs::unit_def(type);
  u.typ = state::codec::intern(type);
  if (raft_of) {
    u.raft_of = state::codec::intern(*raft_of);
  } else {
    u.raft_of.reset();
  }
  u.hp = js::max(1, fraction * game.stats(u).hp);
  entities::Unit& v = game.um(unit);
  v.x = x, v.z = z, v.last_x = x, v.last_z = z;
  v.progress_check_at = game.tick + 10;
  // Walk state is reset; the order and queue are left untouched.
  path_store::drop(v.path);
  v.path_idx = 0;
  v.path_for = entities::path_for::None{};
  v.goal.reset();
  v.stuck = 0;
  v.retries = 0;
  v.moving = false;
  v.anim = entities::ANIM_STANDING;
  v.anim_until = 0;
  v.escort.reset();
}

std::string_view rider_type(const game::Game& game, std::uint32_t unit) {
  const entities::Unit& u = game.u(unit);
  // A boat's type comes from the land definition it carries. A land unit's type is its owner's
  // variant of the successor of its line at the owner's age.
  if (u.raft_of) return land_def_of(game, unit).id;
  const auto& owner = game::player_at(game, u.owner);
  return owner.variant_for(core::defs::line_successor(def_of(u).line, owner.age));
}

const types::UnitDef& land_def_of(const game::Game& game, std::uint32_t unit) {
  return behavior::rider_def(game, game.u(unit));
}

bool goes_ashore(const game::Game& game, std::uint32_t unit, std::uint32_t target) {
  const std::int32_t a = game.u(unit).owner;
  // Fish nodes are worked from the water. Other nodes need a landing only when they are not on
  // free water.
  if (!game.ents.get(target)) return false;
  if (const auto* n = game.ents.find_node(target)) {
    if (n->node_kind == ::data::map::terrain::NodeKind::fish) return false;
    return !free_water_at(game.nav, n->x, n->z);
  }
  const auto* b = game.ents.find_building(target);
  const auto* t = game.ents.find_unit(target);
  const std::int32_t o = b ? b->owner : t->owner;
  if (b && b->offshore && (o == a || game.relation(a, o) == game::ALLIANCE)) return false;
  const auto players = static_cast<std::int32_t>(game.players.size());
  // For the same owner, an index out of range or no war, the boat lands only for buildings and
  // land-domain units.
  if (a == o || a < 0 || o < 0 || a >= players || o >= players || game.relation(a, o) != game::WAR) {
    return b || def_of(*t).domain == types::Domain::land;
  }
  const types::UnitDef& d = land_def_of(game, unit);
  // At war, a rider with no attack never lands. Units with homeward or conduct set are not
  // engaged, and aircraft only when parked and the rider is air-only or any.
  if (!(d.attack > 0)) return false;
  const bool air_only = d.can_target && std::holds_alternative<types::can_target::Air>(*d.can_target);
  const bool any = d.can_target && std::holds_alternative<types::can_target::Any>(*d.can_target);
  if (b) return !air_only;
  if (t->homeward || t->conduct) return false;
  const auto& td = def_of(*t);
  if (td.domain == types::Domain::air) return t->air_state == entities::AirState::parked && (air_only || any);
  if (air_only) return false;
  if (any) return true;
  // Otherwise only a land rider with range up to 1.5 facing a sea unit stays afloat.
  return !(td.domain == types::Domain::sea && d.domain == types::Domain::land && d.range <= 1.5);
}

// ---------------------------------------------------------------- offshore

void board_platform(game::Game& game, std::uint32_t unit, std::uint32_t building) {
  const entities::Building& b = game.b(building);
  const double px = b.x, pz = b.z;
  if (game.u(unit).raft_of) {
    const std::string type(rider_type(game, unit));
    become_(game, unit, type, std::nullopt, px, pz);
  } else {
    entities::Unit& u = game.um(unit);
    u.x = px, u.z = pz;
  }
  entities::Unit& u = game.um(unit);
  u.inside = building;
  u.at_work = true;
}

void leave_platform(game::Game& game, std::uint32_t unit, std::uint32_t building) {
  const entities::Building& b = game.b(building);
  // The search for the nearest sea tile within 6 starts 0.6 past the building's edge along z. If
  // there is none, nothing changes.
  const double sx = b.x, sz = b.z + b.size * 0.5 + 0.6;
  const std::int32_t w = game.nav.nearest_passable(Domain::sea, 0, 6, sx, sz);
  if (w < 0) return;
  const double cx = static_cast<double>(static_cast<std::size_t>(w) % game.nav.w) + 0.5;
  const double cz = static_cast<double>(static_cast<std::size_t>(w) / game.nav.w) + 0.5;
  if (def_of(game.u(unit)).domain == types::Domain::land) {
    to_raft(game, unit, cx, cz);
  } else {
    entities::Unit& u = game.um(unit);
    u.x = cx, u.z = cz;
  }
}

namespace {

void explore_order(game::Game& game, std::uint32_t unit, double x, double z, std::optional<bool> raft,
                   std::optional<entities::Crossing> cross, bool queue) {
  // Each order built here is an exploring Move, so a failed crossing ends it without a notice.
  behavior::set_order(
      game, unit, entities::Order(ok::Move{.x = x, .z = z, .explore = true, .raft = raft, .cross = cross}),
      queue);
}

}  // namespace

bool explore_toward(game::Game& game, std::uint32_t unit, double x, double z) {
  nav::NavGrid& grid = game.nav;
  const bool land_target = free_land_at(grid, x, z);
  const entities::Unit& u = game.u(unit);
  const double ux = u.x, uz = u.z;
  if (u.raft_of) {
    // A boat aimed at land plans its landing now, without a memo.
    if (land_target) {
      const auto c = landing_point(game, unit, nullptr, x, z, 4);
      if (!c) return false;
      explore_order(game, unit, x, z, std::nullopt, c, false);
      return true;
    }
    const std::int32_t sea = sea_comp_at(game, ux, uz);
    if (sea == 0) return false;
    const auto t = grid.tile_under(x, z);
    if (!t || !grid.passable(Domain::sea, *t) || grid.comp(Domain::sea, *t) != sea) return false;
    explore_order(game, unit, x, z, std::nullopt, std::nullopt, false);
    return true;
  }
  double qx = x, qz = z;
  if (land_target) {
    const auto target_comp = static_cast<std::uint32_t>(grid.comp(Domain::land, *grid.tile_under(x, z)));
    // Land in the same component as land within 4 of the unit is reached by a plain walk.
    if (target_comp == game.land_comp_near(ux, uz, 4)) {
      explore_order(game, unit, x, z, std::nullopt, std::nullopt, false);
      return true;
    }
    // Otherwise the first leg sails to the nearest sea within 10 of the target.
    const std::int32_t w = grid.nearest_passable(Domain::sea, 0, 10, x, z);
    if (w < 0) return false;
    qx = static_cast<double>(static_cast<std::size_t>(w) % grid.w) + 0.5;
    qz = static_cast<double>(static_cast<std::size_t>(w) / grid.w) + 0.5;
  }
  const auto c = embark_point(game, unit, nullptr, qx, qz);
  if (!c) return false;
  explore_order(game, unit, qx, qz, true, c, false);
  // The queued second leg, with the unit then a boat bound for land, lands through sail_ashore.
  if (land_target) explore_order(game, unit, x, z, std::nullopt, std::nullopt, true);
  return true;
}

}  // namespace core::sim::raft
