/*
 * Tests the Earth-style climate pass of the map generator. It checks zone codes and their
 * bare-land tiles, zone lookup from fixed ellipses where later ones win, and the per-zone terrain
 * class rules. It also checks beach and mountain painting on synthetic grids, the ridge field, and
 * a full apply_climate run. Helpers build uniform drafts and grids so that each rule can be
 * checked tile by tile. Expected tiles come from recomputing the same noise calls with the same
 * scales and seed offsets the code uses.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/map/genkit.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/map/world.hpp"
#include "data/src/map/world_data.hpp"
#include "data/src/util/noise.hpp"

namespace earth_climate_test {

namespace world = data::map::world;
namespace wd = data::map::world_data;
namespace genkit = data::map::genkit;
namespace terrain = data::map::terrain;
namespace noise = data::util::noise;
using wd::Zone;

namespace {

// A w by h draft with every tile set to fill; the remaining constructor arguments are the same in
// every test.
genkit::MapDraft draft_of(int w, int h, std::uint8_t fill) {
  genkit::MapDraft d(w, h, 1u, 5, terrain::Biome::temperate);
  std::fill(d.tiles.begin(), d.tiles.end(), fill);
  return d;
}

// A row-major w * h buffer of one value, used below for land masks, dw layers and zone layers.
std::vector<std::uint8_t> grid(int w, int h, std::uint8_t v) { return std::vector<std::uint8_t>(w * h, v); }

}  // namespace

// Z gives each Zone its code 0 to 8, and land_tile_code maps a code to the tile bare land takes in
// that zone. Code 9 is past the last zone and throws.
TEST(EarthClimate, ZoneCodesAndTheirPlainLand) {
  struct Row {
    Zone zone;
    std::uint8_t code;
    std::uint8_t land;
  };
  const Row rows[] = {
      {Zone::Temperate, 0, terrain::TILE_GRASS},     {Zone::Ice, 1, terrain::TILE_SNOW},
      {Zone::Tundra, 2, terrain::TILE_SCRUB},        {Zone::Boreal, 3, terrain::TILE_GRASS},
      {Zone::Steppe, 4, terrain::TILE_GRASS},        {Zone::Desert, 5, terrain::TILE_SCRUB},
      {Zone::Jungle, 6, terrain::TILE_GRASS},        {Zone::Savanna, 7, terrain::TILE_GRASS},
      {Zone::Mediterranean, 8, terrain::TILE_GRASS},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(world::Z(r.zone), r.code) << wd::to_string(r.zone);
    EXPECT_EQ(world::land_tile_code(r.code), r.land) << wd::to_string(r.zone);
  }
  EXPECT_THROW(world::land_tile_code(9), data::util::Fatal);
}

TEST(EarthClimate, EllipseBoundaryBelongsToTheZone) {
  const wd::ZoneEllipse& e = wd::ZONES()[0];  // Boreal; its east tip lies in no later ellipse
  ASSERT_EQ(e.zone, Zone::Boreal);
  const double u = e.cx + e.rx;
  // Checks that the floating-point sum really lands on 1.0, so the next line probes the edge
  // itself.
  ASSERT_EQ((u - e.cx) / e.rx, 1.0);  // exactly on the boundary
  // The inside test uses <= 1, so a point on the edge belongs to the ellipse. The next double east
  // of it lies in no ellipse and falls back to Temperate.
  EXPECT_EQ(world::zone_of(u, e.cy), world::ZONE_BOREAL);
  EXPECT_EQ(world::zone_of(std::nextafter(u, 1.0), e.cy), world::ZONE_TEMPERATE);
}

TEST(EarthClimate, LaterEllipsesOverrideAndPolesAreIce) {
  // Inside both ellipse 32 (Desert) and ellipse 33 (Steppe): the later wins.
  const auto& z = wd::ZONES();
  // The same inside test as zone_of, used only to confirm that the point lies in both ellipses
  // before checking which one wins.
  auto in = [](const wd::ZoneEllipse& e, double u, double v) {
    return std::pow((u - e.cx) / e.rx, 2) + std::pow((v - e.cy) / e.ry, 2) <= 1;
  };
  ASSERT_TRUE(in(z[32], 0.745, 0.585) && in(z[33], 0.745, 0.585));
  EXPECT_EQ(world::zone_of(0.745, 0.585), world::ZONE_STEPPE);
  EXPECT_EQ(world::zone_of(0.046, 0.556), world::ZONE_TEMPERATE);  // open Pacific: no ellipse
  EXPECT_EQ(world::zone_of(0.42, 0.01), world::ZONE_ICE);          // north of every ellipse
  EXPECT_EQ(world::zone_of(0.5, 0.99), world::ZONE_ICE);           // inside ellipse 65
  // The coast jitter moves a tile by at most 13.5 tiles, which keeps these
  // tiles where they are whatever the seed.
  for (double s : {0.0, 1.0, -7.0, 1013904242.0, -2147483648.0}) {
    // 805/1080 and 316/540 are about 0.745 and 0.585, the point covered by both ellipses above.
    EXPECT_EQ(world::zone_at(805, 316, 1080, 540, s), world::ZONE_STEPPE) << s;
    EXPECT_EQ(world::zone_at(454, 2, 1080, 540, s), world::ZONE_ICE) << s;
    EXPECT_EQ(world::zone_at(540, 535, 1080, 540, s), world::ZONE_ICE) << s;
  }
}

TEST(EarthClimate, TerrainClassRules) {
  using namespace data::map::terrain;
  struct Row {
    std::uint8_t zone;
    double b, a;
    bool beach;
    std::uint8_t want;
  };
  // Rows sit just either side of thresholds. Jungle forest starts between a = 0.526 and 0.527, and
  // at b = 0.78 desert grass starts between a = 0.62 and 0.63. Beach turns temperate and desert
  // land to sand but never turns forest, ice or cold zones.
  const Row rows[] = {
      {world::ZONE_TEMPERATE, 0.5, 0.64, false, TILE_FOREST},
      {world::ZONE_TEMPERATE, 0.37, 0.5, false, TILE_SCRUB},
      {world::ZONE_TEMPERATE, 0.5, 0.5, false, TILE_GRASS},
      {world::ZONE_TEMPERATE, 0.5, 0.5, true, TILE_SAND},
      {world::ZONE_TEMPERATE, 0.5, 0.7, true, TILE_FOREST},  // forest is never beach
      {world::ZONE_ICE, 0.1, 0.9, true, TILE_SNOW},
      {world::ZONE_TUNDRA, 0.9, 0.75, false, TILE_FOREST},
      {world::ZONE_TUNDRA, 0.56, 0.5, true, TILE_SNOW},
      {world::ZONE_TUNDRA, 0.41, 0.5, true, TILE_SCRUB},
      {world::ZONE_TUNDRA, 0.5, 0.5, true, TILE_GRASS},  // cold coasts keep their class
      {world::ZONE_BOREAL, 0.5, 0.58, false, TILE_FOREST},
      {world::ZONE_BOREAL, 0.64, 0.5, false, TILE_SNOW},
      {world::ZONE_BOREAL, 0.39, 0.5, false, TILE_SCRUB},
      {world::ZONE_BOREAL, 0.5, 0.5, true, TILE_GRASS},
      {world::ZONE_STEPPE, 0.5, 0.78, false, TILE_FOREST},
      {world::ZONE_STEPPE, 0.55, 0.5, false, TILE_SCRUB},
      {world::ZONE_STEPPE, 0.57, 0.5, false, TILE_GRASS},
      {world::ZONE_DESERT, 0.26, 0.9, false, TILE_SCRUB},
      {world::ZONE_DESERT, 0.78, 0.63, false, TILE_GRASS},
      {world::ZONE_DESERT, 0.78, 0.62, false, TILE_SAND},
      {world::ZONE_DESERT, 0.5, 0.5, false, TILE_SAND},
      {world::ZONE_DESERT, 0.26, 0.9, true, TILE_SAND},
      {world::ZONE_JUNGLE, 0.0, 0.527, true, TILE_FOREST},
      {world::ZONE_JUNGLE, 0.0, 0.526, false, TILE_GRASS},
      {world::ZONE_SAVANNA, 0.5, 0.71, false, TILE_FOREST},
      {world::ZONE_SAVANNA, 0.45, 0.5, false, TILE_SCRUB},
      {world::ZONE_MEDITERRANEAN, 0.5, 0.69, false, TILE_FOREST},
      {world::ZONE_MEDITERRANEAN, 0.47, 0.5, false, TILE_SCRUB},
      {world::ZONE_MEDITERRANEAN, 0.48, 0.5, true, TILE_SAND},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(world::terrain_class(r.zone, r.b, r.a, r.beach), r.want)
        << int(r.zone) << " b=" << r.b << " a=" << r.a << " beach=" << r.beach;
  }
}

TEST(EarthClimate, BeachesOnlyOnWarmCoasts) {
  const int w = 48, h = 40;
  const double s = 12345;
  std::vector<std::uint8_t> land = grid(w, h, 1);
  // Every land tile has dw 1 in the first three calls. The temperate call uses dw 2 and gets no
  // sand, so beaches need dw 1.
  for (int x = 0; x < w; ++x) land[x] = 0;  // the first row is water and stays so
  auto count = [&](std::uint8_t zone, std::uint8_t dw, std::uint8_t tile) {
    auto d = draft_of(w, h, terrain::TILE_DEEP_WATER);
    world::paint_terrain(d, land, grid(w, h, dw), grid(w, h, zone), s);
    // paint_terrain leaves water tiles untouched in every zone.
    for (int x = 0; x < w; ++x) EXPECT_EQ(d.tiles[x], terrain::TILE_DEEP_WATER);
    int n = 0;
    for (auto t : d.tiles) n += t == tile;
    return n;
  };
  EXPECT_EQ(count(world::ZONE_BOREAL, 1, terrain::TILE_SAND), 0);
  EXPECT_EQ(count(world::ZONE_TUNDRA, 1, terrain::TILE_SAND), 0);
  // Ice paints every land tile snow: 48 * 39 = 1872 tiles.
  EXPECT_EQ(count(world::ZONE_ICE, 1, terrain::TILE_SNOW), w * (h - 1));
  EXPECT_EQ(count(world::ZONE_TEMPERATE, 2, terrain::TILE_SAND), 0);
  // On a warm coast, exactly the unforested tiles under the beach noise turn.
  auto d = draft_of(w, h, terrain::TILE_DEEP_WATER);
  world::paint_terrain(d, land, grid(w, h, 1), grid(w, h, world::ZONE_TEMPERATE), s);
  int sand = 0;
  for (int y = 1; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto t = d.tiles[y * w + x];
      // Recomputes the beach noise with the scale 0.6 and seed offset 606 used when painting, so
      // sand must appear exactly where the noise exceeds 0.45.
      const bool beach = noise::value_noise(0.6 * x, 0.6 * y, s + 606) > 0.45;
      if (t == terrain::TILE_SAND) ++sand;
      if (t != terrain::TILE_FOREST) {
        EXPECT_EQ(t == terrain::TILE_SAND, beach) << x << "," << y;
      }
    }
  }
  // At least one sand tile, so the per-tile check above is not met trivially.
  EXPECT_GT(sand, 0);
}

TEST(EarthClimate, RidgeFieldFadesFromThePeak) {
  const int w = 1080, h = 540;
  const auto f = world::ridge_field(w, h, world::size_factor(w, h));
  ASSERT_EQ(f.size(), static_cast<std::size_t>(w * h));
  float top = 0;
  for (float v : f) {
    // Every value lies between 0 and 1; tiles far from every spine are exactly 0.
    EXPECT_GE(v, 0.0f);
    top = std::max(top, v);
  }
  EXPECT_LE(top, 1.0f);
  const auto& r0 = wd::RIDGES()[0];
  const double r = 3 * r0.width;  // sf = 3 on the normal map
  const auto x = static_cast<int>(r0.points[1].u * w), y = static_cast<int>(r0.points[1].v * h);
  EXPECT_GE(f[y * w + x], 1 - 0.71 / (r + 0.5));  // a tile holding a spine vertex is at most 0.71 from it
  EXPECT_EQ(f[300 * w + 50], 0.0f);               // mid-Pacific
  // Twice the map, twice the width in tiles: the band is about twice as wide.
  const auto g = world::ridge_field(2 * w, 2 * h, world::size_factor(2 * w, 2 * h));
  // Counts nonzero tiles along row 300 and along the matching row 600 of the doubled map. The band
  // width scales with size_factor, with 3 tiles allowed for rounding.
  int band1 = 0, band2 = 0;
  for (int xx = 0; xx < w; ++xx) band1 += f[300 * w + xx] > 0;  // across the Andes
  for (int xx = 0; xx < 2 * w; ++xx) band2 += g[600 * 2 * w + xx] > 0;
  EXPECT_NEAR(band2, 2 * band1, 3);
}

TEST(EarthClimate, MountainsNeedRoomFromTheCoast) {
  const int w = 40, h = 30;
  const double s = -77;
  const std::vector<std::uint8_t> land = grid(w, h, 1);
  const std::vector<float> spine(w * h, 1.0f);  // ridge value 1: mountain above g = 0.5
  for (std::uint8_t dw : {1, 2}) {
    for (std::uint8_t zone : {world::ZONE_TEMPERATE, world::ZONE_ICE}) {
      auto d = draft_of(w, h, terrain::TILE_GRASS);
      world::raise_mountains(d, land, grid(w, h, dw), grid(w, h, zone), spine, s);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          // Recomputes the ridged noise the code uses at scale 1/6 and seed offset 77.
          const double g = noise::ridged(x / 6.0, y / 6.0, s + 77, 3);
          std::uint8_t want = terrain::TILE_GRASS;
          // With ridge 1 the mountain threshold is 0.92 - 0.42 = 0.5, and tiles with dw below 2
          // never become mountains. Otherwise g above 0.55 gives scrub everywhere but in ice.
          if (g > 0.92 - 0.42 * 1.0 && dw >= 2) {
            want = terrain::TILE_MOUNTAIN;
          } else if (g > 0.55 && zone != world::ZONE_ICE) {
            want = terrain::TILE_SCRUB;
          }
          EXPECT_EQ(d.tiles[y * w + x], want)
              << "dw " << int(dw) << " zone " << int(zone) << " at " << x << "," << y;
        }
      }
    }
  }
  // No ridge, no change; water is never touched.
  auto d = draft_of(w, h, terrain::TILE_GRASS);
  world::raise_mountains(d, land, grid(w, h, 5), grid(w, h, 0), std::vector<float>(w * h, 0.0f), s);
  // A land mask of all water leaves every tile as it was.
  world::raise_mountains(d, grid(w, h, 0), grid(w, h, 5), grid(w, h, 0), spine, s);
  for (auto t : d.tiles) EXPECT_EQ(t, terrain::TILE_GRASS);
}

TEST(EarthClimate, ApplyInstallsTheLandFunctionAndIsDeterministic) {
  const int w = 216, h = 108;
  std::vector<std::uint8_t> land(w * h, 0);
  for (int y = 0; y < h; ++y) {
    // Diagonal bands where (x/7 + y/5) % 3 == 0 are water, so the map has both coasts and inland
    // tiles.
    for (int x = 0; x < w; ++x) land[y * w + x] = (x / 7 + y / 5) % 3 != 0;
  }
  const auto dw = grid(w, h, 3);
  auto a = draft_of(w, h, terrain::TILE_DEEP_WATER);
  auto b = draft_of(w, h, terrain::TILE_DEEP_WATER);
  // Two runs on separate drafts with the same seed must give the same tiles, zones and ridge
  // field.
  const auto ca = world::apply_climate(a, land, dw, world::size_factor(w, h), 99);
  const auto cb = world::apply_climate(b, land, dw, world::size_factor(w, h), 99);
  EXPECT_EQ(a.tiles, b.tiles);
  EXPECT_EQ(*ca.zones, *cb.zones);
  EXPECT_EQ(ca.ridge, cb.ridge);
  const auto accept = world::zone_accept(ca.zones, w);
  int ice = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = y * w + x;
      const std::uint8_t z = (*ca.zones)[i];
      if (!land[i]) {
        // Water tiles get zone 0 and keep their water tile.
        EXPECT_EQ(z, 0);
        EXPECT_EQ(a.tiles[i], terrain::TILE_DEEP_WATER);
        continue;
      }
      // Land tiles get exactly zone_at with the same seed, and land_fn returns that zone's plain
      // land tile.
      EXPECT_EQ(z, world::zone_at(x, y, w, h, 99));
      EXPECT_EQ(a.land_fn(x, y), world::land_tile_code(z));
      // zone_accept rejects only ice tiles.
      EXPECT_EQ(accept(x, y), z != world::ZONE_ICE);
      ice += z == world::ZONE_ICE;
    }
  }
  // Some ice must appear, so both outcomes of the accept check are exercised.
  EXPECT_GT(ice, 0);
}

}  // namespace earth_climate_test
