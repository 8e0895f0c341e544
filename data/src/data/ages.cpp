/*
 * Holds the compiled-in age table and the three pace rows, and turns a match's pace setting into
 * the row in force. `AGES` builds the table once and hands out that one vector, which `age_name`
 * indexes by age number. Pace lookups run one way: `age_pace` calls `resolve_pace`, which turns a
 * missing setting into `auto_`, and `info` returns a fixed row of `PACE_ROWS` or defers to
 * `auto_pace`, which chooses by map. The JSON functions pass a `Pace`, a `PaceInfo` or a
 * three-field age row to the record codec.
 */
#include "data/src/data/ages.hpp"

#include <cmath>

#include "data/src/data/table_rows.hpp"
#include "data/src/util/record.hpp"

namespace data::data::ages {

namespace {

using namespace ::data::data::rows;  // resource names and `cost`
using types::AgeDef;

// Each row's `index` equals its position, which `age_name` relies on. Ancient, the starting age,
// costs nothing.
std::vector<AgeDef> build_ages() {
  return {
      {.index = 0, .name = "", .color = "#000000", .cost = {}, .time = 0},
      {.index = 1, .name = "Ancient", .color = "#b08d57", .cost = {}, .time = 0},
      {.index = 2,
       .name = "Classical",
       .color = "#c9b37c",
       .cost = cost({{food, 250}, {timber, 200}}),
       .time = 40},
      {.index = 3,
       .name = "Medieval",
       .color = "#8a9a5b",
       .cost = cost({{food, 450}, {timber, 350}, {knowledge, 100}}),
       .time = 50},
      {.index = 4,
       .name = "Gunpowder",
       .color = "#6b8e9f",
       .cost = cost({{food, 700}, {timber, 500}, {wealth, 200}, {knowledge, 250}}),
       .time = 60},
      {.index = 5,
       .name = "Enlightenment",
       .color = "#7f6fa8",
       .cost = cost({{food, 1000}, {timber, 700}, {wealth, 400}, {knowledge, 400}}),
       .time = 70},
      {.index = 6,
       .name = "Industrial",
       .color = "#8c6a5a",
       .cost = cost({{food, 1400}, {metal, 800}, {wealth, 600}, {knowledge, 600}}),
       .time = 80},
      {.index = 7,
       .name = "Modern",
       .color = "#5a7a8c",
       .cost = cost({{food, 1800}, {metal, 1000}, {oil, 400}, {wealth, 800}, {knowledge, 800}}),
       .time = 90},
      {.index = 8,
       .name = "Information",
       .color = "#3fa7c9",
       .cost = cost({{food, 2400}, {metal, 1300}, {oil, 800}, {wealth, 1000}, {knowledge, 1100}}),
       .time = 100},
  };
}

// What the interface lists of an age.
struct AgeRow {
  double index = 0;
  std::string_view name;
  std::string_view color;
};
constexpr auto record_of(const AgeRow*) {
  namespace rec = ::data::util::record;
  return rec::fields("AgeRow", rec::field("index", &AgeRow::index), rec::field("name", &AgeRow::name),
                     rec::field("color", &AgeRow::color));
}

// Row order must stay standard, epic, marathon, because `info` and `auto_pace` pick rows by
// position.
constexpr std::array<PaceInfo, 3> PACE_ROWS{{
    {Pace::standard, "Standard", 1, "Age advances cost and take their usual time."},
    {Pace::epic, "Epic", 2, "Age advances cost and take twice as much, so each age lasts longer."},
    {Pace::marathon, "Marathon", 3,
     "Age advances cost and take three times as much: a long game through the ages."},
}};

}  // namespace

const std::vector<AgeDef>& AGES() {
  // Built on the first call; every later call returns the same vector.
  static const std::vector<AgeDef> ages = build_ages();
  return ages;
}

std::string_view age_name(double age) {
  const auto& ages = AGES();
  // NaN fails every comparison and would pass the clamp unchanged, so it is answered first with
  // the empty placeholder name.
  if (std::isnan(age)) return ages[0].name;
  // Example: -2 gives 1 and 12 gives 8, so row 0 is reached only through NaN.
  const double clamped = age > 8 ? 8 : age < 1 ? 1 : age;
  // Truncation: 3.7 becomes row 3, Medieval.
  return ages[static_cast<std::size_t>(std::trunc(clamped))].name;
}

const std::array<PaceInfo, 3>& PACES() { return PACE_ROWS; }

const PaceInfo& auto_pace(terrain::MapType type, terrain::MapSize size) {
  const bool big =
      type == terrain::MapType::world || size == terrain::MapSize::huge || size == terrain::MapSize::gigantic;
  // Epic (factor 2) for big maps, standard otherwise; marathon is never chosen automatically.
  return PACE_ROWS[big ? 1 : 0];
}

const PaceInfo& info(Pace pace, terrain::MapType type, terrain::MapSize size) {
  switch (pace) {
    case Pace::standard:
      return PACE_ROWS[0];
    case Pace::epic:
      return PACE_ROWS[1];
    case Pace::marathon:
      return PACE_ROWS[2];
    // `auto_`, or any value outside the four named ones, falls out of the switch to the map-based
    // choice.
    case Pace::auto_:
      break;
  }
  return auto_pace(type, size);
}

const PaceInfo& resolve_pace(std::optional<Pace> pace, terrain::MapType type, terrain::MapSize size) {
  return info(pace.value_or(Pace::auto_), type, size);
}

double age_pace(std::optional<Pace> pace, terrain::MapType type, terrain::MapSize size) {
  return resolve_pace(pace, type, size).factor;
}

nlohmann::json to_json(Pace p) { return util::record::to_value(p); }

Pace pace_from_json_text(std::string_view text) { return util::record::from_json<Pace>(text); }

Pace pace_from_json(const nlohmann::json& v) {
  const util::json::Doc doc = util::json::Doc::from_value(v);
  util::json::Cursor c(doc);
  return util::record::from_json<Pace>(c);
}

nlohmann::json to_json(const types::AgeDef& a) {
  // Only index, name and color reach the interface; cost and time stay out.
  return util::record::to_value(AgeRow{.index = a.index, .name = a.name, .color = a.color});
}

nlohmann::json to_json(const PaceInfo& p) { return util::record::to_value(p); }

}  // namespace data::data::ages

nlohmann::json data::util::record::Codec<::data::data::types::AgeDef>::to_value(
    const ::data::data::types::AgeDef& v) {
  return RecordCodec<::data::data::types::AgeDef>::to_value(v);
}
