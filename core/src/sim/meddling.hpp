#pragma once
// Meddling in another nation's affairs. Today only the vocabulary that the
// meddle command carries; the rules come with the meddling module itself.

#include <cstdint>

#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::meddling {

// What a meddle command does in the other nation: fund its dissidents, or
// spread disinformation there.
enum class MeddleAction : std::uint8_t { fund, disinfo };

constexpr auto enum_of(const MeddleAction*) {
  namespace rec = data::util::record;
  return rec::names("MeddleAction", rec::names_only, {"fund", "disinfo"});
}

// Recognises the breakaway nation `to`.
void recognize(game::Game& game, std::int32_t player, std::int32_t to);
// Meddles in the affairs of `to`.
void meddle_command(game::Game& game, std::int32_t player, std::int32_t to, MeddleAction action);
// Whether the building is one the player may drop leaflets on.
bool leaflet_target(const game::Game& game, std::int32_t player, std::uint32_t building);
// The aircraft drops a leaflet campaign on the city.
void drop_leaflets(game::Game& game, std::uint32_t aircraft, std::uint32_t city);

// How much agitation at (x, z) stirs the people of `nation`: 1 when
// nobody stirs them there.
double stir_at(const game::Game& game, std::int32_t nation, double x, double z);

// The periodic effects of meddling in other nations' affairs.
void meddling_periodic(game::Game& game);

}  // namespace core::sim::meddling
