#pragma once
// The rules of a rising that its own commands call.

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::rebellion {
struct Movement;
}  // namespace core::sim::rebellion

namespace core::sim::rebels {

// The rising makes itself known; the caller writes the changed row back.
void proclaim(game::Game& game, rebellion::Movement& movement);

}  // namespace core::sim::rebels
