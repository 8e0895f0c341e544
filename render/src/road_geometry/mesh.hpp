#pragma once
// The growing mesh of one road build and what the engine uploads from it,
// the value noise that mottles and wanders roads, and JavaScript's toFixed
// for the road builder's key texts.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/src/road_geometry/style.hpp"

namespace render::road_geometry {

using Vec3 = std::array<double, 3>;

// The ground colour (linear) and unit normal at a map point.
struct GroundSample {
  Rgb col{};
  Vec3 normal{0, 1, 0};
};

// Where road vertices that blend into the ground learn its colour and normal.
class GroundSampler {
 public:
  virtual ~GroundSampler() = default;
  virtual GroundSample sample_ground(double x, double z) const = 0;
};

// The finished arrays of one mesh, single precision.
struct RoadMeshArrays {
  std::vector<float> pos;         // 3 a vertex
  std::vector<float> col;         // 3 a vertex
  std::vector<float> ground_col;  // 3 a vertex: the sampled ground, else the vertex colour
  std::vector<float> blend;       // 1 a vertex
  std::vector<float> attr;        // 3 a vertex: grain, earth, solid
  std::vector<float> normal;      // 3 a vertex, unit length
  std::vector<std::uint32_t> idx;
};

// One growing mesh. Vertex data is kept in double precision and converted
// once, by `arrays`.
struct MeshBuf {
  std::vector<double> pos;     // 3 a vertex
  std::vector<double> col;     // 3 a vertex
  std::vector<double> blend;   // 1 a vertex
  std::vector<double> ground;  // 7 a sampled vertex: number, colour, normal
  std::vector<double> attr;    // 3 a vertex: grain (0 when solid), earth, solid
  std::vector<std::uint32_t> idx;
  // The ground height under a point; flat ground unless the build sets it.
  std::function<double(double, double)> height = [](double, double) { return 0.0; };
  const GroundSampler* sampler = nullptr;  // required once a vertex blends (w > 0)
  double mottle = 0;
  double wander = 0;
  double grain = 0;
  double earth = 0;
  GroundSample last{{0, 0, 0}, {0, 1, 0}};  // the latest ground sample

  // Appends a vertex coloured by `col` (or, without one, by the latest
  // ground sample); w is its ground blend, solid 1 for solid objects.
  // Gives its number.
  std::uint32_t vy(bool has_col, const Rgb& col, double x, double y, double z, double w, double solid);
  std::uint32_t vy(const SecPt& p, double x, double y, double z, double w, double solid) {
    return vy(p.has_col, p.col, x, y, z, w, solid);
  }
  void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) { idx.insert(idx.end(), {a, b, c}); }
  std::uint32_t vertex_count() const { return static_cast<std::uint32_t>(pos.size() / 3); }

  // The upward component of (B - A) x (C - A) for vertices a, b, c of `pos`:
  // positive when the triangle faces up. A vertex number out of range is a
  // broken invariant.
  static double up(const std::vector<double>& pos, std::uint32_t a, std::uint32_t b, std::uint32_t c);

  // The arrays for the engine; the buffer stays as it is. Normals are the
  // area-weighted sums of the faces of triangles whose first vertex is not
  // solid; vertices mostly of ground (blend >= 0.5) take the sampled normal.
  RoadMeshArrays arrays() const;
};

// Smooth value noise over LATTICE, in [0, 1]; it repeats every 256 units.
double vnoise(double x, double z);

// JavaScript's Number.prototype.toFixed(digits). More than 65,495 digits is
// a broken invariant.
std::string js_to_fixed(double value, unsigned digits);

}  // namespace render::road_geometry
