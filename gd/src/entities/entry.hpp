#pragma once
// One pick point: where a drawn thing can be picked on screen and what it
// is. The entity layer fills one per unit and building it draws; the
// resource-node layer appends one per node it draws, so the record lives
// apart from either layer.

#include <cstdint>

namespace gd::entities {

struct Entry {
  double x = 0.0;  // where to pick, world units
  double y = 0.0;
  double z = 0.0;
  double radius = 0.0;     // world units
  double min_scale = 1.0;  // multiplier of the caller's minimum pick radius in pixels
  std::uint32_t id = 0;
  std::int32_t owner = -1;  // -1: none
  std::uint8_t kind = 0;    // 0 unit, 1 building, 2 resource node
};

}  // namespace gd::entities
