/*
 * Holds the compiled-in rows for the six resources, how their gathering grows with age, and the
 * three starting stocks, each handed out by reference from a function. Lookups index these arrays
 * directly by resource index or option value, so row order must follow `Res` and
 * `StartingResources`. The option's JSON forms go through the record helpers, which take its names
 * from `enum_of` in the header.
 */
#include "data/src/data/resources.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "data/src/util/js.hpp"
#include "data/src/util/record.hpp"

namespace data::data::resources {

namespace {

using types::Res;

// Oil's age of 6 keeps it out of markets, trades and deals before that age.
constexpr std::array<ResourceInfo, 6> RESOURCE_ROWS{{
    {Res::food, "Food", "#e0b64c", 1, 100},
    {Res::timber, "Timber", "#9c6b3a", 1, 100},
    {Res::metal, "Metal", "#a9b4c2", 1, 125},
    {Res::oil, "Oil", "#3a3a3a", 6, 150},
    {Res::wealth, "Wealth", "#f2d24b", 1, 100},
    {Res::knowledge, "Knowledge", "#6fb6e8", 1, 200},
}};

// Food, wealth and knowledge have zero growth, so their factor stays 1 at every age.
constexpr std::array<AgeGrowth, 6> AGE_GROWTH_ROWS{{
    {.res = Res::food, .per_age = 0, .from_age = 1},
    {.res = Res::timber, .per_age = 0.08, .from_age = 1},
    {.res = Res::metal, .per_age = 0.08, .from_age = 1},
    {.res = Res::oil, .per_age = 0.08, .from_age = 6},
    {.res = Res::wealth, .per_age = 0, .from_age = 1},
    {.res = Res::knowledge, .per_age = 0, .from_age = 1},
}};

//                                               food   timber metal  oil    wealth knowledge
constexpr std::array<std::array<double, 6>, 3> STOCKS{{
    /* standard */ {300, 250, 100, 0, 150, 50},
    /* high     */ {1500, 1500, 1000, 500, 1000, 1000},
    /* max      */ {20000, 20000, 20000, 20000, 20000, 20000},
}};

}  // namespace

const std::array<ResourceInfo, 6>& RESOURCE_INFO() { return RESOURCE_ROWS; }

const std::array<AgeGrowth, 6>& AGE_GATHER_GROWTH() { return AGE_GROWTH_ROWS; }

double age_gather_mult(types::Res r, double age) {
  // Indexes by the resource's position, which is why every row must sit at its resource's index.
  const AgeGrowth& g = AGE_GROWTH_ROWS[types::idx(r)];
  // Timber at age 4 gives 1 + 0.08 × (4 − 1) = 1.24. Oil at age 3 clamps to max(−3, 0) = 0 and
  // gives 1.
  return 1 + g.per_age * util::js::max(age - g.from_age, 0);
}

const std::array<double, 6>& starting_stock(StartingResources s) {
  // The enum's values 0, 1 and 2 are the row numbers of standard, high and max.
  return STOCKS[static_cast<std::size_t>(s)];
}

nlohmann::json to_json(StartingResources s) { return util::record::to_value(s); }

StartingResources starting_resources_from_json_text(std::string_view text) {
  return util::record::from_json<StartingResources>(text);
}

StartingResources starting_resources_from_json(const nlohmann::json& v) {
  // Wraps the value as a document and cursor so that both entry points decode through the same
  // `from_json`.
  const util::json::Doc doc = util::json::Doc::from_value(v);
  util::json::Cursor c(doc);
  return util::record::from_json<StartingResources>(c);
}

nlohmann::json to_json(const ResourceInfo& r) {
  return {{"id", types::as_str(r.res)},
          {"name", r.name},
          {"color", r.color},
          {"age", r.age},
          {"basePrice", r.base_price}};
}

}  // namespace data::data::resources
