#pragma once
// Air warfare: air bases and the aircraft they hold.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/sim/entities.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::air {

namespace entities = core::sim::entities;

// How many aircraft the entity with this id holds as an air base: an
// airport's seven parking places, a carrier's hangar, otherwise (another
// building, a node, an empty slot, an id past the end) none. Whether the
// base is alive, built or whose it is does not enter.
double base_capacity(const entities::Entities& ents, std::uint32_t id);

// The aircraft based on a lost airport or carrier lose their base.
void air_base_lost(game::Game& game, std::uint32_t base);

// The whole tick of an aircraft: takeoff, flight, attack and landing.
void update_aircraft(game::Game& game, std::uint32_t unit);
// A bomber's attack on `target`: a stick of bombs along its run, each doing
// `damage` (after armour; `raw` before it).
void drop_stick(game::Game& game, std::uint32_t bomber, std::uint32_t target, double damage, double raw);

// Clears the aircraft's orders and sends it back to its base.
void recall_aircraft(game::Game& game, std::uint32_t unit);

// The aircraft whose home is the base, in unit order.
std::vector<std::uint32_t> hosted(const game::Game& game, std::uint32_t base);
// Parks a new aircraft of the type at a free slot of the base: whether it
// placed one, and its id.
std::pair<bool, std::uint32_t> spawn_aircraft(game::Game& game, std::uint32_t base,
                                              std::string_view unit_type);
// Turns the due bomb drops of the world into hits or damage.
void release_bombs(game::Game& game);

// How many more aircraft the base (an airport or a carrier) can take.
double hangar_room(const game::Game& game, std::uint32_t base);
// Makes the base (an own airport, or an own unit with a hangar) the
// aircraft's new home when it takes it.
void rebase_aircraft(game::Game& game, std::uint32_t aircraft, std::uint32_t base);

// The periodic assignment of aircraft to wings.
void assign_wings(game::Game& game);

}  // namespace core::sim::air
