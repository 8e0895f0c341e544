// The road of one rising in a small match without camps: a roll starts it,
// its agitator becomes a leader, raids a barracks and takes up its arms,
// and the rising ends as a nation. Saved and restored at every stage, the
// match ends as the straight run does, on one thread or four.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include "core/src/defs.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/src/util/fnv.hpp"

namespace rebellion_road_test {

namespace {

namespace game = core::sim::game;
namespace rebellion = core::sim::rebellion;
namespace mm = core::match_::match;
namespace ev = core::sim::commands::ev;
using rebellion::RebelEventKind;

// The whole road fits in this many ticks.
constexpr int BUDGET = 8000;

game::GameSettings road_settings() {
  game::GameSettings s = state_fixture::settings(2, 3);
  s.rebellions = game::Rebellions::fierce;
  s.tactics = false;
  s.start_age = 3;
  return s;
}

// The first nation's people are miserable whatever happens: its approval
// is held at 0 before every step (a hook is not saved; a restored match
// gets it again).
void hold_approval(game::Game& g) {
  g.hooks.push_back([](game::Game& world) {
    world.players.at(0).approval = 0;
    world.players.at(0).approval_target = 0;
  });
}

// Twenty more citizens by the first nation's capital, a barracks, and no
// soldier to guard it.
void crowd(game::Game& g) {
  for (const std::uint32_t id : g.units) {
    const auto& u = g.u(id);
    if (u.owner == 0 && u.def->cls != data::data::types::UnitClass::civilian) g.kill_unit(id, -1);
  }
  const auto& capital = g.b(g.players.at(0).capital_ids.at(0));
  const double cx = capital.x, cz = capital.z;
  for (int i = 0; i < 20; ++i) {
    const std::int32_t tile = g.nav.nearest_free_land(10, cx + 4 + (i % 5), cz + 4 + (i / 5));
    ASSERT_GE(tile, 0);
    const auto w = static_cast<std::int32_t>(g.map.w);
    g.spawn_unit(0, "citizen", (tile % w) + 0.5, (tile / w) + 0.5);
  }
  const std::int32_t tile = g.nav.nearest_free_land(12, cx - 8, cz + 6);
  ASSERT_GE(tile, 0);
  const auto w = static_cast<std::int32_t>(g.map.w);
  g.create_building(0, "barracks", true, tile % w, tile / w);
}

struct Road {
  std::vector<std::pair<double, RebelEventKind>> events;  // tick, kind
  std::uint64_t digest = 0;
  std::uint64_t body_hash = 0;
};

std::uint64_t hash_of(const mm::Match& m) {
  const std::vector<std::uint8_t> body = state_fixture::body_of(m);
  data::util::fnv::Fnv fnv;
  fnv.bytes(body.data(), body.size());
  return fnv.h;
}

// Runs the road; whenever `save_at` says so before a step, the match is
// saved and replaced by its restored copy.
Road run(int threads, const std::function<bool(const game::Game&)>& save_at) {
  Road road;
  tbb::task_arena arena(threads);
  arena.execute([&] {
    mm::Match m = state_fixture::make(road_settings());
    crowd(m.game);
    hold_approval(m.game);
    for (int t = 0; t < BUDGET; ++t) {
      if (save_at(m.game)) {
        auto restored = core::state::decode(state_fixture::body_of(m));
        ASSERT_TRUE(std::holds_alternative<mm::Match>(restored)) << state_fixture::error_text(restored);
        m = std::move(std::get<mm::Match>(restored));
        hold_approval(m.game);
      }
      m.game.step();
      for (const auto& e : m.game.events) {
        if (const auto* r = std::get_if<ev::Rebel>(&e)) road.events.emplace_back(m.game.tick, r->kind);
      }
    }
    road.digest = core::sim::digest::world_digest(m.game);
    road.body_hash = hash_of(m);
  });
  return road;
}

TEST(RisingRoad, ARollALeaderARaidAndANation) {
  const Road straight = run(1, [](const game::Game&) { return false; });
  std::vector<RebelEventKind> kinds;
  for (const auto& [tick, kind] : straight.events) {
    if (kind != RebelEventKind::speech) kinds.push_back(kind);
  }
  const std::vector<RebelEventKind> road = {RebelEventKind::agitator, RebelEventKind::leader,
                                            RebelEventKind::raid,     RebelEventKind::armed,
                                            RebelEventKind::exodus,   RebelEventKind::seceded};
  ASSERT_GE(kinds.size(), road.size());
  EXPECT_EQ(
      std::vector<RebelEventKind>(kinds.begin(), kinds.begin() + static_cast<std::ptrdiff_t>(road.size())),
      road);
  EXPECT_GE(straight.events.front().first, 6000);  // no roll before tick 6000

  // Saved in each stage of the first rising (agitator, leader, raid,
  // exodus) and restored, on one thread and on four.
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::set<rebellion::MovementStage> saved;
    const Road restored = run(threads, [&](const game::Game& g) {
      if (g.movements.empty() || saved.size() == 4) return false;
      return saved.insert(g.movements.front().stage).second;
    });
    EXPECT_EQ(saved.size(), 4u);
    EXPECT_EQ(restored.events, straight.events);
    EXPECT_EQ(restored.digest, straight.digest);
    EXPECT_EQ(restored.body_hash, straight.body_hash);
  }
}

}  // namespace

}  // namespace rebellion_road_test
