#pragma once
// Start positions on the Earth map: every nation near its real homeland, or
// random starts on the large land masses. Both judge corners with the
// start-site survey; homeland starts draw no numbers themselves.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/src/map/terrain.hpp"
#include "data/src/map/world_survey.hpp"

namespace data::map::world {

// Where a player looks for its start: centre in tiles, radius in tiles of
// this map, and whether water within reach of a dock earns a bonus.
struct Homeland {
  double x = 0;
  double y = 0;
  double radius = 0;
  bool coastal = false;
};

// The homeland of a nation on a w x h map, if the nation has one.
std::optional<Homeland> homeland_of(const std::string& nation_id, std::int32_t w, std::int32_t h);

// n starts anywhere on land masses of 2500 tiles or more, drawn from a
// generator of their own seeded from the draft's map seed. With no usable
// site the players spread along the middle row.
std::vector<terrain::Start> random_starts(Ground& ground, std::size_t n);

// One start per player slot near the homeland of its nation (ids in slot
// order; a shorter list leaves the rest without a nation), moved apart until
// no two lie closer than 40 tiles where the candidates allow.
std::vector<terrain::Start> homeland_starts(Ground& ground, const std::vector<std::string>& ids,
                                            std::size_t n);

}  // namespace data::map::world
