/*
 * Places and poses aircraft for a frame, working from the unit's air state (0 on the ground, 1
 * taking off, 2 flying, 3 landing) and its progress through that state. `air_place` combines
 * takeoff and landing curves with any carrier within reach to set height, scale, pitch and an
 * eased bank, and lets `trail_smoke` drop puffs behind damaged aircraft in flight. `air_pose`
 * eases the bay doors and passes the truncated state to the shared pose builder. Per-unit state
 * lives in the layer's maps keyed by unit id: `banks`, `bays`, `puff_times`, and `facings` for
 * aircraft parked on a deck.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/src/net/client_world.hpp"
#include "core/src/sim/air_layout.hpp"
#include "data/src/data/flight.hpp"
#include "gd/src/entities/mod.hpp"
#include "render/src/fx.hpp"

namespace gd::entities {

namespace flight = data::data::flight;

namespace {

// The air state as the pose takes it: truncated and saturated, NaN 0, and a
// negative value 0 in the unsigned phase.
std::uint32_t air_phase(double state) {
  // NaN is tested first because it fails every comparison; for example -0.5 gives 0 and 2.7 gives
  // 2.
  if (std::isnan(state) || state <= 0) return 0;
  // Saturating before the cast keeps a huge state from reaching an out-of-range double to int
  // conversion.
  if (state >= double(std::numeric_limits<std::int32_t>::max()))
    return std::uint32_t(std::numeric_limits<std::int32_t>::max());
  return std::uint32_t(std::int32_t(state));
}

// Altitude (0 on the ground, 1 in flight) and pitch of a climb or descent.
struct FlightLevel {
  // The defaults stand for level flight, which is also what a unit without air data or with an
  // unlisted state gets.
  double alt = 1;
  double pitch = 0;
};

// States 1 and 3 sample their altitude and pitch curves at the state's progress t, and state 0
// sits on the ground.
FlightLevel flight_level(const cw::CUnit& unit) {
  if (!unit.air) return {};
  const double state = unit.air->state, t = unit.air->progress;
  if (state == 0) return {.alt = 0};
  if (state == 1)
    return {.alt = flight::curve_at(flight::takeoff_altitude_curve(), t),
            .pitch = flight::curve_at(flight::takeoff_pitch_curve(), t)};
  if (state == 3)
    return {.alt = flight::curve_at(flight::landing_altitude_curve(), t),
            .pitch = flight::curve_at(flight::landing_pitch_curve(), t)};
  return {};
}

// An aircraft parked on a carrier: the deck spot nearest its simulated
// place, turned with the drawn ship.
void park_on_deck(const Ride& ride, const cw::CUnit& unit, UnitFrame& f) {
  const double F = ride.sim_facing;
  const double dx = unit.x - ride.sim_x, dz = unit.z - ride.sim_z;
  // Rotates the unit's offset into the ship's simulated frame, with a along its facing and b
  // across it; at F = 0, a = dz and b = -dx.
  const double a = dx * std::sin(F) + dz * std::cos(F), b = dz * std::sin(F) - dx * std::cos(F);
  const auto spots = core::sim::air::carrier_layout(ride.modern);
  // A linear nearest search in which the first spot keeps any tie.
  std::size_t best = 0;
  for (std::size_t i = 1; i < spots.size(); ++i)
    if (std::hypot(spots[i].along - a, spots[i].across - b) <
        std::hypot(spots[best].along - a, spots[best].across - b))
      best = i;
  const auto& spot = spots[best];
  // The chosen spot is mapped back using the drawn ship's facing and position, so a parked
  // aircraft moves with the ship as it is rendered, not as it is simulated.
  const double fd = ride.facing;
  f.facing = spot.yaw + fd;
  f.x = ride.x + spot.along * std::sin(fd) - spot.across * std::cos(fd);
  f.z = ride.z + spot.along * std::cos(fd) + spot.across * std::sin(fd);
  f.on_deck = true;
}

}  // namespace

const Ride* carrier_under(std::span<const Ride> rides, double ux, double uz) {
  const Ride* best = nullptr;
  // Only a ride whose simulated centre is within 2.52 of the unit can count.
  double best_d = 2.52;
  for (const Ride& r : rides) {
    const double d = std::hypot(r.sim_x - ux, r.sim_z - uz);
    if (d < best_d) {  // strictly nearer: the earlier ride wins a tie
      best_d = d;
      best = &r;
    }
  }
  return best;
}

void EntityLayer::air_place(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  // A unit without air data is treated as flying.
  const double state = unit.air ? unit.air->state : 2.0;
  const FlightLevel level = flight_level(unit);
  double base = f.ground, s0 = 0.55;
  // An aircraft in flight ignores carriers; in every other state a nearby carrier raises the base
  // to its deck and shrinks the scale.
  if (state != 2) {
    if (const Ride* ride = carrier_under(rides, unit.x, unit.z)) {
      base = ride->y + 0.63 + 0.03;
      s0 = 0.36;
      if (state == 0) {
        park_on_deck(*ride, unit, f);
        facings[unit.id] = f.facing;
      }
    }
  }
  // The target bank is proportional to the turn rate and is clamped to ±0.6; for example, a turn
  // of 0.01 over dt 0.016 gives -0.2. A dt of 0 is guarded so the division cannot happen.
  const double target = state == 2 && args.dt != 0 ? std::clamp(-0.32 * f.turn / args.dt, -0.6, 0.6) : 0.0;
  double& bank = banks[unit.id];
  // Closes 1 - e^(-5dt) of the gap each frame, so the easing does not depend on frame rate; at dt
  // 0.016 that is about 7.7 %.
  bank += (target - bank) * (1 - std::exp(-5 * args.dt));
  f.roll = bank;
  // At alt 1 the aircraft climbs max(6.5 - base, 2.5) above base + 0.1; base 0 gives 6.6, and base
  // 5 gives 7.6 because of the 2.5 floor.
  f.y = base + 0.1 + std::max(6.5 - base, 2.5) * level.alt;
  f.pitch = -level.pitch;
  // Scale runs from s0 on the ground, or 0.36 on a deck, up to 1 in the air.
  f.scale = s0 + (1 - s0) * level.alt;
  if (state == 2) trail_smoke(args, unit, f);
}

void EntityLayer::trail_smoke(const FrameArgs& args, const cw::CUnit& unit, const UnitFrame& f) {
  const double damage = f.damage;
  // The negated test also keeps NaN damage from making smoke.
  if (!(damage > 0.35)) return;
  // A unit seen for the first time is stamped with the current time, so its first puff comes at
  // least 0.06 s later.
  auto [puff, first] = puff_times.try_emplace(unit.id, args.now);
  if (!(args.now - puff->second > 0.06)) return;
  puff->second = args.now;
  // Maps damage 0.35..1 onto 0..1; for example, damage 0.675 gives 0.5.
  const double sev = std::min((damage - 0.35) / 0.65, 1.0);
  const double back = unit.def->radius * 0.8;
  // The grey darkens with severity, from 0.3025 at sev 0 to 0.04 at sev 1.
  const double g = (0.55 - 0.35 * sev) * (0.55 - 0.35 * sev);
  args.fx.particle(render::fx::Particle{
      .pos = {f.x - std::sin(f.facing) * back, f.y, f.z - std::cos(f.facing) * back},
      .vel = {0, 0.08, 0},
      .born = args.now_ms,
      .life = 1.6 + 1.2 * sev,
      .size = 0.1 + 0.08 * sev,
      .grow = 2.2,
      .color = {g, g, g},
      .alpha = 0.45 + 0.4 * sev,
      .kind = 1,
  });
}

void EntityLayer::air_pose(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  const bool open = unit.air && unit.air->in_bay > 0;
  double& bay = bays[unit.id];
  // The doors open fully in 0.45 s, close in 0.7 s, and the value stays within [0, 1].
  bay = open ? std::min(bay + args.dt / 0.45, 1.0) : std::max(bay - args.dt / 0.7, 0.0);
  const std::uint32_t phase = unit.air ? air_phase(unit.air->state) : 2;
  render::pose::air_pose_for(f.pose, phase, args.now, double(unit.id), unit.air ? unit.air->progress : 0.0,
                             bay);
}

}  // namespace gd::entities
