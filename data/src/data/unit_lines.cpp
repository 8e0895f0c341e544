// The unit line table: the 35 standard lines and the two further lines, with
// every age variant. The content is written as eight small tables (identity,
// base statistics, bonuses, further line fields, variants, patriot effects,
// line descriptions, variant descriptions) that are joined by id into the
// line specs (`LineSpec`) when the table is first used. Derived statistics are
// not written here: `build_variant` computes them.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/data/dsl.hpp"
#include "data/src/data/table_rows.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"

namespace data::data::units {

namespace {

namespace dsl = ::data::data::dsl;
namespace rows = ::data::data::rows;
using rows::DescriptionRow;
using types::AbilityId;
using types::Aura;
using types::Hide;
using C = types::UnitClass;
using D = types::Domain;
using P = types::ProjectileKind;
using R = types::Res;
using W = types::HealWhere;

// ---------------------------------------------------------------------------
// Small writing aids for the rows.

using rows::cost;
using rows::food;
using rows::knowledge;
using rows::metal;
using rows::oil;
using rows::timber;
using rows::wealth;

// Every class name in this file goes through this conversion: bonus entries in the join and the
// lists in can_classes. It is the same function the unique-unit builder uses for its bonus
// changes, so both resolve names the same way.
types::TargetClass target(std::string_view name) { return dsl::target_class(name); }

// These three helpers wrap a single tag of CanTarget. further_rows gives Air to "aa", Ground to
// "siege" and "bomber", and Any to "fighter".
types::CanTarget can_air() { return types::can_target::Air{}; }
types::CanTarget can_ground() { return types::can_target::Ground{}; }
types::CanTarget can_any() { return types::can_target::Any{}; }
// Converts each name in the given order and keeps duplicates, since it only push_backs. The
// submarine row passes six names and gets a Classes value with six target classes.
types::CanTarget can_classes(std::initializer_list<std::string_view> names) {
  types::can_target::Classes classes;
  for (std::string_view n : names) classes.classes.push_back(target(n));
  return classes;
}

using dsl::strs;

// ---------------------------------------------------------------------------
// Row types, one per table.

struct IdentityRow {
  // Line id, the key that every other line table joins on. A repeated id here stops the build with
  // util::fatal.
  std::string_view id{};
  std::string_view name{};
  // Copied into LineSpec::building as written. This file does not check it against any list of
  // buildings.
  std::string_view building{};
  C cls;
  D domain;
  // The join sets spec.unscaled only when this is true. A false cell leaves LineSpec's own default
  // in place.
  bool unscaled{};
  // The line's model key. A variant can name its own model through VariantSpec's .model, as
  // Explorer does with "explorer".
  std::string_view model{};
};

// The "other" column of the base statistics.
struct OtherStats {
  // Only the siege line writes it (2). Lines with an empty cell get an empty optional in
  // LineSpec::min_range.
  std::optional<double> min_range{};
  // Written for siege (1.2), bombship (1.2), battleship (1.6), fireship (2.2) and bomber (1.5). It
  // is empty for every other line.
  std::optional<double> splash{};
};

// `{}` in an optional column marks an empty cell.
struct StatsRow {
  std::string_view id{};
  // Built with rows::cost. cost({}) gives an empty list, as for raft, scout_boat, rebel and
  // patriot.
  types::Cost cost{};
  double hp{};
  double attack{};
  double attack_rate{};
  double range{};
  double armor{};
  double speed{};
  double los{};
  // Seconds or ticks are not stated here. The value is copied as is, and raft and scout_boat are
  // written with 0.
  double train_time{};
  // P::none is written for lines without a projectile, including the melee and non-combat ones.
  P projectile;
  // Left empty for citizen, merchant, scholar, spear, rifle, mgun, at and bow. The empty optional
  // is copied into LineSpec::radius unchanged.
  std::optional<double> radius{};
  OtherStats other{};
};

// The target is a class name resolved through target() during the join. The factor is passed to
// Bonus::set unchanged. For example, spear's {"lightCav", 2.5} becomes set(lightCav, 2.5).
struct BonusEntry {
  std::string_view target{};
  double factor{};
};

// At most one row per line, which check_keys enforces. A line without a row leaves spec.bonus as
// LineSpec builds it.
struct BonusRow {
  std::string_view id{};
  // Entries are applied in order through Bonus::set on the same spec.bonus.
  std::vector<BonusEntry> bonus{};
};

// Further line fields; a field not written is absent.
struct FurtherRow {
  std::string_view id{};
  std::optional<bool> can_build{};
  std::optional<bool> can_gather{};
  std::optional<bool> can_capture{};
  // Either a single tag from can_air, can_ground or can_any, or a class list from can_classes.
  std::optional<types::CanTarget> can_target{};
  std::optional<bool> suicide{};
  std::optional<bool> stealth{};
  // Only the carrier writes it: 7, the same number its line description gives.
  std::optional<double> hangar{};
  // Strings produced by dsl::strs. The carrier lists the line ids "fighter" and "bomber". This
  // file does not check them against the identity table.
  std::optional<std::vector<std::string>> trains{};
  std::optional<bool> smuggler{};
  std::optional<bool> missile{};
  // Written true for supply, prisoner_transport and watchman.
  std::optional<bool> age_evolves{};
  std::optional<bool> governed{};
  std::optional<bool> untrained{};
  // Decides which list the finished spec goes to. Only prisoner_transport and watchman set it, so
  // they appear in GODOT_LINE_SPECS and not in LINE_SPECS.
  std::optional<bool> godot{};
  std::optional<Aura> aura{};
  // Hide::always is written for spy and smuggler. Some variants set Hide::idle themselves through
  // VariantSpec.
  std::optional<Hide> hide{};
  // Written for scout (6), spy (8) and watchman (9). Several variants raise it on their own rows.
  std::optional<double> detect{};
  std::optional<double> craft{};
  std::optional<double> craft_rate{};
  std::optional<std::vector<AbilityId>> abilities{};
  // A string key that the join copies as written: "science_2" for spy and "nuclear_weapons" for
  // nuke. The name ends in an underscore and is used that way in LineSpec too.
  std::optional<std::string_view> requires_{};
  // Every row here that writes retire_age also writes superseded_by. For example, spear has 5 with
  // "rifle", and warship has 7 with "battleship".
  std::optional<double> retire_age{};
  std::optional<std::string_view> superseded_by{};
};

// Keyed by a member named line, not id, so neither find_row nor check_keys fits it.
// build_all_line_specs checks these rows and finds them with its own loops.
struct VariantsRow {
  std::string_view line{};
  // Kept in list order. Each entry's designated initializers set only the fields written. The rest
  // keep VariantSpec's defaults.
  std::vector<VariantSpec> variants{};
};

// Keyed by variant id and checked against variant ids, not line ids. All six rows name variants of
// the patriot line.
struct PatriotRow {
  std::string_view id{};  // variant id
  // Copied whole into the VariantSpec whose id matches, replacing whatever that variant held
  // before.
  types::PatriotSpec patriot{};
};

// ---------------------------------------------------------------------------
// Identity of the lines, in list order.

std::vector<IdentityRow> identity_rows() {
  // clang-format off
  return {
    {"citizen",            "Citizen",            "city",          C::civilian,    D::land, true,  "citizen"},
    {"scout",              "Scout",              "city",          C::lightCav,    D::land, true,  "scout"},
    {"merchant",           "Merchant",           "market",        C::civilian,    D::land, true,  "merchant"},
    {"caravan",            "Caravan",            "market",        C::civilian,    D::land, true,  "caravan"},
    {"scholar",            "Scholar",            "university",    C::civilian,    D::land, true,  "scholar"},
    {"fishing_boat",       "Fishing Boat",       "dock",          C::civilian,    D::sea,  true,  "fishingBoat"},
    {"spear",              "Heavy Infantry",     "barracks",      C::heavyInf,    D::land, false, "spear"},
    {"rifle",              "Gunpowder Infantry", "barracks",      C::gunInf,      D::land, false, "musket"},
    {"mgun",               "Machine Gunner",     "barracks",      C::gunInf,      D::land, false, "mgun"},
    {"at",                 "Anti-Tank Infantry", "barracks",      C::gunInf,      D::land, false, "bazooka"},
    {"bow",                "Foot Archer",        "archery",       C::rangedInf,   D::land, false, "bow"},
    {"lightCav",           "Light Cavalry",      "stable",        C::lightCav,    D::land, false, "lightCav"},
    {"heavyCav",           "Heavy Cavalry",      "stable",        C::heavyCav,    D::land, false, "heavyCav"},
    {"siege",              "Siege & Artillery",  "siege_factory", C::siege,       D::land, false, "catapult"},
    {"aa",                 "Anti-Aircraft",      "siege_factory", C::siege,       D::land, false, "aaGun"},
    {"tank",               "Armor",              "factory",       C::armor,       D::land, false, "tank"},
    {"warship",            "Heavy Ship",         "dock",          C::heavyShip,   D::sea,  false, "trireme"},
    {"lightship",          "Light Ship",         "dock",          C::lightShip,   D::sea,  false, "bark"},
    {"bombship",           "Bombard Ship",       "dock",          C::bombardShip, D::sea,  false, "bombKetch"},
    {"battleship",         "Battleship",         "dock",          C::bombardShip, D::sea,  false, "dreadnought"},
    {"fireship",           "Fire Ship",          "dock",          C::fireShip,    D::sea,  false, "fireRaft"},
    {"submarine",          "Submarine",          "dock",          C::submarine,   D::sea,  false, "submarine"},
    {"fighter",            "Fighter",            "airport",       C::air,         D::air,  false, "fighter"},
    {"bomber",             "Bomber",             "airport",       C::air,         D::air,  false, "bomber"},
    {"carrier",            "Aircraft Carrier",   "dock",          C::ship,        D::sea,  false, "carrier"},
    {"raft",               "Transport",          "dock",          C::lightShip,   D::sea,  true,  "raft"},
    {"scout_boat",         "Scout Boat",         "dock",          C::lightShip,   D::sea,  true,  "scoutBoat"},
    {"spy",                "Spy",                "fort",          C::support,     D::land, true,  "spy"},
    {"smuggler",           "Arms Smuggler",      "fort",          C::support,     D::land, true,  "smuggler"},
    {"general",            "General",            "fort",          C::support,     D::land, true,  "general"},
    {"supply",             "Supply Wagon",       "fort",          C::support,     D::land, true,  "supplyWagon"},
    {"rebel",              "Rebel leader",       "rebel",         C::support,     D::land, true,  "agitator"},
    {"patriot",            "Patriot",            "senate",        C::support,     D::land, true,  "senator"},
    {"missile",            "Missile",            "missile_silo",  C::siege,       D::land, true,  "v2Rocket"},
    {"nuke",               "Nuclear Missile",    "missile_silo",  C::siege,       D::land, true,  "nuclearMissile"},
    {"prisoner_transport", "Prisoner Transport", "fort",          C::civilian,    D::land, true,  "prisonCart"},
    {"watchman",           "Watchman",           "rebel_hq",      C::support,     D::land, true,  "watchman"},
  };
  // clang-format on
}

// ---------------------------------------------------------------------------
// Base statistics at age 1.
//   id, cost, hp, attack, attack_rate, range, armor, speed, los, train_time,
//   projectile, radius, other

std::vector<StatsRow> stats_rows() {
  // clang-format off
  return {
    {"citizen",            cost({{food, 50}}),                                                60,  3,   1.5, 1,   0,    1.9,  6,  10, P::none,    {},   {}},
    {"scout",              cost({{food, 60}}),                                                80,  4,   1.5, 1,   0.05, 3.4,  14, 12, P::none,    0.45, {}},
    {"merchant",           cost({{food, 40}, {timber, 40}}),                                  60,  0,   2,   1,   0,    2,    6,  12, P::none,    {},   {}},
    {"caravan",            cost({{food, 60}, {timber, 60}}),                                  160, 0,   2,   1,   0.1,  1.7,  6,  15, P::none,    0.6,  {}},
    {"scholar",            cost({{food, 50}, {wealth, 25}}),                                  50,  0,   2,   1,   0,    1.8,  6,  12, P::none,    {},   {}},
    {"fishing_boat",       cost({{timber, 60}}),                                              150, 0,   2,   1,   0.1,  2.6,  7,  12, P::none,    0.7,  {}},
    {"spear",              cost({{food, 45}, {timber, 25}}),                                  100, 8,   1.5, 1,   0.2,  1.75, 7,  14, P::none,    {},   {}},
    {"rifle",              cost({{food, 45}, {metal, 30}}),                                   80,  9,   1.8, 5,   0.1,  1.6,  8,  15, P::bullet,  {},   {}},
    {"mgun",               cost({{food, 45}, {metal, 45}}),                                   70,  4.2, 0.5, 5.5, 0.05, 1.4,  8,  16, P::bullet,  {},   {}},
    {"at",                 cost({{food, 40}, {metal, 50}}),                                   70,  12,  2.8, 5,   0.05, 1.45, 8,  16, P::missile, {},   {}},
    {"bow",                cost({{food, 35}, {timber, 35}}),                                  60,  7,   1.8, 6,   0,    1.7,  8,  13, P::arrow,   {},   {}},
    {"lightCav",           cost({{food, 55}, {metal, 25}}),                                   110, 7,   1.4, 1,   0.1,  3.2,  9,  15, P::none,    0.5,  {}},
    {"heavyCav",           cost({{food, 70}, {metal, 45}}),                                   150, 11,  1.8, 1,   0.25, 2.6,  8,  18, P::none,    0.55, {}},
    {"siege",              cost({{timber, 90}, {metal, 60}}),                                 80,  30,  5,   10,  0.1,  1.1,  10, 25, P::rock,    0.6,  {.min_range = 2, .splash = 1.2}},
    {"aa",                 cost({{metal, 60}, {oil, 30}}),                                    90,  16,  1.2, 8,   0.15, 1.6,  10, 20, P::shell,   0.6,  {}},
    {"tank",               cost({{metal, 80}, {oil, 50}}),                                    150, 12,  2,   5,   0.45, 2.6,  9,  25, P::shell,   0.65, {}},
    {"warship",            cost({{timber, 90}, {wealth, 30}}),                                180, 10,  2,   6,   0.2,  2.6,  10, 22, P::arrow,   0.9,  {}},
    {"lightship",          cost({{timber, 60}, {wealth, 20}}),                                120, 8,   1.6, 5,   0.1,  3.5,  11, 16, P::arrow,   0.7,  {}},
    {"bombship",           cost({{timber, 70}, {metal, 25}}),                                 100, 12,  3.5, 8,   0.1,  1.9,  9,  26, P::shell,   0.9,  {.splash = 1.2}},
    {"battleship",         cost({{metal, 130}, {oil, 40}}),                                   280, 18,  3,   11,  0.35, 2.2,  12, 36, P::shell,   1.3,  {.splash = 1.6}},
    {"fireship",           cost({{timber, 40}}),                                              50,  70,  1,   1,   0,    3.2,  8,  12, P::none,    0.6,  {.splash = 2.2}},
    {"submarine",          cost({{metal, 80}, {oil, 30}}),                                    110, 24,  3,   5,   0.1,  2.6,  8,  24, P::shell,   0.8,  {}},
    {"fighter",            cost({{metal, 70}, {oil, 70}}),                                    100, 12,  1,   4,   0.1,  8,    12, 25, P::bullet,  0.5,  {}},
    {"bomber",             cost({{metal, 90}, {oil, 90}}),                                    140, 45,  6,   1.5, 0.1,  6,    10, 30, P::bomb,    0.6,  {.splash = 1.5}},
    {"carrier",            cost({{metal, 220}, {oil, 120}}),                                  260, 0,   2,   1,   0.3,  2.2,  12, 45, P::none,    1.1,  {}},
    {"raft",               cost({}),                                                          45,  0,   2,   1,   0,    2,    7,  0,  P::none,    0.55, {}},
    {"scout_boat",         cost({}),                                                          80,  0,   2,   1,   0.05, 3,    12, 0,  P::none,    0.5,  {}},
    {"spy",                cost({{metal, 50}, {wealth, 50}}),                                 15,  0,   2,   1,   0,    2,    8,  15, P::none,    0.35, {}},
    {"smuggler",           cost({{food, 40}, {metal, 60}, {wealth, 40}}),                     60,  0,   2,   1,   0.05, 2.2,  7,  20, P::none,    0.5,  {}},
    {"general",            cost({{food, 100}, {wealth, 100}}),                                200, 0,   2,   1,   0.2,  2.4,  12, 20, P::none,    0.45, {}},
    {"supply",             cost({{food, 80}, {timber, 60}}),                                  180, 0,   2,   1,   0.1,  1.9,  8,  18, P::none,    0.55, {}},
    {"rebel",              cost({}),                                                          120, 4,   1.5, 1,   0.05, 2.2,  9,  30, P::none,    0.45, {}},
    {"patriot",            cost({}),                                                          300, 0,   2,   1,   0.25, 2.6,  12, 30, P::none,    0.5,  {}},
    {"missile",            cost({{metal, 150}, {oil, 150}, {wealth, 100}}),                   1,   0,   1,   1,   0,    1,    1,  30, P::none,    0.4,  {}},
    {"nuke",               cost({{metal, 400}, {oil, 500}, {wealth, 300}, {knowledge, 400}}), 1, 0, 1,  1,   0,    1,    1,  60, P::none,    0.4,  {}},
    {"prisoner_transport", cost({{timber, 60}, {wealth, 30}}),                                160, 0,   2,   1,   0.1,  1.6,  6,  15, P::none,    0.6,  {}},
    {"watchman",           cost({{food, 50}, {timber, 20}}),                                  70,  0,   2,   1,   0,    2,    12, 15, P::none,    0.35, {}},
  };
  // clang-format on
}

// ---------------------------------------------------------------------------
// Attack bonuses (lines not listed have an empty bonus).

std::vector<BonusRow> bonus_rows() {
  // clang-format off
  return {
    {"citizen",    {{"building", 0.3}}},
    {"scout",      {{"building", 0.2}}},
    {"spear",      {{"lightCav", 2.5}, {"heavyCav", 2.5}, {"building", 0.5}}},
    {"rifle",      {{"heavyInf", 1.3}, {"lightCav", 1.25}, {"heavyCav", 1.25}, {"building", 0.5}}},
    {"mgun",       {{"heavyInf", 1.6}, {"rangedInf", 1.6}, {"gunInf", 1.6}, {"lightCav", 1.2}, {"heavyCav", 1.2}, {"armor", 0.25}, {"building", 0.3}}},
    {"at",         {{"heavyInf", 0.6}, {"rangedInf", 0.6}, {"gunInf", 0.6}, {"siege", 1.5}, {"armor", 3.5}, {"ship", 1.5}, {"building", 0.8}}},
    {"bow",        {{"heavyInf", 1.75}, {"building", 0.35}}},
    {"lightCav",   {{"civilian", 1.5}, {"rangedInf", 2}, {"gunInf", 1.3}, {"siege", 2.5}, {"building", 0.3}}},
    {"heavyCav",   {{"civilian", 1.3}, {"heavyInf", 0.6}, {"rangedInf", 1.5}, {"gunInf", 1.3}, {"building", 0.4}}},
    {"siege",      {{"civilian", 0.6}, {"heavyInf", 0.6}, {"rangedInf", 0.6}, {"gunInf", 0.6}, {"lightCav", 0.5}, {"heavyCav", 0.5}, {"siege", 1.2}, {"armor", 0.8}, {"ship", 1.5}, {"building", 3}}},
    {"aa",         {{"air", 1}}},
    {"tank",       {{"heavyInf", 1.4}, {"rangedInf", 1.3}, {"gunInf", 1.3}, {"lightCav", 1.2}, {"heavyCav", 1.2}, {"siege", 1.3}, {"building", 1.2}}},
    {"warship",    {{"ship", 1.2}, {"lightShip", 1.4}, {"bombardShip", 1.3}, {"building", 1.3}}},
    {"lightship",  {{"ship", 0.9}, {"fireShip", 2.2}, {"submarine", 2.2}, {"building", 0.6}}},
    {"bombship",   {{"ship", 0.7}, {"building", 3.2}}},
    {"battleship", {{"ship", 1.4}, {"building", 2.5}}},
    {"fireship",   {{"ship", 2}, {"heavyShip", 3}, {"bombardShip", 2.5}, {"building", 1.5}}},
    {"submarine",  {{"ship", 1.7}, {"lightShip", 0.8}, {"heavyShip", 2.2}, {"bombardShip", 1.6}}},
    {"fighter",    {{"civilian", 0.6}, {"heavyInf", 0.6}, {"rangedInf", 0.6}, {"gunInf", 0.6}, {"lightCav", 0.6}, {"heavyCav", 0.6}, {"siege", 0.6}, {"armor", 0.4}, {"ship", 0.5}, {"air", 2.5}, {"building", 0.3}}},
    {"bomber",     {{"building", 2.5}}},
  };
  // clang-format on
}

// ---------------------------------------------------------------------------
// Further line fields (lines not listed have none of them).

std::vector<FurtherRow> further_rows() {
  // clang-format off
  return {
    {.id = "citizen",            .can_build = true, .can_gather = true},
    {.id = "scout",              .detect = 6, .craft = 500, .craft_rate = 5, .abilities = std::vector{AbilityId::counterintel}},
    {.id = "fishing_boat",       .can_gather = true},
    {.id = "spear",              .can_capture = true, .retire_age = 5, .superseded_by = "rifle"},
    {.id = "rifle",              .can_capture = true},
    {.id = "mgun",               .can_capture = true},
    {.id = "at",                 .can_capture = true},
    {.id = "bow",                .can_capture = true},
    {.id = "lightCav",           .can_capture = true, .retire_age = 6, .superseded_by = "tank"},
    {.id = "heavyCav",           .can_capture = true, .retire_age = 6, .superseded_by = "tank"},
    {.id = "siege",              .can_target = can_ground()},
    {.id = "aa",                 .can_target = can_air()},
    {.id = "tank",               .can_capture = true},
    {.id = "warship",            .retire_age = 7, .superseded_by = "battleship"},
    {.id = "bombship",           .retire_age = 6, .superseded_by = "battleship"},
    {.id = "fireship",           .suicide = true, .retire_age = 6, .superseded_by = "submarine"},
    {.id = "submarine",          .can_target = can_classes({"ship", "lightShip", "heavyShip", "bombardShip", "fireShip", "submarine"}), .stealth = true},
    {.id = "fighter",            .can_target = can_any()},
    {.id = "bomber",             .can_target = can_ground()},
    {.id = "carrier",            .hangar = 7, .trains = strs({"fighter", "bomber"})},
    {.id = "spy",                .hide = Hide::always, .detect = 8, .craft = 1000, .craft_rate = 10, .abilities = std::vector{AbilityId::counterintel, AbilityId::bribe, AbilityId::informer}, .requires_ = "science_2"},
    {.id = "smuggler",           .smuggler = true, .hide = Hide::always},
    {.id = "general",            .aura = Aura::general},
    {.id = "supply",             .age_evolves = true, .aura = Aura::supply},
    {.id = "rebel",              .untrained = true},
    {.id = "patriot",            .governed = true, .aura = Aura::patriot},
    {.id = "missile",            .missile = true},
    {.id = "nuke",               .missile = true, .requires_ = "nuclear_weapons"},
    {.id = "prisoner_transport", .age_evolves = true, .godot = true},
    {.id = "watchman",           .age_evolves = true, .godot = true, .detect = 9},
  };
  // clang-format on
}

// ---------------------------------------------------------------------------
// Variants, in list order within each line.

std::vector<VariantsRow> variant_rows() {
  using A = AbilityId;
  // Built once per call. Commando, Special Forces and Elite Special Forces each copy this list
  // into their .abilities, so changing it changes all three.
  const std::vector<A> snipe_sabotage{A::counterintel, A::snipe, A::sabotage};
  // clang-format off
  return {
    {"citizen", {
      {.id = "citizen", .name = "Citizen", .age = 1},
    }},
    {"scout", {
      {.id = "scout", .name = "Scout", .age = 1},
      {.id = "explorer", .name = "Explorer", .age = 3, .model = "explorer", .hp = 100, .speed = 3.5, .los = 16, .hide = Hide::idle, .detect = 7, .craft = 1000, .craft_rate = 10},
      {.id = "commando", .name = "Commando", .age = 6, .model = "commando", .hp = 120, .speed = 3.6, .los = 18, .hide = Hide::idle, .detect = 8, .craft = 1000, .craft_rate = 10, .abilities = snipe_sabotage},
      {.id = "special_forces", .name = "Special Forces", .age = 7, .model = "specialForces", .hp = 140, .speed = 3.7, .los = 20, .hide = Hide::idle, .detect = 9, .craft = 1500, .craft_rate = 12, .abilities = snipe_sabotage, .jammer = true},
      {.id = "elite_special_forces", .name = "Elite Special Forces", .age = 8, .model = "eliteSpecialForces", .hp = 160, .speed = 3.8, .los = 22, .hide = Hide::idle, .detect = 10, .craft = 2000, .craft_rate = 15, .abilities = snipe_sabotage, .jammer = true},
    }},
    {"merchant", {
      {.id = "merchant", .name = "Merchant", .age = 1},
    }},
    {"caravan", {
      {.id = "caravan", .name = "Caravan", .age = 1},
      {.id = "ox_cart", .name = "Ox Cart", .age = 2, .model = "oxCart", .hp = 180},
      {.id = "merchant_wagon", .name = "Merchant Wagon", .age = 3, .model = "merchantWagon", .hp = 200, .armor = 0.12},
      {.id = "conestoga", .name = "Conestoga Wagon", .age = 4, .model = "conestoga", .hp = 220, .armor = 0.14},
      {.id = "freight_coach", .name = "Freight Coach", .age = 5, .model = "freightCoach", .hp = 240, .armor = 0.16},
      {.id = "motor_lorry", .name = "Motor Lorry", .age = 6, .model = "motorLorry", .cost = cost({{timber, 60}, {metal, 60}}),       .hp = 300, .armor = 0.2, .speed = 2.4},
      {.id = "cargo_truck", .name = "Cargo Truck", .age = 7, .model = "cargoTruck", .cost = cost({{timber, 60}, {metal, 60}}),       .hp = 340, .armor = 0.22, .speed = 2.6},
      {.id = "freight_truck", .name = "Freight Truck", .age = 8, .model = "freightTruck", .cost = cost({{timber, 60}, {metal, 60}}), .hp = 380, .armor = 0.25, .speed = 2.8},
    }},
    {"scholar", {
      {.id = "scholar", .name = "Scholar", .age = 2},
    }},
    {"fishing_boat", {
      {.id = "fishing_boat", .name = "Fishing Boat", .age = 1},
    }},
    {"spear", {
      {.id = "hoplite", .name = "Hoplite", .age = 1},
      {.id = "phalanx", .name = "Phalanx", .age = 2},
      {.id = "pikeman", .name = "Pikeman", .age = 3},
      {.id = "elite_pikeman", .name = "Elite Pikeman", .age = 4},
    }},
    {"rifle", {
      {.id = "arquebusier", .name = "Arquebusier", .age = 4},
      {.id = "musketeer", .name = "Musketeer", .age = 5},
      {.id = "rifleman", .name = "Rifleman", .age = 6, .model = "rifle", .range = 6},
      {.id = "infantry", .name = "Infantry", .age = 7, .model = "rifle", .range = 6},
      {.id = "mech_infantry", .name = "Mechanized Infantry", .age = 8, .model = "rifle", .range = 6.5, .speed = 2.3},
    }},
    {"mgun", {
      {.id = "machine_gunner", .name = "Machine Gunner", .age = 6},
      {.id = "heavy_machine_gunner", .name = "Heavy Machine Gunner", .age = 7},
      {.id = "assault_gunner", .name = "Assault Gunner", .age = 8},
    }},
    {"at", {
      {.id = "at_rifle", .name = "Anti-Tank Rifle", .age = 6, .projectile = P::bullet},
      {.id = "bazooka", .name = "Bazooka", .age = 7},
      {.id = "at_missile", .name = "AT Missile Team", .age = 8},
    }},
    {"bow", {
      {.id = "bowman", .name = "Bowman", .age = 1},
      {.id = "archer", .name = "Archer", .age = 2},
      {.id = "crossbowman", .name = "Crossbowman", .age = 3},
      {.id = "arbalest", .name = "Arbalest", .age = 4},
      {.id = "skirmisher", .name = "Skirmisher", .age = 5, .model = "musket", .cost = cost({{food, 35}, {metal, 35}}),    .projectile = P::bullet},
      {.id = "sharpshooter", .name = "Sharpshooter", .age = 6, .model = "rifle", .cost = cost({{food, 35}, {metal, 35}}), .range = 7, .projectile = P::bullet},
      {.id = "marksman", .name = "Marksman", .age = 7, .model = "rifle", .cost = cost({{food, 35}, {metal, 35}}),         .range = 7, .projectile = P::bullet},
      {.id = "sniper", .name = "Sniper Team", .age = 8, .model = "rifle", .cost = cost({{food, 35}, {metal, 35}}),        .range = 8, .projectile = P::bullet},
    }},
    {"lightCav", {
      {.id = "horse_raider", .name = "Horse Raider", .age = 1},
      {.id = "light_cavalry", .name = "Light Cavalry", .age = 2},
      {.id = "hobilar", .name = "Hobilar", .age = 3},
      {.id = "hussar", .name = "Hussar", .age = 4},
      {.id = "lancer", .name = "Lancer", .age = 5},
    }},
    {"heavyCav", {
      {.id = "cataphract", .name = "Cataphract", .age = 2},
      {.id = "knight", .name = "Knight", .age = 3},
      {.id = "cuirassier", .name = "Cuirassier", .age = 4},
      {.id = "carabinier", .name = "Carabinier", .age = 5},
    }},
    {"siege", {
      {.id = "catapult", .name = "Catapult", .age = 2},
      {.id = "trebuchet", .name = "Trebuchet", .age = 3, .range = 12},
      {.id = "bombard", .name = "Bombard", .age = 4, .model = "cannon", .projectile = P::shell},
      {.id = "cannon", .name = "Cannon", .age = 5, .model = "cannon", .range = 11, .projectile = P::shell},
      {.id = "field_gun", .name = "Field Gun", .age = 6, .model = "artillery", .range = 12, .projectile = P::shell},
      {.id = "artillery", .name = "Artillery", .age = 7, .model = "artillery", .range = 14, .projectile = P::shell},
      {.id = "rocket_artillery", .name = "Rocket Artillery", .age = 8, .model = "rocketArtillery", .range = 15, .speed = 2.2, .projectile = P::missile},
    }},
    {"aa", {
      {.id = "aa_gun", .name = "AA Gun", .age = 7},
      {.id = "sam", .name = "SAM Launcher", .age = 8, .range = 10, .projectile = P::missile},
    }},
    {"tank", {
      {.id = "armored_car", .name = "Armored Car", .age = 6, .model = "armoredCar", .range = 4.5, .speed = 3.2},
      {.id = "tank", .name = "Tank", .age = 7},
      {.id = "mbt", .name = "Main Battle Tank", .age = 8, .range = 6},
    }},
    {"warship", {
      {.id = "trireme", .name = "Trireme", .age = 1},
      {.id = "galley", .name = "Galley", .age = 2, .model = "galley"},
      {.id = "carrack", .name = "Carrack", .age = 3, .model = "carrack"},
      {.id = "frigate", .name = "Frigate", .age = 4, .model = "frigate", .range = 7, .projectile = P::shell},
      {.id = "man_of_war", .name = "Man o' War", .age = 5, .model = "manOWar", .range = 8, .radius = 1.1, .projectile = P::shell},
      {.id = "ironclad", .name = "Ironclad", .age = 6, .model = "ironclad", .cost = cost({{metal, 90}, {wealth, 30}}), .range = 8, .projectile = P::shell},
    }},
    {"lightship", {
      {.id = "bark", .name = "Bark", .age = 1},
      {.id = "dromon", .name = "Dromon", .age = 2, .model = "dromon"},
      {.id = "caravel", .name = "Caravel", .age = 4, .model = "caravel", .range = 6, .projectile = P::shell},
      {.id = "destroyer", .name = "Destroyer", .age = 6, .model = "destroyer", .cost = cost({{metal, 60}, {oil, 25}}),                  .range = 7, .speed = 3.9, .radius = 0.9, .projectile = P::shell},
      {.id = "cruiser", .name = "Cruiser", .age = 7, .model = "cruiser", .cost = cost({{metal, 70}, {oil, 30}}),                        .range = 8, .speed = 3.9, .radius = 1, .projectile = P::shell},
      {.id = "missile_cruiser", .name = "Missile Cruiser", .age = 8, .model = "missileCruiser", .cost = cost({{metal, 80}, {oil, 40}}), .range = 10, .speed = 3.9, .radius = 1, .projectile = P::missile},
    }},
    {"bombship", {
      {.id = "bomb_ketch", .name = "Bomb Ketch", .age = 4},
      {.id = "bomb_vessel", .name = "Bomb Vessel", .age = 5, .model = "bombVessel", .range = 9},
    }},
    {"battleship", {
      {.id = "dreadnought", .name = "Dreadnought", .age = 6},
      {.id = "battleship", .name = "Battleship", .age = 7, .model = "battleship", .range = 12},
      {.id = "advanced_battleship", .name = "Advanced Battleship", .age = 8, .model = "advBattleship", .range = 13, .projectile = P::missile},
    }},
    {"fireship", {
      {.id = "fire_raft", .name = "Fire Raft", .age = 1},
      {.id = "fire_ship", .name = "Fire Ship", .age = 3, .model = "fireShip"},
      {.id = "heavy_fireship", .name = "Heavy Fireship", .age = 5, .model = "heavyFireship"},
    }},
    {"submarine", {
      {.id = "submarine", .name = "Submarine", .age = 6},
      {.id = "attack_submarine", .name = "Attack Submarine", .age = 8, .model = "attackSub", .range = 6},
    }},
    {"fighter", {
      {.id = "biplane", .name = "Biplane", .age = 6, .cost = cost({{metal, 80}, {oil, 45}}), .speed = 6.5, .air_range = 28, .carrier = true},
      {.id = "fighter", .name = "Warbird", .age = 7, .air_range = 36, .carrier = true},
      {.id = "jet_fighter", .name = "Jet Fighter", .age = 8, .speed = 10, .air_range = 54, .carrier = true},
    }},
    {"bomber", {
      {.id = "bomber", .name = "Bomber", .age = 7, .speed = 6, .air_range = 44, .carrier = true},
      {.id = "stealth_bomber", .name = "Stealth Bomber", .age = 8, .model = "stealthBomber", .speed = 7, .air_range = 72},
    }},
    {"carrier", {
      {.id = "aircraft_carrier", .name = "Aircraft Carrier", .age = 7},
    }},
    {"raft", {
      {.id = "raft", .name = "Transport", .age = 2},
    }},
    {"scout_boat", {
      {.id = "scout_boat", .name = "Scout Boat", .age = 1},
    }},
    {"spy", {
      {.id = "spy", .name = "Spy", .age = 3},
      {.id = "secret_agent", .name = "Secret Agent", .age = 6, .model = "secretAgent", .hp = 45, .speed = 2.3, .los = 9, .detect = 9},
      {.id = "operative", .name = "Operative", .age = 8, .model = "operative", .hp = 90, .speed = 2.6, .los = 10, .detect = 10, .craft_rate = 20},
    }},
    {"smuggler", {
      {.id = "smuggler", .name = "Smuggler", .age = 2},
      {.id = "gunrunner", .name = "Gunrunner", .age = 4, .model = "gunrunner", .hp = 80, .speed = 2.4},
      {.id = "arms_trafficker", .name = "Arms Trafficker", .age = 6, .model = "armsTrafficker", .hp = 120, .speed = 2.8, .radius = 0.6},
      {.id = "arms_dealer", .name = "Arms Dealer", .age = 7, .model = "armsDealer", .hp = 160, .speed = 3.4, .radius = 0.6},
    }},
    {"general", {
      {.id = "general", .name = "General", .age = 2},
    }},
    {"supply", {
      {.id = "supply", .name = "Baggage Cart", .age = 2, .model = "baggageCart"},
      {.id = "supply_wagon", .name = "Supply Wagon", .age = 3, .model = "supplyWagon", .hp = 200, .armor = 0.12},
      {.id = "munitions_wagon", .name = "Munitions Wagon", .age = 4, .model = "munitionsWagon", .hp = 220, .armor = 0.14},
      {.id = "field_ambulance", .name = "Field Ambulance", .age = 5, .model = "fieldAmbulance", .hp = 240, .armor = 0.16, .speed = 2.1},
      {.id = "supply_lorry", .name = "Supply Lorry", .age = 6, .model = "supplyLorry", .cost = cost({{food, 60}, {metal, 80}}),                         .hp = 300, .armor = 0.2, .speed = 2.4},
      {.id = "supply_truck", .name = "Supply Truck", .age = 7, .model = "supplyTruck", .cost = cost({{food, 60}, {metal, 80}}),                         .hp = 340, .armor = 0.22, .speed = 2.6},
      {.id = "logistics_vehicle", .name = "Logistics Vehicle", .age = 8, .model = "logisticsTruck", .cost = cost({{food, 60}, {metal, 80}, {oil, 20}}), .hp = 400, .armor = 0.25, .speed = 2.8},
    }},
    {"rebel", {
      {.id = "agitator", .name = "Agitator", .age = 1, .model = "agitator"},
      {.id = "usurper", .name = "Usurper", .age = 1, .model = "usurper", .hp = 450, .attack = 14, .armor = 0.25, .speed = 2.8, .aura = Aura::general},
      {.id = "pretender", .name = "Pretender", .age = 3, .model = "pretender", .hp = 520, .attack = 16, .armor = 0.3, .speed = 2.8, .aura = Aura::general},
      {.id = "revolutionary", .name = "Revolutionary", .age = 4, .model = "revolutionary", .hp = 480, .attack = 18, .range = 4, .armor = 0.2, .speed = 2.4, .projectile = P::bullet, .aura = Aura::general},
      {.id = "insurgent", .name = "Insurgent Commander", .age = 6, .model = "insurgent", .hp = 520, .attack = 22, .range = 6, .armor = 0.25, .speed = 2.6, .projectile = P::bullet, .aura = Aura::general},
    }},
    {"patriot", {
      {.id = "despot", .name = "The Despot", .age = 2, .model = "despot", .los = 24},
      {.id = "senator", .name = "The Senator", .age = 2, .model = "senator", .armor = 0.4},
      {.id = "monarch", .name = "The Monarch", .age = 4, .model = "monarch", .hp = 360},
      {.id = "president", .name = "The President", .age = 4, .model = "president", .hp = 360},
      {.id = "comrade", .name = "The Comrade", .age = 6, .model = "comrade", .hp = 420, .speed = 2.8},
      {.id = "ceo", .name = "The CEO", .age = 6, .model = "ceo", .hp = 420, .speed = 2.8},
    }},
    {"missile", {
      {.id = "v2_rocket", .name = "V2 Rocket", .age = 7, .model = "v2Rocket"},
      {.id = "cruise_missile", .name = "Cruise Missile", .age = 8, .model = "cruiseMissile"},
    }},
    {"nuke", {
      {.id = "nuclear_missile", .name = "Nuclear Missile", .age = 7, .model = "nuclearMissile"},
      {.id = "icbm", .name = "Nuclear ICBM", .age = 8, .model = "icbm"},
    }},
    {"prisoner_transport", {
      {.id = "prison_cart", .name = "Prisoner Cart", .age = 1, .model = "prisonCart", .cargo = 6},
      {.id = "prison_wagon", .name = "Prison Wagon", .age = 4, .model = "prisonWagon", .hp = 200, .armor = 0.12, .speed = 1.9, .cargo = 8},
      {.id = "black_maria", .name = "Black Maria", .age = 6, .model = "blackMaria", .hp = 240, .armor = 0.16, .speed = 2, .cargo = 10},
      {.id = "police_van", .name = "Police Van", .age = 7, .model = "policeVan", .cost = cost({{metal, 60}, {wealth, 30}}),            .hp = 320, .armor = 0.2, .speed = 2.6, .cargo = 12},
      {.id = "prison_bus", .name = "Armoured Prisoner Bus", .age = 8, .model = "prisonBus", .cost = cost({{metal, 70}, {wealth, 30}}), .hp = 420, .armor = 0.3, .speed = 2.6, .cargo = 16},
    }},
    {"watchman", {
      {.id = "watchman", .name = "Watchman", .age = 1},
      {.id = "lookout", .name = "Lookout", .age = 4, .model = "lookout", .hp = 90, .los = 14},
      {.id = "spotter", .name = "Spotter", .age = 6, .model = "spotter", .hp = 110, .speed = 2.2, .los = 16},
    }},
  };
  // clang-format on
}

// ---------------------------------------------------------------------------
// The national heroes' effects, by patriot variant.

std::vector<PatriotRow> patriot_rows() {
  using types::Heal;
  using types::PatriotBuildings;
  using types::Rally;
  // clang-format off
  return {
    {"despot",    {.radius = 11, .supply = true, .rally = Rally{.attack = 0.1,  .armor = 0}}},
    {"senator",   {.radius = 9,                  .rally = Rally{.attack = 0,    .armor = 0}, .heal = Heal{.rate = 0.02, .where = W::own}, .buildings = PatriotBuildings{.armor = 0.15}}},
    {"monarch",   {.radius = 11, .supply = true, .rally = Rally{.attack = 0.15, .armor = 0.1, .lines = strs({"lightCav", "heavyCav", "tank", "siege"})}}},
    {"president", {.radius = 9,                  .rally = Rally{.attack = 0,    .armor = 0}, .heal = Heal{.rate = 0.02, .where = W::friendly}, .buildings = PatriotBuildings{.production = 2, .construction = 1.33}}},
    {"comrade",   {.radius = 11, .supply = true, .rally = Rally{.attack = 0.15, .armor = 0.1}, .assimilate = 4}},
    {"ceo",       {.radius = 9,                  .rally = Rally{.attack = 0.1,  .armor = 0}, .heal = Heal{.rate = 0.02, .where = W::any}, .economy = 0.5}},
  };
  // clang-format on
}

// ---------------------------------------------------------------------------
// Line descriptions.

std::vector<DescriptionRow> line_description_rows() {
  // clang-format off
  return {
    {"citizen", "Builds structures and gathers food, timber, metal and oil."},
    {"scout", "Fast mounted explorer with a wide line of sight. Sees hidden enemy spies and smugglers near it, and kills them."},
    {"merchant", "Works rare resources (one merchant each, even outside your borders) for wealth and national bonuses."},
    {"caravan", "Trades between your market and a distant city, earning wealth each trip."},
    {"scholar", "Studies at a University, producing knowledge."},
    {"fishing_boat", "Gathers food from fish schools."},
    {"spear", "Spear and pike infantry. Strong against cavalry."},
    {"rifle", "General-purpose firearm infantry: effective against heavy infantry, and with fixed bayonets a match for cavalry once the pikes are gone."},
    {"mgun", "Suppressive fire that shreds infantry but struggles against armor."},
    {"at", "Infantry armed to destroy tanks and armored vehicles."},
    {"bow", "Ranged foot soldiers. Strong against heavy infantry, vulnerable to cavalry."},
    {"lightCav", "Fast raiders that run down archers, siege and economy."},
    {"heavyCav", "Armored shock cavalry. Crushes ranged units; avoid massed pikes."},
    {"siege", "Long-range siege weapons that demolish buildings."},
    {"aa", "Shoots down enemy aircraft. Cannot attack ground targets."},
    {"tank", "Armored fighting vehicles that dominate unprotected infantry."},
    {"warship", "Capital warship that rules the waves. Strong against light ships; fears submarines and fire ships."},
    {"lightship", "Fast, nimble raider. Hunts submarines and fire ships; loses to heavy ships."},
    {"bombship", "Mortar ship that shells coastal buildings from afar. Weak against ships."},
    {"battleship", "Heavy bombardment ship with huge guns. Levels coastal cities and sinks fleets, but is slow."},
    {"fireship", "A burning hulk steered into the enemy fleet: it is lost on impact but sets every ship nearby ablaze."},
    {"submarine", "Hidden until it strikes. Torpedoes capital ships and carriers; light ships are its hunters."},
    {"fighter", "Air superiority aircraft that intercept enemy planes. Flies from airports and carriers, limited by fuel."},
    {"bomber", "Heavy bombers that level cities and armies. Limited by fuel."},
    {"carrier", "A mobile airbase carrying up to 7 carrier-capable aircraft. It builds its own fighters and bombers, but cannot fight on its own."},
    {"raft", "A land unit afloat in a transport (research Transports at a Dock). Transports are fragile and cannot fight: if one is sunk, its unit is lost with it. Order it onto land to come ashore."},
    {"scout_boat", "A scout at sea in its own boat. It cannot fight; order it onto land to come ashore."},
    {"spy", "Hidden from other nations but for their scouts, spies and towers. Bribes an enemy unit over to you, plants an informer in a building or unit to see what it sees, and kills enemy spies (craft). Caught spying in a nation at peace with you, it is a scandal."},
    {"smuggler", "Hidden from other nations but for their scouts, spies and towers. Send it to a city of another nation (not an ally): it carries in arms for the rebels there (a rising comes out armed, or the arms wait for the next), then fetches more from the nearest Fort. Caught or killed by that nation, it is a scandal."},
    {"general", "Inspires nearby troops: +20% attack and +10% armor within 8 tiles."},
    {"supply", "Heals nearby troops and protects them from attrition. Several wagons together heal no faster than the best of them; research Field Surgeons, Quartermaster Corps and Field Hospitals at a Fort to reach farther and heal more."},
    {"rebel", "The voice of a rebellion: kill him and it falls apart, unless it already holds a city."},
    {"patriot", "The nation's leader, who comes with its government (researched at the Senate)."},
    {"missile", "A conventional missile: launched from its silo at a spot within range, it cannot be shot down and blasts everything of your enemies around where it lands. Buildings suffer most."},
    {"nuke", "A nuclear missile: it wipes out everything (yours and your allies' too) for a long way around where it lands. Every launch brings the Armageddon Clock closer to midnight and puts your nation under a market embargo."},
    {"prisoner_transport", "Carries captives: right-click captives to take them aboard, then one of your prisons to lock them up. Trained at a Fort."},
    {"watchman", "A rebel camp's lookout: sees hidden spies and scouts within 9 tiles, and with him at the camp its informers are found out five times as fast. One a camp."},
  };
  // clang-format on
}

// ---------------------------------------------------------------------------
// Variant descriptions (the other variants take their line's).

std::vector<DescriptionRow> variant_description_rows() {
  // clang-format off
  return {
    {"explorer", "A far traveller: sees farther than a Scout, sees hidden spies and smugglers and kills enemy ones, and hides from enemy eyes while it stands still."},
    {"commando", "Hides while it stands still, sees and kills hidden enemy spies, snipes an enemy unit dead and sabotages enemy buildings (craft)."},
    {"special_forces", "Hides while it stands still, sees and kills hidden enemy spies, snipes and sabotages (craft), and jams enemy anti-aircraft guns near it."},
    {"elite_special_forces", "The finest: hides while it stands still, sees and kills hidden enemy spies, snipes and sabotages (craft), and jams enemy anti-aircraft guns near it."},
    {"biplane", "A Great War fighter of wood, wire and doped linen with a machine gun over the engine: slow and short-ranged, but the first to fight in the air. Flies from airports, limited by fuel."},
    {"fighter", "A propeller fighter of the Second World War: fast, well armed and with the range to escort bombers. Flies from airports and carriers, limited by fuel."},
    {"agitator", "A citizen turned agitator: he walks from citizen to citizen, stirring them up against their rulers. Kill him before he gathers a following."},
    {"usurper", "A rebellion's leader, mounted, claiming the throne. He inspires the rebels round him; kill him and the rising collapses, unless it holds a city."},
    {"pretender", "A rebellion's leader, a claimant knight. He inspires the rebels round him; kill him and the rising collapses, unless it holds a city."},
    {"revolutionary", "A rebellion's leader, flag in hand. He inspires the rebels round him; kill him and the rising collapses, unless it holds a city."},
    {"insurgent", "A rebellion's leader, a guerrilla commander. He inspires the rebels round him; kill him and the rising collapses, unless it holds a city."},
    {"despot", "Despotism's Patriot. Within 11 tiles: inspires troops as a General does (+20% attack, +10% armor), supplies them as a supply wagon does (no attrition, and they heal), and +10% attack more. Sees twice as far as a General."},
    {"senator", "Republic's Patriot. Within 9 tiles: inspires troops as a General does; in your own territory troops and buildings heal (2% a second), and buildings have +15% armor."},
    {"monarch", "Monarchy's Patriot. Within 11 tiles: inspires troops as a General does, supplies them as a supply wagon does, and cavalry, armor and artillery get +15% attack and +10% armor more."},
    {"president", "Democracy's Patriot. Within 9 tiles: inspires troops as a General does; buildings train units twice as fast and go up a third faster; troops and buildings heal (2% a second) anywhere but enemy territory."},
    {"comrade", "Socialism's Patriot. Within 11 tiles: inspires troops as a General does, supplies them as a supply wagon does, +15% attack and +10% armor more for every unit, and captured cities are assimilated four times as fast."},
    {"ceo", "Capitalism's Patriot. Within 9 tiles: inspires troops as a General does, +10% attack more; troops and buildings heal (2% a second) wherever they suffer no attrition; and the citizens and scholars of your nearest city gather 50% more."},
    {"cruise_missile", "A guided conventional missile: farther, faster and harder hitting than the V2. It cannot be shot down."},
    {"icbm", "An intercontinental nuclear missile: it reaches anywhere on the map, and its blast is bigger still. Every launch brings the Armageddon Clock closer to midnight."},
  };
  // clang-format on
}

// ---------------------------------------------------------------------------
// Joining the tables into line specs.

template <class Row>
const Row* find_row(const std::vector<Row>& rows, std::string_view id) {
  // Linear search that returns the first row with that id. The pointer refers into rows, so it is
  // only valid while that vector lives. In the join the tables are locals of build_all_line_specs,
  // and each field is copied out before they go away.
  for (const Row& r : rows) {
    if (r.id == id) return &r;
  }
  // A null result means there is no row. The join treats it as fatal for statistics and line
  // descriptions, and as "nothing to apply" for bonus, further fields, patriot and variant
  // description.
  return nullptr;
}

// Every row of a keyed table must name a known line or variant, once.
template <class Row, class Known>
void check_keys(const std::vector<Row>& rows, std::string_view table, Known known) {
  // A set of the keys seen so far. insert(...).second is false when a key is already present, and
  // that is how a duplicate is detected.
  util::OrderedSet<std::string> seen;
  for (const Row& r : rows) {
    // Reads r.id, so this check only fits row types with an id member. VariantsRow is checked
    // separately.
    std::string_view key = r.id;
    // The unknown-key test comes first, so a row that is both unknown and repeated is reported as
    // unknown.
    if (!known(key))
      util::fatal("Unit line table: " + std::string(table) + " row for unknown " + std::string(key));
    if (!seen.insert(std::string(key)).second) {
      util::fatal("Unit line table: duplicate " + std::string(table) + " row for " + std::string(key));
    }
  }
}

// The join's result, split by the godot field so that the two public accessors can share one
// build.
struct AllLineSpecs {
  std::vector<LineSpec> standard{};
  std::vector<LineSpec> godot{};
};

// Joins the eight tables, reading rows by id rather than position. First it collects the line and
// variant ids and rejects unknown or duplicate keys. Then it builds one LineSpec per identity row,
// in identity order. Any failure calls util::fatal with a message naming the table and key.
AllLineSpecs build_all_line_specs() {
  // Each table function builds new vectors. This whole function runs once, through the static in
  // all_line_specs.
  const auto identity = identity_rows();
  const auto stats = stats_rows();
  const auto bonuses = bonus_rows();
  const auto further = further_rows();
  const auto variants = variant_rows();
  const auto patriots = patriot_rows();
  const auto line_texts = line_description_rows();
  const auto variant_texts = variant_description_rows();

  // The line ids come from the identity table alone, so a line mentioned only in another table
  // counts as unknown.
  util::OrderedSet<std::string> line_ids;
  util::OrderedSet<std::string> variant_ids;
  for (const IdentityRow& r : identity) {
    // A duplicate line id is rejected here, before any other table is checked.
    if (!line_ids.insert(std::string(r.id)).second)
      util::fatal("Unit line table: duplicate line " + std::string(r.id));
  }
  // Variant ids are gathered without a duplicate check. A repeated id is stored once, and find_row
  // would then give each variant with that id the same patriot and description.
  for (const VariantsRow& r : variants) {
    for (const VariantSpec& v : r.variants) variant_ids.insert(std::string(v.id));
  }
  // Both lambdas capture the two sets by reference. Each call makes a std::string from the view
  // before looking it up.
  auto is_line = [&](std::string_view id) { return line_ids.contains(std::string(id)); };
  auto is_variant = [&](std::string_view id) { return variant_ids.contains(std::string(id)); };
  // Four tables are keyed on lines and two on variants. For example, the patriot row "despot"
  // passes because variant_rows lists "despot" under the patriot line, even though "despot" is not
  // a line id.
  check_keys(stats, "statistics", is_line);
  check_keys(bonuses, "bonus", is_line);
  check_keys(further, "further fields", is_line);
  check_keys(line_texts, "description", is_line);
  check_keys(patriots, "patriot", is_variant);
  check_keys(variant_texts, "variant description", is_variant);
  {
    util::OrderedSet<std::string> seen;
    // Gives the variants table the same two checks as check_keys (known key, once), keyed on line
    // instead of id.
    for (const VariantsRow& r : variants) {
      if (!is_line(r.line)) util::fatal("Unit line table: variants of unknown line " + std::string(r.line));
      if (!seen.insert(std::string(r.line)).second) {
        util::fatal("Unit line table: duplicate variants row for " + std::string(r.line));
      }
    }
  }

  // The output keeps identity order within each list. With prisoner_transport and watchman moved
  // to godot, LINE_SPECS holds the other 35 lines in their written order.
  AllLineSpecs out;
  for (const IdentityRow& id : identity) {
    const StatsRow* st = find_row(stats, id.id);
    const DescriptionRow* text = find_row(line_texts, id.id);
    const VariantsRow* vs = nullptr;
    // A manual search, since VariantsRow has no id. It has no early exit and so keeps the last
    // match, but duplicate variants rows were already rejected above, so at most one can match.
    for (const VariantsRow& r : variants) {
      if (r.line == id.id) vs = &r;
    }
    // A line also counts as incomplete when its variants row exists but lists no variants. Bonus
    // and further rows are optional and are not checked here.
    if (!st || !text || !vs || vs->variants.empty()) {
      util::fatal("Unit line table: line " + std::string(id.id) + " is incomplete");
    }

    LineSpec spec;
    spec.id = id.id;
    spec.name = id.name;
    spec.building = id.building;
    spec.cls = id.cls;
    spec.domain = id.domain;
    // Only a true cell sets the flag. A false cell leaves LineSpec's default.
    if (id.unscaled) spec.unscaled = true;
    spec.cost = st->cost;
    spec.hp = st->hp;
    spec.attack = st->attack;
    spec.attack_rate = st->attack_rate;
    spec.range = st->range;
    // min_range and splash come from the nested "other" column and stay empty when the cell was
    // {}.
    spec.min_range = st->other.min_range;
    spec.armor = st->armor;
    spec.speed = st->speed;
    spec.los = st->los;
    spec.train_time = st->train_time;
    spec.projectile = st->projectile;
    spec.splash = st->other.splash;
    // radius keeps an empty cell as an empty optional.
    spec.radius = st->radius;
    // The model comes from the identity row, not the statistics row.
    spec.model = id.model;
    spec.description = text->text;

    // Each entry is resolved and set in row order. Spear, for example, gets lightCav 2.5, heavyCav
    // 2.5 and building 0.5. Lines without a bonus row skip this step.
    if (const BonusRow* b = find_row(bonuses, id.id)) {
      for (const BonusEntry& e : b->bonus) spec.bonus.set(target(e.target), e.factor);
    }

    // A straight copy of every optional. Fields the row did not write copy as empty, so a line
    // without a further row and a row with only an id end up alike.
    if (const FurtherRow* f = find_row(further, id.id)) {
      spec.can_target = f->can_target;
      spec.can_build = f->can_build;
      spec.can_gather = f->can_gather;
      spec.can_capture = f->can_capture;
      spec.aura = f->aura;
      spec.hangar = f->hangar;
      spec.trains = f->trains;
      spec.suicide = f->suicide;
      spec.stealth = f->stealth;
      spec.hide = f->hide;
      spec.detect = f->detect;
      spec.craft = f->craft;
      spec.craft_rate = f->craft_rate;
      spec.abilities = f->abilities;
      spec.smuggler = f->smuggler;
      spec.missile = f->missile;
      spec.requires_ = f->requires_;
      spec.retire_age = f->retire_age;
      spec.superseded_by = f->superseded_by;
      spec.age_evolves = f->age_evolves;
      spec.governed = f->governed;
      spec.untrained = f->untrained;
      spec.godot = f->godot;
    }

    // A copy of the line's variant list. The loop below edits this copy, not the table row.
    spec.variants = vs->variants;
    // Attaches per-variant extras by variant id. The despot variant, for example, receives radius
    // 11, supply true and a rally attack of 0.1. Variants without a patriot row or description row
    // keep their existing values.
    for (VariantSpec& v : spec.variants) {
      if (const PatriotRow* p = find_row(patriots, v.id)) v.patriot = p->patriot;
      if (const DescriptionRow* d = find_row(variant_texts, v.id)) v.description = d->text;
    }

    (spec.godot.value_or(false) ? out.godot : out.standard).push_back(std::move(spec));
  }
  // Returns both lists by value. all_line_specs stores the result once.
  return out;
}

// Function-local static, built on the first call and thread-safe under C++ rules. Both public
// accessors share it, so whichever is called first builds both lists and raises any table error.
const AllLineSpecs& all_line_specs() {
  static const AllLineSpecs specs = build_all_line_specs();
  return specs;
}

}  // namespace

// The lines whose godot field is unset or false, in identity order.
const std::vector<LineSpec>& LINE_SPECS() { return all_line_specs().standard; }

// Only the lines whose godot field is true: prisoner_transport and watchman.
const std::vector<LineSpec>& GODOT_LINE_SPECS() { return all_line_specs().godot; }

}  // namespace data::data::units
