// The world record: a bare world's fresh values, the entity and relation
// lookups, the roster, the checks after a restore and the pruning rules.

#include "core/src/sim/game.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/tests/grid_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace {

namespace game = core::sim::game;
using data::util::Fatal;

game::Game small_world(game::GameSettings settings = {}) {
  const auto drawn = grid_fixture::ascii_map({
      "..~~",
      ",F~=",
      "#.~=",
  });
  return game::Game::bare(std::move(settings), drawn.map);
}

TEST(GameBare, FreshValuesAndGrids) {
  const game::Game g = small_world();
  EXPECT_EQ(g.next_id, 1u);
  EXPECT_EQ(g.next_formation_id, 1u);
  EXPECT_EQ(g.next_group_id, 1u);
  EXPECT_EQ(g.winner_team, -1);
  EXPECT_EQ(g.explored_territory, -1);
  EXPECT_EQ(g.armageddon, -1.0);
  EXPECT_EQ(g.doom_tick, -1.0);
  EXPECT_EQ(g.armageddon_version, 0.0);
  EXPECT_EQ(g.prices, (core::state::codec::Bag{100, 100, 125, 150, 100, 200}));
  EXPECT_TRUE(g.building_hash_dirty);
  EXPECT_FALSE(g.forest_wood.has_value());
  EXPECT_FALSE(g.refinery_count.has_value());
  EXPECT_EQ(g.roster.version, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(g.seats, 0u);
  EXPECT_TRUE(g.players.empty());
  EXPECT_TRUE(g.relations.empty());

  // Grass, sand, forest count as land; water and mountains do not.
  EXPECT_EQ(g.land_mask, (std::vector<std::uint8_t>{1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(g.land_tiles, 5.0);
  EXPECT_EQ(g.territory.land, g.land_mask);
  EXPECT_EQ(g.nav.w, 4u);
  EXPECT_EQ(g.nav.h, 3u);
  EXPECT_EQ(g.pathfinder.nodes.size(), 12u);
  EXPECT_EQ(g.roads.owner.size(), 12u);
}

}  // namespace
