// Whole matches of hard computer seats: two allies against a third call
// each other for help, answer, and defend their cities; seats that start in
// the age of missiles load their silos and fire them by the level's pause.
// Both matches repeat on any thread count and across a restore.

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/tests/example_fixture.hpp"

namespace ai_allies_match_test {
namespace {

namespace ai = core::ai::ai;
namespace game = core::sim::game;
namespace cmd = core::sim::commands::cmd;
using core::match_::match::Match;

using example_fixture::run;

using example_fixture::example;

// What the seats queued on their military turns, read after their think
// hook and before the commands run, with the world as they saw it.
struct Log {
  struct Call {
    std::int32_t from = 0;
    double x = 0, z = 0, tick = 0;
    bool recorded = false;  // found in the world's help calls afterwards
    double answered = -1;   // the first attack-move of an ally to its point
  };
  std::vector<Call> calls{};
  double first_defence = -1;                               // a threatened seat's move on its threat
  std::map<std::int32_t, std::vector<double>> launches{};  // by seat
  std::map<std::uint32_t, double> loaded_at{};             // silo -> first tick it held a missile
  double first_reload = -1;                                // a seat's first missile ordered at a silo
};

void note_calls(const game::Game& g, Log& log) {
  for (Log::Call& call : log.calls) {
    for (const game::HelpCall& h : g.help_calls) {
      call.recorded = call.recorded || (h.from == call.from && h.x == call.x && h.z == call.z);
    }
  }
}

void note_moves(const game::Game& g, const ai::AiCore& c, const cmd::Move& mv,
                std::optional<std::uint32_t> threat, Log& log) {
  if (mv.attack_move != true) return;
  if (threat && log.first_defence < 0 && mv.x == g.u(*threat).x && mv.z == g.u(*threat).z) {
    log.first_defence = g.tick;
  }
  for (Log::Call& call : log.calls) {
    if (call.from != c.index && call.answered < 0 && mv.x == call.x && mv.z == call.z) call.answered = g.tick;
  }
}

void watch(Match& m, Log& log) {
  m.game.hooks.push_back([&m, &log](game::Game& g) {
    note_calls(g, log);
    const std::lock_guard<std::mutex> held(m.ai->lock);
    for (auto& seat : m.ai->ais.ais) {
      ai::AiCore& c = seat.core;
      if (ai::turn_at(c.index, g.tick) != ai::Turn::military) continue;
      const std::optional<std::uint32_t> threat = c.threat(g);
      for (const std::uint32_t id : c.my_buildings(g, "missile_silo")) {
        if (!g.b(id).ammo.empty() && !log.loaded_at.contains(id)) log.loaded_at[id] = g.tick;
      }
      for (const auto& pc : g.pending_commands) {
        if (pc.player != c.index) continue;
        if (const auto* h = std::get_if<cmd::Help>(&pc.command)) {
          log.calls.push_back({.from = c.index, .x = h->x, .z = h->z, .tick = g.tick});
        } else if (const auto* t = std::get_if<cmd::Train>(&pc.command)) {
          const bool silo = g.b(t->building).typ == "missile_silo";
          if (silo && log.first_reload < 0) log.first_reload = g.tick;
        } else if (std::holds_alternative<cmd::Launch>(pc.command)) {
          log.launches[c.index].push_back(g.tick);
        } else if (const auto* mv = std::get_if<cmd::Move>(&pc.command)) {
          note_moves(g, c, *mv, threat, log);
        }
      }
    }
  });
}

// Runs the match until `ready` holds for it (at most `limit` ticks), saves
// and restores it, and runs both on: one digest and one saved body.
template <class Ready>
void restores_alike(const std::string& settings, int limit, Ready ready) {
  Match straight = example(settings);
  bool hit = false;
  for (int t = 0; t < limit && !hit; ++t) {
    straight.game.step();
    const std::lock_guard<std::mutex> held(straight.ai->lock);
    for (const auto& seat : straight.ai->ais.ais) hit = hit || ready(straight.game, seat.core);
  }
  ASSERT_TRUE(hit) << settings;
  auto restored = example_fixture::restored(straight);
  {
    const std::lock_guard<std::mutex> held(restored.ai->lock);
    bool saved = false;
    for (const auto& seat : restored.ai->ais.ais) saved = saved || ready(restored.game, seat.core);
    EXPECT_TRUE(saved) << settings << ": the saved record keeps it";
  }
  EXPECT_TRUE(example_fixture::same_course(straight, restored, 1500));
}

void same_on_one_and_four_threads(const std::string& settings, int ticks) {
  Match one = example(settings), four = example(settings);
  run(one, ticks, 1);
  run(four, ticks, 4);
  EXPECT_EQ(core::sim::digest::world_digest(one.game), core::sim::digest::world_digest(four.game))
      << settings;
}

// Seats 0 and 1 allied against seat 2, at war from the start.
TEST(AiAlliesMatch, AttackedAlliesCallTheOtherComesAndThreatenedSeatsDefend) {
  Match m = example("ai_allies.json");
  Log log;
  watch(m, log);
  example_fixture::run_until_seen(m, 12000, 1, [&log] {
    bool answered = false;
    for (const Log::Call& call : log.calls) answered = answered || call.answered >= 0;
    return answered && log.first_defence >= 0;
  });
  ASSERT_FALSE(log.calls.empty()) << "no call for help";
  std::map<std::int32_t, double> last_call;
  const Log::Call* answered = nullptr;
  for (const Log::Call& call : log.calls) {
    EXPECT_NE(call.from, 2) << "seat 2 has no ally";
    EXPECT_TRUE(call.recorded) << "call of " << call.from << " at " << call.tick;
    if (last_call.contains(call.from)) {
      EXPECT_GE(call.tick - last_call[call.from], 600);
    }
    last_call[call.from] = call.tick;
    if (call.answered >= 0) {
      EXPECT_LE(call.answered - call.tick, 600) << "answered after the call expired";
      if (answered == nullptr) answered = &call;
    }
  }
  ASSERT_NE(answered, nullptr) << "no call answered";
  EXPECT_GE(log.first_defence, 0) << "no seat moved on a threat";
  std::cout << "first help call at tick " << log.calls.front().tick << " (seat " << log.calls.front().from
            << "); first answer at tick " << answered->answered << " to the call of tick " << answered->tick
            << "; first defence at tick " << log.first_defence << "\n";
}

TEST(AiAlliesMatch, RepeatableOnAnyThreadCountAndAcrossARestoreWithAnAnsweredCall) {
  same_on_one_and_four_threads("ai_allies.json", 10000);
  restores_alike("ai_allies.json", 20000,
                 [](const game::Game&, const ai::AiCore& c) { return !c.answered.empty(); });
}

// Two hard seats at war that start in the age of missiles.
TEST(AiSilosMatch, SilosAreLoadedAndFiredNoSoonerThanThePause) {
  Match m = example("ai_silos.json");
  Log log;
  watch(m, log);
  run(m, 9000, 1);
  ASSERT_GE(log.first_reload, 0) << "no silo reloaded";
  ASSERT_FALSE(log.loaded_at.empty()) << "no silo loaded";
  double first = -1;
  for (const auto& [seat, ticks] : log.launches) {
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 400) << "seat " << seat;
    if (!ticks.empty() && (first < 0 || ticks.front() < first)) first = ticks.front();
  }
  ASSERT_GE(first, 0) << "no launch";
  std::size_t count = 0;
  for (const auto& [seat, ticks] : log.launches) count += ticks.size();
  EXPECT_GE(count, 2u);
  std::cout << "first missile ordered at tick " << log.first_reload << "; first silo loaded by tick "
            << log.loaded_at.begin()->second << "; launches at";
  for (const auto& [seat, ticks] : log.launches) {
    for (const double t : ticks) std::cout << " " << t << " (seat " << seat << ")";
  }
  std::cout << "\n";
}

TEST(AiSilosMatch, RepeatableOnAnyThreadCountAndAcrossARestoreDuringACooldown) {
  same_on_one_and_four_threads("ai_silos.json", 9000);
  restores_alike("ai_silos.json", 20000,
                 [](const game::Game& g, const ai::AiCore& c) { return c.next_missile > g.tick; });
}

}  // namespace
}  // namespace ai_allies_match_test
