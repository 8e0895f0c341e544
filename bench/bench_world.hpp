#pragma once
// The world the tick and snapshot benchmarks measure: seats spread over a
// map of the given size, each with `units` units around its start, a third
// of them citizens sent to gather and the rest soldiers attack-moving on the
// next seat's start, stepped until paths and fog have settled.
#include <string>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/util/js.hpp"

namespace bench_world {

namespace game = core::sim::game;
namespace cmd = core::sim::commands::cmd;
namespace terrain = data::map::terrain;

// Warm-up ticks before measuring, so that paths and fog have settled.
inline constexpr int WARM_TICKS = 50;

inline game::Game make_match(terrain::MapSize size, int seats, int units, game::GameSettings s = {},
                             int warm = WARM_TICKS) {
  s.seed = 1;
  s.map_size = size;
  for (int i = 0; i < seats; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = i;
    s.players.push_back(seat);
  }
  game::Game g(s);
  for (int p = 0; p < seats; ++p) {
    const auto start = g.map.starts.at(static_cast<std::size_t>(p));
    cmd::Ids gatherers, army;
    for (int k = 0; k < units; ++k) {
      const double a = k * 0.61, r = 5 + (k % 12);
      const double x = start.x + r * data::util::js::cos(a), z = start.z + r * data::util::js::sin(a);
      const std::uint32_t id = g.spawn_unit(p, k % 3 == 0 ? "citizen" : "hoplite", x, z);
      (k % 3 == 0 ? gatherers : army).push_back(id);
    }
    const std::uint32_t node = g.nodes.empty() ? 0 : g.nodes[static_cast<std::size_t>(p) % g.nodes.size()];
    cmd::Gather gather;
    gather.ids = gatherers;
    gather.target = node;
    g.issue(p, gather);
    const auto enemy = g.map.starts.at(static_cast<std::size_t>((p + 1) % seats));
    cmd::Move move;
    move.ids = army;
    move.x = enemy.x;
    move.z = enemy.z;
    move.attack_move = true;
    g.issue(p, move);
  }
  for (int t = 0; t < warm; ++t) g.step();
  return g;
}

}  // namespace bench_world
