#pragma once
// A world over a drawn map (see grid_fixture.hpp) with plain players, and
// entities put straight into the store, for tests of the world's
// operations. Buildings and nodes drawn on the map mark the navigation grid
// only; those added here are entities too.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/grid_fixture.hpp"

namespace game_fixture {

namespace game = core::sim::game;
namespace ents = core::sim::entities;

struct World {
  game::Game g;

  // `players` players of teams 0, 1, ..., at peace and not met.
  explicit World(const std::vector<std::string_view>& rows, std::size_t players = 4,
                 game::GameSettings settings = {}) {
    const auto drawn = grid_fixture::ascii_map(rows);
    g = game::Game::bare(std::move(settings), drawn.map);
    g.nav = grid_fixture::nav_grid(drawn);
    for (std::size_t i = 0; i < players; ++i) {
      core::sim::player::Player p;
      p.index = static_cast<std::int32_t>(i);
      p.team = static_cast<std::int32_t>(i);
      g.players.push_back(p);
    }
    g.relations.assign(players * players, 0);
    g.met.assign(players * players, 0);
    g.relation_since.assign(players * players, 0);
    g.met_version.assign(players, 0);
  }

  // A fog grid for every team that has none, all unseen: what the world's
  // construction gives a match, for tests that step the world or read sight.
  void add_fog_grids() {
    for (const auto& p : g.players) {
      if (!g.vision.contains(p.team)) {
        g.vision.emplace(p.team, core::sim::vision::VisionGrid(g.map.w, g.map.h, false));
      }
    }
  }

  std::uint32_t add_unit(std::int32_t owner, std::string_view type = "hoplite", double x = 0.5,
                         double z = 0.5) {
    const std::uint32_t id = g.next_id++;
    g.ents.set(id, std::make_unique<ents::Unit>(ents::new_unit(
                       {.id = id, .owner = owner, .def = &core::defs::unit_def(type), .x = x, .z = z})));
    g.units.push_back(id);
    ++g.roster_version;
    return id;
  }

  // A finished building with its footprint marked on the grid.
  std::uint32_t add_building(std::int32_t owner, std::string_view type = "barracks", double tx = 0,
                             double tz = 0) {
    const std::uint32_t id = g.next_id++;
    const auto* def = core::defs::building_def_opt(type);
    g.ents.set(id,
               std::make_unique<ents::Building>(ents::new_building(
                   {.id = id, .owner = owner, .def = def, .built = true, .tx = tx, .tz = tz, .max_hp = 100},
                   g.map)));
    g.buildings.push_back(id);
    ++g.roster_version;
    g.nav.set_building(id, static_cast<std::int32_t>(tx), static_cast<std::int32_t>(tz),
                       static_cast<std::int32_t>(def->size), def->walkable.value_or(false), true);
    return id;
  }

  std::uint32_t add_node(double tx = 0, double tz = 0, double size = 1) {
    const std::uint32_t id = g.next_id++;
    g.ents.set(id, std::make_unique<ents::ResourceNode>(ents::ResourceNode{
                       .id = id, .tx = tx, .tz = tz, .size = size, .x = tx + size / 2, .z = tz + size / 2}));
    g.nodes.push_back(id);
    return id;
  }

  void set_relation(std::int32_t a, std::int32_t b, std::uint8_t r) {
    const std::size_t n = g.players.size();
    g.relations[static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b)] = r;
    g.relations[static_cast<std::size_t>(b) * n + static_cast<std::size_t>(a)] = r;
  }
};

// The commands of kind C waiting in the world's queue, in their order. The
// world is a parameter so that only tests that ask for commands read the
// commands header, which defines the queue's entries.
template <class C, class World = game::Game>
std::vector<C> sent(const World& g) {
  std::vector<C> out;
  for (const auto& p : g.pending_commands) {
    if (const auto* c = std::get_if<C>(&p.command)) out.push_back(*c);
  }
  return out;
}

// The goal of reaching the rectangle of tiles.
// A bag of resources from (resource, amount) pairs; the others stay unset.
inline data::data::types::Cost bag(std::vector<std::pair<data::data::types::Res, double>> amounts) {
  data::data::types::Cost c{};
  for (const auto& [r, v] : amounts) c.set(r, v);
  return c;
}

inline core::sim::nav::Goal rect(double x0, double z0, double x1, double z1) {
  return game::goal_rect(x0, z0, x1, z1);
}

// Gives every tile of the rectangle to `player` (-1: nobody).
inline void own_land(game::Game& g, std::int32_t player, std::size_t x0, std::size_t z0, std::size_t x1,
                     std::size_t z1) {
  for (std::size_t z = z0; z <= z1; ++z) {
    for (std::size_t x = x0; x <= x1; ++x)
      g.territory.owner.at(z * g.map.w + x) = static_cast<std::uint8_t>(player + 1);
  }
}

}  // namespace game_fixture
