/*
 * Builds the ribbon triangles that outline one owner's land on the tile grid. `owner_edges`
 * records each exposed tile side as a directed edge between corner vertices, scanning only blocks
 * the counts mark as held. `ribbons` then walks those edges into closed loops, maps vertex ids
 * back to x, z, smooths each loop with `box_smooth`, refines it with two rounds of `cut_corners`,
 * and emits triangles through `loop_triangles`. Walking pops the edges it uses, so each edge ends
 * up in at most one loop.
 */
#include "render/src/borders.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "data/src/util/js.hpp"

namespace render::borders {

namespace {

using Point = std::array<double, 2>;  // x, z

// `walk` pops from the back, so the edge added last from a vertex is the one followed first.
void add_edge(EdgeMap& edges, Vertex a, Vertex b) { edges[a].push_back(b); }

// Follows edges from `start`, taking the last edge of each vertex's list,
// until it comes back to `start` or runs out of edges.
std::vector<Vertex> walk(EdgeMap& edges, Vertex start) {
  std::vector<Vertex> path;
  Vertex at = start;
  for (;;) {
    path.push_back(at);
    auto it = edges.find(at);
    // A dead end stops the path without closing it; `ribbons` still draws such a path if it has at
    // least 4 vertices.
    if (it == edges.end() || it->second.empty()) break;
    auto& next = it.value();
    const Vertex to = next.back();
    next.pop_back();
    // The start vertex is not pushed a second time; the loop closes through the implicit edge from
    // the last vertex back to the first.
    if (to == start) break;
    at = to;
  }
  return path;
}

// Two passes of a moving mean over 2r + 1 points around the loop; steps that
// the tile grid puts into the outline are rounded off.
void box_smooth(std::vector<Point>& pts) {
  const std::size_t n = pts.size();
  // For example, n = 30 gives r = 4 and a 9-point mean, and n = 10 gives r = 1 and a 3-point mean.
  // Loops under 6 points get r = 0 and are left unsmoothed.
  const std::size_t r = std::min<std::size_t>(n / 6, 4);
  if (r == 0) return;
  const double span = static_cast<double>(2 * r + 1);
  std::vector<Point> from;
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass reads from a copy, so every mean uses the points of the previous pass rather than
    // ones already moved in this pass.
    from = pts;
    for (std::size_t i = 0; i < n; ++i) {
      double x = 0;
      double z = 0;
      for (std::size_t k = 0; k <= 2 * r; ++k) {
        // Adding n before subtracting r keeps the unsigned index from wrapping below zero; with n
        // = 10 and r = 1, point 0 averages points 9, 0 and 1.
        const Point& p = from[(i + n - r + k) % n];
        x += p[0];
        z += p[1];
      }
      pts[i] = {x / span, z / span};
    }
  }
}

// One round of corner cutting on the closed loop: n points become 2n.
std::vector<Point> cut_corners(const std::vector<Point>& pts) {
  const std::size_t n = pts.size();
  std::vector<Point> out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % n];
    // The new points sit a quarter and three quarters along each segment, so the two rounds in
    // `ribbons` turn n points into 4n.
    out.push_back({0.75 * a[0] + 0.25 * b[0], 0.75 * a[1] + 0.25 * b[1]});
    out.push_back({0.25 * a[0] + 0.75 * b[0], 0.25 * a[1] + 0.75 * b[1]});
  }
  return out;
}

void loop_triangles(const std::vector<Point>& outer, const HeightAt& height_at, double water_level,
                    std::vector<double>& out) {
  const std::size_t n = outer.size();
  std::vector<Point> inner(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& before = outer[(i + n - 1) % n];
    const Point& after = outer[(i + 1) % n];
    // The tangent is taken from the two neighbours, and the offset (-dz, dx) points toward the
    // land side.
    const double dx = after[0] - before[0];
    const double dz = after[1] - before[1];
    double len = data::util::js::hypot(dx, dz);
    // When both neighbours coincide, dx and dz are zero; using len = 1 keeps the offset at zero
    // instead of dividing zero by zero.
    if (len == 0) len = 1;
    inner[i] = {outer[i][0] + RIBBON_WIDTH * -dz / len, outer[i][1] + RIBBON_WIDTH * dx / len};
  }
  const auto vertex = [&](const Point& p) {
    out.push_back(p[0]);
    out.push_back(data::util::js::max(height_at(p[0], p[1]), water_level) + RIBBON_LIFT);
    out.push_back(p[1]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const Point& oa = outer[i];
    const Point& ob = outer[j];
    // Not above the water (NaN included): the ribbon would float on the sea.
    if (!(height_at((oa[0] + ob[0]) / 2, (oa[1] + ob[1]) / 2) > water_level)) continue;
    // Two triangles per segment cover the quad from oa to ob to inner[j] to inner[i].
    vertex(oa);
    vertex(inner[i]);
    vertex(ob);
    vertex(ob);
    vertex(inner[i]);
    vertex(inner[j]);
  }
}

}  // namespace

EdgeMap owner_edges(std::span<const std::uint8_t> grid, std::uint32_t width, std::uint32_t height,
                    std::uint8_t owner, std::span<const std::uint16_t> counts, std::uint32_t blocks_per_row) {
  EdgeMap edges;
  const std::uint64_t w = width;
  // The index is computed in 64 bits, so r * w cannot overflow 32 bits.
  const auto at = [&](std::uint64_t r, std::uint64_t c) -> std::uint8_t {
    const std::uint64_t i = r * w + c;
    return i < grid.size() ? grid[i] : 0;
  };
  const auto count = [&](std::uint64_t b) -> std::uint16_t { return b < counts.size() ? counts[b] : 0; };
  const auto vertex = [&](std::uint64_t r, std::uint64_t c) -> Vertex { return r * (w + 1) + c; };
  // This rounds up to cover a partial last band, so a height of 100 gives 2 bands.
  const std::uint64_t bands = (static_cast<std::uint64_t>(height) + BLOCK - 1) / BLOCK;
  for (std::uint64_t k = 0; k < bands; ++k) {
    const std::uint64_t first_block = k * blocks_per_row;
    bool held = false;
    for (std::uint64_t bc = 0; bc < blocks_per_row && !held; ++bc) held = count(first_block + bc) != 0;
    if (!held) continue;
    const std::uint64_t row_end = std::min<std::uint64_t>(k * BLOCK + BLOCK, height);
    for (std::uint64_t r = k * BLOCK; r < row_end; ++r) {
      for (std::uint64_t bc = 0; bc < blocks_per_row; ++bc) {
        if (count(first_block + bc) == 0) continue;
        const std::uint64_t col_end = std::min<std::uint64_t>(bc * BLOCK + BLOCK, w);
        for (std::uint64_t c = bc * BLOCK; c < col_end; ++c) {
          if (at(r, c) != owner) continue;
          // The four sides run top, right, bottom and left, each in clockwise order. A side shared
          // with another of the owner's tiles is skipped, so only the boundary remains.
          if (r == 0 || at(r - 1, c) != owner) add_edge(edges, vertex(r, c), vertex(r, c + 1));
          if (c + 1 == w || at(r, c + 1) != owner) add_edge(edges, vertex(r, c + 1), vertex(r + 1, c + 1));
          if (r + 1 == height || at(r + 1, c) != owner)
            add_edge(edges, vertex(r + 1, c + 1), vertex(r + 1, c));
          if (c == 0 || at(r, c - 1) != owner) add_edge(edges, vertex(r + 1, c), vertex(r, c));
        }
      }
    }
  }
  return edges;
}

std::vector<double> ribbons(EdgeMap edges, std::uint32_t width, const HeightAt& height_at,
                            double water_level) {
  std::vector<double> out;
  // The stride matches the vertex numbering: with width 10, vertex 23 has x = 23 % 11 = 1 and z =
  // 23 / 11 = 2.
  const std::uint64_t stride = static_cast<std::uint64_t>(width) + 1;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    const Vertex start = edges.nth(e)->first;
    // One vertex can start several loops, so walks repeat until its edge list is empty. Each walk
    // pops at least one edge, so the loop always ends.
    while (!edges.nth(e)->second.empty()) {
      const std::vector<Vertex> path = walk(edges, start);
      // A single tile already gives 4 vertices, so paths with fewer vertices cannot be closed
      // loops and are dropped.
      if (path.size() < 4) continue;
      std::vector<Point> pts;
      pts.reserve(path.size());
      for (const Vertex v : path)
        pts.push_back({static_cast<double>(v % stride), static_cast<double>(v / stride)});
      box_smooth(pts);
      pts = cut_corners(cut_corners(pts));
      loop_triangles(pts, height_at, water_level, out);
    }
  }
  return out;
}

}  // namespace render::borders
