#pragma once
// The per-tick and periodic systems of the world that the tick runs in its
// fixed order: research, technologies coming into force, hits, the economy,
// production, buildings, the periodic upkeep and the victory check.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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

// ---------------------------------------------------------------- city capture (systems_capture.cpp)

// How a city changes hands.
enum class CaptureMode : std::uint8_t {
  force,      // taken by force: the capture meter, or the heir of a defeated nation
  ceded,      // given away in an accepted deal
  seceded,    // a rising secedes with it and becomes a nation of its own
  defected,   // it goes over peacefully (a rising defects, a camp declares, a union)
  reclaimed,  // never passed in: a forced capture back from one's own unrecognised rising
};

// Hands a city, with its economic buildings and wonders, to `to`: resets
// its state, renames it when `to` already has a city of that name, records
// memories, spawns its inhabitants, keeps both nations' loss and conquest
// history and tells them. The caller guarantees that it is a living city
// of another owner.
void capture_city(game::Game& game, std::uint32_t city, std::int32_t to, CaptureMode how);

// ---------------------------------------------------------------- buildings per tick (systems_building.cpp)

// One tick of a living building: construction and repair, assimilation, a
// city's upkeep, the head of its queue, its fire and a wonder's free unit.
void update_building(game::Game& game, std::uint32_t building);
// A city's own upkeep: periodic resizing, regeneration, and its capture
// meter once its hit points are gone.
void update_city(game::Game& game, std::uint32_t city);
// The building's fire: one volley at the nearest enemies in range, queued
// as hits that land after the shot's flight.
void building_attack(game::Game& game, std::uint32_t building);

// ---------------------------------------------------------------- periodic upkeep (systems_periodic.cpp)

// The upkeep that runs once every ten ticks, in its fixed order.
void periodic(game::Game& game);

// ---------------------------------------------------------------- victory and defeat (systems_victory.cpp)

// Defeat and victory, checked once every ten ticks.
void victory(game::Game& game);
// Ends the match for `team` (once); without `winners` every player of the
// team is a winner.
void win(game::Game& game, std::int32_t team, std::string_view reason,
         std::optional<std::vector<std::int32_t>> winners);
// Takes the nation at `slot` out of the match: its cities go to an heir
// when there is one, its civilians become the heir's captives, everything
// else it owns is destroyed.
void defeat_player(game::Game& game, std::size_t slot);

}  // namespace core::sim::systems
