#pragma once
// Filling the meeting places of roads: a corner strip between every two
// neighbouring arms (a rounded fillet, a sharp mitre, nothing, or an open
// outer arc), a paved fan whose rim follows the road ends and the corner
// strips, and the mouth, corner and apron decorations.

#include <cstdint>
#include <vector>

#include "render/src/road_geometry/chains.hpp"
#include "render/src/road_geometry/mesh.hpp"
#include "render/src/road_geometry/network.hpp"
#include "render/src/road_geometry/sweep.hpp"

namespace render::road_geometry {

// The strip between arm a and the next arm.
struct Corner {
  std::vector<RowFrame> rows;  // in sweep order; empty for no corner
  std::uint8_t style = 0;      // the larger style number of the two arms
  double inset = 0;            // across offset of the inner rim (0 for no corner)
};

// One point of the rim of the paved middle.
struct RingPt {
  double x = 0;
  double z = 0;
  double y = 0;  // above the ground
  Rgb col{};
};

// The seed of a junction's draws, from its node's grid key.
double junction_seed(const Network& net, const Junction& j);

// The corner between arm a and arm (a + 1) mod n.
Corner corner_of(const Network& net, const std::vector<Chain>& chains, const Junction& j, std::size_t a);

// The rim of the paved middle, walking the arms and the corner after each
// (with the mesh's wander); fewer than 3 points leave the middle unpaved.
std::vector<RingPt> junction_rim(const MeshBuf& mesh, const Network& net, const std::vector<Chain>& chains,
                                 const Junction& j, const std::vector<Corner>& corners);

// Whether p lies inside the rim by the even-odd rule over its edges (the last
// point to the first included).
bool in_rim(const std::vector<RingPt>& rim, Pt p);

// The junction's strips, paving and decorations.
void build_junction(MeshBuf& mesh, const Network& net, const std::vector<Chain>& chains, const Junction& j);

}  // namespace render::road_geometry
