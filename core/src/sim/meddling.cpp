#include "core/src/sim/meddling.hpp"

namespace core::sim::meddling {

// pending: the meddling rules (meddle command, costs, exposure, leaflets, recognition) are not built yet.

void recognize(game::Game&, std::int32_t, std::int32_t) {
  // pending: no nation is recognised until meddling is built
}

void meddle_command(game::Game&, std::int32_t, std::int32_t, MeddleAction) {
  // pending: meddling does nothing until meddling is built
}

bool leaflet_target(const game::Game&, std::int32_t, std::uint32_t) {
  // pending: no building takes leaflets until meddling is built
  return false;
}

void drop_leaflets(game::Game&, std::uint32_t, std::uint32_t) {
  // pending: leaflets sway nobody until meddling is built
}

double stir_at(const game::Game&, std::int32_t, double, double) {
  // pending: no agitator or leaflet stirs anyone until meddling is built
  return 1;
}

void meddling_periodic(game::Game&) {
  // pending: meddling has no periodic effect until meddling is built
}

}  // namespace core::sim::meddling
