// Ship gunnery's tables and records: the drill of every model, the
// gunnery roll against values worked out with arbitrary-precision integers,
// batteries (slot counts, pruning) and their saved form.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/defs.hpp"
#include "core/src/sim/naval.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/tests/msgpack_bytes.hpp"

namespace naval_test {

namespace {

namespace naval = core::sim::naval;
namespace types = data::data::types;
namespace mp = data::util::msgpack;
namespace rec = data::util::record;
using naval::Drill;
using naval::DrillKind;
using testing_bytes::build;
using testing_bytes::Bytes;
using testing_bytes::error_of;
using testing_bytes::hex;

// INF is used for the fresh value of every ready slot and of fired, as the battery tests show.
constexpr double INF = std::numeric_limits<double>::infinity();

// Copies the frigate's definition and changes only the model, so every row of the drill table is
// looked up with the same attack and stats, and only the model string varies.
types::UnitDef sea_def(std::string_view model) {
  types::UnitDef d = core::defs::unit_def("frigate");
  d.model = std::string(model);
  return d;
}

TEST(ShipDrill, EveryModelOfTheTable) {
  struct Row {
    std::string_view model;
    Drill drill;
  };
  // One-letter aliases keep each row of the table on one line.
  const DrillKind R = DrillKind::ram, F = DrillKind::flame, S = DrillKind::single, B = DrillKind::broadside,
                  M = DrillKind::mortar, T = DrillKind::turret, Q = DrillKind::rapid, P = DrillKind::torpedo,
                  G = DrillKind::guided;
  // turn, reload_time, guns, torpedoes, kind, asw, homing
  const Row rows[] = {
      {"galley", {1.1, 0, 0, 0, R, false, false}},        {"trireme", {1.1, 0, 0, 0, R, false, false}},
      {"longship", {1.1, 0, 0, 0, R, false, false}},      {"dromon", {0.9, 0, 1, 0, F, false, false}},
      {"frigate", {0.55, 8, 9, 0, B, false, false}},      {"turtleShip", {0.55, 8, 9, 0, B, false, false}},
      {"manOWar", {0.4, 9, 12, 0, B, false, false}},      {"ironclad", {0.45, 5, 2, 0, T, false, false}},
      {"battleship", {0.3, 7, 9, 0, T, false, false}},    {"dreadnought", {0.3, 7, 10, 0, T, false, false}},
      {"minasGeraes", {0.3, 7, 10, 0, T, false, false}},  {"bombKetch", {0.5, 0, 1, 0, M, false, false}},
      {"bombVessel", {0.45, 0, 2, 0, M, false, false}},   {"cruiser", {0.7, 0, 4, 0, Q, true, false}},
      {"destroyer", {0.9, 0, 3, 3, Q, true, false}},      {"submarine", {0.6, 6, 2, 0, P, false, false}},
      {"attackSub", {0.8, 6, 1, 0, P, false, true}},      {"advBattleship", {0.35, 0, 1, 0, G, false, false}},
      {"missileCruiser", {0.7, 0, 1, 0, G, true, false}}, {"carrack", {0.8, 0, 1, 0, S, false, false}},
      {"Frigate", {0.8, 0, 1, 0, S, false, false}},       {"", {0.8, 0, 1, 0, S, false, false}},
  };
  // Lookup is by the exact model string: "Frigate" with a capital letter and the empty model both
  // get the default single-gun drill, the same as "carrack".
  for (const Row& r : rows) EXPECT_EQ(naval::drill(sea_def(r.model)), r.drill) << r.model;
  // Pins DrillKind to one byte and guided to the numeric value 9.
  EXPECT_EQ(sizeof(DrillKind), 1u);
  EXPECT_EQ(static_cast<int>(DrillKind::guided), 9);

  // The real types: an armed ship outside the table, and those left to the
  // ordinary attack.
  struct Type {
    const char* id;
    DrillKind kind;
  };
  const Type types_[] = {{"carrack", S},
                         {"galley", R},
                         {"fishing_boat", DrillKind::none},  // unarmed
                         {"fire_ship", DrillKind::none},     // sinks itself on its target
                         {"hoplite", DrillKind::none}};      // not of the sea
  // These are real unit definitions, not the copied frigate: fishing_boat, fire_ship and hoplite
  // all get DrillKind::none.
  for (const Type& t : types_) EXPECT_EQ(naval::drill(core::defs::unit_def(t.id)).kind, t.kind) << t.id;
  types::UnitDef unarmed = sea_def("frigate");
  // A zero attack gives the default Drill even when the model is a frigate.
  unarmed.attack = 0;
  EXPECT_EQ(naval::drill(unarmed), Drill{});
}

// Expected values: the same steps in Python's unbounded integers, the
// result's 53 bits given as an integer.
TEST(GunneryRoll, MatchesArbitraryPrecisionValues) {
  // bits is the expected 53-bit integer; the roll must equal bits × 2^-53, so a roll lies in [0,
  // 1).
  struct Case {
    std::uint32_t unit;
    double now;
    std::uint32_t salt;
    std::uint64_t bits;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The now column shows how the tick is clamped: negative values and NaN act as tick 0, fractions
  // are truncated, and values at or beyond 2^64 saturate to 2^64 - 1.
  const Case cases[] = {
      {1, 0, 64, 21853354486065ULL},
      {7, 100, 64, 1329547783072674ULL},
      {7, 100, naval::gun_salt(64, -1), 5997395728486431ULL},  // gun -1
      {42, -5, 128, 3767610942898082ULL},                      // as tick 0
      {42, nan, 192, 1016283890324482ULL},                     // as tick 0
      {42, 1e30, 1000, 5955509484837134ULL},                   // as 2^64 - 1
      {4294967295u, 12345.75, 1003, 7519275970234600ULL},      // truncated to 12345
      {0, 0, 0, 0},
      {3, 18446744073709551616.0, 65, 8355207989380986ULL},   // 2^64 saturates
      {99, 18446744073709549568.0, 64, 8593031085679421ULL},  // the largest double below 2^64
  };
  for (const Case& c : cases) {
    // The comparison is exact, with no tolerance, so any difference in the integer steps makes it
    // fail.
    EXPECT_EQ(naval::roll(c.unit, c.now, c.salt), static_cast<double>(c.bits) * 0x1p-53)
        << c.unit << " " << c.now << " " << c.salt;
  }
  // gun_salt adds the gun index to the salt modulo 2^32: 64 + (-1) = 63 and 192 + 9 = 201, while 0
  // + (-1) wraps to 0xFFFFFFFF.
  EXPECT_EQ(naval::gun_salt(64, -1), 63u);
  EXPECT_EQ(naval::gun_salt(192, 9), 201u);
  EXPECT_EQ(naval::gun_salt(0, -1), 0xFFFFFFFFu);
}

TEST(GunneryRoll, ReloadsStayWithinAQuarterOfTheNominalTime) {
  for (double now = 0; now < 400; ++now) {
    // A nominal reload of 8 is expected to stay within 60 to 100 ticks, which is 80 ± 25%, at
    // every tick from 0 to 399.
    const double t = naval::reload_ticks(5, now, 8, 1003);
    EXPECT_GE(t, 60);
    EXPECT_LE(t, 100);
    // Calling again with the same unit, tick, time and salt must return the same value.
    EXPECT_EQ(t, naval::reload_ticks(5, now, 8, 1003));
  }
  // A zero reload is raised to one tick, and a NaN reload also gives one tick.
  EXPECT_EQ(naval::reload_ticks(5, 0, 0, 1000), 1) << "at least one tick";
  EXPECT_EQ(naval::reload_ticks(5, 0, std::nan(""), 1000), 1) << "a reload that is not a number";
}

// ---------------------------------------------------------------- batteries

const std::vector<std::string_view> SEA(20, "====================");

TEST(Battery, ASlotCountOtherThanTheStoredOneMakesItAfresh) {
  game_fixture::World w(SEA, 2, match_fixture::with_tactics(true));
  const std::uint32_t ship = w.add_unit(0, "frigate", 5.5, 5.5);
  // The first request with 18 slots creates the record: every ready time is -INF, every shot count
  // is 0, and fired is -INF.
  naval::Battery& b = naval::battery(w.g, ship, 18);
  EXPECT_EQ(b.ready, std::vector<double>(18, -INF));
  EXPECT_EQ(b.shots, std::vector<std::uint32_t>(18, 0));
  EXPECT_EQ(b.fired, -INF);
  // Marks three fields so the later calls show whether the record was kept or rebuilt.
  b.salvos = 3;
  b.rammed = true;
  b.depth_at = 70;
  // With the same slot count, the stored record comes back with its marks intact.
  EXPECT_EQ(naval::battery(w.g, ship, 18).salvos, 3u) << "the same count keeps it";
  // A different count throws the record away and builds a fresh one, so salvos, rammed and
  // depth_at return to their defaults; the map still holds one entry for the ship.
  const naval::Battery& again = naval::battery(w.g, ship, 4);
  EXPECT_EQ(again.ready.size(), 4u);
  EXPECT_EQ(again.shots.size(), 4u);
  EXPECT_EQ(again.salvos, 0u);
  EXPECT_FALSE(again.rammed);
  EXPECT_EQ(again.depth_at, 0);
  EXPECT_EQ(w.g.batteries.size(), 1u);
  // Lists of unequal length, as a saved state may hold them.
  w.g.batteries.at(ship).shots.resize(7);
  // Shots is resized to 7 while ready still has 4 entries; asking for 4 slots then gives 4 zeroed
  // shots, so a length mismatch in either list rebuilds the record.
  EXPECT_EQ(naval::battery(w.g, ship, 4).shots, std::vector<std::uint32_t>(4, 0));
}

TEST(Battery, PrunedEveryFiftyTicksKeepingTheOrder) {
  struct Case {
    double tick;
    bool tactics;
    std::vector<std::uint32_t> left;
  };
  // At tick 149 all four entries stay. At tick 150 with tactics, the dead ship and id 99 are
  // dropped. At tick 150 without tactics, nothing is dropped.
  const Case cases[] = {{149, true, {1, 2, 3, 4}}, {150, true, {1, 4}}, {150, false, {1, 2, 3, 4}}};
  for (const Case& c : cases) {
    game_fixture::World w(SEA, 2, match_fixture::with_tactics(c.tactics));
    const std::uint32_t a = w.add_unit(0, "frigate", 2.5, 2.5);
    const std::uint32_t dead = w.add_unit(0, "frigate", 4.5, 2.5);
    const std::uint32_t d = w.add_unit(1, "frigate", 6.5, 2.5);
    // The dead ship's entity is kept but marked dead, unlike 99, which names no entity at all.
    w.g.um(dead).alive = false;
    w.g.batteries.insert({a, {}});
    w.g.batteries.insert({dead, {}});
    w.g.batteries.insert({99, {}});  // no entity at all
    w.g.batteries.insert({d, {}});
    // Slot 0 is a placeholder so that the case numbers start at 1: a is 1, dead is 2, 99 is 3 and
    // d is 4.
    const std::vector<std::uint32_t> names = {0, a, dead, 99, d};
    w.g.tick = c.tick;
    naval::tick(w.g);
    std::vector<std::uint32_t> left;
    // Walking the map in its own order turns the survivors into case numbers, so the expected
    // lists also check that pruning keeps insertion order.
    for (const auto& [id, b] : w.g.batteries) {
      for (std::uint32_t i = 1; i < names.size(); ++i) {
        if (names[i] == id) left.push_back(i);
      }
    }
    EXPECT_EQ(left, c.left) << c.tick << (c.tactics ? " with" : " without") << " tactics";
  }
}

// ---------------------------------------------------------------- saved form

naval::Battery sample() {
  // The sample fills all eight fields, mixing an unfired -INF slot with a fired one and setting
  // each flag and counter to a nonzero value.
  return naval::Battery{.ready = {-INF, 12.5},
                        .shots = {0, 3},
                        .fired = 12,
                        .target = 7,
                        .salvos = 2,
                        .torpedo_at = 0,
                        .depth_at = 70,
                        .rammed = true};
}

TEST(SavedBattery, NamedFormHasTheEightNamesInOrder) {
  // clang-format off
  const std::string expected =
      "88"
      "a5" "7265616479" "92" "cbfff0000000000000" "cb4029000000000000"  // "ready": [-inf, 12.5]
      "a5" "73686f7473" "92" "00" "03"                                   // "shots": [0, 3]
      "a5" "6669726564" "cb4028000000000000"                              // "fired": 12.0
      "a6" "746172676574" "07"                                            // "target": 7
      "a6" "73616c766f73" "02"                                            // "salvos": 2
      "aa" "746f727065646f5f6174" "cb0000000000000000"                    // "torpedo_at": 0.0
      "a8" "64657074685f6174" "cb4051800000000000"                        // "depth_at": 70.0
      "a6" "72616d6d6564" "c3";                                           // "rammed": true
  // clang-format on
  EXPECT_EQ(hex(rec::to_msgpack(sample())), expected);
  // The positional form: the eight values in the same order.
  const Bytes positional = rec::to_msgpack(sample(), false);
  // In MessagePack, 0x98 is the header of an eight-element array, where the named form starts with
  // 0x88, a map of eight entries.
  EXPECT_EQ(hex(positional).substr(0, 2), "98");
  EXPECT_EQ(rec::from_msgpack<naval::Battery>(positional), sample());
}

TEST(SavedBattery, TheWorldsBatteriesRoundTripInMapOrder) {
  data::util::OrderedMap<std::uint32_t, naval::Battery> batteries;
  batteries.insert({900, sample()});
  naval::Battery fresh;
  fresh.ready.assign(18, -INF);
  fresh.shots.assign(18, 0);
  batteries.insert({12, fresh});
  batteries.insert({70000, naval::Battery{}});
  // Each pass round-trips one encoding: first the named form, then the positional form.
  for (const bool named : {true, false}) {
    const Bytes once = rec::to_msgpack(batteries, named);
    const auto back = rec::from_msgpack<data::util::OrderedMap<std::uint32_t, naval::Battery>>(once);
    ASSERT_EQ(back.size(), 3u);
    auto it = back.begin();
    // Keys come back in insertion order (900, 12, 70000), not in sorted order.
    EXPECT_EQ(it->first, 900u);
    EXPECT_EQ(it->second, sample());
    EXPECT_EQ((++it)->first, 12u);
    EXPECT_EQ(it->second, fresh);
    EXPECT_EQ((++it)->first, 70000u);
    // Encoding the decoded map again must give exactly the same bytes.
    EXPECT_EQ(rec::to_msgpack(back, named), once);
  }
}

TEST(SavedBattery, BadInputFailsWithItsText) {
  const Bytes named = rec::to_msgpack(sample());
  // Builds a map that claims nine entries: the sample's eight, copied without their 0x88 header
  // byte, then one more key written by the callback, with the value 0.
  const auto with_key = [&](const std::function<void(mp::Writer&)>& key) {
    // A ninth entry under a key of the kind given.
    return build([&](mp::Writer& w) {
      w.map(9);
      w.raw(mp::Bytes(named.data() + 1, named.size() - 1));
      key(w);
      w.uint(0);
    });
  };
  // An array of seven elements (two empty lists and five zeros), one short of a Battery.
  Bytes seven = build([](mp::Writer& w) {
    w.array(7);
    w.array(0);
    w.array(0);
    for (int i = 0; i < 5; ++i) w.uint(0);
  });
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  // An integer key of 2 is fired's position (ready 0, shots 1, fired 2), so it clashes with the
  // named fired key. The raw byte 0xFF is MessagePack's negative fixint -1.
  const Case cases[] = {
      {"no ready", testing_bytes::edit_map(named, {{"ready", std::nullopt}}), "missing field `ready`"},
      {"fired twice", with_key([](mp::Writer& w) { w.str("fired"); }), "duplicate field `fired`"},
      {"fired twice by position", with_key([](mp::Writer& w) { w.uint(2); }), "duplicate field `fired`"},
      {"seven elements", seven, "invalid length 7, expected struct Battery with 8 elements"},
      {"nil key", with_key([](mp::Writer& w) { w.nil(); }),
       "invalid type: unit value, expected field identifier"},
      {"boolean key", with_key([](mp::Writer& w) { w.boolean(true); }),
       "invalid type: boolean `true`, expected field identifier"},
      {"negative key", with_key([](mp::Writer& w) { w.raw(Bytes{0xFF}); }),
       "invalid type: integer `-1`, expected field identifier"},
      {"float key", with_key([](mp::Writer& w) { w.f64(1.5); }),
       "invalid type: floating point `1.5`, expected field identifier"},
  };
  for (const Case& c : cases) {
    // error_of gives the text of the failure raised while decoding.
    EXPECT_EQ(error_of([&] { rec::from_msgpack<naval::Battery>(c.bytes); }), c.error) << c.name;
  }
  // Unknown names and positions past the eighth are skipped with their values.
  EXPECT_EQ(rec::from_msgpack<naval::Battery>(with_key([](mp::Writer& w) { w.uint(8); })), sample());
  EXPECT_EQ(rec::from_msgpack<naval::Battery>(with_key([](mp::Writer& w) { w.str("later"); })), sample());
}

}  // namespace

}  // namespace naval_test
