// Whole matches of four computer players on medium maps where the planners
// once went wrong: an archipelago on which upgraded scouts were trained
// without end, and continental starts in a clearing that a building across
// its only way out walled in, leaving the nation stuck in its age.
//
// Run time: some thirty seconds to a minute per match here.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/src/ai/expedition.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/tests/sanitized.hpp"

namespace ai_reach_match_test {
namespace {

namespace mm = core::match_::match;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace terrain = data::map::terrain;
using core::sim::player::AiLevel;

constexpr double MATCH_TICKS = 24000;
// The expedition planner trains no scout while a seat has more than three,
// so a seat holds at most four of the line.
constexpr std::size_t MOST_SCOUTS = 4;

mm::Match computer_match(terrain::MapType type, double seed, AiLevel level) {
  game::GameSettings s = state_fixture::settings(4, seed);
  s.map_type = type;
  s.map_size = terrain::MapSize::medium;
  // Named as `cv match` names its seats, so that the matches are the ones it
  // plays.
  for (std::size_t i = 0; i < s.players.size(); ++i) {
    s.players[i].name = "Player " + std::to_string(i + 1);
    s.players[i].ai = level;
  }
  return state_fixture::make(std::move(s));
}

TEST(AiReachMatch, NoSeatHoldsMoreScoutsThanTheCapAllowsOnceTheyAreUpgraded) {
  if (sanitized::SANITIZED) GTEST_SKIP() << "a whole match is too long under the sanitizers";
  mm::Match m = computer_match(terrain::MapType::archipelago, 1, AiLevel::moderate);
  std::vector<std::size_t> most(m.game.seats, 0);
  bool upgraded = false;
  while (m.game.tick < MATCH_TICKS) {
    m.game.step();
    if (static_cast<long>(m.game.tick) % 10 != 0) continue;
    std::vector<std::size_t> held(m.game.seats, 0);
    for (const std::uint32_t id : m.game.units) {
      const ents::Unit& u = m.game.u(id);
      if (!u.alive || u.owner < 0 || static_cast<std::size_t>(u.owner) >= held.size()) continue;
      if (core::ai::expedition::scout_line(m.game, id)) {
        held[static_cast<std::size_t>(u.owner)] += 1;
        upgraded = upgraded || (!u.raft_of && u.typ.view() != "scout");
      }
    }
    for (std::size_t seat = 0; seat < held.size(); ++seat) {
      if (held[seat] > most[seat]) most[seat] = held[seat];
      ASSERT_LE(held[seat], MOST_SCOUTS) << "seat " << seat << " at tick " << m.game.tick;
    }
  }
  // The guarded stretch reaches the upgraded line.
  EXPECT_TRUE(upgraded);
}

struct Start {
  const char* what;
  double seed;
  AiLevel level;
};

class AiReachStarts : public ::testing::TestWithParam<Start> {};

TEST_P(AiReachStarts, EverySeatReachesTheThirdAge) {
  if (sanitized::SANITIZED) GTEST_SKIP() << "a whole match is too long under the sanitizers";
  const Start& c = GetParam();
  mm::Match m = computer_match(terrain::MapType::continental, c.seed, c.level);
  while (m.game.tick < MATCH_TICKS) m.game.step();
  for (std::size_t seat = 0; seat < m.game.seats; ++seat) {
    EXPECT_GE(m.game.players[seat].age, 3) << c.what << ", seat " << seat;
  }
}

INSTANTIATE_TEST_SUITE_P(WalledInOnce, AiReachStarts,
                         ::testing::Values(Start{"seed 5 expert", 5, AiLevel::expert},
                                           Start{"seed 9 hard", 9, AiLevel::hard},
                                           Start{"seed 23 moderate", 23, AiLevel::moderate}));

}  // namespace
}  // namespace ai_reach_match_test
