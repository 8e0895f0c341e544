#include "core/src/sim/player.hpp"

namespace core::sim::player {

static_assert(data::util::record::name_of(CivilianPolicy::shoot) == "shoot");

}  // namespace core::sim::player
