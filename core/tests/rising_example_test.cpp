// The bundled rising (examples/rising.json): a starving, crowded nation at
// war rolls a rising, whose leader founds a hidden camp that raids and at
// last declares itself, all by the rules alone. The same with one thread
// and four, and saved and restored in each stage of the road.

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include "core/src/match_/match.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/example_fixture.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/src/util/fnv.hpp"

namespace rising_example_test {

namespace {

namespace game = core::sim::game;
namespace rebellion = core::sim::rebellion;
namespace mm = core::match_::match;
namespace ev = core::sim::commands::ev;
namespace cmd = core::sim::commands::cmd;
using rebellion::RebelEventKind;

// The road promised in the README: every stage within this many ticks.
constexpr double BUDGET = 60000;
// Played on for a while after the end.
constexpr double AFTER_END = 300;

mm::Match example_match() { return example_fixture::example("rising.json"); }

// The stages of the first rising; the leader founds its camp on the pass
// that makes it leader, so no step begins in between.
enum class Stage { none, agitator, camp, raid, end };

struct Road {
  std::vector<std::pair<Stage, double>> stages;  // first tick of each
  std::vector<std::pair<double, RebelEventKind>> events;
  double ticks = 0;
  std::uint64_t digest = 0;
  std::uint64_t body_hash = 0;
};

std::uint64_t hash_of(const mm::Match& m) {
  const std::vector<std::uint8_t> body = state_fixture::body_of(m);
  data::util::fnv::Fnv fnv;
  fnv.bytes(body.data(), body.size());
  return fnv.h;
}

// Whether the rising in `slot` queued an attack on a building of `parent`:
// its camp's raid.
bool raid_queued(const game::Game& g, std::int32_t slot, std::int32_t parent) {
  for (const auto& pc : g.pending_commands) {
    const auto* attack = std::get_if<cmd::Attack>(&pc.command);
    if (attack == nullptr || pc.player != slot) continue;
    const auto* b = g.ents.find_building(attack->target);
    if (b != nullptr && b->owner == parent) return true;
  }
  return false;
}

// Plays the road until `until` ticks (or, with none, until AFTER_END ticks
// past its end); whenever `save_at` says so before a step, the match is
// saved and replaced by its restored copy.
Road run(int threads, std::optional<double> until, const std::function<bool(Stage)>& save_at) {
  Road road;
  tbb::task_arena arena(threads);
  arena.execute([&] {
    mm::Match m = example_match();
    Stage stage = Stage::none;
    std::optional<std::int32_t> slot;
    std::optional<double> end_at;
    const auto advance = [&](Stage next) {
      if (next <= stage) return;
      stage = next;
      road.stages.emplace_back(next, m.game.tick);
    };
    while (until ? m.game.tick < *until : (!end_at || m.game.tick < *end_at + AFTER_END)) {
      if (m.game.tick > BUDGET) break;
      if (save_at(stage)) {
        auto restored = core::state::decode(state_fixture::body_of(m));
        ASSERT_TRUE(std::holds_alternative<mm::Match>(restored)) << state_fixture::error_text(restored);
        m = std::move(std::get<mm::Match>(restored));
      }
      m.game.step();
      for (const auto& e : m.game.events) {
        const auto* r = std::get_if<ev::Rebel>(&e);
        if (r == nullptr) continue;
        if (r->kind != RebelEventKind::speech) road.events.emplace_back(m.game.tick, r->kind);
        if (!slot && r->kind == RebelEventKind::agitator) {
          slot = r->slot;
          advance(Stage::agitator);
        }
        if (slot && r->slot == *slot) {
          if (r->kind == RebelEventKind::camp) advance(Stage::camp);
          if (r->kind == RebelEventKind::seceded || r->kind == RebelEventKind::revived ||
              r->kind == RebelEventKind::liberated || r->kind == RebelEventKind::coup ||
              r->kind == RebelEventKind::crushed) {
            advance(Stage::end);
            if (!end_at) end_at = m.game.tick;
          }
        }
      }
      if (slot && stage == Stage::camp && raid_queued(m.game, *slot, 0)) advance(Stage::raid);
    }
    road.ticks = m.game.tick;
    road.digest = core::sim::digest::world_digest(m.game);
    road.body_hash = hash_of(m);
  });
  return road;
}

TEST(RisingExample, ARollACampARaidAndADeclarationWithin60000Ticks) {
  const Road straight = run(1, std::nullopt, [](Stage) { return false; });
  std::vector<Stage> stages;
  for (const auto& [stage, tick] : straight.stages) {
    stages.push_back(stage);
    EXPECT_LE(tick, BUDGET);
  }
  ASSERT_EQ(stages, (std::vector<Stage>{Stage::agitator, Stage::camp, Stage::raid, Stage::end}));
  // The road's events, in order: a roll, the leader and its camp on one pass,
  // then (with the proclamation and the ultimatum between) the declaration.
  std::vector<RebelEventKind> kinds;
  for (const auto& [tick, kind] : straight.events) {
    if (tick <= straight.stages.back().second) kinds.push_back(kind);
  }
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(
      std::vector<RebelEventKind>(kinds.begin(), kinds.begin() + 3),
      (std::vector<RebelEventKind>{RebelEventKind::agitator, RebelEventKind::leader, RebelEventKind::camp}));
  EXPECT_EQ(kinds.back(), RebelEventKind::seceded);

  const Road four = run(4, straight.ticks, [](Stage) { return false; });
  EXPECT_EQ(four.digest, straight.digest);
  EXPECT_EQ(four.body_hash, straight.body_hash);

  // Saved and restored once in each stage, on one thread and on four.
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::set<Stage> saved;
    const Road restored = run(threads, straight.ticks, [&](Stage stage) {
      return stage != Stage::none && saved.insert(stage).second;
    });
    EXPECT_EQ(saved.size(), 4u);
    EXPECT_EQ(restored.events, straight.events);
    EXPECT_EQ(restored.digest, straight.digest);
    EXPECT_EQ(restored.body_hash, straight.body_hash);
  }
}

}  // namespace

}  // namespace rising_example_test
