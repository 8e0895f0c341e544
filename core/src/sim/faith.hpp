#pragma once
// Faiths: which faith a nation follows and what it grants.

#include <cstdint>
#include <string_view>

#include "data/src/data/types.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::faith {

// The multiplier the player's faith gives to gathering `resource` at a
// building of type `building_type` standing at (x, z).
double gather_mult(const game::Game& game, std::int32_t player, std::string_view building_type,
                   data::data::types::Res resource, double x, double z);
// Whether the player follows the named faith.
bool has(const game::Game& game, std::int32_t player, std::string_view faith);

// The player adopts the faith at the temple, or hears why not.
void adopt(game::Game& game, std::int32_t player, std::uint32_t temple, std::string_view faith);

}  // namespace core::sim::faith
