// A camp's recruiting parties and a rising's public life: who sets out,
// whom they talk to, who sees them, and what a proclaimed rising answers,
// asks and takes.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/camp.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/rng.hpp"

namespace rebels_camp_test {

namespace {

namespace rebellion = core::sim::rebellion;
namespace rebels = core::sim::rebels;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace ev = core::sim::commands::ev;
namespace types = data::data::types;
using game_fixture::World;
using rebellion::Movement;
using rebellion::MovementStage;
using rebellion::RebelEventKind;

// 100 x 40 tiles of open land.
std::vector<std::string_view> field_rows() {
  // The rows are built once and kept static, so the string_views returned here still point at live
  // strings after the call returns.
  static const std::vector<std::string> rows(40, std::string(100, '.'));
  return {rows.begin(), rows.end()};
}

// Nations 0 to 3 and a rising in slot 4 against 0, in its camp stage, its
// headquarters finished at tiles (5, 5) (centre 6.5, 6.5).
struct Camp {
  World w;
  Movement m;
  double cx = 0, cz = 0;

  // Every player gets the same nation and approval 60. Slots 4 and up are marked as slots with
  // teams of their own (slot 5 gets team 105), and only slot 4 is alive. That leaves slot 4 as the
  // one rising and the other slots as dead filler.
  explicit Camp(bool tactics = false) : w(field_rows(), 6, settings(tactics)) {
    const auto* greeks = data::data::nations::NATION_DEFS().find("greeks")->second;
    for (std::size_t i = 0; i < w.g.players.size(); ++i) {
      auto& p = w.g.players[i];
      p.nation = greeks;
      p.approval = 60;
      if (i >= 4) {
        p.slot = true;
        p.alive = i == 4;
        p.team = 100 + static_cast<std::int32_t>(i);
      }
    }
    // The player flags and the Movement fields say the same thing: slot 4 is a movement rebelling
    // against player 0. Tests rely on the two agreeing.
    auto& r = w.g.players[4];
    r.movement = true;
    r.rebel_of = 0;
    m.slot = 4;
    m.parent = 0;
    m.stage = MovementStage::camp;
    m.hq = w.add_building(4, "rebel_hq", 5, 5);
    // The camp centre is read back from the building rather than assumed. step passes it to
    // incursions_step, and tests measure distances and rumour circles against it.
    cx = w.g.b(m.hq).x;
    cz = w.g.b(m.hq).z;
    m.leader = w.add_unit(4, "pretender", cx + 2, cz + 2);
    m.next_incursion = 1e9;  // no party sets out unless a test says so
    // A fixed starting tick keeps the tick-derived seeds and timestamps in the tests reproducible.
    // Tests that compute expected values from it read w.g.tick rather than assuming 1000.
    w.g.tick = 1000;
  }

  // The seed also appears in the expected-seed formulas below: 9 * 17 for the incursion delay and
  // 9 * 37 for a betrayal.
  static game::GameSettings settings(bool tactics) {
    game::GameSettings s;
    s.tactics = tactics;
    s.seed = 9;
    return s;
  }

  // Rebuilds the spatial index from scratch, taking only living units that are not inside
  // anything. It is called before every incursions step, and before direct queries such as
  // recruiter_hidden, so that units a test has just added can be found.
  void hash() {
    w.g.unit_hash.clear();
    for (const std::uint32_t id : w.g.units) {
      const auto& u = w.g.u(id);
      if (u.alive && u.inside == 0) w.g.unit_hash.insert(id, u.x, u.z);
    }
  }

  // One party of the given recruiters, out since now.
  rebels::Incursion& party(std::vector<std::uint32_t> units) {
    rebels::Incursion inc;
    inc.units = std::move(units);
    inc.started = w.g.tick;
    m.recruiters.push_back(inc);
    return m.recruiters.back();
  }

  // One incursion tick. The index is rebuilt first, then the parties are advanced around the camp
  // centre.
  void step() {
    hash();
    rebels::incursions_step(w.g, m, cx, cz);
  }
};

// Tries seeds 1, 2, 3… and returns the first whose first draw falls in [lo, hi). This lets a test
// force the value of the next decisive draw. It never returns if no seed qualifies.
std::uint32_t state_drawing(double lo, double hi) {
  for (std::uint32_t s = 1;; ++s) {
    data::util::rng::Rng r(s);
    const double v = r.next();
    if (v >= lo && v < hi) return s;
  }
}

// Advances a copy of the earlier generator one draw at a time until its state matches the later
// one. It returns how many draws were made, or -1 if the states do not match within 10. For
// example, two next() calls between the snapshots give 2.
int draws_between(data::util::rng::Rng before, const data::util::rng::Rng& after) {
  for (int n = 0; n <= 10; ++n) {
    if (before.s == after.s) return n;
    before.next();
  }
  return -1;
}

std::vector<ev::Rebel> rebel_events(const game::Game& g) { return match_fixture::events_of<ev::Rebel>(g); }

std::vector<std::string> alert_texts(const game::Game& g) {
  std::vector<std::string> out;
  for (const auto* a : match_fixture::alerts(g)) out.push_back(a->text);
  return out;
}

// ---------------------------------------------------------------- setting out

TEST(Incursions, PartiesSetOutByThePopulation) {
  struct Case {
    double pop;
    std::size_t near;  // citizens by the camp
    std::size_t sent;
    // The expected delay is scaled by 0.7 when pop is below 20 or at least 60, as the cases show.
    bool scaled;  // the delay × 0.7
  };
  // Party size follows pop: 0 to 20 sends 1, 59 and 60 send 2, 80 sends 3. Sizes are capped by the
  // citizens near the camp, so with none near nothing sets out. Even then the next departure is
  // still rescheduled.
  for (const Case c : {Case{0, 4, 1, true}, Case{80, 4, 3, true}, Case{19, 4, 1, true}, Case{20, 4, 1, false},
                       Case{59, 4, 2, false}, Case{60, 4, 2, true}, Case{40, 0, 0, false}}) {
    SCOPED_TRACE(c.pop);
    Camp k;
    k.w.g.players[4].pop = c.pop;
    for (std::size_t i = 0; i < c.near; ++i) k.w.add_unit(4, "citizen", k.cx + 3, k.cz + 3);
    k.w.add_unit(4, "citizen", k.cx + 17, k.cz);  // too far from the camp
    k.m.next_incursion = k.w.g.tick;
    // The game generator is snapshotted so the step can be checked against it: the delay must come
    // from a separate generator.
    const auto rng = k.w.g.rng;
    k.step();
    EXPECT_EQ(k.w.g.rng.s, rng.s);  // the delay's draw is its own
    if (c.sent == 0) {
      EXPECT_TRUE(k.m.recruiters.empty());
    } else {
      ASSERT_EQ(k.m.recruiters.size(), 1u);
      EXPECT_EQ(k.m.recruiters[0].units.size(), c.sent);
    }
    // The delay's generator is seeded from slot and game seed plus the tick. At tick 1000 that is
    // 124 + 153 + 1000 = 1277. A first draw of 0.5 gives (180 + 90) * 10 = 2700, or 1890 when
    // scaled.
    auto own = data::util::rng::Rng::create(4 * 31 + 9 * 17 + k.w.g.tick);
    const double delay = (180 + 180 * own.next()) * (c.scaled ? 0.7 : 1) * 10;
    EXPECT_DOUBLE_EQ(k.m.next_incursion, k.w.g.tick + delay);
  }
}

// ---------------------------------------------------------------- guards, eyes and talk

TEST(Incursions, GuardsTurnThemBackOrAside) {
  // Two guards near the lead send the party home. One guard only turns it aside: it gets a detour
  // point at (42, 14), and the recruiter gets a Move order there.
  for (const int guards : {1, 2}) {
    Camp k;
    const std::uint32_t r = k.w.add_unit(4, "citizen", 40, 20);
    k.w.add_unit(0, "citizen", 60, 20);  // the target, due east
    k.party({r});
    for (int i = 0; i < guards; ++i) k.w.add_unit(0, "hoplite", 42, 23);  // north-east of the lead, z up
    k.step();
    const auto& inc = k.m.recruiters.at(0);
    if (guards == 2) {
      EXPECT_TRUE(inc.home);
    } else {
      EXPECT_FALSE(inc.home);
      ASSERT_TRUE(inc.detour);
      EXPECT_DOUBLE_EQ(inc.detour->first, 42);
      EXPECT_DOUBLE_EQ(inc.detour->second, 14);  // six tiles away from the guard
      const auto* move = std::get_if<ents::order_kind::Move>(&k.w.g.u(r).order.kind);
      ASSERT_NE(move, nullptr);
      EXPECT_EQ(move->z, 14);
    }
  }
}

// Player 0's recent view covers the citizen beside the recruiter. The party therefore skips that
// citizen and targets the unwatched one further east.
TEST(Incursions, TheCameraShieldsCitizensAndStopsTheTalk) {
  Camp k;
  const std::uint32_t r = k.w.add_unit(4, "citizen", 40, 20);
  const std::uint32_t watched_one = k.w.add_unit(0, "citizen", 41, 20);
  const std::uint32_t other = k.w.add_unit(0, "citizen", 50, 20);
  // The first four values bound the watched area; the fifth is the tick the view was taken.
  k.w.g.players[0].view = std::array<double, 5>{38, 18, 42, 22, k.w.g.tick - 30};
  k.party({r});
  k.step();
  EXPECT_EQ(k.m.recruiters.at(0).target, other);
  // Beside their target under an ally's camera: no talk, no count lost.
  Camp t;
  const std::uint32_t r2 = t.w.add_unit(4, "citizen", 40, 20);
  const std::uint32_t target = t.w.add_unit(0, "citizen", 41, 20);
  auto& inc = t.party({r2});
  inc.target = target;
  inc.talk = 3;
  t.w.g.players[1].view = std::array<double, 5>{38, 18, 39, 19, t.w.g.tick};  // 40, 20 is within a tile
  // The alliance is what makes player 1's view count for the parent. The expected talk count stays
  // at 3 instead of advancing.
  t.w.set_relation(0, 1, game::ALLIANCE);
  // The target itself is not under it (41 > 39 + 1): it stays chosen.
  t.step();
  EXPECT_EQ(t.m.recruiters.at(0).talk, 3);
  EXPECT_EQ(t.m.recruiters.at(0).target, target);
  (void)watched_one;
}

// Seven steps build talk up to 7, and the eighth decides. Per the test's comment, loyalty 20 gives
// p = 0.3, so a forced draw of 0.2 to 0.29 converts and 0.31 or more refuses. Loyalty 60 gives
// 0.15, so 0.16 or more refuses, and that case is expected to use two draws instead of one.
TEST(Incursions, EightRoundsOfTalkAndTheCitizensAnswer) {
  struct Case {
    const char* what;
    double approval;  // the citizen's loyalty
    double lo, hi;    // the decisive draw
    bool converts;
    int draws;
  };
  // loyalty 60: p = 0.15; loyalty 20: 0.3.
  for (const Case c : {Case{"won", 20, 0.2, 0.29, true, 1}, Case{"refused", 20, 0.31, 0.9, false, 1},
                       Case{"a loyal refusal", 60, 0.16, 0.9, false, 2}}) {
    SCOPED_TRACE(c.what);
    Camp k;
    k.w.g.players[0].approval = c.approval;
    const std::uint32_t r = k.w.add_unit(4, "citizen", 40, 20);
    const std::uint32_t t = k.w.add_unit(0, "citizen", 41, 20);
    k.party({r});
    for (int i = 0; i < 7; ++i) k.step();
    EXPECT_EQ(k.m.recruiters.at(0).talk, 7);
    // The generator is overwritten with a seed whose first draw lands in the case's range, so the
    // decisive draw is known.
    k.w.g.rng.s = state_drawing(c.lo, c.hi);
    const auto before = k.w.g.rng;
    k.step();
    EXPECT_EQ(draws_between(before, k.w.g.rng), c.draws);
    const auto& inc = k.m.recruiters.at(0);
    EXPECT_EQ(inc.talk, 0);
    EXPECT_EQ(k.w.g.u(t).owner, c.converts ? 4 : 0);
    EXPECT_EQ(inc.home, c.converts);
    if (c.converts) {
      EXPECT_EQ(inc.converts, std::vector<std::uint32_t>{t});
      // A convert gets no approach orders: the party walks home.
      k.w.add_unit(0, "citizen", 60, 20);
      k.step();
      EXPECT_TRUE(std::get_if<ents::order_kind::Move>(&k.w.g.u(r).order.kind) != nullptr);
    } else {
      EXPECT_EQ(inc.tried, std::vector<std::uint32_t>{t});
      k.step();
      EXPECT_NE(k.m.recruiters.at(0).target, t);  // never approached again
    }
  }
  // The third refusal sends the party home.
  Camp k;
  const std::uint32_t r = k.w.add_unit(4, "citizen", 40, 20);
  auto& inc = k.party({r});
  inc.tried = {1001, 1002, 1003};
  k.step();
  EXPECT_TRUE(k.m.recruiters.at(0).home);
}

TEST(Incursions, CaughtCapturedAndWhoSeesThem) {
  Camp k;
  const std::uint32_t city = k.w.add_building(0, "city", 60, 14);
  k.w.g.bm(city).name = "Sparta";
  const std::uint32_t r = k.w.add_unit(4, "citizen", 40, 20);
  k.w.add_unit(0, "citizen", 41, 20);
  k.w.add_unit(0, "hoplite", 35, 20);  // watches the recruiter (5 tiles), not its target (6)
  k.party({r});
  k.hash();
  // Hidden from the parent only where it does not watch; a third nation
  // sees by its own eyes.
  EXPECT_FALSE(rebels::recruiter_hidden(k.w.g, k.m, 0, r));
  EXPECT_FALSE(rebels::recruiter_hidden(k.w.g, k.m, 2, r));
  k.step();
  EXPECT_EQ(alert_texts(k.w.g),
            std::vector<std::string>{
                "Rebels seen talking to your citizens near Sparta! Your soldiers can take them."});
  k.w.g.events.clear();
  // A second step with the same watcher raises no new alert.
  k.step();
  EXPECT_TRUE(alert_texts(k.w.g).empty());  // one alarm per sighting

  // Out of sight of any watcher the parent is fooled.
  Camp h;
  const std::uint32_t hid = h.w.add_unit(4, "citizen", 40, 20);
  h.party({hid});
  h.hash();
  EXPECT_TRUE(rebels::recruiter_hidden(h.w.g, h.m, 0, hid));
  EXPECT_FALSE(rebels::recruiter_hidden(h.w.g, h.m, 2, hid));

  // A recruiter taken by the parent tells where the camp is, once.
  Camp c;
  const std::uint32_t a = c.w.add_unit(4, "citizen", 40, 20);
  const std::uint32_t b = c.w.add_unit(4, "citizen", 40, 21);
  c.party({a, b});
  // Each rumour is (slot, x, z, radius). This one sits 20 tiles east of the camp centre with
  // radius 20.
  c.w.g.players[0].rumours = {{4, 26.5, 6.5, 20}};
  // Changing the owner to the parent is how the step sees this recruiter as taken.
  c.w.g.um(a).owner = 0;
  c.step();
  const auto& [slot, x, z, radius] = c.w.g.players[0].rumours.at(0);
  // After the capture the expected circle is radius 5, centred at cx + 3 (x = 9.5 with cx at 6.5).
  EXPECT_EQ(radius, 5);
  EXPECT_DOUBLE_EQ(x, c.cx + 0.15 * 20);
  const auto notices = match_fixture::notice_texts(c.w.g);
  EXPECT_EQ(notices,
            std::vector<std::string>{
                "A captured rebel has told where their camp is: the circle on your map is smaller now."});
  // A second capture of the same party produces no further notice.
  c.w.g.um(b).owner = 0;
  c.w.g.events.clear();
  c.step();
  EXPECT_TRUE(match_fixture::notice_texts(c.w.g).empty());
}

// The refusals are checked in order. First, a slot absent from movements is refused. Then an
// unproclaimed rising. A proclaimed one with two caravans passes. One more in the hq queue makes
// three, which hits the cap, so queued caravans count toward it.
TEST(CaravanRefused, EachRefusal) {
  Camp k;
  EXPECT_EQ(rebels::caravan_refused(k.w.g, 4), "Only a rising's camp trains caravans here.");
  // The movement is copied into the game's list; later changes go through movements[0], not k.m.
  k.w.g.movements.push_back(k.m);
  EXPECT_EQ(rebels::caravan_refused(k.w.g, 4),
            "Proclaim your rising first: until then it trades with nobody.");
  k.w.g.movements[0].proclaimed = true;
  k.w.add_unit(4, "caravan", 10, 10);
  k.w.add_unit(4, "caravan", 10, 11);
  EXPECT_EQ(rebels::caravan_refused(k.w.g, 4), std::nullopt);
  k.w.g.bm(k.m.hq).queue.push_back(ents::queue_item::Unit{.line = "caravan"});
  EXPECT_EQ(rebels::caravan_refused(k.w.g, 4), "A rising runs 3 caravans at most until it is a nation.");
}

// ---------------------------------------------------------------- the public phase

TEST(PublicPhase, ProclaimsWhenStrongOrBacked) {
  struct Case {
    double pop, stock_each;
    int backers;
    bool proclaims;
  };
  // Pop 59 proclaims only with two recent backers, even with no stock, while one backer with 1000
  // of each is not enough. Pop 60 needs at least 100 of every resource: 99.99 fails.
  for (const Case c :
       {Case{59, 1000, 1, false}, Case{59, 0, 2, true}, Case{60, 100, 0, true}, Case{60, 99.99, 0, false}}) {
    Camp k;
    k.w.g.tick = 10000;
    k.w.g.players[4].pop = c.pop;
    k.w.g.players[4].res = {c.stock_each, c.stock_each, c.stock_each,
                            c.stock_each, c.stock_each, c.stock_each};
    // Backers sit at players 1 and 2, dated 5999 ticks ago, which still counts. Player 3 at 6000
    // ticks is expected not to count.
    for (int i = 0; i < c.backers; ++i) k.m.sponsors.insert_or_assign(1 + i, k.w.g.tick - 5999);
    k.m.sponsors.insert_or_assign(3, k.w.g.tick - 6000);  // too old to count
    k.w.g.players[0].rumours = {{4, 30.5, 6.5, 20}};
    rebels::public_step(k.w.g, k.m);
    EXPECT_EQ(k.m.proclaimed, c.proclaims) << c.pop << " " << c.backers;
    if (c.proclaims) {
      // Proclaiming schedules the first ask 1800 ticks on and meets player 1. It also halves the
      // parent's rumour offset: x moves to (30.5 + 6.5) / 2 = 18.5, and the radius shrinks from 20
      // to 7.5.
      EXPECT_EQ(k.m.asked_at, k.w.g.tick + 1800);
      EXPECT_TRUE(k.w.g.has_met(1, 4));
      const auto& [slot, x, z, radius] = k.w.g.players[0].rumours.at(0);
      EXPECT_EQ(radius, 7.5);
      EXPECT_DOUBLE_EQ(x, (30.5 + k.cx) / 2);
      const auto events = rebel_events(k.w.g);
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].kind, RebelEventKind::proclaimed);
      EXPECT_EQ(events[0].detail,
                std::optional<std::string>("freedom:" + std::string(rebels::voice(k.m.traits))));
    }
  }
}

// An open proposal to the rising.
void propose(Camp& k, std::int32_t from, core::sim::diplomacy::ProposalKind kind,
             std::optional<types::Cost> give, std::optional<types::Cost> ask,
             std::optional<std::pair<double, double>> people = std::nullopt) {
  // Builds an open proposal addressed to slot 4 at the current tick. Pact proposals also carry 3
  // caravans.
  core::sim::diplomacy::Proposal p;
  p.from = from;
  p.to = 4;
  p.kind = kind;
  p.tick = k.w.g.tick;
  p.give = give;
  p.ask = ask;
  p.people = people;
  if (kind == core::sim::diplomacy::ProposalKind::pact) p.caravans = 3;
  k.w.g.proposals.push_back(p);
}

TEST(PublicPhase, AnswersOffers) {
  using K = core::sim::diplomacy::ProposalKind;
  // A pact from the parent is declined, from another nation accepted.
  for (const std::int32_t from : {0, 1}) {
    Camp k;
    k.w.g.meet(from, 4);
    k.m.proclaimed = true;
    propose(k, from, K::pact, types::Cost::of(types::Res::food, 10), types::Cost::of(types::Res::wealth, 10));
    rebels::answer_offers(k.w.g, k.m);
    EXPECT_EQ(rebels::partners(k.w.g, 4),
              from == 1 ? std::vector<std::int32_t>{1} : std::vector<std::int32_t>{});
  }
  // A fair trade goes through; asking people of a threatening rising does not.
  Camp k;
  k.w.g.meet(1, 4);
  k.w.g.meet(2, 4);
  k.m.proclaimed = true;
  k.m.traits = {.honour = 0.9, .ruthless = 1, .cunning = 0};
  k.w.g.players[1].res = {500, 0, 0, 0, 0, 0};
  k.w.g.players[4].res = {0, 0, 0, 0, 500, 0};
  propose(k, 1, K::trade, types::Cost::of(types::Res::food, 100), types::Cost::of(types::Res::wealth, 100));
  propose(k, 2, K::trade, types::Cost::of(types::Res::food, 100), std::nullopt, std::pair{0.0, 1.0});
  const auto rng = k.w.g.rng;
  rebels::answer_offers(k.w.g, k.m);
  EXPECT_GT(k.w.g.players[4].res[0], 0);  // the food arrived (less the rules' share)
  // Wealth drops from 500 to 400. Only the accepting trader becomes a sponsor and is revealed.
  EXPECT_EQ(k.w.g.players[4].res[4], 400);
  EXPECT_TRUE(k.w.g.proposals.empty());
  EXPECT_TRUE(k.m.sponsors.contains(1));
  EXPECT_FALSE(k.m.sponsors.contains(2));
  EXPECT_EQ(k.m.revealed, std::vector<std::int32_t>{1});
  // Answering may roll for betrayal, but that roll must not touch the game's generator.
  EXPECT_EQ(k.w.g.rng.s, rng.s);  // a betrayal's draw is its own
}

TEST(PublicPhase, AnHonourlessRisingMayBetrayItsBacker) {
  // Find a tick at which the betrayal's own draw falls under its chance.
  auto draw_at = [](double tick) {
    // Expected seed for the betrayal draw, built from game seed 9, rising slot 4 and backer 1,
    // plus the tick.
    return data::util::rng::Rng::create(9 * 37 + 4 * 5 + 1 * 3 + tick).next();
  };
  double betray_tick = 1000;
  while (!((0.35 - 0.1) * 1.5 > draw_at(betray_tick))) ++betray_tick;
  for (const double honour : {0.1, 0.35}) {
    Camp k;
    k.w.g.tick = betray_tick;
    k.m.traits.honour = honour;
    k.m.sponsors.insert_or_assign(1, k.w.g.tick);
    const auto rng = k.w.g.rng;
    rebels::maybe_betray(k.w.g, k.m, 1);
    EXPECT_EQ(k.w.g.rng.s, rng.s);
    if (honour < 0.35) {
      // A betrayal records the backer, drops it as sponsor, sets war, leaves a betrayal memory and
      // emits an event to the backer.
      EXPECT_EQ(k.m.betrayed, std::vector<std::int32_t>{1});
      EXPECT_FALSE(k.m.sponsors.contains(1));
      EXPECT_EQ(k.w.g.relation(4, 1), game::WAR);
      ASSERT_EQ(k.w.g.memories.size(), 1u);
      EXPECT_EQ(k.w.g.memories[0].kind, core::sim::opinion::MemoryKind::betrayal);
      EXPECT_EQ(rebel_events(k.w.g).at(0).to, std::optional<std::int32_t>(1));
      // Never twice.
      k.w.g.events.clear();
      rebels::maybe_betray(k.w.g, k.m, 1);
      EXPECT_TRUE(rebel_events(k.w.g).empty());
    } else {
      EXPECT_TRUE(k.m.betrayed.empty());
      EXPECT_EQ(k.w.g.relation(4, 1), game::PEACE);
    }
  }
}

TEST(PublicPhase, AsksByItsSize) {
  struct Case {
    double pop;
    bool captives;
    RebelEventKind kind;
    std::optional<std::string> detail;
  };
  // With captives held, pop 60 demands people. Pop 120 without captives demands an end to
  // persecution. Pop 121 issues an ultimatum. Pop 30 only pleads, and the plea goes to player 1
  // rather than the parent.
  for (const Case& c : {Case{60, true, RebelEventKind::demand, "people"},
                        Case{120, false, RebelEventKind::demand, "persecution"},
                        Case{121, false, RebelEventKind::ultimatum, std::nullopt},
                        Case{30, false, RebelEventKind::plea, std::nullopt}}) {
    SCOPED_TRACE(c.pop);
    Camp k;
    k.m.proclaimed = true;
    k.m.pact_turn = true;  // this step asks
    k.w.g.players[4].pop = c.pop;
    k.w.g.meet(1, 4);
    k.w.g.meet(0, 4);
    // The alliance makes player 3 the parent's ally, the one expected to receive the "help"
    // request after an ultimatum.
    k.w.set_relation(0, 3, game::ALLIANCE);
    if (c.captives) {
      const std::uint32_t held = k.w.add_unit(0, "citizen", 60, 20);
      // A unit owned by the parent, with a capture tick and origin 4, counts as one of the
      // rising's people held captive.
      k.w.g.um(held).captured_at = 5;
      k.w.g.um(held).origin = 4;
    }
    rebels::public_step(k.w.g, k.m);
    const auto events = rebel_events(k.w.g);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].kind, c.kind);
    EXPECT_EQ(events[0].detail, c.detail);
    EXPECT_EQ(k.m.asked_at, k.w.g.tick + 1800);
    if (c.kind == RebelEventKind::ultimatum) {
      EXPECT_EQ(k.m.ultimatum_at, k.w.g.tick + 1800);
      ASSERT_EQ(events.size(), 2u);  // and "help" to the parent's ally
      EXPECT_EQ(events[1].detail, std::optional<std::string>("help"));
      EXPECT_EQ(events[1].to, std::optional<std::int32_t>(3));
      // Once: a later asking step does nothing.
      k.w.g.events.clear();
      // Even on its next asking turn, a rising that has already issued an ultimatum stays silent.
      k.w.g.tick = k.m.asked_at;
      k.m.pact_turn = true;
      rebels::public_step(k.w.g, k.m);
      EXPECT_TRUE(rebel_events(k.w.g).empty());
    } else if (c.kind == RebelEventKind::plea) {
      EXPECT_EQ(events[0].to, std::optional<std::int32_t>(1));
    } else {
      EXPECT_EQ(events[0].to, std::optional<std::int32_t>(0));
    }
    if (c.captives) {
      ASSERT_EQ(k.w.g.proposals.size(), 1u);
      // The demand for people also opens a proposal carrying the (0, 1) people pair.
      EXPECT_EQ(k.w.g.proposals[0].people, (std::optional<std::pair<double, double>>{{0, 1}}));
    }
  }
  // Not before its time; on the other turn, a pact offer while it has no partner.
  Camp k;
  k.m.proclaimed = true;
  // With asked_at one tick ahead nothing happens. Once it is reached on a non-asking turn, the
  // rising offers a pact, because it has no partner yet, and emits no event.
  k.m.asked_at = k.w.g.tick + 1;
  k.w.g.meet(1, 4);
  rebels::public_step(k.w.g, k.m);
  EXPECT_TRUE(k.w.g.proposals.empty());
  k.w.g.tick += 1;
  rebels::public_step(k.w.g, k.m);
  ASSERT_EQ(k.w.g.proposals.size(), 1u);
  EXPECT_EQ(k.w.g.proposals[0].kind, core::sim::diplomacy::ProposalKind::pact);
  EXPECT_TRUE(rebel_events(k.w.g).empty());
}

TEST(PublicPhase, TheUltimatumTakesTheBuildingsAroundTheCamp) {
  for (const bool liberation : {false, true}) {
    Camp k;
    k.m.liberation = liberation;
    k.m.origin = liberation ? 1 : -1;  // a liberation goes home to a living nation
    // The ultimatum takes the parent's barracks 15 tiles from the camp, but only for a rising that
    // is not a liberation. The one 35 tiles away and the nearby city stay with player 0 either
    // way.
    const std::uint32_t farm = k.w.add_building(0, "barracks", 20, 5);  // 15 tiles away
    const std::uint32_t far = k.w.add_building(0, "barracks", 40, 5);   // 35 tiles away
    const std::uint32_t city = k.w.add_building(0, "city", 5, 20);      // near, but a city
    rebels::ultimatum_due(k.w.g, k.m);
    EXPECT_EQ(k.w.g.b(farm).owner, liberation ? 0 : 4);
    EXPECT_EQ(k.w.g.b(far).owner, 0);
    EXPECT_EQ(k.w.g.b(city).owner, 0);
  }
}

TEST(PublicPhase, CaravansTrainAndGoToTheNearestPartnerCity) {
  struct Case {
    const char* what;
    double stock;
    bool queued, three;
    bool trains;
  };
  for (const Case c :
       {Case{"ready", 110, false, false, true}, Case{"short of the margin", 109, false, false, false},
        Case{"a busy queue", 500, true, false, false}, Case{"three out", 500, false, true, false}}) {
    SCOPED_TRACE(c.what);
    Camp k;
    k.w.g.tick = 1050;  // floor(105) is a multiple of 5
    k.m.proclaimed = true;
    k.w.g.movements.push_back(k.m);
    // The pact makes player 1 the partner whose cities are the caravan's possible destinations.
    k.w.g.pacts.push_back(core::sim::pacts::Pact{.a = 1, .b = 4});
    const std::uint32_t near = k.w.add_building(1, "city", 30, 5);
    k.w.add_building(1, "city", 70, 5);
    k.w.g.players[4].res = {c.stock, c.stock, c.stock, c.stock, c.stock, c.stock};
    if (c.queued) k.w.g.bm(k.m.hq).queue.push_back(ents::queue_item::Unit{.line = "citizen"});
    const std::uint32_t caravan = k.w.add_unit(4, "caravan", k.cx, k.cz + 3);
    if (c.three) {
      k.w.add_unit(4, "caravan", k.cx, k.cz + 4);
      k.w.add_unit(4, "caravan", k.cx, k.cz + 5);
    }
    rebels::caravans_step(k.w.g, k.m);
    // Training shows up as exactly one pending command.
    EXPECT_EQ(k.w.g.pending_commands.size(), c.trains ? 1u : 0u);
    // Whether or not one trains, the idle caravan is sent from the hq market to the partner city
    // at (30, 5) rather than the one at (70, 5).
    const auto* trade = std::get_if<ents::order_kind::Trade>(&k.w.g.u(caravan).order.kind);
    ASSERT_NE(trade, nullptr);
    EXPECT_EQ(trade->market, k.m.hq);
    EXPECT_EQ(trade->dest, near);
  }
}

}  // namespace

}  // namespace rebels_camp_test
