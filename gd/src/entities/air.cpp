#include "gd/src/entities/mod.hpp"

namespace gd::entities {

// pending: aircraft drawing (decks, take-off and landing, bank, altitude, bays, air pose) is not built yet
void EntityLayer::air_place(const FrameArgs&, const cw::CUnit&, UnitFrame&) {}

void EntityLayer::air_pose(const FrameArgs&, const cw::CUnit&, UnitFrame&) {}

}  // namespace gd::entities
