// Whole matches of computer seats, read through the commands they queue:
// the first scout goes exploring on the seat's first economy turn, and the
// market is used on its own turns only, one sale and one purchase at most,
// never oil before its age; the runs repeat on any thread count and across a
// save taken just after a trade.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "core/src/ai/ai.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/tests/example_fixture.hpp"

namespace ai_trade_match_test {
namespace {

namespace ai = core::ai::ai;
namespace game = core::sim::game;
namespace cmd = core::sim::commands::cmd;
using core::match_::match::Match;
using data::data::types::Res;

constexpr int MATCH_TICKS = 18000;

Match example_match() { return example_fixture::example("ai_match.json"); }

// One command a computer seat queued, with the tick of the turn and what the
// seat held then.
struct Logged {
  double tick = 0;
  std::int32_t seat = 0;
  core::sim::commands::Command command;
  double age = 0;
  bool market = false;
};

// Every command the computer seats leave for the next command phase; the
// hook runs after the computer players' own.
void log_commands(Match& m, std::vector<Logged>& log) {
  m.game.hooks.push_back([&log](game::Game& g) {
    for (const auto& p : g.pending_commands) {
      if (p.player == 0) continue;  // the human seat
      bool market = false;
      for (const std::uint32_t id : g.buildings) {
        const auto& b = g.b(id);
        market = market || (b.alive && b.owner == p.player && b.built && b.typ.view() == "market");
      }
      log.push_back(
          Logged{g.tick, p.player, p.command, g.players.at(static_cast<std::size_t>(p.player)).age, market});
    }
  });
}

using example_fixture::run;

TEST(AiTradeMatch, ScoutsExploreAtOnceAndTheMarketKeepsItsTurns) {
  Match m = example_match();
  std::vector<Logged> log;
  log_commands(m, log);
  std::map<std::int32_t, std::uint32_t> scouts;
  for (const std::uint32_t id : m.game.units) {
    const auto& u = m.game.u(id);
    if (u.owner != 0 && u.typ.view() == "scout" && !scouts.contains(u.owner)) scouts[u.owner] = id;
  }
  ASSERT_EQ(scouts.size(), 2U) << "each computer seat starts with a scout";
  std::size_t scanned = 0;
  std::map<std::int32_t, int> traded;
  example_fixture::run_until_seen(m, MATCH_TICKS, 2, [&] {
    for (; scanned < log.size(); ++scanned) {
      if (std::holds_alternative<cmd::Trade>(log[scanned].command)) traded[log[scanned].seat] += 1;
    }
    return traded.size() == 2;
  });

  std::map<std::pair<std::int32_t, double>, std::pair<int, int>>
      per_turn;  // (seat, tick) -> sales, purchases
  std::map<std::int32_t, int> trades;
  std::map<std::int32_t, double> explored_at;
  for (const Logged& l : log) {
    if (const auto* e = std::get_if<cmd::Explore>(&l.command); e && e->home == std::optional(true)) {
      if (!explored_at.contains(l.seat)) explored_at[l.seat] = l.tick;
      EXPECT_EQ(e->ids, std::vector<std::uint32_t>{scouts[l.seat]});
    }
    const auto* t = std::get_if<cmd::Trade>(&l.command);
    if (t == nullptr) continue;
    trades[l.seat] += 1;
    EXPECT_TRUE(l.market) << "seat " << l.seat << " at tick " << l.tick;
    EXPECT_EQ(std::fmod(std::floor(l.tick / 10), 4), 2) << "seat " << l.seat << " at tick " << l.tick;
    EXPECT_FALSE(t->amount.has_value());
    if (l.age < 6) {
      EXPECT_NE(t->resource, Res::oil) << "seat " << l.seat << " at tick " << l.tick;
    }
    auto& [sales, purchases] = per_turn[{l.seat, l.tick}];
    (t->action == core::sim::commands::TradeAction::sell ? sales : purchases) += 1;
  }
  // A seat's first economy turn: (3 x slot + tick) mod 10 is 0.
  EXPECT_EQ(explored_at[1], 7);
  EXPECT_EQ(explored_at[2], 4);
  for (const auto& [turn, counts] : per_turn) {
    EXPECT_LE(counts.first, 1) << "seat " << turn.first << " at tick " << turn.second;
    EXPECT_LE(counts.second, 1) << "seat " << turn.first << " at tick " << turn.second;
  }
  // Both seats build a market in time and use it.
  EXPECT_GT(trades[1], 0);
  EXPECT_GT(trades[2], 0);
}

TEST(AiTradeMatch, RepeatableOnAnyThreadCountAndAcrossASaveAfterATrade) {
  const auto played = [](int threads) {
    Match m = example_match();
    run(m, MATCH_TICKS, threads);
    return core::sim::digest::world_digest(m.game);
  };
  EXPECT_EQ(played(1), played(4));

  Match straight = example_match();
  std::vector<Logged> log;
  log_commands(straight, log);
  const auto traded = [&] {
    for (const Logged& l : log) {
      if (std::holds_alternative<cmd::Trade>(l.command)) return true;
    }
    return false;
  };
  // The trade is carried out in the step that queued it: save right after.
  while (!traded() && straight.game.tick < MATCH_TICKS) straight.game.step();
  ASSERT_TRUE(traded());
  straight.game.hooks.pop_back();  // the log is no part of the match
  auto restored = example_fixture::restored(straight);
  EXPECT_TRUE(example_fixture::same_course(straight, restored, 3000));
}

}  // namespace
}  // namespace ai_trade_match_test
