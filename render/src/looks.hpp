#pragma once
// Unit looks: dedicated models of unit types that share a generic model
// name in their definitions, drawn when the loaded packs hold them.

#include <string>
#include <string_view>

#include "data/src/data/types.hpp"
#include "data/src/util/collections.hpp"
#include "render/src/library.hpp"

namespace render::looks {

// Unit type id -> look name (a unit model name), 47 rows.
const data::util::OrderedMap<std::string_view, std::string_view>& VARIANT_LOOKS();

// The model name (without "unit:") a unit type is drawn with.
std::string unit_look(const library::ModelLibrary& library, const data::data::types::UnitDef& def);

}  // namespace render::looks
