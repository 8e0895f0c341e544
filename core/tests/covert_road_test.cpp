// Covert work around a hidden camp in a small match with tactics: another
// nation, to which the camp is revealed, has a smuggler load arms at its
// city and deliver them to the camp (a backer recorded, waiting citizens
// armed) and a spy plant an informer in the camp's headquarters, which
// reports to it until the camp's sweep deals with it. Saved and restored
// while the smuggler is loaded and while the informer is planted, the match
// ends as the straight run does.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/match_/match.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/src/util/fnv.hpp"

namespace covert_road_test {

namespace {

namespace game = core::sim::game;
namespace rebellion = core::sim::rebellion;
namespace ents = core::sim::entities;
namespace mm = core::match_::match;
namespace ev = core::sim::commands::ev;
namespace cmd = core::sim::commands::cmd;
using rebellion::MovementStage;
using rebellion::RebelEventKind;

constexpr int BUDGET = 12000;
constexpr double DEV_TICK = 100;
constexpr std::int32_t AGENTS = 1;  // the nation whose agents work at the camp

game::GameSettings road_settings() {
  game::GameSettings s = state_fixture::settings(2, 5);
  s.rebellions = game::Rebellions::on;
  s.tactics = true;
  s.start_age = 4;
  return s;
}

// The moments the road passes, each recorded once with its tick.
enum class Moment { camp, loaded, delivered, planted, dealt };

struct Road {
  std::vector<std::pair<Moment, double>> moments;
  bool reported = false;  // the agents' nation had a report while its informer sat in the camp
  std::size_t armed = 0;  // the camp's citizens armed by the delivery
  bool backer = false;
  core::sim::rebels::Trait trait = core::sim::rebels::Trait::honour;  // the camp's, when it dealt
  bool executed = false, turned = false, told = false;
  std::uint64_t digest = 0;
  std::uint64_t body_hash = 0;

  bool passed(Moment moment) const {
    for (const auto& [m, tick] : moments) {
      if (m == moment) return true;
    }
    return false;
  }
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

// What the test does, decided by the world alone: the developer's rising,
// then, once its camp stands, the camp revealed to the agents' nation (it
// recognises the rising), a smuggler sent from its capital, a spy sent to
// plant an informer, and the camp's watchman.
struct Script {
  bool sent = false;
  bool ordered = false;
  std::uint32_t smuggler = 0;
  std::uint32_t spy = 0;

  void before_step(game::Game& g) {
    if (g.tick == DEV_TICK) {
      ASSERT_GE(rebellion::dev_rising(g, 0), 0);
    }
    const rebellion::Movement* m = rising(g);
    if (m == nullptr || m->stage != MovementStage::camp || m->hq == 0 || !g.b(m->hq).built) return;
    if (!sent) {
      sent = true;
      send(g, *m);
    }
    // The camp's next turn counts the agents' nation among those who see
    // it; then its agents are given their orders.
    if (!ordered && std::find(m->revealed.begin(), m->revealed.end(), AGENTS) != m->revealed.end()) {
      ordered = true;
      g.issue(AGENTS, cmd::Smuggle{.ids = {smuggler}, .target = m->hq});
      g.issue(AGENTS,
              cmd::Ability{.ids = {spy}, .ability = data::data::types::AbilityId::informer, .target = m->hq});
    }
  }

  void send(game::Game& g, const rebellion::Movement& m) {
    const ents::Building& hq = g.b(m.hq);
    const double hx = hq.x, hz = hq.z;
    g.players.at(static_cast<std::size_t>(m.slot)).recognized_by.push_back(AGENTS);
    auto& agents = g.players.at(AGENTS);
    agents.res = {1000, 1000, 1000, 1000, 1000, 1000};
    const auto w = static_cast<std::int32_t>(g.map.w);
    const ents::Building& capital = g.b(agents.capital_ids.at(0));
    const std::int32_t home = g.nav.nearest_free_land(10, capital.x + 4, capital.z + 4);
    ASSERT_GE(home, 0);
    smuggler = g.spawn_unit(AGENTS, agents.variant_for("smuggler"), (home % w) + 0.5, (home / w) + 0.5);
    g.um(smuggler).loaded = false;
    const std::int32_t near = g.nav.nearest_free_land(10, hx + 6, hz + 6);
    ASSERT_GE(near, 0);
    spy = g.spawn_unit(AGENTS, "spy", (near % w) + 0.5, (near / w) + 0.5);
    // A watchman at its post sharpens the camp's sweeps.
    const std::int32_t post = g.nav.nearest_free_land(10, hx - 2, hz - 2.5);
    ASSERT_GE(post, 0);
    g.spawn_unit(m.slot, "watchman", (post % w) + 0.5, (post / w) + 0.5);
    g.um(spy).craft = 1000;
  }
};

bool informer_in_camp(const game::Game& g, const rebellion::Movement& m) {
  for (const auto& i : g.informers) {
    if (i.host == m.hq && i.by == AGENTS) return true;
  }
  return false;
}

// Plays the road until the sweep has dealt with the informer; whenever
// `save_at` says so before a step, the match is saved and replaced by its
// restored copy.
Road run(const std::function<bool(Moment)>& save_at) {
  Road road;
  mm::Match m = state_fixture::make(road_settings());
  Script script;
  std::optional<Moment> last;
  const auto pass = [&](Moment moment) {
    if (road.passed(moment)) return;
    road.moments.emplace_back(moment, m.game.tick);
    last = moment;
  };
  for (int t = 0; t < BUDGET && !road.passed(Moment::dealt); ++t) {
    script.before_step(m.game);
    if (last && save_at(*last)) {
      auto restored = core::state::decode(state_fixture::body_of(m));
      EXPECT_TRUE(std::holds_alternative<mm::Match>(restored)) << state_fixture::error_text(restored);
      if (!std::holds_alternative<mm::Match>(restored)) return road;
      m = std::move(std::get<mm::Match>(restored));
    }
    m.game.step();
    const game::Game& g = m.game;
    const rebellion::Movement* row = rising(g);
    if (script.sent) pass(Moment::camp);
    const ents::Unit* smuggler = script.smuggler == 0 ? nullptr : g.unit(script.smuggler);
    if (smuggler != nullptr && smuggler->loaded && !road.passed(Moment::delivered)) pass(Moment::loaded);
    for (const auto& e : g.events) {
      if (const auto* c = std::get_if<ev::Covert>(&e);
          c != nullptr && c->actor == AGENTS && c->kind == core::sim::commands::CovertKind::delivered &&
          row != nullptr) {
        pass(Moment::delivered);
        road.backer = row->sponsors.contains(AGENTS);
        for (const std::uint32_t id : g.units) {
          const ents::Unit* u = g.unit(id);
          road.armed += u != nullptr && u->owner == row->slot && !u->armed.empty() ? 1 : 0;
        }
      }
      if (const auto* r = std::get_if<ev::Rebel>(&e); r != nullptr && r->kind == RebelEventKind::executed)
        road.executed = r->to == AGENTS;
      if (const auto* n = std::get_if<ev::Notice>(&e); n != nullptr && n->player == AGENTS)
        road.told = road.told || n->text.starts_with("Your informer in the camp of ");
    }
    if (row == nullptr || row->stage != MovementStage::camp) continue;
    const bool planted = informer_in_camp(g, *row);
    if (planted) {
      pass(Moment::planted);
      road.reported = road.reported || !core::sim::camp::reports_for(g, AGENTS).empty();
    }
    const bool turned = planted && g.informers.front().turned;
    if (road.passed(Moment::planted) && (!planted || turned)) {
      road.turned = turned;
      road.trait = core::sim::rebels::dominant(row->traits);
      pass(Moment::dealt);
    }
  }
  road.digest = core::sim::digest::world_digest(m.game);
  road.body_hash = hash_of(m);
  return road;
}

TEST(CovertRoad, ArmsDeliveredAnInformerPlantedReportingAndDealtWith) {
  const Road straight = run([](Moment) { return false; });
  for (const Moment moment :
       {Moment::camp, Moment::loaded, Moment::delivered, Moment::planted, Moment::dealt})
    ASSERT_TRUE(straight.passed(moment)) << static_cast<int>(moment);
  EXPECT_TRUE(straight.backer);
  EXPECT_GE(straight.armed, 1u);
  EXPECT_LE(straight.armed, 3u);
  EXPECT_TRUE(straight.reported);
  // The sweep deals with it by the leadership's dominant trait.
  switch (straight.trait) {
    case core::sim::rebels::Trait::ruthless:
      EXPECT_TRUE(straight.executed);
      break;
    case core::sim::rebels::Trait::cunning:
      EXPECT_TRUE(straight.turned);
      break;
    case core::sim::rebels::Trait::honour:
      EXPECT_TRUE(straight.told);
      EXPECT_FALSE(straight.executed || straight.turned);
      break;
  }

  std::set<Moment> saved;
  const Road restored = run([&](Moment moment) {
    return (moment == Moment::loaded || moment == Moment::planted) && saved.insert(moment).second;
  });
  EXPECT_EQ(saved.size(), 2u);
  EXPECT_EQ(restored.moments, straight.moments);
  EXPECT_EQ(restored.digest, straight.digest);
  EXPECT_EQ(restored.body_hash, straight.body_hash);
}

}  // namespace

}  // namespace covert_road_test
