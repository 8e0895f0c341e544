#pragma once
// The Earth map: the primitives that turn hand-made geography into tile
// grids, and the climate that paints the land once the coasts are known.
//
// Grids are row-major (tile (x, y) at index y * w + x). Positions handed to
// the primitives are normalised (see world_data.hpp) and scaled by the map
// size into tile units, in which tile (x, y) covers [x, x + 1) x [y, y + 1).

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "data/src/map/genkit.hpp"
#include "data/src/map/world_data.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace data::map::world {

using world_data::NormPoint;

// ---------------------------------------------------------------------------
// Shape rasterizing primitives

// Rounds a closed outline into a dense one: a closed centripetal Catmull-Rom
// spline through every input vertex, sampled about every 3 tiles of a w x h
// map. Two points or fewer come back unchanged.
std::vector<NormPoint> smooth_outline(std::span<const NormPoint> points, double w, double h);

// Even-odd scanline fill of a closed outline, sampled at tile centres: every
// cell whose centre lies inside gets `value`. Only the rows and columns on
// the map are written. The grid must hold w * h cells.
void fill_polygon(std::span<std::uint8_t> grid, std::int32_t w, std::int32_t h,
                  std::span<const NormPoint> points, std::uint8_t value);

// Distance from a tile centre to the segment (ax, ay)-(bx, by), in tiles.
inline double segment_distance(double cx, double cy, double ax, double ay, double bx, double by) {
  namespace js = ::data::util::js;
  const double ex = bx - ax;
  const double ey = by - ay;
  const double len2 = ex * ex + ey * ey;
  double t = 0.0;
  if (!(len2 <= 0.0)) t = js::max(0.0, js::min(1.0, ((cx - ax) * ex + (cy - ay) * ey) / len2));
  return js::hypot(cx - (ax + t * ex), cy - (ay + t * ey));
}

// Calls visit(cell index, distance) once for every tile of the w x h map
// whose centre lies within `radius` tiles (inclusive) of the open polyline,
// rows outer, both ascending. A single point is a degenerate segment. With
// no points at all, only an infinite radius visits anything: every tile, at
// distance +infinity.
template <class Visit>
void along_polyline(std::int32_t w, std::int32_t h, std::span<const NormPoint> points, Visit&& visit,
                    double radius) {
  namespace js = ::data::util::js;
  constexpr double INF = std::numeric_limits<double>::infinity();
  if (w <= 0 || h <= 0) return;
  if (points.empty()) {
    if (radius == INF) {
      for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) visit(static_cast<std::size_t>(y) * w + x, INF);
      }
    }
    return;
  }
  const double fw = w;
  const double fh = h;
  std::vector<double> px(points.size());
  std::vector<double> py(points.size());
  double min_x = INF, max_x = -INF, min_y = INF, max_y = -INF;
  for (std::size_t i = 0; i < points.size(); ++i) {
    px[i] = points[i].u * fw;
    py[i] = points[i].v * fh;
    min_x = js::min(min_x, px[i]);
    max_x = js::max(max_x, px[i]);
    min_y = js::min(min_y, py[i]);
    max_y = js::max(max_y, py[i]);
  }
  const double y_lo = js::max(0.0, std::floor(min_y - radius - 1));
  const double y_hi = js::min(fh - 1, std::ceil(max_y + radius + 1));
  const double x_lo = js::max(0.0, std::floor(min_x - radius - 1));
  const double x_hi = js::min(fw - 1, std::ceil(max_x + radius + 1));
  // A NaN anywhere (or an empty box) leaves nothing to visit.
  if (!(y_lo <= y_hi) || !(x_lo <= x_hi)) return;
  const auto y0 = static_cast<std::int32_t>(y_lo), y1 = static_cast<std::int32_t>(y_hi);
  const auto x0 = static_cast<std::int32_t>(x_lo), x1 = static_cast<std::int32_t>(x_hi);
  const std::size_t segs = points.size() > 1 ? points.size() - 1 : 1;
  for (std::int32_t y = y0; y <= y1; ++y) {
    const double cy = y + 0.5;
    for (std::int32_t x = x0; x <= x1; ++x) {
      const double cx = x + 0.5;
      double d = INF;
      for (std::size_t k = 0; k < segs; ++k) {
        const std::size_t b = points.size() > 1 ? k + 1 : k;
        d = js::min(d, segment_distance(cx, cy, px[k], py[k], px[b], py[b]));
      }
      if (radius >= d) visit(static_cast<std::size_t>(y) * w + x, d);
    }
  }
}

// Separable 3-tap mean with replicated edges, in place. Twice in a row it is
// a 5-tap triangular blur. The grid must hold w * h cells.
void box_blur(std::span<float> values, std::int32_t w, std::int32_t h);

// ---------------------------------------------------------------------------
// Climate zones and terrain classes

// sqrt(w * h / 64800): 3 on the normal Earth map, 6 on the gigantic one.
// Widths and radii given in tiles are scaled by it.
double size_factor(std::int32_t w, std::int32_t h);

// Zone codes of the zone grid. The order differs from the declaration order of
// world_data::Zone; 0 (Temperate) is the default and the code of every tile
// that is not land.
inline constexpr std::uint8_t ZONE_TEMPERATE = 0;
inline constexpr std::uint8_t ZONE_ICE = 1;
inline constexpr std::uint8_t ZONE_TUNDRA = 2;
inline constexpr std::uint8_t ZONE_BOREAL = 3;
inline constexpr std::uint8_t ZONE_STEPPE = 4;
inline constexpr std::uint8_t ZONE_DESERT = 5;
inline constexpr std::uint8_t ZONE_JUNGLE = 6;
inline constexpr std::uint8_t ZONE_SAVANNA = 7;
inline constexpr std::uint8_t ZONE_MEDITERRANEAN = 8;

// The zone code of a climate.
constexpr std::uint8_t Z(world_data::Zone z) {
  using world_data::Zone;
  switch (z) {
    case Zone::Temperate:
      return ZONE_TEMPERATE;
    case Zone::Ice:
      return ZONE_ICE;
    case Zone::Tundra:
      return ZONE_TUNDRA;
    case Zone::Boreal:
      return ZONE_BOREAL;
    case Zone::Steppe:
      return ZONE_STEPPE;
    case Zone::Desert:
      return ZONE_DESERT;
    case Zone::Jungle:
      return ZONE_JUNGLE;
    case Zone::Savanna:
      return ZONE_SAVANNA;
    case Zone::Mediterranean:
      return ZONE_MEDITERRANEAN;
  }
  ::data::util::fatal("unknown climate zone");
}

// Plain land of a zone: what a tile becomes when it is turned back into land.
std::uint8_t land_tile_code(std::uint8_t zone_code);

// The zone code at a normalised position: Ice near the poles (v < 0.05 or
// v > 0.95), Temperate elsewhere, then every zone ellipse in table order that
// holds the point (boundary included) overrides it; the last match wins.
std::uint8_t zone_of(double u, double v);

// The zone code of one land tile (x, y): zone_of its position jittered by
// noise on the seed `s`.
std::uint8_t zone_at(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, double s);

// The zone grid over the land grid L (1 = land): zone_at on land, 0 elsewhere.
std::vector<std::uint8_t> zone_grid(std::span<const std::uint8_t> land, std::int32_t w, std::int32_t h,
                                    double s);

using ZoneGrid = std::shared_ptr<const std::vector<std::uint8_t>>;

// The land tile function over a zone grid of width w.
genkit::LandFn land_tile_fn(ZoneGrid zones, std::int32_t w);

// The placement rule of the world's resource nodes: anywhere but Ice.
genkit::Accept zone_accept(ZoneGrid zones, std::int32_t w);

// Terrain class of one land tile from its zone code, the two noise values
// B and A, and whether the beach rule lets it turn to sand (coastal, Dw = 1,
// and the beach noise above 0.45).
std::uint8_t terrain_class(std::uint8_t zone_code, double b, double a, bool beach);

// Paints every land tile of L into the draft's tile codes by its zone.
// `dw` is the distance-to-water grid (1 on land next to water).
void paint_terrain(genkit::MapDraft& draft, std::span<const std::uint8_t> land,
                   std::span<const std::uint8_t> dw, std::span<const std::uint8_t> zones, double s);

// The ridge field: per tile, the largest of every ridge's peak fading
// linearly to 0 at its edge (width scaled by max(1, sf)).
std::vector<float> ridge_field(std::int32_t w, std::int32_t h, double sf);

// Raises mountains and hills on the land tiles under the ridge field.
void raise_mountains(genkit::MapDraft& draft, std::span<const std::uint8_t> land,
                     std::span<const std::uint8_t> dw, std::span<const std::uint8_t> zones,
                     std::span<const float> ridge, double s);

// What the climate step leaves behind for the survey and the resources.
struct Climate {
  ZoneGrid zones;
  std::vector<float> ridge;
};

// The whole climate step on a draft whose land grid L and distance-to-water
// grid Dw are known: zone grid, land tile function (installed in the draft),
// terrain classes with beaches, ridge field, mountains and hills.
Climate apply_climate(genkit::MapDraft& draft, std::span<const std::uint8_t> land,
                      std::span<const std::uint8_t> dw, double sf, double s);

}  // namespace data::map::world
