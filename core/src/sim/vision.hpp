#pragma once
// One team's fog of war: a byte per tile (0 unexplored, 1 explored, 2 visible
// now), painted as discs of sight and dimmed back before each pass, with a
// record of what changed for the drawing side. A grid shares nothing mutable
// with any other, so that the world may repaint its grids in parallel.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "data/src/util/fields.hpp"
#include "data/src/util/msgpack.hpp"

namespace core::sim::vision {

// Largest sight radius a disc is painted with.
inline constexpr std::int32_t MAX_RADIUS = 40;
// Most rectangles a change list carries from exploring, and from discs,
// before it falls back to redrawing the whole grid.
inline constexpr std::size_t MAX_RECTS = 2048;

// Disc shapes: row r (0 ... 40) holds 2r + 1 half widths, entry k being
// floor(sqrt((r + 0.5)^2 - (k - r)^2)). Built once, on first use.
const std::array<std::vector<std::int32_t>, MAX_RADIUS + 1>& HALF_WIDTHS();

// A source of sight as reveal takes it: x, z and radius.
using Sight = std::tuple<double, double, double>;

struct VisionGrid {
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  std::vector<std::uint8_t> data{};  // w * h, row-major
  // Discs (cx, cz, r) painted since the last fade, in painting order.
  std::vector<std::int32_t> lit{};
  bool all_lit = false;  // the whole grid was set visible at once
  // Discs that were lit when the changes were last taken.
  std::vector<std::int32_t> seen{};
  bool changed_all = true;  // the whole grid is to be redrawn
  // Rectangles (x0, z0, x1, z1) that exploring turned from 0 to 1 since the
  // changes were last taken.
  std::vector<std::int32_t> newly_explored{};

  VisionGrid() = default;
  // All tiles 1 when explored, else 0; the whole grid is to be redrawn.
  VisionGrid(std::uint64_t w, std::uint64_t h, bool explored);

  // Paints the disc of sight radius r (rounded, 0 ... 40) around (x, z).
  void reveal(double x, double z, double r);
  // Dims the discs of the last pass (or the whole grid after light_all).
  void fade();
  // The same bytes and lists as fade() followed by reveal() of each source
  // in order, but a disc of the last pass that is painted again (a building,
  // a unit that stood still) is not dimmed first.
  void repaint(std::span<const Sight> sources);
  // Sets the whole grid visible, once.
  void light_all();
  // Marks the unexplored tiles of a stretch explored.
  void explore_run(std::int32_t start, std::int32_t length);
  // The rectangles (x0, z0, x1, z1) to redraw since the last call, or none
  // when the whole grid is to be redrawn.
  std::optional<std::vector<std::int32_t>> take_changes();

 private:
  using Disc = std::array<std::int32_t, 3>;  // cx, cz, r
  // The disc reveal paints for a source, none when it paints nothing.
  std::optional<Disc> disc_of(double x, double z, double r) const;
  // Appends a disc to `lit` unless it repeats the last one; whether it did.
  bool add_lit(const Disc& d);
  void paint(const Disc& d);
  void dim_all();
  template <class F>
  void each_span(std::int32_t cx, std::int32_t cz, std::int32_t r, F&& fn);

  // Scratch of repaint, kept so that a steady pass allocates nothing; not
  // part of the grid's state.
  std::vector<std::int32_t> last_lit{};    // the discs of the last pass
  std::vector<std::uint32_t> lit_index{};  // open addressing over `lit`: index + 1, 0 empty
};

// Marks explored, for each run (start, length, owner byte) of a territory
// run list, the stretches whose tiles the byte still holds in `owners`, in
// the grid that pick(owner byte) gives (a `VisionGrid*`, null for none).
// Each run is first clipped to the tiles of `owners` (the map): runs come
// from the server too, and a hostile start or length must cost nothing
// beyond the map. Gives the number of tiles walked, at most owners.size()
// per run.
template <class Pick>
std::uint64_t explore_runs(std::span<const std::int32_t> runs, std::span<const std::uint8_t> owners,
                           Pick&& pick) {
  const std::int64_t tiles = static_cast<std::int64_t>(owners.size());
  std::uint64_t walked = 0;
  for (std::size_t t = 0; t + 3 <= runs.size(); t += 3) {
    const std::int32_t length = runs[t + 1], value = runs[t + 2];
    if (value == 0 || length <= 0) continue;
    const std::int64_t start = std::max<std::int64_t>(runs[t], 0);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{runs[t]} + length, tiles);
    if (end <= start) continue;
    VisionGrid* grid = pick(value);
    if (grid == nullptr) continue;
    walked += static_cast<std::uint64_t>(end - start);
    std::int64_t open = -1;
    for (std::int64_t j = start; j <= end; ++j) {
      const bool holds = j < end && owners[static_cast<std::size_t>(j)] == value;
      if (holds) {
        if (open < 0) open = j;
      } else if (open >= 0) {
        grid->explore_run(static_cast<std::int32_t>(open), static_cast<std::int32_t>(j - open));
        open = -1;
      }
    }
  }
  return walked;
}

}  // namespace core::sim::vision

// Saved form; the reader also checks that `data` holds w * h bytes, that the
// disc lists hold whole triples with radii 0 ... 40 and that the explored
// list holds whole rectangles.
template <>
struct data::util::record::Codec<::core::sim::vision::VisionGrid> {
  using T = ::core::sim::vision::VisionGrid;
  static void write(msgpack::Writer& w, const T& v);
  static void read(msgpack::Reader& r, T& v);
};
