#include "gd/src/overlays/dots.hpp"

namespace gd::overlays {

void paint_dots(const FitRect&, std::int64_t, std::span<std::uint8_t>, std::span<const render::minimap::Dot>,
                double) {
  // pending: the dot painter comes with the game view's map display
}

}  // namespace gd::overlays
