#pragma once
// Whether forests and resource deposits run out, and how fast. Only the
// option lives here for now; the stocks it sets up when a world is built
// belong to the depletion rules of this module.

#include <cstdint>

#include "data/src/util/fields.hpp"

namespace core::sim::depletion {

// Settings key "depletion"; an absent option acts as `off`.
enum class Depletion : std::uint8_t { off, gradual, moderate, fast };

constexpr auto enum_of(const Depletion*) {
  namespace rec = data::util::record;
  return rec::names("Depletion", rec::names_only, {"off", "gradual", "moderate", "fast"});
}

}  // namespace core::sim::depletion
