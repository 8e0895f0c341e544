/*
 * Tests the terrain module's tables and lookups on GameMap: tile-code predicates, tile and height
 * reads at fractional coordinates, dimensions and player limits, the map type table and exact name
 * parsing. small_map builds a 3 x 2 map whose vertex heights are 10 * vz + vx, so bilinear reads
 * can be checked by hand. The lookup tests also cover maps whose lists are shorter than their
 * header claims, or whose sizes overflow. In those cases they expect nullopt or 0.0 rather than a
 * read past the end.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "data/src/map/terrain.hpp"

namespace map_terrain_test {

namespace t = data::map::terrain;

namespace {

// A 3 x 2 map whose vertex heights are 10 * vz + vx, so interpolation is
// easy to predict, and whose tiles count 0..5.
t::GameMap small_map() {
  t::GameMap m;
  m.w = 3;
  m.h = 2;
  m.tiles = {0, 1, 2, 3, 4, 5};
  // Vertices form a (w + 1) x (h + 1) = 4 x 3 grid of 12 values in row-major order.
  for (int vz = 0; vz <= 2; ++vz) {
    for (int vx = 0; vx <= 3; ++vx) m.heights.push_back(static_cast<float>(10 * vz + vx));
  }
  return m;
}

}  // namespace

TEST(MapTerrain, PredicatesOverAllCodes) {
  // All 256 codes are checked, so codes outside the named set must be neither water nor walkable.
  for (int c = 0; c < 256; ++c) {
    const auto code = static_cast<std::uint8_t>(c);
    EXPECT_EQ(t::is_water_tile(code), c == 0 || c == 1) << c;
    EXPECT_EQ(t::is_walkable_tile(code), c == 2 || c == 3 || c == 4 || c == 7) << c;
  }
}

TEST(MapTerrain, TileAtF) {
  const t::GameMap m = small_map();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double x, z;
    std::optional<std::uint8_t> want;
  };
  // Tiles are read at floor(x), floor(z) as z * w + x: (2.5, 1.5) gives 3 + 2 = 5, and (1.2, 1.0)
  // gives 4. x = 3 or z = 2 is already outside the map, and huge magnitudes are refused.
  const Case cases[] = {
      {-0.5, 1, std::nullopt},
      {0, 0, 0},
      {2.5, 1.5, 5},
      {2.999, 0.2, 2},
      {3, 0, std::nullopt},
      {0, 2, std::nullopt},
      {1.2, 1.0, 4},
      {nan, 1.5, 3},  // not a number reads column 0
      {-1e300, 0, std::nullopt},
      {1e300, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(t::tile_at_f(m, c.x, c.z), c.want) << c.x << "," << c.z;
}

TEST(MapTerrain, LookupsNeverReadPastShortLists) {
  t::GameMap m = small_map();
  // With the tiles cut to 2, even a read of index 0 is refused, so the list must hold all w * h
  // codes.
  m.tiles.resize(2);
  m.heights.resize(5);
  EXPECT_EQ(t::tile_at_f(m, 2.5, 1.5), std::nullopt);
  EXPECT_EQ(t::tile_at_f(m, 0.5, 0.5), std::nullopt);
  // Height reads likewise give 0.0 once the list is shorter than (w + 1) * (h + 1).
  EXPECT_EQ(t::height_at(m, 1.5, 1.5), 0.0);

  // A 0 x 0 map holds one vertex; the four-vertex read would run past it.
  t::GameMap empty;
  empty.heights = {4.0f};
  EXPECT_EQ(t::height_at(empty, 0, 0), 0.0);
  EXPECT_EQ(t::tile_at_f(empty, 0, 0), std::nullopt);

  // A header claiming an enormous size with nothing behind it.
  t::GameMap huge;
  huge.w = std::uint64_t{1} << 40;
  huge.h = std::uint64_t{1} << 40;
  EXPECT_EQ(t::height_at(huge, 5, 5), 0.0);
  EXPECT_EQ(t::tile_at_f(huge, 5, 5), std::nullopt);
  // Sizes whose vertex counts wrap around to small numbers.
  for (auto [w, h] :
       {std::pair<std::uint64_t, std::uint64_t>{11, ~std::uint64_t{0}}, {~std::uint64_t{0}, 11}}) {
    t::GameMap wrap;
    wrap.w = w;
    wrap.h = h;
    wrap.heights = {1.0f};
    // With h = 2^64 - 1, h + 1 wraps to 0, so the vertex count wraps to 0. The read must still
    // give 0.0 with one height present.
    EXPECT_EQ(t::height_at(wrap, 5, 5), 0.0);
  }
}

TEST(MapTerrain, HeightAt) {
  const t::GameMap m = small_map();
  EXPECT_EQ(t::height_at(m, 1, 1), 11.0);  // interior vertex, exactly
  EXPECT_EQ(t::height_at(m, 2, 0), 2.0);
  EXPECT_EQ(t::height_at(m, -10, -10), 0.0);  // first entry
  // Bilinear: x = 0.5 adds 0.5 and z = 0.25 adds 10 * 0.25.
  EXPECT_DOUBLE_EQ(t::height_at(m, 0.5, 0.25), 0.5 + 2.5);
  // Far beyond the last corner reads at (w - 0.0001, h - 0.0001).
  const double cx = 3 - 0.0001, cz = 2 - 0.0001;
  EXPECT_DOUBLE_EQ(t::height_at(m, 13, 12), 10 * cz + cx);
  // NaN in either coordinate passes through to the result.
  EXPECT_TRUE(std::isnan(t::height_at(m, std::nan(""), 1)));
  EXPECT_TRUE(std::isnan(t::height_at(m, 1, std::nan(""))));
}

TEST(MapTerrain, DimsAndPlayers) {
  using MT = t::MapType;
  using MS = t::MapSize;
  // The world type is twice as wide as tall; the other types shown are square.
  EXPECT_EQ(t::map_dims(MT::world, MS::medium), (t::MapDims{1080, 540}));
  EXPECT_EQ(t::map_dims(MT::world, MS::gigantic), (t::MapDims{2160, 1080}));
  EXPECT_EQ(t::map_dims(MT::lakes, MS::huge), (t::MapDims{640, 640}));
  EXPECT_EQ(t::map_dims(MT::continental, MS::gigantic), (t::MapDims{1528, 1528}));
  EXPECT_EQ(t::map_dims(MT::archipelago, MS::tiny), (t::MapDims{96, 96}));

  // At gigantic size, max_players_for_size can exceed max_players_for: 24 against 12 for world.
  EXPECT_EQ(t::max_players_for(MT::world), 12u);
  EXPECT_EQ(t::max_players_for(MT::archipelago), 8u);
  EXPECT_EQ(t::max_players_for_size(MT::continental, MS::gigantic), 24u);
  EXPECT_EQ(t::max_players_for_size(MT::world, MS::gigantic), 24u);
  EXPECT_EQ(t::max_players_for_size(MT::world, MS::tiny), 12u);

  // detail_scale keeps 96, maps 1528 to 224 and passes NaN through.
  EXPECT_EQ(t::detail_scale(96), 96);
  EXPECT_EQ(t::detail_scale(1528), 224);
  EXPECT_TRUE(std::isnan(t::detail_scale(std::nan(""))));

  // ALL_MAP_SIZES runs from the smallest side to the largest.
  const int sides[] = {96, 160, 224, 288, 640, 1528};
  for (std::size_t i = 0; i < t::ALL_MAP_SIZES.size(); ++i) {
    EXPECT_EQ(t::map_size_tiles(t::ALL_MAP_SIZES[i]), sides[i]);
  }
  EXPECT_EQ(t::node_size(t::NodeKind::metal), 3);
  for (auto k : {t::NodeKind::oil, t::NodeKind::fish, t::NodeKind::rare, t::NodeKind::ruins}) {
    EXPECT_EQ(t::node_size(k), 2);
  }
}

TEST(MapTerrain, MapTypesTable) {
  const auto& rows = t::MAP_TYPES();
  // There are six rows in ALL_MAP_TYPES order, and only world has a fixed size, named and sized
  // 1080 x 540.
  ASSERT_EQ(rows.size(), 6u);
  const char* labels[] = {"Continental", "Great Lakes", "Highlands", "Mediterranean", "World", "Archipelago"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, t::ALL_MAP_TYPES[i]);
    EXPECT_EQ(rows[i].name, labels[i]);
    EXPECT_EQ(rows[i].fixed.has_value(), rows[i].id == t::MapType::world);
  }
  const auto fixed = t::fixed_map_size(t::MapType::world);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->name, "Massive");
  EXPECT_EQ(fixed->w, 1080);
  EXPECT_EQ(fixed->h, 540);
}

TEST(MapTerrain, NamesAndExactParsing) {
  // Parsing is exact: a different case, surrounding spaces or a number is refused.
  EXPECT_EQ(t::parse_map_size("huge"), t::MapSize::huge);
  EXPECT_EQ(t::parse_map_size("Huge"), std::nullopt);
  EXPECT_EQ(t::parse_map_size(" huge"), std::nullopt);
  EXPECT_EQ(t::parse_map_size("4"), std::nullopt);
  EXPECT_EQ(t::parse_map_type("lakes"), t::MapType::lakes);
  EXPECT_EQ(t::parse_map_type("Great Lakes"), std::nullopt);
  EXPECT_EQ(t::parse_distribution("clustered"), t::Distribution::clustered);
  EXPECT_EQ(t::parse_distribution("Even"), std::nullopt);
  EXPECT_EQ(t::parse_distribution(""), std::nullopt);
  // Every name reads back as its own value.
  for (auto v : t::ALL_MAP_TYPES) EXPECT_EQ(t::parse_map_type(t::as_str(v)), v);
  for (auto v : t::ALL_MAP_SIZES) EXPECT_EQ(t::parse_map_size(t::as_str(v)), v);
  for (auto v : t::ALL_DISTRIBUTIONS) EXPECT_EQ(t::parse_distribution(t::as_str(v)), v);
  for (auto v : t::ALL_BIOMES) EXPECT_EQ(t::parse_biome(t::as_str(v)), v);
  for (auto v : t::ALL_NODE_KINDS) EXPECT_EQ(t::parse_node_kind(t::as_str(v)), v);
  EXPECT_EQ(t::as_str(t::Distribution::pockets), "pockets");
  EXPECT_EQ(t::as_str(t::Biome::tundra), "tundra");
  EXPECT_EQ(t::as_str(t::NodeKind::ruins), "ruins");
}

}  // namespace map_terrain_test
