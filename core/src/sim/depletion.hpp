#pragma once
// Forest and deposit depletion: which trees each woodcutter camp may fell.

#include <cstddef>
#include <vector>

#include "data/src/map/terrain.hpp"

namespace core::sim::depletion {

// A woodcutter camp as the reach rule sees it. `id` orders camps by age
// (lower is older); a camp only being planned uses +infinity.
struct Camp {
  double id = 0;
  double x = 0;
  double z = 0;
};

// The forest tiles (indices) that `camp` may fell, given the camps already
// standing.
std::vector<std::size_t> camp_trees(const data::map::terrain::GameMap& map, const std::vector<Camp>& camps,
                                    const Camp& camp);

}  // namespace core::sim::depletion
