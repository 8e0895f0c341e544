/*
 * Implements the block flags: the constructor sizes one flag per 64-tile block, mark_index and
 * mark_all set flags together with the any shortcut, and take drains them in index order.
 */
#include "render/src/grid_watch.hpp"

namespace render::grid_watch {

ChunkFlags::ChunkFlags(std::uint32_t width, std::uint32_t height)
    : width(width),
      height(height),
      blocks_per_row((width + BLOCK - 1) / BLOCK),
      block_rows((height + BLOCK - 1) / BLOCK) {
  // Partial blocks round up: a 100 x 65 map gives 2 x 2 = 4 flags.
  flags.assign(static_cast<std::size_t>(blocks_per_row) * block_rows, 0);
}

void ChunkFlags::mark_index(std::size_t i) {
  if (width == 0) return;
  const std::size_t row = i / width;
  const std::size_t col = i % width;
  // Indices past the last row are ignored; the column is always below width.
  if (row >= height) return;
  flags[row / BLOCK * blocks_per_row + col / BLOCK] = 1;
  any = true;
}

void ChunkFlags::mark_all() {
  for (auto& f : flags) f = 1;
  any = true;
}

std::vector<std::uint32_t> ChunkFlags::take() {
  std::vector<std::uint32_t> out;
  if (!any) return out;
  for (std::size_t b = 0; b < flags.size(); ++b) {
    if (flags[b] == 0) continue;
    flags[b] = 0;
    out.push_back(static_cast<std::uint32_t>(b));
  }
  any = false;
  return out;
}

}  // namespace render::grid_watch
