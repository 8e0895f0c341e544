// The compiled-in building rows: 30 ordinary buildings, 14 wonders and the
// rebel headquarters. Row order is the building type number; never reorder.

#include <utility>

#include "data/src/data/buildings.hpp"
#include "data/src/data/dsl.hpp"
#include "data/src/data/table_rows.hpp"

namespace data::data::buildings {

namespace {

using namespace ::data::data::rows;  // resource names and `cost`
using types::BuildingAttack;
using types::BuildingDef;
using types::ProjectileKind;
using types::WonderInfo;
using P = types::Placement;
namespace fx = types::effect;
namespace roa = types::res_or_all;

// The tower hits every kind of ship hard.
types::Bonus tower_bonus() {
  // Starts from a default `Bonus`; only the six ship classes named below get an entry.
  types::Bonus b{};
  // Covers every ship class the tower is meant to punish; a class left off this list gets no entry
  // and so no 1.6 factor against it.
  for (const char* cls : {"ship", "lightShip", "heavyShip", "bombardShip", "fireShip", "submarine"}) {
    // One factor, 1.6, for all six classes; a ship class that needs a different value would need
    // its own `set` call outside this loop.
    b.set(dsl::target_class(cls), 1.6);
  }
  // Returned by value into the `bonus` field of the tower's `BuildingAttack`, the only use of this
  // helper in this file.
  return b;
}

// Builds the 30 ordinary rows, types 0 to 29. Each `push_back` appends, so a row's position in the
// vector is its building type number and the `// n` marker above it must match. Inserting a row in
// the middle renumbers every row after it, wonders included. Each row is a designated initializer,
// so its fields must appear in the member order of `BuildingDef` or the row will not compile. Any
// field a row leaves out takes the member default of `BuildingDef`. The entries of `trains` are
// string literals, so this code does not check that a unit id exists.
std::vector<BuildingDef> ordinary_rows() {
  // Filled in type order and returned by value, so the rows are moved or the copy elided. Across
  // the rows `cost_growth` runs from 0 (senate, prison, radio tower) to 0.5 (city, missile silo,
  // interceptor).
  std::vector<BuildingDef> rows;
  // Exactly the 30 rows pushed below, so the vector never reallocates while it fills. The number
  // is only a capacity hint: one more row would still work, at the cost of one reallocation.
  rows.reserve(30);
  // 0
  rows.push_back(
      {.id = "city",
       .name = "City",
       .age = 1,
       .cost = cost({{food, 100}, {timber, 150}}),
       .cost_growth = 0.5,
       .build_time = 60,
       .hp = 2500,
       .armor = 0.35,
       .size = 4,
       .los = 12,
       .model = "city",
       .placement = P::city,
       .trains = {"citizen", "scout"},
       .territory = 10,
       .attack = BuildingAttack{.damage = 8, .rate = 2, .range = 8, .projectile = ProjectileKind::arrow},
       .description = "The heart of your nation. Trains citizens, projects borders and supports farms. "
                      "Cannot be destroyed, only captured."});
  // 1
  rows.push_back(
      {.id = "farm",
       .name = "Farm",
       .age = 1,
       .cost = cost({{timber, 50}}),
       .cost_growth = 0.04,
       .build_time = 18,
       .hp = 350,
       .armor = 0.1,
       .size = 3,
       .los = 4,
       .model = "farm",
       .placement = P::nearCity,
       .workers = 1,
       .gathers = food,
       .walkable = true,
       .per_city = 5,
       .description = "One citizen works each farm for food. Must be built near a city (5 per city)."});
  // 2
  rows.push_back({.id = "woodcutter",
                  .name = "Woodcutter's Camp",
                  .age = 1,
                  .cost = cost({{timber, 50}}),
                  .cost_growth = 0.08,
                  .build_time = 15,
                  .hp = 500,
                  .armor = 0.3,
                  .size = 2,
                  .los = 7,
                  .model = "woodcutter",
                  .placement = P::nearForest,
                  .workers = 7,
                  .gathers = timber,
                  .description = "Up to seven citizens chop timber in the nearby forest."});
  // 3
  rows.push_back({.id = "mine",
                  .name = "Mine",
                  .age = 1,
                  .cost = cost({{timber, 60}}),
                  .cost_growth = 0.08,
                  .build_time = 18,
                  .hp = 600,
                  .armor = 0.3,
                  .size = 3,
                  .los = 7,
                  .model = "mine",
                  .placement = P::metalDeposit,
                  .workers = 7,
                  .gathers = metal,
                  .description = "Built on a metal deposit; up to seven citizens mine metal."});
  // 4
  rows.push_back({.id = "oil_well",
                  .name = "Oil Well",
                  .age = 6,
                  .cost = cost({{timber, 120}, {metal, 60}}),
                  .cost_growth = 0.08,
                  .build_time = 20,
                  .hp = 800,
                  .armor = 0.3,
                  .size = 2,
                  .los = 7,
                  .model = "oilWell",
                  .placement = P::oilDeposit,
                  .workers = 5,
                  .gathers = oil,
                  .description = "Built on an oil deposit; up to five citizens pump oil."});
  // 5
  rows.push_back({.id = "barracks",
                  .name = "Barracks",
                  .age = 1,
                  .cost = cost({{timber, 100}}),
                  .cost_growth = 0.1,
                  .build_time = 30,
                  .hp = 1200,
                  .armor = 0.3,
                  .size = 3,
                  .los = 7,
                  .model = "barracks",
                  .placement = P::territory,
                  .trains = {"spear", "rifle", "mgun", "at"},
                  .description =
                      "Trains foot soldiers: heavy infantry, gunpowder infantry, machine gunners and "
                      "anti-tank teams."});
  // 6
  rows.push_back({.id = "archery",
                  .name = "Archery Range",
                  .age = 1,
                  .cost = cost({{timber, 100}}),
                  .cost_growth = 0.1,
                  .build_time = 30,
                  .hp = 1200,
                  .armor = 0.3,
                  .size = 3,
                  .los = 7,
                  .model = "archery",
                  .placement = P::territory,
                  .trains = {"bow"},
                  .description = "Trains ranged foot soldiers."});
  // 7
  rows.push_back({.id = "stable",
                  .name = "Stable",
                  .age = 1,
                  .cost = cost({{timber, 125}}),
                  .cost_growth = 0.1,
                  .build_time = 30,
                  .hp = 1200,
                  .armor = 0.3,
                  .size = 3,
                  .los = 7,
                  .model = "stable",
                  .placement = P::territory,
                  .trains = {"lightCav", "heavyCav"},
                  .description = "Trains light and heavy cavalry."});
  // 8
  rows.push_back({.id = "siege_factory",
                  .name = "Siege Factory",
                  .age = 2,
                  .cost = cost({{timber, 150}, {metal, 50}}),
                  .cost_growth = 0.1,
                  .build_time = 35,
                  .hp = 1300,
                  .armor = 0.3,
                  .size = 3,
                  .los = 7,
                  .model = "siegeWorks",
                  .placement = P::territory,
                  .trains = {"siege", "aa"},
                  .description = "Builds siege engines, artillery and anti-aircraft guns."});
  // 9
  rows.push_back({.id = "factory",
                  .name = "Factory",
                  .age = 6,
                  .cost = cost({{timber, 200}, {metal, 150}}),
                  .cost_growth = 0.1,
                  .build_time = 45,
                  .hp = 2000,
                  .armor = 0.3,
                  .size = 4,
                  .los = 7,
                  .model = "factory",
                  .placement = P::territory,
                  .trains = {"tank"},
                  .description = "Produces armored cars and tanks."});
  // 10
  rows.push_back({.id = "dock",
                  .name = "Dock",
                  .age = 1,
                  .cost = cost({{timber, 100}}),
                  .cost_growth = 0.1,
                  .build_time = 30,
                  .hp = 1200,
                  .armor = 0.3,
                  .size = 3,
                  .los = 7,
                  .model = "dock",
                  .placement = P::coast,
                  .trains = {"fishing_boat", "warship", "lightship", "bombship", "fireship", "battleship",
                             "submarine", "carrier"},
                  .description =
                      "Builds fishing boats, warships and aircraft carriers, and researches Transports "
                      "so that land units can cross water. Must be placed on the coast."});
  // 11
  rows.push_back({.id = "airport",
                  .name = "Airport",
                  .age = 6,
                  .cost = cost({{timber, 150}, {metal, 250}, {oil, 50}}),
                  .cost_growth = 0.1,
                  .build_time = 45,
                  .hp = 2200,
                  .armor = 0.3,
                  .size = 5,
                  .los = 7,
                  .model = "airport",
                  .placement = P::territory,
                  .trains = {"fighter", "bomber"},
                  .description =
                      "An airfield with a runway and hangars for up to 7 aircraft. Builds fighters "
                      "(biplanes from the Industrial Age) and, from the Modern Age, bombers; they fly "
                      "from here, refuel and repair here."});
  // 12
  rows.push_back({.id = "missile_silo",
                  .name = "Missile Silo",
                  .age = 7,
                  .cost = cost({{metal, 300}, {oil, 250}, {wealth, 150}}),
                  .cost_growth = 0.5,
                  .build_time = 60,
                  .hp = 2400,
                  .armor = 0.5,
                  .size = 3,
                  .los = 7,
                  .model = "missileSilo",
                  .placement = P::territory,
                  .trains = {"missile", "nuke"},
                  .description =
                      "Builds missiles and holds up to 3, ready to launch: select the silo and "
                      "right-click a spot to fire a conventional missile (with several silos selected, "
                      "each click fires one). Missiles cannot be shot down, but those still in a silo "
                      "are lost if it is destroyed. Research Nuclear Weapons here to build nuclear "
                      "missiles. Each silo costs more than the last."});
  // 13
  rows.push_back({.id = "library",
                  .name = "Library",
                  .age = 1,
                  .cost = cost({{timber, 90}}),
                  .cost_growth = 0.2,
                  .build_time = 30,
                  .hp = 1000,
                  .armor = 0.3,
                  .size = 3,
                  .los = 7,
                  .model = "library",
                  .placement = P::territory,
                  .description =
                      "Research Military, Civic, Commerce and Science technologies, and advance to the "
                      "next Age. Every Library researches one technology at a time, from the queue "
                      "shared by all your Libraries."});
  // 14
  rows.push_back({.id = "university",
                  .name = "University",
                  .age = 2,
                  .cost = cost({{timber, 150}}),
                  .cost_growth = 0.15,
                  .build_time = 35,
                  .hp = 1100,
                  .armor = 0.3,
                  .size = 3,
                  .los = 7,
                  .model = "university",
                  .placement = P::territory,
                  .trains = {"scholar"},
                  .workers = 7,
                  .gathers = knowledge,
                  .description = "Scholars study here to produce knowledge: up to seven, a professor and six "
                                 "students, each trained straight into its seat."});
  // 15
  rows.push_back({.id = "market",
                  .name = "Market",
                  .age = 1,
                  .cost = cost({{timber, 100}}),
                  .cost_growth = 0.15,
                  .build_time = 30,
                  .hp = 1000,
                  .armor = 0.3,
                  .size = 3,
                  .los = 7,
                  .model = "market",
                  .placement = P::territory,
                  .trains = {"merchant", "caravan"},
                  .description =
                      "Trains merchants and caravans, and lets you buy and sell resources. Each city "
                      "with a Market of its own brings in 10 wealth a minute."});
  // 16
  rows.push_back({.id = "temple",
                  .name = "Temple",
                  .age = 2,
                  .cost = cost({{timber, 100}, {wealth, 75}}),
                  .cost_growth = 0.1,
                  .build_time = 35,
                  .hp = 1200,
                  .armor = 0.3,
                  .size = 3,
                  .los = 7,
                  .model = "temple",
                  .placement = P::territory,
                  .per_city = 1,
                  .description = "Extends the borders of its city by 2 and unlocks religious technologies."});
  // 17
  rows.push_back({.id = "granary",
                  .name = "Granary",
                  .age = 1,
                  .cost = cost({{timber, 75}}),
                  .cost_growth = 0.05,
                  .build_time = 20,
                  .hp = 800,
                  .armor = 0.3,
                  .size = 2,
                  .los = 7,
                  .model = "granary",
                  .placement = P::territory,
                  .per_city = 1,
                  .description = "+15% food from farms of its city. Researches farming improvements."});
  // 18
  rows.push_back({.id = "lumber_mill",
                  .name = "Lumber Mill",
                  .age = 2,
                  .cost = cost({{timber, 75}, {metal, 25}}),
                  .cost_growth = 0.05,
                  .build_time = 20,
                  .hp = 800,
                  .armor = 0.3,
                  .size = 2,
                  .los = 7,
                  .model = "lumberMill",
                  .placement = P::territory,
                  .per_city = 1,
                  .description = "+15% timber from woodcutters' camps of its city. Researches forestry."});
  // 19
  rows.push_back({.id = "smelter",
                  .name = "Smelter",
                  .age = 3,
                  .cost = cost({{timber, 100}, {metal, 50}}),
                  .cost_growth = 0.05,
                  .build_time = 25,
                  .hp = 900,
                  .armor = 0.3,
                  .size = 2,
                  .los = 7,
                  .model = "smelter",
                  .placement = P::territory,
                  .per_city = 1,
                  .description = "+15% metal from mines of its city. Researches metallurgy."});
  // 20
  rows.push_back({.id = "senate",
                  .name = "Senate",
                  .age = 2,
                  .cost = cost({{timber, 120}, {wealth, 80}}),
                  .cost_growth = 0,
                  .build_time = 45,
                  .hp = 1500,
                  .armor = 0.4,
                  .size = 3,
                  .los = 8,
                  .model = "senate",
                  .placement = P::territory,
                  .limit = 1,
                  .description =
                      "The seat of government. Choose your form of government here (one in the "
                      "Classical, Gunpowder and Industrial Ages each), which brings a Patriot to lead "
                      "your armies. The city it stands in becomes your capital. One to a nation."});
  // 21
  rows.push_back({.id = "prison",
                  .name = "Prison",
                  .age = 1,
                  .cost = cost({{timber, 120}, {metal, 40}}),
                  .cost_growth = 0,
                  .build_time = 40,
                  .hp = 1200,
                  .armor = 0.35,
                  .size = 3,
                  .los = 6,
                  .model = "prison",
                  .placement = P::territory,
                  .description =
                      "Holds captured people who refuse to work for you: 10 prisoners, 20 from the "
                      "Gunpowder Age, 30 from the Industrial. Prisoners cannot rebel or come round, eat "
                      "a food a minute each and produce nothing, and their homeland resents it. If the "
                      "prison falls they go free."});
  // 22
  rows.push_back({.id = "radio_tower",
                  .name = "Radio Tower",
                  .age = 7,
                  .cost = cost({{metal, 200}, {wealth, 150}}),
                  .cost_growth = 0,
                  .build_time = 45,
                  .hp = 900,
                  .armor = 0.2,
                  .size = 2,
                  .los = 8,
                  .model = "radioTower",
                  .placement = P::territory,
                  .description =
                      "Broadcasts to the nations round about: every nation (not an ally) with a city "
                      "within 30 tiles loses 2 approval while it stands. Foreign meddling of every kind "
                      "together takes at most 15 approval off a nation."});
  // 23
  rows.push_back({.id = "refinery",
                  .name = "Refinery",
                  .age = 6,
                  .cost = cost({{timber, 150}, {metal, 100}}),
                  .cost_growth = 0.05,
                  .build_time = 30,
                  .hp = 1100,
                  .armor = 0.3,
                  .size = 2,
                  .los = 7,
                  .model = "refinery",
                  .placement = P::territory,
                  .per_city = 1,
                  .description =
                      "+10% oil from all your oil wells, wherever they are. One per city: each refinery "
                      "adds another 10%."});
  // 24
  rows.push_back(
      {.id = "fort",
       .name = "Fort",
       .age = 2,
       .cost = cost({{timber, 150}, {metal, 150}}),
       .cost_growth = 0.25,
       .build_time = 50,
       .hp = 3000,
       .armor = 0.4,
       .size = 4,
       .los = 12,
       .model = "fort",
       .placement = P::territoryOrNeutral,
       .trains = {"general", "supply", "spy", "smuggler"},
       .territory = 8,
       .attack = BuildingAttack{.damage = 14, .rate = 2, .range = 9, .projectile = ProjectileKind::arrow},
       .description = "A strong defensive building that extends your borders and trains generals, "
                      "supply wagons, spies and arms smugglers."});
  // 25
  rows.push_back(
      {.id = "aa_nest",
       .name = "Machine Gun Nest",
       .age = 6,
       .cost = cost({{timber, 60}, {metal, 100}}),
       .cost_growth = 0.1,
       .build_time = 22,
       .hp = 700,
       .armor = 0.3,
       .size = 2,
       .los = 10,
       .model = "aaNest",
       .placement = P::territory,
       .attack =
           BuildingAttack{
               .damage = 5, .rate = 0.25, .range = 7, .projectile = ProjectileKind::bullet, .anti_air = true},
       .description = "A rapid-fire machine gun position that shoots at aircraft overhead. Cannot hit "
                      "ground targets. Upgrades to a Flak Battery in the Modern Age."});
  // 26
  rows.push_back({.id = "flak_battery",
                  .name = "Flak Battery",
                  .age = 7,
                  .cost = cost({{metal, 180}, {oil, 60}}),
                  .cost_growth = 0.1,
                  .build_time = 30,
                  .hp = 1000,
                  .armor = 0.35,
                  .size = 2,
                  .los = 12,
                  .model = "flakBattery",
                  .placement = P::territory,
                  .attack = BuildingAttack{.damage = 22,
                                           .rate = 1,
                                           .range = 10,
                                           .projectile = ProjectileKind::shell,
                                           .anti_air = true,
                                           .splash = 1.6},
                  .description =
                      "Heavy flak guns whose bursts damage every aircraft near the blast. Cannot hit "
                      "ground targets. An upgraded Machine Gun Nest; upgrades to a SAM Site in the "
                      "Information Age."});
  // 27
  rows.push_back(
      {.id = "sam_site",
       .name = "SAM Site",
       .age = 8,
       .cost = cost({{metal, 250}, {oil, 120}}),
       .cost_growth = 0.1,
       .build_time = 36,
       .hp = 1200,
       .armor = 0.35,
       .size = 2,
       .los = 14,
       .model = "samSite",
       .placement = P::territory,
       .attack =
           BuildingAttack{
               .damage = 60, .rate = 3, .range = 16, .projectile = ProjectileKind::missile, .anti_air = true},
       .description = "Surface-to-air missiles with a very long reach. Cannot hit ground targets. The "
                      "final upgrade of the anti-aircraft line."});
  // 28
  rows.push_back({.id = "interceptor",
                  .name = "Missile Interceptor",
                  .age = 8,
                  .cost = cost({{metal, 300}, {oil, 150}, {wealth, 400}}),
                  .cost_growth = 0.5,
                  .build_time = 50,
                  .hp = 1000,
                  .armor = 0.35,
                  .size = 3,
                  .los = 16,
                  .model = "interceptor",
                  .placement = P::territory,
                  .description =
                      "A missile-defence battery: fires interceptors at enemy missiles, nuclear or not, "
                      "coming down within 18 tiles of it. Four in five are destroyed in the sky; each "
                      "battery fires once every 20 seconds, so a salvo can get through. Each one built "
                      "costs more than the last."});
  // 29
  rows.push_back({.id = "tower",
                  .name = "Tower",
                  .age = 1,
                  .cost = cost({{timber, 80}, {metal, 40}}),
                  .cost_growth = 0.1,
                  .build_time = 25,
                  .hp = 900,
                  .armor = 0.35,
                  .size = 2,
                  .los = 12,
                  .model = "tower",
                  .placement = P::territoryOrNeutral,
                  .territory = 3,
                  .attack = BuildingAttack{.damage = 8,
                                           .rate = 1.8,
                                           .range = 8,
                                           .projectile = ProjectileKind::arrow,
                                           .bonus = tower_bonus()},
                  .description =
                      "A watchtower that fires at enemies in range, and hits ships hard. Towers may "
                      "stand side by side."});
  // Among these rows only the city, fort and tower set `territory`, and only the farm is
  // `walkable`. Only the city, fort, tower and the three anti-aircraft rows carry an `attack`, the
  // last three with `anti_air` set. `per_city` caps appear on the farm (5) and on the temple,
  // granary, lumber mill, smelter and refinery (1); the senate alone sets `limit`, to 1. Gathering
  // rows pair `workers` with `gathers`: the farm puts 1 on food, the woodcutter's camp 7 on
  // timber, the mine 7 on metal, the oil well 5 on oil and the university 7 on knowledge.
  return rows;
}

// Builds the 14 wonders, types 30 to 43, each through `wonder`. That function fills the fields all
// wonders share, so a call gives only id, name, cost, age, build time, the `WonderInfo` and the
// description. Ages run from 1 to 8 and never fall from one row to the next. Within an age, build
// time and points are the same. Build time rises from 150 at age 1 to 300 at age 8, and points
// rise from 2 to 10. The only caller is `build_base`.
std::vector<BuildingDef> wonder_rows() {
  // A default `UnitFilter`, shared by the Eiffel Tower's cost and hit point effects and the Space
  // Program's sight effect; the descriptions of both speak of all units.
  const types::UnitFilter all_units{};
  // Returned by value; `build_base` then moves each element into the base table.
  std::vector<BuildingDef> rows;
  // Exactly the 14 wonders pushed below.
  rows.reserve(14);
  // 30
  rows.push_back(wonder(
      "pyramids", "Pyramids", cost({{food, 300}, {timber, 350}}), 1, 150,
      WonderInfo{.points = 2,
                 .effects = {fx::PopCap{.add = 25}, fx::GatherRate{.resource = roa::Res{food}, .mult = 1.2}}},
      "+25 population, +20% food."));
  // 31
  rows.push_back(wonder("colossus", "Colossus", cost({{timber, 350}, {wealth, 150}}), 1, 150,
                        WonderInfo{.points = 2,
                                   .effects = {fx::GatherRate{.resource = roa::Res{wealth}, .mult = 1.25},
                                               fx::CommerceCap{.add = 100, .resource = wealth}}},
                        "+25% wealth and +100 wealth commerce cap."));
  // 32
  rows.push_back(wonder("great_library", "Great Library",
                        cost({{timber, 400}, {wealth, 200}, {knowledge, 150}}), 2, 180,
                        WonderInfo{.points = 3,
                                   .effects = {fx::GatherRate{.resource = roa::Res{knowledge}, .mult = 1.3},
                                               fx::ResearchCost{.category = std::nullopt, .mult = 0.85}}},
                        "+30% knowledge; all research 15% cheaper."));
  // 33
  rows.push_back(
      wonder("terracotta_army", "Terracotta Army", cost({{food, 400}, {metal, 300}}), 2, 180,
             WonderInfo{.points = 3, .effects = {}, .spawns_line = "spear", .spawn_interval = 45},
             "Produces a free heavy infantry unit every 45 seconds (gunpowder infantry once pikes are "
             "obsolete)."));
  // 34
  rows.push_back(
      wonder("colosseum", "Colosseum", cost({{timber, 400}, {metal, 200}}), 2, 180,
             WonderInfo{.points = 3,
                        .effects = {fx::PopCap{.add = 25}, fx::Territory{.add = 2}, fx::Attrition{.add = 1}}},
             "+25 population, +2 territory radius, stronger attrition."));
  // 35
  rows.push_back(
      wonder("forbidden_city", "Forbidden City", cost({{timber, 600}, {metal, 300}, {wealth, 300}}), 3, 200,
             WonderInfo{.points = 4,
                        .effects = {fx::CityLimit{.add = 2},
                                    fx::BuildingHp{.buildings = dsl::strs({"city"}), .mult = 1.25}}},
             "+2 city limit; cities +25% hit points."));
  // 36
  rows.push_back(
      wonder("porcelain_tower", "Porcelain Tower", cost({{timber, 600}, {wealth, 400}}), 3, 200,
             WonderInfo{.points = 4, .effects = {fx::CommerceCap{.add = 120, .resource = std::nullopt}}},
             "+120 commerce cap for all resources."));
  // 37
  rows.push_back(wonder(
      "angkor_wat", "Angkor Wat", cost({{timber, 800}, {metal, 400}, {wealth, 400}}), 4, 220,
      WonderInfo{.points = 5,
                 .effects = {fx::PopCap{.add = 50}, fx::BuildingHp{.buildings = std::nullopt, .mult = 1.15}}},
      "+50 population; buildings +15% hit points."));
  // 38
  rows.push_back(
      wonder("versailles", "Versailles", cost({{timber, 900}, {wealth, 700}}), 5, 240,
             WonderInfo{.points = 6,
                        .effects = {fx::ResearchCost{.category = types::TechCategory::civic, .mult = 0.5},
                                    fx::Taxes{.per_city = 20}}},
             "Civic research half price; +20 wealth/min per city."));
  // 39
  rows.push_back(
      wonder("taj_mahal", "Taj Mahal", cost({{timber, 900}, {metal, 600}, {wealth, 500}}), 5, 240,
             WonderInfo{.points = 6, .effects = {fx::Territory{.add = 3}, fx::Attrition{.add = 2}}},
             "+3 territory radius; much stronger attrition."));
  // 40
  rows.push_back(wonder(
      "statue_of_liberty", "Statue of Liberty", cost({{metal, 1000}, {wealth, 800}}), 6, 260,
      WonderInfo{
          .points = 7,
          .effects = {fx::UnitCost{.filter = dsl::fl_line({"citizen"}), .mult = 0.5}, fx::PopCap{.add = 25}}},
      "Citizens half price; +25 population."));
  // 41
  rows.push_back(wonder(
      "eiffel_tower", "Eiffel Tower", cost({{metal, 1200}, {wealth, 800}}), 6, 260,
      WonderInfo{.points = 7,
                 .effects = {fx::UnitCost{.filter = all_units, .mult = 0.9},
                             fx::UnitStat{.filter = all_units, .stat = types::UnitStat::hp, .mult = 1.1}}},
      "All units 10% cheaper and +10% hit points."));
  // 42
  rows.push_back(wonder("supercollider", "Supercollider",
                        cost({{metal, 1500}, {oil, 500}, {knowledge, 1000}}), 7, 280,
                        WonderInfo{.points = 8,
                                   .effects = {fx::ResearchCost{.category = std::nullopt, .mult = 0.7},
                                               fx::GatherRate{.resource = roa::Res{knowledge}, .mult = 1.3}}},
                        "All research 30% cheaper; +30% knowledge."));
  // 43
  rows.push_back(wonder(
      "space_program", "Space Program", cost({{metal, 2000}, {oil, 1000}, {wealth, 1000}, {knowledge, 1500}}),
      8, 300,
      WonderInfo{.points = 10,
                 .effects = {fx::UnitStat{.filter = all_units, .stat = types::UnitStat::los, .add = 4}}},
      "The pinnacle of civilisation. Worth 10 wonder points; +4 line of sight for all units."));
  // In these rows an effect field left as `std::nullopt` (research category, commerce resource,
  // building list) goes with a description that speaks of all research, all resources or all
  // buildings.
  return rows;
}

// Joins the ordinary rows and the wonders, in that order, into the 44-row base table, types 0 to
// 43. The rebel headquarters is built apart by `build_godot`. The only caller is `BUILDING_BASE`,
// whose static keeps the result, so this runs at most once.
std::vector<BuildingDef> build_base() {
  // Starts from the ordinary rows, so they keep positions 0 to 29 and the wonders land at 30
  // onward.
  std::vector<BuildingDef> rows = ordinary_rows();
  // The range loop binds the temporary returned by `wonder_rows` to a reference that keeps it
  // alive until the loop ends. Each element can therefore be taken by non-const reference and
  // moved out instead of copied. Appending in loop order keeps the wonders at 30 to 43.
  for (BuildingDef& w : wonder_rows()) rows.push_back(std::move(w));
  // Moved out or elided on return into the static of `BUILDING_BASE`.
  return rows;
}

// Holds the rebel headquarters alone, the only row of this file with `godot` set. Its marker, 44,
// follows straight on from the 44 base rows. It sets no `wonder`, `attack` or `territory`. Like
// the fort and tower it may be placed on own or neutral land, and like the senate and prison it
// has no cost growth.
std::vector<BuildingDef> build_godot() {
  // Built from a braced list: `std::vector` copies its one element out of the `initializer_list`,
  // whose elements are const and cannot be moved.
  return {
      // 44
      {.id = "rebel_hq",
       .name = "Rebel Headquarters",
       .age = 1,
       .cost = cost({{timber, 100}}),
       .cost_growth = 0,
       .build_time = 60,
       .hp = 1250,
       .armor = 0.35,
       .size = 3,
       .los = 10,
       .model = "rebelHq",
       .placement = P::territoryOrNeutral,
       .trains = {"citizen", "watchman", "caravan"},
       .description =
           "A rising's hidden camp: unseen but by scouts, spies and special forces near it, and the "
           "nations that back it. Trains citizens and one watchman (and, once the rising has "
           "proclaimed itself, up to 3 caravans), and holds 10 prisoners in its stockade (20 from 75 "
           "people); its camp may have three farms, two each of mines, woodcutter's camps and oil "
           "wells, and one of each military building, and holds 30 people and 10 more a building, up "
           "to 150. At 150 the rising may declare itself a nation. Destroyed, the camp falls with it.",
       .godot = true},
  };
}

}  // namespace

// Defined outside the anonymous namespace, so unlike the row builders above it has external
// linkage. The strings and `info` are taken by value and moved into the row; `cost` is copied.
BuildingDef wonder(std::string id, std::string name, types::Cost cost, double age, double build_time,
                   WonderInfo info, std::string description) {
  // Every wonder shares these values: no cost growth, armor 0.4, size 5, sight 10, model "wonder",
  // territory placement, territory radius 7 and a limit of 1. Changing one of them changes all 14
  // wonders at once. Hit points grow with age, 400 per age on top of 3500. The Pyramids at age 1
  // get 3900, the Great Library at age 2 gets 4300, and the Space Program at age 8 gets 6700. No
  // `trains` or `attack` is set, so wonders keep those fields' defaults.
  return {.id = std::move(id),
          .name = std::move(name),
          .age = age,
          .cost = cost,
          .cost_growth = 0,
          .build_time = build_time,
          .hp = 400 * age + 3500,
          .armor = 0.4,
          .size = 5,
          .los = 10,
          .model = "wonder",
          .placement = P::territory,
          .territory = 7,
          .limit = 1,
          .wonder = std::move(info),
          .description = std::move(description)};
}

// The first call runs `build_base` and keeps the result in a function-local static. C++ runs that
// initialisation once, and every later call returns a reference to the same vector. The vector
// lasts until the program ends, so callers may hold the reference.
const std::vector<BuildingDef>& BUILDING_BASE() {
  // Declared const, so callers get read-only access to the rows.
  static const std::vector<BuildingDef> rows = build_base();
  return rows;
}

// A separate static from `BUILDING_BASE`: each table is built on its own first call, and neither
// call builds the other.
const std::vector<BuildingDef>& GODOT_BUILDINGS() {
  // Initialised once from `build_godot`; the returned reference stays valid for the rest of the
  // program.
  static const std::vector<BuildingDef> rows = build_godot();
  return rows;
}

}  // namespace data::data::buildings
