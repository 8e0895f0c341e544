// The orders that carry goods and people: trade, capture, deliver, load,
// follow, board and enter.
#include <variant>

#include "core/src/defs.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/faith.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/roads.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/trade.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::behavior {
namespace {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;

// A caravan this near its stop has arrived.
constexpr double ARRIVE = 1.4;
// A captor this near its target holds it.
constexpr double ARREST_REACH = 1.4;
// Ticks an arrest takes.
constexpr double ARREST_TICKS = 20;
// A deliverer this near its destination hands over.
constexpr double HAND_OVER = 2.5;
// A transport this near the person it loads starts rounding up.
constexpr double LOAD_REACH = 3;
// Boarders walking in are looked for this far around a loading transport.
constexpr double BOARDERS_REACH = 8;
// Loading ends this many ticks after it began at the latest.
constexpr double LOAD_TICKS = 100;
// An Enter order gives up after this many failed approaches.
constexpr double ENTER_RETRIES = 8;
// An Enter order goes into the prison once the unit is this near it.
constexpr double ENTER_REACH = 1.25;
// Follow stations: behind a leader, and off an engaged leader's target.
constexpr double BEHIND = 2.2;
constexpr double SUPPORT = 4.5;

// Whether the unit's current path was asked for by the order with this oid. A path left over from
// another order does not count.
bool serving(const entities::PathFor& p, std::uint32_t oid) {
  const auto* o = std::get_if<entities::path_for::Order>(&p);
  return o != nullptr && o->oid == oid;
}

// True while fewer than half the path's points lie behind the unit. With 10 points, path_idx 4
// gives 8 < 10, still ahead, while 5 gives 10 < 10, not ahead. Callers such as do_trade ask for a
// fresh path at that halfway mark.
bool path_ahead(const entities::Unit& u) { return u.path && 2 * u.path_idx < u.path->size(); }

// Faces from (x, z) toward (tx, tz).
double heading(double x, double z, double tx, double tz) { return js::atan2(tx - x, tz - z); }

}  // namespace

// ---------------------------------------------------------------- trade

double trade_dwell(const entities::Unit& unit, double elapsed) {
  // A line with no variants is a fatal error. The dwell is the elapsed leg time scaled by how much
  // faster this variant is than its line's first, rounded and never below 0. For example, 50 ticks
  // at speed 1.2 against 1.0 gives round(50 × 0.2) = 10 ticks; a variant no faster than the first
  // waits 0.
  const types::UnitLine& line = core::defs::unit_line(unit.def->line);
  if (line.variants.empty()) data::util::fatal("unknown unit " + line.id);
  const types::UnitDef& base = core::defs::unit_def(line.variants.front());
  return js::max(0, js::round(elapsed * (unit.def->speed / base.speed - 1)));
}

namespace {

// The caravan is at its stop: the trip pays, and the next leg starts after
// the dwell.
void trade_arrive(game::Game& game, std::uint32_t unit, std::uint32_t oid, ok::Trade trip) {
  // The trip is taken by value, so its leg and since still describe the arriving leg after the
  // live order is changed below.
  const std::int32_t owner = game.u(unit).owner;
  const double income = trade::caravan_trip_income(game, owner, trip.market, trip.dest);
  const double faith = faith::has(game, owner, "islam") ? 1.1 : 1.0;
  player::Player& p = game::player_at(game, owner);
  // Income goes into the owner's wealth bonus income. It is scaled by the computer-player level
  // and by 1.1 for an Islamic nation.
  p.bonus_income[types::idx(types::Res::wealth)] += income * ai_gather_mult(game, owner) * faith;
  // The pact trip is recorded only on reaching the destination (leg 0), not on the return to the
  // market.
  if (trip.leg == 0) pacts::pact_trip(game, unit, trip.dest);
  const double since = trip.since.value_or(game.tick);
  // A leg with no since counts as starting now, giving a dwell of 0.
  const double next = game.tick + trade_dwell(game.u(unit), game.tick - since);
  // The live order is looked up again by oid, so the leg flip is skipped if the unit's order
  // changed meanwhile. Both wait and since are set to the tick the next leg begins.
  if (auto* kind = order_mut(game, unit, oid)) {
    if (auto* t = std::get_if<ok::Trade>(kind)) {
      t->leg = t->leg == 0 ? 1 : 0;
      t->wait = next;
      t->since = next;
    }
  }
  // Clearing path_for makes do_trade ask for a path to the new leg's target on the next tick.
  game.um(unit).path_for = entities::path_for::None{};
}

}  // namespace

void do_trade(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  auto* trip = std::get_if<ok::Trade>(&u.order.kind);
  if (trip == nullptr) return;
  const std::uint32_t oid = u.order.oid;
  const entities::Building* market = game.ents.find_building(trip->market);
  const entities::Building* dest = game.ents.find_building(trip->dest);
  // Trade ends if the home market is gone, unfinished or no longer the unit's, or if the
  // destination is gone or belongs to an enemy.
  if (market == nullptr || !market->alive || !market->built || market->owner != u.owner || dest == nullptr ||
      !dest->alive || game.is_enemy(dest->owner, u.owner)) {
    finish_order(game, unit);
    return;
  }
  // While dwelling, the caravan stands idle until the tick stored in wait.
  if (trip->wait && *trip->wait > game.tick) {
    u.moving = false;
    u.anim = entities::ANIM_STANDING;
    return;
  }
  // Only the first leg gets its since stamped here; trade_arrive sets it for each later leg.
  if (!trip->since) trip->since = game.tick;
  // Leg 0 heads to the destination, leg 1 back to the market.
  const std::uint32_t target = trip->leg == 0 ? trip->dest : trip->market;
  if (game::dist_to(u, *game.ents.get(target)) <= ARRIVE) {
    trade_arrive(game, unit, oid, *trip);
    return;
  }
  // A new path is requested when the current one belongs to another order, or when none is pending
  // and over half of it has been walked.
  if (!serving(u.path_for, oid) || (!path_ahead(u) && !u.path_pending)) {
    u.path_for = entities::path_for::Order{oid};
    game.request_path(unit, game.entity_goal(target, 1));
  }
  follow_path(game, unit);
  roads::pave_under(game, unit);
}

// ---------------------------------------------------------------- capture

namespace {

// Another captor already arresting the target keeps it.
bool held_by_other(const game::Game& game, std::uint32_t unit, const entities::Unit& target) {
  // Another captor holds the target only while it still exists and its current order is a Capture
  // of this same target. A stale arrested_by does not block.
  if (target.arrested_by == 0 || target.arrested_by == unit) return false;
  const entities::Unit* other = game.unit(target.arrested_by);
  if (other == nullptr) return false;
  const auto* c = std::get_if<ok::Capture>(&other->order.kind);
  return c != nullptr && c->target == target.id;
}

void arrest_step(game::Game& game, std::uint32_t unit, std::uint32_t target) {
  entities::Unit& t = game.um(target);
  entities::Unit& u = game.um(unit);
  // The arrest clock starts when this captor first takes hold and keeps counting on later ticks.
  // Taking over from another captor restarts it.
  if (t.arrested_by != unit) {
    t.arrested_by = unit;
    t.arrest_at = game.tick;
  }
  // Captor and captive turn to face each other every tick of the hold.
  t.facing = heading(t.x, t.z, u.x, u.z);
  stand_still(u);
  u.anim = entities::ANIM_STANDING;
  u.facing = heading(u.x, u.z, t.x, t.z);
  // With ARREST_TICKS 20, a hold begun at tick 100 completes at tick 120.
  if (game.tick - t.arrest_at >= ARREST_TICKS) {
    people::arrest_done(game, unit, target);
    finish_order(game, unit);
  }
}

}  // namespace

void do_capture(game::Game& game, std::uint32_t unit) {
  const entities::Unit& u = game.u(unit);
  const auto* order = std::get_if<ok::Capture>(&u.order.kind);
  if (order == nullptr) return;
  const std::uint32_t target = order->target, oid = u.order.oid;
  const entities::Unit* t = game.unit(target);
  // Civilians never capture. While tactics are on, a target already held by another captor's live
  // Capture order is left to that captor.
  if (t == nullptr || u.def->cls == types::UnitClass::civilian ||
      !people::can_capture(game, u.owner, target) || (game.tactics_on() && held_by_other(game, unit, *t))) {
    finish_order(game, unit);
    return;
  }
  if (js::hypot(t->x - u.x, t->z - u.z) > ARREST_REACH) {
    walk_to_unit(game, unit, oid, t->x, t->z);
    return;
  }
  // With tactics on, capture takes ARREST_TICKS of standing beside the target. Without tactics it
  // happens as soon as the captor is within reach.
  if (game.tactics_on()) {
    arrest_step(game, unit, target);
    return;
  }
  people::take_captive(game, target, u.owner);
  finish_order(game, unit);
}

// ---------------------------------------------------------------- deliver

namespace {

// How a Deliver order ends at its target; none means the target no longer accepts this unit.
enum class Handing { none, to_transport, to_prison, at_city };

Handing handing_of(const game::Game& game, const entities::Unit& u, std::uint32_t target) {
  // A transport is a unit whose definition has cargo. Handing to a transport needs a same-owner
  // transport that is not inside anything, a deliverer that is not itself a transport, and someone
  // being led.
  const bool transport = u.def->cargo.has_value();
  if (const entities::Unit* t = game.unit(target)) {
    if (t->owner == u.owner && t->inside == 0 && t->def->cargo && !transport && !u.leading.empty())
      return Handing::to_transport;
    return Handing::none;
  }
  const entities::Building* b = game.ents.find_building(target);
  if (b == nullptr || !b->alive) return Handing::none;
  // Captives are those aboard for a transport, and those being led for anyone else.
  const bool captives = transport ? !u.aboard.empty() : !u.leading.empty();
  if (b->built && b->owner == u.owner && people::holds_prisoners(game.tactics_on(), b->typ) && captives)
    return Handing::to_prison;
  // A transport unloads at its own city, or at any city not owned by an enemy while conduct is
  // set.
  if (b->typ == "city" && transport && !u.aboard.empty() &&
      (b->owner == u.owner || (u.conduct && !game.is_enemy(b->owner, u.owner))))
    return Handing::at_city;
  return Handing::none;
}

void hand_over(game::Game& game, std::uint32_t unit, std::uint32_t target, Handing how) {
  switch (how) {
    case Handing::to_prison: {
      const bool transport = game.u(unit).def->cargo.has_value();
      const std::size_t sent = transport ? people::unload_to_prison(game, unit, target)
                                         : people::deliver_to_prison(game, unit, target);
      const entities::Unit& u = game.u(unit);
      // The prison-full notice goes out only when nobody was handed over and captives remain.
      if (sent == 0 && !(transport ? u.aboard.empty() : u.leading.empty())) {
        game.notice(u.owner, "prison-full",
                    "This prison is full. Build another, or take the captives elsewhere.", 20,
                    commands::NoticeLevel::warn);
      }
      break;
    }
    case Handing::at_city:
      people::unload_at(game, unit, target);
      break;
    case Handing::to_transport:
      if (people::hand_to_transport(game, unit, target) == 0) {
        game.notice(game.u(unit).owner, "transport-full", "That transport is full.", 20,
                    commands::NoticeLevel::warn);
      }
      break;
    case Handing::none:
      break;
  }
  // Whatever the outcome, the deliverer stops and the order ends. A full prison or transport
  // therefore does not leave it retrying.
  stand_still(game.um(unit));
  finish_order(game, unit);
}

}  // namespace

void do_deliver(game::Game& game, std::uint32_t unit) {
  const entities::Unit& u = game.u(unit);
  const auto* order = std::get_if<ok::Deliver>(&u.order.kind);
  if (order == nullptr) return;
  const std::uint32_t target = order->target, oid = u.order.oid;
  const Handing how = handing_of(game, u, target);
  // Handing is rechecked every tick, so a target that stops accepting mid-walk ends the order.
  if (how == Handing::none) {
    finish_order(game, unit);
    return;
  }
  if (game::dist_to(u, *game.ents.get(target)) <= HAND_OVER) {
    hand_over(game, unit, target, how);
    return;
  }
  const bool to_unit = how == Handing::to_transport;
  entities::Unit& w = game.um(unit);
  // A transport target can move, so it is re-aimed every 8 ticks even with path left. A building
  // is re-aimed every 20 ticks, and only once the path is half walked.
  if (!serving(w.path_for, oid) ||
      (!w.path_pending && (!path_ahead(w) || to_unit) && game.tick >= w.repath_at)) {
    w.path_for = entities::path_for::Order{oid};
    if (to_unit) {
      w.repath_at = game.tick + 8;
      const entities::Unit& t = game.u(target);
      game.request_path(unit, game::point_goal(t.x, t.z));
    } else {
      w.repath_at = game.tick + 20;
      const Spot s = build_spot(game, target, unit);
      game.request_path(unit, game::point_goal(s.x, s.z));
    }
  }
  follow_path(game, unit);
}

// ---------------------------------------------------------------- load

namespace {

// Whether anyone within reach is still walking to board the transport.
bool boarders_coming(const game::Game& game, const entities::Unit& t) {
  bool found = false;
  const auto pos = game::unit_position(game);
  // found latches true once any unit in range holds a Board order for this transport. From then on
  // the callback returns false.
  game.unit_hash.query(t.x, t.z, BOARDERS_REACH, pos, [&](std::uint32_t id) {
    const auto* b = std::get_if<ok::Board>(&game.u(id).order.kind);
    if (b != nullptr && b->target == t.id) found = true;
    return !found;
  });
  return found;
}

}  // namespace

void do_load(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  const auto* order = std::get_if<ok::Load>(&u.order.kind);
  if (order == nullptr) return;
  const std::uint32_t target = order->target, oid = u.order.oid;
  // loading holds the oid of the Load order that started rounding up, plus its start tick. While
  // that oid matches, the transport only waits. It finishes once no boarder within 8 is still
  // coming, or after 100 ticks: a start at tick 300 ends by tick 400.
  if (u.loading && u.loading->first == oid) {
    if (!boarders_coming(game, u) || game.tick - u.loading->second >= LOAD_TICKS) {
      u.loading.reset();
      finish_order(game, unit);
      // conduct is recomputed after the order ends, so it reflects the unit's state without the
      // Load.
      game.um(unit).conduct = people::conduct_now(game, unit);
    }
    return;
  }
  // Here the person is passed first and this transport second, the same roles do_board gives
  // boarder and transport.
  if (!people::can_board(game, target, unit)) {
    finish_order(game, unit);
    game.um(unit).conduct = people::conduct_now(game, unit);
    return;
  }
  u.conduct = people::conduct_now(game, unit);
  const entities::Unit& t = game.u(target);
  if (js::hypot(t.x - u.x, t.z - u.z) > LOAD_REACH) {
    walk_to_unit(game, unit, oid, t.x, t.z);
    return;
  }
  // Within 3 of the person, the transport rounds up and stands still. Recording the oid and tick
  // sends later ticks into the waiting branch above.
  people::round_up(game, unit, target);
  entities::Unit& v = game.um(unit);
  stand_still(v);
  v.anim = entities::ANIM_STANDING;
  v.loading = std::pair{oid, game.tick};
}

// ---------------------------------------------------------------- follow

bool leader_engaged(const game::Game& game, const entities::Unit& leader, std::uint32_t target) {
  // Only a living unit or a living building counts as a target. The leader is then engaged within
  // its range plus 1.5, so range 5 means up to 6.5.
  const entities::Entity* e = game.ents.get(target);
  if (e == nullptr) return false;
  if (const entities::Unit* u = game.ents.find_unit(target)) {
    if (!u->alive) return false;
  } else if (const entities::Building* b = game.ents.find_building(target)) {
    if (!b->alive) return false;
  } else {
    return false;
  }
  return game::dist_to(leader, *e) <= game.stats(leader).range + 1.5;
}

namespace {

bool valid_leader(const game::Game& game, const entities::Unit& f, std::uint32_t leader) {
  const entities::Unit* l = game.unit(leader);
  if (l == nullptr || leader == f.id || l->def->domain != f.def->domain) return false;
  // A leader inside an existing building cannot be followed.
  if (l->inside != 0 && game.ents.find_building(l->inside) != nullptr) return false;
  if (l->owner == f.owner) return true;
  // A leader with another owner qualifies only when both owners are valid player indices and their
  // relation is an alliance.
  const auto n = static_cast<std::int32_t>(game.players.size());
  const bool slots = l->owner >= 0 && l->owner < n && f.owner >= 0 && f.owner < n;
  return slots && game.relation(f.owner, l->owner) == game::ALLIANCE;
}

// Where the follower keeps station, and whether it supports a fighting
// leader there.
struct Station {
  double x = 0;
  double z = 0;
  bool supporting = false;
};

Station station_of(const game::Game& game, const entities::Unit& l) {
  // The default station is 2.2 behind the leader along its facing.
  Station s{.x = l.x - BEHIND * js::sin(l.facing), .z = l.z - BEHIND * js::cos(l.facing)};
  if (const auto* a = std::get_if<ok::Attack>(&l.order.kind);
      a != nullptr && leader_engaged(game, l, a->target)) {
    double tx = 0, tz = 0;
    if (const entities::Unit* t = game.ents.find_unit(a->target)) {
      tx = t->x;
      tz = t->z;
    } else {
      const entities::Building& b = game.b(a->target);
      tx = b.x;
      tz = b.z;
    }
    // While the leader is engaged, the station moves 4.5 from it, on the side away from the
    // target. A target at the leader's exact spot uses length 1, which puts the station on the
    // leader.
    const double dx = l.x - tx, dz = l.z - tz;
    double len = js::hypot(dx, dz);
    if (len == 0) len = 1;
    s = Station{.x = l.x + SUPPORT * dx / len, .z = l.z + SUPPORT * dz / len, .supporting = true};
  }
  const auto w = static_cast<double>(game.map.w), h = static_cast<double>(game.map.h);
  // The station is clamped to half a tile inside the map edges.
  s.x = js::max(0.5, js::min(s.x, w - 0.5));
  s.z = js::max(0.5, js::min(s.z, h - 0.5));
  return s;
}

// The leader's pace: 0 standing, else its paced Move speed or its own.
double leader_pace(const game::Game& game, const entities::Unit& l) {
  if (!l.moving) return 0;
  if (const auto* m = std::get_if<ok::Move>(&l.order.kind); m != nullptr && m->speed && *m->speed != 0)
    return *m->speed;
  return game.stats(l).speed;
}

}  // namespace

std::uint8_t do_follow(game::Game& game, std::uint32_t unit, std::uint32_t oid) {
  entities::Unit& u = game.um(unit);
  const auto* order = std::get_if<ok::Follow>(&u.order.kind);
  // A call for a stale oid, or for a unit not following, does nothing and reports WALKING.
  if (order == nullptr || u.order.oid != oid) return WALKING;
  const std::uint32_t leader = order->target;
  const bool automatic = order->auto_.value_or(false);
  if (!valid_leader(game, u, leader)) {
    finish_order(game, unit);
    return WALKING;
  }
  const entities::Unit& l = game.u(leader);
  const double d = js::hypot(l.x - u.x, l.z - u.z);
  // An automatic follow ends when the leader is over 20 away, or stands idle and still with the
  // follower within 4.7.
  if (automatic && (d > 20 || (std::holds_alternative<ok::Idle>(l.order.kind) && !l.moving && d < 4.7))) {
    finish_order(game, unit);
    return WALKING;
  }
  const Station p = station_of(game, l);
  const double to_p = js::hypot(p.x - u.x, p.z - u.z);
  // A moving follower stops within 0.8 of its station, but a standing one stays put until the
  // station is over 2 away. A supporting follower also holds anywhere from 3.5 to 8.5 from the
  // leader.
  if ((u.moving && to_p <= 0.8) || (!u.moving && to_p <= 2.0) ||
      (p.supporting && d > SUPPORT - 1 && d < SUPPORT + 4)) {
    stand_still(u);
    return WALKING;
  }
  const double s = game.stats(u).speed;
  // The pace adds 0.8 per tile beyond the first to the leader's pace, held between 0.4 and 1 times
  // the follower's speed. Speed 2, 2 from the station and a leader at 1 gives min(2, max(0.8, 0.8
  // + 1)) = 1.8.
  const double pace = js::min(s, js::max(0.4 * s, (to_p - 1) * 0.8 + leader_pace(game, l)));
  if (auto* kind = order_mut(game, unit, oid)) std::get<ok::Follow>(*kind).speed = pace;
  // The current path is kept if it serves this order and is pending, was requested under 8 ticks
  // ago, or aims within 1.5 of the station. Otherwise a new one is requested.
  const bool keep =
      serving(u.path_for, oid) && (u.path_pending || game.tick < u.repath_at ||
                                   (u.goal && js::hypot(u.goal->px - p.x, u.goal->pz - p.z) <= 1.5));
  if (!keep) {
    u.path_for = entities::path_for::Order{oid};
    u.repath_at = game.tick + 8;
    game.request_path(unit, game::point_goal(p.x, p.z));
  }
  return follow_path(game, unit);
}

// ---------------------------------------------------------------- board and enter

void do_board(game::Game& game, std::uint32_t unit, std::uint32_t oid) {
  const entities::Unit& u = game.u(unit);
  const auto* order = std::get_if<ok::Board>(&u.order.kind);
  if (order == nullptr || u.order.oid != oid) return;
  const std::uint32_t transport = order->target;
  if (!people::can_board(game, unit, transport)) {
    finish_order(game, unit);
    return;
  }
  const entities::Unit& t = game.u(transport);
  const double r = t.def->radius;
  // The boarding spot lies 0.35 beyond the transport's radius, behind it along its facing.
  // Boarding happens within 0.5 of that spot or within radius + 0.3 of the transport.
  const double sx = t.x - (0.35 + r) * js::sin(t.facing), sz = t.z - (0.35 + r) * js::cos(t.facing);
  if (js::hypot(sx - u.x, sz - u.z) <= 0.5 || js::hypot(t.x - u.x, t.z - u.z) <= r + 0.3) {
    people::board(game, unit, transport);
    return;
  }
  walk_to_unit(game, unit, oid, sx, sz);
}

void do_enter(game::Game& game, std::uint32_t unit, std::uint32_t oid) {
  const entities::Unit& u = game.u(unit);
  const auto* order = std::get_if<ok::Enter>(&u.order.kind);
  if (order == nullptr || u.order.oid != oid) return;
  const std::uint32_t prison = order->target;
  const entities::Building* b = game.ents.find_building(prison);
  if (b == nullptr || !b->alive || b->owner != u.owner ||
      !people::holds_prisoners(game.tactics_on(), b->typ) || !b->built) {
    finish_order(game, unit);
    return;
  }
  if (game::dist_to(u, *game.ents.get(prison)) <= ENTER_REACH) {
    // A failed imprison ends the order; a successful one leaves the order to imprison.
    if (!people::imprison(game, unit, prison)) finish_order(game, unit);
    return;
  }
  entities::Unit& w = game.um(unit);
  if (serving(w.path_for, oid)) {
    // The path is kept while pending, less than half walked, or under 20 ticks old. Retries count
    // only failed re-requests, so the ninth one stops the unit and ends the order.
    if (w.path_pending || path_ahead(w) || game.tick < w.repath_at) {
      follow_path(game, unit);
      return;
    }
    w.retries += 1;
    if (w.retries > ENTER_RETRIES) {
      finish_order(game, unit);
      stand_still(game.um(unit));
      return;
    }
  }
  w.path_for = entities::path_for::Order{oid};
  w.repath_at = game.tick + 20;
  const Spot s = build_spot(game, prison, unit);
  game.request_path(unit, game::point_goal(s.x, s.z));
  follow_path(game, unit);
}

}  // namespace core::sim::behavior
