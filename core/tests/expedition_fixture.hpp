#pragma once
// What the expedition planner's tests share: charts of water with land
// painted on, a computer player's host over a fixture world, and three
// islands (home on the left with a capital and a dock, two others across a
// strait on the right).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/ai/expedition.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/game_fixture.hpp"

namespace expedition_fixture {

namespace ex = core::ai::expedition;
namespace game = core::sim::game;
using Command = core::sim::commands::Command;

// `w` x `h` tiles of shallow water.
struct Chart {
  std::vector<std::string> rows;
  Chart(std::size_t w, std::size_t h) : rows(h, std::string(w, '~')) {}
  // Paints the tiles of the inclusive rectangle.
  Chart& paint(std::size_t x0, std::size_t z0, std::size_t x1, std::size_t z1, char c = '.') {
    for (std::size_t z = z0; z <= z1; ++z) {
      for (std::size_t x = x0; x <= x1; ++x) rows.at(z).at(x) = c;
    }
    return *this;
  }
  std::vector<std::string_view> views() const { return {rows.begin(), rows.end()}; }
};

// The computer player's side of the planner, answered from the world: its
// units and buildings in list order, its capital (flagged, else the first
// city), a dock site and payment the test sets, and the commands it was
// asked to queue.
struct Host : ex::ExpeditionHost {
  std::int32_t slot = 0;
  std::vector<Command> sent{};
  std::optional<ex::Spot> site{};
  bool pays = true;
  bool tour = false;

  explicit Host(std::int32_t s = 0) : slot(s) {}

  void issue(Command command) override { sent.push_back(std::move(command)); }
  ::data::util::LentList<std::uint32_t> units(const game::Game& g) override {
    ::data::util::LentList<std::uint32_t> out;
    for (const std::uint32_t id : g.units) {
      const auto& u = g.u(id);
      if (u.owner == slot && u.alive) out.push_back(id);
    }
    return out;
  }
  ::data::util::LentList<std::uint32_t> buildings(const game::Game& g, std::string_view type) override {
    ::data::util::LentList<std::uint32_t> out;
    for (const std::uint32_t id : g.buildings) {
      const auto& b = g.b(id);
      if (b.owner == slot && b.alive && b.typ.view() == type) out.push_back(id);
    }
    return out;
  }
  std::optional<std::uint32_t> capital(const game::Game& g) override {
    const ::data::util::LentList<std::uint32_t> cities = buildings(g, "city");
    for (const std::uint32_t id : cities) {
      if (g.b(id).capital) return id;
    }
    if (cities.empty()) return std::nullopt;
    return cities.front();
  }
  std::optional<ex::Spot> dock_site(const game::Game&) override { return site; }
  bool afford(const game::Game&, const ::data::data::types::Cost&) override { return pays; }
  bool touring(const game::Game&) override { return tour; }

  // The commands of kind K sent so far.
  template <class K>
  std::vector<K> sent_of() const {
    std::vector<K> out;
    for (const Command& c : sent) {
      if (const auto* k = std::get_if<K>(&c)) out.push_back(*k);
    }
    return out;
  }
};

// 48 x 37: home island A (x 0-13, 60 samples, mass 1), a strait (x 14-27),
// island B (x 28-47, z 0-17, 42 samples, mass 2) and island C (x 28-47,
// z 19-36, 42 samples, mass 3, with a lake at x 41-42, z 29-30) across it. Player 0 has its capital at
// (4, 16) and a built dock at (11, 8) on A's shore; nobody has seen
// anything.
inline Chart isles_chart() {
  Chart c(48, 37);
  c.paint(0, 0, 13, 36).paint(28, 0, 47, 17).paint(28, 19, 47, 36);
  c.paint(41, 29, 42, 30, '~');  // a lake in C, between its sample tiles
  return c;
}

inline constexpr std::int32_t MASS_A = 1;
inline constexpr std::int32_t MASS_B = 2;
inline constexpr std::int32_t MASS_C = 3;

struct Isles {
  game_fixture::World w;
  game::Game& g = w.g;
  Host host{0};
  std::uint32_t city = 0;
  std::uint32_t dock = 0;

  explicit Isles(game::GameSettings settings = {}) : w(isles_chart().views(), 2, std::move(settings)) {
    w.add_fog_grids();
    city = w.add_building(0, "city", 4, 16);
    g.bm(city).capital = true;
    dock = w.add_building(0, "dock", 11, 8);
    g.nav.refresh_components();
  }

  core::sim::player::Player& me() { return g.players[0]; }

  // Marks the first `keep_unseen` sample tiles of the mass unseen and the
  // rest seen by player 0's team.
  void leave_unseen(std::int32_t mass, std::size_t keep_unseen) {
    const ex::MassTable table = ex::land_masses(g);
    const auto& tiles = table.at(mass).tiles;
    auto& seen = g.player_vision(0).data;
    for (std::size_t i = 0; i < tiles.size(); ++i) seen.at(tiles[i]) = i < keep_unseen ? 0 : 1;
  }
};

// Tile index of (x, z) on a map `w` wide.
inline std::size_t tile(std::size_t x, std::size_t z, std::size_t w) { return z * w + x; }

}  // namespace expedition_fixture
