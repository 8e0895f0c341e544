#include "render/src/road_geometry/parts.hpp"

namespace render::road_geometry {

void place_parts(MeshBuf&, const Network&, const Chain&, const std::vector<RoadPt>&) {
  // pending: the decoration parts along a chain (road decorations and junctions)
}

}  // namespace render::road_geometry
