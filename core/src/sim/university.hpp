#pragma once
// University seats: a new scholar takes a free seat in its university.

#include <cstdint>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::university {

// Seats the unit in the building when it is a scholar, the building a
// finished university with a free seat and its city not being assimilated:
// the scholar goes inside, works there under a fresh gather order and is
// listed among its workers. False, with nothing changed, otherwise.
bool seat_scholar(game::Game& game, std::uint32_t unit, std::uint32_t building);

}  // namespace core::sim::university
