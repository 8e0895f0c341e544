#pragma once
// Line tactics: battle lines that companies form, hold and advance in.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game
namespace core::sim::entities {
struct Unit;
}  // namespace core::sim::entities
namespace data::data::types {
struct UnitDef;
}  // namespace data::data::types

namespace core::sim::tactics {

// One battle line. Offsets are in the line's own frame: lateral along the
// front, depth behind the front rank.
struct Line {
  double dx = 0;  // facing
  double dz = 0;
  double cx = 0;  // front-rank centre
  double cz = 0;
  // Per member unit id, in slot order: (lateral offset, depth).
  ::data::util::OrderedMap<std::uint32_t, std::array<double, 2>> slots{};
  double formed = 0;                                        // tick of forming
  double seen = 0;                                          // last tick a member stepped with the line
  double fired = -std::numeric_limits<double>::infinity();  // last tick a member was within reach
  double stepped = 0;                                       // last tick the advance was considered
  double speed = 0;                                         // slowest member speed
  bool melee = false;                                       // short-range line
  friend bool operator==(const Line&, const Line&) = default;
};
// Saved with every field required: a line read back must hold its slots in
// their order and the exact ticks, an unfired -inf included.
constexpr auto record_of(const Line*) {
  namespace rec = ::data::util::record;
  return rec::fields("Line", rec::field("dx", &Line::dx), rec::field("dz", &Line::dz),
                     rec::field("cx", &Line::cx), rec::field("cz", &Line::cz),
                     rec::field("slots", &Line::slots), rec::field("formed", &Line::formed),
                     rec::field("seen", &Line::seen), rec::field("fired", &Line::fired),
                     rec::field("stepped", &Line::stepped), rec::field("speed", &Line::speed),
                     rec::field("melee", &Line::melee));
}

// Per-tick upkeep, run by the tick after the unit hash is rebuilt when line
// tactics are on: calls for aid that have run out are dropped, and so are
// lines left without members or not stepped with for more than 40 ticks.
// The remaining entries keep their order.
void tick(game::Game& game);

// What a unit type does in line: its ranks, volleys, bayonets, pikes and
// charge. The defaults are the neutral drill of a type without one (full
// range, no charge, no volleys).
struct Drill {
  double volley_factor = 1.0;  // multiplies the attack interval of timed volleys
  double range_factor = 1.0;   // below 1: the soldiers hold fire until closer
  double charge_factor = 0.0;  // cavalry charge strength, 0 for none
  double close_order_bonus = 0.0;
  std::uint8_t bayonet_after = 0;  // volleys before bayonets are fixed, 0 never
  std::uint8_t max_ranks = 0;      // ranks of a battle line; above 0 the type fights in line
  bool volley_fire = false;
  bool fixes_bayonets = false;
  bool pike = false;
  bool machine_gun = false;
  friend bool operator==(const Drill&, const Drill&) = default;
};

// The drill of a unit type.
Drill drill(const ::data::data::types::UnitDef& def);
// Ticks between two volleys of a company of this drill, for an attack
// interval in seconds; at least 1.
std::int64_t volley_ticks(const Drill& drill, double attack_rate);
// Whether the unit's company fires its volley in this tick: every member
// fires in the same ticks, and companies are staggered by their keys.
bool volley_now(const game::Game& game, std::uint32_t unit, const Drill& drill, double attack_rate);
// Extra armour of a soldier standing in close order: its drill's bonus when
// two heavy infantrymen of its owner stand beside it, else 0.
double close_order_armor(const game::Game& game, std::uint32_t unit);

// The key of the unit's company: units of one type, owner and group share
// it, and it names their battle line.
std::int64_t company(const entities::Unit& unit);
std::int64_t company(const game::Game& game, std::uint32_t unit);

// Makes sure the unit's company has a fresh line, forming one facing
// (tx, tz) from the company's soldiers nearby when it has none; idle ones
// are sent against the target. Whether the unit stands in the line.
bool ensure_line(game::Game& game, std::uint32_t unit, std::uint32_t target, double tx, double tz);

// What a line soldier engages: its target, where it stands, how far it is
// and the reach the soldier fights at.
struct Engagement {
  std::uint32_t target = 0;
  double tx = 0;
  double tz = 0;
  double dist = 0;
  double reach = 0;
};

// What the line does with a soldier this tick.
inline constexpr std::uint8_t LINE_NONE = 0;      // not handled: the soldier fights as it would alone
inline constexpr std::uint8_t LINE_WALKS = 1;     // walks to its slot
inline constexpr std::uint8_t LINE_WAITS = 2;     // stands at its slot, the target out of reach
inline constexpr std::uint8_t LINE_IN_REACH = 3;  // stands at its slot with the target in reach

// One tick of a line soldier attacking: forms or turns the line, advances
// it, and walks the soldier to its slot or holds it there.
std::uint8_t line_step(game::Game& game, std::uint32_t unit, const Engagement& engagement);
// Walks the unit one tick toward a slot point.
void step_to(game::Game& game, std::uint32_t unit, double x, double z);
// Keeps a marching line member at its slot; false when its company's line
// is not current (stepped with in the last 15 ticks) or holds no slot for it.
bool keep_place(game::Game& game, std::uint32_t unit);
// Takes the unit out of its company's line (to charge with bayonets, or
// when it falls behind a firing line). The others keep their slots.
void leave_line(game::Game& game, std::uint32_t unit);
// The depth of the unit's slot (0 the front rank), or none when it stands in
// no line stepped with in the last 40 ticks.
std::optional<double> rank_of(const game::Game& game, std::uint32_t unit);

}  // namespace core::sim::tactics

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// Expanded once, in tactics.cpp.
template <>
struct data::util::record::Codec<core::sim::tactics::Line> {
  static void write(msgpack::Writer& w, const core::sim::tactics::Line& v);
  static void read(msgpack::Reader& r, core::sim::tactics::Line& v);
};
