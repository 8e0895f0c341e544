#pragma once
// Spreading the map-wide metal and oil nodes over a square map according to
// the match's resource distribution: even (single nodes one by one), pockets
// (single nodes plus rich nodes in a few fields) or clustered (mostly rich
// field nodes, single nodes making up the rest).

#include <cstdint>

#include "data/src/map/genkit.hpp"
#include "data/src/map/terrain.hpp"

namespace data::map::mapgen {

namespace genkit = ::data::map::genkit;
namespace terrain = ::data::map::terrain;

// Share of the every-second-tile samples within rr of (x, z) (on the map)
// whose code is the kind's field terrain: mountains for metal; shallow water,
// sand and scrub for oil. 0 when no sample lies on the map.
double terrain_share(const genkit::MapDraft& draft, std::int32_t x, std::int32_t z, std::int32_t rr,
                     bool metal);

// How evenly (x + 0.5, z + 0.5) sits between its two nearest starts: 1 when
// equally far from both, towards 0 when much nearer one; 0.5 with fewer than
// two starts.
double field_score(const genkit::MapDraft& draft, std::int32_t x, std::int32_t z);

// Places the map-wide nodes of `kind` (metal or oil). nf: the player count
// (at least 1); area: side * side; scale: detail_scale of the side. An empty
// `accept` accepts every site.
void spread_resources(genkit::MapDraft& draft, terrain::NodeKind kind, terrain::Distribution distribution,
                      const genkit::Accept& accept, double nf, double area, double scale);

}  // namespace data::map::mapgen
