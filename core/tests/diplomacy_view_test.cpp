// The diplomat's view of the other players: whom it deals with, the standing
// of each, whom it leaves alone, its alliance cap, the crowding of
// alliances, its fears, its reasons to decline, its enemies' strength and
// the weakness of a nation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/tests/diplomat_fixture.hpp"

namespace diplomacy_view_test {
namespace {

namespace dip = core::ai::diplomacy;
namespace game = core::sim::game;
using core::sim::diplomacy::DeclineWhy;
using core::sim::opinion::MemoryKind;
using core::sim::player::AiLevel;
using diplomat_fixture::Table;

// NaN serves both as an input and, in expected values, as a marker that NaN is the result.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Slot 0 is left out as the diplomat itself, 2 because it is dead, and 3 because its movement flag
// is set. Both overloads must give the same slots.
TEST(DiplomacyView, OthersLeaveOutSelfTheDeadAndRisings) {
  Table t(5);
  t.g.players[2].alive = false;
  t.g.players[3].movement = true;
  EXPECT_EQ(t.d.others(t.g), (dip::Slots{1, 4}));
  EXPECT_EQ(t.d.others(t.g.players), t.d.others(t.g));
}

TEST(DiplomacyView, Crowd) {
  struct Row {
    const char* name;
    std::size_t players;
    std::function<void(Table&)> set;
    double want;
  };
  // One cross-team allied pair among three living nations gives 2/3. A same-team pair or a dead
  // partner gives 0, and nobody alive gives NaN.
  const std::vector<Row> rows = {
      {"two at war", 2, [](Table& t) { t.relate(0, 1, game::WAR); }, 0},
      {"one allied pair of two teams and a third", 3, [](Table& t) { t.relate(0, 1, game::ALLIANCE); },
       2.0 / 3},
      {"an allied pair of one team does not count", 3,
       [](Table& t) {
         t.g.players[1].team = 0;
         t.relate(0, 1, game::ALLIANCE);
       },
       0},
      {"the dead do not count", 3,
       [](Table& t) {
         t.relate(0, 1, game::ALLIANCE);
         t.g.players[1].alive = false;
       },
       0},
      {"nobody alive", 2,
       [](Table& t) {
         for (auto& p : t.g.players) p.alive = false;
       },
       NaN},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t(r.players);
    r.set(t);
    const double got = dip::Diplomat::crowd(t.g);
    // NaN never equals itself, so a NaN expectation is checked with isnan.
    if (std::isnan(r.want)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_DOUBLE_EQ(got, r.want);
    }
  }
}

TEST(DiplomacyView, CapGrowsWithRivalsUpToTheLevelsBound) {
  struct Row {
    std::size_t players;
    AiLevel level;
    bool one_team;
    double want;
  };
  // Rivals are the other nations on other teams. Five rivals at moderate give a cap of 1, six give
  // 2 at easy and hard but 1 at expert, and nineteen at moderate give 2.
  const std::vector<Row> rows = {
      {1, AiLevel::moderate, false, 1},  // no rival at all
      {4, AiLevel::moderate, true, 1},   // three teammates, no rival
      {6, AiLevel::moderate, false, 1},  // 5 rivals
      {7, AiLevel::easy, false, 2},      // 6 rivals
      {7, AiLevel::hard, false, 2},     {7, AiLevel::expert, false, 1}, {20, AiLevel::moderate, false, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.players);
    Table t(r.players, r.level);
    if (r.one_team) {
      for (auto& p : t.g.players) p.team = 0;
    }
    EXPECT_EQ(t.d.cap(t.g.players), r.want);
  }
}

// Each shun lasts until 1000 + 10 * 60 = 1600. An existing later time (rest[1] at 5000) is kept,
// and an earlier one (refused[2] at 1) is raised.
TEST(DiplomacyView, ShunKeepsTheLongerTimes) {
  Table t(3);
  t.d.rest[1] = 5000;
  t.d.refused[2] = 1;
  t.d.shun(1, 1000, 60);  // until 1600
  EXPECT_EQ(t.d.rest.at(1), 5000);
  EXPECT_EQ(t.d.refused.at(1), 1600);
  t.d.shun(2, 1000, 60);
  EXPECT_EQ(t.d.refused.at(2), 1600);
  EXPECT_EQ(t.d.rest.at(2), 1600);
  // An existing entry keeps its place, a new one comes last.
  EXPECT_EQ(t.d.refused.begin()->first, 2);
  // A NaN tick overwrites even the later 5000 already in rest.
  t.d.shun(1, NaN, 60);
  EXPECT_TRUE(std::isnan(t.d.rest.at(1)));
}

TEST(DiplomacyView, StandingOfAnotherPlayer) {
  Table t(4);
  t.g.tick = 700;
  t.hooks.homes[1] = {.overseas = true, .distance = 33};
  t.g.players[1].ai.reset();  // a human
  // Peace since 100 at tick 700 gives a relation age of (700 - 100) / 10 = 60.
  t.relate(0, 1, game::PEACE, 100);
  t.relate(0, 2, game::WAR);
  t.relate(1, 2, game::WAR);
  t.relate(1, 3, game::ALLIANCE);
  t.know(1, 50);
  // Refused until 701, one tick past 700, so slot 1 still counts as refusing.
  t.d.refused[1] = 701;
  t.remember(0, 1, MemoryKind::gift, 12);
  const dip::Standing s = t.d.standing(t.g, t.hooks, 1);
  EXPECT_EQ(s.player, 1);
  EXPECT_EQ(s.distance, 33);
  EXPECT_TRUE(s.overseas);
  EXPECT_EQ(s.relation, game::PEACE);
  EXPECT_EQ(s.relation_age, 60);
  EXPECT_TRUE(s.human);
  EXPECT_FALSE(s.teammate);
  EXPECT_TRUE(s.met);
  EXPECT_TRUE(s.shared_enemy);
  EXPECT_FALSE(s.resting);
  EXPECT_TRUE(s.refusing);
  EXPECT_FALSE(s.unites_all);
  EXPECT_EQ(s.bloc, 3);  // 0, 1 and 1's ally 3
  // Soldiers come from the hooks, whose default army is 0.
  EXPECT_EQ(s.soldiers, 0);
  EXPECT_EQ(s.opinion, t.d.opinion(t.g, 1));
  EXPECT_EQ(s.opinion, core::sim::opinion::opinion_of(t.g, 0, 1));
  EXPECT_FALSE(s.shared_fear);
}

TEST(DiplomacyView, StandingOfItsOwnSlot) {
  Table t(3);
  t.relate(0, 2, game::ALLIANCE);
  const dip::Standing s = t.d.standing(t.g, t.hooks, 0);
  // Against its own slot, the relation reads 0 and the slot counts as a teammate.
  EXPECT_EQ(s.relation, 0);
  EXPECT_TRUE(s.teammate);
  EXPECT_EQ(s.bloc, 2);  // itself and its ally
}

TEST(DiplomacyView, UnitesAllChecksEveryOtherPair) {
  {
    Table t(2);
    // With only two nations, no other pair exists to check, so unites_all holds.
    EXPECT_TRUE(t.d.standing(t.g, t.hooks, 1).unites_all);
  }
  Table t(3);
  t.relate(0, 2, game::ALLIANCE);
  EXPECT_FALSE(t.d.standing(t.g, t.hooks, 1).unites_all);  // 1 and 2 at peace
  t.relate(1, 2, game::ALLIANCE);
  EXPECT_TRUE(t.d.standing(t.g, t.hooks, 1).unites_all);
  // A relation written one way only breaks the pair.
  t.g.relations.at(2 * 3 + 1) = game::PEACE;
  EXPECT_FALSE(t.d.standing(t.g, t.hooks, 1).unites_all);
}

TEST(DiplomacyView, SharedFearAndTheFeared) {
  // Slot 0 remembers 2 as a conqueror at -20 and 3 at -10. Only 2 is feared, and slot 1's own -16
  // memory of 2 makes the fear shared.
  Table t(4);
  t.remember(0, 2, MemoryKind::conqueror, -20);
  t.remember(0, 3, MemoryKind::conqueror, -10);
  t.remember(1, 2, MemoryKind::conqueror, -16);
  EXPECT_EQ(t.d.feared(t.g), (dip::Slots{2}));
  EXPECT_TRUE(t.d.standing(t.g, t.hooks, 1).shared_fear);
  // The feared nation itself shares no fear of itself.
  EXPECT_FALSE(t.d.standing(t.g, t.hooks, 2).shared_fear);
  // A teammate is never feared.
  t.g.players[2].team = 0;
  EXPECT_TRUE(t.d.feared(t.g).empty());
}

// A hush (200, later than tick 100) makes a human rest only when the third argument is true. It
// does nothing for computer slot 2.
TEST(DiplomacyView, RestingAsksAboutHushOnlyForHumans) {
  Table t(3);
  t.g.tick = 100;
  t.g.players[1].ai.reset();
  t.g.ai_hush[1] = 200;
  t.g.ai_hush[2] = 200;
  EXPECT_FALSE(t.d.resting(t.g, 1, false));
  EXPECT_TRUE(t.d.resting(t.g, 1, true));
  EXPECT_FALSE(t.d.resting(t.g, 2, true));

  // A rest must run past the tick: 101 counts, while 100 at tick 100 does not.
  t.d.rest[2] = 101;
  EXPECT_TRUE(t.d.resting(t.g, 2, false));
  t.d.rest[2] = 100;
  EXPECT_FALSE(t.d.resting(t.g, 2, false));

  // An open proposal from 2 to the diplomat counts, of any kind, including trade. So does a Deal
  // the diplomat's own slot queued for 2.
  t.g.proposals.push_back({.from = 2, .to = 0, .kind = core::sim::diplomacy::ProposalKind::trade});
  EXPECT_TRUE(t.d.resting(t.g, 2, false));
  t.g.proposals.clear();
  t.g.issue(0, core::sim::commands::cmd::Deal{.to = 2});
  EXPECT_TRUE(t.d.resting(t.g, 2, false));
  t.g.pending_commands.clear();
  t.g.issue(1, core::sim::commands::cmd::Deal{.to = 2});  // another nation's command
  EXPECT_FALSE(t.d.resting(t.g, 2, false));
}

TEST(DiplomacyView, WhyLooksAtTheStrongestGrievance) {
  struct Row {
    const char* name;
    std::vector<std::pair<MemoryKind, double>> memories;
    DeclineWhy want;
  };
  // The rows read memories held by slot 1 about slot 0. Betrayal and oathbreaker give distrust,
  // and a conqueror gives fear even beside larger goodwill. A stronger war memory, a grievance
  // outside the five largest, one of size 0.5, or none at all falls back to grudge.
  const std::vector<Row> rows = {
      {"no memory", {}, DeclineWhy::grudge},
      {"only goodwill", {{MemoryKind::gift, 30}, {MemoryKind::peace, 10}}, DeclineWhy::grudge},
      {"a betrayal above a conqueror",
       {{MemoryKind::conqueror, -20}, {MemoryKind::betrayal, -40}},
       DeclineWhy::distrust},
      {"an oathbreaker", {{MemoryKind::oathbreaker, -5}}, DeclineWhy::distrust},
      {"a conqueror above goodwill",
       {{MemoryKind::gift, 60}, {MemoryKind::conqueror, -30}},
       DeclineWhy::fear},
      {"a war memory", {{MemoryKind::war, -30}, {MemoryKind::conqueror, -20}}, DeclineWhy::grudge},
      {"a grievance below the five strongest reasons",
       {{MemoryKind::gift, 60},
        {MemoryKind::gift, 50},
        {MemoryKind::gift, 40},
        {MemoryKind::gift, 30},
        {MemoryKind::gift, 20},
        {MemoryKind::conqueror, -10}},
       DeclineWhy::grudge},
      {"too faint to count", {{MemoryKind::conqueror, -0.5}}, DeclineWhy::grudge},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t(2);
    for (const auto& [kind, size] : r.memories) t.remember(1, 0, kind, size);
    EXPECT_EQ(dip::Diplomat::why(1, t.g, 0), r.want);
  }
}

TEST(DiplomacyView, FoesArmyIsTheLargestEnemyArmy) {
  Table t(4);
  // With no enemy the result is 0. Slot 3's army of 50 is ignored because 3 is not at war with the
  // diplomat.
  EXPECT_EQ(t.d.foes_army(t.g, t.hooks), 0);
  t.hooks.armies = {{1, 12}, {2, 30}, {3, 50}};
  t.relate(0, 1, game::WAR);
  t.relate(0, 2, game::WAR);
  EXPECT_EQ(t.d.foes_army(t.g, t.hooks), 30);
  // A NaN army for one enemy makes the whole result NaN.
  t.hooks.armies[1] = NaN;
  EXPECT_TRUE(std::isnan(t.d.foes_army(t.g, t.hooks)));
}

TEST(DiplomacyView, WeakBreakaway) {
  Table t(3);
  // Two cities at (4, 4) and (12, 4).
  for (int i = 0; i < 2; ++i) t.w.add_building(1, "city", 4 + 8.0 * i, 4);
  t.g.players[1].pop = 1000;
  EXPECT_TRUE(dip::Diplomat::weak_breakaway(1, t.g));  // two cities, whatever the population
  t.w.add_building(1, "city", 20, 4);
  EXPECT_FALSE(dip::Diplomat::weak_breakaway(1, t.g));  // three cities, no enemy
  t.relate(1, 2, game::WAR);
  // With its own population at 1000, an enemy of 2001 makes slot 1 a weak breakaway, while one of
  // exactly 2000 does not.
  t.g.players[2].pop = 2001;
  EXPECT_TRUE(dip::Diplomat::weak_breakaway(1, t.g));
  t.g.players[2].pop = 2000;
  EXPECT_FALSE(dip::Diplomat::weak_breakaway(1, t.g));
  // Slot 2 at 2000 stays the comparison, since a NaN enemy population does not replace it.
  t.g.players[0].pop = NaN;  // a NaN population never counts as the strongest
  t.relate(1, 0, game::WAR);
  EXPECT_FALSE(dip::Diplomat::weak_breakaway(1, t.g));
}

TEST(DiplomacyView, TruceIsZeroWithoutOne) {
  Table t(3);
  // A stored truce returns its time, and a slot without one returns 0.
  t.d.truces[2] = 900;
  EXPECT_EQ(t.d.truce(2), 900);
  EXPECT_EQ(t.d.truce(1), 0);
}

}  // namespace
}  // namespace diplomacy_view_test
