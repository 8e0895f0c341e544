#pragma once
// Trade pacts between two nations, served by their caravans.

#include <cstdint>

namespace core::sim::pacts {

// One trade pact; either side may be named first.
// pending: what each side sends, the caravan limits, trips and start come with trade pacts.
struct Pact {
  std::int32_t a = 0;  // first side
  std::int32_t b = 0;  // second side
};

}  // namespace core::sim::pacts
