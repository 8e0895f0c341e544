#pragma once
// The single entry of map generation, and the square noise maps
// (Continental, Great Lakes, Highlands, Mediterranean).
//
// generate_map is a pure function of its options: the same options give the
// same map, bit for bit, on every machine and thread.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/src/map/genkit.hpp"
#include "data/src/map/terrain.hpp"

namespace data::map::mapgen {

namespace genkit = ::data::map::genkit;
namespace terrain = ::data::map::terrain;

struct MapGenOptions {
  std::vector<std::string> nation_ids;                // nation of every player in seat order (Earth map only)
  double seed = 0;                                    // the match seed
  std::size_t players = 1;                            // zero acts as one
  bool random_starts = false;                         // Earth map only
  std::optional<terrain::Biome> biome;                // absent: chosen from the seed
  std::optional<terrain::Distribution> distribution;  // absent: pockets
  terrain::MapSize size = terrain::MapSize::medium;
  terrain::MapType map_type = terrain::MapType::continental;
  // The rare resource ids in table order, that rare nodes draw from
  // (::data::data::nations::rare_resource_ids()); a map with rare nodes needs them.
  std::vector<std::string> rares;
};

// Generates the map of the options: the four square types here, World and
// Archipelago by their own generators. Never fails for valid options.
terrain::GameMap generate_map(const MapGenOptions& options);

// The terrain stage of a square map (any type but World and Archipelago):
// elevation, starts, start plateaus, classification, land variety, mountains
// and noise forests, and the clearings around starts; no nodes yet, and the
// draft's generator in the state that the rest of generate_map continues
// from. generate_map of the same options finishes exactly this draft.
genkit::MapDraft square_terrain(const MapGenOptions& options);

// The start ring of a square map: one start per player (at least one) around
// the centre of a side x side map at distance `radius`, evenly spaced from a
// random rotation, each angle jittered by up to 0.12 radian from three
// players on; rounded to whole tiles and kept 12 tiles inside the edge.
// Draws one number for the rotation and one per jittered start. No start
// comes closer to its neighbour on the ring than half the distance between
// neighbours on an even ring: a jitter that would bring it closer is turned
// back (the draws stay the same).
std::vector<terrain::Start> ring_starts(genkit::Rng& rng, std::size_t players, double side, double radius);

}  // namespace data::map::mapgen
