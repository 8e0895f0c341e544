#pragma once
// Meddling in another nation's affairs. Today only the vocabulary that the
// meddle command carries; the rules come with the meddling module itself.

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

// The actions' terms, indexed by action.
inline const std::array<MeddleSpec, 2>& MEDDLE() {
  // pending: "Unions of breakaway states, meddling, foreign agitation and recognition" (no terms)
  static const std::array<MeddleSpec, 2> table{};
  return table;
}
inline const MeddleSpec& meddle_spec(MeddleAction action) {
  return MEDDLE()[static_cast<std::size_t>(action) & 1u];
}

// Why the action is not open to `actor` against `target`, or none.
inline std::optional<std::string> meddle_blocker(const game::Game&, std::int32_t, std::int32_t,
                                                 MeddleAction) {
  // pending: "Unions of breakaway states, meddling, foreign agitation and recognition" (never open)
  return std::string("Not possible");
}

// Whether `recognizer` may recognise the breakaway state `state`.
inline bool can_recognize(const game::Game&, std::int32_t, std::int32_t) {
  // pending: "Unions of breakaway states, meddling, foreign agitation and recognition" (never)
  return false;
}

// Recognises the breakaway nation `to`.
void recognize(game::Game& game, std::int32_t player, std::int32_t to);
// Meddles in the affairs of `to`.
void meddle_command(game::Game& game, std::int32_t player, std::int32_t to, MeddleAction action);
// Whether the building is one the player may drop leaflets on.
bool leaflet_target(const game::Game& game, std::int32_t player, std::uint32_t building);
// The aircraft drops a leaflet campaign on the city.
void drop_leaflets(game::Game& game, std::uint32_t aircraft, std::uint32_t city);

// The periodic effects of meddling in other nations' affairs.
void meddling_periodic(game::Game& game);

}  // namespace core::sim::meddling
