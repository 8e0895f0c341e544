// Subject populations: what held people's loyalty tends to, their fear,
// the records a holder keeps, assimilation and homecoming, the loyalty of
// one unit, refusal, grudges, and the people left in a taken city.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/state/codec.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace people_subjects_test {

namespace {

namespace people = core::sim::people;
namespace game = core::sim::game;
namespace opinion = core::sim::opinion;
namespace ok = core::sim::entities::order_kind;
using core::sim::player::LabourPolicy;
using core::sim::player::RationsPolicy;
using core::state::codec::intern;
using game_fixture::World;
using people::Reasons;

const std::vector<std::string_view> FIELD(30, "..............................");

// The world is built the same way as in the prison tests: 30 by 30 cells, and only the tactics
// setting differs.
World world(std::size_t players, bool tactics) {
  game::GameSettings s;
  s.tactics = tactics;
  return World(FIELD, players, s);
}

// Player 0 holds every captive these tests make, so "holder" always means player 0.
core::sim::player::Player& holder(World& w) { return w.g.players[0]; }

// A captive of player 0 from `origin`.
std::uint32_t captive(World& w, std::int32_t origin, double x = 10.5, double z = 10.5, double at = 1) {
  const std::uint32_t id = w.add_unit(0, "citizen", x, z);
  w.g.um(id).captured_at = at;
  w.g.um(id).origin = origin;
  return id;
}

TEST(Subjects, TargetFollowsTheHoldersStandingAndDeeds) {
  struct Case {
    const char* name;
    bool tactics;
    std::function<void(World&)> setup;
    double target;
    Reasons why;
  };
  const double now = 20000;
  // Each expected target is the baseline of 35 plus the listed reasons. A case whose setup adds no
  // reason leaves the reasons empty and the target at 35.
  const Case cases[] = {
      {"at peace, nothing done", false, [](World&) {}, 35, {}},
      {"a popular captor",
       false,
       [](World& w) { holder(w).approval = 75; },
       40,
       {{"Their captor's standing at home", 5}}},
      {"a slightly popular captor gives a reason worth nothing",
       false,
       [](World& w) { holder(w).approval = 51; },
       35,
       {{"Their captor's standing at home", 0}}},
      {"a hated captor",
       false,
       [](World& w) { holder(w).approval = 0; },
       25,
       {{"Their captor's standing at home", -10}}},
      {"their homeland at war with us",
       false,
       [](World& w) { w.set_relation(0, 1, 1); },
       20,
       {{"Their homeland is at war with you", -15}}},
      {"their homeland our ally",
       false,
       [](World& w) { w.set_relation(0, 1, 2); },
       45,
       {{"Their homeland is your ally", 10}}},
      {"their homeland fallen, war or not",
       false,
       [](World& w) {
         // A fallen homeland replaces the war penalty with +10 and is the only reason listed.
         w.set_relation(0, 1, 1);
         w.g.players[1].alive = false;
       },
       45,
       {{"Their homeland has fallen", 10}}},
      {"a city taken from them",
       false,
       [&](World& w) {
         // A conquest only counts while it is less than 6000 ticks old and was taken from this
         // origin. Only now-5999 qualifies here, which gives -5.
         holder(w).conquests = {{1, now - 5999}, {2, now}, {1, now - 6000}};
       },
       30,
       {{"Their cities you took", -5}}},
      {"many cities taken from them",
       false,
       [&](World& w) {
         // Four recent conquests give -15, not -20, so the conquest reason stops at -15.
         holder(w).conquests.assign(4, {1, now});
       },
       20,
       {{"Their cities you took", -15}}},
      {"harsh policies",
       false,
       [](World& w) {
         holder(w).rations = RationsPolicy::half;
         holder(w).labour = LabourPolicy::forced;
       },
       15,
       {{"Half rations", -10}, {"Forced labour", -10}}},
      {"executions and releases remembered",
       false,
       [&](World& w) {
         // An execution is remembered for less than 18000 ticks and gives -25. A release is
         // remembered for less than 6000 ticks and gives +10.
         holder(w).executed_of.insert({1, now - 17999});
         holder(w).released_of.insert({1, now - 5999});
       },
       20,
       {{"You executed their people", -25}, {"You let some of them go home", 10}}},
      {"executions and releases forgotten or of others",
       false,
       [&](World& w) {
         // At exactly 18000 and 6000 ticks old both memories are gone. An execution of nation 2's
         // people does not affect how nation 1 feels.
         holder(w).executed_of.insert({1, now - 18000});
         holder(w).released_of.insert({1, now - 6000});
         holder(w).executed_of.insert({2, now});
       },
       35,
       {}},
      {"buddhist holders with tactics",
       true,
       [](World& w) { holder(w).faith = intern("buddhism"); },
       40,
       {{"Monastic peace", 5}}},
      {"buddhist holders without tactics",
       false,
       [](World& w) { holder(w).faith = intern("buddhism"); },
       35,
       {}},
      {"a state religion not theirs",
       true,
       [](World& w) {
         // A state religion counts against the holder only when it differs from the homeland's
         // faith, and with tactics a shared faith carries no penalty. Without tactics any state
         // religion gives -10, even a shared one.
         holder(w).state_religion = true;
         holder(w).faith = intern("islam");
         w.g.players[1].faith = intern("christianity");
       },
       25,
       {{"A state religion not theirs", -10}}},
      {"a state religion they share, with tactics",
       true,
       [](World& w) {
         holder(w).state_religion = true;
         holder(w).faith = intern("islam");
         w.g.players[1].faith = intern("islam");
       },
       35,
       {}},
      {"any state religion without tactics",
       false,
       [](World& w) {
         holder(w).state_religion = true;
         holder(w).faith = intern("islam");
         w.g.players[1].faith = intern("islam");
       },
       25,
       {{"A state religion not theirs", -10}}},
      {"a state religion over a fallen people",
       false,
       [](World& w) {
         // Over a fallen people the state religion adds nothing; only the +10 for the fallen
         // homeland is left.
         holder(w).state_religion = true;
         holder(w).faith = intern("islam");
         w.g.players[1].alive = false;
       },
       45,
       {{"Their homeland has fallen", 10}}},
      {"never below nothing",
       false,
       [&](World& w) {
         // 35 - 10 - 15 - 25 = -15, and the target is floored at 0. All three reasons are still
         // listed.
         holder(w).approval = 0;
         w.set_relation(0, 1, 1);
         holder(w).executed_of.insert({1, now});
       },
       0,
       {{"Their captor's standing at home", -10},
        {"Their homeland is at war with you", -15},
        {"You executed their people", -25}}},
  };
  for (const Case& c : cases) {
    World w = world(3, c.tactics);
    w.g.tick = now;
    // Approval is reset to 50 before each setup, because that is the neutral standing the baseline
    // of 35 assumes.
    holder(w).approval = 50;
    c.setup(w);
    const auto [target, why] = people::subject_target(w.g, 0, 1);
    EXPECT_EQ(target, c.target) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
  World w = world(2, false);
  holder(w).approval = 50;
  // Origin 5 does not exist in a two-player world, and a missing nation is treated as fallen.
  EXPECT_EQ(people::subject_target(w.g, 0, 5).second, (Reasons{{"Their homeland has fallen", 10}}))
      << "a nation that never was has fallen";
}

TEST(Subjects, FearComesFromGovernmentExecutionsGuardsAndPrisons) {
  struct Case {
    const char* name;
    std::function<void(World&)> setup;
    double fear;
  };
  const auto guard = [](World& w, double x, double z, std::int32_t owner = 0, const char* type = "hoplite") {
    return w.add_unit(owner, type, x, z);
  };
  // Fear is built from parts of 0.2 each: a monarchy or despotism, a recorded execution, any one
  // nearby guard (three or more guards give 0.6), and a finished prison of the holder's own within
  // reach.
  const Case cases[] = {
      {"nothing to fear", [](World& w) { captive(w, 1); }, 0},
      {"a monarchy",
       [](World& w) {
         captive(w, 1);
         holder(w).techs.insert("monarchy");
       },
       0.2},
      {"executions",
       [](World& w) {
         captive(w, 1);
         holder(w).executed_of.insert({1, 0});
       },
       0.2},
      {"one guard near",
       [&](World& w) {
         captive(w, 1);
         // This guard is 5 cells away (3 by 4), which is within reach. The guard at 18.6 in the
         // next case is 8.1 cells away and is out of reach.
         guard(w, 13.5, 14.5);
       },
       0.2},
      {"three guards or more",
       [&](World& w) {
         captive(w, 1);
         for (int i = 0; i < 5; ++i) guard(w, 12.5, 10.5);
       },
       0.6},
      {"guards beyond reach, unarmed, foreign or inside",
       [&](World& w) {
         captive(w, 1);
         guard(w, 18.6, 10.5);
         guard(w, 11.5, 10.5, 0, "citizen");
         guard(w, 11.5, 10.5, 1);
         // Unarmed citizens, another player's soldiers and units inside a building are not counted
         // as guards.
         w.g.um(guard(w, 11.5, 10.5)).inside = 99;
       },
       0},
      {"a prison near",
       [](World& w) {
         captive(w, 1);
         w.add_building(0, "prison", 20, 20);
       },
       0.2},
      {"someone else's or an unfinished prison",
       [](World& w) {
         captive(w, 1);
         w.add_building(1, "prison", 20, 20);
         w.g.bm(w.add_building(0, "prison", 4, 20)).built = false;
       },
       0},
      {"at most four fifths",
       [&](World& w) {
         captive(w, 1);
         holder(w).techs.insert("despotism");
         holder(w).executed_of.insert({1, 0});
         // 0.2 + 0.2 + 0.6 = 1.0, but fear is capped at 0.8.
         for (int i = 0; i < 3; ++i) guard(w, 12.5, 10.5);
       },
       0.8},
      {"the average of those outside",
       [&](World& w) {
         // Only free captives of origin 1 are averaged. The one at (10.5, 10.5) has three guards
         // nearby for 0.6, the far one has 0, and the mean is 0.3. Captives inside a building,
         // captives heading home and the captive from origin 2 are left out.
         captive(w, 1);
         captive(w, 1, 25.5, 25.5);
         w.g.um(captive(w, 1, 12.5, 12.5)).inside = 99;
         w.g.um(captive(w, 1, 12.5, 12.5)).homeward = true;
         captive(w, 2, 12.5, 12.5);
         for (int i = 0; i < 3; ++i) guard(w, 12.5, 10.5);
       },
       0.3},
      {"nobody outside",
       [&](World& w) {
         // With no free captive to average over, fear is 0 even under a monarchy.
         w.g.um(captive(w, 1)).inside = 99;
         holder(w).techs.insert("monarchy");
       },
       0},
  };
  for (const Case& c : cases) {
    World w = world(3, true);
    c.setup(w);
    behavior_fixture::rehash(w.g);
    EXPECT_DOUBLE_EQ(people::subject_fear(w.g, 0, 1), c.fear) << c.name;
  }
}

TEST(Subjects, RecordsFollowTheCaptivesHeld) {
  World w = world(3, true);
  w.g.tick = 100;
  holder(w).approval = 50;
  w.set_relation(0, 2, 1);
  // Origin 2's held people are those captured at 40 (free) and at 20 (inside a building). The one
  // captured at 5 is heading home and does not count, so `since` is 20 rather than 5.
  captive(w, 2, 10.5, 10.5, 40);
  captive(w, 1, 10.5, 10.5, 30);
  w.g.um(captive(w, 2, 10.5, 10.5, 20)).inside = 99;
  w.g.um(captive(w, 2, 10.5, 10.5, 5)).homeward = true;  // on its way home: not held
  w.add_unit(0, "hoplite", 11.5, 10.5);
  behavior_fixture::rehash(w.g);

  people::subject_stage(w.g);
  auto& subjects = holder(w).subjects;
  ASSERT_EQ(subjects.size(), 2u);
  EXPECT_EQ(subjects.begin()->first, 2) << "in order of first appearance";
  const core::sim::player::Subjects& rec = subjects.at(2);
  // The war with nation 2 makes the target 35 - 15 = 20. The single hoplite nearby gives the free
  // captive 0.2 of fear.
  EXPECT_EQ(rec.target, 20);
  EXPECT_EQ(rec.loyalty, 20) << "a new record starts at its target";
  EXPECT_EQ(rec.why, (Reasons{{"Their homeland is at war with you", -15}}));
  EXPECT_DOUBLE_EQ(rec.fear, 0.2) << "computed at once for a new record";
  EXPECT_EQ(rec.people, 2);
  EXPECT_EQ(rec.free, 1);
  EXPECT_EQ(rec.since, 20);
  EXPECT_EQ(subjects.at(1).loyalty, 35);

  // Peace: the target rises by 15, loyalty follows a fifth per step; fear
  // waits for every fifth step.
  w.set_relation(0, 2, 0);
  // Five hoplites are now nearby, which would give 0.6 of fear, but the first four steps keep the
  // old 0.2.
  for (int i = 0; i < 4; ++i) w.add_unit(0, "hoplite", 10.5, 11.5);
  behavior_fixture::rehash(w.g);
  std::vector<double> loyalty;
  std::vector<double> fear;
  for (int step = 1; step <= 5; ++step) {
    // The steps fall on ticks 110 to 150. Loyalty climbs from 20 by 0.2 each step toward the new
    // target of 35, and fear is only recomputed on the fifth step.
    w.g.tick = 100 + 10 * step;
    people::subject_stage(w.g);
    loyalty.push_back(subjects.at(2).loyalty);
    fear.push_back(subjects.at(2).fear);
  }
  for (std::size_t i = 0; i < loyalty.size(); ++i)
    EXPECT_NEAR(loyalty[i], 20.2 + 0.2 * static_cast<double>(i), 1e-9);
  EXPECT_EQ(subjects.at(2).target, 35);
  const std::vector<double> want_fear{0.2, 0.2, 0.2, 0.2, 0.6};
  for (std::size_t i = 0; i < fear.size(); ++i) EXPECT_NEAR(fear[i], want_fear[i], 1e-12) << "step " << i + 1;

  // Their captives gone, the records of nation 2 go; nation 1 stays.
  for (const std::uint32_t id : w.g.units) {
    // Once no unit of origin 2 is alive, that nation's record is dropped on the next stage.
    if (w.g.u(id).origin == 2) w.g.um(id).alive = false;
  }
  people::subject_stage(w.g);
  ASSERT_EQ(subjects.size(), 1u);
  EXPECT_TRUE(subjects.contains(1));

  // A dead holder keeps none.
  holder(w).alive = false;
  // A dead holder has all of its records cleared.
  people::subject_stage(w.g);
  EXPECT_TRUE(subjects.empty());
}

TEST(Subjects, OldConquestsAreForgottenWithTactics) {
  World w = world(2, true);
  w.g.tick = 10000;
  // At tick 10000, the conquest from 3999 is 6001 ticks old and is removed. Those from 4001 and
  // 9000 stay, in their original order.
  w.g.players[1].conquests = {{0, 3999}, {0, 4001}, {0, 9000}};
  people::subject_stage(w.g);
  EXPECT_EQ(w.g.players[1].conquests, (std::vector<std::pair<std::int32_t, double>>{{0, 4001}, {0, 9000}}));
}

TEST(Subjects, PeriodicStepKeepsRecordsOnlyWithTactics) {
  for (const bool tactics : {false, true}) {
    World w = world(2, tactics);
    w.add_fog_grids();
    w.g.tick = 50;
    captive(w, 1);
    // The approval values expected below must come out the same whether tactics is on or off. Only
    // the subject records depend on the setting.
    holder(w).capital_lost_ticks = 1;
    people::people_periodic(w.g);
    EXPECT_EQ(holder(w).subjects.size(), tactics ? 1u : 0u) << tactics;
    EXPECT_EQ(holder(w).approval, 64.8) << "the approval stage runs either way";
    EXPECT_EQ(w.g.players[1].approval_target, 65);
  }
}

TEST(Assimilation, GainsPerStepByHomelandWarFaithAndRefusal) {
  struct Case {
    const char* name;
    bool tactics;
    std::function<void(World&, std::uint32_t)> setup;
    double gain;
  };
  const auto zoroastrian = [](World& w, std::uint32_t) { holder(w).faith = intern("zoroastrianism"); };
  // Each case expects a gain per pass from a start of 10. Peace gives 1, a fallen or missing
  // homeland gives 2, war gives 0 (0.25 with tactics), and a refuser gets half.
  const Case cases[] = {
      {"at peace", false, [](World&, std::uint32_t) {}, 1},
      {"at peace with tactics", true, [](World&, std::uint32_t) {}, 1},
      {"homeland fallen", false, [](World& w, std::uint32_t) { w.g.players[1].alive = false; }, 2},
      {"no homeland at all", true, [](World& w, std::uint32_t u) { w.g.um(u).origin = -1; }, 2},
      {"at war", false, [](World& w, std::uint32_t) { w.set_relation(0, 1, 1); }, 0},
      {"at war with tactics", true, [](World& w, std::uint32_t) { w.set_relation(0, 1, 1); }, 0.25},
      {"a refuser", false, [](World& w, std::uint32_t u) { w.g.um(u).refuser = true; }, 0.5},
      {"a refuser under forced labour", true,
       [](World& w, std::uint32_t u) {
         // Under forced labour a refuser gains nothing.
         w.g.um(u).refuser = true;
         holder(w).labour = LabourPolicy::forced;
       },
       0},
      {"a prisoner", true, [](World& w, std::uint32_t u) { w.g.um(u).inside = 99; }, 0},
      {"on the way home", true, [](World& w, std::uint32_t u) { w.g.um(u).homeward = true; }, 0},
      {"zoroastrian holders with tactics", true, zoroastrian, 1.25},
      {"zoroastrian holders without tactics", false, zoroastrian, 1},
      {"a fallen homeland, a refuser, zoroastrians", true,
       [&](World& w, std::uint32_t u) {
         // 2 × 0.5 × 1.25 = 1.25, which fits the homeland, refusal and faith factors being
         // multiplied together.
         zoroastrian(w, u);
         w.g.players[1].alive = false;
         w.g.um(u).refuser = true;
       },
       1.25},
  };
  for (const Case& c : cases) {
    World w = world(2, c.tactics);
    const std::uint32_t u = captive(w, 1);
    w.g.um(u).assimilation = 10;
    c.setup(w, u);
    people::assimilation_pass(w.g);
    EXPECT_EQ(w.g.u(u).assimilation, 10 + c.gain) << c.name;
  }
}

TEST(Assimilation, EnoughMakesAFullMember) {
  struct Case {
    bool tactics;
    double before;
    bool member;
  };
  // A pass adds 1. Without tactics a person becomes a member on reaching 600, so 599 converts and
  // 598 does not; with tactics the mark is 1800.
  const Case cases[] = {{false, 598, false}, {false, 599, true}, {true, 1798, false}, {true, 1799, true}};
  for (const Case& c : cases) {
    World w = world(2, c.tactics);
    const std::uint32_t u = captive(w, 1);
    auto& unit = w.g.um(u);
    unit.assimilation = c.before;
    unit.refuser = false;
    unit.held_min = 3;
    unit.collect_by = 70;
    people::assimilation_pass(w.g);
    // A new member has its capture, origin, progress, `held_min` and `collect_by` all cleared. The
    // owner stays the same.
    EXPECT_EQ(unit.captured_at == 0, c.member) << c.before;
    if (c.member) {
      EXPECT_EQ(unit.origin, -1);
      EXPECT_EQ(unit.assimilation, 0);
      EXPECT_EQ(unit.held_min, 0);
      EXPECT_EQ(unit.collect_by, 0);
      EXPECT_EQ(unit.owner, 0);
    }
  }
}

TEST(Homecoming, AReleasedPersonIsHomeOnlyIdleAndStillOnItsOwnLand) {
  struct Case {
    const char* name;
    std::function<void(World&, std::uint32_t)> setup;
    bool home;
  };
  const Case cases[] = {
      {"idle on its own land", [](World&, std::uint32_t) {}, true},
      {"still walking", [](World& w, std::uint32_t u) { w.g.um(u).moving = true; }, false},
      {"under another order",
       [](World& w, std::uint32_t u) { w.g.um(u).order = behavior_fixture::move_to(3.5, 3.5); }, false},
      {"while the borders are being redrawn", [](World& w, std::uint32_t) { w.g.territory.dirty = true; },
       false},
      {"on foreign land", [](World& w, std::uint32_t u) { w.g.um(u).x = 20.5; }, false},
      {"off the map", [](World& w, std::uint32_t u) { w.g.um(u).x = -3; }, false},
  };
  for (const Case& c : cases) {
    World w = world(2, false);
    for (std::size_t z = 0; z < 30; ++z) {
      // Cells with x below 15 hold the value 2, which counts as player 1's own land here. Cells
      // with the value 1 count as foreign to it.
      for (std::size_t x = 0; x < 30; ++x) w.g.territory.owner[z * 30 + x] = x < 15 ? 2 : 1;
    }
    w.g.territory.dirty = false;
    const std::uint32_t u = w.add_unit(1, "citizen", 5.5, 5.5);
    w.g.um(u).homeward = true;
    w.g.um(u).collect_by = 900;
    c.setup(w, u);
    people::assimilation_pass(w.g);
    // A person only counts as home when it is idle, not moving, on its own land, and the territory
    // is not dirty. Arriving home clears both `homeward` and `collect_by`.
    EXPECT_EQ(!w.g.u(u).homeward, c.home) << c.name;
    EXPECT_EQ(w.g.u(u).collect_by, c.home ? 0 : 900) << c.name;
  }
}

TEST(Loyalty, CaptivesFollowTheirRecordWithTacticsAndApprovalWithout) {
  struct Case {
    const char* name;
    bool tactics;
    bool is_captive;
    double assimilation;
    bool refuser;
    std::function<void(World&)> setup;
    double loyalty;
  };
  const auto none = [](World&) {};
  const auto record = [](World& w) {
    core::sim::player::Subjects s;
    s.loyalty = 60;
    holder(w).subjects.insert({1, s});
  };
  const auto half = [](World& w) { holder(w).rations = RationsPolicy::half; };
  // Without tactics, own people have loyalty equal to approval (70), whatever the rations.
  // Captives start at 40 and reach 55 at 300 assimilation. Half rations and refusing at 600 give
  // 50, and the result is never below 0.
  const Case cases[] = {
      {"own people", false, false, 0, false, none, 70},
      {"own people on half rations", false, false, 0, false, half, 70},
      {"a new captive", false, true, 0, false, none, 40},
      {"half assimilated", false, true, 300, false, none, 55},
      {"on half rations, refusing", false, true, 600, true, half, 50},
      {"never below nothing", false, true, 0, true, [](World& w) { holder(w).approval = 20; }, 0},
      {"own people with tactics", true, false, 0, false, record, 70},
      {"a captive without a record", true, true, 0, false, none, 35},
      {"a captive with a record", true, true, 900, false, record, 80},
      {"a refusing captive", true, true, 900, true, record, 70},
      {"never above everything", true, true, 5000, false, record, 100},
  };
  for (const Case& c : cases) {
    World w = world(2, c.tactics);
    holder(w).approval = 70;
    const std::uint32_t u = c.is_captive ? captive(w, 1) : w.add_unit(0, "citizen");
    w.g.um(u).assimilation = c.assimilation;
    w.g.um(u).refuser = c.refuser;
    c.setup(w);
    EXPECT_DOUBLE_EQ(people::loyalty(w.g, u), c.loyalty) << c.name;
  }
}

TEST(Refusal, ChanceFromLoyaltyWithTacticsAndApprovalWithout) {
  struct Case {
    const char* name;
    bool tactics;
    game::Rebellions rebellions;
    std::function<void(World&)> setup;
    double chance;
  };
  const auto approval = [](double a) { return [a](World& w) { holder(w).approval = a; }; };
  // Rebellions off always gives 0. Otherwise approval 60 gives 0.3 and a despot at 60 gives 0.2.
  // The chance stays between 0.1 (at approval 100 and above) and 0.6 (at -40).
  const Case cases[] = {
      {"rebellions off", false, game::Rebellions::off, approval(0), 0},
      {"rebellions off with tactics", true, game::Rebellions::off, approval(0), 0},
      {"middling approval", false, game::Rebellions::on, approval(60), 0.3},
      {"a loved captor", false, game::Rebellions::fierce, approval(100), 0.1},
      {"an adored captor still meets refusal", false, game::Rebellions::on, approval(160), 0.1},
      {"a hated captor", false, game::Rebellions::on, approval(-40), 0.6},
      {"a despot", false, game::Rebellions::on,
       [](World& w) {
         holder(w).approval = 60;
         holder(w).techs.insert("despotism");
       },
       0.2},
      {"a new record's loyalty", true, game::Rebellions::on, approval(50), 0.45},
      {"a record's loyalty", true, game::Rebellions::on,
       [](World& w) {
         core::sim::player::Subjects s;
         s.loyalty = 40;
         holder(w).subjects.insert({1, s});
       },
       0.4},
  };
  for (const Case& c : cases) {
    World w = world(2, c.tactics);
    w.g.rebellions = c.rebellions;
    c.setup(w);
    EXPECT_DOUBLE_EQ(people::refuse_chance(w.g, 0, 1), c.chance) << c.name;
  }
  World w = world(2, true);
  holder(w).approval = 50;
  // Asking for the chance with tactics creates the missing record, starting at 35 because approval
  // is 50.
  people::refuse_chance(w.g, 0, 1);
  ASSERT_TRUE(holder(w).subjects.contains(1)) << "asking makes the record";
  EXPECT_EQ(holder(w).subjects.at(1).loyalty, 35);
}

// Builds a captives memory held by `who` about `about`. The fade defaults to 9000, so it stays
// live through these tests.
opinion::Memory grudge(std::int32_t who, std::int32_t about, double size, double fade = 9000) {
  return {
      .observer = who, .subject = about, .kind = opinion::MemoryKind::captives, .size = size, .fade = fade};
}

TEST(Grudges, DeepenTheLiveMemoryDownToThirty) {
  World w = world(3, true);
  w.g.tick = 1000;
  // The first memory has a fade of 1000, and at tick 1000 it is already faded. Only the second
  // memory belongs to observer 1 and is still live, so it is the one deepened.
  w.g.memories = {grudge(1, 0, -3, 1000), grudge(1, 0, -3), grudge(2, 0, -3)};
  std::vector<double> sizes;
  for (int i = 0; i < 6; ++i) {
    people::held_grudge(w.g, 1, 0, 5);
    sizes.push_back(w.g.memories[1].size);
  }
  // Each call takes 5 off, starting from -3, down to a floor of -30.
  EXPECT_EQ(sizes, (std::vector<double>{-8, -13, -18, -23, -28, -30}));
  EXPECT_EQ(w.g.memories[0].size, -3) << "faded";
  EXPECT_EQ(w.g.memories[2].size, -3) << "someone else's";
  EXPECT_EQ(w.g.memories[1].at, 1000);
  // `opinion_version` goes up once for each call that changes a memory, which makes 6 here.
  EXPECT_EQ(w.g.opinion_version, 6);

  w.g.players[1].alive = false;
  people::held_grudge(w.g, 1, 0, 5);
  people::held_grudge(w.g, -1, 0, 5);
  people::held_grudge(w.g, 7, 0, 5);
  // A dead observer, observer -1 and observer 7 (past the last player) all leave the version
  // untouched.
  EXPECT_EQ(w.g.opinion_version, 6) << "the dead and the unknown hold no grudge";
}

TEST(Grudges, HarshPoliciesAngerEveryNationWhosePeopleWeHold) {
  World w = world(4, true);
  w.g.memories = {grudge(1, 0, -1), grudge(2, 0, -1), grudge(3, 0, -1)};
  captive(w, 2);
  captive(w, 1);
  captive(w, 2);
  w.g.um(captive(w, 3)).alive = false;
  people::harsh_policy(w.g, 0);
  // Every nation with a living captive held by player 0 loses 5 once, so -1 becomes -6. Player 3's
  // only captive is dead, so its memory stays at -1.
  EXPECT_EQ(w.g.memories[0].size, -6);
  EXPECT_EQ(w.g.memories[1].size, -6) << "once per nation, however many are held";
  EXPECT_EQ(w.g.memories[2].size, -1) << "the dead are not held";
}

TEST(Inhabitants, ThreeAbreastSouthOfTheCityOneDrawEach) {
  struct Case {
    double tier;
    std::size_t people;
  };
  // Tier 0 gives 3 people, tier 1 gives 6, and tier 2 or above gives 10.
  for (const Case c : {Case{0, 3}, Case{1, 6}, Case{2, 10}, Case{4, 10}}) {
    World w = world(3, true);
    w.g.tick = 500;
    const std::uint32_t city = w.add_building(1, "city", 10, 6);
    const auto& b = w.g.b(city);
    const double size = b.size;
    const double cx = b.x;
    const double cz = b.z;
    w.g.memories = {grudge(2, 1, -1)};
    // A copy of the generator is taken here so the test can replay exactly one draw per person
    // made.
    auto rng = w.g.rng;
    const auto ids =
        people::inhabitants(w.g, {.city = city, .origin = 2, .new_owner = 1, .tier = c.tier, .grudge = true});
    ASSERT_EQ(ids.size(), c.people) << c.tier;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const auto& u = w.g.u(ids[i]);
      EXPECT_EQ(u.owner, 1);
      EXPECT_EQ(u.typ, "citizen");
      EXPECT_EQ(u.origin, 2);
      EXPECT_EQ(u.captured_at, 500);
      // People stand in rows of three, starting one cell west of the centre, with the first row
      // one cell past the city's southern half-size. For example, person 4 stands at the column
      // floor(cx) + 0.5 and two rows deep.
      EXPECT_EQ(u.x, std::floor(cx - 1 + static_cast<double>(i % 3)) + 0.5) << i;
      EXPECT_EQ(u.z, std::floor(cz + size * 0.5 + 1 + static_cast<double>(i / 3)) + 0.5) << i;
      rng.next();
    }
    EXPECT_EQ(w.g.rng.s, rng.s) << "one draw per person";
    // The grudge deepens by 1 for each person, so 10 people take it from -1 to -11.
    EXPECT_EQ(w.g.memories[0].size, -1 - static_cast<double>(c.people));
  }
}

TEST(Inhabitants, NoFreeLandNoPeopleAndNoGrudge) {
  std::vector<std::string_view> island(30, "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");
  // The only non-'~' cells form a seven-row patch around the city, and inhabitants finds no place
  // for anyone on it.
  for (std::size_t z = 10; z < 17; ++z) island[z] = "~~~~~~~~~~.......~~~~~~~~~~~~~";
  game::GameSettings s;
  s.tactics = true;
  World w(island, 2, s);
  const std::uint32_t city = w.add_building(0, "city", 11, 11);
  w.g.memories = {grudge(1, 0, -1)};
  const auto rng = w.g.rng;
  EXPECT_TRUE(people::inhabitants(w.g, {.city = city, .origin = 1, .new_owner = 0, .tier = 2, .grudge = true})
                  .empty());
  // When nobody is placed, no random draws are made and the grudge is left alone.
  EXPECT_EQ(w.g.rng.s, rng.s);
  EXPECT_EQ(w.g.memories[0].size, -1);
}

TEST(Inhabitants, NobodyRefusesWithoutRebellionsAndTheGrudgeIsOptional) {
  World w = world(2, false);
  w.g.rebellions = game::Rebellions::off;
  holder(w).approval = 0;
  const std::uint32_t city = w.add_building(0, "city", 10, 6);
  w.g.memories = {grudge(1, 0, -1)};
  // Five calls with approval at 0 still make no refuser while rebellions are off.
  for (int i = 0; i < 5; ++i) {
    for (const std::uint32_t id :
         people::inhabitants(w.g, {.city = city, .origin = 1, .new_owner = 0, .tier = 2, .grudge = false})) {
      EXPECT_FALSE(w.g.u(id).refuser);
    }
  }
  EXPECT_EQ(w.g.memories[0].size, -1);
}

// A small match with people taken, released and assimilating, stepped with
// the people step every 10 ticks; its players and entities in saved form.
std::vector<std::uint8_t> run_people_match() {
  World w = world(3, true);
  // Every input is fixed: each player gets the same nation entry, the generator is seeded with 77,
  // and nations 0 and 1 are at war, so two runs start from the same state.
  for (auto& p : w.g.players) p.nation = &data::data::nations::NATION_LIST()[0];
  w.add_fog_grids();
  w.g.rng = data::util::rng::Rng(77);
  w.set_relation(0, 1, 1);
  const std::uint32_t city = w.add_building(0, "city", 4, 4);
  w.g.bm(city).tier = 2;
  w.add_building(1, "city", 20, 20);
  people::inhabitants(w.g, {.city = city, .origin = 1, .new_owner = 0, .tier = 2, .grudge = true});
  // Four citizens of player 1 become player 0's captives, alongside the ten inhabitants of the
  // tier-2 city.
  for (int i = 0; i < 4; ++i) people::take_captive(w.g, w.add_unit(1, "citizen", 8.5 + i, 14.5), 0);
  const std::uint32_t nearly = w.add_unit(2, "citizen", 12.5, 14.5);
  people::take_captive(w.g, nearly, 0);
  // At 1790, this person needs ten gains of 1 at peace to reach 1800. The people step runs 40
  // times over the 400 ticks, which leaves plenty of room.
  w.g.um(nearly).assimilation = 1790;
  for (int t = 0; t < 400; ++t) {
    if (t == 200) {
      // Three of nation 1's captives are sent home halfway through the run.
      EXPECT_EQ(people::release_some(w.g, 0, 1, 3), 3);
    }
    if (t % 10 == 0) people::people_periodic(w.g);
    w.g.step();
  }
  EXPECT_EQ(w.g.u(nearly).origin, -1) << "assimilated";
  EXPECT_EQ(w.g.players[0].subjects.size(), 1u) << "only nation 1's people are still held";
  // Order ids come from a process-wide counter: a capture numbers them
  // afresh, as a saved state does.
  const core::state::codec::Scope numbering(false);
  // The `numbering` scope stays alive until the function returns, so both encodings number orders
  // afresh.
  auto bytes = data::util::record::to_msgpack(w.g.players);
  const auto ents = data::util::record::to_msgpack(w.g.ents);
  bytes.insert(bytes.end(), ents.begin(), ents.end());
  return bytes;
}

TEST(People, AMatchWithCapturesReleasesAndAssimilationRepeats) {
  // The two runs must produce byte-identical players and entities, so the people stages may not
  // depend on anything outside the seeded state.
  EXPECT_EQ(run_people_match(), run_people_match());
}

}  // namespace

}  // namespace people_subjects_test
