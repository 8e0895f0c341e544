// Idle-worker auto-work: which cities send workers, the two-run rule, free
// places, refusers and who is never sent.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/autowork.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/commands.hpp"
#include "core/tests/behavior_fixture.hpp"

namespace autowork_test {

namespace {

namespace autowork = core::sim::autowork;
namespace behavior = core::sim::behavior;
namespace ents = core::sim::entities;
namespace ok = core::sim::entities::order_kind;
using behavior_fixture::order_as;
using game_fixture::World;

// A 30 by 30 open map with no terrain to block anyone.
const std::vector<std::string_view> OPEN(30, "..............................");

// An auto-work city at (10, 10) (centre (12, 12)) and a farm beside it.
struct Town {
  World w;
  std::uint32_t city = 0;
  std::uint32_t farm = 0;
  // One player, with an auto-work city whose corner is at 10,10 and a farm at 16,10, the only
  // place to work until a test adds more.
  explicit Town(core::sim::game::GameSettings settings = {}) : w(OPEN, 1, settings) {
    city = w.add_building(0, "city", 10, 10);
    w.g.bm(city).auto_work = true;
    farm = w.add_building(0, "farm", 16, 10);
  }
  // By default the unit is placed at 12,15, just below the city's centre.
  std::uint32_t idle(const char* type = "citizen", double x = 12, double z = 15) {
    return w.add_unit(0, type, x, z);
  }
  // Returns the target of the unit's gather order, or nothing if its order is anything else.
  std::optional<std::uint32_t> sent_to(std::uint32_t unit) const {
    const auto* g = order_as<ok::Gather>(w.g, unit);
    return g ? std::optional(g->target) : std::nullopt;
  }
};

// On the first run an idle worker near a valid city is only recorded in auto_work_idle. On the
// second it is sent to the farm and removed. Cities that may not send never record it at all.
TEST(AutoWork, OnlyWorkingCitiesSendAndOnlyOnTheSecondRun) {
  struct Case {
    const char* what;
    bool flag, built;
    double assimilate;
    bool sent;
  };
  const Case cases[] = {
      {"a city with auto-work", true, true, 0, true},
      {"the switch off", false, true, 0, false},
      {"an unfinished city", true, false, 0, false},
      {"a city being assimilated", true, true, 20, false},
  };
  for (const Case& c : cases) {
    Town t;
    auto& city = t.w.g.bm(t.city);
    city.auto_work = c.flag;
    city.built = c.built;
    city.assimilate = c.assimilate;
    const std::uint32_t u = t.idle();
    autowork::auto_work(t.w.g);
    EXPECT_FALSE(t.sent_to(u)) << c.what << ": never on the first run";
    EXPECT_EQ(t.w.g.auto_work_idle.contains(u), c.sent) << c.what;
    autowork::auto_work(t.w.g);
    EXPECT_EQ(t.sent_to(u), c.sent ? std::optional(t.farm) : std::nullopt) << c.what;
    EXPECT_FALSE(t.w.g.auto_work_idle.contains(u)) << c.what;
  }
}

// Run one records the worker, and the move order drops it on run two. After finish_order it is
// idle again, so run three only records it afresh, and it is sent on run four.
TEST(AutoWork, AnOrderInBetweenStartsTheCountAgain) {
  Town t;
  const std::uint32_t u = t.idle();
  autowork::auto_work(t.w.g);
  behavior::set_order(t.w.g, u, behavior_fixture::move_to(1, 1), false);
  autowork::auto_work(t.w.g);
  behavior::finish_order(t.w.g, u);
  autowork::auto_work(t.w.g);
  EXPECT_FALSE(t.sent_to(u));
  autowork::auto_work(t.w.g);
  EXPECT_EQ(t.sent_to(u), t.farm);
}

// With two places at the farm, a walker already gathering there takes one even from far away at
// 3,3. So a gets the last place and b waits.
TEST(AutoWork, WorkersOnTheirWayTakeUpPlacesAndCandidatesWait) {
  Town t;
  t.w.g.bm(t.farm).slots = 2;
  const std::uint32_t walker = t.idle("citizen", 3, 3);
  behavior::set_order(t.w.g, walker, ents::Order(ok::Gather{.target = t.farm}), false);
  const std::uint32_t a = t.idle("citizen", 12, 15);
  const std::uint32_t b = t.idle("citizen", 12, 16);
  autowork::auto_work(t.w.g);
  autowork::auto_work(t.w.g);
  EXPECT_EQ(t.sent_to(a), t.farm) << "one place is left";
  EXPECT_FALSE(t.sent_to(b));
  for (int run = 0; run < 3; ++run) {
    autowork::auto_work(t.w.g);
    EXPECT_TRUE(t.w.g.auto_work_idle.contains(b)) << "it waits while every place is taken";
    EXPECT_FALSE(t.sent_to(b));
  }
  // The new mine gives b a place on the next run. b is sent at once, since it is already a
  // candidate.
  const std::uint32_t mine = t.w.add_building(0, "mine", 6, 12);
  autowork::auto_work(t.w.g);
  EXPECT_EQ(t.sent_to(b), mine);
}

// A refuser is sent only when tactics are off or its owner has forced labour.
TEST(AutoWork, RefusersUnderTacticsNeedForcedLabour) {
  struct Case {
    const char* what;
    bool tactics;
    bool forced;
    bool sent;
  };
  const Case cases[] = {
      {"tactics and free labour", true, false, false},
      {"forced labour", true, true, true},
      {"without tactics", false, false, true},
  };
  for (const Case& c : cases) {
    core::sim::game::GameSettings settings;
    settings.tactics = c.tactics;
    Town t(settings);
    if (c.forced) t.w.g.players[0].labour = core::sim::player::LabourPolicy::forced;
    const std::uint32_t u = t.idle();
    t.w.g.um(u).refuser = true;
    autowork::auto_work(t.w.g);
    autowork::auto_work(t.w.g);
    EXPECT_EQ(t.sent_to(u).has_value(), c.sent) << c.what;
  }
}

// The farm has 9 places, so room is never the reason these workers stay unsent. After three runs
// none of them is even a candidate.
TEST(AutoWork, NeverSent) {
  Town t;
  t.w.g.bm(t.farm).slots = 9;
  const std::uint32_t inside = t.idle();
  t.w.g.um(inside).inside = t.city;
  const std::uint32_t raft = t.idle("raft");
  // A raft that carries a citizen is still never sent.
  t.w.g.um(raft).raft_of = core::state::codec::intern("citizen");
  const std::uint32_t soldier = t.idle("hoplite");
  const std::uint32_t far = t.idle("citizen", 28, 28);
  const std::uint32_t queued = t.idle();
  t.w.g.um(queued).queue.push_back(behavior_fixture::move_to(1, 1));  // idle, but something waits
  for (int run = 0; run < 3; ++run) autowork::auto_work(t.w.g);
  for (const std::uint32_t u : {inside, raft, soldier, far, queued}) EXPECT_FALSE(t.sent_to(u)) << u;
  EXPECT_TRUE(t.w.g.auto_work_idle.empty());
}

}  // namespace

}  // namespace autowork_test
