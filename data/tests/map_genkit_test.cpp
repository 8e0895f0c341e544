/*
 * Tests the map generator's drafting kit: the seeded generator, the smoothing step, component
 * labelling, capped distance fields, and the MapDraft methods that place resource nodes, grow
 * forest and derive vertex heights. Most tests build a draft with `filled`, change a few tiles or
 * starts, call one method, then check tiles, taken marks, node records or the generator state.
 * `draws_between` turns two generator states into the number of draws made between them. That lets
 * a test pin how many random numbers a method uses without knowing their values. Fixed seeds make
 * every expectation repeatable.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "data/src/data/nations.hpp"
#include "data/src/map/genkit.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/noise.hpp"

namespace map_genkit_test {

namespace g = data::map::genkit;
namespace t = data::map::terrain;
using t::NodeKind;

namespace {

// Draws made by a generator between two of its states: every draw advances
// the state by 0x6D2B79F5, so the count is the state difference times that
// constant's inverse modulo 2^32.
std::uint32_t draws_between(std::uint32_t before, std::uint32_t after) {
  // For odd a, a * a is 1 modulo 8, so a starts correct to 3 bits. Each step x * (2 - a * x)
  // doubles the correct bits (3, 6, 12, 24, 48), so five steps cover all 32.
  std::uint32_t inv = 0x6D2B79F5u;  // Newton iteration for the 2-adic inverse
  for (int i = 0; i < 5; ++i) inv *= 2u - 0x6D2B79F5u * inv;
  // Unsigned subtraction wraps modulo 2^32, so the count stays right if the state passes zero
  // between the two readings. Multiplying by the inverse undoes the fixed per-draw step.
  return (after - before) * inv;
}

// Every tile gets one code. The seeds are fixed so draws repeat, and 4242 reappears in the noise
// seeds that later tests recompute (4242 + 313, 4242 + 23).
g::MapDraft filled(std::int32_t w, std::int32_t h, std::uint8_t code, t::Biome biome = t::Biome::temperate) {
  g::MapDraft d(w, h, 777, 4242, biome);
  // Without rare ids, pick_rare throws Fatal (see NewDraft), so tests that draw rare ids need
  // these.
  d.rares = ::data::data::nations::rare_resource_ids();
  d.tiles.assign(d.tiles.size(), code);
  return d;
}

// Grid from rows of characters: '#' passable / seed.
std::vector<std::uint8_t> grid(const std::vector<std::string>& rows) {
  // Rows are appended in order, giving the row-major layout indexed as y * w + x. The caller
  // passes the width separately, so a row of the wrong length would shift every later tile.
  std::vector<std::uint8_t> out;
  for (const auto& r : rows) {
    for (char c : r) out.push_back(c == '#' ? 1 : 0);
  }
  return out;
}

}  // namespace

// Ties the counting helper to the generator: seven calls to next must read back as seven.
TEST(MapGenkit, CountingDrawsByState) {
  g::Rng r(99);
  const std::uint32_t s0 = r.s;
  for (int i = 0; i < 7; ++i) r.next();
  EXPECT_EQ(draws_between(s0, r.s), 7u);
}

TEST(MapGenkit, Sstep) {
  // The expected values match t * t * (3 - 2t) clamped to [0, 1]. Inputs below 0 give 0, inputs
  // above 1 give 1, and 0.25 gives 0.15625.
  EXPECT_EQ(g::sstep(-1), 0.0);
  EXPECT_EQ(g::sstep(0), 0.0);
  EXPECT_EQ(g::sstep(0.5), 0.5);
  EXPECT_EQ(g::sstep(1), 1.0);
  EXPECT_EQ(g::sstep(7), 1.0);
  EXPECT_EQ(g::sstep(0.25), 0.25 * 0.25 * (3 - 0.5));
}

TEST(MapGenkit, ComponentsAreNumberedByFirstTile) {
  const auto pass = grid({
      "..##.",
      "#..#.",
      "#.##.",
      "....#",
  });
  // Labels start at 1, in the order the row-major scan first meets each component, and 0 marks
  // tiles that fail the test. The first '#' is index 2, so it and its group (2, 3, 8, 12, 13)
  // become label 1, size 5. Indices 5 and 10 become label 2. Index 19 touches 13 only diagonally,
  // so it becomes label 3: only the four side neighbours join a component.
  const auto c = g::components(5, 4, [&](std::int32_t i) { return pass[i] == 1; });
  const std::vector<std::int32_t> want = {0, 0, 1, 1, 0,  //
                                          2, 0, 0, 1, 0,  //
                                          2, 0, 1, 1, 0,  //
                                          0, 0, 0, 0, 3};
  EXPECT_EQ(c.labels, want);
  // sizes[0] stays 0, so sizes holds one entry per label plus one for the 0 label.
  EXPECT_EQ(c.sizes, (std::vector<std::uint32_t>{0, 5, 2, 1}));

  // With no passable tile, only the 0 label exists.
  const auto none = g::components(4, 3, [](std::int32_t) { return false; });
  EXPECT_EQ(none.labels, std::vector<std::int32_t>(12, 0));
  EXPECT_EQ(none.sizes, std::vector<std::uint32_t>{0});

  // A component that wraps around a hole stays one component.
  const auto ring = grid({"###", "#.#", "###"});
  const auto r = g::components(3, 3, [&](std::int32_t i) { return ring[i] == 1; });
  EXPECT_EQ(r.sizes, (std::vector<std::uint32_t>{0, 8}));
}

TEST(MapGenkit, DistanceFromCaps) {
  const auto seeds = grid({
      "#.......",
      "........",
      ".......#",
  });
  // Distances step through the four side neighbours. Tile (6, 0) is 6 from the first seed and 1 +
  // 2 = 3 from the second, so it gets 3; values stop at the cap of 4.
  auto is_seed = [&](std::int32_t i) { return seeds[i] == 1; };
  // Rows do not wrap: the west edge of a row does not touch the east edge of the one above.
  EXPECT_EQ(g::distance_from(8, 3, is_seed, 4), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 4, 3, 2,  //
                                                                           1, 2, 3, 4, 4, 3, 2, 1,  //
                                                                           2, 3, 4, 4, 3, 2, 1, 0}));
  const auto first = [](std::int32_t i) { return i == 0; };
  EXPECT_EQ(g::distance_from(10, 1, first, 4), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 4, 4, 4, 4, 4}));
  // A cap of 255 never binds here, so the row shows the plain step counts 0 to 9.
  EXPECT_EQ(g::distance_from(10, 1, first, 255), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  const auto d1 = g::distance_from(8, 3, is_seed, 1);
  for (std::size_t i = 0; i < d1.size(); ++i) EXPECT_EQ(d1[i], seeds[i] ? 0 : 1) << i;
  // A cap of 0 flattens every tile to 0, seed or not.
  const auto d0 = g::distance_from(8, 3, is_seed, 0);
  EXPECT_EQ(d0, std::vector<std::uint8_t>(24, 0));
  // With no seed at all, every tile stays at the cap.
  const auto nothing = g::distance_from(
      8, 3, [](std::int32_t) { return false; }, 9);
  EXPECT_EQ(nothing, std::vector<std::uint8_t>(24, 9));
}

TEST(MapGenkit, NewDraft) {
  // A fresh draft has all tiles, elevations and taken marks at zero. The generator's starting
  // state for these arguments is pinned as a literal.
  g::MapDraft d(6, 4, 0, -5, t::Biome::arid);
  EXPECT_EQ(d.tiles, std::vector<std::uint8_t>(24, 0));
  EXPECT_EQ(d.elev, std::vector<float>(24, 0.0f));
  EXPECT_EQ(d.taken, std::vector<std::uint8_t>(24, 0));
  EXPECT_EQ(d.rng.s, 0x9E3779B9u);
  // The rare ids come with the generator's options, in table order.
  EXPECT_TRUE(d.rares.empty());
  EXPECT_THROW(d.pick_rare(), data::util::Fatal);  // "no rare resources given to the map generator"
  EXPECT_EQ(::data::data::nations::rare_resource_ids(),
            (std::vector<std::string>{"horses", "gold", "silk", "wine", "furs", "iron", "papyrus", "salt",
                                      "gems", "spices"}));
  // In these checks land_fn follows the biome: arid gives scrub, tundra gives grass.
  EXPECT_EQ(d.land_fn(3, 2), t::TILE_SCRUB);
  EXPECT_EQ(g::MapDraft(2, 2, 1, 0, t::Biome::tundra).land_fn(0, 0), t::TILE_GRASS);
  // With no starts, the nearest start is infinitely far away.
  EXPECT_EQ(d.dist_to_start(1, 1), std::numeric_limits<double>::infinity());
  d.starts = {{0, 0}, {3, 4}};
  // The distance is Euclidean to the nearest start. (3, 0) is 3 from (0, 0) and 4 from (3, 4); (6,
  // 8) is 10 and 5 away.
  EXPECT_EQ(d.dist_to_start(3, 0), 3.0);
  EXPECT_EQ(d.dist_to_start(6, 8), 5.0);

  d.elev[d.idx(1, 1)] = 0.2f;
  // set_land writes the biome's land code and sets the elevation to 0.54, overwriting the 0.2 set
  // just before.
  d.set_land(1, 1);
  d.set_land(-1, 0);  // outside: nothing
  EXPECT_EQ(d.tiles[d.idx(1, 1)], t::TILE_SCRUB);
  EXPECT_EQ(d.elev[d.idx(1, 1)], 0.54f);
}

TEST(MapGenkit, AddNodeMarksAndClearsForest) {
  for (NodeKind kind : {NodeKind::metal, NodeKind::oil}) {
    g::MapDraft d = filled(20, 20, t::TILE_FOREST, t::Biome::arid);
    // Metal has side 3, so the marked square is the footprint 10..12 plus a one-tile ring, 9..13
    // on both axes. Only metal turns the forest in that square into the arid land code, scrub, at
    // elevation 0.54. Oil marks the same kind of square but leaves forest and elevation as they
    // were.
    d.add_node(kind, 10, 10, std::nullopt, false);
    for (int z = 0; z < 20; ++z) {
      for (int x = 0; x < 20; ++x) {
        const int edge = 10 + static_cast<int>(t::node_size(kind));  // footprint plus its ring
        const bool ring = x >= 9 && x <= edge && z >= 9 && z <= edge;
        EXPECT_EQ(d.taken[d.idx(x, z)], ring ? 1 : 0) << x << "," << z;
        const bool cleared = ring && kind == NodeKind::metal;
        EXPECT_EQ(d.tiles[d.idx(x, z)], cleared ? t::TILE_SCRUB : t::TILE_FOREST) << x << "," << z;
        EXPECT_EQ(d.elev[d.idx(x, z)], cleared ? 0.54f : 0.0f);
      }
    }
  }
  // Near the edge the ring is clipped to the draft.
  g::MapDraft d = filled(8, 8, t::TILE_GRASS);
  // Oil of side 2 at (0, 6) would mark x -1..2 and z 5..8. Clipped to the 8 x 8 draft, that is 3 x
  // 3.
  d.add_node(NodeKind::oil, 0, 6, std::nullopt, false);
  int marked = 0;
  for (auto v : d.taken) marked += v;
  EXPECT_EQ(marked, 3 * 3);
}

TEST(MapGenkit, AddNodeRecord) {
  g::MapDraft d = filled(40, 40, t::TILE_GRASS);
  // The test expects a stored richness only for the node added with true and 2.5. The rare node
  // with false and 5 stores none, and so do true with 1 and true with 0.
  d.add_node(NodeKind::rare, 17, 33, "gems", false, 5);
  d.add_node(NodeKind::metal, 2, 2, std::nullopt, true, 2.5);
  d.add_node(NodeKind::metal, 2, 30, std::nullopt, true, 1);
  d.add_node(NodeKind::metal, 30, 2, std::nullopt, true, 0);
  ASSERT_EQ(d.nodes.size(), 4u);
  // The record keeps kind, rare id, richness, corner and side, and the side is node_size of the
  // kind.
  EXPECT_EQ(d.nodes[0], (t::MapNode{NodeKind::rare, "gems", std::nullopt, 17, 33, 2}));
  EXPECT_EQ(d.nodes[1].rich, 2.5);
  EXPECT_EQ(d.nodes[1].size, 3);
  EXPECT_EQ(d.nodes[2].rich, std::nullopt);
  EXPECT_EQ(d.nodes[3].rich, std::nullopt);
  // cells maps a bucket key to the indices of the nodes in that bucket.
  EXPECT_EQ(d.cells.at(g::node_cell(17, 33)), std::vector<std::uint32_t>{0});
  // The key is the bucket column plus the bucket row times 4096. (17, 33) falls in column 1, row
  // 2, and a negative coordinate gives -1.
  EXPECT_EQ(g::node_cell(17, 33), 1 + 2 * 4096);
  EXPECT_EQ(g::node_cell(-1, 0), -1);
}

TEST(MapGenkit, NodeNearComparesCorners) {
  g::MapDraft d = filled(100, 100, t::TILE_GRASS);
  d.add_node(NodeKind::metal, 30, 14, std::nullopt, false);  // bucket (1, 0)
  d.add_node(NodeKind::fish, 70, 70, std::nullopt, false);
  struct Case {
    std::int32_t x, z;
    double radius;
    bool skip_fish, want;
  };
  const Case cases[] = {
      {40, 14, 10, false, false},                                // exactly 10 apart: not within
      {40, 14, 10.5, false, true},                               // crosses into the next bucket column
      {30, 24, 10.01, false, true}, {36, 22, 10, false, false},  // (6, 8) apart: 10, not below
      {70, 75, 6, false, true},     {70, 75, 6, true, false},
      {0, 0, 5, false, false},      {30, 14, 0, false, false},  // radius 0: nothing is closer than 0
  };
  for (const Case& c : cases) {
    // Distances run from the query point to each node's corner (tx, tz) and must be strictly below
    // the radius. So 10 apart with radius 10 fails, and radius 0 never matches.
    EXPECT_EQ(d.node_near(c.x, c.z, c.radius, c.skip_fish), c.want) << c.x << "," << c.z << " r" << c.radius;
  }
  // A wide radius reaches buckets several cells away.
  EXPECT_TRUE(d.node_near(95, 95, 100, false));
  // From (95, 95), the fish corner (70, 70) is about 35.4 away and the metal corner (30, 14) about
  // 103.9. Radius 100 finds the fish. With fish skipped, 30 finds nothing and 110 reaches the
  // metal several buckets away.
  EXPECT_FALSE(d.node_near(95, 95, 30, true));
  EXPECT_TRUE(d.node_near(95, 95, 110, true));
}

TEST(MapGenkit, FootprintFree) {
  g::MapDraft d = filled(12, 12, t::TILE_GRASS);
  // Land node of side 2 at (4, 4), margin 1: footprint 4..5, margin ring 3..6.
  EXPECT_TRUE(d.footprint_free(4, 4, 2, false, 1));
  d.tiles[d.idx(3, 3)] = t::TILE_FOREST;  // forest in the margin is fine
  EXPECT_TRUE(d.footprint_free(4, 4, 2, false, 1));
  d.tiles[d.idx(5, 5)] = t::TILE_FOREST;  // not in the footprint
  EXPECT_FALSE(d.footprint_free(4, 4, 2, false, 1));
  // Snow counts as usable land inside the footprint.
  d.tiles[d.idx(5, 5)] = t::TILE_SNOW;
  EXPECT_TRUE(d.footprint_free(4, 4, 2, false, 1));
  // Deep water, shallow water and mountain are refused in the margin. With margin 0, the same tile
  // at (6, 4) lies outside the checked square.
  for (std::uint8_t bad : {t::TILE_DEEP_WATER, t::TILE_SHALLOW_WATER, t::TILE_MOUNTAIN}) {
    d.tiles[d.idx(6, 4)] = bad;  // in the margin
    EXPECT_FALSE(d.footprint_free(4, 4, 2, false, 1)) << int(bad);
    EXPECT_TRUE(d.footprint_free(4, 4, 2, false, 0)) << int(bad);
  }
  d.tiles[d.idx(6, 4)] = t::TILE_GRASS;
  EXPECT_FALSE(d.footprint_free(0, 4, 2, false, 1));  // margin leaves the draft
  EXPECT_TRUE(d.footprint_free(0, 4, 2, false, 0));
  // The side-3 square at (10, 10) would cover 10..12 on a 12-wide draft, so the footprint itself
  // leaves the draft.
  EXPECT_FALSE(d.footprint_free(10, 10, 3, false, 0));
  // A taken tile inside the footprint also refuses it.
  d.taken[d.idx(7, 7)] = 1;
  EXPECT_FALSE(d.footprint_free(6, 6, 2, false, 0));
  EXPECT_TRUE(d.footprint_free(-5, -5, 0, false, 0));  // empty square

  // Water: the core must be water, the margin may be anything.
  g::MapDraft s = filled(10, 10, t::TILE_GRASS);
  s.tiles[s.idx(4, 4)] = s.tiles[s.idx(5, 4)] = t::TILE_SHALLOW_WATER;
  s.tiles[s.idx(4, 5)] = s.tiles[s.idx(5, 5)] = t::TILE_DEEP_WATER;
  // The core 4..5 by 4..5 is all shallow or deep water, and a grass margin is allowed.
  EXPECT_TRUE(s.footprint_free(4, 4, 2, true, 1));
  // The same square fails when checked as land.
  EXPECT_FALSE(s.footprint_free(4, 4, 2, false, 0));
  // Moving to (3, 4) puts the grass of column 3 in the core.
  EXPECT_FALSE(s.footprint_free(3, 4, 2, true, 0));
}

TEST(MapGenkit, ScatterDrawCounts) {
  // Count 0 draws nothing.
  g::MapDraft d = filled(40, 40, t::TILE_GRASS);
  std::uint32_t s0 = d.rng.s;
  // scatter returns the number placed and draws nothing when none are asked for.
  EXPECT_EQ(d.scatter(NodeKind::metal, 0, nullptr, {}, 0, 0), 0);
  EXPECT_EQ(d.rng.s, s0);

  // Nothing fits anywhere: 60 attempts of two draws each.
  g::MapDraft sea = filled(40, 40, t::TILE_DEEP_WATER);
  s0 = sea.rng.s;
  EXPECT_EQ(sea.scatter(NodeKind::metal, 1, nullptr, {}, 0, 0), 0);
  // Each requested node gets 60 attempts of two draws, one per corner coordinate. On open sea, a
  // count of 1 spends them all.
  EXPECT_EQ(draws_between(s0, sea.rng.s), 120u);
  EXPECT_TRUE(sea.nodes.empty());

  // Open grass: the first attempt places, plus one draw for the rare id.
  s0 = d.rng.s;
  EXPECT_EQ(d.scatter(
                NodeKind::rare, 1, [](g::MapDraft& m) { return m.pick_rare(); }, {}, 0, 0),
            1);
  // Two draws go to the corner and one to pick_rare.
  EXPECT_EQ(draws_between(s0, d.rng.s), 3u);
  ASSERT_EQ(d.nodes.size(), 1u);
  EXPECT_TRUE(d.nodes[0].rare.has_value());

  // The acceptance test is consulted last, and refusals count as attempts.
  int asked = 0;
  s0 = d.rng.s;
  EXPECT_EQ(d.scatter(
                NodeKind::ruins, 2, nullptr,
                [&](std::int32_t, std::int32_t) {
                  ++asked;
                  return false;
                },
                0, 0),
            0);
  // Two requested nodes use 2 x 60 attempts, 240 draws. asked may stay below 120 because an
  // attempt refused by the built-in checks never reaches the test.
  EXPECT_EQ(draws_between(s0, d.rng.s), 240u);
  EXPECT_GT(asked, 0);
  EXPECT_LE(asked, 120);
}

TEST(MapGenkit, ScatterKeepsItsRules) {
  g::MapDraft d = filled(96, 96, t::TILE_GRASS);
  d.starts = {{48, 48}};
  // The checks below expect every node at least 12 from the start, measured from (tx + 2, tz + 2),
  // and every pair of corners at least 8 apart. Fewer than 40 may fit, so only more than 5 is
  // required.
  const int placed = d.scatter(NodeKind::metal, 40, nullptr, {}, 12, 8);
  EXPECT_GT(placed, 5);
  EXPECT_EQ(static_cast<std::size_t>(placed), d.nodes.size());
  for (std::size_t i = 0; i < d.nodes.size(); ++i) {
    const auto& a = d.nodes[i];
    EXPECT_GE(std::hypot(a.tx + 2 - 48, a.tz + 2 - 48), 12.0);
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_GE(std::hypot(a.tx - d.nodes[j].tx, a.tz - d.nodes[j].tz), 8.0);
    }
  }
  // Same seed, same nodes.
  g::MapDraft again = filled(96, 96, t::TILE_GRASS);
  again.starts = d.starts;
  again.scatter(NodeKind::metal, 40, nullptr, {}, 12, 8);
  // The same seed gives identical records, in the same order.
  EXPECT_EQ(again.nodes, d.nodes);
}

TEST(MapGenkit, PlaceNear) {
  g::MapDraft d = filled(60, 60, t::TILE_GRASS);
  const std::uint32_t s0 = d.rng.s;
  // With 0 attempts, place_near_default fails without drawing.
  EXPECT_FALSE(d.place_near_default(NodeKind::metal, std::nullopt, 0, 1, 30, 30, 5, 8));
  EXPECT_EQ(d.rng.s, s0);
  // On open grass the first attempt succeeds, using two draws.
  ASSERT_TRUE(d.place_near_default(NodeKind::rare, "salt", 10, 1, 30, 30, 5, 8));
  EXPECT_EQ(draws_between(s0, d.rng.s), 2u);
  const auto& n = d.nodes.back();
  EXPECT_EQ(n.rare, "salt");
  // The test measures from (tx + 1, tz + 1) and allows one tile beyond each end of the 5..8 band.
  const double dist = std::hypot(n.tx + 1 - 30, n.tz + 1 - 30);
  EXPECT_GE(dist, 5 - 1);
  EXPECT_LE(dist, 8 + 1);
  // An acceptance test that always refuses uses every attempt.
  const std::uint32_t s1 = d.rng.s;
  EXPECT_FALSE(d.place_near(NodeKind::oil, std::nullopt, 7, 0, 30, 30, 10, 12,
                            [](std::int32_t, std::int32_t) { return false; }));
  // Seven refused attempts at two draws each give 14.
  EXPECT_EQ(draws_between(s1, d.rng.s), 14u);
}

TEST(MapGenkit, ScatterOffshore) {
  // Land on the west half, sea on the east.
  g::MapDraft d = filled(40, 30, t::TILE_DEEP_WATER);
  for (int z = 0; z < 30; ++z) {
    for (int x = 0; x < 15; ++x) d.tiles[d.idx(x, z)] = t::TILE_GRASS;
  }
  // Only oil without richness is expected, in columns 16..22: at least two columns from the land
  // edge at column 14 and no more than 8.
  const int placed = d.scatter_offshore(6, g::OffshoreSpec{}, 0, 4);
  EXPECT_GT(placed, 0);
  for (const auto& n : d.nodes) {
    EXPECT_EQ(n.kind, NodeKind::oil);
    EXPECT_EQ(n.rich, std::nullopt);
    EXPECT_GE(n.tx, 15 + 1);  // at least 2 from land
    EXPECT_LE(n.tx, 14 + 8);
  }
  // Zones restrict the candidates and make the nodes rich.
  g::MapDraft z = filled(40, 30, t::TILE_DEEP_WATER);
  for (int r = 0; r < 30; ++r) {
    for (int x = 0; x < 15; ++x) z.tiles[z.idx(x, r)] = t::TILE_GRASS;
  }
  g::OffshoreSpec spec;
  spec.rich = true;
  spec.richness = 2;
  // A single zone of radius 2 at (19, 15) limits candidates to within 2 of that point. With rich
  // set, the node takes richness 2.
  spec.zones = {{.x = 19, .z = 15, .radius = 2, .weight = 0}};
  EXPECT_EQ(z.scatter_offshore(1, spec, 0, 4), 1);
  ASSERT_EQ(z.nodes.size(), 1u);
  EXPECT_LE(std::hypot(z.nodes[0].tx - 19, z.nodes[0].tz - 15), 2.0);
  EXPECT_EQ(z.nodes[0].rich, 2.0);
  // No candidates: nothing drawn.
  g::MapDraft land = filled(40, 30, t::TILE_GRASS);
  const std::uint32_t s0 = land.rng.s;
  // With no sea tiles there are no candidates, and the generator state is left untouched.
  EXPECT_EQ(land.scatter_offshore(3, g::OffshoreSpec{}, 0, 4), 0);
  EXPECT_EQ(land.rng.s, s0);
}

TEST(MapGenkit, FillFieldsFallsBackToTheFirstField) {
  // Weights whose running remainder never reaches 0: the first field is used.
  g::MapDraft d = filled(60, 60, t::TILE_GRASS);
  const std::vector<g::ResourceField> fields = {{.x = 10, .z = 10, .radius = 0, .weight = -1},
                                                {.x = 40, .z = 40, .radius = 0, .weight = 0.5}};
  // The last argument is the richness: 2 is stored, while 1 (below) stores none. The oil node
  // lands at round(10 - 2 / 2) = 9 on both axes, centred on the radius-0 field.
  EXPECT_EQ(d.fill_fields(NodeKind::oil, fields, 1, {}, 0, 0, 2), 1);
  ASSERT_EQ(d.nodes.size(), 1u);
  EXPECT_EQ(d.nodes[0].tx, 9);
  EXPECT_EQ(d.nodes[0].tz, 9);
  EXPECT_EQ(d.nodes[0].rich, 2.0);

  // A normal weighting picks the field the draw lands in.
  g::MapDraft e = filled(60, 60, t::TILE_GRASS);
  const std::vector<g::ResourceField> two = {{.x = 10, .z = 10, .radius = 0, .weight = 0},
                                             {.x = 40, .z = 40, .radius = 0, .weight = 1}};
  EXPECT_EQ(e.fill_fields(NodeKind::metal, two, 1, {}, 0, 0, 1), 1);
  EXPECT_EQ(e.nodes[0].tx, 39);  // round(40 - 1.5): halves go up
  EXPECT_EQ(e.nodes[0].rich, std::nullopt);

  // An empty field list places nothing.
  EXPECT_EQ(e.fill_fields(NodeKind::metal, {}, 5, {}, 0, 0, 2), 0);
}

TEST(MapGenkit, PickFields) {
  g::MapDraft d = filled(80, 80, t::TILE_GRASS);
  d.starts = {{40, 40}};
  // The score is the tile's column. The checks expect radius 9 on every field, weights in [0.6,
  // 1.4), tile centres at least 5 from the start, and fields at least 10 apart.
  const auto fields = d.pick_fields(
      3, [](const g::MapDraft&, std::int32_t x, std::int32_t) { return static_cast<double>(x); }, {}, 9, 10,
      20);
  ASSERT_EQ(fields.size(), 3u);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].radius, 9);
    EXPECT_GE(fields[i].weight, 0.6);
    EXPECT_LT(fields[i].weight, 1.4);
    EXPECT_GE(std::hypot(fields[i].x + 0.5 - 40, fields[i].z + 0.5 - 40), 5.0);
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_GE(std::hypot(fields[i].x - fields[j].x, fields[i].z - fields[j].z), 10.0);
    }
  }
  // Nothing passes: three relax factors of 40 candidates, two draws each.
  g::MapDraft sea = filled(80, 80, t::TILE_DEEP_WATER);
  const std::uint32_t s0 = sea.rng.s;
  EXPECT_TRUE(sea.pick_fields(
                     2, [](const g::MapDraft&, std::int32_t, std::int32_t) { return 0.0; }, {}, 9, 0, 0)
                  .empty());
  // 2 fields x 3 relax factors x 40 candidates x 2 draws = 480 draws when nothing passes.
  EXPECT_EQ(draws_between(s0, sea.rng.s), 2u * 3u * 40u * 2u);
}

TEST(MapGenkit, ForestBlobAndFootprints) {
  g::MapDraft d = filled(40, 40, t::TILE_GRASS);
  d.add_node(NodeKind::metal, 20, 20, std::nullopt, false);
  d.add_node(NodeKind::oil, 5, 5, std::nullopt, false);
  d.add_node(NodeKind::ruins, 30, 5, std::nullopt, false);
  d.starts = {{5, 35}};
  // The blob is centred on the metal node, whose footprint and ring are taken.
  d.forest_blob(20, 20, 6);
  d.forest_blob(5, 35, 6);  // too close to the start
  int forest = 0;
  for (int z = 0; z < 40; ++z) {
    for (int x = 0; x < 40; ++x) {
      if (d.tiles[d.idx(x, z)] != t::TILE_FOREST) continue;
      ++forest;
      // Forest never covers taken tiles and stays more than 7.5 from the start. It also stays
      // inside the noisy radius 6 + 1.4 * noise - 0.5, measured at tile centres, with noise at
      // scale 0.7 and seed 4242 + 313.
      EXPECT_FALSE(d.taken[d.idx(x, z)]);
      EXPECT_GT(std::hypot(x + 0.5 - 5, z + 0.5 - 35), 7.5);
      const double n = data::util::noise::value_noise(x * 0.7, z * 0.7, 4242 + 313);
      EXPECT_LT(std::hypot(x + 0.5 - 20, z + 0.5 - 20), 6 + n * 1.4 - 0.5);
    }
  }
  EXPECT_GT(forest, 50);

  // node_footprints marks only the footprints, not the rings that taken also covers.
  const auto fp = d.node_footprints();
  int covered = 0;
  for (auto v : fp) covered += v;
  EXPECT_EQ(covered, 9 + 4);  // metal 3x3 and ruins 2x2; oil leaves none
  // (22, 22) is the last tile of the metal footprint 20..22.
  EXPECT_EQ(fp[d.idx(22, 22)], 1);
  EXPECT_EQ(fp[d.idx(5, 5)], 0);
}

TEST(MapGenkit, VertexHeightsOfOneTile) {
  // The relief function returns 100 for every tile, and only the mountain case adds it.
  const auto none = [](std::int32_t, std::int32_t) { return 100.0; };
  struct Case {
    std::uint8_t code;
    float elev;
    float want;
  };
  // Sand and shallow water have fixed heights. Deep water follows (e - 0.43) * 6 - 1.1, kept
  // between -2.2 and 0.05: e = 0.0 would give -3.68 and e = 0.7 gives 0.52. Land follows (e -
  // 0.52) * 5 + 0.22, kept between 0.22 and 1.8: 0.3 gives 0.22, 0.7 gives 1.12, and 2.0 caps at
  // 1.8.
  const Case cases[] = {
      {t::TILE_SAND, 0.9f, 0.12f},
      {t::TILE_SHALLOW_WATER, 0.9f, -0.45f},
      {t::TILE_DEEP_WATER, 0.43f, static_cast<float>((static_cast<double>(0.43f) - 0.43) * 6 - 1.1)},
      {t::TILE_DEEP_WATER, 0.0f, -2.2f},
      {t::TILE_DEEP_WATER, 0.7f, 0.05f},  // clamped to 0.05 beside water
      {t::TILE_GRASS, 0.3f, 0.22f},
      {t::TILE_GRASS, 0.7f, static_cast<float>(std::min(1.8, (0.7f - 0.5 - 0.02) * 5 + 0.22))},
      {t::TILE_SNOW, 2.0f, 1.8f},
      // A lone mountain has fewer than four tiles at each corner: no noise, relief added.
      {t::TILE_MOUNTAIN, 0.3f, static_cast<float>(0.22 + 100.0)},
  };
  for (const Case& c : cases) {
    // A 1 x 1 draft has 2 x 2 vertices, all sharing the one tile.
    g::MapDraft d(1, 1, 1, 1, t::Biome::temperate);
    d.tiles[0] = c.code;
    d.elev[0] = c.elev;
    const auto v = d.vertex_heights(none);
    ASSERT_EQ(v.size(), 4u);
    for (float x : v) EXPECT_EQ(x, c.want) << int(c.code) << " " << c.elev;
  }
}

TEST(MapGenkit, VertexHeightsMountainsAndStarts) {
  g::MapDraft d = filled(24, 24, t::TILE_MOUNTAIN);
  for (std::size_t i = 0; i < d.elev.size(); ++i) d.elev[i] = 0.5f + 0.01f * static_cast<float>(i % 7);
  auto relief = [](std::int32_t x, std::int32_t z) { return 0.1 * x - 0.05 * z; };
  // Vertex rows are w + 1 = 25 wide.
  const auto plain = d.vertex_heights(relief);
  const std::size_t vw = 25;
  // An interior vertex among four mountains: their mean plus noise.
  auto tile_h = [&](int x, int z) {
    const double e = d.elev[d.idx(x, z)];
    return static_cast<double>(
        static_cast<float>(std::min(1.8, std::max(0.0, (e - 0.5) - 0.02) * 5 + 0.22) + relief(x, z)));
  };
  // Exact equality is expected, so the grouping fixes the order of the additions. The noise is
  // taken at scale 1.3 with seed 4242 + 23 and weight 1.2.
  const double mean = (((tile_h(4, 2) + tile_h(5, 2)) + tile_h(4, 3)) + tile_h(5, 3)) / 4;
  EXPECT_EQ(plain[3 * vw + 5],
            static_cast<float>(mean + data::util::noise::value_noise(5 * 1.3, 3 * 1.3, 4242 + 23) * 1.2));

  // A start at (12.5, 12.5) flattens the vertices near it.
  d.starts = {{12.5, 12.5}};
  const auto flat = d.vertex_heights(relief);
  double sum = 0;
  for (int vz = 9; vz <= 15; ++vz) {
    for (int vx = 9; vx <= 15; ++vx) sum += plain[vz * vw + vx];
  }
  // The mean of the 7 x 7 unflattened vertices 9..15 on both axes around the start.
  const float m = static_cast<float>(sum / 49);
  EXPECT_EQ(flat[12 * vw + 12], m);  // within 3 of the start
  EXPECT_EQ(flat[14 * vw + 11], m);
  EXPECT_EQ(flat[12 * vw + 20], plain[12 * vw + 20]);  // 7.5 away: untouched
  EXPECT_EQ(flat[2 * vw + 2], plain[2 * vw + 2]);
  EXPECT_NE(flat[12 * vw + 17], plain[12 * vw + 17]);  // 4.5 away: blended
}

}  // namespace map_genkit_test
