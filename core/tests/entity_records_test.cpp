// Unit and building records with their production queues: creation values,
// saved forms and reading rules, and the store queries that read them.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/air.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/types.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/tests/msgpack_bytes.hpp"
#include "data/tests/round_trip.hpp"

namespace entity_records_test {

namespace {

using testing_round_trip::round_trip;

namespace ents = core::sim::entities;
namespace ok = core::sim::entities::order_kind;
namespace qi = core::sim::entities::queue_item;
namespace codec = core::state::codec;
namespace mp = data::util::msgpack;
namespace rec = data::util::record;
namespace types = data::data::types;
using testing_bytes::build;
using testing_bytes::Bytes;
using testing_bytes::hex;
using testing_bytes::str_hex;

using testing_bytes::error_of;

// Returns a pointer into the shared unit definition table, so the address checks below on `typ`
// compare against the table's own entry rather than a copy.
const types::UnitDef* unit_def(const std::string& id) { return &data::data::units::UNIT_DEFS().at(id); }
// The table's value is returned as stored, so callers get the entry the table itself holds for the
// id.
const types::BuildingDef* building_def(const std::string& id) {
  return data::data::buildings::BUILDING_DEFS().at(id);
}

// The keys of a record's named form with the bytes of each value.
std::vector<std::pair<std::string, std::string>> entries(const Bytes& b) {
  mp::Reader r(b);
  // The count of key/value pairs in the record's map; the loop reads exactly that many.
  const std::size_t n = r.enter_map("record");
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string key(r.str());
    // The offset before `skip` marks where the value's encoding starts; after `skip` the reader
    // sits just past it. The slice between the two is the value's complete encoding, nested maps
    // and arrays included.
    const std::size_t from = r.pos();
    r.skip();
    out.emplace_back(key, hex(Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                                    b.begin() + static_cast<std::ptrdiff_t>(r.pos()))));
  }
  // Pairs stay in written order, so callers can check both key order and values.
  return out;
}

// A record's named form with some keys left out (nullopt) or given another
// value.
using testing_bytes::Changes;
template <class R>
Bytes named_with(const R& v, const Changes& changes) {
  // Starts from the record's named form. Each change either drops its key (nullopt) or has its
  // value written by the given writer callback, so a single field can be broken or removed while
  // the rest stays valid.
  return testing_bytes::edit_map(rec::to_msgpack(v), changes);
}

// The first `k` values of a record's positional form, as an array of k (or
// the whole form with extra nils after it).
template <class R>
Bytes positional(const R& v, std::size_t k) {
  // Writes the positional form (an array of every field value).
  const Bytes all = rec::to_msgpack(v, false);
  mp::Reader r(all);
  const std::size_t n = r.enter_array("record");
  // `start` is the first value's offset; `end` ends up just past the last value kept.
  std::size_t start = r.pos(), end = start;
  // Skipping min(k, n) values means asking for more than the record has copies the whole body.
  for (std::size_t i = 0; i < std::min(k, n); ++i) r.skip();
  end = r.pos();
  return build([&](mp::Writer& w) {
    // The header states k even when fewer values follow, so a too-long array is made by the nils
    // below. For example, a unit with 105 fields and k = 106 gives all 105 values and one nil.
    w.array(k);
    w.raw(mp::Bytes(all.data() + start, end - start));
    for (std::size_t i = n; i < k; ++i) w.nil();
  });
}

// The defaults id 12 and tick 40 are the inputs behind the expected `still_since` and `scan_at`
// values checked below.
ents::Unit land_unit(std::uint32_t id = 12, double tick = 40) {
  return ents::new_unit(
      {.id = id, .owner = 1, .def = unit_def("hoplite"), .x = 5.5, .z = 6.5, .max_hp = 90, .tick = tick});
}

// ---------------------------------------------------------------- queue items

TEST(QueueItems, WriteTheirSavedForm) {
  types::Cost paid;
  paid.set(types::Res::knowledge, 50);
  // A Tech item with progress 0.25 and 50 knowledge already paid.
  const ents::QueueItem tech = qi::Tech{codec::intern("t"), 0.25, paid};
  // The named form is a one-key map from the variant name to a three-key map (tech, progress,
  // paid). `paid` is written as a map from resource name to a float.
  EXPECT_EQ(hex(rec::to_msgpack(tech)), "81" + str_hex("Tech") + "83" + str_hex("tech") + str_hex("t") +
                                            str_hex("progress") + "cb3fd0000000000000" + str_hex("paid") +
                                            "81" + str_hex("knowledge") + "cb4049000000000000");
  round_trip(tech);
  // A Unit item holds four values: a label, the unit id, progress and paid. The reader's length
  // error below relies on this count.
  const ents::QueueItem unit =
      qi::Unit{"spear", codec::intern("hoplite"), 0.5, types::Cost::of(types::Res::wealth, 3)};
  // Looks at the inner Unit struct alone, so the last entry is its `paid` field.
  const auto e = entries(rec::to_msgpack(std::get<qi::Unit>(unit)));
  EXPECT_EQ(e.back(),
            (std::pair<std::string, std::string>{"paid", "81" + str_hex("wealth") + "cb4008000000000000"}));
  // Both the named and the positional forms must read back equal.
  for (bool named : {true, false}) round_trip(unit, named);
}

TEST(QueueItems, ReadByTheCommonRules) {
  // Wraps a body in a one-key map whose key is the variant name, the shape the named form uses.
  auto item = [](const char* kind, const std::function<void(mp::Writer&)>& body) {
    return build([&](mp::Writer& w) {
      w.map(1);
      w.str(kind);
      body(w);
    });
  };
  // Unknown names and a key of `paid` that is no resource are accepted.
  const Bytes tech = build([](mp::Writer& w) {
    // Here the variant is chosen by the integer index 1 rather than by name, and its fields come
    // in a different order than they are written. Both are accepted, and index 1 reads as Tech.
    w.map(1);
    w.uint(1);
    w.map(3);
    w.str("paid");
    w.map(2);
    w.str("gold");
    w.f64(1);
    w.str("food");
    // An integer amount where a float is written; the read still succeeds.
    w.uint(2);
    w.str("progress");
    w.f64(0);
    w.str("tech");
    w.str("no_such_tech");
  });
  const auto t = std::get<qi::Tech>(rec::from_msgpack<ents::QueueItem>(tech));
  EXPECT_EQ(t.tech, "no_such_tech");
  // The unknown `gold` key is dropped, leaving only the food amount.
  EXPECT_EQ(t.paid, types::Cost::of(types::Res::food, 2));
  // The positional form of a Unit item: an array of its four values.
  const auto u = rec::from_msgpack<ents::QueueItem>(item("Unit", [](mp::Writer& w) {
    w.array(4);
    w.str("x");
    w.str("no_such_unit");
    w.f64(0);
    w.map(0);
  }));
  EXPECT_EQ(std::get<qi::Unit>(u).unit, "no_such_unit");

  struct Case {
    const char* what;
    Bytes in;
    std::string error;
  };
  // Each case gives bytes that must fail and the exact error text expected. With only two
  // variants, index 2 is out of range.
  const std::vector<Case> cases = {
      {"index 2", Bytes{0x81, 0x02, 0x80}, "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"no paid",
       item("Tech",
            [](mp::Writer& w) {
              w.map(2);
              w.str("tech");
              w.str("t");
              w.str("progress");
              w.f64(0);
            }),
       "missing field `paid`"},
      {"three-value unit",
       item("Unit",
            [](mp::Writer& w) {
              w.array(3);
              w.str("x");
              w.str("y");
              w.f64(0);
            }),
       "invalid length 3, expected struct variant QueueItem::Unit with 4 elements"},
      {"a number as the item", Bytes{0x2a}, "invalid value: integer `42`, expected variant index 0 <= i < 2"},
      {"a nil as the item", Bytes{0xc0}, "invalid type: unit value, expected enum QueueItem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // `error_of` runs the read and captures the error text it raises.
    EXPECT_EQ(error_of([&] { rec::from_msgpack<ents::QueueItem>(c.in); }), c.error);
  }
}

// ---------------------------------------------------------------- units

TEST(UnitRecord, NewUnitWritesAllKeysInOrder) {
  // Every key of a new unit's named form, in the order it must be written.
  const std::vector<std::string> keys = {
      "id",
      "owner",
      "typ",
      "def",
      "x",
      "z",
      "hp",
      "facing",
      "alive",
      "path",
      "path_idx",
      "goal",
      "path_pending",
      "repath_at",
      "stuck",
      "last_x",
      "last_z",
      "progress_check_at",
      "moving",
      "path_for",
      "retries",
      "path_partial",
      "path_legs",
      "order",
      "queue",
      "scan_at",
      "explore",
      "explore_goal",
      "explore_tried",
      "explore_home",
      "target_id",
      "cooldown",
      "anim",
      "anim_until",
      "last_hit_by",
      "last_hit_tick",
      "work_id",
      "at_work",
      "inside",
      "origin",
      "captured_at",
      "assimilation",
      "refuser",
      "homeward",
      "rebel",
      "raft_of",
      "escort",
      "inspired_until",
      "rally_until",
      "rally_attack",
      "rally_armor",
      "supplied_until",
      "supply_heal",
      "supply_at",
      "group",
      "air_mode",
      "air_state",
      "air_prog",
      "fuel",
      "home_id",
      "slot",
      "crash_at",
      "crash_warned",
      "resume",
      "air_speed",
      "orbit_x",
      "orbit_z",
      "orbit_set",
      "orbit_key",
      "engaged",
      "wing_leader",
      "wing_slot",
      "go_around",
      "go_around_side",
      "land_flip",
      "land_tries",
      "land_from",
      "threat_at",
      "prod",
      "reveal_until",
      "spotted",
      "arrested_by",
      "arrest_at",
      "led_by",
      "leading",
      "aboard",
      "conduct",
      "loading",
      "pop_off",
      "held_min",
      "collect_by",
      "armed",
      "militia",
      "craft",
      "still_since",
      "loaded",
      "angled",
      "run_until",
      "bay_until",
      "tac_last",
      "volleys",
      "bayonet",
      "charge_run",
      "charging",
      "pinned_until",
  };
  // Guards the list itself, so an edit to the list cannot silently drop a key.
  ASSERT_EQ(keys.size(), 105u);
  const auto u = land_unit(12, 40);
  const Bytes b = rec::to_msgpack(u);
  // Checks the opening bytes of the named form, which hold the map header.
  EXPECT_EQ(hex(Bytes(b.begin(), b.begin() + 3)), "de0069");
  const auto e = entries(b);
  ASSERT_EQ(e.size(), keys.size());
  std::map<std::string, std::string> value;
  // Compares position by position while indexing each value by key, for the spot checks below.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(e[i].first, keys[i]);
    value[e[i].first] = e[i].second;
  }
  // A sample of creation values, compared byte for byte against their saved encodings.
  const std::map<std::string, std::string> expected = {
      {"slot", "cbbff0000000000000"},
      {"go_around_side", "cb3ff0000000000000"},
      {"loaded", "c3"},
      {"still_since", "cb4044000000000000"},  // tick 40
      {"scan_at", "cb4045000000000000"},      // 40 + 12 mod 5
      {"orbit_key", str_hex("None")},
      {"resume", "c0"},
      {"loading", "c0"},
      {"armed", "a0"},
      {"militia", "a0"},
      {"air_state", str_hex("flight")},
      {"air_mode", str_hex("defend")},
      {"typ", str_hex("hoplite")},
      {"def", str_hex("hoplite")},
      {"hp", "cb4056800000000000"},
      {"last_hit_tick", "cbc08f400000000000"},
      {"path_for", str_hex("None")},
      {"land_from", "92cb0000000000000000cb0000000000000000"},
  };
  for (const auto& [k, v] : expected) EXPECT_EQ(value[k], v) << k;
  // A new unit starts idle.
  EXPECT_TRUE(std::holds_alternative<ok::Idle>(u.order.kind));
  // The last known position starts at the creation position.
  EXPECT_EQ(u.last_x, 5.5);
  // Compares pointers rather than text, so `typ` must share storage with the definition's id.
  EXPECT_EQ(u.typ.data(), u.def->id.data());
  EXPECT_EQ(rec::from_msgpack<ents::Unit>(b), u);  // no context: ids pass unchanged
}

// Gives optional and container fields non-empty values so that round trips cover each shape. The
// path holds four numbers, which is two x/z waypoints, and `path_idx` 2 sits at its end.
ents::Unit varied_unit() {
  auto u = land_unit(30, 7);
  u.path = std::vector<double>{1, 2, 3, 4};
  u.path_idx = 2;
  u.goal = core::sim::nav::Goal{1, 2, 3, 4, 2.5, 3.5, true};
  u.path_for = ents::path_for::Backoff{};
  u.queue = {ents::Order(ok::Gather{4}), ents::Order(ok::Move{.x = 1, .z = 2})};
  u.explore_goal = std::pair<double, double>{8, 9};
  u.explore_tried.emplace();
  // Negative members are included along with positive ones.
  u.explore_tried->insert(12);
  u.explore_tried->insert(-3);
  u.raft_of = codec::intern("spear");
  u.escort = std::vector<std::uint32_t>{4, 5};
  u.air_mode = ents::AirMode::ground;
  u.air_state = ents::AirState::landing;
  u.resume = ents::Order(ok::Attack{.target = 3, .auto_ = true});
  u.orbit_key = ents::orbit_key::Label("nohome");
  u.prod = {qi::Unit{"fighter", codec::intern("fighter"), 0.1, types::Cost::of(types::Res::oil, 9)}};
  u.leading = {8};
  // `loading` refers to the unit's own current order id, which a restore must renumber together
  // with the order.
  u.loading = std::pair<std::uint32_t, double>{u.order.oid, 3};
  u.armed = codec::intern("rifleman");
  // The largest value a u8 field holds; 256 is refused below.
  u.volleys = 255;
  return u;
}

TEST(UnitRecord, RoundTripsInBothForms) {
  const auto u = varied_unit();
  for (bool named : {true, false}) round_trip(u, named);
  const auto e = entries(rec::to_msgpack(u));
  const std::map<std::string, std::string> values(e.begin(), e.end());
  // Checks the encoding of the u8 maximum and that a Label orbit key is written as a one-key map
  // named Label.
  EXPECT_EQ(values.at("volleys"), "ccff");
  EXPECT_EQ(values.at("orbit_key"), "81" + str_hex("Label") + str_hex("nohome"));
}

TEST(UnitRecord, ReadsAndRefuses) {
  const auto u = varied_unit();
  // The eight keys that may be missing read as none.
  const auto lean = rec::from_msgpack<ents::Unit>(named_with(u, {{"path", std::nullopt},
                                                                 {"goal", std::nullopt},
                                                                 {"explore_goal", std::nullopt},
                                                                 {"explore_tried", std::nullopt},
                                                                 {"raft_of", std::nullopt},
                                                                 {"escort", std::nullopt},
                                                                 {"resume", std::nullopt},
                                                                 {"loading", std::nullopt}}));
  // Each of the eight optional fields removed above reads as empty.
  EXPECT_FALSE(lean.path || lean.goal || lean.explore_goal || lean.explore_tried || lean.raft_of ||
               lean.escort || lean.resume || lean.loading);
  // Fields that were not removed still read normally.
  EXPECT_EQ(lean.volleys, 255);

  // Small helpers that return writer callbacks, used as replacement values for `named_with`.
  auto str = [](const char* s) { return [s](mp::Writer& w) { w.str(s); }; };
  auto uint = [](std::uint64_t v) { return [v](mp::Writer& w) { w.uint(v); }; };
  struct Case {
    const char* what;
    Bytes in;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no path_idx", named_with(u, {{"path_idx", std::nullopt}}), "missing field `path_idx`"},
      {"no threat_at", named_with(u, {{"threat_at", std::nullopt}}), "missing field `threat_at`"},
      {"104 values", positional(u, 104), "invalid length 104, expected struct Unit with 105 elements"},
      {"87 values", positional(u, 87), "invalid length 88, expected struct Unit with 105 elements"},
      {"106 values", positional(u, 106), "array had incorrect length, expected 105"},
      {"a string", build(str("x")), "invalid type: string \"x\", expected struct Unit"},
      {"unknown def", named_with(u, {{"def", str("x")}}), "unknown unit x"},
      {"volleys 256", named_with(u, {{"volleys", uint(256)}}), "invalid value: integer `256`, expected u8"},
      {"air mode group", named_with(u, {{"air_mode", str("group")}}),
       "unknown variant `group`, expected one of `defend`, `ground`"},
      {"air state 4", named_with(u, {{"air_state", uint(4)}}),
       "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {"orbit key 3", named_with(u, {{"orbit_key", uint(3)}}),
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {"odd path",
       named_with(u, {{"path",
                       [](mp::Writer& w) {
                         // Three numbers cannot form x/z pairs.
                         rec::write(w, std::vector<double>{1, 2, 3});
                       }}}),
       "invalid length 3, expected a path of x and z pairs"},
      {"path index past the end", named_with(u, {{"path_idx", uint(3)}}),
       "invalid value: path_idx `3`, expected at most 2 (the waypoints of the path)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of([&] { rec::from_msgpack<ents::Unit>(c.in); }), c.error);
  }
  // 88 values: `loading` left off the end reads as none.
  EXPECT_EQ(error_of([&] { rec::from_msgpack<ents::Unit>(positional(u, 88)); }),
            "invalid length 88, expected struct Unit with 105 elements");
  // `air_mode` given as an index also reads, and index 1 is ground.
  EXPECT_EQ(rec::from_msgpack<ents::Unit>(named_with(u, {{"air_mode", uint(1)}})).air_mode,
            ents::AirMode::ground);
  // A used-up path (2 x path_idx equal to its length) is fine.
  EXPECT_EQ(rec::from_msgpack<ents::Unit>(named_with(u, {{"path_idx", uint(2)}})).path_idx, 2u);

  // Texts are shared: `typ` is the definition's own id text, `armed` one copy.
  const auto a = rec::from_msgpack<ents::Unit>(named_with(u, {{"armed", str("zz_armed_type")}}));
  const auto b = rec::from_msgpack<ents::Unit>(named_with(u, {{"armed", str("zz_armed_type")}}));
  // `typ` comes from the table's definition, not from the text that was read.
  EXPECT_EQ(a.typ.data(), unit_def("hoplite")->id.data());
  // Two separate reads of the same unknown text end up with the same storage, so interned texts
  // are shared across reads.
  EXPECT_EQ(a.armed.data(), b.armed.data());
}

TEST(UnitRecord, OrderIdsStayEqualThroughARestore) {
  // The plane's orbit key names its own order id 41. The transport's `loading` names its own order
  // id 77.
  auto plane = land_unit(50, 0);
  plane.order = ents::Order(ok::Move{.x = 3, .z = 4});
  plane.order.oid = 41;
  plane.orbit_key = ents::orbit_key::Order{41};
  auto transport = land_unit(51, 0);
  transport.order = ents::Order(ok::Load{50});
  transport.order.oid = 77;
  transport.loading = std::pair<std::uint32_t, double>{77, 12};
  const std::vector<ents::Unit> units = {plane, transport};
  Bytes saved;
  {
    // Writing under a capturing scope, which is closed before the restore scope opens.
    codec::Scope capture(true);
    saved = rec::to_msgpack(units);
  }
  // Reads in this scope give orders new ids, so the references to those ids must be rewritten
  // along with them.
  codec::Scope restore(false);
  // One unit at a time through the unit's compiled codec, in one restore:
  // reading the list whole would expand the unit record's description in
  // this file (how small a unit can be written, to bound the reservation).
  std::vector<ents::Unit> back;
  mp::Reader r(saved);
  const std::size_t n = r.enter_array("a sequence");
  // Each unit is read into a blank unit added to `back`, all within the one restore scope.
  for (std::size_t i = 0; i < n; ++i) rec::read(r, back.emplace_back(rec::blank<ents::Unit>()));
  // Closes the array entered above.
  r.leave();
  ASSERT_EQ(back.size(), 2u);
  // The order id changed in the restore, yet the orbit key still points at the plane's new id.
  EXPECT_NE(back[0].order.oid, 41u);
  EXPECT_EQ(std::get<ents::orbit_key::Order>(back[0].orbit_key).oid, back[0].order.oid);
  EXPECT_NE(back[1].order.oid, back[0].order.oid);
  // `loading` follows the transport's new order id, and its second value, 12, is kept unchanged.
  EXPECT_EQ(back[1].loading->first, back[1].order.oid);
  EXPECT_EQ(back[1].loading->second, 12);
}

// ---------------------------------------------------------------- buildings

data::map::terrain::GameMap water_map() {
  data::map::terrain::GameMap m;
  // A 6 by 4 map. Tiles are stored row by row, so tile (x, z) is at index z * 6 + x; (4, 2) is
  // index 16.
  m.w = 6;
  m.h = 4;
  // Row 0: water, shallow water, water, land ...; rows below all water but
  // one land tile at (4, 2).
  m.tiles = {0, 1, 0, 2, 2, 2,  //
             0, 0, 1, 1, 0, 0,  //
             1, 0, 0, 0, 5, 0,  //
             0, 0, 0, 0, 0, 0};
  return m;
}

TEST(BuildingRecord, StartsWithItsCreationValues) {
  const auto map = water_map();
  struct Case {
    double max_hp;
    bool built;
    double hp, progress;
  };
  // In these cases an unbuilt building starts with a small part of `max_hp` (2 of 15, 1 of 4) and
  // progress 0. A built one starts with full hp and progress 1.
  for (const auto& c : std::vector<Case>{{15, false, 2, 0}, {4, false, 1, 0}, {600, true, 600, 1}}) {
    const auto b = ents::new_building({.id = 9,
                                       .owner = 2,
                                       .def = building_def("farm"),
                                       .built = c.built,
                                       .tx = 1,
                                       .tz = 1,
                                       .max_hp = c.max_hp},
                                      map);
    EXPECT_EQ(b.hp, c.hp) << c.max_hp;
    EXPECT_EQ(b.progress, c.progress);
    EXPECT_EQ(b.built, c.built);
  }
  types::BuildingDef well = *building_def("oil_well");
  // A local copy with a changed size, passed by address in place of the table entry.
  well.size = 3;
  const auto w = ents::new_building(
      {.id = 3, .owner = 0, .def = &well, .built = true, .tx = 10, .tz = 20, .max_hp = 100}, map);
  // Size 3 placed at tile (10, 20) is centred at (11.5, 21.5).
  EXPECT_EQ(w.x, 11.5);
  EXPECT_EQ(w.z, 21.5);
  // The rally point starts at x 11.5 and z 25.
  EXPECT_EQ(w.rally_x, 11.5);
  EXPECT_EQ(w.rally_z, 25);
  EXPECT_FALSE(w.offshore);  // off the map
  // Even though `def` points to a local copy, `typ` shares the table entry's id text.
  EXPECT_EQ(w.typ.data(), building_def("oil_well")->id.data());

  // Only an oil-deposit building can be offshore.
  well.size = 2;
  // The 2 by 2 footprint at (0, 1) covers only water tiles, so the well is offshore.
  EXPECT_TRUE(ents::new_building({.id = 4, .def = &well, .tx = 0, .tz = 1, .max_hp = 1}, map).offshore);
  EXPECT_FALSE(ents::new_building({.id = 5, .def = building_def("farm"), .tx = 0, .tz = 1, .max_hp = 1}, map)
                   .offshore);

  // A city takes its own id as `city_id`, its owner as `founder`, and `city_name` as its name.
  const auto city = ents::new_building(
      {.id = 7, .owner = 3, .def = building_def("city"), .built = true, .max_hp = 10, .city_name = "Aram"},
      map);
  EXPECT_EQ(city.city_id, 7u);
  EXPECT_EQ(city.founder, 3);
  EXPECT_EQ(city.name, "Aram");
  // A building that is not a city has founder -1 and an empty name.
  EXPECT_EQ(w.founder, -1);
  EXPECT_TRUE(w.name.empty());
}

TEST(BuildingRecord, OffshoreOnlyWhenTheWholeFootprintIsWater) {
  const auto map = water_map();
  struct Case {
    double tx, tz, size;
    bool offshore;
  };
  const std::vector<Case> cases = {
      {0, 1, 2, true},   {0, 0, 3, true},  {2, 0, 2, false},  // (3, 0) is land
      {3, 2, 2, false},                                       // forest at (4, 2)
      {4, 2, 0, true},                                        // empty footprint
      {5, 3, 1, true},   {5, 3, 2, false},                    // runs off the map
      {-1, 0, 1, false}, {0, 3, 1, true},
  };
  // The footprint is size by size tiles starting at (tx, tz). A size of 0 covers no tiles and
  // reads as offshore, and any tile off the map makes the result false.
  for (const auto& c : cases) {
    EXPECT_EQ(core::sim::placement::is_offshore(map, c.tx, c.tz, c.size), c.offshore)
        << c.tx << "," << c.tz << " size " << c.size;
  }
}

ents::Building varied_building() {
  // Built on an empty map with a city definition. One work spot, a `chop` set and a top tier of 2
  // give the round trip non-empty values.
  auto b = ents::new_building({.id = 8,
                               .owner = 1,
                               .def = building_def("city"),
                               .built = true,
                               .tx = 2,
                               .tz = 3,
                               .max_hp = 500,
                               .city_name = "Tirin"},
                              data::map::terrain::GameMap{});
  b.queue = {qi::Tech{codec::intern("t"), 0.5, {}}};
  b.workers = {3, 4};
  b.tier = 2;
  // Four numbers make one work spot; reading checks that the length is a multiple of 4.
  b.spots = std::vector<double>{1, 2, 3, 4};
  b.chop.emplace();
  b.chop->insert({9, 0});
  b.ammo = {"icbm"};
  b.reload = "icbm";
  return b;
}

TEST(BuildingRecord, SavedFormAndReading) {
  const auto b = varied_building();
  const Bytes bytes = rec::to_msgpack(b);
  // Checks the opening bytes of the named form, which hold the map header.
  EXPECT_EQ(hex(Bytes(bytes.begin(), bytes.begin() + 3)), "de0038");
  const auto e = entries(bytes);
  // A building writes 56 keys, with `offshore` and `tier` at fixed positions.
  ASSERT_EQ(e.size(), 56u);
  EXPECT_EQ(e.front().first, "id");
  EXPECT_EQ(e[27].first, "offshore");
  EXPECT_EQ(e[42].first, "tier");
  EXPECT_EQ(e.back().first, "reload");
  for (bool named : {true, false}) round_trip(b, named);

  // `chop` may be missing and then reads as empty. `reload` may not, as the first case below
  // shows.
  const auto lean = rec::from_msgpack<ents::Building>(named_with(b, {{"chop", std::nullopt}}));
  EXPECT_FALSE(lean.chop.has_value());
  struct Case {
    const char* what;
    Bytes in;
    std::string error;
  };
  auto spots = [](std::vector<double> v) { return [v](mp::Writer& w) { rec::write(w, v); }; };
  const std::vector<Case> cases = {
      {"no reload", named_with(b, {{"reload", std::nullopt}}), "missing field `reload`"},
      {"55 values", positional(b, 55), "invalid length 55, expected struct Building with 56 elements"},
      {"unknown def", named_with(b, {{"def", [](mp::Writer& w) { w.str("x"); }}}), "unknown building x"},
      {"tier 3", named_with(b, {{"tier", [](mp::Writer& w) { w.uint(3); }}}),
       "invalid value: integer `3`, expected a city tier 0 <= i < 3"},
      {"spots of 6", named_with(b, {{"spots", spots({1, 2, 3, 4, 5, 6})}}),
       "invalid length 6, expected a list of work spots of 4 numbers each"},
      {"ring spots of 2", named_with(b, {{"ring_spots", spots({1, 2})}}),
       "invalid length 2, expected a list of work spots of 4 numbers each"},
      {"a bool", Bytes{0xc3}, "invalid type: boolean `true`, expected struct Building"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of([&] { rec::from_msgpack<ents::Building>(c.in); }), c.error);
  }
}

// ---------------------------------------------------------------- store queries

TEST(StoreQueries, SpotsBaseCapacityAndProducers) {
  const auto map = water_map();
  // A carrier definition with its hangar removed; the other copy keeps its hangar but has an empty
  // (not absent) training list.
  types::UnitDef bare_carrier = *unit_def("aircraft_carrier");
  bare_carrier.hangar.reset();
  types::UnitDef empty_trainer = *unit_def("aircraft_carrier");
  empty_trainer.trains = std::vector<std::string>{};

  ents::Entities store;
  auto airport =
      ents::new_building({.id = 1, .owner = 0, .def = building_def("airport"), .max_hp = 100}, map);
  airport.alive = false;  // dead and unbuilt: still seven places
  store.set(1, std::make_unique<ents::Building>(airport));
  auto dead_farm = ents::new_building({.id = 2, .owner = 0, .def = building_def("farm"), .max_hp = 100}, map);
  dead_farm.alive = false;
  // A dead farm still keeps work spots, which `spots_of` must return.
  dead_farm.spots = std::vector<double>{1, 2, 3, 4};
  store.set(2, std::make_unique<ents::Building>(dead_farm));
  store.set(3, std::make_unique<ents::Unit>(
                   ents::new_unit({.id = 3, .owner = 0, .def = unit_def("aircraft_carrier")})));
  store.set(4, std::make_unique<ents::Unit>(ents::new_unit({.id = 4, .owner = 0, .def = &bare_carrier})));
  store.set(5, std::make_unique<ents::Unit>(ents::new_unit({.id = 5, .owner = 0, .def = &empty_trainer})));
  store.set(6,
            std::make_unique<ents::Unit>(ents::new_unit({.id = 6, .owner = 0, .def = unit_def("hoplite")})));
  // A resource node; id 8 is never set, so the queries below also meet a missing id.
  store.set(7, std::make_unique<ents::ResourceNode>(ents::ResourceNode{.id = 7}));
  store.set(9, std::make_unique<ents::Building>(ents::new_building(
                   {.id = 9, .owner = 1, .def = building_def("farm"), .max_hp = 100}, map)));

  // `spots_of` returns the stored spots even for a dead building, and an empty list when none are
  // stored.
  const auto s = core::sim::behavior::spots_of(store, 2);
  EXPECT_EQ(std::vector<double>(s.begin(), s.end()), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_TRUE(core::sim::behavior::spots_of(store, 1).empty());

  // Only the airport (dead or not) and the carrier with its hangar give 7 places. Every other
  // building, unit, node and missing id gives 0.
  const std::map<std::uint32_t, double> capacity = {{1, 7}, {2, 0}, {3, 7}, {4, 0},
                                                    {6, 0}, {7, 0}, {8, 0}, {99, 0}};
  for (const auto& [id, c] : capacity) EXPECT_EQ(core::sim::air::base_capacity(store, id), c) << id;

  using P = std::pair<bool, std::uint32_t>;
  struct Case {
    std::int32_t player;
    std::uint32_t id;
    P result;
  };
  // `own_producer` returns whether the entity is a producer the player owns, together with the id
  // it was asked about.
  const std::vector<Case> cases = {
      {0, 9, P{false, 9}},                       // another player's building
      {1, 9, P{true, 9}},                        // own, under construction
      {0, 2, P{false, 2}},                       // dead
      {0, 5, P{true, 5}},                        // own unit with an empty training list
      {0, 3, P{true, 3}},  {0, 6, P{false, 6}},  // a unit that trains nothing
      {1, 3, P{false, 3}}, {0, 7, P{false, 7}}, {0, 8, P{false, 8}}, {0, 1000, P{false, 1000}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(core::sim::exec::own_producer(store, c.player, c.id), c.result) << c.id;
}

}  // namespace

}  // namespace entity_records_test
