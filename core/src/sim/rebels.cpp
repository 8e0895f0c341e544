#include "core/src/sim/rebels.hpp"

namespace core::sim::rebels {

void proclaim(game::Game&, rebellion::Movement&) {
  // pending: a rising stays unproclaimed until rebel camps are built
}

}  // namespace core::sim::rebels
