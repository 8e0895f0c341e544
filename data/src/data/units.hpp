#pragma once
// Unit lines and unit types. Every trainable unit is one age variant of a
// unit line: a line spec (`LineSpec`) holds the line's base statistics and
// shared attributes, a variant spec (`VariantSpec`) only what differs, and
// `build_variant` turns the pair into a finished definition. Nation-unique
// units are copies of one variant with a few statistics scaled or shifted.
//
// The tables are built once, on first use from any thread, and read without
// locks afterwards. Positions in `UNIT_IDS` travel in snapshots, so the order
// of lines, variants and unique units is fixed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/data/types.hpp"
#include "data/src/util/collections.hpp"

namespace data::data::units {

namespace types = ::data::data::types;
namespace util = ::data::util;

// One unit type of a line: id, name and age, and only what differs from the
// line. An absent field takes the line's value.
struct VariantSpec {
  std::string_view id{};
  std::string_view name{};
  double age = 1;
  std::optional<std::string_view> model{};
  std::optional<types::Cost> cost{};  // replaces the whole base cost; still scaled
  std::optional<double> hp{};         // still scaled
  std::optional<double> attack{};     // still scaled
  std::optional<double> range{};
  std::optional<double> armor{};
  std::optional<double> speed{};
  std::optional<double> los{};
  std::optional<double> splash{};
  std::optional<double> radius{};
  std::optional<types::ProjectileKind> projectile{};
  std::optional<types::Aura> aura{};
  std::optional<double> air_range{};  // present and not 0: the unit is an aircraft
  std::optional<bool> carrier{};
  std::optional<types::Hide> hide{};
  std::optional<double> detect{};  // 0 removes the line's value
  std::optional<double> craft{};   // 0 removes the line's value
  std::optional<double> craft_rate{};
  std::optional<types::PatriotSpec> patriot{};
  std::optional<std::vector<types::AbilityId>> abilities{};
  std::optional<bool> jammer{};  // false removes the line's true
  std::optional<double> cargo{};
  std::optional<std::string_view> description{};
};

// One unit line: its identity, its base statistics at age 1 and the
// attributes all its variants share.
struct LineSpec {
  std::string_view id{};
  std::string_view name{};
  std::string_view building{};
  types::UnitClass cls{};
  types::Domain domain{};
  std::optional<bool> unscaled{};  // set: no age scaling
  types::Cost cost{};
  double hp = 0;
  double attack = 0;
  double attack_rate = 0;
  double range = 0;
  std::optional<double> min_range{};
  double armor = 0;
  double speed = 0;
  double los = 0;
  double train_time = 0;
  types::Bonus bonus{};
  std::optional<types::CanTarget> can_target{};
  types::ProjectileKind projectile{};
  std::optional<double> splash{};
  std::optional<double> radius{};
  std::string_view model{};
  std::string_view description{};
  std::optional<bool> can_build{};
  std::optional<bool> can_gather{};
  std::optional<bool> can_capture{};
  std::optional<types::Aura> aura{};
  std::optional<double> hangar{};
  std::optional<std::vector<std::string>> trains{};
  std::optional<bool> suicide{};
  std::optional<bool> stealth{};
  std::optional<types::Hide> hide{};
  std::optional<double> detect{};
  std::optional<double> craft{};
  std::optional<double> craft_rate{};
  std::optional<std::vector<types::AbilityId>> abilities{};
  std::optional<bool> jammer{};
  std::optional<bool> smuggler{};
  std::optional<bool> missile{};
  std::optional<std::string_view> requires_{};
  std::optional<double> retire_age{};
  std::optional<std::string_view> superseded_by{};
  std::optional<bool> age_evolves{};
  std::optional<bool> governed{};
  std::optional<bool> untrained{};
  std::optional<bool> godot{};
  std::vector<VariantSpec> variants{};  // 1 to 8, ages never decreasing
};

// One nation-unique unit: a copy of the base variant `replaces` with a new
// identity and some statistics changed. An absent multiplier leaves the value
// unchanged, an absent addition adds nothing.
struct UniqueSpec {
  std::string_view id{};
  std::string_view name{};
  std::string_view nation{};
  std::string_view replaces{};
  std::string_view description{};
  std::optional<std::string_view> model{};
  std::optional<types::ProjectileKind> projectile{};
  std::optional<double> hp_mult{};
  std::optional<double> attack_mult{};
  std::optional<double> attack_rate_mult{};
  std::optional<double> speed_mult{};
  std::optional<double> range_add{};  // lengthens sight by as much
  std::optional<double> armor_add{};
  std::optional<double> los_add{};
  std::optional<double> cost_mult{};
  std::optional<types::Bonus> bonus{};  // present entries replace the base's
};

using UnitMap = util::OrderedMap<std::string, types::UnitDef>;
using LineMap = util::OrderedMap<std::string, types::UnitLine>;

struct UnitTables {
  UnitMap units{};
  LineMap lines{};
  std::vector<std::string> ids{};  // one entry per definition inserted, in order
};

// The finished definition of one variant of a line.
types::UnitDef build_variant(const LineSpec& line, const VariantSpec& variant);

// Builds the tables from the given specs: the standard lines, then
// the unique units, then the further lines. A unique unit whose base is not
// among the definitions before it is a fatal error.
UnitTables build_tables(std::span<const LineSpec> line_specs, std::span<const UniqueSpec> unique_specs,
                        std::span<const LineSpec> godot_line_specs);

// The 35 standard lines and the two further lines (prisoner transport and
// the rebel camp's watchman).
const std::vector<LineSpec>& LINE_SPECS();
const std::vector<LineSpec>& GODOT_LINE_SPECS();
// The 63 nation-unique units.
const std::vector<UniqueSpec>& UNIQUE_SPECS();

const UnitTables& TABLES();
const UnitMap& UNIT_DEFS();
const LineMap& UNIT_LINES();
const std::vector<std::string>& UNIT_IDS();
// Unit id -> position in UNIT_IDS: the unit type number of snapshots.
const util::OrderedMap<std::string, std::uint32_t>& UNIT_INDEX();

// Whether the line has been retired by `age`: its retirement age is set,
// not 0 (never) and reached. A NaN age never reaches it.
bool retired_at(const types::UnitLine& l, double age);
// Whether a player of `age` can train units of the line. Unknown lines and
// NaN ages: false.
bool line_trainable(std::string_view line, double age);
// The line in force at `age`, following retired lines to their successors.
std::string line_successor(std::string_view line, double age);

// The definition a unit fights as: that of its rider type when one is set
// and known, else its own.
const types::UnitDef& land_def(const types::UnitDef& own, std::string_view rider);
const types::UnitDef& land_def(const types::UnitDef& own, const std::optional<std::string>& rider);

// Box-selection preferences. `def_of(item)` yields the definition the item
// stands for (by default `unit_def(item)`, found by argument-dependent
// lookup). The results are copies of the kept items in input order.
struct UnitDefOf {
  template <class Item>
  decltype(auto) operator()(const Item& item) const {
    return unit_def(item);
  }
};

inline bool is_military(const types::UnitDef& d) {
  return d.cls != types::UnitClass::civilian && d.line != "scout";
}

// Units hidden at all times (spies, smugglers) never count as army; units
// hidden only while idle do.
inline bool is_army(const types::UnitDef& d) {
  return is_military(d) && !(d.hide.has_value() && *d.hide == types::Hide::always);
}

template <class Item, class DefOf = UnitDefOf>
std::vector<Item> prefer_military(std::span<const Item> items, DefOf def_of = {}) {
  std::vector<Item> kept;
  for (const Item& item : items) {
    if (is_military(def_of(item))) kept.push_back(item);
  }
  if (kept.empty()) return std::vector<Item>(items.begin(), items.end());
  return kept;
}

template <class Item, class DefOf = UnitDefOf>
std::vector<Item> prefer_army(std::span<const Item> items, DefOf def_of = {}) {
  std::vector<Item> kept;
  for (const Item& item : items) {
    if (is_army(def_of(item))) kept.push_back(item);
  }
  if (kept.empty()) return prefer_military(items, def_of);
  return kept;
}

template <class Item, class DefOf = UnitDefOf>
std::vector<Item> prefer_military(const std::vector<Item>& items, DefOf def_of = {}) {
  return prefer_military(std::span<const Item>(items), def_of);
}

template <class Item, class DefOf = UnitDefOf>
std::vector<Item> prefer_army(const std::vector<Item>& items, DefOf def_of = {}) {
  return prefer_army(std::span<const Item>(items), def_of);
}

}  // namespace data::data::units
