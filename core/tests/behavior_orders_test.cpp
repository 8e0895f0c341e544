// Giving, queueing and ending unit orders; who may be attacked and whom a
// soldier picks on its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/defs.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "core/tests/match_fixture.hpp"

namespace behavior_orders_test {

namespace {

namespace behavior = core::sim::behavior;
namespace types = data::data::types;
using behavior_fixture::move_to;
namespace ok = core::sim::entities::order_kind;
using behavior_fixture::order_as;
using game_fixture::World;
using match_fixture::fatal_text;
using match_fixture::OPEN;

// ---------------------------------------------------------------- orders

TEST(UnitOrders, QueueingAppendsReplacesOrDrops) {
  // busy sets a non-queued Move first, and `queued` extra Moves go behind it. The order under test
  // is then given, with or without queueing, after explore and escort are set so that their
  // clearing can be checked.
  struct Case {
    const char* what;
    bool busy;           // a Move is current, else Idle
    std::size_t queued;  // orders already queued
    bool queue;
    bool replaced;
    std::size_t queue_after;
  };
  // An idle unit with an empty queue takes a queued order as its current one. The queue holds at
  // most 16 and silently drops any more. An order given without queueing replaces the current one
  // and clears the queue.
  const Case cases[] = {
      {"idle with nothing queued takes a queued order at once", false, 0, true, true, 0},
      {"a busy unit queues it", true, 0, true, false, 1},
      {"a full queue drops the 17th", true, 16, true, false, 16},
      {"without queueing it replaces and empties the queue", true, 3, false, true, 0},
  };
  for (const Case& c : cases) {
    World w(OPEN, 1);
    const std::uint32_t u = w.add_unit(0, "hoplite", 5.5, 5.5);
    if (c.busy) behavior::set_order(w.g, u, move_to(9, 9), false);
    for (std::size_t i = 0; i < c.queued; ++i) behavior::set_order(w.g, u, move_to(1, 1), true);
    // The current oid before the order is given, to tell a replacement from a queued order.
    const std::uint32_t before = w.g.u(u).order.oid;
    w.g.um(u).explore = true;
    w.g.um(u).escort = std::vector<std::uint32_t>{7};
    const core::sim::entities::Order given = move_to(20, 20);
    behavior::set_order(w.g, u, given, c.queue);
    const auto& unit = w.g.u(u);
    EXPECT_EQ(unit.order.oid, c.replaced ? given.oid : before) << c.what;
    EXPECT_EQ(unit.queue.size(), c.queue_after) << c.what;
    if (c.queue_after > 0) {
      // The queue's last entry is the new order only when nothing was queued before; at 16 the new
      // order was dropped.
      EXPECT_EQ(unit.queue.back().oid == given.oid, c.queued == 0) << c.what;
    }
    // A plain Move clears both flags even when it is only queued or dropped.
    EXPECT_FALSE(unit.explore) << c.what;
    EXPECT_FALSE(unit.escort.has_value()) << c.what;
  }
}

// The unit is busy, so the order under test is only queued, yet it still decides the flags.
// explore survives only an exploring Move, and escort only an automatic Follow.
TEST(UnitOrders, OnlyExploringMovesAndAutomaticFollowsKeepTheirFlags) {
  struct Case {
    const char* what;
    core::sim::entities::OrderKind kind;
    bool explore, escort;
  };
  const Case cases[] = {
      {"exploring move", ok::Move{.x = 3, .z = 3, .explore = true}, true, false},
      {"automatic follow", ok::Follow{.target = 9, .auto_ = true}, false, true},
      {"player follow", ok::Follow{.target = 9}, false, false},
      {"plain move", ok::Move{.x = 3, .z = 3}, false, false},
  };
  for (const Case& c : cases) {
    World w(OPEN, 1);
    const std::uint32_t u = w.add_unit(0, "supply", 5.5, 5.5);
    behavior::set_order(w.g, u, move_to(9, 9), false);
    w.g.um(u).explore = true;
    w.g.um(u).escort = std::vector<std::uint32_t>{7};
    behavior::set_order(w.g, u, core::sim::entities::Order(c.kind), true);
    EXPECT_EQ(w.g.u(u).explore, c.explore) << c.what;
    EXPECT_EQ(w.g.u(u).escort.has_value(), c.escort) << c.what;
  }
}

TEST(UnitOrders, ReplacingResetsTheWalkAndReleasesWork) {
  World w(OPEN, 1);
  const std::uint32_t node = w.add_node(10, 10);
  const std::uint32_t u = w.add_unit(0, "citizen", 9.5, 10.5);
  // Tick 50 is the base for the progress check that replacement sets.
  w.g.tick = 50;
  behavior::set_order(w.g, u, core::sim::entities::Order(ok::Gather{.target = node}), false);
  auto& unit = w.g.um(u);
  // Puts the unit at work on the node by hand, with a path and motion state for the replacement to
  // reset.
  unit.work_id = node;
  unit.at_work = true;
  w.g.nm(node).workers = {u};
  unit.path = std::vector<double>{1, 1};
  unit.stuck = 3;
  unit.moving = true;
  unit.charging = true;
  unit.path_legs = 4;

  // Queued behind a running order, the same gather changes nothing yet.
  behavior::set_order(w.g, u, core::sim::entities::Order(ok::Gather{.target = node}), true);
  EXPECT_EQ(w.g.u(u).work_id, node);

  // Replacing releases the node, clears the path and motion state, and restarts progress tracking,
  // even when the new order is an identical gather.
  behavior::set_order(w.g, u, core::sim::entities::Order(ok::Gather{.target = node}), false);
  const auto& after = w.g.u(u);
  EXPECT_EQ(after.work_id, 0u);
  EXPECT_FALSE(after.at_work);
  EXPECT_TRUE(w.g.n(node).workers.empty());
  EXPECT_FALSE(after.path.has_value());
  EXPECT_EQ(after.stuck, 0);
  EXPECT_FALSE(after.moving);
  EXPECT_FALSE(after.charging);
  EXPECT_EQ(after.path_legs, 0);
  // The next progress check falls at tick 50 + 10, measured from the unit's current x.
  EXPECT_EQ(after.progress_check_at, 60);
  EXPECT_EQ(after.last_x, 9.5);
  EXPECT_TRUE(after.queue.empty());
}

TEST(UnitOrders, FinishingTakesTheQueueOrAFreshIdle) {
  World w(OPEN, 1);
  const std::uint32_t u = w.add_unit(0, "hoplite", 5.5, 5.5);
  behavior::set_order(w.g, u, move_to(9, 9), false);
  const core::sim::entities::Order next = move_to(12, 12);
  // Queued behind the current move.
  behavior::set_order(w.g, u, next, true);
  w.g.um(u).moving = true;
  w.g.um(u).anim = 1;

  // The queued order becomes current, and the unit keeps moving.
  behavior::finish_order(w.g, u);
  EXPECT_EQ(w.g.u(u).order.oid, next.oid);
  EXPECT_TRUE(w.g.u(u).moving) << "a queued order keeps the unit's stride";
  EXPECT_TRUE(w.g.u(u).queue.empty());

  // With the queue empty, finishing gives a new Idle that stops motion and resets anim to 0.
  behavior::finish_order(w.g, u);
  const std::uint32_t idle1 = w.g.u(u).order.oid;
  ASSERT_NE(order_as<ok::Idle>(w.g, u), nullptr);
  EXPECT_FALSE(w.g.u(u).moving);
  EXPECT_EQ(w.g.u(u).anim, 0);
  // Finishing an Idle makes yet another Idle.
  behavior::finish_order(w.g, u);
  EXPECT_NE(w.g.u(u).order.oid, idle1) << "each idle order gets its own id";

  // A timed animation plays on.
  w.g.um(u).anim = 3;
  w.g.um(u).anim_until = 80;
  // Unlike the reset above, anim 3 with anim_until 80 is left as it is.
  behavior::finish_order(w.g, u);
  EXPECT_EQ(w.g.u(u).anim, 3);
}

// order_mut hands out the current order only while its oid is the one asked for, and edits through
// it show in order_as. Once the order is finished, the old oid gets nullptr.
TEST(UnitOrders, OrderMutFollowsTheCurrentIdAndMissingUnitsAreFatal) {
  World w(OPEN, 1);
  const std::uint32_t u = w.add_unit(0, "hoplite", 5.5, 5.5);
  const core::sim::entities::Order m = move_to(9, 9);
  behavior::set_order(w.g, u, m, false);
  auto* kind = behavior::order_mut(w.g, u, m.oid);
  ASSERT_NE(kind, nullptr);
  std::get<ok::Move>(*kind).speed = 1.5;
  EXPECT_EQ(order_as<ok::Move>(w.g, u)->speed, 1.5);
  behavior::finish_order(w.g, u);
  EXPECT_EQ(behavior::order_mut(w.g, u, m.oid), nullptr);
  // st gives the unit's statistics, and a hoplite's speed here is 1.75.
  EXPECT_EQ(behavior::st(w.g, u).speed, 1.75);

  // Each of these five calls stops with the same text for a missing unit.
  EXPECT_EQ(fatal_text([&] { behavior::set_order(w.g, 99, move_to(1, 1), false); }), "no unit 99");
  EXPECT_EQ(fatal_text([&] { behavior::finish_order(w.g, 99); }), "no unit 99");
  EXPECT_EQ(fatal_text([&] { behavior::order_mut(w.g, 99, 1); }), "no unit 99");
  EXPECT_EQ(fatal_text([&] { behavior::st(w.g, 99); }), "no unit 99");
  EXPECT_EQ(fatal_text([&] { behavior::find_target(w.g, 99, 5); }), "no unit 99");
}

// ---------------------------------------------------------------- targeting

types::UnitDef with(std::string_view base, const std::function<void(types::UnitDef&)>& change) {
  // A copy of the base type's definition, so `change` can vary one field without touching the
  // shared definition.
  types::UnitDef d = core::defs::unit_def(base);
  change(d);
  return d;
}

// can_target is given a definition and an entity, so one world of targets serves every attacker
// variant.
TEST(Targeting, CanTargetTruthTable) {
  World w(OPEN, 2);
  const std::uint32_t hoplite = w.add_unit(1, "hoplite", 3.5, 3.5);
  const std::uint32_t ship = w.add_unit(1, "trireme", 4.5, 3.5);
  const std::uint32_t parked = w.add_unit(1, "fighter", 5.5, 3.5);
  w.g.um(parked).air_state = core::sim::entities::AirState::parked;
  const std::uint32_t landing = w.add_unit(1, "fighter", 5.5, 4.5);
  w.g.um(landing).air_state = core::sim::entities::AirState::landing;
  const std::uint32_t flying = w.add_unit(1, "fighter", 6.5, 3.5);
  const std::uint32_t homeward = w.add_unit(1, "citizen", 7.5, 3.5);
  w.g.um(homeward).homeward = true;
  const std::uint32_t escorted = w.add_unit(1, "citizen", 8.5, 3.5);
  w.g.um(escorted).conduct = true;
  const std::uint32_t barracks = w.add_building(1, "barracks", 12, 12);
  const std::uint32_t node = w.add_node(20, 20);

  // An empty class list acts as a ground type: it can hit buildings, and ships when ranged, but
  // never aircraft.
  const auto classes = with("hoplite", [](auto& d) { d.can_target = types::can_target::Classes{}; });
  const auto classes_ranged = with("bowman", [](auto& d) { d.can_target = types::can_target::Classes{}; });
  // A bowman cut to range 1.5 can no longer hit ships, which a range-6 bowman can.
  const auto reach_15 = with("bowman", [](auto& d) { d.range = 1.5; });
  const auto unarmed = with("hoplite", [](auto& d) { d.attack = 0; });
  const auto& def = core::defs::unit_def;

  struct Case {
    const char* what;
    const types::UnitDef& attacker;
    std::uint32_t target;
    bool allowed;
  };
  // Aircraft can be hit only while flying, and only by anti-air or any-target types, while
  // anti-air hits nothing else. Captives walking home, units under conduct and resource nodes are
  // never targets.
  const Case cases[] = {
      {"no attack", unarmed, hoplite, false},
      {"no attack against a building", unarmed, barracks, false},
      {"a resource node", def("fighter"), node, false},
      {"a captive walking home", def("hoplite"), homeward, false},
      {"a person under conduct", def("fighter"), escorted, false},
      {"parked aircraft, any-target type", def("fighter"), parked, false},
      {"parked aircraft, anti-air type", def("aa_gun"), parked, false},
      {"landing aircraft", def("aa_gun"), landing, false},
      {"flying aircraft, anti-air type", def("aa_gun"), flying, true},
      {"flying aircraft, any-target type", def("fighter"), flying, true},
      {"flying aircraft, ground type", def("catapult"), flying, false},
      {"flying aircraft, ordinary type", def("hoplite"), flying, false},
      {"anti-air against a soldier", def("aa_gun"), hoplite, false},
      {"anti-air against a building", def("aa_gun"), barracks, false},
      {"melee land unit against a ship", def("hoplite"), ship, false},
      {"land unit of reach 1.5 against a ship", reach_15, ship, false},
      {"land unit of reach 6 against a ship", def("bowman"), ship, true},
      {"ship against a land unit", def("trireme"), hoplite, true},
      {"class list as ground: ship, melee", classes, ship, false},
      {"class list as ground: ship, ranged", classes_ranged, ship, true},
      {"class list as ground: building", classes, barracks, true},
      {"class list as ground: aircraft", classes, flying, false},
      {"ground type against a building", def("catapult"), barracks, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(behavior::can_target(c.attacker, *w.g.ents.get(c.target)), c.allowed) << c.what;
  }
}

TEST(Targeting, WhoAttacksOnItsOwn) {
  struct Case {
    const char* type;
    bool auto_attack;
  };
  // Soldiers, ships, aircraft and siege attack on their own, while the civilian and support types
  // listed do not.
  const Case cases[] = {{"hoplite", true}, {"bowman", true},   {"trireme", true},
                        {"fighter", true}, {"catapult", true}, {"citizen", false},
                        {"scout", false},  {"supply", false},  {"agitator", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(behavior::can_auto_attack(core::defs::unit_def(c.type)), c.auto_attack) << c.type;
  }
  // Neither does a soldier with attack 0.
  EXPECT_FALSE(behavior::can_auto_attack(with("hoplite", [](auto& d) { d.attack = 0; })));
}

// A hoplite of player 0 at (10.5, 10.5) among enemies of player 1 at war.
struct Field {
  World w{OPEN, 2};
  std::uint32_t me = 0;
  explicit Field(std::string_view type = "hoplite", bool tactics = false) {
    if (tactics) w.g.settings.tactics = true;
    w.set_relation(0, 1, 1);
    me = w.add_unit(0, type, 10.5, 10.5);
  }
  std::uint32_t enemy(std::string_view type, double dx, double dz, std::int32_t owner = 1) {
    return w.add_unit(owner, type, 10.5 + dx, 10.5 + dz);
  }
  // Every pick lights all tiles and rebuilds the hashes first, so enemies added since the last
  // pick are seen.
  std::optional<std::uint32_t> pick(double r = 7) {
    behavior_fixture::give_vision(w.g);
    behavior_fixture::rehash(w.g);
    return behavior::find_target(w.g, me, r);
  }
};

TEST(Targeting, FindTargetWeighsDistanceAndKind) {
  {
    Field f;
    f.enemy("hoplite", 5, 0);
    const auto near = f.enemy("hoplite", 0, -3);
    EXPECT_EQ(f.pick(), near) << "nearest";
  }
  {
    Field f;
    f.enemy("citizen", 2, 0);  // 2 + 3
    // At 2 the civilian scores 2 + 3 = 5, behind the soldier at 4.5.
    const auto soldier = f.enemy("hoplite", 4.5, 0);
    EXPECT_EQ(f.pick(), soldier) << "civilians count 3 farther";
  }
  {
    Field f;
    const auto merchant = f.enemy("merchant", 0, 2);  // 2 + 3 + 2
    f.enemy("hoplite", 0, 7.5);
    // Radius 8 reaches the soldier at 7.5, which still loses to the merchant's 7.
    EXPECT_EQ(f.pick(8), merchant) << "an unarmed civilian 7 away beats a soldier 7.5 away";
  }
  {
    Field f;
    const auto first = f.enemy("hoplite", 2, 0.25);
    f.enemy("hoplite", 2, -0.25);  // the same cell, same distance, inserted later
    EXPECT_EQ(f.pick(), first) << "ties: first in the bucket";
  }
  {
    Field f;
    f.enemy("hoplite", -1, 3);  // row of cells below
    const auto above = f.enemy("hoplite", -3, -1);
    // Both enemies lie sqrt(10) away, just inside the radius, and the tie goes to the one in the
    // row of cells above.
    EXPECT_EQ(f.pick(std::sqrt(10.0)), above) << "ties: earlier bucket row";
  }
  {
    Field f;
    const auto edge = f.enemy("hoplite", 7, 0);
    // The radius is inclusive: 7 finds the enemy at 7, and 6.999 finds none.
    EXPECT_EQ(f.pick(7), edge) << "exactly at the radius";
    EXPECT_EQ(f.pick(6.999), std::nullopt);
  }
}

TEST(Targeting, FindTargetSkipsWhomItMayNotPick) {
  struct Case {
    const char* what;
    std::string_view enemy;
    bool at_war, lit, tactics;
    core::sim::player::CivilianPolicy policy;
    bool found;
  };
  using P = core::sim::player::CivilianPolicy;
  // With tactics off a citizen is fair game. With tactics on and a seize policy, citizens and
  // scholars are skipped, while a shoot policy lets a merchant be picked. An agitator is skipped
  // even under shoot.
  const Case cases[] = {
      {"an enemy soldier", "hoplite", true, true, false, P::seize, true},
      {"at peace", "hoplite", false, true, false, P::seize, false},
      {"out of sight", "hoplite", true, false, false, P::seize, false},
      {"an agitator", "agitator", true, true, false, P::shoot, false},
      {"a citizen, tactics off", "citizen", true, true, false, P::seize, true},
      {"a citizen, seize", "citizen", true, true, true, P::seize, false},
      {"a scholar, seize", "scholar", true, true, true, P::seize, false},
      {"a merchant, shoot", "merchant", true, true, true, P::shoot, true},
  };
  for (const Case& c : cases) {
    Field f("hoplite", c.tactics);
    if (!c.at_war) f.w.set_relation(0, 1, 0);
    f.w.g.players[0].civilians = c.policy;
    f.enemy(c.enemy, 3, 0);
    // Vision level 1 leaves tiles explored but not lit, which hides the enemy 3 tiles east.
    behavior_fixture::give_vision(f.w.g, c.lit ? 2 : 1);
    behavior_fixture::rehash(f.w.g);
    EXPECT_EQ(behavior::find_target(f.w.g, f.me, 7).has_value(), c.found) << c.what;
  }
}

TEST(Targeting, BuildingsAgainstUnits) {
  struct Case {
    const char* what;
    std::string_view searcher;
    std::string_view building;
    double building_edge;  // from the searcher
    double unit_at;        // an enemy hoplite this far, 0 for none
    bool zero_hp;
    bool picks_building;
  };
  // The barracks 1 away loses to a soldier 6 away but wins once the soldier is at 9.5, and an
  // armed tower wins against one at 8.5. Siege prefers the building. A city at 0 hp is picked by a
  // hoplite but not by a catapult, and anti-air never picks buildings.
  const Case cases[] = {
      {"ordinary unit prefers a soldier 6 away over a barracks 1 away", "hoplite", "barracks", 1, 6, false,
       false},
      {"and the barracks once the soldier is 9.5 away", "hoplite", "barracks", 1, 9.5, false, true},
      {"an armed tower counts 2 nearer", "hoplite", "tower", 1, 8.5, false, true},
      {"siege prefers a building 8 away over a soldier 3 away", "catapult", "barracks", 8, 3, false, true},
      {"a building past the radius", "hoplite", "barracks", 10.5, 0, false, false},
      {"a city at 0 hp for a capturer", "hoplite", "city", 2, 0, true, true},
      {"a city at 0 hp for siege", "catapult", "city", 2, 0, true, false},
      {"anti-air never picks buildings", "aa_gun", "barracks", 2, 0, false, false},
  };
  for (const Case& c : cases) {
    Field f(c.searcher);
    // size is the footprint's side, used to put the building flush left of the searcher and
    // centred on its row.
    const double size = core::defs::building_def_opt(c.building)->size;
    // Footprint to the left of the searcher, its right edge `building_edge` away.
    const double tx = 10.5 - c.building_edge - size;
    const std::uint32_t b = f.w.add_building(1, c.building, tx, 10 - std::floor(size / 2));
    // The capture rows need a city at 0 hp.
    if (c.zero_hp) f.w.g.bm(b).hp = 0;
    if (c.unit_at > 0) f.enemy("hoplite", c.unit_at, 0);
    // The radius is 10, so a building edge at 10.5 is out of reach.
    const auto got = f.pick(10);
    EXPECT_EQ(got == b, c.picks_building) << c.what;
  }
}

}  // namespace

}  // namespace behavior_orders_test
