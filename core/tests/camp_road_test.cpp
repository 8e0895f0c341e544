// The road of one rising with a hidden camp in a small match with tactics:
// a developer's rising becomes a leader, founds its camp, builds its
// headquarters, runs its economy and raids; the parent destroys the
// headquarters (the camp falls) and kills the leader (the rising is
// crushed). Saved and restored at every stage, the match ends as the
// straight run does, on one thread or four.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include "core/src/match_/match.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/src/util/fnv.hpp"

namespace camp_road_test {

namespace {

namespace game = core::sim::game;
namespace rebellion = core::sim::rebellion;
namespace ents = core::sim::entities;
namespace mm = core::match_::match;
namespace ev = core::sim::commands::ev;
using rebellion::MovementStage;
using rebellion::RebelEventKind;

constexpr int BUDGET = 1500;
constexpr double DEV_TICK = 100;
// After the first raid the parent strikes back at the camp.
constexpr double STRIKE_AFTER = 300;

game::GameSettings road_settings() {
  game::GameSettings s = state_fixture::settings(2, 5);
  s.rebellions = game::Rebellions::on;
  s.tactics = true;
  s.start_age = 3;
  return s;
}

// The stages a save is taken in, in road order.
// The leader founds its camp on the pass that makes it leader, so no step
// begins with a leader before the camp; after the fall it is one again.
enum class Phase { none, agitator, camp, built, raid, fallen, crushed };

struct Road {
  std::vector<std::pair<double, RebelEventKind>> events;  // tick, kind
  std::vector<std::pair<Phase, double>> phases;           // first tick of each phase
  std::size_t camp_buildings = 0;  // the rising's buildings but its headquarters, at the raid
  std::uint64_t digest = 0;
  std::uint64_t body_hash = 0;
};

std::uint64_t hash_of(const mm::Match& m) {
  const std::vector<std::uint8_t> body = state_fixture::body_of(m);
  data::util::fnv::Fnv fnv;
  fnv.bytes(body.data(), body.size());
  return fnv.h;
}

const rebellion::Movement* rising(const game::Game& g) {
  return g.movements.empty() ? nullptr : &g.movements[0];
}

// Whether a unit of the rising attacks a building of its parent.
bool raiding(const game::Game& g, const rebellion::Movement& m) {
  for (const std::uint32_t id : g.units) {
    const ents::Unit* u = g.unit(id);
    if (u == nullptr || u->owner != m.slot) continue;
    const auto* attack = std::get_if<ents::order_kind::Attack>(&u->order.kind);
    if (attack == nullptr) continue;
    const ents::Building* b = g.ents.find_building(attack->target);
    if (b != nullptr && b->owner == m.parent) return true;
  }
  return false;
}

// What the test does to the world, decided by the world alone so that a
// restored match is handed the same: the developer's rising, six soldiers
// and a parent's barracks near the finished camp, then the parent's blows.
struct Script {
  std::optional<double> raid_at;
  std::size_t camp_buildings = 0;
  bool armed = false;
  bool struck = false;
  bool killed = false;

  void before_step(game::Game& g) {
    if (g.tick == DEV_TICK) {
      ASSERT_GE(rebellion::dev_rising(g, 0), 0);
    }
    const rebellion::Movement* m = rising(g);
    if (m == nullptr) return;
    if (!armed && m->stage == MovementStage::camp && m->hq != 0 && g.b(m->hq).built) {
      armed = true;
      const ents::Building& hq = g.b(m->hq);
      const double hx = hq.x, hz = hq.z;
      const auto w = static_cast<std::int32_t>(g.map.w);
      // In sight of the camp: a command on what the rising cannot see is refused.
      const std::int32_t site = g.nav.nearest_free_land(20, hx + 12, hz);
      ASSERT_GE(site, 0);
      g.create_building(m->parent, "barracks", true, site % w, site / w);
      for (int i = 0; i < 6; ++i) {
        const std::int32_t tile = g.nav.nearest_free_land(8, hx - 3 + i, hz - 4);
        ASSERT_GE(tile, 0);
        g.spawn_unit(m->slot, g.players.at(static_cast<std::size_t>(m->slot)).variant_for("spear"),
                     (tile % w) + 0.5, (tile / w) + 0.5);
      }
    }
    if (!raid_at && m->stage == MovementStage::camp && raiding(g, *m)) {
      raid_at = g.tick;
      for (const std::uint32_t id : g.buildings) {
        const ents::Building& b = g.b(id);
        camp_buildings += b.alive && b.owner == m->slot && id != m->hq ? 1 : 0;
      }
    }
    if (raid_at && !struck && g.tick >= *raid_at + STRIKE_AFTER && m->hq != 0) {
      struck = true;
      g.destroy_building(m->hq, m->parent);
    }
    if (struck && !killed && m->stage == MovementStage::leader) {
      killed = true;
      if (g.unit(m->leader) != nullptr) g.kill_unit(m->leader, m->parent);
    }
  }
};

Phase phase_of(const game::Game& g, const Script& script) {
  const rebellion::Movement* m = rising(g);
  if (m == nullptr) return script.killed ? Phase::crushed : Phase::none;
  if (script.struck) return Phase::fallen;
  if (script.raid_at) return Phase::raid;
  if (m->stage == MovementStage::camp) return m->hq != 0 && g.b(m->hq).built ? Phase::built : Phase::camp;
  return Phase::agitator;
}

// Runs the road; whenever `save_at` says so before a step, the match is
// saved and replaced by its restored copy.
Road run(int threads, const std::function<bool(Phase)>& save_at) {
  Road road;
  tbb::task_arena arena(threads);
  arena.execute([&] {
    mm::Match m = state_fixture::make(road_settings());
    Script script;
    const auto record = [&] {
      for (const auto& e : m.game.events) {
        if (const auto* r = std::get_if<ev::Rebel>(&e)) road.events.emplace_back(m.game.tick, r->kind);
      }
      m.game.events.clear();
    };
    for (int t = 0; t < BUDGET; ++t) {
      script.before_step(m.game);
      record();
      const Phase phase = phase_of(m.game, script);
      if (road.phases.empty() || road.phases.back().first != phase)
        road.phases.emplace_back(phase, m.game.tick);
      if (phase != Phase::none && save_at(phase)) {
        auto restored = core::state::decode(state_fixture::body_of(m));
        ASSERT_TRUE(std::holds_alternative<mm::Match>(restored)) << state_fixture::error_text(restored);
        m = std::move(std::get<mm::Match>(restored));
      }
      m.game.step();
      record();
    }
    road.camp_buildings = script.camp_buildings;
    road.digest = core::sim::digest::world_digest(m.game);
    road.body_hash = hash_of(m);
  });
  return road;
}

TEST(CampRoad, ALeaderACampARaidAFallAndTheEnd) {
  const Road straight = run(1, [](Phase) { return false; });
  std::vector<RebelEventKind> kinds;
  for (const auto& [tick, kind] : straight.events) {
    if (kind != RebelEventKind::speech) kinds.push_back(kind);
  }
  const std::vector<RebelEventKind> road = {RebelEventKind::agitator, RebelEventKind::leader,
                                            RebelEventKind::camp, RebelEventKind::fallen,
                                            RebelEventKind::crushed};
  EXPECT_EQ(kinds, road);
  std::vector<Phase> phases;
  for (const auto& [phase, tick] : straight.phases) phases.push_back(phase);
  EXPECT_GE(straight.camp_buildings, 1u);  // the economy has built
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::none, Phase::agitator, Phase::camp, Phase::built, Phase::raid,
                                        Phase::fallen, Phase::crushed}));

  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::set<Phase> saved;
    const Road restored = run(threads, [&](Phase phase) { return saved.insert(phase).second; });
    EXPECT_EQ(saved.size(), 6u);
    EXPECT_EQ(restored.events, straight.events);
    EXPECT_EQ(restored.digest, straight.digest);
    EXPECT_EQ(restored.body_hash, straight.body_hash);
  }
}

}  // namespace

}  // namespace camp_road_test
