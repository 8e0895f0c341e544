/*
 * Answers queries on the technology table: a technology's age per map type, upgrade ids, display
 * names that fall back to the id, and each age's library step ids built without allocation.
 */
#include "data/src/data/techs.hpp"

#include <cmath>

namespace data::data::techs {

namespace {

// The library categories, in the order of their steps in the table.
constexpr std::array<types::TechCategory, 4> LIBRARY_CATEGORIES{
    types::TechCategory::military, types::TechCategory::civic, types::TechCategory::commerce,
    types::TechCategory::science};
// Ties the category count to the id array size, so the count++ below never runs past its end.
static_assert(LIBRARY_CATEGORIES.size() == std::tuple_size_v<decltype(LibraryTechIds::ids)>);

}  // namespace

double tech_age(const types::TechDef& tech, terrain::MapType type) {
  if (tech.age_on) {
    for (const auto& [t, age] : *tech.age_on) {
      if (t == type) return age;
    }
  }
  return tech.age;
}

std::string upgrade_tech_id(std::string_view unit_id) { return "upgrade_" + std::string(unit_id); }

// The result views either the table's name or the caller's id, so for an unknown id the caller's
// text must outlive it.
std::string_view display_name(std::string_view id) {
  const auto& defs = TECH_DEFS();
  auto it = defs.find(id);
  return it == defs.end() ? id : std::string_view(it->second.name);
}

LibraryTechIds library_tech_ids_of_age(double age) {
  LibraryTechIds out;
  // Written so that NaN fails the test as well.
  if (!(age >= 1 && age <= 7)) return out;
  // An age inside the range that is not a whole number also passes and yields its own step text.
  const std::string step = util::js::num_to_string(age);
  for (types::TechCategory c : LIBRARY_CATEGORIES) {
    std::string& id = out.ids[out.count++];
    id = types::as_str(c);
    id += '_';
    id += step;
  }
  return out;
}

std::vector<std::string> library_techs_of_age(double age) {
  const LibraryTechIds fixed = library_tech_ids_of_age(age);
  return {fixed.begin(), fixed.end()};
}

}  // namespace data::data::techs
