// Snapshots applied to the client world: the decoding of unit and building
// records, the version counters, remembered buildings, the tile layers
// (with server input that would overflow or run off the map), the own state
// merge; and the queries over the mirror: vision, relations, names, offers,
// pacts and the selection filters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/sim/player.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"

namespace client_world_apply_test {
namespace {

namespace cw = core::net::client_world;
namespace protocol = core::net::protocol;
namespace fx = client_world_fixture;
namespace units_tbl = data::data::units;
using core::sim::game::RevealMode;

// 24 rows of 32 characters, so 768 tiles; the building bound below, 2 × 768, depends on this size.
const std::vector<std::string_view> FIELD(24, "................................");  // 32 x 24

// Turns a unit id into the numeric type a record carries; the index is looked up with a
// std::string built from the view.
std::int32_t unit_type(std::string_view id) {
  return static_cast<std::int32_t>(units_tbl::UNIT_INDEX().at(std::string(id)));
}
// The building index is looked up with the view directly, unlike the unit index above.
std::int32_t building_type(std::string_view id) {
  return static_cast<std::int32_t>(data::data::buildings::BUILDING_INDEX().at(id));
}

// Positions go into the record in 1/64 of a tile, cut toward zero by the cast: 3.5 becomes 224.
// Health is 10 of 10, and facing and extras keep their defaults.
protocol::UnitRec unit_rec(std::uint32_t id, std::string_view type, std::int32_t owner, double x, double z) {
  return protocol::UnitRec{.id = id,
                           .type = unit_type(type),
                           .owner = owner,
                           .x = static_cast<std::int32_t>(x * 64),
                           .z = static_cast<std::int32_t>(z * 64),
                           .hp = 10,
                           .max_hp = 10};
}

// Buildings are placed by tile, with 100 of 100 health and the flags passed through unchanged.
protocol::BuildingRec building_rec(std::uint32_t id, std::string_view type, std::int32_t owner,
                                   std::int32_t tx, std::int32_t tz, std::int32_t flags) {
  return protocol::BuildingRec{.id = id,
                               .type = building_type(type),
                               .owner = owner,
                               .tx = tx,
                               .tz = tz,
                               .hp = 100,
                               .max_hp = 100,
                               .flags = flags};
}

// Only the tick is set, so every optional layer is absent and an apply of it changes only what the
// tick drives.
protocol::Snapshot snap(double tick) {
  protocol::Snapshot s;
  s.tick = tick;
  return s;
}

// The same Death event frees buildings in the bound test and removes units in the event test.
protocol::ClientEvent death(std::uint32_t id) {
  return protocol::ClientEvent{core::sim::commands::GameEvent{core::sim::commands::ev::Death{.id = id}}};
}

// Three players: the viewer 0, its teammate 1 and an enemy 2.
cw::ClientWorld teams_world() {
  auto init = fx::start(FIELD, 3, 0);
  // Sharing team 0 with the viewer is what makes player 1 count as an ally in the relation and
  // vision tests.
  init.players[1].team = 0;
  return fx::world(init);
}

// ---------------------------------------------------------------- units

TEST(ClientWorldApplyUnits, DecodeJumpsAndUnknownTypes) {
  // The first unit is decoded on its own, then the same world is reused at the end for records of
  // unknown type.
  cw::ClientWorld w = fx::world(FIELD);
  protocol::Snapshot s = snap(1);
  s.u.emplace();
  protocol::UnitRec r = unit_rec(5, "hoplite", 0, 0, 0);
  // 672 / 64 = 10.5 and -64 / 64 = -1: negative positions decode as they are, with no clamp to the
  // map.
  r.x = 672;
  r.z = -64;
  // A facing of 16 must decode to π/2 radians, so the record's facing is not in radians.
  r.facing = 16;
  s.u->push_back(r);
  w.apply(s, 0);
  const cw::CUnit* u = w.units.get(5);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->x, 10.5);
  EXPECT_EQ(u->z, -1);
  EXPECT_DOUBLE_EQ(u->facing, std::numbers::pi / 2);
  // A new unit starts with a full buffer of SAMPLE_LEN samples.
  EXPECT_EQ(u->samples.size(), cw::CUnit::SAMPLE_LEN);

  // A move of exactly 6 tiles keeps the samples; 6.01 starts them over.
  struct Case {
    double dx;
    std::size_t samples;
  };
  // 6.015625 is 6 + 1/64, the smallest step past 6 that the 1/64 encoding can carry (8.015625 × 64
  // = 513 exactly). At exactly 6 the buffer grows to twice SAMPLE_LEN; one step more resets it to
  // SAMPLE_LEN.
  for (const Case c : {Case{6, 2 * cw::CUnit::SAMPLE_LEN}, Case{6.015625, cw::CUnit::SAMPLE_LEN}}) {
    cw::ClientWorld v = fx::world(FIELD);
    protocol::Snapshot a = snap(1);
    a.u = {unit_rec(1, "hoplite", 0, 2, 2)};
    v.apply(a, 0);
    protocol::Snapshot b = snap(2);
    b.u = {unit_rec(1, "hoplite", 0, 2 + c.dx, 2)};
    v.apply(b, 100);
    EXPECT_EQ(v.units.get(1)->samples.size(), c.samples) << c.dx;
  }

  // Type -1: no new unit, and an existing one stays where it was.
  protocol::Snapshot bad = snap(2);
  protocol::UnitRec unknown = unit_rec(5, "hoplite", 0, 3, 3);
  unknown.type = -1;
  protocol::UnitRec unknown_new = unknown;
  unknown_new.id = 6;
  bad.u = {unknown, unknown_new};
  w.apply(bad, 100);
  EXPECT_EQ(w.units.get(5)->x, 10.5);
  // The unknown type also creates nothing for an id not yet known.
  EXPECT_EQ(w.units.get(6), nullptr);
}

// Extras decode into flight, hangar, rider and flag fields, and a later record without extras
// clears them all.
TEST(ClientWorldApplyUnits, RecordWithoutExtrasKeepsAirAndHangar) {
  cw::ClientWorld w = fx::world(FIELD);
  protocol::Snapshot s = snap(1);
  protocol::UnitRec r = unit_rec(5, "hoplite", 0, 3, 3);
  // Percent values arrive as 0 to 100 and are read as fractions: 50 becomes progress 0.5 and the
  // hangar entry's 25 becomes 0.25.
  r.extra = protocol::UnitExtra{.s = 2,
                                .p = 50,
                                .n = 3,
                                .q = std::vector<protocol::QueueRec>{{"fighter", 25}},
                                .r = unit_type("bowman"),
                                .pe = 1,
                                .cp = 5,
                                .as = 40,
                                .cr = 7,
                                .hd = 1,
                                .ld = 1,
                                .sp = 1,
                                .pa = 4,
                                .ar = 2,
                                .g = 9};
  s.u = {r};
  w.apply(s, 0);
  const cw::CUnit* u = w.units.get(5);
  ASSERT_TRUE(u->air.has_value());
  EXPECT_EQ(u->air->state, 2);
  EXPECT_EQ(u->air->progress, 0.5);
  // No fuel value is sent in these extras, and the unit shows -1 for it.
  EXPECT_EQ(u->air->fuel, -1);
  ASSERT_TRUE(u->hangar.has_value());
  ASSERT_EQ(u->hangar->queue.size(), 1u);
  EXPECT_EQ(u->hangar->queue[0].kind, "fighter");
  EXPECT_EQ(u->hangar->queue[0].progress, 0.25);
  // The numeric rider type is decoded back to the unit's id string.
  EXPECT_EQ(u->rider_type, std::optional<std::string_view>("bowman"));
  EXPECT_TRUE(u->captured && !u->refuser && u->homeward);
  EXPECT_TRUE(u->hidden && u->loaded && u->spotted);
  EXPECT_EQ(u->group, 9);

  // u was taken before this apply and is read after it, so the test relies on the unit being
  // updated in place, not reinserted.
  r.extra.reset();
  s = snap(2);
  s.u = {r};
  w.apply(s, 100);
  EXPECT_FALSE(u->rider_type || u->origin || u->assimilation || u->craft);
  EXPECT_FALSE(u->captured || u->homeward || u->hidden || u->loaded || u->spotted);
  // Summed so that one check covers all three counters.
  EXPECT_EQ(u->group + u->passengers + u->armed, 0);
  // A carrier that changed hands in sight: the stranger is told nothing of
  // its flight state or hangar, as a mirror that met it only now.
  EXPECT_FALSE(u->air.has_value());
  EXPECT_FALSE(u->hangar.has_value());
}

// ---------------------------------------------------------------- buildings

// A snapshot adds units up to its owner's bound (owners off the player list
// share one); past it new records are refused and counted, while known ones
// keep being updated.
TEST(ClientWorldApplyUnits, BoundsOfWhatASnapshotAdds) {
  cw::ClientWorld w = teams_world();
  // unit_bound is a fixed number of units per owner, checked here against its derivation.
  const std::size_t bound = cw::ClientWorld::unit_bound();
  EXPECT_EQ(bound, 1200u);  // twice the highest population ceiling, 600
  // next is shared with the lambda, so every record made in any case gets an id not used before.
  std::uint32_t next = 1;
  const auto units_of = [&](std::int32_t owner, std::size_t n) {
    std::vector<protocol::UnitRec> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(unit_rec(next++, "hoplite", owner, 3, 3));
    return v;
  };
  auto s = snap(1);
  // Owner 2 is filled to one short of the bound, the starting point for the first case.
  s.u = units_of(2, bound - 1);
  w.apply(s, 0);
  EXPECT_EQ(w.units.size(), bound - 1);
  EXPECT_EQ(w.refused_units, 0u);

  struct Case {
    std::int32_t owner;
    std::size_t sent;
    std::size_t refused;
  };
  // The cases run in order on one world, each starting from what the last left. Tracing the last
  // two: owner -1 sends exactly bound units, all held; owner 7 is also off the list, shares that
  // now full bound, and its one unit is refused.
  const Case cases[] = {
      {2, 2, 1},       // one more fits, the next does not
      {2, 1, 1},       // full
      {1, 3, 0},       // another nation has its own room
      {-1, bound, 0},  // owners off the list share one bound
      {7, 1, 1},
  };
  for (const Case& c : cases) {
    const std::size_t before = w.units.size(), refused = w.refused_units;
    auto more = snap(2);
    more.u = units_of(c.owner, c.sent);
    // Unit 1 belongs to owner 2, whose bound is full from the first case on, yet each snapshot
    // moves it to 9, 9.
    more.u->push_back(unit_rec(1, "hoplite", 2, 9, 9));  // known: always updated
    w.apply(more, 0);
    EXPECT_EQ(w.refused_units - refused, c.refused) << c.owner;
    // What was added is exactly what was sent less what was refused.
    EXPECT_EQ(w.units.size() - before, c.sent - c.refused) << c.owner;
    EXPECT_EQ(w.units.get(1)->x, 9.0);
  }
  // A full snapshot starts the count again.
  auto full = snap(3);
  full.full = true;
  // The full snapshot drops every earlier unit, so the count starts from zero: bound + 5 records
  // of owner 2 leave exactly bound units, the last five refused.
  full.u = units_of(2, bound + 5);
  w.apply(full, 0);
  EXPECT_EQ(w.units.size(), bound);
}

// Held buildings count the tiles of their footprints on the map, at least
// four each, against twice the map's tiles: room for the map covered by
// standing buildings over as many remembered ones. The fixture fills it
// exactly with 2 x 2 granaries of the enemy: a layer seen, then left in fog,
// then a new layer over it. Each case then frees some granaries (deaths)
// and sends one more building.
TEST(ClientWorldApplyBuildings, BoundedByFootprintTiles) {
  // 16 × 12 = 192 granaries of 2 × 2 tiles each cover the 32 × 24 map exactly.
  constexpr std::uint32_t PER_LAYER = 16 * 12;  // the 32 x 24 map in 2 x 2
  // Granaries of the enemy at even tile coordinates, x from 0 to 30 and z from 0 to 22, with ids
  // counting up from first.
  const auto layer = [](std::uint32_t first) {
    std::vector<protocol::BuildingRec> v;
    for (std::uint32_t i = 0; i < PER_LAYER; ++i)
      v.push_back(
          building_rec(first + i, "granary", 2, std::int32_t(i % 16 * 2), std::int32_t(i / 16 * 2), 1));
    return v;
  };
  // Layer 1000 is seen, then all of it is named gone and, being the enemy's, kept as remembered;
  // layer 2000 is then seen on the same tiles. That is 2 × 192 × 4 = 1536 footprint tiles, the
  // bound exactly.
  const auto full_world = [&] {
    cw::ClientWorld w = teams_world();
    auto s = snap(1);
    s.b = layer(1000);
    w.apply(s, 0);
    s = snap(2);
    s.rm.emplace();
    for (std::uint32_t i = 0; i < PER_LAYER; ++i) s.rm->push_back(1000 + i);
    w.apply(s, 0);
    s = snap(3);
    s.b = layer(2000);
    w.apply(s, 0);
    return w;
  };
  {
    cw::ClientWorld w = full_world();
    // 2 × 32 × 24 = 1536, twice the map's tiles.
    EXPECT_EQ(w.building_bound(), 2u * 32 * 24);
    EXPECT_EQ(w.buildings.size(), 2 * PER_LAYER);
    EXPECT_TRUE(w.buildings.get(1000)->remembered);
    EXPECT_EQ(w.refused_buildings, 0u);
    // Full: a new building is refused, a known one still updated.
    auto past = snap(4);
    protocol::BuildingRec known = building_rec(1000, "granary", 2, 0, 0, 1);
    known.hp = 42;
    // The new building of the viewer at 8, 8 is refused, while known granary 1000 is still
    // updated.
    past.b = std::vector<protocol::BuildingRec>{building_rec(1, "granary", 0, 8, 8, 1), known};
    w.apply(past, 0);
    EXPECT_EQ(w.refused_buildings, 1u);
    EXPECT_EQ(w.buildings.size(), 2 * PER_LAYER);
    EXPECT_EQ(w.buildings.get(1000)->hp, 42);
    // The update also brings the remembered granary back into sight.
    EXPECT_FALSE(w.buildings.get(1000)->remembered);
  }
  // Each case builds a fresh full world, so freed room never carries from one case to the next.
  struct Case {
    const char* what;
    std::uint32_t freed;  // granaries removed first, 4 tiles each
    std::string_view type;
    std::int32_t tx, tz;
    bool held;
  };
  // Tracing the farm rows: a 3 × 3 footprint counts 9 tiles, so one freed granary (4 tiles) or two
  // (8) are too little and three (12) are enough. A 2 × 2 granary needs just the 4 of one.
  const Case cases[] = {
      {"a 2 x 2 in 4 tiles", 1, "granary", 8, 8, true},
      {"a 3 x 3 in 4 tiles", 1, "farm", 8, 8, false},
      {"a 3 x 3 in 8 tiles", 2, "farm", 8, 8, false},
      {"a 3 x 3 in 12 tiles", 3, "farm", 8, 8, true},
      // No match holds a building whose centre is off the map: refused, room
      // or not.
      {"a 3 x 3 with one tile on the map", 1, "farm", 31, 23, false},
      {"a 3 x 3 off the map", 1, "farm", -40, 7, false},
      {"a 3 x 3 off the map in no room", 0, "farm", -40, 7, false},
      {"a 2 x 2 with its centre on the last tile", 1, "granary", 30, 22, true},
  };
  for (const Case& c : cases) {
    cw::ClientWorld w = full_world();
    auto s = snap(4);
    s.ev.emplace();
    // The deaths free granaries of the newer layer, ids 2000 and up.
    for (std::uint32_t i = 0; i < c.freed; ++i) s.ev->push_back(death(2000 + i));
    w.apply(s, 0);
    // The freed buildings are gone as soon as their deaths are read, before the new building
    // arrives.
    ASSERT_EQ(w.buildings.size(), 2 * PER_LAYER - c.freed) << c.what;
    s = snap(5);
    s.b = std::vector<protocol::BuildingRec>{building_rec(1, c.type, 0, c.tx, c.tz, 1)};
    w.apply(s, 0);
    EXPECT_EQ(w.buildings.contains(1), c.held) << c.what;
    EXPECT_EQ(w.refused_buildings, c.held ? 0u : 1u) << c.what;
  }
  // Id 0 reads as no building to the grid and as no city to every building.
  cw::ClientWorld w = teams_world();
  auto s = snap(1);
  s.b = std::vector<protocol::BuildingRec>{building_rec(0, "city", 0, 8, 8, 1)};
  w.apply(s, 0);
  EXPECT_TRUE(w.buildings.empty());
  EXPECT_EQ(w.refused_buildings, 1u);
}

// Each kind of event (chat one more) has its own bound per snapshot: the
// first ones of a kind are kept in order, the rest refused and counted
// before the deaths are read.
TEST(ClientWorldApplyEvents, EachKindIsBoundedPerSnapshot) {
  namespace ev = core::sim::commands::ev;
  using core::sim::commands::GameEvent;
  // The bound each kind may keep per snapshot.
  constexpr std::size_t most = cw::ClientWorld::EVENTS_PER_KIND;
  const auto shot = [](std::uint32_t i) { return protocol::ClientEvent{GameEvent{ev::Shot{.from = i}}}; };
  const auto captured = [](std::uint32_t i) {
    return protocol::ClientEvent{GameEvent{ev::Captured{.id = i}}};
  };
  const auto chat = [](std::uint32_t i) {
    return protocol::ClientEvent{protocol::ChatEvent{protocol::chat::Chat{.from = std::to_string(i)}}};
  };
  struct Case {
    std::size_t shots, captures, chats, deaths;
    std::uint64_t refused;
  };
  // Tracing the last case: most + 2 shots refuse 2 and most + 1 deaths refuse 1, so 3 are counted.
  // The one refused death is the last one pushed, the one naming unit 1.
  for (const Case& c : std::vector<Case>{{most, 0, 0, 0, 0},
                                         {most + 1, 0, 0, 0, 1},
                                         {most, most, most, most, 0},
                                         {0, most + 1, 0, 0, 1},
                                         {0, 0, most + 1, 0, 1},
                                         {most + 2, 0, 0, most + 1, 3}}) {
    cw::ClientWorld w = teams_world();
    auto s = snap(1);
    s.u = std::vector<protocol::UnitRec>{unit_rec(1, "hoplite", 2, 3, 3), unit_rec(2, "hoplite", 2, 3, 3)};
    w.apply(s, 0);
    s = snap(2);
    s.ev.emplace();
    // Interleaved, so that the kept ones of one kind are not simply a prefix.
    for (std::uint32_t i = 0; i < std::max({c.shots, c.captures, c.chats, c.deaths}); ++i) {
      if (i < c.shots) s.ev->push_back(shot(i));
      if (i < c.captures) s.ev->push_back(captured(i));
      if (i < c.chats) s.ev->push_back(chat(i));
      // Ids from 1000 up name no unit, so only the final death could remove one.
      if (i < c.deaths) s.ev->push_back(death(i < most ? 1000 + i : 1));  // the last one names unit 1
    }
    w.apply(s, 0);
    EXPECT_EQ(w.refused_events, c.refused) << c.shots << " " << c.deaths;
    EXPECT_EQ(w.events.size(), c.shots + c.captures + c.chats + c.deaths - c.refused);
    std::uint32_t next_shot = 0;
    // Kept shots must come out as 0, 1, 2 and so on, in the order they were sent.
    for (const auto& e : w.events) {
      const auto* game = std::get_if<GameEvent>(&e);
      if (const auto* sh = game ? std::get_if<ev::Shot>(game) : nullptr) {
        EXPECT_EQ(sh->from, next_shot++);
      }
    }
    EXPECT_EQ(next_shot, std::min(c.shots, most));
    // Unit 1 still being there shows the refused death was dropped before deaths were applied.
    EXPECT_TRUE(w.units.contains(1)) << "a refused death is not read";
    EXPECT_TRUE(w.units.contains(2));
  }
}

// The flag bits are read by building type: 2048 is 1 << 11, so 37 × 2048 puts 37 from bit 11 up.
// With bit 3 (8) set the barracks is timed at 37; without it the same upper bits give no timer.
TEST(ClientWorldApplyBuildings, FlagBitsQueueLabelsAndSite) {
  struct Case {
    const char* type;
    std::int32_t flags;
    bool timed;
    double timer;
    std::uint32_t tier;
    double scholars;
  };
  // The same value 5 << 4 gives a university 5 scholars, while a city reads it as tier 1 and no
  // scholars.
  const Case cases[] = {
      {"barracks", 8 + 37 * 2048, true, 37, 0, 0},
      {"barracks", 37 * 2048, false, 0, 0, 0},
      {"university", 5 << 4, false, 0, 0, 5},
      {"city", 5 << 4, false, 0, 1, 0},
  };
  for (const Case& c : cases) {
    cw::ClientWorld w = fx::world(FIELD);
    protocol::Snapshot s = snap(1);
    s.b = {building_rec(7, c.type, 0, 4, 4, c.flags)};
    w.apply(s, 0);
    const cw::CBuilding* b = w.buildings.get(7);
    ASSERT_NE(b, nullptr) << c.type;
    EXPECT_EQ(b->timed, c.timed) << c.type << " " << c.flags;
    EXPECT_EQ(b->timer, c.timer) << c.type << " " << c.flags;
    EXPECT_EQ(b->tier, c.tier) << c.type << " " << c.flags;
    EXPECT_EQ(b->scholars, c.scholars) << c.type << " " << c.flags;
  }

  cw::ClientWorld w = fx::world(FIELD);
  protocol::Snapshot s = snap(1);
  protocol::BuildingRec r = building_rec(7, "university", 0, 4, 4, 1);
  // Queue labels carry a prefix: "t:" marks research and "u:" a unit, both stripped, and a label
  // with neither prefix gives an empty kind. Progress 50 becomes 0.5, and the rally array becomes
  // a pair.
  r.extra = protocol::BuildingExtra{.queue = {{"t:writing", 50}, {"u:scholar", 10}, {"x", 0}},
                                    .rally = protocol::RallyIn{std::array<double, 2>{3, 4}},
                                    .workers = 2,
                                    .silo = protocol::SiloRec{{"missile"}, "missile"},
                                    .site = 300};
  s.b = {r};
  w.apply(s, 0);
  const cw::CBuilding* b = w.buildings.get(7);
  ASSERT_EQ(b->queue.size(), 3u);
  EXPECT_EQ(b->queue[0].kind, "writing");
  EXPECT_TRUE(b->queue[0].research);
  EXPECT_EQ(b->queue[0].progress, 0.5);
  EXPECT_EQ(b->queue[1].kind, "scholar");
  EXPECT_FALSE(b->queue[1].research);
  EXPECT_EQ(b->queue[2].kind, "");
  EXPECT_EQ(b->rally, (std::pair<double, double>{3, 4}));
  // Without extras the queue, ammo, reload and rally are all cleared, not kept from the last
  // record.
  r.extra.reset();
  s = snap(2);
  s.b = {r};
  w.apply(s, 100);
  EXPECT_TRUE(b->queue.empty() && b->ammo.empty() && b->reload.empty() && !b->rally);
  EXPECT_FALSE(b->site_left) << "no longer the viewer's: what is left at its site is not told";
}

// How much buildings_version moves for one new building depends on its type and flags; the
// difference is taken from the value read before apply, so any counting in the fixture does not
// matter.
TEST(ClientWorldApplyBuildings, VersionOfNewBuildings) {
  struct Case {
    const char* type;
    std::int32_t flags;
    std::uint64_t moves;
  };
  // Barracks with flags 0 moves it by 1 and with flags 1 by 2; a city with 1 + (1 << 4) moves it
  // by 3.
  for (const Case c : {Case{"barracks", 0, 1}, Case{"barracks", 1, 2}, Case{"city", 1 + (1 << 4), 3}}) {
    cw::ClientWorld w = fx::world(FIELD);
    const std::uint64_t before = w.buildings_version;
    protocol::Snapshot s = snap(1);
    s.b = {building_rec(7, c.type, 0, 4, 4, c.flags)};
    w.apply(s, 0);
    EXPECT_EQ(w.buildings_version - before, c.moves) << c.type << " " << c.flags;
  }
}

TEST(ClientWorldApplyBuildings, RemovedRememberedAndFull) {
  cw::ClientWorld w = teams_world();
  protocol::Snapshot s = snap(1);
  // Ids 10, 12 and 13 are the enemy's and 11 the teammate's; enemy unit 20 is named gone with
  // building 10 below.
  s.b = {building_rec(10, "barracks", 2, 20, 20, 1), building_rec(11, "barracks", 1, 4, 4, 1),
         building_rec(12, "barracks", 2, 26, 4, 1), building_rec(13, "barracks", 2, 26, 14, 1)};
  s.u = {unit_rec(20, "hoplite", 2, 10, 10)};
  w.apply(s, 0);

  // Out of sight: the enemy's building is remembered, the teammate's goes.
  std::uint64_t before = w.buildings_version;
  s = snap(2);
  // The enemy building stays, marked remembered, while the unit is dropped; as the set of
  // buildings did not change, the version stays.
  s.rm = {10, 20};
  w.apply(s, 100);
  EXPECT_TRUE(w.buildings.get(10)->remembered);
  EXPECT_EQ(w.units.get(20), nullptr);
  EXPECT_EQ(w.buildings_version, before);
  s = snap(3);
  // The teammate's building is removed outright, which moves the version by one.
  s.rm = {11};
  w.apply(s, 200);
  EXPECT_EQ(w.buildings.get(11), nullptr);
  EXPECT_EQ(w.buildings_version, before + 1);

  // Named as gone and dead in one snapshot: removed, never remembered.
  s = snap(4);
  s.rm = {12};
  // The death event is still delivered even though the building it names is dropped, not
  // remembered.
  s.ev = {death(12)};
  w.apply(s, 300);
  EXPECT_EQ(w.buildings.get(12), nullptr);
  ASSERT_EQ(w.events.size(), 1u);

  // A full snapshot keeps only the remembered foreign building.
  s = snap(5);
  // The full snapshot names nothing, so the live building 13 goes and only the remembered one
  // stays.
  s.full = true;
  w.apply(s, 400);
  EXPECT_NE(w.buildings.get(10), nullptr);
  EXPECT_EQ(w.buildings.get(13), nullptr);
  EXPECT_EQ(w.buildings.size(), 1u);

  // Its next record un-marks it.
  s = snap(6);
  s.b = {building_rec(10, "barracks", 2, 20, 20, 1)};
  w.apply(s, 500);
  EXPECT_FALSE(w.buildings.get(10)->remembered);
}

// ---------------------------------------------------------------- tile layers

TEST(ClientWorldApplyLayers, TerritoryRunsAndRoads) {
  // terr is read as triples of first tile, length and value; a run reaching past the map is cut at
  // its end, and an unfinished triple at the end is ignored.
  struct Case {
    std::vector<std::int32_t> terr;
    std::vector<std::uint8_t> want;
  };
  // From {0, 5, 3, 8, 4, 1}: tiles 0 to 4 get 3, and tiles 8 to 11 are cut to 8 and 9, which get
  // 1.
  const std::vector<std::uint8_t> example{3, 3, 3, 3, 3, 0, 0, 0, 1, 1};
  const Case cases[] = {
      {{0, 5, 3, 8, 4, 1}, example},
      {{0, 5, 3, 8, 4, 1, 2}, example},
      // first + length beyond 32 bits must not wrap round to a small end
      {{5, std::numeric_limits<std::int32_t>::max(), 7}, {0, 0, 0, 0, 0, 7, 7, 7, 7, 7}},
      // a negative first tile or length writes nothing
      {{-3, 5, 7, 2, -4, 9}, std::vector<std::uint8_t>(10, 0)},
  };
  for (const Case& c : cases) {
    cw::ClientWorld w = fx::world({".........."});
    const std::uint64_t before = w.territory_version;
    protocol::Snapshot s = snap(1);
    s.terr = c.terr;
    w.apply(s, 0);
    EXPECT_EQ(w.territory, c.want);
    // Each snapshot carrying territory moves territory_version by exactly one, and runs_version
    // follows it.
    EXPECT_EQ(w.territory_version, before + 1);
    EXPECT_EQ(w.runs_version, w.territory_version);
  }

  cw::ClientWorld w = fx::world({".........."});
  protocol::Snapshot s = snap(1);
  // Read as pairs of gap and value from before the first tile: a gap of 3 lands on index 2, which
  // gets 2, and a gap of 2 more lands on index 4, which gets 1.
  s.rd = std::vector<std::int64_t>{3, 2, 2, 1};
  w.apply(s, 0);
  EXPECT_EQ(w.roads, (std::vector<std::uint8_t>{0, 0, 2, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(w.roads_version, 1u);
  // Gaps whose sum overflows saturate, and once the index is past the map
  // nothing more is written, even after a negative gap.
  constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
  s = snap(2);
  s.rd = std::vector<std::int64_t>{big, 1, big, 1, std::numeric_limits<std::int64_t>::min(), 1, 1, 9};
  w.apply(s, 100);
  // The version staying at 1 shows that this snapshot changed no tile.
  EXPECT_EQ(w.roads_version, 1u);
  // A full snapshot without roads clears them, once.
  for (const std::uint64_t want : {2u, 2u}) {
    s = snap(3);
    s.full = true;
    w.apply(s, 200);
    EXPECT_EQ(w.roads, std::vector<std::uint8_t>(10, 0));
    EXPECT_EQ(w.roads_version, want);
  }
}

// A 4 × 2 map, 8 tiles. An empty cut list does not move forest_version, and an index past the map
// does not stop the rest of the list from being read.
TEST(ClientWorldApplyLayers, ForestStumpsAndNodes) {
  cw::ClientWorld w = fx::world({"FF..", "...."});
  protocol::Snapshot s = snap(100);
  s.tc = std::vector<std::uint64_t>{};
  w.apply(s, 0);
  EXPECT_EQ(w.forest_version, 0u);
  s = snap(100);
  s.tc = std::vector<std::uint64_t>{3, 99};
  w.apply(s, 0);
  EXPECT_EQ(w.forest_version, 1u);
  s = snap(100);
  s.tc = std::vector<std::uint64_t>{1};
  w.apply(s, 0);
  // Tile 1 was cut at tick 100; its stump is still there at tick 1899 and gone at 1900, 1800 ticks
  // after the cut, which moves the version again.
  EXPECT_EQ(w.map.tiles[1], 3);
  EXPECT_EQ(w.stumps[1], 1);
  EXPECT_EQ(w.forest_version, 2u);
  w.apply(snap(1899), 100);
  EXPECT_EQ(w.stumps[1], 1);
  w.apply(snap(1900), 200);
  EXPECT_EQ(w.stumps[1], 0);
  EXPECT_EQ(w.forest_version, 3u);

  // A node reported with a huge size is cleared over the map only.
  s = snap(1901);
  // 2147483647 is the largest int32; the node at tile 2, 0 also fills node_grid[3], and the huge
  // size must not run its fill past the 8 tiles.
  s.oil = std::vector<protocol::NodeInfo>{{.id = 40, .kind = 1, .tx = 2, .tz = 0, .size = 2147483647}};
  w.apply(s, 300);
  EXPECT_EQ(w.node_grid[3], 40u);
  s = snap(1902);
  // Id 41 was never reported; it is ignored, while removing node 40 clears every tile it held.
  s.gone = std::vector<std::uint32_t>{40, 41};
  w.apply(s, 400);
  EXPECT_EQ(w.node_grid, std::vector<std::uint32_t>(8, 0));
  EXPECT_TRUE(w.nodes.empty());
}

// ---------------------------------------------------------------- the own state

TEST(ClientWorldApplySelf, MergeTiersAndInflation) {
  cw::ClientWorld w = fx::world(FIELD);
  protocol::Snapshot s = snap(1);
  s.me.emplace();
  s.me->ap = std::tuple<double, double, std::vector<protocol::NamedValue>>{60, 1, {}};
  s.me->upkeep = 4;
  s.me->techs = std::vector<std::string>{"writing"};
  // Only two resources are sent; the third reads as NaN, not zero.
  s.me->res = {1, 2};
  s.me->met = std::vector<std::int32_t>{1};
  w.apply(s, 0);
  EXPECT_TRUE(w.me_player->techs.contains("writing"));
  EXPECT_EQ(w.me_player->res[1], 2);
  EXPECT_TRUE(std::isnan(w.me_player->res[2]));
  EXPECT_TRUE(w.met.contains(1));

  // Without "ap" the earlier approval and upkeep stay; "wonders" without
  // "techs" leaves the technologies alone.
  s = snap(2);
  s.me.emplace();
  s.me->wonders = std::vector<std::string>{"colossus"};
  w.apply(s, 100);
  ASSERT_TRUE(w.self_state->ap.has_value());
  EXPECT_EQ(std::get<0>(*w.self_state->ap), 60);
  EXPECT_EQ(w.self_state->upkeep, 4);
  EXPECT_EQ(w.self_state->techs, std::vector<std::string>{"writing"});
  EXPECT_TRUE(w.me_player->techs.contains("writing"));

  // Line tiers of a line with three variants.
  const data::data::types::UnitLine* line = nullptr;
  // Any line with three variants will do; the first one found is used.
  for (const auto& [id, l] : units_tbl::UNIT_LINES()) {
    if (l.variants.size() == 3) {
      line = &l;
      break;
    }
  }
  ASSERT_NE(line, nullptr);
  struct Case {
    std::size_t owned;
    double tier;
  };
  // The tech list is replaced each time, so the tier follows the current list down as well as up:
  // holding the upgrade to variant 2, 1 or 0 gives tier 2, 1 or 0.
  for (const Case c : {Case{2, 2}, Case{1, 1}, Case{0, 0}}) {
    s = snap(3);
    s.me.emplace();
    s.me->techs = std::vector<std::string>{data::data::techs::upgrade_tech_id(line->variants[c.owned])};
    w.apply(s, 200);
    EXPECT_EQ(w.me_player->line_tier.at(line->id), c.tier) << c.owned;
  }

  struct Inflation {
    double tick, pace, want;
  };
  // At tick 5999, raising the pace from 1 to 2 halves the rise over 1, from 0.054 to 0.027; at
  // tick 6000 with pace 0.5 it is 1.06.
  for (const Inflation c :
       {Inflation{5999, 1, 1.054}, Inflation{6000, 0.5, 1.06}, Inflation{5999, 2, 1.027}}) {
    // age_pace is set straight on the mirror's player, and the bare snapshot that follows only
    // recomputes inflation from its tick.
    w.me_player->age_pace = c.pace;
    w.apply(snap(c.tick), 300);
    EXPECT_NEAR(w.me_player->research_inflation, c.want, 1e-12) << c.tick << " " << c.pace;
  }
}

// The modifiers grow with the age, and the own state that brings a new age
// is the one that brings the technology that reached it: the modifiers must
// follow that state's age, so that a mirror fed every state agrees with one
// that saw only the last.
TEST(ClientWorldApplySelf, ModifiersFollowTheAgeOfTheSameState) {
  // With techs the lambda also sends empty rare and wonder lists, so those parts are replaced too;
  // without them it sends only the age.
  const auto own = [](double tick, double age, std::optional<std::vector<std::string>> techs) {
    protocol::Snapshot s = snap(tick);
    s.me.emplace();
    s.me->age = age;
    if (techs) {
      s.me->techs = std::move(techs);
      s.me->rare.emplace();
      s.me->wonders.emplace();
    }
    return s;
  };
  const std::vector<std::string> later{"pilgrimage", "writing"};
  cw::ClientWorld step = fx::world(FIELD);
  step.apply(own(1, 1, std::vector<std::string>{"pilgrimage"}), 0);
  // The age moves to 3 in the same state that brings "writing", and the third state brings no
  // techs at all.
  step.apply(own(2, 3, later), 100);
  step.apply(own(3, 3, std::nullopt), 200);
  cw::ClientWorld once = fx::world(FIELD);
  once.apply(own(3, 3, later), 0);

  // The copy at age 1 shows the age alone changes the modifiers, so equal mods below cannot come
  // from an age that was never applied.
  core::sim::player::Player first_age = *once.me_player;
  first_age.age = 1;
  ASSERT_NE(core::sim::player::compute_mods(first_age, {}),
            core::sim::player::compute_mods(*once.me_player, {}))
      << "the third age must change the modifiers";
  for (const cw::ClientWorld* w : {&step, &once}) {
    EXPECT_EQ(w->me_player->age, 3);
    const core::sim::player::Mods want = core::sim::player::compute_mods(*w->me_player, {});
    // Used only in the failure note, where one gathered value is easier to read than the whole
    // Mods.
    const std::size_t metal = data::data::types::idx(data::data::types::Res::metal);
    EXPECT_EQ(w->me_player->mods, want)
        << "metal gather " << w->me_player->mods.gather[metal] << ", want " << want.gather[metal];
  }
  EXPECT_EQ(step.me_player->mods, once.me_player->mods);
}

// ---------------------------------------------------------------- queries

TEST(ClientWorldQuery, RelationsNamesOffersAndPacts) {
  // Five players: 1 is the viewer's teammate, 3 and 4 have countries, and 3's name takes an
  // article.
  auto init = fx::start(FIELD, 5, 0);
  init.players[1].team = 0;
  init.players[3].country = "Netherlands";
  init.players[3].the = true;
  init.players[4].country = "Rome";
  cw::ClientWorld w = fx::world(init);
  // Before any diplomacy, a teammate is an ally, any other player is at peace, not an enemy, and
  // each player is its own ally.
  EXPECT_TRUE(w.is_ally(0, 1) && !w.is_peace(0, 1));
  EXPECT_TRUE(w.is_peace(0, 2) && !w.is_ally(0, 2));
  EXPECT_FALSE(w.is_enemy(0, 2) || w.is_enemy(0, 0));
  EXPECT_TRUE(w.is_ally(2, 2));
  // Slot -1 is neither ally nor at peace, while slot 7, past the five players, reads as at peace.
  EXPECT_FALSE(w.is_ally(0, -1) || w.is_peace(0, -1));
  EXPECT_TRUE(w.is_peace(0, 7));

  // Until the viewer has met them, every player is named "an unknown nation", capitalized on
  // request.
  EXPECT_EQ(w.country_name(2, true), "An unknown nation");
  EXPECT_EQ(w.country_name(2, false), "an unknown nation");
  w.met.insert(3);
  w.met.insert(4);
  EXPECT_EQ(w.country_name(3, true), "The Netherlands");
  EXPECT_EQ(w.country_name(3, false), "the Netherlands");
  EXPECT_EQ(w.country_name(4, false), "Rome");
  // With no viewer, a slot is named "Player" with its index plus one.
  w.me = -1;
  EXPECT_EQ(w.country_name(7, true), "Player 8");
  w.me = 0;

  protocol::Snapshot s = snap(1);
  // rel is a 5 × 5 table read by row and column; the entry at row 0, column 2 set to 1 makes
  // player 2 an enemy, as is_enemy shows below.
  s.dip = protocol::DiploState{.rel = std::vector<std::uint8_t>(25, 0), .offers = {}};
  s.dip->rel[0 * 5 + 2] = 1;
  s.dip->rel[0 * 5 + 1] = 2;
  // Zero amounts read as no value: the offer's slot 0 is empty while slot 1 is 5, and the second
  // side, asked of the viewer, has nothing. The offer is found only from 2 to 0, not from 0 to 2.
  s.dip->offers.push_back(protocol::OfferRec{.from = 2, .to = 0, .give = std::vector<double>{0, 5}});
  // The viewer is b, so its side is the second entry of each pair: send[1] gives mine slot 1 = 2,
  // my_limit is 3 and my_trips 2, while send[0] gives theirs slot 0 = 1.
  s.pacts = std::vector<protocol::PactRec>{protocol::PactRec{
      .a = 3, .b = 0, .send = {{1, 0, 0, 0, 0, 0}, {0, 2}}, .limit = {4, 3}, .trips = {1, 2}}};
  // Slot 2 is listed twice; the later -7 wins, and the opinion held for 4 before is dropped
  // because the list replaces the map whole.
  s.op = std::vector<std::tuple<std::int32_t, double, std::vector<protocol::OpinionReason>>>{
      {2, -5, {}}, {3, 10, {}}, {2, -7, {}}};
  w.opinions.insert_or_assign(4, cw::COpinion{1, {}});
  w.apply(s, 0);
  // Replaced whole; a repeated slot keeps its later entry.
  ASSERT_EQ(w.opinions.size(), 2u);
  EXPECT_EQ(w.opinions.at(2).value, -7);
  EXPECT_EQ(w.opinion_version, 1u);
  EXPECT_TRUE(w.is_enemy(0, 2));
  EXPECT_TRUE(w.is_ally(0, 1));
  const auto terms = w.offer_terms(2, 0);
  ASSERT_TRUE(terms.has_value());
  EXPECT_FALSE(terms->first.slots[0].has_value());
  EXPECT_EQ(terms->first.slots[1], 5);
  EXPECT_FALSE(terms->second.slots[1].has_value());
  EXPECT_FALSE(w.offer_terms(0, 2).has_value());
  const auto pact = w.pact_with(3);
  ASSERT_TRUE(pact.has_value());
  EXPECT_EQ(pact->mine.slots[1], 2);
  EXPECT_EQ(pact->theirs.slots[0], 1);
  EXPECT_EQ(pact->my_limit, 3);
  EXPECT_EQ(pact->limit, 3);
  EXPECT_EQ(pact->my_trips, 2);
}

// Each built library is one slot, and queued research becomes jobs held by the library that queued
// them; the unfinished library adds neither a slot nor its job "c".
TEST(ClientWorldQuery, ResearchPoolBlockersAndSeats) {
  cw::ClientWorld w = fx::world(FIELD);
  const auto library = [](std::uint32_t id, std::vector<cw::CQueueItem> queue) {
    cw::CBuilding b = fx::building(id, 0, "library", static_cast<std::int32_t>(id), 0);
    b.queue = std::move(queue);
    return b;
  };
  w.buildings.insert(9, library(9, {}));
  w.buildings.insert(4, library(4, {{"a", 0.25, true}, {"b", 0, true}}));
  w.buildings.insert(7, library(7, {}));
  cw::CBuilding unfinished = library(2, {{"c", 0, true}});
  unfinished.built = false;
  w.buildings.insert(2, unfinished);
  const cw::ResearchPool pool = w.research_pool("library");
  EXPECT_EQ(pool.slots, 3u);
  ASSERT_EQ(pool.jobs.size(), 2u);
  // Library 4 holds both jobs: it works "a" itself, and "b" is worked by library 7, not 9.
  EXPECT_EQ(pool.jobs[0].tech, "a");
  EXPECT_EQ(pool.jobs[0].progress, 0.25);
  EXPECT_EQ(pool.jobs[0].holder, 4u);
  EXPECT_EQ(pool.jobs[0].worker, 4u);
  EXPECT_EQ(pool.jobs[1].tech, "b");
  EXPECT_EQ(pool.jobs[1].holder, 4u);
  EXPECT_EQ(pool.jobs[1].worker, 7u);

  // Blockers, first match wins: "Researched" before the age test.
  namespace techs = data::data::techs;
  const data::data::types::TechDef* late = nullptr;
  const data::data::types::TechDef* upgrade = nullptr;
  for (const auto& [id, t] : techs::TECH_DEFS()) {
    if (late == nullptr && techs::tech_age(t, w.settings.map_type) > 2) late = &t;
    if (upgrade == nullptr && t.line && t.to_variant) {
      const auto& variants = units_tbl::UNIT_LINES().at(*t.line).variants;
      if (variants.size() > 2 && variants[2] == *t.to_variant) upgrade = &t;
    }
  }
  ASSERT_NE(late, nullptr);
  ASSERT_NE(upgrade, nullptr);
  w.me_player->age = 1;
  // An unknown id and, further down, a spectator both get "Unavailable".
  EXPECT_EQ(w.research_blocker("no such technology"), "Unavailable");
  EXPECT_EQ(w.research_blocker(late->id)->rfind("Requires ", 0), 0u);
  EXPECT_NE(w.research_blocker(late->id)->find(" Age"), std::string::npos);
  w.me_player->researching.insert(late->id);
  EXPECT_EQ(w.research_blocker(late->id), "In progress");
  w.me_player->techs.insert(late->id);
  EXPECT_EQ(w.research_blocker(late->id), "Researched");
  {
    // Age 99 and every required tech held leave only the line tier check, so the message follows
    // the tier alone.
    w.me_player->age = 99;
    for (const auto& r : upgrade->requires_) w.me_player->techs.insert(r);
    w.me_player->line_tier.insert_or_assign(*upgrade->line, 0);
    EXPECT_EQ(w.research_blocker(upgrade->id), "Requires previous upgrade");
    w.me_player->line_tier.insert_or_assign(*upgrade->line, 1);
    EXPECT_NE(w.research_blocker(upgrade->id), "Requires previous upgrade");
  }
  cw::ClientWorld spectator = fx::world(fx::start(FIELD, 2, -1));
  EXPECT_EQ(spectator.research_blocker(late->id), "Unavailable");

  // University seats: its workers, less those in it and the scholars queued.
  std::string scholar;
  for (const auto& [id, def] : units_tbl::UNIT_DEFS()) {
    if (def.line == "scholar") {
      scholar = id;
      break;
    }
  }
  ASSERT_FALSE(scholar.empty());
  cw::CBuilding uni = fx::building(30, 0, "university", 10, 10);
  uni.workers = 3;
  // Only the two scholar items not marked as research count against seats; the research-marked
  // scholar and the hoplite do not.
  uni.queue = {{scholar, 0, false}, {scholar, 0, false}, {scholar, 0, true}, {"hoplite", 0, false}};
  EXPECT_EQ(cw::ClientWorld::university_seats_free(uni), uni.def->workers.value_or(0) - 3 - 2);
  // A library with nothing queued has no seats free.
  EXPECT_EQ(cw::ClientWorld::university_seats_free(w.buildings.get(9)[0]), 0);
}

// Civilians and the scout line are skipped; the first unit type hidden always and the first hidden
// when idle, if any exist, are added below.
TEST(ClientWorldQuery, IdleMilitaryAndBuildingsNear) {
  const data::data::types::UnitDef* always = nullptr;
  const data::data::types::UnitDef* idle = nullptr;
  for (const auto& [id, def] : units_tbl::UNIT_DEFS()) {
    if (def.cls == data::data::types::UnitClass::civilian || def.line == "scout") continue;
    if (def.hide == data::data::types::Hide::always && always == nullptr) always = &def;
    if (def.hide == data::data::types::Hide::idle && idle == nullptr) idle = &def;
  }
  // The rider type decides: the scout carrying a hoplite is kept and the hoplite carrying a scout
  // is dropped, as are the scout itself and the hoplite with a task.
  cw::CUnit a = fx::unit(1, 0, "hoplite", 1, 1);
  cw::CUnit scout = fx::unit(2, 0, "scout", 1, 1);
  cw::CUnit busy = fx::unit(3, 0, "hoplite", 1, 1);
  busy.task = 2;
  cw::CUnit raft = fx::unit(4, 0, "scout", 1, 1);
  raft.rider_type = "hoplite";
  cw::CUnit civil = fx::unit(5, 0, "hoplite", 1, 1);
  civil.rider_type = "scout";
  std::vector<const cw::CUnit*> list{&a, &scout, &busy, &raft, &civil};
  std::vector<const cw::CUnit*> want{&a, &raft};
  cw::CUnit hid_always = a, hid_idle = a;
  if (always != nullptr) {
    hid_always.type_id = always->id;
    hid_always.def = always;
    list.push_back(&hid_always);
  }
  if (idle != nullptr) {
    hid_idle.type_id = idle->id;
    hid_idle.def = idle;
    list.push_back(&hid_idle);
    want.push_back(&hid_idle);
  }
  // The result keeps the order of the input list, with the idle-hidden type kept and the
  // always-hidden one dropped.
  EXPECT_EQ(cw::ClientWorld::idle_military(list), want);

  cw::ClientWorld w = fx::world(FIELD);
  // The reference barracks of player 0 is at 0, 0 and counts itself.
  const cw::CBuilding ref = fx::building(1, 0, "barracks", 0, 0);
  w.buildings.insert(1, ref);
  // 16 tiles away is still near; 17 is not.
  w.buildings.insert(2, fx::building(2, 0, "barracks", 16, 0));  // exactly 16 tiles
  w.buildings.insert(3, fx::building(3, 0, "barracks", 17, 0));
  // Another owner's barracks, a farm, a barracks at an infinite x and a remembered one are all
  // left out, however close.
  w.buildings.insert(4, fx::building(4, 1, "barracks", 2, 0));
  w.buildings.insert(5, fx::building(5, 0, "farm", 2, 0));
  cw::CBuilding far = fx::building(6, 0, "barracks", 2, 2);
  far.x = std::numeric_limits<double>::infinity();
  w.buildings.insert(6, far);
  cw::CBuilding remembered = fx::building(7, 0, "barracks", 2, 4);
  remembered.remembered = true;
  w.buildings.insert(7, remembered);
  EXPECT_EQ(w.buildings_near(0, ref), (std::vector<std::uint32_t>{1, 2}));
}

TEST(ClientWorldQuery, VisionModesAndRememberedBuildings) {
  // A spectator, and any viewer in a revealed match, sees everything.
  struct Case {
    std::int32_t you;
    RevealMode reveal;
  };
  for (const Case c : {Case{-1, RevealMode::normal}, Case{0, RevealMode::revealed}}) {
    core::sim::game::GameSettings settings;
    settings.reveal = c.reveal;
    cw::ClientWorld w = fx::world(fx::start(FIELD, 2, c.you, settings));
    w.apply(snap(1), 0);
    // Every tile is lit, with no unit sent at all.
    EXPECT_TRUE(w.vision.all_lit) << c.you;
  }

  // Own archer with its modifiers, a teammate's with the base sight, an
  // enemy's not at all, none from inside.
  cw::ClientWorld w = teams_world();
  protocol::Snapshot s = snap(1);
  s.u = {unit_rec(1, "hoplite", 0, 3.5, 3.5), unit_rec(2, "hoplite", 1, 20.5, 3.5),
         unit_rec(3, "hoplite", 2, 20.5, 20.5), unit_rec(4, "hoplite", 0, 3.5, 20.5)};
  // s.u->back() is unit 4, the viewer's own at 3.5, 20.5.
  s.u->back().anim = 9;
  w.apply(s, 0);
  // The vision grid is read by row over the 32-tile width.
  const auto at = [&](std::size_t x, std::size_t z) { return w.vision.data[z * 32 + x]; };
  EXPECT_EQ(at(3, 3), 2);
  EXPECT_EQ(at(20, 3), 2);
  EXPECT_NE(at(20, 20), 2);
  EXPECT_NE(at(3, 20), 2);

  // A remembered 4 x 4 enemy building goes when an inner tile is seen, not a
  // border tile.
  const auto size = static_cast<std::int32_t>(core::defs::building_def("city").size);
  ASSERT_GE(size, 3);
  cw::ClientWorld v = teams_world();
  s = snap(1);
  s.b = {building_rec(9, "city", 2, 26, 10, 1)};
  v.apply(s, 0);
  s = snap(2);
  s.rm = {9};
  v.apply(s, 100);
  ASSERT_NE(v.buildings.get(9), nullptr);
  s = snap(3);
  // A unit of the viewer far from the city leaves it remembered.
  s.u = {unit_rec(1, "hoplite", 0, 3.5, 3.5)};  // far away
  v.apply(s, 200);
  ASSERT_NE(v.buildings.get(9), nullptr);
  EXPECT_TRUE(v.buildings.get(9)->remembered);
  s = snap(4);
  // A unit at 27.5, 11.5 sees tiles inside the city, and the remembered city is dropped.
  s.u = {unit_rec(1, "hoplite", 0, 27.5, 11.5)};
  v.apply(s, 300);
  EXPECT_EQ(v.buildings.get(9), nullptr);
}

TEST(ClientWorldQuery, RememberedCompaction) {
  struct Case {
    std::size_t slots, live;
    bool compacted;
  };
  // Whether the slot storage shrinks depends on how many slots and live buildings there are: 40
  // slots with 15 live shrink to 15, while 30 with 10 live keep 30 slots, though 20 of them were
  // emptied.
  for (const Case c : {Case{40, 15, true}, Case{30, 10, false}}) {
    cw::ClientWorld w = teams_world();
    for (std::uint32_t i = 0; i < c.slots; ++i) {
      // Buildings are placed every 3 tiles, 8 to a row, and the first live ones are not
      // remembered.
      cw::CBuilding b = fx::building(100 + i, 2, "barracks", static_cast<std::int32_t>(i % 8) * 3,
                                     static_cast<std::int32_t>(i / 8) * 3);
      b.remembered = i >= c.live;
      w.buildings.insert(b.id, b);
    }
    // A viewer out of the match sees the whole map: every remembered
    // building is seen gone.
    w.players[0].alive = false;
    w.update_vision();
    std::size_t remembered_left = 0;
    for (const cw::CBuilding& b : w.buildings) remembered_left += b.remembered ? 1 : 0;
    EXPECT_EQ(remembered_left, 0u);
    EXPECT_EQ(w.buildings.size(), c.live);
    EXPECT_EQ(w.buildings.slots.size(), c.compacted ? c.live : c.slots) << c.slots;
  }
}

}  // namespace
}  // namespace client_world_apply_test
