#include "gd/src/entities/mod.hpp"

namespace gd::entities {

// pending: corpses, collapses and the rubble of ruins are not drawn yet
void EntityLayer::update_corpses(const FrameArgs&) {}

void EntityLayer::update_collapses(const FrameArgs&) {}

void EntityLayer::draw_ruins(const FrameArgs&, const SiteKeys&) {}

}  // namespace gd::entities
