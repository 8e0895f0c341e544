#include "core/src/sim/missiles.hpp"

namespace core::sim::missiles {

const MissileSpec* missile_spec(std::string_view) {
  // pending: the MISSILES table comes with the missile types and silos; until then no type is found
  return nullptr;
}

}  // namespace core::sim::missiles
