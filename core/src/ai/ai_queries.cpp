// The small questions both planners keep asking about the player's own
// possessions and position, and the builders of the commands they queue most.
// Nothing here is cached: every call reads the world as it stands.

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/land_mass.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace entities = ::core::sim::entities;
namespace commands = ::core::sim::commands;

namespace {

// An island nation keeps this many idle citizens, or this share of them,
// before it counts as full.
constexpr double IDLE_FLOOR = 3;
constexpr double IDLE_SHARE = 0.12;
// The citizen target never goes above this, whatever the age.
constexpr double CITIZEN_CAP = 110;
// The search radius handed to the world's sea lookup around a dock, in tile units.
constexpr double DOCK_SEA_PROBE = 3;

}  // namespace

double AiCore::have(const Game& game, std::string_view type) const {
  return static_cast<double>(building_count(game, type));
}

double AiCore::citizen_target(const Game& game) const {
  const double age = sim::game::player_at(game, index).age;
  // The target grows by citizen_per_age with each age after the first. At age 1 it is citizen_base
  // alone, and at age 3 it is citizen_base plus twice citizen_per_age, until CITIZEN_CAP stops it.
  return js::min(settings.citizen_base + (age - 1) * settings.citizen_per_age, CITIZEN_CAP);
}

// Counts as full only on an island, and only when the idle citizens strictly outnumber the larger
// of the floor and the share.
bool AiCore::island_full(const Game& game) {
  if (!geography(game).island) return false;
  const IdList all = citizens(game);
  double idle = 0;
  for (const std::uint32_t id : all) idle += is_idle(game.u(id)) ? 1 : 0;
  // With 40 citizens the bar is max(3, 4.8) = 4.8, so 5 idle citizens make the island full. With
  // no citizens, 0 idle never passes 3.
  return idle > js::max(IDLE_FLOOR, IDLE_SHARE * static_cast<double>(all.size()));
}

// Gives 0 when the player has no dock.
std::int32_t AiCore::home_sea(const Game& game) const {
  const IdList docks = my_buildings(game, "dock");
  if (docks.empty()) return 0;
  // Takes the first built dock, or the first dock of any state when none is built yet.
  std::uint32_t pick = docks.front();
  for (const std::uint32_t id : docks) {
    if (game.b(id).built) {
      pick = id;
      break;
    }
  }
  const entities::Building& d = game.b(pick);
  return static_cast<std::int32_t>(game.sea_near(d.x, d.z, DOCK_SEA_PROBE));
}

}  // namespace core::ai::ai

namespace core::ai {

std::int32_t unit_mass(const sim::game::Game& game, double x, double z) {
  return static_cast<std::int32_t>(game.mass_near(x, z, UNIT_MASS_RADIUS));
}

}  // namespace core::ai

namespace core::ai::ai {

// Units are looked up with the fixed unit radius, while buildings and resource nodes use a radius
// from their size. An id that matches none of the three gives 0.
std::int32_t mass_of(const Game& game, std::uint32_t id) {
  if (const entities::Unit* u = game.ents.find_unit(id)) return core::ai::unit_mass(game, u->x, u->z);
  if (const entities::Building* b = game.ents.find_building(id))
    return static_cast<std::int32_t>(game.mass_near(b->x, b->z, mass_radius(b->size)));
  if (const entities::ResourceNode* n = game.ents.find_node(id))
    return static_cast<std::int32_t>(game.mass_near(n->x, n->z, mass_radius(n->size)));
  return 0;
}

bool naval(AiCore& core, const Game& game) {
  const Geography g = core.geography(game);
  return g.overseas || g.war_overseas || g.island;
}

// Widens naval() with a coast, so a player with a coast counts even when its geography asks for no
// fleet.
bool seafaring(AiCore& core, const Game& game) { return naval(core, game) || core.coast(game); }

// Idle means the unit's order tag is exactly "idle".
bool is_idle(const entities::Unit& unit) { return unit.order.t() == "idle"; }

commands::Command train(std::uint32_t building, std::string_view unit) {
  return commands::cmd::Train{.building = building, .unit = std::string(unit), .count = std::nullopt};
}

commands::Command gather_cmd(std::uint32_t unit, std::uint32_t target) {
  return commands::cmd::Gather{.ids = {unit}, .target = target, .queue = std::nullopt};
}

commands::Command mv(const Ids& units, double x, double z) {
  return commands::cmd::Move{
      .ids = units, .x = x, .z = z, .queue = std::nullopt, .attack_move = std::nullopt, .face = std::nullopt};
}

commands::Command research_cmd(std::uint32_t building, std::string_view tech) {
  return commands::cmd::Research{.building = building, .tech = std::string(tech)};
}

// Returns the centre of a tile, with tiles numbered row by row. For width 10, index 23 is column 3
// of row 2, which gives (3.5, 2.5).
Pt tile_point(std::size_t index, std::size_t width) {
  // A zero width would divide by zero in the modulo and the division below.
  if (width == 0) throw ::data::util::Fatal("map width is 0");
  return Pt{.x = static_cast<double>(index % width) + 0.5, .z = static_cast<double>(index / width) + 0.5};
}

}  // namespace core::ai::ai
