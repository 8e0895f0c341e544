#pragma once
// Cutting the road graph into chains (maximal runs through two-link nodes of
// one style) and junctions (where chains meet), with every chain end set
// back from its junction far enough for the junction's corners and the
// neighbouring roads.

#include <cstdint>
#include <vector>

#include "render/src/road_geometry/network.hpp"
#include "render/src/road_geometry/point.hpp"

namespace render::road_geometry {

// Neighbouring arms whose gap is below this meet at a convex corner.
inline constexpr double CONVEX_GAP = 3.1115926535897933;

struct Chain {
  std::vector<Pt> pts;  // node positions along the chain, smoothed when `smooth`
  std::uint32_t a = 0;  // start and end nodes (equal for a closed chain)
  std::uint32_t b = 0;
  double trim_a = 0;  // set-backs at the start and the end
  double trim_b = 0;
  bool closed = false;
  bool smooth = false;
  std::uint8_t style = 0;
};

// One chain end at a junction.
struct Arm {
  std::uint32_t chain = 0;
  Pt dir;           // unit direction from the junction into the chain (zero for a zero-length start)
  double ang = 0;   // atan2(dir.z, dir.x)
  double set = 0;   // the set-back of this chain end
  double room = 0;  // the largest set-back the arm allows
  bool at_start = false;
};

struct Junction {
  std::vector<Arm> arms;  // by rising angle
  std::uint32_t node = 0;
  std::uint8_t style = 0;  // the largest style of its arms' chains
};

struct Chains {
  std::vector<Chain> chains;
  std::vector<Junction> junctions;
};

// Cuts the network into chains and junctions; marks every link used.
Chains chains_of(Network& net);

// Two rounds of corner cutting when enabled and there are more than two
// points (an open line keeps its ends); otherwise the points unchanged.
std::vector<Pt> smooth(const std::vector<Pt>& points, bool closed, bool enabled);

}  // namespace render::road_geometry
