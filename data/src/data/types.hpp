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

#include "data/src/map/terrain.hpp"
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

// ---------------------------------------------------------------------------
// Effects

// The gathering rate of one resource, or of all six.
namespace res_or_all {
struct Res {
  types::Res res = types::Res::food;
  friend bool operator==(const Res&, const Res&) = default;
};
struct All {
  friend bool operator==(const All&, const All&) = default;
};
}  // namespace res_or_all
using ResOrAll = std::variant<res_or_all::Res, res_or_all::All>;

// The kinds of `Effect`, in their fixed order. Their names repeat those of
// other types of this module, hence the namespace.
namespace effect {

struct PopCap {
  double add = 0;
  friend bool operator==(const PopCap&, const PopCap&) = default;
};
struct CityLimit {
  double add = 0;
  friend bool operator==(const CityLimit&, const CityLimit&) = default;
};
struct CommerceCap {
  double add = 0;
  std::optional<types::Res> resource{};  // all six when absent
  friend bool operator==(const CommerceCap&, const CommerceCap&) = default;
};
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
struct UnitStat {
  UnitFilter filter{};
  types::UnitStat stat = types::UnitStat::hp;
  std::optional<double> mult{};  // 1 when absent
  std::optional<double> add{};   // 0 when absent
  friend bool operator==(const UnitStat&, const UnitStat&) = default;
};
struct UnitCost {
  UnitFilter filter{};
  double mult = 1;
  friend bool operator==(const UnitCost&, const UnitCost&) = default;
};
struct BuildingCost {
  std::optional<std::vector<std::string>> buildings{};  // all when absent
  double mult = 1;
  friend bool operator==(const BuildingCost&, const BuildingCost&) = default;
};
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
struct BuildingHp {
  std::optional<std::vector<std::string>> buildings{};  // all when absent
  double mult = 1;
  friend bool operator==(const BuildingHp&, const BuildingHp&) = default;
};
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
struct Supply {
  double radius = 0;
  double heal = 0;
  friend bool operator==(const Supply&, const Supply&) = default;
};
struct Income {
  types::Res resource = types::Res::food;
  double per_min = 0;
  friend bool operator==(const Income&, const Income&) = default;
};

}  // namespace effect

using Effect = std::variant<effect::PopCap, effect::CityLimit, effect::CommerceCap, effect::GatherRate,
                            effect::Territory, effect::Attrition, effect::UnitStat, effect::UnitCost,
                            effect::BuildingCost, effect::ResearchCost, effect::TrainSpeed,
                            effect::BuildSpeed, effect::BuildingHp, effect::BuildingAttack, effect::Taxes,
                            effect::FarmsPerCity, effect::LootOnKill, effect::CaravanIncome,
                            effect::RareResourceMult, effect::MetalToWealth, effect::Supply, effect::Income>;

// The variant name of an effect ("PopCap", ...), by its index.
inline constexpr std::array<std::string_view, 22> EFFECT_NAMES{
    "PopCap",           "CityLimit",      "CommerceCap",  "GatherRate",   "Territory",  "Attrition",
    "UnitStat",         "UnitCost",       "BuildingCost", "ResearchCost", "TrainSpeed", "BuildSpeed",
    "BuildingHp",       "BuildingAttack", "Taxes",        "FarmsPerCity", "LootOnKill", "CaravanIncome",
    "RareResourceMult", "MetalToWealth",  "Supply",       "Income"};
static_assert(std::variant_size_v<Effect> == EFFECT_NAMES.size());

inline std::string_view effect_name(const Effect& e) { return EFFECT_NAMES[e.index()]; }

// Appends copies of `more`, in order (collects the effects of a nation's
// wonders).
inline void extend_effects(std::vector<Effect>& into, const std::vector<Effect>& more) {
  into.insert(into.end(), more.begin(), more.end());
}

// ---------------------------------------------------------------------------
// Technologies

struct Convert {
  std::string from{};
  std::string to{};
  friend bool operator==(const Convert&, const Convert&) = default;
};

struct TechDef {
  std::string id{};
  std::string name{};
  TechCategory category = TechCategory::military;
  std::string building{};
  double age = 1;
  std::optional<std::vector<std::pair<map::terrain::MapType, double>>> age_on{};
  std::optional<double> level{};
  Cost cost{};
  double time = 0;
  std::vector<std::string> requires_{};
  std::vector<Effect> effects{};
  std::optional<std::string> line{};
  std::optional<std::string> to_variant{};
  std::optional<double> to_age{};
  std::optional<Convert> convert{};
  std::optional<std::vector<std::string>> requires_any{};
  std::optional<std::vector<std::string>> excludes{};
  std::optional<std::string> patriot{};
  std::optional<Cost> grant{};
  std::string description{};

  nlohmann::json to_json() const;
  friend bool operator==(const TechDef&, const TechDef&) = default;
};

// ---------------------------------------------------------------------------
// Units, lines and buildings

// What a unit may attack; absent on a unit means the ordinary rules.
namespace can_target {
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

struct Rally {
  double attack = 0;
  double armor = 0;
  std::optional<std::vector<std::string>> lines{};  // all units when absent
  friend bool operator==(const Rally&, const Rally&) = default;
};

struct Heal {
  double rate = 0;
  HealWhere where = HealWhere::own;
  friend bool operator==(const Heal&, const Heal&) = default;
};

struct PatriotBuildings {
  std::optional<double> armor{};
  std::optional<double> production{};
  std::optional<double> construction{};
  friend bool operator==(const PatriotBuildings&, const PatriotBuildings&) = default;
};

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

struct UnitDef {
  std::string id{};
  std::string name{};
  std::string line{};
  double age = 1;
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
  Bonus bonus{};
  std::optional<CanTarget> can_target{};
  ProjectileKind projectile = ProjectileKind::none;
  double splash = 0;
  double pop = 1;
  double radius = 0;
  std::string model{};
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
  std::optional<double> craft_rate{};  // 10 when absent
  std::optional<std::vector<AbilityId>> abilities{};
  std::optional<bool> jammer{};
  std::optional<bool> smuggler{};
  std::optional<double> cargo{};

  static constexpr double DEFAULT_CRAFT_RATE = 10;

  nlohmann::json to_json() const;
  friend bool operator==(const UnitDef&, const UnitDef&) = default;
};

struct UnitLine {
  std::string id{};
  std::string name{};
  std::string building{};
  std::vector<std::string> variants{};
  std::optional<double> retire_age{};
  std::optional<std::string> superseded_by{};
  std::optional<std::string> requires_{};
  std::optional<bool> age_evolves{};
  std::optional<bool> governed{};
  std::optional<bool> untrained{};
  std::optional<bool> godot{};

  nlohmann::json to_json() const;
  friend bool operator==(const UnitLine&, const UnitLine&) = default;
};

struct BuildingAttack {
  double damage = 0;
  double rate = 0;
  double range = 0;
  ProjectileKind projectile = ProjectileKind::arrow;
  std::optional<Bonus> bonus{};
  std::optional<bool> anti_air{};
  std::optional<double> splash{};
  friend bool operator==(const BuildingAttack&, const BuildingAttack&) = default;
};

struct WonderInfo {
  double points = 0;
  std::vector<Effect> effects{};
  std::optional<std::string> spawns_line{};
  std::optional<double> spawn_interval{};
  friend bool operator==(const WonderInfo&, const WonderInfo&) = default;
};

struct BuildingDef {
  std::string id{};
  std::string name{};
  double age = 1;
  Cost cost{};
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
  std::optional<Res> gathers{};
  std::optional<double> territory{};
  std::optional<BuildingAttack> attack{};
  std::optional<bool> walkable{};
  std::optional<double> per_city{};
  std::optional<double> limit{};
  std::optional<WonderInfo> wonder{};
  std::string description{};
  std::optional<bool> godot{};

  nlohmann::json to_json() const;
  friend bool operator==(const BuildingDef&, const BuildingDef&) = default;
};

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
// JSON values for the interface scripts. Objects are sorted maps (keys in
// ascending byte order); every field is written, absent optional values as
// null, except `UnitDef::cargo` and `godot` of lines and buildings, which are
// left out when absent; NaN and infinite numbers become null.

template <NamedEnum E>
nlohmann::json to_json(E e);  // the name as a string
nlohmann::json to_json(const TargetClass& t);
nlohmann::json to_json(const Cost& c);
nlohmann::json to_json(const UnitFilter& f);
nlohmann::json to_json(const Bonus& b);
nlohmann::json to_json(const ResOrAll& r);
nlohmann::json to_json(const Effect& e);
nlohmann::json to_json(const Convert& c);
nlohmann::json to_json(const TechDef& t);
nlohmann::json to_json(const CanTarget& c);
nlohmann::json to_json(const Rally& r);
nlohmann::json to_json(const Heal& h);
nlohmann::json to_json(const PatriotBuildings& b);
nlohmann::json to_json(const PatriotSpec& p);
nlohmann::json to_json(const UnitDef& u);
nlohmann::json to_json(const UnitLine& l);
nlohmann::json to_json(const BuildingAttack& a);
nlohmann::json to_json(const WonderInfo& w);
nlohmann::json to_json(const BuildingDef& b);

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

// Codecs compiled once, in types.cpp.
template <>
struct data::util::record::Codec<::data::data::types::UnitFilter> {
  using T = ::data::data::types::UnitFilter;
  static void write(msgpack::Writer& w, const T& v);
  static void read(msgpack::Reader& r, T& v);
  static nlohmann::json to_value(const T& v);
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
