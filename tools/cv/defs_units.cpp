// `cv defs units` / `cv defs unit <id>` and `cv defs lines` / `cv defs line <id>`:
// the unit definitions and unit lines in table order, as the interface
// scripts receive them.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "data/src/data/units.hpp"
#include "tools/cv/defs.hpp"

namespace {

namespace units = data::data::units;

nlohmann::json list_units() {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [id, def] : units::UNIT_DEFS()) out.push_back(def.to_json());
  return out;
}

std::optional<nlohmann::json> find_unit(const std::string& id) {
  const auto& defs = units::UNIT_DEFS();
  auto it = defs.find(id);
  if (it == defs.end()) return std::nullopt;
  return it->second.to_json();
}

nlohmann::json list_lines() {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [id, line] : units::UNIT_LINES()) out.push_back(line.to_json());
  return out;
}

std::optional<nlohmann::json> find_line(const std::string& id) {
  const auto& lines = units::UNIT_LINES();
  auto it = lines.find(id);
  if (it == lines.end()) return std::nullopt;
  return it->second.to_json();
}

const tools::cv::DefsKind units_kind{"units", "unit", list_units, find_unit};
const tools::cv::DefsKind lines_kind{"lines", "line", list_lines, find_line};

}  // namespace
