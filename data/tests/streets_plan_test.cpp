#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/map/streets.hpp"
#include "data/src/util/fatal.hpp"

namespace streets_plan_test {

namespace st = data::map::streets;
using Tiles = std::vector<std::int32_t>;

namespace {

// A plan over a window drawn as text: '#' blocked, '=' street (linked to
// the street tile before it in its row, or marked alone), '.' open.
st::TownPlan drawn(std::int32_t min_x, std::int32_t min_y, const std::vector<std::string>& rows) {
  const auto w = static_cast<std::int32_t>(rows.at(0).size());
  const auto h = static_cast<std::int32_t>(rows.size());
  st::TownPlan p = st::TownPlan::create(min_x, min_y, min_x + w - 1, min_y + h - 1);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      const std::int32_t t = y * w + x;
      if (c == '#') p.blocked[static_cast<std::size_t>(t)] = 1;
      if (c == '=') p.street[static_cast<std::size_t>(t)] = 1;
    }
  }
  return p;
}

std::int32_t tile(const st::TownPlan& p, std::int32_t x, std::int32_t y) {
  return (x - p.min_x) + (y - p.min_y) * p.width;
}

std::vector<std::pair<std::int32_t, std::int32_t>> coords(const st::TownPlan& p, const Tiles& tiles) {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  for (const std::int32_t t : tiles) out.emplace_back(p.min_x + t % p.width, p.min_y + t / p.width);
  return out;
}

using XY = std::vector<std::pair<std::int32_t, std::int32_t>>;

}  // namespace

TEST(TownPlan, LinkIsSymmetricAndKeepsItsOrder) {
  st::TownPlan p = st::TownPlan::create(0, 0, 4, 4);
  p.link(3, 3);
  EXPECT_TRUE(p.links.empty());
  EXPECT_EQ(p.street[3], 0);
  p.link(1, 2);
  p.link(1, 7);
  p.link(2, 1);  // again, the other way round
  p.link(7, 1);
  ASSERT_EQ(p.links.size(), 3U);
  const Tiles keys = {p.links.begin()->first, std::next(p.links.begin())->first,
                      std::prev(p.links.end())->first};
  EXPECT_EQ(keys, (Tiles{1, 2, 7}));
  EXPECT_EQ(Tiles(p.links.at(1).begin(), p.links.at(1).end()), (Tiles{2, 7}));
  EXPECT_EQ(Tiles(p.links.at(7).begin(), p.links.at(7).end()), (Tiles{1}));
  EXPECT_EQ(p.street[1] + p.street[2] + p.street[7], 3);
  EXPECT_THROW(p.link(1, 25), data::util::Fatal);  // past the window
  EXPECT_THROW(p.link(-1, 2), data::util::Fatal);
  const Tiles outside = {30};
  EXPECT_THROW(p.route(outside), data::util::Fatal);
}

TEST(TownPlan, RouteFindsTheCheapestStraightPath) {
  {  // A start on a street is the whole path.
    st::TownPlan p = drawn(10, 20, {"...", ".=.", "..."});
    const Tiles starts = {tile(p, 11, 21)};
    EXPECT_EQ(p.route(starts), std::optional<Tiles>(Tiles{tile(p, 11, 21)}));
  }
  {  // No diagonal past a blocked corner: round it.
    st::TownPlan p = drawn(0, 0, {".#.", "..=", "..."});
    const Tiles starts = {tile(p, 0, 0)};
    EXPECT_EQ(coords(p, *p.route(starts)), (XY{{0, 0}, {0, 1}, {1, 1}, {2, 1}}));
  }
  {  // Of two equally long routes, the one without a turn: the start listed
     // second, three steps straight, beats the first, three steps with a turn.
    st::TownPlan p = drawn(0, 0, {".......", "..#.#..", "...=...", "..#.#..", "......."});
    const Tiles starts = {tile(p, 2, 0), tile(p, 0, 2)};
    EXPECT_EQ(coords(p, *p.route(starts)), (XY{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
  }
  {  // A step onto a street costs half: an orthogonal step and two diagonals
     // (3.47) beat four straight steps (3.5), which would win at full price
     // (4 against 4.18).
    st::TownPlan p = drawn(
        0, 0,
        {"....=...", "........", "........", "........", "........", "........", "........", "...=...."});
    const Tiles starts = {tile(p, 0, 0), tile(p, 0, 5)};
    EXPECT_EQ(coords(p, *p.route(starts)), (XY{{0, 5}, {1, 5}, {2, 6}, {3, 7}}));
  }
  {  // The search gives up after 8000 pops, though a path exists.
    st::TownPlan p = st::TownPlan::create(0, 0, 99, 99);
    p.street[static_cast<std::size_t>(tile(p, 99, 99))] = 1;
    const Tiles starts = {tile(p, 0, 0)};
    EXPECT_EQ(p.route(starts), std::nullopt);
    p.street[static_cast<std::size_t>(tile(p, 6, 4))] = 1;
    ASSERT_TRUE(p.route(starts).has_value());
    EXPECT_EQ(coords(p, *p.route(starts)).back(), (std::pair<std::int32_t, std::int32_t>{6, 4}));
  }
  {  // Walled off: the heap runs dry.
    st::TownPlan p = drawn(0, 0, {".#=", "##."});
    const Tiles starts = {0};
    EXPECT_EQ(p.route(starts), std::nullopt);
  }
}

TEST(TownPlan, RingsRunClockwiseAndAreCutAtTheWindow) {
  st::TownPlan p = st::TownPlan::create(0, 0, 9, 9);
  {
    const auto runs = p.ring_plan(4, 4, 0);
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_TRUE(runs[0].closed);
    EXPECT_EQ(coords(p, runs[0].tiles), (XY{{3, 3}, {4, 3}, {4, 4}, {3, 4}}));
  }
  {
    const auto runs = p.ring_plan(3, 3, 2);
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_TRUE(runs[0].closed);
    EXPECT_TRUE(runs[0].links.empty());
    EXPECT_EQ(
        coords(p, runs[0].tiles),
        (XY{{2, 2}, {3, 2}, {4, 2}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {4, 5}, {3, 5}, {2, 5}, {2, 4}, {2, 3}}));
  }
  {  // Touching the left edge: the side at x = -1 falls away, and so does a
     // blocked tile, which cuts the ring again.
    p.blocked[static_cast<std::size_t>(tile(p, 2, 4))] = 1;
    const auto runs = p.ring_plan(0, 3, 2);
    ASSERT_EQ(runs.size(), 2U);
    EXPECT_FALSE(runs[0].closed);
    EXPECT_EQ(coords(p, runs[0].tiles), (XY{{0, 2}, {1, 2}, {2, 2}, {2, 3}}));
    EXPECT_EQ(coords(p, runs[1].tiles), (XY{{2, 5}, {1, 5}, {0, 5}}));
  }
  EXPECT_THROW(p.ring_plan(0, 0, 70000), data::util::Fatal);
  EXPECT_TRUE(p.ring_plan(0, 0, -1).empty());
}

TEST(TownPlan, StreetsAlongsideTheRingAreJoinedBySpokes) {
  // A 3 x 3 footprint at (3, 3); its ring runs from (2, 2) to (6, 6), and a
  // street runs along row 1 over the columns given.
  struct Case {
    const char* what;
    std::vector<std::int32_t> columns;
    XY spokes;          // ring tile joined to the street above it
    std::size_t tiles;  // of the one open run left
  };
  const Case cases[] = {
      {"one hooked position", {3}, {{3, 2}}, 16},
      {"two, neither a corner: a spoke at the first", {3, 4}, {{3, 2}}, 15},
      {"two, the second a corner: a spoke at the corner", {5, 6}, {{6, 2}}, 15},
      {"three: a spoke at each end, the middle left out", {3, 4, 5}, {{3, 2}, {5, 2}}, 15},
  };
  for (const Case& c : cases) {
    st::TownPlan p = st::TownPlan::create(0, 0, 9, 9);
    for (std::size_t i = 1; i < c.columns.size(); ++i) {
      p.link(tile(p, c.columns[i - 1], 1), tile(p, c.columns[i], 1));
    }
    if (c.columns.size() == 1) p.street[static_cast<std::size_t>(tile(p, c.columns[0], 1))] = 1;
    const auto runs = p.ring_plan(3, 3, 3);
    ASSERT_EQ(runs.size(), 1U) << c.what;
    EXPECT_EQ(runs[0].tiles.size(), c.tiles) << c.what;
    XY spokes;
    for (const auto& [r, o] : runs[0].links) {
      spokes.push_back(coords(p, {r})[0]);
      EXPECT_EQ(coords(p, {o})[0], (std::pair<std::int32_t, std::int32_t>{coords(p, {r})[0].first, 1}))
          << c.what;
    }
    EXPECT_EQ(spokes, c.spokes) << c.what;
    EXPECT_EQ(runs[0].closed, c.tiles == 16) << c.what;
  }
  // Laying a run links its tiles in order, closes a closed one, then adds
  // the spokes.
  st::TownPlan p = st::TownPlan::create(0, 0, 9, 9);
  p.link(tile(p, 3, 1), tile(p, 4, 1));
  const auto runs = p.ring_plan(3, 3, 3);
  p.lay_run(runs[0]);
  // The run starts after the left-out position (4, 2) and ends at the spoke's (3, 2).
  const std::int32_t first = runs[0].tiles.front();
  const std::int32_t last = runs[0].tiles.back();
  EXPECT_EQ(coords(p, {first, last}), (XY{{5, 2}, {3, 2}}));
  EXPECT_EQ(Tiles(p.links.at(first).begin(), p.links.at(first).end()), (Tiles{runs[0].tiles[1]}));  // open
  EXPECT_EQ(Tiles(p.links.at(last).begin(), p.links.at(last).end()), (Tiles{tile(p, 2, 2), tile(p, 3, 1)}));
}

TEST(Door, TakesTheLowerSideThenTheSideFacingTheTarget) {
  const auto all = [](std::int32_t, std::int32_t) { return true; };
  const st::StreetSite odd{.kind = "farm", .id = 1, .owner = 0, .x = 10, .z = 10, .size = 3};
  const auto d = st::door_of(odd, all, 0, 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(std::pair(d->tile_x, d->tile_y), std::pair(11, 13));
  EXPECT_EQ(std::pair(d->edge_x, d->edge_y), std::pair(11.5, 13.0));

  // Even size, target up and to the left: the left middle column on the
  // bottom or top, the upper middle row on the left or right.
  const st::StreetSite even{.kind = "house", .id = 2, .owner = 0, .x = 10, .z = 10, .size = 2};
  struct Case {
    std::vector<std::pair<std::int32_t, std::int32_t>> taken;
    std::pair<std::int32_t, std::int32_t> tile;
    std::pair<double, double> edge;
  };
  const Case cases[] = {
      {{}, {10, 12}, {10.5, 12}},
      {{{10, 12}}, {9, 10}, {10, 10.5}},           // left faces the target as well as top, and comes first
      {{{10, 12}, {9, 10}}, {10, 9}, {10.5, 10}},  // top
      {{{10, 12}, {9, 10}, {10, 9}}, {12, 10}, {12, 10.5}},  // right
  };
  for (const Case& c : cases) {
    const auto free = [&](std::int32_t x, std::int32_t y) {
      return std::find(c.taken.begin(), c.taken.end(), std::pair(x, y)) == c.taken.end();
    };
    const auto door = st::door_of(even, free, 0.0, 0.0);
    ASSERT_TRUE(door);
    EXPECT_EQ(std::pair(door->tile_x, door->tile_y), c.tile);
    EXPECT_EQ(std::pair(door->edge_x, door->edge_y), c.edge);
  }
  EXPECT_EQ(st::door_of(
                even, [](std::int32_t, std::int32_t) { return false; }, 0, 0),
            std::nullopt);
  // The target down and to the right: right before left, and the middle leans right and down.
  const auto right = st::door_of(
      even, [](std::int32_t, std::int32_t y) { return y != 12; }, 50, 50);
  ASSERT_TRUE(right);
  EXPECT_EQ(std::pair(right->tile_x, right->tile_y), std::pair(12, 11));
}

}  // namespace streets_plan_test
