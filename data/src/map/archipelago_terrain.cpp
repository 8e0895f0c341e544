// Archipelago terrain and starts: the island list becomes a grid of island
// indices, then water depth, land classes, starts, city sites, woods on the
// minor islands, clearings and the sea zones. Nothing here draws a random
// number; all variation comes from value noise.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "data/src/map/archipelago.hpp"
#include "data/src/map/archipelago_common.hpp"
#include "data/src/util/fatal.hpp"

namespace data::map::archipelago {

using namespace common;
using terrain::TILE_DEEP_WATER;
using terrain::TILE_FOREST;
using terrain::TILE_GRASS;
using terrain::TILE_MOUNTAIN;
using terrain::TILE_SAND;
using terrain::TILE_SCRUB;
using terrain::TILE_SHALLOW_WATER;
using terrain::TILE_SNOW;

namespace {

// Breadth-first growth of island indices into the water: each round walks the
// frontier in order and hands its index to every neighbour (west, east,
// north, south) that `take` accepts; those form the next frontier.
template <class Take>
void grow(std::vector<std::int32_t>& grid, std::int32_t side, Take&& take) {
  // All tiles that already hold an index seed the first frontier, so every island grows at once. A
  // water tile goes to whichever frontier tile reaches it first, in frontier order.
  std::vector<std::int32_t> frontier, next;
  const auto n = static_cast<std::int32_t>(grid.size());
  for (std::int32_t t = 0; t < n; ++t) {
    if (grid[static_cast<std::size_t>(t)] >= 0) frontier.push_back(t);
  }
  // A tile is claimed only while it is still below zero, so each tile joins a frontier at most
  // once. The loop ends after a round that claims nothing.
  while (!frontier.empty()) {
    next.clear();
    for (const std::int32_t t : frontier) {
      const std::int32_t owner = grid[static_cast<std::size_t>(t)];
      genkit::detail::for_each_neighbour(t, side, side, [&](std::int32_t nb) {
        const auto ni = static_cast<std::size_t>(nb);
        if (grid[ni] < 0 && take(ni)) {
          grid[ni] = owner;
          next.push_back(nb);
        }
      });
    }
    // The swap reuses both buffers; the old frontier is cleared at the top of the next round.
    frontier.swap(next);
  }
}

// Resets every tile to -1 and then stamps each island's outline, in list order. Where outlines
// overlap, the later island's index wins because the write is unconditional.
void rasterise(Run& r) {
  const std::int32_t side = r.side;
  r.island_at.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), -1);
  for (std::size_t k = 0; k < r.islands.size(); ++k) {
    const Island& is = r.islands[k];
    const Outline outline(is, r.S);
    // The box half-width is reach plus three, rounded up. A reach of 5.2 gives b = 9, so the box
    // spans the centre ±9 before clipping.
    const double b = std::ceil(reach(is) + 3);
    // The outermost ring of tiles stays water.
    const Span zs = span(is.z - b, is.z + b, 1, side - 2);
    const Span xs = span(is.x - b, is.x + b, 1, side - 2);
    const auto index = static_cast<std::int32_t>(k);
    for (std::int32_t z = zs.lo; z <= zs.hi; ++z) {
      // z and x stay inside the clipped spans, so the row pointer and row[x] stay within the grid.
      std::int32_t* row = r.island_at.data() + static_cast<std::size_t>(z) * static_cast<std::size_t>(side);
      for (std::int32_t x = xs.lo; x <= xs.hi; ++x) {
        if (outline.inside(x, z)) row[x] = index;
      }
    }
  }
}

// Water that the sea cannot reach belongs to the land around it.
void fill_lakes(Run& r) {
  // Labels water components, picks the largest as the ocean, then gives every other water tile to
  // the island whose growth reaches it first.
  const std::vector<std::int32_t>& at = r.island_at;
  const genkit::Components water =
      genkit::components(r.side, r.side, [&](std::int32_t i) { return at[static_cast<std::size_t>(i)] < 0; });
  std::int32_t ocean = 0;
  std::uint32_t biggest = 0;
  // The search starts at label 1, so label 0 is never chosen. The comparison is strict, so on
  // equal sizes the lower label stays the ocean.
  for (std::size_t k = 1; k < water.sizes.size(); ++k) {
    if (water.sizes[k] > biggest) {
      biggest = water.sizes[k];
      ocean = static_cast<std::int32_t>(k);
    }
  }
  // The take test runs only on tiles still below zero, so it only ever sees water. The ocean keeps
  // -1 and lakes take an island index.
  grow(r.island_at, r.side, [&](std::size_t i) { return water.labels[i] != ocean; });
}

// Land specks of fewer than four tiles sink again.
void sink_specks(Run& r) {
  // Runs after fill_lakes, so a filled lake counts toward its island's size. A component of three
  // tiles sinks; one of four stays.
  std::vector<std::int32_t>& at = r.island_at;
  const genkit::Components land = genkit::components(
      r.side, r.side, [&](std::int32_t i) { return at[static_cast<std::size_t>(i)] >= 0; });
  for (std::size_t i = 0; i < at.size(); ++i) {
    if (at[i] >= 0 && land.sizes[static_cast<std::size_t>(land.labels[i])] < 4) at[i] = -1;
  }
}

// Writes a tile code and an elevation for every tile. Water is graded by dL, its distance to land,
// and land by dW, its distance to water. Both fields must be computed before this runs.
void classify(Run& r) {
  const std::int32_t side = r.side;
  genkit::MapDraft& d = r.draft;
  const double S = r.S, detail = r.detail;
  for (std::int32_t z = 0; z < side; ++z) {
    for (std::int32_t x = 0; x < side; ++x) {
      const std::size_t i = d.idx(x, z);
      if (r.island_at[i] < 0) {
        const std::uint8_t dl = r.dL[i];
        // Near land the water is shallow whatever the noise says.
        if (dl < 3 || fbm3(x / 9.0, z / 9.0, S + 707) > 0.69) {
          d.tiles[i] = TILE_SHALLOW_WATER;
          d.elev[i] = 0.47f;
        } else {
          d.tiles[i] = TILE_DEEP_WATER;
          // Deep water sinks 0.03 per step beyond two, down to a floor. For example, dl = 5 gives
          // 0.425 - 0.09 = 0.335, and from dl = 12 on it stays at 0.125.
          d.elev[i] = static_cast<float>(0.425 - js::min(0.3, (dl - 2) * 0.03));
        }
        continue;
      }
      const std::uint8_t dw = r.dW[i];
      // The inland rise is 0.012 per step and saturates from dw = 9 on. For example, dw = 4 gives
      // 0.578, and dw of 9 or more gives 0.63.
      const double base = js::min(0.1, dw * 0.012) + 0.53;
      const double a = fbm3(x / 10.0, z / 10.0, S + 5);
      // b uses the same seed as a but is sampled at coordinates scaled by 6 / detail. It chooses
      // the land class, while a only nudges elevation.
      const double b = fbm3((x / detail) * 6 + 10, (z / detail) * 6 + 10, S + 5);
      d.elev[i] = static_cast<float>((a - 0.5) * 0.06 + base);
      std::uint8_t code;
      switch (r.biome) {
        case terrain::Biome::tundra:
          // Snow needs b above 0.6 and dw above 2, so tiles in the first two rings of the shore
          // never become snow.
          if (b > 0.6 && dw > 2) {
            d.tiles[i] = TILE_SNOW;  // final: snow never turns to sand
            continue;
          }
          code = b < 0.4 ? TILE_SCRUB : TILE_GRASS;
          break;
        case terrain::Biome::arid:
          code = b < 0.42 ? TILE_SAND : b < 0.62 ? TILE_SCRUB : TILE_GRASS;
          break;
        default:
          code = b < 0.38 ? TILE_SCRUB : TILE_GRASS;
          break;
      }
      // On the first ring of land (dw == 1), noise above 0.4 turns the tile to sand whatever class
      // the biome chose.
      if (dw == 1 && noise::value_noise(x * 0.6, z * 0.6, S + 606) > 0.4) code = TILE_SAND;
      d.tiles[i] = code;
    }
  }
}

// For each of the first np home spots, tries whole-number points from round(p - 4) up to p + 4 on
// both axes. Each candidate counts land tile centres within 9 and is rejected if any water centre
// lies within 4.7. The score is land minus 3 × distance to the spot: 200 land tiles at distance 2
// give 194. Ties keep the earlier candidate. If every candidate is rejected, the rounded home spot
// is used as it stands.
void choose_starts(Run& r) {
  genkit::MapDraft& d = r.draft;
  const std::int32_t side = r.side;
  d.starts.clear();
  for (std::size_t h = 0; h < r.np; ++h) {
    const double px = r.home_spots[h].outer.x, pz = r.home_spots[h].outer.z;
    bool found = false;
    double best = 0, bx = 0, bz = 0;
    const double z_first = js::round(pz - 4), x_first = js::round(px - 4);
    for (double z = z_first; z <= pz + 4; ++z) {
      for (double x = x_first; x <= px + 4; ++x) {
        // Land within 9 of the candidate corner; water within 4.7 rules it out.
        const std::int32_t xi = js::saturate<std::int32_t>(x), zi = js::saturate<std::int32_t>(z);
        std::int32_t land = 0;
        bool rejected = false;
        // x and z are whole numbers, so tile centres from zi - 8.5 to zi + 8.5 cover every centre
        // within 9. The check on rejected stops the outer scan once a water tile rules the
        // candidate out.
        for (std::int32_t tz = std::max(zi - 9, 0); tz <= std::min(zi + 8, side - 1) && !rejected; ++tz) {
          for (std::int32_t tx = std::max(xi - 9, 0); tx <= std::min(xi + 8, side - 1); ++tx) {
            const double dist = js::hypot(tx + 0.5 - x, tz + 0.5 - z);
            if (dist > 9) continue;
            if (terrain::is_water_tile(d.tiles[d.idx(tx, tz)])) {
              if (dist < 4.7) {
                rejected = true;
                break;
              }
              continue;
            }
            ++land;
          }
        }
        if (rejected) continue;
        const double score = land - 3 * js::hypot(x - px, z - pz);
        if (!found || score > best) {
          found = true;
          best = score;
          bx = x;
          bz = z;
        }
      }
    }
    if (found) {
      d.starts.push_back({bx, bz});
    } else {
      d.starts.push_back({js::round(px), js::round(pz)});
    }
  }
}

// Puts the inner point of each home spot first, then two sites per Large island, on either side of
// its centre along its heading. For example, radius 10 and stretch 1.5 give an offset of 5.7; the
// offset is capped at 7.5.
void collect_sites(Run& r) {
  r.sites.clear();
  for (std::size_t h = 0; h < r.np; ++h) r.sites.push_back(r.home_spots[h].inner);
  for (const Island& is : r.islands) {
    if (is.kind != IslandKind::Large) continue;
    const double off = js::min(7.5, is.radius * is.stretch * 0.38);
    const double c = js::cos(is.heading), s = js::sin(is.heading);
    r.sites.push_back({is.x + c * off, is.z + s * off});
    r.sites.push_back({is.x - c * off, is.z - s * off});
  }
}

// Turns grass, scrub or snow on minor islands into forest, skipping the border ring. Islands with
// the Woods bounty take forest wherever fbm2 exceeds 0.3. Elsewhere it needs an inland tile (dW >
// 1), noise above the biome threshold, and more than 8 from every start. Starts must be chosen
// first; with none, the distance is infinite and passes.
void plant_minor_woods(Run& r) {
  genkit::MapDraft& d = r.draft;
  const std::int32_t side = r.side;
  const double threshold = r.biome == terrain::Biome::arid ? 0.64 : 0.6;
  const double nseed = r.S + 99;
  for (std::int32_t z = 1; z <= side - 2; ++z) {
    for (std::int32_t x = 1; x <= side - 2; ++x) {
      const std::size_t i = d.idx(x, z);
      const std::int32_t k = r.island_at[i];
      if (k < 0) continue;
      const std::uint8_t c = d.tiles[i];
      if (c != TILE_GRASS && c != TILE_SCRUB && c != TILE_SNOW) continue;
      const Island& is = r.islands[static_cast<std::size_t>(k)];
      if (!is_minor(is.kind)) continue;
      if (is.bounty == IslandBounty::Woods && fbm2(x / 3.0, z / 3.0, nseed) > 0.3) {
        d.tiles[i] = TILE_FOREST;
      } else if (r.dW[i] > 1 && fbm3(x / 6.0, z / 6.0, nseed) > threshold &&
                 d.dist_to_start(x + 0.5, z + 0.5) > 8) {
        d.tiles[i] = TILE_FOREST;
      }
    }
  }
}

// Within 6.5 of p, turns forest, mountain and snow into the draft's land tile. set_land also lifts
// elevation to at least the land floor. Water, sand and other classes are left as they are.
void clear_around(Run& r, const Point& p) {
  genkit::MapDraft& d = r.draft;
  const Span zs = span(p.z - 7, p.z + 7, 0, r.side - 1);
  const Span xs = span(p.x - 7, p.x + 7, 0, r.side - 1);
  for (std::int32_t z = zs.lo; z <= zs.hi; ++z) {
    for (std::int32_t x = xs.lo; x <= xs.hi; ++x) {
      const std::uint8_t c = d.tiles[d.idx(x, z)];
      if (c != TILE_FOREST && c != TILE_MOUNTAIN && c != TILE_SNOW) continue;
      if (js::hypot(x + 0.5 - p.x, z + 0.5 - p.z) < 6.5) d.set_land(x, z);
    }
  }
}

}  // namespace

// Order matters. Lakes are filled before specks are judged, so lake tiles count as land, and both
// distance fields are taken from the final island_at before classify reads them.
void build_terrain(Run& r) {
  const std::int32_t side = r.side;
  rasterise(r);
  fill_lakes(r);
  sink_specks(r);
  const std::vector<std::int32_t>& at = r.island_at;
  r.dW = genkit::distance_from(
      side, side, [&](std::int32_t i) { return at[static_cast<std::size_t>(i)] < 0; }, 30);
  r.dL = genkit::distance_from(
      side, side, [&](std::int32_t i) { return at[static_cast<std::size_t>(i)] >= 0; }, 30);
  classify(r);
}

// Starts come first because the woods test measures distance to them. Clearing runs after planting
// so that trees near starts and sites are removed.
void place_starts(Run& r) {
  choose_starts(r);
  collect_sites(r);
  plant_minor_woods(r);
  const std::vector<terrain::Start> starts = r.draft.starts;
  for (const terrain::Start& s : starts) clear_around(r, {s.x, s.z});
  for (const Point& p : r.sites) clear_around(r, p);
  // sea_zone starts from island_at, which clearing leaves unchanged. Growing it with an
  // always-true test gives every reachable water tile the index of the island whose frontier
  // reaches it first. If no land remains, it stays -1 everywhere.
  r.sea_zone = r.island_at;
  grow(r.sea_zone, r.side, [](std::size_t) { return true; });
}

}  // namespace data::map::archipelago
