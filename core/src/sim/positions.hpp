#pragma once
// Where the ids kept by the world's unit and building hashes stand, for
// their queries.

#include <cstdint>
#include <limits>
#include <utility>

#include "core/src/sim/game.hpp"

namespace core::sim::game {

// The position of a unit id for `unit_hash.query`. The hash keeps ids only;
// an id that no longer names a unit gets a NaN position, which no query
// accepts.
inline auto unit_position(const Game& g) {
  return [&g](std::uint32_t id) -> std::pair<double, double> {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    const entities::Unit* u = g.ents.find_unit(id);
    return u ? std::pair{u->x, u->z} : std::pair{none, none};
  };
}

// The position of a building id for `building_hash.query`, NaN for an id
// that no longer names a building.
inline auto building_position(const Game& g) {
  return [&g](std::uint32_t id) -> std::pair<double, double> {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    const entities::Building* b = g.ents.find_building(id);
    return b ? std::pair{b->x, b->z} : std::pair{none, none};
  };
}

}  // namespace core::sim::game
