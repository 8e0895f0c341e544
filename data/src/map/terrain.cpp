/*
 * Holds the catalogue of map types and the geometry helpers that read a GameMap. Tiles are stored
 * row-major with w per row. Heights are stored at tile corners, w + 1 per row and h + 1 rows, and
 * height_at blends the four corners of a tile bilinearly. Both readers check the list length
 * against the map's size before indexing, using checked_area so that the product cannot wrap. The
 * size helpers turn a MapSize and MapType into tile dimensions and player limits, reading the
 * table from MAP_TYPES.
 */
#include "data/src/map/terrain.hpp"

#include <cmath>
#include <limits>

#include "data/src/util/js.hpp"

namespace data::map::terrain {

namespace js = ::data::util::js;

// A function-local static, built once on first use and returned by reference.
const std::vector<MapTypeInfo>& MAP_TYPES() {
  static const std::vector<MapTypeInfo> table{
      {.id = MapType::continental,
       .name = "Continental",
       .description = "A single large landmass surrounded by ocean.",
       .max_players = std::nullopt,
       .fixed = std::nullopt},
      {.id = MapType::lakes,
       .name = "Great Lakes",
       .description = "Open country dotted with lakes.",
       .max_players = std::nullopt,
       .fixed = std::nullopt},
      {.id = MapType::highlands,
       .name = "Highlands",
       .description = "Rugged terrain with mountain ranges and valleys.",
       .max_players = std::nullopt,
       .fixed = std::nullopt},
      {.id = MapType::mediterranean,
       .name = "Mediterranean",
       .description = "Nations ring an inland sea.",
       .max_players = std::nullopt,
       .fixed = std::nullopt},
      {.id = MapType::world,
       .name = "World",
       .description = "The Earth, for up to twelve nations: each starts where it really is (or anywhere, "
                      "with random starts). Massive.",
       .max_players = 12,
       .fixed = FixedSize{.name = "Massive", .w = 1080, .h = 540}},
      {.id = MapType::archipelago,
       .name = "Archipelago",
       .description = "Islands, each home big enough for two cities, and more to settle across the water: "
                      "the sea is the road. Build docks and fleets. Medium or larger for five or more "
                      "players.",
       .max_players = std::nullopt,
       .fixed = std::nullopt},
  };
  return table;
}

namespace {

// w * h without wrapping; the maximum when it would overflow, so that a
// comparison with a list's length fails as it should.
std::uint64_t checked_area(std::uint64_t w, std::uint64_t h) {
  std::uint64_t area = 0;
  // The builtin returns true when the product wraps.
  if (__builtin_mul_overflow(w, h, &area)) return std::numeric_limits<std::uint64_t>::max();
  return area;
}

// A float converted to an unsigned index: not a number gives 0, as does
// anything negative (the callers have already clamped).
std::uint64_t to_index(double v) {
  // !(v > 0) catches NaN as well as zero and negatives.
  if (!(v > 0)) return 0;
  // This constant is 2^64, the first double too large for uint64_t.
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

double clamp_coord(double v, std::uint64_t side) {
  if (std::isnan(v)) return v;
  // Clamps into [0, side - 0.0001], so the floor of the result stays below side. A side of 0 gives
  // 0.
  const double hi = static_cast<double>(side) - 0.0001;
  double c = v < hi ? v : hi;
  return c > 0 ? c : 0.0;
}

}  // namespace

std::optional<std::uint8_t> tile_at_f(const GameMap& map, double x, double z) {
  const double fx = std::floor(x);
  const double fz = std::floor(z);
  // Flooring first makes a coordinate such as -0.5 fall off the map.
  if (fx < 0 || fz < 0 || fx >= static_cast<double>(map.w) || fz >= static_cast<double>(map.h)) {
    return std::nullopt;
  }
  const std::uint64_t ix = to_index(fx);
  const std::uint64_t iz = to_index(fz);
  // A list shorter than the map's size only comes from a malformed transfer
  // form; reading past it would be a fault, so such a tile is "none".
  if (map.tiles.size() < checked_area(map.w, map.h) || ix >= map.w || iz >= map.h) return std::nullopt;
  return map.tiles[iz * map.w + ix];
}

double height_at(const GameMap& map, double x, double z) {
  const double cx = clamp_coord(x, map.w);
  const double cz = clamp_coord(z, map.h);
  const double fx = std::floor(cx);
  const double fz = std::floor(cz);
  const std::uint64_t ix = to_index(fx);
  const std::uint64_t iz = to_index(fz);
  // r is the row length of the corner grid.
  const std::uint64_t r = map.w + 1;
  // Index arithmetic cannot wrap for any map whose heights list is long
  // enough to hold it, since then (w + 1) * (h + 1) fits in memory.
  const std::uint64_t need =
      map.w == std::numeric_limits<std::uint64_t>::max() || map.h == std::numeric_limits<std::uint64_t>::max()
          ? std::numeric_limits<std::uint64_t>::max()
          : checked_area(r, map.h + 1);
  // Returns 0 when the list is too short or the corner indices fall outside the grid.
  if (map.heights.size() < need || ix + 1 >= r || iz + 1 > map.h) return 0.0;
  const std::uint64_t i0 = iz * r + ix;
  const std::uint64_t i1 = (iz + 1) * r + ix;
  const double h00 = map.heights[i0];
  const double h10 = map.heights[i0 + 1];
  const double h01 = map.heights[i1];
  const double h11 = map.heights[i1 + 1];
  // For example, at (2.25, 3.5), tx = 0.25 and tz = 0.5: each row blends 3:1 toward its left
  // corner, and the two rows count equally.
  const double tx = cx - fx;
  const double tz = cz - fz;
  const double top = h00 * (1 - tx) + h10 * tx;
  const double bottom = h01 * (1 - tx) + h11 * tx;
  return top * (1 - tz) + bottom * tz;
}

double node_size(NodeKind kind) { return kind == NodeKind::metal ? 3.0 : 2.0; }

// A value outside the listed sizes falls back to 96.
std::int32_t map_size_tiles(MapSize size) {
  switch (size) {
    case MapSize::tiny:
      return 96;
    case MapSize::small:
      return 160;
    case MapSize::medium:
      return 224;
    case MapSize::large:
      return 288;
    case MapSize::huge:
      return 640;
    case MapSize::gigantic:
      return 1528;
  }
  return 96;
}

// Caps the side used for detail at 224 tiles.
double detail_scale(double side) { return js::min(side, 224.0); }

std::uint32_t max_players_for(MapType type) {
  for (const MapTypeInfo& row : MAP_TYPES()) {
    // Types with no limit of their own allow 8 players.
    if (row.id == type) return row.max_players.value_or(8);
  }
  return 8;
}

std::uint32_t max_players_for_size(MapType type, MapSize size) {
  // Gigantic maps allow 24 players whatever the type.
  if (size == MapSize::gigantic) return 24;
  return max_players_for(type);
}

std::optional<FixedSize> fixed_map_size(MapType type) {
  for (const MapTypeInfo& row : MAP_TYPES()) {
    if (row.id == type) return row.fixed;
  }
  return std::nullopt;
}

MapDims map_dims(MapType type, MapSize size) {
  if (std::optional<FixedSize> f = fixed_map_size(type)) {
    // Gigantic doubles a fixed size, so World becomes 2160 x 1080.
    const double k = size == MapSize::gigantic ? 2.0 : 1.0;
    return {::data::util::js::saturate<std::int32_t>(f->w * k),
            ::data::util::js::saturate<std::int32_t>(f->h * k)};
  }
  const std::int32_t side = map_size_tiles(size);
  // Maps without a fixed size are square.
  return {side, side};
}

}  // namespace data::map::terrain
