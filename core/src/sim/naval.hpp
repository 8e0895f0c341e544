#pragma once
// Ship gunnery, with the match's tactics on: each armed ship fights by the
// drill of its model (rams, fire, rippling broadsides, turret salvos, quick
// guns with depth charges and torpedo spreads, torpedoes, mortars), and the
// world keeps each ship's battery, the firing state of its guns, by ship id.
//
// Shots are not resolved at once: a shot that hits queues a pending hit,
// and every shot, hit or miss, raises a `shot` event. Every chance of this
// module comes from the gunnery roll, a fixed hash of the shooter's id, the
// tick and a salt, never from the world's generator, so that a volley does
// not move the draws of any other rule.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "data/src/util/fields.hpp"

namespace data::data::types {
struct UnitDef;
}  // namespace data::data::types

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::naval {

// How a ship fights. `guided` fires exactly like `single`.
enum class DrillKind : std::uint8_t {
  none,
  ram,
  flame,
  single,
  broadside,
  mortar,
  turret,
  rapid,
  torpedo,
  guided,
};

// The gunnery of a ship type, worked out from its definition on each call.
struct Drill {
  double turn = 0;             // radians per second
  double reload_time = 0;      // seconds between salvos; 0: from the attack rate
  std::uint8_t guns = 0;       // guns per side, turrets, tubes or barrels
  std::uint8_t torpedoes = 0;  // torpedoes of a destroyer's spread
  DrillKind kind = DrillKind::none;
  bool asw = false;     // drops depth charges on submarines
  bool homing = false;  // its torpedoes home on the target: no turning, no aim point
  friend bool operator==(const Drill&, const Drill&) = default;
};

// The firing state of one ship. Per gun slot (for a broadside, slots 0 to
// guns - 1 are one side and the rest the other) the tick from which it may
// fire again and how many shots it fired. A new battery has every slot
// ready and has never fired.
struct Battery {
  std::vector<double> ready{};
  std::vector<std::uint32_t> shots{};
  double fired = -std::numeric_limits<double>::infinity();  // tick of the ship's last firing
  std::uint32_t target = 0;                                 // the entity it last attacked
  std::uint32_t salvos = 0;                                 // salvos in a row at `target`: turret accuracy
  double torpedo_at = 0;  // from this tick a destroyer may launch its spread again
  double depth_at = 0;    // from this tick depth charges may drop again
  bool rammed = false;    // it has rammed and is still engaged
  friend bool operator==(const Battery&, const Battery&) = default;
};

// Saved as a map of the eight names in order (or an array of the eight).
constexpr auto record_of(const Battery*) {
  namespace rec = data::util::record;
  return rec::fields("Battery", rec::field("ready", &Battery::ready), rec::field("shots", &Battery::shots),
                     rec::field("fired", &Battery::fired), rec::field("target", &Battery::target),
                     rec::field("salvos", &Battery::salvos), rec::field("torpedo_at", &Battery::torpedo_at),
                     rec::field("depth_at", &Battery::depth_at), rec::field("rammed", &Battery::rammed));
}

// The drill of a ship type: kind `none` (the ordinary attack) for a type
// that is not of the sea, has no attack or attacks by sinking itself;
// otherwise by its model, any model not in the table firing single shots.
Drill drill(const data::data::types::UnitDef& ship);

// One tick of the ship `unit` attacking the entity `target` under its
// attack order `oid` (passed on to the chase). The caller has checked that
// the unit lives and the target exists; a missing unit is fatal ("no unit
// 7"), a missing target too ("no entity 7").
void attack_step(game::Game& game, std::uint32_t unit, std::uint32_t oid, std::uint32_t target,
                 const Drill& drill);

// Drops, once every 50 ticks while tactics are on, the batteries of ships
// that are gone; the others keep their order.
void tick(game::Game& game);

// ---------------------------------------------------------------- the pieces of a volley

// The gunnery roll: a number in [0, 1) from the shooter, the tick and a
// salt, the same for the same three. A tick that is negative or NaN counts
// as 0, one of 2^64 or more as 2^64 - 1.
double roll(std::uint32_t unit, double now, std::uint32_t salt);
// The salt of gun `gun` on the base `base` (hit, range error, lateral
// error): their 32-bit sum, so that gun -1 on 64 gives 63.
std::uint32_t gun_salt(std::uint32_t base, std::int32_t gun);
// A reload of `seconds`, the nominal time +-25% by the roll under `salt`, in
// ticks and at least 1.
double reload_ticks(std::uint32_t unit, double now, double seconds, std::uint32_t salt);

// The ship's battery with `slots` gun slots, created on its first call. A
// stored battery with another slot count (its type changed, or a saved state
// holds other lengths) is made afresh with the new count.
Battery& battery(game::Game& game, std::uint32_t unit, std::size_t slots);
// Turns the unit toward `angle` by at most `turn` x 0.1 radians; the angle
// still to turn afterwards (0 when it now faces `angle`).
double turn_to(game::Game& game, std::uint32_t unit, double angle, double turn);
// Where the entity will be after `seconds`: a unit walking its path runs on
// toward its next waypoint at its speed; anything else stays put; an empty
// slot is (0, 0).
std::pair<double, double> lead(const game::Game& game, std::uint32_t target, double seconds);

}  // namespace core::sim::naval

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// The saved form of a battery in the game record's "batteries" (in naval.cpp).
template <>
struct data::util::record::Codec<core::sim::naval::Battery> {
  static void write(msgpack::Writer& w, const core::sim::naval::Battery& v);
  static void read(msgpack::Reader& r, core::sim::naval::Battery& v);
};
