/*
 * Serves the game's read-only definition tables and naming rules to the engine scripts as fresh
 * engine values. Records with a JSON codec take one path: `form_of` builds the codec's form and
 * adds the listed optional keys as null, `with_godot_description` appends engine-side text for
 * units and buildings, and `json_variant` turns the result into Variants with lowerCamelCase keys
 * and double numbers. The other tables are copied field by field into Dictionaries and Arrays.
 * Each `GameData` method is static, and `declaration()` registers each one under its script
 * argument names. Lookups by an unknown id give nil, and unknown map types or sizes fall back on
 * fixed figures.
 */
#include "gd/src/data_api/game_data.hpp"

#include <cmath>
#include <exception>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <godot_cpp/variant/vector2.hpp>

#include "core/src/net/protocol.hpp"
#include "core/src/sim/covert.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/game_new.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/missiles.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/cities.hpp"
#include "data/src/data/countries.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/resources.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/map/world_data.hpp"
#include "data/src/util/fields.hpp"
#include "gd/src/session/convert.hpp"

namespace gd::data_api {

namespace dd = data::data;
namespace types = data::data::types;
namespace terrain = data::map::terrain;
namespace rec = data::util::record;
using core::net::protocol::js_number;
using godot::Array;
using godot::Dictionary;
using godot::PackedStringArray;
using godot::String;
using godot::Variant;
using session::gstr;
using session::ustr;

namespace {

// The names the colour pickers show, slot for slot with the match's
// colours.
constexpr std::array<const char*, 24> PLAYER_COLOR_NAMES = {
    "Blue",   "Red",   "Green",  "Yellow", "Purple",      "Orange", "Teal",    "Pink",
    "Lime",   "Cyan",  "Maroon", "Silver", "Ultramarine", "Moss",   "Magenta", "Navy",
    "Spring", "Cream", "Lilac",  "Tan",    "Indigo",      "Olive",  "Scarlet", "Mauve"};
// Adding a colour to the match without a name here, or the other way round, stops the build
// instead of shifting the pickers' labels.
static_assert(PLAYER_COLOR_NAMES.size() == core::sim::game::PLAYER_COLORS.size());

// Rule figures that the simulation keeps inside its own rules rather than
// as named constants; the scripts need them to explain those rules.
constexpr double SILO_CAPACITY = 1;
// `constants()` hands these out as doubles, so the scripts read them as floats.
constexpr double LEAFLET_AGE = 6;
constexpr double PACT_MAX_CARAVANS = 20;
constexpr double PROPOSAL_SECONDS = 60;
constexpr std::string_view RAFTS_TECH = "rafts";

// A record's JSON form made by its codec, with the optionals the codec
// leaves out present as null, so the scripts can read every key without a
// presence check; null when the form cannot be made.
template <class Make>
nlohmann::json form_of(Make make, std::initializer_list<const char*> optional_keys) {
  // Any standard exception thrown while the codec builds the form ends here as null, so one bad
  // record gives a nil entry instead of aborting the whole table.
  try {
    nlohmann::json j = make();
    // Only absent keys are set to null; a key the codec wrote keeps its value, and a form that is
    // not an object is passed through untouched.
    for (const char* key : optional_keys)
      if (j.is_object() && !j.contains(key)) j[key] = nullptr;
    return j;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A unit form always carries "cargo" and then gets the unit branch's extra description.
nlohmann::json unit_form(const types::UnitDef& u) {
  return with_godot_description(form_of([&] { return u.to_json(); }, {"cargo"}), Branch::unit);
}
// Unit lines also take the unit branch, so the same "id" and "line" checks run on the line's own
// form.
nlohmann::json line_form(const types::UnitLine& l) {
  return with_godot_description(form_of([&] { return l.to_json(); }, {"godot"}), Branch::unit);
}
nlohmann::json building_form(const types::BuildingDef& b) {
  return with_godot_description(form_of([&] { return b.to_json(); }, {"godot"}), Branch::building);
}
nlohmann::json tech_form(const types::TechDef& t) {
  return form_of([&] { return t.to_json(); }, {});
}

// Gives an empty string for a non-object record, a missing key or a non-string value, so a null
// form from `form_of` matches no id and gets no extra text.
std::string text_at(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return {};
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The extra text of a record, empty when it takes none.
std::string godot_description(const nlohmann::json& record, Branch branch) {
  const std::string id = text_at(record, "id");
  if (branch == Branch::unit) {
    const std::string line = text_at(record, "line");
    // Submarines are matched by their "line" key, not their id, and this test comes first: a
    // record with this line gets this text even if its id would match the checks below.
    if (line == "submarine") {
      return "Hidden while it runs submerged in deep water; surfaced in the shallows, anyone nearby sees it, "
             "and firing gives it away for a while. Found by destroyers' and cruisers' sonar (" +
             js_number(7) + " tiles), other submarines (" + js_number(6) +
             "), aircraft overhead from the Modern Age (" + js_number(3.5) +
             ") and coastal forts, towers and docks (" + js_number(10) +
             "). Torpedoes capital ships and carriers; light ships are its hunters.";
    }
    // Only these three ids get the sonar text, and the range shown matches the 7 tiles in the
    // submarine text.
    if (id == "cruiser" || id == "destroyer" || id == "missile_cruiser")
      return "Its sonar finds submerged submarines within " + js_number(7) + " tiles.";
    if (line == "bomber" || line == "fighter")
      return "From the Modern Age it spots submarines at periscope depth within " + js_number(3.5) +
             " tiles of its flight.";
    return {};
  }
  // One sentence is shared by forts, docks and towers; forts then add their transport note after
  // it.
  const std::string listens = "Listens for submarines within " + js_number(10) + " tiles of its walls.";
  if (id == "fort") return listens + " Trains prisoner transports.";
  if (id == "dock" || id == "tower") return listens;
  if (id == "prison")
    return "A soldier leading captives, or a prisoner transport, brings them here; they do not walk in by "
           "themselves. Prisoners take no room in your population but one each in their homeland's (up to a "
           "third of it), and the longer they are held the angrier their own people grow.";
  if (id == "temple")
    return "Here your nation adopts a faith open in its age, as it chooses a government at the Senate: each "
           "brings one advantage, and nations of the same faith think the better of each other. Adopting "
           "another later is a conversion, which your people take hard.";
  return {};
}

// Converts each element of any iterable of strings to an engine string, keeping the order.
PackedStringArray texts(const auto& list) {
  PackedStringArray out;
  for (const auto& t : list) out.push_back(gstr(t));
  return out;
}

// A unit's display name for the nation picker: its "name", else the id.
std::string unit_display_name(const std::string& id) {
  const auto& units = dd::units::UNIT_DEFS();
  const auto it = units.find(id);
  return it == units.end() || it->second.name.empty() ? id : it->second.name;
}

// Both parsers give no value for unrecognised text; each caller picks its own fallback.
std::optional<terrain::MapType> type_of(const String& text) { return terrain::parse_map_type(ustr(text)); }
std::optional<terrain::MapSize> size_of(const String& text) { return terrain::parse_map_size(ustr(text)); }

// Nil when the sanitiser rejected the name; otherwise the cleaned country with its "the" flag.
Variant country_var(const std::optional<dd::countries::CountryName>& name) {
  if (!name) return {};
  Dictionary d;
  d["country"] = gstr(name->country);
  d["the"] = name->the;
  return d;
}

}  // namespace

// Every number becomes a double, so integers stay exact only up to 2^53. Null and any other type
// become nil.
godot::Variant json_variant(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return value.get<double>();
    case nlohmann::json::value_t::string:
      return gstr(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      Array out;
      for (const auto& e : value) out.push_back(json_variant(e));
      return out;
    }
    case nlohmann::json::value_t::object: {
      Dictionary out;
      for (auto it = value.begin(); it != value.end(); ++it)
        out[gstr(session::camel_key(it.key()))] = json_variant(it.value());
      return out;
    }
    default:
      return Variant();
  }
}

// Unlike `nations()`, this keeps raw unit ids in "uniques" as a replaced-to-unique dictionary and
// uses the camelCase "powerDescription"; a missing "the" reads as false.
godot::Dictionary nation_variant(const dd::nations::NationDef& n) {
  Dictionary uniques;
  for (const auto& [replaced, unique] : n.uniques) uniques[gstr(replaced)] = gstr(unique);
  Dictionary d;
  d["id"] = gstr(n.id);
  d["name"] = gstr(n.name);
  d["country"] = gstr(n.country);
  d["the"] = n.the.value_or(false);
  d["adjective"] = gstr(n.adjective);
  d["power"] = gstr(n.power);
  d["powerDescription"] = gstr(n.power_description);
  d["uniques"] = uniques;
  d["flag"] = texts(n.flag);
  d["leaders"] = texts(n.leaders);
  return d;
}

// The record is taken by value and the changed copy is returned. Existing description text comes
// first and the extra follows after one space. A record without extra text, or one that is not an
// object, is returned unchanged.
nlohmann::json with_godot_description(nlohmann::json record, Branch branch) {
  const std::string extra = godot_description(record, branch);
  if (extra.empty() || !record.is_object()) return record;
  const std::string given = text_at(record, "description");
  record["description"] = given.empty() ? extra : given + " " + extra;
  return record;
}

// The declaration is built once, on the first call, and the same object is returned after that.
// Each `.args` list names the parameters in the C++ order; methods without parameters list none.
const lib::bind::ClassDecl& GameData::declaration() {
  using lib::bind::method;
  static const lib::bind::ClassDecl decl{
      .name = "GameData",
      .base = "Object",
      .methods =
          {
              {.fn = method<&GameData::nations>()},
              {.fn = method<&GameData::map_types>()},
              {.fn = method<&GameData::map_size_tiles>(), .args = {"size"}},
              {.fn = method<&GameData::max_players_for>(), .args = {"map_type"}},
              {.fn = method<&GameData::max_players_for_size>(), .args = {"map_type", "size"}},
              {.fn = method<&GameData::homeland>(), .args = {"nation", "w", "h"}},
              {.fn = method<&GameData::map_dims>(), .args = {"map_type", "size"}},
              {.fn = method<&GameData::ages>()},
              {.fn = method<&GameData::paces>()},
              {.fn = method<&GameData::player_colors>()},
              {.fn = method<&GameData::player_color_names>()},
              {.fn = method<&GameData::unit_defs>()},
              {.fn = method<&GameData::unit_def>(), .args = {"id"}},
              {.fn = method<&GameData::unit_lines>()},
              {.fn = method<&GameData::building_list>()},
              {.fn = method<&GameData::building_def>(), .args = {"id"}},
              {.fn = method<&GameData::tech_def>(), .args = {"id"}},
              {.fn = method<&GameData::tech_defs>()},
              {.fn = method<&GameData::nation_def>(), .args = {"id"}},
              {.fn = method<&GameData::nation_list>()},
              {.fn = method<&GameData::rare_resources>()},
              {.fn = method<&GameData::resource_info>()},
              {.fn = method<&GameData::abilities>()},
              {.fn = method<&GameData::missiles>()},
              {.fn = method<&GameData::meddle>()},
              {.fn = method<&GameData::city_tiers>()},
              {.fn = method<&GameData::library_categories>()},
              {.fn = method<&GameData::wonder_ids>()},
              {.fn = method<&GameData::constants>()},
              {.fn = method<&GameData::aa_type_for>(), .args = {"techs"}},
              {.fn = method<&GameData::has_rally_point>(), .args = {"typ"}},
              {.fn = method<&GameData::prison_room>(), .args = {"age"}},
              {.fn = method<&GameData::wood_amount>(), .args = {"n"}},
              {.fn = method<&GameData::market_trades>(), .args = {"resource", "age"}},
              {.fn = method<&GameData::age_name>(), .args = {"age"}},
              {.fn = method<&GameData::sanitize_city_name>(), .args = {"raw"}},
              {.fn = method<&GameData::city_name_key>(), .args = {"name"}},
              {.fn = method<&GameData::sanitize_country_name>(), .args = {"raw"}},
              {.fn = method<&GameData::country_name>(), .args = {"country", "the", "start"}},
          },
  };
  return decl;
}

// Builds the nation picker's rows. Each unique is a [replaced, unique] pair of display names in
// the order of the nation's map, and "power_description" keeps its snake_case key.
Array GameData::nations() {
  Array out;
  for (const dd::nations::NationDef& n : dd::nations::NATION_LIST()) {
    Array uniques;
    for (const auto& [replaced, unique] : n.uniques) {
      Array pair;
      pair.push_back(gstr(unit_display_name(replaced)));
      pair.push_back(gstr(unit_display_name(unique)));
      uniques.push_back(pair);
    }
    Dictionary d;
    d["id"] = gstr(n.id);
    d["name"] = gstr(n.name);
    d["country"] = gstr(n.country);
    d["adjective"] = gstr(n.adjective);
    d["power"] = gstr(n.power);
    // The one snake_case key the scripts read.
    d["power_description"] = gstr(n.power_description);
    d["leaders"] = texts(n.leaders);
    d["uniques"] = uniques;
    d["flag"] = texts(n.flag);
    out.push_back(d);
  }
  return out;
}

Array GameData::map_types() {
  Array out;
  for (const terrain::MapTypeInfo& t : terrain::MAP_TYPES()) {
    Dictionary d;
    d["id"] = gstr(terrain::as_str(t.id));
    d["name"] = gstr(t.name);
    d["description"] = gstr(t.description);
    // The player limit for the type alone; `max_players_for_size` gives the limit for a chosen
    // size.
    d["max_players"] = int64_t{terrain::max_players_for(t.id)};
    if (t.fixed) {
      // Fixed dimensions are clamped into the 32-bit range before widening, and all three fixed
      // keys appear only for map types that have them.
      d["fixed_w"] = int64_t{data::util::js::saturate<std::int32_t>(t.fixed->w)};
      d["fixed_h"] = int64_t{data::util::js::saturate<std::int32_t>(t.fixed->h)};
      d["fixed_name"] = gstr(t.fixed->name);
    }
    out.push_back(d);
  }
  return out;
}

// An unrecognised size gives 0 tiles.
int64_t GameData::map_size_tiles(const String& size) {
  const auto s = size_of(size);
  return s ? terrain::map_size_tiles(*s) : 0;
}

int64_t GameData::max_players_for(const String& map_type) {
  const auto t = type_of(map_type);
  // An unrecognised map type gives 8 players.
  return t ? terrain::max_players_for(*t) : 8;
}

int64_t GameData::max_players_for_size(const String& map_type, const String& size) {
  const auto t = type_of(map_type);
  if (!t) return 8;
  const auto s = size_of(size);
  // A known type with an unrecognised size falls back on the type's limit regardless of size.
  return s ? terrain::max_players_for_size(*t, *s) : terrain::max_players_for(*t);
}

// The homeland's u and v are scaled by the map width and height: u 0.25 on a map 200 wide puts x
// at 50. An unknown nation gives nil.
Variant GameData::homeland(const String& nation, int32_t w, int32_t h) {
  const auto& homelands = data::map::world_data::HOMELANDS();
  const auto it = homelands.find(ustr(nation));
  if (it == homelands.end()) return {};
  const double x = it->second.u * static_cast<double>(w);
  const double y = it->second.v * static_cast<double>(h);
  return godot::Vector2(static_cast<float>(x), static_cast<float>(y));
}

godot::Vector2i GameData::map_dims(const String& map_type, const String& size) {
  const auto t = type_of(map_type);
  const auto s = size_of(size);
  // Either name unrecognised gives (0, 0) rather than a partial answer.
  if (!t || !s) return godot::Vector2i(0, 0);
  const terrain::MapDims dims = terrain::map_dims(*t, *s);
  return godot::Vector2i(dims.w, dims.h);
}

Array GameData::ages() {
  Array out;
  for (const types::AgeDef& a : dd::ages::AGES()) {
    Dictionary d;
    d["index"] = static_cast<int64_t>(a.index);
    d["name"] = gstr(a.name);
    d["color"] = gstr(a.color);
    out.push_back(d);
  }
  return out;
}

Array GameData::paces() {
  Array out;
  for (const dd::ages::PaceInfo& p : dd::ages::PACES()) {
    Dictionary d;
    d["id"] = gstr(dd::ages::as_str(p.id));
    d["name"] = gstr(p.name);
    d["factor"] = p.factor;
    d["description"] = gstr(p.description);
    out.push_back(d);
  }
  return out;
}

PackedStringArray GameData::player_colors() { return texts(core::sim::game::PLAYER_COLORS); }
// The names come in the same slot order as `player_colors()`, which the static_assert above keeps
// in length.
PackedStringArray GameData::player_color_names() { return texts(PLAYER_COLOR_NAMES); }

Dictionary GameData::unit_defs() {
  Dictionary out;
  // Keyed by unit id; each value is the unit's script form with its extra description.
  for (const auto& [id, def] : dd::units::UNIT_DEFS()) out[gstr(id)] = json_variant(unit_form(def));
  return out;
}

Variant GameData::unit_def(const String& id) {
  const auto& units = dd::units::UNIT_DEFS();
  const auto it = units.find(ustr(id));
  // An unknown id gives nil.
  return it == units.end() ? Variant() : json_variant(unit_form(it->second));
}

Array GameData::unit_lines() {
  Array out;
  for (const auto& [id, line] : dd::units::UNIT_LINES()) out.push_back(json_variant(line_form(line)));
  return out;
}

Array GameData::building_list() {
  Array out;
  for (const types::BuildingDef& b : dd::buildings::BUILDING_LIST())
    out.push_back(json_variant(building_form(b)));
  return out;
}

Variant GameData::building_def(const String& id) {
  const auto& defs = dd::buildings::BUILDING_DEFS();
  // `key` owns the converted text so that the string_view passed to `find` stays valid for the
  // whole lookup.
  const std::string key = ustr(id);
  const auto it = defs.find(std::string_view(key));
  return it == defs.end() ? Variant() : json_variant(building_form(*it->second));
}

Variant GameData::tech_def(const String& id) {
  const auto& techs = dd::techs::TECH_DEFS();
  const auto it = techs.find(ustr(id));
  return it == techs.end() ? Variant() : json_variant(tech_form(it->second));
}

Dictionary GameData::tech_defs() {
  Dictionary out;
  for (const auto& [id, def] : dd::techs::TECH_DEFS()) out[gstr(id)] = json_variant(tech_form(def));
  return out;
}

Variant GameData::nation_def(const String& id) {
  const dd::nations::NationDef* n = dd::nations::find_nation(ustr(id));
  return n ? Variant(nation_variant(*n)) : Variant();
}

Array GameData::nation_list() {
  Array out;
  for (const dd::nations::NationDef& n : dd::nations::NATION_LIST()) out.push_back(nation_variant(n));
  return out;
}

Array GameData::rare_resources() {
  Array out;
  for (const auto& r : dd::nations::RARE_RESOURCE_LIST())
    out.push_back(json_variant(form_of([&] { return dd::nations::to_json(r); }, {})));
  return out;
}

Dictionary GameData::resource_info() {
  Dictionary out;
  for (const dd::resources::ResourceInfo& r : dd::resources::RESOURCE_INFO()) {
    Dictionary d;
    d["id"] = gstr(types::as_str(r.res));
    d["name"] = gstr(r.name);
    d["color"] = gstr(r.color);
    d["age"] = r.age;
    d["basePrice"] = r.base_price;
    // Keyed by resource id, and each entry also repeats that id under "id".
    out[gstr(types::as_str(r.res))] = d;
  }
  return out;
}

Dictionary GameData::abilities() {
  Dictionary out;
  for (const auto& [id, spec] : core::sim::covert::ABILITIES()) {
    Dictionary d;
    d["cost"] = spec.cost;
    d["range"] = spec.range;
    d["name"] = gstr(spec.name);
    // Keys are the ability enum names given by `name_of`.
    out[gstr(rec::name_of(id))] = d;
  }
  return out;
}

Dictionary GameData::missiles() {
  Dictionary out;
  for (const auto& [id, spec] : core::sim::missiles::MISSILES()) {
    Dictionary d;
    d["nuclear"] = spec.nuclear;
    d["range"] = spec.range;
    d["radius"] = spec.radius;
    out[gstr(id)] = d;
  }
  return out;
}

Dictionary GameData::meddle() {
  namespace md = core::sim::meddling;
  Dictionary out;
  // Only these two actions are offered; each one's spec is read from `MEDDLE()` at the action's
  // enum value.
  for (const md::MeddleAction action : {md::MeddleAction::fund, md::MeddleAction::disinfo}) {
    const md::MeddleSpec& spec = md::MEDDLE().at(static_cast<std::size_t>(action));
    Dictionary d;
    d["age"] = spec.min_age;
    // The cost goes through its JSON form, so its keys reach the scripts in camelCase and its
    // numbers as doubles.
    d["cost"] = json_variant(types::to_json(spec.cost));
    d["name"] = gstr(spec.label);
    out[gstr(rec::name_of(action))] = d;
  }
  return out;
}

Array GameData::city_tiers() {
  Array out;
  for (const dd::cities::CityTier& tier : dd::cities::CITY_TIERS()) {
    Dictionary d;
    d["name"] = gstr(tier.name);
    d["minAge"] = tier.min_age;
    // The key the scripts read as "types" holds the tier's minimum number of kinds.
    d["types"] = tier.min_kinds;
    out.push_back(d);
  }
  return out;
}

PackedStringArray GameData::library_categories() {
  PackedStringArray out;
  // The four categories are returned in this fixed order.
  for (const types::TechCategory c : {types::TechCategory::military, types::TechCategory::civic,
                                      types::TechCategory::commerce, types::TechCategory::science})
    out.push_back(gstr(rec::name_of(c)));
  return out;
}

PackedStringArray GameData::wonder_ids() { return texts(dd::buildings::WONDER_IDS()); }

Dictionary GameData::constants() {
  Dictionary d;
  d["siloCapacity"] = SILO_CAPACITY;
  d["leafletAge"] = LEAFLET_AGE;
  d["pactMaxCaravans"] = PACT_MAX_CARAVANS;
  d["proposalSeconds"] = PROPOSAL_SECONDS;
  d["maxCityNameLength"] = static_cast<int64_t>(dd::cities::MAX_CITY_NAME_LENGTH);
  d["maxCountryNameLength"] = static_cast<int64_t>(dd::countries::MAX_COUNTRY_NAME_LENGTH);
  d["raftsTech"] = gstr(RAFTS_TECH);
  // The last row of the age table is the largest age.
  d["maxAge"] = static_cast<double>(dd::ages::AGES().size() - 1);
  return d;
}

String GameData::aa_type_for(const PackedStringArray& techs) {
  // The transparent comparator lets `aa_type_for` look up held techs by string_view, and duplicate
  // techs in the input collapse to one entry.
  std::set<std::string, std::less<>> held;
  for (const String& t : techs) held.insert(ustr(t));
  return gstr(dd::buildings::aa_type_for(held));
}

bool GameData::has_rally_point(const String& typ) {
  const auto& defs = dd::buildings::BUILDING_DEFS();
  // As in `building_def`, `key` keeps the text alive while `find` reads it through a view.
  const std::string key = ustr(typ);
  const auto it = defs.find(std::string_view(key));
  return it != defs.end() && dd::buildings::has_rally_point(*it->second);
}

double GameData::prison_room(double age) {
  // A NaN age is neither early nor late: the middle room.
  if (age <= 3) return 10;
  if (age > 5) return 30;
  return 20;
}

String GameData::wood_amount(double n) { return gstr(core::sim::depletion::wood_amount(n)); }

bool GameData::market_trades(const String& resource, double age) {
  const auto res = types::parse_res(ustr(resource));
  // Unknown resources, wealth and knowledge are never traded at the market.
  if (!res || *res == types::Res::wealth || *res == types::Res::knowledge) return false;
  // Otherwise a resource trades once the age reaches its unlock age: a resource unlocked at age 2
  // does not trade at age 1.5, but does at 2.
  return age >= dd::resources::RESOURCE_INFO().at(types::idx(*res)).age;
}

String GameData::age_name(double age) { return gstr(dd::ages::age_name(age)); }

String GameData::sanitize_city_name(const String& raw) {
  return gstr(dd::cities::sanitize_city_name(ustr(raw)));
}

String GameData::city_name_key(const String& name) { return gstr(dd::cities::city_name_key(ustr(name))); }

Variant GameData::sanitize_country_name(const String& raw) {
  // Nil when the sanitiser rejects the raw text.
  return country_var(dd::countries::sanitize_country_name(ustr(raw)));
}

String GameData::country_name(const String& country, bool the, bool start) {
  return gstr(dd::countries::country_name(ustr(country), the, start));
}

}  // namespace gd::data_api
