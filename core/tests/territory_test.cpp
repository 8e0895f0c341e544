// Territory map: painting claims, partial and full repaints, the versioned
// change log, whole-grid runs and the saved form.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/territory.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/tests/msgpack_bytes.hpp"
#include "data/tests/round_trip.hpp"

namespace territory_test {

namespace {

using testing_round_trip::round_trip;

namespace rec = data::util::record;
using core::sim::territory::owner_runs;
using core::sim::territory::Runs;
using core::sim::territory::TerritoryMap;
using core::sim::territory::TerritorySource;
using Claims = std::vector<TerritorySource>;

// Builds a TerritorySource positionally as id, owner, centre x and z in tile units, radius, then
// weight, which defaults to 0; a tile's centre sits at its index plus 0.5.
TerritorySource claim(std::uint32_t id, std::int32_t owner, double x, double z, double radius,
                      double weight = 0) {
  return {id, owner, x, z, radius, weight};
}

TEST(Territory, RadiusTwoClaimPaintsThirteenTilesAroundItself) {
  TerritoryMap m(12, 12, std::nullopt);
  const double weight = 0.25;
  EXPECT_TRUE(m.recompute(Claims{claim(7, 0, 5.5, 5.5, 2, weight)}));
  EXPECT_EQ(m.counts, std::vector<std::int32_t>{13});
  EXPECT_EQ(m.strength[5 * 12 + 5], 1.0f + 0.25f);
  for (int i : {3 * 12 + 5, 7 * 12 + 5, 5 * 12 + 3, 5 * 12 + 7}) {
    EXPECT_EQ(m.strength[i], static_cast<float>(1.0 - 2.0 / 2.5 + weight)) << i;
  }
  // One version whose runs are the disc row by row; only the claim's 6 x 6
  // rectangle was repainted, not the map.
  EXPECT_EQ(m.version, 1);
  // Runs are triples of start index, length and stored owner, and a tile stores owner + 1. Here 41
  // = 3*12+5 starts row 3 with one tile, 52 = 4*12+4 starts row 4 with three, and so on down to 89
  // = 7*12+5.
  EXPECT_EQ(m.log.back().runs, (Runs{41, 1, 1, 52, 3, 1, 63, 5, 1, 76, 3, 1, 89, 1, 1}));
  EXPECT_EQ(m.work.size(), 36u);
  EXPECT_FALSE(m.dirty);
}

TEST(Territory, EqualClaimsRepaintNothingAndReorderedClaimsRepaintAll) {
  TerritoryMap m(20, 20, std::nullopt);
  const Claims claims{claim(1, 0, 3.5, 3.5, 2), claim(2, 1, 15.5, 15.5, 2)};
  ASSERT_TRUE(m.recompute(claims));
  ASSERT_TRUE(m.changes_since(0).has_value());
  const auto log = m.log.back().runs;
  const std::size_t work = m.work.size();

  // Setting dirty by hand lets the test check that recompute clears it even when the claims have
  // not changed.
  m.dirty = true;
  EXPECT_FALSE(m.recompute(claims));
  EXPECT_EQ(m.version, 1);
  EXPECT_EQ(m.log.size(), 1u);
  EXPECT_EQ(m.log.back().runs, log);
  EXPECT_TRUE(m.patch.has_value());
  EXPECT_FALSE(m.dirty);
  EXPECT_EQ(m.work.size(), work);

  // Swapping the order changes no tile's owner, so recompute still returns false and the version
  // stays at 1. The whole 20 x 20 map is repainted and the sources take the new order.
  EXPECT_FALSE(m.recompute(Claims{claims[1], claims[0]}));
  EXPECT_EQ(m.work.size(), 400u);  // the whole map was repainted
  EXPECT_EQ(m.version, 1);
  EXPECT_EQ(m.sources[0].id, 2u);
}

// Both claims share a centre and a radius, so their strengths tie everywhere. The earlier claim
// wins unless float storage of its strength rounded below the exact value, in which case the later
// claim's stored value 2 wins.
TEST(Territory, TiesGoToTheEarlierClaimUnlessTheStoredStrengthRoundedDown) {
  int earlier = 0, later = 0;
  for (const double radius : {1.5, 2.5}) {
    TerritoryMap m(12, 12, std::nullopt);
    m.recompute(Claims{claim(1, 0, 5.5, 5.5, radius), claim(2, 1, 5.5, 5.5, radius)});
    EXPECT_EQ(m.owner[5 * 12 + 5], 1);  // strength 1 exactly
    for (int z = 2; z <= 9; ++z) {
      for (int x = 2; x <= 9; ++x) {
        const double d = std::sqrt((x + 0.5 - 5.5) * (x + 0.5 - 5.5) + (z + 0.5 - 5.5) * (z + 0.5 - 5.5));
        const double s = 1 - d / (radius + 0.5);
        const bool rounded_down = static_cast<double>(static_cast<float>(s)) < s;
        // The expected owner is 0 outside the radius, 2 where the float rounded down, and 1
        // otherwise.
        const int expected = d > radius ? 0 : rounded_down ? 2 : 1;
        (expected == 2 ? later : earlier) += expected != 0;
        EXPECT_EQ(m.owner[z * 12 + x], expected) << radius << ": " << x << "," << z;
      }
    }
  }
  // Both radii together must yield tiles of each kind, so both branches of the tie rule are
  // exercised.
  EXPECT_GT(earlier, 0);
  EXPECT_GT(later, 0);
}

TEST(Territory, MaskZeroRadiusOffMapAndMovedClaims) {
  std::vector<std::uint8_t> land(20 * 20, 1);
  land[5 * 20 + 5] = 0;
  TerritoryMap m(20, 20, land);
  // A zero-radius claim, one far west of the map and one beyond its far corner paint nothing, so
  // no version or log entry is made.
  EXPECT_FALSE(
      m.recompute(Claims{claim(1, 0, 5.5, 5.5, 0), claim(2, 0, -10, 5, 2), claim(3, 0, 100, 100, 2)}));
  EXPECT_EQ(m.version, 0);
  EXPECT_TRUE(m.log.empty());

  ASSERT_TRUE(m.recompute(Claims{claim(4, 2, 5.5, 5.5, 2)}));
  // The masked centre still gets owner 3 (player 2 + 1), but counts skips it, giving 13 - 1 = 12.
  EXPECT_EQ(m.owner[5 * 20 + 5], 3);
  EXPECT_EQ(m.counts, (std::vector<std::int32_t>{0, 0, 12}));  // the masked centre does not count

  // Moving by one tile dirties both rectangles, merged into one 7 x 6.
  ASSERT_TRUE(m.recompute(Claims{claim(4, 2, 6.5, 5.5, 2)}));
  // The old rectangle spans x 3..8 and the new one spans x 4..9, so together they cover x 3..9 by
  // 6 rows, which is 42 tiles.
  EXPECT_EQ(m.work.size(), 42u);
  // The count stays 12 because the masked tile (5,5) now lies one step inside the moved disc. The
  // runs list only changed tiles: 65, 84 and 103 are cleared to 0, while 66, 87 and 108 gain owner
  // 3.
  EXPECT_EQ(m.counts[2], 12);
  EXPECT_EQ(m.log.back().runs, (Runs{65,  1, 0, 66,  1, 3, 84,  1, 0, 87,  1, 3, 103, 1, 0,
                                     108, 1, 3, 124, 1, 0, 127, 1, 3, 145, 1, 0, 146, 1, 3}));
}

TEST(TerritoryLog, KeepsTheLast128VersionsAndCachesPatches) {
  TerritoryMap m(20, 20, std::nullopt);
  std::vector<Runs> entries;
  for (int i = 1; i <= 129; ++i) {
    // Alternating the owner between 0 and 1 makes every recompute change tiles, so each pass adds
    // one version.
    ASSERT_TRUE(m.recompute(Claims{claim(1, i % 2, 5.5, 5.5, 2)}));
    entries.push_back(m.log.back().runs);
    if (i == 128) {
      Runs all;
      for (const auto& e : entries) all.insert(all.end(), e.begin(), e.end());
      EXPECT_EQ(m.changes_since(0), all);
    }
  }
  // After 129 versions the entry for version 1 has been dropped, so changes since 0 can no longer
  // be built.
  EXPECT_EQ(m.changes_since(0), std::nullopt);
  Runs rest;
  for (std::size_t i = 1; i < entries.size(); ++i)
    rest.insert(rest.end(), entries[i].begin(), entries[i].end());
  // changes_since(1) concatenates entries 2 to 129, and it is stored as a patch starting from 1.
  EXPECT_EQ(m.changes_since(1), rest);
  ASSERT_TRUE(m.patch.has_value());
  EXPECT_EQ(m.patch->from, 1);
  EXPECT_EQ(m.changes_since(1), rest);  // from the cache

  // Asking from the current version gives no runs, asking from a later version gives nullopt, and
  // a negative version is answered like 0.
  EXPECT_EQ(m.changes_since(129), Runs{});
  EXPECT_EQ(m.changes_since(130), std::nullopt);
  EXPECT_EQ(m.changes_since(-5), m.changes_since(0));
  m.recompute(Claims{claim(1, 5, 5.5, 5.5, 2)});
  // A new version drops the cached patch.
  EXPECT_FALSE(m.patch.has_value());
}

TEST(TerritoryLog, AnEntryOverTheLimitStaysAlone) {
  const std::uint64_t w = 202, h = 100;  // 20,200 runs of one tile
  TerritoryMap m(w, h, std::nullopt);
  ASSERT_TRUE(m.recompute(Claims{claim(1, 0, 5.5, 5.5, 2)}));
  Claims claims;
  for (std::uint64_t z = 0; z < h; ++z) {
    for (std::uint64_t x = 0; x < w; ++x) {
      // A checkerboard of one-tile claims gives 202 * 100 = 20,200 single-tile runs of 3 numbers
      // each, which is 60,600 numbers.
      claims.push_back({std::nullopt, static_cast<std::int32_t>((x + z) % 2), x + 0.5, z + 0.5, 0.5, 0});
    }
  }
  ASSERT_TRUE(m.recompute(claims));
  // That entry alone is larger than the log may hold, so the earlier entry is evicted and this one
  // is kept on its own.
  ASSERT_EQ(m.log.size(), 1u);
  EXPECT_GT(m.log_numbers, 60000u);
  EXPECT_EQ(m.changes_since(m.version - 1), m.log.back().runs);
  EXPECT_EQ(m.changes_since(0), std::nullopt);
}

TEST(TerritoryRuns, WholeGridWithAndWithoutEmptyRuns) {
  const std::vector<std::uint8_t> grid{1, 1, 0, 0, 2, 2};
  // Without empty runs the unowned tiles 2 and 3 are skipped. With them, the unowned stretch
  // splits into two runs at the row boundary, because a run never crosses from the end of one row
  // (width 3) to the next.
  EXPECT_EQ(owner_runs(grid, 3, 2, false), (Runs{0, 2, 1, 4, 2, 2}));
  EXPECT_EQ(owner_runs(grid, 3, 2, true), (Runs{0, 2, 1, 2, 1, 0, 3, 1, 0, 4, 2, 2}));
}

// ---------------------------------------------------------------- saved form

using testing_bytes::error_of;

TEST(TerritorySave, ClaimWithoutIdLeavesItsKeyOut) {
  TerritorySource c{std::nullopt, 2, 1.5, 2.5, 3, 0.05};
  const auto named = rec::to_msgpack(c, true);
  // 0x85 is a five-entry map because the absent id's key is left out; 0xa5 is a five-byte string
  // key.
  EXPECT_EQ(named[0], 0x85);
  EXPECT_EQ(named[1], 0xa5);  // "owner" first
  const auto positional = rec::to_msgpack(c, false);
  // The array form keeps all six slots and writes nil (0xc0) for the missing id.
  EXPECT_EQ(positional[0], 0x96);
  EXPECT_EQ(positional[1], 0xc0);
  EXPECT_EQ(rec::from_msgpack<TerritorySource>(named), c);
  EXPECT_EQ(rec::from_msgpack<TerritorySource>(positional), c);
  c.id = 9;
  EXPECT_EQ(rec::to_msgpack(c, true)[0], 0x86);
  round_trip(c);
}

TEST(TerritorySave, RestoresBitForBitAndAnswersAlike) {
  std::vector<std::uint8_t> land(16 * 16, 1);
  land[3] = 0;
  TerritoryMap m(16, 16, land);
  m.recompute(Claims{claim(1, 0, 4.2, 4.7, 3.3, 0.05), claim(2, 1, 9.1, 8.3, 2.7)});
  m.recompute(
      Claims{claim(1, 0, 4.2, 4.7, 3.3, 0.05), claim(2, 1, 8.1, 8.3, 2.9), {std::nullopt, 3, 1, 1, 1, 0}});
  const auto patch = m.changes_since(1);
  for (bool named : {true, false}) {
    TerritoryMap back = round_trip(m, named, testing_round_trip::Compare::bytes);
    ASSERT_EQ(back.strength.size(), m.strength.size());
    EXPECT_EQ(std::memcmp(back.strength.data(), m.strength.data(), m.strength.size() * sizeof(float)), 0);
    EXPECT_TRUE(back.work.empty());
    // The original map has a cached patch from the call above, yet the bytes still compare equal,
    // which shows the patch is not part of the saved form.
    EXPECT_FALSE(back.patch.has_value());  // a cache, never saved
    for (std::int32_t v : {-1, 0, 1, 2, 3}) EXPECT_EQ(back.changes_since(v), m.changes_since(v)) << v;
    EXPECT_EQ(back.sources, m.sources);
    EXPECT_EQ(back.counts, m.counts);
    EXPECT_EQ(back.land, m.land);
  }
  EXPECT_TRUE(patch.has_value());
}

TEST(TerritorySave, NoPatchAndNoMaskAreNilOrMissing) {
  TerritoryMap m(4, 3, std::nullopt);
  const auto named = rec::to_msgpack(m, true);
  // The patch is a cache and never saved: the mask is the last of 11 fields.
  const std::vector<std::uint8_t> tail{0xa4, 'l', 'a', 'n', 'd', 0xc0};
  ASSERT_GT(named.size(), tail.size());
  ASSERT_TRUE(std::equal(tail.begin(), tail.end(), named.end() - tail.size()));
  std::vector<std::uint8_t> missing(named.begin(), named.end() - tail.size());
  // 0x8b marks a map of 11 entries. Cutting the last pair and marking it 0x8a checks that the
  // reader accepts a missing "land".
  ASSERT_EQ(missing[0], 0x8b);
  missing[0] = 0x8a;
  const auto back = rec::from_msgpack<TerritoryMap>(missing);
  EXPECT_FALSE(back.patch.has_value());
  EXPECT_FALSE(back.land.has_value());
  EXPECT_EQ(back.owner.size(), 12u);

  // The array form may end before "land".
  auto positional = rec::to_msgpack(m, false);
  // 0x9b is an 11-element array. Shrinking it to 10 and dropping the trailing nil byte gives an
  // array that ends before the mask.
  ASSERT_EQ(positional[0], 0x9b);
  positional[0] = 0x9a;
  positional.pop_back();
  EXPECT_FALSE(rec::from_msgpack<TerritoryMap>(positional).land.has_value());
}

TEST(TerritorySave, ReaderRefusesLayersAndRunsOfTheWrongSize) {
  TerritoryMap good(4, 3, std::vector<std::uint8_t>(12, 1));
  good.recompute(Claims{claim(1, 0, 1.5, 1.5, 1)});
  good.changes_since(0);
  const struct {
    std::function<void(TerritoryMap&)> damage;
    std::string error;
  } cases[] = {
      {[](TerritoryMap& m) { m.owner.pop_back(); }, "territory owner holds 11 entries, expected 12"},
      {[](TerritoryMap& m) { m.strength.push_back(0); }, "territory strength holds 13 entries, expected 12"},
      {[](TerritoryMap& m) { m.land->clear(); }, "territory land holds 0 entries, expected 12"},
      {[](TerritoryMap& m) { m.w = 1ull << 40, m.h = 1ull << 40; }, "territory map of w x h tiles too large"},
      {[](TerritoryMap& m) { m.log.back().runs.push_back(1); },
       "a territory log entry is not a list of whole runs"},
  };
  // The undamaged map decodes with no error, so each message below comes from its damage alone.
  EXPECT_EQ(error_of([&] { rec::from_msgpack<TerritoryMap>(rec::to_msgpack(good)); }), "");
  for (const auto& c : cases) {
    TerritoryMap bad = good;
    c.damage(bad);
    EXPECT_EQ(error_of([&] { rec::from_msgpack<TerritoryMap>(rec::to_msgpack(bad)); }), c.error);
  }
}

}  // namespace

}  // namespace territory_test
