// Buildings per tick: construction, assimilation, a fallen city's capture
// meter, the choice of targets of a volley, its shots, the re-scan delay
// and a wonder's free units.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/systems.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"

namespace systems_building_test {

namespace {

namespace game = core::sim::game;
namespace systems = core::sim::systems;
namespace entities = core::sim::entities;
namespace ev = core::sim::commands::ev;
namespace types = data::data::types;

// The relation value passed to set_relation to put two players at war.
constexpr std::uint8_t WAR = 1;

// Kept in statics so the string views handed to the fixture point at strings that live for the
// whole run: 32 rows of 64 open tiles.
const std::vector<std::string_view>& open_land() {
  static const std::vector<std::string> rows(32, std::string(64, '.'));
  static const std::vector<std::string_view> views(rows.begin(), rows.end());
  return views;
}

using match_fixture::events_of;

struct Town {
  // Declared before g, which binds to w.g, so the world exists when the reference is taken.
  game_fixture::World w{open_land(), 2};
  game::Game& g = w.g;

  Town() { w.set_relation(0, 1, WAR); }

  // Rebuilds the unit hash from scratch with units that are alive and not inside anything. Tests
  // call it after adding units so that the scans in building_attack and update_city find them.
  void rehash() {
    g.unit_hash.clear();
    for (const std::uint32_t id : g.units) {
      const entities::Unit& u = g.u(id);
      if (u.alive && u.inside == 0) g.unit_hash.insert(id, u.x, u.z);
    }
  }
  // Target ids of the queued hits, in the order they were queued, which is the volley order the
  // tests compare.
  std::vector<std::uint32_t> hit_targets() const {
    std::vector<std::uint32_t> out;
    for (const auto& h : g.hits) out.push_back(h.target);
    return out;
  }
};

TEST(BuildingTick, BuildersAdvanceConstructionOnlyOnTheTicksTheyWork) {
  Town t;
  // A local copy with build_time 10. The building points at it, so it must outlive every update
  // call below.
  types::BuildingDef def = core::defs::building_def("barracks");
  def.build_time = 10;
  const std::uint32_t id = t.w.add_building(0, "barracks", 4, 4);
  entities::Building& b = t.g.bm(id);
  b.def = &def;
  b.built = false;
  b.progress = 0;
  b.hp = 10;
  b.max_hp = 100;
  // Two builders worked this tick, and update_building consumes the count.
  b.builders = 2;

  systems::update_building(t.g, id);
  // 2^0.75 / 10 × 0.1 of the work, and 90% of the maximum in proportion.
  EXPECT_NEAR(b.progress, 0.016818, 1e-6);
  // With progress at 0.016818, hp rises by 0.9 × 100 × 0.016818 ≈ 1.514, to about 11.514.
  EXPECT_NEAR(b.hp, 10 + 0.9 * 100 * 0.016818, 1e-4);
  // The count is reset to zero, so without new builders the next tick adds nothing.
  EXPECT_EQ(b.builders, 0);

  const double progress = b.progress, hp = b.hp;
  // A later tick with no builders: progress and hp must stay exactly as they were.
  t.g.tick += 1;
  systems::update_building(t.g, id);
  EXPECT_EQ(b.progress, progress);
  EXPECT_EQ(b.hp, hp);
  EXPECT_FALSE(b.built);
}

TEST(BuildingTick, AssimilationEndsWithOneNoticeAndProductionResumesThatTick) {
  Town t;
  const std::uint32_t city = t.w.add_building(0, "city", 4, 4);
  entities::Building& c = t.g.bm(city);
  c.name = "Thebes";
  // One tick of assimilation is left, so the tick-1 update finishes it.
  c.assimilate = 1;
  c.queue.emplace_back(entities::queue_item::Unit{
      .line = "citizen", .unit = core::state::codec::intern("citizen"), .progress = 0, .paid = {}});
  t.g.tick = 1;

  systems::update_building(t.g, city);
  const auto notices = events_of<ev::Notice>(t.g);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, "Thebes has been assimilated: its people now work for you.");
  EXPECT_EQ(notices[0].player, 0);
  // The queued citizen advanced in the same update that ended assimilation.
  EXPECT_GT(std::get<entities::queue_item::Unit>(c.queue.front()).progress, 0);

  // Cleared so the second update is checked on its own; once assimilation is over, no further
  // notice follows.
  t.g.events.clear();
  t.g.tick = 2;
  systems::update_building(t.g, city);
  EXPECT_TRUE(events_of<ev::Notice>(t.g).empty());
}

TEST(BuildingTick, FallenCityCaptureMeter) {
  // A city of slot 0 at tiles 4..7 (centre 6, 6), fallen.
  struct Case {
    const char* what;
    bool defender;  // an armed unit of the owner 7 tiles from the centre
    bool captor;    // a spearman of slot 1 two tiles from the footprint
    double start;   // meter at the start
    int checks;     // even-tick checks run
    std::int32_t owner;
    double meter;
    double hp_share;  // of the maximum
  };
  // Each uncontested check adds 0.2: 14 checks reach 2.8, and the 15th takes the city, clears the
  // meter and sets hp to 30% of the maximum. An armed defender takes 0.2 back, from 1 to 0.8. A
  // fallen city with no one near heals 1% of 1000, which is 10 hp, per check.
  const std::vector<Case> cases = {
      {"14 uncontested checks are not enough", false, true, 0, 14, 0, 2.8, 0},
      {"the 15th takes the city, which starts at 30%", false, true, 0, 15, 1, 0, 0.3},
      {"an armed defender drains the meter", true, true, 1, 1, 0, 0.8, 0},
      {"left alone it heals 1% at a check", false, false, 0, 1, 0, 0, 0.01},
  };
  for (const Case& k : cases) {
    Town t;
    const std::uint32_t city = t.w.add_building(0, "city", 4, 4);
    t.g.bm(city).max_hp = 1000;
    t.g.bm(city).hp = 0;
    t.g.bm(city).capture_progress = k.start;
    // Puts the last attack far in the past, well before any tick the checks use.
    t.g.bm(city).last_attacked_tick = -1000;
    // Tile 10 is two tiles past the city's last tile, 7.
    if (k.captor) t.w.add_unit(1, "hoplite", 10, 6);
    if (k.defender) t.w.add_unit(0, "hoplite", 6, 13);
    // The hash must hold the captor and the defender before the checks scan it.
    t.rehash();
    for (int i = 0; i < k.checks; ++i) {
      t.g.tick = 2 * (i + 1) + 100;  // even, and never a resizing tick of this id
      systems::update_city(t.g, city);
    }
    const entities::Building& c = t.g.b(city);
    EXPECT_EQ(c.owner, k.owner) << k.what;
    EXPECT_NEAR(c.capture_progress, k.meter, 1e-9) << k.what;
    EXPECT_NEAR(c.hp / c.max_hp, k.hp_share, 1e-9) << k.what;
  }
}

TEST(BuildingTick, VolleyTakesTheNearestTargetsLowerIdFirstOnTies) {
  struct Case {
    const char* what;
    const char* building;
    std::uint64_t tier;
    std::vector<std::pair<double, double>> units;  // offsets from the centre, created in order
    std::vector<std::size_t> expected;             // indices into `units`, in volley order
  };
  // Footprints: a city is 4 wide (edge 2 from the centre), a tower 2.
  const std::vector<Case> cases = {
      {"a Major City hits three of four, the farthest left out",
       "city",
       2,
       {{-9, 0}, {0, -7}, {7, 0}, {0, 5}},
       {3, 1, 2}},
      {"a Small City hits one", "city", 0, {{7, 0}, {0, 5}}, {1}},
      {"a tower takes the nearest", "tower", 0, {{0, 6}, {4, 0}}, {1}},
  };
  for (const Case& k : cases) {
    Town t;
    // Units are placed by offset from the building's centre. In the Major City case the centre
    // distances are 9, 7, 7 and 5, so the 5 goes first, then the tie at 7 with the lower id first,
    // and the 9 is left out.
    const std::uint32_t b = t.w.add_building(0, k.building, 12, 12);
    t.g.bm(b).tier = k.tier;
    const double cx = t.g.b(b).x, cz = t.g.b(b).z;
    std::vector<std::uint32_t> ids;
    for (const auto& [dx, dz] : k.units) ids.push_back(t.w.add_unit(1, "hoplite", cx + dx, cz + dz));
    t.rehash();
    // One call fires one volley, and each hit records its target.
    systems::building_attack(t.g, b);
    std::vector<std::uint32_t> expected;
    for (const std::size_t i : k.expected) expected.push_back(ids[i]);
    EXPECT_EQ(t.hit_targets(), expected) << k.what;
  }
}

TEST(BuildingTick, AntiAirTakesOnlyFlyingAircraftAndOthersNoAircraft) {
  struct Case {
    const char* what;
    const char* building;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"anti-air", "aa_nest", "flying"},
      {"a tower", "tower", "ground"},
  };
  for (const Case& k : cases) {
    Town t;
    const std::uint32_t b = t.w.add_building(0, k.building, 12, 12);
    const double cx = t.g.b(b).x, cz = t.g.b(b).z;
    // Three biplanes 2 from the centre, one in its default air state, one parked and one landing,
    // plus a hoplite farther out at 4, 1.
    const std::uint32_t flying = t.w.add_unit(1, "biplane", cx + 2, cz);
    const std::uint32_t parked = t.w.add_unit(1, "biplane", cx, cz + 2);
    t.g.um(parked).air_state = entities::AirState::parked;
    const std::uint32_t landing = t.w.add_unit(1, "biplane", cx - 2, cz);
    t.g.um(landing).air_state = entities::AirState::landing;
    const std::uint32_t ground = t.w.add_unit(1, "hoplite", cx + 4, cz + 1);
    t.rehash();
    systems::building_attack(t.g, b);
    // The anti-air nest must pick the one flying biplane and skip the parked and landing ones. The
    // tower must pass over all three nearer aircraft to reach the hoplite.
    const std::uint32_t want = std::string(k.expected) == "flying" ? flying : ground;
    EXPECT_EQ(t.hit_targets(), std::vector<std::uint32_t>{want}) << k.what;
  }
}

TEST(BuildingTick, ShotsFlyArrowsBeforeTheFourthAgeAndBulletsFromIt) {
  struct Case {
    double age;
    double distance;  // centre to centre
    double kind;      // arrow 0, bullet 2
    double flight;
  };
  const std::vector<Case> cases = {
      {3, 45, 0, 32},  // 45 / 14 × 10, rounded
      {4, 45, 2, 10},
      {4, 0, 2, 1},
  };
  for (const Case& k : cases) {
    Town t;
    types::BuildingDef def = core::defs::building_def("tower");
    // Range is raised to 50 on a local copy, so a target 45 away is in reach.
    def.attack->range = 50;
    const std::uint32_t b = t.w.add_building(0, "tower", 8, 8);
    t.g.bm(b).def = &def;
    // By the cases' kind values, age 3 fires arrows and age 4 fires bullets.
    t.g.players[0].age = k.age;
    t.g.tick = 40;
    const std::uint32_t u = t.w.add_unit(1, "hoplite", t.g.b(b).x + k.distance, t.g.b(b).z);
    t.rehash();
    systems::building_attack(t.g, b);
    const auto shots = events_of<ev::Shot>(t.g);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].to, u);
    EXPECT_EQ(shots[0].kind, k.kind);
    EXPECT_EQ(shots[0].dur, k.flight);
    ASSERT_EQ(t.g.hits.size(), 1u);
    // A hit lands at the firing tick plus the flight time: 40 + 32, 40 + 10 or 40 + 1.
    EXPECT_EQ(t.g.hits[0].tick, 40 + k.flight);
    // After the shot the cooldown is 1.8, the same for every age and distance.
    EXPECT_EQ(t.g.b(b).cooldown, 1.8);
  }
}

TEST(BuildingTick, FiringRhythmCountsDownByTenthsOfASecond) {
  struct Case {
    const char* what;
    bool target_at_first;
    double rate;
    int next;  // the call, after the first, that fires next
  };
  // 0.5 − 5 × 0.1 leaves a sliver above zero, so the countdown takes one
  // tick more than the rate suggests.
  const std::vector<Case> cases = {
      {"an empty scan looks again on the 7th tick", false, 1.8, 7},
      {"a 1 s rate fires again on the 12th tick", true, 1, 12},
  };
  for (const Case& k : cases) {
    Town t;
    types::BuildingDef def = core::defs::building_def("tower");
    def.attack->rate = k.rate;
    const std::uint32_t b = t.w.add_building(0, "tower", 8, 8);
    t.g.bm(b).def = &def;
    // With a target present, the first call fires and starts the rate countdown; without one, it
    // only starts the re-scan delay.
    if (k.target_at_first) t.w.add_unit(1, "hoplite", t.g.b(b).x + 3, t.g.b(b).z);
    t.rehash();
    systems::building_attack(t.g, b);
    // The target arrives only after the empty first scan, so the delay decides when it is found.
    if (!k.target_at_first) t.w.add_unit(1, "hoplite", t.g.b(b).x + 3, t.g.b(b).z);
    t.rehash();
    const std::size_t before = t.g.hits.size();
    int call = 0;
    // Counts further calls until a new hit appears; the cap of 100 ends the loop if none ever
    // does.
    while (t.g.hits.size() == before && call < 100) {
      ++call;
      systems::building_attack(t.g, b);
    }
    EXPECT_EQ(call, k.next) << k.what;
  }
}

TEST(BuildingTick, WonderSpawnsAFreeUnitEachIntervalUnlessThePopulationIsFull) {
  for (const bool full : {false, true}) {
    Town t;
    types::BuildingDef def = core::defs::building_def("terracotta_army");
    // The counts below show what 60 means here: the first free unit appears on tick 600 and not on
    // tick 599.
    def.wonder->spawn_interval = 60;
    const std::uint32_t b = t.w.add_building(0, "terracotta_army", 8, 8);
    t.g.bm(b).def = &def;
    core::sim::player::Player& p = t.g.players[0];
    // A full population must block the spawn.
    if (full) p.pop = p.pop_cap();
    std::vector<std::size_t> counts;
    for (int i = 1; i <= 600; ++i) {
      t.g.tick = i;
      systems::update_building(t.g, b);
      // Unit counts are recorded on ticks 599 and 600 only.
      if (i >= 599) counts.push_back(t.g.units.size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, full ? 0u : 1u})) << full;
    // The timer restarts either way, whether or not the population is full.
    EXPECT_EQ(t.g.b(b).spawn_timer, 0) << full;
    if (!full) {
      // The free unit is a hoplite and is not counted in the trained statistic.
      EXPECT_EQ(t.g.u(t.g.units[0]).typ, "hoplite");
      EXPECT_EQ(p.stats.trained, 0);
    }
  }
}

}  // namespace

}  // namespace systems_building_test
