#include "core/src/sim/naval.hpp"

namespace core::sim::naval {

Drill drill(const data::data::types::UnitDef&) {
  // pending: ship types have no salvo pattern until ship gunnery is built
  return {};
}

void attack_step(game::Game&, std::uint32_t, std::uint32_t, std::uint32_t, const Drill&) {
  // pending: ships fire as other units do until ship gunnery is built
}

}  // namespace core::sim::naval
