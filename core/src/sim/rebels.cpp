#include "core/src/sim/rebels.hpp"

namespace core::sim::rebels {

void proclaim(game::Game&, rebellion::Movement&) {
  // pending: a rising stays unproclaimed until rebel camps are built
}

std::optional<std::string> caravan_refused(const game::Game&, std::int32_t) {
  // pending: caravans of a rising are never refused until rebel trade is built
  return std::nullopt;
}

}  // namespace core::sim::rebels
