// Meddling: who may meddle with whom, what funding and disinformation cost
// and do, the chance of being caught and what exposure brings; foreign
// agitation by merchants, leaflets and radio towers; and the recognition
// of breakaway states.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/util/rng.hpp"

namespace meddling_test {

namespace {

namespace game = core::sim::game;
namespace meddling = core::sim::meddling;
namespace opinion = core::sim::opinion;
namespace rebellion = core::sim::rebellion;
namespace ev = core::sim::commands::ev;
using core::sim::game::ALLIANCE;
using core::sim::game::WAR;
using match_fixture::events_of;
using meddling::MeddleAction;

// Indexes into g.players for the six players that Nations names. Index 3, Di, is set up but has no
// constant, and SLOT is the reserve slot that the recognition tests revive as a breakaway of Bo.
constexpr std::int32_t ANN = 0, BO = 1, CY = 2, SLOT = 4, ED = 5;
// Positions in a player's six-entry res array from which the funding and disinformation costs are
// taken.
constexpr std::size_t WEALTH = 4, KNOWLEDGE = 5;

const std::vector<std::string_view>& land() {
  // Both vectors are static, so the string_views handed out keep pointing at live strings. Every
  // tile is '.', 60 columns by 40 rows, and ownership is left to own_land.
  static const std::vector<std::string> rows(40, std::string(60, '.'));
  static const std::vector<std::string_view> views(rows.begin(), rows.end());
  return views;
}

// Six players, all met and at peace on teams of their own, in the Medieval
// age with 1000 of everything. Slot 4 is a reserve slot, not alive. Bo owns
// the land from column 30 eastwards.
struct Nations {
  game_fixture::World w{land(), 6};
  game::Game& g = w.g;
  Nations() {
    // One flag per ordered pair of the six players, read as met[a * 6 + b] in the recognition
    // cases, so 36 entries. Setting all of them means everyone has met everyone.
    g.met.assign(36, 1);
    const char* names[] = {"Ann", "Bo", "Cy", "Di", "Rebels", "Ed"};
    for (std::size_t i = 0; i < 6; ++i) {
      auto& p = g.players[i];
      p.name = names[i];
      p.country = {names[i], i == 1};
      // Age 3 is the Medieval age that funding needs; the blocker cases drop Ann to 2 to see the
      // refusal.
      p.age = 3;
      // Every resource starts at 1000, so a fund (200 wealth) or disinformation (300 wealth, 200
      // knowledge) shows up as an exact difference.
      p.res = {1000, 1000, 1000, 1000, 1000, 1000};
    }
    // This reserve slot is not alive. It is the SLOT of the movements in the funding test and of
    // the breakaway in the recognition tests, which set alive themselves where they need it.
    g.players[SLOT].slot = true;
    g.players[SLOT].alive = false;
    // Columns 30 to 59 across all 40 rows become Bo's, so a unit at x 40.5 stands on Bo's land and
    // one at x 10.5 does not.
    game_fixture::own_land(g, BO, 30, 0, 59, 39);
    w.add_fog_grids();
  }
  void meddle(std::int32_t actor, std::int32_t target, MeddleAction action) {
    // Goes through the command entry point, which drops a refused or unaffordable order without a
    // notice, a draw or a payment, as the blocker test checks.
    meddling::meddle_command(g, actor, target, action);
  }
  // A world generator whose next draw lies in [lo, hi).
  void next_draw_within(double lo, double hi) {
    // Tries seeds 1, 2, 3 and so on, drawing once from a fresh generator each time, and loops
    // until some seed's first draw falls in [lo, hi). The window must therefore be one that some
    // seed can hit.
    for (std::uint32_t s = 1;; ++s) {
      data::util::rng::Rng probe{s};
      const double u = probe.next();
      if (u >= lo && u < hi) {
        // A new generator with the found seed is installed because the probe has already spent its
        // draw. The game's next next() then returns exactly the probed value u.
        g.rng = data::util::rng::Rng{s};
        return;
      }
    }
  }
  // Rebuilds the spatial hash from the unit list. The periodic pass looks units up there, so tests
  // call this after adding or moving units.
  void rehash() {
    g.unit_hash.clear();
    for (const std::uint32_t id : g.units) {
      const auto& u = g.u(id);
      // Only living units standing in the open (inside == 0) are hashed; garrisoned ones stay out.
      if (u.alive && u.inside == 0) g.unit_hash.insert(id, u.x, u.z);
    }
  }
  std::uint32_t city(std::int32_t owner, double tx, double tz) {
    // The name "Town <id>" is what the leaflet event later reports as its detail.
    const std::uint32_t id = w.add_building(owner, "city", tx, tz);
    g.bm(id).name = "Town " + std::to_string(id);
    return id;
  }
};

// ---------------------------------------------------------------- meddling

TEST(Meddle, BlockersAndSilentRefusals) {
  // One refusal scenario. set mutates a fresh Nations, and blocker is the text meddle_blocker must
  // give, or nullopt when Ann may act.
  struct Case {
    const char* name;
    void (*set)(Nations&);
    std::int32_t target;
    MeddleAction action;
    std::optional<std::string> blocker;
  };
  // Each case changes one thing from the open baseline, which is Ann funding Bo.
  const Case cases[] = {
      {"open", [](Nations&) {}, BO, MeddleAction::fund, std::nullopt},
      {"classical", [](Nations& n) { n.g.players[ANN].age = 2; }, BO, MeddleAction::fund,
       "Needs the Medieval Age"},
      {"disinformation too early", [](Nations&) {}, BO, MeddleAction::disinfo, "Needs the Information Age"},
      {"teammate", [](Nations& n) { n.g.players[BO].team = 0; }, BO, MeddleAction::fund, "Not possible"},
      {"ally", [](Nations& n) { n.w.set_relation(ANN, BO, ALLIANCE); }, BO, MeddleAction::fund,
       "Not possible"},
      {"unmet", [](Nations& n) { n.g.met.assign(36, 0); }, BO, MeddleAction::fund, "Not possible"},
      {"defeated", [](Nations& n) { n.g.players[BO].alive = false; }, BO, MeddleAction::fund, "Not possible"},
      {"a rising", [](Nations& n) { n.g.players[BO].movement = true; }, BO, MeddleAction::fund,
       "Not possible"},
      {"itself", [](Nations&) {}, ANN, MeddleAction::fund, "Not possible"},
      {"negative", [](Nations&) {}, -1, MeddleAction::fund, "Not possible"},
      {"out of range", [](Nations&) {}, 6, MeddleAction::fund, "Not possible"},
  };
  // Each case gets its own Nations, so no change leaks into the next case.
  for (const Case& c : cases) {
    Nations n;
    c.set(n);
    // Ann is always the actor; the target and action come from the case.
    EXPECT_EQ(meddling::meddle_blocker(n.g, ANN, c.target, c.action), c.blocker) << c.name;
    // Only refused cases go on to issue the command, since the open case would pay and draw.
    if (!c.blocker) continue;
    const auto res = n.g.players[ANN].res;
    const std::uint32_t rng = n.g.rng.s;
    n.meddle(ANN, c.target, c.action);
    EXPECT_EQ(n.g.players[ANN].res, res) << c.name;
    // The generator state is compared directly, showing that a refused order makes no detection
    // draw.
    EXPECT_EQ(n.g.rng.s, rng) << c.name << ": no draw";
    EXPECT_TRUE(n.g.events.empty()) << c.name;
    // No refused order plants dissidents on Bo.
    EXPECT_EQ(n.g.players[BO].dissidents_until, 0) << c.name;
  }
  // 199 wealth is a whole unit short of the 200 a fund costs, far beyond the millionth allowed in
  // the next test. The command is therefore dropped without paying or drawing.
  Nations poor;
  poor.g.players[ANN].res[WEALTH] = 199;
  const std::uint32_t rng = poor.g.rng.s;
  poor.meddle(ANN, BO, MeddleAction::fund);
  EXPECT_EQ(poor.g.players[ANN].res[WEALTH], 199) << "unaffordable: dropped";
  EXPECT_EQ(poor.g.rng.s, rng);
}

TEST(Meddle, FundingExtendsPaysTheRisingAndTellsTheActorOncePerTick) {
  Nations n;
  n.g.tick = 100;
  // This covers two funds of 200 each. The first leaves 200 - 0.000001, and the second, a
  // millionth short, is still accepted.
  n.g.players[ANN].res[WEALTH] = 400 - 0.000001;
  // A finished rising against Bo in Cy's slot, which funding must skip.
  n.g.movements.push_back(
      rebellion::Movement{.slot = CY, .parent = BO, .stage = rebellion::MovementStage::done});
  // A rising still in its camp stage in the reserve slot, which funding pays.
  n.g.movements.push_back(
      rebellion::Movement{.slot = SLOT, .parent = BO, .stage = rebellion::MovementStage::camp});
  // Emptied so that the two payments show as exactly 400.
  n.g.players[SLOT].res[WEALTH] = 0;
  // A draw of at least 0.95 lies above the 0.9 cap that detect_chance shows below, so the fund is
  // not caught.
  n.next_draw_within(0.95, 1);
  const std::uint32_t before = n.g.rng.s;
  n.meddle(ANN, BO, MeddleAction::fund);
  // A fund makes a detection draw even when it is not caught.
  EXPECT_NE(n.g.rng.s, before);
  n.next_draw_within(0.95, 1);
  n.meddle(ANN, BO, MeddleAction::fund);
  // Two funds on the same tick give 100 + 6000, not 100 + 12000, because each one sets the end to
  // the tick plus 6000.
  EXPECT_EQ(n.g.players[BO].dissidents_until, 100 + 6000);
  EXPECT_NEAR(n.g.players[ANN].res[WEALTH], -0.000001, 1e-9) << "a millionth short still pays";
  // The active rising is marked funded for the same span as the dissidents.
  EXPECT_EQ(n.g.movements[1].funded_until, 100 + 6000);
  EXPECT_EQ(n.g.movements[0].funded_until, 0) << "a finished rising is not paid";
  // Each fund passes its full 200 wealth to the rising's slot, so two funds give 400.
  EXPECT_EQ(n.g.players[SLOT].res[WEALTH], 400);
  EXPECT_EQ(n.g.players[CY].res[WEALTH], 1000);
  // Two funds on one tick produce a single notice to the actor.
  EXPECT_EQ(match_fixture::notice_texts(n.g), std::vector<std::string>{"Your agents are at work in the Bo."});
  EXPECT_TRUE(events_of<ev::Meddle>(n.g).empty()) << "not caught";

  // With only a finished rising against Bo, nobody receives the money.
  Nations only_done;
  only_done.g.movements.push_back(
      rebellion::Movement{.slot = SLOT, .parent = BO, .stage = rebellion::MovementStage::done});
  only_done.next_draw_within(0.95, 1);
  only_done.meddle(ANN, BO, MeddleAction::fund);
  // SLOT keeps its starting 1000 here, since this world never emptied it.
  EXPECT_EQ(only_done.g.players[SLOT].res[WEALTH], 1000);
  // The actor still pays the 200 even though no rising takes it.
  EXPECT_EQ(only_done.g.players[ANN].res[WEALTH], 800) << "the fund is spent";
}

TEST(Meddle, DetectionChancesAndExposure) {
  Nations n;
  // With Bo a monarchy that has counter intelligence, a base of 0.25 becomes 0.7.
  n.g.players[BO].techs.insert("monarchy");
  n.g.players[BO].techs.insert("counter_intelligence");
  EXPECT_NEAR(meddling::detect_chance(n.g, ANN, BO, 0.25), 0.7, 1e-12);
  // Ann's own counter intelligence lowers the same chance from 0.7 to 0.42, a factor of 0.6.
  n.g.players[ANN].techs.insert("counter_intelligence");
  EXPECT_NEAR(meddling::detect_chance(n.g, ANN, BO, 0.25), 0.42, 1e-12);
  // Against republican Cy, with Ann still holding counter intelligence, a base of 0.2 becomes
  // 0.12.
  n.g.players[CY].techs.insert("republic");
  EXPECT_NEAR(meddling::detect_chance(n.g, ANN, CY, 0.2), 0.12, 1e-12);
  // The chance never falls below 0.05, even from a base of 0.
  EXPECT_EQ(meddling::detect_chance(n.g, ANN, CY, 0), 0.05);
  // It also never rises above 0.9, even from a base of 2.
  EXPECT_EQ(meddling::detect_chance(n.g, CY, BO, 2), 0.9);
  // A target index past the six players is fatal rather than refused.
  EXPECT_THROW(meddling::detect_chance(n.g, ANN, 9, 0.2), data::util::Fatal);

  // Disinformation in the Information age against a republic, by a nation
  // with counter intelligence: caught with 0.12, one draw.
  n.g.players[ANN].age = 8;
  // The tick at which the plot is exposed; the disinformation and casus belli spans both run from
  // it.
  n.g.tick = 50;
  // A draw in [0.11, 0.12) lies below the 0.12 chance, so the plot is caught.
  n.next_draw_within(0.11, 0.12);
  const std::uint32_t state = n.g.rng.s;
  n.meddle(ANN, CY, MeddleAction::disinfo);
  // Replays the saved state by hand to show that a single next() accounts for every draw.
  data::util::rng::Rng once{state};
  once.next();
  EXPECT_EQ(n.g.rng.s, once.s) << "exactly one draw";
  // Disinformation costs 300 wealth and 200 knowledge out of the 1000 each.
  EXPECT_EQ(n.g.players[ANN].res[WEALTH], 700);
  EXPECT_EQ(n.g.players[ANN].res[KNOWLEDGE], 800);
  // It runs for 3000 ticks from the tick: 50 + 3000.
  EXPECT_EQ(n.g.players[CY].disinfo_until, 3050);
  EXPECT_EQ(n.g.players[CY].plot_exposed_at, 50);
  // Cy may declare war on Ann until 12000 ticks after the exposure.
  EXPECT_EQ(n.g.players[CY].casus_belli.at(ANN), 50 + 12000);
  const auto caught = events_of<ev::Meddle>(n.g);
  ASSERT_EQ(caught.size(), 1U);
  EXPECT_EQ(caught[0], (ev::Meddle{.kind = core::sim::commands::MeddleKind::caught,
                                   .actor = ANN,
                                   .victim = CY,
                                   .detail = "spreading lies in"}));
  // Searches all memories for Cy's memory of Ann's plot; other memories may be present too.
  bool plot = false;
  for (const auto& m : n.g.memories)
    plot |= m.observer == CY && m.subject == ANN && m.kind == opinion::MemoryKind::plot;
  EXPECT_TRUE(plot);

  Nations lucky;
  lucky.g.players[ANN].age = 8;
  lucky.g.players[ANN].techs.insert("counter_intelligence");
  lucky.g.players[CY].techs.insert("republic");
  // A draw in [0.12, 0.13) is not below 0.12, so a catch needs the draw strictly under the chance.
  lucky.next_draw_within(0.12, 0.13);
  lucky.meddle(ANN, CY, MeddleAction::disinfo);
  EXPECT_TRUE(events_of<ev::Meddle>(lucky.g).empty());
  // An uncaught plot gives Cy no casus belli against anyone.
  EXPECT_TRUE(lucky.g.players[CY].casus_belli.empty());
}

// ---------------------------------------------------------------- foreign agitation

TEST(Agitation, IdleMerchantsOnForeignTerritory) {
  // One merchant scenario. set may change the world or the merchant itself, and agitates says
  // whether the merchant counts against Bo.
  struct Case {
    const char* name;
    void (*set)(Nations&, std::uint32_t merchant);
    bool agitates;
  };
  // The baseline is an idle Classical merchant standing on Bo's land; each case breaks one
  // condition.
  const Case cases[] = {
      {"classical, idle", [](Nations&, std::uint32_t) {}, true},
      {"ancient", [](Nations& n, std::uint32_t) { n.g.players[ANN].age = 1; }, false},
      {"walking", [](Nations& n, std::uint32_t m) { n.g.um(m).moving = true; }, false},
      {"garrisoned", [](Nations& n, std::uint32_t m) { n.g.um(m).inside = 77; }, false},
      {"on a raft",
       [](Nations& n, std::uint32_t m) { n.g.um(m).raft_of = core::state::codec::intern("raft"); }, false},
      {"ordered",
       [](Nations& n, std::uint32_t m) { n.g.um(m).order.kind = core::sim::entities::order_kind::Move{}; },
       false},
      {"teammate", [](Nations& n, std::uint32_t) { n.g.players[BO].team = 0; }, false},
      {"ally", [](Nations& n, std::uint32_t) { n.w.set_relation(ANN, BO, ALLIANCE); }, false},
      {"unmet", [](Nations& n, std::uint32_t) { n.g.met.assign(36, 0); }, false},
      {"a rising", [](Nations& n, std::uint32_t) { n.g.players[BO].movement = true; }, false},
      {"at home", [](Nations& n, std::uint32_t m) { n.g.um(m).x = 10.5; }, false},
  };
  for (const Case& c : cases) {
    Nations n;
    // Age 2 is enough here, unlike funding, which needs the Medieval age.
    n.g.players[ANN].age = 2;
    // x 40.5 lies in Bo's columns 30 to 59.
    const std::uint32_t merchant = n.w.add_unit(ANN, "merchant", 40.5, 20.5);
    // The change is applied after the merchant exists, so cases can alter the unit.
    c.set(n, merchant);
    // agitating names the nation whose land is stirred, or -1 when the merchant does not count.
    EXPECT_EQ(meddling::agitating(n.g, merchant), c.agitates ? BO : -1) << c.name;
    // The periodic pass finds the merchant only through the spatial hash.
    n.rehash();
    meddling::meddling_periodic(n.g);
    // One agitating merchant raises Bo's foreign score to 2; any failed condition leaves it at 0.
    EXPECT_EQ(n.g.players[BO].foreign, c.agitates ? 2 : 0) << c.name;
  }
  Nations n;
  // An unknown unit id is fatal.
  EXPECT_THROW(meddling::agitating(n.g, 999), data::util::Fatal);
}

TEST(Agitation, SoldiersNearbyCatchAgitatorsOnTheGeneratorsDraws) {
  // Each case names the kind of watcher standing by the merchant, Bo's government tech and counter
  // intelligence, and the resulting catch chance per pass.
  struct Case {
    const char* name;
    const char* watcher;
    const char* government;
    bool counter_intelligence;
    double chance;
  };
  // A lone soldier catches with 0.01, despotism doubles that, socialism with counter intelligence
  // gives 0.04, and a civilian never catches.
  const Case cases[] = {
      {"soldier", "hoplite", nullptr, false, 0.01},
      {"soldier, despotism", "hoplite", "despotism", false, 0.02},
      {"soldier, socialism and counter intelligence", "hoplite", "socialism", true, 0.04},
      {"civilian", "citizen", nullptr, false, 0},
  };
  for (const Case& c : cases) {
    // inside picks a draw just below the chance, which catches, or one from the chance upward,
    // which does not.
    for (const bool inside : {true, false}) {
      Nations n;
      n.g.tick = 40;
      const std::uint32_t merchant = n.w.add_unit(ANN, "merchant", 40.5, 20.5);
      // Although this watcher stands at exactly 6, the soldier cases still catch the merchant, so
      // the reach includes its boundary.
      n.w.add_unit(BO, c.watcher, 40.5 + 6, 20.5);  // exactly 6 away
      if (c.government) n.g.players[BO].techs.insert(c.government);
      if (c.counter_intelligence) n.g.players[BO].techs.insert("counter_intelligence");
      n.rehash();
      // A draw just inside the chance catches the merchant; just outside, not.
      if (c.chance > 0) {
        n.next_draw_within(inside ? c.chance - 0.001 : c.chance, inside ? c.chance : c.chance + 0.001);
      } else {
        // With no chance, a draw below 0.001 would catch under any positive chance. A surviving
        // merchant and an unchanged state therefore show that no draw was made.
        n.next_draw_within(0, 0.001);
      }
      const std::uint32_t state = n.g.rng.s;
      meddling::meddling_periodic(n.g);
      const bool caught = c.chance > 0 && inside;
      // A catch kills the merchant.
      EXPECT_EQ(n.g.u(merchant).alive, !caught) << c.name << " " << inside;
      EXPECT_EQ(n.g.rng.s != state, c.chance > 0) << c.name << ": a draw only when watched";
      // Even a merchant that is caught has counted toward Bo's foreign score in the same pass.
      EXPECT_EQ(n.g.players[BO].foreign, 2) << c.name;
      // A catch also gives Bo a casus belli against Ann.
      EXPECT_EQ(n.g.players[BO].casus_belli.contains(ANN), caught) << c.name;
      if (caught) {
        EXPECT_EQ(events_of<ev::Meddle>(n.g).at(0).detail, "stirring up discontent in");
      }
    }
  }
}

TEST(Agitation, LeafletsTowersDisinformationAndStir) {
  Nations n;
  // Age 6, the Industrial age, as leaflet targets need.
  n.g.players[ANN].age = 6;
  // Leaflets also need war with the city's owner.
  n.w.set_relation(ANN, BO, WAR);
  const std::uint32_t a = n.city(BO, 40, 10);
  const std::uint32_t b = n.city(BO, 40, 30);
  const std::uint32_t c = n.city(BO, 50, 20);
  // The dropper here is a hoplite far from the cities, and drop_leaflets accepts it.
  const std::uint32_t plane = n.w.add_unit(ANN, "hoplite", 5.5, 5.5);
  EXPECT_TRUE(meddling::leaflet_target(n.g, ANN, a));
  // Dropped twice on a, at tick 0 and at tick 10. The second drop renews the campaign instead of
  // adding another.
  meddling::drop_leaflets(n.g, plane, a);
  n.g.tick = 10;
  meddling::drop_leaflets(n.g, plane, a);
  ASSERT_EQ(n.g.leaflets.size(), 1U) << "one campaign per city";
  // The renewed campaign lasts 1800 ticks from the second drop.
  EXPECT_EQ(n.g.leaflets[0].until, 10 + 1800);
  const auto dropped = events_of<ev::Meddle>(n.g);
  // Each drop still raises its own event, two in all.
  ASSERT_EQ(dropped.size(), 2U);
  // The event names the city and carries its owner and position.
  EXPECT_EQ(dropped[1].detail, n.g.b(a).name);
  EXPECT_EQ(dropped[1].victim, BO);
  EXPECT_EQ(dropped[1].x, n.g.b(a).x);
  // A second campaign, this one on b.
  meddling::drop_leaflets(n.g, plane, b);
  meddling::meddling_periodic(n.g);
  // Two leaflet campaigns on Bo's cities bring its foreign score to 6.
  EXPECT_EQ(n.g.players[BO].foreign, 6);

  // A finished tower of Cy reaches all three cities (+2 once), an unfinished
  // one nothing; running disinformation adds 10.
  n.w.add_building(CY, "radio_tower", 45, 20);
  // Ed's tower is marked unbuilt, so only Cy's tower counts.
  const std::uint32_t site = n.w.add_building(ED, "radio_tower", 45, 24);
  n.g.bm(site).built = false;
  // Still running at tick 10, so it adds its 10.
  n.g.players[BO].disinfo_until = 11;
  meddling::meddling_periodic(n.g);
  // The score is recomputed from scratch: 6 from leaflets, 2 from Cy's tower and 10 from
  // disinformation.
  EXPECT_EQ(n.g.players[BO].foreign, 6 + 2 + 10);
  (void)c;

  // The campaign ends when its time is up or its city falls.
  n.g.bm(b).alive = false;
  // Tick 1810 is exactly a's until, and a campaign that has reached its until is already over.
  n.g.tick = 1810;
  meddling::meddling_periodic(n.g);
  EXPECT_TRUE(n.g.leaflets.empty());
  // Only the tower's 2 is left, since the disinformation ended at tick 11.
  EXPECT_EQ(n.g.players[BO].foreign, 2);

  // An unknown dropper or city id is fatal.
  EXPECT_THROW(meddling::drop_leaflets(n.g, 999, a), data::util::Fatal);
  EXPECT_THROW(meddling::drop_leaflets(n.g, plane, 999), data::util::Fatal);
}

TEST(Agitation, LeafletTargetsNeedWarAndTheIndustrialAge) {
  struct Case {
    const char* name;
    void (*set)(Nations&);
    std::int32_t player;
    bool ok;
  };
  // The baseline is Ann in the Industrial age, at war with Bo, aiming at Bo's city.
  const Case cases[] = {
      {"war, industrial", [](Nations&) {}, ANN, true},
      {"peace", [](Nations& n) { n.w.set_relation(ANN, BO, 0); }, ANN, false},
      {"enlightenment", [](Nations& n) { n.g.players[ANN].age = 5; }, ANN, false},
      {"modern ally",
       [](Nations& n) {
         // Reaching the Modern age does not allow leaflets on an ally.
         n.g.players[ANN].age = 7;
         n.w.set_relation(ANN, BO, ALLIANCE);
       },
       ANN, false},
      {"own city", [](Nations&) {}, BO, false},
      {"no such player", [](Nations&) {}, -3, false},
  };
  for (const Case& c : cases) {
    Nations n;
    n.g.players[ANN].age = 6;
    n.w.set_relation(ANN, BO, WAR);
    const std::uint32_t city = n.city(BO, 40, 10);
    c.set(n);
    EXPECT_EQ(meddling::leaflet_target(n.g, c.player, city), c.ok) << c.name;
  }
  // Only cities are targets: a barracks, a unit's id, 0 and the largest id all give false.
  Nations n;
  n.g.players[ANN].age = 6;
  n.w.set_relation(ANN, BO, WAR);
  const std::uint32_t barracks = n.w.add_building(BO, "barracks", 40, 10);
  const std::uint32_t soldier = n.w.add_unit(BO, "hoplite", 45.5, 10.5);
  for (const std::uint32_t id : {barracks, soldier, 0U, 4294967295U})
    EXPECT_FALSE(meddling::leaflet_target(n.g, ANN, id)) << id;
}

TEST(Agitation, StirAtAndRebellionsOff) {
  Nations n;
  n.g.players[ANN].age = 6;
  n.w.set_relation(ANN, BO, WAR);
  const std::uint32_t city = n.city(BO, 40, 20);
  const double cx = n.g.b(city).x, cz = n.g.b(city).z;
  // An unstirred city scores 1.
  EXPECT_EQ(meddling::stir_at(n.g, BO, cx, cz), 1);
  // The merchant stands 10 tiles off on both axes.
  const std::uint32_t merchant = n.w.add_unit(ANN, "merchant", cx + 10, cz - 10);
  EXPECT_EQ(meddling::stir_at(n.g, BO, cx, cz), 1.5) << "10 away on both axes counts";
  // Half a tile farther on x.
  n.g.um(merchant).x = cx + 10.5;
  EXPECT_EQ(meddling::stir_at(n.g, BO, cx, cz), 1) << "10.5 away does not";
  n.g.um(merchant).x = cx + 10;
  // The merchant also serves as the dropper; leaflets on the city raise the score there to 3.
  meddling::drop_leaflets(n.g, merchant, city);
  EXPECT_EQ(meddling::stir_at(n.g, BO, cx, cz), 3);
  EXPECT_EQ(meddling::stir_at(n.g, BO, cx, cz + 14.5), 1) << "the merchant too far, the city too";
  // Stir is counted per nation, so Cy's score at the same spot stays 1.
  EXPECT_EQ(meddling::stir_at(n.g, CY, cx, cz), 1);

  // With rebellions off the pass changes nothing at all.
  n.g.rebellions = game::Rebellions::off;
  // Far past the campaign's end at 1800, so a normal pass would drop it.
  n.g.tick = 5000;
  // A value that a normal pass would recompute.
  n.g.players[BO].foreign = 7;
  // A Bo soldier 2 tiles from the merchant, which would normally force a catch draw.
  n.w.add_unit(BO, "hoplite", cx + 10, cz - 8);
  n.rehash();
  const std::uint32_t state = n.g.rng.s;
  meddling::meddling_periodic(n.g);
  EXPECT_EQ(n.g.leaflets.size(), 1U) << "an expired campaign stays";
  EXPECT_EQ(n.g.players[BO].foreign, 7);
  EXPECT_EQ(n.g.rng.s, state);
}

// ---------------------------------------------------------------- recognition

TEST(Recognition, WhoMayRecogniseWhom) {
  // The recognizer tries to recognise SLOT; ok says whether can_recognize allows it.
  struct Case {
    const char* name;
    void (*set)(Nations&);
    std::int32_t recognizer;
    bool ok;
  };
  // Slot 4 is a breakaway of Bo.
  const Case cases[] = {
      {"a third nation", [](Nations&) {}, ANN, true},
      {"the parent", [](Nations&) {}, BO, false},
      {"the state itself", [](Nations&) {}, SLOT, false},
      {"unmet",
       [](Nations& n) {
         // Resets all pairs to met first, then clears just the two directions between Ann and
         // SLOT.
         n.g.met.assign(36, 1);
         n.g.met[ANN * 6 + SLOT] = n.g.met[SLOT * 6 + ANN] = 0;
       },
       ANN, false},
      {"a dead recognizer", [](Nations& n) { n.g.players[ANN].alive = false; }, ANN, false},
      {"no reserve slot", [](Nations& n) { n.g.players[SLOT].slot = false; }, ANN, false},
      {"no parent", [](Nations& n) { n.g.players[SLOT].rebel_of = -1; }, ANN, false},
      {"already", [](Nations& n) { n.g.players[SLOT].recognized_by = {ANN}; }, ANN, false},
      {"out of range", [](Nations&) {}, 6, false},
      {"a rising, tactics off",
       [](Nations& n) {
         // A proclaimed rising is not enough while tactics are off.
         n.g.players[SLOT].movement = true;
         n.g.movements.push_back(rebellion::Movement{.slot = SLOT, .parent = BO, .proclaimed = true});
       },
       ANN, false},
      {"a proclaimed rising, tactics on",
       [](Nations& n) {
         // With tactics on, a proclaimed rising may be recognised.
         n.g.settings.tactics = true;
         n.g.players[SLOT].movement = true;
         n.g.movements.push_back(rebellion::Movement{.slot = SLOT, .parent = BO, .proclaimed = true});
       },
       ANN, true},
      {"an unproclaimed rising",
       [](Nations& n) {
         n.g.settings.tactics = true;
         n.g.players[SLOT].movement = true;
         // An unproclaimed rising cannot be recognised, even with tactics on.
         n.g.movements.push_back(rebellion::Movement{.slot = SLOT, .parent = BO});
       },
       ANN, false},
      {"a finished rising",
       [](Nations& n) {
         n.g.settings.tactics = true;
         n.g.players[SLOT].movement = true;
         // A finished rising is refused even though it was proclaimed.
         n.g.movements.push_back(rebellion::Movement{
             .slot = SLOT, .parent = BO, .stage = rebellion::MovementStage::done, .proclaimed = true});
       },
       ANN, false},
  };
  for (const Case& c : cases) {
    Nations n;
    // Each case starts from SLOT alive as a breakaway of Bo, and the case then undoes one
    // condition.
    n.g.players[SLOT].alive = true;
    n.g.players[SLOT].rebel_of = BO;
    c.set(n);
    EXPECT_EQ(meddling::can_recognize(n.g, c.recognizer, SLOT), c.ok) << c.name;
    const double version = n.g.players_version;
    // recognize is called even when refused, and it must then change nothing.
    meddling::recognize(n.g, c.recognizer, SLOT);
    // An accepted recognition bumps players_version by exactly one; a refused one leaves it as it
    // was.
    EXPECT_EQ(n.g.players_version, version + (c.ok ? 1 : 0)) << c.name;
  }
  Nations n;
  // Out-of-range state indices are refused, not fatal.
  EXPECT_FALSE(meddling::can_recognize(n.g, ANN, -1));
  EXPECT_FALSE(meddling::can_recognize(n.g, ANN, 99));
}

TEST(Recognition, RecognisingPleasesTheStateAndAngersItsParent) {
  Nations n;
  n.g.players[SLOT].alive = true;
  n.g.players[SLOT].rebel_of = BO;
  // Ed recognises first, then Cy, then Cy again.
  meddling::recognize(n.g, ED, SLOT);
  meddling::recognize(n.g, CY, SLOT);
  meddling::recognize(n.g, CY, SLOT);
  // The list is in ascending index order, not call order, and holds Cy only once.
  EXPECT_EQ(n.g.players[SLOT].recognized_by, (std::vector<std::int32_t>{CY, ED}));
  // The repeated call changes nothing, so there are two bumps.
  EXPECT_EQ(n.g.players_version, 2);
  // Counts matching memories, so that a duplicate memory would show up.
  const auto count = [&](std::int32_t observer, std::int32_t subject, opinion::MemoryKind kind) {
    int k = 0;
    for (const auto& m : n.g.memories) k += m.observer == observer && m.subject == subject && m.kind == kind;
    return k;
  };
  // The breakaway remembers Cy's recognition once.
  EXPECT_EQ(count(SLOT, CY, opinion::MemoryKind::recognition), 1);
  // The parent remembers that Cy recognised its breakaway.
  EXPECT_EQ(count(BO, CY, opinion::MemoryKind::recognized), 1);
  // Ed's event comes first, then Cy's; the repeat raised none.
  const auto events = events_of<ev::Meddle>(n.g);
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(
      events[1],
      (ev::Meddle{
          .kind = core::sim::commands::MeddleKind::recognized, .actor = CY, .victim = BO, .nation = SLOT}));

  // The parent defeated: the state is still pleased and the event still
  // names the parent, but nobody is harmed.
  Nations fallen;
  fallen.g.players[SLOT].alive = true;
  fallen.g.players[SLOT].rebel_of = BO;
  fallen.g.players[BO].alive = false;
  meddling::recognize(fallen.g, ANN, SLOT);
  // With the parent dead, only the state's memory is written.
  ASSERT_EQ(fallen.g.memories.size(), 1U);
  EXPECT_EQ(fallen.g.memories[0].kind, opinion::MemoryKind::recognition);
  // The recognition memory has size 25.
  EXPECT_EQ(fallen.g.memories[0].size, 25);
  EXPECT_EQ(events_of<ev::Meddle>(fallen.g).at(0).victim, BO);
}

}  // namespace

}  // namespace meddling_test
