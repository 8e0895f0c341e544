#pragma once
// What the lobby's setup screen shows of the match rules: one option table
// per rule, the victory-rule cards, the map-size cards, and the small texts
// that explain a choice. Tables are built once on first use and read-only
// afterwards; the functions are pure.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/sim/depletion.hpp"
#include "core/src/sim/game_settings.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/data/resources.hpp"
#include "data/src/map/terrain.hpp"

namespace client::ui::rules {

namespace terrain = data::map::terrain;
using core::sim::depletion::Depletion;
using core::sim::game::Rebellions;
using core::sim::game::RevealMode;
using core::sim::game::VictorySettings;
using data::data::ages::Pace;
using data::data::resources::StartingResources;
using terrain::Distribution;
using terrain::MapSize;
using terrain::MapType;

// One row of an option table.
template <class T>
struct Choice {
  T value{};
  std::string label{};
  std::optional<std::string_view> short_{};
  std::string hint{};
  std::optional<std::string_view> emoji{};
  std::optional<std::string_view> badge{};
  friend bool operator==(const Choice&, const Choice&) = default;
};

// One win condition: the key of its switch in the match settings, its
// title, icon and description.
struct VictoryRule {
  std::string_view key{};
  std::string_view title{};
  std::string_view icon{};
  std::string description{};
  friend bool operator==(const VictoryRule&, const VictoryRule&) = default;
};

// One map size in the size picker; the map is square.
struct SizeCard {
  std::string label{};
  std::string blurb{};
  double tiles_w = 0;
  double tiles_h = 0;
  MapSize size = MapSize::tiny;
  friend bool operator==(const SizeCard&, const SizeCard&) = default;
};

// The automatic map size.
struct AutoSizeCard {
  std::string hint{};
  std::string_view label = "Auto";
  std::string_view blurb = "Fits the number of players";
  friend bool operator==(const AutoSizeCard&, const AutoSizeCard&) = default;
};

// The hint of a start in an age after the first, by the age's name.
std::string later_age_hint(std::string_view name);

const std::vector<Choice<double>>& AGE_OPTIONS();
const std::vector<Choice<double>>& SPEED_OPTIONS();
const std::vector<Choice<double>>& START_OPTIONS();  // 0 real-world starts, 1 random
const std::vector<Choice<RevealMode>>& REVEAL_OPTIONS();
const std::vector<Choice<double>>& DEPLETE_OPTIONS();  // 0 off, 1 on
const std::vector<Choice<StartingResources>>& RESOURCE_OPTIONS();
const std::vector<Choice<Rebellions>>& REBELLION_OPTIONS();
const std::vector<Choice<double>>& CAPITAL_FALL_OPTIONS();  // 0 countdown, 1 sudden death
const std::vector<Choice<Distribution>>& DISTRIBUTION_OPTIONS();
const std::vector<Choice<Depletion>>& DEPLETION_RATE_OPTIONS();  // no row for "off"
const std::vector<VictoryRule>& VICTORY_RULES();

// The warning for more players than the size seats comfortably, with the
// size to suggest; none when they fit.
std::optional<std::string> crowd_hint(MapSize size, double players);
// "Normal speed", "½× speed", "1.25× speed".
std::string speed_name(double v);
// How many teams the team picker offers: at least 2 and one past every
// seat's team, at most the largest player limit (never below 24); NaN
// anywhere gives NaN.
double team_count(const std::vector<double>& seats, double teams);
// The seat counts offered for the map type, with their texts: 2 up to its
// player limit, or up to 8.
std::vector<std::pair<double, std::string>> seat_counts(MapType type);
// The four pace rows; the "Auto" row's hint says which pace it picks on the
// map (an absent size is neither huge nor gigantic).
std::vector<Choice<Pace>> pace_options(MapType type, std::optional<MapSize> size);
// "Free for all", "One team", "3 teams", or the empty text for fewer than
// two seats.
std::string team_summary(const std::vector<double>& teams);
// The type's fixed-size name, else the size's capitalised name.
std::string map_size_name(MapType type, MapSize size);
AutoSizeCard auto_size_card(MapSize size);
SizeCard size_card(MapSize size);
// "Resources deplete (gradual)", none for off or none.
std::optional<std::string> depletion_label(std::optional<Depletion> d);
// "Resources: even", none for pockets or none.
std::optional<std::string> distribution_label(std::optional<Distribution> d);
// The titles of the win conditions in force.
std::vector<std::string> win_rules(const VictorySettings& victory);
// Those titles joined with " · ".
std::string wins_text(const VictorySettings& victory);

}  // namespace client::ui::rules
