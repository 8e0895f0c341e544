// Saved forms of unit groups, formations and formation slots: their exact
// bytes, round trips through both writers, and the reading rules.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/entities.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/tests/msgpack_bytes.hpp"
#include "data/tests/round_trip.hpp"

namespace group_records_test {

namespace {

using testing_round_trip::round_trip;

namespace ents = core::sim::entities;
namespace codec = core::state::codec;
namespace mp = data::util::msgpack;
namespace rec = data::util::record;
using testing_bytes::build;
using testing_bytes::Bytes;
using testing_bytes::hex;
using testing_bytes::put;

using testing_bytes::error_of;

// Posts are inserted under 9 and then 2, so the written order can show insertion order rather than
// key order; face is negative.
ents::Group guarding_group() {
  ents::Group g{.id = 300, .owner = 1, .num = 4, .guard = 77, .posts = {}, .face = -1.25};
  g.posts.insert({9, ents::Post{10.5, 3.5}});
  g.posts.insert({2, ents::Post{-1, 0.25}});
  return g;
}

// Slots are inserted under 40 and then 12, so the written order shows whether member order
// survives.
ents::Formation two_member_formation() {
  ents::Formation f{.id = 5, .typical = 1.4, .heading = 0.5, .slots = {}, .eta = 12, .eta_tick = 340};
  f.slots.insert({40, ents::FormationSlot{-1, 0, 20.5, 30.5}});
  f.slots.insert({12, ents::FormationSlot{1, 2.5, 22.5, 28}});
  return f;
}

// A named Group map with the entries the caller writes, in its order.
Bytes group_map(int n, const std::function<void(mp::Writer&)>& entries) {
  return build([&](mp::Writer& w) {
    w.map(static_cast<std::size_t>(n));
    entries(w);
  });
}

TEST(GroupRecords, NewGroupHasTheseExactBytes) {
  const ents::Group g{.id = 7, .owner = 3, .num = 2, .guard = 0, .posts = {}, .face = 0};
  // The bytes are fixed, so any change to field names, field order or value types fails here.
  EXPECT_EQ(hex(rec::to_msgpack(g)),
            "86a2696407a56f776e657203a36e756dcb4000000000000000a5677561726400a5706f73747380a466616365cb"
            "0000000000000000");
}

TEST(GroupRecords, BothWritersGiveTheSameBytesAndReadBackEqual) {
  const ents::Group g = guarding_group();
  const ents::Formation f = two_member_formation();
  // Counted and the plain Writer must emit identical bytes for the same records written in
  // sequence.
  codec::Counted counted;
  rec::Codec<ents::Group>::write(counted, g);
  rec::Codec<ents::Formation>::write(counted, f);
  mp::Writer plain;
  rec::Codec<ents::Group>::write(plain, g);
  rec::Codec<ents::Formation>::write(plain, f);
  EXPECT_EQ(counted.bytes(), plain.bytes());

  // round_trip checks the named form by default; passing false selects the nameless array form.
  round_trip(g);
  round_trip(f);
  // The nameless form: arrays of the same values in the same order.
  const Bytes arr = rec::to_msgpack(f, false);
  // 0x96 is the MessagePack header of a six-element array, one element per Formation field.
  EXPECT_EQ(arr.front(), 0x96);
  EXPECT_EQ(rec::from_msgpack<ents::Formation>(arr), f);
  round_trip(g, false);
}

TEST(GroupRecords, SlotsAndPostsKeepMemberOrder) {
  const Bytes f = rec::to_msgpack(two_member_formation());
  // "slots" then a map of two entries keyed 40 (first member) then 12.
  const std::string h = hex(f);
  const std::string slots = hex(build([](mp::Writer& w) { w.str("slots"); }));
  // Finds the encoded key "slots" in the hex text; the map header and the first key follow it.
  const auto at = h.find(slots);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(h.substr(at + slots.size(), 6), "822884");  // 2 entries, key 40, a slot of 4
  // The first slot's four named fields followed by key 12 show that the second member comes right
  // after the first.
  const std::string after_first = hex(build([](mp::Writer& w) {
    w.map(4);
    put(w, "a", -1);
    put(w, "b", 0);
    put(w, "fx", 20.5);
    put(w, "fz", 30.5);
    w.uint(12);
  }));
  EXPECT_NE(h.find(after_first), std::string::npos);

  const Bytes g = rec::to_msgpack(guarding_group());
  const std::string posts = hex(build([](mp::Writer& w) {
    w.str("posts");
    w.map(2);
    // The posts map opens with key 9, the first inserted, even though 2 is smaller.
    w.uint(9);
  }));
  EXPECT_NE(hex(g).find(posts), std::string::npos);
}

TEST(GroupRecords, ReadingRules) {
  // Writes the six Group fields, leaving out id or face when named; an empty name leaves nothing
  // out.
  const auto all_but = [](const std::string& skip) {
    return [skip](mp::Writer& w) {
      if (skip != "id") {
        w.str("id");
        w.uint(7);
      }
      w.str("owner");
      w.uint(3);
      put(w, "num", 2);
      w.str("guard");
      w.uint(0);
      w.str("posts");
      w.map(0);
      if (skip != "face") put(w, "face", 0.5);
    };
  };
  const ents::Group want{.id = 7, .owner = 3, .num = 2, .guard = 0, .posts = {}, .face = 0.5};

  // Keys in another order, an unknown key with a nested value, "num" as an
  // integer: the same record.
  const Bytes shuffled = group_map(7, [](mp::Writer& w) {
    put(w, "face", 0.5);
    w.str("posts");
    w.map(0);
    w.str("extra");
    w.array(2);
    w.nil();
    w.str("x");
    w.str("num");
    w.uint(2);
    w.str("guard");
    w.uint(0);
    w.str("owner");
    w.uint(3);
    w.str("id");
    w.uint(7);
  });
  EXPECT_EQ(rec::from_msgpack<ents::Group>(shuffled), want);

  struct Bad {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  const std::vector<Bad> bad = {
      {"missing face", group_map(5, all_but("face")), "missing field `face`"},
      {"id twice",
       group_map(7,
                 [&](mp::Writer& w) {
                   w.str("id");
                   w.uint(1);
                   // An extra id followed by all six fields makes seven entries, so id appears
                   // twice.
                   all_but("")(w);
                 }),
       "duplicate field `id`"},
      {"owner past i32",
       group_map(6,
                 [&](mp::Writer& w) {
                   w.str("id");
                   w.uint(7);
                   w.str("owner");
                   // 2^33 = 8589934592 exceeds the i32 maximum of 2147483647, and the error quotes
                   // the value.
                   w.uint(1ULL << 33);
                   put(w, "num", 2);
                   w.str("guard");
                   w.uint(0);
                   w.str("posts");
                   w.map(0);
                   put(w, "face", 0);
                 }),
       "invalid value: integer `8589934592`, expected i32"},
      {"nil for a group", Bytes{0xc0}, "invalid type: unit value, expected struct Group"},
      {"truncated", Bytes{0x86, 0xa2, 0x69, 0x64}, "unexpected end of input"},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(error_of([&] { rec::from_msgpack<ents::Group>(c.bytes); }), c.error) << c.what;
  }

  // A nameless FormationSlot with three elements where four are required.
  const Bytes three = build([](mp::Writer& w) {
    w.array(3);
    w.f64(1);
    w.f64(2);
    w.f64(3);
  });
  EXPECT_EQ(error_of([&] { rec::from_msgpack<ents::FormationSlot>(three); }),
            "invalid length 3, expected struct FormationSlot with 4 elements");
  // A bare integer stands where a Formation record should be.
  EXPECT_EQ(error_of([] { rec::from_msgpack<ents::Formation>(Bytes{0x01}); }),
            "invalid type: integer `1`, expected struct Formation");
}

TEST(GroupRecords, ARepeatedPostKeepsItsPlaceWithTheLastValue) {
  const Bytes b = group_map(6, [](mp::Writer& w) {
    w.str("id");
    w.uint(1);
    w.str("owner");
    w.uint(0);
    put(w, "num", 1);
    w.str("guard");
    w.uint(5);
    w.str("posts");
    // Three entries with key 4 given twice: the reader keeps two posts, 4 in its first place but
    // with the later x of 3.0, then 8.
    w.map(3);
    for (const auto& [id, x] : {std::pair{4u, 1.0}, std::pair{8u, 2.0}, std::pair{4u, 3.0}}) {
      w.uint(id);
      w.map(2);
      put(w, "x", x);
      put(w, "z", 0);
    }
    put(w, "face", 0);
  });
  const ents::Group g = rec::from_msgpack<ents::Group>(b);
  ASSERT_EQ(g.posts.size(), 2u);
  EXPECT_EQ(g.posts.begin()->first, 4u);
  EXPECT_EQ(g.posts.begin()->second.x, 3.0);
  EXPECT_EQ(std::next(g.posts.begin())->first, 8u);
}

}  // namespace

}  // namespace group_records_test
