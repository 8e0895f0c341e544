#pragma once
// Government: senates, capitals and patriots. Only the call the entity
// lifecycle makes is declared so far.

#include <cstdint>
#include <string_view>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::government {

// The rule run when a senate is finished: the capital moves to its city.
void senate_built(game::Game& game, std::uint32_t senate);

// Turns a player's units of a line into the line's current variant.
using ConvertLine = void (*)(game::Game& game, std::int32_t player, std::string_view line);

// A government technology came into force for `player`: its grant, the
// patriot line's tier and unit, and a notice; `convert` turns the player's
// patriots into the new variant.
void government_chosen(game::Game& game, std::int32_t player, std::string_view tech, ConvertLine convert);

}  // namespace core::sim::government
