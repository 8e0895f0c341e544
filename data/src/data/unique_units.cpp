// The 63 nation-unique units. Each is a copy of one standard variant (the
// unit it replaces) with a new identity and the listed changes; the builder in
// units.cpp applies them. Rows are in the fixed table order, which is also
// their order in UNIT_IDS.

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
using P = types::ProjectileKind;

// One change of a unique unit, as the table writes it.
struct Change {
  // Eleven kinds. The eight numeric ones (the *_mult and *_add kinds) carry their number in value.
  // bonus uses value and text together, model uses only text, and projectile uses only proj. The
  // switch in build_unique_specs has one case for every enumerator and maps each kind to one
  // UniqueSpec field, so a new kind needs both a helper below and a case there.
  enum Kind {
    hp_mult,
    attack_mult,
    attack_rate_mult,
    speed_mult,
    range_add,
    armor_add,
    los_add,
    cost_mult,
    bonus,
    model,
    projectile
  };
  // Value-initialized to the first enumerator, hp_mult, so a Change written with empty braces
  // would read as an hp multiplier of 0.
  Kind kind{};
  // Holds the factor for the *_mult kinds, the amount for the *_add kinds, and the attack factor
  // for bonus. The model and projectile helpers leave it 0, and the builder never reads it for
  // them.
  double value = 0;
  // A view, not a copy. Every call in unique_rows passes a string literal, which has static
  // storage, so the view stays valid while the rows are read and the specs are built.
  std::string_view text{};  // the bonus target class or the model key
  // Read only for the projectile kind. In the table it is set by Conquistador and Camel Gunner
  // (bullet) and by Chang Suek (arrow).
  P proj{};
};

// Each helper fills Change by aggregate initialization, so the braced values land in kind, value,
// text and proj in declaration order. If the fields of Change are reordered, every helper here
// must be checked, because the position of a value decides which field it lands in.
Change hp(double m) { return {Change::hp_mult, m}; }
Change attack(double m) { return {Change::attack_mult, m}; }
Change attack_rate(double m) { return {Change::attack_rate_mult, m}; }
Change speed(double m) { return {Change::speed_mult, m}; }
// range, armor and los write the *_add kinds. range(2) stores 2 in range_add, not a factor. The
// stored number is the amount the builder adds.
Change range(double a) { return {Change::range_add, a}; }
Change armor(double a) { return {Change::armor_add, a}; }
Change los(double a) { return {Change::los_add, a}; }
// Keeps the target class as its written name. build_unique_specs resolves it with
// dsl::target_class. For example, bonus("building", 0.9) becomes Change{bonus, 0.9, "building"}.
Change bonus(std::string_view target, double factor) { return {Change::bonus, factor, target}; }
// Only the key is used. The table writes "sword", "chariot", "elephant" and "camel".
Change model(std::string_view key) { return {Change::model, 0, key}; }
// Passes an empty text so that p reaches the fourth field, proj.
Change projectile(P p) { return {Change::projectile, 0, {}, p}; }

// One unique unit as written in the table. A row becomes exactly one UniqueSpec, and the rows are
// processed in table order.
struct UniqueRow {
  // Key for the description lookup. A row whose id has no description row stops the build with
  // util::fatal.
  std::string_view id{};
  std::string_view name{};
  std::string_view nation{};
  // Names a standard variant (such as "hoplite", "musketeer" or "mbt"), not a line id (such as
  // "spear"). This file copies it into UniqueSpec unchanged and does not look it up.
  std::string_view replaces{};
  // Applied in order. A repeated numeric kind overwrites rather than compounds: hp(1.2) followed
  // by hp(1.3) leaves 1.3, not 1.56. Bonus changes instead accumulate into one Bonus, as
  // Almoravid's lightCav and heavyCav entries do.
  std::vector<Change> changes{};
};

// id, name, nation, replaces: changes. `hp(1.2)` multiplies hit points by 1.2,
// `range(2)` adds 2 to the range, `bonus("building", 0.9)` sets that entry.
std::vector<UniqueRow> unique_rows() {
  // clang-format off
  return {
    {"legion",             "Legion",              "italians",      "hoplite",       {hp(1.2), attack(1.15), bonus("building", 0.9), model("sword")}},
    {"imperial_legion",    "Imperial Legion",     "italians",      "phalanx",       {hp(1.2), attack(1.15), bonus("building", 0.9), model("sword")}},
    {"hypaspist",          "Hypaspist",           "greeks",        "phalanx",       {hp(1.25), armor(0.05)}},
    {"companion",          "Companion Cavalry",   "greeks",        "cataphract",    {hp(1.2), attack(1.2)}},
    {"war_chariot",        "War Chariot",         "egyptians",     "horse_raider",  {hp(1.25), attack(1.1), model("chariot")}},
    {"heavy_chariot",      "Heavy Chariot",       "egyptians",     "light_cavalry", {hp(1.25), attack(1.1), model("chariot")}},
    {"chu_ko_nu",          "Chu Ko Nu",           "chinese",       "crossbowman",   {attack(0.85), attack_rate(0.6)}},
    {"longbowman",         "Longbowman",          "british",       "archer",        {attack(1.1), range(2)}},
    {"yeoman",             "Yeoman Archer",       "british",       "crossbowman",   {attack(1.1), range(2)}},
    {"redcoat",            "Redcoat",             "british",       "musketeer",     {attack(1.2), range(1)}},
    {"gendarme",           "Gendarme",            "french",        "knight",        {hp(1.2), attack(1.15)}},
    {"garde_cuirassier",   "Garde Cuirassier",    "french",        "cuirassier",    {hp(1.2), attack(1.15)}},
    {"landsknecht",        "Landsknecht",         "germans",       "elite_pikeman", {attack(1.3), bonus("heavyInf", 1.4), model("sword")}},
    {"panzer",             "Panzer",              "germans",       "tank",          {hp(1.2), attack(1.1), speed(1.1)}},
    {"leopard",            "Leopard",             "germans",       "mbt",           {hp(1.2), attack(1.1), speed(1.1)}},
    {"keshik",             "Keshik",              "mongolians",    "horse_raider",  {hp(1.2), speed(1.1), bonus("building", 0.8)}},
    {"mangudai",           "Mangudai",            "mongolians",    "light_cavalry", {hp(1.2), speed(1.1), bonus("building", 0.8)}},
    {"samurai",            "Samurai",             "japanese",      "pikeman",       {attack(1.3), bonus("heavyInf", 1.5), model("sword")}},
    {"daimyo_samurai",     "Daimyo Samurai",      "japanese",      "elite_pikeman", {attack(1.3), bonus("heavyInf", 1.5), model("sword")}},
    {"jaguar_warrior",     "Jaguar Warrior",      "mexicans",      "hoplite",       {hp(1.1), attack(1.25), bonus("heavyInf", 1.3), model("sword")}},
    {"eagle_warrior",      "Eagle Warrior",       "mexicans",      "phalanx",       {hp(1.1), attack(1.25), bonus("heavyInf", 1.3), model("sword")}},
    {"conquistador",       "Conquistador",        "spanish",       "cuirassier",    {range(3), projectile(P::bullet)}},
    {"janissary",          "Janissary",           "turks",         "arquebusier",   {attack(1.25), range(1)}},
    {"nizam",              "Nizam-i Cedid",       "turks",         "musketeer",     {attack(1.25), range(1)}},
    {"cossack",            "Cossack",             "russians",      "hussar",        {hp(1.2), attack(1.2)}},
    {"don_cossack",        "Don Cossack",         "russians",      "lancer",        {hp(1.2), attack(1.2)}},
    {"marine",             "Marine",              "americans",     "infantry",      {hp(1.2), attack(1.15)}},
    {"hwarang",            "Hwarang",             "koreans",       "archer",        {hp(1.15), attack(1.2)}},
    {"turtle_ship",        "Turtle Ship",         "koreans",       "frigate",       {hp(1.4), armor(0.1)}},
    {"immortal",           "Immortal",            "iranians",      "bowman",        {hp(1.3), attack(1.1)}},
    {"war_elephant",       "War Elephant",        "iranians",      "cataphract",    {hp(1.5), attack(1.3), speed(0.8), model("elephant")}},
    {"bandeirante",        "Bandeirante",         "brazilians",    "arquebusier",   {hp(1.15), attack(1.2), speed(1.1)}},
    {"minas_geraes",       "Minas Geraes",        "brazilians",    "dreadnought",   {hp(1.3), attack(1.15)}},
    {"gaucho",             "Gaucho",              "argentineans",  "hussar",        {hp(1.2), attack(1.15), speed(1.1)}},
    {"granadero",          "Granadero a Caballo", "argentineans",  "carabinier",    {hp(1.2), attack(1.2)}},
    {"guecha",             "Guecha Warrior",      "colombians",    "hoplite",       {hp(1.15), attack(1.2), speed(1.1)}},
    {"llanero",            "Llanero",             "colombians",    "lancer",        {hp(1.15), attack(1.25), speed(1.1)}},
    {"benin_warrior",      "Benin Warrior",       "nigerians",     "pikeman",       {hp(1.2), attack(1.2), armor(0.05), model("sword")}},
    {"fulani_horseman",    "Fulani Horseman",     "nigerians",     "hobilar",       {hp(1.2), attack(1.15), speed(1.1)}},
    {"xebec",              "Xebec",               "algerians",     "caravel",       {hp(1.2), attack(1.15), speed(1.15)}},
    {"moudjahid",          "Moudjahid",           "algerians",     "infantry",      {hp(1.15), attack(1.15), speed(1.2)}},
    {"almoravid",          "Almoravid",           "moroccans",     "phalanx",       {hp(1.2), attack(1.2), bonus("lightCav", 3.2), bonus("heavyCav", 3.2)}},
    {"goumier",            "Goumier",             "moroccans",     "rifleman",      {hp(1.15), attack(1.1), speed(1.2)}},
    {"impi",               "Impi",                "southafricans", "pikeman",       {hp(1.05), attack(1.25), speed(1.2), model("sword")}},
    {"boer_commando",      "Boer Commando",       "southafricans", "sharpshooter",  {hp(1.1), attack(1.2), range(1)}},
    {"berserker",          "Berserker",           "norwegians",    "hoplite",       {hp(1.1), attack(1.35), model("sword")}},
    {"longship",           "Longship",            "norwegians",    "dromon",        {hp(1.3), attack(1.1), speed(1.15)}},
    {"co_loa_crossbowman", "Co Loa Crossbowman",  "vietnamese",    "arbalest",      {hp(1.1), attack(1.2), range(1)}},
    {"viet_cong",          "Guerrilla Fighter",   "vietnamese",    "infantry",      {hp(1.15), attack(1.15), speed(1.15)}},
    {"kris_warrior",       "Kris Warrior",        "indonesians",   "phalanx",       {hp(1.1), attack(1.3), model("sword")}},
    {"jong",               "Jong",                "indonesians",   "carrack",       {hp(1.35), attack(1.1)}},
    {"gajasena",           "Gajasena",            "indians",       "knight",        {hp(1.35), attack(1.15), speed(0.8), bonus("building", 0.8), model("elephant")}},
    {"sepoy",              "Sepoy",               "indians",       "musketeer",     {hp(1.25), attack(1.1)}},
    {"jezailchi",          "Jezailchi",           "pakistanis",    "skirmisher",    {attack(1.1), range(2)}},
    {"al_khalid",          "Al-Khalid",           "pakistanis",    "mbt",           {hp(1.2), attack(1.1), armor(0.05)}},
    {"bedouin_raider",     "Bedouin Raider",      "saudiarabians", "horse_raider",  {hp(1.3), attack(1.1), speed(0.9), model("camel")}},
    {"camel_gunner",       "Camel Gunner",        "saudiarabians", "hussar",        {hp(1.15), speed(0.85), range(3), model("camel"), projectile(P::bullet)}},
    {"mountie",            "Mountie",             "canadians",     "lancer",        {hp(1.2), attack(1.2), speed(1.05)}},
    {"avro_arrow",         "Avro Arrow",          "canadians",     "jet_fighter",   {hp(1.1), attack(1.2), speed(1.15)}},
    {"nau",                "Nau",                 "portuguese",    "carrack",       {hp(1.25), attack(1.1), los(2)}},
    {"caravela",           "Caravela",            "portuguese",    "caravel",       {hp(1.15), attack(1.1), speed(1.15), los(3)}},
    {"krabi_krabong",      "Krabi Krabong",       "thai",          "phalanx",       {hp(1.1), attack(1.25), speed(1.1), model("sword")}},
    {"chang_suek",         "Chang Suek",          "thai",          "cuirassier",    {hp(1.3), speed(0.8), range(3), model("elephant"), projectile(P::arrow)}},
  };
  // clang-format on
}

// Keyed by unique id, not by position. build_unique_specs searches this list for each unit, so its
// order need not follow unique_rows, but its length must equal the unit count.
std::vector<DescriptionRow> description_rows() {
  // clang-format off
  return {
    {"legion", "Roman heavy infantry, tough and effective against buildings."},
    {"imperial_legion", "Veteran Roman legionaries."},
    {"hypaspist", "Elite Greek shield-bearers."},
    {"companion", "Elite Greek heavy cavalry that rode at the king's side."},
    {"war_chariot", "Egyptian chariots, sturdier than horse raiders."},
    {"heavy_chariot", "Upgraded Egyptian war chariots."},
    {"chu_ko_nu", "Repeating crossbowmen with a rapid rate of fire."},
    {"longbowman", "English longbowmen with extended range."},
    {"yeoman", "Veteran longbowmen."},
    {"redcoat", "Disciplined line infantry."},
    {"gendarme", "French heavy lancers."},
    {"garde_cuirassier", "Imperial guard heavy cavalry."},
    {"landsknecht", "Mercenary pikemen with great two-handed swords."},
    {"panzer", "Fast, well-armored German tanks."},
    {"leopard", "Modern German main battle tank."},
    {"keshik", "Mongol raiders, deadly against buildings."},
    {"mangudai", "Elite Mongol horsemen."},
    {"samurai", "Warrior elite, excellent against other infantry."},
    {"daimyo_samurai", "Veteran samurai."},
    {"jaguar_warrior", "Aztec elite warriors, ferocious against infantry."},
    {"eagle_warrior", "Swift Aztec elite warriors."},
    {"conquistador", "Mounted gunmen who fire from the saddle."},
    {"janissary", "Elite Ottoman musketeers."},
    {"nizam", "Reformed Ottoman line infantry."},
    {"cossack", "Hardy Russian light cavalry."},
    {"don_cossack", "Veteran Cossack riders."},
    {"marine", "Elite amphibious infantry."},
    {"hwarang", "Korean elite archers."},
    {"turtle_ship", "Armored Korean warship."},
    {"immortal", "The Persian royal guard."},
    {"war_elephant", "Massive armored elephants."},
    {"bandeirante", "Frontier gunmen, quick through the bush."},
    {"minas_geraes", "Brazil's dreadnought, among the mightiest warships of its day."},
    {"gaucho", "Pampas horsemen, fast and hard to catch."},
    {"granadero", "Argentine mounted grenadiers who crossed the Andes to free a continent."},
    {"guecha", "Muisca warriors of the Andean highlands."},
    {"llanero", "Colombian lancers of the plains, fierce in the charge."},
    {"benin_warrior", "Shielded swordsmen of the Kingdom of Benin."},
    {"fulani_horseman", "Cavalry of the savanna kingdoms."},
    {"xebec", "Fast lateen-rigged corsair ships of Algiers."},
    {"moudjahid", "Guerrilla fighters, hard to pin down."},
    {"almoravid", "Veiled Berber spearmen who broke cavalry charges."},
    {"goumier", "Atlas mountain infantry, swift over any ground."},
    {"impi", "Zulu regiments: fast-running warriors with short stabbing spears."},
    {"boer_commando", "Boer marksmen with long-range rifles."},
    {"berserker", "Frenzied Norse warriors, ferocious in the attack."},
    {"longship", "Viking raiders that strike from the sea."},
    {"co_loa_crossbowman", "Vietnamese crossbowmen, deadly at long range."},
    {"viet_cong", "Guerrillas who know every trail."},
    {"kris_warrior", "Javanese swordsmen with the wavy-bladed kris."},
    {"jong", "Huge ocean-going junks of the Javanese fleets."},
    {"gajasena", "Armored Indian war elephants, slow but nearly unstoppable."},
    {"sepoy", "Drilled Indian infantry, hardy in massed ranks."},
    {"jezailchi", "Frontier marksmen with long-barrelled jezails."},
    {"al_khalid", "Pakistan's own main battle tank."},
    {"bedouin_raider", "Camel-borne raiders of the desert, sturdy and tireless."},
    {"camel_gunner", "Camel riders who fire from the saddle."},
    {"mountie", "Red-coated riders who police the frontier."},
    {"avro_arrow", "Canada's legendary supersonic interceptor."},
    {"nau", "Ocean-going carracks built for the long voyage."},
    {"caravela", "The swift caravel that opened the seas, with a keen lookout."},
    {"krabi_krabong", "Siamese swordsmen trained in the twin-sword art."},
    {"chang_suek", "Siamese war elephants with archers in the howdah."},
  };
  // clang-format on
}

// Builds the specs in unique_rows order. For each row it copies the identity fields, attaches the
// matching description, then folds the changes into the spec. Fields that no change touches keep
// UniqueSpec's default values.
std::vector<UniqueSpec> build_unique_specs() {
  const auto rows = unique_rows();
  const auto texts = description_rows();
  std::vector<UniqueSpec> out;
  // Each row yields exactly one spec, so reserving rows.size() means push_back never reallocates.
  out.reserve(rows.size());
  for (const UniqueRow& r : rows) {
    UniqueSpec u;
    u.id = r.id;
    u.name = r.name;
    u.nation = r.nation;
    u.replaces = r.replaces;
    // Linear search over every description without an early exit. If an id appeared twice, the
    // last match would be used. At 63 rows this is about 4,000 comparisons, done once.
    const DescriptionRow* text = nullptr;
    for (const DescriptionRow& d : texts) {
      if (d.id == r.id) text = &d;
    }
    // Stops at the first unit without a description and names its id. The rows after it are not
    // built.
    if (!text) util::fatal("Unique unit " + std::string(r.id) + " has no description");
    u.description = text->text;
    // Each case stores the raw number from the row, with no scaling here. Legion, for example,
    // ends with hp_mult 1.2, attack_mult 1.15, model "sword" and a bonus of 0.9 against
    // "building".
    for (const Change& c : r.changes) {
      switch (c.kind) {
        case Change::hp_mult:
          u.hp_mult = c.value;
          break;
        case Change::attack_mult:
          u.attack_mult = c.value;
          break;
        case Change::attack_rate_mult:
          u.attack_rate_mult = c.value;
          break;
        case Change::speed_mult:
          u.speed_mult = c.value;
          break;
        case Change::range_add:
          u.range_add = c.value;
          break;
        case Change::armor_add:
          u.armor_add = c.value;
          break;
        case Change::los_add:
          u.los_add = c.value;
          break;
        case Change::cost_mult:
          u.cost_mult = c.value;
          break;
        case Change::model:
          u.model = c.text;
          break;
        case Change::projectile:
          u.projectile = c.proj;
          break;
        // Braces scope the case. The first bonus change engages the optional with an empty Bonus,
        // and later bonus changes add entries to that same Bonus. A row without bonus changes
        // leaves u.bonus disengaged, which is not the same as an engaged empty Bonus.
        case Change::bonus: {
          if (!u.bonus) u.bonus = types::Bonus{};
          u.bonus->set(dsl::target_class(c.text), c.value);
          break;
        }
      }
    }
    // u is not used again after this point, so it is moved into the output.
    out.push_back(std::move(u));
  }
  // Runs only after every unit has found its description. So, given distinct unit ids, this check
  // catches description rows beyond the units: an extra id or a second row for the same id.
  if (texts.size() != rows.size()) util::fatal("Unique unit descriptions do not match the unique units");
  return out;
}

}  // namespace

// Function-local static. It is built on the first call, once, and C++ makes that initialization
// thread-safe. Later calls return the same vector. Any fatal error from the tables appears on that
// first call.
const std::vector<UniqueSpec>& UNIQUE_SPECS() {
  static const std::vector<UniqueSpec> specs = build_unique_specs();
  return specs;
}

}  // namespace data::data::units
