#pragma once
// The decorations of roads and junctions: flat quads (ruts, stones, painted
// lines, kerb joints), grass tufts and rocks, repeated along chains and, on
// rustic styles, jittered, thinned and reshaded by position hashes. Every
// draw is a pure function of positions, node keys and counters, so that a
// rebuilt road looks the same.

#include <cstdint>
#include <vector>

#include "render/src/road_geometry/chains.hpp"
#include "render/src/road_geometry/mesh.hpp"
#include "render/src/road_geometry/network.hpp"
#include "render/src/road_geometry/style.hpp"
#include "render/src/road_geometry/sweep.hpp"

namespace render::road_geometry {

// The position hash in [0, 1); each argument is taken as JavaScript's
// ToUint32 of it.
double hash01(double a, double b, double c);

// The seed of a chain's draws, from the grid keys of its end nodes.
double chain_seed(const Network& net, const Chain& chain);

// One part's jitter.
struct ScatterDraw {
  double du = 0;  // along
  double dv = 0;  // across
  double scale = 1;
  double tone = 1;  // colour factor
  bool skip = false;
};

// The draw of part j in repeat k.
ScatterDraw scatter(double seed, double k, double j);

// A heading in [0, 2 pi) tied to a position.
double yaw_at(double x, double z);

// Emits one part centred at (x, z), turned to the unit heading (hx, hz),
// scaled by f and its colour by g. Gives the number of its last vertex. A
// rock mesh number past SPEC's rocks is a broken invariant.
std::uint32_t part(MeshBuf& mesh, const PartData& pd, double x, double z, Pt heading, double f, double g);

// Repeats the chain's style parts along its road points (after bend
// rounding, not resampled; a closed chain's first point again at the end),
// counted from the untrimmed start so that a new set-back shifts nothing.
void place_parts(MeshBuf& mesh, const Network& net, const Chain& chain, const std::vector<RoadPt>& points);

}  // namespace render::road_geometry
