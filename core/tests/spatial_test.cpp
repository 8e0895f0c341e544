// The spatial hash: cell layout, clamped inserts, query range and order,
// clearing, and the saved form with its refusals.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/tests/msgpack_bytes.hpp"

#include "core/src/sim/spatial.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/record.hpp"
#include "data/tests/round_trip.hpp"

namespace spatial_test {

namespace {

using testing_round_trip::round_trip;

namespace rec = data::util::record;
namespace mp = data::util::msgpack;
using core::sim::spatial::SpatialHash;
using testing_bytes::build;
using testing_bytes::Bytes;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Positions by id, and the ids a query visits.
struct World {
  std::unordered_map<std::uint32_t, std::pair<double, double>> at;
  SpatialHash hash = SpatialHash::create(10, 10, 4);

  void put(std::uint32_t id, double x, double z) {
    at[id] = {x, z};
    hash.insert(id, x, z);
  }
  std::vector<std::uint32_t> query(double x, double z, double r) const {
    std::vector<std::uint32_t> out;
    hash.query(
        x, z, r,
        [&](std::uint32_t id) {
          const auto it = at.find(id);
          return it == at.end() ? std::pair{NaN, NaN} : it->second;
        },
        [&](std::uint32_t id) { out.push_back(id); });
    return out;
  }
};

TEST(SpatialHash, CellsCoverTheMapWithOneSpareRowAndColumn) {
  const SpatialHash units = SpatialHash::create(10, 10, 4), buildings = SpatialHash::create(10, 10, 8);
  EXPECT_EQ(std::pair(units.cw, units.ch), std::pair(std::uint64_t{4}, std::uint64_t{4}));
  EXPECT_EQ(std::pair(buildings.cw, buildings.ch), std::pair(std::uint64_t{3}, std::uint64_t{3}));
  EXPECT_EQ(units.cells.size(), 16u);
}

TEST(SpatialHash, InsertsClampIntoTheBorderCells) {
  struct Case {
    double x, z;
    std::uint64_t bucket;
  };
  for (const Case c :
       {Case{-5, 1, 0}, Case{1000, 1, 3}, Case{NaN, 1, 0}, Case{1, NaN, 0}, Case{5, 1000, 13}}) {
    SpatialHash h = SpatialHash::create(10, 10, 4);
    h.insert(7, c.x, c.z);
    EXPECT_EQ(h.used, std::vector<std::uint64_t>{c.bucket}) << c.x << " " << c.z;
    EXPECT_EQ(h.cells[c.bucket], std::vector<std::uint32_t>{7});
  }
}

TEST(SpatialHash, QueriesVisitWithinRadiusInCellThenInsertionOrder) {
  World w;
  w.put(1, 5, 1);    // row 0, column 1
  w.put(2, 1, 5);    // row 1, column 0
  w.put(3, 6, 2);    // row 0, column 1, after 1
  w.put(4, -5, 1);   // clamped into column 0
  w.put(5, 2, 2);    // row 0, column 0
  w.put(9, 2, 2.5);  // gone from the world: its position is NaN
  w.at.erase(9);
  EXPECT_EQ(w.query(3, 3, 4), (std::vector<std::uint32_t>{5, 1, 3, 2}));
  // The square lies wholly left of the grid: nothing, not even id 4.
  EXPECT_TRUE(w.query(-5, 1, 3).empty());
  // Exactly on the radius is in, a hair beyond is out.
  EXPECT_EQ(w.query(2, 5, 3), (std::vector<std::uint32_t>{5, 2}));
  EXPECT_EQ(w.query(2, 5, std::nextafter(3.0, 0.0)), (std::vector<std::uint32_t>{2}));
  EXPECT_TRUE(w.query(NaN, 1, 3).empty());
  // A visitor answering false ends the query at the first match.
  std::vector<std::uint32_t> first;
  w.hash.query(
      3, 3, 4, [&](std::uint32_t id) { return w.at.at(id); },
      [&](std::uint32_t id) {
        first.push_back(id);
        return false;
      });
  EXPECT_EQ(first, std::vector<std::uint32_t>{5});
}

TEST(SpatialHash, ClearEmptiesUsedBucketsAndKeepsTheirStorage) {
  World w;
  w.hash.clear();
  EXPECT_TRUE(w.hash.used.empty());
  for (std::uint32_t id = 0; id < 20; ++id) w.put(id, 5, 5);
  const std::size_t cap = w.hash.cells[5].capacity();
  w.hash.clear();
  EXPECT_TRUE(w.hash.used.empty());
  for (const auto& b : w.hash.cells) EXPECT_TRUE(b.empty());
  EXPECT_EQ(w.hash.cells[5].capacity(), cap);
  w.put(1, 5, 5);
  EXPECT_EQ(w.hash.used, std::vector<std::uint64_t>{5});
}

// Marching units leave cells and fill others: a newly filled bucket takes
// the storage of one left empty, never of one filled again since the clear.
TEST(SpatialHash, NewlyFilledBucketsTakeTheStorageOfBucketsLeftEmpty) {
  World w;
  for (std::uint32_t id = 0; id < 20; ++id) w.put(id, 5, 5);  // bucket 5
  w.put(30, 9, 9);                                            // bucket 10
  const std::size_t cap = w.hash.cells[5].capacity();
  w.hash.clear();
  w.put(40, 9, 9);  // bucket 10 again
  w.put(41, 1, 1);  // bucket 0, new: takes bucket 5's storage
  EXPECT_EQ(w.hash.cells[0].capacity(), cap);
  EXPECT_EQ(w.hash.cells[5].capacity(), 0u);
  w.put(42, 5, 5);  // nothing left to take
  EXPECT_EQ(w.hash.cells[0], std::vector<std::uint32_t>{41});
  EXPECT_EQ(w.hash.cells[5], std::vector<std::uint32_t>{42});
  EXPECT_EQ(w.hash.cells[10], std::vector<std::uint32_t>{40});
  EXPECT_EQ(w.hash.used, (std::vector<std::uint64_t>{10, 0, 5}));
  EXPECT_EQ(w.query(5, 5, 20), (std::vector<std::uint32_t>{41, 42, 40}));
}

// Armies crowd into other cells: a full bucket trades its storage for the
// larger storage of a bucket left empty, and with none to spare keeps its
// smaller storage in a bucket that had none. Storage is made only for a
// crowd larger than any before, and never freed.
TEST(SpatialHash, CrowdedBucketsTradeStorageAndFreeNone) {
  World w;
  const auto capacities = [&] {
    std::multiset<std::size_t> out;
    for (const auto& b : w.hash.cells) {
      if (b.capacity() > 0) out.insert(b.capacity());
    }
    return out;
  };
  for (std::uint32_t id = 0; id < 40; ++id) w.put(id, 5, 5);  // bucket 5
  w.put(100, 9, 9);                                           // bucket 10
  const std::multiset<std::size_t> before = capacities();
  w.hash.clear();
  std::vector<std::uint32_t> crowd;
  for (std::uint32_t id = 200; id < 220; ++id) {
    w.put(id, 9, 9);
    crowd.push_back(id);
  }
  EXPECT_EQ(w.hash.cells[10], crowd);
  EXPECT_EQ(capacities(), before);
  EXPECT_EQ(w.hash.used, std::vector<std::uint64_t>{10});

  for (std::uint32_t id = 220; crowd.size() <= *before.rbegin(); ++id) {
    w.put(id, 9, 9);
    crowd.push_back(id);
  }
  EXPECT_EQ(w.hash.cells[10], crowd);
  const std::multiset<std::size_t> after = capacities();
  EXPECT_EQ(after.size(), before.size() + 1);
  EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
  EXPECT_EQ(w.query(9, 9, 1).size(), crowd.size());
}

Bytes saved(double cell, std::uint64_t cw, std::uint64_t ch, const std::vector<std::uint64_t>& used,
            const std::vector<std::vector<std::uint32_t>>& cells, bool named = true) {
  return build([&](mp::Writer& w) {
    named ? w.map(5) : w.array(5);
    if (named) w.str("cell");
    w.f64(cell);
    if (named) w.str("cw");
    w.uint(cw);
    if (named) w.str("ch");
    w.uint(ch);
    if (named) w.str("used");
    w.array(used.size());
    for (const auto u : used) w.uint(u);
    if (named) w.str("cells");
    w.array(cells.size());
    for (const auto& b : cells) {
      w.array(b.size());
      for (const auto id : b) w.uint(id);
    }
  });
}

std::string error_of(const Bytes& in) {
  try {
    rec::from_msgpack<SpatialHash>(in);
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
  return "";
}

TEST(SpatialHash, SavedFormWritesFilledBucketsInFirstFillOrder) {
  SpatialHash h = SpatialHash::create(10, 10, 4);
  h.insert(3, 9, 9);
  h.insert(1, 0, 0);
  h.insert(4, 9.5, 9);
  EXPECT_EQ(rec::to_msgpack(h), saved(4, 4, 4, {10, 0}, {{3, 4}, {1}}));
  EXPECT_EQ(rec::to_msgpack(h, false), saved(4, 4, 4, {10, 0}, {{3, 4}, {1}}, false));
  for (const bool named : {true, false}) {
    // Written again before and after its buckets are built.
    SpatialHash back = round_trip(h, named, testing_round_trip::Compare::bytes);
    back.build();
    EXPECT_EQ(rec::to_msgpack(back, named), rec::to_msgpack(h, named));
    EXPECT_EQ(back.cells, h.cells);
    EXPECT_EQ(back.used, h.used);
    EXPECT_EQ(std::tuple(back.cell, back.cw, back.ch), std::tuple(h.cell, h.cw, h.ch));
  }
}

TEST(SpatialHash, ReadingAGridAtTheCapMakesNoBucketsUntilBuilt) {
  // Some twenty bytes for four million cells: nothing is allocated by the
  // grid's size until the world has checked it against its map.
  const Bytes in = saved(4, 2048, 2048, {4194303}, {{9}});
  const SpatialHash h = rec::from_msgpack<SpatialHash>(in);
  EXPECT_EQ(h.cells.capacity(), 0u);
  EXPECT_EQ(rec::to_msgpack(h), in);
}

TEST(SpatialHash, ReadingChecksCellsAndGridSize) {
  // An unpaired index is kept (the next clear empties it), so it must lie
  // on the grid too.
  SpatialHash h = rec::from_msgpack<SpatialHash>(saved(4, 2, 2, {1, 2}, {{7}}));
  EXPECT_EQ(h.used, (std::vector<std::uint64_t>{1, 2}));
  h.build();
  EXPECT_EQ(h.cells[1], std::vector<std::uint32_t>{7});
  EXPECT_TRUE(h.cells[2].empty());
  h.clear();
  h.insert(8, 5, 0);
  EXPECT_EQ(h.used, std::vector<std::uint64_t>{1});

  struct Case {
    const char* what;
    Bytes in;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"paired cell off the grid", saved(4, 2, 2, {5}, {{7}}), "a spatial hash cell off the grid"},
      {"unpaired cell off the grid", saved(4, 2, 2, {1, 99}, {{7}}), "a spatial hash cell off the grid"},
      {"cell listed twice", saved(4, 2, 2, {3, 1, 3}, {{7}, {8}}), "a spatial hash cell listed twice"},
      {"NaN cell size", saved(NaN, 2, 2, {}, {}), "a spatial hash cell size that is not a positive number"},
      {"zero cell size", saved(0, 2, 2, {}, {}), "a spatial hash cell size that is not a positive number"},
      {"infinite cell size", saved(std::numeric_limits<double>::infinity(), 2, 2, {}, {}),
       "a spatial hash cell size that is not a positive number"},
      {"no columns", saved(4, 0, 2, {}, {}), "a spatial hash grid of the wrong size"},
      {"overflowing grid", saved(4, std::uint64_t{1} << 40, std::uint64_t{1} << 40, {}, {}),
       "a spatial hash grid of the wrong size"},
      {"grid beyond the cap", saved(4, 4096, 4096, {}, {}), "a spatial hash grid of the wrong size"},
      {"short array", build([](mp::Writer& w) {
         w.array(4);
         w.f64(4);
         w.uint(2);
         w.uint(2);
         w.array(0);
       }),
       "invalid length 4, expected struct HashState with 5 elements"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.in), c.error) << c.what;
  }
}

}  // namespace

}  // namespace spatial_test
