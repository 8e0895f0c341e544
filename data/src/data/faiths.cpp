/*
 * Holds the faith rows and two per-nation tables, each built on first use in a function-local
 * static and then only read. The faith function scans the row list by exact id, while
 * traditional_name and history look the nation up in hash maps. faith_name and may_adopt combine
 * the two: the id "traditional" is special, taking its display name from the nation and being
 * adoptable only by nations that have such a name. References and pointers handed out point into
 * these statics and stay valid for the rest of the program.
 */
#include "data/src/data/faiths.hpp"

#include "data/src/util/collections.hpp"
#include "data/src/util/record_value.hpp"

namespace data::data::faiths {

namespace util = ::data::util;

namespace {

// One row of the nation to traditional-faith-name list; plain C strings let the array below be
// constexpr.
struct TraditionalRow {
  const char* nation;
  const char* name;
};

constexpr TraditionalRow TRADITIONAL[] = {
    {"turks", "Tengrism"},
    {"mongolians", "Tengrism"},
    {"british", "Celtic faith"},
    {"french", "Celtic faith"},
    {"germans", "Germanic faith"},
    {"russians", "Slavic faith"},
    {"norwegians", "Norse faith"},
    {"mexicans", "Mesoamerican faith"},
    {"colombians", "Andean faith"},
    {"argentineans", "Andean faith"},
    {"brazilians", "Tupi faith"},
    {"nigerians", "Yoruba faith"},
    {"southafricans", "Nguni faith"},
    {"americans", "the Woodland peoples' faith"},
    {"canadians", "the Woodland peoples' faith"},
};

// The map is filled once from TRADITIONAL on the first call. With emplace, a nation listed twice
// would keep its first name.
const util::FastMap<std::string, std::string>& traditional_table() {
  static const util::FastMap<std::string, std::string> table = [] {
    util::FastMap<std::string, std::string> t;
    for (const TraditionalRow& row : TRADITIONAL) t.emplace(row.nation, row.name);
    return t;
  }();
  return table;
}

const util::FastMap<std::string, FaithHistory>& history_table() {
  static const util::FastMap<std::string, FaithHistory> table = [] {
    util::FastMap<std::string, FaithHistory> t;
    // Moves both lists into the stored FaithHistory; as with emplace everywhere here, a repeated
    // nation id would keep its first row.
    auto row = [&](const char* nation, std::vector<FaithAt> main, std::vector<FaithAt> minor) {
      t.emplace(nation, FaithHistory{std::move(main), std::move(minor)});
    };
    // Each pair is (faith id, age from which it applies). In every main list here the ages fall
    // from first to last, e.g. egyptians: islam 3, christianity 2, egyptian 1.
    row("italians", {{"christianity", 2}, {"hellenic", 1}}, {});
    row("greeks", {{"christianity", 2}, {"hellenic", 1}}, {});
    row("egyptians", {{"islam", 3}, {"christianity", 2}, {"egyptian", 1}}, {});
    row("chinese", {{"confucian", 2}, {"ancestral", 1}}, {{"buddhism", 2}});
    // "traditional" here is resolved per nation by faith_name, e.g. british gives "Celtic faith".
    // Each of the 15 nations whose history lists it has a TRADITIONAL row, so may_adopt never
    // rejects them for lacking a name.
    row("british", {{"christianity", 2}, {"traditional", 1}}, {});
    row("french", {{"christianity", 2}, {"traditional", 1}}, {});
    row("germans", {{"christianity", 2}, {"traditional", 1}}, {});
    row("mongolians", {{"buddhism", 4}, {"traditional", 1}}, {});
    row("japanese", {{"shinto", 3}, {"buddhism", 2}}, {{"buddhism", 3}});
    row("mexicans", {{"christianity", 4}, {"traditional", 1}}, {});
    row("spanish", {{"christianity", 2}, {"hellenic", 1}}, {});
    row("turks", {{"islam", 3}, {"traditional", 1}}, {});
    row("russians", {{"christianity", 3}, {"traditional", 1}}, {});
    row("americans", {{"christianity", 4}, {"traditional", 1}}, {});
    row("koreans", {{"confucian", 4}, {"buddhism", 2}, {"ancestral", 1}}, {});
    row("iranians", {{"islam", 3}, {"zoroastrianism", 2}, {"mesopotamian", 1}}, {});
    row("brazilians", {{"christianity", 4}, {"traditional", 1}}, {});
    row("argentineans", {{"christianity", 4}, {"traditional", 1}}, {});
    row("colombians", {{"christianity", 4}, {"traditional", 1}}, {});
    // The only nation whose main list holds a single traditional entry; its other faiths are
    // minor, islam from age 3 and christianity from age 6.
    row("nigerians", {{"traditional", 1}}, {{"islam", 3}, {"christianity", 6}});
    row("algerians", {{"islam", 3}, {"christianity", 2}}, {});
    row("moroccans", {{"islam", 3}}, {});
    row("southafricans", {{"christianity", 5}, {"traditional", 1}}, {});
    row("norwegians", {{"christianity", 3}, {"traditional", 1}}, {});
    row("vietnamese", {{"buddhism", 2}}, {});
    row("indonesians", {{"islam", 4}, {"hinduism", 2}}, {{"buddhism", 2}});
    // Minor lists, where given, are listed with rising ages here (buddhism 2, then sikhism 4), the
    // reverse of main lists.
    row("indians", {{"hinduism", 2}, {"vedic", 1}}, {{"buddhism", 2}, {"sikhism", 4}});
    row("pakistanis", {{"islam", 3}, {"buddhism", 2}, {"vedic", 1}}, {});
    row("saudiarabians", {{"islam", 3}}, {});
    row("canadians", {{"christianity", 4}, {"traditional", 1}}, {});
    row("portuguese", {{"christianity", 2}, {"hellenic", 1}}, {});
    row("thai", {{"buddhism", 2}}, {});
    return t;
  }();
  return table;
}

}  // namespace

// Sixteen rows in display order. from and to are the inclusive age window checked by may_adopt;
// e.g. zoroastrianism is open only for ages 2 to 3. Only "traditional" has no temple.
const std::vector<FaithDef>& FAITHS() {
  static const std::vector<FaithDef> list{
      {.id = "traditional",
       .name = "Traditional faith",
       .source = "sacred places",
       .advantage = "Temples cost half and are built twice as fast.",
       .from = 1,
       .to = 5,
       .temple = std::nullopt},
      {.id = "egyptian",
       .name = "Egyptian religion",
       .source = "the monument builders",
       .advantage = "Wonders are built 15% faster.",
       .from = 1,
       .to = 2,
       .temple = "pylonTemple"},
      {.id = "mesopotamian",
       .name = "Mesopotamian religion",
       .source = "the temple granaries",
       .advantage = "Granaries boost their farms 20% more.",
       .from = 1,
       .to = 1,
       .temple = "ziggurat"},
      {.id = "hellenic",
       .name = "Greco-Roman religion",
       .source = "festivals and games",
       .advantage = "\"Well fed\" and \"Victory\" give +8 approval instead of +5.",
       .from = 1,
       .to = 2,
       .temple = "hellenicTemple"},
      {.id = "vedic",
       .name = "Vedic religion",
       .source = "household and village rites",
       .advantage = "Citizens are trained 15% faster.",
       .from = 1,
       .to = 1,
       .temple = "vedicAltar"},
      {.id = "ancestral",
       .name = "Chinese ancestral religion",
       .source = "ancestor veneration",
       .advantage = "Risings 15% less likely; approval recovers twice as fast.",
       .from = 1,
       .to = 1,
       .temple = "ancestralHall"},
      {.id = "judaism",
       .name = "Judaism",
       .source = "the synagogue as a house of study",
       .advantage = "+10% knowledge from libraries and universities.",
       .from = 1,
       .to = 8,
       .temple = "synagogue"},
      {.id = "zoroastrianism",
       .name = "Zoroastrianism",
       .source = "the tolerance of the Achaemenid kings",
       .advantage = "Captives come round 25% faster.",
       .from = 2,
       .to = 3,
       .temple = "fireTemple"},
      {.id = "hinduism",
       .name = "Hinduism",
       .source = "temple towns that managed land and harvest",
       .advantage = "Farms within 10 tiles of a temple yield 10% more.",
       .from = 2,
       .to = 8,
       .temple = "mandir"},
      {.id = "buddhism",
       .name = "Buddhism",
       .source = "monastic peace",
       .advantage = "Risings 25% less likely; your subject peoples +5 loyalty.",
       .from = 2,
       .to = 8,
       .temple = "buddhistTemple"},
      {.id = "confucian",
       .name = "Confucianism and Taoism",
       .source = "scholar-officials",
       .advantage = "Research 8% cheaper.",
       .from = 2,
       .to = 6,
       .temple = "confucianTemple"},
      {.id = "christianity",
       .name = "Christianity",
       .source = "monasteries and their hospitals",
       .advantage = "Your units within 10 tiles of a temple in your land heal 1.5% a second.",
       .from = 2,
       .to = 8,
       .temple = "church"},
      {.id = "shinto",
       .name = "Shinto",
       .source = "shrines and festivals",
       .advantage = "Temples count up to 4 (+20 approval instead of +15).",
       .from = 3,
       .to = 8,
       .temple = "shintoShrine"},
      {.id = "islam",
       .name = "Islam",
       .source = "caravanserais on the trade routes",
       .advantage = "Caravans and merchants earn 10% more wealth.",
       .from = 3,
       .to = 8,
       .temple = "mosque"},
      {.id = "sikhism",
       .name = "Sikhism",
       .source = "the langar, the community kitchen",
       .advantage = "Citizens eat 25% less.",
       .from = 4,
       .to = 8,
       .temple = "gurdwara"},
      {.id = "secular",
       .name = "Secularism",
       .source = "science and the state",
       .advantage = "Research 10% cheaper.",
       .from = 7,
       .to = 8,
       .temple = "scienceHall"},
  };
  return list;
}

// Linear scan over the sixteen rows with an exact, case-sensitive compare. The pointer is into the
// static list, so it never dangles during the program.
const FaithDef* faith(std::string_view id) {
  for (const FaithDef& f : FAITHS()) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

// Returns an owned copy of the name, so callers may keep it.
std::optional<std::string> traditional_name(std::string_view nation) {
  const auto& table = traditional_table();
  auto it = table.find(nation);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// The nation matters only for "traditional": ("traditional", "british") gives "Celtic faith",
// ("traditional", "italians") falls back to "Traditional faith", ("islam", any nation) gives
// "Islam", an unknown id gives "No faith".
std::string faith_name(std::string_view id, std::string_view nation) {
  if (id == "traditional") return traditional_name(nation).value_or("Traditional faith");
  const FaithDef* f = faith(id);
  return f ? f->name : "No faith";
}

// A default-constructed static lets the function return a reference, two empty lists, for an
// unknown nation too.
const FaithHistory& history(std::string_view nation) {
  static const FaithHistory none;
  const auto& table = history_table();
  auto it = table.find(nation);
  return it == table.end() ? none : it->second;
}

// Unknown ids are never adoptable. For ids other than "traditional" the nation is not consulted.
// Examples: ("shinto", any, 2.5) is false since shinto opens at 3; ("traditional", "british", 5)
// is true but at 5.5 false; ("traditional", "italians", 1) is false because italians have no
// traditional name.
bool may_adopt(std::string_view id, std::string_view nation, double age) {
  const FaithDef* f = faith(id);
  if (!f) return false;
  // Written so that a NaN age fails the window.
  if (!(age >= f->from && age <= f->to)) return false;
  if (id == "traditional") return traditional_name(nation).has_value();
  return true;
}

// Delegates to the record description declared next to FaithDef.
nlohmann::json to_json(const FaithDef& f) { return util::record::to_value(f); }

}  // namespace data::data::faiths
