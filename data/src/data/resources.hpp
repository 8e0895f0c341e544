#pragma once
// The six basic resources as the interface shows them, and the starting
// stock option of a match.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "data/src/data/types_base.hpp"
#include "data/src/util/fields.hpp"

namespace data::data::resources {

namespace types = ::data::data::types;

struct ResourceInfo {
  types::Res res = types::Res::food;
  std::string_view name{};
  std::string_view color{};
  double age = 1;  // first age in which markets, trades and deals consider it
  double base_price = 0;
};

// Interface form: "id", "name", "color", "age", "basePrice".
constexpr auto record_of(const ResourceInfo*) {
  namespace rec = ::data::util::record;
  return rec::fields("ResourceInfo", rec::field("id", &ResourceInfo::res),
                     rec::field("name", &ResourceInfo::name), rec::field("color", &ResourceInfo::color),
                     rec::field("age", &ResourceInfo::age),
                     rec::field("basePrice", &ResourceInfo::base_price));
}

// One row per resource, in `Res` order: the row of a resource is at its index.
const std::array<ResourceInfo, 6>& RESOURCE_INFO();

// How a nation's gathering grows with its age: per resource, the growth per
// age step and the age from which steps count.
struct AgeGrowth {
  types::Res res = types::Res::food;
  double per_age = 0;
  double from_age = 1;
};

// One row per resource, in `Res` order.
const std::array<AgeGrowth, 6>& AGE_GATHER_GROWTH();

// The factor on a resource's gathering at `age`: 1 + growth × max(age − from,
// 0), the maximum as JavaScript's (a NaN age gives NaN).
double age_gather_mult(types::Res r, double age);

// The starting-resources option; a match whose settings give none uses
// `standard`.
enum class StartingResources : std::uint8_t { standard, high, max };

// Its names, in JSON and wherever it is written (read as for `Pace`).
constexpr auto enum_of(const StartingResources*) {
  return util::record::names("StartingResources", {"standard", "high", "max"});
}

constexpr std::string_view as_str(StartingResources s) { return util::record::name_of(s); }
constexpr std::optional<StartingResources> parse_starting_resources(std::string_view name) {
  return util::record::parse_name<StartingResources>(name);
}

// Every player's stock at the start of a match under the option, in `Res`
// order.
const std::array<double, 6>& starting_stock(StartingResources s);

// JSON forms. A refusal throws `data::util::DecodeError`.
nlohmann::json to_json(StartingResources s);
StartingResources starting_resources_from_json_text(std::string_view text);
StartingResources starting_resources_from_json(const nlohmann::json& v);

// Engine-facing row: "id", "name", "color", "age", "basePrice".
nlohmann::json to_json(const ResourceInfo& r);

}  // namespace data::data::resources
