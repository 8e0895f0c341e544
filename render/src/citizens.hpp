#pragma once
// Citizen looks: the clothing style of each nation's people by age, and the
// names of the citizen and captive figure models chosen from it. A name is
// answered only when its model ("unit:" + name) is loaded; the caller falls
// back to its own choice otherwise.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/src/util/collections.hpp"
#include "render/src/library.hpp"

namespace render::citizens {

// Nation id -> style of ages 1 to 8, in row order.
using StyleRow = std::array<std::string_view, 8>;
const data::util::OrderedMap<std::string_view, StyleRow>& CITIZEN_STYLES();

// The slot (0..7) of an age: none for NaN or a fractional age; ages outside
// 1..8 take the first or last slot. Shared with the architecture looks.
std::optional<int> age_slot(double age);

// "m" or "f", fixed per figure id.
std::string_view figure_variant(std::int32_t id);

std::optional<std::string> citizen_model(const library::ModelLibrary& library, std::string_view nation,
                                         std::int32_t id, double age);
std::optional<std::string> captive_model(const library::ModelLibrary& library, std::int32_t id, double age);

}  // namespace render::citizens
