#pragma once
// Tables that `cv defs` can print. Each table module of the tool registers a
// kind with a function that lists the whole table and one that finds a row:
//
//   static const tools::cv::DefsKind kind{"units", "unit", list_units, find_unit};
//
// `cv defs units` prints the list, `cv defs unit hoplite` one row (and
// `cv defs unit` the list again).

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tools::cv {

// A table name has `list` only; a row name has both: with an id it finds
// that row, without one it lists the whole table (so that every listed name
// does something on its own).
struct DefsEntry {
  std::function<nlohmann::json()> list;
  std::function<std::optional<nlohmann::json>(const std::string&)> find;
};

inline std::map<std::string, DefsEntry>& defs_registry() {
  static std::map<std::string, DefsEntry> kinds;
  return kinds;
}

struct DefsKind {
  // `table` names the whole table, `row` a single row looked up by id.
  DefsKind(const std::string& table, const std::string& row, std::function<nlohmann::json()> list,
           std::function<std::optional<nlohmann::json>(const std::string&)> find) {
    defs_registry()[table] = DefsEntry{list, nullptr};
    defs_registry()[row] = DefsEntry{list, std::move(find)};
  }
};

}  // namespace tools::cv
