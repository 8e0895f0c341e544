// The diplomat's meddling (wars over grievances, whose rebels to arm), its
// ransoms for its people held captive and the union initiative of a weak
// breakaway nation, and when its turn runs them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/tests/diplomat_fixture.hpp"

namespace diplomacy_meddling_test {
namespace {

namespace dip = core::ai::diplomacy;
namespace game = core::sim::game;
using core::sim::commands::cmd::Deal;
using core::sim::commands::cmd::Diplo;
using core::sim::commands::cmd::Meddle;
using core::sim::diplomacy::DiploAction;
using core::sim::diplomacy::ProposalKind;
using core::sim::meddling::MeddleAction;
using data::data::types::Res;
using data::util::rng::Rng;
using diplomat_fixture::Table;

// A generator whose draws after the first `skip` start with one below `p`.
Rng draw_below(int skip, double p) {
  // Tries seeds from 1 upward and replays each from its start, so the generator returned repeats
  // the skipped draws before the wanted one; the function returns only once such a seed turns up.
  for (std::uint32_t seed = 1;; ++seed) {
    Rng probe(seed);
    for (int i = 0; i < skip; ++i) probe.next();
    if (probe.next() < p) return Rng(seed);
  }
}

// Slot 0 holds a grievance against slot 1 until tick 20000, resents it
// (opinion -60), and is no weaker; its second draw goes to war.
Table aggrieved() {
  Table t(3);
  t.g.tick = 10000;
  // The grievance lasts until tick 20000, well past now.
  t.g.players[0].casus_belli[1] = 20000;
  t.opinion_to(0, 1, -60);
  // The first draw is spent on the next meddling time, so the second one decides the war.
  t.d.rng = draw_below(1, 0.3);
  return t;
}

TEST(DiplomacyMeddling, AGrievanceLeadsToWar) {
  Table t = aggrieved();
  Rng expected = t.d.rng;
  // u is the draw that sets the next meddling time; the draw after it is the war chance.
  const double u = expected.next();
  expected.next();
  t.d.meddle(t.g, t.hooks);
  // The interval is 60 to 119 seconds in ticks. For example, u = 0.5 gives 10000 + (30 + 60) x 10
  // = 10900.
  EXPECT_EQ(t.d.next_meddle, 10000 + (std::floor(60 * u) + 60) * 10);
  EXPECT_EQ(t.queued<Diplo>(), (std::vector<Diplo>{{.to = 1, .action = DiploAction::war}}));
  EXPECT_EQ(t.d.rng, expected);
  // Going to war over the grievance does not pick a rebel target.
  EXPECT_EQ(t.d.arms_target, -1);
}

TEST(DiplomacyMeddling, GrievancesThatNeverLeadToWar) {
  struct Row {
    const char* name;
    void (*set)(Table&);
  };
  const std::vector<Row> rows = {
      {"expired", [](Table& t) { t.g.players[0].casus_belli[1] = 10000; }},
      {"under truce", [](Table& t) { t.d.truces[1] = 10001; }},
      {"at war already", [](Table& t) { t.relate(0, 1, game::WAR); }},
      {"allied", [](Table& t) { t.relate(0, 1, game::ALLIANCE); }},
      {"not resented enough", [](Table& t) { t.g.memories.back().size += 21; }},
      {"against a stronger nation",
       [](Table& t) {
         // Slot 1's army of 6 beats slot 0's army of 5.
         t.hooks.armies = {{0, 5}, {1, 6}};
       }},
      {"against a dead nation", [](Table& t) { t.g.players[1].alive = false; }},
      {"against itself",
       [](Table& t) {
         // Only a grievance against itself is left.
         t.g.players[0].casus_belli.clear();
         t.g.players[0].casus_belli[0] = 20000;
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t = aggrieved();
    // Each row changes one condition of aggrieved(), so every other condition for war still holds.
    r.set(t);
    Rng expected = t.d.rng;
    expected.next();  // the next meddling time only
    t.d.meddle(t.g, t.hooks);
    EXPECT_TRUE(t.queued<Diplo>().empty());
    // Only the timing draw was taken: when a condition fails, the war chance is never drawn.
    EXPECT_EQ(t.d.rng, expected);
  }
}

TEST(DiplomacyMeddling, AnHonourableTemperStillGoesToWarOverAGrievance) {
  Table t = aggrieved();
  // Full honour and no ruthlessness do not hold back a war that has a grievance behind it.
  t.g.players[0].temper = {.ruthless = 0, .honour = 1, .ambition = 0, .ideology = 0.5};
  t.d.meddle(t.g, t.hooks);
  EXPECT_EQ(t.queued<Diplo>().size(), 1u);
}

// Slot 0 detests slot 1 (opinion -60) and has met it; slot 2 is liked.
Table scheming() {
  Table t(3);
  t.g.tick = 10000;
  t.meet(0, 1);
  t.meet(0, 2);
  // Only slot 1 is disliked, so it is the only possible target.
  t.opinion_to(0, 1, -60);
  // A ruthless, ambitious temper with little honour, so that the diplomat looks for rebels to arm.
  t.g.players[0].temper = {.ruthless = 0.8, .honour = 0.1, .ambition = 0.8, .ideology = 0.5};
  return t;
}

TEST(DiplomacyMeddling, WhoseRebelsToArm) {
  struct Row {
    const char* name;
    void (*set)(Table&);
    std::int32_t want;
  };
  const std::vector<Row> rows = {
      {"content people", [](Table&) {}, -1},
      {"unrest", [](Table& t) { t.g.players[1].approval = 34; }, 1},
      {"a rising against it", [](Table& t) { t.g.movements.push_back({.slot = 2, .parent = 1}); }, 1},
      {"a finished rising",
       [](Table& t) {
         // A movement that is already done no longer counts as a rising against slot 1.
         t.g.movements.push_back(
             {.slot = 2, .parent = 1, .stage = core::sim::rebellion::MovementStage::done});
       },
       -1},
      {"an honourable temper looks for no target",
       [](Table& t) {
         // Half honour with less ruthlessness is enough to stop the search, even with slot 1's
         // approval at 10.
         t.g.players[1].approval = 10;
         t.g.players[0].temper = {.ruthless = 0.3, .honour = 0.5, .ambition = 0.5, .ideology = 0.5};
       },
       -1},
      {"not met",
       [](Table& t) {
         t.g.players[1].approval = 10;
         // Clears slot 0's meeting record for slot 1, even though approval 10 would qualify it.
         t.g.met.at(1) = 0;
       },
       -1},
      {"an ally is no target",
       [](Table& t) {
         t.g.players[1].approval = 10;
         // Approval 10 would qualify slot 1, so the alliance alone rules it out.
         t.relate(0, 1, game::ALLIANCE);
       },
       -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t = scheming();
    // Set to 2 beforehand so each row shows the target rewritten, either to 1 or cleared to -1.
    t.d.arms_target = 2;
    r.set(t);
    t.d.meddle(t.g, t.hooks);
    EXPECT_EQ(t.d.arms_target, r.want);
  }
}

TEST(DiplomacyMeddling, MeddlingWaitsForItsSwitchAndItsTime) {
  for (const auto rebellions : {game::Rebellions::off, game::Rebellions::on}) {
    Table t = aggrieved();
    t.g.rebellions = rebellions;
    // Pushing every other timer far off leaves meddling as the only task this turn.
    t.d.next_offer = t.d.next_pact = t.d.next_peace = t.d.next_coalition = t.d.next_stall = 1e12;
    t.d.next_meddle = 10000;
    t.d.think(t.g, t.hooks, false);
    // With rebellions off, meddling is skipped and its timer is not even advanced.
    EXPECT_EQ(t.d.next_meddle == 10000, rebellions == game::Rebellions::off);
    EXPECT_EQ(t.queued<Diplo>().size(), rebellions == game::Rebellions::off ? 0u : 1u);
  }
}

// Slot 1 holds `n` of slot 0's people; slot 0 has met it, holds 1000
// wealth and keeps 100 back; tactics on.
Table captors(int n) {
  game::GameSettings s;
  s.tactics = true;
  // Tactics on, as ransoms and union initiatives run only with it (see the turns case below).
  Table t(3, core::sim::player::AiLevel::moderate, s);
  t.g.tick = 10000;
  t.d.met.insert(1);
  t.g.players[0].res[4] = 1000;
  for (int i = 0; i < n; ++i) {
    // One captive per tile along a row, all held by slot 1.
    const std::uint32_t id = t.w.add_unit(1, "citizen", 10.5 + i, 10.5);
    // A nonzero captured_at marks the unit as a captive, and origin names whose people it is; both
    // are checked when captives are counted.
    t.g.um(id).captured_at = 50;
    t.g.um(id).origin = 0;
  }
  return t;
}

Deal ransom(ProposalKind kind, std::optional<double> wealth, double n) {
  // Sent to slot 1, the captor.
  Deal d{.to = 1, .kind = kind};
  if (wealth) d.give = data::data::types::Cost::of(Res::wealth, *wealth);
  // None given, n of the own people asked back.
  d.people = std::make_pair(0.0, n);
  return d;
}

TEST(DiplomacyMeddling, Ransoms) {
  struct Row {
    const char* name;
    int captives;
    void (*set)(Table&);
    std::vector<Deal> want;
    bool waits;  // the 180 seconds run
  };
  const std::vector<Row> rows = {
      // 5 x 80 = 400, affordable (900 spare, at least 200).
      {"at peace", 5, [](Table&) {}, {ransom(ProposalKind::trade, 400, 5)}, true},
      {"too few captives", 4, [](Table&) {}, {}, false},
      {"few captives of a nation that misses them",
       2,
       [](Table& t) { t.g.players[0].captivity = 135; },  // level 5 (4.5 rounded up), price x 1.2
       {ransom(ProposalKind::trade, 190, 2)},
       true},
      {"a stranger", 5, [](Table& t) { t.d.met.clear(); }, {}, false},
      {"asked lately", 5, [](Table& t) { t.d.ransom_at[1] = 10001; }, {}, false},
      {"too poor, at peace", 5, [](Table& t) { t.g.players[0].res[4] = 250; }, {}, true},
      {"too poor at war with the stronger",
       5,
       [](Table& t) {
         t.g.players[0].res[4] = 250;
         t.relate(0, 1, game::WAR);
         // 13 against 10 counts as stronger: too poor to pay, slot 0 offers peace for its people
         // instead.
         t.hooks.armies = {{0, 10}, {1, 13}};
       },
       {ransom(ProposalKind::peace, std::nullopt, 5)},
       true},
      {"too poor at war with the weaker",
       5,
       [](Table& t) {
         t.g.players[0].res[4] = 250;
         t.relate(0, 1, game::WAR);
         // 12 against 10 is not stronger, and too poor to pay, slot 0 offers nothing, though the
         // wait still starts.
         t.hooks.armies = {{0, 10}, {1, 12}};
       },
       {},
       true},
      {"paying at war with the stronger",
       5,
       [](Table& t) {
         t.relate(0, 1, game::WAR);
         // Against a stronger captor the paid ransom goes in as a peace proposal.
         t.hooks.armies = {{0, 10}, {1, 13}};
       },
       {ransom(ProposalKind::peace, 400, 5)},
       true},
      {"paying at war with the weaker",
       5,
       [](Table& t) {
         t.relate(0, 1, game::WAR);
         // Against a weaker captor the ransom stays a trade.
         t.hooks.armies = {{0, 10}, {1, 12}};
       },
       {ransom(ProposalKind::trade, 400, 5)},
       true},
      {"what can be spared",
       5,
       [](Table& t) { t.g.players[0].res[4] = 404; },
       {ransom(ProposalKind::trade, 300, 5)},
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t = captors(r.captives);
    r.set(t);
    t.d.seek_ransoms(t.g, t.hooks);
    EXPECT_EQ(t.queued<Deal>(), r.want);
    if (r.waits) {
      // The 180-second wait is 1800 ticks past tick 10000.
      EXPECT_EQ(t.d.ransom_at.at(1), 11800);
    } else if (t.d.ransom_at.contains(1)) {
      // A skipped ransom leaves an earlier wait as it was.
      EXPECT_EQ(t.d.ransom_at.at(1), 10001);
    }
  }
}

TEST(DiplomacyMeddling, RansomCountsOnlyLivingCaptivesOfTheOwnPeople) {
  Table t = captors(5);
  t.g.um(t.g.units[0]).alive = false;
  t.g.um(t.g.units[1]).origin = 2;
  // Three of the five drop out: one dead, one of slot 2's people, and one never captured.
  t.g.um(t.g.units[2]).captured_at = 0;
  t.g.players[0].captivity = 150;  // level 5: a few are enough
  t.d.seek_ransoms(t.g, t.hooks);
  // The two left are priced like the captivity-135 row, at 190.
  EXPECT_EQ(t.queued<Deal>(), (std::vector<Deal>{ransom(ProposalKind::trade, 190, 2)}));
}

// Slot 1 broke away from slot 0 and holds one city; the diplomat is slot 1's.
Table breakaway() {
  game::GameSettings s;
  s.tactics = true;
  Table t(3, core::sim::player::AiLevel::moderate, s);
  // The diplomat is rebuilt for slot 1 and the hooks moved to match, so the breakaway is the one
  // acting.
  t.d = dip::Diplomat::create(t.g, 1, core::sim::player::AiLevel::moderate);
  t.hooks.slot = 1;
  t.g.players[1].rebel_of = 0;
  t.w.add_building(1, "city", 10, 10);
  return t;
}

TEST(DiplomacyMeddling, ABreakawayAtWarWithItsParentFirstSeeksPeace) {
  Table t = breakaway();
  // At war with its parent, the breakaway asks for peace before any union.
  t.relate(0, 1, game::WAR);
  t.d.seek_union(t.g, t.hooks);
  EXPECT_EQ(t.queued<Diplo>(), (std::vector<Diplo>{{.to = 0, .action = DiploAction::peace}}));
  EXPECT_TRUE(t.queued<Deal>().empty());
}

TEST(DiplomacyMeddling, NoUnionInitiative) {
  struct Row {
    const char* name;
    void (*set)(Table&);
  };
  const std::vector<Row> rows = {
      {"no parent", [](Table& t) { t.g.players[1].rebel_of = -1; }},
      {"a strong breakaway",
       [](Table& t) {
         // Two more cities make the breakaway too strong to seek a union.
         t.w.add_building(1, "city", 20, 10);
         t.w.add_building(1, "city", 30, 10);
       }},
      {"an offer of its own open",
       [](Table& t) { t.g.proposals.push_back({.from = 1, .to = 2, .kind = ProposalKind::trade}); }},
      {"a rising", [](Table& t) { t.g.players[1].movement = true; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t = breakaway();
    t.relate(0, 1, game::WAR);
    r.set(t);
    t.d.seek_union(t.g, t.hooks);
    // No row sends anything at all, not even a request for peace.
    EXPECT_TRUE(t.g.pending_commands.empty());
  }
}

TEST(DiplomacyMeddling, RansomAndUnionTurnsComeRound) {
  struct Row {
    double tick;
    bool tactics;
    bool ransom;
    bool peace;  // the union turn of slot 1: floor(tick / 10) mod 60 = 7
  };
  const std::vector<Row> rows = {
      {70, true, false, true}, {10, true, true, false},  {670, true, false, true},
      {11, true, true, false}, {20, true, false, false}, {70, false, false, false},
  };
  // Ticks 10 and 11 fall on the ransom turn, 70 and 670 on the union turn, and 20 on neither; with
  // tactics off, neither task runs.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tick);
    Table t = breakaway();
    t.g.settings.tactics = r.tactics;
    t.g.tick = r.tick;
    // Other timers are far off, so only the turn-based ransom and union tasks can act.
    t.d.next_offer = t.d.next_pact = t.d.next_peace = t.d.next_coalition = t.d.next_stall = t.d.next_meddle =
        1e12;
    // At war with its parent, the union turn yields a request for peace.
    t.relate(0, 1, game::WAR);
    t.d.met.insert(2);
    t.g.players[1].res[4] = 5000;
    // Five of slot 1's people held by slot 2, which is met; with 5000 wealth, that is enough for a
    // ransom when its turn comes.
    for (int i = 0; i < 5; ++i) {
      const std::uint32_t id = t.w.add_unit(2, "citizen", 30.5 + i, 20.5);
      t.g.um(id).captured_at = 5;
      t.g.um(id).origin = 1;
    }
    t.d.think(t.g, t.hooks, false);
    EXPECT_EQ(t.queued<Deal>().size(), r.ransom ? 1u : 0u);
    EXPECT_EQ(t.queued<Diplo>().size(), r.peace ? 1u : 0u);
  }
}

// Slot 2 is a breakaway state of slot 1 on a reserve slot, met by slot 0;
// slot 0 thinks nothing of it either way.
Table recognising() {
  Table t(3);
  t.g.tick = 10000;
  t.g.players[2].slot = true;
  t.g.players[2].rebel_of = 1;
  t.meet(0, 2);
  t.opinion_to(0, 2, 0);
  // The parent, slot 1, is liked at 50.
  t.opinion_to(0, 1, 50);
  return t;
}

TEST(DiplomacyMeddling, RecognitionOfABreakaway) {
  struct Row {
    const char* name;
    void (*set)(Table&);
    bool recognizes;
  };
  const std::vector<Row> rows = {
      {"its parent at war with us, however liked", [](Table& t) { t.relate(0, 1, game::WAR); }, true},
      {"its parent disliked", [](Table& t) { t.g.memories.back().size -= 65.5; }, true},
      {"its parent liked", [](Table&) {}, false},
      {"the state itself disliked",
       [](Table& t) {
         t.relate(0, 1, game::WAR);
         // Even with its parent at war, a breakaway that is itself disliked at -20 is not
         // recognised.
         t.opinion_to(0, 2, -20);
       },
       false},
      {"an honourable temper still recognises",
       [](Table& t) {
         t.relate(0, 1, game::WAR);
         t.g.players[0].temper = {.ruthless = 0, .honour = 1, .ambition = 0, .ideology = 0.5};
       },
       true},
      {"recognised already",
       [](Table& t) {
         t.relate(0, 1, game::WAR);
         // Already listed as recognised by slot 0, so no second recognition is sent.
         t.g.players[2].recognized_by.push_back(0);
       },
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t = recognising();
    // In the parent-disliked row, the last memory is the 50 held for slot 1, lowered by 65.5 to
    // -15.5.
    r.set(t);
    t.d.meddle(t.g, t.hooks);
    const auto sent = t.queued<Diplo>();
    const std::vector<Diplo> want =
        r.recognizes ? std::vector<Diplo>{{.to = 2, .action = DiploAction::recognize}} : std::vector<Diplo>{};
    EXPECT_EQ(sent, want);
  }
}

TEST(DiplomacyMeddling, FundingComesBeforeDisinformation) {
  struct Row {
    const char* name;
    double approval;
    bool at_war;
    double wealth;
    std::optional<MeddleAction> want;
  };
  const std::vector<Row> rows = {
      {"unhappy people are funded", 40, false, 2000, MeddleAction::fund},
      {"funded even at war", 40, true, 2000, MeddleAction::fund},
      {"content people at war get lies", 50, true, 2000, MeddleAction::disinfo},
      {"content people at peace get nothing", 50, false, 2000, std::nullopt},
      {"funding needs twice its cost spare", 40, false, 499, std::nullopt},
      {"lies need twice their cost spare", 50, true, 699, std::nullopt},
      {"too poor to fund: no lies instead at peace", 40, false, 450, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t = scheming();
    // Age 8 for every row, so only approval, war and wealth vary.
    t.g.players[0].age = 8;
    // Index 4 is wealth and varies by row, while index 5 stays at 2000.
    t.g.players[0].res = {0, 0, 0, 0, r.wealth, 2000};
    // Approval 40 counts as unhappy people, 50 as content.
    t.g.players[1].approval = r.approval;
    if (r.at_war) t.relate(0, 1, game::WAR);
    t.d.meddle(t.g, t.hooks);
    const auto sent = t.queued<Meddle>();
    if (r.want) {
      EXPECT_EQ(sent, (std::vector<Meddle>{{.to = 1, .action = *r.want}}));
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
  Table t = scheming();
  t.g.players[0].age = 8;
  t.g.players[0].res = {0, 0, 0, 0, 2000, 2000};
  t.g.players[1].approval = 40;
  // Full honour stops secret meddling even where funding would otherwise be chosen.
  t.g.players[0].temper = {.ruthless = 0, .honour = 1, .ambition = 0, .ideology = 0.5};
  t.d.meddle(t.g, t.hooks);
  EXPECT_TRUE(t.queued<Meddle>().empty());  // an honourable temper never meddles in secret
}

TEST(DiplomacyMeddling, ABreakawayProposesUnionOnceAtPeace) {
  Table t = breakaway();
  t.meet(0, 1);
  t.relate(0, 1, game::WAR);
  // While at war, the breakaway seeks peace and sends no union deal.
  t.d.seek_union(t.g, t.hooks);
  EXPECT_TRUE(t.queued<Deal>().empty());
  t.g.pending_commands.clear();
  t.relate(0, 1, game::PEACE);  // the parent made peace meanwhile
  t.d.seek_union(t.g, t.hooks);
  // Once at peace, the union proposal goes out with no goods attached.
  EXPECT_EQ(t.queued<Deal>(), (std::vector<Deal>{{.to = 0, .kind = ProposalKind::union_}}));
}

}  // namespace
}  // namespace diplomacy_meddling_test
