#pragma once
// What the map generator tests share: the generator's options, the closest
// pair of starts, and a surveyed ground drawn tile by tile.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "data/src/data/nations.hpp"
#include "data/src/map/genkit.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/map/world.hpp"
#include "data/src/map/world_survey.hpp"
#include "data/src/util/js.hpp"

namespace map_fixture {

// Options for a map of the type and size, with the nations' rare resources.
inline data::map::mapgen::MapGenOptions options(data::map::terrain::MapType type,
                                                data::map::terrain::MapSize size, double seed,
                                                std::size_t players) {
  data::map::mapgen::MapGenOptions o;
  o.map_type = type;
  o.size = size;
  o.seed = seed;
  o.players = players;
  o.rares = ::data::data::nations::rare_resource_ids();
  return o;
}

// The smallest distance between two of the starts (infinity for fewer than
// two).
inline double closest_pair(const std::vector<data::map::terrain::Start>& starts) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < starts.size(); ++i) {
    for (std::size_t j = i + 1; j < starts.size(); ++j) {
      best = std::min(best, data::util::js::hypot(starts[i].x - starts[j].x, starts[i].z - starts[j].z));
    }
  }
  return best;
}

// A ground of w x h tiles whose codes come from code(x, y); zones all
// Temperate unless `ice` marks a tile.
inline data::map::world::Ground make_ground(
    std::int32_t w, std::int32_t h, const std::function<std::uint8_t(std::int32_t, std::int32_t)>& code,
    const std::function<bool(std::int32_t, std::int32_t)>& ice = nullptr) {
  namespace wd = data::map::world;
  data::map::genkit::MapDraft d(w, h, 1, 7, data::map::terrain::Biome::temperate);
  std::vector<std::uint8_t> land(d.tiles.size());
  auto zones = std::make_shared<std::vector<std::uint8_t>>(d.tiles.size(), wd::ZONE_TEMPERATE);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const std::size_t i = d.idx(x, y);
      d.tiles[i] = code(x, y);
      land[i] = d.tiles[i] >= 2 ? 1 : 0;
      if (ice && ice(x, y)) (*zones)[i] = wd::ZONE_ICE;
    }
  }
  std::vector<float> ridge(d.tiles.size(), 0.0f);
  return wd::survey(std::move(d), std::move(ridge), land, zones);
}

}  // namespace map_fixture
