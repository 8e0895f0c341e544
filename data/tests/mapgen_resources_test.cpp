// Resource spreading: field scores, and what each distribution places.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/map/genkit.hpp"
#include "data/src/map/resource_spreading.hpp"
#include "data/src/map/terrain.hpp"

namespace mapgen_resources_test {

namespace {

namespace g = data::map::genkit;
namespace t = data::map::terrain;
namespace mg = data::map::mapgen;

g::MapDraft grass_draft(std::int32_t w, std::int32_t h, std::uint32_t seed = 12345) {
  g::MapDraft d(w, h, seed, 99, t::Biome::temperate);
  std::fill(d.tiles.begin(), d.tiles.end(), t::TILE_GRASS);
  return d;
}

TEST(TerrainShare, CountsMatchingSamplesOnTheMap) {
  struct Case {
    const char* name;
    std::uint8_t code;  // code painted on tile (2, 0)
    bool metal;
    double share;
  };
  // At (0, 0) with rr = 2 only the samples (0, 0), (2, 0) and (0, 2) lie on
  // the map and within the radius; (2, 2) is 2.83 away.
  const Case cases[] = {
      {"mountain for metal", t::TILE_MOUNTAIN, true, 1.0 / 3},
      {"mountain for oil", t::TILE_MOUNTAIN, false, 0},
      {"shallow water for oil", t::TILE_SHALLOW_WATER, false, 1.0 / 3},
      {"sand for oil", t::TILE_SAND, false, 1.0 / 3},
      {"scrub for oil", t::TILE_SCRUB, false, 1.0 / 3},
      {"deep water for oil", t::TILE_DEEP_WATER, false, 0},
      {"forest for metal", t::TILE_FOREST, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g::MapDraft d = grass_draft(10, 10);
    d.tiles[d.idx(2, 0)] = c.code;
    d.tiles[d.idx(1, 0)] = c.code;  // odd offsets are never sampled
    d.tiles[d.idx(2, 2)] = c.code;  // outside the radius
    EXPECT_DOUBLE_EQ(mg::terrain_share(d, 0, 0, 2, c.metal), c.share);
  }
  g::MapDraft all = grass_draft(20, 20);
  std::fill(all.tiles.begin(), all.tiles.end(), t::TILE_MOUNTAIN);
  EXPECT_EQ(mg::terrain_share(all, 10, 10, 7, true), 1.0);
}

TEST(FieldScore, BalanceBetweenTheTwoNearestStarts) {
  g::MapDraft d = grass_draft(40, 10);
  EXPECT_EQ(mg::field_score(d, 5, 5), 0.5);  // no start
  d.starts = {{0.5, 0.5}};
  EXPECT_EQ(mg::field_score(d, 7, 3), 0.5);  // one start
  d.starts = {{0.5, 0.5}, {10.5, 0.5}, {30.5, 0.5}};
  EXPECT_EQ(mg::field_score(d, 5, 0), 1.0);                  // halfway
  EXPECT_DOUBLE_EQ(mg::field_score(d, 2, 0), 1 - 6.0 / 10);  // 2 and 8 away
  d.starts.insert(d.starts.begin(), {t::Start{std::numeric_limits<double>::infinity(), 0}});
  EXPECT_DOUBLE_EQ(mg::field_score(d, 2, 0), 1 - 6.0 / 10);  // infinite distances skipped
}

TEST(SpreadResources, EvenDrawsOnlyItsSingleNodes) {
  for (const t::NodeKind kind : {t::NodeKind::metal, t::NodeKind::oil}) {
    SCOPED_TRACE(t::as_str(kind));
    g::MapDraft a = grass_draft(160, 160);
    a.starts = {{40, 40}, {120, 120}};
    g::MapDraft b = a;
    mg::spread_resources(a, kind, t::Distribution::even, {}, 2, 160.0 * 160, 160);
    const std::int32_t total = 7;  // round(25600 / 6144 + 3), round(25600 / 8192 + 4)
    b.scatter(kind, total, nullptr, {}, kind == t::NodeKind::metal ? 17 : 16, 10);
    EXPECT_EQ(a.nodes, b.nodes);
    EXPECT_EQ(a.rng, b.rng);
    EXPECT_EQ(a.nodes.size(), static_cast<std::size_t>(total));
  }
}

// Whether every rich node is a field node of richness 2 and lies in one of a
// few clusters, every single node carries no richness, and node counts stay
// within the distribution's budget.
TEST(SpreadResources, FieldNodesAreRichAndSinglesAreNot) {
  struct Case {
    t::NodeKind kind;
    t::Distribution dist;
    std::size_t max_singles;
    std::size_t max_field;
  };
  // 224 x 224, 3 players: metal total round(8.17 + 4.5) = 13, oil
  // round(6.125 + 5) = 11; clustered n = round(7.17 + 4.2) = 11 (metal),
  // round(6.125 + 6.8) = 13 (oil), leftovers round(2.51 + 1.5) = 4, round(1.9) = 2.
  const Case cases[] = {
      {t::NodeKind::metal, t::Distribution::pockets, 9, 9},
      {t::NodeKind::oil, t::Distribution::pockets, 8, 9},
      {t::NodeKind::metal, t::Distribution::clustered, 4 + 11, 11},
      {t::NodeKind::oil, t::Distribution::clustered, 2 + 13, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(t::as_str(c.kind)) + " " + std::string(t::as_str(c.dist)));
    g::MapDraft d = grass_draft(224, 224);
    d.starts = {{60, 60}, {160, 60}, {110, 170}};
    mg::spread_resources(d, c.kind, c.dist, {}, 3, 224.0 * 224, 224);
    std::size_t singles = 0, field = 0;
    for (const t::MapNode& n : d.nodes) {
      EXPECT_EQ(n.kind, c.kind);
      if (n.rich) {
        EXPECT_EQ(*n.rich, 2.0);
        ++field;
      } else {
        ++singles;
      }
      EXPECT_GE(d.dist_to_start(n.tx + n.size / 2 + 0.5, n.tz + n.size / 2 + 0.5),
                c.kind == t::NodeKind::metal ? 15 : 16);
    }
    EXPECT_GT(field, 0u);
    EXPECT_LE(singles, c.max_singles);
    EXPECT_LE(field, c.max_field);
    if (c.dist == t::Distribution::clustered) {
      EXPECT_GT(field, singles);
    }
  }
}

TEST(SpreadResources, ClusteredMakesUpBlockedFieldsWithSingles) {
  // Field centres are drawn from columns 4 and on; the test accepts only
  // columns 2 and 3, where single nodes can still go. n = round(70000 / 7000
  // + 1.4) = 11 field nodes all fail, plus round(3.5 + 0.5) = 4 leftovers.
  g::MapDraft d = grass_draft(11, 400);
  const g::Accept west = [](std::int32_t x, std::int32_t) { return x < 4; };
  mg::spread_resources(d, t::NodeKind::metal, t::Distribution::clustered, west, 1, 70000, 224);
  EXPECT_EQ(d.nodes.size(), 15u);
  for (const t::MapNode& n : d.nodes) {
    EXPECT_FALSE(n.rich.has_value());
    EXPECT_LT(n.tx, 4);
  }
}

TEST(SpreadResources, PocketsTinyMapFieldsAreDrawnFirst) {
  // Tiny map, two players: r = 96 / 13 = 7.38, rr = 7, two metal fields. The
  // field draws come before the single nodes: a draft that picks the same
  // fields by hand and then scatters ends in the same state.
  g::MapDraft a = grass_draft(96, 96, 777);
  a.starts = {{30, 30}, {66, 66}};
  g::MapDraft b = a;
  mg::spread_resources(a, t::NodeKind::metal, t::Distribution::pockets, {}, 2, 9216, 96);
  const double r = 96.0 / 13;
  const auto fields = b.pick_fields(
      2,
      [](const g::MapDraft& d, std::int32_t x, std::int32_t z) {
        return mg::terrain_share(d, x, z, 7, true) * 1.5 + mg::field_score(d, x, z);
      },
      {}, r, 20, 2.6 * r);
  EXPECT_EQ(fields.size(), 2u);
  // total = round(9216 / 6144 + 3) = 5 (4.5 rounds up); round(0.7 * 5) = 4.
  b.scatter(t::NodeKind::metal, 4, nullptr, {}, 16, 10);
  b.fill_fields(t::NodeKind::metal, fields, 4, {}, 15, 6, 2);
  EXPECT_EQ(a.nodes, b.nodes);
  EXPECT_EQ(a.rng, b.rng);
}

}  // namespace

}  // namespace mapgen_resources_test
