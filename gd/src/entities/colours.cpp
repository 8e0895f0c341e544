#include "gd/src/entities/mod.hpp"

namespace gd::entities {

Tint hex_linear(std::string_view) {
  // pending: the colour text conversion comes with the entity layer
  return {1.0F, 1.0F, 1.0F};
}

}  // namespace gd::entities
