#pragma once
// Faiths: which faith a nation follows, how it adopts one at its temples,
// the advantages this module applies itself (healing near temples, gathering
// bonuses), how faith colours the way nations regard each other, and the
// computer player's choice of faith. Everything answers as for a faithless
// nation while the match's `tactics` rules are off.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/src/data/types_base.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::faith {

// Whether faith rules are on in this match (the `tactics` setting).
bool enabled(const game::Game& game);

// Whether the player follows the named faith (never for an empty id, an
// invalid player or with faith rules off).
bool has(const game::Game& game, std::int32_t player, std::string_view faith);

// None when `player` may adopt `faith` at the temple `building` now, else
// the refusal text. A player outside the list is fatal.
std::optional<std::string> why_not(const game::Game& game, std::int32_t player, std::uint32_t building,
                                   std::string_view faith);

// Adopts the faith at the temple, paying for it, or tells the player why
// not (notice key "faith"). An id that names no faith is ignored.
void adopt(game::Game& game, std::int32_t player, std::uint32_t building, std::string_view faith);

// The multiplier the player's faith gives to gathering `resource` at a
// building of type `building_type` standing at (x, z).
double gather_mult(const game::Game& game, std::int32_t player, std::string_view building_type,
                   data::data::types::Res resource, double x, double z);

// Once a second: rebuilds every nation's temple spots and heals Christian
// units near their temples on their own land.
void faith_periodic(game::Game& game);

// The faith term of how `a` regards `b`.
double standing(const game::Game& game, std::int32_t a, std::int32_t b);

// How alike the faiths of two nations are, from 0.2 to 1.
double alignment(const game::Game& game, std::int32_t a, std::int32_t b);

// A computer player's faith decisions: its state religion, and adopting the
// faith its nation's history suggests at its first temple.
void ai_faith(game::Game& game, std::int32_t player);

}  // namespace core::sim::faith
