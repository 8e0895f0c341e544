/*
 * Converts unit, building and technology definitions from their data tables into engine
 * Dictionaries, once per key, in a memo the Session owns. Every lookup goes through remembered,
 * which answers from the memo when it can. Otherwise it counts one table consult, builds the
 * value, freezes it and stores it, so later callers get the same read-only object. The lookup
 * functions capture only the memo's address and make a fresh Defs for each call.
 */
#include "gd/src/session/defs.hpp"

#include <utility>

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include "data/src/data/buildings.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"
#include "gd/src/session/convert.hpp"

namespace gd::session {

using namespace godot;

std::atomic<std::uint64_t> Defs::table_lookups{0};

// Each child is frozen before its container is made read-only. A container that is already
// read-only is returned at once without visiting its children.
void freeze(const Variant& value) {
  switch (value.get_type()) {
    case Variant::DICTIONARY: {
      Dictionary d = value;
      if (d.is_read_only()) return;
      const Array values = d.values();
      for (int64_t i = 0; i < values.size(); ++i) freeze(values[i]);
      d.make_read_only();
      return;
    }
    case Variant::ARRAY: {
      Array a = value;
      if (a.is_read_only()) return;
      for (int64_t i = 0; i < a.size(); ++i) freeze(a[i]);
      a.make_read_only();
      return;
    }
    default:
      return;
  }
}

// The key is taken by value so it can be moved into the memo. Nil results are stored as well, so
// asking again for an unknown id is answered from the memo and leaves table_lookups unchanged.
template <class Build>
Variant Defs::remembered(std::string key, Build&& build) const {
  if (auto it = memo_.find(key); it != memo_.end()) return it->second;
  ++table_lookups;
  Variant value;
  try {
    value = build();
  } catch (const std::exception&) {
    // A definition whose JSON form cannot be written is remembered as nil.
    value = Variant();
  }
  // The value is frozen before it is stored, so even the first caller gets the read-only object
  // that every later answer shares.
  freeze(value);
  memo_.emplace(std::move(key), value);
  return value;
}

Variant Defs::unit(std::string_view id) const {
  // The "u:", "b:" and "t:" prefixes keep unit, building and technology ids apart in the one
  // shared memo.
  return remembered("u:" + std::string(id), [&]() -> Variant {
    const auto& table = data::data::units::UNIT_DEFS();
    auto it = table.find(std::string(id));
    if (it == table.end()) return Variant();
    return json_var(it->second.to_json(), true);
  });
}

Variant Defs::building(std::string_view id) const {
  return remembered("b:" + std::string(id), [&]() -> Variant {
    const auto& table = data::data::buildings::BUILDING_DEFS();
    auto it = table.find(id);
    if (it == table.end()) return Variant();
    nlohmann::json form = it->second->to_json();
    // Every building Dictionary carries "godot", nil when the row leaves it unset.
    if (form.is_object() && !form.contains("godot")) form["godot"] = nullptr;
    return json_var(form, true);
  });
}

Variant Defs::tech(std::string_view id) const {
  return remembered("t:" + std::string(id), [&]() -> Variant {
    const auto& table = data::data::techs::TECH_DEFS();
    auto it = table.find(std::string(id));
    if (it == table.end()) return Variant();
    return json_var(it->second.to_json(), true);
  });
}

std::function<Variant(std::string_view)> Defs::unit_lookup() const {
  // The lambda holds the memo's address, not this Defs, so it still works after the Defs that made
  // it is gone, as long as the memo lives.
  return [memo = &memo_](std::string_view id) { return Defs(*memo).unit(id); };
}

std::function<Variant(std::string_view)> Defs::building_lookup() const {
  return [memo = &memo_](std::string_view id) { return Defs(*memo).building(id); };
}

}  // namespace gd::session
