/*
 * Moves data between the engine's Variant values and the client's world structs and JSON. The
 * writers turn units, buildings, nodes, players, events and deal drafts into Dictionaries and
 * Arrays with camelCase keys, and give nil for optional parts that are absent. The readers go the
 * other way and accept loose script input: a wrong type gives 0, an empty result or nullopt, never
 * an error. `json_var` and `var_json` convert JSON both ways. `var_json` keeps a per-call budget
 * of depth and value count, so that deep or self-containing containers end as null and not as
 * endless work.
 */
#include "gd/src/session/convert.hpp"

#include <cmath>
#include <exception>
#include <limits>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_int64_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "client/src/game/session/mod.hpp"
#include "client/src/js_text.hpp"
#include "data/src/util/json.hpp"
#include "data/src/util/record_value.hpp"

namespace gd::session {

namespace cw = core::net::client_world;
namespace protocol = core::net::protocol;
namespace rec = data::util::record;
namespace types = data::data::types;
namespace terrain = data::map::terrain;
using godot::Array;
using godot::Dictionary;
using godot::String;
using godot::Variant;

// The explicit byte length means the view need not end in a NUL.
godot::String gstr(std::string_view utf8) { return String::utf8(utf8.data(), static_cast<int>(utf8.size())); }

// Copies exactly the UTF-8 byte count of the converted text, so a NUL inside the text is kept.
std::string ustr(const godot::String& text) {
  const godot::CharString bytes = text.utf8();
  return std::string(bytes.get_data(), static_cast<std::size_t>(bytes.length()));
}

namespace {

// An absent text becomes nil, not an empty String, so scripts can tell the two apart.
Variant text_or_nil(const std::optional<std::string_view>& text) {
  return text ? Variant(gstr(*text)) : Variant();
}

// Same as text_or_nil for numbers: absent gives nil, present gives the number itself.
template <class T>
Variant number_or_nil(const std::optional<T>& value) {
  return value ? Variant(*value) : Variant();
}

// Length of the UTF-8 sequence led by `lead`; a stray byte counts as one
// character of its own, so that a broken key still walks to its end.
std::size_t sequence_length(unsigned char lead) {
  // Example: 0xE2 gives 3 and 0xC3 gives 2. A continuation byte (0x80–0xBF) gives 1. Bytes
  // 0xF8–0xFF fall through to the next test and also give 1.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// An OBJECT Variant whose object pointer is null; draft_of treats it like nil.
bool is_null_object(const Variant& value) {
  return value.get_type() == Variant::OBJECT && static_cast<godot::Object*>(value) == nullptr;
}

// A number read as a 32-bit id: clamped, then truncated; a NaN gives 0 and
// never reaches the float-to-integer conversion.
std::uint32_t id_of(double v) {
  // Examples: 3.7 gives 3, -2 gives 0, 5e9 gives 4294967295.
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// Only a real BOOL true counts: an INT 1, the string "true" or a missing key all give false.
bool flag_of(const Dictionary& dict, const char* key) {
  const Variant v = dict.get(key, Variant());
  return v.get_type() == Variant::BOOL && static_cast<bool>(v);
}

// The depth limit comes from the JSON reader, so whatever this writer produces can be read back.
constexpr unsigned MAX_DEPTH = data::util::json::Doc::DEPTH;

// One conversion: the depth guard prints once however many containers it
// cuts.
// A container holding the same inner one twice at each level would be
// walked an exponential number of times within the depth limit: past this
// many values the rest is written as null.
constexpr std::size_t MAX_VALUES = std::size_t{1} << 20;
// A container key is printed only up to this size.
constexpr std::size_t MAX_KEY_VALUES = 4096;
// Containers inside a container key deeper than this make the key print as a mark.
constexpr unsigned MAX_KEY_DEPTH = 32;

// State for a single conversion: `cut` makes the error print only once, and `values` counts every
// value visited, key values included, against MAX_VALUES.
struct ToJson {
  bool cut = false;
  std::size_t values = 0;

  // Only the first cut in a conversion prints; later cuts return quietly.
  void report() {
    if (cut) return;
    cut = true;
    godot::_err_print_error(
        "var_json", __FILE__, __LINE__,
        "containers nested too deeply (or containing themselves) or too large were written as "
        "null (as \"[...]\" or \"{...}\" where they were keys).");
  }

  // Whether a container key is small enough to print: at most MAX_KEY_VALUES
  // values on all its paths and MAX_KEY_DEPTH levels, each value charged to
  // the conversion's budget too. A key holding itself never fits.
  bool key_fits(const Variant& v, std::size_t& room, unsigned depth) {
    // `room` is shared by reference across the whole key, so every nested value uses up the same
    // 4096. Example: key [1,2] takes 1 for the array and 1 for each element, leaving 4093. A
    // self-containing key keeps going down until depth passes 32.
    if (room == 0 || depth > MAX_KEY_DEPTH || ++values > MAX_VALUES) return false;
    --room;
    if (v.get_type() == Variant::ARRAY) {
      const Array a = v;
      // A cheap size check before the walk: an array longer than the room left cannot fit.
      if (static_cast<std::size_t>(a.size()) > room) return false;
      for (std::int64_t i = 0; i < a.size(); ++i)
        if (!key_fits(a[i], room, depth + 1)) return false;
    } else if (v.get_type() == Variant::DICTIONARY) {
      const Dictionary d = v;
      // A dictionary entry costs two values, its key and its value.
      if (static_cast<std::size_t>(d.size()) * 2 > room) return false;
      const Array keys = d.keys();
      const Array vals = d.values();
      for (std::int64_t i = 0; i < keys.size(); ++i)
        if (!key_fits(keys[i], room, depth + 1) || !key_fits(vals[i], room, depth + 1)) return false;
    }
    return true;
  }

  // A key's text: its own for a String or StringName, else the engine's text
  // form. That form prints every path through a container, so a key that
  // shares its parts level after level grows exponentially in text; such a
  // key is written as the engine's own mark for a container it does not
  // print again.
  std::string key_text(const Variant& key) {
    const Variant::Type type = key.get_type();
    if (type == Variant::STRING || type == Variant::STRING_NAME) return ustr(String(key));
    if (type != Variant::ARRAY && type != Variant::DICTIONARY) return ustr(key.stringify());
    std::size_t room = MAX_KEY_VALUES;
    // The key is stringified only after it has been shown to fit, so the text stays small.
    if (key_fits(key, room, 0)) return ustr(key.stringify());
    report();
    return type == Variant::ARRAY ? "[...]" : "{...}";
  }

  // Every value counts once toward the budget, nil included. A packed array counts once whatever
  // its length, since its elements cannot nest.
  nlohmann::json value(const Variant& v, unsigned depth) {
    if (++values > MAX_VALUES) {
      report();
      return nullptr;
    }
    switch (v.get_type()) {
      case Variant::NIL:
        return nullptr;
      case Variant::BOOL:
        return static_cast<bool>(v);
      case Variant::INT:
        return static_cast<std::int64_t>(v);
      case Variant::FLOAT:
        // JSON has no NaN or infinity, so those come out as null.
        return finite(static_cast<double>(v));
      case Variant::STRING:
      case Variant::STRING_NAME:
        return ustr(String(v));
      case Variant::OBJECT:
        if (static_cast<godot::Object*>(v) == nullptr) return nullptr;
        // A live object is written as its engine text, a string, not as its fields.
        return ustr(v.stringify());
      case Variant::DICTIONARY:
      case Variant::ARRAY:
        return container(v, depth);
      case Variant::PACKED_INT32_ARRAY:
        return elements(godot::PackedInt32Array(v), [](std::int32_t e) { return nlohmann::json(e); });
      case Variant::PACKED_INT64_ARRAY:
        return elements(godot::PackedInt64Array(v), [](std::int64_t e) { return nlohmann::json(e); });
      case Variant::PACKED_FLOAT32_ARRAY:
        return elements(godot::PackedFloat32Array(v), [](float e) { return finite(double(e)); });
      case Variant::PACKED_FLOAT64_ARRAY:
        return elements(godot::PackedFloat64Array(v), [](double e) { return finite(e); });
      case Variant::PACKED_STRING_ARRAY:
        return elements(godot::PackedStringArray(v), [](const String& e) { return nlohmann::json(ustr(e)); });
      default:
        // Other types, such as vectors and colors, are written as their engine text string.
        return ustr(v.stringify());
    }
  }

  // Shared by FLOAT and the float packed arrays: a non-finite number becomes null.
  static nlohmann::json finite(double d) { return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(); }

  template <class P, class F>
  static nlohmann::json elements(const P& packed, F each) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : packed) out.push_back(each(e));
    return out;
  }

  // `depth` counts the containers around this one; the JSON reader refuses
  // a container with DEPTH - 1 of them around it.
  nlohmann::json container(const Variant& v, unsigned depth) {
    // A container is cut once the containers around it plus itself reach DEPTH. A container that
    // holds itself is ended here too.
    if (depth + 1 >= MAX_DEPTH) {
      report();
      return nullptr;
    }
    if (v.get_type() == Variant::ARRAY) {
      const Array a = v;
      nlohmann::json out = nlohmann::json::array();
      for (std::int64_t i = 0; i < a.size(); ++i) out.push_back(value(a[i], depth + 1));
      return out;
    }
    const Dictionary d = v;
    nlohmann::json out = nlohmann::json::object();
    // Keys and values side by side: looking a value up would hash its key,
    // and a container key may be as deep as the guard allows.
    const Array keys = d.keys();
    const Array vals = d.values();
    // Different keys can stringify to the same text, such as the int 1 and the string "1"; the
    // later one overwrites the earlier.
    for (std::int64_t i = 0; i < keys.size(); ++i) out[key_text(keys[i])] = value(vals[i], depth + 1);
    return out;
  }
};

// Lets the writers above its definition use queue_var.
godot::Array queue_of(const std::vector<cw::CQueueItem>& queue) { return queue_var(queue); }

}  // namespace

// ---------------------------------------------------------------- JSON forms

std::string camel_key(std::string_view key) {
  // Walks whole UTF-8 sequences so upper_first gets a full character. Underscores are dropped, and
  // the next character is uppercased. Examples: "rebel_of" gives "rebelOf", "a__b" gives "aB", a
  // trailing underscore just disappears, and "_x" gives "X".
  std::string out;
  out.reserve(key.size());
  bool after_underscore = false;
  for (std::size_t i = 0; i < key.size();) {
    // A sequence cut short by the end of the key is clipped to the bytes that remain.
    const std::size_t n = std::min(sequence_length(static_cast<unsigned char>(key[i])), key.size() - i);
    const std::string_view ch = key.substr(i, n);
    i += n;
    if (ch == "_") {
      after_underscore = true;
      continue;
    }
    if (after_underscore) {
      out += client::js_text::upper_first(ch);
      after_underscore = false;
    } else {
      out += ch;
    }
  }
  return out;
}

// With `camel`, object keys are turned from snake_case to camelCase on every level. Values keep
// their JSON kind: INT, FLOAT, String, Array or Dictionary.
godot::Variant json_var(const nlohmann::json& value, bool camel) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    // Discarded and binary values have no engine form and become nil.
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary:
      return Variant();
    case nlohmann::json::value_t::boolean:
      return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
      return value.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned:
      // The engine's INT is signed 64-bit, so an unsigned JSON number is cast to it.
      return static_cast<std::int64_t>(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return value.get<double>();
    case nlohmann::json::value_t::string:
      return gstr(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      Array out;
      for (const auto& e : value) out.push_back(json_var(e, camel));
      return out;
    }
    case nlohmann::json::value_t::object: {
      Dictionary out;
      for (auto it = value.begin(); it != value.end(); ++it) {
        const String key = gstr(camel ? camel_key(it.key()) : it.key());
        // Two snake_case keys may meet in one camelCase text: the later
        // one's value wins, at the earlier one's place.
        out[key] = json_var(it.value(), camel);
      }
      return out;
    }
  }
  // Reached only for a type the switch does not list.
  return Variant();
}

// A fresh ToJson on each call resets the value budget and the print-once flag.
nlohmann::json var_json(const godot::Variant& value) { return ToJson{}.value(value, 0); }

// A non-Dictionary value is returned unchanged. Keys that already exist keep their values; only
// missing keys get nil.
godot::Variant with_nulls(const godot::Variant& value, const std::vector<std::string_view>& keys) {
  if (value.get_type() != Variant::DICTIONARY) return value;
  // Godot Dictionaries share their data, so filling `d` fills the one held by `value`, which is
  // what gets returned.
  Dictionary d = value;
  for (std::string_view key : keys) {
    const String k = gstr(key);
    if (!d.has(k)) d[k] = Variant();
  }
  return value;
}

const std::vector<std::string_view>& info_keys() {
  // "ai" first: the wire form leaves it out for a human, and the scripts
  // read nil there.
  static const std::vector<std::string_view> keys{"ai",   "people",   "adjective", "slot",
                                                  "born", "movement", "rebelOf",   "recognizedBy"};
  return keys;
}

// ---------------------------------------------------------------- writers

godot::Dictionary unit_var(const DefLookup& defs, const cw::CUnit& u) {
  // Ids and counts are widened to int64 because that is the engine's only integer type. Some keys
  // differ from the field names: "hidden" comes from `inside`, "hiding" from `hidden`, and
  // "captive" from `captured`.
  Dictionary d;
  d["id"] = std::int64_t{u.id};
  d["type"] = gstr(u.type_id);
  d["owner"] = std::int64_t{u.owner};
  d["x"] = u.x;
  d["z"] = u.z;
  d["hp"] = u.hp;
  d["maxHp"] = u.max_hp;
  d["anim"] = std::int64_t{u.anim};
  d["facing"] = u.facing;
  d["task"] = std::int64_t{u.task};
  d["hidden"] = u.inside;
  if (u.air) {
    Dictionary air;
    air["state"] = u.air->state;
    air["prog"] = u.air->progress;
    air["fuel"] = u.air->fuel;
    air["mode"] = u.air->mode;
    // The value is taken in its 32-bit unsigned form before widening, so the script sees a number
    // from 0 to 4294967295.
    air["home"] = std::int64_t{static_cast<std::uint32_t>(u.air->home)};
    air["crash"] = u.air->crash_in;
    air["bay"] = u.air->in_bay;
    d["air"] = air;
  } else {
    // The key is always present, so scripts can test "air" for nil instead of checking whether it
    // exists.
    d["air"] = Variant();
  }
  if (u.hangar) {
    Dictionary hangar;
    hangar["hosted"] = u.hangar->based;
    hangar["queue"] = queue_of(u.hangar->queue);
    d["hangar"] = hangar;
  } else {
    d["hangar"] = Variant();
  }
  d["rider"] = text_or_nil(u.rider_type);
  d["group"] = std::int64_t{static_cast<std::uint32_t>(u.group)};
  d["people"] = u.origin ? Variant(std::int64_t{*u.origin}) : Variant();
  d["captive"] = u.captured;
  d["refuser"] = u.refuser;
  d["homeward"] = u.homeward;
  d["assim"] = number_or_nil(u.assimilation);
  d["craft"] = number_or_nil(u.craft);
  d["hiding"] = u.hidden;
  d["loaded"] = u.loaded;
  d["spotted"] = u.spotted;
  d["aboard"] = std::int64_t{u.passengers};
  d["armed"] = std::int64_t{u.armed};
  // An empty lookup leaves "def" nil.
  d["def"] = defs ? defs(u.type_id) : Variant();
  return d;
}

godot::Array units_var(const DefLookup& defs, const std::vector<cw::CUnit>& units) {
  Array out;
  for (const cw::CUnit& u : units) out.push_back(unit_var(defs, u));
  return out;
}

// Null pointers are skipped, so the Array can be shorter than the input.
godot::Array units_var(const DefLookup& defs, const std::vector<const cw::CUnit*>& units) {
  Array out;
  for (const cw::CUnit* u : units) {
    if (u) out.push_back(unit_var(defs, *u));
  }
  return out;
}

godot::Dictionary building_var(const DefLookup& defs, const cw::CBuilding& b) {
  Dictionary d;
  d["id"] = std::int64_t{b.id};
  d["type"] = gstr(b.type_id);
  d["owner"] = std::int64_t{b.owner};
  d["tx"] = std::int64_t{b.tx};
  d["tz"] = std::int64_t{b.tz};
  d["x"] = b.x;
  d["z"] = b.z;
  d["size"] = b.size;
  d["hp"] = b.hp;
  d["maxHp"] = b.max_hp;
  d["progress"] = b.progress;
  d["built"] = b.built;
  d["capital"] = b.capital;
  // Keys that differ from the field names: "capturable" comes from `fallen`, "assimilating" from
  // `timed`, "ghost" from `remembered`.
  d["capturable"] = b.fallen;
  d["assimilating"] = b.timed;
  d["occupiedSecs"] = b.timer;
  d["tier"] = std::int64_t{b.tier};
  d["tierTypes"] = b.tier_types;
  d["scholars"] = b.scholars;
  d["offshore"] = b.offshore;
  d["autoWork"] = b.auto_work;
  d["queue"] = queue_of(b.queue);
  d["rally"] = pair_var(b.rally);
  d["workers"] = b.workers;
  d["ghost"] = b.remembered;
  d["cityId"] = std::int64_t{b.city};
  d["name"] = gstr(b.name);
  godot::PackedStringArray ammo;
  for (const std::string& a : b.ammo) ammo.push_back(gstr(a));
  d["ammo"] = ammo;
  d["reload"] = gstr(b.reload);
  d["left"] = number_or_nil(b.site_left);
  d["def"] = defs ? defs(b.type_id) : Variant();
  return d;
}

godot::Array buildings_var(const DefLookup& defs, const std::vector<cw::CBuilding>& buildings) {
  Array out;
  for (const cw::CBuilding& b : buildings) out.push_back(building_var(defs, b));
  return out;
}

godot::Array buildings_var(const DefLookup& defs, const std::vector<const cw::CBuilding*>& buildings) {
  Array out;
  for (const cw::CBuilding* b : buildings) {
    if (b) out.push_back(building_var(defs, *b));
  }
  return out;
}

godot::Dictionary node_var(const cw::CNode& n) {
  Dictionary d;
  d["id"] = std::int64_t{n.id};
  // A kind index with no matching NodeKind gives a nil "kind".
  const auto kind = types::from_index<terrain::NodeKind>(n.kind);
  d["kind"] = kind ? Variant(gstr(terrain::as_str(*kind))) : Variant();
  d["rare"] = text_or_nil(n.rare);
  d["tx"] = std::int64_t{n.tx};
  d["tz"] = std::int64_t{n.tz};
  d["size"] = n.size;
  d["x"] = n.x;
  d["z"] = n.z;
  d["buildingId"] = std::int64_t{n.building};
  return d;
}

godot::Dictionary player_var(const cw::PlayerView& p) {
  Dictionary d;
  // If the record conversion throws, "info" is nil and the other keys are still filled.
  try {
    d["info"] = with_nulls(json_var(rec::to_value(p.info), false), info_keys());
  } catch (const std::exception&) {
    d["info"] = Variant();
  }
  d["age"] = p.age;
  d["score"] = p.score;
  d["alive"] = p.alive;
  d["territoryPct"] = p.territory_pct;
  d["wonderPoints"] = p.wonder_points;
  d["pop"] = p.pop;
  d["faith"] = gstr(p.faith);
  d["faithName"] = gstr(p.faith_name);
  d["stateReligion"] = p.state_religion;
  return d;
}

// If conversion throws, the whole event is nil.
godot::Variant event_var(const protocol::ClientEvent& event) {
  try {
    return json_var(rec::to_value(event), false);
  } catch (const std::exception&) {
    return Variant();
  }
}

godot::Array queue_var(const std::vector<cw::CQueueItem>& queue) {
  Array out;
  for (const cw::CQueueItem& q : queue) {
    Dictionary e;
    e["code"] = gstr(q.kind);
    e["isTech"] = q.research;
    e["progress"] = q.progress;
    out.push_back(e);
  }
  return out;
}

godot::Dictionary bag_dict(const types::Cost& bag) {
  Dictionary d;
  for (types::Res r : types::ALL_RES) {
    // Only resources the bag reports an amount for become keys. bag_of reads back only the keys
    // present, so the two match.
    if (const auto amount = bag.get(r)) d[gstr(types::as_str(r))] = *amount;
  }
  return d;
}

godot::Dictionary draft_var(const DealDraft& draft) {
  Dictionary d;
  d["kind"] = gstr(rec::name_of(draft.kind));
  d["give"] = bag_dict(draft.give);
  d["ask"] = bag_dict(draft.ask);
  d["caravans"] = number_or_nil(draft.caravans);
  d["people"] = pair_var(draft.people);
  d["cities"] = cities_var(draft.cities);
  return d;
}

// A two-element Array, read back by pair_of.
godot::Variant pair_var(const std::optional<std::pair<double, double>>& pair) {
  if (!pair) return Variant();
  Array a;
  a.push_back(pair->first);
  a.push_back(pair->second);
  return a;
}

// Written as [[first ids], [second ids]], the form cities_of reads.
godot::Variant cities_var(const std::optional<IdPair>& cities) {
  if (!cities) return Variant();
  const auto ids = [](const std::vector<std::uint32_t>& list) {
    Array a;
    for (std::uint32_t id : list) a.push_back(std::int64_t{id});
    return a;
  };
  Array out;
  out.push_back(ids(cities->first));
  out.push_back(ids(cities->second));
  return out;
}

godot::Dictionary forest_var(const client::game::session::ForestReach& reach) {
  const auto tiles = [](const std::vector<std::size_t>& list) {
    godot::PackedInt64Array out;
    // Sized first, then each slot is set by index.
    out.resize(static_cast<std::int64_t>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
      out.set(static_cast<std::int64_t>(i), static_cast<std::int64_t>(list[i]));
    return out;
  };
  Dictionary d;
  d["tiles"] = tiles(reach.trees);
  d["wood"] = reach.wood;
  d["shared"] = tiles(reach.nearby);
  return d;
}

godot::Dictionary tiles_var(double width, double height) {
  Dictionary d;
  d["w"] = width;
  d["h"] = height;
  return d;
}

godot::Variant box_var(const std::optional<Box>& box) {
  if (!box) return Variant();
  Dictionary d;
  d["x0"] = box->x0;
  d["y0"] = box->y0;
  d["x1"] = box->x1;
  d["y1"] = box->y1;
  return d;
}

godot::Dictionary xz(double x, double z) {
  Dictionary d;
  d["x"] = x;
  d["z"] = z;
  return d;
}

// ---------------------------------------------------------------- readers

double num(const godot::Variant& value) {
  // Any other type gives 0: the string "5", true and nil all give 0.
  switch (value.get_type()) {
    case Variant::FLOAT:
      return static_cast<double>(value);
    case Variant::INT:
      return static_cast<double>(static_cast<std::int64_t>(value));
    default:
      return 0;
  }
}

// Array elements go through id_of and are clamped: -1 gives 0. Packed ints are cast straight, so a
// packed int32 -1 gives 4294967295 and a packed int64 keeps its low 32 bits. Any other type gives
// an empty list.
std::vector<std::uint32_t> ids_of(const godot::Variant& value) {
  std::vector<std::uint32_t> out;
  switch (value.get_type()) {
    case Variant::ARRAY: {
      const Array a = value;
      out.reserve(static_cast<std::size_t>(a.size()));
      for (std::int64_t i = 0; i < a.size(); ++i) out.push_back(id_of(num(a[i])));
      break;
    }
    case Variant::PACKED_INT32_ARRAY:
      for (std::int32_t e : godot::PackedInt32Array(value)) out.push_back(static_cast<std::uint32_t>(e));
      break;
    case Variant::PACKED_INT64_ARRAY:
      for (std::int64_t e : godot::PackedInt64Array(value)) out.push_back(static_cast<std::uint32_t>(e));
      break;
    default:
      break;
  }
  return out;
}

types::Cost bag_of(const godot::Variant& value) {
  types::Cost bag{};
  // A non-Dictionary gives an empty bag. A resource key that is present but not a number is set to
  // 0.
  if (value.get_type() != Variant::DICTIONARY) return bag;
  const Dictionary d = value;
  for (types::Res r : types::ALL_RES) {
    const String key = gstr(types::as_str(r));
    if (d.has(key)) bag.set(r, num(d.get(key, Variant())));
  }
  return bag;
}

std::optional<DealDraft> draft_of(const godot::Variant& value) {
  if (value.get_type() != Variant::DICTIONARY) return std::nullopt;
  const Dictionary d = value;
  const Variant kind = d.get("kind", Variant());
  // The kind must be a STRING that names a ProposalKind; a StringName is rejected.
  if (kind.get_type() != Variant::STRING) return std::nullopt;
  const auto parsed = rec::parse_name<core::sim::diplomacy::ProposalKind>(ustr(String(kind)));
  if (!parsed) return std::nullopt;
  DealDraft draft;
  draft.kind = *parsed;
  draft.give = bag_of(d.get("give", Variant()));
  draft.ask = bag_of(d.get("ask", Variant()));
  const Variant caravans = d.get("caravans", Variant());
  // Nil or a null object leaves caravans unset; any other value is read through num.
  if (caravans.get_type() != Variant::NIL && !is_null_object(caravans)) draft.caravans = num(caravans);
  // These are read only when the key exists, and a malformed value still leaves the optional
  // empty.
  if (d.has("people")) draft.people = pair_of(d.get("people", Variant()));
  if (d.has("cities")) draft.cities = cities_of(d.get("cities", Variant()));
  return draft;
}

std::optional<DealState> deal_state_of(const godot::Variant& value) {
  auto draft = draft_of(value);
  if (!draft) return std::nullopt;
  // draft_of has already succeeded, so `value` is a Dictionary here.
  const Dictionary d = value;
  DealState state;
  // Only the DealDraft part of `state` is assigned; counter and accepts are then read from their
  // own flags.
  static_cast<DealDraft&>(state) = std::move(*draft);
  state.counter = flag_of(d, "counter");
  state.accepts = flag_of(d, "accepts");
  return state;
}

std::optional<std::pair<double, double>> pair_of(const godot::Variant& value) {
  if (value.get_type() != Variant::ARRAY) return std::nullopt;
  const Array a = value;
  // Elements after the first two are ignored.
  if (a.size() < 2) return std::nullopt;
  return std::pair{num(a[0]), num(a[1])};
}

std::optional<IdPair> cities_of(const godot::Variant& value) {
  if (value.get_type() != Variant::ARRAY) return std::nullopt;
  const Array a = value;
  if (a.size() < 2) return std::nullopt;
  return IdPair{ids_of(a[0]), ids_of(a[1])};
}

core::sim::game::VictorySettings victory_of(const godot::Dictionary& value) {
  core::sim::game::VictorySettings v;
  // Conquest is always on; the other conditions are on only when their key is a real true.
  v.conquest = true;
  v.territory = flag_of(value, "territory");
  v.wonder = flag_of(value, "wonder");
  v.capital_fall = flag_of(value, "capitalFall");
  v.capital_sudden_death = flag_of(value, "capitalSuddenDeath");
  return v;
}

std::optional<terrain::MapSize> map_size_of(const godot::String& text) {
  // Unknown text gives nullopt.
  return terrain::parse_map_size(ustr(text));
}

terrain::MapType map_type_of(const godot::String& text) {
  // Unknown text falls back to the first map type.
  return terrain::parse_map_type(ustr(text)).value_or(terrain::ALL_MAP_TYPES[0]);
}

std::optional<Pick> pick_of(const godot::Variant& value) {
  if (value.get_type() != Variant::DICTIONARY) return std::nullopt;
  const Dictionary d = value;
  const Variant kind = d.get("kind", Variant());
  // The kind must be a STRING and "id" must be present, or there is no pick.
  if (kind.get_type() != Variant::STRING || !d.has("id")) return std::nullopt;
  const String k = kind;
  Pick pick;
  if (k == "unit") {
    pick.kind = Pick::Kind::unit;
  } else if (k == "building") {
    pick.kind = Pick::Kind::building;
  } else if (k == "node") {
    pick.kind = Pick::Kind::node;
  } else {
    return std::nullopt;
  }
  // The id goes through id_of: a negative id gives 0 and a fraction is truncated.
  pick.id = id_of(num(d.get("id", Variant())));
  return pick;
}

// Accepts a Vector2, read as (x, y), or anything pair_of accepts, such as [a, b].
std::optional<std::pair<double, double>> vec2_of(const godot::Variant& value) {
  if (value.get_type() == Variant::VECTOR2) {
    const godot::Vector2 v = value;
    return std::pair{static_cast<double>(v.x), static_cast<double>(v.y)};
  }
  return pair_of(value);
}

}  // namespace gd::session
