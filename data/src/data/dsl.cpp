/*
 * Copies literal name lists into owned strings and wraps them as unit filters with exactly one
 * part set, so table rows stay short. Each initializer-list overload only builds a span over its
 * list and forwards to the span overload. Target class names are parsed here, and an unknown name
 * ends in the fatal handler instead of producing a value.
 */
#include "data/src/data/dsl.hpp"

#include "data/src/util/fatal.hpp"

namespace data::data::dsl {

std::vector<std::string> strs(std::span<const std::string_view> texts) {
  std::vector<std::string> out;
  // One allocation up front; the strings keep the input order, duplicates included.
  out.reserve(texts.size());
  for (std::string_view t : texts) out.emplace_back(t);
  return out;
}

std::vector<std::string> strs(std::initializer_list<std::string_view> texts) {
  return strs(std::span<const std::string_view>(texts.begin(), texts.size()));
}

types::UnitFilter fl_building(std::span<const std::string_view> building_ids) {
  types::UnitFilter f;
  f.building = strs(building_ids);
  return f;
}

types::UnitFilter fl_building(std::initializer_list<std::string_view> building_ids) {
  return fl_building(std::span<const std::string_view>(building_ids.begin(), building_ids.size()));
}

types::UnitFilter fl_line(std::span<const std::string_view> line_ids) {
  types::UnitFilter f;
  f.line = strs(line_ids);
  return f;
}

types::UnitFilter fl_line(std::initializer_list<std::string_view> line_ids) {
  return fl_line(std::span<const std::string_view>(line_ids.begin(), line_ids.size()));
}

types::TargetClass target_class(std::string_view name) {
  if (auto t = types::TargetClass::parse(name)) return *t;
  ::data::util::fatal("Unknown target class " + std::string(name));
}

}  // namespace data::data::dsl
