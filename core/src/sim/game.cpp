// The world record: a bare world, queuing and notices, entity and relation
// lookups, the roster, the checks after a restore and the pruning of calls
// for help and informers.

#include "core/src/sim/game.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/events.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::game {

namespace js = ::data::util::js;
namespace terrain = ::data::map::terrain;
using ::data::util::fatal;

namespace {

// Mixed into the seed for the world's own generator.
constexpr std::uint32_t WORLD_SEED_MIX = 0x2545F491u;

// Cell sizes of the spatial hashes, in tiles.
constexpr double UNIT_CELL = 4.0;
constexpr double BUILDING_CELL = 8.0;

// A call for help stands this many ticks.
constexpr double HELP_CALL_TICKS = 600;

// Terrain codes that count as land for territory shares: walkable land and
// forest (not water, not mountains).
bool counts_as_land(std::uint8_t code) {
  return code == terrain::TILE_SAND || code == terrain::TILE_GRASS || code == terrain::TILE_SCRUB ||
         code == terrain::TILE_FOREST || code == terrain::TILE_SNOW;
}

// Whether both slots index the player list.
bool valid_pair(const Game& g, std::int32_t a, std::int32_t b) {
  return valid_slot(g, a) && valid_slot(g, b);
}

// A saved table whose length does not fit what the world needs.
void check_len(std::string_view field, std::size_t have, std::size_t want, const std::string& what) {
  if (have != want) {
    fatal(std::string(field) + " has " + std::to_string(have) + " entries where " + what + " need " +
          std::to_string(want));
  }
}

// The tiles and heights of a map against its size, without overflow: the
// sizes come from a save and may be anything.
void check_map(const terrain::GameMap& map) {
  const std::string size = std::to_string(map.w) + " × " + std::to_string(map.h) + " map";
  std::size_t cells = 0, verts = 0, w1 = 0, h1 = 0;
  if (__builtin_mul_overflow(map.w, map.h, &cells) || cells != map.tiles.size()) {
    fatal("map: " + std::to_string(map.tiles.size()) + " tile bytes for a " + size);
  }
  if (__builtin_add_overflow(map.w, 1, &w1) || __builtin_add_overflow(map.h, 1, &h1) ||
      __builtin_mul_overflow(w1, h1, &verts) || verts != map.heights.size()) {
    fatal("map: " + std::to_string(map.heights.size()) + " heights for a " + size);
  }
}

// A spatial hash must have the shape the world gives it over the map.
void check_hash(std::string_view field, const spatial::SpatialHash& hash, std::size_t w, std::size_t h,
                double cell, const std::string& what) {
  const auto [cw, ch] = spatial::SpatialHash::shape(w, h, cell);
  if (hash.cell != cell || hash.cw != cw || hash.ch != ch)
    fatal(std::string(field) + " does not fit " + what);
}

// Every id of the unit, building and node lists names a stored entity of
// that kind, and no stored entity is at or above the next id to be handed
// out (else a new entity would overwrite it).
void check_ids(const Game& g) {
  const auto& slots = g.ents.slots();
  for (std::size_t id = g.next_id; id < slots.size(); ++id) {
    if (slots[id])
      fatal("next_id " + std::to_string(g.next_id) + " is not above entity " + std::to_string(id));
  }
  const auto check = [&](const char* field, const std::vector<std::uint32_t>& ids, auto stored) {
    for (const std::uint32_t id : ids) {
      if (!stored(id))
        fatal(std::string(field) + " names " + std::to_string(id) + ", which is no entity of its kind");
    }
  };
  check("units", g.units, [&](std::uint32_t id) { return g.ents.find_unit(id) != nullptr; });
  check("buildings", g.buildings, [&](std::uint32_t id) { return g.ents.find_building(id) != nullptr; });
  check("nodes", g.nodes, [&](std::uint32_t id) { return g.ents.find_node(id) != nullptr; });
}

}  // namespace

// ---------------------------------------------------------------- construction

Game::Game() = default;
Game::~Game() = default;
Game::Game(Game&&) noexcept = default;
Game& Game::operator=(Game&&) noexcept = default;

Game Game::bare(GameSettings settings, terrain::GameMap map) {
  Game g;
  g.rng = data::util::rng::Rng(js::to_u32(settings.seed) ^ WORLD_SEED_MIX);
  const ResolvedSettings resolved = resolve(settings);
  g.victory = resolved.victory;
  g.reveal = resolved.reveal;
  g.rebellions = resolved.rebellions;
  g.settings = std::move(settings);
  g.map = std::move(map);

  const std::size_t w = g.map.w, h = g.map.h;
  g.nav = nav::NavGrid(g.map);
  g.pathfinder = nav::Pathfinder(g.nav);
  g.roads = roads::RoadMap(w, h);
  g.unit_hash = spatial::SpatialHash::create(w, h, UNIT_CELL);
  g.building_hash = spatial::SpatialHash::create(w, h, BUILDING_CELL);

  g.land_mask.assign(w * h, 0);
  double land = 0;
  for (std::size_t t = 0; t < w * h; ++t) {
    if (counts_as_land(g.map.tiles[t])) {
      g.land_mask[t] = 1;
      land += 1;
    }
  }
  g.land_tiles = land;
  g.territory = territory::TerritoryMap(w, h, g.land_mask);
  return g;
}

// ---------------------------------------------------------------- queuing and notices

void Game::issue(std::int32_t player, commands::Command command) {
  pending_commands.push_back(PendingCommand{.command = std::move(command), .player = player});
}

void Game::notice(std::int32_t player, std::string_view key, std::string_view text, double cooldown,
                  commands::NoticeLevel level) {
  player::Player* seat = find_player(*this, player);
  if (seat == nullptr || !commands::notice_due(*seat, key, cooldown, tick)) return;
  events.emplace_back(commands::ev::Notice{.player = player, .text = std::string(text), .level = level});
}

player::UnitStats Game::stats(const entities::Unit& unit) const {
  return player_at(*this, unit.owner).unit_stats(unit.typ);
}

// ---------------------------------------------------------------- accessors

const entities::Unit& Game::u(std::uint32_t id) const { return ents.unit(id); }
entities::Unit& Game::um(std::uint32_t id) { return ents.unit(id); }
const entities::Building& Game::b(std::uint32_t id) const { return ents.building(id); }
entities::Building& Game::bm(std::uint32_t id) { return ents.building(id); }
const entities::ResourceNode& Game::n(std::uint32_t id) const { return ents.node(id); }
entities::ResourceNode& Game::nm(std::uint32_t id) { return ents.node(id); }

const entities::Unit* Game::unit(std::uint32_t id) const {
  const entities::Unit* found = ents.find_unit(id);
  return found != nullptr && found->alive ? found : nullptr;
}
entities::Unit* Game::unit(std::uint32_t id) {
  entities::Unit* found = ents.find_unit(id);
  return found != nullptr && found->alive ? found : nullptr;
}

std::uint8_t Game::relation(std::int32_t a, std::int32_t b) const {
  if (a == b || !valid_pair(*this, a, b)) return 0;
  return data::util::at(relations,
                        static_cast<std::size_t>(a) * players.size() + static_cast<std::size_t>(b));
}

bool Game::has_met(std::int32_t a, std::int32_t b) const {
  if (a == b || !valid_pair(*this, a, b)) return true;
  return data::util::at(met, static_cast<std::size_t>(a) * players.size() + static_cast<std::size_t>(b)) == 1;
}

bool Game::is_ally(std::int32_t a, std::int32_t b) const {
  if (a == b) return true;
  if (!valid_pair(*this, a, b)) return false;
  return relation(a, b) == game::ALLIANCE;
}

bool Game::is_enemy(std::int32_t a, std::int32_t b) const {
  if (a == b || !valid_pair(*this, a, b)) return false;
  return relation(a, b) == game::WAR;
}

bool Game::same_team(std::int32_t a, std::int32_t b) const {
  if (a == b) return true;
  if (a < 0 || b < 0) return false;
  return player_at(*this, a).team == player_at(*this, b).team;
}

// ---------------------------------------------------------------- roster

void Game::refresh_roster() {
  if (roster.version == roster_version) return;
  const std::size_t count = players.size();
  roster.units.resize(count);
  roster.buildings.resize(count);
  for (auto& list : roster.units) list.clear();
  for (auto& list : roster.buildings) list.clear();
  for (const std::uint32_t id : units) {
    const entities::Unit& unit = u(id);
    if (unit.alive && unit.owner >= 0 && static_cast<std::size_t>(unit.owner) < count) {
      roster.units[static_cast<std::size_t>(unit.owner)].push_back(id);
    }
  }
  for (const std::uint32_t id : buildings) {
    const entities::Building& building = b(id);
    if (building.alive && building.owner >= 0 && static_cast<std::size_t>(building.owner) < count) {
      roster.buildings[static_cast<std::size_t>(building.owner)].push_back(id);
    }
  }
  roster.version = roster_version;
}

// ---------------------------------------------------------------- after a restore

void Game::after_restore() {
  boosters.fresh = false;
  const ResolvedSettings resolved = resolve(settings);
  victory = resolved.victory;
  reveal = resolved.reveal;
  rebellions = resolved.rebellions;

  // A save edited by hand (or cut short) could hold tables that do not fit
  // the players or the map; every later lookup indexes them directly, so
  // they are checked here once, the map's own sizes first: the search nodes
  // below are allocated by its size.
  check_map(map);
  const std::size_t count = players.size();
  const std::string slots = std::to_string(count) + " players";
  check_len("relations", relations.size(), count * count, slots);
  check_len("met", met.size(), count * count, slots);
  check_len("relation_since", relation_since.size(), count * count, slots);
  check_len("met_version", met_version.size(), count, slots);

  const std::size_t w = map.w, h = map.h;
  const std::string tiles = "a map of " + std::to_string(w) + " x " + std::to_string(h);
  check_len("land_mask", land_mask.size(), w * h, tiles);
  if (forest_wood) check_len("forest_wood", forest_wood->size(), w * h, tiles);
  if (nav.w != w || nav.h != h) fatal("nav does not fit " + tiles);
  check_len("nav", nav.terrain.size(), w * h, tiles);
  if (territory.w != w || territory.h != h) fatal("territory does not fit " + tiles);
  check_len("territory", territory.owner.size(), w * h, tiles);
  if (roads.w != w || roads.h != h) fatal("roads do not fit " + tiles);
  check_len("roads", roads.owner.size(), w * h, tiles);
  check_hash("unit_hash", unit_hash, w, h, UNIT_CELL, tiles);
  check_hash("building_hash", building_hash, w, h, BUILDING_CELL, tiles);
  for (const auto& [team, grid] : vision) {
    if (grid.w != w || grid.h != h) fatal("vision " + std::to_string(team) + " does not fit " + tiles);
    check_len("vision " + std::to_string(team), grid.data.size(), w * h, tiles);
  }
  // Reserve slots get their grid when they come to life.
  for (const player::Player& p : players) {
    if (p.alive && !vision.contains(p.team)) fatal("vision has no grid for team " + std::to_string(p.team));
  }
  check_ids(*this);
  check_entities(*this);
  // A strike that names no missile type or no player would stop the match
  // when it lands or is shot down.
  missiles::check_strikes(*this);
  // Every rising rule indexes the players by a row's slot, parent and origin.
  rebellion::check_movements(*this);

  if (pathfinder.nodes.size() != nav.w * nav.h) pathfinder.reset_nodes(nav.w * nav.h);
  unit_hash.build();
  building_hash.build();
}

// ---------------------------------------------------------------- pruning

void Game::expire_help_calls() {
  std::erase_if(help_calls, [&](const HelpCall& call) { return !(tick - call.tick < HELP_CALL_TICKS); });
}

void Game::prune_informers() {
  const std::size_t count = players.size();
  std::erase_if(informers, [&](const Informer& informer) {
    std::int32_t host_owner = 0;
    if (const entities::Unit* host = ents.find_unit(informer.host); host != nullptr && host->alive) {
      host_owner = host->owner;
    } else if (const entities::Building* site = ents.find_building(informer.host);
               site != nullptr && site->alive) {
      host_owner = site->owner;
    } else {
      return true;
    }
    const player::Player* by = find_player(*this, informer.by);
    if (by == nullptr || !by->alive) return true;
    if (host_owner == informer.by) return true;
    if (valid_slot(*this, host_owner) &&
        data::util::at(relations, static_cast<std::size_t>(informer.by) * count +
                                      static_cast<std::size_t>(host_owner)) == 2) {
      return true;
    }
    return false;
  });
}

// ---------------------------------------------------------------- goals

nav::Goal goal_rect(double x0, double z0, double x1, double z1) {
  return nav::Goal{.x0 = x0,
                   .z0 = z0,
                   .x1 = x1,
                   .z1 = z1,
                   .px = (x0 + x1 + 1) * 0.5,
                   .pz = (z0 + z1 + 1) * 0.5,
                   .point = false};
}

nav::Goal point_goal(double x, double z) {
  nav::Goal goal = goal_rect(std::floor(x), std::floor(z), std::floor(x), std::floor(z));
  goal.px = x;
  goal.pz = z;
  goal.point = true;
  return goal;
}

}  // namespace core::sim::game

namespace core::sim::player {

bool has_living_ally(const game::Game& game, std::int32_t slot) {
  return has_living_ally(game.players, game.relations, slot);
}

}  // namespace core::sim::player
