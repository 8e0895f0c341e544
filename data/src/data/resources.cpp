#include "data/src/data/resources.hpp"

#include <string>

#include "data/src/util/record.hpp"

namespace data::data::resources {

namespace {

using types::Res;

constexpr std::array<ResourceInfo, 6> RESOURCE_ROWS{{
    {Res::food, "Food", "#e0b64c", 1, 100},
    {Res::timber, "Timber", "#9c6b3a", 1, 100},
    {Res::metal, "Metal", "#a9b4c2", 1, 125},
    {Res::oil, "Oil", "#3a3a3a", 6, 150},
    {Res::wealth, "Wealth", "#f2d24b", 1, 100},
    {Res::knowledge, "Knowledge", "#6fb6e8", 1, 200},
}};

//                                               food   timber metal  oil    wealth knowledge
constexpr std::array<std::array<double, 6>, 3> STOCKS{{
    /* standard */ {300, 250, 100, 0, 150, 50},
    /* high     */ {1500, 1500, 1000, 500, 1000, 1000},
    /* max      */ {20000, 20000, 20000, 20000, 20000, 20000},
}};

}  // namespace

const std::array<ResourceInfo, 6>& RESOURCE_INFO() { return RESOURCE_ROWS; }

const std::array<double, 6>& starting_stock(StartingResources s) {
  return STOCKS[static_cast<std::size_t>(s)];
}

nlohmann::json to_json(StartingResources s) { return util::record::to_value(s); }

StartingResources starting_resources_from_json_text(std::string_view text) {
  return util::record::from_json<StartingResources>(text);
}

StartingResources starting_resources_from_json(const nlohmann::json& v) {
  const util::json::Doc doc = util::json::Doc::from_value(v);
  util::json::Cursor c(doc);
  return util::record::from_json<StartingResources>(c);
}

nlohmann::json to_json(const ResourceInfo& r) { return util::record::to_value(r); }

}  // namespace data::data::resources
