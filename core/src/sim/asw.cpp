#include "core/src/sim/asw.hpp"

namespace core::sim::asw {

bool surfaced(const game::Game&, std::uint32_t) {
  // pending: surfacing rules come with anti-submarine warfare; a submerged ship stays under
  return false;
}

bool found(const game::Game&, std::int32_t, std::uint32_t) {
  // pending: hunters come with anti-submarine warfare; until then no submerged ship is found
  return false;
}

void asw_periodic(game::Game&) {
  // pending: no periodic submarine search until anti-submarine detection is built
}

}  // namespace core::sim::asw
