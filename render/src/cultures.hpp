#pragma once
// Architecture looks: which culture's buildings a nation raises at each age,
// and the cultures a set of nations can use (so that only their model packs
// are loaded).

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/util/collections.hpp"

namespace render::cultures {

// Nation id -> culture of ages 1 to 8 (none: no culture of its own then).
using CultureRow = std::array<std::optional<std::string_view>, 8>;
const data::util::OrderedMap<std::string_view, CultureRow>& ARCH_CULTURE();

std::optional<std::string_view> arch_culture(std::optional<std::string_view> nation, double age);

// Distinct cultures of the listed nations, in input order then age order.
std::vector<std::string_view> cultures_of(std::span<const std::string> nation_ids);

}  // namespace render::cultures
