/*
 * Checks the felling layer. fell turns felled tile indices into falling tree records, one per tree
 * that scatter::trees_on places on a tile, and update then draws each record and reports one dust
 * puff per impact. Tiles are taken in list order and only where the fog allows, and the record
 * list is capped at MAX_FALLING with the oldest records dropped. A worker lookup chooses the fall
 * direction; without one, a per-tile direction is used.
 */
#include "render/src/felling.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace felling_test {

namespace felling = render::felling;
namespace scatter = render::scatter;
using felling::GroundPoint;
using scatter::Mat4;

// What update reported, in order.
struct Recorder {
  // One draw call: the tree kind and its model matrix.
  struct Drawn {
    std::size_t kind;
    Mat4 m;
  };
  std::vector<Drawn> drawn;
  std::vector<std::array<double, 4>> dust;

  // Appends to drawn and dust, so repeated runs accumulate across calls.
  void run(felling::FellingLayer& layer, double now) {
    layer.update(
        [&](std::size_t kind, const Mat4& m) {
          drawn.push_back({kind, m});
        },
        [&](double x, double y, double z, double size) {
          dust.push_back({x, y, z, size});
        },
        now);
  }
};

const auto no_worker = [](double, double) { return std::optional<GroundPoint>{}; };
// A sloped ground, so recorded heights depend on position.
const auto ground = [](double x, double z) { return 0.25 * x - 0.5 * z; };

constexpr std::size_t W = 64;

// A tile index whose tile carries two trees.
std::uint32_t two_tree_tile() {
  // Scans tile indices in order until one carries exactly two trees, using the same third argument
  // 3 as fell; the loop has no bound of its own.
  for (std::uint32_t i = 0;; ++i) {
    if (scatter::trees_on(static_cast<std::int32_t>(i % W), static_cast<std::int32_t>(i / W), 3).size() == 2)
      return i;
  }
}

TEST(Fell, OnlyVisibleTilesInListOrder) {
  // Fog 2 counts as visible here, while tile 5 is set to 1 and is skipped; indices W*W and beyond
  // lie off the map and add nothing.
  std::vector<std::uint8_t> fog(W * W, 2);
  fog[5] = 1;
  felling::FellingLayer layer;
  const std::vector<std::uint32_t> felled{5, 130, 7, static_cast<std::uint32_t>(W * W), 4000000000u};
  layer.fell(felled, W, fog, 10.0, no_worker, ground);
  std::vector<scatter::TreeSpot> want;
  for (std::uint32_t i : {130u, 7u}) {
    for (const auto& s :
         scatter::trees_on(static_cast<std::int32_t>(i % W), static_cast<std::int32_t>(i / W), 3)) {
      want.push_back(s);
    }
  }
  ASSERT_EQ(layer.items.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const felling::Falling& f = layer.items[i];
    EXPECT_EQ(f.spot.x, want[i].x);
    EXPECT_EQ(f.spot.z, want[i].z);
    EXPECT_EQ(f.ground, ground(want[i].x, want[i].z));
    // Each record starts at the call time plus less than 0.25.
    EXPECT_TRUE(f.start >= 10.0 && f.start < 10.25);
    EXPECT_FALSE(f.landed);
  }
  felling::FellingLayer none;
  // A width of 0 puts every index off the map.
  none.fell(felled, 0, fog, 0.0, no_worker, ground);
  EXPECT_TRUE(none.items.empty());
}

TEST(Fell, KeepsTheNewestThreeHundred) {
  std::vector<std::uint8_t> fog(W * W, 2);
  felling::FellingLayer layer;
  // The first batch yields between 150 and 300 trees, as asserted, so adding the second batch
  // overflows the cap and evicts the oldest records.
  std::vector<std::uint32_t> first(150), second(150);
  for (std::uint32_t i = 0; i < 150; ++i) {
    first[i] = i;
    second[i] = 1000 + i;
  }
  layer.fell(first, W, fog, 0.0, no_worker, ground);
  const std::size_t after_first = layer.items.size();
  ASSERT_GT(after_first, 150u);
  ASSERT_LT(after_first, 300u);
  const felling::Falling newest_of_first = layer.items.back();
  layer.fell(second, W, fog, 1.0, no_worker, ground);
  ASSERT_EQ(layer.items.size(), felling::MAX_FALLING);
  // The second call's trees all survive, after the newest of the first.
  std::size_t second_count = 0;
  for (std::uint32_t i : second) {
    second_count +=
        scatter::trees_on(static_cast<std::int32_t>(i % W), static_cast<std::int32_t>(i / W), 3).size();
  }
  ASSERT_LT(second_count, 300u);
  // With second_count newest records at the end, the record just before them is the last of the
  // first batch, which must survive the trim.
  const felling::Falling& boundary = layer.items[300 - second_count - 1];
  EXPECT_EQ(boundary.spot.x, newest_of_first.spot.x);
  EXPECT_EQ(boundary.spot.z, newest_of_first.spot.z);
}

TEST(FellingUpdate, Timeline) {
  std::vector<std::uint8_t> fog(W * W, 2);
  felling::FellingLayer layer;
  const std::uint32_t tile = two_tree_tile();
  layer.fell(std::vector<std::uint32_t>{tile}, W, fog, 0.0, no_worker, ground);
  ASSERT_EQ(layer.items.size(), 2u);
  // Without a worker both trees fall in the tile's hashed direction.
  const felling::Falling a = layer.items[0], b = layer.items[1];
  EXPECT_EQ(a.dir_x, b.dir_x);
  EXPECT_EQ(a.dir_z, b.dir_z);
  EXPECT_NEAR(std::hypot(a.dir_x, a.dir_z), 1.0, 1e-15);
  // Keeps one tree and starts it at 100 to trace its timeline.
  layer.items.pop_back();
  layer.items[0].start = 100.0;

  Recorder r;
  r.run(layer, 99.0);  // not started: the forest's own matrix
  ASSERT_EQ(r.drawn.size(), 1u);
  EXPECT_EQ(r.drawn[0].kind, a.spot.kind);
  EXPECT_EQ(r.drawn[0].m, scatter::trs(a.spot.x, a.ground, a.spot.z, a.spot.yaw, a.spot.scale, a.spot.height,
                                       a.spot.scale, 0, 0));

  // The tree's up axis (column 1) leans by the tilt angle towards the fall
  // direction.
  const auto tilt = [](const Mat4& m) {
    return std::acos(m[5] / std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]));
  };
  // At rest a felled tree is tilted by pi/2 - 0.07 from upright.
  const double rest = std::numbers::pi / 2 - 0.07;
  for (double t : {1.2, 1.4999}) r.run(layer, 100.0 + t);
  EXPECT_TRUE(r.dust.empty());
  // Impact comes exactly 1.5 s after the start: 1.4999 gives no dust, while 1.5 gives one puff at
  // the crown's reach, height × 1.1 along the direction and 0.1 above the ground.
  r.run(layer, 101.5);
  ASSERT_EQ(r.dust.size(), 1u);
  EXPECT_NEAR(tilt(r.drawn.back().m), rest, 1e-12);
  const Mat4& at_impact = r.drawn.back().m;
  EXPECT_GT(at_impact[4] * a.dir_x + at_impact[6] * a.dir_z, 0.0);  // crown towards the fall direction
  const double reach = a.spot.height * 1.1;
  EXPECT_EQ(r.dust[0], (std::array<double, 4>{a.spot.x + a.dir_x * reach, a.ground + 0.1,
                                              a.spot.z + a.dir_z * reach, 0.5 + 0.3 * a.spot.scale}));
  // Later frames keep the resting tilt and report no second puff.
  for (double t : {1.6, 1.7, 3.0}) r.run(layer, 100.0 + t);
  EXPECT_EQ(r.dust.size(), 1u);
  EXPECT_NEAR(tilt(r.drawn.back().m), rest, 1e-12);

  // By 6.39 s the trunk has sunk nearly 0.45 times its scale below the ground.
  r.run(layer, 106.39);
  const Mat4& sunk = r.drawn.back().m;
  EXPECT_NEAR(a.ground - sunk[13], 0.45 * a.spot.scale, 0.01 * a.spot.scale);
  EXPECT_LT(a.ground - sunk[13], 0.45 * a.spot.scale);
  const std::size_t drawn = r.drawn.size();
  // At 6.4 s after the start the record is removed before it is drawn.
  layer.items[0].start = 0.0;
  r.run(layer, 4.6 + 1.8);
  EXPECT_TRUE(layer.items.empty());
  EXPECT_EQ(r.drawn.size(), drawn);
}

TEST(Fell, FallsAwayFromTheWorker) {
  std::vector<std::uint8_t> fog(W * W, 2);
  const std::uint32_t tile = two_tree_tile();
  const auto spots =
      scatter::trees_on(static_cast<std::int32_t>(tile % W), static_cast<std::int32_t>(tile / W), 3);
  felling::FellingLayer layer;
  const GroundPoint worker{spots[0].x, spots[0].z};  // on the first tree
  layer.fell(
      std::vector<std::uint32_t>{tile}, W, fog, 0.0,
      [&](double, double) { return std::optional<GroundPoint>{worker}; }, ground);
  ASSERT_EQ(layer.items.size(), 2u);
  // A worker standing exactly on the tree leaves a zero direction, yet the draw below stays
  // finite.
  EXPECT_EQ(layer.items[0].dir_x, 0.0);
  EXPECT_EQ(layer.items[0].dir_z, 0.0);
  const double dx = spots[1].x - worker.x, dz = spots[1].z - worker.z, l = std::hypot(dx, dz);
  EXPECT_NEAR(layer.items[1].dir_x, dx / l, 1e-15);
  EXPECT_NEAR(layer.items[1].dir_z, dz / l, 1e-15);
  Recorder r;
  r.run(layer, 3.0);  // a tree without a direction still draws, standing
  ASSERT_EQ(r.drawn.size(), 2u);
  for (double v : r.drawn[0].m) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace felling_test
