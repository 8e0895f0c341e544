#pragma once
// Building placement rules shared by the simulation and the client preview.

#include "data/src/map/terrain.hpp"

namespace core::sim::placement {

// Whether a square footprint with corner tile (tx, tz) and side `size` stands
// wholly on water: every tile on the map with terrain code 0 or 1. An empty
// footprint counts as offshore; one tile off the map does not.
bool is_offshore(const data::map::terrain::GameMap& map, double tx, double tz, double size);

}  // namespace core::sim::placement
