// Aircraft on the ground: parked on a slot (refuelling, repairing, waiting
// for orders or scrambling against a threat), taking off along the deck,
// and the landing roll back to the slot.

#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>

#include "core/src/sim/air.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/positions.hpp"
#include "data/src/data/flight.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace core::sim::air {

namespace {

namespace js = data::util::js;
namespace ok = entities::order_kind;
using data::data::flight::curve_at;
using data::util::math::PI;

// How far from its airports and cities a nation's defenders look for
// threats.
constexpr double GROUND_THREAT_REACH = 18;
// One launch per base in this many ticks.
constexpr double LAUNCH_SPACING = 8;
// The share of a tank refilled, and of health repaired, per second.
constexpr double REFUEL_RATE = 0.125;
constexpr double REPAIR_RATE = 0.06;
// The take-off phases by curve value: taxi up to 0.22, roll up to 0.62.
constexpr double TAXI_END = 0.22;
constexpr double ROLL_END = 0.62;
// The landing phases by curve value: approach up to 0.5, rollout up to 0.8.
constexpr double TOUCH_END = 0.5;
constexpr double ROLLOUT_END = 0.8;

std::pair<double, double> ground_lerp(std::pair<double, double> a, std::pair<double, double> b, double t) {
  const double c = js::max(0.0, js::min(1.0, t));
  return {a.first + (b.first - a.first) * c, a.second + (b.second - a.second) * c};
}

// The heading from world point a to world point b.
double ground_heading(std::pair<double, double> a, std::pair<double, double> b) {
  return js::atan2(b.first - a.first, b.second - a.second);
}

// Puts an aircraft on the ground at fraction k of the leg from a to b,
// rolling along it.
void roll_along(entities::Unit& u, std::pair<double, double> a, std::pair<double, double> b, double k) {
  const auto [x, z] = ground_lerp(a, b, k);
  u.x = x;
  u.z = z;
  u.facing = ground_heading(a, b);
  u.moving = true;
  u.anim = entities::ANIM_MOVING;
}

// Whether the entity is a living unit or building of a player at war with
// `owner`.
bool enemy_entity(const game::Game& g, std::int32_t owner, std::uint32_t id) {
  if (const auto* u = g.ents.find_unit(id)) return u->alive && g.relation(owner, u->owner) == game::WAR;
  if (const auto* b = g.ents.find_building(id)) return b->alive && g.relation(owner, b->owner) == game::WAR;
  return false;
}

// The threat nearest to one of the owner's airports or cities, if any.
std::optional<std::uint32_t> ground_threat(const game::Game& g, const entities::Unit& a) {
  std::optional<std::uint32_t> best;
  double best_d = 0;
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (!b.alive || !b.built || b.owner != a.owner || (b.typ != "airport" && b.typ != "city")) continue;
    const double bx = b.x, bz = b.z;
    g.unit_hash.query(bx, bz, GROUND_THREAT_REACH, game::unit_position(g), [&](std::uint32_t other) {
      const entities::Unit& o = g.u(other);
      if (!air_threat(g, a, o)) return;
      const double d = js::hypot(o.x - bx, o.z - bz);
      if (!best || d < best_d) {
        best = other;
        best_d = d;
      }
    });
  }
  return best;
}

}  // namespace

void update_parked(game::Game& game, std::uint32_t unit, std::uint32_t base, double max_hp, double max_fuel) {
  const Deck deck = deck_of(game, base);
  {
    entities::Unit& u = game.um(unit);
    const auto [x, z] = slot_point(deck, u.slot);
    u.x = x;
    u.z = z;
    u.facing = park_facing(deck, u.slot);
    u.moving = false;
    u.air_speed = 0;
    if (u.anim_until == 0) u.anim = entities::ANIM_STANDING;
    u.fuel = js::min(u.fuel + max_fuel * REFUEL_RATE * 0.1, max_fuel);
    if (u.hp < max_hp) u.hp = js::min(u.hp + max_hp * REPAIR_RATE * 0.1, max_hp);
    u.crash_at = 0;
    u.crash_warned = false;
    u.engaged = false;
    u.wing_leader = 0;
  }
  if (std::holds_alternative<ok::Rtb>(game.u(unit).order.kind)) {
    behavior::set_order(game, unit, entities::Order(ok::Idle{}), false);
  }
  {
    entities::Unit& u = game.um(unit);
    if (std::holds_alternative<ok::Idle>(u.order.kind) && u.resume) {
      // The interrupted attack keeps its order id.
      u.order = std::move(*u.resume);
      u.resume.reset();
    }
  }
  {
    entities::Unit& u = game.um(unit);
    if (std::holds_alternative<ok::Idle>(u.order.kind) && u.air_mode == entities::AirMode::defend &&
        game.tick >= u.threat_at) {
      u.threat_at = game.tick + 10 + static_cast<double>(unit % 5);
      if (const std::optional<std::uint32_t> threat = ground_threat(game, u)) {
        const entities::Unit& t = game.u(*threat);
        behavior::set_order(
            game, unit, entities::Order(ok::Move{.x = t.x, .z = t.z, .attack_move = true, .scramble = true}),
            false);
      }
    }
  }
  entities::Unit& u = game.um(unit);
  if (const auto* attack = std::get_if<ok::Attack>(&u.order.kind)) {
    if (!enemy_entity(game, u.owner, attack->target)) {
      behavior::set_order(game, unit, entities::Order(ok::Idle{}), false);
      return;
    }
  }
  const bool tasked =
      std::holds_alternative<ok::Move>(u.order.kind) || std::holds_alternative<ok::Attack>(u.order.kind);
  if (!tasked || u.fuel < 0.95 * max_fuel || u.hp < 0.9 * max_hp) return;
  const auto next = game.air_launch_at.find(base);
  if (next != game.air_launch_at.end() && next->second > game.tick) return;
  game.air_launch_at.insert_or_assign(base, game.tick + LAUNCH_SPACING);
  u.air_state = entities::AirState::takeoff;
  u.air_prog = 0;
}

void update_takeoff(game::Game& game, std::uint32_t unit, std::uint32_t base, double speed) {
  const Deck deck = deck_of(game, base);
  entities::Unit& u = game.um(unit);
  u.air_prog += 0.1 / deck.takeoff_time;
  const double e = curve_at(data::data::flight::takeoff_curve(), js::min(u.air_prog, 1.0));
  // slot_point refuses a slot that is no deck slot before it is used here.
  const std::pair<double, double> s = slot_point(deck, u.slot);
  const double lane = deck.catapults.empty()
                          ? deck.lane
                          : data::util::at(deck.catapults, static_cast<std::size_t>(u.slot) % 2);
  const std::pair<double, double> t = deck_point(deck, deck.ref_along, lane);
  const std::pair<double, double> r = deck_point(deck, deck.roll_end, lane);
  const std::pair<double, double> up = deck_point(deck, deck.roll_end + deck.climb, lane);
  std::pair<double, double> from = s, to = t;
  double k = e / TAXI_END;
  if (e > ROLL_END) {
    from = r;
    to = up;
    k = (e - ROLL_END) / (1 - ROLL_END);
  } else if (e > TAXI_END) {
    from = t;
    to = r;
    k = (e - TAXI_END) / (ROLL_END - TAXI_END);
  }
  roll_along(u, from, to, k);
  if (u.air_prog >= 1) {
    u.air_state = entities::AirState::flight;
    u.air_prog = 0;
    u.air_speed = speed * 0.55;
    u.facing = deck.heading;
    u.orbit_set = false;
  }
}

void update_landing(game::Game& game, std::uint32_t unit, std::uint32_t base, double max_hp,
                    double max_fuel) {
  const Deck deck = deck_of(game, base);
  const bool airport = game.ents.find_building(base) != nullptr;
  entities::Unit& u = game.um(unit);
  // The landing frame: the deck's, turned about for the reverse runway, or
  // the angled deck's landing line.
  double ox = deck.x, oz = deck.z, heading = deck.heading;
  double touchdown = deck.touchdown, rollout = deck.rollout_end, lane = deck.lane;
  if (airport && u.land_flip) {
    heading += PI;
    touchdown = -2.1;
    rollout = 1.3;
    lane = -1.55;
  } else if (deck.angled) {
    std::tie(ox, oz) = deck_point(deck, deck.shift_along, deck.shift_across);
    heading += deck.shift_turn;
    touchdown = 0;
    rollout = 1.32;
    lane = 0;
  }
  u.air_prog += 0.1 / deck.landing_time;
  const double w = curve_at(data::data::flight::landing_curve(), js::min(u.air_prog, 1.0));
  const std::pair<double, double> from = frame_point(ox, oz, heading, u.land_from.first, u.land_from.second);
  const std::pair<double, double> touch = frame_point(ox, oz, heading, touchdown, lane);
  const std::pair<double, double> stop = frame_point(ox, oz, heading, rollout, lane);
  std::pair<double, double> a = from, b = touch;
  double k = 2 * w;
  if (w > ROLLOUT_END) {
    a = stop;
    b = slot_point(deck, u.slot);
    k = (w - ROLLOUT_END) / (1.0 - ROLLOUT_END);
  } else if (w > TOUCH_END) {
    a = touch;
    b = stop;
    k = (w - TOUCH_END) / (ROLLOUT_END - TOUCH_END);
  }
  roll_along(u, a, b, k);
  u.crash_at = 0;
  u.crash_warned = false;
  if (u.air_prog >= 1) {
    u.air_state = entities::AirState::parked;
    u.air_prog = 0;
    u.air_speed = 0;
    u.orbit_set = false;
    u.engaged = false;
    update_parked(game, unit, base, max_hp, max_fuel);
  }
}

}  // namespace core::sim::air
