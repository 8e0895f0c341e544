// The diplomat's turn: its bookkeeping of blows, allies, foes and meetings,
// and its peace and alliance initiatives.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/tests/diplomat_fixture.hpp"

namespace diplomacy_think_test {
namespace {

namespace dip = core::ai::diplomacy;
namespace game = core::sim::game;
using core::sim::commands::cmd::Diplo;
using core::sim::diplomacy::DiploAction;
using core::sim::opinion::MemoryKind;
using core::sim::player::AiLevel;
using data::util::rng::Rng;
using diplomat_fixture::Table;

// A time in ticks far beyond any tick these tests reach, so a timer set to it cannot come due
// during a test.
constexpr double LATER = 1e12;
// The expectations add ten times these fields to the tick. The peace rows convert war ages the
// same way, with 10000 - 10 * age, so the fields count seconds at ten ticks each.
const dip::DiplomacyParams MODERATE = dip::diplomacy_params(AiLevel::moderate);

// Every initiative put off, so that a test sees only what it turns on.
void put_off(dip::Diplomat& d) {
  // The chained assignment pushes all six initiative timers to LATER in one statement.
  d.next_peace = d.next_offer = d.next_pact = d.next_coalition = d.next_stall = d.next_meddle = LATER;
}

// A generator whose next draw lies below `p` (found among small seeds).
Rng next_below(double p) {
  // Tries seeds from 1 upward and stops at the first whose first draw falls below p. A diplomat
  // given the result then passes a probability check of p on its first draw.
  for (std::uint32_t seed = 1;; ++seed) {
    Rng probe(seed);
    // The probe has used up its draw, so a fresh generator with the same seed is returned to
    // replay that draw.
    if (probe.next() < p) return Rng(seed);
  }
}

// Keeps only the Diplo commands from the world's pending queue.
std::vector<Diplo> diplos(const Table& t) { return t.queued<Diplo>(); }

// Only slot 3 is still allied. Slot 1 has fallen back to the fixture's default peace and is
// shunned until tick + 10 * cooldown. Slot 2 is dead, so it is dropped without a shun. Neither
// former ally gets a truce.
TEST(DiplomacyThink, FormerAlliesAreShunnedWhileAlive) {
  Table t(4);
  put_off(t.d);
  t.g.tick = 1000;
  t.d.allies = {1, 2, 3};
  t.relate(0, 3, game::ALLIANCE);
  t.g.players[2].alive = false;
  t.d.think(t.g, t.hooks, false);
  const double until = 1000 + 10 * MODERATE.cooldown;
  EXPECT_EQ(t.d.rest.at(1), until);
  EXPECT_EQ(t.d.refused.at(1), until);
  EXPECT_FALSE(t.d.rest.contains(2));
  EXPECT_FALSE(t.d.rest.contains(3));
  EXPECT_EQ(t.d.allies, (dip::SlotSet{3}));
  EXPECT_TRUE(t.d.truces.empty());
}

// Slot 1 is now at peace and slot 2 is allied, so both get a truce, a rest and a refusal, all
// until 2000 + 10 * truce. Dead slot 3 is dropped, slot 4 is still at war and stays a foe, and
// slot 2 moves into allies.
TEST(DiplomacyThink, FormerFoesGetATruceWhateverReplacedTheWar) {
  Table t(5);
  put_off(t.d);
  t.g.tick = 2000;
  t.d.foes = {1, 2, 3, 4};
  t.relate(0, 2, game::ALLIANCE);
  t.relate(0, 4, game::WAR);
  t.g.players[3].alive = false;
  t.d.think(t.g, t.hooks, false);
  const double until = 2000 + 10 * MODERATE.truce;
  for (const std::int32_t p : {1, 2}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(t.d.truces.at(p), until);
    EXPECT_EQ(t.d.rest.at(p), until);
    EXPECT_EQ(t.d.refused.at(p), until);
  }
  EXPECT_FALSE(t.d.truces.contains(3));
  EXPECT_FALSE(t.d.truces.contains(4));
  EXPECT_EQ(t.d.foes, (dip::SlotSet{4}));
  EXPECT_EQ(t.d.allies, (dip::SlotSet{2}));
  EXPECT_EQ(t.d.promised, 0);
}

// Setting team 0 puts slot 1 on the diplomat's own team. Its alliance is not recorded, and when it
// later turns to peace no shun follows.
TEST(DiplomacyThink, TeammatesNeverCountAsAllies) {
  Table t(3);
  put_off(t.d);
  t.g.players[1].team = 0;
  t.relate(0, 1, game::ALLIANCE);
  t.d.think(t.g, t.hooks, false);
  EXPECT_TRUE(t.d.allies.empty());
  t.relate(0, 1, game::PEACE);
  t.d.think(t.g, t.hooks, false);
  EXPECT_TRUE(t.d.rest.empty());
}

// Kills plus losses give 3 blows, and last_blow takes the tick at which the count rose. At tick
// 400 the count is unchanged, so 300 stays.
TEST(DiplomacyThink, BlowsMarkTheLastFight) {
  Table t(2);
  put_off(t.d);
  t.g.tick = 300;
  t.g.players[0].stats.kills = 2;
  t.g.players[0].stats.losses = 1;
  t.d.think(t.g, t.hooks, false);
  EXPECT_EQ(t.d.blows, 3);
  EXPECT_EQ(t.d.last_blow, 300);
  t.g.tick = 400;
  t.d.think(t.g, t.hooks, false);
  EXPECT_EQ(t.d.last_blow, 300);
}

TEST(DiplomacyThink, MeetingsAreTakenInOnTheSlotsTurns) {
  struct Row {
    double tick;
    std::int32_t slot;
    bool takes;
  };
  // Each row gives a tick, the diplomat's slot, and whether a meeting recorded in the world is
  // taken in on that turn. Slot 0 takes at 50, 59 and 100 but not at 40. Slot 1 takes at 60 but
  // not at 50, and slot 6 takes at 110 but not at 120.
  const std::vector<Row> rows = {{40, 0, false}, {50, 0, true},  {59, 0, true},  {100, 0, true},
                                 {60, 1, true},  {50, 1, false}, {110, 6, true}, {120, 6, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tick);
    SCOPED_TRACE(r.slot);
    Table t(7);
    t.d = dip::Diplomat::create(t.g, r.slot, AiLevel::moderate);
    put_off(t.d);
    t.g.tick = r.tick;
    // The other party is slot 1 for slot 0's diplomat and slot 0 for every other slot.
    const std::int32_t other = r.slot == 0 ? 1 : 0;
    t.meet(r.slot, other);
    t.d.think(t.g, t.hooks, false);
    EXPECT_EQ(t.d.met.contains(other), r.takes);
    EXPECT_EQ(t.d.met_at.contains(other), r.takes);
    if (r.takes) {
      EXPECT_EQ(t.d.met_at.at(other), r.tick);
      EXPECT_EQ(t.d.met.size(), 1u);  // only the players met
    }
  }
}

TEST(DiplomacyThink, PeaceGoesToTheLongestWarThatQualifies) {
  struct Row {
    const char* name;
    double approval;
    double age;  // seconds of war
    bool overseas;
    bool fresh_blows;
    bool offers;
  };
  // Tick 10000 with the war begun at 10000 - 10 * age. At approval 30, a war of 130 s qualifies
  // and one of 110 s does not, even with fresh blows at home. At 65, a blow one second ago (9990)
  // blocks a 250 s war at home but not overseas. A calm 250 s war qualifies and a 230 s one does
  // not.
  const std::vector<Row> rows = {
      {"unrest: half the patience, fresh blows and no sea", 30, 130, false, true, true},
      {"unrest: still too short", 30, 110, false, true, false},
      {"fresh blows at home", 65, 250, false, true, false},
      {"fresh blows overseas", 65, 250, true, true, true},
      {"quiet at home", 65, 250, false, false, true},
      {"calm but too short", 65, 230, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t(3);
    put_off(t.d);
    t.d.next_peace = 0;
    t.g.tick = 10000;
    t.g.players[0].approval = r.approval;
    t.d.last_blow = r.fresh_blows ? 9990 : 0;
    t.relate(0, 1, game::WAR, 10000 - 10 * r.age);
    t.hooks.homes[1] = {.overseas = r.overseas, .distance = 20};
    t.d.think(t.g, t.hooks, false);
    const std::vector<Diplo> sent = diplos(t);
    // Whenever a candidate war existed, the next peace attempt lands 300 ticks on (10000 + 300),
    // whether or not an offer went out.
    EXPECT_EQ(t.d.next_peace, 10300);  // candidates existed
    if (r.offers) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].to, 1);
      EXPECT_EQ(sent[0].action, DiploAction::peace);
      // The enemy offered peace rests until 10000 + 10 * cooldown.
      EXPECT_EQ(t.d.rest.at(1), 10000 + 10 * MODERATE.cooldown);
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
}

TEST(DiplomacyThink, PeacePicksTheOldestWarAndWaitsOnlyWithCandidates) {
  Table t(4);
  put_off(t.d);
  t.d.next_peace = 0;
  t.g.tick = 10000;
  t.relate(0, 1, game::WAR, 5000);
  t.relate(0, 2, game::WAR, 1000);
  t.relate(0, 3, game::WAR, 1000);
  t.d.think(t.g, t.hooks, false);
  ASSERT_EQ(diplos(t).size(), 1u);
  // Wars with 2 and 3 both began at 1000, before 1 at 5000. The tie goes to the lower slot.
  EXPECT_EQ(diplos(t)[0].to, 2);  // the first of the two oldest

  // No candidate: every enemy rests or has an offer pending; the timer stays.
  Table u(3);
  put_off(u.d);
  u.d.next_peace = 5;
  u.g.tick = 10000;
  u.relate(0, 1, game::WAR);
  u.d.rest[1] = 20000;
  u.relate(0, 2, game::WAR);
  // A peace proposal from slot 2 to the diplomat is still open, so 2 is no candidate either.
  u.g.proposals.push_back({.from = 2, .to = 0, .kind = core::sim::diplomacy::ProposalKind::peace});
  u.d.think(u.g, u.hooks, false);
  EXPECT_EQ(u.d.next_peace, 5);
  EXPECT_TRUE(diplos(u).empty());

  // An attack under way holds the initiative back.
  Table v(2);
  put_off(v.d);
  v.d.next_peace = 0;
  v.g.tick = 10000;
  v.relate(0, 1, game::WAR);
  // The third argument set to true stands for an attack under way. The timer stays at 0 and
  // nothing is sent.
  v.d.think(v.g, v.hooks, true);
  EXPECT_EQ(v.d.next_peace, 0);
  EXPECT_TRUE(diplos(v).empty());
}

// Slot 0 knows 1 and 2 well; everyone is at peace; the alliance gate opens.
Table courting(std::size_t players = 4) {
  // By default there are four nations. The offer timer is due, the first draw is below 0.05 so the
  // alliance check opens, and slots 1 and 2 are known since tick 0.
  Table t(players);
  put_off(t.d);
  t.d.next_offer = 0;
  t.g.tick = 10000;
  t.d.rng = next_below(0.05);
  t.know(1, 0);
  t.know(2, 0);
  return t;
}

TEST(DiplomacyThink, TheWarTargetIsCourtedOnlyWithASharedEnemy) {
  {
    Table t = courting();
    // Known since 9000, only 1000 ticks before the turn, so slot 2 is filtered out.
    t.know(2, 9000);  // too recent an acquaintance
    t.hooks.target = 1;
    t.d.think(t.g, t.hooks, false);
    EXPECT_TRUE(diplos(t).empty());
    EXPECT_EQ(t.d.next_offer, 10000 + 10 * MODERATE.offer_every);
  }
  Table t = courting();
  t.know(2, 9000);
  t.hooks.target = 1;
  // Slots 0 and 1 are both at war with 3, which gives the war target a shared enemy.
  t.relate(0, 3, game::WAR);
  t.relate(1, 3, game::WAR);
  t.d.think(t.g, t.hooks, false);
  ASSERT_EQ(diplos(t).size(), 1u);
  EXPECT_EQ(diplos(t)[0].to, 1);
  EXPECT_EQ(diplos(t)[0].action, DiploAction::alliance);
  EXPECT_EQ(t.d.rest.at(1), 10000 + 10 * MODERATE.cooldown);
  EXPECT_FALSE(t.g.ai_hush.contains(1));  // a computer player
}

TEST(DiplomacyThink, AHumanOfferedAnAllianceIsHushed) {
  Table t = courting(3);
  t.know(2, 9000);
  // Resetting ai makes slot 1 a human. After the offer, it is hushed until 10000 + 1800.
  t.g.players[1].ai.reset();
  t.d.think(t.g, t.hooks, false);
  ASSERT_EQ(diplos(t).size(), 1u);
  EXPECT_EQ(t.g.ai_hush.at(1), 10000 + 1800);
}

TEST(DiplomacyThink, AllianceTimers) {
  // At the cap: wait a full round.
  Table t = courting(3);
  // With three nations the moderate cap is one alliance, so this single ally fills it.
  t.relate(0, 1, game::ALLIANCE);
  t.d.think(t.g, t.hooks, false);
  EXPECT_EQ(t.d.allies.size(), 1u);
  EXPECT_EQ(t.d.next_offer, 10000 + 10 * MODERATE.offer_every);
  EXPECT_TRUE(diplos(t).empty());
  // No candidate: try again in 10 seconds.
  Table u = courting(3);
  // Clearing met leaves no known player. The retry is set 100 ticks on, at 10100.
  u.d.met.clear();
  u.d.think(u.g, u.hooks, false);
  EXPECT_EQ(u.d.next_offer, 10100);
  // An own alliance proposal still open: nothing moves.
  Table v = courting(3);
  v.g.proposals.push_back({.from = 0, .to = 2, .kind = core::sim::diplomacy::ProposalKind::alliance});
  v.d.think(v.g, v.hooks, false);
  EXPECT_EQ(v.d.next_offer, 0);
}

TEST(DiplomacyThink, DrawsOncePerGateAndOncePerSuitor) {
  struct Row {
    const char* name;
    bool gate_open;
    int suitors;  // standings that pass the filters
  };
  // The rng advances once for the alliance check and then once per suitor that passes the filters.
  // The closed row expects one draw and the open row expects three, for slots 1 and 2. Slot 3 is
  // too disliked and slot 4 is unknown.
  const std::vector<Row> rows = {{"closed gate", false, 0}, {"open gate", true, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t = courting(5);
    t.know(3, 0);
    t.remember(0, 3, MemoryKind::war, -80);  // too disliked to court
    if (!r.gate_open) {
      for (std::uint32_t seed = 1;; ++seed) {
        Rng probe(seed);
        // A first draw above 0.99 keeps the 0.05 check shut.
        if (probe.next() > 0.99) {
          t.d.rng = Rng(seed);
          break;
        }
      }
    }
    Rng expected = t.d.rng;
    t.d.think(t.g, t.hooks, false);
    // The copy is advanced by the expected number of draws and must then equal the diplomat's
    // generator state.
    for (int i = 0; i < 1 + r.suitors; ++i) expected.next();
    EXPECT_EQ(t.d.rng, expected);
    EXPECT_EQ(diplos(t).size(), r.gate_open ? 1u : 0u);
  }
}

}  // namespace
}  // namespace diplomacy_think_test
