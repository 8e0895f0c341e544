// Ships fighting by their drills on open deep water, two nations at war
// with tactics on: turning to fire, broadsides, turret salvos, depth
// charges and torpedo spreads, rams, torpedoes and where misses fall.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/defs.hpp"
#include "core/src/sim/angles.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/naval.hpp"
#include "core/src/sim/systems.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/util/js.hpp"

namespace naval_attack_test {

namespace {

namespace naval = core::sim::naval;
namespace ents = core::sim::entities;
namespace ok = core::sim::entities::order_kind;
namespace ev = core::sim::commands::ev;
namespace js = data::util::js;
using match_fixture::events_of;
constexpr double PI = core::sim::angles::PI;

// A 40 by 40 map of one tile character, with every ship below well inside it.
const std::vector<std::string_view> SEA(40, "========================================");

// Two nations at war on open deep water, seeing everything.
struct Sea {
  game_fixture::World w;
  core::sim::game::Game& g = w.g;
  explicit Sea(bool tactics = true) : w(SEA, 2, match_fixture::with_tactics(tactics)) {
    w.set_relation(0, 1, 1);
    behavior_fixture::give_vision(g);
    // The clock starts at 1000, and the volley, reveal and hit ticks expected below count from it.
    g.tick = 1000;
  }
  // Places a unit, sets its facing and raises its hp to 10000. Facing 0 points along +z and π/2
  // along +x, where the targets lie.
  std::uint32_t ship(std::int32_t owner, const char* type, double x, double z, double facing = 0) {
    const std::uint32_t id = w.add_unit(owner, type, x, z);
    g.um(id).facing = facing;
    g.um(id).hp = 10000;
    return id;
  }
  // One attack tick of the ship at the target, with this tick's events
  // only.
  void fight(std::uint32_t ship, std::uint32_t target) {
    // Events are cleared first so shots() sees only this tick; pending hits in g.hits are kept.
    g.events.clear();
    naval::attack_step(g, ship, 1, target, naval::drill(*g.u(ship).def));
  }
  std::vector<ev::Shot> shots() const { return events_of<ev::Shot>(g); }
};

std::vector<std::int32_t> guns_of(const std::vector<ev::Shot>& shots) {
  std::vector<std::int32_t> out;
  // A shot without a gun number shows as 0.
  for (const ev::Shot& s : shots) out.push_back(s.gun.value_or(0));
  return out;
}

TEST(Broadside, TurnsAbeamThenRipplesTheSideOverFiveTicks) {
  // With tactics off the frigate fires at once, as any unit does.
  for (const bool tactics : {true, false}) {
    Sea s(tactics);
    const std::uint32_t f = s.ship(0, "frigate", 10.5, 10.5, 0);
    const std::uint32_t t = s.ship(1, "frigate", 10.5, 15.5);  // dead ahead
    core::sim::behavior::set_order(s.g, f, ents::Order(ok::Attack{.target = t}), false);
    int calls = 0;
    while (calls < 40 && events_of<ev::Shot>(s.g).empty()) {
      s.g.events.clear();
      core::sim::behavior::do_attack(s.g, f);
      ++calls;
      s.g.tick += 1;
    }
    if (!tactics) {
      EXPECT_EQ(calls, 1);
      continue;
    }
    // 0.055 radians a tick from head-on to within 30 degrees of abeam.
    EXPECT_EQ(calls, 20);
    const double off = core::sim::angles::wrap(js::atan2(0, 5) - s.g.u(f).facing);
    // off is the target's bearing relative to the heading and must lie within π/6 of ±π/2.
    EXPECT_LE(std::abs(std::abs(off) - PI / 2), 0.5236);
    std::vector<std::vector<std::int32_t>> ripple = {guns_of(s.shots())};
    for (int i = 1; i < 6; ++i) {
      s.fight(f, t);
      ripple.push_back(guns_of(s.shots()));
      s.g.tick += 1;
    }
    // Offsets floor(i x 5 / 9): 0, 0, 1, 1, 2, 2, 3, 3, 4; the starboard
    // side counts up from +1.
    const std::vector<std::vector<std::int32_t>> expected = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9}, {}};
    EXPECT_EQ(ripple, expected);
    const naval::Battery& b = s.g.batteries.at(f);
    // Each of the firing side's nine slots fired once, slot i going off i/2 ticks after the volley
    // began at 1019. So with at least 60 ticks of reload, 8 s less 25%, it is ready no sooner than
    // 1019 + i/2 + 60.
    for (std::size_t i = 0; i < 9; ++i) {
      EXPECT_EQ(b.shots[i], 1u);
      EXPECT_GE(b.ready[i], 1019 + static_cast<double>(i / 2) + 60) << "reloaded for 8 s +-25%";
      EXPECT_EQ(b.shots[9 + i], 0u) << "the other side is silent";
    }
  }
}

// Whether each gun of a salvo missed as the roll says at `chance`.
std::vector<bool> misses_at(std::uint32_t ship, double now, double chance, std::int32_t guns) {
  std::vector<bool> out;
  for (std::int32_t g = 1; g <= guns; ++g)
    out.push_back(!(chance > naval::roll(ship, now, naval::gun_salt(64, g))));
  return out;
}

std::vector<bool> misses_of(const std::vector<ev::Shot>& shots) {
  std::vector<bool> out;
  for (const ev::Shot& s : shots) out.push_back(s.miss.value_or(false));
  return out;
}

TEST(TurretSalvo, GrowsMoreAccurateOnOneTargetAndStartsOver) {
  Sea s;
  // Broadside on already: every turret bears.
  const std::uint32_t bb = s.ship(0, "battleship", 10.5, 10.5, 0);
  const std::uint32_t a = s.ship(1, "frigate", 16.5, 10.5);
  const std::uint32_t other = s.ship(1, "frigate", 16.5, 12.5);
  const std::uint32_t dock = s.w.add_building(1, "dock", 14, 6);
  struct Salvo {
    double gap;  // ticks since the last salvo
    std::uint32_t target;
    double chance;
  };
  // Against one target 30 ticks apart, the chance climbs 0.3, 0.5, 0.7 and holds at 0.8. A new
  // target restarts at 0.3, as does a 61-tick gap on the same one. The dock is always hit.
  const Salvo salvos[] = {{0, a, 0.3},      {30, a, 0.5},     {30, a, 0.7},     {30, a, 0.8}, {30, a, 0.8},
                          {30, other, 0.3}, {30, other, 0.5}, {61, other, 0.3}, {30, dock, 1}};
  for (const Salvo& v : salvos) {
    s.g.tick += v.gap;
    naval::battery(s.g, bb, 9).ready[0] = s.g.tick;  // reloaded (one slot per turret)
    s.fight(bb, v.target);
    const std::vector<ev::Shot> shots = s.shots();
    ASSERT_EQ(shots.size(), 9u) << s.g.tick;
    EXPECT_EQ(misses_of(shots), misses_at(bb, s.g.tick, v.chance, 9)) << s.g.tick << " at " << v.chance;
  }
  // After the dock salvo the counter is back to 1, so it counts salvos at the current target only.
  EXPECT_EQ(s.g.batteries.at(bb).salvos, 1u);
  s.g.tick += 30;
  s.fight(bb, a);
  // 30 ticks on, without a forced reload, the turrets stay silent.
  EXPECT_TRUE(s.shots().empty()) << "not reloaded yet";
}

TEST(TurretSalvo, OnlyHalfTheTurretsBearWhileTurning) {
  Sea s;
  const std::uint32_t bb = s.ship(0, "battleship", 10.5, 10.5, 0);
  const std::uint32_t t = s.ship(1, "frigate", 10.5, 16.5);  // dead ahead: 90 degrees to turn
  s.fight(bb, t);
  // With 90° still to turn, only guns 1 to 4 bear.
  EXPECT_EQ(guns_of(s.shots()), (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST(DepthCharges, CloseToContactThenThreeChargesEverySixtyTicks) {
  Sea s;
  const std::uint32_t d = s.ship(0, "destroyer", 10.5, 10.5, 0);
  const std::uint32_t sub = s.ship(1, "submarine", 20.5, 10.5);
  s.fight(d, sub);
  // Ten tiles off, the destroyer drops nothing and sets a goal to close in.
  EXPECT_TRUE(s.shots().empty());
  EXPECT_TRUE(s.g.u(d).goal.has_value()) << "chases";
  // In contact: 2.5 between centres, 1.7 to the hull, radii 0.9 + 0.8 + 0.4.
  s.g.um(d).x = 18.0;
  std::vector<double> volleys;
  std::vector<ev::Shot> all;
  // 131 ticks from 1000 take in volleys at 1000, 1060 and 1120 but not at 1180.
  for (int i = 0; i <= 130; ++i) {
    s.fight(d, sub);
    const auto shots = s.shots();
    if (!shots.empty()) volleys.push_back(s.g.tick);
    all.insert(all.end(), shots.begin(), shots.end());
    s.g.tick += 1;
  }
  EXPECT_EQ(volleys, (std::vector<double>{1000, 1060, 1120}));
  ASSERT_EQ(all.size(), 9u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].kind, 9) << "depth charges only, never its guns";
    EXPECT_EQ(all[i].gun, static_cast<std::int32_t>(i % 3 + 1));
    EXPECT_EQ(all[i].dur, 15);
    EXPECT_EQ(all[i].air, false);
    EXPECT_FALSE(all[i].miss.has_value());
  }
  // Heading 0: a line across it (along x), centred on the boat.
  EXPECT_DOUBLE_EQ(all[0].x1, 19.9);
  EXPECT_DOUBLE_EQ(all[1].x1, 20.5);
  EXPECT_DOUBLE_EQ(all[2].x1, 21.1);
  ASSERT_EQ(s.g.hits.size(), 9u);
  const auto& h = s.g.hits[0];
  // A charge lands dur 15 ticks after its volley: 1000 + 15.
  EXPECT_EQ(h.tick, 1015);
  EXPECT_EQ(h.splash, 0);
  EXPECT_EQ(h.aim, (std::pair<double, double>{1.3, 9}));
  EXPECT_EQ(h.damage, core::sim::behavior::compute_damage(s.g, s.g.u(d).def->bonus, sub, h.atk));
}

TEST(DestroyerTorpedoes, OnlyAtLargeShipsAtMostEvery250Ticks) {
  struct Case {
    const char* target;
    std::vector<double> spreads;
  };
  const Case cases[] = {{"frigate", {1000, 1250}},           // heavyShip
                        {"bomb_ketch", {1000, 1250}},        // bombardShip
                        {"aircraft_carrier", {1000, 1250}},  // ship
                        {"caravel", {}}};                    // lightShip
  for (const Case& c : cases) {
    Sea s;
    const std::uint32_t d = s.ship(0, "destroyer", 10.5, 10.5, PI / 2);
    const std::uint32_t t = s.ship(1, c.target, 15.5, 10.5);
    std::vector<double> spreads;
    std::size_t guns = 0;
    // 301 ticks from 1000 allow two spreads 250 apart, at 1000 and 1250.
    for (int i = 0; i <= 300; ++i) {
      s.fight(d, t);
      std::size_t torpedoes = 0;
      // kind 8 marks a torpedo; any other shot counts as gunfire.
      for (const ev::Shot& shot : s.shots()) (shot.kind == 8 ? torpedoes : guns) += 1;
      if (torpedoes > 0) {
        EXPECT_EQ(torpedoes, 3u) << c.target;
        spreads.push_back(s.g.tick);
      }
      s.g.tick += 1;
    }
    EXPECT_EQ(spreads, c.spreads) << c.target;
    EXPECT_GT(guns, 3u) << c.target << ": its guns fire all along";
  }
}

TEST(Ram, OnceThenSingleShotsUntilSixtyQuietTicks) {
  Sea s;
  const std::uint32_t galley = s.ship(0, "galley", 10.5, 10.5);
  const std::uint32_t t = s.ship(1, "galley", 12.0, 10.5);  // hulls touching
  const double attack = s.g.stats(s.g.u(galley)).attack;
  const double rate = s.g.stats(s.g.u(galley)).attack_rate;
  // A ram deals compute_damage of three times the galley's attack and applies it at once, not as a
  // pending hit.
  const double damage = core::sim::behavior::compute_damage(s.g, s.g.u(galley).def->bonus, t, 3 * attack);
  struct Step {
    double at;
    bool rams;  // else a single shot
  };
  // At 1060, 60 ticks after the ram, the galley still only shoots. At 1181, 61 ticks after the
  // shot at 1120, it rams again, so 60 ticks do not suffice.
  const Step steps[] = {{1000, true}, {1060, false}, {1120, false}, {1181, true}};
  for (const Step& st : steps) {
    s.g.tick = st.at;
    // Cooldown is cleared each step so only the ram rule decides. Either way the attack sets it
    // back to attack_rate.
    s.g.um(galley).cooldown = 0;
    const double hp = s.g.u(t).hp;
    s.fight(galley, t);
    const auto blows = events_of<ev::Blow>(s.g);
    EXPECT_EQ(blows.size(), st.rams ? 1u : 0u) << st.at;
    EXPECT_EQ(s.shots().size(), st.rams ? 0u : 1u) << st.at;
    if (st.rams) {
      EXPECT_DOUBLE_EQ(s.g.u(t).hp, hp - damage) << "at once";
      // The blow is reported at the galley's own x.
      EXPECT_EQ(blows[0].x, 10.5);
    }
    EXPECT_EQ(s.g.u(galley).cooldown, rate);
  }
  // At a building it shoots.
  Sea b;
  const std::uint32_t g2 = b.ship(0, "galley", 10.5, 10.5);
  const std::uint32_t dock = b.w.add_building(1, "dock", 12, 10);
  b.fight(g2, dock);
  EXPECT_TRUE(events_of<ev::Blow>(b.g).empty());
  ASSERT_EQ(b.shots().size(), 1u);
  // Its shot at a building carries no gun number.
  EXPECT_FALSE(b.shots()[0].gun.has_value());
}

TEST(SubmarineTorpedoes, AimedApartAndHurtOnlyWhereTheyArrive) {
  Sea s;
  const std::uint32_t sub = s.ship(0, "submarine", 10.5, 10.5, PI / 2);  // facing the target
  const std::uint32_t t = s.ship(1, "frigate", 15.5, 10.5);
  s.fight(sub, t);
  const auto shots = s.shots();
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(guns_of(shots), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(shots[0].kind, 8);
  // Both torpedoes end at the target's x 15.5, one at z 10.8 and one at 10.2.
  EXPECT_DOUBLE_EQ(shots[0].x1, 15.5);
  EXPECT_DOUBLE_EQ(shots[1].x1, 15.5);
  EXPECT_NEAR(shots[0].z1 - shots[1].z1, 0.6, 1e-12) << "0.6 apart across the line of fire";
  EXPECT_DOUBLE_EQ((shots[0].z1 + shots[1].z1) / 2, 10.5);
  // 1060 is 60 ticks past the firing tick.
  EXPECT_EQ(s.g.u(sub).reveal_until, 1060) << "firing shows the boat";
  ASSERT_EQ(s.g.hits.size(), 2u);
  for (const auto& h : s.g.hits) {
    EXPECT_EQ(h.aim, (std::pair<double, double>{0.9 + 0.35, 8}));
    EXPECT_EQ(h.splash, 0);
  }
  // The frigate moves 1 tile across: one torpedo still finds it (0.7 from
  // its point), the other (1.3) runs past.
  s.g.um(t).z = 11.5;
  const double hp = s.g.u(t).hp;
  const double damage = s.g.hits[0].damage;
  s.g.events.clear();
  // Jumping to the later arrival tick resolves both pending hits in one call. Only one Struck
  // event appears, yet both leave g.hits.
  s.g.tick = std::max(s.g.hits[0].tick, s.g.hits[1].tick);
  core::sim::systems::resolve_hits(s.g);
  const auto struck = events_of<ev::Struck>(s.g);
  ASSERT_EQ(struck.size(), 1u);
  EXPECT_EQ(struck[0].kind, 8);
  EXPECT_DOUBLE_EQ(s.g.u(t).hp, hp - damage);
  EXPECT_TRUE(s.g.hits.empty());
}

TEST(SubmarineTorpedoes, AnAttackSubFiresWithoutTurningAndItsTorpedoesHome) {
  struct Case {
    const char* type;
    std::size_t shots;
  };
  const Case cases[] = {{"submarine", 0}, {"attack_submarine", 1}};
  for (const Case& c : cases) {
    Sea s;
    // Facing -π/2 puts the target, lying along +x, directly astern.
    const std::uint32_t sub = s.ship(0, c.type, 10.5, 10.5, -PI / 2);  // the target astern
    const std::uint32_t t = s.ship(1, "frigate", 15.5, 10.5);
    s.fight(sub, t);
    // The plain submarine fires nothing from that heading; the attack submarine fires one torpedo.
    EXPECT_EQ(s.shots().size(), c.shots) << c.type;
    if (c.shots == 0) continue;
    ASSERT_EQ(s.g.hits.size(), 1u);
    EXPECT_FALSE(s.g.hits[0].aim.has_value()) << "bound to the target";
    EXPECT_EQ(s.g.u(sub).facing, -PI / 2) << "no turn";
  }
}

TEST(SubmarineTorpedoes, AreLedOntoAMovingTarget) {
  Sea s;
  const std::uint32_t sub = s.ship(0, "submarine", 10.5, 10.5, PI / 2);
  const std::uint32_t t = s.ship(1, "frigate", 15.5, 10.5);
  ents::Unit& u = s.g.um(t);
  u.moving = true;
  u.path = std::vector<double>{15.5, 30.5};
  u.path_idx = 0;
  s.fight(sub, t);
  const auto shots = s.shots();
  ASSERT_EQ(shots.size(), 2u);
  // cz is the pair's midpoint, led along the target's path in +z.
  const double cz = (shots[0].z1 + shots[1].z1) / 2;
  // Torpedoes take a little under a second to get there.
  const double speed = s.g.stats(s.g.u(t)).speed;
  EXPECT_GT(cz, 10.5 + speed * 5 / 6);
  EXPECT_LT(cz, 10.5 + speed * 6 / 6);
}

TEST(SingleShot, MissesFallShortLongOrAsideWithinTheirBoundsAndRepeat) {
  Sea s;
  // A caravel (a model outside the drill table) fires single shots whatever
  // its heading; its shells miss more at long range.
  const std::uint32_t c = s.ship(0, "caravel", 10.5, 10.5, PI);
  const std::uint32_t t = s.ship(1, "frigate", 10.5, 17.2);
  // An identical second game must give identical shots every tick.
  Sea twin;
  const std::uint32_t c2 = twin.ship(0, "caravel", 10.5, 10.5, PI);
  const std::uint32_t t2 = twin.ship(1, "frigate", 10.5, 17.2);
  int misses = 0;
  for (int i = 0; i < 400; ++i) {
    s.g.um(c).cooldown = 0;
    twin.g.um(c2).cooldown = 0;
    s.fight(c, t);
    twin.fight(c2, t2);
    const auto shots = s.shots();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots, twin.shots()) << "the same shooter, tick and gun";
    if (shots[0].miss) {
      ++misses;
      // Misses land from 1.44 short to 1.76 long of the target's z and at most 0.8 to the side.
      // Hits land exactly on it.
      const double along = shots[0].z1 - 17.2, aside = shots[0].x1 - 10.5;
      EXPECT_GE(along, -1.44);
      EXPECT_LE(along, 1.76);
      EXPECT_LE(std::abs(aside), 0.8);
    } else {
      EXPECT_EQ(shots[0].z1, 17.2);
    }
    s.g.tick += 1;
    twin.g.tick += 1;
  }
  // Out of 400 shots, between a quarter and three quarters are expected to miss.
  EXPECT_GT(misses, 100);
  EXPECT_LT(misses, 300);
  EXPECT_EQ(s.g.u(c).facing, PI) << "never turned";
  // A carrack fires at once too, facing away.
  Sea k;
  // The carrack also faces π, away from a target 4 tiles along +z, and still fires one shot at
  // once.
  const std::uint32_t carrack = k.ship(0, "carrack", 10.5, 10.5, PI);
  k.fight(carrack, k.ship(1, "frigate", 10.5, 14.5));
  EXPECT_EQ(k.shots().size(), 1u);
}

}  // namespace

}  // namespace naval_attack_test
