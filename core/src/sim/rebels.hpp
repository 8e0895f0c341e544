#pragma once
// The rules of a rising that its own commands call.

#include <cstdint>
#include <optional>
#include <string>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::rebellion {
struct Movement;
}  // namespace core::sim::rebellion

namespace core::sim::rebels {

// The rising makes itself known; the caller writes the changed row back.
void proclaim(game::Game& game, rebellion::Movement& movement);

// Why the rising in `slot` may not train a caravan now, or none.
std::optional<std::string> caravan_refused(const game::Game& game, std::int32_t slot);

}  // namespace core::sim::rebels
