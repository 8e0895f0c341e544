#pragma once
// The settings of one match: seed, map, seats and the options that shape the
// world when it is built, with the victory rules and world options inside.
//
// Absent settings stay absent through every read, copy and write; only the
// world decides what an absent key means (the `resolve_*` functions below
// for victory, reveal and rebellions). The record is a plain value: a copy is
// a deep copy, scenario included.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/scenario.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/data/resources.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/fields.hpp"

namespace core::sim::game {

// ---------------------------------------------------------------- victory rules and world options

// The victory switches as the settings give them; each may be unset.
struct VictoryOverrides {
  std::optional<bool> conquest;
  std::optional<bool> territory;
  std::optional<bool> wonder;
  std::optional<bool> capital_fall;
  std::optional<bool> capital_sudden_death;
  bool operator==(const VictoryOverrides&) const = default;
};

// The victory switches resolved, as the world keeps them and the lobby
// sends them.
struct VictorySettings {
  bool conquest = true;
  bool territory = true;
  bool wonder = true;
  bool capital_fall = false;
  bool capital_sudden_death = false;
  bool operator==(const VictorySettings&) const = default;
};

// How much of the map each player sees.
enum class RevealMode : std::uint8_t { normal, explored, revealed };

// Whether, and how fiercely, discontented peoples rise.
enum class Rebellions : std::uint8_t { off, on, fierce };

// Both by name only, never by position.
constexpr auto enum_of(const RevealMode*) {
  namespace rec = data::util::record;
  return rec::names("RevealMode", rec::names_only, {"normal", "explored", "revealed"});
}
constexpr auto enum_of(const Rebellions*) {
  namespace rec = data::util::record;
  return rec::names("Rebellions", rec::names_only, {"off", "on", "fierce"});
}

// Any subset of the switches, in either form.
constexpr auto record_of(const VictoryOverrides*) {
  namespace rec = data::util::record;
  return rec::fields("VictoryOverrides", rec::omit_absent,                                   //
                     rec::field("conquest", &VictoryOverrides::conquest, rec::dflt),         //
                     rec::field("territory", &VictoryOverrides::territory, rec::dflt),       //
                     rec::field("wonder", &VictoryOverrides::wonder, rec::dflt),             //
                     rec::field("capitalFall", &VictoryOverrides::capital_fall, rec::dflt),  //
                     rec::field("capitalSuddenDeath", &VictoryOverrides::capital_sudden_death, rec::dflt));
}
// All five switches, always.
constexpr auto record_of(const VictorySettings*) {
  namespace rec = data::util::record;
  return rec::fields("VictorySettings",                                          //
                     rec::field("conquest", &VictorySettings::conquest),         //
                     rec::field("territory", &VictorySettings::territory),       //
                     rec::field("wonder", &VictorySettings::wonder),             //
                     rec::field("capitalFall", &VictorySettings::capital_fall),  //
                     rec::field("capitalSuddenDeath", &VictorySettings::capital_sudden_death));
}

// ---------------------------------------------------------------- the settings

struct GameSettings {
  double seed = 0;
  data::map::terrain::MapType map_type = data::map::terrain::MapType::continental;
  data::map::terrain::MapSize map_size = data::map::terrain::MapSize::tiny;
  std::vector<player::PlayerSetup> players;
  std::optional<double> start_age;
  std::optional<data::data::resources::StartingResources> resources;
  std::optional<RevealMode> reveal;
  std::optional<data::data::ages::Pace> pace;
  std::optional<VictoryOverrides> victory;
  std::optional<bool> start_at_war;
  std::optional<bool> everyone_met;
  std::optional<bool> random_starts;
  std::optional<scenario::ScenarioSpec> scenario;
  std::optional<depletion::Depletion> depletion;
  std::optional<data::map::terrain::Distribution> distribution;
  std::optional<Rebellions> rebellions;
  std::optional<bool> tactics;
  bool operator==(const GameSettings&) const = default;
};

// The first four keys are required; the others may be left off the end of
// the array form.
constexpr auto record_of(const GameSettings*) {
  namespace rec = data::util::record;
  return rec::fields("GameSettings", rec::omit_absent,                                     //
                     rec::field("seed", &GameSettings::seed),                              //
                     rec::field("mapType", &GameSettings::map_type),                       //
                     rec::field("mapSize", &GameSettings::map_size),                       //
                     rec::field("players", &GameSettings::players),                        //
                     rec::field("startAge", &GameSettings::start_age, rec::dflt),          //
                     rec::field("resources", &GameSettings::resources, rec::dflt),         //
                     rec::field("reveal", &GameSettings::reveal, rec::dflt),               //
                     rec::field("pace", &GameSettings::pace, rec::dflt),                   //
                     rec::field("victory", &GameSettings::victory, rec::dflt),             //
                     rec::field("startAtWar", &GameSettings::start_at_war, rec::dflt),     //
                     rec::field("everyoneMet", &GameSettings::everyone_met, rec::dflt),    //
                     rec::field("randomStarts", &GameSettings::random_starts, rec::dflt),  //
                     rec::field("scenario", &GameSettings::scenario, rec::dflt),           //
                     rec::field("depletion", &GameSettings::depletion, rec::dflt),         //
                     rec::field("distribution", &GameSettings::distribution, rec::dflt),   //
                     rec::field("rebellions", &GameSettings::rebellions, rec::dflt),       //
                     rec::field("tactics", &GameSettings::tactics, rec::dflt));
}

// ---------------------------------------------------------------- resolving

// Unset switches take their defaults: conquest, territory and wonder on,
// both capital switches off; an absent record sets none.
VictorySettings resolve_victory(const std::optional<VictoryOverrides>& overrides);
// Absent: normal.
RevealMode resolve_reveal(std::optional<RevealMode> reveal);
// Absent: on.
Rebellions resolve_rebellions(std::optional<Rebellions> rebellions);

// The three values that the world derives from its settings, when it is
// built and again after a restore; they are never saved.
struct ResolvedSettings {
  VictorySettings victory;
  RevealMode reveal = RevealMode::normal;
  Rebellions rebellions = Rebellions::on;
};
ResolvedSettings resolve(const GameSettings& settings);

// ---------------------------------------------------------------- reading and writing

// Readers fail with data::util::DecodeError carrying the JSON layer's
// description (with the position in the input for text and bytes).
GameSettings settings_from_text(std::string_view text);
GameSettings settings_from_bytes(std::span<const std::uint8_t> bytes);
// From a value already parsed (settings_from_value) and to one
// (settings_to_value): game_settings_json.hpp.

// Compact JSON text, appended.
void write_settings(std::string& out, const GameSettings& settings);
std::string settings_to_text(const GameSettings& settings);

// The settings text of a local start: read, with an absent "tactics" set to
// true. On failure `error` holds "bad settings: " and the reader's text.
struct LocalSettings {
  std::optional<GameSettings> settings;
  std::string error;
};
LocalSettings read_local_settings(std::string_view text);

}  // namespace core::sim::game

// The JSON forms: declared in game_settings_json.hpp, expanded once in
// game_settings.cpp; declared here so that no file expands a generic one.
template <>
struct data::util::record::Codec<::core::sim::game::GameSettings>;
template <>
struct data::util::record::Codec<::core::sim::game::VictoryOverrides>;
template <>
struct data::util::record::Codec<::core::sim::game::VictorySettings>;
