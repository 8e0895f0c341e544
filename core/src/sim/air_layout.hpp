#pragma once

// The parking places of carrier decks, apart from the rest of the air
// module so that the drawing can read them without the simulation's
// headers (and without rebuilding everything that includes them).

#include <array>
#include <cstddef>

namespace core::sim::air {

// One parking place of a carrier deck as the drawing places aircraft on it:
// along the carrier's heading, across it (its −x side), and the turn added
// to the carrier's facing.
struct DeckSpot {
  double along = 0;
  double across = 0;
  double yaw = 0;
};

inline constexpr std::size_t CARRIER_SPOTS = 7;

// The seven parking places of a modern (angled) or an older carrier deck,
// from the decks the simulation parks its aircraft on.
std::array<DeckSpot, CARRIER_SPOTS> carrier_layout(bool modern);

}  // namespace core::sim::air
