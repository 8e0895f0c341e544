#include "core/src/sim/stealth.hpp"

namespace core::sim::stealth {

bool detected(const game::Game&, std::int32_t, std::uint32_t) {
  // pending: detector units come with stealth and jamming; until then nothing exposes a hidden unit
  return false;
}

}  // namespace core::sim::stealth
