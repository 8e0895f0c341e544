// The orders that carry goods and people: trade runs, captures and arrests,
// delivering captives, loading transports, following, boarding, entering.

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/defs.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/people.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "core/tests/people_fixture.hpp"

namespace behavior_people_test {

namespace {

namespace behavior = core::sim::behavior;
namespace people = core::sim::people;
namespace ents = core::sim::entities;
namespace ev = core::sim::commands::ev;
namespace ok = core::sim::entities::order_kind;
using behavior_fixture::move_to;
using behavior_fixture::order_as;
using game_fixture::World;
using match_fixture::notice_texts;
using people_fixture::target_of;

const std::vector<std::string_view> FIELD(30, "..............................");
constexpr std::uint8_t WAR = 1;

// Builds a fresh world for the given player count with only the tactics setting changed, then
// calls give_vision on it. It returns by value, so each loop case below starts from a clean game.
World world(std::size_t players, bool tactics) {
  core::sim::game::GameSettings s;
  s.tactics = tactics;
  World w(FIELD, players, s);
  behavior_fixture::give_vision(w.g);
  return w;
}

// One tick of the units as the step runs it: hash, updates, path searches.
void tick(World& w, int n = 1) {
  // update_unit only queues path requests, and process_paths answers them after every unit has
  // acted. A request made in one tick therefore has its path before the next tick's updates run.
  for (int k = 0; k < n; ++k) {
    behavior_fixture::rehash(w.g);
    // Indexing re-reads units.size() on each pass, so a unit added during the tick is updated in
    // that same tick; dead units are skipped.
    for (std::size_t i = 0; i < w.g.units.size(); ++i) {
      const std::uint32_t id = w.g.units[i];
      if (w.g.u(id).alive) behavior::update_unit(w.g, id);
    }
    w.g.process_paths();
    w.g.tick += 1;
  }
}

// Wraps the order kind in an Order and installs it through set_order, so each test starts its
// subject on exactly one order.
void give(World& w, std::uint32_t unit, ents::OrderKind kind) {
  behavior::set_order(w.g, unit, ents::Order(std::move(kind)), false);
}

// ---------------------------------------------------------------- trade

TEST(TradeOrder, DwellKeepsTheFirstVariantsRhythm) {
  // elapsed is the second argument to trade_dwell and dwell is the result expected from it.
  struct Case {
    const char* type;
    double elapsed;
    double dwell;
  };
  // A caravan never dwells here, and a lorry with nothing elapsed dwells zero, so the dwell grows
  // with elapsed time only for some types.
  const Case cases[] = {
      {"caravan", 100, 0},
      {"motor_lorry", 100, 41},   // 2.4 against 1.7
      {"freight_truck", 50, 32},  // 2.8 against 1.7: 32.35
      {"motor_lorry", 0, 0},
  };
  for (const Case& c : cases) {
    World w = world(1, false);
    const std::uint32_t u = w.add_unit(0, c.type, 5.5, 5.5);
    EXPECT_EQ(behavior::trade_dwell(w.g.u(u), c.elapsed), c.dwell) << c.type << " " << c.elapsed;
  }
}

TEST(TradeOrder, ArrivingFlipsTheLegAndDwells) {
  World w = world(2, false);
  w.g.tick = 500;
  const std::uint32_t market = w.add_building(0, "market", 2, 2);
  const std::uint32_t dest = w.add_building(1, "city", 20, 2);
  const std::uint32_t lorry = w.add_unit(0, "motor_lorry", 19.5, 3.5);
  // At tick 500 with since 400, elapsed is 100, the lorry case above whose dwell is 41: wait and
  // since both become 500 + 41 = 541.
  give(w, lorry, ok::Trade{.market = market, .dest = dest, .since = 400});
  // The lorry starts right by the destination, so one call counts as arrival: the leg flips to 1
  // (back toward the market) and the dwell begins.
  behavior::do_trade(w.g, lorry);
  const auto* t = order_as<ok::Trade>(w.g, lorry);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->leg, 1);
  EXPECT_EQ(t->wait, 541);
  EXPECT_EQ(t->since, 541);

  // Dwelling: it stands.
  w.g.tick = 540;
  // moving is forced on to show that a dwelling trader is actively stopped and queues no path
  // request, rather than merely left alone.
  w.g.um(lorry).moving = true;
  behavior::do_trade(w.g, lorry);
  EXPECT_FALSE(w.g.u(lorry).moving);
  EXPECT_TRUE(w.g.path_queue.empty());

  // Then it heads for the market and wears a road on the way.
  w.g.tick = 541;
  // Tick 541 is the end of the dwell, and 60 full ticks carry it from x 19.5 to below 12 on the
  // way to the market at x 2.
  tick(w, 60);
  ASSERT_NE(order_as<ok::Trade>(w.g, lorry), nullptr);
  EXPECT_LT(w.g.u(lorry).x, 12);
  std::size_t paved = 0;
  // Counts road entries whose owner value is 1; more than three such tiles show the trip laid road
  // as it went.
  for (const std::uint8_t o : w.g.roads.owner) paved += o == 1 ? 1 : 0;
  EXPECT_GT(paved, 3u);
}

TEST(TradeOrder, LosingAStopOrWarEndsTheRun) {
  struct Case {
    const char* what;
    bool war;
    bool market_built;
    bool dest_alive;
    bool ends;
  };
  // The first row is the control: with both stops sound and no war, the order survives the call.
  const Case cases[] = {
      {"a sound run", false, true, true, false},
      {"war with the destination's owner", true, true, true, true},
      {"the market is unfinished", false, false, true, true},
      {"the destination is gone", false, true, false, true},
  };
  for (const Case& c : cases) {
    World w = world(2, false);
    const std::uint32_t market = w.add_building(0, "market", 2, 2);
    const std::uint32_t dest = w.add_building(1, "city", 20, 20);
    w.g.bm(market).built = c.market_built;
    w.g.bm(dest).alive = c.dest_alive;
    if (c.war) w.set_relation(0, 1, WAR);
    const std::uint32_t u = w.add_unit(0, "caravan", 10.5, 10.5);
    give(w, u, ok::Trade{.market = market, .dest = dest});
    // A single do_trade call is enough for the order to end, so the check needs no ticking.
    behavior::do_trade(w.g, u);
    EXPECT_EQ(order_as<ok::Idle>(w.g, u) != nullptr, c.ends) << c.what;
  }
}

// ---------------------------------------------------------------- capture

TEST(CaptureOrder, AnArrestTakesTwentyTicksWithTacticsAndNoneWithout) {
  // The same arrest runs with and without tactics. Without tactics it completes in the first tick;
  // with tactics it holds the target over a timed arrest.
  for (const bool tactics : {true, false}) {
    World w = world(2, tactics);
    w.set_relation(0, 1, WAR);
    const std::uint32_t captor = w.add_unit(0, "hoplite", 10.5, 10.5);
    const std::uint32_t target = w.add_unit(1, "citizen", 11.5, 10.5);
    give(w, captor, ok::Capture{.target = target});
    // The target is ordered to walk east. The later check that x stays 11.5 shows an arrest pins
    // it despite its own move order.
    behavior::set_order(w.g, target, move_to(25.5, 10.5), false);
    tick(w);
    if (!tactics) {
      EXPECT_EQ(w.g.u(target).owner, 0) << "taken at once";
      EXPECT_EQ(w.g.u(target).led_by, 0u);
      EXPECT_NE(order_as<ok::Idle>(w.g, captor), nullptr);
      continue;
    }
    // During the arrest the target records its captor in arrested_by and keeps its owner.
    EXPECT_EQ(w.g.u(target).arrested_by, captor);
    // The first tick plus 19 more still leaves owner 1; the next tick completes the arrest.
    tick(w, 19);
    EXPECT_EQ(w.g.u(target).owner, 1) << "19 ticks are not enough";
    EXPECT_EQ(w.g.u(target).x, 11.5) << "held where it stood";
    tick(w);
    const ents::Unit& t = w.g.u(target);
    // On completion the target changes to the captor's player, origin keeps the old owner,
    // arrested_by clears and the target is set to follow its captor, who goes idle.
    EXPECT_EQ(t.owner, 0);
    EXPECT_EQ(t.origin, 1);
    EXPECT_EQ(t.arrested_by, 0u);
    EXPECT_EQ(t.led_by, captor);
    EXPECT_EQ(target_of<ok::Follow>(w.g, target), captor);
    EXPECT_NE(order_as<ok::Idle>(w.g, captor), nullptr);
  }
}

TEST(CaptureOrder, AnIdleSoldierSeizesAnEnemyCivilianWithTactics) {
  World w = world(2, true);
  w.set_relation(0, 1, WAR);
  // No order is given; the idle soldier starts on its own against a civilian three tiles away and
  // has it led within 60 ticks.
  const std::uint32_t soldier = w.add_unit(0, "hoplite", 10.5, 10.5);
  const std::uint32_t person = w.add_unit(1, "citizen", 13.5, 10.5);
  tick(w, 60);
  EXPECT_EQ(w.g.u(person).owner, 0);
  EXPECT_EQ(w.g.u(person).led_by, soldier);
  EXPECT_EQ(w.g.u(soldier).leading, std::vector<std::uint32_t>{person});
}

TEST(CaptureOrder, ASecondCaptorGivesUpAtOnce) {
  World w = world(2, true);
  w.set_relation(0, 1, WAR);
  const std::uint32_t first = w.add_unit(0, "hoplite", 10.5, 10.5);
  const std::uint32_t second = w.add_unit(0, "hoplite", 12.5, 10.5);
  const std::uint32_t target = w.add_unit(1, "citizen", 11.5, 10.5);
  give(w, first, ok::Capture{.target = target});
  tick(w);
  // The first captor already holds the target, so the second one's Capture order ends in its first
  // tick while the first keeps its arrest.
  give(w, second, ok::Capture{.target = target});
  tick(w);
  EXPECT_NE(order_as<ok::Idle>(w.g, second), nullptr);
  EXPECT_NE(order_as<ok::Capture>(w.g, first), nullptr);
  EXPECT_EQ(w.g.u(target).arrested_by, first);
}

TEST(CaptureOrder, AFarTargetIsWalkedTo) {
  World w = world(2, false);
  w.set_relation(0, 1, WAR);
  const std::uint32_t captor = w.add_unit(0, "hoplite", 5.5, 10.5);
  const std::uint32_t target = w.add_unit(1, "citizen", 15.5, 10.5);
  // Without tactics the capture is instant once in reach, so 150 ticks cover the 10-tile walk plus
  // the capture.
  give(w, captor, ok::Capture{.target = target});
  tick(w, 150);
  EXPECT_EQ(w.g.u(target).owner, 0);
  // A civilian cannot capture.
  const std::uint32_t clerk = w.add_unit(0, "citizen", 20.5, 20.5);
  const std::uint32_t other = w.add_unit(1, "citizen", 21.5, 20.5);
  // A citizen given Capture goes idle at once, and the target keeps its owner.
  give(w, clerk, ok::Capture{.target = other});
  tick(w);
  EXPECT_NE(order_as<ok::Idle>(w.g, clerk), nullptr);
  EXPECT_EQ(w.g.u(other).owner, 1);
}

// ---------------------------------------------------------------- deliver and load

// A soldier of player 0 leading `n` captives of player 1 at (x, z).
std::uint32_t escort_with(World& w, int n, double x, double z) {
  // Each captive is made already owned by player 0, marked captured with origin 1, and attached
  // with lead. Captives are spaced 0.5 apart in z so no two share a point.
  const std::uint32_t e = w.add_unit(0, "hoplite", x, z);
  for (int i = 0; i < n; ++i) {
    const std::uint32_t c = w.add_unit(0, "citizen", x + 0.5, z + 0.5 * i);
    w.g.um(c).captured_at = 1;
    w.g.um(c).origin = 1;
    people::lead(w.g, e, c);
  }
  return e;
}

TEST(DeliverOrder, CaptivesAreLedIntoAPrison) {
  World w = world(2, true);
  const std::uint32_t prison = w.add_building(0, "prison", 10, 10);
  const std::uint32_t e = escort_with(w, 2, 5.5, 11.5);
  // leading is copied first because a delivery empties the escort's own list.
  const std::vector<std::uint32_t> led = w.g.u(e).leading;
  give(w, e, ok::Deliver{.target = prison});
  // 120 ticks cover the walk from x 5.5 to the prison at x 10 and the handover of both captives.
  tick(w, 120);
  for (const std::uint32_t c : led) EXPECT_EQ(w.g.u(c).inside, prison);
  EXPECT_EQ(w.g.b(prison).prisoners.size(), 2u);
  EXPECT_TRUE(w.g.u(e).leading.empty());
  EXPECT_NE(order_as<ok::Idle>(w.g, e), nullptr);
}

TEST(DeliverOrder, AFullPrisonOrTransportIsSaidSo) {
  struct Case {
    bool to_transport;
    const char* text;
  };
  const Case cases[] = {
      {false, "This prison is full. Build another, or take the captives elsewhere."},
      {true, "That transport is full."},
  };
  for (const Case& c : cases) {
    World w = world(2, true);
    std::uint32_t target = 0;
    if (c.to_transport) {
      target = w.add_unit(0, "prison_cart", 12.5, 12.5);
      // Six boarded captives are what this test treats as a full cart; ten imprisoned ones are the
      // full prison below.
      for (int i = 0; i < 6; ++i) {
        const std::uint32_t p = w.add_unit(0, "citizen", 12.5, 13.5);
        w.g.um(p).captured_at = 1;
        ASSERT_TRUE(people::board(w.g, p, target));
      }
    } else {
      target = w.add_building(0, "prison", 10, 10);
      for (int i = 0; i < 10; ++i) {
        const std::uint32_t p = w.add_unit(0, "citizen", 12.5, 12.5);
        w.g.um(p).captured_at = 1;
        ASSERT_TRUE(people::imprison(w.g, p, target));
      }
    }
    const std::uint32_t e = escort_with(w, 1, 13.5, 14.0);
    give(w, e, ok::Deliver{.target = target});
    // One do_deliver call must emit exactly the one notice, because the whole notice list is
    // compared.
    behavior::do_deliver(w.g, e);
    EXPECT_EQ(notice_texts(w), std::vector<std::string>{c.text});
    EXPECT_NE(order_as<ok::Idle>(w.g, e), nullptr);
    // A refused delivery leaves the escort idle but still leading its captive, so nobody is lost.
    EXPECT_EQ(w.g.u(e).leading.size(), 1u) << "still led";
  }
}

TEST(LoadOrder, ATransportLoadsAndThenDelivers) {
  World w = world(2, true);
  const std::uint32_t prison = w.add_building(0, "prison", 20, 10);
  const std::uint32_t cart = w.add_unit(0, "prison_cart", 5.5, 10.5);
  // Both citizens are captives from player 1; only c is sent to prison, and near stands one tile
  // off the route.
  const std::uint32_t c = w.add_unit(0, "citizen", 9.5, 10.5);
  const std::uint32_t near = w.add_unit(0, "citizen", 10.5, 11.5);
  for (const std::uint32_t id : {c, near}) {
    w.g.um(id).captured_at = 1;
    w.g.um(id).origin = 1;
  }
  // Only the captive and the prison are named. The checks below expect the cart to carry c, pick
  // up near on the way, and end empty with loading cleared.
  ASSERT_TRUE(people::escort_to_prison(w.g, c, prison));
  tick(w, 250);
  EXPECT_EQ(w.g.u(c).inside, prison);
  EXPECT_EQ(w.g.u(near).inside, prison) << "rounded up on the way";
  EXPECT_TRUE(w.g.u(cart).aboard.empty());
  EXPECT_FALSE(w.g.u(cart).loading.has_value());
}

TEST(LoadOrder, LoadingEndsWhenNobodyWalksInOrAfterAHundredTicks) {
  struct Case {
    const char* what;
    bool walker;
    double started;  // ticks ago
    bool ends;
  };
  const Case cases[] = {
      {"nobody walking to it", false, 1, true},
      {"someone walking to it", true, 1, false},
      {"a hundred ticks passed", true, 100, true},
  };
  for (const Case& c : cases) {
    World w = world(2, true);
    // Tick 200 keeps tick minus started positive for every case.
    w.g.tick = 200;
    const std::uint32_t cart = w.add_unit(0, "prison_cart", 5.5, 10.5);
    const std::uint32_t p = w.add_unit(0, "citizen", 9.5, 10.5);
    w.g.um(p).captured_at = 1;
    give(w, cart, ok::Load{.target = p});
    if (c.walker) give(w, p, ok::Board{.target = cart});
    // loading pairs the cart's current order id with the tick the load began; setting it directly
    // simulates a load started `started` ticks ago.
    w.g.um(cart).loading = std::pair{w.g.u(cart).order.oid, w.g.tick - c.started};
    // The hash is rebuilt so do_load can look for a captive walking toward the cart.
    behavior_fixture::rehash(w.g);
    behavior::do_load(w.g, cart);
    EXPECT_EQ(order_as<ok::Idle>(w.g, cart) != nullptr, c.ends) << c.what;
    EXPECT_EQ(w.g.u(cart).loading.has_value(), !c.ends) << c.what;
  }
}

TEST(LoadOrder, AnArrestMustCompleteBeforeLoading) {
  World w = world(2, true);
  const std::uint32_t cart = w.add_unit(0, "prison_cart", 5.5, 10.5);
  const std::uint32_t p = w.add_unit(0, "citizen", 6.5, 10.5);
  w.g.um(p).captured_at = 1;
  // A nonzero arrested_by means an arrest is still running, so do_load refuses the captive and the
  // cart goes idle.
  w.g.um(p).arrested_by = 99;
  give(w, cart, ok::Load{.target = p});
  behavior::do_load(w.g, cart);
  EXPECT_NE(order_as<ok::Idle>(w.g, cart), nullptr);
}

// ---------------------------------------------------------------- follow

TEST(FollowOrder, KeepsStationBehindAStandingLeader) {
  World w = world(1, false);
  const std::uint32_t leader = w.add_unit(0, "hoplite", 10.5, 10.5);  // facing 0: behind is -z
  const std::uint32_t f = w.add_unit(0, "hoplite", 10.5, 3.5);
  give(w, f, ok::Follow{.target = leader});
  // do_follow is called directly with the order's id. The station is 2.2 behind the leader, at
  // (10.5, 8.3).
  behavior::do_follow(w.g, f, w.g.u(f).order.oid);
  ASSERT_TRUE(w.g.u(f).goal.has_value());
  EXPECT_DOUBLE_EQ(w.g.u(f).goal->px, 10.5);
  EXPECT_DOUBLE_EQ(w.g.u(f).goal->pz, 10.5 - 2.2);
  tick(w, 100);
  // The 0.85 tolerance allows the follower to stop short of the station once near enough.
  EXPECT_NEAR(w.g.u(f).z, 8.3, 0.85);
  EXPECT_FALSE(w.g.u(f).moving);

  // Standing within 2.0 of the station: no new request.
  w.g.um(f).z = 8.3 + 1.9;
  // path_for is cleared so any new request would raise paths_done; an unchanged count and z after
  // 3 ticks prove none was made from 1.9 away.
  w.g.um(f).path_for = ents::path_for::None{};
  const std::size_t done = w.g.paths_done;
  tick(w, 3);
  EXPECT_EQ(w.g.paths_done, done);
  EXPECT_EQ(w.g.u(f).z, 8.3 + 1.9);
}

TEST(FollowOrder, SupportersHoldBetweenThreeAndAHalfAndEightAndAHalf) {
  struct Case {
    double follower_x;
    bool walks;
  };
  // Leader at x 10 fighting a target at x 11.5 (east): station at x 5.5.
  // The follower stands 3 off that line, never within 2 of the station.
  const Case cases[] = {{8.5, true}, {8.0, false}, {6.5, false}, {2.6, false}, {1.4, true}};
  for (const Case& c : cases) {
    World w = world(2, false);
    w.set_relation(0, 1, WAR);
    const std::uint32_t leader = w.add_unit(0, "hoplite", 10, 10.5);
    const std::uint32_t enemy = w.add_unit(1, "hoplite", 11.5, 10.5);
    // The order is assigned directly, bypassing set_order, just so the leader counts as fighting
    // an enemy to its east.
    w.g.um(leader).order = ents::Order(ok::Attack{.target = enemy});
    const std::uint32_t f = w.add_unit(0, "citizen", c.follower_x, 13.5);
    give(w, f, ok::Follow{.target = leader});
    behavior::do_follow(w.g, f, w.g.u(f).order.oid);
    EXPECT_EQ(w.g.u(f).goal.has_value(), c.walks) << c.follower_x;
    if (c.walks && w.g.u(f).goal) {
      EXPECT_DOUBLE_EQ(w.g.u(f).goal->px, 5.5) << c.follower_x;
      EXPECT_DOUBLE_EQ(w.g.u(f).goal->pz, 10.5) << c.follower_x;
    }
  }
}

TEST(FollowOrder, InvalidLeadersAndTheMapEdge) {
  World w = world(2, false);
  // A galley is in another domain from the hoplite follower, so the order ends at once.
  const std::uint32_t ship = w.add_unit(0, "galley", 15.5, 15.5);
  const std::uint32_t f = w.add_unit(0, "hoplite", 10.5, 10.5);
  give(w, f, ok::Follow{.target = ship});
  behavior::do_follow(w.g, f, w.g.u(f).order.oid);
  EXPECT_NE(order_as<ok::Idle>(w.g, f), nullptr) << "another domain";

  // A unit of player 1 with no relation set is not treated as an ally.
  const std::uint32_t stranger = w.add_unit(1, "hoplite", 15.5, 15.5);
  give(w, f, ok::Follow{.target = stranger});
  behavior::do_follow(w.g, f, w.g.u(f).order.oid);
  EXPECT_NE(order_as<ok::Idle>(w.g, f), nullptr) << "not an ally";

  // The station 2.2 behind a leader at z 0.6 would lie at z -1.6, so it is clamped to 0.5 while x
  // stays 0.6.
  const std::uint32_t edge = w.add_unit(0, "hoplite", 0.6, 0.6);
  give(w, f, ok::Follow{.target = edge});
  behavior::do_follow(w.g, f, w.g.u(f).order.oid);
  ASSERT_TRUE(w.g.u(f).goal.has_value());
  EXPECT_EQ(w.g.u(f).goal->pz, 0.5) << "pulled inside the map";
  EXPECT_EQ(w.g.u(f).goal->px, 0.6);
}

TEST(FollowOrder, AnAutomaticFollowEndsFarAwayOrBesideAStandingLeader) {
  struct Case {
    double dx;
    bool automatic;
    bool ends;
  };
  // At 21 away an automatic follow ends and a commanded one does not; beside a standing leader,
  // 4.6 ends an automatic follow but 4.8 does not.
  const Case cases[] = {{21, true, true}, {21, false, false}, {4.6, true, true}, {4.8, true, false}};
  for (const Case& c : cases) {
    World w = world(1, false);
    const std::uint32_t leader = w.add_unit(0, "hoplite", 5, 10.5);
    const std::uint32_t f = w.add_unit(0, "hoplite", 5 + c.dx, 10.5);
    give(w, f, ok::Follow{.target = leader, .auto_ = c.automatic});
    behavior::do_follow(w.g, f, w.g.u(f).order.oid);
    EXPECT_EQ(order_as<ok::Idle>(w.g, f) != nullptr, c.ends) << c.dx << " " << c.automatic;
  }
}

// ---------------------------------------------------------------- board and enter

TEST(BoardOrder, BoardsAtTheSternOrBesideTheTransport) {
  struct Case {
    double x;
    double z;
    bool boards;
  };
  // Cart at (10.5, 10.5) facing 0 (toward +z): the stern lies toward -z.
  const double r = core::defs::unit_def("prison_cart").radius;
  // The stern point sits 0.35 beyond the cart's radius behind its centre.
  const double stern = 10.5 - (0.35 + r);
  // Boarding succeeds within 0.45 of the stern but not at 0.55, and within r + 0.25 to the side
  // but not at r + 0.35.
  const Case cases[] = {
      {10.5, stern - 0.45, true},
      {10.5, stern - 0.55, false},
      {10.5 + r + 0.25, 10.5, true},
      {10.5 + r + 0.35, 10.5, false},
  };
  for (const Case& c : cases) {
    World w = world(1, false);
    const std::uint32_t cart = w.add_unit(0, "prison_cart", 10.5, 10.5);
    const std::uint32_t p = w.add_unit(0, "citizen", c.x, c.z);
    w.g.um(p).captured_at = 1;
    give(w, p, ok::Board{.target = cart});
    behavior::do_board(w.g, p, w.g.u(p).order.oid);
    EXPECT_EQ(w.g.u(p).inside == cart, c.boards) << c.x << ", " << c.z;
    // A unit not close enough walks to the stern, even from beside the cart, so its goal z equals
    // stern.
    if (!c.boards) {
      ASSERT_TRUE(w.g.u(p).goal.has_value());
      EXPECT_DOUBLE_EQ(w.g.u(p).goal->pz, stern);
    }
  }
}

TEST(EnterOrder, AFullPrisonEndsTheOrderOnArrival) {
  World w = world(2, true);
  const std::uint32_t prison = w.add_building(0, "prison", 10, 10);
  for (int i = 0; i < 10; ++i) {
    const std::uint32_t p = w.add_unit(0, "citizen", 12.5, 9.5);
    w.g.um(p).captured_at = 1;
    ASSERT_TRUE(people::imprison(w.g, p, prison));
  }
  // late starts beside the full prison, so do_enter treats it as arrived, and the full prison ends
  // the order with inside left at 0.
  const std::uint32_t late = w.add_unit(0, "citizen", 11.5, 9.2);
  w.g.um(late).captured_at = 1;
  give(w, late, ok::Enter{.target = prison});
  behavior::do_enter(w.g, late, w.g.u(late).order.oid);
  EXPECT_NE(order_as<ok::Idle>(w.g, late), nullptr);
  EXPECT_EQ(w.g.u(late).inside, 0u);
}

TEST(EnterOrder, NineFailedApproachesEndIt) {
  World w = world(1, true);
  const std::uint32_t prison = w.add_building(0, "prison", 20, 20);
  const std::uint32_t u = w.add_unit(0, "citizen", 3.5, 3.5);
  w.g.um(u).captured_at = 1;
  give(w, u, ok::Enter{.target = prison});
  const std::uint32_t oid = w.g.u(u).order.oid;
  behavior::do_enter(w.g, u, oid);  // the first request counts nothing
  for (int failed = 1; failed <= 9; ++failed) {
    ASSERT_NE(order_as<ok::Enter>(w.g, u), nullptr) << failed;
    ents::Unit& v = w.g.um(u);
    // Each pass fakes one failed approach: no pending path, no path, an empty queue, and the tick
    // moved to repath_at so do_enter retries. After nine such failures the order ends.
    v.path_pending = false;
    v.path.reset();
    w.g.path_queue.clear();
    w.g.tick = v.repath_at;
    behavior::do_enter(w.g, u, oid);
  }
  EXPECT_NE(order_as<ok::Idle>(w.g, u), nullptr);
}

}  // namespace

}  // namespace behavior_people_test
