// The expedition planner's step: beginning a mission (rafts, a scout, the
// launch), following it to its landing or ending, watching landed scouts,
// and the stranded-unit question. The scout's raft state is set by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/src/ai/expedition.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/state/codec.hpp"
#include "core/tests/expedition_fixture.hpp"

namespace expedition_step_test {
namespace {

namespace ex = core::ai::expedition;
namespace cmd = core::sim::commands::cmd;
namespace ents = core::sim::entities;
using core::sim::player::AiLevel;
using expedition_fixture::Isles;
using expedition_fixture::MASS_A;
using expedition_fixture::MASS_B;
using expedition_fixture::MASS_C;

// A planner whose player may sail and has a scout by its capital.
struct Ready : Isles {
  ex::Expeditions e;
  std::uint32_t scout = 0;
  // Builds the planner for player 0 at the chosen level, grants "rafts" and age 2 so sailing is
  // allowed, and places the scout beside the capital.
  explicit Ready(AiLevel level = AiLevel::moderate) : e(0, level) {
    me().techs.insert("rafts");
    me().age = 2;
    scout = w.add_unit(0, "scout", 9.5, 20.5);
  }
  // Setting raft_of to the interned "scout" line makes the unit count as afloat on a raft carrying
  // that line; resetting it puts the unit back ashore.
  void aboard(bool on) {
    if (on) {
      g.um(scout).raft_of = core::state::codec::intern("scout");
    } else {
      g.um(scout).raft_of.reset();
    }
  }
  // A Move order makes the scout count as busy; tests that want an idle scout leave its order
  // untouched.
  void move_order() { g.um(scout).order = ents::Order(ents::order_kind::Move{}); }
  // Moves the scout by writing its coordinates directly, with no pathing, so a case can put it
  // anywhere.
  void place(double x, double z) {
    g.um(scout).x = x;
    g.um(scout).z = z;
  }
  // A mission to B under way since 10 ticks ago.
  void sailing(ex::ExpeditionPhase phase) {
    // Ten ticks have passed since the launch (2000 against since 1990), against a limit of 1000
    // ticks; the target's water spot is (20.5, 9.5) and its shore is (28.5, 9.5).
    g.tick = 2000;
    e.mission = ex::Mission{.id = scout,
                            .target = ex::ExpeditionTarget{.mass = MASS_B,
                                                           .unexplored = 378,
                                                           .water = {.x = 20.5, .z = 9.5},
                                                           .shore = {.x = 28.5, .z = 9.5},
                                                           .distance = 7,
                                                           .score = 0.4},
                            .phase = phase,
                            .from = MASS_A,
                            .since = 1990,
                            .limit = 1000};
    // The prospect memo is 50 ticks old and answered yes, so it is still fresh when a test ticks
    // at 2000.
    e.prospect = ex::Prospect{.at = 1950, .any = true};
  }
};

TEST(ExpeditionStep, AMissionBeginsOnlyWhenEverythingAllows) {
  {
    // An easy player waits for 600 s of game time.
    Ready r(AiLevel::easy);
    // 5990 ticks is 599 s at ten ticks a second, one second short of the easy player's wait.
    r.g.tick = 5990;
    r.e.tick(r.g, r.host);
    EXPECT_FALSE(r.e.mission);
    r.g.tick = 6000;
    // Clears any memo the first tick left, so the second tick looks at the targets afresh.
    r.e.prospect.reset();
    r.e.tick(r.g, r.host);
    ASSERT_TRUE(r.e.mission);
    EXPECT_EQ(r.e.mission->id, r.scout);
    EXPECT_EQ(r.e.mission->target.mass, MASS_B);
    EXPECT_EQ(r.e.mission->from, MASS_A);
    EXPECT_EQ(r.e.mission->phase, ex::ExpeditionPhase::Sail);
    // The launch sends exactly one Move: just the scout, to the target's water spot, replacing its
    // orders rather than queuing.
    const auto moves = r.host.sent_of<cmd::Move>();
    ASSERT_EQ(moves.size(), 1U);
    EXPECT_EQ(moves[0].ids, std::vector<std::uint32_t>{r.scout});
    EXPECT_EQ(moves[0].x, r.e.mission->target.water.x);
    EXPECT_FALSE(moves[0].queue);
    // The stats record the count of launches, the tick of the first one, and the tick of every
    // launch in order.
    EXPECT_EQ(r.e.stats.launched, 1);
    EXPECT_EQ(r.e.stats.first_launch, 6000);
    EXPECT_EQ(r.e.stats.launches, std::vector<double>{6000});
  }
  {
    // Touring, or before next_at: nothing.
    Ready r;
    // While the host is touring, the planner does nothing.
    r.host.tour = true;
    r.e.tick(r.g, r.host);
    EXPECT_FALSE(r.e.mission);
    r.host.tour = false;
    // A next_at still in the future also keeps the planner idle, and no command goes out.
    r.e.next_at = 10;
    r.e.tick(r.g, r.host);
    EXPECT_FALSE(r.e.mission);
    EXPECT_TRUE(r.host.sent.empty());
  }
  {
    // An upgraded scout is a scout: it sails, and none is trained.
    Ready r;
    // The original scout is marked as exploring, so it is busy and the explorer added next to it
    // is the only free unit of the scout line.
    r.g.um(r.scout).explore = true;
    const std::uint32_t explorer = r.w.add_unit(0, "explorer", 9.5, 21.5);
    ASSERT_EQ(r.e.free_scout(r.g, r.host), std::optional<std::uint32_t>(explorer));
    r.e.tick(r.g, r.host);
    ASSERT_TRUE(r.e.mission);
    EXPECT_EQ(r.e.mission->id, explorer);
    EXPECT_TRUE(r.host.sent_of<cmd::Train>().empty());
  }
}

TEST(ExpeditionStep, WithoutRaftsTheDockResearchesThemAndAScoutIsTrainedOnlyWithADock) {
  const struct {
    const char* what;
    bool free_scout;
    double dock_items;
    bool dock_built;
    bool research;
    bool train;
  } cases[] = {
      {"idle scout waits", true, 0, true, true, false},
      {"busy dock", true, 2, true, false, false},
      {"no scout", false, 1, true, true, true},
      {"no built dock", false, 0, false, false, false},
  };
  for (const auto& c : cases) {
    Ready r;
    r.me().techs.erase("rafts");
    // An exploring scout is not free, which gives the "no scout" cases.
    if (!c.free_scout) r.g.um(r.scout).explore = true;
    // One queued item still leaves the dock free to research, as the "no scout" case shows; two
    // make it busy.
    for (double i = 0; i < c.dock_items; ++i)
      r.g.bm(r.dock).queue.push_back(ents::queue_item::Tech{.tech = core::state::codec::intern("fishing")});
    // An unbuilt dock neither researches nor lets a scout be trained.
    r.g.bm(r.dock).built = c.dock_built;
    r.e.tick(r.g, r.host);
    const auto research = r.host.sent_of<cmd::Research>();
    ASSERT_EQ(research.size(), c.research ? 1U : 0U) << c.what;
    if (c.research) {
      EXPECT_EQ(research[0], (cmd::Research{.building = r.dock, .tech = "rafts"}));
    }
    const auto train = r.host.sent_of<cmd::Train>();
    ASSERT_EQ(train.size(), c.train ? 1U : 0U) << c.what;
    if (c.train) {
      EXPECT_EQ(train[0], (cmd::Train{.building = r.city, .unit = "scout"}));
    }
    // Without rafts no case launches, whatever else was sent.
    EXPECT_FALSE(r.e.mission) << c.what;
  }
}

TEST(ExpeditionStep, TrainingAScoutRespectsTheCapAndTheCitiesRoom) {
  const struct {
    const char* what;
    int scouts_ashore;  // besides the busy one
    bool raft_scout;
    bool first_city_full;
    bool first_city_assimilating;
    bool pop_full;
    int trained_at;                 // 0: nothing, 1: first city, 2: second city
    const char* variant = "scout";  // of the scout line, ashore and at sea
  } cases[] = {
      {"three scouts", 2, false, false, false, false, 1},
      {"four with one at sea", 2, true, false, false, false, 0},
      {"four ashore", 3, false, false, false, false, 0},
      {"four explorers ashore", 3, false, false, false, false, 0, "explorer"},
      {"four with an explorer at sea", 2, true, false, false, false, 0, "explorer"},
      {"three explorers", 2, false, false, false, false, 1, "explorer"},
      {"first city full", 0, false, true, false, false, 2},
      {"first city assimilating", 0, false, false, true, false, 2},
      {"no room", 0, false, false, false, true, 0},
  };
  for (const auto& c : cases) {
    Ready r;
    // The fixture's scout is busy in every case, so only the cap and the cities decide whether one
    // is trained.
    r.g.um(r.scout).explore = true;  // busy
    // Each extra scout explores, so it counts toward the cap without becoming free.
    for (int i = 0; i < c.scouts_ashore; ++i) r.g.um(r.w.add_unit(0, c.variant, 5.5, 5.5 + i)).explore = true;
    if (c.raft_scout) {
      const std::uint32_t raft = r.w.add_unit(0, "raft", 20.5, 20.5);
      r.g.um(raft).raft_of = core::state::codec::intern("scout");  // a raft carries a line
    }
    // A second city, which is used for training only when the first one cannot take the order.
    const std::uint32_t second = r.w.add_building(0, "city", 4, 26);
    // Two queued items fill the first city, so the order goes to the second.
    if (c.first_city_full) {
      for (int i = 0; i < 2; ++i)
        r.g.bm(r.city).queue.push_back(ents::queue_item::Tech{.tech = core::state::codec::intern("fishing")});
    }
    // A first city that is assimilating is also passed over.
    if (c.first_city_assimilating) r.g.bm(r.city).assimilate = 5;
    // With population at the cap less its penalty, there is room in neither city.
    if (c.pop_full) r.me().pop = r.me().pop_cap() - r.me().cap_penalty;
    r.g.nav.refresh_components();  // as a turn does before its planners
    r.e.tick(r.g, r.host);
    const auto train = r.host.sent_of<cmd::Train>();
    ASSERT_EQ(train.size(), c.trained_at == 0 ? 0U : 1U) << c.what;
    if (c.trained_at != 0) {
      EXPECT_EQ(train[0].building, c.trained_at == 1 ? r.city : second) << c.what;
    }
  }
  // A unit of the scout line already waiting in a queue counts, whichever variant it is.
  for (const char* variant : {"scout", "explorer"}) {
    // A scout of the line already queued is enough.
    Ready r;
    r.g.um(r.scout).explore = true;
    r.g.bm(r.city).queue.push_back(
        ents::queue_item::Unit{.line = "scout", .unit = core::state::codec::intern(variant)});
    r.e.tick(r.g, r.host);
    EXPECT_TRUE(r.host.sent_of<cmd::Train>().empty()) << variant;
  }
}

TEST(ExpeditionStep, TheFirstOfTheBestThreeTargetsWithACrossingIsLaunched) {
  // Water spots in C's lake cannot be reached from A.
  const ex::ExpeditionTarget lake{
      .mass = 11, .unexplored = 900, .water = {.x = 41.5, .z = 29.5}, .distance = 3};
  const ex::ExpeditionTarget sea{.mass = MASS_B,
                                 .unexplored = 378,
                                 .water = {.x = 17.5, .z = 20.5},
                                 .shore = {.x = 28.5, .z = 9.5},
                                 .distance = 30};
  {
    Ready r;
    r.place(2.5, 0.5);  // 25 from the sea spot
    r.g.tick = 300;
    // Only the first three entries are tried; here the sea target is the third and the only one
    // that can be reached.
    const std::vector<ex::ExpeditionTarget> third{lake, lake, sea, sea};
    ASSERT_TRUE(r.e.launch_to(r.g, r.host, r.scout, MASS_A, third));
    EXPECT_EQ(r.e.mission->target, sea);
    // 1200 ticks is the commented 120 s at ten ticks a second.
    EXPECT_EQ(r.e.mission->limit, 1200);  // (90 + 30 / 1.5 + 25 / 2.5) s
    EXPECT_EQ(r.e.mission->since, 300);
  }
  {
    Ready r;
    r.e.next_at = 0;
    // Here the sea target comes fourth and is never tried, so nothing is launched, sent or
    // counted.
    const std::vector<ex::ExpeditionTarget> fourth{lake, lake, lake, sea};
    EXPECT_FALSE(r.e.launch_to(r.g, r.host, r.scout, MASS_A, fourth));
    EXPECT_FALSE(r.e.mission);
    EXPECT_TRUE(r.host.sent.empty());
    EXPECT_EQ(r.e.stats.launched, 0);
  }
  {
    // A scout fenced in by buildings can embark for nothing: the next try
    // comes 200 ticks later.
    Ready r;
    // Fences the scout's tile (2, 30) with a ring of eight one-tile buildings.
    r.place(2.5, 30.5);
    for (std::int32_t z = 29; z <= 31; ++z) {
      for (std::int32_t x = 1; x <= 3; ++x) {
        if (x != 2 || z != 30)
          r.g.nav.set_building(900 + static_cast<std::uint32_t>(z * 4 + x), x, z, 1, false, true);
      }
    }
    r.g.tick = 500;
    r.g.nav.refresh_components();
    r.e.tick(r.g, r.host);
    EXPECT_FALSE(r.e.mission);
    // The failed launch pushes the next try 200 ticks past tick 500.
    EXPECT_EQ(r.e.next_at, 700);
  }
}

TEST(ExpeditionStep, FollowingASailingMission) {
  // wait keeps the Sail phase and sends nothing; ashore switches to Land; failed ends the mission.
  enum Outcome { wait, ashore, failed };
  const struct {
    const char* what;
    bool aboard;
    bool idle;
    double elapsed;
    double off_spot;
    Outcome outcome;
  } cases[] = {
      {"walking", false, false, 10, 30, wait},
      {"idle ashore within grace", false, true, 40, 30, wait},
      {"idle ashore past grace", false, true, 41, 30, failed},
      {"sailing", true, false, 10, 30, wait},
      {"stopped at 7.9", true, true, 10, 7.9, ashore},
      {"stopped at 8.0", true, true, 10, 8.0, failed},
      {"past the limit", true, false, 1001, 0, failed},
  };
  for (const auto& c : cases) {
    Ready r;
    r.sailing(ex::ExpeditionPhase::Sail);
    // Backdates the launch so that `elapsed` ticks have gone by at tick 2000.
    r.e.mission->since = r.g.tick - c.elapsed;
    r.aboard(c.aboard);
    if (!c.idle) r.move_order();
    // `off_spot` moves the scout along z, away from the water spot (20.5, 9.5).
    r.place(20.5, 9.5 + c.off_spot);
    r.e.tick(r.g, r.host);
    switch (c.outcome) {
      case wait:
        EXPECT_EQ(r.e.mission->phase, ex::ExpeditionPhase::Sail) << c.what;
        EXPECT_TRUE(r.host.sent.empty()) << c.what;
        break;
      case ashore: {
        ASSERT_TRUE(r.e.mission) << c.what;
        EXPECT_EQ(r.e.mission->phase, ex::ExpeditionPhase::Land);
        // Landing restarts the clock at the current tick with a 600-tick limit and moves the scout
        // to the shore spot.
        EXPECT_EQ(r.e.mission->since, 2000);
        EXPECT_EQ(r.e.mission->limit, 600);
        const auto moves = r.host.sent_of<cmd::Move>();
        ASSERT_EQ(moves.size(), 1U);
        EXPECT_EQ(moves[0].x, 28.5);
        EXPECT_EQ(moves[0].z, 9.5);
        break;
      }
      case failed:
        EXPECT_FALSE(r.e.mission) << c.what;
        EXPECT_FALSE(r.e.prospect) << c.what;
        EXPECT_EQ(r.e.stats.failed, 1) << c.what;
        // A failure stops the scout, avoids B until 5000 (3000 ticks on), and sets next_at one
        // moderate cooldown of 1200 later.
        EXPECT_EQ(r.host.sent_of<cmd::Stop>().size(), 1U) << c.what;
        EXPECT_EQ(r.e.avoid.at(MASS_B), 5000) << c.what;
        EXPECT_EQ(r.e.next_at, 2000 + 1200) << c.what;
        break;
    }
  }
}

TEST(ExpeditionStep, LandingLosingAndGoingAshoreOnTheWrongMass) {
  {
    // Ashore on C: landed, exploring, the next mission a cooldown later.
    Ready r(AiLevel::hard);
    r.sailing(ex::ExpeditionPhase::Land);
    r.place(30.5, 25.5);
    r.e.tick(r.g, r.host);
    EXPECT_FALSE(r.e.mission);
    EXPECT_FALSE(r.e.prospect);
    EXPECT_EQ(r.host.sent_of<cmd::Explore>().size(), 1U);
    EXPECT_EQ(r.e.exploring.at(r.scout), 2000);
    EXPECT_EQ(r.e.stats.landed, 1);
    EXPECT_EQ(r.e.stats.first_landing, 2000);
    // At the hard level the cooldown is 900 ticks, so the next mission is possible from 2900.
    EXPECT_EQ(r.e.next_at, 2900);
  }
  {
    // Back on its own mass (a saved Idle phase is followed the same way).
    for (const auto phase : {ex::ExpeditionPhase::Land, ex::ExpeditionPhase::Idle}) {
      Ready r(AiLevel::hard);
      r.sailing(phase);
      r.place(9.5, 20.5);
      // Fills the avoid list in a known order, so the test can check that updating B's entry keeps
      // its position.
      r.e.avoid.emplace(MASS_C, 1);
      r.e.avoid.emplace(MASS_B, 1);
      r.e.avoid.emplace(7, 1);
      r.e.tick(r.g, r.host);
      EXPECT_FALSE(r.e.mission);
      EXPECT_EQ(r.e.stats.failed, 1);
      EXPECT_EQ(r.e.next_at, 2900);
      std::vector<std::int32_t> order;
      for (const auto& [m, t] : r.e.avoid) order.push_back(m);
      EXPECT_EQ(order, (std::vector<std::int32_t>{MASS_C, MASS_B, 7}));  // B kept its place
      EXPECT_EQ(r.e.avoid.at(MASS_B), 5000);
    }
  }
  {
    // The scout died: lost, no command, 1.5 cooldowns.
    Ready r;
    r.sailing(ex::ExpeditionPhase::Sail);
    // A dead scout is counted as lost and gets no Stop; the wait is 1.5 × 1200 = 1800 ticks.
    r.g.um(r.scout).alive = false;
    r.e.tick(r.g, r.host);
    EXPECT_FALSE(r.e.mission);
    EXPECT_EQ(r.e.stats.lost, 1);
    EXPECT_TRUE(r.host.sent.empty());
    EXPECT_EQ(r.e.avoid.at(MASS_B), 5000);
    EXPECT_EQ(r.e.next_at, 2000 + 1800);
  }
  {
    Ready r;
    // Calling end with no mission changes nothing.
    r.e.end(r.g, r.host);  // no mission: nothing
    EXPECT_TRUE(r.host.sent.empty());
    EXPECT_EQ(r.e.stats.failed, 0);
  }
}

TEST(ExpeditionStep, LandedScoutsAreStoppedWhenTheirLandIsKnownOrTimeIsUp) {
  enum Outcome { kept, stopped, dropped };
  const struct {
    const char* what;
    double since_landing;
    bool known;
    bool exploring;
    bool afloat;
    Outcome outcome;
  } cases[] = {
      {"exploring", 8999, false, true, false, kept},
      {"land known", 100, true, true, false, stopped},
      {"time up", 9000, false, true, false, stopped},
      {"afloat", 100, true, true, true, kept},
      {"stopped exploring", 100, false, false, false, dropped},
  };
  for (const auto& c : cases) {
    Ready r;
    r.g.tick = 10000;
    r.place(35.5, 5.5);
    r.g.um(r.scout).explore = c.exploring;
    r.aboard(c.afloat);
    if (c.known) r.leave_unseen(MASS_B, 22);
    // Records the landing tick as 10000 − since_landing.
    r.e.exploring.emplace(r.scout, 10000 - c.since_landing);
    // Pushes next_at far off so no launch mixes into the watch.
    r.e.next_at = 1e9;
    r.e.tick(r.g, r.host);
    EXPECT_EQ(r.e.exploring.contains(r.scout), c.outcome == kept) << c.what;
    EXPECT_EQ(r.host.sent_of<cmd::Stop>().size(), c.outcome == stopped ? 1U : 0U) << c.what;
    // After each watch, the next one is due 100 ticks later.
    EXPECT_EQ(r.e.watch_at, 10100) << c.what;
  }
  {
    Ready r;
    r.g.tick = 10000;
    // An entry whose unit does not exist.
    r.e.exploring.emplace(r.scout + 100, 1);  // gone
    // The watch is not yet due on the first tick, so the entry survives; at 10001 it is due, and
    // the missing unit's entry is dropped.
    r.e.watch_at = 10001;
    r.e.next_at = 1e9;
    r.e.tick(r.g, r.host);
    EXPECT_EQ(r.e.exploring.size(), 1U);  // not looked at yet
    r.g.tick = 10001;
    r.e.tick(r.g, r.host);
    EXPECT_TRUE(r.e.exploring.empty());
  }
}

TEST(ExpeditionStep, StrandedUnits) {
  Ready r;
  const std::uint32_t site = r.w.add_building(0, "city", 36, 4);
  // An unbuilt city site, unlike the built capital, does not keep nearby units from counting as
  // stranded.
  r.g.bm(site).built = false;
  r.g.nav.refresh_components();
  const struct {
    const char* what;
    const char* type;
    double x, z;
    bool afloat;
    bool stranded;
  } cases[] = {
      {"ship", "trireme", 35.5, 5.5, false, false},
      {"aircraft", "fighter", 35.5, 5.5, false, false},
      {"raft", "scout", 35.5, 5.5, true, false},
      {"by a built city", "scout", 9.5, 20.5, false, false},
      {"by a city site", "scout", 35.5, 5.5, false, true},
  };
  for (const auto& c : cases) {
    const std::uint32_t u = r.w.add_unit(0, c.type, c.x, c.z);
    if (c.afloat) r.g.um(u).raft_of = core::state::codec::intern("scout");
    EXPECT_EQ(r.e.stranded(r.g, r.host, u), c.stranded) << c.what;
  }
  // An unknown unit id is not stranded.
  EXPECT_FALSE(r.e.stranded(r.g, r.host, 99999));
  // After the checks, `ours` holds the masses of built cities only: A, without the site's mass.
  ASSERT_TRUE(r.e.ours);
  EXPECT_EQ(std::vector<std::int32_t>(r.e.ours->masses.begin(), r.e.ours->masses.end()),
            std::vector<std::int32_t>{MASS_A});
}

}  // namespace
}  // namespace expedition_step_test
