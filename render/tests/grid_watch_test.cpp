#include "render/src/grid_watch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

namespace grid_watch_test {

using render::grid_watch::ChunkFlags;
using render::grid_watch::GridWatch;

struct Change {
  std::size_t index;
  std::uint8_t old_byte, new_byte;
  bool operator==(const Change&) const = default;
};

// Scans and records; also checks that `prev` already holds the new byte when
// the callback runs.
std::vector<Change> scan(GridWatch& watch, std::span<const std::uint8_t> grid) {
  std::vector<Change> seen;
  watch.scan(grid, [&](std::size_t i, std::uint8_t o, std::uint8_t n) {
    EXPECT_EQ(watch.prev[i], n) << i;
    seen.push_back({i, o, n});
  });
  return seen;
}

TEST(GridWatch, ReportsEveryChangedCellInOrderOnce) {
  // 21 cells: two whole words and a tail of five.
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::uint8_t>> writes;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"first cell", {{0, 3}}},
      {"two in one word", {{9, 1}, {14, 7}}},
      {"last of a word, first of the next", {{7, 2}, {8, 2}}},
      {"tail", {{16, 5}, {20, 255}}},
      {"a cell cleared to zero", {{3, 0}}},
  };
  for (const Case& c : cases) {
    GridWatch watch(21);
    std::vector<std::uint8_t> grid(21, 0);
    std::iota(grid.begin(), grid.end(), std::uint8_t{40});
    // Start from a non-zero grid so that "old" is not always 0.
    ASSERT_EQ(scan(watch, grid).size(), 21u);
    std::vector<Change> want;
    for (auto [i, v] : c.writes) {
      if (grid[i] != v) want.push_back({i, grid[i], v});
      grid[i] = v;
    }
    std::sort(want.begin(), want.end(), [](const Change& a, const Change& b) { return a.index < b.index; });
    EXPECT_EQ(scan(watch, grid), want) << c.what;
    EXPECT_EQ(watch.prev, grid) << c.what;
    EXPECT_TRUE(scan(watch, grid).empty()) << c.what;
  }
}

TEST(GridWatch, ShortGridIsReadOnlyAsFarAsItGoes) {
  GridWatch watch(20);
  std::vector<std::uint8_t> grid(11, 9);
  const auto seen = scan(watch, grid);
  ASSERT_EQ(seen.size(), 11u);
  EXPECT_EQ(seen.back(), (Change{10, 0, 9}));
  for (std::size_t i = 11; i < 20; ++i) EXPECT_EQ(watch.prev[i], 0) << i;
  // A map of width 0: nothing watched, nothing read.
  GridWatch none(0);
  EXPECT_TRUE(scan(none, grid).empty());
}

TEST(ChunkFlags, TakesMarkedBlocksInOrderAndClears) {
  ChunkFlags f(130, 70);  // 3 x 2 blocks, the last column and row partial
  ASSERT_EQ(f.flags.size(), 6u);
  EXPECT_FALSE(f.any);
  EXPECT_TRUE(f.take().empty());
  f.mark_index(69 * 130 + 129);  // last tile: block 5
  f.mark_index(64 * 130 + 0);    // block 3
  f.mark_index(63 * 130 + 64);   // block 1
  f.mark_index(1);               // block 0
  f.mark_index(2);               // again
  f.mark_index(70 * 130);        // past the map: ignored
  EXPECT_EQ(f.take(), (std::vector<std::uint32_t>{0, 1, 3, 5}));
  EXPECT_FALSE(f.any);
  EXPECT_TRUE(f.take().empty());
  f.mark_all();
  EXPECT_EQ(f.take(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  ChunkFlags empty(0, 0);
  empty.mark_index(0);
  EXPECT_TRUE(empty.take().empty());
}

}  // namespace grid_watch_test
