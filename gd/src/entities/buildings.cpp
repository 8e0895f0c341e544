#include "gd/src/entities/mod.hpp"

namespace gd::entities {

// pending: building drawing (looks, geometry, fires, construction, smoke sites) is not built yet
void EntityLayer::draw_building(const FrameArgs&, const cw::CBuilding&) {}

}  // namespace gd::entities
