#pragma once
// The per-tick and periodic systems of the world that the tick runs in its
// fixed order: research, technologies coming into force, hits, the economy,
// production, buildings, the periodic upkeep and the victory check.

#include <cstdint>
#include <string_view>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::systems {

// ---------------------------------------------------------------- research (systems_research.cpp)

// Advances every technology being worked on by its research pool, and
// completes those that reach the end, in job order.
void advance_research(game::Game& game);

// ---------------------------------------------------------------- technologies (systems_tech.cpp)

// A finished technology of `player` comes into force: recorded, its age
// reached, its line stepped, its buildings converted, modifiers recomputed,
// its government applied, and announced.
void complete_tech(game::Game& game, std::int32_t player, std::string_view tech);
// Lines that advance with the age move to the newest variant the player's
// age allows (their upgrades counted as known), and their units follow.
void evolve_with_age(game::Game& game, std::int32_t player);
// Turns the player's units of a line into the line's current variant, each
// keeping its share of hit points (at least 1).
void convert_line(game::Game& game, std::int32_t player, std::string_view line);
// Units of lines the player's age has retired become the successor line's
// variant; one notice per old line and new type.
void evolve_retired(game::Game& game, std::int32_t player);

// ---------------------------------------------------------------- hits (systems_hits.cpp)

// Lands the queued hits that are due, in the order they were appended.
void resolve_hits(game::Game& game);

// ---------------------------------------------------------------- economy (systems_economy.cpp)

// Turns each living player's income of the tick into resources.
void economy(game::Game& game);

// ---------------------------------------------------------------- production (systems_production.cpp)

// Advances the unit at the head of a building's queue.
void produce(game::Game& game, std::uint32_t building);
// Places a unit finished at a building, counts and announces it, and gives
// it its first order. `free`: a gift, not counted as trained. Returns the
// new unit's id.
std::uint32_t spawn_from_building(game::Game& game, std::uint32_t building, std::string_view unit_type,
                                  bool free);
// The first piece of work of a new scholar, merchant, caravan or fishing
// boat; other lines get nothing. True when it gave an order.
bool auto_task(game::Game& game, std::uint32_t unit, std::uint32_t building);
// Training from a unit that produces others (a carrier's aircraft).
void produce_from_unit(game::Game& game, std::uint32_t unit);

// ---------------------------------------------------------------- the rest (systems.cpp)

// One tick of a living building: construction, training, fire and capture.
void update_building(game::Game& game, std::uint32_t building);
// The upkeep that runs once every ten ticks.
void periodic(game::Game& game);
// Defeat and victory, checked once every ten ticks.
void victory(game::Game& game);

}  // namespace core::sim::systems
