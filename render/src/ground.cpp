#include "render/src/ground.hpp"

namespace render::ground {

Rgb three_color(std::string_view) {
  // pending: colour texts and their sRGB decoding (ground colours)
  return {1, 1, 1};
}

}  // namespace render::ground
