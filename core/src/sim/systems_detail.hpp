#pragma once
// Small lookups shared by the per-tick systems' sources.

#include <cstdint>
#include <string>

#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"

namespace core::sim::systems {

using game::player_at;

}  // namespace core::sim::systems
