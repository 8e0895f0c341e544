#pragma once
// Unit groups: the numbered selections of a player's units, and their guard
// duty.

#include <cstdint>
#include <span>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::groups {

// Ends the guard duty of the groups these units belong to.
void relieve_guards(game::Game& game, std::span<const std::uint32_t> units);
// Removes the units from every group of their owners.
void leave_groups(game::Game& game, std::span<const std::uint32_t> units);

// Periodic group upkeep: drops groups left without living members and
// keeps guard duty going.
void groups_periodic(game::Game& game);

}  // namespace core::sim::groups
