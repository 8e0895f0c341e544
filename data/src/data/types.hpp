/*
 * Completes the definition vocabulary that types_base.hpp declares. It defines the 22 effect kinds
 * that `Effect` lists, the technology, unit, line and building records, and the small records they
 * hold by value. Each type is paired, in its own namespace, with a constexpr descriptor chosen by
 * overload on a null pointer of that type: `record_of` for named fields, `variant_of` for kind
 * names and `newtype_of` for a one-field wrapper. The record codec takes key texts and field order
 * from these descriptors. Kind names are found by position, so each `variant_of` list must follow
 * its variant's alternative order, as `effect_name` relies on with `index()`.
 */
#pragma once
// Definition vocabulary: the closed enumerations, cost bags, unit filters and
// the unit, line, building and technology records in which every other part
// of the game speaks of its definitions.
//
// Enumerations are one byte; their index is their declaration position and
// their name (case-sensitive) is their only text. Their names are declared
// once (`enum_of`), for the record codec and for the helpers below alike.
//
// Records are plain values. Cross-references between definitions are id
// texts, never pointers.
//
// The enumerations and the small records that other records hold by value
// live in types_base.hpp, which headers include instead of this one when
// they only name the definitions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "data/src/data/types_base.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/fields.hpp"

namespace data::data::types {

namespace rec = ::data::util::record;

// ---------------------------------------------------------------------------
// Effects

// The gathering rate of one resource, or of all six.
namespace res_or_all {
// Inside this namespace the struct's own name hides the enum `Res`, so its field spells out
// `types::Res`. A default-built value selects food.
struct Res {
  types::Res res = types::Res::food;
  friend bool operator==(const Res&, const Res&) = default;
};
// Has no members, so any two `All` values compare equal and the selection carries only the kind.
struct All {
  friend bool operator==(const All&, const All&) = default;
};
}  // namespace res_or_all
using ResOrAll = std::variant<res_or_all::Res, res_or_all::All>;
namespace res_or_all {
// Declares `Res` a one-field wrapper over `res`, in the same way `target_class::Unit` wraps its
// class. The codec then handles it through that field rather than as a record with a named entry.
constexpr auto newtype_of(const Res*) { return rec::newtype(&Res::res); }
// The kind names follow the alternatives of `ResOrAll`: index 0 is "Res" and index 1 is "All".
// Reordering either list alone swaps the two.
constexpr auto variant_of(const ResOrAll*) { return rec::kinds("ResOrAll", {"Res", "All"}); }
}  // namespace res_or_all

// The kinds of `Effect`, in their fixed order. Their names repeat those of
// other types of this module, hence the namespace.
namespace effect {

// Every kind below defaults multipliers to 1 and addends to 0. A default-built kind therefore
// carries the neutral amount of its operation.
struct PopCap {
  double add = 0;
  friend bool operator==(const PopCap&, const PopCap&) = default;
};
struct CityLimit {
  double add = 0;
  friend bool operator==(const CityLimit&, const CityLimit&) = default;
};
// `add` is one amount; `resource` narrows it to one slot, and when it is absent it covers all six.
struct CommerceCap {
  double add = 0;
  std::optional<types::Res> resource{};  // all six when absent
  friend bool operator==(const CommerceCap&, const CommerceCap&) = default;
};
// A default-built `GatherRate` covers all resources with a multiplier of 1.
struct GatherRate {
  ResOrAll resource = res_or_all::All{};
  double mult = 1;
  friend bool operator==(const GatherRate&, const GatherRate&) = default;
};
struct Territory {
  double add = 0;
  friend bool operator==(const Territory&, const Territory&) = default;
};
struct Attrition {
  double add = 0;
  friend bool operator==(const Attrition&, const Attrition&) = default;
};
// `filter` chooses the units and `stat` the figure. `mult` and `add` are optional so that an
// effect can carry only one of them, with the neutral defaults noted on each field.
struct UnitStat {
  UnitFilter filter{};
  // Inside `effect` the bare name `UnitStat` means this struct, so the enum must be qualified
  // here.
  types::UnitStat stat = types::UnitStat::hp;
  std::optional<double> mult{};  // 1 when absent
  std::optional<double> add{};   // 0 when absent
  friend bool operator==(const UnitStat&, const UnitStat&) = default;
};
// The cost multiplier applies to units chosen by `filter`. The filter's own rules, from
// types_base.hpp, decide which units that is.
struct UnitCost {
  UnitFilter filter{};
  double mult = 1;
  friend bool operator==(const UnitCost&, const UnitCost&) = default;
};
// `buildings` holds building id texts. A present list names the buildings; an absent one covers
// all buildings.
struct BuildingCost {
  std::optional<std::vector<std::string>> buildings{};  // all when absent
  double mult = 1;
  friend bool operator==(const BuildingCost&, const BuildingCost&) = default;
};
// `category` narrows the multiplier to one `TechCategory`.
struct ResearchCost {
  std::optional<TechCategory> category{};  // all when absent
  double mult = 1;
  friend bool operator==(const ResearchCost&, const ResearchCost&) = default;
};
struct TrainSpeed {
  UnitFilter filter{};
  double mult = 1;
  friend bool operator==(const TrainSpeed&, const TrainSpeed&) = default;
};
struct BuildSpeed {
  double mult = 1;
  friend bool operator==(const BuildSpeed&, const BuildSpeed&) = default;
};
// Same layout as `BuildingCost`, an optional id list and a multiplier, but it scales hit points.
struct BuildingHp {
  std::optional<std::vector<std::string>> buildings{};  // all when absent
  double mult = 1;
  friend bool operator==(const BuildingHp&, const BuildingHp&) = default;
};
// Not the building weapon record of the same name declared further down. This one is an effect
// that holds only a multiplier.
struct BuildingAttack {
  double mult = 1;
  friend bool operator==(const BuildingAttack&, const BuildingAttack&) = default;
};
struct Taxes {
  double per_city = 0;
  friend bool operator==(const Taxes&, const Taxes&) = default;
};
struct FarmsPerCity {
  double add = 0;
  friend bool operator==(const FarmsPerCity&, const FarmsPerCity&) = default;
};
struct LootOnKill {
  double wealth = 0;
  friend bool operator==(const LootOnKill&, const LootOnKill&) = default;
};
struct CaravanIncome {
  double mult = 1;
  friend bool operator==(const CaravanIncome&, const CaravanIncome&) = default;
};
struct RareResourceMult {
  double mult = 1;
  friend bool operator==(const RareResourceMult&, const RareResourceMult&) = default;
};
struct MetalToWealth {
  double ratio = 0;
  friend bool operator==(const MetalToWealth&, const MetalToWealth&) = default;
};
// Two independent amounts, a radius and a heal, both 0 by default.
struct Supply {
  double radius = 0;
  double heal = 0;
  friend bool operator==(const Supply&, const Supply&) = default;
};
// Qualified `types::Res` for the same reason as `UnitStat`'s stat field. The default resource is
// food.
struct Income {
  types::Res resource = types::Res::food;
  double per_min = 0;
  friend bool operator==(const Income&, const Income&) = default;
};

// Forms: the kind's fields under their own names.
constexpr auto record_of(const PopCap*) { return rec::fields("PopCap", rec::field("add", &PopCap::add)); }
// Each `record_of` in this namespace gives the kind's record name and its fields. The key texts
// repeat the member names exactly, so renaming a member without its key changes only the C++ side.
constexpr auto record_of(const CityLimit*) {
  return rec::fields("CityLimit", rec::field("add", &CityLimit::add));
}
constexpr auto record_of(const CommerceCap*) {
  return rec::fields("CommerceCap", rec::field("add", &CommerceCap::add),
                     rec::field("resource", &CommerceCap::resource));
}
// `resource` is the `ResOrAll` variant and is written through its own `variant_of` descriptor.
constexpr auto record_of(const GatherRate*) {
  return rec::fields("GatherRate", rec::field("resource", &GatherRate::resource),
                     rec::field("mult", &GatherRate::mult));
}
constexpr auto record_of(const Territory*) {
  return rec::fields("Territory", rec::field("add", &Territory::add));
}
constexpr auto record_of(const Attrition*) {
  return rec::fields("Attrition", rec::field("add", &Attrition::add));
}
// Both optional amounts are listed, so an absent `mult` or `add` is still a named entry of the
// record.
constexpr auto record_of(const UnitStat*) {
  return rec::fields("UnitStat", rec::field("filter", &UnitStat::filter), rec::field("stat", &UnitStat::stat),
                     rec::field("mult", &UnitStat::mult), rec::field("add", &UnitStat::add));
}
constexpr auto record_of(const UnitCost*) {
  return rec::fields("UnitCost", rec::field("filter", &UnitCost::filter),
                     rec::field("mult", &UnitCost::mult));
}
constexpr auto record_of(const BuildingCost*) {
  return rec::fields("BuildingCost", rec::field("buildings", &BuildingCost::buildings),
                     rec::field("mult", &BuildingCost::mult));
}
constexpr auto record_of(const ResearchCost*) {
  return rec::fields("ResearchCost", rec::field("category", &ResearchCost::category),
                     rec::field("mult", &ResearchCost::mult));
}
constexpr auto record_of(const TrainSpeed*) {
  return rec::fields("TrainSpeed", rec::field("filter", &TrainSpeed::filter),
                     rec::field("mult", &TrainSpeed::mult));
}
constexpr auto record_of(const BuildSpeed*) {
  return rec::fields("BuildSpeed", rec::field("mult", &BuildSpeed::mult));
}
constexpr auto record_of(const BuildingHp*) {
  return rec::fields("BuildingHp", rec::field("buildings", &BuildingHp::buildings),
                     rec::field("mult", &BuildingHp::mult));
}
constexpr auto record_of(const BuildingAttack*) {
  return rec::fields("BuildingAttack", rec::field("mult", &BuildingAttack::mult));
}
constexpr auto record_of(const Taxes*) {
  return rec::fields("Taxes", rec::field("per_city", &Taxes::per_city));
}
constexpr auto record_of(const FarmsPerCity*) {
  return rec::fields("FarmsPerCity", rec::field("add", &FarmsPerCity::add));
}
constexpr auto record_of(const LootOnKill*) {
  return rec::fields("LootOnKill", rec::field("wealth", &LootOnKill::wealth));
}
constexpr auto record_of(const CaravanIncome*) {
  return rec::fields("CaravanIncome", rec::field("mult", &CaravanIncome::mult));
}
constexpr auto record_of(const RareResourceMult*) {
  return rec::fields("RareResourceMult", rec::field("mult", &RareResourceMult::mult));
}
constexpr auto record_of(const MetalToWealth*) {
  return rec::fields("MetalToWealth", rec::field("ratio", &MetalToWealth::ratio));
}
constexpr auto record_of(const Supply*) {
  return rec::fields("Supply", rec::field("radius", &Supply::radius), rec::field("heal", &Supply::heal));
}
constexpr auto record_of(const Income*) {
  return rec::fields("Income", rec::field("resource", &Income::resource),
                     rec::field("per_min", &Income::per_min));
}

}  // namespace effect

// `Effect`, the variant of these kinds in this order, is declared in types_base.hpp.

// Interface form: {"PopCap": {"add": 5.0}}; the names in the variant's order.
namespace effect {
// The 22 names must follow `Effect`'s alternatives in types_base.hpp one for one. `effect_name`
// indexes this list with `index()`, so index 0 gives "PopCap", 13 "BuildingAttack" and 21
// "Income".
constexpr auto variant_of(const Effect*) {
  return rec::kinds(
      "Effect",
      {"PopCap",           "CityLimit",      "CommerceCap",  "GatherRate",   "Territory",  "Attrition",
       "UnitStat",         "UnitCost",       "BuildingCost", "ResearchCost", "TrainSpeed", "BuildSpeed",
       "BuildingHp",       "BuildingAttack", "Taxes",        "FarmsPerCity", "LootOnKill", "CaravanIncome",
       "RareResourceMult", "MetalToWealth",  "Supply",       "Income"});
}
}  // namespace effect

// The variant name of an effect ("PopCap", ...).
inline std::string_view effect_name(const Effect& e) { return rec::variant_desc<Effect>.names[e.index()]; }

// Appends copies of `more`, in order (collects the effects of a nation's
// wonders).
void extend_effects(std::vector<Effect>& into, const std::vector<Effect>& more);

// ---------------------------------------------------------------------------
// Technologies

struct Convert {
  // `from` and `to` are id texts, as every cross-reference between definitions is.
  std::string from{};
  std::string to{};
  friend bool operator==(const Convert&, const Convert&) = default;
};
// Key texts match the member names.
constexpr auto record_of(const Convert*) {
  return rec::fields("Convert", rec::field("from", &Convert::from), rec::field("to", &Convert::to));
}

// A technology definition. `building` and the entries of `requires_`, `requires_any` and
// `excludes` are id texts of other definitions, never pointers.
struct TechDef {
  std::string id{};
  std::string name{};
  TechCategory category = TechCategory::military;
  std::string building{};
  // Defaults to age 1, as units and buildings do.
  double age = 1;
  // An optional list of pairs, each a map type and an age number, kept in list order.
  std::optional<std::vector<std::pair<map::terrain::MapType, double>>> age_on{};
  std::optional<double> level{};
  // A `Cost` keeps absent and zero apart, so a slot left empty differs from a slot set to 0.
  Cost cost{};
  double time = 0;
  // The trailing underscore avoids the C++20 keyword `requires`. Its written key is still
  // "requires".
  std::vector<std::string> requires_{};
  std::vector<Effect> effects{};
  std::optional<std::string> line{};
  std::optional<std::string> to_variant{};
  std::optional<double> to_age{};
  std::optional<Convert> convert{};
  std::optional<std::vector<std::string>> requires_any{};
  std::optional<std::vector<std::string>> excludes{};
  std::optional<std::string> patriot{};
  // An optional second `Cost`, separate from `cost`; absent means the record carries none.
  std::optional<Cost> grant{};
  std::string description{};

  // Member form of the interface JSON, alongside the free `to_json(const TechDef&)` further down.
  nlohmann::json to_json() const;
  friend bool operator==(const TechDef&, const TechDef&) = default;
};

// Lists every member, with `requires_` under the key "requires". An absent optional field is still
// written, as null, in the interface form.
constexpr auto record_of(const TechDef*) {
  return rec::fields("TechDef",                                           //
                     rec::field("id", &TechDef::id),                      //
                     rec::field("name", &TechDef::name),                  //
                     rec::field("category", &TechDef::category),          //
                     rec::field("building", &TechDef::building),          //
                     rec::field("age", &TechDef::age),                    //
                     rec::field("age_on", &TechDef::age_on),              //
                     rec::field("level", &TechDef::level),                //
                     rec::field("cost", &TechDef::cost),                  //
                     rec::field("time", &TechDef::time),                  //
                     rec::field("requires", &TechDef::requires_),         //
                     rec::field("effects", &TechDef::effects),            //
                     rec::field("line", &TechDef::line),                  //
                     rec::field("to_variant", &TechDef::to_variant),      //
                     rec::field("to_age", &TechDef::to_age),              //
                     rec::field("convert", &TechDef::convert),            //
                     rec::field("requires_any", &TechDef::requires_any),  //
                     rec::field("excludes", &TechDef::excludes),          //
                     rec::field("patriot", &TechDef::patriot),            //
                     rec::field("grant", &TechDef::grant),                //
                     rec::field("description", &TechDef::description));
}

// ---------------------------------------------------------------------------
// Units, lines and buildings

// What a unit may attack; absent on a unit means the ordinary rules.
namespace can_target {
// The one kind of `CanTarget` that carries data: a list of target classes, each a unit class or
// buildings.
struct Classes {
  std::vector<TargetClass> classes{};
  friend bool operator==(const Classes&, const Classes&) = default;
};
struct Air {
  friend bool operator==(const Air&, const Air&) = default;
};
struct Ground {
  friend bool operator==(const Ground&, const Ground&) = default;
};
struct Any {
  friend bool operator==(const Any&, const Any&) = default;
};
}  // namespace can_target
using CanTarget = std::variant<can_target::Classes, can_target::Air, can_target::Ground, can_target::Any>;
namespace can_target {
// Declares `Classes` a wrapper over its list, so the kind's payload is the list itself.
constexpr auto newtype_of(const Classes*) { return rec::newtype(&Classes::classes); }
// The names follow `CanTarget`'s alternatives: "Classes", "Air", "Ground", "Any" at indices 0 to
// 3.
constexpr auto variant_of(const CanTarget*) {
  return rec::kinds("CanTarget", {"Classes", "Air", "Ground", "Any"});
}
}  // namespace can_target

// `attack` and `armor` both default to 0. `lines` holds line id texts.
struct Rally {
  double attack = 0;
  double armor = 0;
  std::optional<std::vector<std::string>> lines{};  // all units when absent
  friend bool operator==(const Rally&, const Rally&) = default;
};
constexpr auto record_of(const Rally*) {
  return rec::fields("Rally", rec::field("attack", &Rally::attack), rec::field("armor", &Rally::armor),
                     rec::field("lines", &Rally::lines));
}

// `where` picks one of the three `HealWhere` values and defaults to `own`.
struct Heal {
  double rate = 0;
  HealWhere where = HealWhere::own;
  friend bool operator==(const Heal&, const Heal&) = default;
};
constexpr auto record_of(const Heal*) {
  return rec::fields("Heal", rec::field("rate", &Heal::rate), rec::field("where", &Heal::where));
}

// Three optional figures, each absent unless the definition gives it.
struct PatriotBuildings {
  std::optional<double> armor{};
  std::optional<double> production{};
  std::optional<double> construction{};
  friend bool operator==(const PatriotBuildings&, const PatriotBuildings&) = default;
};
constexpr auto record_of(const PatriotBuildings*) {
  return rec::fields("PatriotBuildings", rec::field("armor", &PatriotBuildings::armor),
                     rec::field("production", &PatriotBuildings::production),
                     rec::field("construction", &PatriotBuildings::construction));
}

// Only `radius` is required, with default 0. Every other part is optional, so a spec can carry any
// subset of supply, rally, heal, building and other figures.
struct PatriotSpec {
  double radius = 0;
  std::optional<bool> supply{};
  std::optional<Rally> rally{};
  std::optional<Heal> heal{};
  std::optional<PatriotBuildings> buildings{};
  std::optional<double> assimilate{};
  std::optional<double> economy{};
  friend bool operator==(const PatriotSpec&, const PatriotSpec&) = default;
};
constexpr auto record_of(const PatriotSpec*) {
  return rec::fields("PatriotSpec",                               //
                     rec::field("radius", &PatriotSpec::radius),  //
                     rec::field("supply", &PatriotSpec::supply),  //
                     rec::field("rally", &PatriotSpec::rally),    //
                     rec::field("heal", &PatriotSpec::heal),      //
                     rec::field("buildings", &PatriotSpec::buildings),
                     rec::field("assimilate", &PatriotSpec::assimilate),
                     rec::field("economy", &PatriotSpec::economy));
}

// The unit definition. `line` and the optional `nation`, `replaces` and `trains` hold id texts.
// Numeric stats default to 0, except `age` and `pop`, which default to 1.
struct UnitDef {
  std::string id{};
  std::string name{};
  std::string line{};
  double age = 1;
  // Named `cls` because `class` is a keyword; the written key is also "cls".
  UnitClass cls = UnitClass::civilian;
  Domain domain = Domain::land;
  Cost cost{};
  double train_time = 0;
  double hp = 0;
  double attack = 0;
  double attack_rate = 0;
  double range = 0;
  double min_range = 0;
  double armor = 0;
  double speed = 0;
  double los = 0;
  // A default `Bonus` holds no multipliers, so its `factor` gives 1 against each of the 17 target
  // classes.
  Bonus bonus{};
  std::optional<CanTarget> can_target{};
  // Defaults to `none`. The building weapon record below defaults to `arrow` instead, so the two
  // defaults differ on purpose of their types and must not be merged.
  ProjectileKind projectile = ProjectileKind::none;
  double splash = 0;
  double pop = 1;
  double radius = 0;
  std::string model{};
  // The `can_*` flags are optional booleans, so each has three states: absent, false and true.
  std::optional<bool> can_build{};
  std::optional<bool> can_gather{};
  std::optional<bool> can_capture{};
  std::optional<std::string> nation{};
  std::optional<std::string> replaces{};
  std::string description{};
  std::optional<Aura> aura{};
  std::optional<PatriotSpec> patriot{};
  std::optional<double> fuel{};
  std::optional<double> air_range{};
  std::optional<bool> carrier{};
  std::optional<double> hangar{};
  std::optional<std::vector<std::string>> trains{};
  std::optional<bool> missile{};
  std::optional<bool> suicide{};
  std::optional<bool> stealth{};
  std::optional<Hide> hide{};
  std::optional<double> detect{};
  std::optional<double> craft{};
  // Absent and 10 are meant to be the same rate. The value 10 is held in `DEFAULT_CRAFT_RATE`.
  std::optional<double> craft_rate{};  // 10 when absent
  std::optional<std::vector<AbilityId>> abilities{};
  std::optional<bool> jammer{};
  std::optional<bool> smuggler{};
  std::optional<double> cargo{};

  // The rate that an absent `craft_rate` stands for. Keep it in step with the note on
  // `craft_rate`.
  static constexpr double DEFAULT_CRAFT_RATE = 10;

  nlohmann::json to_json() const;
  friend bool operator==(const UnitDef&, const UnitDef&) = default;
};

// Interface form: every field, an absent one as null, except `cargo`, left
// out when absent.
constexpr auto record_of(const UnitDef*) {
  // Key texts equal the member names. `omit_absent` on `cargo` alone is what keeps that one field
  // out of the written form when it is empty.
  return rec::fields(
      "UnitDef",  //
      rec::field("id", &UnitDef::id), rec::field("name", &UnitDef::name), rec::field("line", &UnitDef::line),
      rec::field("age", &UnitDef::age), rec::field("cls", &UnitDef::cls),
      rec::field("domain", &UnitDef::domain), rec::field("cost", &UnitDef::cost),
      rec::field("train_time", &UnitDef::train_time), rec::field("hp", &UnitDef::hp),
      rec::field("attack", &UnitDef::attack), rec::field("attack_rate", &UnitDef::attack_rate),
      rec::field("range", &UnitDef::range), rec::field("min_range", &UnitDef::min_range),
      rec::field("armor", &UnitDef::armor), rec::field("speed", &UnitDef::speed),
      rec::field("los", &UnitDef::los), rec::field("bonus", &UnitDef::bonus),
      rec::field("can_target", &UnitDef::can_target), rec::field("projectile", &UnitDef::projectile),
      rec::field("splash", &UnitDef::splash), rec::field("pop", &UnitDef::pop),
      rec::field("radius", &UnitDef::radius), rec::field("model", &UnitDef::model),
      rec::field("can_build", &UnitDef::can_build), rec::field("can_gather", &UnitDef::can_gather),
      rec::field("can_capture", &UnitDef::can_capture), rec::field("nation", &UnitDef::nation),
      rec::field("replaces", &UnitDef::replaces), rec::field("description", &UnitDef::description),
      rec::field("aura", &UnitDef::aura), rec::field("patriot", &UnitDef::patriot),
      rec::field("fuel", &UnitDef::fuel), rec::field("air_range", &UnitDef::air_range),
      rec::field("carrier", &UnitDef::carrier), rec::field("hangar", &UnitDef::hangar),
      rec::field("trains", &UnitDef::trains), rec::field("missile", &UnitDef::missile),
      rec::field("suicide", &UnitDef::suicide), rec::field("stealth", &UnitDef::stealth),
      rec::field("hide", &UnitDef::hide), rec::field("detect", &UnitDef::detect),
      rec::field("craft", &UnitDef::craft), rec::field("craft_rate", &UnitDef::craft_rate),
      rec::field("abilities", &UnitDef::abilities), rec::field("jammer", &UnitDef::jammer),
      rec::field("smuggler", &UnitDef::smuggler), rec::field("cargo", &UnitDef::cargo, rec::omit_absent));
}

// A unit line: the building that trains it and its `variants`, given as unit id texts in list
// order. All the flags are optional and absent by default.
struct UnitLine {
  std::string id{};
  std::string name{};
  std::string building{};
  std::vector<std::string> variants{};
  std::optional<double> retire_age{};
  std::optional<std::string> superseded_by{};
  // Underscore for the keyword again, written as "requires". Here it is a single optional id
  // rather than a list.
  std::optional<std::string> requires_{};
  std::optional<bool> age_evolves{};
  std::optional<bool> governed{};
  std::optional<bool> untrained{};
  std::optional<bool> godot{};

  nlohmann::json to_json() const;
  friend bool operator==(const UnitLine&, const UnitLine&) = default;
};

// Interface form: every field, `godot` left out when absent.
constexpr auto record_of(const UnitLine*) {
  // Every field is listed. Only `godot` carries `omit_absent`.
  return rec::fields("UnitLine",                                       //
                     rec::field("id", &UnitLine::id),                  //
                     rec::field("name", &UnitLine::name),              //
                     rec::field("building", &UnitLine::building),      //
                     rec::field("variants", &UnitLine::variants),      //
                     rec::field("retire_age", &UnitLine::retire_age),  //
                     rec::field("superseded_by", &UnitLine::superseded_by),
                     rec::field("requires", &UnitLine::requires_),       //
                     rec::field("age_evolves", &UnitLine::age_evolves),  //
                     rec::field("governed", &UnitLine::governed),        //
                     rec::field("untrained", &UnitLine::untrained),      //
                     rec::field("godot", &UnitLine::godot, rec::omit_absent));
}

// The weapon of a building, held by `BuildingDef::attack`. It shares its name, and its record name
// "BuildingAttack", with `effect::BuildingAttack`; the two are told apart only by namespace.
// Damage, rate and range default to 0.
struct BuildingAttack {
  double damage = 0;
  double rate = 0;
  double range = 0;
  ProjectileKind projectile = ProjectileKind::arrow;
  // An optional `Bonus`. When absent the building carries no per-class multipliers at all, which
  // is distinct from a present bonus with empty slots.
  std::optional<Bonus> bonus{};
  std::optional<bool> anti_air{};
  std::optional<double> splash{};
  friend bool operator==(const BuildingAttack&, const BuildingAttack&) = default;
};
constexpr auto record_of(const BuildingAttack*) {
  return rec::fields("BuildingAttack",                               //
                     rec::field("damage", &BuildingAttack::damage),  //
                     rec::field("rate", &BuildingAttack::rate),      //
                     rec::field("range", &BuildingAttack::range),    //
                     rec::field("projectile", &BuildingAttack::projectile),
                     rec::field("bonus", &BuildingAttack::bonus),        //
                     rec::field("anti_air", &BuildingAttack::anti_air),  //
                     rec::field("splash", &BuildingAttack::splash));
}

// The wonder part of a building. `effects` is a list of the same `Effect` kinds that technologies
// hold, and `extend_effects` gathers these lists. `spawns_line` is a line id text.
struct WonderInfo {
  double points = 0;
  std::vector<Effect> effects{};
  std::optional<std::string> spawns_line{};
  std::optional<double> spawn_interval{};
  friend bool operator==(const WonderInfo&, const WonderInfo&) = default;
};
// Key texts match the member names, and all four fields are listed.
constexpr auto record_of(const WonderInfo*) {
  return rec::fields("WonderInfo", rec::field("points", &WonderInfo::points),
                     rec::field("effects", &WonderInfo::effects),
                     rec::field("spawns_line", &WonderInfo::spawns_line),
                     rec::field("spawn_interval", &WonderInfo::spawn_interval));
}

// The building definition. `trains` and `researches` are id lists of lines or units and of
// technologies. `size` defaults to 1 and `placement` to `territory`.
struct BuildingDef {
  std::string id{};
  std::string name{};
  double age = 1;
  Cost cost{};
  // Stored as a plain number with default 0, apart from `cost`.
  double cost_growth = 0;
  double build_time = 0;
  double hp = 0;
  double armor = 0;
  double size = 1;
  double los = 0;
  std::string model{};
  Placement placement = Placement::territory;
  std::vector<std::string> trains{};
  std::vector<std::string> researches{};
  std::optional<double> workers{};
  // Here `Res` is the enum: this struct sits outside the `effect` and `res_or_all` namespaces, so
  // nothing hides that name.
  std::optional<Res> gathers{};
  std::optional<double> territory{};
  std::optional<BuildingAttack> attack{};
  std::optional<bool> walkable{};
  std::optional<double> per_city{};
  std::optional<double> limit{};
  // Present only on wonders; holds the points, effects and optional spawning of the wonder.
  std::optional<WonderInfo> wonder{};
  std::string description{};
  std::optional<bool> godot{};

  nlohmann::json to_json() const;
  friend bool operator==(const BuildingDef&, const BuildingDef&) = default;
};

// Interface form: every field, `godot` left out when absent.
constexpr auto record_of(const BuildingDef*) {
  // Every field is listed, and only `godot` carries `omit_absent`.
  return rec::fields(
      "BuildingDef",  //
      rec::field("id", &BuildingDef::id), rec::field("name", &BuildingDef::name),
      rec::field("age", &BuildingDef::age), rec::field("cost", &BuildingDef::cost),
      rec::field("cost_growth", &BuildingDef::cost_growth),
      rec::field("build_time", &BuildingDef::build_time), rec::field("hp", &BuildingDef::hp),
      rec::field("armor", &BuildingDef::armor), rec::field("size", &BuildingDef::size),
      rec::field("los", &BuildingDef::los), rec::field("model", &BuildingDef::model),
      rec::field("placement", &BuildingDef::placement), rec::field("trains", &BuildingDef::trains),
      rec::field("researches", &BuildingDef::researches), rec::field("workers", &BuildingDef::workers),
      rec::field("gathers", &BuildingDef::gathers), rec::field("territory", &BuildingDef::territory),
      rec::field("attack", &BuildingDef::attack), rec::field("walkable", &BuildingDef::walkable),
      rec::field("per_city", &BuildingDef::per_city), rec::field("limit", &BuildingDef::limit),
      rec::field("wonder", &BuildingDef::wonder), rec::field("description", &BuildingDef::description),
      rec::field("godot", &BuildingDef::godot, rec::omit_absent));
}

// ---------------------------------------------------------------------------
// JSON texts of a `Cost`: the present slots in slot order, no blanks; the
// empty bag is "{}"; NaN and infinite amounts are written as null.

// Plain form (scenario resources, commands kept in the saved state): amounts
// as the JSON writer writes a 64-bit float.
std::string to_json_text(const Cost& c);

// Wire form (commands sent to the game server): amounts as JavaScript's
// number text, so 10 is written 10 and 0.25 is written 0.25.
std::string to_wire_text(const Cost& c);

// ---------------------------------------------------------------------------
// JSON values for the interface scripts, from the declarations above (the
// record codec's `to_value`). Objects are sorted maps (keys in ascending
// byte order); every field is written, absent optional values as null,
// except `UnitDef::cargo` and `godot` of lines and buildings, which are left
// out when absent; NaN and infinite numbers become null.

template <NamedEnum E>
nlohmann::json to_json(E e);  // the name as a string
// `TargetClass` is written in the form noted beside its `newtype_of`: a unit class under "Unit",
// or "Building" for a building target.
nlohmann::json to_json(const TargetClass& t);
// A `Cost` has its own codec rules in types_base.hpp rather than a record's.
nlohmann::json to_json(const Cost& c);
nlohmann::json to_json(const UnitFilter& f);
// The 17 bonus slots are written in `TargetClass::idx` order, with buildings last.
nlohmann::json to_json(const Bonus& b);
// Uses the kind names from `res_or_all::variant_of`.
nlohmann::json to_json(const ResOrAll& r);
// Uses the 22 kind names from `effect::variant_of`, each wrapping that kind's `record_of` fields.
nlohmann::json to_json(const Effect& e);
nlohmann::json to_json(const Convert& c);
nlohmann::json to_json(const TechDef& t);
nlohmann::json to_json(const CanTarget& c);
nlohmann::json to_json(const Rally& r);
nlohmann::json to_json(const Heal& h);
nlohmann::json to_json(const PatriotBuildings& b);
nlohmann::json to_json(const PatriotSpec& p);
// The only overload among these where an absent field, `cargo`, may vanish from the output rather
// than be written as null.
nlohmann::json to_json(const UnitDef& u);
nlohmann::json to_json(const UnitLine& l);
nlohmann::json to_json(const BuildingAttack& a);
nlohmann::json to_json(const WonderInfo& w);
nlohmann::json to_json(const BuildingDef& b);

}  // namespace data::data::types
