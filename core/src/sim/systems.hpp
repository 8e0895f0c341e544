#pragma once
// The per-tick and periodic systems of the world that the tick runs in its
// fixed order: research, hits, the economy, production, buildings, the
// periodic upkeep and the victory check.

#include <cstdint>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::systems {

// Research progress of every player for one tick.
void advance_research(game::Game& game);
// Lands the queued hits in the order they were appended.
void resolve_hits(game::Game& game);
// Gathering, upkeep and trade income for one tick.
void economy(game::Game& game);
// Training from a unit that produces others.
void produce_from_unit(game::Game& game, std::uint32_t unit);
// One tick of a living building: construction, training, fire and capture.
void update_building(game::Game& game, std::uint32_t building);
// The upkeep that runs once every ten ticks.
void periodic(game::Game& game);
// Defeat and victory, checked once every ten ticks.
void victory(game::Game& game);

}  // namespace core::sim::systems
