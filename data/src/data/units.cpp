/*
 * Builds the unit and line tables from the spec lists and answers lookups against them.
 * build_tables passes each standard line to add_line, which stores make_line's summary and one
 * build_variant result per variant. It then adds the unique units, each copied from a definition
 * already stored and adjusted by make_unique, and finally the further lines. Insertion order fixes
 * each unit's position in ids. TABLES builds all of this once, and every accessor and query below
 * reads from that single instance.
 */
#include "data/src/data/units.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace data::data::units {

namespace {

namespace js = ::data::util::js;
using types::Res;

// An absent flag counts as false.
bool is_set(const std::optional<bool>& flag) { return flag.value_or(false); }

// A derived cost amount: the nearest multiple of 5, never below 5. NaN stays
// NaN (JavaScript's max).
double cost_amount(double scaled) { return js::max(5.0, js::round(scaled / 5) * 5); }

// An optional number that counts only when present and not 0.
std::optional<double> nonzero(std::optional<double> v) {
  if (v && *v != 0) return v;
  return std::nullopt;
}

}  // namespace

types::UnitDef build_variant(const LineSpec& line, const VariantSpec& v) {
  // s is the number of ages above 1, and an unscaled line keeps s at 0 so every factor is 1. For
  // example, age 3 gives s = 2, f_hp = 1.44, f_cost = 1.2321 and f_train = 1.0609.
  const double s = is_set(line.unscaled) ? 0.0 : v.age - 1;
  const double f_hp = js::pow(1.2, s);
  const double f_attack = js::pow(1.2, s);
  const double f_cost = js::pow(1.11, s);
  const double f_train = js::pow(1.03, s);

  types::UnitDef d;
  d.id = std::string(v.id);
  d.name = std::string(v.name);
  d.line = std::string(line.id);
  d.age = v.age;
  d.cls = line.cls;
  d.domain = line.domain;

  const types::Cost& base_cost = v.cost ? *v.cost : line.cost;
  for (Res r : types::ALL_RES) {
    // Only resources present in the chosen base cost get an entry. For example, 60 at age 3 gives
    // 60 * 1.2321 = 73.9, then 73.9 / 5 rounds to 15, so the cost is 75.
    if (auto a = base_cost.get(r)) d.cost.set(r, cost_amount(*a * f_cost));
  }
  d.train_time = js::round(f_train * line.train_time);
  d.hp = js::round(f_hp * v.hp.value_or(line.hp));
  // Attack is rounded to one decimal: 7 at age 2 becomes 8.4.
  d.attack = js::round(f_attack * v.attack.value_or(line.attack) * 10) / 10;
  d.attack_rate = line.attack_rate;
  d.range = v.range.value_or(line.range);
  d.min_range = line.min_range.value_or(0);
  d.armor = v.armor.value_or(line.armor);
  d.speed = v.speed.value_or(line.speed);
  d.los = v.los.value_or(line.los);
  d.bonus = line.bonus;
  d.can_target = line.can_target;
  d.projectile = v.projectile.value_or(line.projectile);
  d.splash = v.splash ? *v.splash : line.splash.value_or(0);
  // Missile lines get pop 0 and all other lines get 1.
  d.pop = is_set(line.missile) ? 0 : 1;
  d.radius = v.radius ? *v.radius : line.radius.value_or(0.35);
  d.model = std::string(v.model.value_or(line.model));
  d.can_build = line.can_build;
  d.can_gather = line.can_gather;
  d.can_capture = line.can_capture;
  d.description = std::string(v.description.value_or(line.description));
  d.aura = v.aura ? v.aura : line.aura;
  d.patriot = v.patriot;

  // Aircraft: only the variant makes a unit an aircraft. Fuel is the time to
  // fly out to the full range and back, plus a reserve.
  if (v.air_range && *v.air_range != 0) {
    d.air_range = *v.air_range;
    // This uses d.speed, so the variant's speed override must already be applied. For example,
    // air_range 40 and speed 5 give 2 * 40 / 5 + 16 = 32.
    d.fuel = js::round(2 * *v.air_range / d.speed + 16);
    d.carrier = is_set(v.carrier);
  }

  d.hangar = nonzero(line.hangar);
  if (line.trains) d.trains = *line.trains;
  if (is_set(line.missile)) d.missile = true;
  if (is_set(line.suicide)) d.suicide = true;
  if (is_set(line.stealth)) d.stealth = true;
  if (is_set(line.smuggler)) d.smuggler = true;
  d.hide = v.hide ? v.hide : line.hide;
  // A variant detect of 0 is present, so it wins over the line's value, and nonzero then drops it;
  // this is how 0 clears the line's value.
  d.detect = nonzero(v.detect ? v.detect : line.detect);

  const std::optional<double> craft = nonzero(v.craft ? v.craft : line.craft);
  if (craft) {
    d.craft = craft;
    // craft_rate is set only alongside a nonzero craft and defaults to 10.
    d.craft_rate = v.craft_rate ? *v.craft_rate : line.craft_rate.value_or(10);
  }
  d.abilities = v.abilities ? v.abilities : line.abilities;
  // A variant jammer of false is present, so it takes precedence over the line's true and leaves
  // jammer unset.
  if (is_set(v.jammer ? v.jammer : line.jammer)) d.jammer = true;
  d.cargo = v.cargo;
  return d;
}

namespace {

types::UnitLine make_line(const LineSpec& spec) {
  types::UnitLine l;
  l.id = std::string(spec.id);
  l.name = std::string(spec.name);
  l.building = std::string(spec.building);
  for (const VariantSpec& v : spec.variants) l.variants.push_back(std::string(v.id));
  // The retire age is kept only when it is nonzero and not NaN, and a successor is recorded only
  // together with it.
  if (spec.retire_age && *spec.retire_age != 0 && !std::isnan(*spec.retire_age)) {
    l.retire_age = *spec.retire_age;
    if (spec.superseded_by) l.superseded_by = std::string(*spec.superseded_by);
  }
  if (spec.requires_ && !spec.requires_->empty()) l.requires_ = std::string(*spec.requires_);
  if (is_set(spec.age_evolves)) l.age_evolves = true;
  if (is_set(spec.governed)) l.governed = true;
  if (is_set(spec.untrained)) l.untrained = true;
  if (is_set(spec.godot)) l.godot = true;
  return l;
}

void add_line(UnitTables& t, const LineSpec& spec) {
  // A repeated id overwrites the map entry, while ids still gains another entry at each push.
  t.lines.insert_or_assign(std::string(spec.id), make_line(spec));
  for (const VariantSpec& v : spec.variants) {
    types::UnitDef d = build_variant(spec, v);
    // The id is copied before d is moved into the map.
    std::string id = d.id;
    t.units.insert_or_assign(id, std::move(d));
    t.ids.push_back(std::move(id));
  }
}

types::UnitDef make_unique(const types::UnitDef& base, const UniqueSpec& u) {
  types::UnitDef d = base;
  d.id = std::string(u.id);
  d.name = std::string(u.name);
  d.nation = std::string(u.nation);
  d.replaces = std::string(u.replaces);
  d.description = std::string(u.description);
  if (u.model) d.model = std::string(*u.model);
  if (u.projectile) d.projectile = *u.projectile;
  // For example, base hp 144 with hp_mult 1.25 gives 180.
  d.hp = js::round(base.hp * u.hp_mult.value_or(1));
  d.attack = js::round(base.attack * u.attack_mult.value_or(1) * 10) / 10;
  if (u.attack_rate_mult) d.attack_rate = base.attack_rate * *u.attack_rate_mult;
  if (u.speed_mult) d.speed = base.speed * *u.speed_mult;
  const double range_add = u.range_add.value_or(0);
  d.range = base.range + range_add;
  // A longer reach comes with longer sight.
  d.los = base.los + u.los_add.value_or(0) + range_add;
  // The cap applies after the addition, so a base armor above 0.8 is also lowered to 0.8.
  d.armor = js::min(base.armor + u.armor_add.value_or(0), 0.8);
  // The new cost comes from the base's already-rounded amounts. For example, 75 * 1.2 gives
  // exactly 90.
  if (u.cost_mult && *u.cost_mult != 0 && !std::isnan(*u.cost_mult)) {
    d.cost = types::Cost{};
    for (Res r : types::ALL_RES) {
      if (auto a = base.cost.get(r)) d.cost.set(r, cost_amount(*a * *u.cost_mult));
    }
  }
  if (u.bonus) {
    // Only slots the unique spec fills overwrite the base's; empty slots keep the base value.
    for (std::size_t i = 0; i < u.bonus->slots.size(); ++i) {
      if (u.bonus->slots[i]) d.bonus.slots[i] = u.bonus->slots[i];
    }
  }
  return d;
}

void add_unique(UnitTables& t, const UniqueSpec& u) {
  // Only definitions inserted so far are searched, so a base from the further lines, which are
  // added later, is not found.
  auto base = t.units.find(u.replaces);
  if (base == t.units.end()) {
    util::fatal("Unique unit " + std::string(u.id) + " replaces unknown " + std::string(u.replaces));
  }
  types::UnitDef d = make_unique(base->second, u);
  t.units.insert_or_assign(std::string(u.id), std::move(d));
  t.ids.push_back(std::string(u.id));
}

}  // namespace

UnitTables build_tables(std::span<const LineSpec> line_specs, std::span<const UniqueSpec> unique_specs,
                        std::span<const LineSpec> godot_line_specs) {
  UnitTables t;
  for (const LineSpec& spec : line_specs) add_line(t, spec);
  // Unique units must come after the standard lines that hold their bases.
  for (const UniqueSpec& u : unique_specs) add_unique(t, u);
  for (const LineSpec& spec : godot_line_specs) add_line(t, spec);
  return t;
}

const UnitTables& TABLES() {
  // A function-local static is initialised once, with concurrent first callers waiting for it to
  // finish.
  static const UnitTables tables = build_tables(LINE_SPECS(), UNIQUE_SPECS(), GODOT_LINE_SPECS());
  return tables;
}

const UnitMap& UNIT_DEFS() { return TABLES().units; }

const LineMap& UNIT_LINES() { return TABLES().lines; }

const std::vector<std::string>& UNIT_IDS() { return TABLES().ids; }

const util::OrderedMap<std::string, std::uint32_t>& UNIT_INDEX() {
  static const util::OrderedMap<std::string, std::uint32_t> index = [] {
    util::OrderedMap<std::string, std::uint32_t> m;
    const auto& ids = UNIT_IDS();
    // If ids held a repeated id, the later position would win.
    for (std::size_t i = 0; i < ids.size(); ++i) m.insert_or_assign(ids[i], static_cast<std::uint32_t>(i));
    return m;
  }();
  return index;
}

bool retired_at(const types::UnitLine& l, double age) {
  // A NaN age fails the comparison below, so it is never retired.
  if (!l.retire_age || *l.retire_age == 0 || std::isnan(*l.retire_age)) return false;
  return age >= *l.retire_age;
}

bool line_trainable(std::string_view line, double age) {
  const auto& lines = UNIT_LINES();
  auto it = lines.find(line);
  if (it == lines.end()) return false;
  const types::UnitLine& l = it->second;
  // A line with no variants is a fatal error, not a false result.
  if (l.variants.empty()) util::fatal("Unit line " + l.id + " has no variants");
  const auto& units = UNIT_DEFS();
  auto first = units.find(l.variants.front());
  if (first == units.end())
    util::fatal("Unit line " + l.id + " starts with unknown unit " + l.variants.front());
  // The negated test makes a NaN age return false. A line becomes trainable at its first variant's
  // age.
  if (!(age >= first->second.age)) return false;
  return !retired_at(l, age);
}

std::string line_successor(std::string_view line, double age) {
  const auto& lines = UNIT_LINES();
  std::string current(line);
  // The chains in the table are short and acyclic; the bound only guards
  // against a cycle turning into an endless loop.
  for (std::size_t step = 0; step <= lines.size(); ++step) {
    auto it = lines.find(current);
    if (it == lines.end()) return current;
    const types::UnitLine& l = it->second;
    // The chain stops at the first line that is unknown, not retired, or has no successor, and
    // returns that line's id.
    if (!retired_at(l, age) || !l.superseded_by || l.superseded_by->empty()) return current;
    current = *l.superseded_by;
  }
  // This is reached after lines.size() + 1 steps without stopping, which only a cycle can cause.
  util::fatal("Unit line " + std::string(line) + " has a cycle of successors");
}

const types::UnitDef& land_def(const types::UnitDef& own, std::string_view rider) {
  if (rider.empty()) return own;
  const auto& units = UNIT_DEFS();
  auto it = units.find(rider);
  // An unknown rider falls back to the unit's own definition.
  return it == units.end() ? own : it->second;
}

const types::UnitDef& land_def(const types::UnitDef& own, const std::optional<std::string>& rider) {
  // An empty optional and an empty string both yield own.
  return rider ? land_def(own, std::string_view(*rider)) : own;
}

}  // namespace data::data::units
