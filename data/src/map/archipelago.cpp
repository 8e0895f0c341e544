// The archipelago generator's entry, run set-up and island geometry.

#include "data/src/map/archipelago.hpp"

#include <algorithm>
#include <cmath>

#include "data/src/map/archipelago_common.hpp"
#include "data/src/util/rng.hpp"

namespace data::map::archipelago {

using namespace common;

namespace {

// Mixed into the match seed so that the archipelago draws a stream of its own.
constexpr std::uint32_t ARCHIPELAGO_SEED_MIX = 0x1F83D9ABu;

}  // namespace

Run::Run(const mapgen::MapGenOptions& o, std::uint32_t rng_state, terrain::Biome chosen)
    : side(terrain::map_size_tiles(o.size)),
      sidef(side),
      detail(terrain::detail_scale(sidef)),
      half(0.5 * sidef),
      seed(js::to_int32(o.seed)),
      S(static_cast<double>(seed)),
      players(o.players),
      np(std::max<std::size_t>(o.players, 1)),
      npf(static_cast<double>(np)),
      dist(o.distribution.value_or(terrain::Distribution::pockets)),
      clustered(dist == terrain::Distribution::clustered),
      biome(chosen),
      draft(side, side, rng_state, seed, chosen) {
  draft.rares = o.rares;
}

Run begin_run(const mapgen::MapGenOptions& options) {
  // ToInt32 leaves a seed that is not finite at 0.
  ::data::util::rng::Rng rng(static_cast<std::uint32_t>(js::to_int32(options.seed)) ^ ARCHIPELAGO_SEED_MIX);
  const terrain::Biome biome = genkit::draw_biome(options.biome, rng);
  return Run(options, rng.s, biome);
}

terrain::GameMap generate_archipelago(const mapgen::MapGenOptions& options) {
  Run run = begin_run(options);
  lay_out_islands(run);
  build_terrain(run);
  place_starts(run);
  place_resources(run);
  join_island_land(run);
  open_beach(run);
  return finish_map(run);
}

// ---------------------------------------------------------------------------
// Geometry

Shape shape(genkit::Rng& rng, double stretch_bound, double depth_bound) {
  Shape s;
  s.stretch = rng.range(1, stretch_bound);
  s.heading = rng.next() * PI;
  s.lobes = 2 + rng.int_(2);
  s.lobe_depth = rng.range(0.06, depth_bound);
  s.lobe_phase = rng.next() * PI * 2;
  return s;
}

double reach(const Island& island) {
  return (island.lobe_depth + 1) * (island.radius * js::max(island.stretch, 1)) + 1.5;
}

bool inside(const Island& island, std::int32_t x, std::int32_t z, double S) {
  return Outline(island, S).inside(x, z);
}

std::int64_t island_area(const Island& island, std::int32_t side, double S) {
  const Outline outline(island, S);
  const double b = std::ceil(island.radius * 1.3 * 1.4 + 3);
  // Only rows and columns 1 .. side - 2 count, so the loops start and stop
  // there; the bounds stay within the map for any centre.
  const double z_from = std::max(std::floor(island.z - b), 1.0);
  const double z_to = std::min(island.z + b, side - 2.0);
  const double x_from = std::max(std::floor(island.x - b), 1.0);
  const double x_to = std::min(island.x + b, side - 2.0);
  std::int64_t area = 0;
  if (!(z_from <= z_to) || !(x_from <= x_to)) return 0;
  const auto z0 = static_cast<std::int32_t>(z_from), x0 = static_cast<std::int32_t>(x_from);
  const auto z1 = static_cast<std::int32_t>(std::floor(z_to)),
             x1 = static_cast<std::int32_t>(std::floor(x_to));
  for (std::int32_t z = z0; z <= z1; ++z) {
    for (std::int32_t x = x0; x <= x1; ++x) {
      if (outline.inside(x, z)) ++area;
    }
  }
  return area;
}

void size_to(Island& island, double target, std::int32_t side, double S) {
  for (int pass = 0; pass < 4; ++pass) {
    const auto area = static_cast<double>(island_area(island, side, S));
    if (0.03 * target > std::fabs(area - target)) return;
    island.radius = island.radius * std::sqrt(target / js::max(1, area));
  }
}

double extent(const Island& island, double direction) {
  const double m = js::max(island.stretch, 1);
  const double a = island.radius * m * (island.lobe_depth + 1);
  const double b = island.radius / m * (island.lobe_depth + 1);
  const double t = direction - island.heading;
  const double ca = js::cos(t) / a;
  const double sb = js::sin(t) / b;
  return 1 / std::sqrt(ca * ca + sb * sb) + 1.5;
}

bool fits(const std::vector<Island>& islands, const Island& c, double w, double h, double gap, double edge) {
  const double rc = reach(c);
  if (edge > c.x - rc || edge > c.z - rc || c.x + rc > w - edge || c.z + rc > h - edge) return false;
  for (const Island& e : islands) {
    const double dx = e.x - c.x;
    const double dz = e.z - c.z;
    const double g = is_big(c.kind) || is_big(e.kind) ? js::max(gap, 5) : gap;
    // An extent never exceeds the reach (the long half-axis plus 1.5), so a
    // pair farther apart than both reaches and the gap passes without the
    // trigonometry; the margin covers rounding.
    const double bound = (reach(e) + rc + g) + 1e-6;
    if (dx * dx + dz * dz > bound * bound) continue;
    const double a = js::atan2(dz, dx);
    const double d = js::hypot(dx, dz);
    if (d < (extent(e, a + PI) + extent(c, a)) + g) return false;
  }
  return true;
}

}  // namespace data::map::archipelago
