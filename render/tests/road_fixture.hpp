#pragma once
// What the road geometry tests share: flat ground and networks built from
// segments.

#include <array>
#include <cstdint>
#include <vector>

#include "render/src/road_geometry/chains.hpp"
#include "render/src/road_geometry/mesh.hpp"

namespace road_test {

namespace rg = render::road_geometry;

// Ground that is the same everywhere.
struct FlatGround : rg::GroundSampler {
  rg::GroundSample sample_ground(double, double) const override { return {{0.2, 0.3, 0.1}, {0, 1, 0}}; }
};

// A buffer over flat ground at height 0.
inline rg::MeshBuf buffer() {
  static const FlatGround ground;
  rg::MeshBuf m;
  m.sampler = &ground;
  return m;
}

// A network of segments (x1, z1, x2, z2) of one style, cut into chains.
struct Built {
  rg::Network net;
  rg::Chains chains;
};

inline Built built(std::uint8_t style, const std::vector<std::array<double, 4>>& segs, bool smooth = false) {
  Built b;
  for (const auto& s : segs) b.net.link(style, smooth, s[0], s[1], s[2], s[3]);
  b.chains = rg::chains_of(b.net);
  return b;
}

}  // namespace road_test
