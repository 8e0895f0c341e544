// The start-site survey of the Earth map on small hand-made grounds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "data/src/map/terrain.hpp"
#include "data/src/map/world_survey.hpp"
#include "data/src/util/rng.hpp"
#include "data/tests/map_fixture.hpp"

namespace worldgen_survey_test {

namespace {

namespace wd = data::map::world;
namespace g = data::map::genkit;
namespace t = data::map::terrain;
using map_fixture::make_ground;

// Tests the start-site survey on hand-built grounds. It checks Disc sums over a row prefix-sum
// mask against a tile-by-tile count. It checks the rejections in site_quality: the border band,
// mass size and nearby terrain. It checks that the memo keeps each quality as a float, and the
// lookups in sites_near and mass_near. memo_at reads the per-tile memo that site_quality fills,
// row-major by the draft width.
float memo_at(const wd::Ground& gr, std::int32_t x, std::int32_t y) {
  return gr
      .memo[static_cast<std::size_t>(y) * static_cast<std::size_t>(gr.draft.w) + static_cast<std::size_t>(x)];
}

TEST(WorldDisc, SumsMatchCountingTheTilesOneByOne) {
  const std::int32_t w = 40, h = 30;
  data::util::rng::Rng rng(99);
  std::vector<std::uint8_t> marked(static_cast<std::size_t>(w * h));
  for (auto& m : marked) m = rng.next() < 0.4 ? 1 : 0;
  // Mask rows are w + 1 entries long: entry x + 1 holds the count of marked tiles 0..x of that row
  // and entry 0 stays zero, so the count over a span of a row is the difference of two entries.
  wd::Mask mask(static_cast<std::size_t>((w + 1) * h), 0);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      mask[y * (w + 1) + x + 1] = static_cast<std::int16_t>(mask[y * (w + 1) + x] + marked[y * w + x]);
    }
  }
  // The radii include fractions and 0.5; the centres include corners, the far corner (40, 30) and
  // the off-grid point (-5, 10), so clipping is tested too.
  for (const double r : {4.7, 8.0, 9.0, 12.0, 14.0, 0.5}) {
    const wd::Disc disc(r);
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {20, 15}, {3, 28}, {39, 2}, {40, 30}, {-5, 10}}) {
      std::int32_t want = 0;
      for (std::int32_t ty = 0; ty < h; ++ty) {
        for (std::int32_t tx = 0; tx < w; ++tx) {
          // A disc centred on corner (x, y) covers a tile when the tile's centre (tx + 0.5, ty +
          // 0.5) lies within r.
          const double dx = tx - x + 0.5, dy = ty - y + 0.5;
          if (dx * dx + dy * dy <= r * r) want += marked[ty * w + tx];
        }
      }
      EXPECT_EQ(disc.sum(mask, w, h, x, y), want) << "r " << r << " at " << x << "," << y;
    }
  }
  // Radius 9 reaches the tile 8 to the right of the corner, not the one 9 away.
  const wd::Disc& town = wd::TOWN();
  EXPECT_EQ(town.half, 9);
  EXPECT_EQ(town.right[9], 8);
  EXPECT_EQ(town.left[9], -9);
}

TEST(WorldSurvey, SitesAtTheBorderAreRejectedWithoutTouchingTheMemo) {
  wd::Ground gr = make_ground(40, 40, [](auto, auto) { return t::TILE_GRASS; });
  struct Case {
    std::int32_t x, y;
    bool judged;
  };
  // On a 40 x 40 ground only corners 7..33 on each axis are judged; 6 and 34 fall in the border
  // band.
  for (const Case c : {Case{7, 20, true}, Case{6, 20, false}, Case{34, 20, false}, Case{33, 20, true},
                       Case{20, 6, false}, Case{20, 7, true}, Case{20, 34, false}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const double q = wd::site_quality(gr, c.x, c.y);
    if (c.judged) {
      EXPECT_GE(q, 0);
      EXPECT_EQ(memo_at(gr, c.x, c.y), static_cast<float>(q));
    } else {
      EXPECT_EQ(q, -1);
      // A site rejected at the border leaves its memo cell at NOT_JUDGED, so the rejection is
      // never cached.
      EXPECT_EQ(memo_at(gr, c.x, c.y), wd::NOT_JUDGED);
    }
  }
}

TEST(WorldSurvey, LandMassNeedsNineHundredTiles) {
  // A 30 x 30 island, whole or less its far corner tile.
  for (const bool whole : {true, false}) {
    wd::Ground gr = make_ground(50, 50, [&](std::int32_t x, std::int32_t y) {
      const bool in = x >= 10 && x < 40 && y >= 10 && y < 40 && (whole || !(x == 10 && y == 10));
      return in ? t::TILE_GRASS : t::TILE_DEEP_WATER;
    });
    // Tile (24, 24) is inside the island, so its label names the island's mass.
    const std::int32_t lab = gr.masses.labels[24 * 50 + 24];
    ASSERT_EQ(gr.masses.sizes[lab], whole ? 900u : 899u);
    if (whole) {
      // The whole island of 900 tiles scores at least 240 at its centre, while 899 tiles is
      // rejected outright with -1.
      EXPECT_GE(wd::site_quality(gr, 25, 25), 240);
    } else {
      EXPECT_EQ(wd::site_quality(gr, 25, 25), -1);
    }
  }
}

TEST(WorldSurvey, RejectionRules) {
  struct Case {
    const char* name;
    std::function<std::uint8_t(std::int32_t, std::int32_t)> code;
    std::function<bool(std::int32_t, std::int32_t)> ice;
    bool usable;
  };
  const auto grass = [](auto, auto) { return t::TILE_GRASS; };
  // Corner (30, 30); tile (30 + dx, 30 + dy) has its centre at (dx + 0.5, dy + 0.5).
  const std::vector<Case> cases = {
      {"open land", grass, nullptr, true},
      {"one water tile 4.5 away",
       [](auto x, auto y) { return x == 34 && y == 30 ? t::TILE_SHALLOW_WATER : t::TILE_GRASS; }, nullptr,
       false},
      {"one water tile 5.5 away",
       [](auto x, auto y) { return x == 35 && y == 30 ? t::TILE_SHALLOW_WATER : t::TILE_GRASS; }, nullptr,
       true},
      {"snowfield", [](auto x, auto) { return x < 30 ? t::TILE_SNOW : t::TILE_GRASS; }, nullptr, false},
      {"desert", [](auto x, auto) { return x < 30 ? t::TILE_SAND : t::TILE_GRASS; }, nullptr, false},
      {"polar ground", grass, [](auto x, auto) { return x < 27; }, false},
      {"mountains beyond the cleared radius",
       [](auto x, auto y) {
         // Distance from corner (30, 30) to the tile centre; over 64 means beyond radius 8, so
         // every tile within 8 stays grass.
         const double dx = x - 30 + 0.5, dy = y - 30 + 0.5;
         return dx * dx + dy * dy > 64 ? t::TILE_MOUNTAIN : t::TILE_GRASS;
       },
       nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null ice predicate is passed for every case except polar ground.
    wd::Ground gr = make_ground(60, 60, c.code, c.ice);
    EXPECT_EQ(wd::site_quality(gr, 30, 30) >= 0, c.usable);
  }
}

TEST(WorldSurvey, MemoKeepsTheQualityAsA32BitFloat) {
  // One forest tile 13 tiles out: timber 0.3, beyond the borders disc.
  wd::Ground gr =
      make_ground(60, 60, [](auto x, auto y) { return x == 43 && y == 30 ? t::TILE_FOREST : t::TILE_GRASS; });
  const double first = wd::site_quality(gr, 30, 30);
  const double second = wd::site_quality(gr, 30, 30);
  // The first call computes a double; the second returns the stored float, so the two values
  // differ.
  EXPECT_NE(first, second);
  EXPECT_EQ(second, static_cast<double>(static_cast<float>(first)));
  const double usable = wd::BORDERS().sum(gr.land, 60, 60, 30, 30);
  // The quality is the forest's 0.3 timber plus the BORDERS disc sum over the land mask at the
  // same corner.
  EXPECT_EQ(first, 0.3 + usable);
}

TEST(WorldSurvey, SitesNearKeepOnlyTheAskedMass) {
  // Two 40 x 40 islands side by side.
  wd::Ground gr = make_ground(100, 60, [](auto x, auto y) {
    const bool a = x >= 5 && x < 45 && y >= 10 && y < 50;
    const bool b = x >= 55 && x < 95 && y >= 10 && y < 50;
    return a || b ? t::TILE_GRASS : t::TILE_DEEP_WATER;
  });
  const std::int32_t left = gr.masses.labels[30 * 100 + 20];
  const std::int32_t right = gr.masses.labels[30 * 100 + 70];
  // Mass 0 takes sites on any mass, so the result also includes sites on the left island.
  const std::vector<wd::Site> any = wd::sites_near(gr, 0, 50, 30, 30);
  const std::vector<wd::Site> only = wd::sites_near(gr, right, 50, 30, 30);
  ASSERT_FALSE(only.empty());
  EXPECT_LT(only.size(), any.size());
  for (const wd::Site& s : only) {
    // The site's mass is read from the tile up and to the left of its corner, as for starts.
    EXPECT_EQ(gr.masses.labels[(s.y - 1) * 100 + s.x - 1], right);
    EXPECT_LE(std::hypot(s.x - 50.0, s.y - 30.0), 30.0);
  }
  // Rows outer, both ascending.
  for (std::size_t i = 1; i < any.size(); ++i) {
    // Sites come in row order (y ascending), then x ascending within a row.
    EXPECT_TRUE(any[i - 1].y < any[i].y || (any[i - 1].y == any[i].y && any[i - 1].x < any[i].x));
  }
  EXPECT_NE(left, right);
}

TEST(WorldSurvey, MassNearSearchesSquareRings) {
  // Two single land tiles: (20, 10) four rings from (16, 13), (13, 13) three rings away.
  wd::Ground gr = make_ground(40, 40, [](auto x, auto y) {
    return (x == 20 && y == 10) || (x == 13 && y == 13) ? t::TILE_GRASS : t::TILE_DEEP_WATER;
  });
  const std::int32_t near = gr.masses.labels[13 * 40 + 13];
  const std::int32_t far = gr.masses.labels[10 * 40 + 20];
  EXPECT_EQ(wd::mass_near(gr, 16.9, 13.2), near);
  EXPECT_EQ(wd::mass_near(gr, 21.5, 9.0), far);
  EXPECT_EQ(wd::mass_near(gr, 13, 13), near);
  // 24 rings away is out of reach.
  EXPECT_EQ(wd::mass_near(gr, 13 + 24, 13 + 30), 0);
  // (36, 36) is 23 rings out on the diagonal from (13, 13) and is still found.
  EXPECT_EQ(wd::mass_near(gr, 13 + 23, 13 + 23), near);
}

}  // namespace

}  // namespace worldgen_survey_test
