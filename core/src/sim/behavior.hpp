#pragma once
// Unit behaviour: what units do each tick by their order.

#include <cstdint>
#include <span>

#include "core/src/sim/entities.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::behavior {

namespace entities = core::sim::entities;

// The cached work-spot list of the entity with this id (a node's or a
// building's), four numbers per spot: empty for a unit, an empty slot, an id
// past the end or a cache not computed yet. Nothing is computed here; the
// view lasts until the entity's cache changes.
std::span<const double> spots_of(const entities::Entities& ents, std::uint32_t id);

// One tick of a living unit: its order, targeting, path following and
// movement.
void update_unit(game::Game& game, std::uint32_t unit);
// Pushes apart units that stand too close after the tick's movement.
void separate(game::Game& game);

}  // namespace core::sim::behavior
