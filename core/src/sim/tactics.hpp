#pragma once
// Line tactics: battle lines that companies form, hold and advance in.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "data/src/util/collections.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game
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
};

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
// The unit's rank in its company's battle line (0 the front rank), or none
// when it stands in no line refreshed within the last 40 ticks.
std::optional<double> rank_of(const game::Game& game, std::uint32_t unit);
// Keeps a unit in line at its place; whether the line moved it this tick.
bool keep_place(game::Game& game, std::uint32_t unit);

// What a line soldier engages: its target, where it stands, how far it is
// and the reach the soldier fights at.
struct Engagement {
  std::uint32_t target = 0;
  double tx = 0;
  double tz = 0;
  double dist = 0;
  double reach = 0;
};

// Steps a line soldier with its line toward what it engages: 1 or 2 when
// the line moved the unit this tick, else 0.
std::uint8_t line_step(game::Game& game, std::uint32_t unit, const Engagement& engagement);
// Takes the unit out of its battle line (to charge with bayonets).
void leave_line(game::Game& game, std::uint32_t unit);
// Whether the unit fires its company's volley now.
bool volley_now(game::Game& game, std::uint32_t unit, const Drill& drill, double attack_rate);
// Ticks between two volleys of a company of this drill and attack rate.
double volley_ticks(const Drill& drill, double attack_rate);
// The key of the unit's company: its type, owner and group.
std::int64_t company(const game::Game& game, std::uint32_t unit);
// Extra armour of a line soldier standing in close order.
double close_order_armor(const game::Game& game, std::uint32_t unit);

}  // namespace core::sim::tactics
