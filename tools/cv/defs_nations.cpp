// `cv defs nations`, `cv defs nation <id>`, `cv defs rare_resources`,
// `cv defs rare_resource <id>`.

#include <nlohmann/json.hpp>

#include "data/src/data/nations.hpp"
#include "tools/cv/defs.hpp"

namespace {

namespace cv = tools::cv;
namespace nations = data::data::nations;
using json = nlohmann::json;

json list_nations() {
  json out = json::array();
  // The list keeps the order of NATION_LIST.
  for (const nations::NationDef& n : nations::NATION_LIST()) out.push_back(nations::to_json(n));
  return out;
}

std::optional<json> find_nation(const std::string& id) {
  // find_nation returns a pointer; a null pointer, meaning no such id, becomes nullopt.
  if (const nations::NationDef* n = nations::find_nation(id)) return nations::to_json(*n);
  return std::nullopt;
}

json list_rare_resources() {
  json out = json::array();
  for (const nations::RareResourceDef& r : nations::RARE_RESOURCE_LIST()) out.push_back(nations::to_json(r));
  return out;
}

std::optional<json> find_rare_resource(const std::string& id) {
  // As for nations, a null pointer from find_rare_resource means the id has no row.
  if (const nations::RareResourceDef* r = nations::find_rare_resource(id)) return nations::to_json(*r);
  return std::nullopt;
}

// The table name takes only the list; the row name takes both the list and the lookup.
const cv::DefsKind nations_kind{"nations", "nation", list_nations, find_nation};
const cv::DefsKind rare_kind{"rare_resources", "rare_resource", list_rare_resources, find_rare_resource};

}  // namespace
