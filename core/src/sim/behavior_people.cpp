// The orders that carry goods and people: trade, capture, deliver, load,
// follow, board and enter.
#include "core/src/sim/behavior.hpp"

namespace core::sim::behavior {

void do_trade(game::Game&, std::uint32_t) {
  // pending: caravans stand still until trade runs are built
}

void do_capture(game::Game&, std::uint32_t) {
  // pending: captors stand still until captures are built
}

void do_deliver(game::Game&, std::uint32_t) {
  // pending: captives are not delivered until custody is built
}

void do_load(game::Game&, std::uint32_t) {
  // pending: transports load nobody until transports are built
}

std::uint8_t do_follow(game::Game&, std::uint32_t, std::uint32_t) {
  // pending: followers stand still until following is built
  return WALKING;
}

void do_board(game::Game&, std::uint32_t, std::uint32_t) {
  // pending: nobody boards a transport until boarding is built
}

void do_enter(game::Game&, std::uint32_t, std::uint32_t) {
  // pending: captives do not enter prisons until prisons are built
}

}  // namespace core::sim::behavior
