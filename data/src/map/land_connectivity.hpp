#pragma once
// Land connectivity of a map draft: joining the land of each region into one
// walkable mass, and digging corridors between starts until every player can
// walk to every other.
//
// Both work on the 4-neighbourhood in the fixed order west, east, north,
// south, and never dig under the footprint of a metal, rare or ruins node.

#include <cstdint>
#include <functional>
#include <vector>

#include "data/src/map/genkit.hpp"

namespace data::map::genkit {

// Whether a corridor may turn tile index i into land.
using DigPermission = std::function<bool(std::int32_t index)>;

// Joins the land of every region into one mass. `region` holds one region
// number per tile (w * h entries); land is joined only within a region.
// Specks of at most 13 walkable tiles that are not part of their region's
// largest mass become forest; larger pieces are joined to it by digging the
// cheapest path (open land 0.05 a tile, forest 1, water 2, mountain 3), when
// one exists inside the region.
void unify_land(MapDraft& draft, const std::vector<std::int32_t>& region);

// Digs straight corridors three tiles wide from each start that the first
// start cannot reach on foot to the nearest start it can, for at most twice
// as many rounds as there are starts. `fp` is the node footprint mask
// (node_footprints); its tiles and the outermost ring of the map are never
// dug, so a start may stay cut off when footprints block every way.
void ensure_connectivity(MapDraft& draft, const std::vector<std::uint8_t>& fp,
                         const DigPermission& permission);

}  // namespace data::map::genkit
