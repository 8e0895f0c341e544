#pragma once
// The Earth map generator: a fixed-size picture of the Earth (1080 x 540
// tiles, 2160 x 1080 on the gigantic size) drawn from the compiled-in
// geography, with every nation starting in its real homeland or, on request,
// anywhere on the great land masses.
//
// The same options give the same map, bit for bit: all variation comes from
// value noise on the seed and from seeded generators.

#include <cstdint>
#include <vector>

#include "data/src/map/genkit.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/map/world.hpp"
#include "data/src/map/world_survey.hpp"

namespace data::map::world {

// The finished terrain of an Earth map, surveyed and ready for its starts.
struct WorldTerrain {
  Ground ground;
  std::vector<std::uint8_t> land;  // L: 1 = land
  double sf = 0;                   // size factor
  double s = 0;                    // noise seed
};

// Land masses of 23 tiles or fewer sink, except the tiles a land bridge
// painted (marks 2); water bodies of fewer than 24 tiles fill in, unless one
// of their tiles is a strait (marks 1). `land` is the land grid (1 = land).
void sink_specks_fill_puddles(std::vector<std::uint8_t>& land, const std::vector<std::uint8_t>& marks,
                              std::int32_t w, std::int32_t h);

// Steps up to the survey: outlines, coasts, straits and bridges, islands and
// lakes, base tiles, climate and the survey itself. Draws nothing.
WorldTerrain world_terrain(const mapgen::MapGenOptions& options);

// Clears forest, mountain, sand and snow close to every start of the draft.
void clear_starts(genkit::MapDraft& draft);

// Timber, metal, a rare resource, oil (unless clustered) and fish for every
// start of the draft, in start order.
void start_resources(genkit::MapDraft& draft, terrain::Distribution distribution);

// The world's nodes: field and scattered metal, rare, oil, ruins, fish and
// offshore oil in amounts proportional to the land and the shallow coast.
void world_resources(genkit::MapDraft& draft, std::span<const std::uint8_t> land, const ZoneGrid& zones,
                     terrain::Distribution distribution, double sf);

// The whole Earth map of the options. Every option value yields a map.
terrain::GameMap generate_world(const mapgen::MapGenOptions& options);

}  // namespace data::map::world
