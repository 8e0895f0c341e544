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
// A unit type whose range is at most this fights hand to hand: it strikes
// at once, without a projectile.
inline constexpr double MELEE_RANGE = 1.5;
// A unit stuck this long is left to the stuck-unit rules: it is not pushed
// apart from others, and a soldier of a line stands where it is.
inline constexpr double STUCK = 2;
// How far an escort reaches: soldiers farther than this from the unit they
// guard are not counted, and a prison's holder looks this far for a free
// soldier.
inline constexpr double ESCORT_REACH = 20;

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

// ================================================================ combat and work
// Damage, firing, strike-back and calls for aid (behavior_damage.cpp), the
// attack order (behavior_attack.cpp), work spots (behavior_spots.cpp), work
// places (behavior_workplace.cpp), and the gather and build orders
// (behavior_gather.cpp).

#include <optional>
#include <string_view>
#include <vector>

namespace core::sim::behavior {

// ---------------------------------------------------------------- damage

// Raw attack turned into damage after the attacker's class bonus and the
// target's armour (capped at 85%), never below 0.5. A resource node, or an id
// that holds no entity, takes 0.
double compute_damage(const game::Game& game, const types::Bonus& bonus, std::uint32_t target, double raw);
double compute_damage(const game::Game& game, const types::Bonus& bonus, const entities::Entity& target,
                      double raw);

// Lowers the hit points of a living unit or building: kills or destroys it
// (a city stops at 0 and stands), makes a struck idle or attack-moving unit
// strike back, calls for aid on both sides when tactics are on, and tells
// the owner it is under attack. `by` is the killing player (-1 none),
// `attacker` the attacking unit (0 or less for none). Anything else: nothing.
void apply_damage(game::Game& game, std::uint32_t target, std::int32_t by, std::int32_t attacker,
                  double damage);

// Shots that siege units, bombardment ships and bombers fire at a city do
// this share of their damage while tactics are on.
inline constexpr double CITY_SHOT_FACTOR = 0.6;
// Whether a shot of a unit of `type` at `target` is cut to CITY_SHOT_FACTOR.
bool city_reduced(const game::Game& game, const types::UnitDef& type, const entities::Entity& target);

// The one place a unit fires: damage now, a hit that lands after the
// projectile's flight, a suicide attack, or a bomber's run. A missing
// shooter is fatal ("no unit 7"); a missing target does nothing.
void fire_at_mult(game::Game& game, std::uint32_t shooter, std::uint32_t target, double mult);

// The "underAttack" alert or quiet ping for the player, when due; nothing
// for a slot outside the players.
void attack_notice(game::Game& game, std::int32_t player, double x, double z);

// The caller's idle soldiers nearby turn on the enemy, at most once per 10
// ticks per caller, only at war and never against a civilian.
void call_aid(game::Game& game, std::uint32_t caller, std::uint32_t enemy);

// The gathering boost of a building from its city's booster building (1.15)
// or, for an oil well, its owner's refineries; 1 otherwise. A missing
// building is fatal.
double booster_mult(game::Game& game, std::uint32_t building);
// The player's finished refineries, recounted once per tick; 0 for a slot
// outside the count.
double refineries(game::Game& game, std::int32_t player);
// The boom of the building's city while it lasts (1 + boom), else 1.
double boom_mult(const game::Game& game, std::uint32_t building);

// ---------------------------------------------------------------- work spots

// One work spot: where the worker stands and the point it faces.
struct Spot {
  double x = 0;
  double z = 0;
  double fx = 0;
  double fz = 0;
  friend bool operator==(const Spot&, const Spot&) = default;
};

// A footprint: first column and row, side in tiles, and its centre.
struct Footprint {
  double x0 = 0;
  double z0 = 0;
  double size = 0;
  double cx = 0;
  double cz = 0;
};

// The component (land, or sea) from which the footprint is reached: the
// largest one among the passable tiles around and under it; 0 for none.
std::uint32_t access_comp(game::Game& game, bool sea, const Footprint& fp);
// The spots on the passable tiles around a footprint that belong to its
// access component, interleaved so that neighbours in the list stand apart.
std::vector<double> ring_spots(game::Game& game, bool sea, const Footprint& fp);
// The spots of a woodcutter camp beside its 14 nearest trees.
std::vector<double> wood_spots(game::Game& game, std::uint32_t camp);
// Fills the work spots of a building or node when missing or computed for
// another grid version; an id of neither does nothing.
void ensure_work_spots(game::Game& game, std::uint32_t id);
// Spot number k of the list, k taken modulo the count (also negative k).
Spot spot_at(std::span<const double> list, double k);
// A builder's spot on the building's ring, near the builder.
Spot build_spot(game::Game& game, std::uint32_t building, std::uint32_t builder);
// The worker's own spot at the building, one worker per spot while spots
// last.
Spot chop_spot(game::Game& game, std::uint32_t building, std::uint32_t worker);

// ---------------------------------------------------------------- work places

// Whether a unit of the type may work at the building at all.
bool can_work_at(const types::UnitDef& type, const entities::Building& building);
// The nearest finished own building of the type with a free place, not in a
// city being assimilated, strictly within 30 of (x, z).
std::optional<std::uint32_t> find_workplace(const game::Game& game, std::uint32_t unit, std::string_view type,
                                            double x, double z);
// Walks the worker to its spot (x, z of `spot`) under the work order `oid`;
// true once it is at work. Gives up, with a notice, after four re-plans.
bool arrive_at_work(game::Game& game, std::uint32_t unit, std::uint32_t oid, std::uint32_t workplace,
                    const Spot& spot);
// A builder that cannot reach an offshore site puts out on a raft, or its
// owner learns what is missing.
void put_out(game::Game& game, std::uint32_t builder, std::uint32_t site);

// ---------------------------------------------------------------- gathering and building

void gather_at_building(game::Game& game, std::uint32_t unit, std::uint32_t building);
void gather_at_node(game::Game& game, std::uint32_t unit, std::uint32_t node);
// 0.85 while tactics are on and the player's approval is below 40, else 1.
double unrest_mult(const game::Game& game, std::int32_t player);
// The gathering and trade factor of the player's computer level (1 for a
// human player or a slot outside the players).
double ai_gather_mult(const game::Game& game, std::int32_t player);

// The definition that acts for the unit: its own, or for a raft that of the
// current variant of the line it carries.
const types::UnitDef& rider_def(const game::Game& game, const entities::Unit& unit);

}  // namespace core::sim::behavior

// ================================================================ trade and people
// Caravans' dwell at each stop, and the engagement test of a follower's
// leader (behavior_people.cpp; the handlers are declared above).

namespace core::sim::behavior {

// Extra ticks a caravan dwells at a stop after a leg of `elapsed` ticks:
// a variant faster than its line's first one waits longer, so that trips
// keep the first one's rhythm. A line or first variant that does not exist
// is fatal.
double trade_dwell(const entities::Unit& unit, double elapsed);

// Whether the leader fights: `target` is a living unit or building within
// the leader's range + 1.5.
bool leader_engaged(const game::Game& game, const entities::Unit& leader, std::uint32_t target);

}  // namespace core::sim::behavior
