#include "core/src/sim/rebellion.hpp"

namespace core::sim::rebellion {

// pending: the rebellion rules (risings, movements, secession, collapse, rebel_event) are not built yet.

const Movement* faith_rising(const game::Game&, std::int32_t) {
  // pending: risings carry no cause until the rebellion rules are built, so none rose for faith
  return nullptr;
}

void rebellion_periodic(game::Game&) {
  // pending: no risings are rolled or advanced until rebellion is built
}

void rebels_gone(game::Game&) {
  // pending: rising slots are not freed until rebellion is built
}

void restore_government(game::Game&, std::int32_t) {
  // pending: a suspended government stays suspended until rebellion is built
}

}  // namespace core::sim::rebellion
