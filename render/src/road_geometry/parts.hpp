#pragma once
// The decorations of roads and junctions: flat quads, tufts and rocks,
// repeated along chains and jittered by position hashes.

#include <vector>

#include "render/src/road_geometry/chains.hpp"
#include "render/src/road_geometry/mesh.hpp"
#include "render/src/road_geometry/network.hpp"
#include "render/src/road_geometry/sweep.hpp"

namespace render::road_geometry {

// Repeats the chain's style parts along its road points (after bend
// rounding, not resampled; a closed chain's first point again at the end).
void place_parts(MeshBuf& mesh, const Network& net, const Chain& chain, const std::vector<RoadPt>& points);

}  // namespace render::road_geometry
