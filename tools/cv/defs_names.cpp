// `cv defs` tables of names: faiths and each nation's city names.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "data/src/data/cities.hpp"
#include "data/src/data/faiths.hpp"
#include "tools/cv/defs.hpp"

namespace {

namespace cities = data::data::cities;
namespace faiths = data::data::faiths;
using nlohmann::json;

json faith_json(const faiths::FaithDef& f) {
  return json{{"id", f.id},
              {"name", f.name},
              {"source", f.source},
              {"advantage", f.advantage},
              {"from", f.from},
              {"to", f.to},
              {"temple", f.temple ? json(*f.temple) : json(nullptr)}};
}

json list_faiths() {
  json out = json::array();
  for (const auto& f : faiths::FAITHS()) out.push_back(faith_json(f));
  return out;
}

std::optional<json> find_faith(const std::string& id) {
  const faiths::FaithDef* f = faiths::faith(id);
  if (!f) return std::nullopt;
  return faith_json(*f);
}

// City names stay in nation-table order, so the table is an array of rows.
json list_cities() {
  json out = json::array();
  for (const auto& [nation, names] : cities::CITY_NAMES())
    out.push_back(json{{"nation", nation}, {"names", names}});
  return out;
}

std::optional<json> find_cities(const std::string& nation) {
  const auto& table = cities::CITY_NAMES();
  auto it = table.find(nation);
  if (it == table.end()) return std::nullopt;
  return json{{"nation", nation}, {"names", it->second}};
}

const tools::cv::DefsKind faith_kind{"faiths", "faith", list_faiths, find_faith};
const tools::cv::DefsKind city_kind{"city_names", "cities", list_cities, find_cities};

}  // namespace
