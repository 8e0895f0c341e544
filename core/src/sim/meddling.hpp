#pragma once
// Meddling in another nation's affairs. Today only the vocabulary that the
// meddle command carries; the rules come with the meddling module itself.

#include <cstdint>

#include "data/src/util/fields.hpp"

namespace core::sim::meddling {

// What a meddle command does in the other nation: fund its dissidents, or
// spread disinformation there.
enum class MeddleAction : std::uint8_t { fund, disinfo };

constexpr auto enum_of(const MeddleAction*) {
  namespace rec = data::util::record;
  return rec::names("MeddleAction", rec::names_only, {"fund", "disinfo"});
}

}  // namespace core::sim::meddling
