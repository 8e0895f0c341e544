#pragma once
// A computer player of slot 0 with one city on a small drawn map, for tests
// of its planner steps: the step is called straight away and the commands it
// left in the game's pending list are read back by kind.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/ai_turn_fixture.hpp"
#include "core/tests/game_fixture.hpp"

namespace ai_town_fixture {

namespace ai = core::ai::ai;
namespace game = core::sim::game;
namespace ents = core::sim::entities;

// Land in columns 0..39 and sea in 40..63 of a 64 x 64 map; slot 0 owns
// tiles 8..56 (its coast water too); the other slots are at peace with it.
inline std::vector<std::string> coast_rows() {
  std::vector<std::string> rows(64, std::string(64, '~'));
  for (auto& row : rows) row.replace(0, 40, std::string(40, '.'));
  return rows;
}

struct Town {
  std::vector<std::string> rows;
  game_fixture::World w;
  game::Game& g = w.g;
  ai::AiPlayer me;
  std::uint32_t city = 0;

  explicit Town(std::size_t players = 2, std::vector<std::string> drawn = coast_rows())
      : rows(std::move(drawn)), w(std::vector<std::string_view>(rows.begin(), rows.end()), players) {
    w.add_fog_grids();
    g.settings.seed = 11;
    city = w.add_building(0, "city", 20, 30);
    g.bm(city).capital = true;
    game_fixture::own_land(g, 0, 8, 8, 56, 56);
    for (double& r : g.players[0].res) r = 1000;
    g.nav.refresh_components();
    me = ai::AiPlayer::create(g, 0, core::sim::player::AiLevel::moderate);
    ai_turn_fixture::ready(me.core, g);
  }
  ai::AiCore& core() { return ai_turn_fixture::ready(me.core, g); }

  std::uint32_t unit(std::string_view type, double x, double z, std::int32_t owner = 0) {
    return w.add_unit(owner, type, x, z);
  }
  std::uint32_t building(std::string_view type, double tx, double tz, std::int32_t owner = 0) {
    return w.add_building(owner, type, tx, tz);
  }
  std::uint32_t node(data::map::terrain::NodeKind kind, double x, double z) {
    const std::uint32_t id = w.add_node(x - 0.5, z - 0.5, 1);
    g.nm(id).node_kind = kind;
    return id;
  }
  void gathering(std::uint32_t unit, std::uint32_t at) {
    g.um(unit).order = ents::Order(ents::order_kind::Gather{.target = at});
  }
  template <class C>
  std::vector<C> sent() const {
    return game_fixture::sent<C>(g);
  }
  std::size_t queued() const { return g.pending_commands.size(); }
  void forget() { g.pending_commands.clear(); }
};

}  // namespace ai_town_fixture
