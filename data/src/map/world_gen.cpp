/*
 * Builds the Earth map in two stages. world_terrain rasterizes the land and sea outlines, blurs
 * and warps them into coasts, cuts straits, lays bridges, sinks specks and fills puddles, sets
 * base tiles and elevations, then runs the climate step and the survey. generate_world takes that
 * terrain, picks the starts, clears and stocks them (clear_starts, start_resources), adds the
 * world-wide nodes (world_resources), joins the land with unify_land and bakes vertex heights from
 * the ridge field. The draft lives inside the Ground until the start steps are done and is only
 * then moved out, so those steps must come first.
 */
#include "data/src/map/world_gen.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "data/src/map/land_connectivity.hpp"
#include "data/src/map/world_data.hpp"
#include "data/src/map/world_starts.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "data/src/util/noise.hpp"

namespace data::map::world {

namespace js = ::data::util::js;
namespace noise = ::data::util::noise;
using terrain::NodeKind;

namespace {

using ::data::util::math::PI;

// Mixed into the map seed for the draft's generator.
constexpr std::uint32_t DRAFT_SEED_MIX = 0x3C6EF372u;

double n(double x, double y, double seed) { return noise::value_noise(x, y, seed); }
double fbm(double x, double y, double seed) { return noise::fbm(x, y, seed, 3); }

// Four octaves of centred value noise at scales of 96, 44, 20 and 9 tiles with falling amplitudes;
// the seed offsets 0, 7, 13 and 19 keep the octaves from repeating one another.
double warp(double a, double b, double t) {
  return (n(a / 96, b / 96, t) - 0.5) * 8 + (n(a / 44, b / 44, t + 7) - 0.5) * 7 +
         (n(a / 20, b / 20, t + 13) - 0.5) * 6 + (n(a / 9, b / 9, t + 19) - 0.5) * 2.4;
}

// Bilinear sample of the blurred outline field.
double sample(const std::vector<float>& f, std::int32_t w, std::int32_t h, double px, double py) {
  // Clamping to w - 1.001 keeps x0 + 1 on the grid: with w = 1080 and px = 2000, cx = 1078.999, x0
  // = 1078 and column 1079 is read. Negative positions clamp to 0. The grid needs at least two
  // columns and two rows.
  const double cx = js::max(0.0, js::min(px, w - 1.001));
  const double cy = js::max(0.0, js::min(py, h - 1.001));
  const double x0 = std::floor(cx), y0 = std::floor(cy);
  const double fx = cx - x0, fy = cy - y0;
  const std::size_t i =
      static_cast<std::size_t>(y0) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x0);
  const std::size_t W = static_cast<std::size_t>(w);
  const double a = f[i], b = f[i + 1], c = f[i + W], d = f[i + W + 1];
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

// Turns table rows into tile coordinates; the radius grows by the size factor, by 1.7 and by the
// pass, so radius 10 with sf 3 on pass 1.5 becomes 76.5 tiles.
std::vector<genkit::ResourceField> fields_of(const std::vector<world_data::Field>& rows, std::int32_t w,
                                             std::int32_t h, double sf, double pass) {
  std::vector<genkit::ResourceField> out;
  out.reserve(rows.size());
  for (const world_data::Field& r : rows) {
    out.push_back({r.u * w, r.v * h, r.radius * sf * 1.7 * pass, r.weight});
  }
  return out;
}

// Up to three passes with radii 1x, 1.5x and 2x, each asking only for what earlier passes failed
// to place. Metal uses a minimum start distance of 17, everything else 16.
void fill_resource_fields(genkit::MapDraft& d, NodeKind kind, const std::vector<world_data::Field>& table,
                          std::int32_t count, const genkit::Accept& accept, double sf) {
  const double min_start = kind == NodeKind::metal ? 17 : 16;
  std::int32_t remaining = count;
  for (const double pass : {1.0, 1.5, 2.0}) {
    if (remaining <= 0) break;
    const std::int32_t placed =
        d.fill_fields(kind, fields_of(table, d.w, d.h, sf, pass), remaining, accept, min_start, 7.0, 2.0);
    remaining -= placed;
  }
}

// Adapts pick_rare to the callback that scatter takes for rare nodes.
std::string rare_of(genkit::MapDraft& d) { return d.pick_rare(); }

}  // namespace

void sink_specks_fill_puddles(std::vector<std::uint8_t>& land, const std::vector<std::uint8_t>& marks,
                              std::int32_t w, std::int32_t h) {
  const std::size_t cells = land.size();
  // A non-positive width or height counts as zero cells, so both grids must hold exactly w * h
  // cells.
  if (marks.size() != cells ||
      cells != static_cast<std::size_t>(w > 0 && h > 0 ? w : 0) * static_cast<std::size_t>(h > 0 ? h : 0)) {
    ::data::util::fatal("sink_specks_fill_puddles: grids do not match the map");
  }
  // Specks of land sink unless a bridge painted them.
  {
    const genkit::Components isles = genkit::components(w, h, [&](std::int32_t i) { return land[i] == 1; });
    for (std::size_t i = 0; i < cells; ++i) {
      const std::int32_t lab = isles.labels[i];
      // Label 0 means outside any component. The test runs per tile, so bridge tiles survive even
      // when the rest of a small island sinks.
      if (lab != 0 && isles.sizes[static_cast<std::size_t>(lab)] <= 23 && marks[i] != 2) land[i] = 0;
    }
  }
  // Puddles fill in, unless a strait runs through them.
  {
    // Runs after the sinking, so water left by sunk specks joins the bodies it touches before they
    // are sized.
    const genkit::Components bodies = genkit::components(w, h, [&](std::int32_t i) { return land[i] == 0; });
    std::vector<std::uint8_t> strait(bodies.sizes.size(), 0);
    for (std::size_t i = 0; i < cells; ++i) {
      // One strait tile anywhere in a body protects the whole body.
      if (bodies.labels[i] != 0 && marks[i] == 1) strait[static_cast<std::size_t>(bodies.labels[i])] = 1;
    }
    for (std::size_t i = 0; i < cells; ++i) {
      const auto lab = static_cast<std::size_t>(bodies.labels[i]);
      if (lab != 0 && bodies.sizes[lab] < 24 && strait[lab] == 0) land[i] = 1;
    }
  }
}

WorldTerrain world_terrain(const mapgen::MapGenOptions& options) {
  const terrain::MapDims dims = terrain::map_dims(terrain::MapType::world, options.size);
  const std::int32_t w = dims.w;
  const std::int32_t h = dims.h;
  const double sf = size_factor(w, h);
  const std::int32_t seed = js::to_int32(options.seed);
  const double s = seed;
  // The draft's generator takes the seed xor DRAFT_SEED_MIX, while the noise uses the plain seed
  // as a double.
  genkit::MapDraft d(w, h, static_cast<std::uint32_t>(seed) ^ DRAFT_SEED_MIX, seed,
                     terrain::Biome::temperate);
  d.rares = options.rares;
  const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);

  // Outlines, then the blurred field the coasts are drawn from.
  std::vector<std::uint8_t> land(cells, 0);
  for (const world_data::Outline& o : world_data::LAND_OUTLINES()) {
    fill_polygon(land, w, h, smooth_outline(o.points, w, h), 1);
  }
  // Sea outlines go after all land, so inland seas and lakes cut into the continents.
  for (const world_data::Outline& o : world_data::SEA_OUTLINES()) {
    fill_polygon(land, w, h, smooth_outline(o.points, w, h), 0);
  }
  // The 0/1 grid becomes a float field; after the two blurs, values near 0.5 lie along the outline
  // edges.
  std::vector<float> field(land.begin(), land.end());
  box_blur(field, w, h);
  box_blur(field, w, h);

  // Land grid: the field sampled through a warp, roughened by fine noise.
  for (std::int32_t y = 0; y < h; ++y) {
    const double fy = y;
    for (std::int32_t x = 0; x < w; ++x) {
      const double fx = x;
      const double px = fx + warp(fx, fy, s + 101);
      // The vertical warp samples at an offset of 40 tiles and on its own seed, so the two
      // displacements differ.
      const double py = fy + warp(fx + 40, fy + 40, s + 202);
      const double v = sample(field, w, h, px, py);
      const double detail = fbm(fx / 6, fy / 6, s + 303);
      land[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
          (detail - 0.5) * 0.24 + v > 0.5 ? 1 : 0;
    }
  }
  // Releases the field's memory; nothing reads it later.
  field = {};

  // Straits cut the land, bridges join it.
  std::vector<std::uint8_t> marks(cells, 0);
  // Widths never fall below their table values, even when the size factor is under 1.
  const double widen = js::max(1, sf);
  for (const world_data::Strait& st : world_data::STRAITS()) {
    along_polyline(
        w, h, st.points,
        [&](std::size_t i, double) {
          land[i] = 0;
          marks[i] = 1;
        },
        widen * st.width);
  }
  // Bridges run after straits, so where the two overlap the tile ends up as land with mark 2.
  for (const world_data::Bridge& br : world_data::LAND_BRIDGES()) {
    along_polyline(
        w, h, br.points,
        [&](std::size_t i, double) {
          land[i] = 1;
          marks[i] = 2;
        },
        widen * br.width);
  }

  sink_specks_fill_puddles(land, marks, w, h);
  marks = {};

  // Distance to the nearest water per tile, capped at 14.
  const std::vector<std::uint8_t> dw = genkit::distance_from(
      w, h, [&](std::int32_t i) { return land[i] == 0; }, 14);
  {
    const std::vector<std::uint8_t> dl = genkit::distance_from(
        w, h, [&](std::int32_t i) { return land[i] == 1; }, 14);
    // Base tiles and elevations.
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const std::size_t i =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
        double e;
        if (land[i] == 1) {
          const double fx = x, fy = y;
          // Land rises 0.01 per tile from the water on a base of 0.53, with the rise capped at
          // 0.12; dw = 5 gives 0.58 before the noise term.
          e = (fbm(fx / 18, fy / 18, s + 5) - 0.5) * 0.08 + (js::min(0.12, dw[i] * 0.01) + 0.53);
          d.tiles[i] = terrain::TILE_GRASS;
        } else if (dl[i] <= 2) {
          e = 0.47;
          d.tiles[i] = terrain::TILE_SHALLOW_WATER;
        } else {
          // Deep water sinks 0.03 per tile beyond two tiles from land, with the drop capped at
          // 0.3: dl = 7 gives 0.275, and any dl of 12 or more gives 0.125.
          e = 0.425 - js::min(0.3, (dl[i] - 2) * 0.03);
          d.tiles[i] = terrain::TILE_DEEP_WATER;
        }
        d.elev[i] = static_cast<float>(e);
      }
    }
  }

  // The climate needs the final land and Dw grids; its ridge and zones are moved into the survey.
  Climate climate = apply_climate(d, land, dw, sf, s);
  Ground ground = survey(std::move(d), std::move(climate.ridge), land, std::move(climate.zones));
  return WorldTerrain{std::move(ground), std::move(land), sf, s};
}

void clear_starts(genkit::MapDraft& d) {
  for (const terrain::Start& st : d.starts) {
    const auto cx = js::to_int32(st.x);
    const auto cz = js::to_int32(st.z);
    // Scans a 21 x 21 box around each start and measures from tile centres; forest clears within
    // 9, mountain within 8, sand within 6.5 and snow within 4.6.
    for (std::int32_t z = cz - 10; z <= cz + 10; ++z) {
      for (std::int32_t x = cx - 10; x <= cx + 10; ++x) {
        if (!d.inside(x, z)) continue;
        const double dist = js::hypot(x + 0.5 - st.x, z + 0.5 - st.z);
        const std::uint8_t c = d.tiles[d.idx(x, z)];
        if ((c == terrain::TILE_FOREST && dist < 9) || (c == terrain::TILE_MOUNTAIN && dist < 8) ||
            (c == terrain::TILE_SAND && dist < 6.5) || (c == terrain::TILE_SNOW && dist < 4.6)) {
          d.set_land(x, z);
        }
      }
    }
  }
}

void start_resources(genkit::MapDraft& d, terrain::Distribution distribution) {
  const bool clustered = distribution == terrain::Distribution::clustered;
  // Loops over a copy of the starts rather than the draft's own list.
  const std::vector<terrain::Start> starts = d.starts;
  for (const terrain::Start& st : starts) {
    const double sx = st.x, sz = st.z;
    const auto cx = js::to_int32(sx);
    const auto cz = js::to_int32(sz);
    const double a = d.rng.next() * PI * 2;
    // Two fixed blobs at about 12 and 13 tiles out, 2.4 radians apart in a random direction.
    d.forest_blob(sx + js::cos(a) * 12, sz + js::sin(a) * 12, 3.6);
    d.forest_blob(sx + js::cos(a + 2.4) * 13, sz + js::sin(a + 2.4) * 13, 3.0);
    // Up to ten more blobs, stopping once 16 or more forest tiles lie within 15 tiles. Angles step
    // by 1.37 radians and the radius cycles through 9.5, 11.5 and 13.5.
    for (std::int32_t k = 0; k < 10; ++k) {
      std::int32_t forest = 0;
      for (std::int32_t z = cz - 15; z <= cz + 15; ++z) {
        for (std::int32_t x = cx - 15; x <= cx + 15; ++x) {
          if (d.inside(x, z) && d.tiles[d.idx(x, z)] == terrain::TILE_FOREST &&
              js::hypot(x + 0.5 - sx, z + 0.5 - sz) <= 15) {
            ++forest;
          }
        }
      }
      if (forest >= 16) break;
      const double ang = k * 1.37 + (a + 0.9);
      const double r = 9.5 + 2 * (k % 3);
      const double px = sx + js::cos(ang) * r;
      const double pz = sz + js::sin(ang) * r;
      const double tx = std::floor(px), tz = std::floor(pz);
      // A blob is only added when the tile under its centre is on the map and walkable.
      if (tx >= 0 && tz >= 0 && tx < d.w && tz < d.h &&
          terrain::is_walkable_tile(
              d.tiles[d.idx(static_cast<std::int32_t>(tx), static_cast<std::int32_t>(tz))])) {
        d.forest_blob(px, pz, 3.0);
      }
    }
    const std::optional<std::string> none;
    // Each fallback runs only when the call before it failed; the last call changes the fifth
    // argument from 1 to 0.
    if (!d.place_near_default(NodeKind::metal, none, 80, 1, sx, sz, 7, 9.5) &&
        !d.place_near_default(NodeKind::metal, none, 80, 1, sx, sz, 6, 13) &&
        !d.place_near_default(NodeKind::metal, none, 200, 1, sx, sz, 5, 16)) {
      d.place_near_default(NodeKind::metal, none, 300, 0, sx, sz, 5, 15);
    }
    const std::optional<std::string> rare = d.pick_rare();
    if (!d.place_near_default(NodeKind::rare, rare, 80, 1, sx, sz, 9, 12.5) &&
        !d.place_near_default(NodeKind::rare, rare, 160, 1, sx, sz, 8, 17)) {
      d.place_near_default(NodeKind::rare, rare, 200, 0, sx, sz, 6, 18);
    }
    // Clustered maps get no oil at the start.
    if (!clustered && !d.place_near_default(NodeKind::oil, none, 80, 1, sx, sz, 15, 24) &&
        !d.place_near_default(NodeKind::oil, none, 200, 1, sx, sz, 12, 32)) {
      d.place_near_default(NodeKind::oil, none, 300, 0, sx, sz, 10, 34);
    }
    std::int32_t water = 0;
    for (std::int32_t z = cz - 12; z <= cz + 12; ++z) {
      for (std::int32_t x = cx - 12; x <= cx + 12; ++x) {
        if (d.inside(x, z) && terrain::is_water_tile(d.tiles[d.idx(x, z)])) ++water;
      }
    }
    // Two fish nodes, but only with at least 31 water tiles in the 25 x 25 box around the start.
    if (water >= 31) {
      d.place_near_default(NodeKind::fish, none, 120, 0, sx, sz, 5, 13);
      d.place_near_default(NodeKind::fish, none, 120, 0, sx, sz, 5, 13);
    }
  }
}

void world_resources(genkit::MapDraft& d, std::span<const std::uint8_t> land, const ZoneGrid& zones,
                     terrain::Distribution distribution, double sf) {
  double land_tiles = 0, shallow = 0;
  for (std::size_t i = 0; i < land.size(); ++i) {
    if (land[i] == 1) {
      land_tiles += 1;
    } else if (d.tiles[i] == terrain::TILE_SHALLOW_WATER) {
      shallow += 1;
    }
  }
  // With 200000 land tiles this gives 233 metal and 190 oil.
  const double metal = js::round(land_tiles / 860);
  const double oil = js::round(land_tiles / 1050);
  const bool even = distribution == terrain::Distribution::even;
  double field_share = 0, scatter_share = 1.0;
  // Shares for fields and for scatter: pockets 0.5 and 0.6, clustered 0.75 and 0.25, even 0 and 1.
  // Even skips the fields entirely.
  if (distribution == terrain::Distribution::pockets) {
    field_share = 0.5;
    scatter_share = 0.6;
  } else if (distribution == terrain::Distribution::clustered) {
    field_share = 0.75;
    scatter_share = 0.25;
  }
  const genkit::Accept accept = zone_accept(zones, d.w);
  if (!even)
    fill_resource_fields(d, NodeKind::metal, world_data::METAL_FIELDS(),
                         genkit::count_of(metal * field_share), accept, sf);
  d.scatter(NodeKind::metal, genkit::count_of(metal * scatter_share), nullptr, accept, 17, 10);
  d.scatter(NodeKind::rare, genkit::count_of(land_tiles / 820), rare_of, accept, 16, 9);
  if (!even)
    fill_resource_fields(d, NodeKind::oil, world_data::OIL_FIELDS(), genkit::count_of(oil * field_share),
                         accept, sf);
  d.scatter(NodeKind::oil, genkit::count_of(oil * scatter_share), nullptr, accept, 16, 10);
  d.scatter(NodeKind::ruins, genkit::count_of(land_tiles / 1500), nullptr, accept, 18, 12);
  // Fish gets an empty Accept instead of the zone rule.
  d.scatter(NodeKind::fish, genkit::count_of(shallow / 80), nullptr, genkit::Accept{}, 6, 6);
  const double offshore = js::round(shallow / 700);
  if (!even) {
    genkit::OffshoreSpec rich;
    rich.rich = true;
    rich.richness = 2.0;
    // Rich offshore oil uses the oil fields at the widest radius, pass 2.0.
    rich.zones = fields_of(world_data::OIL_FIELDS(), d.w, d.h, sf, 2.0);
    rich.accept = accept;
    d.scatter_offshore(genkit::count_of(offshore * field_share), rich, 16, 10);
  }
  genkit::OffshoreSpec plain;
  plain.accept = accept;
  d.scatter_offshore(genkit::count_of(offshore * scatter_share), plain, 16, 10);
}

terrain::GameMap generate_world(const mapgen::MapGenOptions& options) {
  WorldTerrain t = world_terrain(options);
  Ground& g = t.ground;
  // At least one start is always placed.
  const std::size_t players = std::max<std::size_t>(options.players, 1);
  g.draft.starts =
      options.random_starts ? random_starts(g, players) : homeland_starts(g, options.nation_ids, players);

  const terrain::Distribution distribution = options.distribution.value_or(terrain::Distribution::pockets);
  clear_starts(g.draft);
  start_resources(g.draft, distribution);
  // The draft leaves the Ground here; g.zones and g.ridge are still read afterwards.
  genkit::MapDraft d = std::move(g.draft);
  const ZoneGrid zones = g.zones;
  world_resources(d, t.land, zones, distribution, t.sf);

  genkit::unify_land(d, g.masses.labels);

  const std::vector<float>& ridge = g.ridge;
  const std::int32_t w = d.w;
  const double s = t.s;
  // Vertex relief: 2.6 per unit of ridge on a base of 2.0, plus up to 1.3 times the noise.
  const genkit::Relief relief = [&](std::int32_t x, std::int32_t y) {
    const double r =
        ridge[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    return n(0.9 * x, 0.9 * y, s + 11) * 1.3 + (r * 2.6 + 2.0);
  };
  terrain::GameMap map;
  map.heights = d.vertex_heights(relief);
  map.w = static_cast<std::uint64_t>(d.w);
  map.h = static_cast<std::uint64_t>(d.h);
  map.tiles = std::move(d.tiles);
  map.nodes = std::move(d.nodes);
  map.starts = std::move(d.starts);
  map.map_type = terrain::MapType::world;
  map.biome = terrain::Biome::temperate;
  map.sea_level = 0.0;
  return map;
}

}  // namespace data::map::world
