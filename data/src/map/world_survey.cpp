/*
 * Builds and queries the start-site survey. survey labels land masses, creates an empty memo and
 * runs tally_ground to fill the seven row prefix masks. site_quality counts tiles over fixed Discs
 * with Disc::sum and memoises each corner, and sites_near and mass_near feed the homeland search.
 * Disc rows precompute which columns fall inside the circle, so each sum costs one subtraction per
 * row. The grids must match the draft's size, which survey and tally_ground check before any
 * query.
 */
#include "data/src/map/world_survey.hpp"

#include <cmath>
#include <string>

#include "data/src/map/terrain.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace data::map::world {

namespace js = ::data::util::js;
namespace terrain = ::data::map::terrain;

// Row dy covers the tiles whose centres (dx + 0.5, dy + 0.5) lie within r of the corner; rows with
// none keep left 1 and right 0, which sum skips. For r = 9, row dy = 0 spans dx = -9 .. 8, since
// 8.5² + 0.5² = 72.5 ≤ 81 and 9.5² = 90.25 > 81.
Disc::Disc(double r) {
  half = static_cast<std::int32_t>(std::ceil(r));
  const std::int32_t R = half;
  left.assign(static_cast<std::size_t>(2 * R), 1);
  right.assign(static_cast<std::size_t>(2 * R), 0);
  const double r2 = r * r;
  for (std::int32_t dy = -R; dy < R; ++dy) {
    const double cy = dy + 0.5;
    bool any = false;
    std::int32_t lo = 1, hi = 0;
    for (std::int32_t dx = -R - 1; dx <= R; ++dx) {
      const double cx = dx + 0.5;
      if (cx * cx + cy * cy <= r2) {
        if (!any) lo = dx;
        hi = dx;
        any = true;
      }
    }
    if (any) {
      left[static_cast<std::size_t>(dy + R)] = lo;
      right[static_cast<std::size_t>(dy + R)] = hi;
    }
  }
}

// Clamps the disc's rows to the map and each row's columns to 0 .. w - 1. It then adds prefix[u +
// 1] - prefix[v] per row; a row clamped to nothing (u < v) adds nothing.
std::int32_t Disc::sum(const Mask& mask, std::int32_t w, std::int32_t h, std::int32_t x,
                       std::int32_t y) const {
  const auto stride = static_cast<std::size_t>(w) + 1;
  std::int32_t total = 0;
  const std::int32_t R = half;
  const std::int32_t dy0 = std::max(-R, -y);
  const std::int32_t dy1 = std::min(R - 1, h - 1 - y);
  for (std::int32_t dy = dy0; dy <= dy1; ++dy) {
    const auto j = static_cast<std::size_t>(dy + R);
    const std::int32_t u = std::min(x + right[j], w - 1);
    const std::int32_t v = std::max(x + left[j], 0);
    if (u < v) continue;
    const std::size_t row = static_cast<std::size_t>(y + dy) * stride;
    // With a row prefix of 0, 1, 1, 2 (columns 0 and 2 marked), columns 1 .. 2 give 2 - 1 = 1.
    total += mask[row + static_cast<std::size_t>(u) + 1] - mask[row + static_cast<std::size_t>(v)];
  }
  return total;
}

// Each disc is built on the first call by a function-local static and shared afterwards.
const Disc& NO_SEA() {
  static const Disc d(4.7);
  return d;
}
const Disc& TOWN() {
  static const Disc d(9);
  return d;
}
const Disc& CLEARED_FOREST() {
  static const Disc d(9);
  return d;
}
const Disc& CLEARED_PEAKS() {
  static const Disc d(8);
  return d;
}
const Disc& BORDERS() {
  static const Disc d(12);
  return d;
}
const Disc& DOCK_REACH() {
  static const Disc d(12);
  return d;
}
const Disc& WOODS() {
  static const Disc d(14);
  return d;
}

// The tile and zone grids must hold w * h entries, or the call is fatal; an empty map gets empty
// masks.
void tally_ground(Ground& g) {
  const std::int32_t w = g.draft.w;
  const std::int32_t h = g.draft.h;
  const std::size_t cells = (w > 0 && h > 0) ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0;
  if (g.draft.tiles.size() != cells || !g.zones || g.zones->size() != cells) {
    ::data::util::fatal("tally_ground: grids do not match the " + std::to_string(w) + " x " +
                        std::to_string(h) + " map");
  }
  const std::size_t n = cells == 0 ? 0 : (static_cast<std::size_t>(w) + 1) * static_cast<std::size_t>(h);
  for (Mask* m : {&g.land, &g.water, &g.forest, &g.mountain, &g.snow, &g.sand, &g.polar}) m->assign(n, 0);
  const std::uint8_t* tiles = g.draft.tiles.data();
  const std::uint8_t* zones = g.zones->data();
  for (std::int32_t y = 0; y < h; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * (static_cast<std::size_t>(w) + 1);
    const std::size_t t0 = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    // Running counts restart on each row. 16 bits hold them because survey refuses rows wider than
    // 2160 tiles.
    std::int16_t cl = 0, cw = 0, cf = 0, cm = 0, cs = 0, cd = 0, cp = 0;
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint8_t c = tiles[t0 + static_cast<std::size_t>(x)];
      // Codes 0 and 1 count as water and 2 and above as land; polar needs land on an Ice zone.
      const bool is_land = c >= 2;
      cl += is_land;
      cw += !is_land;
      cf += c == terrain::TILE_FOREST;
      cm += c == terrain::TILE_MOUNTAIN;
      cs += c == terrain::TILE_SNOW;
      cd += c == terrain::TILE_SAND;
      cp += is_land && zones[t0 + static_cast<std::size_t>(x)] == ZONE_ICE;
      const std::size_t k = row + static_cast<std::size_t>(x) + 1;
      g.land[k] = cl;
      g.water[k] = cw;
      g.forest[k] = cf;
      g.mountain[k] = cm;
      g.snow[k] = cs;
      g.sand[k] = cd;
      g.polar[k] = cp;
    }
  }
}

Ground survey(genkit::MapDraft draft, std::vector<float> ridge, std::span<const std::uint8_t> land,
              ZoneGrid zones) {
  const std::int32_t w = draft.w;
  const std::int32_t h = draft.h;
  if (land.size() != draft.tiles.size()) ::data::util::fatal("survey: land grid does not match the map");
  if (w > 2160) ::data::util::fatal("survey: rows wider than 2160 tiles overflow the ground masks");
  // Land masses come from the land grid's value 1, not from the tile codes.
  genkit::Components masses = genkit::components(w, h, [&](std::int32_t i) { return land[i] == 1; });
  Ground g{std::move(draft), std::move(ridge), std::move(masses), {}, {}, {}, {}, {}, {}, {}, {},
           std::move(zones)};
  // Every corner starts unjudged, one memo entry per tile index y * w + x.
  g.memo.assign(land.size(), NOT_JUDGED);
  tally_ground(g);
  return g;
}

double site_quality(Ground& g, std::int32_t x, std::int32_t y) {
  const std::int32_t w = g.draft.w;
  const std::int32_t h = g.draft.h;
  // Corners within 7 of an edge are unusable and never memoised.
  if (x < 7 || y < 7 || x > w - 7 || y > h - 7) return -1;
  const std::size_t at =
      static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
  // Later calls return the value as narrowed to float at the first call.
  if (g.memo[at] != NOT_JUDGED) return g.memo[at];
  const auto judge = [&]() -> double {
    const std::int32_t lab = g.masses.labels[static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(w) +
                                             static_cast<std::size_t>(x - 1)];
    // Unusable when the upper-left tile has no mass or its mass is under 900 tiles.
    if (lab == 0 || g.masses.sizes[static_cast<std::size_t>(lab)] < 900) return -1;
    if (NO_SEA().sum(g.water, w, h, x, y) > 0) return -1;
    const Disc& town = TOWN();
    const double t1 = town.sum(g.land, w, h, x, y);
    const double t2 = town.sum(g.snow, w, h, x, y);
    const double t3 = town.sum(g.sand, w, h, x, y);
    const double t4 = town.sum(g.polar, w, h, x, y);
    // Snow over 30%, sand over 40% or polar ground over 20% of the town's land rules a site out:
    // with 200 land tiles, 61 snow tiles is too many.
    if (t2 > 0.3 * t1 || t3 > 0.4 * t1 || t4 > 0.2 * t1) return -1;
    const Disc& borders = BORDERS();
    const double b1 = borders.sum(g.land, w, h, x, y);
    const double b2 = borders.sum(g.forest, w, h, x, y);
    const double b3 = borders.sum(g.mountain, w, h, x, y);
    const double cf = CLEARED_FOREST().sum(g.forest, w, h, x, y);
    const double cp = CLEARED_PEAKS().sum(g.mountain, w, h, x, y);
    // Land out to the borders, less forest and mountain, plus the forest and mountain that the
    // clearing removes.
    const double usable = b1 - b2 + cf + (cp - b3);
    if (usable < 240) return -1;
    const double wood = WOODS().sum(g.forest, w, h, x, y);
    // Usable land, less twice the snow and 1.5 per sand tile near the town, plus 0.3 per forest
    // tile up to 40. Usable 300, snow 10, sand 4 and wood 50 give 300 - 20 - 6 + 12 = 286.
    return js::min(wood, 40) * 0.3 + (t3 * (-1.5) + (usable - 2 * t2));
  };
  const double q = judge();
  g.memo[at] = static_cast<float>(q);
  return q;
}

// Scans the bounding square of the circle and keeps corners within distance r; NaN bounds return
// nothing.
std::vector<Site> sites_near(Ground& g, std::int32_t label, double cx, double cy, double r) {
  std::vector<Site> out;
  const std::int64_t w = g.draft.w;
  const std::int64_t cells = static_cast<std::int64_t>(g.masses.labels.size());
  const double y_lo = std::floor(cy - r), y_hi = std::ceil(cy + r);
  const double x_lo = std::floor(cx - r), x_hi = std::ceil(cx + r);
  if (!(y_lo <= y_hi) || !(x_lo <= x_hi)) return out;
  // Corners outside the judged border are -1 anyway: clamp the loops to the
  // map so that a huge radius costs no more than the whole map.
  const auto y0 = static_cast<std::int32_t>(js::max(y_lo, -1)),
             y1 = static_cast<std::int32_t>(js::min(y_hi, g.draft.h + 1.0));
  const auto x0 = static_cast<std::int32_t>(js::max(x_lo, -1)),
             x1 = static_cast<std::int32_t>(js::min(x_hi, g.draft.w + 1.0));
  for (std::int32_t y = y0; y <= y1; ++y) {
    for (std::int32_t x = x0; x <= x1; ++x) {
      if (!(js::hypot(x - cx, y - cy) <= r)) continue;
      if (label != 0) {
        // The label is read from tile (x - 1, y - 1); corners whose index falls outside the label
        // grid are skipped.
        const std::int64_t cell = w * (y - 1) + (x - 1);
        if (cell < 0 || cell >= cells || g.masses.labels[static_cast<std::size_t>(cell)] != label) continue;
      }
      const double q = site_quality(g, x, y);
      if (q >= 0) out.push_back(Site{q, x, y});
    }
  }
  return out;
}

// Walks square rings of growing size k around the floored centre, row by row, and returns the
// first label found. Centres beyond ±1e9, or NaN, give 0 before the integer conversion.
std::int32_t mass_near(const Ground& g, double cx, double cy) {
  const std::int32_t w = g.draft.w;
  const std::int32_t h = g.draft.h;
  const double ffx = std::floor(cx), ffy = std::floor(cy);
  if (!(ffx > -1e9 && ffx < 1e9 && ffy > -1e9 && ffy < 1e9)) return 0;
  const auto fx = static_cast<std::int32_t>(ffx);
  const auto fy = static_cast<std::int32_t>(ffy);
  for (std::int32_t k = 0; k <= 23; ++k) {
    for (std::int32_t dy = -k; dy <= k; ++dy) {
      const bool edge_row = dy == -k || dy == k;
      // Top and bottom rows of a ring visit every column; middle rows visit only dx = -k and dx =
      // k, since the step 2k jumps from one to the other. Ring 0 is the centre alone, hence the
      // break.
      for (std::int32_t dx = -k; dx <= k; dx += (edge_row || dx == k) ? 1 : 2 * k) {
        const std::int32_t x = fx + dx, y = fy + dy;
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const std::int32_t lab = g.masses.labels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                                 static_cast<std::size_t>(x)];
        if (lab != 0) return lab;
        if (k == 0) break;
      }
    }
  }
  return 0;
}

}  // namespace data::map::world
