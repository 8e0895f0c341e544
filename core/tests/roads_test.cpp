// Road wear map: owner changes and their log, the snapshot encoding of
// changed tiles, and the saved form with its checks.

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/tests/msgpack_bytes.hpp"

#include "core/src/sim/roads.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/tests/round_trip.hpp"

namespace roads_test {

namespace {

using testing_round_trip::round_trip;

namespace rec = data::util::record;
namespace mp = data::util::msgpack;
using core::sim::roads::encode_road_tiles;
using core::sim::roads::RoadMap;
using testing_bytes::build;
using testing_bytes::Bytes;

TEST(Roads, SetLogsEveryChangeAndNothingElse) {
  RoadMap m(4, 3);
  EXPECT_EQ(m.owner, std::vector<std::uint8_t>(12, 0));
  EXPECT_EQ(m.prune_at, 64u);
  // set returns true only when it changes a tile, and only then logs it. owner stores the player
  // plus one, so 0 means no road and player 2 reads back as 3.
  EXPECT_TRUE(m.set(5, 0));
  EXPECT_FALSE(m.set(5, 0));   // already that player's
  EXPECT_TRUE(m.set(5, 2));    // taken over: logged again
  // Tile 12 lies past the last of the 12 tiles, so it is refused and not logged.
  EXPECT_FALSE(m.set(12, 0));  // off the map
  // Player 254 is the highest that fits a byte, stored as 255.
  EXPECT_TRUE(m.set(11, 254));
  EXPECT_EQ(m.owner[5], 3);
  EXPECT_EQ(m.owner[11], 255);
  EXPECT_EQ(m.log, (std::vector<std::size_t>{5, 5, 11}));
}

TEST(Roads, EncodesChangedTilesAsStepsAndOwners) {
  std::vector<std::uint8_t> owner(64, 0);
  owner[0] = 4;
  owner[1] = 2;
  owner[5] = owner[6] = 1;
  owner[40] = 3;
  // Each changed tile becomes a pair of a step and an owner byte. The first step counts from one
  // before tile 0, so tile 5 gives 6, tile 6 then gives 1 and tile 40 gives 34.
  EXPECT_EQ(encode_road_tiles({5, 6, 40}, owner), (std::vector<std::uint64_t>{6, 1, 1, 1, 34, 3}));
  EXPECT_EQ(encode_road_tiles({0, 1}, owner), (std::vector<std::uint64_t>{1, 4, 1, 2}));
  EXPECT_TRUE(encode_road_tiles({}, owner).empty());
  // An index at or past the owner layer's length is fatal.
  EXPECT_THROW(encode_road_tiles({5, 64}, owner), data::util::Fatal);
}

// Five by four gives 20 tiles. Tile 3 is set twice, so the log holds three entries, and the trail
// is filled with 42 before 7.
RoadMap populated() {
  RoadMap m(5, 4);
  m.set(3, 0);
  m.set(19, 6);
  m.set(3, 1);
  m.trail.insert({42, {3.5, 0.25}});
  m.trail.insert({7, {19.75, 3.0}});
  m.prune_at = 110;
  return m;
}

TEST(Roads, SavedFormRoundTripsInBothForms) {
  const RoadMap m = populated();
  for (const bool named : {true, false}) {
    const RoadMap back = round_trip(m, named);
    // The trail keeps insertion order through both forms, so 42 comes back before 7.
    EXPECT_EQ(std::vector<std::uint32_t>({back.trail.begin()->first, std::next(back.trail.begin())->first}),
              (std::vector<std::uint32_t>{42, 7}));
  }
  // The named form, byte for byte.
  const Bytes want = build([](mp::Writer& w) {
    w.map(6);
    w.str("w");
    w.uint(5);
    w.str("h");
    w.uint(4);
    w.str("owner");
    std::vector<std::uint8_t> owner(20, 0);
    owner[3] = 2;
    owner[19] = 7;
    w.bin(owner);
    w.str("log");
    // Each logged index takes eight bytes with the low byte first, so only bytes 0, 8 and 16 are
    // nonzero.
    std::vector<std::uint8_t> log(24, 0);
    log[0] = 3, log[8] = 19, log[16] = 3;
    w.bin(log);
    w.str("trail");
    w.map(2);
    w.uint(42);
    w.array(2);
    w.f64(3.5);
    w.f64(0.25);
    w.uint(7);
    w.array(2);
    w.f64(19.75);
    w.f64(3.0);
    w.str("prune_at");
    w.uint(110);
  });
  EXPECT_EQ(rec::to_msgpack(populated()), want);
}

// Empty when the bytes decode; only a DecodeError is turned into text.
std::string error_of(const Bytes& in) {
  try {
    rec::from_msgpack<RoadMap>(in);
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
  return "";
}

// A positional record with the given size, owner layer and log.
Bytes positional(std::uint64_t w, std::uint64_t h, std::size_t owner_len, std::vector<std::uint64_t> log) {
  // Writes the fields in named-form order, with an owner layer of ones, an empty trail and
  // prune_at 64.
  return build([&](mp::Writer& wr) {
    wr.array(6);
    wr.uint(w);
    wr.uint(h);
    wr.bin(std::vector<std::uint8_t>(owner_len, 1));
    std::vector<std::uint8_t> bytes(log.size() * 8);
    // Log entries are copied in the host's byte order.
    for (std::size_t i = 0; i < log.size(); ++i) std::memcpy(bytes.data() + 8 * i, &log[i], 8);
    wr.bin(bytes);
    wr.map(0);
    wr.uint(64);
  });
}

TEST(Roads, ReaderRefusesLayersAndLogsThatDoNotFitTheMap) {
  // A 3 by 2 map needs exactly six owner bytes. Log index 5 is its last tile and index 6 the first
  // one off it.
  EXPECT_EQ(error_of(positional(3, 2, 6, {0, 5})), "");
  EXPECT_EQ(error_of(positional(0, 0, 0, {})), "");
  EXPECT_EQ(error_of(positional(3, 2, 5, {})), "a road owner layer of the wrong length");
  EXPECT_EQ(error_of(positional(3, 2, 7, {})), "a road owner layer of the wrong length");
  // w * h wraps around to 0 in 64 bits.
  EXPECT_EQ(error_of(positional(1ull << 32, 1ull << 32, 0, {})), "a road owner layer of the wrong length");
  EXPECT_EQ(error_of(positional(3, 2, 6, {0, 6})), "a logged road tile off the map");
  EXPECT_EQ(error_of(positional(3, 2, 6, {~0ull})), "a logged road tile off the map");
}

}  // namespace

}  // namespace roads_test
