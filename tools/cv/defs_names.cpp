// `cv defs` tables of names: faiths and each nation's city names.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/src/data/cities.hpp"
#include "data/src/data/faiths.hpp"
#include "data/src/util/record_value.hpp"
#include "tools/cv/defs.hpp"

namespace {

namespace cities = data::data::cities;
namespace faiths = data::data::faiths;
namespace rec = data::util::record;
using nlohmann::json;

json list_faiths() {
  json out = json::array();
  for (const auto& f : faiths::FAITHS()) out.push_back(faiths::to_json(f));
  return out;
}

std::optional<json> find_faith(const std::string& id) {
  const faiths::FaithDef* f = faiths::faith(id);
  if (!f) return std::nullopt;
  return faiths::to_json(*f);
}

// One nation's city names.
struct CityRow {
  std::string nation;
  std::vector<std::string> names;
};
constexpr auto record_of(const CityRow*) {
  return rec::fields("CityRow", rec::field("nation", &CityRow::nation), rec::field("names", &CityRow::names));
}

// City names stay in nation-table order, so the table is an array of rows.
json list_cities() {
  json out = json::array();
  for (const auto& [nation, names] : cities::CITY_NAMES())
    out.push_back(rec::to_value(CityRow{nation, names}));
  return out;
}

std::optional<json> find_cities(const std::string& nation) {
  const auto& table = cities::CITY_NAMES();
  auto it = table.find(nation);
  if (it == table.end()) return std::nullopt;
  return rec::to_value(CityRow{nation, it->second});
}

const tools::cv::DefsKind faith_kind{"faiths", "faith", list_faiths, find_faith};
const tools::cv::DefsKind city_kind{"city_names", "cities", list_cities, find_cities};

}  // namespace
