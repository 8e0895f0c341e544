/*
 * Builds the nation and rare-resource tables once, in function-local statics, and exposes each
 * both as a list in fixed order and as an id-keyed map of pointers into that list. Rows are
 * written with small effect and filter builders so each reads as one line of a design table.
 * Building the nation map rejects duplicate ids and checks that every base and unique unit of each
 * pair names a defined unit, which builds the unit tables on first use; any failure goes to the
 * fatal handler. The lists are constructed before the maps that point into them, so they are
 * destroyed after them and the pointers never outlive their rows.
 */
#include "data/src/data/nations.hpp"

#include "data/src/data/dsl.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/record_value.hpp"

namespace data::data::nations {

namespace {

namespace dsl = ::data::data::dsl;
namespace units = ::data::data::units;
namespace effect = types::effect;
using types::Effect;
using types::UnitFilter;
using R = types::Res;
using C = types::UnitClass;
using S = types::UnitStat;
using T = types::TechCategory;

// ---------------------------------------------------------------------------
// Effect builders, named after the variants so that each row reads like the
// design table it was written from.

Effect pop_cap(double add) { return effect::PopCap{.add = add}; }
// Each builder fills one Effect variant with only the fields that variant takes; what a value
// means in play is decided by the player model that reads the Effect. Values here are added, e.g.
// +1 city for Italians and Iranians.
Effect city_limit(double add) { return effect::CityLimit{.add = add}; }
// A cap on commerce for one resource; gems use it with 60 wealth.
Effect commerce_cap(R resource, double add) { return effect::CommerceCap{.add = add, .resource = resource}; }
// Wraps the single resource in the res_or_all Res alternative; mult is a factor, so 1.15 matches a
// described "+15%".
Effect gather_rate(R resource, double mult) {
  return effect::GatherRate{.resource = types::res_or_all::Res{resource}, .mult = mult};
}
Effect territory(double add) { return effect::Territory{.add = add}; }
Effect attrition(double add) { return effect::Attrition{.add = add}; }
// Multiplies a stat and leaves add absent; the two stat builders never set both fields, e.g. ships
// 1.25 hit points for the British.
Effect unit_stat_mult(UnitFilter filter, S stat, double mult) {
  return effect::UnitStat{.filter = std::move(filter), .stat = stat, .mult = mult, .add = std::nullopt};
}
// Adds to a stat and leaves mult absent, e.g. +1 range for the bow line or +3 line of sight for
// cavalry.
Effect unit_stat_add(UnitFilter filter, S stat, double add) {
  return effect::UnitStat{.filter = std::move(filter), .stat = stat, .mult = std::nullopt, .add = add};
}
// A factor on the price of matching units: 0.9 in a row stands for "10% cheaper", 0.5 for "50%
// cheaper".
Effect unit_cost(UnitFilter filter, double mult) {
  return effect::UnitCost{.filter = std::move(filter), .mult = mult};
}
// Building ids are matched one by one; a row lists each building it cheapens, e.g. fort and city
// at 0.75 for Italians.
Effect building_cost(std::vector<std::string> buildings, double mult) {
  return effect::BuildingCost{.buildings = std::move(buildings), .mult = mult};
}
// Applies to a single research category, so a discount over several categories takes one effect
// per category.
Effect research_cost(T category, double mult) {
  return effect::ResearchCost{.category = category, .mult = mult};
}
// mult is a speed factor: 2 for "twice as fast", 1.4 for "40% faster".
Effect train_speed(UnitFilter filter, double mult) {
  return effect::TrainSpeed{.filter = std::move(filter), .mult = mult};
}
Effect build_speed(double mult) { return effect::BuildSpeed{.mult = mult}; }
// Every building: the building list is left absent.
Effect building_hp_all(double mult) { return effect::BuildingHp{.buildings = std::nullopt, .mult = mult}; }
// Carries only a factor and no building list.
Effect building_attack(double mult) { return effect::BuildingAttack{.mult = mult}; }
// per_city is a fixed amount per city; both nations that use it pass 10, described as 10 wealth
// per minute for every city.
Effect taxes(double per_city) { return effect::Taxes{.per_city = per_city}; }
Effect farms_per_city(double add) { return effect::FarmsPerCity{.add = add}; }
Effect loot_on_kill(double wealth) { return effect::LootOnKill{.wealth = wealth}; }
Effect caravan_income(double mult) { return effect::CaravanIncome{.mult = mult}; }
Effect rare_resource_mult(double mult) { return effect::RareResourceMult{.mult = mult}; }

// Filters beyond the building and line builders of the table language.
UnitFilter fl_cls(std::initializer_list<C> classes) {
  UnitFilter f;
  f.cls = std::vector<C>(classes);
  return f;
}
// Sets only the domain part.
UnitFilter fl_domain(types::Domain domain) {
  UnitFilter f;
  f.domain = domain;
  return f;
}
// A filter with no part set; the Spanish row uses it for a bonus described as applying to all
// units.
UnitFilter all_units() { return UnitFilter{}; }

// Infantry here means exactly these three classes, no other class counts.
UnitFilter infantry() { return fl_cls({C::heavyInf, C::rangedInf, C::gunInf}); }
// Light and heavy cavalry classes; the Thai row selects heavyCav alone with its own class filter.
UnitFilter cavalry_classes() { return fl_cls({C::lightCav, C::heavyCav}); }
UnitFilter sea() { return fl_domain(types::Domain::sea); }

// ---------------------------------------------------------------------------
// The nations, in their fixed order.

std::vector<NationDef> build_nation_list() {
  // Exactly 32 nations are pushed below, so the reserve covers them without regrowth. The order of
  // pushes is the order of NATION_LIST.
  std::vector<NationDef> n;
  n.reserve(32);

  // Each row names its effects, its (base unit, unique unit) pairs, two flag colours and its
  // leaders; rows that omit the article flag take false. Every unit id in uniques must be defined,
  // or NATION_DEFS ends in the fatal handler.
  n.push_back({
      .id = "italians",
      .name = "Italians",
      .country = "Italy",
      .adjective = "Italian",
      .power = "Power of Law",
      .power_description = "+1 city limit, barracks units 10% cheaper, forts and cities 25% cheaper.",
      .effects = {city_limit(1), unit_cost(dsl::fl_building({"barracks"}), 0.9),
                  building_cost(dsl::strs({"fort", "city"}), 0.75)},
      .uniques = {{"hoplite", "legion"}, {"phalanx", "imperial_legion"}},
      .flag = {"#8b1a1a", "#e8c547"},
      .leaders = dsl::strs({"Augustus", "Julius Caesar", "Trajan", "Hadrian", "Marcus Aurelius", "Cavour",
                            "Garibaldi", "Victor Emmanuel"}),
  });
  // The research discount is four research_cost effects at 0.75, for military, civic, commerce and
  // science only.
  n.push_back({
      .id = "greeks",
      .name = "Greeks",
      .country = "Greece",
      .adjective = "Greek",
      .power = "Power of Philosophy",
      .power_description = "Library research 25% cheaper, +10% knowledge.",
      .effects = {research_cost(T::military, 0.75), research_cost(T::civic, 0.75),
                  research_cost(T::commerce, 0.75), research_cost(T::science, 0.75),
                  gather_rate(R::knowledge, 1.1)},
      .uniques = {{"phalanx", "hypaspist"}, {"cataphract", "companion"}},
      .flag = {"#1d4e9e", "#ffffff"},
      .leaders = dsl::strs({"Pericles", "Alexander", "Leonidas", "Themistocles", "Solon", "Cleisthenes",
                            "Venizelos", "Kapodistrias"}),
  });
  // One building_cost effect covering fourteen wonder ids, each at 0.75.
  n.push_back({
      .id = "egyptians",
      .name = "Egyptians",
      .country = "Egypt",
      .adjective = "Egyptian",
      .power = "Power of the Nile",
      .power_description = "+2 farms per city, +15% food, wonders 25% cheaper.",
      .effects = {farms_per_city(2), gather_rate(R::food, 1.15),
                  building_cost(
                      dsl::strs({"pyramids", "colossus", "great_library", "terracotta_army", "colosseum",
                                 "forbidden_city", "porcelain_tower", "angkor_wat", "versailles", "taj_mahal",
                                 "statue_of_liberty", "eiffel_tower", "supercollider", "space_program"}),
                      0.75)},
      .uniques = {{"horse_raider", "war_chariot"}, {"light_cavalry", "heavy_chariot"}},
      .flag = {"#d4a017", "#1f3f8f"},
      .leaders = dsl::strs({"Ramesses", "Hatshepsut", "Thutmose", "Cleopatra", "Akhenaten", "Khufu",
                            "Muhammad Ali", "Nasser"}),
  });
  // The article flag is set, so country_name gives "the People's Republic of China", or "The ..."
  // when capitalised.
  n.push_back({
      .id = "chinese",
      .name = "Chinese",
      .country = "People's Republic of China",
      .the = true,
      .adjective = "Chinese",
      .power = "Power of Civilization",
      .power_description = "Citizens train twice as fast, +25% build speed.",
      .effects = {train_speed(dsl::fl_line({"citizen"}), 2), build_speed(1.25)},
      .uniques = {{"crossbowman", "chu_ko_nu"}},
      .flag = {"#c8102e", "#ffde00"},
      .leaders = dsl::strs(
          {"Qin Shi Huang", "Wu Zetian", "Taizong", "Hongwu", "Yongle", "Kangxi", "Qianlong", "Sun Yat-sen"}),
  });
  // Three different kinds of effect: a stat factor, a cost factor and a stat addend.
  n.push_back({
      .id = "british",
      .name = "British",
      .country = "United Kingdom",
      .the = true,
      .adjective = "British",
      .power = "Power of Empire",
      .power_description = "Ships +25% hit points, dock units 20% cheaper, archers +1 range.",
      .effects = {unit_stat_mult(sea(), S::hp, 1.25), unit_cost(dsl::fl_building({"dock"}), 0.8),
                  unit_stat_add(dsl::fl_line({"bow"}), S::range, 1)},
      .uniques = {{"archer", "longbowman"}, {"crossbowman", "yeoman"}, {"musketeer", "redcoat"}},
      .flag = {"#012169", "#c8102e"},
      .leaders = dsl::strs({"Alfred", "Henry Tudor", "Elizabeth", "Cromwell", "Victoria", "Disraeli",
                            "Gladstone", "Churchill"}),
  });
  // One line filter selects both the general and supply lines, each at half price.
  n.push_back({
      .id = "french",
      .name = "French",
      .country = "France",
      .adjective = "French",
      .power = "Power of Revolution",
      .power_description = "+20% timber, generals and supply wagons 50% cheaper, cavalry +10% hit points.",
      .effects = {gather_rate(R::timber, 1.2), unit_cost(dsl::fl_line({"general", "supply"}), 0.5),
                  unit_stat_mult(cavalry_classes(), S::hp, 1.1)},
      .uniques = {{"knight", "gendarme"}, {"cuirassier", "garde_cuirassier"}},
      .flag = {"#0055a4", "#ef4135"},
      .leaders = dsl::strs({"Clovis", "Charlemagne", "Philip Augustus", "Joan of Arc", "Richelieu",
                            "Napoleon", "Clemenceau", "De Gaulle"}),
  });
  // A single described phrase ("+15% metal and oil") becomes two gather_rate effects, one per
  // resource.
  n.push_back({
      .id = "germans",
      .name = "Germans",
      .country = "Germany",
      .adjective = "German",
      .power = "Power of Industry",
      .power_description = "Citizens 30% cheaper, +15% metal and oil, factory units 15% cheaper.",
      .effects = {unit_cost(dsl::fl_line({"citizen"}), 0.7), gather_rate(R::metal, 1.15),
                  gather_rate(R::oil, 1.15), unit_cost(dsl::fl_building({"factory"}), 0.85)},
      .uniques = {{"elite_pikeman", "landsknecht"}, {"tank", "panzer"}, {"mbt", "leopard"}},
      .flag = {"#000000", "#dd0000"},
      .leaders = dsl::strs({"Otto the Great", "Barbarossa", "Frederick", "Bismarck", "Wilhelm", "Stresemann",
                            "Adenauer", "Brandt"}),
  });
  // Each effect builds its own cavalry filter, since the builders take the filter by value and
  // move it into the effect.
  n.push_back({
      .id = "mongolians",
      .name = "Mongolians",
      .country = "Mongolia",
      .adjective = "Mongolian",
      .power = "Power of the Horde",
      .power_description = "Cavalry 15% faster and 15% cheaper, +3 cavalry line of sight.",
      .effects = {unit_stat_mult(cavalry_classes(), S::speed, 1.15), unit_cost(cavalry_classes(), 0.85),
                  unit_stat_add(cavalry_classes(), S::los, 3)},
      .uniques = {{"horse_raider", "keshik"}, {"light_cavalry", "mangudai"}},
      .flag = {"#1c5d99", "#e8b923"},
      .leaders = dsl::strs({"Genghis Khan", "Ogedei", "Mongke", "Kublai Khan", "Batu Khan", "Subutai",
                            "Dayan Khan", "Sukhbaatar"}),
  });
  n.push_back({
      .id = "japanese",
      .name = "Japanese",
      .country = "Japan",
      .adjective = "Japanese",
      .power = "Power of Bushido",
      .power_description = "Infantry +15% hit points, barracks units 10% cheaper.",
      .effects = {unit_stat_mult(infantry(), S::hp, 1.15), unit_cost(dsl::fl_building({"barracks"}), 0.9)},
      .uniques = {{"pikeman", "samurai"}, {"elite_pikeman", "daimyo_samurai"}},
      .flag = {"#ffffff", "#bc002d"},
      .leaders =
          dsl::strs({"Himiko", "Shotoku", "Minamoto", "Oda Nobunaga", "Toyotomi", "Tokugawa", "Meiji"}),
  });
  // loot_on_kill takes a flat wealth amount per kill, 12 here and 8 for the Algerians.
  n.push_back({
      .id = "mexicans",
      .name = "Mexicans",
      .country = "Mexico",
      .adjective = "Mexican",
      .power = "Power of Sacrifice",
      .power_description = "Gain 12 wealth for every enemy unit killed, infantry +10% attack.",
      .effects = {loot_on_kill(12), unit_stat_mult(infantry(), S::attack, 1.1)},
      .uniques = {{"hoplite", "jaguar_warrior"}, {"phalanx", "eagle_warrior"}},
      .flag = {"#006847", "#ce1126"},
      .leaders = dsl::strs({"Itzcoatl", "Moctezuma", "Cuauhtemoc", "Hidalgo", "Morelos", "Benito Juarez",
                            "Zapata", "Cardenas"}),
  });
  // Line of sight is added for every unit through the empty filter.
  n.push_back({
      .id = "spanish",
      .name = "Spanish",
      .country = "Spain",
      .adjective = "Spanish",
      .power = "Power of Discovery",
      .power_description = "+2 line of sight for all units, +15% wealth, scouts 50% cheaper.",
      .effects = {unit_stat_add(all_units(), S::los, 2), gather_rate(R::wealth, 1.15),
                  unit_cost(dsl::fl_line({"scout"}), 0.5)},
      .uniques = {{"cuirassier", "conquistador"}},
      .flag = {"#aa151b", "#f1bf00"},
      .leaders = dsl::strs(
          {"Pelayo", "Alfonso", "El Cid", "Isabella", "Ferdinand", "Charles", "Philip", "Adolfo Suarez"}),
  });
  // The siege line gets three effects: +2 range added, 1.2 attack and a 0.8 cost factor.
  n.push_back({
      .id = "turks",
      .name = "Turks",
      .country = "Türkiye",
      .adjective = "Turkish",
      .power = "Power of Artillery",
      .power_description = "Siege +2 range and +20% attack, siege units 20% cheaper.",
      .effects = {unit_stat_add(dsl::fl_line({"siege"}), S::range, 2),
                  unit_stat_mult(dsl::fl_line({"siege"}), S::attack, 1.2),
                  unit_cost(dsl::fl_line({"siege"}), 0.8)},
      .uniques = {{"arquebusier", "janissary"}, {"musketeer", "nizam"}},
      .flag = {"#e30a17", "#ffffff"},
      .leaders = dsl::strs({"Osman", "Orhan", "Murad", "Bayezid", "Mehmed", "Selim", "Suleiman", "Ataturk"}),
  });
  // attrition(2) here against attrition(1) for the Algerians and Vietnamese; the addend alone
  // separates the rows.
  n.push_back({
      .id = "russians",
      .name = "Russians",
      .country = "Russia",
      .adjective = "Russian",
      .power = "Power of the Motherland",
      .power_description =
          "Attrition against invaders doubled, +1 territory radius, citizens +20% hit points.",
      .effects = {attrition(2), territory(1), unit_stat_mult(dsl::fl_line({"citizen"}), S::hp, 1.2)},
      .uniques = {{"hussar", "cossack"}, {"lancer", "don_cossack"}},
      .flag = {"#ffffff", "#0039a6"},
      .leaders = dsl::strs(
          {"Rurik", "Vladimir", "Yaroslav", "Nevsky", "Dmitry Donskoy", "Ivan", "Peter", "Catherine"}),
  });
  // One filter with two building ids gives units of both the factory and the airport the same 0.85
  // cost.
  n.push_back({
      .id = "americans",
      .name = "Americans",
      .country = "United States of America",
      .the = true,
      .adjective = "American",
      .power = "Power of Enterprise",
      .power_description = "+20% wealth, factory and airport units 15% cheaper, +10% caravan income.",
      .effects = {gather_rate(R::wealth, 1.2), unit_cost(dsl::fl_building({"factory", "airport"}), 0.85),
                  caravan_income(1.1)},
      .uniques = {{"infantry", "marine"}},
      .flag = {"#3c3b6e", "#b22234"},
      .leaders = dsl::strs(
          {"Washington", "Adams", "Jefferson", "Jackson", "Lincoln", "Roosevelt", "Eisenhower", "Kennedy"}),
  });
  // The hit point factor leaves the building list absent, so it covers every building.
  n.push_back({
      .id = "koreans",
      .name = "Koreans",
      .country = "Republic of Korea",
      .the = true,
      .adjective = "Korean",
      .power = "Power of Bravery",
      .power_description = "Buildings +20% hit points, towers and cities +30% attack.",
      .effects = {building_hp_all(1.2), building_attack(1.3)},
      .uniques = {{"archer", "hwarang"}, {"frigate", "turtle_ship"}},
      .flag = {"#ffffff", "#003478"},
      .leaders =
          dsl::strs({"Jumong", "Gwanggaeto", "Jangsu", "Seondeok", "Munmu", "Taejo", "Sejong", "Yi Sun-sin"}),
  });
  // rare_resource_mult(2) backs the "double bonuses" of the description; the Colombians use the
  // same value.
  n.push_back({
      .id = "iranians",
      .name = "Iranians",
      .country = "Islamic Republic of Iran",
      .the = true,
      .adjective = "Iranian",
      .power = "Power of Satrapy",
      .power_description = "+1 city limit, rare resources produce double bonuses, +10% wealth.",
      .effects = {city_limit(1), rare_resource_mult(2), gather_rate(R::wealth, 1.1)},
      .uniques = {{"bowman", "immortal"}, {"cataphract", "war_elephant"}},
      .flag = {"#239f40", "#da0000"},
      .leaders =
          dsl::strs({"Cyrus", "Darius", "Xerxes", "Ardashir", "Shapur", "Khosrow", "Abbas", "Nader Shah"}),
  });
  n.push_back({
      .id = "brazilians",
      .name = "Brazilians",
      .country = "Brazil",
      .adjective = "Brazilian",
      .power = "Power of the Amazon",
      .power_description = "+10% timber, +10% food, +1 territory radius.",
      .effects = {gather_rate(R::timber, 1.1), gather_rate(R::food, 1.1), territory(1)},
      .uniques = {{"arquebusier", "bandeirante"}, {"dreadnought", "minas_geraes"}},
      .flag = {"#009c3b", "#ffdf00"},
      .leaders = dsl::strs(
          {"Pedro", "Isabel", "Deodoro", "Floriano", "Rio Branco", "Vargas", "Kubitschek", "Tiradentes"}),
  });
  // Both effects use the same two-id line filter, built twice.
  n.push_back({
      .id = "argentineans",
      .name = "Argentineans",
      .country = "Argentina",
      .adjective = "Argentine",
      .power = "Power of the Pampas",
      .power_description = "+15% food, cavalry train 30% faster, cavalry +10% attack.",
      // These select the unit lines lightCav and heavyCav, not the classes.
      .effects = {gather_rate(R::food, 1.15), train_speed(dsl::fl_line({"lightCav", "heavyCav"}), 1.3),
                  unit_stat_mult(dsl::fl_line({"lightCav", "heavyCav"}), S::attack, 1.1)},
      .uniques = {{"hussar", "gaucho"}, {"carabinier", "granadero"}},
      .flag = {"#74acdf", "#ffffff"},
      .leaders =
          dsl::strs({"San Martin", "Belgrano", "Rosas", "Mitre", "Sarmiento", "Roca", "Alberdi", "Peron"}),
  });
  n.push_back({
      .id = "colombians",
      .name = "Colombians",
      .country = "Colombia",
      .adjective = "Colombian",
      .power = "Power of El Dorado",
      .power_description = "Rare resources produce double bonuses, +25% wealth, +10% food.",
      .effects = {rare_resource_mult(2), gather_rate(R::wealth, 1.25), gather_rate(R::food, 1.1)},
      .uniques = {{"hoplite", "guecha"}, {"lancer", "llanero"}},
      .flag = {"#fcd116", "#003893"},
      .leaders = dsl::strs(
          {"Bolivar", "Santander", "Narino", "Caldas", "Mosquera", "Nunez", "Reyes", "Lopez Pumarejo"}),
  });
  n.push_back({
      .id = "nigerians",
      .name = "Nigerians",
      .country = "Nigeria",
      .adjective = "Nigerian",
      .power = "Power of the Giant",
      .power_description = "Citizens train 40% faster, +10% food, +25% oil.",
      .effects = {train_speed(dsl::fl_line({"citizen"}), 1.4), gather_rate(R::food, 1.1),
                  gather_rate(R::oil, 1.25)},
      .uniques = {{"pikeman", "benin_warrior"}, {"hobilar", "fulani_horseman"}},
      .flag = {"#008751", "#ffffff"},
      .leaders = dsl::strs(
          {"Oduduwa", "Amina", "Ewuare", "Esigie", "Usman dan Fodio", "Azikiwe", "Awolowo", "Balewa"}),
  });
  n.push_back({
      .id = "algerians",
      .name = "Algerians",
      .country = "Algeria",
      .adjective = "Algerian",
      .power = "Power of the Corsairs",
      .power_description =
          "Ships 15% faster, gain 8 wealth for every enemy unit killed, stronger attrition against invaders.",
      .effects = {unit_stat_mult(sea(), S::speed, 1.15), loot_on_kill(8), attrition(1)},
      .uniques = {{"caravel", "xebec"}, {"infantry", "moudjahid"}},
      .flag = {"#006233", "#ffffff"},
      .leaders = dsl::strs({"Massinissa", "Syphax", "Jugurtha", "Dihya", "Hayreddin", "Abdelkader",
                            "Ben Bella", "Boumediene"}),
  });
  // Only the commerce research category is cheapened here.
  n.push_back({
      .id = "moroccans",
      .name = "Moroccans",
      .country = "Morocco",
      .adjective = "Moroccan",
      .power = "Power of the Crossroads",
      .power_description =
          "+25% caravan income, merchants and caravans 25% cheaper, Commerce research 25% cheaper.",
      .effects = {caravan_income(1.25), unit_cost(dsl::fl_line({"merchant", "caravan"}), 0.75),
                  research_cost(T::commerce, 0.75)},
      .uniques = {{"phalanx", "almoravid"}, {"rifleman", "goumier"}},
      .flag = {"#c1272d", "#006233"},
      .leaders = dsl::strs({"Idris", "Ibn Tashfin", "Abd al-Mumin", "Yaqub", "Al-Mansur", "Mulay Ismail",
                            "Mohammed", "Hassan"}),
  });
  // A 1.25 factor for each of two resources plus 10 taxes per city.
  n.push_back({
      .id = "southafricans",
      .name = "South Africans",
      .country = "South Africa",
      .adjective = "South African",
      .power = "Power of Gold",
      .power_description = "+25% metal, +25% wealth, +10 wealth per minute for every city.",
      .effects = {gather_rate(R::metal, 1.25), gather_rate(R::wealth, 1.25), taxes(10)},
      .uniques = {{"pikeman", "impi"}, {"sharpshooter", "boer_commando"}},
      .flag = {"#007749", "#ffb81c"},
      .leaders =
          dsl::strs({"Shaka", "Dingane", "Moshoeshoe", "Cetshwayo", "Kruger", "Botha", "Smuts", "Mandela"}),
  });
  n.push_back({
      .id = "norwegians",
      .name = "Norwegians",
      .country = "Norway",
      .adjective = "Norwegian",
      .power = "Power of the Norsemen",
      .power_description = "Ships +10% attack, +25% oil, +10% timber.",
      .effects = {unit_stat_mult(sea(), S::attack, 1.1), gather_rate(R::oil, 1.25),
                  gather_rate(R::timber, 1.1)},
      .uniques = {{"hoplite", "berserker"}, {"dromon", "longship"}},
      .flag = {"#ba0c2f", "#00205b"},
      .leaders = dsl::strs({"Harald", "Olaf", "Haakon", "Magnus", "Sverre", "Sigurd", "Erik", "Gerhardsen"}),
  });
  n.push_back({
      .id = "vietnamese",
      .name = "Vietnamese",
      .country = "Vietnam",
      .adjective = "Vietnamese",
      .power = "Power of the People's War",
      .power_description = "Infantry 10% cheaper, +1 farm per city, stronger attrition against invaders.",
      .effects = {unit_cost(infantry(), 0.9), farms_per_city(1), attrition(1)},
      .uniques = {{"arbalest", "co_loa_crossbowman"}, {"infantry", "viet_cong"}},
      .flag = {"#da251d", "#ffcd00"},
      .leaders = dsl::strs({"Trung Trac", "Ngo Quyen", "Ly Thai To", "Tran Hung Dao", "Le Loi", "Quang Trung",
                            "Gia Long", "Ho Chi Minh"}),
  });
  n.push_back({
      .id = "indonesians",
      .name = "Indonesians",
      .country = "Indonesia",
      .adjective = "Indonesian",
      .power = "Power of the Spice Islands",
      .power_description = "Dock units 15% cheaper, +30% wealth, +10% food.",
      .effects = {unit_cost(dsl::fl_building({"dock"}), 0.85), gather_rate(R::wealth, 1.3),
                  gather_rate(R::food, 1.1)},
      .uniques = {{"phalanx", "kris_warrior"}, {"carrack", "jong"}},
      .flag = {"#ce1126", "#ffffff"},
      .leaders = dsl::strs({"Raden Wijaya", "Hayam Wuruk", "Gajah Mada", "Sultan Agung", "Diponegoro",
                            "Sukarno", "Hatta", "Suharto"}),
  });
  // pop_cap adds 25 to the population cap.
  n.push_back({
      .id = "indians",
      .name = "Indians",
      .country = "India",
      .adjective = "Indian",
      .power = "Power of Multitudes",
      .power_description = "+25 population cap, citizens 15% cheaper, +10% food.",
      .effects = {pop_cap(25), unit_cost(dsl::fl_line({"citizen"}), 0.85), gather_rate(R::food, 1.1)},
      .uniques = {{"knight", "gajasena"}, {"musketeer", "sepoy"}},
      .flag = {"#ff9933", "#138808"},
      .leaders = dsl::strs(
          {"Chandragupta", "Ashoka", "Harsha", "Akbar", "Shivaji", "Ranjit Singh", "Gandhi", "Nehru"}),
  });
  // building_cost names only fort and tower; the attack factor has no building list.
  n.push_back({
      .id = "pakistanis",
      .name = "Pakistanis",
      .country = "Pakistan",
      .adjective = "Pakistani",
      .power = "Power of the Frontier",
      .power_description =
          "Forts and towers 30% cheaper, towers, forts and cities +20% attack, infantry +10% hit points.",
      .effects = {building_cost(dsl::strs({"fort", "tower"}), 0.7), building_attack(1.2),
                  unit_stat_mult(infantry(), S::hp, 1.1)},
      .uniques = {{"skirmisher", "jezailchi"}, {"mbt", "al_khalid"}},
      .flag = {"#01411c", "#ffffff"},
      .leaders = dsl::strs({"Jinnah", "Liaquat", "Nazimuddin", "Suhrawardy", "Ayub Khan", "Zulfikar Bhutto",
                            "Benazir Bhutto"}),
  });
  // Religion research at factor 0.5, described as half price.
  n.push_back({
      .id = "saudiarabians",
      .name = "Saudi Arabians",
      .country = "Saudi Arabia",
      .adjective = "Saudi",
      .power = "Power of Black Gold",
      .power_description = "+30% oil, +10 wealth per minute for every city, religious research half price.",
      .effects = {gather_rate(R::oil, 1.3), taxes(10), research_cost(T::religion, 0.5)},
      .uniques = {{"horse_raider", "bedouin_raider"}, {"hussar", "camel_gunner"}},
      .flag = {"#006c35", "#ffffff"},
      .leaders = dsl::strs({"Turki", "Ibn Saud", "Faisal", "Khalid", "Fahd", "Abdullah", "Salman"}),
  });
  // Territory grows by 2, and the city building alone is cheaper at 0.8.
  n.push_back({
      .id = "canadians",
      .name = "Canadians",
      .country = "Canada",
      .adjective = "Canadian",
      .power = "Power of the Great North",
      .power_description = "+2 territory radius, cities 20% cheaper, +10% timber.",
      .effects = {territory(2), building_cost(dsl::strs({"city"}), 0.8), gather_rate(R::timber, 1.1)},
      .uniques = {{"lancer", "mountie"}, {"jet_fighter", "avro_arrow"}},
      .flag = {"#d52b1e", "#ffffff"},
      .leaders = dsl::strs({"Macdonald", "Laurier", "Borden", "Mackenzie King", "St. Laurent", "Diefenbaker",
                            "Pearson", "Trudeau"}),
  });
  n.push_back({
      .id = "portuguese",
      .name = "Portuguese",
      .country = "Portugal",
      .adjective = "Portuguese",
      .power = "Power of Exploration",
      .power_description = "Ships +3 line of sight and 10% faster, economy research 25% cheaper.",
      .effects = {unit_stat_add(sea(), S::los, 3), unit_stat_mult(sea(), S::speed, 1.1),
                  research_cost(T::economy, 0.75)},
      .uniques = {{"carrack", "nau"}, {"caravel", "caravela"}},
      .flag = {"#006600", "#ff0000"},
      .leaders =
          dsl::strs({"Afonso", "Dinis", "Prince Henry", "Manuel", "Sebastiao", "Joao", "Pombal", "Maria"}),
  });
  // Heavy cavalry is selected by class, not by unit line.
  n.push_back({
      .id = "thai",
      .name = "Thai",
      .country = "Thailand",
      .adjective = "Thai",
      .power = "Power of the White Elephant",
      .power_description = "+15% food, buildings +15% hit points, heavy cavalry 15% cheaper.",
      .effects = {gather_rate(R::food, 1.15), building_hp_all(1.15), unit_cost(fl_cls({C::heavyCav}), 0.85)},
      .uniques = {{"phalanx", "krabi_krabong"}, {"cuirassier", "chang_suek"}},
      .flag = {"#a51931", "#2d2a4a"},
      .leaders = dsl::strs(
          {"Ramkhamhaeng", "U Thong", "Naresuan", "Narai", "Taksin", "Rama", "Mongkut", "Chulalongkorn"}),
  });

  return n;
}

// ---------------------------------------------------------------------------
// The rare resources, in their fixed order (positions travel to clients).

std::vector<RareResourceDef> build_rare_resource_list() {
  // Exactly ten rows follow. The arguments of rare are id, name, colour, age, wealth rate,
  // effects, description, which is not the order of the fields it fills.
  std::vector<RareResourceDef> r;
  r.reserve(10);
  // Every row here has age 1.
  r.push_back(rare("horses", "Horses", "#8b5a2b", 1, 0.25, {train_speed(cavalry_classes(), 1.2)},
                   "Cavalry train 20% faster."));
  // Carries no effects; it differs from the others only by its wealth rate and description.
  r.push_back(rare("gold", "Gold", "#ffd700", 1, 0.45, {}, "Merchants earn much more wealth here."));
  r.push_back(rare("silk", "Silk", "#e6a8d7", 1, 0.3, {gather_rate(R::wealth, 1.1)}, "+10% wealth."));
  r.push_back(rare("wine", "Wine", "#7b1e3a", 1, 0.3, {gather_rate(R::food, 1.08)}, "+8% food."));
  r.push_back(rare("furs", "Furs", "#6b4f3a", 1, 0.3, {gather_rate(R::timber, 1.08)}, "+8% timber."));
  r.push_back(rare("iron", "Iron", "#6e7478", 1, 0.25, {gather_rate(R::metal, 1.1)}, "+10% metal."));
  r.push_back(
      rare("papyrus", "Papyrus", "#d8cfa0", 1, 0.25, {gather_rate(R::knowledge, 1.1)}, "+10% knowledge."));
  r.push_back(rare("salt", "Salt", "#f4f4f4", 1, 0.3,
                   {unit_stat_mult(dsl::fl_line({"citizen"}), S::hp, 1.15)}, "+15% citizen hit points."));
  // A single commerce cap effect adding 60 for wealth.
  r.push_back(
      rare("gems", "Gems", "#2ec4b6", 1, 0.4, {commerce_cap(R::wealth, 60)}, "+60 wealth commerce cap."));
  r.push_back(rare("spices", "Spices", "#d2691e", 1, 0.3, {caravan_income(1.15)}, "+15% caravan income."));
  return r;
}

// Whether a unit id names a unit definition; builds the unit tables on first
// use.
bool unit_defined(std::string_view id) {
  // Because this reaches UNIT_DEFS, building NATION_DEFS also builds the unit tables; those must
  // not need NATION_DEFS while they are built, or static initialisation would recurse.
  const units::UnitMap& defs = units::UNIT_DEFS();
  return defs.find(id) != defs.end();
}

}  // namespace

// Copies each view into an owned string and moves the effect list into the row.
RareResourceDef rare(std::string_view id, std::string_view name, std::string_view color, double age,
                     double wealth_rate, std::vector<types::Effect> effects, std::string_view description) {
  return RareResourceDef{
      .id = std::string(id),
      .name = std::string(name),
      .age = age,
      .effects = std::move(effects),
      .wealth_rate = wealth_rate,
      .description = std::string(description),
      .color = std::string(color),
  };
}

nlohmann::json to_json(const RareResourceDef& r) { return util::record::to_value(r); }

nlohmann::json to_json(const NationDef& n) { return util::record::to_value(n); }

// Maps each nation id to a pointer into list, so list must outlive the map. The unit test is a
// parameter, so this function does not itself depend on the unit tables; e.g. the Italian pair
// (hoplite, legion) needs both ids accepted.
NationMap build_nation_defs(const std::vector<NationDef>& list, const UnitKnown& unit_known) {
  NationMap map;
  map.reserve(list.size());
  for (const NationDef& nation : list) {
    // emplace reports false for an id already present, which is treated as a fatal table error
    // rather than overwriting.
    if (!map.emplace(nation.id, &nation).second) util::fatal("Duplicate nation " + nation.id);
    for (const auto& [base, unique] : nation.uniques) {
      if (!unit_known(base)) util::fatal("Nation " + nation.id + ": unknown base unit " + base);
      if (!unit_known(unique)) util::fatal("Nation " + nation.id + ": unknown unique unit " + unique);
    }
  }
  return map;
}

// Same pattern as the nation map, with duplicate ids fatal and no further checks.
RareResourceMap build_rare_resource_defs(const std::vector<RareResourceDef>& list) {
  RareResourceMap map;
  map.reserve(list.size());
  for (const RareResourceDef& r : list) {
    if (!map.emplace(r.id, &r).second) util::fatal("Duplicate rare resource " + r.id);
  }
  return map;
}

const std::vector<NationDef>& NATION_LIST() {
  static const std::vector<NationDef> list = build_nation_list();
  return list;
}

const NationMap& NATION_DEFS() {
  // The first call builds NATION_LIST if needed, then the map, running the unit checks against
  // UNIT_DEFS.
  static const NationMap map = build_nation_defs(NATION_LIST(), unit_defined);
  return map;
}

const std::vector<RareResourceDef>& RARE_RESOURCE_LIST() {
  static const std::vector<RareResourceDef> list = build_rare_resource_list();
  return list;
}

// A fresh vector of owned ids in list order on every call; the list itself is built on first use.
std::vector<std::string> rare_resource_ids() {
  std::vector<std::string> ids;
  ids.reserve(RARE_RESOURCE_LIST().size());
  for (const RareResourceDef& row : RARE_RESOURCE_LIST()) ids.push_back(row.id);
  return ids;
}

const RareResourceMap& RARE_RESOURCE_DEFS() {
  static const RareResourceMap map = build_rare_resource_defs(RARE_RESOURCE_LIST());
  return map;
}

// Null for any id not in the map; the pointer points into NATION_LIST.
const NationDef* find_nation(std::string_view id) {
  const NationMap& m = NATION_DEFS();
  auto it = m.find(id);
  return it == m.end() ? nullptr : it->second;
}

// Null for any id not in the map; otherwise a pointer into RARE_RESOURCE_LIST.
const RareResourceDef* find_rare_resource(std::string_view id) {
  const RareResourceMap& m = RARE_RESOURCE_DEFS();
  auto it = m.find(id);
  return it == m.end() ? nullptr : it->second;
}

}  // namespace data::data::nations
