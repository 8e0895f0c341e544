#pragma once
// What the people tests share: the target of a unit's current order when it
// is of the kind asked for.

#include <cstdint>

#include "core/tests/behavior_fixture.hpp"

namespace people_fixture {

// The target of the unit's order when the order is a `Kind`, else 0.
template <class Kind>
std::uint32_t target_of(const core::sim::game::Game& g, std::uint32_t unit) {
  const Kind* k = behavior_fixture::order_as<Kind>(g, unit);
  return k != nullptr ? k->target : 0;
}

}  // namespace people_fixture
