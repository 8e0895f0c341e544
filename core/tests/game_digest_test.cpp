// Repeatable runs: equal settings step to equal worlds, whatever the number
// of threads the fog of war may use.
#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include "core/src/sim/digest.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"

namespace game_digest_test {

namespace {

namespace game = core::sim::game;

std::uint64_t run(int threads, std::size_t teams, int ticks) {
  game::GameSettings s;
  s.seed = 11;
  s.map_size = data::map::terrain::MapSize::small;
  for (std::size_t i = 0; i < teams; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = static_cast<std::int32_t>(i);
    s.players.push_back(seat);
  }
  std::uint64_t digest = 0;
  tbb::task_arena arena(threads);
  arena.execute([&] {
    game::Game g(s);
    for (int t = 0; t < ticks; ++t) g.step();
    digest = core::sim::digest::world_digest(g);
  });
  return digest;
}

TEST(GameDigest, FiveTeamsGiveTheSameWorldOnOneThreadOrFour) {
  const std::uint64_t one = run(1, 5, 300);
  EXPECT_EQ(one, run(4, 5, 300));
  EXPECT_NE(one, run(1, 5, 299));  // the digest sees the tick
  EXPECT_NE(one, run(1, 4, 300));
}

}  // namespace

}  // namespace game_digest_test
