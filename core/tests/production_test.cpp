// Production: queue heads trained into units, what holds them back, where
// new units appear and the first work they are given.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/systems.hpp"
#include "core/tests/match_fixture.hpp"

namespace production_test {

namespace {

namespace game = core::sim::game;
namespace systems = core::sim::systems;
namespace entities = core::sim::entities;
namespace ok = entities::order_kind;
namespace ev = core::sim::commands::ev;
using entities::queue_item::Unit;
using match_fixture::events_of;

// Land with open water on the east side (x 16 and beyond).
// clang-format off
const std::vector<std::string_view> COAST = {
    "................~~~~",
    "................~~~~",
    "................~~~~",
    "................~~~~",
    "................~~~~",
    "................~~~~",
    "................~~~~",
    "................~~~~",
    "................~~~~",
    "................~~~~",
    "................~~~~",
    "................~~~~",
};
// clang-format on

struct Works : match_fixture::Nations {
  // Each case builds its own Works on the COAST map.
  Works() : Nations(COAST) {}

  // Puts a unit item on the building's queue when `producer` is a building, and otherwise on that
  // unit's own production list; `progress` lets a case start the item part way through.
  void queue(std::uint32_t producer, std::string_view line, std::string_view unit, double progress = 0) {
    Unit item{.line = std::string(line), .unit = core::state::codec::intern(unit), .progress = progress};
    if (auto* b = g.ents.find_building(producer)) {
      b->queue.emplace_back(item);
    } else {
      g.um(producer).prod.emplace_back(item);
    }
  }
  // std::get throws if the head item is not a unit item, and front() needs a queue that is not
  // empty.
  double head_progress(std::uint32_t b) const { return std::get<Unit>(g.b(b).queue.front()).progress; }
  // The texts of the Notice events so far, in the order events_of returns them.
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& n : events_of<ev::Notice>(g)) out.push_back(n.text);
    return out;
  }
};

TEST(Produce, TrainingTimeAndBoost) {
  struct Case {
    const char* what;
    double boost;
    double boost_until;
    int ticks;
  };
  // A citizen takes 10 s: 0.01 a tick.
  const std::vector<Case> cases = {
      {"no boost", 1, 0, 100},
      {"a boost of 2 while it lasts", 2, 1000, 50},
      {"a boost that has ended", 2, 0, 100},
  };
  for (const Case& c : cases) {
    Works k;
    const std::uint32_t b = k.w.add_building(0, "city", 2, 2);
    k.g.bm(b).boost_train = c.boost;
    // A boost_until of 0 counts as already past, so the third case trains at the normal rate.
    k.g.bm(b).boost_until = c.boost_until;
    k.queue(b, "citizen", "citizen");
    int ticks = 0;
    // Counts ticks until the queue empties, with a cap of 1000 so that a stalled queue still ends
    // the loop. At 0.01 a tick a citizen needs 100 calls, and a boost of 2 halves that to 50.
    while (!k.g.b(b).queue.empty() && ticks < 1000) {
      systems::produce(k.g, b);
      k.g.tick += 1;
      ++ticks;
    }
    EXPECT_EQ(ticks, c.ticks) << c.what;
    const auto trained = events_of<ev::Trained>(k.g);
    ASSERT_EQ(trained.size(), 1u) << c.what;
    EXPECT_EQ(trained[0].type, "citizen");
    // A unit that is trained rather than gifted also counts in the player's stats.
    EXPECT_EQ(k.p().stats.trained, 1);
  }
}

TEST(Produce, ThePopulationLimitHoldsEveryQueueWithOneNoticePer300Ticks) {
  Works k;
  // With the population at its cap, no queue may finish a unit.
  k.p().pop = k.p().pop_cap();
  const std::uint32_t a = k.w.add_building(0, "city", 2, 2);
  const std::uint32_t b = k.w.add_building(0, "barracks", 8, 2);
  k.queue(a, "citizen", "citizen", 0.3);
  k.queue(b, "spear", "hoplite", 0.6);
  // Ticks 0 to 300 make 301 calls per building. Two notices in total mean one at the first held
  // tick and one 300 ticks later, shared across both buildings rather than one per queue.
  for (int t = 0; t <= 300; ++t) {
    systems::produce(k.g, a);
    systems::produce(k.g, b);
    k.g.tick += 1;
  }
  const std::string text =
      "Population limit reached. Research Military technologies at a Library to raise it.";
  EXPECT_EQ(k.notices(), (std::vector{text, text}));
  // Held queues keep their progress instead of advancing.
  EXPECT_EQ(k.head_progress(a), 0.3);
  EXPECT_EQ(k.head_progress(b), 0.6);
}

TEST(Produce, HeldBackWithTheirReason) {
  struct Case {
    const char* what;
    std::string_view building;
    std::string_view line, unit;
    int seated;
    std::string text;
  };
  // A fighter's line at a barracks and a university that already seats 7 scholars both stop
  // production, each with a notice that names the cause.
  const std::vector<Case> cases = {
      {"an aircraft at a barracks", "barracks", "fighter", core::defs::unit_line("fighter").variants.front(),
       0, "Hangar full: an airport holds 7 aircraft. Build another airport or send some to a carrier."},
      {"a full university", "university", "scholar", "scholar", 7,
       "University full: it seats 7 scholars. Build another University."},
  };
  for (const Case& c : cases) {
    Works k;
    const std::uint32_t b = k.w.add_building(0, c.building, 2, 2);
    // Ids from 900 up only fill the seats to reach the count.
    for (int i = 0; i < c.seated; ++i) k.g.bm(b).workers.push_back(900 + i);
    k.queue(b, c.line, c.unit, 0.5);
    systems::produce(k.g, b);
    EXPECT_EQ(k.notices(), std::vector{c.text}) << c.what;
    // As with the population limit, the held item's progress stays at 0.5.
    EXPECT_EQ(k.head_progress(b), 0.5) << c.what;
  }
}

TEST(Produce, ASupersededLineYieldsTheSuccessorsCurrentVariant) {
  Works k;
  k.p().age = 5;
  const std::uint32_t b = k.w.add_building(0, "barracks", 2, 2);
  // Progress 0.999 lets a single produce call finish the item.
  k.queue(b, "spear", "hoplite", 0.999);
  systems::produce(k.g, b);
  const auto trained = events_of<ev::Trained>(k.g);
  ASSERT_EQ(trained.size(), 1u);
  // At age 5 the spear line has a successor, and the unit trained is the player's current variant
  // of it, not the queued hoplite; the event and the new unit both carry that type.
  const std::string_view want = k.p().variant_for(core::defs::line_successor("spear", 5));
  EXPECT_NE(want, "hoplite");
  EXPECT_EQ(trained[0].type, want);
  EXPECT_EQ(k.g.u(trained[0].id).typ, want);
  EXPECT_TRUE(k.g.b(b).queue.empty());
}

TEST(SpawnFromBuilding, ExitsOnTheRallySide) {
  struct Case {
    const char* what;
    double rx, rz;  // rally point relative to the centre
    bool rally_set;
    double dx, dz;  // exit relative to the centre, in units of size / 2 + 0.7
  };
  // With no rally point set and the stored point almost at the centre, the exit is on the +z side;
  // a rally point set east or north moves the exit to that side.
  const std::vector<Case> cases = {
      {"a rally point at the centre: +z", 0.005, 0, false, 0, 1},
      {"east", 6, 0, true, 1, 0},
      {"north", 0, -6, true, 0, -1},
  };
  for (const Case& c : cases) {
    Works k;
    const std::uint32_t b = k.w.add_building(0, "barracks", 5, 5);
    auto& bl = k.g.bm(b);
    bl.rally_x = bl.x + c.rx;
    bl.rally_z = bl.z + c.rz;
    bl.rally_set = c.rally_set;
    // The spawn point lies this far from the centre along one axis.
    const double reach = bl.size / 2 + 0.7;
    const std::uint32_t id = systems::spawn_from_building(k.g, b, "hoplite", false);
    const auto& u = k.g.u(id);
    EXPECT_DOUBLE_EQ(u.x, bl.x + c.dx * reach) << c.what;
    EXPECT_DOUBLE_EQ(u.z, bl.z + c.dz * reach) << c.what;
    const auto* move = std::get_if<ok::Move>(&u.order.kind);
    // Only a set rally point gives the new unit a Move order, and it is aimed at the rally point
    // itself.
    EXPECT_EQ(move != nullptr, c.rally_set) << c.what;
    if (move) {
      EXPECT_EQ(move->x, bl.rally_x);
      EXPECT_EQ(move->z, bl.rally_z);
    }
  }
}

TEST(SpawnFromBuilding, AShipTakesTheNearestSeaTileAndAGiftIsNotCounted) {
  Works k;
  const std::uint32_t dock = k.w.add_building(0, "dock", 12, 4);
  auto& bl = k.g.bm(dock);
  bl.rally_x = bl.x + 10;
  bl.rally_z = bl.z;
  // The last argument true marks a gift: the Trained event is still raised, but the player's
  // trained count stays 0.
  const std::uint32_t id = systems::spawn_from_building(k.g, dock, "fishing_boat", true);
  // Water starts at column 16, so the nearest sea tile centre for a dock at x 12 is 16.5, on the
  // dock's own row.
  EXPECT_EQ(k.g.u(id).x, 16.5);
  EXPECT_EQ(k.g.u(id).z, std::floor(bl.z) + 0.5);
  EXPECT_EQ(k.p().stats.trained, 0);
  EXPECT_EQ(events_of<ev::Trained>(k.g).size(), 1u);
}

TEST(SpawnFromBuilding, ANewScholarIsSeated) {
  Works k;
  const std::uint32_t uni = k.w.add_building(0, "university", 2, 2);
  k.g.bm(uni).rally_set = true;
  // A scholar made at a university is seated there at once, listed among its workers and given a
  // Gather order, even though a rally point is set.
  const std::uint32_t id = systems::spawn_from_building(k.g, uni, "scholar", false);
  EXPECT_EQ(k.g.u(id).inside, uni);
  EXPECT_EQ(k.g.b(uni).workers, std::vector{id});
  EXPECT_TRUE(std::holds_alternative<ok::Gather>(k.g.u(id).order.kind));
}

TEST(AutoTask, AScholarGoesToTheNearestUniversityWithRoomItsOwnPreferred) {
  struct Case {
    const char* what;
    double own_x;  // the training university's footprint; the other stands at 2
    bool own_full;
    bool own_chosen;
  };
  const std::vector<Case> cases = {
      {"its own, 8 farther", 10, false, true},
      {"its own, full", 10, true, false},
  };
  for (const Case& c : cases) {
    Works k;
    // Seen from the scholar at (3.5, 5.5), `full` at (2, 2) is nearest but has 7 workers, `other`
    // at (2, 8) comes next, and `own` at (10, 8) is 8 farther. The third argument of auto_task
    // names the training university, which wins while it has room.
    const std::uint32_t other = k.w.add_building(0, "university", 2, 8);
    const std::uint32_t own = k.w.add_building(0, "university", c.own_x, 8);
    const std::uint32_t full = k.w.add_building(0, "university", 2, 2);
    for (int i = 0; i < 7; ++i) k.g.bm(full).workers.push_back(900 + i);
    // Copying the 7 worker ids fills the training university too, so the choice falls to `other`.
    if (c.own_full) k.g.bm(own).workers = k.g.b(full).workers;
    const std::uint32_t scholar = k.w.add_unit(0, "scholar", 3.5, 5.5);
    EXPECT_TRUE(systems::auto_task(k.g, scholar, own)) << c.what;
    const auto& gather = std::get<ok::Gather>(k.g.u(scholar).order.kind);
    EXPECT_EQ(gather.target, c.own_chosen ? own : other) << c.what;
  }
}

TEST(AutoTask, MerchantsAndFishingBoatsFindFreeNodes) {
  Works k;
  // `metal` keeps its default kind and is passed over although it is nearest; `worked` is rare but
  // already has a worker; `rare` at (8, 8) beats `far_rare` at (12, 10) by distance. The boat in
  // the water takes the fish node.
  const std::uint32_t metal = k.w.add_node(3, 3);
  const std::uint32_t worked = k.w.add_node(4, 4);
  const std::uint32_t rare = k.w.add_node(8, 8);
  const std::uint32_t far_rare = k.w.add_node(12, 10);
  const std::uint32_t fish = k.w.add_node(18, 2);
  k.g.nm(worked).node_kind = data::map::terrain::NodeKind::rare;
  k.g.nm(worked).workers.push_back(99);
  k.g.nm(rare).node_kind = data::map::terrain::NodeKind::rare;
  k.g.nm(far_rare).node_kind = data::map::terrain::NodeKind::rare;
  k.g.nm(fish).node_kind = data::map::terrain::NodeKind::fish;
  const std::uint32_t merchant = k.w.add_unit(0, "merchant", 3.5, 5.5);
  const std::uint32_t boat = k.w.add_unit(0, "fishing_boat", 17.5, 8.5);
  const std::uint32_t citizen = k.w.add_unit(0, "citizen", 3.5, 6.5);
  ASSERT_TRUE(systems::auto_task(k.g, merchant, 0));
  EXPECT_EQ(std::get<ok::Gather>(k.g.u(merchant).order.kind).target, rare);
  ASSERT_TRUE(systems::auto_task(k.g, boat, 0));
  EXPECT_EQ(std::get<ok::Gather>(k.g.u(boat).order.kind).target, fish);
  // auto_task returns false for the citizen in this setup, with no training building given.
  EXPECT_FALSE(systems::auto_task(k.g, citizen, 0));
  (void)metal;
}

TEST(ProduceFromUnit, ATechItemIsDroppedAndAUnitWithoutHangarIsFull) {
  Works k;
  const std::uint32_t u = k.w.add_unit(0, "hoplite", 3.5, 3.5);
  // A tech item ahead of the fighter shows how a unit's production list treats techs.
  k.g.um(u).prod.emplace_back(entities::queue_item::Tech{.tech = core::state::codec::intern("military_1")});
  k.queue(u, "fighter", core::defs::unit_line("fighter").variants.front(), 0.5);
  systems::produce_from_unit(k.g, u);
  // The first call removes only the tech item and raises no notice; the fighter is handled on the
  // next call.
  ASSERT_EQ(k.g.u(u).prod.size(), 1u);
  EXPECT_TRUE(k.notices().empty());
  systems::produce_from_unit(k.g, u);
  // A unit with no hangar counts as full, the text gives the carrier's capacity, and the fighter
  // keeps its 0.5 progress.
  EXPECT_EQ(k.notices(), std::vector<std::string>{"Hangar full: a carrier holds 7 aircraft."});
  EXPECT_EQ(std::get<Unit>(k.g.u(u).prod.front()).progress, 0.5);
}

}  // namespace

}  // namespace production_test
