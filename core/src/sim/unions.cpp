#include "core/src/sim/unions.hpp"

namespace core::sim::unions {

bool is_breakaway(const game::Game&, std::int32_t) {
  // pending: no nation counts as born of a rising until unions of breakaway states are built
  return false;
}

std::optional<std::string> why_not(const game::Game&, std::int32_t, std::int32_t) {
  // pending: every union is refused until unions of breakaway states are built
  return std::string("Only a nation born of a rising can join another.");
}

void unite(game::Game&, std::int32_t, std::int32_t) {
  // pending: nations do not unite until unions of breakaway states are built
}

}  // namespace core::sim::unions
