#include "data/src/map/mapgen.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "data/src/map/archipelago.hpp"
#include "data/src/map/land_connectivity.hpp"
#include "data/src/map/resource_spreading.hpp"
#include "data/src/map/world_gen.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "data/src/util/noise.hpp"
#include "data/src/util/rng.hpp"

namespace data::map::mapgen {

namespace js = ::data::util::js;
namespace noise = ::data::util::noise;
using terrain::MapType;
using terrain::NodeKind;

namespace {

using ::data::util::math::PI;

// Mixed into the match seed so that the square maps draw a stream of their own.
constexpr std::uint32_t SQUARE_SEED_MIX = 0x5BD1E995u;

struct TypeConstants {
  double ring_factor;  // start ring radius as a share of the side
  double ridge_thr;    // ridged noise above this (away from starts) is mountain
  bool border_ring;    // deep water all round the edge
};

TypeConstants type_constants(MapType type) {
  switch (type) {
    case MapType::continental:
      return {0.29, 0.855, true};
    case MapType::lakes:
      return {0.35, 0.855, false};
    case MapType::highlands:
      return {0.35, 0.79, false};
    default:  // mediterranean
      return {0.355, 0.855, false};
  }
}

double forest_threshold(terrain::Biome biome) {
  switch (biome) {
    case terrain::Biome::arid:
      return 0.66;
    case terrain::Biome::tundra:
      return 0.6;
    default:
      return 0.605;
  }
}

// Values every stage of a square map derives from the options.
struct Square {
  std::int32_t side = 0;
  double sidef = 0;
  double half = 0;
  double area = 0;
  double scale = 0;
  std::int32_t s32 = 0;
  double nseed = 0;
  std::size_t n = 0;  // players as given
  double nf = 1;      // players, at least one
  TypeConstants type{};

  explicit Square(const MapGenOptions& o)
      : side(terrain::map_size_tiles(o.size)),
        sidef(side),
        half(sidef * 0.5),
        area(sidef * sidef),
        scale(terrain::detail_scale(sidef)),
        s32(js::to_int32(o.seed)),
        nseed(static_cast<double>(s32)),
        n(o.players),
        nf(static_cast<double>(std::max<std::size_t>(o.players, 1))),
        type(type_constants(o.map_type)) {}
};

}  // namespace

std::vector<terrain::Start> ring_starts(genkit::Rng& rng, std::size_t players, double side, double radius) {
  const double half = side * 0.5;
  const std::size_t count = std::max<std::size_t>(players, 1);
  const double nf = static_cast<double>(count);
  const auto at = [&](double a) {
    return terrain::Start{js::max(12, js::min(side - 12, js::round(js::cos(a) * radius + half))),
                          js::max(12, js::min(side - 12, js::round(js::sin(a) * radius + half)))};
  };
  // With many players the jitter is wider than half the angle between
  // neighbours, so two capitals could land a few tiles apart. A start that
  // comes closer to the one before it (the last one: to the first) than half
  // the distance between neighbours on an even ring is turned back to that
  // distance, widened by two tiles of arc so that rounding to whole tiles
  // cannot undo it. Only the angle changes, after the same draws, so rings
  // that never come that close are exactly those of the plain rule.
  const double keep = radius * js::sin(PI / nf);
  const double turn = 2 * js::asin(js::min(1, keep / (2 * radius))) + 2 / radius;
  const auto too_close = [&](const terrain::Start& a, const terrain::Start& b) {
    return js::hypot(a.x - b.x, a.z - b.z) < keep;
  };

  const double rot = rng.next() * PI;
  std::vector<terrain::Start> starts;
  std::vector<double> angles;
  starts.reserve(count);
  angles.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const bool jittered = players >= 3;
    const double jitter = jittered ? rng.next() * 0.24 - 0.12 : 0.0;
    double a = ((static_cast<double>(k) * PI) * 2) / nf + rot * 2 + jitter;
    if (jittered && k > 0) {
      const double after_previous = angles[k - 1] + turn;
      if (too_close(at(a), starts[k - 1])) a = after_previous;
      if (k + 1 == count && too_close(at(a), starts[0])) {
        // Closing the ring: as near the first start as allowed, or halfway
        // between its two neighbours when they leave no room for both gaps.
        const double before_first = angles[0] + PI * 2 - turn;
        a = before_first >= after_previous ? before_first : (angles[k - 1] + angles[0] + PI * 2) * 0.5;
      }
    }
    angles.push_back(a);
    starts.push_back(at(a));
  }
  return starts;
}

namespace {

genkit::MapDraft build_terrain(const MapGenOptions& o, const Square& sq) {
  // Generator and biome.
  ::data::util::rng::Rng rng(static_cast<std::uint32_t>(sq.s32) ^ SQUARE_SEED_MIX);
  const terrain::Biome biome = genkit::draw_biome(o.biome, rng);
  genkit::MapDraft d(sq.side, sq.side, rng.s, sq.s32, biome);
  d.rares = o.rares;
  const std::int32_t side = sq.side;
  const double scale = sq.scale, half = sq.half, sidef = sq.sidef, nseed = sq.nseed;

  // Elevation: one octave sum, shaped by the map type.
  for (std::int32_t z = 0; z < side; ++z) {
    const double nz = z / scale * 4.5;
    const double dz = z + 0.5 - half;
    for (std::int32_t x = 0; x < side; ++x) {
      const double nx = x / scale * 4.5;
      const double e = noise::fbm(nx, nz, nseed, 5);
      const double dx = x + 0.5 - half;
      const double dist = std::sqrt(dx * dx + dz * dz) / sidef;
      double v;
      switch (o.map_type) {
        case MapType::continental:
          v = ((e - 0.5) * 0.55 + 0.64) + genkit::sstep((dist - 0.39) / 0.1) * (-0.5);
          break;
        case MapType::lakes:
          v = (e - 0.5) + 0.6;
          break;
        case MapType::highlands:
          v = (e - 0.5) * 0.7 + 0.64;
          break;
        default:  // mediterranean
          v = ((e - 0.5) * 0.45 + 0.66) + (1 - genkit::sstep((dist - 0.12) / 0.15)) * (-0.42);
          break;
      }
      d.elev[d.idx(x, z)] = static_cast<float>(v);
    }
  }

  d.starts = ring_starts(d.rng, sq.n, sidef, sidef * sq.type.ring_factor);

  // Plateaus: raise the ground around each start to dry land, then flatten
  // the middle so that the capital sits on level ground.
  const std::vector<terrain::Start> starts = d.starts;
  constexpr double PLATEAU_BASE = 0.5700000000000001;  // 0.52 + 0.05 in 64-bit floats
  for (const terrain::Start& s : starts) {
    const std::int32_t xc = js::saturate<std::int32_t>(s.x), zc = js::saturate<std::int32_t>(s.z);
    for (std::int64_t z = std::int64_t{zc} - 16; z <= std::int64_t{zc} + 16; ++z) {
      if (z < 0 || z >= side) continue;
      for (std::int64_t x = std::int64_t{xc} - 16; x <= std::int64_t{xc} + 16; ++x) {
        if (x < 0 || x >= side) continue;
        const double dist = js::hypot(x + 0.5 - s.x, z + 0.5 - s.z);
        if (!(dist < 15)) continue;
        float& e = d.elev[d.idx(static_cast<std::int32_t>(x), static_cast<std::int32_t>(z))];
        const double raised = js::max(e, ((dist / -15) + 1) * 0.05 + PLATEAU_BASE);
        if (raised > e) e = static_cast<float>(raised);
        if (dist < 9) e = static_cast<float>(e * 0.3 + 0.434);
      }
    }
  }

  // Classification by elevation.
  const std::size_t tiles = d.tiles.size();
  for (std::size_t i = 0; i < tiles; ++i) {
    const float e = d.elev[i];
    d.tiles[i] = e < 0.43   ? terrain::TILE_DEEP_WATER
                 : e < 0.5  ? terrain::TILE_SHALLOW_WATER
                 : e < 0.52 ? terrain::TILE_SAND
                            : terrain::TILE_GRASS;
  }

  if (sq.type.border_ring) {
    for (std::int32_t k = 0; k < side; ++k) {
      d.tiles[d.idx(k, 0)] = terrain::TILE_DEEP_WATER;
      d.tiles[d.idx(k, side - 1)] = terrain::TILE_DEEP_WATER;
      d.tiles[d.idx(0, k)] = terrain::TILE_DEEP_WATER;
      d.tiles[d.idx(side - 1, k)] = terrain::TILE_DEEP_WATER;
    }
  }

  // Land variety: scrub, sand and snow patches in the grass.
  for (std::int32_t z = 0; z < side; ++z) {
    for (std::int32_t x = 0; x < side; ++x) {
      const std::size_t i = d.idx(x, z);
      if (d.tiles[i] != terrain::TILE_GRASS) continue;
      const double m = noise::fbm(x / scale * 6 + 10, z / scale * 6 + 10, nseed + 5, 3);
      switch (biome) {
        case terrain::Biome::temperate:
          if (m < 0.38) d.tiles[i] = terrain::TILE_SCRUB;
          break;
        case terrain::Biome::arid:
          if (m < 0.42) {
            d.tiles[i] = terrain::TILE_SAND;
          } else if (m < 0.62) {
            d.tiles[i] = terrain::TILE_SCRUB;
          }
          break;
        case terrain::Biome::tundra:
          if (m > 0.6 && d.elev[i] > 0.58) {
            d.tiles[i] = terrain::TILE_SNOW;
          } else if (m < 0.4) {
            d.tiles[i] = terrain::TILE_SCRUB;
          }
          break;
      }
    }
  }

  // Mountains and forests, kept away from the starts. The noise is only
  // evaluated where its result can matter, and the distance to the starts
  // only near one: a tile outside every start's square of 17 tiles either way
  // is more than 15 from every start.
  std::vector<std::uint8_t> near(tiles, 0);
  for (const terrain::Start& s : starts) {
    const std::int64_t xc = js::saturate<std::int32_t>(s.x), zc = js::saturate<std::int32_t>(s.z);
    for (std::int64_t z = std::max<std::int64_t>(zc - 17, 0); z <= std::min<std::int64_t>(zc + 17, side - 1);
         ++z) {
      for (std::int64_t x = std::max<std::int64_t>(xc - 17, 0);
           x <= std::min<std::int64_t>(xc + 17, side - 1); ++x) {
        near[static_cast<std::size_t>(z * side + x)] = 1;
      }
    }
  }
  const double forest_thr = forest_threshold(biome);
  const double far = std::numeric_limits<double>::infinity();
  for (std::int32_t z = 1; z < side - 1; ++z) {
    for (std::int32_t x = 1; x < side - 1; ++x) {
      const std::size_t i = d.idx(x, z);
      const std::uint8_t c = d.tiles[i];
      if (c != terrain::TILE_GRASS && c != terrain::TILE_SCRUB && c != terrain::TILE_SNOW) continue;
      const double dist = near[i] ? d.dist_to_start(x + 0.5, z + 0.5) : far;
      if (!(dist > 9)) continue;
      if (dist > 14 && d.elev[i] > 0.55 &&
          noise::ridged(x / scale * 5, z / scale * 5, nseed + 77, 4) > sq.type.ridge_thr) {
        d.tiles[i] = terrain::TILE_MOUNTAIN;
        continue;
      }
      if (noise::fbm(x / scale * 7 + 3, z / scale * 7 + 3, nseed + 99, 3) > forest_thr) {
        d.tiles[i] = terrain::TILE_FOREST;
      }
    }
  }

  // Clearings: open land within 8.5 tiles of every start.
  for (const terrain::Start& s : starts) {
    const std::int32_t xc = js::saturate<std::int32_t>(s.x), zc = js::saturate<std::int32_t>(s.z);
    for (std::int64_t z = std::int64_t{zc} - 8; z <= std::int64_t{zc} + 8; ++z) {
      if (z < 0 || z >= side) continue;
      for (std::int64_t x = std::int64_t{xc} - 8; x <= std::int64_t{xc} + 8; ++x) {
        if (x < 0 || x >= side) continue;
        const auto xi = static_cast<std::int32_t>(x), zi = static_cast<std::int32_t>(z);
        const double dist = js::hypot(x + 0.5 - s.x, z + 0.5 - s.z);
        const std::uint8_t c = d.tiles[d.idx(xi, zi)];
        const bool clear = c == terrain::TILE_DEEP_WATER || c == terrain::TILE_SHALLOW_WATER ||
                           c == terrain::TILE_FOREST || c == terrain::TILE_MOUNTAIN;
        if (dist < 8.5 && clear) d.set_land(xi, zi);
      }
    }
  }
  return d;
}

std::string rare_of(genkit::MapDraft& d) { return d.pick_rare(); }

// Fishing grounds leave no footprint, so a corridor between starts may fill
// in the water under one. A fishing ground on dry land cannot be fished: such
// nodes are dropped (the draft's buckets are not consulted afterwards).
void drop_stranded_fish(genkit::MapDraft& d) {
  std::erase_if(d.nodes, [&](const terrain::MapNode& n) {
    if (n.kind != NodeKind::fish) return false;
    const auto x0 = static_cast<std::int32_t>(n.tx), z0 = static_cast<std::int32_t>(n.tz);
    const auto size = static_cast<std::int32_t>(n.size);
    for (std::int32_t z = z0; z < z0 + size; ++z) {
      for (std::int32_t x = x0; x < x0 + size; ++x) {
        if (!d.inside(x, z) || !terrain::is_water_tile(d.tiles[d.idx(x, z)])) return true;
      }
    }
    return false;
  });
}

terrain::GameMap finish_square(genkit::MapDraft d, const MapGenOptions& o, const Square& sq) {
  const terrain::Distribution distribution = o.distribution.value_or(terrain::Distribution::pockets);
  const bool clustered = distribution == terrain::Distribution::clustered;
  const double nf = sq.nf, area = sq.area;

  // Every start: two forest patches, a metal node, a rare node and (unless
  // clustered) an oil node of its own.
  const std::vector<terrain::Start> starts = d.starts;
  for (const terrain::Start& s : starts) {
    const double ang = d.rng.next() * PI * 2;
    d.forest_blob(s.x + js::cos(ang) * 12, s.z + js::sin(ang) * 12, 3.6);
    d.forest_blob(s.x + js::cos(ang + 2.4) * 13, s.z + js::sin(ang + 2.4) * 13, 3.0);
    d.place_near_default(NodeKind::metal, std::nullopt, 80, 1, s.x, s.z, 7.0, 9.5);
    const std::string rare = d.pick_rare();
    d.place_near_default(NodeKind::rare, rare, 80, 1, s.x, s.z, 9.0, 12.5);
    if (!clustered) d.place_near_default(NodeKind::oil, std::nullopt, 80, 1, s.x, s.z, 15.0, 24.0);
  }

  spread_resources(d, NodeKind::metal, distribution, genkit::Accept{}, nf, area, sq.scale);
  d.scatter(NodeKind::rare, genkit::count_of(area / 8192 + 2 * nf), rare_of, genkit::Accept{}, 16, 9);
  spread_resources(d, NodeKind::oil, distribution, genkit::Accept{}, nf, area, sq.scale);
  d.scatter(NodeKind::ruins, genkit::count_of((1 + 2 * nf) + area / 40000), nullptr, genkit::Accept{}, 18,
            12);

  const auto water = static_cast<double>(std::count_if(
      d.tiles.begin(), d.tiles.end(), [](std::uint8_t c) { return terrain::is_water_tile(c); }));
  d.scatter(NodeKind::fish,
            js::saturate<std::int32_t>(js::min(js::round(water / 140), js::round(area / 8192 + 7 * nf))),
            nullptr, genkit::Accept{}, 6, 6);
  if (!clustered) {
    d.scatter_offshore(
        js::saturate<std::int32_t>(js::min(js::round(water / 900), 2 * nf + js::round(area / 12000))),
        genkit::OffshoreSpec{}, 16, 10);
  }

  const std::vector<std::uint8_t> fp = d.node_footprints();
  genkit::ensure_connectivity(d, fp, [](std::int32_t) { return true; });
  drop_stranded_fish(d);

  const double scale = sq.scale, nseed = sq.nseed, ridge_thr = sq.type.ridge_thr;
  const genkit::Relief relief = [=](std::int32_t x, std::int32_t z) {
    return ((noise::ridged(x / scale * 5, z / scale * 5, nseed + 77, 4) - ridge_thr) * 30 + 2.2) +
           noise::value_noise(x * 0.9, z * 0.9, nseed + 11) * 1.5;
  };
  terrain::GameMap map;
  map.heights = d.vertex_heights(relief);
  map.w = static_cast<std::uint64_t>(sq.side);
  map.h = static_cast<std::uint64_t>(sq.side);
  map.tiles = std::move(d.tiles);
  map.nodes = std::move(d.nodes);
  map.starts = std::move(d.starts);
  map.map_type = o.map_type;
  map.biome = d.biome;
  map.sea_level = 0;
  return map;
}

}  // namespace

genkit::MapDraft square_terrain(const MapGenOptions& options) {
  if (options.map_type == MapType::world || options.map_type == MapType::archipelago) {
    util::fatal("map type " + std::string(terrain::as_str(options.map_type)) + " is not a square map");
  }
  return build_terrain(options, Square(options));
}

terrain::GameMap generate_map(const MapGenOptions& options) {
  if (options.map_type == MapType::world) return ::data::map::world::generate_world(options);
  if (options.map_type == MapType::archipelago) return archipelago::generate_archipelago(options);
  const Square sq(options);
  return finish_square(build_terrain(options, sq), options, sq);
}

}  // namespace data::map::mapgen
