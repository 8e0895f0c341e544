// Work places and the gather and build orders: who may work where, the
// nearest place with room, walking to work and giving up, putting out to
// offshore sites, what a worker earns, full places, and builders.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/defs.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/events.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/data/nations.hpp"

namespace behavior_work_test {

namespace {

namespace behavior = core::sim::behavior;
namespace commands = core::sim::commands;
namespace ents = core::sim::entities;
namespace ok = core::sim::entities::order_kind;
using behavior_fixture::order_as;
using game_fixture::World;
using match_fixture::notice_texts;

// Forty rows of forty '.' tiles each; most tests here build their world on this grid.
const std::vector<std::string_view> OPEN(40, "........................................");

// Gives the unit `kind` under a fresh id; the id.
std::uint32_t order(World& w, std::uint32_t unit, ents::OrderKind kind) {
  // Passing false replaces the unit's current order; the builders test passes true to queue an
  // order behind the current one instead.
  behavior::set_order(w.g, unit, ents::Order(std::move(kind)), false);
  // The fresh id is read back after set_order has installed the order, so callers can later tell
  // whether that same order is still running.
  return w.g.u(unit).order.oid;
}

// What the path solver would answer when no route gets closer: an empty
// path. Whether a request was waiting.
bool answer_no_route(World& w, std::uint32_t unit) {
  auto& u = w.g.um(unit);
  // With no request waiting there is nothing to answer, so the loops below record a tick only when
  // a path was really asked for.
  if (!u.path_pending) return false;
  u.path_pending = false;
  u.path = std::vector<double>{};
  u.path_idx = 0;
  // Clearing the whole queue keeps the solver from answering the request a second time. The empty
  // path at index 0 is what the unit sees as "no route gets closer".
  w.g.path_queue.clear();
  return true;
}

// ---------------------------------------------------------------- work places

TEST(WorkPlaces, WhoMayWorkWhere) {
  struct Case {
    const char* unit;
    const char* building;
    bool may;
  };
  // Citizens take farms and mines but not universities or barracks. Scholars are the reverse. A
  // hoplite takes neither.
  const Case cases[] = {
      {"citizen", "farm", true},      {"citizen", "mine", true},       {"citizen", "university", false},
      {"citizen", "barracks", false}, {"scholar", "university", true}, {"scholar", "farm", false},
      {"hoplite", "farm", false},
  };
  World w(OPEN, 1);
  // Every case adds another building to the same world. can_work_at is given only the unit's
  // definition and the building, not a unit instance.
  for (const Case& c : cases) {
    const std::uint32_t b = w.add_building(0, c.building, 10, 10);
    EXPECT_EQ(behavior::can_work_at(core::defs::unit_def(c.unit), w.g.b(b)), c.may)
        << c.unit << " at " << c.building;
  }
}

TEST(WorkPlaces, TheNearestFarmWithRoomWithin30) {
  struct Case {
    const char* what;
    double x;  // the point looked from, on row 1.5; the farm's centre is (31.5, 1.5)
    bool full, unfinished, foreign;
    // Only a city of the searcher's own that is still alive and assimilating hides its farm. A
    // dead city or one owned by the other player does not.
    int city;  // 0 none, 1 own assimilating city, 2 the same city dead, 3 a foreign assimilating city
    bool found;
  };
  const Case cases[] = {
      {"29.9 away", 1.6, false, false, false, 0, true},
      {"exactly 30 away", 1.5, false, false, false, 0, false},
      {"full", 1.6, true, false, false, 0, false},
      {"unfinished", 1.6, false, true, false, 0, false},
      {"someone else's", 1.6, false, false, true, 0, false},
      {"in an own city being assimilated", 1.6, false, false, false, 1, false},
      {"its city is dead", 1.6, false, false, false, 2, true},
      {"its city is someone else's", 1.6, false, false, false, 3, true},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh two-player world, so owner 1 is there for the foreign farm and the
    // foreign city.
    World w(OPEN, 2);
    const std::uint32_t u = w.add_unit(0, "citizen", 1.5, 1.5);
    const std::uint32_t farm = w.add_building(c.foreign ? 1 : 0, "farm", 30, 0);
    auto& f = w.g.bm(farm);
    // One extra worker id is enough to make the farm full; the full-farm gathering test shows the
    // same one-place limit.
    if (c.full) f.workers.push_back(999);
    f.built = !c.unfinished;
    if (c.city != 0) {
      const std::uint32_t city = w.add_building(c.city == 3 ? 1 : 0, "city", 30, 10);
      // A nonzero assimilate value is what puts the city in the assimilating state these cases
      // test.
      w.g.bm(city).assimilate = 50;
      w.g.bm(city).alive = c.city != 2;
      w.g.bm(farm).city_id = city;
    }
    // The search starts from the given point (c.x, 1.5), not from the unit. From x 1.6 the centre
    // is 29.9 away and the farm is found. From x 1.5 it is exactly 30 away and it is not, so the
    // bound is strict.
    const auto found = behavior::find_workplace(w.g, u, "farm", c.x, 1.5);
    EXPECT_EQ(found.has_value(), c.found) << c.what;
    if (found) {
      EXPECT_EQ(*found, farm) << c.what;
    }
  }
  // Second part: with several candidates, the nearer farm at (4, 0) wins over the one at (10, 0).
  // The mine is never a candidate, because the search asks for "farm".
  World w(OPEN, 1);
  const std::uint32_t u = w.add_unit(0, "citizen", 1.5, 1.5);
  w.add_building(0, "farm", 10, 0);
  const std::uint32_t near = w.add_building(0, "farm", 4, 0);
  w.add_building(0, "mine", 0, 4);
  EXPECT_EQ(behavior::find_workplace(w.g, u, "farm", 1.5, 1.5), near);
}

TEST(WorkPlaces, AWorkerBesideItsSpotIsAtWorkAtOnce) {
  World w(OPEN, 1);
  // The unit stands 0.45 from the spot (0, 5). That is close enough to count as arrived with no
  // walking.
  const std::uint32_t u = w.add_unit(0, "citizen", 0.45, 5);
  const std::uint32_t oid = order(w, u, ok::Gather{.target = 77});
  // Arriving returns true, and the checks below show that no path was requested.
  EXPECT_TRUE(behavior::arrive_at_work(w.g, u, oid, 77, {.x = 0, .z = 5}));
  EXPECT_TRUE(w.g.u(u).at_work);
  EXPECT_FALSE(w.g.u(u).path_pending);
  EXPECT_TRUE(w.g.path_queue.empty());
}

TEST(WorkPlaces, AnUnreachableSpotIsGivenUpAfterFourReplans) {
  World w(OPEN, 1);
  const std::uint32_t farm = w.add_building(0, "farm", 30, 30);
  const std::uint32_t u = w.add_unit(0, "citizen", 2.5, 2.5);
  const std::uint32_t oid = order(w, u, ok::Gather{.target = farm});
  // The worker is tied to the farm from both sides, so the test can check that giving up undoes
  // both the farm's worker list and the unit's work_id.
  w.g.bm(farm).workers.push_back(u);
  w.g.um(u).work_id = farm;
  std::vector<double> requests;
  // The loop runs until the order's id changes, which marks the order as given up, or until 200
  // ticks have passed.
  for (int t = 0; t < 200 && w.g.u(u).order.oid == oid; ++t) {
    w.g.tick = t;
    w.g.events.clear();
    EXPECT_FALSE(behavior::arrive_at_work(w.g, u, oid, farm, {.x = 20.5, .z = 20.5}));
    // Each request is answered at once with an empty path, so every re-plan fails in the same way.
    if (answer_no_route(w, u)) requests.push_back(t);
  }
  // A request comes every 20 ticks: 0, 20, 40, 60 and 80.
  EXPECT_EQ(requests, (std::vector<double>{0, 20, 40, 60, 80})) << "one request and four re-plans";
  // The loop stops at tick 100. That is the tick the fifth re-plan would have fallen due, and the
  // order is dropped instead.
  EXPECT_EQ(w.g.tick, 100) << "the fifth re-plan falls due";
  EXPECT_EQ(notice_texts(w.g),
            std::vector<std::string>{"A worker could not reach its work site and gave up."});
  EXPECT_EQ(w.g.u(u).work_id, 0u);
  EXPECT_TRUE(w.g.b(farm).workers.empty());
  EXPECT_NE(order_as<ok::Idle>(w.g, u), nullptr);
}

TEST(WorkPlaces, OffshoreSitesNeedRafts) {
  // Two rows of '.' followed by five rows of '~'. The oil well at (4, 4) sits in the '~' rows.
  const std::vector<std::string_view> coast = {"..........", "..........", "~~~~~~~~~~", "~~~~~~~~~~",
                                               "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~"};
  World w(coast, 1);
  const std::uint32_t site = w.add_building(0, "oil_well", 4, 4);
  w.g.bm(site).built = false;
  // The rest of the test relies on the site being flagged offshore.
  ASSERT_TRUE(w.g.b(site).offshore);
  const std::uint32_t u = w.add_unit(0, "citizen", 4.5, 0.5);
  int heard = 0;
  // Ticks 0, 39 and 40: the order goes idle every time, but notices come only at 0 and 40. No
  // second notice is given within 40 ticks.
  for (const double t : {0.0, 39.0, 40.0}) {
    w.g.tick = t;
    w.g.events.clear();
    order(w, u, ok::Build{.target = site});
    behavior::put_out(w.g, u, site);
    EXPECT_NE(order_as<ok::Idle>(w.g, u), nullptr) << t;
    heard += static_cast<int>(notice_texts(w.g).size());
  }
  EXPECT_EQ(heard, 2) << "at most once per 40 ticks";

  // Once the player has the "rafts" tech, the same put_out call turns the build order into a raft
  // move.
  w.g.players[0].techs.insert("rafts");
  const std::uint32_t oid = order(w, u, ok::Build{.target = site});
  behavior::put_out(w.g, u, site);
  const auto* move = order_as<ok::Move>(w.g, u);
  ASSERT_NE(move, nullptr);
  EXPECT_TRUE(move->raft.value_or(false));
  EXPECT_FALSE(move->attack_move);
  // The move goes to exactly the spot build_spot picks for this unit at this site.
  const behavior::Spot spot = behavior::build_spot(w.g, site, u);
  EXPECT_EQ(move->x, spot.x);
  EXPECT_EQ(move->z, spot.z);
  // The build order with its original oid is queued behind the move, so it resumes once the raft
  // lands.
  ASSERT_EQ(w.g.u(u).queue.size(), 1u);
  EXPECT_EQ(w.g.u(u).queue[0].oid, oid) << "the build order waits to come back";
}

// ---------------------------------------------------------------- gathering

TEST(Gathering, AFarmWorkerEarnsEveryTick) {
  struct Case {
    const char* what;
    std::optional<core::sim::player::AiLevel> ai;
    bool refuser;
    double gather;  // the nation's food multiplier
    bool tactics;
    double approval;
    // Example: an easy computer gives 0.3 × 2.35 × 1 × 0.1 × 0.75 = 0.052875 per call.
    double factor;  // on 0.3 x 2.35 x gather x 0.1
  };
  using core::sim::player::AiLevel;
  const Case cases[] = {
      {"a human nation", std::nullopt, false, 1, false, 65, 1},
      {"its gather multiplier", std::nullopt, false, 1.2, false, 65, 1},
      {"an easy computer", AiLevel::easy, false, 1, false, 65, 0.75},
      {"an expert computer", AiLevel::expert, false, 1, false, 65, 1.15},
      {"a refuser works at half rate", std::nullopt, true, 1, false, 65, 0.5},
      {"unrest below 40 approval under tactics", std::nullopt, false, 1, true, 39, 0.85},
      {"no unrest without tactics", std::nullopt, false, 1, false, 39, 1},
  };
  for (const Case& c : cases) {
    core::sim::game::GameSettings settings;
    settings.tactics = c.tactics;
    World w(OPEN, 1, settings);
    auto& p = w.g.players[0];
    p.ai = c.ai;
    p.approval = c.approval;
    // Index 0 of gather and of gather_raw is the food slot the case comment names.
    p.mods.gather[0] = c.gather;
    const std::uint32_t farm = w.add_building(0, "farm", 5, 5);  // first spot at the centre (6.5, 6.5)
    // Placed on the farm's first spot, the unit arrives and earns on the same call.
    const std::uint32_t u = w.add_unit(0, "citizen", 6.5, 6.5);
    w.g.um(u).refuser = c.refuser;
    order(w, u, ok::Gather{.target = farm});
    behavior::do_gather(w.g, u);
    EXPECT_EQ(w.g.u(u).work_id, farm) << c.what;
    EXPECT_TRUE(w.g.u(u).at_work) << c.what;
    EXPECT_EQ(w.g.u(u).anim, 3) << c.what;
    // One call does three things: it takes the farm as the unit's work site, marks the unit at
    // work, and credits one tick of food.
    EXPECT_DOUBLE_EQ(w.g.players[0].gather_raw[0], 0.3 * 2.35 * c.gather * 0.1 * c.factor) << c.what;
    behavior::do_gather(w.g, u);
    // A second call doubles the tally. do_gather adds to gather_raw and never resets it.
    EXPECT_DOUBLE_EQ(w.g.players[0].gather_raw[0], 2 * 0.3 * 2.35 * c.gather * 0.1 * c.factor) << c.what;
  }
}

TEST(Gathering, AFullFarmSendsTheWorkerOnOrStopsIt) {
  for (const bool second_farm : {true, false}) {
    World w(OPEN, 1);
    const std::uint32_t farm = w.add_building(0, "farm", 5, 5);
    const std::uint32_t busy = w.add_unit(0, "citizen", 6.5, 6.5);
    order(w, busy, ok::Gather{.target = farm});
    // busy now holds the farm's only place, so the next worker finds it full.
    behavior::do_gather(w.g, busy);
    ASSERT_EQ(w.g.b(farm).workers, std::vector<std::uint32_t>{busy});
    // 0 stands for "no second farm" in the case without one.
    const std::uint32_t other = second_farm ? w.add_building(0, "farm", 15, 5) : 0;
    const std::uint32_t u = w.add_unit(0, "citizen", 3.5, 3.5);
    const std::uint32_t oid = order(w, u, ok::Gather{.target = farm});
    // When another farm has room, the full farm retargets the order and keeps its oid, with no
    // notice. When none has room, the unit goes idle and the player gets a notice.
    behavior::do_gather(w.g, u);
    if (second_farm) {
      ASSERT_NE(order_as<ok::Gather>(w.g, u), nullptr);
      EXPECT_EQ(order_as<ok::Gather>(w.g, u)->target, other);
      EXPECT_EQ(w.g.u(u).order.oid, oid) << "the same order, retargeted";
      EXPECT_TRUE(notice_texts(w.g).empty());
    } else {
      EXPECT_NE(order_as<ok::Idle>(w.g, u), nullptr);
      EXPECT_EQ(notice_texts(w.g), std::vector<std::string>{"Every Farm is fully staffed. Build another."});
    }
  }
}

TEST(Gathering, OneBoatPerFishingGround) {
  World w({"~~~~~~~~", "~~~~~~~~", "~~~~~~~~", "~~~~~~~~", "~~~~~~~~", "~~~~~~~~"}, 1);
  const std::uint32_t fish = w.add_node(3, 3);
  w.g.nm(fish).node_kind = data::map::terrain::NodeKind::fish;
  // The first boat starts closest to the fishing ground and takes its single place.
  const std::uint32_t first = w.add_unit(0, "fishing_boat", 3.5, 2.7);
  const std::uint32_t second = w.add_unit(0, "fishing_boat", 1.5, 1.5);
  const std::uint32_t citizen = w.add_unit(0, "citizen", 1.5, 1.5);
  for (const std::uint32_t u : {first, second, citizen}) {
    order(w, u, ok::Gather{.target = fish});
    behavior::do_gather(w.g, u);
  }
  // Only the first boat is listed as a worker. Both the second boat and the citizen are turned
  // away.
  EXPECT_EQ(w.g.n(fish).workers, std::vector<std::uint32_t>{first});
  EXPECT_NE(order_as<ok::Idle>(w.g, second), nullptr);
  EXPECT_NE(order_as<ok::Idle>(w.g, citizen), nullptr) << "only fishing boats fish";
  // Across the three calls only one notice appears.
  EXPECT_EQ(notice_texts(w.g), std::vector<std::string>{"These fish are fully worked."});
}

TEST(Gathering, AnUnfinishedBuildingIsBuiltFirst) {
  World w(OPEN, 1);
  const std::uint32_t farm = w.add_building(0, "farm", 5, 5);
  w.g.bm(farm).built = false;
  const std::uint32_t u = w.add_unit(0, "citizen", 2.5, 2.5);
  const std::uint32_t oid = order(w, u, ok::Gather{.target = farm});
  // A gather order on an unfinished farm pushes a new Build order in front, with its own oid. The
  // gather order waits in the queue with its original oid.
  behavior::do_gather(w.g, u);
  ASSERT_NE(order_as<ok::Build>(w.g, u), nullptr);
  EXPECT_NE(w.g.u(u).order.oid, oid);
  ASSERT_EQ(w.g.u(u).queue.size(), 1u);
  EXPECT_EQ(w.g.u(u).queue[0].oid, oid);
}

// ---------------------------------------------------------------- building

TEST(Building, AnUnreachableSiteIsGivenUpAfterTheNinthFailure) {
  World w(OPEN, 1);
  const std::uint32_t site = w.add_building(0, "barracks", 30, 30);
  w.g.bm(site).built = false;
  const std::uint32_t u = w.add_unit(0, "citizen", 2.5, 2.5);
  const std::uint32_t oid = order(w, u, ok::Build{.target = site});
  std::vector<double> requests;
  // The loop ends when the build order is replaced, or after 400 ticks.
  for (int t = 0; t < 400 && w.g.u(u).order.oid == oid; ++t) {
    w.g.tick = t;
    w.g.events.clear();
    behavior::do_build(w.g, u);
    if (answer_no_route(w, u)) requests.push_back(t);
  }
  // Nine requests come 20 ticks apart, from 0 to 160. The site is given up at tick 180, when the
  // next re-plan would fall due.
  EXPECT_EQ(requests, (std::vector<double>{0, 20, 40, 60, 80, 100, 120, 140, 160}));
  EXPECT_EQ(w.g.tick, 180);
  EXPECT_EQ(notice_texts(w.g),
            std::vector<std::string>{"A builder could not reach the construction site and gave up."});
}

TEST(Building, BuildersBuildRepairAndThenWork) {
  struct Case {
    const char* what;
    bool built;
    double hp;  // of 350
    bool refuser;
    bool queued;    // something else queued behind the build order
    // Effort is read from the site's builders field after one call.
    double effort;  // added this tick; -1: the builder starts gathering; -2: it stops
  };
  const Case cases[] = {
      {"a site under construction", false, 100, false, false, 1},
      {"a refuser builds at half effort", false, 100, true, false, 0.5},
      {"a damaged farm is repaired", true, 349.98, false, false, 1},
      {"a whole farm is worked", true, 349.995, false, false, -1},
      {"unless something else is queued", true, 350, false, true, -2},
  };
  for (const Case& c : cases) {
    World w(OPEN, 1);
    const std::uint32_t farm = w.add_building(0, "farm", 5, 5);
    auto& f = w.g.bm(farm);
    f.built = c.built;
    f.max_hp = 350;
    f.hp = c.hp;
    // The unit starts beside the farm, so do_build acts on the first call with no walking.
    const std::uint32_t u = w.add_unit(0, "citizen", 4.5, 6.5);
    w.g.um(u).refuser = c.refuser;
    order(w, u, ok::Build{.target = farm});
    if (c.queued) behavior::set_order(w.g, u, behavior_fixture::move_to(1, 1), true);
    behavior::do_build(w.g, u);
    if (c.effort >= 0) {
      EXPECT_DOUBLE_EQ(w.g.b(farm).builders, c.effort) << c.what;
      EXPECT_EQ(w.g.u(u).anim, 4) << c.what;
    } else if (c.effort == -1) {
      ASSERT_NE(order_as<ok::Gather>(w.g, u), nullptr) << c.what;
      EXPECT_EQ(order_as<ok::Gather>(w.g, u)->target, farm);
    } else {
      EXPECT_NE(order_as<ok::Move>(w.g, u), nullptr) << c.what;
    }
  }
}

TEST(Building, BuildersHelpOwnAndAlliedSitesOnly) {
  struct Case {
    const char* what;
    std::uint8_t relation;  // of the site's owner to the builder's
    bool helps;
  };
  const Case cases[] = {
      {"an ally's site", 2, true}, {"a neutral's site", 0, false}, {"an enemy's site", 1, false}};
  for (const Case& c : cases) {
    World w(OPEN, 2);
    w.set_relation(0, 1, c.relation);
    const std::uint32_t site = w.add_building(1, "barracks", 5, 5);
    w.g.bm(site).built = false;
    const std::uint32_t u = w.add_unit(0, "citizen", 4.5, 6);
    order(w, u, ok::Build{.target = site});
    behavior::do_build(w.g, u);
    // A site it may not help gets no effort, and the builder's Build order is dropped.
    EXPECT_EQ(w.g.b(site).builders > 0, c.helps) << c.what;
    EXPECT_EQ(order_as<ok::Build>(w.g, u) != nullptr, c.helps) << c.what;
  }
}

TEST(Building, RidersBuildAsTheLineTheyCarry) {
  World w(OPEN, 1);
  const std::uint32_t raft = w.add_unit(0, "raft", 2.5, 2.5);
  // A raft with nothing aboard resolves to its own definition.
  EXPECT_EQ(behavior::rider_def(w.g, w.g.u(raft)).id, "raft");
  // Once raft_of names a unit, the rider definition takes that unit's line, and with it the
  // ability to build.
  w.g.um(raft).raft_of = core::state::codec::intern("citizen");
  EXPECT_EQ(behavior::rider_def(w.g, w.g.u(raft)).line, "citizen");
  EXPECT_TRUE(behavior::rider_def(w.g, w.g.u(raft)).can_build.value_or(false));
}

}  // namespace

namespace {

TEST(Gathering, AWorkerWalksToItsFarmAndWorksThroughTheTick) {
  World w(OPEN, 1);
  behavior_fixture::give_vision(w.g);
  const std::uint32_t farm = w.add_building(0, "farm", 20, 20);
  const std::uint32_t u = w.add_unit(0, "citizen", 3.5, 3.5);
  w.g.um(u).hp = 50;
  order(w, u, ok::Gather{.target = farm});
  int ticks = 0;
  // Each step runs the whole game, path solving included. The loop gives the walk 400 ticks at
  // most.
  while (!w.g.u(u).at_work && ticks < 400) {
    w.g.step();
    ++ticks;
  }
  ASSERT_TRUE(w.g.u(u).at_work) << "it walks there on solved paths";
  // The worker ends up within 2.5 of the farm's centre (21.5, 21.5).
  EXPECT_NEAR(std::hypot(w.g.u(u).x - 21.5, w.g.u(u).z - 21.5), 0, 2.5);
  // The economy credits each tick's delivery (well under the commerce cap).
  const double credited = w.g.players[0].stats.gathered;
  for (int t = 0; t < 10; ++t) w.g.step();
  // Ten steps add 10 × 0.0705 = 0.705 to the gathered total.
  EXPECT_NEAR(w.g.players[0].stats.gathered - credited, 10 * 0.3 * 2.35 * 0.1, 1e-9);
  // The economy empties the tally into the stock; one update of the unit
  // shows what a tick of work adds to it.
  const double tally = w.g.players[0].gather_raw[0];
  // A single update_unit, with no economy pass after it, adds one tick of work (0.0705) to the
  // tally.
  behavior::update_unit(w.g, u);
  EXPECT_NEAR(w.g.players[0].gather_raw[0] - tally, 0.3 * 2.35 * 0.1, 1e-12);
}

}  // namespace

namespace {

TEST(Gathering, ResourceNodes) {
  using data::map::terrain::NodeKind;
  // The first entry of the rare-resource table supplies both the node's id and the expected wealth
  // rate.
  const auto& rare = data::data::nations::RARE_RESOURCE_LIST().at(0);
  struct Case {
    const char* what;
    NodeKind kind;
    const char* unit;
    std::optional<std::string> rare;
    bool mine_on_it;
    int outcome;    // 0 works, 1 the order ends, 2 retargeted to the mine
    double wealth;  // per tick
    double food;    // per tick
  };
  const Case cases[] = {
      {"a merchant at a rare node", NodeKind::rare, "merchant", rare.id, false, 0, rare.wealth_rate * 0.1, 0},
      {"a rare resource the table lacks", NodeKind::rare, "merchant", "nothing", false, 0, 0.3 * 0.1, 0},
      {"a citizen at a rare node", NodeKind::rare, "citizen", rare.id, false, 1, 0, 0},
      {"a metal node with a mine on it", NodeKind::metal, "citizen", std::nullopt, true, 2, 0, 0},
      {"a bare metal node", NodeKind::metal, "citizen", std::nullopt, false, 1, 0, 0},
      {"ruins", NodeKind::ruins, "citizen", std::nullopt, false, 1, 0, 0},
  };
  for (const Case& c : cases) {
    World w(OPEN, 1);
    const std::uint32_t node = w.add_node(10, 10, 2);
    auto& n = w.g.nm(node);
    n.node_kind = c.kind;
    n.rare = c.rare;
    std::uint32_t mine = 0;
    if (c.mine_on_it) {
      mine = w.add_building(0, "mine", 10, 10);
      w.g.nm(node).building_id = mine;
    }
    // Work spots must be made before spots_of is read, or there would be no spot 0 to stand the
    // unit on.
    behavior::ensure_work_spots(w.g, node);
    const behavior::Spot spot = behavior::spot_at(behavior::spots_of(w.g.ents, node), 0);
    // Standing on spot 0, the unit works on its first call if it is allowed to.
    const std::uint32_t u = w.add_unit(0, c.unit, spot.x, spot.z);
    const std::uint32_t oid = order(w, u, ok::Gather{.target = node});
    behavior::do_gather(w.g, u);
    const auto& p = w.g.players[0];
    // Index 4 is the wealth slot and index 0 the food slot, as the case fields name them.
    EXPECT_DOUBLE_EQ(p.gather_raw[4], c.wealth) << c.what;
    EXPECT_DOUBLE_EQ(p.gather_raw[0], c.food) << c.what;
    // Outcome 1 means the order was replaced. In outcome 2 the same order is kept but retargeted
    // to the mine.
    EXPECT_EQ(w.g.u(u).order.oid == oid, c.outcome != 1) << c.what;
    if (c.outcome == 0) {
      EXPECT_TRUE(w.g.u(u).at_work) << c.what;
      EXPECT_EQ(w.g.n(node).workers, std::vector<std::uint32_t>{u}) << c.what;
    }
    if (c.outcome == 2) {
      EXPECT_EQ(order_as<ok::Gather>(w.g, u)->target, mine) << c.what;
    }
  }
}

TEST(Gathering, WoodcuttersFellOnlyStandingForest) {
  // Thirteen rows that alternate 'F' and '.' by column, with 100 wood on every tile.
  World w(std::vector<std::string_view>(13, "F.F.F.F.F.F.F"), 1);
  w.g.forest_wood = std::vector<float>(13 * 13, 100);
  const std::uint32_t camp = w.add_building(0, "woodcutter", 5, 5);
  const std::uint32_t u = w.add_unit(0, "citizen", 0.5, 0.5);
  // The worker is tied to the camp before chop_spot, which picks its spot by that tie.
  w.g.bm(camp).workers.push_back(u);
  w.g.um(u).work_id = camp;
  const behavior::Spot spot = behavior::chop_spot(w.g, camp, u);
  w.g.um(u).x = spot.x;
  w.g.um(u).z = spot.z;
  order(w, u, ok::Gather{.target = camp});
  behavior::do_gather(w.g, u);
  EXPECT_TRUE(w.g.u(u).at_work);
  // One tick of felling adds 0.4 × 0.1 = 0.04 to the timber slot, index 1.
  EXPECT_DOUBLE_EQ(w.g.players[0].gather_raw[1], 0.4 * 0.1);

  // The tree is gone: standing there earns nothing.
  const auto tree = static_cast<std::size_t>(spot.fz) * 13 + static_cast<std::size_t>(spot.fx);
  w.g.map.tiles[tree] = data::map::terrain::TILE_GRASS;
  behavior::do_gather(w.g, u);
  EXPECT_DOUBLE_EQ(w.g.players[0].gather_raw[1], 0.4 * 0.1);

  // A worker pushed off its spot walks back to it.
  w.g.map.tiles[tree] = data::map::terrain::TILE_FOREST;
  // Moving the worker one tile off its spot ends at_work and requests a path back, with nothing
  // earned on that call.
  w.g.um(u).x += 1;
  behavior::do_gather(w.g, u);
  EXPECT_FALSE(w.g.u(u).at_work);
  EXPECT_TRUE(w.g.u(u).path_pending);
  EXPECT_DOUBLE_EQ(w.g.players[0].gather_raw[1], 0.4 * 0.1);
}

}  // namespace

}  // namespace behavior_work_test
