#pragma once
// The light half of the definition vocabulary (types.hpp): the enumerations,
// target classes, cost bags, unit filters and damage bonuses that the
// simulation's records hold by value, and the names of the effect kinds and
// of the unit, line, building and technology records, declared but not
// defined. A header that holds these values, or refers to a definition by
// pointer or reference, includes this one; a file that reads a definition's
// fields includes types.hpp. The definition records' classes and the lists
// of effect variants they hold cost each including file about a second.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "data/src/util/fields.hpp"
#include "data/src/util/number_style.hpp"

namespace data::data::types {

// ---------------------------------------------------------------------------
// Enumerations

enum class Res : std::uint8_t { food, timber, metal, oil, wealth, knowledge };

enum class UnitClass : std::uint8_t {
  civilian,
  heavyInf,
  rangedInf,
  gunInf,
  lightCav,
  heavyCav,
  siege,
  armor,
  ship,
  lightShip,
  heavyShip,
  bombardShip,
  fireShip,
  submarine,
  air,
  support,
};

enum class Domain : std::uint8_t { land, sea, air };

enum class UnitStat : std::uint8_t { hp, attack, speed, los, range, armor, attackRate, fuel };

enum class TechCategory : std::uint8_t {
  military,
  civic,
  commerce,
  science,
  age,
  upgrade,
  economy,
  religion,
  government,
};

enum class AbilityId : std::uint8_t { counterintel, snipe, sabotage, bribe, informer };

enum class ProjectileKind : std::uint8_t {
  arrow,
  javelin,
  bullet,
  rock,
  shell,
  missile,
  bomb,
  none,
  torpedo,
  depthCharge,
  flame,
};

enum class Aura : std::uint8_t { general, supply, patriot };

enum class Hide : std::uint8_t { always, idle };

enum class HealWhere : std::uint8_t { own, friendly, any };

enum class Placement : std::uint8_t {
  territory,
  territoryOrNeutral,
  metalDeposit,
  oilDeposit,
  coast,
  nearForest,
  nearCity,
  city,
};

// Names in declaration order, with the type's own name (reader errors use
// it). The record codec derives every written and read form from these.
namespace rec = ::data::util::record;

constexpr auto enum_of(const Res*) {
  return rec::names("Res", {"food", "timber", "metal", "oil", "wealth", "knowledge"});
}
constexpr auto enum_of(const UnitClass*) {
  return rec::names("UnitClass", {"civilian", "heavyInf", "rangedInf", "gunInf", "lightCav", "heavyCav",
                                  "siege", "armor", "ship", "lightShip", "heavyShip", "bombardShip",
                                  "fireShip", "submarine", "air", "support"});
}
constexpr auto enum_of(const Domain*) { return rec::names("Domain", {"land", "sea", "air"}); }
constexpr auto enum_of(const UnitStat*) {
  return rec::names("UnitStat", {"hp", "attack", "speed", "los", "range", "armor", "attackRate", "fuel"});
}
constexpr auto enum_of(const TechCategory*) {
  return rec::names("TechCategory", {"military", "civic", "commerce", "science", "age", "upgrade", "economy",
                                     "religion", "government"});
}
constexpr auto enum_of(const AbilityId*) {
  return rec::names("AbilityId", {"counterintel", "snipe", "sabotage", "bribe", "informer"});
}
constexpr auto enum_of(const ProjectileKind*) {
  return rec::names("ProjectileKind", {"arrow", "javelin", "bullet", "rock", "shell", "missile", "bomb",
                                       "none", "torpedo", "depthCharge", "flame"});
}
constexpr auto enum_of(const Aura*) { return rec::names("Aura", {"general", "supply", "patriot"}); }
constexpr auto enum_of(const Hide*) { return rec::names("Hide", {"always", "idle"}); }
constexpr auto enum_of(const HealWhere*) { return rec::names("HealWhere", {"own", "friendly", "any"}); }
constexpr auto enum_of(const Placement*) {
  return rec::names("Placement", {"territory", "territoryOrNeutral", "metalDeposit", "oilDeposit", "coast",
                                  "nearForest", "nearCity", "city"});
}

template <class E>
concept NamedEnum = rec::DeclaredEnum<E>;

static_assert(sizeof(Res) == 1 && sizeof(UnitClass) == 1 && sizeof(Domain) == 1 && sizeof(UnitStat) == 1 &&
              sizeof(TechCategory) == 1 && sizeof(AbilityId) == 1);

template <NamedEnum E>
inline constexpr std::size_t enum_count = rec::enum_desc<E>.size;

template <NamedEnum E>
constexpr std::size_t idx(E e) {
  return static_cast<std::size_t>(e);
}

template <NamedEnum E>
constexpr std::string_view as_str(E e) {
  return rec::name_of(e);
}

// The whole text must equal one name; no case folding, no trimming.
template <NamedEnum E>
constexpr std::optional<E> parse_enum(std::string_view text) {
  return rec::parse_name<E>(text);
}

template <NamedEnum E>
constexpr std::optional<E> from_index(std::size_t i) {
  if (i >= enum_count<E>) return std::nullopt;
  return static_cast<E>(i);
}

constexpr std::optional<Res> parse_res(std::string_view text) { return parse_enum<Res>(text); }
constexpr std::optional<AbilityId> parse_ability_id(std::string_view text) {
  return parse_enum<AbilityId>(text);
}

// Every pass over "all resources" runs in slot order, food first.
inline constexpr std::array<Res, 6> ALL_RES{Res::food, Res::timber, Res::metal,
                                            Res::oil,  Res::wealth, Res::knowledge};

// ---------------------------------------------------------------------------
// Target classes: a unit class, or any building. 17 slots, buildings last.

namespace target_class {
struct Unit {
  UnitClass cls = UnitClass::civilian;
  friend constexpr bool operator==(const Unit&, const Unit&) = default;
};
struct Building {
  friend constexpr bool operator==(const Building&, const Building&) = default;
};
}  // namespace target_class

struct TargetClass {
  using Unit = target_class::Unit;
  using Building = target_class::Building;

  static constexpr std::size_t COUNT = 17;
  static constexpr std::size_t BUILDING_IDX = 16;

  std::variant<Unit, Building> kind{};

  static constexpr TargetClass unit(UnitClass c) { return TargetClass{Unit{c}}; }
  static constexpr TargetClass building() { return TargetClass{Building{}}; }

  // The 16 class names give `Unit`; "building" gives `Building`. Anything
  // else (also "Building", the engine-facing text) gives none.
  static constexpr std::optional<TargetClass> parse(std::string_view text) {
    if (auto c = parse_enum<UnitClass>(text)) return unit(*c);
    if (text == "building") return building();
    return std::nullopt;
  }

  constexpr std::size_t idx() const {
    if (const Unit* u = std::get_if<Unit>(&kind)) return types::idx(u->cls);
    return BUILDING_IDX;
  }

  friend constexpr bool operator==(const TargetClass&, const TargetClass&) = default;
};

// Interface form: {"Unit": "support"} or "Building".
namespace target_class {
constexpr auto newtype_of(const Unit*) { return rec::newtype(&Unit::cls); }
constexpr auto variant_of(const std::variant<Unit, Building>*) {
  return rec::kinds("TargetClass", {"Unit", "Building"});
}
}  // namespace target_class
constexpr auto newtype_of(const TargetClass*) { return rec::newtype(&TargetClass::kind); }

// ---------------------------------------------------------------------------
// Cost: six optional slots in `Res` order. Absent is not zero.

struct Cost {
  std::array<std::optional<double>, 6> slots{};

  static Cost of(Res r, double amount) {
    Cost c{};
    c.set(r, amount);
    return c;
  }
  std::optional<double> get(Res r) const { return slots[types::idx(r)]; }
  double at(Res r) const { return slots[types::idx(r)].value_or(0.0); }
  void set(Res r, double amount) { slots[types::idx(r)] = amount; }

  // Number of present slots.
  std::size_t present() const {
    std::size_t n = 0;
    for (const auto& s : slots) n += s.has_value();
    return n;
  }

  friend bool operator==(const Cost&, const Cost&) = default;
};

// ---------------------------------------------------------------------------
// Unit filters: every present part must select; an absent part imposes
// nothing; a present empty list selects nothing.

struct UnitFilter {
  std::optional<std::vector<UnitClass>> cls{};
  std::optional<std::vector<std::string>> line{};
  std::optional<Domain> domain{};
  std::optional<std::vector<std::string>> building{};

  // `line_building` is the `building` of the unit's line, looked up by the
  // caller in the unit line table.
  bool selects(UnitClass unit_cls, std::string_view unit_line, Domain unit_domain,
               std::string_view line_building) const;

  friend bool operator==(const UnitFilter&, const UnitFilter&) = default;
};

// Saved form: a map of exactly these four entries (an array of four when
// records are written without names); every part optional.
constexpr auto record_of(const UnitFilter*) {
  return rec::fields("UnitFilter",                               //
                     rec::field("cls", &UnitFilter::cls),        //
                     rec::field("line", &UnitFilter::line),      //
                     rec::field("domain", &UnitFilter::domain),  //
                     rec::field("building", &UnitFilter::building));
}

// ---------------------------------------------------------------------------
// Bonus: one optional damage multiplier per target class.

struct Bonus {
  std::array<std::optional<double>, TargetClass::COUNT> slots{};

  std::optional<double> get(const TargetClass& t) const { return slots[t.idx()]; }
  void set(const TargetClass& t, double mult) { slots[t.idx()] = mult; }
  // The damage factor against a target class: 1 where no multiplier is set.
  double factor(const TargetClass& t) const { return get(t).value_or(1.0); }

  friend bool operator==(const Bonus&, const Bonus&) = default;
};

// Interface form: the 17 slots as an array, absent ones null.
constexpr auto newtype_of(const Bonus*) { return rec::newtype(&Bonus::slots); }

// ---------------------------------------------------------------------------
// Declared here, defined in types.hpp.

// The kinds of `Effect`, in their fixed order (types.hpp).
namespace effect {
struct PopCap;
struct CityLimit;
struct CommerceCap;
struct GatherRate;
struct Territory;
struct Attrition;
struct UnitStat;
struct UnitCost;
struct BuildingCost;
struct ResearchCost;
struct TrainSpeed;
struct BuildSpeed;
struct BuildingHp;
struct BuildingAttack;
struct Taxes;
struct FarmsPerCity;
struct LootOnKill;
struct CaravanIncome;
struct RareResourceMult;
struct MetalToWealth;
struct Supply;
struct Income;
}  // namespace effect

using Effect = std::variant<effect::PopCap, effect::CityLimit, effect::CommerceCap, effect::GatherRate,
                            effect::Territory, effect::Attrition, effect::UnitStat, effect::UnitCost,
                            effect::BuildingCost, effect::ResearchCost, effect::TrainSpeed,
                            effect::BuildSpeed, effect::BuildingHp, effect::BuildingAttack, effect::Taxes,
                            effect::FarmsPerCity, effect::LootOnKill, effect::CaravanIncome,
                            effect::RareResourceMult, effect::MetalToWealth, effect::Supply, effect::Income>;

struct TechDef;
struct UnitDef;
struct UnitLine;
struct BuildingDef;

}  // namespace data::data::types

// The written and read forms of a `Cost` follow their own rules rather than
// those of a record: only present slots are written, in slot order; on
// reading, unknown resource names and null amounts are dropped and a name
// given twice keeps its last value.
namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack
namespace data::util::json {
class Cursor;
}  // namespace data::util::json

// Codecs compiled once, in types.cpp: the saved form of a unit filter, and
// the interface JSON of the definition records.
template <>
struct data::util::record::Codec<::data::data::types::UnitFilter> {
  using T = ::data::data::types::UnitFilter;
  static void write(msgpack::Writer& w, const T& v);
  static void read(msgpack::Reader& r, T& v);
  static nlohmann::json to_value(const T& v);
};
template <>
struct data::util::record::Codec<::data::data::types::Effect> {
  static nlohmann::json to_value(const ::data::data::types::Effect& v);
};
template <>
struct data::util::record::Codec<::data::data::types::TechDef> {
  static nlohmann::json to_value(const ::data::data::types::TechDef& v);
};
template <>
struct data::util::record::Codec<::data::data::types::UnitDef> {
  static nlohmann::json to_value(const ::data::data::types::UnitDef& v);
};
template <>
struct data::util::record::Codec<::data::data::types::UnitLine> {
  static nlohmann::json to_value(const ::data::data::types::UnitLine& v);
};
template <>
struct data::util::record::Codec<::data::data::types::BuildingDef> {
  static nlohmann::json to_value(const ::data::data::types::BuildingDef& v);
};

template <>
struct data::util::record::Codec<::data::data::types::Cost> {
  using Cost = ::data::data::types::Cost;
  static void write(msgpack::Writer& w, const Cost& c);
  static void read(msgpack::Reader& r, Cost& c);
  static void write_json(std::string& o, const Cost& c);
  // `to_wire_text` or `to_json_text`, by style.
  static void write_json(std::string& o, const Cost& c, NumberStyle style);
  static void read_json(json::Cursor& c, Cost& cost);
  static nlohmann::json to_value(const Cost& c);
};
