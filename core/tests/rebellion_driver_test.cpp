// The rolls that start risings, the leader's secret recruiting, and the
// driver that moves every rising on by its stage.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/rng.hpp"

namespace rebellion_driver_test {

namespace {

namespace rebellion = core::sim::rebellion;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace ev = core::sim::commands::ev;
using game_fixture::World;
using rebellion::Movement;
using rebellion::MovementStage;
using rebellion::RebelEventKind;

// Four nations (0 to 3) of age 2 and two free reserve slots (4, 5).
World driver_world(bool tactics = false, game::Rebellions rebellions = game::Rebellions::on) {
  // The fixed seed keeps rolls reproducible. Tests that care about one draw overwrite rng.s
  // directly.
  game::GameSettings s;
  s.tactics = tactics;
  s.seed = 5;
  // Six player slots: 0 to 3 play, and 4 and 5 are left for risings.
  World w(grid_fixture::plain_rows(), 6, s);
  w.g.rebellions = rebellions;
  const auto* greeks = data::data::nations::NATION_DEFS().find("greeks")->second;
  for (std::size_t i = 0; i < w.g.players.size(); ++i) {
    auto& p = w.g.players[i];
    p.nation = greeks;
    p.age = 2;
    p.approval = 60;
    // Slots 4 and 5 start dead as free slots, each on its own team, 104 or 105, so they share no
    // team with a nation.
    if (i >= 4) {
      p.slot = true;
      p.alive = false;
      p.team = 100 + static_cast<std::int32_t>(i);
    }
  }
  // Vision grids are made only for the teams of the four living nations.
  for (std::size_t i = 0; i < 4; ++i)
    w.g.vision.emplace(w.g.players[i].team, core::sim::vision::VisionGrid(w.g.map.w, w.g.map.h, false));
  return w;
}

// Every Rebel event in the game's event list, in order.
std::vector<ev::Rebel> rebel_events(const game::Game& g) { return match_fixture::events_of<ev::Rebel>(g); }

// A generator state whose next draw lies in [lo, hi).
std::uint32_t state_drawing(double lo, double hi) {
  // Tries seeds 1, 2, 3 and so on until one's first next() falls in [lo, hi). There is no upper
  // bound, so a range that no seed hits would never return. Callers store the result in rng.s so
  // that the game's next draw lands in the range.
  for (std::uint32_t s = 1;; ++s) {
    data::util::rng::Rng r(s);
    const double v = r.next();
    if (v >= lo && v < hi) return s;
  }
}

// Counts how many next() calls take the copy before to after's state, trying 0 to 10 steps. It
// returns -1 beyond that. before is taken by value, so stepping it leaves the caller's snapshot
// untouched.
int draws_between(data::util::rng::Rng before, const data::util::rng::Rng& after) {
  for (int n = 0; n <= 10; ++n) {
    if (before.s == after.s) return n;
    before.next();
  }
  return -1;
}

// A rising in slot 4 against nation 0, its leader an agitator at (x, z).
Movement& add_rising(World& w, MovementStage stage, double x = 10, double z = 10) {
  Movement m;
  m.slot = 4;
  m.parent = 0;
  m.stage = stage;
  // The leader type follows the stage: agitator at the agitator stage, pretender at every other
  // stage. The leader belongs to slot 4.
  m.leader = w.add_unit(4, stage == MovementStage::agitator ? "agitator" : "pretender", x, z);
  m.spoke_at = w.g.tick;
  w.g.movements.push_back(m);
  auto& p = w.g.players[4];
  // Slot 4 comes alive as a movement that is a rebel of nation 0.
  p.alive = true;
  p.movement = true;
  p.rebel_of = 0;
  p.age = 2;
  // Returns a reference into movements, which a later push_back may invalidate. Tests that copy it
  // into a Movement value work on that copy, not on the stored row.
  return w.g.movements.back();
}

// The unit hash as the tick builds it, for the counts of defenders.
void hash_units(World& w) {
  w.g.unit_hash.clear();
  for (const std::uint32_t id : w.g.units) {
    const auto& u = w.g.u(id);
    // Dead units and units housed in a building (inside non-zero) are left out.
    if (u.alive && u.inside == 0) w.g.unit_hash.insert(id, u.x, u.z);
  }
}

std::uint32_t recruit(World& w, double x, double z) {
  const std::uint32_t id = w.add_unit(0, "citizen", x, z);
  // Nation 0's citizen is marked as won over by slot 4, while its owner stays nation 0.
  w.g.um(id).rebel = 4;
  return id;
}

// ---------------------------------------------------------------- rolls

TEST(RisingRolls, ChanceThresholdAndTheDraw) {
  struct Case {
    const char* what;
    game::Rebellions setting;
    double tick, approval, dissidents_until, chance;  // chance < 0: never rolls
  };
  // For example, approval 20 alone never rolls. But with dissidents_until 8000, later than tick
  // 7000, the chance becomes 10 × 0.5 / 30 + 0.25 ≈ 0.417.
  const std::vector<Case> cases = {
      {"approval 12", game::Rebellions::on, 7000, 12, 0, 0.45},
      {"fierce", game::Rebellions::fierce, 7000, 12, 0, 0.715},
      {"at the threshold", game::Rebellions::on, 7000, 20, 0, -1},
      {"dissidents raise it", game::Rebellions::on, 7000, 20, 8000, (10 * 0.5 / 30) + 0.25},
      {"too early", game::Rebellions::fierce, 5999, 0, 0, -1},
  };
  for (const Case& c : cases) {
    for (const bool under : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (under ? " under" : " over"));
      World w = driver_world(false, c.setting);
      w.g.tick = c.tick;
      w.g.players[0].approval = c.approval;
      w.g.players[0].dissidents_until = c.dissidents_until;
      w.add_unit(0, "citizen", 5, 5);
      if (c.chance > 0) {
        // Forces the draw just below the chance for "under" and just above it for "over". At
        // approval 12 that is [0.448, 0.45) and (0.45, 0.452).
        w.g.rng.s = under ? state_drawing(c.chance - 0.002, c.chance - 1e-9)
                          : state_drawing(c.chance + 1e-9, c.chance + 0.002);
      }
      const auto before = w.g.rng;
      rebellion::roll_nations(w.g, 0);
      if (c.chance < 0) {
        // When the roll is skipped no draw is taken, so the generator's state is unchanged.
        EXPECT_EQ(w.g.rng.s, before.s);
        EXPECT_TRUE(w.g.movements.empty());
      } else {
        EXPECT_EQ(w.g.movements.size(), under ? 1u : 0u);
        // The roll's one draw, then the rising's two names.
        EXPECT_EQ(draws_between(before, w.g.rng), under ? 3 : 1);
      }
    }
  }
}

TEST(RisingRolls, WhoRisesAndWhoMayNot) {
  // Citizens all indoors: the draw is made, nobody rises.
  {
    World w = driver_world();
    w.g.tick = 7000;
    w.g.players[0].approval = 0;
    const std::uint32_t b = w.add_building(0, "barracks", 4, 4);
    w.g.um(w.add_unit(0, "citizen", 5, 5)).inside = b;
    // The draw is forced below 0.1, well inside the chance at approval 0.
    w.g.rng.s = state_drawing(0, 0.1);
    const auto before = w.g.rng;
    rebellion::roll_nations(w.g, 0);
    // One draw for the roll and none for names, since no citizen outdoors can lead.
    EXPECT_EQ(draws_between(before, w.g.rng), 1);
    EXPECT_TRUE(w.g.movements.empty());
  }
  // Equally loyal: the lower id rises.
  {
    World w = driver_world();
    w.g.tick = 7000;
    w.g.players[0].approval = 0;
    const std::uint32_t first = w.add_unit(0, "citizen", 5, 5);
    w.add_unit(0, "citizen", 6, 5);
    w.g.rng.s = state_drawing(0, 0.1);
    rebellion::roll_nations(w.g, 0);
    ASSERT_EQ(w.g.movements.size(), 1u);
    // Two citizens at approval 0 are equal in loyalty, so the tie goes to the one added first,
    // which has the lower id.
    EXPECT_EQ(w.g.movements[0].leader, first);
  }
  // A liberation rising against the nation blocks only without tactics.
  for (const bool tactics : {false, true}) {
    World w = driver_world(tactics);
    w.g.tick = 7000;
    w.g.players[0].approval = 0;
    w.add_unit(0, "citizen", 5, 5);
    // A liberation rising in slot 5 against nation 0, on behalf of origin 2, with its slot made
    // alive.
    Movement lib;
    lib.slot = 5;
    lib.parent = 0;
    lib.liberation = true;
    lib.origin = 2;
    w.g.movements.push_back(lib);
    w.g.players[5].alive = true;
    w.g.rng.s = state_drawing(0, 0.1);
    rebellion::roll_nations(w.g, 0);
    // Without tactics the roll adds nothing. With tactics a second movement is pushed beside the
    // first.
    EXPECT_EQ(w.g.movements.size(), tactics ? 2u : 1u) << tactics;
  }
}

TEST(RisingRolls, SubjectPeoples) {
  struct Case {
    const char* what;
    double free, since, fear;
    bool draws;
  };
  for (const Case c : {Case{"three free", 3, 0, 0, false}, Case{"held too briefly", 6, 5201, 0, false},
                       Case{"fear 1", 6, 0, 1, true}, Case{"ripe", 6, 0, 0, true}}) {
    SCOPED_TRACE(c.what);
    World w = driver_world(true);
    w.g.tick = 7000;
    // Nation 0 holds people of nation 2 at loyalty 0. The cases vary only free, since and fear.
    core::sim::player::Subjects s;
    s.loyalty = 0;
    s.free = c.free;
    s.since = c.since;
    s.fear = c.fear;
    w.g.players[0].subjects.insert_or_assign(2, s);
    // One captured citizen of origin 2, while nation 2 itself is dead, so a rising can revive it.
    const std::uint32_t captive = w.add_unit(0, "citizen", 5, 5);
    w.g.um(captive).captured_at = 10;
    w.g.um(captive).origin = 2;
    w.g.players[2].alive = false;
    // The draw is forced under 0.01, so any roll that is made succeeds.
    w.g.rng.s = state_drawing(0, 0.01);
    const auto before = w.g.rng;
    rebellion::roll_subjects(w.g, 2);  // (origin 2 + index 0 × 7) mod 30
    const bool rises = std::string_view(c.what) == "ripe";
    EXPECT_EQ(w.g.movements.size(), rises ? 1u : 0u);
    if (!rises) {
      // Three free, or a hold begun at tick 5201 (1799 ticks before now), skip the draw entirely.
      // Fear 1 draws but raises nothing.
      EXPECT_EQ(draws_between(before, w.g.rng), c.draws ? 1 : 0);
    }
    if (rises) {
      EXPECT_TRUE(w.g.movements[0].liberation);
      EXPECT_EQ(w.g.movements[0].slot, 2);  // its dead nation revived
    }
  }
}

TEST(RisingRolls, OffChangesNothing) {
  World w = driver_world(true, game::Rebellions::off);
  w.g.tick = 7000;
  w.g.players[0].approval = 0;
  w.add_unit(0, "citizen", 5, 5);
  // Nation 0 dies right after this rising is added. With rebellions on, that would end the rising.
  add_rising(w, MovementStage::agitator);
  w.g.players[0].alive = false;  // would collapse the rising
  const auto before = w.g.rng;
  rebellion::rebellion_periodic(w.g);
  // With rebellions off nothing runs at all: no draw, and the rising is kept at its stage.
  EXPECT_EQ(w.g.rng.s, before.s);
  EXPECT_EQ(w.g.movements.size(), 1u);
  EXPECT_EQ(w.g.movements[0].stage, MovementStage::agitator);
}

// ---------------------------------------------------------------- recruiting

// Runs the five rounds of talk next to one citizen, the decisive draw
// forced to `draw`; whether the citizen was won over.
bool talk_out(World& w, Movement& m, std::uint32_t target, double draw_lo, double draw_hi) {
  // Four rounds pick the citizen as target and bring talk to 4.
  for (int i = 0; i < 4; ++i) rebellion::recruit_step(w.g, m, m.leader);
  EXPECT_EQ(m.target, static_cast<std::int64_t>(target));
  EXPECT_EQ(m.talk, 4);
  w.g.rng.s = state_drawing(draw_lo, draw_hi);
  const auto before = w.g.rng;
  // The fifth round makes exactly one draw, clears the target to -1 and records the tick of the
  // attempt in tried, whether it wins or loses.
  rebellion::recruit_step(w.g, m, m.leader);
  EXPECT_EQ(draws_between(before, w.g.rng), 1);
  EXPECT_EQ(m.target, -1);
  EXPECT_EQ(m.tried.at(target), w.g.tick);
  // Won over means the citizen now carries rebel 4.
  return w.g.u(target).rebel == 4;
}

TEST(Recruiting, TheChanceOfWinningACitizen) {
  struct Case {
    const char* what;
    double approval;
    bool captive_refuser, tower, temple, patriot, fierce, funded;
    double chance;
  };
  // The chance is 0.18 at approval 60 and 0.36 at 20. A captured refuser is capped at 0.9. A tower
  // and a temple together halve it once, to 0.09. A tower with a despot nearby gives 0.045. Fierce
  // and funded each multiply by 1.5, giving 0.405.
  const std::vector<Case> cases = {
      {"loyalty 60", 60, false, false, false, false, false, false, 0.18},
      {"loyalty 20", 20, false, false, false, false, false, false, 0.36},
      {"a captive refuser, capped", 60, true, false, false, false, false, false, 0.9},
      {"tower and temple halve once", 60, false, true, true, false, false, false, 0.09},
      {"a patriot halves again", 60, false, true, false, true, false, false, 0.045},
      {"fierce and funded", 60, false, false, false, false, true, true, 0.18 * 1.5 * 1.5},
  };
  for (const Case& c : cases) {
    for (const bool under : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (under ? " under" : " over"));
      World w = driver_world(false, c.fierce ? game::Rebellions::fierce : game::Rebellions::on);
      w.g.players[0].approval = c.approval;
      Movement m = add_rising(w, MovementStage::agitator, 10, 10);
      // funded_until one tick ahead counts as funded now.
      if (c.funded) m.funded_until = w.g.tick + 1;
      // One tile from the leader, inside the 1.6 talking reach, so all five rounds are talk
      // without walking.
      const std::uint32_t t = w.add_unit(0, "citizen", 11, 10);
      if (c.captive_refuser) {
        w.g.um(t).captured_at = 5;
        w.g.um(t).refuser = true;
        w.g.um(t).origin = 2;
      }
      if (c.tower) w.add_building(0, "tower", 14, 10);
      if (c.temple) w.add_building(0, "temple", 11, 14);
      if (c.patriot) w.add_unit(0, "despot", 12, 12);
      // Each case is tried just under its chance, expecting a win, and just over it, expecting a
      // refusal.
      const bool won = under ? talk_out(w, m, t, c.chance - 0.003, c.chance - 1e-9)
                             : talk_out(w, m, t, c.chance + 1e-9, c.chance + 0.003);
      EXPECT_EQ(won, under);
    }
  }
}

TEST(Recruiting, ChoosingAndApproaching) {
  // Reach 35 and the 900-tick rest.
  struct Pick {
    double dx, tried_ago;
    bool chosen;
  };
  // (28.5, 20.5) is √(28² + 20²) ≈ 34.4 from the leader and is chosen. (28.5, 21.51) is ≈ 35.006
  // away and out of reach. A citizen 2 away that was tried 899 ticks ago is skipped; at 900 ticks
  // it is chosen again.
  for (const Pick p :
       {Pick{20, 2000, true}, Pick{21.01, 2000, false}, Pick{2, 899, false}, Pick{2, 900, true}}) {
    World w = driver_world();
    w.g.tick = 5000;
    Movement m = add_rising(w, MovementStage::agitator, 0.5, 0.5);
    // 35 tiles away along a diagonal of 28 and 21.
    const std::uint32_t t =
        p.dx > 3 ? w.add_unit(0, "citizen", 0.5 + 28, 0.5 + p.dx) : w.add_unit(0, "citizen", 2.5, 0.5);
    m.tried.insert_or_assign(t, w.g.tick - p.tried_ago);
    rebellion::recruit_step(w.g, m, m.leader);
    EXPECT_EQ(m.target, p.chosen ? static_cast<std::int64_t>(t) : -1) << p.dx << " " << p.tried_ago;
  }
  // Talk at 1.6, walk at 1.61; a move already close to the target stays.
  {
    World w = driver_world();
    Movement m = add_rising(w, MovementStage::agitator, 10, 10);
    const std::uint32_t t = w.add_unit(0, "citizen", 11.6, 10);
    // At exactly 1.6 the leader talks, and talk becomes 1.
    rebellion::recruit_step(w.g, m, m.leader);
    EXPECT_EQ(m.talk, 1);
    w.g.um(t).x = 11.61;
    rebellion::recruit_step(w.g, m, m.leader);
    // At 1.61 the talk count resets to 0 and the leader is ordered to move to the citizen's new x.
    EXPECT_EQ(m.talk, 0);
    const auto* move = std::get_if<ents::order_kind::Move>(&w.g.u(m.leader).order.kind);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->x, 11.61);
    const std::uint32_t oid = w.g.u(m.leader).order.oid;
    w.g.um(t).x = 12.5;  // still within 2 of the order's point
    rebellion::recruit_step(w.g, m, m.leader);
    // The same oid shows the move was kept, not reissued.
    EXPECT_EQ(w.g.u(m.leader).order.oid, oid);
  }
  // A leader on an attack order does nothing.
  {
    World w = driver_world();
    Movement m = add_rising(w, MovementStage::agitator, 10, 10);
    const std::uint32_t t = w.add_unit(0, "citizen", 11, 10);
    w.g.um(m.leader).order = ents::Order(ents::order_kind::Attack{.target = t});
    rebellion::recruit_step(w.g, m, m.leader);
    // An attack order keeps recruit_step from choosing a target or talking.
    EXPECT_EQ(m.target, -1);
    EXPECT_EQ(m.talk, 0);
  }
}

// ---------------------------------------------------------------- the driver

TEST(RisingDriver, PromotionAtFourRecruits) {
  struct Case {
    std::size_t recruits;
    double age;
    const char* type;
  };
  // Three recruits leave the agitator as it is. Four promote it: to a pretender at age 3 and to an
  // insurgent at age 6.
  for (const Case c : {Case{3, 3, "agitator"}, Case{4, 3, "pretender"}, Case{4, 6, "insurgent"}}) {
    World w = driver_world();
    w.g.players[0].age = c.age;
    Movement m = add_rising(w, MovementStage::agitator);
    // hp 1, so the check below shows the promotion refills health to the new type's maximum for
    // slot 4.
    w.g.um(m.leader).hp = 1;
    // The recruits stand at (25, 25), away from the leader, and still count.
    for (std::size_t i = 0; i < c.recruits; ++i) recruit(w, 25, 25);
    rebellion::movement_step(w.g, m);
    EXPECT_EQ(std::string_view(w.g.u(m.leader).typ), c.type);
    if (c.recruits == 4) {
      EXPECT_EQ(m.stage, MovementStage::leader);
      EXPECT_EQ(w.g.u(m.leader).hp, w.g.players[4].unit_stats(c.type).hp);
      EXPECT_EQ(rebel_events(w.g).at(0).kind, RebelEventKind::leader);
    } else {
      EXPECT_EQ(m.stage, MovementStage::agitator);
    }
  }
}

TEST(RisingDriver, ADeadParentOrLeaderEndsTheRising) {
  for (const MovementStage stage : {MovementStage::agitator, MovementStage::raid, MovementStage::exodus}) {
    World w = driver_world();
    add_rising(w, stage);
    // Killing nation 0 removes the rising at any of these stages.
    w.g.players[0].alive = false;
    rebellion::rebellion_periodic(w.g);
    EXPECT_TRUE(w.g.movements.empty());
    for (const auto& e : rebel_events(w.g)) EXPECT_NE(e.kind, RebelEventKind::crushed);  // not announced
  }
  World w = driver_world();
  Movement& m = add_rising(w, MovementStage::leader);
  // A dead leader at the leader stage also ends the rising, this time announced as crushed.
  w.g.um(m.leader).alive = false;
  rebellion::rebellion_periodic(w.g);
  EXPECT_TRUE(w.g.movements.empty());
  EXPECT_EQ(rebel_events(w.g).at(0).kind, RebelEventKind::crushed);
}

TEST(RisingDriver, RaidNeedsRecruitsByTheParentsSize) {
  struct Case {
    int citizens;
    std::size_t need;
  };
  // The recruits needed grow with nation 0's citizen count: 30 citizens need 5, 62 need 7 and 75
  // need 8.
  for (const Case c : {Case{30, 5}, Case{75, 8}, Case{62, 7}}) {
    for (const bool enough : {false, true}) {
      World w = driver_world();
      Movement m = add_rising(w, MovementStage::leader, 3, 3);
      const std::uint32_t barracks = w.add_building(0, "barracks", 20, 20);
      std::vector<std::uint32_t> recruits;
      const std::size_t n = enough ? c.need : c.need - 1;
      for (std::size_t i = 0; i < n; ++i) recruits.push_back(recruit(w, 5, 5));
      // Fills nation 0 up to the case's total number of citizens, recruits included, with loyal
      // citizens far off at (2, 28).
      for (int i = static_cast<int>(n); i < c.citizens; ++i) w.add_unit(0, "citizen", 2, 28);
      rebellion::choose_raid(w.g, m, recruits);
      // One recruit short, no site is chosen and site stays 0.
      EXPECT_EQ(m.site, enough ? barracks : 0u) << c.citizens << " " << n;
      if (enough) {
        EXPECT_EQ(m.stage, MovementStage::raid);
        // The raid hands the recruits over to slot 4.
        EXPECT_EQ(w.g.u(recruits[0]).owner, 4);
        EXPECT_EQ(rebel_events(w.g).at(0).detail, std::optional<std::string>("Barracks"));
      }
    }
  }
}

TEST(RisingDriver, ARaidHoldsTenRoundsAndArms) {
  World w = driver_world();
  Movement m = add_rising(w, MovementStage::raid, 21.5, 24);
  const std::uint32_t barracks = w.add_building(0, "barracks", 20, 20);
  m.site = barracks;
  std::vector<std::uint32_t> near;
  // Twelve citizens of slot 4 stand beside the leader, near the barracks.
  for (int i = 0; i < 12; ++i) near.push_back(w.add_unit(4, "citizen", 21.5, 24));
  // With unit_hash empty no defender is seen, so each step adds one to hold.
  for (int i = 0; i < 9; ++i) rebellion::raid_step(w.g, m);
  EXPECT_EQ(m.hold, 9);
  // A defender sets the hold back by one.
  const std::uint32_t guard = w.add_unit(0, "hoplite", 21.5, 18);
  // raid_step counts defenders through unit_hash, so the hash is rebuilt after each change of
  // units.
  hash_units(w);
  rebellion::raid_step(w.g, m);
  EXPECT_EQ(m.hold, 8);
  w.g.um(guard).alive = false;
  hash_units(w);
  rebellion::raid_step(w.g, m);
  // Two clear steps take hold from 8 to 10 and finish the raid.
  rebellion::raid_step(w.g, m);
  EXPECT_EQ(m.stage, MovementStage::leader);
  EXPECT_EQ(m.site, 0u);
  EXPECT_EQ(w.g.b(barracks).owner, 4);
  std::size_t armed = 0;
  for (const std::uint32_t id : near) armed += w.g.u(id).def->line == "spear" ? 1 : 0;
  // Of the twelve citizens near the barracks, exactly ten are armed with the spear line.
  EXPECT_EQ(armed, 10u);
  EXPECT_EQ(std::string_view(w.g.u(m.leader).typ), "pretender");
  const auto events = rebel_events(w.g);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, RebelEventKind::armed);
  EXPECT_EQ(events[0].detail, std::optional<std::string>("Barracks"));

  // The hold never goes below 0.
  World lone = driver_world();
  // Only the leader is there, at (2, 2), far from the barracks. One step leaves hold at 0.
  Movement l = add_rising(lone, MovementStage::raid, 2, 2);
  l.site = lone.add_building(0, "barracks", 20, 20);
  rebellion::raid_step(lone.g, l);
  EXPECT_EQ(l.hold, 0);
}

TEST(RisingDriver, ExodusOnlyWithoutACampToFound) {
  struct Case {
    bool tactics, no_site, exodus;
  };
  // Without tactics, a leader with fifteen followers starts an exodus. With tactics it founds a
  // camp instead, unless no_site is set, which again leads to an exodus.
  for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true}}) {
    SCOPED_TRACE(c.tactics);
    World w = driver_world(c.tactics);
    Movement m = add_rising(w, MovementStage::leader, 16, 16);
    m.no_site = c.no_site;
    for (int i = 0; i < 15; ++i) w.add_unit(4, "citizen", 16, 16);
    rebellion::movement_step(w.g, m);
    // With tactics and open land around, the leader founds a camp instead.
    EXPECT_EQ(m.stage, c.exodus ? MovementStage::exodus : MovementStage::camp);
    if (c.exodus) {
      // The exodus target is an unfinished city owned by slot 4.
      const auto& city = w.g.b(m.site);
      EXPECT_EQ(city.owner, 4);
      EXPECT_FALSE(city.built);
      EXPECT_EQ(rebel_events(w.g).back().kind, RebelEventKind::exodus);
    }
  }
}

TEST(RisingDriver, AFinishedExodusSecedesAndNeverSpeaks) {
  World w = driver_world();
  Movement& row = add_rising(w, MovementStage::exodus, 10, 10);
  row.spoke_at = -5000;  // a speech long due
  const std::uint32_t city = w.add_building(4, "city", 12, 12);
  w.g.bm(city).name = "Freeport";
  w.g.bm(city).built = false;
  row.site = city;
  // While the city is unbuilt the rising stays and no event at all is sent, even though a speech
  // is long overdue.
  rebellion::rebellion_periodic(w.g);
  EXPECT_EQ(w.g.movements.size(), 1u);
  EXPECT_TRUE(rebel_events(w.g).empty());
  w.g.bm(city).built = true;
  // Once the city is built the rising is removed and announced as seceded with the city's name.
  // Slot 4 then stops being a movement and has the city as its only capital.
  rebellion::rebellion_periodic(w.g);
  EXPECT_TRUE(w.g.movements.empty());
  const auto events = rebel_events(w.g);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, RebelEventKind::seceded);
  EXPECT_EQ(events[0].detail, std::optional<std::string>("Freeport"));
  EXPECT_FALSE(w.g.players[4].movement);
  EXPECT_EQ(w.g.players[4].capital_ids, std::vector<std::uint32_t>{city});
}

TEST(RisingDriver, ADefeatedNationIsAbsorbedOnceItsPeopleAreGone) {
  World w = driver_world(true);
  w.g.players[2].alive = false;
  // A captured citizen of origin 2 who is still alive keeps nation 2 from being absorbed.
  const std::uint32_t captive = w.add_unit(0, "citizen", 5, 5);
  w.g.um(captive).captured_at = 10;
  w.g.um(captive).origin = 2;
  w.g.tick = 6000;
  rebellion::rebellion_periodic(w.g);
  EXPECT_FALSE(w.g.players[2].absorbed);
  w.g.um(captive).alive = false;
  w.g.tick = 6010;  // not a hundred
  rebellion::rebellion_periodic(w.g);
  EXPECT_FALSE(w.g.players[2].absorbed);
  w.g.tick = 6100;
  rebellion::rebellion_periodic(w.g);
  // At tick 6100, with nobody of origin 2 left, nation 2 is absorbed, and the event carries parent
  // -1.
  EXPECT_TRUE(w.g.players[2].absorbed);
  const auto events = rebel_events(w.g);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (ev::Rebel{.kind = RebelEventKind::absorbed, .slot = 2, .parent = -1}));
}

}  // namespace

}  // namespace rebellion_driver_test
