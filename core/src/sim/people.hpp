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
#include <vector>

#include "core/src/sim/entities.hpp"
#include "data/src/data/types_base.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::player {
struct Player;
struct Subjects;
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

// Clears every captivity field: the unit is nobody's captive any more.
inline void clear_captivity(entities::Unit& u) {
  u.origin = -1;
  u.refuser = false;
  u.homeward = false;
  u.captured_at = 0;
  u.assimilation = 0;
  u.held_min = 0;
  u.collect_by = 0;
}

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

// ---------------------------------------------------------------- subjects (people_subjects.cpp)

// Reasons shown to a player: (text, points) in a fixed order, points
// rounded half up.
using Reasons = std::vector<std::pair<std::string, double>>;

// The periodic people step, every 10 ticks: the approval stage of every
// living player in slot order; with tactics the subject stage, then
// escorts_periodic and captivity_periodic; always the assimilation and
// homecoming pass.
void people_periodic(game::Game& game);

// Per holder and nation of origin: loyalty moved toward its target, reasons
// and head counts refreshed, fear recomputed for new records and every
// fifth step. Records of origins no longer held, and all records of dead
// holders, are dropped.
void subject_stage(game::Game& game);
// Captives outside prisons and transports assimilate until they become
// full members of their owner's nation; released people idling on their
// own territory are home.
void assimilation_pass(game::Game& game);

// The holder's record for the people of `origin`, made and stored when
// missing: loyalty at its target, fear and head counts 0 until the subject
// stage fills them.
player::Subjects subject_meter(game::Game& game, std::int32_t holder, std::int32_t origin);
// The loyalty those people tend to, 0..100, and the reasons behind it.
std::pair<double, Reasons> subject_target(const game::Game& game, std::int32_t holder, std::int32_t origin);
// How much the holder's captives of `origin` fear it, 0..0.8: its
// government, executions, armed guards near each captive and a prison
// close by; 0 when no captive stands outside.
double subject_fear(const game::Game& game, std::int32_t holder, std::int32_t origin);

// How loyal the unit is to its owner, 0..100.
double loyalty(const game::Game& game, std::uint32_t unit);
// The chance that a captive of `origin` taken by `captor` refuses to work,
// 0.1..0.6; 0 when rebellions are off. With tactics it makes the captor's
// record for `origin` when missing.
double refuse_chance(game::Game& game, std::int32_t captor, std::int32_t origin);
// `victim` resents `holder` for holding its people: a live grudge deepens
// by `amount` (down to -30), else a new one is remembered. Nothing for a
// dead or unknown victim.
void held_grudge(game::Game& game, std::int32_t victim, std::int32_t holder, double amount);
// A player newly put its people on half rations or forced labour: every
// nation of origin among its live captives resents it.
void harsh_policy(game::Game& game, std::int32_t player);

// Who stays behind when a city changes hands.
struct CityPeople {
  std::uint32_t city = 0;       // the city building
  std::int32_t origin = -1;     // the nation the people belong to
  std::int32_t new_owner = -1;  // who holds the city now
  double tier = 0;              // the city's size tier
  bool grudge = false;          // whether their nation resents it
};
// Spawns the city's people (3, 6 or 10 by tier, three abreast south of it)
// as captives of the new owner, one generator draw each, until no free land
// lies near; the new ids in spawn order.
std::vector<std::uint32_t> inhabitants(game::Game& game, const CityPeople& people);

// The latest form of government the player has adopted, if any.
std::optional<std::string_view> latest_government(const player::Player& player);
// Whether that government is a monarchy, despotism or socialism.
bool totalitarian(const player::Player& player);
// The country's name for texts, with its article ("The " when `capital`).
std::string country_of(const player::Player& player, bool capital);

// ---------------------------------------------------------------- approval (people_approval.cpp)

// The population room the player's built cities give: 10, 20 or 30 by
// tier, 20 more for the capital.
double city_allowance(const game::Game& game, std::int32_t player);
// One living player's room, food upkeep, starving flag, approval reasons and
// target, and the approval's step toward the target.
void approval_stage(game::Game& game, std::int32_t player);
// The weariness of the player's unjustified wars longer than 5 minutes.
double war_weariness(const game::Game& game, std::int32_t player);

// The reaction to a person of `victim`'s nation killed by `killer`'s
// soldiers; nothing when either slot is negative or they are the same.
void civilian_killed(game::Game& game, std::int32_t killer, std::int32_t victim);
// Nations that know the player remember that it ordered civilians shot.
void shoot_orders(game::Game& game, std::int32_t player);

}  // namespace core::sim::people
