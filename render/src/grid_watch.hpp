#pragma once
// Change tracking over byte grids (one byte per map tile). A watch keeps a
// copy of the grid as it was at its last scan and reports exactly the cells
// that differ since; an unchanged grid costs one 64-bit comparison per eight
// cells. Block flags collect which 64 x 64-tile blocks a run of changes
// touched, so that a consumer repaints only those.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace render::grid_watch {

inline constexpr std::uint32_t BLOCK = 64;

struct GridWatch {
  std::vector<std::uint8_t> prev;  // the grid after the last scan
  std::size_t cells = 0;

  GridWatch() = default;
  explicit GridWatch(std::size_t cells) : prev(cells, 0), cells(cells) {}

  // Calls on_change(index, old, new) for every cell that differs from `prev`,
  // in increasing index order, after storing the new byte. A grid shorter than
  // `cells` is compared only as far as it goes; the rest counts as unchanged.
  template <class F>
  void scan(std::span<const std::uint8_t> grid, F&& on_change) {
    const std::size_t n = cells < grid.size() ? cells : grid.size();
    const std::size_t whole = n / 8 * 8;
    const std::uint8_t* now = grid.data();
    std::uint8_t* was = prev.data();
    const auto cell = [&](std::size_t i) {
      if (now[i] == was[i]) return;
      const std::uint8_t old = was[i];
      was[i] = now[i];
      on_change(i, old, now[i]);
    };
    for (std::size_t i = 0; i < whole; i += 8) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      std::memcpy(&a, now + i, 8);  // no alignment assumed
      std::memcpy(&b, was + i, 8);
      if (a == b) continue;
      for (std::size_t j = i; j < i + 8; ++j) cell(j);
    }
    for (std::size_t i = whole; i < n; ++i) cell(i);
  }
};

// One dirty flag per 64 x 64-tile block.
struct ChunkFlags {
  std::vector<std::uint8_t> flags;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t blocks_per_row = 0;
  std::uint32_t block_rows = 0;
  bool any = false;

  ChunkFlags() = default;
  ChunkFlags(std::uint32_t width, std::uint32_t height);

  // Flags the block of tile i (row-major over the map). A tile outside the map
  // flags nothing.
  void mark_index(std::size_t i);
  void mark_all();
  // The flagged block indices in increasing order; clears them.
  std::vector<std::uint32_t> take();
};

}  // namespace render::grid_watch
