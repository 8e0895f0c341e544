/*
 * Supplies the working draft that map generators fill. It holds tile codes, elevations, a taken
 * mask, starts, nodes and a 16-tile bucket index of node positions, all changed in place.
 * Placement methods draw positions from the draft's Rng, test them with dist_to_start, node_near,
 * footprint_free and an optional accept callback, and commit through add_node. add_node marks the
 * footprint and a one-tile ring as taken and clears forest. Every draw comes from the one Rng, so
 * the order and arguments of calls decide the output for a given rng state. vertex_heights turns
 * the finished tiles into a (w + 1) × (h + 1) corner height grid.
 */
#include "data/src/map/genkit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "data/src/util/noise.hpp"

namespace data::map::genkit {

namespace js = ::data::util::js;
namespace math = ::data::util::math;
namespace noise = ::data::util::noise;
using terrain::NodeKind;

namespace {

using ::data::util::math::PI;

// The clamped range [lo, hi] of whole coordinates from a float lower bound
// (floored) and a float upper bound (inclusive), clipped to [0, n - 1];
// clipping changes nothing for loops that skip tiles outside the draft.
struct Span {
  std::int32_t lo;
  std::int32_t hi;
};
Span clip_span(double from, double to, std::int32_t n) {
  if (!(from <= to)) return {0, -1};
  const double lo = std::fmax(std::floor(from), 0.0);
  const double hi = std::fmin(std::floor(to), static_cast<double>(n) - 1);
  if (lo > hi) return {0, -1};
  return {static_cast<std::int32_t>(lo), static_cast<std::int32_t>(hi)};
}

// The lowest elevation a tile keeps when set_land or add_node turns it into land. Higher
// elevations are left alone.
constexpr float LAND_ELEV = 0.54f;

}  // namespace

double sstep(double t) {
  // Not a number passes through unclamped, as the comparisons leave it.
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  return math::smoothstep(t);
}

// Rounds and then saturates into the int32 range, so 4.4 gives 4 and huge values stop at the limit
// instead of overflowing.
std::int32_t count_of(double v) { return js::saturate<std::int32_t>(js::round(v)); }

// A chosen biome returns at once and draws nothing. Otherwise one or two chance calls are made, so
// the following draws shift depending on which biome comes out.
terrain::Biome draw_biome(std::optional<terrain::Biome> chosen, Rng& rng) {
  if (chosen) return *chosen;
  if (rng.chance(0.6)) return terrain::Biome::temperate;
  if (rng.chance(0.6)) return terrain::Biome::arid;
  return terrain::Biome::tundra;
}

// Non-positive sides give empty arrays. The default land_fn returns scrub for arid and grass
// otherwise, and it is what set_land and add_node write when they restore land.
MapDraft::MapDraft(std::int32_t w_, std::int32_t h_, std::uint32_t rng_state, std::int32_t seed_,
                   terrain::Biome biome_)
    : w(w_), h(h_), rng(rng_state), seed(seed_), biome(biome_) {
  const std::size_t n = w > 0 && h > 0 ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0;
  tiles.assign(n, 0);
  elev.assign(n, 0.0f);
  taken.assign(n, 0);
  const std::uint8_t land = biome == terrain::Biome::arid ? terrain::TILE_SCRUB : terrain::TILE_GRASS;
  land_fn = [land](std::int32_t, std::int32_t) { return land; };
}

// Coordinates outside the draft are ignored.
void MapDraft::set_land(std::int32_t x, std::int32_t z) {
  if (!inside(x, z)) return;
  const std::size_t i = idx(x, z);
  tiles[i] = land_fn(x, z);
  if (elev[i] < LAND_ELEV) elev[i] = LAND_ELEV;
}

// With no starts the result is infinity, so every minimum-distance test passes.
double MapDraft::dist_to_start(double px, double pz) const {
  double best = std::numeric_limits<double>::infinity();
  for (const terrain::Start& s : starts) {
    const double d = js::hypot(px - s.x, pz - s.z);
    if (d < best) best = d;
  }
  return best;
}

// A rich value is stored only when rich is set and the value is neither 0 nor 1, so those two
// values leave node.rich empty. The node's index is filed under its bucket so that node_near can
// find it.
void MapDraft::add_node(NodeKind kind, std::int32_t tx, std::int32_t tz, std::optional<std::string> rare,
                        bool rich, double value) {
  const double size = terrain::node_size(kind);
  terrain::MapNode node;
  node.kind = kind;
  node.rare = std::move(rare);
  if (rich && value != 0 && value != 1) node.rich = value;
  node.tx = tx;
  node.tz = tz;
  node.size = size;
  const auto index = static_cast<std::uint32_t>(nodes.size());
  nodes.push_back(std::move(node));
  cells[node_cell(tx, tz)].push_back(index);

  // The footprint loops run from one tile before the node to one past its size. A size-2 node at
  // (10, 10) marks tiles 10 to 12... more precisely 9 to 12 on each axis, clipped to the draft.
  // Oil and fish mark tiles taken but leave forest in place.
  const auto s = static_cast<std::int64_t>(size);
  const bool clears_forest = kind != NodeKind::oil && kind != NodeKind::fish;
  for (std::int64_t z = std::int64_t{tz} - 1; z <= std::int64_t{tz} + s; ++z) {
    if (z < 0 || z >= h) continue;
    for (std::int64_t x = std::int64_t{tx} - 1; x <= std::int64_t{tx} + s; ++x) {
      if (x < 0 || x >= w) continue;
      const std::size_t i = idx(static_cast<std::int32_t>(x), static_cast<std::int32_t>(z));
      taken[i] = 1;
      if (clears_forest && tiles[i] == terrain::TILE_FOREST) {
        tiles[i] = land_fn(static_cast<std::int32_t>(x), static_cast<std::int32_t>(z));
        if (elev[i] < LAND_ELEV) elev[i] = LAND_ELEV;
      }
    }
  }
}

// Buckets are 16 tiles wide, so the search covers ceil(radius / 16) buckets each way. A radius of
// 20 scans a 5 × 5 block of buckets. The distance is measured to each node's corner (tx, tz) and
// must be strictly below radius. Fish can be skipped so that offshore oil ignores them.
bool MapDraft::node_near(std::int32_t x, std::int32_t z, double radius, bool skip_fish) const {
  const double gd = std::ceil(0.0625 * radius);
  const std::int32_t g = js::saturate<std::int32_t>(gd);
  const std::int64_t bz = z >> 4;
  const std::int64_t bx = x >> 4;
  for (std::int64_t cz = std::max<std::int64_t>(0, bz - g); cz <= bz + g; ++cz) {
    for (std::int64_t cx = std::max<std::int64_t>(0, bx - g); cx <= bx + g; ++cx) {
      const auto key =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(cx) + static_cast<std::uint32_t>(cz) * 4096u);
      const auto it = cells.find(key);
      if (it == cells.end()) continue;
      for (const std::uint32_t ni : it->second) {
        const terrain::MapNode& node = nodes[ni];
        if (skip_fish && node.kind == NodeKind::fish) continue;
        if (js::hypot(node.tx - x, node.tz - z) < radius) return true;
      }
    }
  }
  return false;
}

// Checks the square from (x - margin, z - margin) to (x + size + margin - 1) on each axis. Any
// tile off the draft or already taken fails. For water placement only core tiles are tested, and a
// core code above 1 fails. For land, core tiles must be walkable, and margin tiles must be neither
// water nor mountain. Size 2 with margin 1 at (5, 5) checks 4 to 7 on each axis, with a core of 5
// to 6.
bool MapDraft::footprint_free(std::int32_t x, std::int32_t z, std::int32_t size, bool water,
                              std::int32_t margin) const {
  const std::int64_t z0 = std::int64_t{z} - margin, z1 = std::int64_t{z} + size + margin - 1;
  const std::int64_t x0 = std::int64_t{x} - margin, x1 = std::int64_t{x} + size + margin - 1;
  for (std::int64_t zz = z0; zz <= z1; ++zz) {
    for (std::int64_t xx = x0; xx <= x1; ++xx) {
      if (xx < 0 || zz < 0 || xx >= w || zz >= h) return false;
      const std::size_t i = idx(static_cast<std::int32_t>(xx), static_cast<std::int32_t>(zz));
      if (taken[i]) return false;
      const std::uint8_t c = tiles[i];
      const bool core = xx >= x && xx < std::int64_t{x} + size && zz >= z && zz < std::int64_t{z} + size;
      if (water) {
        if (core && c > 1) return false;
      } else if (core) {
        if (!terrain::is_walkable_tile(c)) return false;
      } else if (terrain::is_water_tile(c) || c == terrain::TILE_MOUNTAIN) {
        return false;
      }
    }
  }
  return true;
}

// Each attempt draws an angle and a distance from the Rng, and shifts the point by half the node
// size so the footprint is offset around (x, z). The first position that passes footprint_free and
// accept is added without a rich value. Returns false once the attempts run out.
bool MapDraft::place_near(NodeKind kind, const std::optional<std::string>& rare, std::int32_t attempts,
                          std::int32_t margin, double x, double z, double rmin, double rmax,
                          const Accept& accept) {
  if (attempts < 1) return false;
  const double size = terrain::node_size(kind);
  const auto isize = static_cast<std::int32_t>(size);
  for (std::int32_t a = 0; a < attempts; ++a) {
    const double angle = rng.next() * PI * 2;
    const double dist = rng.range(rmin, rmax);
    const std::int32_t tx = js::saturate<std::int32_t>(js::round(js::cos(angle) * dist + x - size / 2));
    const std::int32_t tz = js::saturate<std::int32_t>(js::round(js::sin(angle) * dist + z - size / 2));
    if (footprint_free(tx, tz, isize, kind == NodeKind::fish, margin) && (!accept || accept(tx, tz))) {
      add_node(kind, tx, tz, rare, false);
      return true;
    }
  }
  return false;
}

// Looks five tiles beyond the footprint on every side, clipped to the draft, and returns on the
// first walkable tile.
bool MapDraft::land_near(std::int32_t x, std::int32_t z, std::int32_t size) const {
  const std::int64_t z0 = std::max<std::int64_t>(std::int64_t{z} - 5, 0);
  const std::int64_t z1 = std::min<std::int64_t>(std::int64_t{z} + size + 4, std::int64_t{h} - 1);
  const std::int64_t x0 = std::max<std::int64_t>(std::int64_t{x} - 5, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + size + 4, std::int64_t{w} - 1);
  for (std::int64_t zz = z0; zz <= z1; ++zz) {
    for (std::int64_t xx = x0; xx <= x1; ++xx) {
      if (terrain::is_walkable_tile(
              tiles[idx(static_cast<std::int32_t>(xx), static_cast<std::int32_t>(zz))])) {
        return true;
      }
    }
  }
  return false;
}

// Makes up to 60 × count attempts and returns how many were placed, which can be fewer than count.
// Positions are floor(next × span) + 2. With w = 100 and size 2 the span is 94, so x falls in 2 to
// 95. Two numbers are drawn on every attempt, accepted or not. rare_source runs only for an
// accepted spot.
std::int32_t MapDraft::scatter(NodeKind kind, std::int32_t count, RareSource rare_source,
                               const Accept& accept, double min_start, double spacing) {
  const std::int64_t limit = std::int64_t{60} * count;
  if (count < 1 || limit <= 0) return 0;
  const double size = terrain::node_size(kind);
  const auto isize = static_cast<std::int32_t>(size);
  const double span_x = (static_cast<double>(w) - 4) - size;
  const double span_z = (static_cast<double>(h) - 4) - size;
  const bool fish = kind == NodeKind::fish;
  std::int32_t placed = 0;
  for (std::int64_t attempt = 0; attempt < limit && placed < count; ++attempt) {
    const std::int32_t x = js::saturate<std::int32_t>(std::floor(rng.next() * span_x) + 2);
    const std::int32_t z = js::saturate<std::int32_t>(std::floor(rng.next() * span_z) + 2);
    // The start distance is measured from x + size/2 + 0.5, not from the corner.
    if (dist_to_start(x + size / 2 + 0.5, z + size / 2 + 0.5) < min_start) continue;
    if (node_near(x, z, spacing, false)) continue;
    // Fish need a water footprint with no margin plus some walkable tile nearby. Everything else
    // needs a land footprint with a one-tile margin.
    const bool fits = fish ? footprint_free(x, z, isize, true, 0) && land_near(x, z, isize)
                           : footprint_free(x, z, isize, false, 1);
    if (!fits) continue;
    if (accept && !accept(x, z)) continue;
    std::optional<std::string> id;
    if (rare_source) id = rare_source(*this);
    add_node(kind, x, z, std::move(id), false);
    ++placed;
  }
  return placed;
}

// Places oil on water tiles that lie between 2 and maxd steps from any tile with code 2 or more.
// maxd defaults to 8, and the distance cap is maxd + 1, clamped to 255. Candidates are limited to
// x and z from 2 up to side - 5. When zones are given, a candidate must also lie within at least
// one zone. Picks are uniform with replacement, so the same tile can be tried again.
std::int32_t MapDraft::scatter_offshore(std::int32_t count, const OffshoreSpec& spec, double min_start,
                                        double spacing) {
  const std::int32_t maxd = spec.max_dist.value_or(8);
  const std::int64_t cap64 = std::clamp<std::int64_t>(std::int64_t{maxd} + 1, 0, 255);
  const auto cap = static_cast<std::uint8_t>(cap64);
  const std::vector<std::uint8_t> dist = distance_from(
      w, h, [this](std::int32_t i) { return tiles[static_cast<std::size_t>(i)] >= 2; }, cap);
  std::vector<std::int32_t> candidates;
  for (std::int32_t z = 2; z < h - 4; ++z) {
    for (std::int32_t x = 2; x < w - 4; ++x) {
      const std::int32_t d = dist[idx(x, z)];
      if (d < 2 || d > maxd) continue;
      if (!spec.zones.empty()) {
        bool in_zone = false;
        for (const ResourceField& zone : spec.zones) {
          if (js::hypot(x - zone.x, z - zone.z) <= zone.radius) {
            in_zone = true;
            break;
          }
        }
        if (!in_zone) continue;
      }
      candidates.push_back(x + z * w);
    }
  }
  if (candidates.empty()) return 0;
  // Oil is marked rich only when zones are given. Even then add_node drops a richness of exactly 0
  // or 1.
  const bool rich = spec.rich && !spec.zones.empty();
  const std::int64_t limit = std::int64_t{60} * count;
  std::int32_t placed = 0;
  for (std::int64_t attempt = 0; attempt < limit && placed < count; ++attempt) {
    const auto pick = static_cast<std::size_t>(rng.int_(static_cast<double>(candidates.size())));
    const std::int32_t c = candidates[pick];
    const std::int32_t x = c % w;
    const std::int32_t z = c / w;
    if (dist_to_start(x + 1.5, z + 1.5) < min_start) continue;
    if (node_near(x, z, spacing, true)) continue;
    if (!footprint_free(x, z, 2, true, 1)) continue;
    if (spec.accept && !spec.accept(x, z)) continue;
    add_node(NodeKind::oil, x, z, std::nullopt, rich, spec.richness);
    ++placed;
  }
  return placed;
}

// Picks uniformly from rares. An empty list stops the program through fatal.
std::string MapDraft::pick_rare() {
  if (rares.empty()) ::data::util::fatal("no rare resources given to the map generator");
  const auto i = static_cast<std::size_t>(rng.int_(static_cast<double>(rares.size())));
  return rares.at(i);
}

// Draws nothing from the Rng; the edge comes from value noise. A walkable, untaken tile becomes
// forest when its centre is within r + 1.4n - 0.5 of the blob's centre and more than 7.5 from
// every start. For example, r = 3 with n = 0.5 gives 3.2.
void MapDraft::forest_blob(double cx, double cz, double r) {
  const Span zs = clip_span(cz - r - 1, cz + r + 1, h);
  const Span xs = clip_span(cx - r - 1, cx + r + 1, w);
  const double nseed = static_cast<double>(seed) + 313;
  for (std::int32_t z = zs.lo; z <= zs.hi; ++z) {
    for (std::int32_t x = xs.lo; x <= xs.hi; ++x) {
      const std::size_t i = idx(x, z);
      if (!terrain::is_walkable_tile(tiles[i]) || taken[i]) continue;
      const double d = js::hypot(x + 0.5 - cx, z + 0.5 - cz);
      const double n = noise::value_noise(x * 0.7, z * 0.7, nseed);
      if (d < (r + n * 1.4) - 0.5 && dist_to_start(x + 0.5, z + 0.5) > 7.5) tiles[i] = terrain::TILE_FOREST;
    }
  }
}

// For each field it makes up to three passes that relax both distance limits by f. With min_start
// 20 the limits are 20, then 15, then 10. Each pass samples 40 positions from 4 to side - 5, and
// the first pass that finds any valid spot keeps its best. A field with no valid spot in any pass
// is dropped, so fewer than count fields may return.
std::vector<ResourceField> MapDraft::pick_fields(std::int32_t count, const FieldScore& score,
                                                 const Accept& accept, double radius, double min_start,
                                                 double min_sep) {
  std::vector<ResourceField> fields;
  const double span_x = static_cast<double>(w) - 8;
  const double span_z = static_cast<double>(h) - 8;
  for (std::int32_t k = 0; k < count; ++k) {
    for (const double f : {1.0, 0.75, 0.5}) {
      double best = -std::numeric_limits<double>::infinity();
      bool chosen = false;
      std::int32_t bx = 0, bz = 0;
      double weight = 0;
      for (int c = 0; c < 40; ++c) {
        const std::int32_t x = js::saturate<std::int32_t>(std::floor(rng.next() * span_x) + 4);
        const std::int32_t z = js::saturate<std::int32_t>(std::floor(rng.next() * span_z) + 4);
        if (!inside(x, z) || !terrain::is_walkable_tile(tiles[idx(x, z)])) continue;
        if (accept && !accept(x, z)) continue;
        // Written as a negated >= so that a not-a-number distance is rejected.
        if (!(dist_to_start(x + 0.5, z + 0.5) >= min_start * f)) continue;
        bool apart = true;
        for (const ResourceField& other : fields) {
          if (!(js::hypot(other.x - x, other.z - z) >= min_sep * f)) {
            apart = false;
            break;
          }
        }
        if (!apart) continue;
        // The jitter of up to 0.25 breaks near-ties between scores. A new weight is drawn only
        // when a new best appears, so the number of draws depends on the scores.
        const double s = score(*this, x, z) + rng.next() * 0.25;
        if (s > best) {
          best = s;
          weight = rng.range(0.6, 1.4);
          bx = x;
          bz = z;
          chosen = true;
        }
      }
      if (chosen) {
        fields.push_back(
            {.x = static_cast<double>(bx), .z = static_cast<double>(bz), .radius = radius, .weight = weight});
        break;
      }
    }
  }
  return fields;
}

// Chooses a field by weighted roulette. With weights 0.6 and 1.4 the total is 2: t = 0.5 picks the
// first and t = 1.2 the second. The front field is the fallback if rounding leaves t above zero.
std::int32_t MapDraft::fill_fields(NodeKind kind, const std::vector<ResourceField>& fields,
                                   std::int32_t count, const Accept& accept, double min_start, double spacing,
                                   double richness) {
  if (fields.empty()) return 0;
  double total = 0;
  for (const ResourceField& f : fields) total += f.weight;
  const std::int64_t limit = std::int64_t{80} * count;
  if (count < 1 || limit <= 0) return 0;
  const double size = terrain::node_size(kind);
  const auto isize = static_cast<std::int32_t>(size);
  const double half = size / 2;
  std::int32_t placed = 0;
  for (std::int64_t attempt = 0; attempt < limit && placed < count; ++attempt) {
    double t = rng.next() * total;
    const ResourceField* field = &fields.front();
    for (const ResourceField& f : fields) {
      t -= f.weight;
      if (t <= 0) {
        field = &f;
        break;
      }
    }
    const double angle = rng.next() * PI * 2;
    // Taking the square root of the draw spreads points evenly over the disc instead of crowding
    // them at its centre.
    const double dist = std::sqrt(rng.next()) * field->radius;
    const std::int32_t tx = js::saturate<std::int32_t>(js::round(js::cos(angle) * dist + field->x - half));
    const std::int32_t tz = js::saturate<std::int32_t>(js::round(js::sin(angle) * dist + field->z - half));
    if (dist_to_start(tx + half + 0.5, tz + half + 0.5) < min_start) continue;
    if (node_near(tx, tz, spacing, false)) continue;
    if (!footprint_free(tx, tz, isize, kind == NodeKind::fish, 1)) continue;
    if (accept && !accept(tx, tz)) continue;
    add_node(kind, tx, tz, std::nullopt, true, richness);
    ++placed;
  }
  return placed;
}

// Marks only the tiles under metal, rare and ruins nodes, without the margin ring that add_node
// marks taken.
std::vector<std::uint8_t> MapDraft::node_footprints() const {
  std::vector<std::uint8_t> fp(tiles.size(), 0);
  for (const terrain::MapNode& node : nodes) {
    if (node.kind != NodeKind::metal && node.kind != NodeKind::rare && node.kind != NodeKind::ruins) continue;
    const Span zs = clip_span(node.tz, node.tz + node.size - 1, h);
    const Span xs = clip_span(node.tx, node.tx + node.size - 1, w);
    for (std::int32_t z = zs.lo; z <= zs.hi; ++z) {
      for (std::int32_t x = xs.lo; x <= xs.hi; ++x) fp[idx(x, z)] = 1;
    }
  }
  return fp;
}

// First maps each tile class to a height. For example, land with elevation 0.6 gives (0.6 - 0.5 -
// 0.02) × 5 + 0.22 = 0.62, capped at 1.8, and mountains add relief. Deep water at 0.335 gives
// -0.095 × 6 - 1.1 = -1.67, floored at -2.2.
std::vector<float> MapDraft::vertex_heights(const Relief& relief) const {
  const std::int32_t tw = std::max(w, 0), th = std::max(h, 0);
  // Tile heights, computed in 64-bit floats and kept as 32-bit.
  std::vector<float> tile_h(tiles.size());
  for (std::int32_t z = 0; z < th; ++z) {
    for (std::int32_t x = 0; x < tw; ++x) {
      const std::size_t i = idx(x, z);
      const std::uint8_t c = tiles[i];
      const double e = elev[i];
      double t;
      if (c == terrain::TILE_SAND) {
        t = 0.12;
      } else if (c == terrain::TILE_SHALLOW_WATER) {
        t = -0.45;
      } else if (c == terrain::TILE_DEEP_WATER) {
        t = js::max(-2.2, (e - 0.43) * 6 - 1.1);
      } else {
        t = js::min(1.8, js::max(0.0, (e - 0.5) - 0.02) * 5 + 0.22);
        if (c == terrain::TILE_MOUNTAIN) t += relief(x, z);
      }
      tile_h[i] = static_cast<float>(t);
    }
  }

  const std::size_t vw = static_cast<std::size_t>(tw) + 1;
  const std::size_t vh = static_cast<std::size_t>(th) + 1;
  std::vector<float> out(vw * vh);
  const double mseed = static_cast<double>(seed) + 23;
  for (std::int32_t vz = 0; vz <= th; ++vz) {
    for (std::int32_t vx = 0; vx <= tw; ++vx) {
      double sum = 0;
      int n = 0;
      bool all_mountain = true;
      bool any_water = false;
      // Each corner averages the up to four tiles that touch it; corners on the edge use fewer. A
      // corner with no tiles gets -1.
      const std::int32_t tx[4] = {vx - 1, vx, vx - 1, vx};
      const std::int32_t tz[4] = {vz - 1, vz - 1, vz, vz};
      for (int k = 0; k < 4; ++k) {
        if (tx[k] < 0 || tz[k] < 0 || tx[k] >= tw || tz[k] >= th) continue;
        const std::size_t i = idx(tx[k], tz[k]);
        sum += tile_h[i];
        ++n;
        const std::uint8_t c = tiles[i];
        if (c != terrain::TILE_MOUNTAIN) all_mountain = false;
        if (terrain::is_water_tile(c)) any_water = true;
      }
      const double mean = n > 0 ? sum / n : -1.0;
      double v;
      // Only a corner surrounded by four mountain tiles gets extra noise. Any water tile caps the
      // corner at 0.05, so land edges dip down to the shore.
      if (n == 4 && all_mountain) {
        v = mean + noise::value_noise(vx * 1.3, vz * 1.3, mseed) * 1.2;
      } else if (any_water) {
        v = js::min(mean, 0.05);
      } else {
        v = mean;
      }
      out[static_cast<std::size_t>(vz) * vw + static_cast<std::size_t>(vx)] = static_cast<float>(v);
    }
  }

  // Flatten the ground around each start so that a capital sits level.
  const auto vcols = static_cast<std::int64_t>(vw), vrows = static_cast<std::int64_t>(vh);
  // The target level m is the mean of the 7 × 7 corners around the start. Corners within 7 blend
  // toward m with weight sstep(1 - (d - 3) × 0.25), which is full up to d = 3 and zero from d = 7.
  // At d = 5 the argument is 0.5. Starts run in order, so a later start averages heights already
  // flattened by earlier ones.
  for (const terrain::Start& s : starts) {
    const std::int64_t xi = js::saturate<std::int32_t>(s.x), zi = js::saturate<std::int32_t>(s.z);
    double sum = 0;
    int count = 0;
    for (std::int64_t vz = std::max<std::int64_t>(zi - 3, 0); vz <= std::min(zi + 3, vrows - 1); ++vz) {
      for (std::int64_t vx = std::max<std::int64_t>(xi - 3, 0); vx <= std::min(xi + 3, vcols - 1); ++vx) {
        sum += out[static_cast<std::size_t>(vz * vcols + vx)];
        ++count;
      }
    }
    const double m = sum / std::max(1, count);
    for (std::int64_t vz = std::max<std::int64_t>(zi - 7, 0); vz <= std::min(zi + 7, vrows - 1); ++vz) {
      for (std::int64_t vx = std::max<std::int64_t>(xi - 7, 0); vx <= std::min(xi + 7, vcols - 1); ++vx) {
        const double d = js::hypot(static_cast<double>(vx) - s.x, static_cast<double>(vz) - s.z);
        const double st = sstep(1 - (d - 3) * 0.25);
        float& height = out[static_cast<std::size_t>(vz * vcols + vx)];
        height = static_cast<float>(height * (1 - st) + m * st);
      }
    }
  }
  return out;
}

}  // namespace data::map::genkit
