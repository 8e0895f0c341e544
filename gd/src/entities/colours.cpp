#include "gd/src/entities/mod.hpp"

namespace gd::entities {

std::array<float, 3> hex_linear(std::string_view) {
  // pending: the entity colours module (the colour text's linear value) is built with the entity layer.
  return {1.0F, 1.0F, 1.0F};
}

}  // namespace gd::entities
