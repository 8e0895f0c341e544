// The saved battle line: its named and positional forms, exact round trips
// of the values a fresh line holds, and the reading rules with their texts.

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/tactics.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/tests/msgpack_bytes.hpp"
#include "data/tests/round_trip.hpp"

namespace tactics_record_test {

namespace {

using testing_round_trip::round_trip;

namespace tactics = core::sim::tactics;
namespace codec = core::state::codec;
namespace mp = data::util::msgpack;
namespace rec = data::util::record;
using testing_bytes::build;
using testing_bytes::Bytes;
using testing_bytes::hex;
using testing_bytes::put;

// Negative infinity is the `fired` value of a line that has never fired.
constexpr double INF = std::numeric_limits<double>::infinity();

// A line as it stands right after forming: two members in one rank, never
// in reach yet.
tactics::Line fresh_line() {
  tactics::Line l;
  l.dx = 0.6;
  l.dz = -0.8;
  l.cx = 10.25;
  l.cz = 20.5;
  // Slots are inserted with 300 before 7. The saved and read forms keep this insertion order, not
  // the order of the ids.
  l.slots.insert({300, {-0.5, 0}});
  l.slots.insert({7, {0.5, 1.5}});
  l.formed = 42;
  l.seen = 42;
  l.fired = -INF;
  l.stepped = 42;
  l.speed = 1.2;
  l.melee = false;
  return l;
}

using testing_bytes::error_of;

// The named form with entries written by `body`.
Bytes line_map(std::size_t n, const std::function<void(mp::Writer&)>& body) {
  // `n` must equal the number of key-value pairs that `body` writes, or the reader reads past the
  // map or stops short of it.
  return build([&](mp::Writer& w) {
    w.map(n);
    body(w);
  });
}

// Writes the "slots" key, then a map from member id to a two-number array, in the listed order.
// Repeated ids are written as given, which the repeated-member test relies on.
void put_slots(mp::Writer& w, std::initializer_list<std::pair<std::uint32_t, std::array<double, 2>>> s) {
  w.str("slots");
  w.map(s.size());
  for (const auto& [id, ab] : s) {
    w.uint(id);
    w.array(2);
    w.f64(ab[0]);
    w.f64(ab[1]);
  }
}

// Everything but "melee", in the saved order.
void all_but_melee(mp::Writer& w) {
  // The ten keys follow the order in which a save writes them, so a map made from these plus
  // "melee" should match a fresh line byte for byte.
  put(w, "dx", 0.6);
  put(w, "dz", -0.8);
  put(w, "cx", 10.25);
  put(w, "cz", 20.5);
  put_slots(w, {{300, {-0.5, 0}}, {7, {0.5, 1.5}}});
  put(w, "formed", 42);
  put(w, "seen", 42);
  put(w, "fired", -INF);
  put(w, "stepped", 42);
  put(w, "speed", 1.2);
}

TEST(SavedLine, NamedFormHasElevenKeysInOrderWithFullFloats) {
  const Bytes expected = line_map(11, [](mp::Writer& w) {
    all_but_melee(w);
    w.str("melee");
    w.boolean(false);
  });
  const Bytes got = rec::to_msgpack(fresh_line());
  // Comparing as hex makes any mismatch readable in the failure message.
  EXPECT_EQ(hex(got), hex(expected));
  // The pieces a reader of another make depends on: an unfired line's -inf as
  // 9 bytes, a small id as a positive fixint, a large one as uint16.
  EXPECT_NE(hex(got).find("a56669726564cbfff0000000000000"), std::string::npos);  // "fired" -inf
  EXPECT_NE(hex(got).find("a5736c6f7473"
                          "82"
                          "cd012c92"),
            std::string::npos);                               // slots {300: [..
  EXPECT_NE(hex(got).find("0792cb3fe0"), std::string::npos);  // 7: [0.5, ..
  // The body writer of a save gives the same bytes.
  codec::Counted counted;
  // Counted is a body writer; writing through it must produce the same bytes as to_msgpack.
  rec::write(counted, fresh_line());
  EXPECT_EQ(counted.bytes(), got);
}

// The world keeps its lines by company key, in the order they formed.
TEST(SavedLine, LinesByCompanyKeepTheirOrderWithKeysInTheirSmallestForm) {
  data::util::OrderedMap<std::int64_t, tactics::Line> lines;
  lines.insert({1000002, fresh_line()});
  lines.insert({7, tactics::Line{}});
  const Bytes b = rec::to_msgpack(lines);
  const std::string h = hex(b);
  EXPECT_EQ(h.substr(0, 14), "82ce000f42428b");  // {1000002: {...
  // The map must end with key 7 as a single byte, followed by a default Line written exactly as it
  // is on its own.
  const std::string second = "07" + hex(rec::to_msgpack(tactics::Line{}));
  EXPECT_EQ(h.substr(h.size() - second.size()), second);  // ..., 7: {...}}
  // Reading back keeps 1000002 as the first entry, and its line compares equal to the fresh one.
  const auto back = rec::from_msgpack<data::util::OrderedMap<std::int64_t, tactics::Line>>(b);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.begin()->first, 1000002);
  EXPECT_EQ(back.begin()->second, fresh_line());
}

TEST(SavedLine, RoundTripsBitForBitInBothForms) {
  tactics::Line nan_speed = fresh_line();
  nan_speed.speed = std::numeric_limits<double>::quiet_NaN();
  nan_speed.melee = true;
  tactics::Line empty = fresh_line();
  empty.slots.clear();
  // Each case is tried in the named form and the positional form: a fresh line, one with a NaN
  // speed and melee set, and one with no slots.
  for (const tactics::Line& line : {fresh_line(), nan_speed, empty}) {
    for (bool named : {true, false}) {
      // A NaN speed is not equal to itself: the fields are compared below.
      const tactics::Line back = round_trip(line, named, testing_round_trip::Compare::bytes);
      // Comparing bit patterns catches a change of sign or a swap of infinity for another value.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(back.fired), std::bit_cast<std::uint64_t>(-INF));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(back.speed), std::bit_cast<std::uint64_t>(line.speed));
      ASSERT_EQ(back.slots.size(), line.slots.size());
      // The read line must list its slots in the same order as the written one, not just hold the
      // same entries.
      auto it = back.slots.begin();
      for (const auto& [id, ab] : line.slots) {
        EXPECT_EQ(it->first, id);
        EXPECT_EQ(it->second, ab);
        ++it;
      }
    }
  }
  EXPECT_NE(hex(rec::to_msgpack(empty)).find("a5736c6f747380"), std::string::npos);  // "slots": {}
}

TEST(SavedLine, ReadsKeysInAnyOrderAndSkipsUnknownOnes) {
  // Twelve entries: "melee" comes first, an unknown key holds a nested array, and the rest appear
  // in reverse order. The result must equal a fresh line, so fields are matched by name and the
  // unknown value is skipped whole.
  const Bytes shuffled = line_map(12, [](mp::Writer& w) {
    w.str("melee");
    w.boolean(false);
    w.str("later");  // a key of a newer writer
    w.array(1);
    w.nil();
    put(w, "speed", 1.2);
    put(w, "stepped", 42);
    put_slots(w, {{300, {-0.5, 0}}, {7, {0.5, 1.5}}});
    put(w, "fired", -INF);
    put(w, "seen", 42);
    put(w, "formed", 42);
    put(w, "cz", 20.5);
    put(w, "cx", 10.25);
    put(w, "dz", -0.8);
    put(w, "dx", 0.6);
  });
  EXPECT_EQ(rec::from_msgpack<tactics::Line>(shuffled), fresh_line());
}

TEST(SavedLine, ARepeatedMemberKeepsItsFirstPlaceWithItsLastSlot) {
  const Bytes b = line_map(11, [](mp::Writer& w) {
    put(w, "dx", 0.6);
    put(w, "dz", -0.8);
    put(w, "cx", 10.25);
    put(w, "cz", 20.5);
    put_slots(w, {{7, {1, 0}}, {9, {2, 0}}, {7, {3, 0}}});
    put(w, "formed", 42);
    put(w, "seen", 42);
    put(w, "fired", -INF);
    put(w, "stepped", 42);
    put(w, "speed", 1.2);
    w.str("melee");
    w.boolean(true);
  });
  // Slots 7, 9 and 7 read as two members. Member 7 stays first with its last value {3, 0}, and 9
  // comes second.
  const tactics::Line l = rec::from_msgpack<tactics::Line>(b);
  ASSERT_EQ(l.slots.size(), 2u);
  EXPECT_EQ(l.slots.begin()->first, 7u);
  EXPECT_EQ(l.slots.begin()->second, (std::array<double, 2>{3, 0}));
  EXPECT_EQ(std::next(l.slots.begin())->first, 9u);
}

TEST(SavedLine, BadInputFailsWithItsText) {
  // The positional form is written with `false`; the "cut off" case drops its last three bytes.
  const Bytes positional = rec::to_msgpack(fresh_line(), false);
  // The array header claims 10 elements and really has 10: everything but "melee".
  Bytes short_array = build([&](mp::Writer& w) {
    w.array(10);
    const tactics::Line l = fresh_line();
    w.f64(l.dx);
    w.f64(l.dz);
    w.f64(l.cx);
    w.f64(l.cz);
    rec::write(w, l.slots);
    for (double v : {l.formed, l.seen, l.fired, l.stepped, l.speed}) w.f64(v);
  });
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"no melee", line_map(10, all_but_melee), "missing field `melee`"},
      {"dx twice",
       line_map(12,
                [](mp::Writer& w) {
                  all_but_melee(w);
                  put(w, "dx", 1);
                  w.str("melee");
                  w.boolean(false);
                }),
       "duplicate field `dx`"},
      {"short array", short_array, "invalid length 10, expected struct Line with 11 elements"},
      {"a number for the line", build([](mp::Writer& w) { w.uint(5); }),
       "invalid type: integer `5`, expected struct Line"},
      {"melee as a number",
       line_map(11,
                [](mp::Writer& w) {
                  all_but_melee(w);
                  w.str("melee");
                  w.uint(1);
                }),
       "invalid type: integer `1`, expected a boolean"},
      {"cut off", Bytes(positional.begin(), positional.end() - 3), "unexpected end of input"},
  };
  for (const Case& c : cases) {
    // error_of runs the read and returns the text of the error it raises, which must match the
    // case's text exactly.
    EXPECT_EQ(error_of([&] { rec::from_msgpack<tactics::Line>(c.bytes); }), c.error) << c.name;
  }
}

}  // namespace

}  // namespace tactics_record_test
