#pragma once
// Meddling in another nation's affairs: funding its dissidents and spreading
// disinformation there at the risk of being caught; the foreign agitation
// of idle merchants, leaflet campaigns and radio towers that stirs a
// nation's people; and the recognition of breakaway states.
//
// Outside input (a "meddle" command, a "diplo" "recognize", a leaflet
// target) may name any slot or id: `may_meddle`, `meddle_blocker`,
// `leaflet_target` and `can_recognize` refuse what is not a fitting pair
// before they read a player. `agitating`, `detect_chance`, `exposed` and
// `drop_leaflets` take ids and slots their callers have checked; anything
// else is fatal.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/src/data/types_base.hpp"
#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::meddling {

// What a meddle command does in the other nation: fund its dissidents, or
// spread disinformation there.
enum class MeddleAction : std::uint8_t { fund, disinfo };

constexpr auto enum_of(const MeddleAction*) {
  namespace rec = data::util::record;
  return rec::names("MeddleAction", rec::names_only, {"fund", "disinfo"});
}

// The terms of one meddle action.
struct MeddleSpec {
  data::data::types::Cost cost{};
  std::string_view label{};   // the action's display name
  std::string_view phrase{};  // the activity, as the exposure names it
  double min_age = 0;         // the meddler's age must be at least this
  double base_risk = 0;       // the chance of being caught, before governments and counter intelligence
};

// The actions' terms, indexed by action. Built once, read-only afterwards:
// the engine's main thread lists it too.
const std::array<MeddleSpec, 2>& MEDDLE();
const MeddleSpec& meddle_spec(MeddleAction action);

// Each action runs this long, from the later of now and its current end.
inline constexpr double MEDDLE_TICKS = 3000;
// How long a caught meddler's victim holds a casus belli against it.
inline constexpr double EXPOSED_CASUS_BELLI_TICKS = 12000;
// How long a leaflet campaign stirs its city.
inline constexpr double LEAFLET_TICKS = 1800;

// ---------------------------------------------------------------- meddling (meddling.cpp)

// Whether `actor` may meddle in `target`'s affairs: two living nations, not
// risings, neither one, teammates nor allies, that have met.
bool may_meddle(const game::Game& game, std::int32_t actor, std::int32_t target);
// Why the action is not open to `actor` against `target` ("Not possible",
// "Needs the Medieval Age"), or none.
std::optional<std::string> meddle_blocker(const game::Game& game, std::int32_t actor, std::int32_t target,
                                          MeddleAction action);
// The meddle command: checks, payment, the effect, the notice to the actor,
// then exactly one draw of the world's generator for exposure. A command
// that is not possible, too early or unaffordable is dropped silently.
void meddle_command(game::Game& game, std::int32_t actor, std::int32_t target, MeddleAction action);
// The chance, 0.05 to 0.9, that `actor` is caught meddling in `target`.
double detect_chance(const game::Game& game, std::int32_t actor, std::int32_t target, double base);
// `actor` was caught `detail` `target`: a plot memory, a casus belli and a
// "caught" event.
void exposed(game::Game& game, std::int32_t actor, std::int32_t target, std::string_view detail);

// ---------------------------------------------------------------- foreign agitation (meddling_agitation.cpp)

// The nation whose people the unit, an idle merchant on its territory, is
// stirring up; -1 for none.
std::int32_t agitating(const game::Game& game, std::uint32_t unit);
// How much likelier the people of `nation` at (x, z) are won over to a
// rising: 1.5 near an agitating merchant, twice that near a leaflet city.
double stir_at(const game::Game& game, std::int32_t nation, double x, double z);
// Whether `player` may drop leaflets on the building: a living city of a
// nation it is at war with, from the Industrial Age on. Any id may be asked.
bool leaflet_target(const game::Game& game, std::int32_t player, std::uint32_t building);
// The aircraft drops a leaflet campaign on the city, replacing one there.
void drop_leaflets(game::Game& game, std::uint32_t aircraft, std::uint32_t city);
// Every 10 ticks with rebellions on: expired campaigns dropped, each living
// nation's foreign agitation summed, agitators near the nation's soldiers
// perhaps caught.
void meddling_periodic(game::Game& game);

// ---------------------------------------------------------------- recognition (meddling_recognition.cpp)

// Whether `recognizer` may recognise the breakaway state `state`.
bool can_recognize(const game::Game& game, std::int32_t recognizer, std::int32_t state);
// Recognises the breakaway state; nothing when `can_recognize` refuses.
void recognize(game::Game& game, std::int32_t recognizer, std::int32_t state);

}  // namespace core::sim::meddling
