// The diplomat's trade pact offers, coalition wars and deadlock breaking.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/tests/diplomat_fixture.hpp"

namespace diplomacy_pacts_test {
namespace {

namespace dip = core::ai::diplomacy;
namespace game = core::sim::game;
using core::sim::commands::cmd::Deal;
using core::sim::commands::cmd::Diplo;
using core::sim::diplomacy::DiploAction;
using core::sim::diplomacy::ProposalKind;
using core::sim::opinion::MemoryKind;
using data::data::types::Res;
using diplomat_fixture::Table;

// Feeds the endless-distance row of BreakWith; such an ally can still be chosen.
constexpr double INF = std::numeric_limits<double>::infinity();
// The expected ticks below are built from this level's fields times ten: a resting partner is held
// until tick plus ten times `cooldown`, and a deadlock needs ten times `deadlock` ticks without
// change.
const dip::DiplomacyParams MODERATE = dip::diplomacy_params(core::sim::player::AiLevel::moderate);

// Slot 0 has food to spare and lacks timber, knows everyone, and can trade
// with every nation; now is tick 10000.
Table pacting(std::size_t players = 4) {
  // Food is resource index 0 and timber index 1, so slot 0 holds 5000 food against 50 timber.
  // Every other slot is met and in `traders`, so each of them can take a pact.
  Table t(players);
  t.g.tick = 10000;
  t.g.prices = {100, 100, 100, 100, 100, 100};
  t.g.players[0].res = {5000, 50, 500, 500, 500, 500};
  for (std::int32_t p = 1; p < static_cast<std::int32_t>(players); ++p) {
    t.meet(0, p);
    t.hooks.traders.insert(p);
  }
  return t;
}

// Each row sets up the existing pacts and the partners the markets reach. `want` is the expected
// partner, or -1 when no offer should go out. A pact binds slot 0 whichever side of it slot 0 is
// on. A pact between two other slots binds neither of them as far as slot 0 is concerned.
TEST(DiplomacyPacts, APactGoesToTheFirstFreePartner) {
  struct Row {
    const char* name;
    std::vector<core::sim::pacts::Pact> pacts;
    std::set<std::int32_t> traders;
    std::int32_t want;
  };
  const std::vector<Row> rows = {
      {"the first", {}, {1, 2, 3}, 1},
      {"bound already, either way round", {{.a = 1, .b = 0}, {.a = 0, .b = 2}}, {1, 2, 3}, 3},
      {"another's pact binds nobody here", {{.a = 1, .b = 2}}, {1, 2, 3}, 1},
      {"only a partner the markets reach", {}, {3}, 3},
      {"nobody", {}, {}, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t = pacting();
    t.g.pacts = r.pacts;
    t.hooks.traders = r.traders;
    t.d.seek_pact(t.g, t.hooks);
    // `next_pact` moves to tick 10000 + 900 on every row, even the "nobody" row where nothing is
    // sent, so a failed search still waits for the next period.
    EXPECT_EQ(t.d.next_pact, 10900);
    const auto sent = t.queued<Deal>();
    if (r.want < 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Deal{.to = r.want,
                             .kind = ProposalKind::pact,
                             .give = data::data::types::Cost::of(Res::food, 60),
                             .ask = data::data::types::Cost::of(Res::timber, 50),
                             .caravans = 3}));
    // Only the chosen partner rests. For moderate, the rest lasts until 10000 + 10 × cooldown.
    EXPECT_EQ(t.d.rest.at(r.want), 10000 + 10 * MODERATE.cooldown);
  }
}

// Each remaining partner is ruled out a different way. Slot 1 is at war with slot 0, slot 2 is
// unmet, and slot 3 is resting until 10001, one tick past now.
TEST(DiplomacyPacts, PartnersAtWarUnmetOrResting) {
  Table t = pacting();
  t.relate(0, 1, game::WAR);
  // `met` is a flat four-by-four matrix. Index 2 is row 0, column 2, and index 2*4 is row 2,
  // column 0, so clearing both makes the pair unmet both ways.
  t.g.met.at(2) = 0;  // 0 has not met 2
  t.g.met.at(2 * 4) = 0;
  t.d.rest[3] = 10001;
  t.d.seek_pact(t.g, t.hooks);
  EXPECT_TRUE(t.queued<Deal>().empty());
}

// With every stock at 500 there is nothing to give and nothing to ask. Slot 1 is still the only
// partner tried, and no other partner is tried after it. Nothing is sent and no rest is recorded,
// but `next_pact` still advances to 10900.
TEST(DiplomacyPacts, OnlyTheFirstPartnerIsTriedEvenWithoutTerms) {
  Table t = pacting();
  t.g.players[0].res = {500, 500, 500, 500, 500, 500};  // no surplus, no need
  t.d.seek_pact(t.g, t.hooks);
  EXPECT_TRUE(t.queued<Deal>().empty());
  EXPECT_EQ(t.d.next_pact, 10900);
  EXPECT_TRUE(t.d.rest.empty());
}

// Resetting `ai` makes slot 1 a human. The search then hushes AI messages to that human until
// 10000 + 1800.
TEST(DiplomacyPacts, AHumanPartnerIsHushed) {
  Table t = pacting();
  t.g.players[1].ai.reset();
  t.d.seek_pact(t.g, t.hooks);
  EXPECT_EQ(t.g.ai_hush.at(1), 11800);
}

// Slot 0 fears slot 2, has met it and is allied with slot 1, which is at war
// with slot 2.
Table fearing() {
  // A conqueror memory of -20 makes slot 2 feared enough. The "not feared enough" row shows that
  // -14 is not enough.
  Table t(4);
  t.g.tick = 10000;
  t.remember(0, 2, MemoryKind::conqueror, -20);
  t.meet(0, 2);
  t.relate(0, 1, game::ALLIANCE);
  t.relate(1, 2, game::WAR);
  return t;
}

// The war declaration goes to the feared slot 2, which slot 0's ally is already fighting. Slot 2
// also gets a rest, and `next_coalition` moves to tick + 200.
TEST(DiplomacyPacts, ACoalitionJoinsAnAllysWarOnAFearedNation) {
  Table t = fearing();
  t.d.seek_coalition(t.g, t.hooks);
  EXPECT_EQ(t.d.next_coalition, 10200);
  ASSERT_EQ(t.queued<Diplo>().size(), 1u);
  EXPECT_EQ(t.queued<Diplo>()[0], (Diplo{.to = 2, .action = DiploAction::war}));
  EXPECT_EQ(t.d.rest.at(2), 10000 + 10 * MODERATE.cooldown);
}

// Each row takes away exactly one condition of `fearing()`. After that, no war is sent, but
// `next_coalition` still advances to 10200.
TEST(DiplomacyPacts, NoCoalitionWar) {
  struct Row {
    const char* name;
    void (*set)(Table&);
  };
  const std::vector<Row> rows = {
      {"a running truce", [](Table& t) { t.d.truces[2] = 10001; }},
      {"an ally of the own team", [](Table& t) { t.g.players[1].team = 0; }},
      {"no ally at war with it", [](Table& t) { t.relate(1, 2, game::PEACE); }},
      {"not met", [](Table& t) { t.g.met.at(2) = 0; }},
      {"at war already", [](Table& t) { t.relate(0, 2, game::WAR); }},
      {"not feared enough", [](Table& t) { t.g.memories.back().size = -14; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t = fearing();
    r.set(t);
    t.d.seek_coalition(t.g, t.hooks);
    EXPECT_TRUE(t.queued<Diplo>().empty());
    EXPECT_EQ(t.d.next_coalition, 10200);
  }
}

// Slot 0 allied with everyone, nobody at war, nothing changed since tick 0.
Table stalled(std::size_t players = 3) {
  // Now is exactly ten times `deadlock` ticks after tick 0, when every relation was set. The "a
  // change too recent" row shows that a change at tick 1, one tick younger, holds the break back.
  Table t(players);
  t.g.tick = 10 * MODERATE.deadlock;
  for (std::int32_t a = 0; a < static_cast<std::int32_t>(players); ++a) {
    for (std::int32_t b = a + 1; b < static_cast<std::int32_t>(players); ++b) t.relate(a, b, game::ALLIANCE);
  }
  return t;
}

// Slot 1 is closest but overseas, so it is skipped while any ally lives at home. Between the home
// allies, slot 3 at distance 40 beats slot 2 at 90. The alliance is broken before war is declared,
// in that order, and no rest is recorded.
TEST(DiplomacyPacts, ADeadlockIsBrokenWithTheNearestAllyAtHome) {
  Table t = stalled(4);
  t.hooks.homes = {{1, {.overseas = true, .distance = 5}},
                   {2, {.overseas = false, .distance = 90}},
                   {3, {.overseas = false, .distance = 40}}};
  t.d.break_deadlock(t.g, t.hooks);
  EXPECT_EQ(t.d.next_stall, 10 * MODERATE.deadlock + 100);
  EXPECT_EQ(t.queued<Diplo>(), (std::vector<Diplo>{{.to = 3, .action = DiploAction::break_},
                                                   {.to = 3, .action = DiploAction::war}}));
  EXPECT_TRUE(t.d.rest.empty());
  // Only overseas allies: the nearest of them.
  Table u = stalled(3);
  u.hooks.homes = {{1, {.overseas = true, .distance = 50}}, {2, {.overseas = true, .distance = 5}}};
  u.d.break_deadlock(u.g, u.hooks);
  ASSERT_EQ(u.queued<Diplo>().size(), 2u);
  EXPECT_EQ(u.queued<Diplo>()[0].to, 2);
}

// Each row makes the stall end or leaves nobody worth breaking with. Even then, `next_stall` still
// moves to 100 ticks past now.
TEST(DiplomacyPacts, NoDeadlockToBreak) {
  struct Row {
    const char* name;
    void (*set)(Table&);
  };
  const std::vector<Row> rows = {
      {"a war between two others", [](Table& t) { t.relate(1, 2, game::WAR); }},
      {"an outsider at peace", [](Table& t) { t.relate(0, 3, game::PEACE); }},
      {"a change too recent", [](Table& t) { t.relate(1, 3, game::ALLIANCE, 1); }},
      {"only teammates left",
       [](Table& t) {
         for (auto& p : t.g.players) p.team = 0;
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t = stalled(4);
    r.set(t);
    t.d.break_deadlock(t.g, t.hooks);
    EXPECT_TRUE(t.queued<Diplo>().empty());
    EXPECT_EQ(t.d.next_stall, 10 * MODERATE.deadlock + 100);
  }
}

// Slot 2 is on slot 0's team, so its peace with others does not count as an outsider holding the
// deadlock. The break goes to slot 1.
TEST(DiplomacyPacts, TeammatesAreNoOutsidersOfADeadlock) {
  Table t = stalled(3);
  t.g.players[2].team = 0;
  t.relate(0, 2, game::PEACE);  // a teammate at peace does not hold the break back
  t.relate(1, 2, game::PEACE);
  t.d.break_deadlock(t.g, t.hooks);
  ASSERT_EQ(t.queued<Diplo>().size(), 2u);
  EXPECT_EQ(t.queued<Diplo>()[0].to, 1);
}

// `break_with` picks from standings with relation 2, the one `ally` sets. Teammates and slots at
// relation 0 are never chosen. Home allies win over overseas ones unless the home ally is beyond
// 100000: 90000 at home beats 5 overseas, while 100006 does not. At equal distance the older
// relation wins, and the first in order breaks a tie, so 2 beats 3. An infinite distance still
// qualifies; a NaN distance never does.
TEST(DiplomacyPacts, BreakWith) {
  const auto ally = [](std::int32_t p, double distance, bool overseas, double age) {
    return dip::Standing{
        .distance = distance, .relation_age = age, .player = p, .relation = 2, .overseas = overseas};
  };
  dip::Standing mate = ally(7, 1, false, 0);
  mate.teammate = true;
  dip::Standing at_peace = ally(8, 1, false, 0);
  at_peace.relation = 0;
  struct Row {
    const char* name;
    std::vector<dip::Standing> standings;
    std::int32_t want;
  };
  const std::vector<Row> rows = {
      {"nobody", {}, -1},
      {"no ally", {mate, at_peace}, -1},
      {"the nearest", {ally(1, 30, false, 0), ally(2, 20, false, 0)}, 2},
      {"home before overseas", {ally(1, 5, true, 0), ally(2, 90000, false, 0)}, 2},
      {"overseas beyond 100000", {ally(1, 5, true, 0), ally(2, 100006, false, 0)}, 1},
      {"the older of equals", {ally(1, 20, false, 10), ally(2, 20, false, 30), ally(3, 20, false, 30)}, 2},
      {"an endless distance still counts", {ally(1, INF, true, 0)}, 1},
      {"a NaN distance never", {ally(1, std::numeric_limits<double>::quiet_NaN(), false, 0)}, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(dip::break_with(r.standings), r.want);
  }
}

}  // namespace
}  // namespace diplomacy_pacts_test
