#include "core/src/sim/rebellion.hpp"

namespace core::sim::rebellion {

// pending: the rebellion rules (risings, movements, secession, collapse, rebel_event) are not built yet.

const Movement* faith_rising(const game::Game&, std::int32_t) {
  // pending: risings carry no cause until the rebellion rules are built, so none rose for faith
  return nullptr;
}

}  // namespace core::sim::rebellion
