/*
 * Builds a world map's terrain in three parts: shape rasterising helpers (centripetal spline
 * smoothing of closed outlines, scanline polygon filling, a three-tap box blur), climate zones
 * taken from elliptical regions looked up at noise-jittered positions, and terrain painting.
 * apply_climate runs the climate steps in a fixed order. It makes the zone grid for land tiles and
 * installs a land-tile function that reads it. It then paints tile classes from two noise fields
 * and beach noise, and finally builds the ridge field and lets raise_mountains overwrite painted
 * tiles. All grids are row-major w * h, and every entry point checks their sizes with check_grid,
 * calling fatal on any mismatch. One zone grid is shared by pointer between the returned Climate
 * and the closures.
 */
#include "data/src/map/world.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "data/src/map/terrain.hpp"
#include "data/src/util/noise.hpp"

namespace data::map::world {

namespace js = ::data::util::js;
namespace noise = ::data::util::noise;
namespace terrain = ::data::map::terrain;

namespace {

void check_grid(std::size_t size, std::int32_t w, std::int32_t h, const char* what) {
  // A non-positive side counts as zero cells, so for such a size only an empty grid passes.
  const std::size_t cells = (w > 0 && h > 0) ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0;
  if (size != cells) {
    ::data::util::fatal(std::string(what) + ": grid of " + std::to_string(size) + " cells for a " +
                        std::to_string(w) + " x " + std::to_string(h) + " map");
  }
}

// Ascending order with NaN last: a total order, so the sort stays well
// defined even for crossings computed from broken coordinates.
bool crossing_less(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

// One weighted step of the Barry-Goldman pyramid.
struct Vec {
  double x;
  double y;
};
// Linear interpolation over the parameter interval [ta, tb]: t = ta gives a, and t = tb gives b.
Vec blend(Vec a, Vec b, double ta, double tb, double t) {
  return {((tb - t) * a.x + (t - ta) * b.x) / (tb - ta), ((tb - t) * a.y + (t - ta) * b.y) / (tb - ta)};
}

// Three octaves of fractal noise at the given point and seed.
double fbm3(double x, double y, double seed) { return noise::fbm(x, y, seed, 3); }

}  // namespace

// ---------------------------------------------------------------------------
// Shape rasterizing primitives

std::vector<NormPoint> smooth_outline(std::span<const NormPoint> points, double w, double h) {
  // Two points or fewer are returned as given.
  if (points.size() <= 2) return {points.begin(), points.end()};
  const std::size_t n = points.size();
  std::vector<Vec> p(n);
  // Works in grid units so that knot spacing and sample counts follow real lengths; samples are
  // divided back into normalised units when stored.
  for (std::size_t i = 0; i < n; ++i) p[i] = {points[i].u * w, points[i].v * h};
  std::vector<NormPoint> out;
  out.reserve(n * 4);
  for (std::size_t k = 0; k < n; ++k) {
    // The outline is closed, so indices wrap: segment k runs from point k to point k + 1, with
    // neighbours k - 1 and k + 2.
    const Vec p0 = p[(k + n - 1) % n];
    const Vec p1 = p[k];
    const Vec p2 = p[(k + 1) % n];
    const Vec p3 = p[(k + 2) % n];
    const double len12 = js::hypot(p2.x - p1.x, p2.y - p1.y);
    // Distances are floored at 0.001, so repeated points never give a zero-width knot interval and
    // blend never divides by zero.
    const double d01 = js::max(0.001, js::hypot(p1.x - p0.x, p1.y - p0.y));
    const double d12 = js::max(0.001, len12);
    const double d23 = js::max(0.001, js::hypot(p3.x - p2.x, p3.y - p2.y));
    const double t0 = 0.0;
    // Knots advance by the square roots of the distances, which makes this a centripetal
    // Catmull-Rom spline.
    const double t1 = std::sqrt(d01);
    const double t2 = t1 + std::sqrt(d12);
    const double t3 = t2 + std::sqrt(d23);
    // About one sample per three units of chord: a 10-unit segment gets round(3.33) = 3 samples,
    // and anything under 1.5 units gets 1.
    double m = js::round(len12 / 3);
    // A count that is not a number (or not finite: a point at infinity) has
    // no samples to give; the segment is skipped rather than looped forever.
    if (!std::isfinite(m)) continue;
    if (m < 1) m = 1;
    const auto count = static_cast<std::int64_t>(m);
    for (std::int64_t j = 0; j < count; ++j) {
      // j runs from 0 to m - 1, so samples start at p1 and stop short of p2; the next segment's
      // first sample supplies p2, and no point repeats.
      const double t = (t2 - t1) * static_cast<double>(j) / m + t1;
      const Vec a1 = blend(p0, p1, t0, t1, t);
      const Vec a2 = blend(p1, p2, t1, t2, t);
      const Vec a3 = blend(p2, p3, t2, t3, t);
      const Vec b1 = blend(a1, a2, t0, t2, t);
      const Vec b2 = blend(a2, a3, t1, t3, t);
      const Vec c = blend(b1, b2, t1, t2, t);
      out.push_back({c.x / w, c.y / h});
    }
  }
  return out;
}

void fill_polygon(std::span<std::uint8_t> grid, std::int32_t w, std::int32_t h,
                  std::span<const NormPoint> points, std::uint8_t value) {
  check_grid(grid.size(), w, h, "fill_polygon");
  if (points.empty() || w <= 0 || h <= 0) return;
  const double fw = w;
  const double fh = h;
  const std::size_t n = points.size();
  std::vector<double> xs(n);
  std::vector<double> ys(n);
  double min_y = std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    xs[i] = points[i].u * fw;
    ys[i] = points[i].v * fh;
    min_y = js::min(min_y, ys[i]);
    max_y = js::max(max_y, ys[i]);
  }
  // Rows are limited to the polygon's vertical extent, clipped to 0 .. h - 1.
  const double y0 = js::max(0.0, std::floor(min_y));
  const double y1 = js::min(fh - 1, std::ceil(max_y));
  std::vector<double> crossings;
  for (double y = y0; y <= y1; y += 1) {
    const double yc = y + 0.5;
    crossings.clear();
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t b = k + 1 == n ? 0 : k + 1;
      // Rows are sampled at their centre. An edge counts only when exactly one of its ends lies at
      // or below yc, so horizontal edges never count and a vertex exactly on yc counts once.
      if ((ys[k] <= yc) != (ys[b] <= yc)) {
        crossings.push_back(xs[k] + (yc - ys[k]) / (ys[b] - ys[k]) * (xs[b] - xs[k]));
      }
    }
    // After sorting, each pair of consecutive crossings bounds an inside span (even-odd rule).
    std::stable_sort(crossings.begin(), crossings.end(), crossing_less);
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Fills the tiles whose centres lie inside the span: crossings at 2.3 and 5.7 give ceil(1.8)
      // = 2 and floor(5.2) = 5, so columns 2..5 are filled, whose centres run from 2.5 to 5.5.
      const double xa = js::max(0.0, std::ceil(crossings[i] - 0.5));
      const double xb = js::min(fw - 1, std::floor(crossings[i + 1] - 0.5));
      // Skips spans that contain no tile centre, fall off the grid, or are NaN.
      if (std::isnan(xb) || !(xa <= xb)) continue;
      const auto from = static_cast<std::size_t>(xa);
      const auto to = static_cast<std::size_t>(xb);
      std::fill(grid.begin() + static_cast<std::ptrdiff_t>(row + from),
                grid.begin() + static_cast<std::ptrdiff_t>(row + to + 1), value);
    }
  }
}

void box_blur(std::span<float> values, std::int32_t w, std::int32_t h) {
  check_grid(values.size(), w, h, "box_blur");
  if (w <= 0 || h <= 0) return;
  const auto W = static_cast<std::size_t>(w);
  const auto H = static_cast<std::size_t>(h);
  std::vector<float> tmp(values.size());
  // Horizontal pass: a running sum over the clamped window x - 1 .. x + 1.
  for (std::size_t y = 0; y < H; ++y) {
    const float* v = values.data() + y * W;
    float* out = tmp.data() + y * W;
    // The window x - 1 .. x + 1 repeats the edge value. The row [3, 6, 9] becomes [4, 6, 8], and a
    // row of width 1 keeps its value.
    double sum = static_cast<double>(v[0]) + static_cast<double>(v[0]) +
                 static_cast<double>(v[std::min<std::size_t>(1, W - 1)]);
    out[0] = static_cast<float>(sum / 3);
    for (std::size_t x = 1; x < W; ++x) {
      sum += static_cast<double>(v[std::min(x + 1, W - 1)]);
      // The leaving index is clamped to 0, matching the duplicated v[0] counted in the starting
      // sum.
      sum -= static_cast<double>(v[x >= 2 ? x - 2 : 0]);
      out[x] = static_cast<float>(sum / 3);
    }
  }
  // Vertical pass back into the values, the same along each column; the
  // columns' running sums advance together, row by row, to stay in cache.
  std::vector<double> sums(W);
  const float* second = tmp.data() + std::min<std::size_t>(1, H - 1) * W;
  for (std::size_t x = 0; x < W; ++x) {
    // The same clamped window runs down each column, with the first row counted twice.
    sums[x] = static_cast<double>(tmp[x]) + static_cast<double>(tmp[x]) + static_cast<double>(second[x]);
    values[x] = static_cast<float>(sums[x] / 3);
  }
  for (std::size_t y = 1; y < H; ++y) {
    const float* enter = tmp.data() + std::min(y + 1, H - 1) * W;
    const float* leave = tmp.data() + (y >= 2 ? y - 2 : 0) * W;
    float* out = values.data() + y * W;
    for (std::size_t x = 0; x < W; ++x) {
      sums[x] += static_cast<double>(enter[x]);
      sums[x] -= static_cast<double>(leave[x]);
      out[x] = static_cast<float>(sums[x] / 3);
    }
  }
}

// ---------------------------------------------------------------------------
// Climate zones and terrain classes

double size_factor(std::int32_t w, std::int32_t h) {
  // Equals 1 when w * h is 64800, e.g. 360 x 180; doubling both sides gives 2.
  return std::sqrt(static_cast<double>(w) * static_cast<double>(h) / 64800.0);
}

std::uint8_t land_tile_code(std::uint8_t zone_code) {
  static constexpr std::array<std::uint8_t, 9> CODES{
      terrain::TILE_GRASS,  // Temperate
      terrain::TILE_SNOW,   // Ice
      terrain::TILE_SCRUB,  // Tundra
      terrain::TILE_GRASS,  // Boreal
      terrain::TILE_GRASS,  // Steppe
      terrain::TILE_SCRUB,  // Desert
      terrain::TILE_GRASS,  // Jungle
      terrain::TILE_GRASS,  // Savanna
      terrain::TILE_GRASS,  // Mediterranean
  };
  // A code outside the nine listed zones ends in fatal.
  if (zone_code >= CODES.size()) ::data::util::fatal("unknown zone code " + std::to_string(zone_code));
  return CODES[zone_code];
}

std::uint8_t zone_at(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, double s) {
  const double fx = x;
  const double fy = y;
  // Each tile is offset by noise at two scales, 9 and 30 tiles, weighted 9 and 18, so zone borders
  // wander instead of following the ellipses exactly.
  const double jx = (noise::value_noise(fx / 9, fy / 9, s + 414) - 0.5) * 9 +
                    (noise::value_noise(fx / 30, fy / 30, s + 404) - 0.5) * 18;
  const double jy = (noise::value_noise(fx / 9 + 17, fy / 9 + 17, s + 515) - 0.5) * 9 +
                    (noise::value_noise(fx / 30 + 17, fy / 30 + 17, s + 505) - 0.5) * 18;
  // The tile centre (+0.5) is normalised by the map size, giving a point in the zone tables'
  // coordinates.
  const double u = (jx + fx + 0.5) / static_cast<double>(w);
  const double v = (jy + fy + 0.5) / static_cast<double>(h);
  return zone_of(u, v);
}

std::uint8_t zone_of(double u, double v) {
  // Outside every ellipse, points within 0.05 of the top or bottom are ice and all others
  // temperate. Later ellipses override earlier ones, so ZONES() order settles overlaps.
  std::uint8_t code = (v > 0.95 || v < 0.05) ? ZONE_ICE : ZONE_TEMPERATE;
  for (const world_data::ZoneEllipse& e : world_data::ZONES()) {
    const double a = (u - e.cx) / e.rx;
    const double b = (v - e.cy) / e.ry;
    if (a * a + b * b <= 1) code = Z(e.zone);
  }
  return code;
}

std::vector<std::uint8_t> zone_grid(std::span<const std::uint8_t> land, std::int32_t w, std::int32_t h,
                                    double s) {
  check_grid(land.size(), w, h, "zone_grid");
  std::vector<std::uint8_t> zones(land.size(), ZONE_TEMPERATE);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const std::size_t i =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
      // Only tiles whose land value is exactly 1 get a zone; all others stay temperate.
      if (land[i] == 1) zones[i] = zone_at(x, y, w, h, s);
    }
  }
  return zones;
}

genkit::LandFn land_tile_fn(ZoneGrid zones, std::int32_t w) {
  // The closure shares the zone grid by pointer and reads row z at width w, so w must match the
  // grid the zones were built for.
  return [zones = std::move(zones), w](std::int32_t x, std::int32_t z) -> std::uint8_t {
    const std::size_t i =
        static_cast<std::size_t>(z) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
    return land_tile_code(::data::util::at(*zones, i));
  };
}

genkit::Accept zone_accept(ZoneGrid zones, std::int32_t w) {
  return [zones = std::move(zones), w](std::int32_t x, std::int32_t z) {
    const std::size_t i =
        static_cast<std::size_t>(z) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
    // Accepts every tile whose zone is not ice.
    return ::data::util::at(*zones, i) != ZONE_ICE;
  };
}

std::uint8_t terrain_class(std::uint8_t zone_code, double b, double a, bool beach) {
  using namespace ::data::map::terrain;  // the tile codes
  std::uint8_t t;
  switch (zone_code) {
    case ZONE_TEMPERATE:
      // Each zone checks a first, then b. For temperate, a = 0.7 gives forest; a = 0.5 with b =
      // 0.3 gives scrub; a = 0.5 with b = 0.5 gives grass.
      t = a > 0.639 ? TILE_FOREST : b < 0.38 ? TILE_SCRUB : TILE_GRASS;
      break;
    case ZONE_ICE:
      t = TILE_SNOW;
      break;
    case ZONE_TUNDRA:
      t = a > 0.745 ? TILE_FOREST : b > 0.55 ? TILE_SNOW : b < 0.42 ? TILE_SCRUB : TILE_GRASS;
      break;
    case ZONE_BOREAL:
      t = a > 0.572 ? TILE_FOREST : b > 0.63 ? TILE_SNOW : b < 0.4 ? TILE_SCRUB : TILE_GRASS;
      break;
    case ZONE_STEPPE:
      t = a > 0.774 ? TILE_FOREST : b < 0.56 ? TILE_SCRUB : TILE_GRASS;
      break;
    case ZONE_DESERT:
      // Desert never becomes forest; it becomes grass only where both b > 0.77 and a > 0.62.
      t = b < 0.27 ? TILE_SCRUB : (b > 0.77 && a > 0.62) ? TILE_GRASS : TILE_SAND;
      break;
    case ZONE_JUNGLE:
      t = a > 0.526 ? TILE_FOREST : TILE_GRASS;
      break;
    case ZONE_SAVANNA:
      t = a > 0.709 ? TILE_FOREST : b < 0.46 ? TILE_SCRUB : TILE_GRASS;
      break;
    case ZONE_MEDITERRANEAN:
      t = a > 0.683 ? TILE_FOREST : b < 0.48 ? TILE_SCRUB : TILE_GRASS;
      break;
    default:
      ::data::util::fatal("unknown zone code " + std::to_string(zone_code));
  }
  // Cold coasts keep their class; elsewhere an open, unforested coast may be a beach.
  const bool cold = zone_code == ZONE_ICE || zone_code == ZONE_TUNDRA || zone_code == ZONE_BOREAL;
  // On a beach tile, temperate scrub becomes sand, while tundra grass and any forest stay as they
  // are.
  if (beach && !cold && t != TILE_FOREST) t = TILE_SAND;
  return t;
}

void paint_terrain(genkit::MapDraft& draft, std::span<const std::uint8_t> land,
                   std::span<const std::uint8_t> dw, std::span<const std::uint8_t> zones, double s) {
  const std::int32_t w = draft.w;
  const std::int32_t h = draft.h;
  check_grid(land.size(), w, h, "paint_terrain");
  check_grid(dw.size(), w, h, "paint_terrain");
  check_grid(zones.size(), w, h, "paint_terrain");
  check_grid(draft.tiles.size(), w, h, "paint_terrain");
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const std::size_t i =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
      // Tiles not marked exactly 1 keep whatever the draft already holds.
      if (land[i] != 1) continue;
      const double fx = x;
      const double fy = y;
      // Two independent fields, at scales 6 and 5 with different seeds; terrain_class compares
      // them against each zone's thresholds.
      const double b = fbm3(fx / 6, fy / 6, s + 11);
      const double a = fbm3(fx / 5, fy / 5, s + 17);
      // The beach noise is only read where it can matter; it draws nothing.
      const bool beach = dw[i] == 1 && noise::value_noise(0.6 * fx, 0.6 * fy, s + 606) > 0.45;
      draft.tiles[i] = terrain_class(zones[i], b, a, beach);
    }
  }
}

std::vector<float> ridge_field(std::int32_t w, std::int32_t h, double sf) {
  std::vector<float> field((w > 0 && h > 0) ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0,
                           0.0f);
  for (const world_data::Ridge& ridge : world_data::RIDGES()) {
    // The radius grows with sf but never drops below the ridge's own width, because sf below 1
    // counts as 1.
    const double r = js::max(1.0, sf) * ridge.width;
    along_polyline(
        w, h, ridge.points,
        [&](std::size_t i, double d) {
          // Strength falls linearly with d: with r = 4 and d = 2 it is (1 - 2 / 4.5) * peak ≈ 0.56
          // * peak. Overlapping ridges keep the larger value.
          field[i] =
              static_cast<float>(js::max(static_cast<double>(field[i]), (1 - d / (r + 0.5)) * ridge.peak));
        },
        r);
  }
  return field;
}

void raise_mountains(genkit::MapDraft& draft, std::span<const std::uint8_t> land,
                     std::span<const std::uint8_t> dw, std::span<const std::uint8_t> zones,
                     std::span<const float> ridge, double s) {
  const std::int32_t w = draft.w;
  const std::int32_t h = draft.h;
  check_grid(land.size(), w, h, "raise_mountains");
  check_grid(dw.size(), w, h, "raise_mountains");
  check_grid(zones.size(), w, h, "raise_mountains");
  check_grid(ridge.size(), w, h, "raise_mountains");
  check_grid(draft.tiles.size(), w, h, "raise_mountains");
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const std::size_t i =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
      const double r = ridge[i];
      // Skips non-land tiles and tiles whose ridge value is 0, negative or NaN.
      if (land[i] != 1 || !(r > 0)) continue;
      const double g = noise::ridged(static_cast<double>(x) / 6, static_cast<double>(y) / 6, s + 77, 3);
      // The threshold falls as the ridge strengthens: r = 1 needs g > 0.5, and r = 0.5 needs g >
      // 0.71; dw must also be at least 2. Failing that, strong noise on a ridge above 0.35 gives
      // scrub, except on ice.
      if (g > 0.92 - 0.42 * r && dw[i] >= 2) {
        draft.tiles[i] = terrain::TILE_MOUNTAIN;
      } else if (g > 0.55 && r > 0.35 && zones[i] != ZONE_ICE) {
        draft.tiles[i] = terrain::TILE_SCRUB;
      }
    }
  }
}

Climate apply_climate(genkit::MapDraft& draft, std::span<const std::uint8_t> land,
                      std::span<const std::uint8_t> dw, double sf, double s) {
  // The zone grid is computed once and held as a shared const, so the land function and the
  // returned Climate read the same data.
  auto zones = std::make_shared<const std::vector<std::uint8_t>>(zone_grid(land, draft.w, draft.h, s));
  draft.land_fn = land_tile_fn(zones, draft.w);
  // Painting must come before raise_mountains, which overwrites painted tiles with mountain or
  // scrub.
  paint_terrain(draft, land, dw, *zones, s);
  std::vector<float> ridge = ridge_field(draft.w, draft.h, sf);
  raise_mountains(draft, land, dw, *zones, ridge, s);
  return Climate{std::move(zones), std::move(ridge)};
}

}  // namespace data::map::world
