#pragma once
// Unit behaviour: what units do each tick by their order.
//
// Orders are given and ended only through set_order and finish_order (the
// automatic attack, seize and aid orders of the update and the damage rules
// are written in place). Every unit is updated once per tick by
// update_unit, which dispatches on the current order's tag to one handler;
// units never search paths themselves but request them from the world and
// walk the answer from the next tick on. After the tick's path searches,
// separate pushes overlapping units apart.

#include <cstdint>
#include <optional>
#include <span>

#include "core/src/sim/entities.hpp"
#include "core/src/sim/player.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::behavior {

namespace entities = core::sim::entities;
namespace types = ::data::data::types;

// The cached work-spot list of the entity with this id (a node's or a
// building's), four numbers per spot: empty for a unit, an empty slot, an id
// past the end or a cache not computed yet. Nothing is computed here; the
// view lasts until the entity's cache changes.
std::span<const double> spots_of(const entities::Entities& ents, std::uint32_t id);

// ---------------------------------------------------------------- orders (behavior_orders.cpp)

// Most orders a unit keeps queued behind its current one.
inline constexpr std::size_t MAX_QUEUE = 16;

// Gives `order` (its id already drawn) to the unit: replaces the current
// order and empties the queue, or with `queue` appends it behind the queue
// (or replaces an idle order with nothing queued). Any order but an
// exploring move ends exploration, and any order but an automatic follow
// drops the escort list, even when it only waits in the queue. A full
// queue drops the order. Fatal "no unit <id>" for a missing unit.
void set_order(game::Game& game, std::uint32_t unit, entities::Order order, bool queue);
// Ends the current order: the first queued order (keeping its id) or a
// fresh Idle one takes its place. The work place is kept.
void finish_order(game::Game& game, std::uint32_t unit);
// The unit's current order kind while it still carries order id `oid`, else
// null. The pointer lasts until the unit's order changes.
entities::OrderKind* order_mut(game::Game& game, std::uint32_t unit, std::uint32_t oid);
// The unit's effective statistics (its owner's modifiers on its type).
player::UnitStats st(const game::Game& game, std::uint32_t unit);

// ---------------------------------------------------------------- targeting (behavior_target.cpp)

// Whether a unit of `type` may attack `target` at all: never with no attack,
// a resource node, a unit walking home or under conduct, or an aircraft on
// the ground; then by the type's target rule (absent or a class list: the
// ordinary ground rule).
bool can_target(const types::UnitDef& type, const entities::Entity& target);
// Whether units of `type` attack on their own: armed fighting classes, not
// scouts.
bool can_auto_attack(const types::UnitDef& type);
// The enemy unit or building the unit would attack within `r`, scored by
// distance with preferences for armed, military and (for siege) building
// targets; the first visited wins ties. Fatal "no unit <id>".
std::optional<std::uint32_t> find_target(const game::Game& game, std::uint32_t unit, double r);
// Whether the unit is a covert agitator, whom nobody picks as a target on
// their own.
bool covert(const entities::Unit& unit);

// ---------------------------------------------------------------- walking (behavior_walk.cpp)

// What the walker reports.
inline constexpr std::uint8_t WALKING = 0;
inline constexpr std::uint8_t ARRIVED = 1;  // also: gave up
inline constexpr std::uint8_t WAITING = 2;  // no usable path yet

// One tick along the unit's path, with stuck detection and repair: WALKING,
// ARRIVED (path done and nothing to continue, or stuck for good) or
// WAITING.
std::uint8_t follow_path(game::Game& game, std::uint32_t unit);
// Asks again for the stored goal when the last path stopped short of it
// (at most 12 times per order); whether it asked.
bool plan_on(game::Game& game, std::uint32_t unit);
// Keeps a path toward an entity (re-asked every 8 ticks for a unit, 40 for
// a building or node) and walks it; the walker's report.
std::uint8_t chase(game::Game& game, std::uint32_t unit, std::uint32_t target, std::uint32_t oid);
// Keeps a path toward a point that may move and walks it; the walker's
// report.
std::uint8_t walk_to_unit(game::Game& game, std::uint32_t unit, std::uint32_t oid, double x, double z);
// The walking distance still to go to (x, z): the rest of the path, or an
// estimate from the straight line while none is known.
double walk_left(const entities::Unit& unit, double x, double z);
// Stops the unit and drops its path.
void stand_still(entities::Unit& unit);

// ---------------------------------------------------------------- the update (behavior_update.cpp)

// One tick of a unit: weapon cooldown, timed animation, an arrest that holds
// it, its order's handler and the still-since stamp of units hidden while
// idle. Aircraft are handed to the air rules whole. Fatal "no unit <id>".
void update_unit(game::Game& game, std::uint32_t unit);
// The Idle order: exploring, engaging what it sees, seizing civilians and
// escorting.
void do_idle(game::Game& game, std::uint32_t unit);
// Sends an exploring unit toward its next unexplored cell; whether the
// update ends here (false: nothing is left to explore, and the idle
// behaviour goes on).
bool explore_step(game::Game& game, std::uint32_t unit);
// A land support unit follows the soldiers it escorts once half of them
// march or fight, else gathers the standing soldiers around it as its
// escort.
void escort_check(game::Game& game, std::uint32_t unit);
// Whether units of `type` escort soldiers: land support units.
bool is_escort(const types::UnitDef& type);
// Whether `other` is a soldier that `escort` may escort: another living
// unit of the same owner, outside every building, of the land domain, that
// attacks on its own.
bool is_soldier(const entities::Unit& escort, const entities::Unit& other);

// ---------------------------------------------------------------- moving (behavior_move.cpp)

// The Move order: explored destinations, battle lines, attack-move scans,
// water crossings, the path request, pacing and the walk.
void do_move(game::Game& game, std::uint32_t unit);
// The pace of a unit of stats speed `speed` in a formation that marches at
// `typical`: max(speed, min(1.35 x speed, typical)).
double march_speed(double speed, double typical);
// Paces a formation member so that the formation arrives together, at most
// 0.12 faster or slower per tick; a missing formation is dropped from the
// order.
void group_pace(game::Game& game, std::uint32_t unit);
// The time the formation's slowest member still needs (walking distance
// over march speed), taken over members that march under it and are not
// stuck.
double group_eta(game::Game& game, const entities::Formation& formation);

// ---------------------------------------------------------------- separation (behavior_separate.cpp)

// Pushes overlapping ground and sea units apart once per tick, in small
// steps, never onto impassable ground or into another region.
void separate(game::Game& game);

// ---------------------------------------------------------------- handlers of other orders

// Attack (behavior_attack.cpp).
void do_attack(game::Game& game, std::uint32_t unit);
// Gather and Build (behavior_gather.cpp).
void do_gather(game::Game& game, std::uint32_t unit);
void do_build(game::Game& game, std::uint32_t unit);
// Trade, Capture, Deliver and Load (behavior_people.cpp).
void do_trade(game::Game& game, std::uint32_t unit);
void do_capture(game::Game& game, std::uint32_t unit);
void do_deliver(game::Game& game, std::uint32_t unit);
void do_load(game::Game& game, std::uint32_t unit);
// Follow, Board and Enter (behavior_people.cpp); do_follow gives the
// walker's report when the unit walked, WALKING when it stood.
std::uint8_t do_follow(game::Game& game, std::uint32_t unit, std::uint32_t oid);
void do_board(game::Game& game, std::uint32_t unit, std::uint32_t oid);
void do_enter(game::Game& game, std::uint32_t unit, std::uint32_t oid);

}  // namespace core::sim::behavior
