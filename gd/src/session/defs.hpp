#pragma once
// The Session's memo of definition Dictionaries: each unit, building or
// technology definition is converted once per Session and key, and the same
// engine value is handed out afterwards (unit and building Dictionaries
// embed it for every entity every time the scripts list entities). An
// unknown id is remembered as nil. The stored values are read-only at every
// depth: the object is shared by every answer, so a script's write must not
// change what every later answer shows.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <godot_cpp/variant/variant.hpp>

namespace gd::session {

using DefMemo = std::unordered_map<std::string, godot::Variant>;

class Defs {
 public:
  explicit Defs(DefMemo& memo) : memo_(memo) {}

  godot::Variant unit(std::string_view id) const;
  godot::Variant building(std::string_view id) const;
  godot::Variant tech(std::string_view id) const;
  // The lookups the unit and building writers take for their "def" entry;
  // they use the memo, which must outlive them.
  std::function<godot::Variant(std::string_view)> unit_lookup() const;
  std::function<godot::Variant(std::string_view)> building_lookup() const;

  // How many times a definition table was consulted (tests: a remembered
  // answer, nil included, consults none).
  static std::atomic<std::uint64_t> table_lookups;

 private:
  template <class Build>
  godot::Variant remembered(std::string key, Build&& build) const;

  DefMemo& memo_;
};

// Makes every Dictionary and Array reachable from the value read-only.
void freeze(const godot::Variant& value);

}  // namespace gd::session
