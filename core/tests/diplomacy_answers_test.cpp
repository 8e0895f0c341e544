// How the diplomat answers plain alliances, the wish for peace, and deals
// that carry goods, people or cities.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/src/ai/deals.hpp"
#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/tests/diplomat_fixture.hpp"

namespace diplomacy_answers_test {
namespace {

namespace deals = core::ai::deals;
namespace dip = core::ai::diplomacy;
namespace game = core::sim::game;
using core::sim::diplomacy::DeclineWhy;
using core::sim::diplomacy::Proposal;
using core::sim::diplomacy::ProposalKind;
using core::sim::opinion::MemoryKind;
using data::data::types::Res;
using data::util::rng::Rng;
using diplomat_fixture::Table;

// Expected cooldowns and war patience below are computed from these moderate-level parameters, so
// they match the diplomat only while the fixture plays at that level.
const dip::DiplomacyParams MODERATE = dip::diplomacy_params(core::sim::player::AiLevel::moderate);

// Shorthand for a cost of one resource, used for every give and ask below.
deals::Cost bag(Res r, double amount) { return deals::Cost::of(r, amount); }

// Sets a's opinion of b to `value` with one lasting memory.
void set_opinion(Table& t, std::int32_t a, std::int32_t b, double value) {
  // The fixture turns the value into a single memory; the assertion then shows that no other
  // memory shifts the opinion a case depends on.
  t.opinion_to(a, b, value);
  // In a void helper a failed ASSERT_EQ returns from this helper only, so the calling test goes on
  // with a wrong opinion and fails further down.
  ASSERT_EQ(core::sim::opinion::opinion_of(t.g, a, b), value);
}

// Slot 0 holds 500 of everything and keeps nothing back: every resource is
// weighed at its price alone.
Table trading(std::size_t players = 4) {
  Table t(players);
  // Relation starts in the trading cases are set relative to this tick: a war begun at 5000 - 600
  // is 60 seconds old at 10 ticks a second.
  t.g.tick = 5000;
  // Equal prices make a unit of any resource worth the same, so a deal's worth comes down to
  // comparing amounts.
  t.g.prices = {100, 100, 100, 100, 100, 100};
  t.g.players[0].res = {500, 500, 500, 500, 500, 500};
  t.hooks.kept = 0;
  return t;
}

TEST(DiplomacyAnswers, AnAllianceWithASharedEnemyNeedsOpinionAboveMinus20) {
  // -15 lies above the line and -20 on it, so the pair shows that the comparison is strict.
  for (const double op : {-15.0, -20.0}) {
    SCOPED_TRACE(op);
    Table t(4);
    t.relate(0, 3, game::WAR);
    // Slots 0 and 1 both fight slot 3, which gives the alliance a shared enemy.
    t.relate(1, 3, game::WAR);
    set_opinion(t, 0, 1, op);
    // A copy taken before answering; if it is still equal afterwards, the shared-enemy rule
    // decided without drawing a number.
    const Rng before = t.d.rng;
    const bool yes = t.d.accepts(t.g, t.hooks, 1);
    EXPECT_EQ(yes, op > -20);
    // Only an accepted alliance adds to the promised count, which the cap case below relies on.
    EXPECT_EQ(t.d.promised, yes ? 1 : 0);
    EXPECT_TRUE(t.d.met.contains(1));
    EXPECT_EQ(t.d.rng, before);  // decided without chance
  }
}

TEST(DiplomacyAnswers, AllianceCapCountsPromisesAndOwnOffers) {
  Table t(4);  // three rivals: a cap of one
  t.relate(0, 3, game::WAR);
  t.relate(1, 3, game::WAR);
  t.relate(2, 3, game::WAR);
  // The first acceptance sets promised to 1, and that already fills the cap.
  EXPECT_TRUE(t.d.accepts(t.g, t.hooks, 1));
  EXPECT_FALSE(t.d.accepts(t.g, t.hooks, 2));  // one promised already
  // With the promise cleared, the diplomat's own open alliance offer to slot 2 still counts toward
  // the cap.
  t.d.promised = 0;
  t.g.proposals.push_back({.from = 0, .to = 2, .kind = ProposalKind::alliance});
  EXPECT_FALSE(t.d.accepts(t.g, t.hooks, 2));
  // Even a proposal that brings wealth is declined for the cap, and the reason given is allies,
  // not a judgement of worth.
  const auto answer = t.d.answer_proposal(
      t.g, t.hooks,
      Proposal{.from = 2, .to = 0, .kind = ProposalKind::alliance, .give = bag(Res::wealth, 10)}, false);
  EXPECT_EQ(answer.why, DeclineWhy::allies);
}

TEST(DiplomacyAnswers, DecliningAnAllianceShunsOnlyASettledRelation) {
  // At 10 ticks a second the two rows put the peace 1190 and 1200 ticks before tick 5000, one on
  // each side of the 120-second line.
  for (const double secs : {119.0, 120.0}) {
    SCOPED_TRACE(secs);
    Table t(3);
    t.g.tick = 5000;
    t.relate(0, 1, game::PEACE, 5000 - 10 * secs);
    // -30 is low enough for a decline in both rows, so only the age of the relation differs
    // between them.
    set_opinion(t, 0, 1, -30);
    EXPECT_FALSE(t.d.accepts(t.g, t.hooks, 1));
    EXPECT_EQ(t.d.rest.contains(1), secs >= 120);
    if (secs >= 120) {
      // A settled relation is shunned for the level's cooldown in seconds, converted to ticks and
      // counted from now.
      EXPECT_EQ(t.d.refused.at(1), 5000 + 10 * MODERATE.cooldown);
    }
  }
}

TEST(DiplomacyAnswers, AllianceByChanceDrawsOnce) {
  Table t(3);
  t.g.tick = 5000;
  set_opinion(t, 0, 1, 0);
  // Advancing a copy by one draw predicts both the number the answer uses and the state of the
  // generator afterwards.
  Rng expected = t.d.rng;
  const double u = expected.next();
  // p = 0.2 x (1 - 0) x 1
  EXPECT_EQ(t.d.accepts(t.g, t.hooks, 1), u < 0.2);
  // Exactly one draw was taken, no more.
  EXPECT_EQ(t.d.rng, expected);
}

TEST(DiplomacyAnswers, WantsPeaceNeverDuringAnAttack) {
  Table t(2);
  t.g.tick = 10000;
  // A war begun at tick 0 is 1000 seconds old by tick 10000.
  t.relate(0, 1, game::WAR, 0);
  EXPECT_TRUE(t.d.wants_peace(t.g, t.hooks, 1, false));
  // The last argument marks an attack under way, which overrides the wish for peace.
  EXPECT_FALSE(t.d.wants_peace(t.g, t.hooks, 1, true));
  // One second short of the level's war patience, the war is still too young for peace.
  t.relate(0, 1, game::WAR, 10000 - 10 * (MODERATE.war_patience - 1));
  EXPECT_FALSE(t.d.wants_peace(t.g, t.hooks, 1, false));
}

TEST(DiplomacyAnswers, GiftsAreTakenFromAnyone) {
  Table t = trading();
  // A gift is accepted even from a nation held at -90.
  set_opinion(t, 0, 1, -90);
  const Proposal gift{.from = 1, .to = 0, .kind = ProposalKind::trade, .give = bag(Res::wealth, 100)};
  EXPECT_EQ(t.d.answer_proposal(t.g, t.hooks, gift, false), deals::Answer{.accept = true});
  // Captives handed back for nothing are a gift too.
  Proposal freed{.from = 1, .to = 0, .kind = ProposalKind::trade};
  // The first of the pair is what the sender gives and the second what it asks: 5 captives
  // returned, none asked.
  freed.people = std::make_pair(5.0, 0.0);
  EXPECT_EQ(t.d.answer_proposal(t.g, t.hooks, freed, false), deals::Answer{.accept = true});
}

TEST(DiplomacyAnswers, ADemandIsJudgedByItsGoodsAndTheSendersArmy) {
  struct Row {
    const char* name;
    double theirs;
    double asked;
    deals::Answer want;
  };
  const std::vector<Row> rows = {
      {"a strong sender is given what can be spared", 20, 50, {.accept = true}},
      {"a weak sender is refused", 7, 50, {.why = DeclineWhy::bullied}},
      {"more than can be spared", 20, 600, {.why = DeclineWhy::afford}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t = trading();
    set_opinion(t, 0, 1, -90);  // hated, yet not declined for it
    // Slot 0's army is 5. A sender with 20 against it wins the demand, and one with 7 does not.
    t.hooks.armies = {{0, 5}, {1, r.theirs}};
    // Slot 0 holds 500 food, so the 600 row cannot be paid whatever the armies are.
    const Proposal demand{.from = 1, .to = 0, .kind = ProposalKind::trade, .ask = bag(Res::food, r.asked)};
    EXPECT_EQ(t.d.answer_proposal(t.g, t.hooks, demand, false), r.want);
  }
}

TEST(DiplomacyAnswers, HatredSpoilsAnOffer) {
  Table t = trading();
  // A betrayal memory of -90 outweighs even 900 wealth offered for 10 food.
  t.remember(0, 1, MemoryKind::betrayal, -90);
  const Proposal offer{.from = 1,
                       .to = 0,
                       .kind = ProposalKind::trade,
                       .give = bag(Res::wealth, 900),
                       .ask = bag(Res::food, 10)};
  EXPECT_EQ(t.d.answer_proposal(t.g, t.hooks, offer, false), (deals::Answer{.why = DeclineWhy::distrust}));
}

TEST(DiplomacyAnswers, PeaceIsNotMadeInAYoungWar) {
  Table t = trading();
  // Begun 590 ticks ago, the war is 59 seconds old, and even 90000 wealth cannot buy peace yet.
  t.relate(0, 1, game::WAR, 5000 - 590);
  Proposal peace{.from = 1, .to = 0, .kind = ProposalKind::peace, .give = bag(Res::wealth, 90000)};
  EXPECT_EQ(t.d.answer_proposal(t.g, t.hooks, peace, false), (deals::Answer{.why = DeclineWhy::young}));
  // Ten ticks later, at 60 seconds, the same offer is accepted.
  t.relate(0, 1, game::WAR, 5000 - 600);
  EXPECT_TRUE(t.d.answer_proposal(t.g, t.hooks, peace, false).accept);
}

TEST(DiplomacyAnswers, ABreakawayComingHomeIsWelcome) {
  // Priced -1000: an ask of 950 (1.05 x 950 = 997.5, less 0.9 of food) is
  // accepted, one of 960 (1008) is not.
  for (const double asked : {950.0, 960.0}) {
    SCOPED_TRACE(asked);
    Table t = trading();
    // Wealth is index 4; 5000 of it makes either ask payable, so only worth decides.
    t.g.players[0].res[4] = 5000;
    // Slot 1 becomes slot 0's breakaway, and that gives the union its negative price.
    t.g.players[1].rebel_of = 0;
    // A token gift, so that the union is no demand.
    const Proposal back{.from = 1,
                        .to = 0,
                        .kind = ProposalKind::union_,
                        .give = bag(Res::food, 1),
                        .ask = bag(Res::wealth, asked)};
    const deals::Answer answer = t.d.answer_proposal(t.g, t.hooks, back, false);
    // 952 only splits the two asks: the first is accepted, the second declined for worth.
    EXPECT_EQ(answer.accept, asked < 952);
    if (!answer.accept) {
      EXPECT_EQ(answer.why, DeclineWhy::worth);
    }
  }
}

TEST(DiplomacyAnswers, CitiesAndPeopleAreWeighed) {
  Table t = trading();
  set_opinion(t, 0, 1, 0);
  // Two cities of slot 0; only the large one is raised to tier 2, so it weighs more.
  const std::uint32_t small = t.w.add_building(0, "city", 4, 4);
  const std::uint32_t large = t.w.add_building(0, "city", 20, 4);
  t.g.bm(large).tier = 2;
  // A demand for a city, yielding or not: "bullied" without yielding.
  Proposal grab{.from = 1, .to = 0, .kind = ProposalKind::trade};
  grab.cities = std::make_pair(std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{small});
  // Asking for a city while offering nothing is treated as a demand.
  EXPECT_EQ(t.d.answer_proposal(t.g, t.hooks, grab, false), (deals::Answer{.why = DeclineWhy::bullied}));
  // A city asked for costs 1.5 times its tier's worth: 6000 for the large
  // one, to be made up by what arrives of the wealth.
  for (const double wealth : {6000 / 0.9 + 1, 6000 / 0.9 - 1}) {
    SCOPED_TRACE(wealth);
    Proposal swap{.from = 1, .to = 0, .kind = ProposalKind::trade, .give = bag(Res::wealth, wealth)};
    swap.cities = std::make_pair(std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{large});
    EXPECT_EQ(t.d.answer_proposal(t.g, t.hooks, swap, false).accept, wealth > 6000 / 0.9);
  }
}

TEST(DiplomacyAnswers, TwoCounterOffersPerSenderAndKindIn120Seconds) {
  Table t = trading();
  // Neutral opinion, so worth alone decides.
  set_opinion(t, 0, 3, 0);
  const Proposal offer{.from = 3,
                       .to = 0,
                       .kind = ProposalKind::trade,
                       .give = bag(Res::wealth, 100),
                       .ask = bag(Res::food, 200)};
  // The counter keeps the ask and raises the give from 100 to 240.
  const deals::Answer counter{.counter =
                                  deals::Terms{.give = bag(Res::wealth, 240), .ask = bag(Res::food, 200)}};
  EXPECT_EQ(t.d.answer_proposal(t.g, t.hooks, offer, false), counter);
  // Counters are kept per sender and kind, under a key of the form sender:kind.
  ASSERT_TRUE(t.d.counters.contains("3:trade"));
  // The entry expires 1200 ticks (120 seconds) after the counter made at 5000.
  EXPECT_EQ(t.d.counters.at("3:trade"), (dip::Countered{.n = 1, .until = 6200}));
  t.g.tick = 5100;
  EXPECT_EQ(t.d.answer_proposal(t.g, t.hooks, offer, false), counter);
  // A second counter raises n to 2 and moves the expiry to 120 seconds after it.
  EXPECT_EQ(t.d.counters.at("3:trade"), (dip::Countered{.n = 2, .until = 6300}));
  t.g.tick = 6300;  // still current
  // At 6300 the expiry is still in force, so a third try is declined for worth instead of
  // countered.
  EXPECT_EQ(t.d.answer_proposal(t.g, t.hooks, offer, false), (deals::Answer{.why = DeclineWhy::worth}));
  t.g.tick = 6301;  // forgotten (the standing has grown with the peace meanwhile)
  EXPECT_TRUE(t.d.answer_proposal(t.g, t.hooks, offer, false).counter.has_value());
  // Past the expiry the count starts over at 1.
  EXPECT_EQ(t.d.counters.at("3:trade").n, 1);
}

TEST(DiplomacyAnswers, UnionCountersAreKeptUnderTheKindsSavedName) {
  Table t = trading();
  t.g.players[0].res[4] = 5000;
  t.g.players[1].rebel_of = 0;
  // Priced -1000: 1.05 x 2000 - 1000 = 1100 wanted, 450 got.
  const Proposal back{.from = 1,
                      .to = 0,
                      .kind = ProposalKind::union_,
                      .give = bag(Res::food, 500),
                      .ask = bag(Res::wealth, 2000)};
  // The counter is filed under the name union, not under the enum's spelling union_.
  EXPECT_TRUE(t.d.answer_proposal(t.g, t.hooks, back, false).counter.has_value());
  EXPECT_TRUE(t.d.counters.contains("1:union"));
}

TEST(DiplomacyAnswers, PactsAreWeighedPerTrip) {
  Table t = trading();
  const Proposal pact{.from = 1,
                      .to = 0,
                      .kind = ProposalKind::pact,
                      .give = bag(Res::wealth, 50),
                      .ask = bag(Res::food, 100),
                      .caravans = 3};
  // With three caravans the counter keeps the 50 wealth but lowers the ask from 100 to 40 food.
  EXPECT_EQ(
      t.d.answer_proposal(t.g, t.hooks, pact, false),
      (deals::Answer{.counter = deals::Terms{.give = bag(Res::wealth, 50), .ask = bag(Res::food, 40)}}));
  EXPECT_TRUE(t.d.counters.contains("1:pact"));
}

TEST(DiplomacyAnswers, ABreakawayJoinsOnlyAlikeNationsWhileWeak) {
  // Slot 0 is the breakaway of slot 2 with one city; slot 1 proposes.
  // Alike: no governments (0.5), a pact (1.0), no faiths (0.7): 0.733.
  for (const bool pact : {true, false}) {
    SCOPED_TRACE(pact);
    game::GameSettings s;
    s.tactics = true;
    Table t(3, core::sim::player::AiLevel::moderate, s);
    t.g.players[0].rebel_of = 2;
    t.w.add_building(0, "city", 4, 4);
    // A pact between proposer and breakaway lifts the alikeness over the line; without it the
    // union is declined with the reason no.
    if (pact) t.g.pacts.push_back({.a = 1, .b = 0});
    const Proposal join{.from = 1, .to = 0, .kind = ProposalKind::union_};
    const deals::Answer answer = t.d.answer_proposal(t.g, t.hooks, join, false);
    EXPECT_EQ(answer, pact ? deals::Answer{.accept = true} : deals::Answer{.why = DeclineWhy::no});
  }
}

TEST(DiplomacyAnswers, AUnionWithAnothersBreakawayFearsItsBitterParent) {
  // Slot 1 broke away from slot 2, which is at war with it (bitter); slot 0
  // is at peace with slot 2 and alone. Alignment 0.567 (no pact) passes 0.5.
  struct Row {
    const char* name;
    double mine;
    bool ally_at_war;
    std::optional<DeclineWhy> why;
  };
  const std::vector<Row> rows = {
      {"weaker than the parent", 5, false, DeclineWhy::fear},
      {"an ally fights the parent", 5, true, std::nullopt},
      {"stronger than the parent", 20, false, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    game::GameSettings s;
    s.tactics = true;
    Table t(4, core::sim::player::AiLevel::moderate, s);
    t.g.tick = 5000;
    t.g.players[0].res = {500, 500, 500, 500, 500, 500};
    t.hooks.kept = 0;
    t.g.players[1].rebel_of = 2;
    t.w.add_building(1, "city", 4, 4);
    // Slot 1 broke away from slot 2, and their war makes the parent bitter.
    t.relate(1, 2, game::WAR);
    if (r.ally_at_war) {
      // An ally of slot 0 that is at war with the parent removes the fear.
      t.relate(0, 3, game::ALLIANCE);
      t.relate(3, 2, game::WAR);
    }
    // The parent's army is 10: an army of 5 fears it, and one of 20 does not.
    t.hooks.armies = {{0, r.mine}, {2, 10}};
    const Proposal join{.from = 1, .to = 0, .kind = ProposalKind::union_, .give = bag(Res::wealth, 1)};
    const deals::Answer answer = t.d.answer_proposal(t.g, t.hooks, join, false);
    // answer.why is compared as an optional, so the nullopt rows also check that no reason is
    // given.
    EXPECT_EQ(answer.why, r.why);
    // Otherwise the union is worth its city, 800, less 700 for the bitterness.
    if (!r.why) {
      EXPECT_TRUE(answer.accept);
    }
  }
}

}  // namespace
}  // namespace diplomacy_answers_test
