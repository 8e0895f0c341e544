// Aircraft in flight: fuel and running dry, the base to go home to, wing
// formation, patrols and scrambles, attacks and leaflet runs, and the
// approach that ends in a landing or a go-around.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/src/sim/air.hpp"
#include "core/src/sim/angles.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/positions.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace core::sim::air {

namespace {

namespace js = data::util::js;
namespace ok = entities::order_kind;
using angles::wrap;
using data::data::types::ProjectileKind;
using data::util::math::PI;

// How far around its point a scramble patrol looks for the threat it went
// up against.
constexpr double SCRAMBLE_REACH = 18;
// Seconds of flight left to reach the base when the tank has run dry, and
// when the last warning comes.
constexpr double CRASH_TICKS = 600;
// The countdown's second alert fires once, when the tick reaches crash_at minus this; the alert
// texts quote 60 and 15 for the two constants.
constexpr double CRASH_WARN_TICKS = 150;
// Seconds of fuel kept in hand beyond the flight home.
constexpr double FUEL_MARGIN = 5 + 3;
// Within this of a target an aircraft counts as engaged.
constexpr double ENGAGE_REACH = 24;
// Attack-move looks for targets this far.
constexpr double SCAN_REACH = 10;

// max is applied last, so lo wins if lo exceeds hi: clampd(5, 3, 2) gives 3.
double clampd(double v, double lo, double hi) { return js::max(lo, js::min(hi, v)); }

// Reads x and z from whichever boxed alternative the entity variant holds.
std::pair<double, double> entity_xz(const entities::Entity& e) {
  return std::visit([](const auto& box) { return std::pair<double, double>{box->x, box->z}; }, e);
}

// "{} ... {} ..." with the name and the whole number filled in.
std::string fuel_text(std::string_view format, std::string_view name, int n) {
  // The first "{}" takes the name and every later one takes n: ("{} will crash in {} seconds",
  // "Bomber", 15) gives "Bomber will crash in 15 seconds".
  std::string out;
  bool first = true;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A "{" that is not followed by "}", including one at the very end, is copied as it stands.
    if (format[i] == '{' && i + 1 < format.size() && format[i + 1] == '}') {
      out += first ? std::string(name) : std::to_string(n);
      first = false;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// The living unit or building of a player at war with `owner` that the
// aircraft may attack, or null.
const entities::Entity* attackable(const game::Game& g, const entities::Unit& a, std::uint32_t id) {
  const entities::Entity* e = g.ents.get(id);
  if (e == nullptr) return nullptr;
  // An id that resolves in ents but is neither a unit nor a building is rejected.
  std::int32_t owner = -1;
  if (const auto* u = g.ents.find_unit(id)) {
    if (!u->alive) return nullptr;
    owner = u->owner;
  } else if (const auto* b = g.ents.find_building(id)) {
    if (!b->alive) return nullptr;
    owner = b->owner;
  } else {
    return nullptr;
  }
  // The aircraft's own side is excluded before the relation is asked; any relation other than WAR
  // also rejects.
  if (owner == a.owner || g.relation(a.owner, owner) != game::WAR) return nullptr;
  return behavior::can_target(*a.def, *e) ? e : nullptr;
}

// Circle radius r is the speed over the turn factor plus 0.8; with a = 2 and k = 0.5, r = 4.8.
// Beyond 2.2 r (10.56 here) the aircraft flies straight at the centre.
void orbit(game::Game& g, std::uint32_t unit, double cx, double cz, double a, double k, double speed) {
  const entities::Unit& u = g.u(unit);
  const double r = a / k + 0.8;
  if (js::hypot(u.x - cx, u.z - cz) > 2.2 * r) {
    steer(g, unit, cx, cz, speed);
    return;
  }
  // Aims 0.55 rad further round the circle than its own bearing from the centre, so it keeps
  // chasing a point ahead and circles.
  const double theta = js::atan2(u.z - cz, u.x - cx) + 0.55;
  steer(g, unit, cx + r * js::cos(theta), cz + r * js::sin(theta), speed);
}

bool scramble_threat_near(const game::Game& g, const entities::Unit& a, double cx, double cz) {
  bool found = false;
  // The callback returns false as soon as a threat turns up; the result is whatever found last
  // held.
  g.unit_hash.query(cx, cz, SCRAMBLE_REACH, game::unit_position(g), [&](std::uint32_t other) {
    found = air_threat(g, a, g.u(other));
    return !found;
  });
  return found;
}

// Follows the wing leader: whether it did (the tick then ends). `home` is
// the valid home base, 0 for none.
bool follow_leader(game::Game& g, std::uint32_t unit, const player::UnitStats& stats, std::uint32_t home) {
  entities::Unit& u = g.um(unit);
  const entities::Unit* leader = g.unit(u.wing_leader);
  // Any of these cases cuts the wing link for good: leader gone, dead or not in flight, this
  // aircraft engaged, or the two order kinds differing.
  if (leader == nullptr || !leader->alive || leader->air_state != entities::AirState::flight || u.engaged ||
      leader->order.t() != u.order.t()) {
    u.wing_leader = 0;
    return false;
  }
  // Near the approach fix a returning wingman leaves the formation for this tick, but keeps its
  // link, so fly_home can land it.
  if (std::holds_alternative<ok::Rtb>(u.order.kind) && home != 0) {
    const auto [fx, fz] = approach_fix(deck_of(g, home));
    if (js::hypot(u.x - fx, u.z - fz) <= 16) return false;
  }
  // Odd slots sit on the negative side, even slots on the positive side; slots 1 and 2 are rank 1,
  // slots 3 and 4 rank 2. Slot 3 is 2 behind the leader and 2.3 to the side.
  const double s = u.wing_slot;
  const double side = std::fmod(s, 2) == 1 ? -1.0 : 1.0;
  const double rank = std::ceil(s * 0.5);
  const double phi = leader->facing;
  const double fx = js::sin(phi), fz = js::cos(phi);
  const double lx = -fz, lz = fx;
  const double qx = leader->x - rank * fx + 1.15 * side * rank * lx;
  const double qz = leader->z - rank * fz + 1.15 * side * rank * lz;
  // Speed scales with how far the slot lies ahead along the leader's heading: 2 ahead gives 1.5,
  // clamped to 1.3; 2 behind gives 0.5, clamped to 0.7.
  const double k = clampd(((qx - u.x) * fx + (qz - u.z) * fz) * 0.25 + 1, 0.7, 1.3);
  const auto [x, z] = steer(g, unit, qx, qz, stats.speed * k);
  // Once in its slot it eases toward the leader's heading by at most 0.05 rad per call, after
  // steer has moved it.
  if (js::hypot(qx - x, qz - z) <= 0.8) {
    entities::Unit& v = g.um(unit);
    v.facing = wrap(v.facing + clampd(wrap(phi - v.facing), -0.05, 0.05));
  }
  return true;
}

void fly_patrol(game::Game& g, std::uint32_t unit, const player::UnitStats& stats) {
  entities::Unit& u = g.um(unit);
  // Only called with a Move order; std::get throws otherwise.
  const auto& move = std::get<ok::Move>(u.order.kind);
  const double def_speed = u.def->speed;
  // Before it has any air speed the unit's base speed is used; otherwise the current speed, never
  // below 80% of base.
  const double a = u.air_speed > 0 ? js::max(u.air_speed, 0.8 * def_speed) : def_speed;
  const double k = air_class(*u.def).turn;
  const std::uint32_t oid = u.order.oid;
  const auto* key = std::get_if<entities::orbit_key::Order>(&u.orbit_key);
  // A new order id drops the old orbit so the patrol re-centres on the new point.
  if (key == nullptr || key->oid != oid) {
    u.orbit_key = entities::orbit_key::Order{.oid = oid};
    u.orbit_set = false;
  }
  if (move.attack_move) {
    // Target scans run every 5 ticks; between scans the last found target is kept and rechecked.
    if (g.tick >= u.scan_at) {
      u.scan_at = g.tick + 5;
      u.target_id = behavior::find_target(g, unit, SCAN_REACH).value_or(0);
    }
    if (u.target_id != 0 && attackable(g, u, u.target_id) != nullptr) {
      engage(g, unit, stats, u.target_id);
      return;
    }
  }
  u.engaged = false;
  const double cx = move.x, cz = move.z;
  const bool scramble = move.scramble.value_or(false);
  // Flies straight at the point until within 1.5 orbit radii, then fixes the orbit centre there.
  if (!u.orbit_set && js::hypot(u.x - cx, u.z - cz) > (a / k + 0.8) * 1.5) {
    steer(g, unit, cx, cz, stats.speed);
    return;
  }
  if (!u.orbit_set) {
    u.orbit_x = cx;
    u.orbit_z = cz;
    u.orbit_set = true;
  }
  // On ticks that are whole multiples of 10, a scramble with no threat within SCRAMBLE_REACH of
  // the ordered point stands down to Idle.
  if (scramble && std::fmod(g.tick, 10) == 0 && !scramble_threat_near(g, u, cx, cz)) {
    behavior::set_order(g, unit, entities::Order(ok::Idle{}), false);
    g.um(unit).orbit_set = false;
    return;
  }
  orbit(g, unit, u.orbit_x, u.orbit_z, a, k, stats.speed);
}

void fly_attack(game::Game& g, std::uint32_t unit, const player::UnitStats& stats) {
  entities::Unit& u = g.um(unit);
  const auto& attack = std::get<ok::Attack>(u.order.kind);
  const std::uint32_t target = attack.target;
  // A leaflet order skips the war check in attackable; leaflet_target decides instead.
  if (attack.leaflets.value_or(false)) {
    const entities::Building* b = g.ents.find_building(target);
    if (b != nullptr && meddling::leaflet_target(g, u.owner, target)) {
      u.orbit_set = false;
      steer(g, unit, b->x, b->z, stats.speed);
      if (game::dist_to(g.u(unit), *g.ents.get(target)) <= 2) {
        meddling::drop_leaflets(g, unit, target);
        g.um(unit).resume.reset();
        behavior::finish_order(g, unit);
      }
      return;
    }
  } else if (attackable(g, u, target) != nullptr) {
    u.orbit_set = false;
    engage(g, unit, stats, target);
    return;
  }
  // Clearing resume means a lost target is not taken up again after landing.
  u.resume.reset();
  u.engaged = false;
  behavior::finish_order(g, unit);
}

// The homeward leg: circling where it is without a home, else the approach
// to the home deck, the landing window and the go-around.
void fly_home(game::Game& g, std::uint32_t unit, const player::UnitStats& stats,
              std::optional<std::uint32_t> home) {
  // Being on the homeward leg cancels any engagement.
  entities::Unit& u = g.um(unit);
  u.engaged = false;
  const AirClass cls = air_class(*u.def);
  // Without a home the aircraft circles the place where the circling began; the "nohome" label
  // keeps that centre until orbit_set is cleared.
  if (!home) {
    const auto* label = std::get_if<entities::orbit_key::Label>(&u.orbit_key);
    const bool circling = label != nullptr && *label == "nohome" && u.orbit_set;
    if (!circling) {
      u.orbit_key = entities::orbit_key::Label("nohome");
      u.orbit_x = u.x;
      u.orbit_z = u.z;
      u.orbit_set = true;
    }
    const double def_speed = u.def->speed;
    const double a = u.air_speed > 0 ? js::max(u.air_speed, 0.8 * def_speed) : def_speed;
    orbit(g, unit, u.orbit_x, u.orbit_z, a, cls.turn, stats.speed);
    return;
  }
  // Cleared so a later homeless circle or patrol picks a fresh centre.
  u.orbit_set = false;
  const Deck deck = deck_of(g, *home);
  const bool airport = g.ents.find_building(*home) != nullptr;
  const double w = static_cast<double>(g.map.w), hgt = static_cast<double>(g.map.h);
  double ox = deck.x, oz = deck.z, h = deck.heading;
  double ref_x = deck.lane, ref_z = deck.ref_along;
  const double e = deck.approach;
  // An airport can be approached from either runway end; p1 and p2 are the two far approach
  // points.
  if (airport) {
    constexpr double H1 = PI / 2, H2 = 3 * PI / 2;
    const auto p1 = frame_point(ox, oz, H1, -21.4, 1.55);
    const auto p2 = frame_point(ox, oz, H2, -21.5, -1.55);
    const auto inside = [&](std::pair<double, double> p) {
      return 3 < p.first && p.first < w - 3 && 3 < p.second && p.second < hgt - 3;
    };
    bool flip = u.land_flip;
    // If only one end's point lies more than 3 inside the map, that end is taken; otherwise the
    // current end is kept unless its near point is over 4 farther away than the other's.
    if (inside(p1) != inside(p2)) {
      flip = inside(p2);
    } else {
      const auto q1 = frame_point(ox, oz, H1, -15.4, 1.55);
      const auto q2 = frame_point(ox, oz, H2, -15.5, -1.55);
      const double d1 = js::hypot(u.x - q1.first, u.z - q1.second);
      const double d2 = js::hypot(u.x - q2.first, u.z - q2.second);
      const double here = flip ? d2 : d1, there = flip ? d1 : d2;
      if (here > there + 4) flip = !flip;
    }
    // Switching ends cancels a go-around planned for the old end.
    if (flip != u.land_flip) {
      u.land_flip = flip;
      u.go_around = false;
    }
    // The reversed frame turns the heading half round, mirrors the lane and measures from the roll
    // end.
    if (flip) {
      ref_x = -ref_x;
      ref_z = -deck.roll_end;
      h += PI;
    }
  } else if (deck.angled) {
    std::tie(ox, oz) = deck_point(deck, deck.shift_along, deck.shift_across);
    h += deck.shift_turn;
    ref_x = 0;
    ref_z = -0.3;
  }
  // along runs down the landing heading and across runs to its side, both measured from the frame
  // origin.
  const double fx = js::sin(h), fz = js::cos(h);
  const double lx = -fz, lz = fx;
  const double along = (u.x - ox) * fx + (u.z - oz) * fz;
  const double across = (u.x - ox) * lx + (u.z - oz) * lz;
  // The approach fix lies the approach distance short of the reference point.
  const double fix_along = ref_z - e;
  const auto [fix_x, fix_z] = frame_point(ox, oz, h, fix_along, ref_x);
  // Within 12 of the fix the aircraft slows to 60%.
  const double speed = js::hypot(u.x - fix_x, u.z - fix_z) <= 12 ? stats.speed * 0.6 : stats.speed;
  // After three failed tries, and for bombers always, the window widens to 7 across and 1.4 rad of
  // heading from 5 and 0.9.
  const bool wide = u.land_tries >= 3 || u.def->line == "bomber";
  const double win_w = wide ? 7 : 5, win_t = wide ? 1.4 : 0.9;
  // Landing starts anywhere from 6 before to 10 past the fix, lined up and on heading.
  if (along >= fix_along - 6 && along <= fix_along + 10 && std::fabs(across - ref_x) < win_w &&
      std::fabs(wrap(u.facing - h)) < win_t) {
    u.air_state = entities::AirState::landing;
    u.air_prog = 0;
    // The entry point is kept in frame coordinates; update_landing rebuilds it in the same frame.
    u.land_from = {along, across};
    u.land_tries = 0;
    behavior::set_order(g, unit, entities::Order(ok::Idle{}), false);
    return;
  }
  // A go-around ends once the aircraft is more than 11 behind the fix.
  if (u.go_around && along < fix_along - 11) u.go_around = false;
  if (u.go_around) {
    // Meanwhile it heads 20 behind the fix and 4 out on the side it overshot on.
    const auto [px, pz] = frame_point(ox, oz, h, fix_along - 20, ref_x + 4 * u.go_around_side);
    steer(g, unit, clampd(px, 2, w - 2), clampd(pz, 2, hgt - 2), speed);
    return;
  }
  // Passing 10 beyond the fix outside the window counts a failed try; this call does not steer.
  if (along > fix_along + 10) {
    u.go_around = true;
    u.land_tries += 1;
    u.go_around_side = across >= ref_x ? 1 : -1;
    return;
  }
  // Aims ahead on the centre line by 1.5 times the lateral error plus 5, kept within 7 to 15: 4
  // off gives 11 ahead.
  const double lead = clampd(std::fabs(across - ref_x) * 1.5 + 5, 7, 15);
  const auto [px, pz] = frame_point(ox, oz, h, along + lead, ref_x);
  steer(g, unit, clampd(px, 1, w - 1), clampd(pz, 1, hgt - 1), speed);
}

}  // namespace

std::pair<double, double> steer(game::Game& game, std::uint32_t unit, double x, double z, double speed) {
  // With tactics on, every steered speed is cut to 85%.
  const double v = game.tactics_on() ? speed * 0.85 : speed;
  entities::Unit& u = game.um(unit);
  const double m = air_class(*u.def).max_turn;
  const double want = js::atan2(x - u.x, z - u.z);
  const double err = wrap(want - u.facing);
  // Turns by 80% of the heading error, capped at max_turn: an error of 1.0 with a cap of 0.3 turns
  // 0.3.
  u.facing = wrap(u.facing + clampd(err * 0.8, -m, m));
  // Speed moves toward the wanted value by at most 0.5 per call.
  u.air_speed += clampd(v - u.air_speed, -0.5, 0.5);
  const double w = static_cast<double>(game.map.w), h = static_cast<double>(game.map.h);
  // Each call advances a tenth of the air speed, and the position stays 0.5 inside the map edges.
  u.x = clampd(u.x + js::sin(u.facing) * u.air_speed * 0.1, 0.5, w - 0.5);
  u.z = clampd(u.z + js::cos(u.facing) * u.air_speed * 0.1, 0.5, h - 0.5);
  u.moving = true;
  return {u.x, u.z};
}

void engage(game::Game& game, std::uint32_t unit, const player::UnitStats& stats, std::uint32_t target) {
  // The target must exist; callers check it with attackable first.
  const entities::Entity& t = *game.ents.get(target);
  const auto [tx, tz] = entity_xz(t);
  entities::Unit& u = game.um(unit);
  const double d = game::dist_to(u, t);
  u.engaged = d < ENGAGE_REACH;
  // While run_until lasts, the bomber aims 10 straight ahead, whatever the target does.
  if (game.tick <= u.run_until) {
    // A bomber on its run holds its heading until the stick is laid.
    steer(game, unit, u.x + js::sin(u.facing) * 10, u.z + js::cos(u.facing) * 10, stats.speed);
    return;
  }
  steer(game, unit, tx, tz, stats.speed);
  entities::Unit& v = game.um(unit);
  const double off = std::fabs(wrap(js::atan2(tx - v.x, tz - v.z) - v.facing));
  // A bomber roughly facing the target within 9, with its cooldown nearly done, opens the bay for
  // at least 5 more ticks.
  if (off < 1.2 && d <= 9 && v.cooldown <= 1.5 && v.def->projectile == ProjectileKind::bomb) {
    v.bay_until = js::max(v.bay_until, game.tick + 5);
  }
  // Very short ranges of 1.5 or less are raised to 1.6.
  const double reach = stats.range <= 1.5 ? 1.6 : stats.range;
  // Fires only when nearly lined up (under 0.5 rad), off cooldown and in reach, then restarts the
  // cooldown and shows the attack pose for 4 ticks.
  if (off < 0.5 && v.cooldown <= 0 && d <= reach) {
    behavior::fire_at_mult(game, unit, target, 1.0);
    entities::Unit& w = game.um(unit);
    w.cooldown = stats.attack_rate;
    w.anim_until = game.tick + 4;
    w.anim = entities::ANIM_ATTACKING;
  }
}

// Sends a warn-level notice, without a banner, to the owner at the aircraft's position.
void alert(game::Game& game, std::uint32_t unit, std::string_view text) {
  const entities::Unit& u = game.u(unit);
  game.events.emplace_back(commands::ev::Alert{.player = u.owner,
                                               .text = std::string(text),
                                               .x = u.x,
                                               .z = u.z,
                                               .level = commands::NoticeLevel::warn,
                                               .banner = std::nullopt});
}

void start_return(entities::Unit& unit) {
  // Only an Attack order is saved to resume after landing; the queue is dropped either way.
  if (std::holds_alternative<ok::Attack>(unit.order.kind)) unit.resume = unit.order;
  unit.order = entities::Order(ok::Rtb{});
  unit.queue.clear();
  unit.engaged = false;
}

void update_flight(game::Game& game, std::uint32_t unit, const player::UnitStats& stats, bool has_base,
                   std::uint32_t base) {
  {
    entities::Unit& u = game.um(unit);
    // Burns 0.1 fuel per call, never below zero.
    u.fuel = js::max(u.fuel - 0.1, 0.0);
    u.anim = entities::ANIM_MOVING;
  }

  // Base choice: the home, or the nearest base with room, tried every 10
  // ticks (staggered by id) while homeless.
  std::optional<std::uint32_t> home;
  std::optional<std::uint32_t> candidate;
  if (has_base) {
    home = base;
    candidate = base;
  } else {
    // A homeless aircraft retries on the tick whose value mod 10 equals its id mod 10, which
    // spreads the searches across ticks.
    if (std::fmod(game.tick, 10) == static_cast<double>(unit % 10)) {
      const std::optional<std::uint32_t> near = nearest_base(game, unit);
      if (near && assign_home(game, unit, *near)) home = near;
    }
    // Even if no home was assigned, the nearest base still sets the fuel reserve.
    candidate = home ? home : nearest_base(game, unit);
  }

  // Out of fuel: sixty seconds to land, a warning at fifteen, then the crash.
  if (game.u(unit).fuel <= 0) {
    entities::Unit& u = game.um(unit);
    const std::string_view name = u.def->name.empty() ? std::string_view("An aircraft") : u.def->name;
    // crash_at of 0 means no countdown is running; parking and landing reset it.
    if (u.crash_at == 0) {
      u.crash_at = game.tick + CRASH_TICKS;
      alert(game, unit,
            fuel_text(home ? "{} is out of fuel and must land within {} seconds."
                           : "{} is out of fuel and has no airbase to land at. Build an airport or carrier "
                             "within {} seconds!",
                      name, 60));
    } else if (game.tick >= u.crash_at - CRASH_WARN_TICKS && !u.crash_warned) {
      u.crash_warned = true;
      alert(game, unit, fuel_text("{} will crash in {} seconds unless it can land!", name, 15));
    }
    // The countdown keeps running while a home exists; only parking or landing stops it.
    if (game.tick >= game.u(unit).crash_at) {
      alert(game, unit, fuel_text("{} ran out of fuel and crashed.", name, 0));
      game.kill_unit(unit, -1);
      return;
    }
  }

  // Return for fuel: what is left covers a turn about, the way to the deck's
  // approach and a margin.
  if (candidate && !std::holds_alternative<ok::Rtb>(game.u(unit).order.kind)) {
    const entities::Unit& u = game.u(unit);
    const auto [bx, bz] = entity_xz(*game.ents.get(*candidate));
    const double d = js::hypot(u.x - bx, u.z - bz);
    const double e = game.ents.find_building(*candidate) != nullptr ? 13.0 : 8.0;
    const double v = js::max(stats.speed, 1.0);
    const double k = air_class(*u.def).turn;
    // The reserve covers a half turn (PI over the turn factor), the way to the base plus its
    // approach allowance, and FUEL_MARGIN. k = 0.5, d = 40, e = 13, v = 2 gives about 6.3 + 26.5 +
    // 8 = 40.8.
    if (u.fuel <= PI / k + (d + e) / v + FUEL_MARGIN && assign_home(game, unit, *candidate)) {
      start_return(game.um(unit));
      home = candidate;
    }
  }

  // An idle aircraft in flight always heads home.
  if (std::holds_alternative<ok::Idle>(game.u(unit).order.kind)) start_return(game.um(unit));

  {
    const auto& kind = game.u(unit).order.kind;
    // Ground orders mean nothing in the air; they become Idle and this call ends.
    if (std::holds_alternative<ok::Gather>(kind) || std::holds_alternative<ok::Build>(kind) ||
        std::holds_alternative<ok::Trade>(kind)) {
      behavior::set_order(game, unit, entities::Order(ok::Idle{}), false);
      return;
    }
  }

  // A wingman that follows its leader does nothing more this call.
  if (game.u(unit).wing_leader != 0) {
    // The home counts only while it can still take the aircraft in.
    const std::uint32_t own = game.u(unit).home_id;
    if (follow_leader(game, unit, stats, base_entity(game.ents, own) ? own : 0)) return;
  }

  // Orders of other kinds leave the aircraft with only its fuel and home handling this call.
  const auto& kind = game.u(unit).order.kind;
  if (std::holds_alternative<ok::Move>(kind)) {
    fly_patrol(game, unit, stats);
  } else if (std::holds_alternative<ok::Attack>(kind)) {
    fly_attack(game, unit, stats);
  } else if (std::holds_alternative<ok::Rtb>(kind)) {
    fly_home(game, unit, stats, home);
  }
}

}  // namespace core::sim::air
