#pragma once
// The per-vertex rules of the ground: colour and normal of each vertex of the
// height grid, one smoothing pass over the relief, the water depth under each
// tile, and the flattened pads under buildings.
//
// Grids: W x H tiles, tile (x, z) at z * W + x; (W + 1) x (H + 1) vertex
// heights, vertex (x, z) at z * (W + 1) + x; every tile quad is split along
// its (x + 1, z)-(x, z + 1) diagonal. The vertex functions keep no state and
// run concurrently on the chunk builder's workers; callers pass vertices
// inside the grid and grids of the map's size.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "data/src/util/collections.hpp"
#include "render/src/ground.hpp"

namespace render::terrain_field {

using ground::Rgb;
using ground::Vec3;

// The integer-pair hash to [0, 1) behind every per-tile variation of ground
// and vegetation (brightness, tree spots, fall directions, node yaw).
double hash(std::int32_t a, std::int32_t b);

// A vertex's linear colour: the mean of its up to four tiles' colours, snow
// on rocky peaks above the snow line, times a brightness between 0.92 and
// 1.08 from the hash. `cleared` may be empty (no mask) or shorter than the
// tile list (the tiles beyond it use their code).
Rgb vertex_color(std::span<const std::uint8_t> tiles, std::span<const float> heights, std::size_t width,
                 std::size_t height, std::size_t x, std::size_t z, const ground::TilePalette& palette,
                 std::span<const std::uint8_t> cleared = {});

// A vertex's unit normal: the sum of the face directions of the triangles
// around it, normalised.
Vec3 vertex_normal(std::span<const float> heights, std::size_t width, std::size_t height, std::size_t x,
                   std::size_t z);

// One smoothing pass over the relief, in place; coasts and water (any height
// below 0.15 in a vertex's 3 x 3 neighbourhood) and the border keep their
// heights.
void soften_relief(std::span<float> heights, std::size_t width, std::size_t height);

// One byte per tile: how deep the tile's mean corner height lies below
// -0.15, 255 from -1.55 down.
void water_depth(std::span<const float> heights, std::size_t width, std::size_t height,
                 std::span<std::uint8_t> out);

// The plain sRGB curves of one component (0..1).
double srgb_to_linear(double c);
double linear_to_srgb(double c);

// One building footprint: centre (x, z) and side in tiles.
struct PadSite {
  double x = 0;
  double z = 0;
  double size = 0;
  std::uint32_t id = 0;
};

// A flattened pad: the level square of half-side `half` around (x, z) and
// the blend band around it cover the inclusive vertex rectangle x0..x1,
// z0..z1.
struct Pad {
  double x = 0;
  double z = 0;
  double size = 0;
  std::int64_t x0 = 0;
  std::int64_t x1 = 0;
  std::int64_t z0 = 0;
  std::int64_t z1 = 0;
  double half = 0;
  double level = 0;
  std::int64_t order = -1;
  std::uint32_t id = 0;
};

// An inclusive vertex rectangle.
struct PadRect {
  std::int64_t x0 = 0;
  std::int64_t x1 = 0;
  std::int64_t z0 = 0;
  std::int64_t z1 = 0;

  friend bool operator==(const PadRect&, const PadRect&) = default;
};

// A pad's key: the building id and, for sites that share an id, how many
// earlier sites of the list have it (0 for the first).
inline std::uint64_t pad_key(std::uint32_t id, std::uint32_t nth) {
  return (static_cast<std::uint64_t>(nth) << 32) | id;
}

// The pads of the buildings over one height grid. The owner keeps a base
// grid (the untouched heights) beside the working grid that the pads
// flatten, and calls sync with the complete footprint list whenever the
// buildings may have changed.
struct PadSet {
  std::vector<Pad> pads;                                     // in the order of the last site list
  data::util::OrderedMap<std::uint64_t, std::size_t> index;  // pad_key -> position in pads
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t vertex_width = 0;
  std::size_t vertex_height = 0;

  PadSet() = default;
  PadSet(std::size_t w, std::size_t h) : width(w), height(h), vertex_width(w + 1), vertex_height(h + 1) {}

  // Brings the pads to the given sites and re-levels the working grid where
  // a pad appeared, moved, changed size or went, or everywhere under the
  // pads when their order changed. Returns the re-levelled rectangles, in
  // the order they were re-levelled (they may repeat). A site whose x, z or
  // size is not finite gets no pad; sites that share an id each get their
  // own, matched from sync to sync by their rank among the sites of that
  // id. Both grids must hold (W + 1) x (H + 1) heights.
  std::vector<PadRect> sync(std::span<float> working, std::span<const float> base,
                            std::span<const PadSite> sites);

 private:
  // Scratch of the re-levelling: which vertices the changed rectangles
  // cover, and the pads by the square buckets of the grid their rectangles
  // touch, so that only pads near a change are visited.
  struct Relevel {
    std::vector<std::uint8_t> dirty;          // per vertex
    std::vector<std::uint8_t> dirty_buckets;  // per bucket
    std::vector<std::uint32_t> bucket_start;  // per bucket + 1, into bucket_pads
    std::vector<std::uint32_t> bucket_pads;   // pad positions, bucket by bucket
    std::vector<std::uint32_t> wide;          // pads over too many buckets to file
    std::vector<std::uint8_t> picked;         // per pad
    std::vector<std::uint32_t> visit;         // the pads to blend, in list order
    PadRect bounds;                           // around every changed vertex
  };

  void relevel(std::span<const PadRect> changed, std::span<float> working, std::span<const float> base);
  void mark_changed(std::span<const PadRect> changed, std::span<float> working, std::span<const float> base);
  void file_pads();
  void pick_pads();
  void blend_pads(std::span<float> working) const;
  void clear_marks(std::span<const PadRect> changed);

  // Reused between syncs, so that a frame without a building change does
  // not allocate.
  std::vector<Pad> next_pads_;
  data::util::OrderedMap<std::uint64_t, std::size_t> next_index_;
  data::util::OrderedMap<std::uint32_t, std::uint32_t> seen_;  // id -> sites of it so far
  Relevel scratch_;
};

}  // namespace render::terrain_field
