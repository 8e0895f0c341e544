#pragma once
// People: who may be seized and by whom, captives led on foot, transports
// that carry people, prisons, release and execution, and the periodic
// repair of custody links and captivity tallies.
//
// Custody links are kept both ways: a unit's `led_by` names a leader whose
// `leading` holds it, and a leader leads only units whose `led_by` names
// it; removals keep the order of the rest. Every owner change of a unit
// goes through transfer_unit. Unknown ids are fatal ("no unit 7",
// "no building 7"); every other refusal is a false, none or zero result.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/src/sim/entities.hpp"
#include "data/src/data/types.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::player {
struct Player;
}  // namespace core::sim::player

namespace core::sim::people {

// ---------------------------------------------------------------- capture and custody (people.cpp)

// Whether units of this type count as people: civilians of the citizen,
// scholar and merchant lines.
bool is_person(const data::data::types::UnitDef& unit);

// Whether `player` may seize the unit now: a living land unit outside
// everything, not homeward and not on a raft; a person only at war with its
// owner and while no soldier of its owner or an ally stands within 6; any
// other unit only as a foreign agent at a rising's camp.
bool can_capture(const game::Game& game, std::int32_t player, std::uint32_t unit);

// The nearest unit within `radius` that the seeker may seize (civilians,
// scouts and spies it can see and nobody arrests yet), the first met in the
// unit hash winning ties; none when the seeker may not seize at all.
std::optional<std::uint32_t> find_seizable(game::Game& game, std::uint32_t seeker, double radius);

// Makes the unit a captive of `captor`, or frees it when `captor` is the
// nation it came from. A new captive draws exactly one generator value.
void take_captive(game::Game& game, std::uint32_t unit, std::int32_t captor);

// Completes an arrest: the target becomes a captive of the captor's owner
// and follows the captor.
void arrest_done(game::Game& game, std::uint32_t captor, std::uint32_t target);

// The leader takes the captive along (detached from any other leader); the
// captive follows it under a fresh order.
void lead(game::Game& game, std::uint32_t leader, std::uint32_t captive);
// Detaches the unit from its leader; its order is kept.
void unlead(game::Game& game, std::uint32_t unit);

// Living captives of `origin` that `holder` owns.
double held_by(const game::Game& game, std::int32_t holder, std::int32_t origin);

// The one owner change of a unit: custody links dropped, groups and work
// place left, population moved, roster version bumped, order reset to a
// fresh Idle. Nothing at all when the owner stays the same.
void transfer_unit(game::Game& game, std::uint32_t unit, std::int32_t new_owner);

// The order a right-click on `target` means for `actor` as far as custody
// goes (Load, Deliver or Board with that target), or none.
std::optional<entities::OrderKind> smart_custody(const game::Game& game, std::uint32_t actor,
                                                 std::uint32_t target);

// ---------------------------------------------------------------- transports (people_transport.cpp)

// Whether the passenger may board the transport now. People waiting to be
// collected and everybody else never share a transport.
bool can_board(const game::Game& game, std::uint32_t passenger, std::uint32_t transport);
// Puts the passenger aboard; false when it may not board.
bool board(game::Game& game, std::uint32_t passenger, std::uint32_t transport);
// Orders the people within 5 of the transport to board it, `first` first
// and then the nearest, while places last; how many were ordered.
std::size_t round_up(game::Game& game, std::uint32_t transport, std::uint32_t first);
// The leader's captives within 5 board the transport while places last;
// how many were ordered.
std::size_t hand_to_transport(game::Game& game, std::uint32_t leader, std::uint32_t transport);
// Puts everybody aboard out at the building; people waiting to be
// collected who are now at home walk into town. How many came out.
std::size_t unload_at(game::Game& game, std::uint32_t transport, std::uint32_t building);
// The transport dies: everybody steps out, and captives of the killing
// nation (`killer`, or -1) go free.
void unload_all(game::Game& game, std::uint32_t transport, std::int32_t killer);
// Takes the unit out of the transport or building it is in and onto free
// land near the exit, toward `toward` when given.
void step_out_toward(game::Game& game, std::uint32_t unit, std::optional<std::pair<double, double>> toward);
// Sends the unit to its owner's nearest city; nothing when it has none.
void walk_home(game::Game& game, std::uint32_t unit);
// Whether the transport is conducting released people home: judged by its
// first passenger, or with nobody aboard by the person it is loading.
bool conduct_now(const game::Game& game, std::uint32_t transport);

// Periodic repairs, every 10 ticks while tactics are on: custody links and
// escorts' Follow orders, then passenger lists, collection deadlines,
// captivity time and each nation's captivity tallies and cap penalty.
void escorts_periodic(game::Game& game);
void captivity_periodic(game::Game& game);

// ---------------------------------------------------------------- prisons (people_prison.cpp)

// Whether buildings of the type hold prisoners: a prison, or a rising's
// headquarters while tactics are on.
bool holds_prisoners(bool tactics, std::string_view type);
// A prison's capacity by its owner's age (a rising's camp by its size).
double room_of(const game::Game& game, std::uint32_t building);
// Places left: capacity less prisoners and captives walking in.
std::size_t prison_free(const game::Game& game, std::uint32_t building);
// Locks the captive up; false when it may not go in.
bool imprison(game::Game& game, std::uint32_t captive, std::uint32_t building);
// Has the captive taken to the prison: by its leader, a free soldier within
// 20, or a transport within 30; false when nobody can.
bool escort_to_prison(game::Game& game, std::uint32_t captive, std::uint32_t prison);
// The leader's captives within 5 walk in while places last; how many.
std::size_t deliver_to_prison(game::Game& game, std::uint32_t leader, std::uint32_t prison);
// The transport's captives step out and walk in while places last; how
// many.
std::size_t unload_to_prison(game::Game& game, std::uint32_t transport, std::uint32_t prison);
// Sends a captive home (or kills it when its nation is gone).
void release_captive(game::Game& game, std::uint32_t unit);
// Releases everybody in the prison.
void release_prisoners(game::Game& game, std::uint32_t prison);
// Releases `count` of the holder's captives of `origin`, prisoners and
// refusers first; a negative count keeps that many, NaN releases nobody.
double release_some(game::Game& game, std::int32_t holder, std::int32_t origin, double count);
// Kills everybody in the prison, with the world's reaction; how many died.
double execute_prisoners(game::Game& game, std::uint32_t prison);
// A destroyed prison: prisoners go home, become the taker's captives, or
// stay as they are.
void prison_fell(game::Game& game, std::uint32_t prison, std::int32_t taker);

// ---------------------------------------------------------------- nations and subjects (people_subjects.cpp)

// The reaction to a person of `victim`'s nation killed by `killer`; nothing
// when either slot is negative or they are the same.
void civilian_killed(game::Game& game, std::int32_t killer, std::int32_t victim);
// The chance that a captive of `origin` taken by `captor` refuses to work.
double refuse_chance(const game::Game& game, std::int32_t captor, std::int32_t origin);
// `origin` resents `holder` for holding its people.
void held_grudge(game::Game& game, std::int32_t origin, std::int32_t holder, double size);

// The periodic people step, every 10 ticks.
void people_periodic(game::Game& game);

// The latest form of government the player has adopted, if any.
std::optional<std::string_view> latest_government(const player::Player& player);
// Whether that government is a monarchy, despotism or socialism.
bool totalitarian(const player::Player& player);
// The country's name for texts, with its article ("The " when `capital`).
std::string country_of(const player::Player& player, bool capital);

// The consequences of a harsh policy toward captives and subjects.
void harsh_policy(game::Game& game, std::int32_t player);
// Records that the player ordered civilians shot.
void shoot_orders(game::Game& game, std::int32_t player);

}  // namespace core::sim::people
