#pragma once
// The eight ages through which a nation advances, and the pace option that
// makes every age advance of a match cheaper or dearer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "data/src/data/types_base.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/fields.hpp"

namespace data::data::types {

// One age. Its `index` equals its position in `AGES`.
struct AgeDef {
  double index = 0;
  std::string name{};
  std::string color{};  // "#" and six lower-case hexadecimal digits
  Cost cost{};          // to advance into this age
  double time = 0;      // of the advance into this age

  friend bool operator==(const AgeDef&, const AgeDef&) = default;
};

// The whole row (`cv defs ages`); the interface lists a part of it
// (`ages::to_json`).
constexpr auto record_of(const AgeDef*) {
  namespace rec = ::data::util::record;
  return rec::fields("AgeDef", rec::field("index", &AgeDef::index), rec::field("name", &AgeDef::name),
                     rec::field("color", &AgeDef::color), rec::field("cost", &AgeDef::cost),
                     rec::field("time", &AgeDef::time));
}

}  // namespace data::data::types

// Compiled once, in ages.cpp.
template <>
struct data::util::record::Codec<::data::data::types::AgeDef> {
  static nlohmann::json to_value(const ::data::data::types::AgeDef& v);
};

namespace data::data::ages {

namespace types = ::data::data::types;
namespace terrain = ::data::map::terrain;

// Nine rows indexed by age number; row 0 is a placeholder so that ages 1 to 8
// index the list directly.
const std::vector<types::AgeDef>& AGES();

// The display name of an age: NaN names the placeholder row (the empty
// text); every other number is clamped to 1..8 and its fraction cut off.
std::string_view age_name(double age);

// The pace option of a match. `auto_` chooses by map (see `info`).
enum class Pace : std::uint8_t { auto_, standard, epic, marathon };

// Its names, in JSON and wherever it is written; the codec reads it from the
// name or from an object whose single key is the name with the value null.
constexpr auto enum_of(const Pace*) {
  return util::record::names("Pace", {"auto", "standard", "epic", "marathon"});
}

constexpr std::string_view as_str(Pace p) { return util::record::name_of(p); }
constexpr std::optional<Pace> parse_pace(std::string_view name) {
  return util::record::parse_name<Pace>(name);
}

struct PaceInfo {
  Pace id = Pace::standard;  // standard, epic or marathon
  std::string_view name{};
  double factor = 1;  // multiplies the cost and time of every age advance
  std::string_view description{};
};

constexpr auto record_of(const PaceInfo*) {
  namespace rec = ::data::util::record;
  return rec::fields("PaceInfo", rec::field("id", &PaceInfo::id), rec::field("name", &PaceInfo::name),
                     rec::field("factor", &PaceInfo::factor),
                     rec::field("description", &PaceInfo::description));
}

// Rows for standard, epic and marathon, in that order.
const std::array<PaceInfo, 3>& PACES();

// The row in force for a pace on a map: `auto_` gives epic on a world map or
// on a huge or gigantic map, standard otherwise.
const PaceInfo& info(Pace pace, terrain::MapType type, terrain::MapSize size);

// The row that `auto_` gives on this map.
const PaceInfo& auto_pace(terrain::MapType type, terrain::MapSize size);
// A match whose settings name no pace is treated as `auto_`.
const PaceInfo& resolve_pace(std::optional<Pace> pace, terrain::MapType type, terrain::MapSize size);
// The factor of the resolved row: every player's age pace.
double age_pace(std::optional<Pace> pace, terrain::MapType type, terrain::MapSize size);

// JSON forms. A refusal throws `data::util::DecodeError` with the reader's
// text ("unknown variant `Epic`, expected one of `auto`, `standard`, ...").
nlohmann::json to_json(Pace p);
Pace pace_from_json_text(std::string_view text);
Pace pace_from_json(const nlohmann::json& v);

// Engine-facing rows: "index", "name", "color" for an age; "id", "name",
// "factor", "description" for a pace.
nlohmann::json to_json(const types::AgeDef& a);
nlohmann::json to_json(const PaceInfo& p);

}  // namespace data::data::ages
