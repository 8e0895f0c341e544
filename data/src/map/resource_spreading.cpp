/*
 * Spreads metal or oil nodes over a square draft. Sites for rich fields are scored by how much of
 * the kind's field terrain lies around them and by how evenly they sit between the two nearest
 * starts. The draft's scatter, pick_fields and fill_fields are called in a fixed order for each
 * distribution.
 */
#include "data/src/map/resource_spreading.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/src/util/js.hpp"

namespace data::map::mapgen {

namespace js = ::data::util::js;
using terrain::NodeKind;

namespace {

// Clamps into the int32 range, so a leftover plus a large shortfall cannot wrap.
std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

bool is_field_terrain(std::uint8_t code, bool metal) {
  if (metal) return code == terrain::TILE_MOUNTAIN;
  return code == terrain::TILE_SHALLOW_WATER || code == terrain::TILE_SAND || code == terrain::TILE_SCRUB;
}

}  // namespace

// Samples every second offset on both axes inside the disc. With rr = 7, dx and dz run over -7,
// -5, …, 7, and an offset is kept if dx² + dz² ≤ 49. Off-map samples are not counted, so a site
// near an edge is judged on fewer tiles.
double terrain_share(const genkit::MapDraft& draft, std::int32_t x, std::int32_t z, std::int32_t rr,
                     bool metal) {
  const std::int64_t r = rr;
  std::int64_t counted = 0, matched = 0;
  for (std::int64_t dz = -r; dz <= r; dz += 2) {
    const std::int64_t zz = std::int64_t{z} + dz;
    if (zz < 0 || zz >= draft.h) continue;
    for (std::int64_t dx = -r; dx <= r; dx += 2) {
      if (dx * dx + dz * dz > r * r) continue;
      const std::int64_t xx = std::int64_t{x} + dx;
      if (xx < 0 || xx >= draft.w) continue;
      ++counted;
      if (is_field_terrain(
              draft.tiles[draft.idx(static_cast<std::int32_t>(xx), static_cast<std::int32_t>(zz))], metal)) {
        ++matched;
      }
    }
  }
  if (counted == 0) return 0.0;
  return static_cast<double>(matched) / static_cast<double>(counted);
}

// Keeps the two smallest finite distances. With d1 = 10 and d2 = 30 the score is 1 - 20/40 = 0.5,
// and equal distances score 1.
double field_score(const genkit::MapDraft& draft, std::int32_t x, std::int32_t z) {
  const double inf = std::numeric_limits<double>::infinity();
  double d1 = inf, d2 = inf;
  const double px = x + 0.5, pz = z + 0.5;
  for (const terrain::Start& s : draft.starts) {
    const double d = js::hypot(px - s.x, pz - s.z);
    if (!std::isfinite(d)) continue;
    if (d < d1) {
      d2 = d1;
      d1 = d;
    } else if (d < d2) {
      d2 = d;
    }
  }
  // Fewer than two starts at a finite distance leave d2 infinite.
  if (!std::isfinite(d2)) return 0.5;
  return 1 - (d2 - d1) / (d2 + d1);
}

void spread_resources(genkit::MapDraft& draft, NodeKind kind, terrain::Distribution distribution,
                      const genkit::Accept& accept, double nf, double area, double scale) {
  const bool metal = kind == NodeKind::metal;
  const std::int32_t total =
      metal ? genkit::count_of(area / 6144 + 1.5 * nf) : genkit::count_of(area / 8192 + (2 + nf));
  constexpr double SINGLE_SPACING = 10;

  if (distribution == terrain::Distribution::even) {
    draft.scatter(kind, total, nullptr, accept, metal ? 17 : 16, SINGLE_SPACING);
    return;
  }

  // The field radius is scale / 13, held between 7 and 14 (scale 130 gives 10); rr is its count.
  const double r = js::max(7, js::min(14, scale / 13));
  const std::int32_t rr = genkit::count_of(r);
  // At least two fields are asked for, however small the map or player count.
  const std::int32_t fields_n = std::max(
      2, metal ? genkit::count_of(area / 40000 + 0.6 * nf) : genkit::count_of(area / 45000 + 0.45 * nf));
  const genkit::FieldScore score = [rr, metal](const genkit::MapDraft& d, std::int32_t x, std::int32_t z) {
    return terrain_share(d, x, z, rr, metal) * 1.5 + field_score(d, x, z);
  };
  const std::vector<genkit::ResourceField> fields =
      draft.pick_fields(fields_n, score, accept, r, 20, 2.6 * r);
  const double min_start = metal ? 15 : 16;
  constexpr double RICHNESS = 2;

  // Pockets: single nodes for 70% of the total go down first, kept one tile further from starts
  // than the field nodes, and only then the fields are filled.
  if (distribution == terrain::Distribution::pockets) {
    draft.scatter(kind, genkit::count_of(0.7 * total), nullptr, accept, min_start + 1, SINGLE_SPACING);
    draft.fill_fields(kind, fields, metal ? genkit::count_of(total * 0.7) : genkit::count_of(total * 0.8),
                      accept, min_start, 6, RICHNESS);
    return;
  }

  // Clustered: what the fields cannot hold is made up by single nodes.
  const std::int32_t n =
      metal ? genkit::count_of(area / 7000 + 1.4 * nf) : genkit::count_of(area / 8192 + (1.6 * nf + 2));
  const std::int32_t placed = draft.fill_fields(kind, fields, n, accept, min_start, 7, RICHNESS);
  const std::int32_t leftover =
      metal ? genkit::count_of(area / 20000 + 0.5 * nf) : genkit::count_of(0.3 * nf + 1);
  const std::int32_t extra =
      saturate(std::int64_t{leftover} + std::max<std::int64_t>(0, std::int64_t{n} - std::int64_t{placed}));
  draft.scatter(kind, extra, nullptr, accept, min_start + 1, SINGLE_SPACING);
}

}  // namespace data::map::mapgen
