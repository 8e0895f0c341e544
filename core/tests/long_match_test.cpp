// The long-match guard: four computer players on a small map play 3000
// ticks through; the same match saved every 500 ticks, each save restored
// and played on to the end, on one thread and on eight, ends with the same
// digest and the same saved body. Computer players keep plans, memories and
// timers of their own, so this is where a field missed by the save, or a
// decision that depends on the thread count, shows.
//
// Run time: 3000 ticks straight and 7500 restored twice over (a sixth of
// that under the sanitizers); some two seconds here.

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/match_/match.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/src/data/resources.hpp"
#include "data/tests/sanitized.hpp"

namespace long_match_test {

namespace {

namespace mm = core::match_::match;
namespace st = core::state;
namespace game = core::sim::game;
using Bytes = std::vector<std::uint8_t>;

using sanitized::SANITIZED;

// Ticks of a whole run, fewer under the sanitizers.
long ticks(long plain) { return SANITIZED ? plain / 6 : plain; }

// At war from the start, with rich stocks and tactics on, so that the
// seats fight within the guarded stretch as well as build and research.
game::GameSettings computer_players() {
  game::GameSettings s = state_fixture::settings(4, 3);
  s.map_size = data::map::terrain::MapSize::small;
  s.resources = data::data::resources::StartingResources::high;
  s.start_at_war = true;
  s.tactics = true;
  for (auto& seat : s.players) seat.ai = core::sim::player::AiLevel::moderate;
  return s;
}

struct End {
  double tick = 0;
  std::uint64_t digest = 0;
  Bytes body;
};

End end_of(const mm::Match& m) {
  return {m.game.tick, core::sim::digest::world_digest(m.game), state_fixture::body_of(m)};
}

TEST(LongMatch, ComputerPlayersRestoredFromEverySaveEndAsTheRunThrough) {
  const long end = ticks(3000), every = ticks(500);
  std::vector<std::pair<double, Bytes>> saves;
  End through;
  {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    mm::Match m = state_fixture::make(computer_players());
    for (long t = 1; t <= end; ++t) {
      m.game.step();
      if (t % every == 0 && t < end) saves.emplace_back(m.game.tick, st::capture(m).pack_level(3));
    }
    through = end_of(m);
    // The seats did play: in a whole run every one has researched and
    // they fought (the sanitized run is too short for either).
    double losses = 0;
    for (std::size_t i = 0; i < m.game.seats; ++i) {
      if (!SANITIZED) {
        EXPECT_FALSE(m.game.players[i].techs.empty()) << i;
      }
      losses += m.game.players[i].stats.losses;
    }
    if (!SANITIZED) {
      EXPECT_GT(losses, 0);
    }
  }
  // A save at every whole stretch before the end.
  ASSERT_EQ(saves.size(), static_cast<std::size_t>((end - 1) / every));
  for (const auto& [tick, bytes] : saves) {
    for (const int threads : {1, 8}) {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      auto restored = st::restore(std::span<const std::uint8_t>(bytes));
      ASSERT_TRUE(std::holds_alternative<mm::Match>(restored)) << state_fixture::error_text(restored);
      mm::Match& m = std::get<mm::Match>(restored);
      ASSERT_EQ(m.game.tick, tick);
      while (m.game.tick < through.tick) m.game.step();
      const End e = end_of(m);
      EXPECT_EQ(e.digest, through.digest) << "saved at " << tick << ", " << threads << " threads";
      EXPECT_TRUE(e.body == through.body) << "saved at " << tick << ", " << threads << " threads";
    }
  }
}

}  // namespace

}  // namespace long_match_test
