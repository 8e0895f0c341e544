#pragma once
// Helpers with which the compiled-in tables write lists of names and unit
// filters. Used only while the tables are built.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/data/types.hpp"

namespace data::data::dsl {

namespace types = ::data::data::types;

// Owned copies of literal texts, in the same order.
std::vector<std::string> strs(std::initializer_list<std::string_view> texts);
std::vector<std::string> strs(std::span<const std::string_view> texts);

// A filter whose only present part is `building`.
types::UnitFilter fl_building(std::initializer_list<std::string_view> building_ids);
types::UnitFilter fl_building(std::span<const std::string_view> building_ids);

// A filter whose only present part is `line`.
types::UnitFilter fl_line(std::initializer_list<std::string_view> line_ids);
types::UnitFilter fl_line(std::span<const std::string_view> line_ids);

// A target class named in a table ("civilian" to "support", or "building").
// A name that is none of these is a fatal error: the table is wrong.
types::TargetClass target_class(std::string_view name);

}  // namespace data::data::dsl
