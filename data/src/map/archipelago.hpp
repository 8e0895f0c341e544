#pragma once
// The archipelago map: islands on a square sea. One home island per player on
// a ring around the centre (each big enough for two cities), a satellite islet
// beside every home, and large, small, bounty and rock islands in the space
// left over; the sea is the road between them.
//
// The generator works in two stages. It first lays out the islands as
// geometric records (centre, radius, stretch along a heading, a lobed and
// noisy outline), then rasterises them into the tile grid of a map draft and
// shapes depth, land classes, forests, starts and resource nodes there. Every
// random number comes from the draft's one generator, in a fixed order, so the
// same options give the same map, bit for bit.
//
// generate_archipelago is the entry; the stages and the island geometry below
// are the generator's own, declared here so that its tests can reach them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/src/map/genkit.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"

namespace data::map::archipelago {

namespace genkit = ::data::map::genkit;
namespace mapgen = ::data::map::mapgen;
namespace terrain = ::data::map::terrain;

// What an island is for; the values are compared numerically (kinds below 2
// are the big islands).
enum class IslandKind : std::uint8_t { Home, Large, Satellite, Small, Islet, Rock };

// What a minor island offers.
enum class IslandBounty : std::uint8_t { Metal, Oil, Rare, Ruins, Woods, Plain };

struct Island {
  double x = 0;  // centre, in tile units
  double z = 0;
  double radius = 0;   // base radius before stretch
  double stretch = 1;  // reaches radius * stretch along heading, radius / stretch across
  double heading = 0;  // angle of the long axis, radians
  double lobes = 2;    // number of outline lobes, 2 or 3
  double lobe_depth = 0;
  double lobe_phase = 0;
  IslandKind kind = IslandKind::Home;
  IslandBounty bounty = IslandBounty::Plain;
  std::uint8_t rich = 0;  // 1 when chosen as a rich oil island
};

// The five outline values that `shape` draws.
struct Shape {
  double stretch = 1;
  double heading = 0;
  double lobes = 2;
  double lobe_depth = 0;
  double lobe_phase = 0;
};

struct Point {
  double x = 0;
  double z = 0;
};

// The two city spots of a home island: the start goes near the outer one, the
// inner one stays free for a second city.
struct HomeSpots {
  Point outer;
  Point inner;
};

// One seat's place on the ring of homes.
struct RingPos {
  double angle = 0;
  double distance = 0;
};

// Everything one generation run works on.
struct Run {
  // From the options.
  std::int32_t side = 0;  // the map is side x side tiles
  double sidef = 0;
  double detail = 0;  // detail scale of the side
  double half = 0;
  std::int32_t seed = 0;  // ToInt32 of the match seed
  double S = 0;           // noise seed: `seed` as a float
  std::size_t players = 0;
  std::size_t np = 1;  // players, at least one
  double npf = 1;
  terrain::Distribution dist = terrain::Distribution::pockets;
  bool clustered = false;
  terrain::Biome biome = terrain::Biome::temperate;
  genkit::MapDraft draft;

  // Island layout.
  std::vector<Island> islands;  // the first np are the homes, in seat order
  std::vector<HomeSpots> home_spots;
  std::vector<RingPos> ring;
  double ring_radius = 0;
  bool tight = false;   // homes alternate between an inner and an outer ring
  double ring_gap = 0;  // distance between the nearest two ring positions
  double home_radius = 0;

  // Terrain.
  std::vector<std::int32_t> island_at;  // island index per tile, -1 on the sea
  std::vector<std::uint8_t> dW;         // distance to the sea, capped at 30
  std::vector<std::uint8_t> dL;         // distance to land, capped at 30
  std::vector<std::int32_t> sea_zone;   // island of the tile, or the nearest one by sea
  std::vector<Point> sites;             // city sites kept clear

  // Resources.
  double min_d = 0;  // cluster radius
  std::vector<Point> oil_centres;
  std::vector<Point> metal_centres;

  Run(const mapgen::MapGenOptions& options, std::uint32_t rng_state, terrain::Biome chosen);
};

// Generates the archipelago map of the options. Never fails.
terrain::GameMap generate_archipelago(const mapgen::MapGenOptions& options);

// ---------------------------------------------------------------------------
// Stages, in the order generate_archipelago runs them.

// Dimensions, seeds and biome (one or two draws when the options leave the
// biome open), and the draft that takes over the generator.
Run begin_run(const mapgen::MapGenOptions& options);

// Homes on the ring, satellites, large and small islands, islets, rocks.
void lay_out_islands(Run& run);

// The first part of lay_out_islands alone: the ring and the home islands,
// with their city spots (the other families take far longer to place).
void lay_out_home_ring(Run& run);

// Island grid, lakes, specks, distance fields, depth and land classes.
void build_terrain(Run& run);

// Starts, city sites, woods on minor islands, clearings, sea zones.
void place_starts(Run& run);

// Home resources, cluster centres, bounty changes, island resources, fish,
// offshore oil and ruins in the sea.
void place_resources(Run& run);

// Joins the walkable land of every island into one mass.
void join_island_land(Run& run);

// Clears forest and mountain around the shore nearest each start.
void open_beach(Run& run);

// Vertex heights and the finished map (the draft's tiles, nodes and starts
// move into it).
terrain::GameMap finish_map(Run& run);

// ---------------------------------------------------------------------------
// Island geometry. `S` is the run's noise seed, `side` the map side.

// stretch, heading, lobes, lobe depth, lobe phase: always five draws.
Shape shape(genkit::Rng& rng, double stretch_bound, double depth_bound);

// Outer bound of the outline, for bounding boxes and spacing.
double reach(const Island& island);

// Whether tile (x, z) lies inside the island's outline.
bool inside(const Island& island, std::int32_t x, std::int32_t z, double S);

// Tiles inside the outline, the outermost ring of the map not counted.
std::int64_t island_area(const Island& island, std::int32_t side, double S);

// Rescales the radius, at most four times, until the area is within 3 % of
// the target.
void size_to(Island& island, double target, std::int32_t side, double S);

// Distance from the centre to the bounding ellipse in a direction, plus 1.5.
double extent(const Island& island, double direction);

// Whether the candidate keeps `edge` from the map border and `gap` (at least
// 5 when either island is big) between its bounding ellipse and that of
// every island in the list.
bool fits(const std::vector<Island>& islands, const Island& candidate, double w, double h, double gap,
          double edge);

}  // namespace data::map::archipelago
