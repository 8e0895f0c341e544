#pragma once
// The technology tree: age advances, the four library lines, one upgrade per
// later variant of each ordinary unit line, the economy, religion and
// support technologies, the special technologies and the governments; and
// the choice rules that every place deciding about research shares.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "data/src/data/id_set.hpp"
#include "data/src/data/types.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace data::data::techs {

namespace types = ::data::data::types;
namespace terrain = ::data::map::terrain;

using TechMap = util::OrderedMap<std::string, types::TechDef>;

// The table, in build order (147 rows).
const TechMap& TECHS();
// The ids of `TECHS` in table order.
const std::vector<std::string_view>& TECH_IDS();
// The finished table, as the rest of the program reads it.
const TechMap& TECH_DEFS();

// ---------------------------------------------------------------------------
// Build steps, used only while the table is built.

// The only way a row enters the map. Refuses a repeated id ("Duplicate tech
// <id>") and a building that is no base row ("Tech <id> on unknown building
// <building>").
void add(TechMap& map, types::TechDef tech);

struct LibLine {
  types::TechCategory category = types::TechCategory::military;
  std::array<std::string_view, 7> names{};
  std::array<types::Cost, 7> costs{};
  std::function<std::vector<types::Effect>(double step)> effects;
  std::function<std::string(double step)> description;
};

// Military, civic, commerce and science, in that order.
const std::array<LibLine, 4>& lib_lines();

types::TechDef econ(std::string id, std::string name, types::TechCategory category, double age, double time,
                    std::string building, types::Cost cost, std::vector<std::string> requires_,
                    std::vector<types::Effect> effects, std::string description);

// The 30 economy, religion and support rows, in table order.
std::vector<types::TechDef> econ_list();

// Builds one government row of the given tier and adds it. The tier decides
// what it excludes (the other government of its tier) and what it needs (one
// of the two of the tier below).
void government(TechMap& map, std::string id, std::string name, int tier, double age, double time,
                types::Cost cost, std::string patriot, std::vector<types::Effect> effects,
                std::string description, std::optional<types::Cost> grant);

// The cost of an upgrade to a variant that costs `unit_cost`: each amount a
// becomes round(a × 3.5 / 5) × 5.
types::Cost upgrade_cost(const types::Cost& unit_cost);

// One upgrade per later variant of every unit line that is trained, does not
// follow the age by itself and comes with no government. `lines` maps line
// id to `UnitLine` in table order, `units` unit id to `UnitDef`.
template <class Lines, class Units>
void add_upgrades(TechMap& map, const Lines& lines, const Units& units) {
  auto unit = [&](std::string_view id) -> const types::UnitDef& {
    auto it = units.find(id);
    if (it == units.end()) util::fatal("unknown unit " + std::string(id));
    return it->second;
  };
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    const types::UnitLine& line = it->second;
    if (line.age_evolves.value_or(false) || line.governed.value_or(false) || line.untrained.value_or(false)) {
      continue;
    }
    for (std::size_t i = 1; i < line.variants.size(); ++i) {
      const types::UnitDef& v = unit(line.variants[i]);
      const types::UnitDef& p = unit(line.variants[i - 1]);
      types::TechDef t{};
      t.id = "upgrade_" + v.id;
      t.name = "Upgrade to " + v.name;
      t.category = types::TechCategory::upgrade;
      t.building = line.building;
      t.age = v.age;
      t.time = 30;
      t.cost = upgrade_cost(v.cost);
      if (i > 1) t.requires_ = {"upgrade_" + p.id};
      t.line = line.id;
      t.to_variant = v.id;
      t.description = "Upgrade all " + p.name + "s to " + v.name + "s.";
      add(map, std::move(t));
    }
  }
}

// Late technologies that cost no oil get an oil amount: the share of their
// age (12%, 16%, 20% for ages 6, 7, 8) of their whole cost, rounded to a
// multiple of 5 and at least 25.
void apply_oil_rule(TechMap& map);

// ---------------------------------------------------------------------------
// Queries

// The age of a technology on a map type: the first `age_on` entry for that
// type, else its `age`.
double tech_age(const types::TechDef& tech, terrain::MapType type);

// The technology that upgrades a line to the variant `unit_id`.
std::string upgrade_tech_id(std::string_view unit_id);

// The display name of a technology id, or the id itself when the table has
// no such row.
std::string_view display_name(std::string_view id);

// The library step ids of an age, one per library category in category
// order; none outside ages 1 to 7.
std::vector<std::string> library_techs_of_age(double age);

// The same ids held in place: the ids are short, so asking for them
// allocates nothing, which the computer players' turns rely on.
struct LibraryTechIds {
  std::array<std::string, 4> ids{};
  std::size_t count = 0;
  const std::string* begin() const { return ids.data(); }
  const std::string* end() const { return ids.data() + count; }
};
LibraryTechIds library_tech_ids_of_age(double age);

// Why `tech` cannot be chosen because of its choice relations: an excluding
// technology researched or in progress, or none of its alternative
// requirements researched. Texts listing requirements begin with a tab.
// With `text` false a refusal is an empty text, so that a caller that only
// asks whether builds nothing.
template <class Researched, class InProgress>
std::optional<std::string> choice_blocker(const types::TechDef& tech, const Researched& researched,
                                          const InProgress& in_progress, bool text = true) {
  if (tech.excludes) {
    for (const std::string& id : *tech.excludes) {
      if (id_set::contains(researched, id) || id_set::contains(in_progress, id)) {
        if (!text) return std::string();
        return "Your nation chose " + std::string(display_name(id));
      }
    }
  }
  if (!tech.requires_any) return std::nullopt;
  for (const std::string& id : *tech.requires_any) {
    if (id_set::contains(researched, id)) return std::nullopt;
  }
  if (!text) return std::string();
  std::string names;
  for (const std::string& id : *tech.requires_any) {
    if (!names.empty()) names += " or ";
    names += display_name(id);
  }
  return "\tRequires " + names;
}

// Why the next age cannot be researched from `age` yet: the library steps of
// that age still missing, by name. With `text` false a refusal is an empty
// text, as with `choice_blocker`.
template <class Researched>
std::optional<std::string> age_advance_blocker(const Researched& researched, double age, bool text = true) {
  const LibraryTechIds ids = library_tech_ids_of_age(age);
  std::array<std::string_view, std::tuple_size_v<decltype(LibraryTechIds::ids)>> missing{};
  std::size_t count = 0;
  for (const std::string& id : ids) {
    if (id_set::contains(researched, id)) continue;
    if (!text) return std::string();
    missing[count++] = display_name(id);
  }
  if (count == 0) return std::nullopt;
  std::string out(missing.front());
  if (count > 1) {
    for (std::size_t i = 1; i + 1 < count; ++i) {
      out += ", ";
      out += missing[i];
    }
    out += " and ";
    out += missing[count - 1];
  }
  return "\tRequires " + out;
}

}  // namespace data::data::techs
