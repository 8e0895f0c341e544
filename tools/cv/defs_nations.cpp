// `cv defs nations`, `cv defs nation <id>`, `cv defs rare_resources`,
// `cv defs rare_resource <id>`.

#include <nlohmann/json.hpp>

#include "data/src/data/nations.hpp"
#include "tools/cv/defs.hpp"

namespace {

namespace cv = tools::cv;
namespace nations = data::data::nations;
namespace types = data::data::types;
using json = nlohmann::json;

// The nation record has no JSON form of its own in the library; this one is
// for reading the table, with the same conventions as the definition records.
json nation_json(const nations::NationDef& n) {
  json effects = json::array();
  for (const types::Effect& e : n.effects) effects.push_back(types::to_json(e));
  json uniques = json::array();
  for (const auto& [base, unique] : n.uniques) uniques.push_back(json::array({base, unique}));
  return json{
      {"id", n.id},
      {"name", n.name},
      {"country", n.country},
      {"the", n.the ? json(*n.the) : json(nullptr)},
      {"adjective", n.adjective},
      {"power", n.power},
      {"power_description", n.power_description},
      {"effects", std::move(effects)},
      {"uniques", std::move(uniques)},
      {"flag", json::array({n.flag[0], n.flag[1]})},
      {"leaders", n.leaders},
  };
}

json list_nations() {
  json out = json::array();
  for (const nations::NationDef& n : nations::NATION_LIST()) out.push_back(nation_json(n));
  return out;
}

std::optional<json> find_nation(const std::string& id) {
  if (const nations::NationDef* n = nations::find_nation(id)) return nation_json(*n);
  return std::nullopt;
}

json list_rare_resources() {
  json out = json::array();
  for (const nations::RareResourceDef& r : nations::RARE_RESOURCE_LIST()) out.push_back(nations::to_json(r));
  return out;
}

std::optional<json> find_rare_resource(const std::string& id) {
  if (const nations::RareResourceDef* r = nations::find_rare_resource(id)) return nations::to_json(*r);
  return std::nullopt;
}

const cv::DefsKind nations_kind{"nations", "nation", list_nations, find_nation};
const cv::DefsKind rare_kind{"rare_resources", "rare_resource", list_rare_resources, find_rare_resource};

}  // namespace
