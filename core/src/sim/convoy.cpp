#include "core/src/sim/convoy.hpp"

#include "core/src/sim/game.hpp"

namespace core::sim::convoy {

namespace {
// From this many seats on, paths are shared on any map.
constexpr std::size_t CROWDED_SEATS = 13;
}  // namespace

bool applies(const game::Game& game) {
  return game.settings.map_size == data::map::terrain::MapSize::gigantic || game.seats >= CROWDED_SEATS;
}

void share_paths(game::Game&) {
  // pending: shared path computation is not built yet; requests wait in the queue for the next tick
}

}  // namespace core::sim::convoy
