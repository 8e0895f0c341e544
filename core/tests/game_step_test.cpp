// The tick driver: commands and hooks, the end of a match, the path budget,
// the removal of the dead and line upkeep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/tactics.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace game_step_test {

namespace {

namespace game = core::sim::game;
namespace cmd = core::sim::commands::cmd;
namespace ev = core::sim::commands::ev;
using game_fixture::World;
using match_fixture::events_of;

// A 16 by 16 map made only of '.' tiles, which the bare-world test counts as land.
const std::vector<std::string_view> FIELD(16, "................");

// Builds the fixture world on FIELD with the given number of players and adds its fog grids; every
// test here starts from it.
World stepping_world(std::size_t players = 2) {
  World w(FIELD, players);
  w.add_fog_grids();
  return w;
}

// A stand-in for command execution: Stop commands are recorded by the
// player that issued them, Surrender breaks a rule of the world.
struct Recorder {
  // Player slots in the order their commands reached run_command; a rejected command adds nothing,
  // because fatal is raised before the push.
  std::vector<std::int32_t> ran;
  // The lambda captures this, so the Recorder has to outlive every step of the game it is
  // installed in.
  void install(game::Game& g) {
    g.run_command = [this](game::Game&, std::int32_t player, const core::sim::commands::Command& c) {
      if (std::holds_alternative<cmd::Surrender>(c)) data::util::fatal("broken");
      ran.push_back(player);
    };
  }
};

// Commands are queued as 0, 1, 0: player 1's Surrender raises fatal, so the recorder sees 0 then
// 0, player 1 alone gets one warn Notice, the queue is drained and the tick goes from 0 to 1.
TEST(GameStep, ARejectedCommandIsReportedAloneAndTheNextRuns) {
  World w = stepping_world();
  Recorder rec;
  rec.install(w.g);
  w.g.issue(0, cmd::Stop{});
  w.g.issue(1, cmd::Surrender{});
  w.g.issue(0, cmd::Stop{});
  w.g.step();
  EXPECT_EQ(rec.ran, (std::vector<std::int32_t>{0, 0}));
  const auto n = events_of<ev::Notice>(w.g);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(
      n[0],
      (ev::Notice{.player = 1, .text = "Command rejected", .level = core::sim::commands::NoticeLevel::warn}));
  EXPECT_TRUE(w.g.pending_commands.empty());
  EXPECT_EQ(w.g.tick, 1);
}

// A hook's command runs within the same step, but a command issued while commands are executing
// waits for the next step, and a hook added by a hook first runs in the next step.
TEST(GameStep, HookCommandsRunAtOnceAndCommandsOfTheCommandPhaseWait) {
  World w = stepping_world();
  Recorder rec;
  rec.install(w.g);
  int hook_runs = 0;
  w.g.hooks.push_back([&](game::Game& g) {
    ++hook_runs;
    if (hook_runs == 1) {
      g.issue(1, cmd::Stop{});
      g.hooks.push_back([&](game::Game&) { hook_runs += 100; });  // first runs next step
    }
  });
  // Wraps the recorder so that executing player 1's command issues a new Stop for player 0 in the
  // middle of the command phase.
  auto inner = w.g.run_command;
  w.g.run_command = [&](game::Game& g, std::int32_t p, const core::sim::commands::Command& c) {
    inner(g, p, c);
    if (p == 1) g.issue(0, cmd::Stop{});
  };
  w.g.step();
  EXPECT_EQ(rec.ran, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(hook_runs, 1);
  EXPECT_EQ(w.g.pending_commands.size(), 1u);
  w.g.step();
  EXPECT_EQ(rec.ran, (std::vector<std::int32_t>{1, 0}));
  // 102 is the first hook's second run, which brings the count to 2, plus the 100 added by the
  // hook it pushed.
  EXPECT_EQ(hook_runs, 102);
  EXPECT_EQ(w.g.hooks.size(), 2u);
}

// With over set, three steps take the tick from 9 to 12; a leftover event is still cleared, while
// hooks and the queued Stop are left untouched.
TEST(GameStep, OnceOverOnlyTheTickMoves) {
  World w = stepping_world();
  Recorder rec;
  rec.install(w.g);
  int hook_runs = 0;
  w.g.hooks.push_back([&](game::Game&) { ++hook_runs; });
  w.g.events.push_back(ev::Met{.a = 0, .b = 1});
  w.g.over = true;
  w.g.issue(0, cmd::Stop{});
  w.g.tick = 9;
  for (int i = 0; i < 3; ++i) w.g.step();
  EXPECT_EQ(w.g.tick, 12);
  EXPECT_TRUE(w.g.events.empty());
  EXPECT_EQ(hook_runs, 0);
  EXPECT_TRUE(rec.ran.empty());
  EXPECT_EQ(w.g.pending_commands.size(), 1u);
}

// Forty-five searches are queued, and one process_paths call finishes the first 40 in queue order;
// the remaining 5 finish on the next call.
TEST(GameStep, AtMostFortySearchesATick) {
  World w = stepping_world();
  for (int i = 0; i < 45; ++i) {
    // Every unit starts at x 1.5, with z cycling from 1.5 to 10.5 every ten units.
    const auto id = w.add_unit(0, "hoplite", 1.5, 1.5 + (i % 10));
    w.g.request_path(id, game::point_goal(14.5, 14.5));
  }
  ASSERT_EQ(w.g.path_queue.size(), 45u);
  w.g.process_paths();
  EXPECT_EQ(w.g.paths_done, 40u);
  EXPECT_EQ(w.g.path_queue.size(), 5u);
  // units[0] was queued first, and units[44], queued last, is still waiting after the first call.
  const auto& first = w.g.u(w.g.units[0]);
  EXPECT_FALSE(first.path_pending);
  ASSERT_TRUE(first.path.has_value());
  EXPECT_FALSE(first.path->empty());
  EXPECT_TRUE(w.g.u(w.g.units[44]).path_pending);
  w.g.process_paths();
  EXPECT_TRUE(w.g.path_queue.empty());
}

// A unit that died during the step is gone from both the units list and the entity store by the
// step's end; city_count is recounted only when a building died.
TEST(GameStep, TheDeadLeaveAtTheEndOfTheTickAndCitiesAreRecounted) {
  World w = stepping_world();
  const auto a = w.add_unit(0, "hoplite", 2.5, 2.5);
  const auto b = w.add_unit(1, "hoplite", 4.5, 2.5);
  const auto city = w.add_building(0, "city", 6, 6);
  const auto barracks = w.add_building(0, "barracks", 1, 10);
  w.g.players[0].city_count = 5;
  w.g.um(a).alive = false;
  w.g.step();
  EXPECT_EQ(w.g.units, (std::vector<std::uint32_t>{b}));
  EXPECT_EQ(w.g.ents.get(a), nullptr);
  EXPECT_EQ(w.g.players[0].city_count, 5);  // no building died: left as set
  w.g.bm(barracks).alive = false;
  w.g.step();
  EXPECT_EQ(w.g.buildings, (std::vector<std::uint32_t>{city}));
  // Recounting over the living buildings finds the one city and replaces the hand-set 5.
  EXPECT_EQ(w.g.players[0].city_count, 1);
}

// At tick 100, upkeep drops lines with no slots and lines last seen more than 40 ticks ago,
// keeping the remaining keys in order; aid_at entries at or before the current tick are dropped,
// so 100 goes and 101 stays.
TEST(GameStep, LineUpkeepDropsEmptyAndStaleLinesInOrder) {
  World w = stepping_world();
  w.g.tick = 100;
  core::sim::tactics::Line with_slot;
  with_slot.slots.emplace(7, std::array<double, 2>{0, 0});
  // Makes a line seen at the given tick, either with one slot under key 7 or with none.
  auto line = [&](double seen, bool slots) {
    auto l = slots ? with_slot : core::sim::tactics::Line{};
    l.seen = seen;
    return l;
  };
  w.g.tac_lines.emplace(1, line(100, true));
  w.g.tac_lines.emplace(2, line(100, false));  // seen this tick, but empty
  w.g.tac_lines.emplace(3, line(59, true));    // 41 ticks unseen
  w.g.tac_lines.emplace(4, line(60, true));    // 40 ticks: kept
  w.g.aid_at.emplace(5, 100);
  w.g.aid_at.emplace(6, 101);
  core::sim::tactics::tick(w.g);
  std::vector<std::int64_t> kept;
  for (const auto& [k, l] : w.g.tac_lines) kept.push_back(k);
  EXPECT_EQ(kept, (std::vector<std::int64_t>{1, 4}));
  EXPECT_EQ(w.g.aid_at.size(), 1u);
  EXPECT_TRUE(w.g.aid_at.contains(6u));

  // The step leaves them alone while line tactics are off.
  w.g.tac_lines.emplace(8, line(0, false));
  w.g.step();
  EXPECT_TRUE(w.g.tac_lines.contains(8));
  w.g.settings.tactics = true;
  w.g.step();
  EXPECT_FALSE(w.g.tac_lines.contains(8));
}

}  // namespace

}  // namespace game_step_test
