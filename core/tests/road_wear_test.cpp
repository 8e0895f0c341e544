// Trading units wearing roads into a real world's open land.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/sim/roads.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace road_wear_test {

namespace {

namespace roads = core::sim::roads;

// Row 1 holds one tile of each ground no road may cover: shallow and deep
// water, forest, mountain, a metal node; a building is added on (12, 1).
const std::vector<std::string_view> ROWS{
    "................", "..~=F#M.........", "................", "................",
    "................", "................", "................", "................",
};

struct World : game_fixture::World {
  World() : game_fixture::World(ROWS, 3) {}
  std::size_t tile(double x, double z) const {
    return static_cast<std::size_t>(z) * g.map.w + static_cast<std::size_t>(x);
  }
};

TEST(RoadWear, PavesOnJoiningAndAfterEachWholeTile) {
  World w;
  const std::uint32_t still = w.add_unit(0, "hoplite", 1.5, 4.5);
  for (int i = 0; i < 3; ++i) roads::pave_under(w.g, still);
  EXPECT_EQ(w.g.roads.log, std::vector<std::size_t>{w.tile(1, 4)});
  EXPECT_EQ(w.g.roads.owner[w.tile(1, 4)], 1);

  // 0.9 tiles per tick: paves at once, then on every second tick.
  const std::uint32_t mover = w.add_unit(2, "hoplite", 2.5, 6.5);
  std::vector<std::size_t> paved;
  for (int t = 0; t < 6; ++t) {
    w.g.um(mover).x = 2.5 + 0.9 * t;
    const std::size_t before = w.g.roads.log.size();
    roads::pave_under(w.g, mover);
    if (w.g.roads.log.size() > before) paved.push_back(static_cast<std::size_t>(t));
  }
  EXPECT_EQ(paved, (std::vector<std::size_t>{0, 2, 4}));
  EXPECT_EQ(w.g.roads.owner[w.tile(4.3, 6.5)], 3);
  EXPECT_EQ(w.g.roads.trail.at(mover).first, 2.5 + 0.9 * 4);

  // A second trader of the same owner on a road tile logs nothing new.
  roads::pave_under(w.g, w.add_unit(0, "hoplite", 1.2, 4.8));
  EXPECT_EQ(w.g.roads.log.size(), 4u);

  // Off the map nothing is paved, but the unit joins the trail.
  const std::uint32_t off = w.add_unit(0, "hoplite", -0.5, 2.5);
  roads::pave_under(w.g, off);
  EXPECT_EQ(w.g.roads.log.size(), 4u);
  EXPECT_TRUE(w.g.roads.trail.contains(off));

  try {
    roads::pave_under(w.g, 999);
    ADD_FAILURE() << "an unknown unit paved";
  } catch (const data::util::Fatal& e) {
    EXPECT_EQ(std::string(e.what()), "no unit 999");
  }
}

TEST(RoadWear, OnlyOpenLandBecomesRoad) {
  World w;
  w.add_building(1, "tower", 12, 1);
  for (const double x : {2.5, 3.5, 4.5, 5.5, 6.5, 12.5}) {
    roads::pave_under(w.g, w.add_unit(0, "hoplite", x, 1.5));
    EXPECT_EQ(w.g.roads.owner[w.tile(x, 1.5)], 0) << x;
  }
  EXPECT_TRUE(w.g.roads.log.empty());
  roads::pave_under(w.g, w.add_unit(0, "hoplite", 7.5, 1.5));
  EXPECT_EQ(w.g.roads.log, std::vector<std::size_t>{w.tile(7, 1)});
}

TEST(RoadWear, ALivingPlayersRoadStaysAFallenOnesIsTakenOver) {
  World w;
  const std::size_t t = w.tile(8, 5);
  const std::uint32_t first = w.add_unit(0, "hoplite", 8.5, 5.5);
  roads::pave_under(w.g, first);
  roads::pave_under(w.g, w.add_unit(1, "hoplite", 8.5, 5.5));
  EXPECT_EQ(w.g.roads.owner[t], 1);
  w.g.players[0].alive = false;
  roads::pave_under(w.g, w.add_unit(1, "hoplite", 8.5, 5.5));
  EXPECT_EQ(w.g.roads.owner[t], 2);
  EXPECT_EQ(w.g.roads.log, (std::vector<std::size_t>{t, t}));
  // A road of a slot beyond the players counts as a fallen one's.
  w.g.roads.owner[t] = 9;
  roads::pave_under(w.g, w.add_unit(2, "hoplite", 8.5, 5.5));
  EXPECT_EQ(w.g.roads.owner[t], 3);
}

TEST(RoadWear, TheTrailIsPrunedOfTheDead) {
  struct Case {
    std::size_t dead;
    std::size_t left;
    std::size_t prune_at;
  };
  for (const Case c : {Case{10, 55, 110}, Case{45, 20, 64}}) {
    World w;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 64; ++i) {
      ids.push_back(w.add_unit(0, "hoplite", 0.5 + i % 16, 7.5));
      roads::pave_under(w.g, ids.back());
    }
    ASSERT_EQ(w.g.roads.trail.size(), 64u);
    for (std::size_t i = 0; i < c.dead; ++i) w.g.um(ids[i * 64 / c.dead]).alive = false;
    const std::uint32_t next = w.add_unit(0, "hoplite", 3.5, 3.5);
    roads::pave_under(w.g, next);
    EXPECT_EQ(w.g.roads.trail.size(), c.left) << c.dead;
    EXPECT_EQ(w.g.roads.prune_at, c.prune_at) << c.dead;
    // The survivors keep their order, the newcomer last.
    std::vector<std::uint32_t> order;
    for (const auto& [id, at] : w.g.roads.trail) order.push_back(id);
    std::vector<std::uint32_t> want;
    for (const std::uint32_t id : ids) {
      if (w.g.um(id).alive) want.push_back(id);
    }
    want.push_back(next);
    EXPECT_EQ(order, want) << c.dead;
  }
}

}  // namespace

}  // namespace road_wear_test
