#include "gd/src/entities/mod.hpp"

namespace gd::entities {

// pending: ship drawing (fishing moves, sway, heel, diving, turrets, ship pose, gun ports) is not built yet
void EntityLayer::fishing_move(const FrameArgs&, const cw::CUnit&, UnitFrame&) {}

void EntityLayer::sea_place(const FrameArgs&, const cw::CUnit&, UnitFrame&) {}

void EntityLayer::sea_pose(const FrameArgs&, const cw::CUnit&, UnitFrame&) {}

std::shared_ptr<const ShipGuns> EntityLayer::ship_guns(const meshes::ModelLibrary&, const std::string&) {
  return nullptr;
}

}  // namespace gd::entities
