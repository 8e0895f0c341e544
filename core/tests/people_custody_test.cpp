// Who may be seized, making captives, the owner change of a unit, leading
// captives, transports and the periodic repair of custody.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/people.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "core/tests/people_fixture.hpp"

namespace people_custody_test {

namespace {

namespace people = core::sim::people;
namespace ents = core::sim::entities;
namespace ok = core::sim::entities::order_kind;
using behavior_fixture::move_to;
using behavior_fixture::order_as;
using game_fixture::World;
using people_fixture::target_of;

const std::vector<std::string_view> FIELD(30, "..............................");

constexpr std::uint8_t WAR = 1;
constexpr std::uint8_t ALLIED = 2;

// ---------------------------------------------------------------- capture

TEST(Capture, SoldiersOfTheOwnerOrAnAllyGuardAPerson) {
  // Each row builds a fresh world in which player 0 tries to seize a citizen of player 1; any
  // guard stands guard_dx east of the person on the same row.
  struct Case {
    const char* what;
    const char* guard_type;  // nullptr: no guard
    std::int32_t guard_owner;
    double guard_dx;
    std::uint8_t captor_relation;  // of player 0 to the person's owner 1
    bool homeward;
    bool capturable;
  };
  const Case cases[] = {
      {"unguarded, at war", nullptr, 0, 0, WAR, false, true},
      {"not at war", nullptr, 0, 0, 0, false, false},
      {"homeward", nullptr, 0, 0, WAR, true, false},
      {"own soldier within 6", "hoplite", 1, 5.9, WAR, false, false},
      {"own soldier at exactly 6", "hoplite", 1, 6, WAR, false, false},
      {"own soldier beyond 6", "hoplite", 1, 6.1, WAR, false, true},
      {"an ally's soldier", "hoplite", 2, 3, WAR, false, false},
      {"a soldier of a nation at peace", "hoplite", 3, 3, WAR, false, true},
      {"own civilians do not guard", "citizen", 1, 1, WAR, false, true},
  };
  for (const Case& c : cases) {
    // A new World per row keeps relations, units and the hash from leaking between rows.
    World w(FIELD, 4);
    w.set_relation(0, 1, c.captor_relation);
    w.set_relation(1, 2, ALLIED);
    const std::uint32_t person = w.add_unit(1, "citizen", 10.5, 10.5);
    w.g.um(person).homeward = c.homeward;
    // The guard is offset along x only, so guard_dx is its exact distance from the person.
    if (c.guard_type != nullptr) w.add_unit(c.guard_owner, c.guard_type, 10.5 + c.guard_dx, 10.5);
    // The hash is rebuilt after every unit is placed, so the search around the person can see the
    // guard.
    behavior_fixture::rehash(w.g);
    EXPECT_EQ(people::can_capture(w.g, 0, person), c.capturable) << c.what;
  }
}

// Only the merchant may be seized. The hoplite is refused here, and a caravan fails is_person, so
// can_capture refuses it too.
TEST(Capture, OnlyPeopleAreSeizedAsPersonsAndOnlyOnLand) {
  World w(FIELD, 2);
  w.set_relation(0, 1, WAR);
  const std::uint32_t soldier = w.add_unit(1, "hoplite", 10.5, 10.5);
  const std::uint32_t merchant = w.add_unit(1, "merchant", 20.5, 20.5);
  const std::uint32_t caravan = w.add_unit(1, "caravan", 20.5, 5.5);
  behavior_fixture::rehash(w.g);
  EXPECT_FALSE(people::can_capture(w.g, 0, soldier)) << "no agent at a camp is seized here";
  EXPECT_TRUE(people::can_capture(w.g, 0, merchant));
  EXPECT_FALSE(people::is_person(*w.g.u(caravan).def));
  EXPECT_FALSE(people::can_capture(w.g, 0, caravan)) << "a caravan is no person";
}

// take_captive draws from the rng when a new nation takes the person and skips the draw when the
// origin nation takes it back; expected mirrors each draw.
TEST(Capture, TakingACaptiveDrawsOnceAndRetakingDrawsNothing) {
  World w(FIELD, 3);
  // At tick 0 the capture time is clamped up to 1, so a nonzero captured_at always marks a
  // captive.
  w.g.tick = 0;
  const std::uint32_t person = w.add_unit(1, "citizen", 10.5, 10.5);
  w.g.players[1].pop = 5;
  // Copying the rng and advancing it once predicts its state after exactly one draw.
  auto expected = w.g.rng;
  expected.next();

  people::take_captive(w.g, person, 0);
  const ents::Unit& c = w.g.u(person);
  EXPECT_EQ(c.owner, 0);
  EXPECT_EQ(c.origin, 1);
  EXPECT_EQ(c.captured_at, 1) << "never below 1";
  EXPECT_FALSE(c.refuser);
  EXPECT_EQ(w.g.rng.s, expected.s) << "exactly one draw";
  // One head of population moves from the old owner to the captor: player 0 goes from 0 to 1 and
  // player 1 from 5 to 4.
  EXPECT_EQ(w.g.players[0].pop, 1);
  EXPECT_EQ(w.g.players[1].pop, 4);

  // Taken on by a third nation: still of the same origin, one more draw.
  w.g.tick = 50;
  // A capture by a third nation takes one more draw; origin stays 1 and captured_at takes the new
  // tick.
  expected.next();
  people::take_captive(w.g, person, 2);
  EXPECT_EQ(w.g.u(person).origin, 1);
  EXPECT_EQ(w.g.u(person).captured_at, 50);
  EXPECT_EQ(w.g.rng.s, expected.s);

  // These custody fields are set nonzero so the return to the origin nation can be seen clearing
  // every one of them.
  w.g.um(person).held_min = 3;
  w.g.um(person).collect_by = 40;
  w.g.um(person).assimilation = 0.5;
  w.g.um(person).homeward = true;
  // Player 1 is the origin, so this is a homecoming: origin goes back to -1 and all custody state
  // is wiped.
  people::take_captive(w.g, person, 1);
  const ents::Unit& back = w.g.u(person);
  EXPECT_EQ(back.owner, 1);
  EXPECT_EQ(back.origin, -1);
  EXPECT_EQ(back.captured_at, 0);
  EXPECT_EQ(back.held_min, 0);
  EXPECT_EQ(back.collect_by, 0);
  EXPECT_EQ(back.assimilation, 0);
  EXPECT_FALSE(back.refuser || back.homeward);
  EXPECT_EQ(w.g.rng.s, expected.s) << "a nation retaking its own draws nothing";
}

// Two orders are given to the unit, so the whole-unit comparison also covers its order state.
TEST(Capture, TransferToTheSameOwnerChangesNothing) {
  World w(FIELD, 2);
  const std::uint32_t u = w.add_unit(0, "hoplite", 5.5, 5.5);
  core::sim::behavior::set_order(w.g, u, move_to(9, 9), false);
  core::sim::behavior::set_order(w.g, u, move_to(1, 1), true);
  const ents::Unit before = w.g.u(u);
  const auto roster = w.g.roster_version;
  // Moving a unit to the player that already owns it is a no-op: the unit compares equal and
  // roster_version is not bumped.
  people::transfer_unit(w.g, u, 0);
  EXPECT_EQ(w.g.u(u), before);
  EXPECT_EQ(w.g.roster_version, roster);
}

// The leader is in the middle of a chain: it leads a and b and is itself led by boss, so a change
// of owner must cut links on both sides.
TEST(Capture, ALeaderChangingOwnerLetsItsCaptivesGo) {
  World w(FIELD, 3);
  const std::uint32_t leader = w.add_unit(0, "hoplite", 5.5, 5.5);
  const std::uint32_t a = w.add_unit(0, "citizen", 6.5, 5.5);
  const std::uint32_t b = w.add_unit(0, "citizen", 7.5, 5.5);
  const std::uint32_t boss = w.add_unit(0, "hoplite", 9.5, 5.5);
  people::lead(w.g, leader, a);
  people::lead(w.g, leader, b);
  people::lead(w.g, boss, leader);  // the leader is itself led
  // b is marked pop_off, so it is not counted in a population when it changes owner later in this
  // test.
  w.g.um(b).pop_off = true;
  w.g.players[0].pop = 10;
  core::sim::behavior::set_order(w.g, leader, move_to(9, 9), false);
  // The old order id is kept to prove that the transfer replaced the order with a new Idle and did
  // not keep the old one.
  const std::uint32_t old_oid = w.g.u(leader).order.oid;
  const auto roster = w.g.roster_version;

  // After the transfer the leader leads nobody and nobody leads it, and its order is a fresh Idle.
  // roster_version rises by one, and one head of population moves from player 0 (10 to 9) to
  // player 2 (0 to 1).
  people::transfer_unit(w.g, leader, 2);
  const ents::Unit& l = w.g.u(leader);
  EXPECT_EQ(l.owner, 2);
  EXPECT_TRUE(l.leading.empty());
  EXPECT_EQ(l.led_by, 0u);
  EXPECT_TRUE(w.g.u(boss).leading.empty());
  ASSERT_NE(order_as<ok::Idle>(w.g, leader), nullptr);
  EXPECT_NE(l.order.oid, old_oid);
  EXPECT_EQ(w.g.roster_version, roster + 1);
  EXPECT_EQ(w.g.players[0].pop, 9);
  EXPECT_EQ(w.g.players[2].pop, 1);
  // The captives only lose led_by. Their Follow orders still target the old leader until
  // escorts_periodic clears broken links.
  for (const std::uint32_t c : {a, b}) {
    EXPECT_EQ(w.g.u(c).led_by, 0u);
    const auto* f = order_as<ok::Follow>(w.g, c);
    ASSERT_NE(f, nullptr) << "the Follow stays until the periodic check";
    EXPECT_EQ(f->target, leader);
  }

  // Moving a pop-off unit leaves both populations alone.
  people::transfer_unit(w.g, b, 1);
  // Because b is pop_off, its move to player 1 leaves player 0 at 9 and player 1 at 0.
  EXPECT_EQ(w.g.players[0].pop, 9);
  EXPECT_EQ(w.g.players[1].pop, 0);
}

// lead keeps the leader's leading list and the led unit's led_by in step, and it gives the led
// unit a Follow order aimed at its leader.
TEST(Capture, LeadingKeepsBothSidesInStep) {
  World w(FIELD, 1);
  const std::uint32_t first = w.add_unit(0, "hoplite", 5.5, 5.5);
  const std::uint32_t second = w.add_unit(0, "hoplite", 8.5, 5.5);
  std::vector<std::uint32_t> captives;
  for (int i = 0; i < 3; ++i) captives.push_back(w.add_unit(0, "citizen", 6.5, 6.5 + i));
  for (const std::uint32_t c : captives) people::lead(w.g, first, c);
  // Leading a unit that already has a leader first takes it out of the old leader's list. The
  // other entries keep their order, giving [0, 2].
  people::lead(w.g, second, captives[1]);
  EXPECT_EQ(w.g.u(first).leading, (std::vector<std::uint32_t>{captives[0], captives[2]}));
  EXPECT_EQ(w.g.u(second).leading, (std::vector<std::uint32_t>{captives[1]}));
  EXPECT_EQ(w.g.u(captives[1]).led_by, second);
  EXPECT_EQ(target_of<ok::Follow>(w.g, captives[1]), second);
  ASSERT_NE(order_as<ok::Follow>(w.g, captives[1]), nullptr);
  // A Follow made by lead has no auto_ value.
  EXPECT_FALSE(order_as<ok::Follow>(w.g, captives[1])->auto_.has_value());
  // unlead only removes the link from the leader's list; the unit's current order is left as it
  // was.
  people::unlead(w.g, captives[0]);
  EXPECT_EQ(w.g.u(first).leading, (std::vector<std::uint32_t>{captives[2]}));
  EXPECT_NE(order_as<ok::Follow>(w.g, captives[0]), nullptr) << "its order is not touched";
  EXPECT_EQ(people::held_by(w.g, 0, 1), 0);
}

// find_seizable returns a candidate within the radius given to it, or nothing. A seeker that
// already leads 4 units, or whose nation's policy is shoot, finds nobody.
TEST(Capture, FindSeizableTakesTheNearestAndTheFirstInHashOrderOnTies) {
  struct Case {
    const char* what;
    std::size_t leading;
    core::sim::player::CivilianPolicy policy;
    bool arrested_near;
    bool found;
    bool near_one;  // else the other one
  };
  using P = core::sim::player::CivilianPolicy;
  // With leading 3 the seeker still seizes but with 4 it does not, so the limit falls between
  // those counts. An arrested candidate is skipped and the other, equally near one is returned.
  const Case cases[] = {
      {"a tie: the one met first in the hash", 0, P::seize, false, true, true},
      {"leading 3 still seizes", 3, P::seize, false, true, true},
      {"leading 4 seizes nobody", 4, P::seize, false, false, false},
      {"a shooting nation seizes nobody", 0, P::shoot, false, false, false},
      {"someone under arrest is passed over", 0, P::seize, true, true, false},
  };
  for (const Case& c : cases) {
    World w(FIELD, 2);
    behavior_fixture::give_vision(w.g);
    w.set_relation(0, 1, WAR);
    w.g.players[0].civilians = c.policy;
    // The two citizens east and west are both 2 away from the seeker, so only the order of the
    // hash breaks the tie.
    const std::uint32_t seeker = w.add_unit(0, "hoplite", 10.5, 10.5);
    // Equally far; the later one lies in the earlier cell of the hash.
    const std::uint32_t later_cell = w.add_unit(1, "citizen", 12.5, 10.5);
    const std::uint32_t earlier_cell = w.add_unit(1, "citizen", 8.5, 10.5);
    // This citizen is 8 away, beyond the radius of 6 used below, so it is never returned.
    w.add_unit(1, "citizen", 10.5, 18.5);  // beyond the radius
    // Ids from 100 up are placeholders that only raise the size of leading; the units themselves
    // are not created.
    for (std::size_t i = 0; i < c.leading; ++i) w.g.um(seeker).leading.push_back(100 + i);
    // Any nonzero arrested_by marks the unit as under arrest.
    if (c.arrested_near) w.g.um(earlier_cell).arrested_by = 999;
    behavior_fixture::rehash(w.g);
    const auto found = people::find_seizable(w.g, seeker, 6);
    ASSERT_EQ(found.has_value(), c.found) << c.what;
    if (found) {
      EXPECT_EQ(*found, c.near_one ? earlier_cell : later_cell) << c.what;
    }
  }
}

TEST(Capture, FindSeizableNeedsToSeeTheCandidate) {
  World w(FIELD, 2);
  // Vision is given to player 1 only, so the seeker's player 0 cannot see the citizen 2 away.
  behavior_fixture::give_vision(w.g, 1);
  w.set_relation(0, 1, WAR);
  const std::uint32_t seeker = w.add_unit(0, "hoplite", 10.5, 10.5);
  w.add_unit(1, "citizen", 12.5, 10.5);
  behavior_fixture::rehash(w.g);
  EXPECT_FALSE(people::find_seizable(w.g, seeker, 6).has_value());
}

// ---------------------------------------------------------------- transports

// A transport of player 0 with `aboard` captives (or, with `waiting`,
// released people of player 1 waiting for collection) already inside.
struct Loaded {
  // Zero until loaded_cart fills in the spawned prison_cart.
  std::uint32_t cart = 0;
  // Passenger ids in the order in which they boarded.
  std::vector<std::uint32_t> inside;
};

// Captives belong to player 0 with origin 1. Waiting people belong to player 1 with collect_by
// 500. Every board must succeed, so aboard above the cart's room of 6 would fail the test.
Loaded loaded_cart(World& w, std::size_t aboard, bool waiting) {
  Loaded l;
  l.cart = w.add_unit(0, "prison_cart", 10.5, 10.5);
  for (std::size_t i = 0; i < aboard; ++i) {
    const std::uint32_t p = w.add_unit(waiting ? 1 : 0, "citizen", 11.5, 10.5);
    if (waiting) {
      w.g.um(p).collect_by = 500;
    } else {
      w.g.um(p).captured_at = 5;
      w.g.um(p).origin = 1;
    }
    EXPECT_TRUE(people::board(w.g, p, l.cart));
    l.inside.push_back(p);
  }
  return l;
}

TEST(Transports, WhoMayBoard) {
  struct Case {
    const char* what;
    std::size_t aboard;
    bool aboard_waiting;
    std::int32_t owner;  // of the passenger
    bool captive;
    bool arrested;
    bool waiting;
    bool boards;
  };
  // A cart holds 6: with 5 aboard one more fits. Captives and released people never share a cart.
  // A captive boards only its captor's cart, and an arrested one not at all.
  const Case cases[] = {
      {"our captive", 0, false, 0, true, false, false, true},
      {"our captive under arrest", 0, false, 0, true, true, false, false},
      {"someone else's captive", 0, false, 1, true, false, false, false},
      {"a free citizen", 0, false, 1, false, false, false, false},
      {"a released person waiting", 0, false, 1, false, false, true, true},
      {"captives aboard refuse a released person", 2, false, 1, false, false, true, false},
      {"released people aboard refuse a captive", 2, true, 0, true, false, false, false},
      {"a full transport", 6, false, 0, true, false, false, false},
      {"five aboard leave one place", 5, false, 0, true, false, false, true},
  };
  for (const Case& c : cases) {
    World w(FIELD, 2);
    const Loaded l = loaded_cart(w, c.aboard, c.aboard_waiting);
    const std::uint32_t p = w.add_unit(c.owner, "citizen", 12.5, 10.5);
    ents::Unit& u = w.g.um(p);
    if (c.captive) u.captured_at = 3;
    if (c.arrested) u.arrested_by = 77;
    if (c.waiting) u.collect_by = 100;
    EXPECT_EQ(people::can_board(w.g, p, l.cart), c.boards) << c.what;
  }
}

// Boarding ends any escort, so p's led_by and the leader's list are cleared. p sits Idle with
// inside set to the cart.
TEST(Transports, BoardingPutsThePassengerInside) {
  World w(FIELD, 2);
  const std::uint32_t leader = w.add_unit(0, "hoplite", 13.5, 10.5);
  const Loaded l = loaded_cart(w, 0, false);
  const std::uint32_t p = w.add_unit(0, "citizen", 12.5, 10.5);
  w.g.um(p).captured_at = 3;
  people::lead(w.g, leader, p);
  ASSERT_TRUE(people::board(w.g, p, l.cart));
  EXPECT_EQ(w.g.u(p).inside, l.cart);
  EXPECT_EQ(w.g.u(p).led_by, 0u);
  EXPECT_TRUE(w.g.u(leader).leading.empty());
  EXPECT_NE(order_as<ok::Idle>(w.g, p), nullptr);
  EXPECT_EQ(w.g.u(l.cart).aboard, std::vector<std::uint32_t>{p});
  // conduct stays false because the passenger is a captive and not a released person.
  EXPECT_FALSE(w.g.u(l.cart).conduct);
  EXPECT_FALSE(people::board(w.g, p, l.cart)) << "already inside";
}

// round_up gives Board orders to captives around the cart, up to its free places, and returns how
// many it ordered.
TEST(Transports, RoundUpTriesTheUnitItWasSentForFirst) {
  World w(FIELD, 2);
  // With one place left, the unit the cart was sent for gets that place, even though near (1 away)
  // is closer than sent_for (3.5 away).
  const Loaded l = loaded_cart(w, 5, false);  // one place left
  const std::uint32_t near = w.add_unit(0, "citizen", 11.5, 10.5);
  const std::uint32_t sent_for = w.add_unit(0, "citizen", 14.0, 10.5);
  const std::uint32_t worker = w.add_unit(0, "citizen", 11.0, 10.5);
  for (const std::uint32_t id : {near, sent_for, worker}) w.g.um(id).captured_at = 2;
  // A captive with a work_id is not rounded up, even though at 0.5 away it is the closest.
  w.g.um(worker).work_id = 999;
  behavior_fixture::rehash(w.g);
  EXPECT_EQ(people::round_up(w.g, l.cart, sent_for), 1u);
  EXPECT_EQ(target_of<ok::Board>(w.g, sent_for), l.cart);
  EXPECT_EQ(order_as<ok::Board>(w.g, near), nullptr);

  // With places for all, the nearest others follow; workers are left.
  World v(FIELD, 2);
  const Loaded m = loaded_cart(v, 0, false);
  const std::uint32_t a = v.add_unit(0, "citizen", 11.5, 10.5);
  const std::uint32_t b = v.add_unit(0, "citizen", 14.0, 10.5);
  const std::uint32_t busy = v.add_unit(0, "citizen", 11.0, 10.5);
  // far is 5.5 from the cart and gets no order, so the count stays 2: sent_for b plus the nearest
  // free captive, a.
  const std::uint32_t far = v.add_unit(0, "citizen", 16.0, 10.5);
  for (const std::uint32_t id : {a, b, busy, far}) v.g.um(id).captured_at = 2;
  v.g.um(busy).at_work = true;
  behavior_fixture::rehash(v.g);
  EXPECT_EQ(people::round_up(v.g, m.cart, b), 2u);
  EXPECT_NE(order_as<ok::Board>(v.g, a), nullptr);
  EXPECT_EQ(order_as<ok::Board>(v.g, busy), nullptr);
  EXPECT_EQ(order_as<ok::Board>(v.g, far), nullptr);
}

// unload_all with killer -1 frees nobody; it only puts every passenger out and empties the cart's
// aboard list.
TEST(Transports, PassengersSteppingOutLandApart) {
  World w(FIELD, 2);
  const Loaded l = loaded_cart(w, 2, false);
  w.g.um(l.inside[0]).pop_off = true;
  w.g.players[0].pop = 0;
  people::unload_all(w.g, l.cart, -1);
  const ents::Unit& a = w.g.u(l.inside[0]);
  const ents::Unit& b = w.g.u(l.inside[1]);
  EXPECT_EQ(a.inside, 0u);
  EXPECT_EQ(b.inside, 0u);
  EXPECT_TRUE(w.g.u(l.cart).aboard.empty());
  // The two passengers land at different points inside the same map cell.
  EXPECT_TRUE(a.x != b.x || a.z != b.z);
  EXPECT_EQ(std::floor(a.x), std::floor(b.x));
  EXPECT_EQ(std::floor(a.z), std::floor(b.z));
  EXPECT_FALSE(a.pop_off);
  // Only the pop_off passenger is added back, and its flag is cleared; player 0 was set to 0
  // beforehand, so it now reads 1.
  EXPECT_EQ(w.g.players[0].pop, 1) << "the pop-off passenger counts again";
}

// When the cart's killer is a passenger's origin nation, that passenger is freed to it and sent
// walking home. Others stay captives of the cart's owner.
TEST(Transports, ADyingTransportFreesTheKillersPeople) {
  World w(FIELD, 2);
  w.add_building(1, "city", 20, 20);
  const Loaded l = loaded_cart(w, 2, false);
  // Origin 3 matches no player in this two-player world, so this passenger is not freed.
  w.g.um(l.inside[1]).origin = 3;  // of no live nation here
  people::unload_all(w.g, l.cart, 1);
  const ents::Unit& freed = w.g.u(l.inside[0]);
  EXPECT_EQ(freed.owner, 1);
  EXPECT_EQ(freed.captured_at, 0);
  EXPECT_EQ(freed.origin, -1);
  EXPECT_NE(order_as<ok::Move>(w.g, l.inside[0]), nullptr) << "walks home";
  EXPECT_EQ(w.g.u(l.inside[1]).owner, 0) << "stays a captive";
}

// Unloading released people at their own city ends their wait and sends each one to a point in
// front of the city.
TEST(Transports, ReleasedPeopleUnloadedAtHomeWalkIntoTown) {
  World w(FIELD, 2);
  const std::uint32_t city = w.add_building(1, "city", 20, 10);
  const Loaded l = loaded_cart(w, 2, true);  // player 1's released people
  w.g.um(l.inside[0]).homeward = true;
  // conduct is set by boarding released people, and unload_at clears it once the cart is empty.
  EXPECT_TRUE(w.g.u(l.cart).conduct);
  EXPECT_EQ(people::unload_at(w.g, l.cart, city), 2u);
  const ents::Building& c = w.g.b(city);
  for (const std::uint32_t id : l.inside) {
    const ents::Unit& u = w.g.u(id);
    EXPECT_EQ(u.inside, 0u);
    EXPECT_EQ(u.collect_by, 0);
    EXPECT_FALSE(u.homeward);
    const auto* m = order_as<ok::Move>(w.g, id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->x, c.x);
    // The target lies 1.5 past the city's half size on z. walk_home uses 1 instead.
    EXPECT_EQ(m->z, c.z + c.size * 0.5 + 1.5);
    EXPECT_GT(u.x, w.g.u(l.cart).x) << "stepped out toward the city";
  }
  EXPECT_TRUE(w.g.u(l.cart).aboard.empty());
  EXPECT_FALSE(w.g.u(l.cart).conduct);
}

// kill_unit runs the same unloading: the passengers survive, and the ones of origin 1 go to player
// 1.
TEST(Transports, KillingATransportInTheWorldPutsEveryoneOut) {
  World w(FIELD, 2);
  const Loaded l = loaded_cart(w, 2, false);
  w.g.kill_unit(l.cart, 1);
  for (const std::uint32_t id : l.inside) {
    EXPECT_TRUE(w.g.u(id).alive);
    EXPECT_EQ(w.g.u(id).inside, 0u);
    EXPECT_EQ(w.g.u(id).owner, 1) << "the killer's own people go free";
  }
}

// walk_home moves a unit to the nearest city of its own owner. Without one, it leaves the order as
// it was.
TEST(Transports, WalkHomeGoesToTheNearestCity) {
  World w(FIELD, 2);
  const std::uint32_t u = w.add_unit(0, "citizen", 5.5, 5.5);
  core::sim::behavior::set_order(w.g, u, move_to(1, 1), false);
  const std::uint32_t oid = w.g.u(u).order.oid;
  w.add_building(1, "city", 6, 6);
  people::walk_home(w.g, u);
  // The only city belongs to player 1, so the unit's order id is unchanged.
  EXPECT_EQ(w.g.u(u).order.oid, oid) << "no city of its own: the order stays";

  w.add_building(0, "city", 20, 20);
  // From (5.5, 5.5) this city is about 5.7 away and the one at (20, 20) about 20.5, so this one is
  // chosen.
  const std::uint32_t near = w.add_building(0, "city", 2, 10);
  people::walk_home(w.g, u);
  const auto* m = order_as<ok::Move>(w.g, u);
  ASSERT_NE(m, nullptr);
  const ents::Building& c = w.g.b(near);
  EXPECT_EQ(m->x, c.x);
  EXPECT_EQ(m->z, c.z + c.size * 0.5 + 1);
}

// A link survives escorts_periodic only when the leader is alive and has the same owner, the led
// unit is a captive, and that unit is on a Follow order.
TEST(Transports, EscortCheckDetachesBrokenLinks) {
  struct Case {
    const char* what;
    bool leader_dies;
    bool leader_changes_owner;
    bool captive;
    bool on_follow;
    bool kept;
  };
  // When a broken link is cut, a unit on Follow is set Idle, while a unit on any other order keeps
  // it (its oid stays the same).
  const Case cases[] = {
      {"a sound link", false, false, true, true, true},
      {"the leader died", true, false, true, true, false},
      {"the leader changed sides", false, true, true, true, false},
      {"no captive", false, false, false, true, false},
      {"on another order", false, false, true, false, false},
  };
  for (const Case& c : cases) {
    World w(FIELD, 2);
    const std::uint32_t leader = w.add_unit(0, "hoplite", 5.5, 5.5);
    const std::uint32_t led = w.add_unit(0, "citizen", 6.5, 5.5);
    if (c.captive) w.g.um(led).captured_at = 1;
    people::lead(w.g, leader, led);
    if (!c.on_follow) core::sim::behavior::set_order(w.g, led, move_to(9, 9), false);
    // alive is cleared directly rather than through kill_unit, so only the link check runs.
    if (c.leader_dies) w.g.um(leader).alive = false;
    if (c.leader_changes_owner) w.g.um(leader).owner = 1;
    const std::uint32_t oid = w.g.u(led).order.oid;
    people::escorts_periodic(w.g);
    EXPECT_EQ(w.g.u(led).led_by != 0, c.kept) << c.what;
    EXPECT_EQ(w.g.u(leader).leading.size(), c.kept ? 1u : 0u) << c.what;
    if (c.kept || !c.on_follow) {
      EXPECT_EQ(w.g.u(led).order.oid, oid) << c.what;
    } else {
      EXPECT_NE(order_as<ok::Idle>(w.g, led), nullptr) << c.what;
    }
  }
}

// Each call adds 1/60 to held_min for a captive inside a transport and 1/120 for one outside.
// Player 1's captivity grows by the sum.
TEST(Transports, CaptivityCountsTimeInsideTwiceAsFast) {
  World w(FIELD, 2);
  w.g.tick = 100;
  w.g.players[1].pop_ceiling = 300;
  w.g.players[1].mods.pop_cap = 5;
  w.g.players[1].city_pop = 1;
  const Loaded l = loaded_cart(w, 1, false);
  // This passenger is pop_off and is counted in held_min like the other captive.
  w.g.um(l.inside[0]).pop_off = true;
  const std::uint32_t led = w.add_unit(0, "citizen", 3.5, 3.5);
  w.g.um(led).captured_at = 1;
  w.g.um(led).origin = 1;
  const std::uint32_t waiting = w.add_unit(1, "citizen", 20.5, 20.5);
  w.g.um(waiting).collect_by = 100;
  w.add_building(1, "city", 25, 25);
  // led is listed in the cart's aboard without being inside it; captivity_periodic drops it and
  // keeps only the real passenger.
  w.g.um(l.cart).aboard.push_back(led);  // a stale entry: not inside it

  people::captivity_periodic(w.g);
  EXPECT_DOUBLE_EQ(w.g.u(l.inside[0]).held_min, 1.0 / 60);
  EXPECT_DOUBLE_EQ(w.g.u(led).held_min, 1.0 / 120);
  EXPECT_DOUBLE_EQ(w.g.players[1].captivity, 1.0 / 60 + 1.0 / 120);
  EXPECT_EQ(w.g.players[1].jailed_abroad, 1);
  EXPECT_EQ(w.g.players[1].cap_penalty, 1);
  EXPECT_EQ(w.g.u(l.cart).aboard, std::vector<std::uint32_t>{l.inside[0]});
  // collect_by of 100 has been reached at tick 100, so the waiting person is cleared and sent to
  // its city at (25, 25).
  EXPECT_EQ(w.g.u(waiting).collect_by, 0) << "the wait is over";
  EXPECT_NE(order_as<ok::Move>(w.g, waiting), nullptr);

  // The penalty is bounded by a third of the room.
  w.g.players[1].mods.pop_cap = 1;
  // With pop_cap lowered to 1, the same captivity yields a penalty of 0.
  w.g.players[1].city_pop = 1;
  people::captivity_periodic(w.g);
  EXPECT_EQ(w.g.players[1].cap_penalty, 0);
}

// smart_custody picks the order for a click by one unit on another, or returns nothing when no
// custody action fits.
TEST(Transports, ClickingMeansLoadDeliverOrBoard) {
  World w(FIELD, 3);
  const std::uint32_t cart = w.add_unit(0, "prison_cart", 10.5, 10.5);
  const std::uint32_t captive = w.add_unit(0, "citizen", 11.5, 10.5);
  w.g.um(captive).captured_at = 2;
  const std::uint32_t escort = w.add_unit(0, "hoplite", 12.5, 10.5);
  const std::uint32_t led = w.add_unit(0, "citizen", 12.5, 11.5);
  w.g.um(led).captured_at = 2;
  const std::uint32_t prison = w.add_building(0, "prison", 20, 20);
  const std::uint32_t own_city = w.add_building(0, "city", 2, 20);
  const std::uint32_t their_city = w.add_building(1, "city", 20, 2);

  const auto kind = [&](std::uint32_t actor, std::uint32_t target) {
    return people::smart_custody(w.g, actor, target);
  };
  // A cart clicking a captive loads it, and a captive clicking a cart boards it.
  EXPECT_EQ(kind(cart, captive), ents::OrderKind(ok::Load{.target = captive}));
  EXPECT_EQ(kind(captive, cart), ents::OrderKind(ok::Board{.target = cart}));
  EXPECT_EQ(kind(escort, cart), std::nullopt) << "leads nobody and may not board";
  people::lead(w.g, escort, led);
  EXPECT_EQ(kind(escort, cart), ents::OrderKind(ok::Deliver{.target = cart}));
  // A cart with nobody aboard has nothing to deliver, even to its own prison.
  EXPECT_EQ(kind(cart, prison), std::nullopt) << "nobody aboard";
  ASSERT_TRUE(people::board(w.g, captive, cart));
  EXPECT_EQ(kind(cart, prison), ents::OrderKind(ok::Deliver{.target = prison}));
  EXPECT_EQ(kind(cart, own_city), ents::OrderKind(ok::Deliver{.target = own_city}));
  // A cart may deliver to a foreign city only while conduct is set, and never to a city of a
  // nation at war with it.
  EXPECT_EQ(kind(cart, their_city), std::nullopt) << "not conducting anybody home";
  w.g.um(cart).conduct = true;
  EXPECT_EQ(kind(cart, their_city), ents::OrderKind(ok::Deliver{.target = their_city}));
  w.set_relation(0, 1, WAR);
  EXPECT_EQ(kind(cart, their_city), std::nullopt) << "not into an enemy's city";
}

}  // namespace

}  // namespace people_custody_test
