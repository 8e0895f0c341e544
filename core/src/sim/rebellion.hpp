#pragma once
// Risings: the record of each rising, what a rising announces, and the
// services that move people and property between a rising and its nation.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/sim/rebel_kinds.hpp"
#include "core/src/sim/rebels.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace data::data::types {
struct UnitDef;
}  // namespace data::data::types

namespace data::data::rebel_names {
enum class Compass;
struct NationNames;
struct NameParts;
}  // namespace data::data::rebel_names

namespace core::sim::player {
struct Player;
}  // namespace core::sim::player

namespace core::sim::rebellion {

// How far a rising has come; done ends it.
enum class MovementStage : std::uint8_t { agitator, leader, raid, exodus, camp, done };

constexpr auto enum_of(const MovementStage*) {
  return data::util::record::names("MovementStage", {"agitator", "leader", "raid", "exodus", "camp", "done"});
}

// A tick long before any match began: no camp has fallen, no alarm rung.
inline constexpr double LONG_AGO = -1000000000;

// One rising, playing in a player slot of its own. Every rule that changes
// a rising works on a copy of its row (a plain copy is deep; the maps keep
// their order) and writes the copy back over the same row.
struct Movement {
  std::int32_t slot = 0;     // the player slot the rising plays in
  std::int32_t parent = 0;   // the nation it rose against
  bool liberation = false;   // started by a captive who wants its own nation back
  std::int32_t origin = -1;  // that captive's nation, −1 otherwise
  std::uint32_t leader = 0;  // the agitator, later the leader
  MovementStage stage = MovementStage::agitator;
  std::int64_t target = -1;                               // the citizen the leader works on, −1 for none
  double talk = 0;                                        // rounds spent on `target`
  data::util::OrderedMap<std::uint32_t, double> tried{};  // citizens worked on, with the tick
  std::uint32_t site = 0;  // the building raided or the city being built; 0 for none
  double hold = 0;         // rounds of unopposed hold on a raided building
  double started_at = 0;
  double spoke_at = 0;
  double funded_until = 0;  // another nation's funding runs until this tick
  double arms = 0;
  std::uint32_t hq = 0;  // its camp headquarters building, 0 for none
  double hq_lost_at = LONG_AGO;
  bool no_site = false;                                     // no camp site was found
  data::util::OrderedMap<std::int32_t, double> sponsors{};  // backers, with the tick of their backing
  data::util::OrderedMap<std::int32_t, double> marked{};    // per nation, the camp step's tick
  std::vector<std::int32_t> revealed{};                     // players who see through the camp's cover
  data::util::OrderedMap<std::int32_t, std::uint32_t> arms_turn{};  // the camp's arming counts
  double alarm_at = LONG_AGO;
  rebels::Cause cause = rebels::Cause::freedom;
  rebels::Personality traits{};
  std::vector<rebels::Incursion> recruiters{};
  double next_incursion = 0;
  std::uint32_t atrocities = 0;  // executions and reprisals of its camp
  bool proclaimed = false;       // it has made itself known
  double asked_at = 0;
  double ultimatum_at = 0;
  std::vector<std::int32_t> betrayed{};  // players it has turned on
  bool pact_turn = false;
  friend bool operator==(const Movement&, const Movement&) = default;
};

// The first unfinished rising playing in `slot` whose cause is faith, or
// null.
const Movement* faith_rising(const game::Game& game, std::int32_t slot);

// Pushes a rebel event of the rising in `slot` against `parent`: at the unit
// `at` names when the id holds one, else at 0, 0; an empty detail is left
// out.
void rebel_event(game::Game& game, std::int32_t slot, std::int32_t parent, RebelEventKind kind,
                 std::optional<std::uint32_t> at = std::nullopt, std::string_view detail = {},
                 std::optional<std::int32_t> to = std::nullopt);

// A restored world's risings must name players: every rule indexes the
// players by a row's slot, parent and origin (−1 allowed). Fatal otherwise.
void check_movements(const game::Game& game);

// ---------------------------------------------------------------- people and property changing sides

// Turns the unit into another type in place, keeping its share of hit
// points, with a fresh idle order. A type that names no unit changes nothing.
void transform_unit(game::Game& game, std::uint32_t unit, std::string_view type);
// Hands the building to `new_owner`: its queue is refunded to the previous
// owner, its workers released, and a silo's missiles are lost with it.
void seize_building(game::Game& game, std::uint32_t building, std::int32_t new_owner);
// The unit type of the line's first variant when a rebel can bear it (a
// land unit that is not a civilian, of at most `age` when `check_age`), else
// null.
const ::data::data::types::UnitDef* arms_line(std::string_view line, bool check_age, double age);
// The armed units of `player` and its allies outside buildings within
// `radius` of (x, z).
double defenders(const game::Game& game, std::int32_t player, double x, double z, double radius);

// ---------------------------------------------------------------- governments

// The nation lost its capital: its forms of government are set aside until
// it takes one back.
void suspend_government(game::Game& game, std::int32_t player);

// ---------------------------------------------------------------- the driver (rebellion_periodic.cpp)

// Every 10 ticks: rolls new risings, moves every rising on by its stage,
// drops the finished ones and, every 100 ticks, marks the defeated nations
// whose people are gone as absorbed. Nothing at all with rebellions off.
void rebellion_periodic(game::Game& game);

// Its stages, in their order. `phase` is floor(tick / 10) mod 30: each
// nation, and each subject people, is examined once per 30 calls.
void roll_nations(game::Game& game, double phase);
void roll_subjects(game::Game& game, double phase);
// One pass over the rows present at its start; each row is moved on as a
// copy and stored back in place.
void movements_pass(game::Game& game);
void remove_done(game::Game& game);
void absorb(game::Game& game);

// One row's turn within the pass.
void movement_step(game::Game& game, Movement& movement);
// The rising's own live units, and the parent's units secretly with it,
// in unit-list order.
std::vector<std::uint32_t> rebels_of(const game::Game& game, const Movement& movement);
std::vector<std::uint32_t> recruits_of(const game::Game& game, const Movement& movement);
// The leader works on one citizen of the parent at a time and wins it over
// or not after five rounds of talk.
void recruit_step(game::Game& game, Movement& movement, std::uint32_t leader);
// Holding the raided building; seized after ten unopposed rounds.
void raid_step(game::Game& game, Movement& movement);
// With enough recruits, raid the nearest weakly held building that trains
// soldiers.
void choose_raid(game::Game& game, Movement& movement, const std::vector<std::uint32_t>& recruits);
// The rising leaves to build a city of its own.
void start_exodus(game::Game& game, Movement& movement);
void exodus_step(game::Game& game, Movement& movement);

// ---------------------------------------------------------------- starting a rising (rebellion_start.cpp)

// The unit `leader` of `parent` turns agitator: a rising takes a free
// reserve slot (or, for a captive whose nation is dead, that nation's own
// slot back), is named, armed from the parent's cache and announced.
// Without a slot nothing changes and nothing is drawn.
void begin_rising(game::Game& game, std::int32_t parent, std::uint32_t leader);
// The city of `parent` that the rising in `slot`, with `followers` people,
// is strong enough to take now: the one with the most rebels near it. A
// nation's only city is never offered.
std::optional<std::uint32_t> city_to_take(const game::Game& game, std::int32_t slot, std::int32_t parent,
                                          double followers);
// The city of `owner` (built or not) nearest to the point.
std::optional<std::uint32_t> nearest_city(const game::Game& game, std::int32_t owner, double x, double z);
// Takes everything from the slot: its units die, its buildings fall, and
// it is neither alive nor a rising any more. A reserve slot loses its
// computer level; a nation's own slot keeps it.
void empty_slot(game::Game& game, std::int32_t slot);
// Frees the slot of every living rising player with no active movement and
// no living unit.
void rebels_gone(game::Game& game);
// The developer's rising: the nation's least loyal citizen rises at once
// with four hidden followers and a full purse. The rising's slot, or -1
// when the nation has too few citizens or no slot is free.
std::int32_t dev_rising(game::Game& game, std::int32_t nation);

// ---------------------------------------------------------------- names (rebellion_names.cpp)

// Where and against whom a rising is named.
struct NameCtx {
  std::string nation{};     // the parent's nation id
  std::string root{};       // the place word the names are built on
  std::string people{};     // the parent's people
  std::string adjective{};  // the parent's adjective
  std::string place{};      // the city named, the parent's nearest city, or its country
  double age = 1;
  std::optional<std::string> government{};  // the parent's latest form of government
  bool highland = false;                    // the ground around the point is mostly high
  std::optional<::data::data::rebel_names::Compass>
      side{};  // where in the parent's land, none near the middle
};

// The naming context of the rising at (x, z); `city_name` is the city's
// when a rising becomes a nation, none when it begins.
NameCtx name_context(game::Game& game, const Movement& movement, std::optional<std::string_view> city_name,
                     double x, double z);
// The context in the name tables' form, borrowing its texts; every draw
// advances `draw`.
::data::data::rebel_names::NameParts name_parts(const NameCtx& ctx, std::function<double()> draw);
// A ruler of `nation` whom nobody in `in_use` is called (any case), with
// " II" to " VI" when the bare names are taken: one draw, or "Computer"
// and none when all are taken.
std::string leader_name(std::string_view nation, const std::vector<std::string>& in_use,
                        const std::function<double()>& draw);
// Writes the names into the player at `slot` (fatal outside the list).
void write_name(std::vector<player::Player>& players, std::int32_t slot,
                const ::data::data::rebel_names::NationNames& names);

// ---------------------------------------------------------------- outcomes (rebellion_end.cpp)

// The rising takes `city` of its parent: it goes back to a liberated
// nation, joins an earlier breakaway state, or makes the rising a nation.
// Ends the rising.
void secede(game::Game& game, Movement& movement, std::uint32_t city);
// The rising's slot becomes a nation with `city` as its capital; the
// caller sets the stage.
void become_nation(game::Game& game, Movement& movement, std::uint32_t city);
// The rising fails: hidden followers are unmarked and its people go home;
// `announce` tells the parent it crushed it. Ends the rising.
void collapse(game::Game& game, Movement& movement, bool announce);
// One unit goes over to the rising, armed while its arms last.
void defect(game::Game& game, Movement& movement, std::uint32_t unit);
// Restores the player's suspended government, refreshes its modifiers and
// tells it.
void restore_government(game::Game& game, std::int32_t player);

}  // namespace core::sim::rebellion

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// The saved form of a movement in the game record's "movements" (in rebellion.cpp).
template <>
struct data::util::record::Codec<core::sim::rebellion::Movement> {
  static void write(msgpack::Writer& w, const core::sim::rebellion::Movement& v);
  static void read(msgpack::Reader& r, core::sim::rebellion::Movement& v);
};
