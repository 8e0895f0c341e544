#pragma once
// The player at a slot. Slots come from orders, entities and saved worlds;
// every system that looks up a player by one goes through these, so an
// unknown slot fails with one text everywhere. Declarations only: the world's
// records stay out of the files that just need a player.

#include <cstdint>

namespace core::sim::player {
struct Player;
}

namespace core::sim::game {

struct Game;

// Whether a slot names a player of the match.
bool valid_slot(const Game& g, std::int32_t slot);

// The player at a slot; a slot outside the player list is fatal.
player::Player& player_at(Game& g, std::int32_t slot);
const player::Player& player_at(const Game& g, std::int32_t slot);

// The player at a slot, or none, for callers that must tolerate an unknown
// slot (a rebel or neutral owner, a seat not yet taken).
player::Player* find_player(Game& g, std::int32_t slot);
const player::Player* find_player(const Game& g, std::int32_t slot);

}  // namespace core::sim::game
