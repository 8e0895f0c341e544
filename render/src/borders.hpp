#pragma once
// Territory outlines. `owner_edges` finds the boundary edges of one owner's
// land in the territory grid (one owner byte per tile), visiting only the
// 64 x 64-tile blocks where the owner's tile counts say it holds land;
// `ribbons` chains those edges into closed loops, smooths them and lays a
// ribbon 0.2 tiles wide just inside each loop on the terrain. Both are pure,
// so the outlines of several owners can be built side by side on a pool.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "data/src/util/collections.hpp"

namespace render::borders {

// Tile corner (row, col) of a map `width` tiles wide is vertex
// row * (width + 1) + col, at world x = col, z = row.
using Vertex = std::uint64_t;

// From each vertex, the vertices an edge leads to, in the order the edges were
// found; vertices in the order they were first seen.
using EdgeMap = data::util::OrderedMap<Vertex, std::vector<Vertex>>;

// Height of the ground at world (x, z).
using HeightAt = std::function<double(double, double)>;

inline constexpr std::uint32_t BLOCK = 64;
inline constexpr double RIBBON_WIDTH = 0.2;
inline constexpr double RIBBON_LIFT = 0.06;

// The sides of `owner`'s tiles that face another owner or the map edge, as
// edges running clockwise seen from above (x right, z down): the land lies on
// the side (-dz, dx) of an edge direction (dx, dz). `counts[b]` is the
// owner's number of tiles in block b; blocks counted 0 are not looked at.
// Bytes past the end of a short grid read as no owner.
EdgeMap owner_edges(std::span<const std::uint8_t> grid, std::uint32_t width, std::uint32_t height,
                    std::uint8_t owner, std::span<const std::uint16_t> counts, std::uint32_t blocks_per_row);

// The ribbon triangles of every loop of `edges` (consumed), as x, y, z per
// vertex and three vertices per triangle. Segments whose midpoint is not above
// `water_level` are left out.
std::vector<double> ribbons(EdgeMap edges, std::uint32_t width, const HeightAt& height_at,
                            double water_level);

}  // namespace render::borders
