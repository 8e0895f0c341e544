// Fog-of-war grid: disc shapes, painting and dimming, exploring territory,
// the change lists of the drawing side and the saved form.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/vision.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/src/util/rng.hpp"
#include "data/tests/msgpack_bytes.hpp"
#include "data/tests/round_trip.hpp"

namespace vision_test {

namespace {

using testing_round_trip::round_trip;

namespace rec = data::util::record;
using core::sim::vision::explore_runs;
using core::sim::vision::HALF_WIDTHS;
using core::sim::vision::Sight;
using core::sim::vision::VisionGrid;
using List = std::vector<std::int32_t>;

// Bytes of one row of the grid.
std::vector<int> row(const VisionGrid& g, std::uint64_t z) {
  // Bytes are widened to int so a row can be compared with an int list.
  return {g.data.begin() + z * g.w, g.data.begin() + (z + 1) * g.w};
}

// HALF_WIDTHS[r] has 2r + 1 entries: the half-width of each row from dz = -r to dz = r. Radius 40
// has 81 rows, 13 of them at the full width of 40.
TEST(Vision, HalfWidths) {
  const auto& hw = HALF_WIDTHS();
  EXPECT_EQ(hw[0], List{0});
  EXPECT_EQ(hw[1], (List{1, 1, 1}));
  EXPECT_EQ(hw[2], (List{1, 2, 2, 2, 1}));
  EXPECT_EQ(hw[3], (List{1, 2, 3, 3, 3, 2, 1}));
  EXPECT_EQ(hw[4], (List{2, 3, 4, 4, 4, 4, 4, 3, 2}));
  ASSERT_EQ(hw[40].size(), 81u);
  EXPECT_EQ(List(hw[40].begin(), hw[40].begin() + 8), (List{6, 10, 14, 16, 18, 20, 22, 23}));
  EXPECT_EQ(std::count(hw[40].begin(), hw[40].end(), 40), 13);
  EXPECT_EQ(hw[40][33], 39);
}

TEST(Vision, RevealRoundsAndLimitsTheRadius) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The centre is rounded down and the radius to the nearest whole number: 2.5 paints radius 3 and
  // 2.49 paints radius 2. A negative radius paints the single centre tile, and radii over 40 are
  // held at 40. A NaN in x or r paints and logs nothing.
  const struct {
    double x, r;
    std::int32_t painted;  // -1: nothing
  } cases[] = {{50.5, 2.5, 3},  {50.5, 2.49, 2}, {50.5, -3, 0},
               {50.5, 100, 40}, {50.5, nan, -1}, {nan, 3, -1}};
  for (const auto& c : cases) {
    VisionGrid g(100, 100, false);
    g.reveal(c.x, 50.5, c.r);
    const auto middle = row(g, 50);
    const auto lit = std::count(middle.begin(), middle.end(), 2);
    if (c.painted < 0) {
      EXPECT_EQ(std::count(g.data.begin(), g.data.end(), 2), 0) << c.r;
      EXPECT_TRUE(g.lit.empty());
    } else {
      // The middle row of a radius-r disc is r wide on each side, so it lights 2r + 1 tiles.
      EXPECT_EQ(lit, 2 * c.painted + 1) << c.r;
      EXPECT_EQ(g.lit, (List{50, 50, c.painted})) << c.r;
    }
  }
}

TEST(Vision, DiscsAreClippedLoggedOnceInARowAndFaded) {
  VisionGrid g(10, 10, false);
  // The disc is clipped to columns 0 to 2, since -3 + 5 = 2, but it is logged with its unclipped
  // centre.
  g.reveal(-3, 5, 5);
  EXPECT_EQ(row(g, 5), (std::vector<int>{2, 2, 2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(g.lit, (List{-3, 5, 5}));
  // This disc reaches only x = -1, so it lies wholly off the grid and is not logged.
  g.reveal(-6, 5, 5);
  EXPECT_EQ(g.lit.size(), 3u);

  VisionGrid h(10, 10, false);
  h.reveal(2, 2, 1);
  // After rounding this is (2, 2, 1) again. A repeat straight after the same disc is not logged.
  h.reveal(2.9, 2.1, 1.2);  // the same disc
  EXPECT_EQ(h.lit.size(), 3u);
  h.reveal(7, 7, 1);
  // Repeats are skipped only when they come straight after one another. Here another disc came
  // between, so this one is logged again.
  h.reveal(2, 2, 1);
  EXPECT_EQ(h.lit.size(), 9u);

  // Starting at tile 90 with length 10 on a 10-wide grid covers row 9.
  h.explore_run(90, 10);  // bottom row explored, outside every disc
  h.fade();
  EXPECT_EQ(std::count(h.data.begin(), h.data.end(), 2), 0);
  // Fading turns visible tiles to explored. That gives two 9-tile discs of radius 1 plus the
  // explored row: 28 tiles.
  EXPECT_EQ(std::count(h.data.begin(), h.data.end(), 1), 9 + 9 + 10);
  EXPECT_TRUE(h.lit.empty());

  h.light_all();
  EXPECT_TRUE(h.all_lit);
  // After light_all, a fade dims every tile and sets changed_all so the whole grid is redrawn.
  h.fade();
  EXPECT_EQ(std::count(h.data.begin(), h.data.end(), 1), 100);
  EXPECT_FALSE(h.all_lit);
  EXPECT_TRUE(h.changed_all);
}

TEST(Vision, TakeChangesGivesTheRectanglesOfDiscsThatCameOrWent) {
  VisionGrid g(10, 10, false);
  EXPECT_EQ(g.take_changes(), std::nullopt);  // a new grid is redrawn whole

  g.reveal(5, 5, 2);
  g.reveal(0, 0, 3);
  g.reveal(8, 1, 1);
  // One rectangle (x0, z0, x1, z1) per disc, clipped to the grid. (5, 5, 2) gives 3 3 7 7, (0, 0,
  // 3) gives 0 0 3 3, and (8, 1, 1) gives 7 0 9 2.
  EXPECT_EQ(g.take_changes(), (List{3, 3, 7, 7, 0, 0, 3, 3, 7, 0, 9, 2}));
  g.fade();
  g.reveal(8, 1, 1);
  g.reveal(0, 0, 3);
  g.reveal(5, 5, 2);
  EXPECT_EQ(g.take_changes(), List{});  // the same discs, in another order
  g.fade();
  g.reveal(0, 0, 3);
  g.reveal(8, 1, 1);
  EXPECT_EQ(g.take_changes(), (List{3, 3, 7, 7}));  // (5, 5, 2) went out
}

TEST(Vision, ChangeListsAreBounded) {
  for (int discs : {2048, 2049}) {
    VisionGrid g(200, 200, false);
    g.take_changes();
    // Radius 0 paints one tile per disc, laid out along the first rows of the grid.
    for (int i = 0; i < discs; ++i) g.reveal(i % 200, i / 200, 0);
    g.explore_run(199 * 200, 3);
    const auto changes = g.take_changes();
    if (discs == 2048) {
      ASSERT_TRUE(changes.has_value());
      // 2048 disc rectangles plus the explored stretch give 2049 rectangles of four numbers each.
      // One more disc overflows the list, and take_changes returns nullopt, asking for a whole
      // redraw.
      EXPECT_EQ(changes->size(), 4u * 2049);
      EXPECT_EQ(List(changes->begin(), changes->begin() + 8), (List{0, 0, 0, 0, 1, 0, 1, 0}));
      EXPECT_EQ(List(changes->end() - 4, changes->end()), (List{0, 199, 2, 199}));
    } else {
      EXPECT_EQ(changes, std::nullopt);
    }
    // Taking the changes empties the explored list in both cases.
    EXPECT_TRUE(g.newly_explored.empty());
  }
}

TEST(Vision, ExploringRecordsChangedStretches) {
  VisionGrid g(10, 10, false);
  g.take_changes();
  g.data[11] = 1;
  g.explore_run(11, 5);
  // Tile 11 was already explored, so only tiles 12 to 15 are new. That is x 2 to 5 on row 1.
  EXPECT_EQ(g.newly_explored, (List{2, 1, 5, 1}));
  g.explore_run(11, 5);  // nothing left unexplored there
  // A repeated stretch and a zero-length run add nothing.
  g.explore_run(-5, 0);
  EXPECT_EQ(g.newly_explored.size(), 4u);

  // With the explored list already full, a further run still marks its tiles explored. It sets
  // changed_all instead of adding a rectangle.
  g.newly_explored.assign(4 * 2048, 0);
  g.explore_run(30, 2);
  EXPECT_EQ(g.data[30], 1);
  EXPECT_TRUE(g.changed_all);
  EXPECT_EQ(g.newly_explored.size(), 4u * 2048);
}

TEST(Vision, ExploreRunsFollowTheCurrentOwners) {
  VisionGrid mine(6, 2, false), theirs(6, 2, false);
  mine.take_changes();
  // The runs are older than the owners: tiles 2 and 3 went to owner 2.
  const std::vector<std::uint8_t> owners{1, 1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 3};
  // Pairs of (start, length). Each tile goes to the grid of its owner at the time of the call.
  // Owners with no grid (the callback returns nullptr) are skipped, so tiles 2 and 3 reach neither
  // grid.
  const List runs{0, 5, 1, 6, 5, 0, 11, 1, 3, 2, 2, 9};
  explore_runs(runs, owners, [&](std::int32_t b) -> VisionGrid* {
    if (b == 1) return &mine;
    if (b == 3) return &theirs;
    return nullptr;
  });
  EXPECT_EQ(mine.data, (std::vector<std::uint8_t>{1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(mine.newly_explored, (List{0, 0, 1, 0, 4, 0, 4, 0}));
  EXPECT_EQ(theirs.data[11], 1);
}

// ---------------------------------------------------------------- repainting

// Whether tile (x, z) lies in one of the discs (cx, cz, r) of a list.
bool in_discs(const List& discs, std::int64_t x, std::int64_t z) {
  // Walks the list one (cx, cz, r) triple at a time. A trailing partial triple is ignored.
  for (std::size_t t = 0; t + 3 <= discs.size(); t += 3) {
    const std::int64_t dz = z - discs[t + 1], r = discs[t + 2];
    if (dz < -r || dz > r) continue;
    const std::int64_t half = HALF_WIDTHS()[static_cast<std::size_t>(r)][static_cast<std::size_t>(dz + r)];
    // The row's bounds are inclusive on both sides.
    if (x >= discs[t] - half && x <= discs[t] + half) return true;
  }
  return false;
}

// One pass tile by tile: a tile of a new disc is visible; one that only an
// old disc covered (any tile, after light_all) goes from visible to
// explored; every other byte stays what it was.
std::vector<std::uint8_t> pass_by_tile(const VisionGrid& before, const List& discs) {
  // Starts from the old bytes, so bytes that no disc touches, including odd values written by
  // others, carry over.
  std::vector<std::uint8_t> out = before.data;
  for (std::uint64_t z = 0; z < before.h; ++z) {
    for (std::uint64_t x = 0; x < before.w; ++x) {
      auto& b = out[z * before.w + x];
      const auto xi = static_cast<std::int64_t>(x), zi = static_cast<std::int64_t>(z);
      if (in_discs(discs, xi, zi)) {
        b = 2;
      } else if (b == 2 && (before.all_lit || in_discs(before.lit, xi, zi))) {
        b = 1;
      }
    }
  }
  return out;
}

// Repainting leaves out the dimming of discs painted again; the bytes, the
// lists and the changes handed out must be those of fading and revealing,
// whatever else wrote into the grid between passes.
TEST(VisionRepaint, SameBytesListsAndChangesAsFadeThenReveal) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    data::util::rng::Rng rng(seed);
    const auto pick = [&](double lo, double hi) { return lo + rng.next() * (hi - lo); };
    const auto index = [&](std::size_t n) {
      return static_cast<std::size_t>(rng.next() * static_cast<double>(n));
    };
    const auto source = [&]() -> Sight {
      // Most radii fall in [-1, 16). The rest fall in [16, 45), which reaches past the cap of 40.
      const double r = rng.next() < 0.8 ? pick(-1, 16) : pick(16, 45);
      return {rng.next() < 0.03 ? nan : pick(-12, 49), pick(-12, 35), rng.next() < 0.03 ? nan : r};
    };
    // One seed starts with the constructor's third argument set to true, so that setting is
    // covered too.
    VisionGrid slow(37, 23, seed == 2);
    VisionGrid fast = slow;
    std::vector<Sight> sources;
    for (int i = 0; i < 12; ++i) sources.push_back(source());
    for (int pass = 0; pass < 300; ++pass) {
      // Sources move or stand still, come, go, repeat or change order.
      for (auto& [x, z, r] : sources) {
        if (rng.next() < 0.3) x += pick(-2, 2), z += pick(-2, 2);
      }
      const double roll = rng.next();
      if (roll < 0.15) {
        sources.push_back(source());
      } else if (roll < 0.25 && !sources.empty()) {
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(index(sources.size())));
      } else if (roll < 0.35 && !sources.empty()) {
        const auto k = static_cast<std::ptrdiff_t>(index(sources.size()));
        sources.insert(sources.begin() + k, sources[static_cast<std::size_t>(k)]);
      } else if (roll < 0.4 && !sources.empty()) {
        std::rotate(sources.begin(), sources.begin() + 1, sources.end());
      }
      // Other writers between passes, alike on both grids.
      if (rng.next() < 0.2) {
        for (int k = 0; k < 30; ++k) {
          const std::size_t i = index(slow.data.size());
          // Mostly 0 to 2, but sometimes any byte value.
          const auto v = static_cast<std::uint8_t>(rng.next() < 0.8 ? rng.next() * 3 : rng.next() * 256);
          slow.data[i] = fast.data[i] = v;
        }
      }
      if (rng.next() < 0.05) slow.light_all(), fast.light_all();
      if (rng.next() < 0.1) {
        const auto start = static_cast<std::int32_t>(index(slow.data.size())),
                   length = 1 + static_cast<std::int32_t>(index(60));
        slow.explore_run(start, length);
        fast.explore_run(start, length);
      }
      // Snapshot taken before fading, so the tile-by-tile model can be built from the same
      // starting bytes.
      const VisionGrid before = slow;
      slow.fade();
      for (const auto& [x, z, r] : sources) slow.reveal(x, z, r);
      fast.repaint(sources);
      ASSERT_EQ(slow.data, pass_by_tile(before, slow.lit)) << seed << " " << pass;
      ASSERT_EQ(fast.data, slow.data) << seed << " " << pass;
      ASSERT_EQ(fast.lit, slow.lit) << seed << " " << pass;
      ASSERT_EQ(fast.all_lit, slow.all_lit);
      ASSERT_EQ(fast.changed_all, slow.changed_all);
      // Changes are taken only half the time, so they also pile up across several passes before
      // being compared.
      if (rng.next() < 0.5) {
        ASSERT_EQ(fast.take_changes(), slow.take_changes()) << seed << " " << pass;
      }
      ASSERT_EQ(fast.seen, slow.seen);
      ASSERT_EQ(fast.newly_explored, slow.newly_explored);
    }
  }
}

// ---------------------------------------------------------------- saved form

using testing_bytes::error_of;

TEST(VisionSave, RoundTripAndChecks) {
  VisionGrid g(7, 5, false);
  g.take_changes();
  g.reveal(3, 2, 2);
  g.explore_run(30, 4);
  g.seen = {1, 1, 1};
  for (bool named : {true, false}) {
    // Checked in both named and unnamed record forms.
    const VisionGrid back = round_trip(g, named, testing_round_trip::Compare::bytes);
    EXPECT_EQ(back.data, g.data);
    EXPECT_EQ(back.lit, g.lit);
    EXPECT_EQ(back.newly_explored, g.newly_explored);
  }
  const struct {
    std::function<void(VisionGrid&)> damage;
    std::string error;
  } cases[] = {
      {[](VisionGrid& v) { v.data.pop_back(); }, "fog-of-war data holds 34 tiles, expected 35"},
      {[](VisionGrid& v) { v.w = 1ull << 33, v.h = 1ull << 33; }, "fog-of-war grid of w x h tiles too large"},
      {[](VisionGrid& v) { v.lit.push_back(0); }, "fog-of-war lit is not a list of whole discs"},
      {[](VisionGrid& v) { v.lit[2] = 41; }, "fog-of-war lit holds a disc of radius 41"},
      {[](VisionGrid& v) { v.seen[2] = -1; }, "fog-of-war seen holds a disc of radius -1"},
      {[](VisionGrid& v) { v.newly_explored.pop_back(); },
       "fog-of-war newly_explored is not a list of whole rectangles"},
  };
  for (const auto& c : cases) {
    VisionGrid bad = g;
    c.damage(bad);
    EXPECT_EQ(error_of([&] { rec::from_msgpack<VisionGrid>(rec::to_msgpack(bad)); }), c.error);
  }
}

}  // namespace

}  // namespace vision_test
