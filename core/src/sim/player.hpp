#pragma once
// One nation of a match: the record the simulation keeps for it, the
// records nested in it, its policies and computer level, and its modifiers
// (every bonus of its nation, technologies, wonders, rare resources and age
// folded into one `Mods`, which the rest of the simulation reads instead of
// the definitions).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/src/sim/opinion.hpp"
#include "core/src/state/codec_fwd.hpp"
#include "data/src/data/types_base.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"

namespace data::data::nations {
struct NationDef;
}  // namespace data::data::nations

namespace core::sim::player {

namespace types = ::data::data::types;
namespace rec = ::data::util::record;

// ---------------------------------------------------------------- enumerations

// Level of a computer player; a human seat has none.
enum class AiLevel : std::uint8_t { easy, moderate, hard, expert };

// Rations given to the people.
enum class RationsPolicy : std::uint8_t { full, half };

// Whether labour is free or forced.
enum class LabourPolicy : std::uint8_t { free, forced };

// What the nation's soldiers do with enemy civilians.
enum class CivilianPolicy : std::uint8_t { seize, shoot };

// The names are the only text of these values, in saves, JSON and commands;
// JSON gives them by name only, never by position.
constexpr auto enum_of(const AiLevel*) {
  return rec::names("AiLevel", rec::names_only, {"easy", "moderate", "hard", "expert"});
}
constexpr auto enum_of(const RationsPolicy*) {
  return rec::names("RationsPolicy", rec::names_only, {"full", "half"});
}
constexpr auto enum_of(const LabourPolicy*) {
  return rec::names("LabourPolicy", rec::names_only, {"free", "forced"});
}
constexpr auto enum_of(const CivilianPolicy*) {
  return rec::names("CivilianPolicy", rec::names_only, {"seize", "shoot"});
}

// ---------------------------------------------------------------- small records

// Six amounts in resource order: food, timber, metal, oil, wealth, knowledge.
using Bag = state::codec::Bag;

// The name of a country as texts show it; `the` puts the article before it.
struct CountryName {
  std::string country{};
  bool the = false;
  friend bool operator==(const CountryName&, const CountryName&) = default;
};

constexpr auto record_of(const CountryName*) {
  return rec::fields("CountryName", rec::field("country", &CountryName::country),
                     rec::field("the", &CountryName::the));
}

// What a nation keeps about the people of one other nation it rules.
struct Subjects {
  double loyalty = 0;
  double target = 0;
  std::vector<std::pair<std::string, double>> why{};  // reason text, points
  double fear = 0;
  double people = 0;
  double free = 0;
  double since = 0;  // the earliest capture time among those people
  friend bool operator==(const Subjects&, const Subjects&) = default;
};

constexpr auto record_of(const Subjects*) {
  return rec::fields("Subjects", rec::field("loyalty", &Subjects::loyalty),
                     rec::field("target", &Subjects::target), rec::field("why", &Subjects::why),
                     rec::field("fear", &Subjects::fear), rec::field("people", &Subjects::people),
                     rec::field("free", &Subjects::free), rec::field("since", &Subjects::since));
}

// Running totals of a nation's match; they only grow.
struct PlayerStats {
  double kills = 0;
  double losses = 0;
  double trained = 0;
  double built = 0;
  double gathered = 0;
  double razed = 0;
  friend bool operator==(const PlayerStats&, const PlayerStats&) = default;
};

constexpr auto record_of(const PlayerStats*) {
  return rec::fields("PlayerStats", rec::field("kills", &PlayerStats::kills),
                     rec::field("losses", &PlayerStats::losses), rec::field("trained", &PlayerStats::trained),
                     rec::field("built", &PlayerStats::built), rec::field("gathered", &PlayerStats::gathered),
                     rec::field("razed", &PlayerStats::razed));
}

// ---------------------------------------------------------------- modifiers

// One change to a unit statistic of the unit types the filter selects.
struct StatMod {
  types::UnitFilter filter{};
  types::UnitStat stat = types::UnitStat::hp;
  double mult = 1;
  double add = 0;
  friend bool operator==(const StatMod&, const StatMod&) = default;
};

// A factor limited to the unit types the filter selects.
struct Scoped {
  types::UnitFilter filter{};
  double mult = 1;
  friend bool operator==(const Scoped&, const Scoped&) = default;
};

// A factor limited to some building types; absent `buildings` means all.
struct BuildingsMod {
  std::optional<std::vector<std::string>> buildings{};
  double mult = 1;
  friend bool operator==(const BuildingsMod&, const BuildingsMod&) = default;
};

// A factor limited to one technology category; absent means all.
struct ResearchMod {
  std::optional<types::TechCategory> category{};
  double mult = 1;
  friend bool operator==(const ResearchMod&, const ResearchMod&) = default;
};

constexpr auto record_of(const StatMod*) {
  return rec::fields("StatMod", rec::field("filter", &StatMod::filter), rec::field("stat", &StatMod::stat),
                     rec::field("mult", &StatMod::mult), rec::field("add", &StatMod::add));
}
constexpr auto record_of(const Scoped*) {
  return rec::fields("Scoped", rec::field("filter", &Scoped::filter), rec::field("mult", &Scoped::mult));
}
constexpr auto record_of(const BuildingsMod*) {
  return rec::fields("BuildingsMod", rec::field("buildings", &BuildingsMod::buildings),
                     rec::field("mult", &BuildingsMod::mult));
}
constexpr auto record_of(const ResearchMod*) {
  return rec::fields("ResearchMod", rec::field("category", &ResearchMod::category),
                     rec::field("mult", &ResearchMod::mult));
}

// A nation's computed modifiers. The member values are the neutral record, a
// nation without any effect. Lists keep the order their effects were folded.
struct Mods {
  double pop_cap = 50;
  double city_limit = 2;
  Bag commerce_add{0, 0, 0, 0, 0, 0};
  Bag gather{1, 1, 1, 1, 1, 1};
  double territory = 0;
  double attrition = 0;
  std::vector<StatMod> unit_stats{};
  std::vector<Scoped> unit_cost{};
  std::vector<BuildingsMod> building_cost{};
  std::vector<ResearchMod> research_cost{};
  std::vector<Scoped> train_speed{};
  double build_speed = 1;
  std::vector<BuildingsMod> building_hp{};
  double building_attack = 1;
  double taxes = 0;
  double farms_per_city = 0;
  double loot_on_kill = 0;
  double caravan_income = 1;
  double rare_mult = 1;
  double supply_radius = 8;
  double supply_heal = 0.02;
  Bag income{0, 0, 0, 0, 0, 0};
  friend bool operator==(const Mods&, const Mods&) = default;
};

// The neutral record every computation starts from.
inline Mods empty_mods() { return Mods{}; }

// Saved as a map of its 22 fields; the resource amounts in the bag form.
constexpr auto record_of(const Mods*) {
  return rec::fields(
      "Mods", rec::field("pop_cap", &Mods::pop_cap), rec::field("city_limit", &Mods::city_limit),
      rec::field("commerce_add", &Mods::commerce_add, rec::via<state::codec::bag>),
      rec::field("gather", &Mods::gather, rec::via<state::codec::bag>),
      rec::field("territory", &Mods::territory), rec::field("attrition", &Mods::attrition),
      rec::field("unit_stats", &Mods::unit_stats), rec::field("unit_cost", &Mods::unit_cost),
      rec::field("building_cost", &Mods::building_cost), rec::field("research_cost", &Mods::research_cost),
      rec::field("train_speed", &Mods::train_speed), rec::field("build_speed", &Mods::build_speed),
      rec::field("building_hp", &Mods::building_hp), rec::field("building_attack", &Mods::building_attack),
      rec::field("taxes", &Mods::taxes), rec::field("farms_per_city", &Mods::farms_per_city),
      rec::field("loot_on_kill", &Mods::loot_on_kill), rec::field("caravan_income", &Mods::caravan_income),
      rec::field("rare_mult", &Mods::rare_mult), rec::field("supply_radius", &Mods::supply_radius),
      rec::field("supply_heal", &Mods::supply_heal),
      rec::field("income", &Mods::income, rec::via<state::codec::bag>));
}

// ---------------------------------------------------------------- unit statistics

// A nation's effective statistics of one unit type (never saved).
struct UnitStats {
  double hp = 0;
  double attack = 0;
  double attack_rate = 0;
  double range = 0;
  double armor = 0;
  double speed = 0;
  double los = 0;
  double fuel = 0;
  friend bool operator==(const UnitStats&, const UnitStats&) = default;
};

// Unit type id -> statistics under the current modifiers.
// Statistics computed under the current modifiers, by unit type. A cache, not
// part of the player's value: two players that differ only in what they have
// looked up compare equal.
struct StatCache : data::util::FastMap<std::string, UnitStats> {
  friend bool operator==(const StatCache&, const StatCache&) { return true; }
};

// ---------------------------------------------------------------- the player

struct PlayerSetup;  // player_setup.hpp

// Who sits at a seat: what a new record takes from the lobby row.
struct Seat {
  std::string name{};
  std::int32_t team = 0;
  std::optional<AiLevel> ai{};
};

// Stamps of events that never happened; each field keeps its own.
inline constexpr double NEVER = -1e9;
inline constexpr double NEVER_NOTICED = -1000;
inline constexpr double NEVER_AT_ALL = -1;

// The ordered maps and sets carry no `{}`: see the world (core/src/sim/game.hpp).
struct Player {
  std::int32_t index = 0;
  std::string name{};
  const data::data::nations::NationDef* nation = nullptr;
  CountryName country{};
  opinion::Temper temper{};
  double approval = 65;
  double approval_target = 65;
  std::vector<std::pair<std::string, double>> approval_why{};
  double upkeep = 0;
  bool starving = false;
  RationsPolicy rations = RationsPolicy::full;
  LabourPolicy labour = LabourPolicy::free;
  CivilianPolicy civilians = CivilianPolicy::seize;
  double civilians_killed_at = NEVER;
  double jailed_abroad = 0;
  double cap_penalty = 0;
  double captivity = 0;
  std::optional<double> camp_cap{};
  std::vector<std::tuple<std::int32_t, double, double, double>> rumours{};  // slot, x, z, radius
  state::codec::S faith{};
  state::codec::S faith_before{};
  double converted_at = NEVER;
  double faith_age = 0;
  bool state_religion = false;
  std::vector<std::pair<double, double>> temple_spots{};
  std::optional<std::array<double, 5>> view;  // x0, z0, x1, z1, tick of the report
  std::vector<double> cities_lost_at{};
  std::vector<double> cities_taken_at{};
  std::vector<double> battle_losses_at{};
  double attacked_at = NEVER;
  double humiliated_at = NEVER;
  double atrocity_at = NEVER;
  double homecoming_at = NEVER;
  double city_pop = 0;
  double pop_ceiling = 300;
  std::string people{};
  std::string adjective{};
  bool slot = false;
  bool movement = false;
  std::int32_t rebel_of = -1;
  double born_at = NEVER_AT_ALL;
  std::vector<std::string> suspended{};
  std::uint32_t coup_city = 0;
  data::util::OrderedMap<std::int32_t, Subjects> subjects;
  std::vector<std::pair<std::int32_t, double>> conquests{};
  data::util::OrderedMap<std::int32_t, double> executed_of;
  data::util::OrderedMap<std::int32_t, double> released_of;
  std::int32_t last_lost_to = -1;
  double crushed_at = NEVER;
  bool absorbed = false;
  double dissidents_until = 0;
  double disinfo_until = 0;
  double arms_cache = 0;
  double foreign = 0;
  double plot_exposed_at = NEVER;
  data::util::OrderedMap<std::int32_t, double> casus_belli;
  std::vector<std::int32_t> recognized_by{};
  std::string color{};
  std::int32_t team = 0;
  std::optional<AiLevel> ai{};
  bool alive = true;
  bool surrendered = false;
  Bag res{};
  double age = 1;
  data::util::OrderedSet<std::string> techs;
  data::util::OrderedMap<std::string, double> line_tier;
  // Removing a finished id keeps the order of the others (`erase`, never
  // `unordered_erase`).
  data::util::OrderedSet<std::string> researching;
  Mods mods{};
  double mods_version = 0;
  double groups_version = 0;
  double pop = 0;
  double city_count = 0;
  double occupied_cities = 0;
  double market_cities = 0;
  Bag gather_raw{};
  Bag bonus_income{};
  Bag rates{};
  Bag raw_rates{};
  data::util::OrderedSet<std::string> rare_held;
  data::util::OrderedSet<std::uint32_t> wonder_ids;
  double wonder_points = 0;
  double territory_tiles = 0;
  double score = 0;
  PlayerStats stats{};
  double no_city_ticks = 0;
  std::vector<std::uint32_t> capital_ids{};
  double capital_lost_ticks = 0;
  double patriot_due_at = 0;
  double last_attack_notice = NEVER_NOTICED;
  double last_attack_ping = NEVER_NOTICED;
  double last_help_call = NEVER_NOTICED;
  std::pair<double, double> missile_stock{0, 0};  // missiles, nuclear missiles
  double embargo_until = NEVER_AT_ALL;
  data::util::OrderedMap<std::string, double> last_notice;
  double age_pace = 1;
  double research_inflation = 1;

  // Never saved: statistics computed under the current modifiers, filled
  // through a read-only player, emptied by every refresh of the modifiers.
  mutable StatCache stat_cache{};
  // Set while a statistics lookup uses the cache (see `StatCacheHold`).
  mutable bool stat_cache_held = false;

  // A new record for a seat: its own values from the arguments and the
  // nation, every other field at its starting value, the modifiers computed
  // without wonders (`mods_version` stays 0).
  static Player create(std::int32_t index, const Seat& seat, const data::data::nations::NationDef& nation,
                       std::string color, double age_pace);
  // The same for the seat of a match's settings (defined in player_setup.cpp).
  static Player create(std::int32_t index, const PlayerSetup& setup,
                       const data::data::nations::NationDef& nation, std::string color, double age_pace);

  // Installs `compute_mods(*this, extra)`, empties the statistics cache and
  // counts the refresh. Fatal while a lookup holds the cache.
  void refresh_mods(std::span<const types::Effect> extra);

  // ------------------------------------------- unit statistics and lines
  // (player_stats.cpp). They read this record and the definition tables
  // only, so they answer the same on the client's mirrored player.

  // The nation's effective statistics of a unit type, from the cache or
  // computed and cached under the current modifiers. A hit neither walks the
  // modifiers nor allocates. Fatal "unknown unit x" for an unknown type.
  UnitStats unit_stats(std::string_view unit_type) const;
  // The unit type this nation fields for a line: the line's variant at the
  // nation's tier (the last one beyond the end), or the nation's unique unit
  // that replaces it. The text lives as long as the program. Fatal "unknown
  // unit line x" for an unknown line.
  std::string_view variant_for(std::string_view line) const;
  // The nation's tier in a line; 0 without an entry.
  double tier(std::string_view line) const;
  // Whether the line has been retired by the nation's age; an unknown line
  // never is, nor one whose retirement age is 0.
  bool line_retired(std::string_view line) const;
  // Whether the nation may field the line: its first variant's age reached
  // and its technology, if any, researched. Retirement is not asked.
  bool line_available(std::string_view line) const;

  // ------------------------------------------- prices and payment
  // (player_costs.cpp).

  types::Cost unit_cost(std::string_view unit_type) const;
  // `owned`: how many buildings of the type the nation already has.
  types::Cost building_cost(const types::BuildingDef& building, double owned) const;
  types::Cost research_cost(const types::TechDef& tech) const;
  // In the unit of the definition's `train_time`; not rounded.
  double train_time(std::string_view unit_type) const;
  // May lie below the population in use; callers compare.
  double pop_cap() const;
  // Every amount at most the stock plus PAY_TOLERANCE.
  bool can_afford(const types::Cost& cost) const;
  // Takes the whole cost from `res`, or nothing when it is not affordable.
  bool pay(const types::Cost& cost);
  // Gives back each present amount × `fraction`.
  void refund(const types::Cost& cost, double fraction);

  friend bool operator==(const Player&, const Player&) = default;
};
// The statistics cache and its guard are runtime state, never saved.
constexpr std::size_t unsaved_members(const Player*) { return 2; }

// Holds a player's statistics cache for the length of one lookup. A second
// hold, or a refresh of the modifiers meanwhile, is fatal.
class StatCacheHold {
 public:
  explicit StatCacheHold(const Player& p);
  ~StatCacheHold();
  StatCacheHold(const StatCacheHold&) = delete;
  StatCacheHold& operator=(const StatCacheHold&) = delete;
  StatCache& cache() const { return player_.stat_cache; }

 private:
  const Player& player_;
};

// ---------------------------------------------------------------- modifiers

// Folds one effect into the record (the rare multiplier and metal-to-wealth
// effects leave it alone).
void apply_effect(Mods& m, const types::Effect& e);

// The modifiers of a nation from its nation, technologies (in the order of
// `techs`), the `extra` effects (its wonders), its rare resources and its
// age. Unknown technology and rare resource ids contribute nothing. Pure.
Mods compute_mods(const Player& p, std::span<const types::Effect> extra);

// Whether the filter selects the unit type. A `building` condition looks
// the type's line up (fatal "unknown unit line x" when it has none).
bool unit_matches(const types::UnitFilter& filter, const types::UnitDef& unit);

// The effects of the given buildings that are wonders, in order; unknown
// ids and other buildings give nothing.
std::vector<types::Effect> wonder_effects_for(std::span<const std::string_view> building_types);

// The highest n in 1..7 for which `techs` holds "<category>_<n>"; 0 when none.
double tech_level(const Player& p, types::TechCategory category);

// The most of one resource (by index, food first) that gathering may
// credit per minute: 300, 150 more per commerce level, and the nation's
// own addition.
double commerce_cap(const Player& p, std::size_t resource);

// Whether the player at `slot` has another living player as an ally. The
// relation table holds one value per ordered pair of slots, row by row, n
// per row; 2 is an alliance. A slot out of range has no ally.
bool has_living_ally(std::span<const Player> players, std::span<const std::uint8_t> relations,
                     std::int32_t slot);

// ---------------------------------------------------------------- statistics and prices
// (player_stats.cpp, player_costs.cpp)

// A stock may fall this far below zero when a price is paid.
inline constexpr double PAY_TOLERANCE = 1e-6;

// The statistics of a unit type under the given modifiers, uncached: each
// matching entry multiplies its statistic at once and adds to a per-statistic
// sum that is added after the walk; then hp is rounded and armor capped at 0.8.
UnitStats compute_unit_stats(const types::UnitDef& unit, const Mods& mods);

// `factor` times the `mult` of each entry whose filter selects the unit, in
// list order.
double apply_scoped(double factor, std::span<const Scoped> list, const types::UnitDef& unit);

// `factor` times the `mult` of each entry that names the building type (or
// names none), in list order; once per entry, however often it names it.
double apply_buildings_mods(double factor, std::span<const BuildingsMod> list, std::string_view building);

// Each amount the base names × factor, rounded; only amounts above 0 remain.
types::Cost scale_cost(const types::Cost& base, double factor);

}  // namespace core::sim::player

// Codecs expanded once, in player.cpp. The player's field declaration lives
// there too: spelled out here, its 96 fields would cost every file that
// includes this header seconds of compile time, and only the codec needs it.
// Reading a player leaves its statistics cache empty.
#define CV_PLAYER_CODEC(T)                                                \
  template <>                                                             \
  struct data::util::record::Codec<core::sim::player::T> {                \
    static void write(msgpack::Writer& w, const core::sim::player::T& v); \
    static void read(msgpack::Reader& r, core::sim::player::T& v);        \
  };
CV_PLAYER_CODEC(CountryName)
CV_PLAYER_CODEC(Subjects)
CV_PLAYER_CODEC(PlayerStats)
CV_PLAYER_CODEC(Mods)
CV_PLAYER_CODEC(Player)
#undef CV_PLAYER_CODEC
