#include "gd/src/entities/mod.hpp"

namespace gd::entities {

// pending: land unit drawing (gait, vehicle tilt, recoil, exhaust, land pose) is not built yet
void EntityLayer::land_gait(const FrameArgs&, const cw::CUnit&, UnitFrame&) {}

void EntityLayer::land_place(const FrameArgs&, const cw::CUnit&, UnitFrame&) {}

void EntityLayer::land_pose(const FrameArgs&, const cw::CUnit&, UnitFrame&) {}

}  // namespace gd::entities
