// The unit behaviour at the size of a crowded match: 8 players x 300 units
// in clusters around their starts on generated large (288 x 288) and
// gigantic (1528 x 1528) maps, every unit walking a solved path toward a
// point 40 tiles away and back. One benchmark times one update_unit pass
// over all 2,400 units, the other one separate pass; the path searches, the
// hash rebuild and fresh orders for units that arrived run with the timer
// paused. Reported: time per unit and allocations per pass (none expected
// in steady state; path results are made outside the timed part).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
#include "core/src/sim/tactics.hpp"
#include "data/src/util/js.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace game = core::sim::game;
namespace behavior = core::sim::behavior;
namespace ents = core::sim::entities;
namespace terrain = data::map::terrain;
namespace js = data::util::js;

constexpr int SEATS = 8;
constexpr int UNITS = 300;
// Ticks walked before measuring, so that every unit has its path.
constexpr int WARM_TICKS = 30;

// A walking destination 40 tiles from the unit's start, on the side away
// from the map's middle, turned by the unit's number so that clusters fan
// out; the way back on odd legs.
struct Leg {
  double hx = 0, hz = 0;  // home
  double ax = 0, az = 0;  // away
  bool out = true;
};

struct Match {
  game::Game g;
  std::vector<Leg> legs;  // by position in g.units
};

void rehash(game::Game& g) {
  g.unit_hash.clear();
  for (const std::uint32_t id : g.units) {
    const ents::Unit& u = g.u(id);
    if (u.alive && u.inside == 0) g.unit_hash.insert(id, u.x, u.z);
  }
}

// Sends every unit that stopped on its next leg.
void keep_walking(Match& m) {
  for (std::size_t i = 0; i < m.g.units.size(); ++i) {
    const std::uint32_t id = m.g.units[i];
    if (m.g.u(id).order.t() != "idle") continue;
    Leg& leg = m.legs[i];
    leg.out = !leg.out;
    const double x = leg.out ? leg.ax : leg.hx, z = leg.out ? leg.az : leg.hz;
    behavior::set_order(m.g, id, ents::Order(ents::order_kind::Move{.x = x, .z = z}), false);
  }
}

// Everything of a tick but the timed pass: paths, the hash, the clock.
void between_passes(Match& m) {
  m.g.process_paths();
  while (m.g.path_queue.size() > 400) m.g.process_paths();
  keep_walking(m);
  rehash(m.g);
  m.g.tick += 1;
}

void update_pass(Match& m) {
  for (std::size_t i = 0; i < m.g.units.size(); ++i) behavior::update_unit(m.g, m.g.units[i]);
}

Match make_match(terrain::MapSize size) {
  game::GameSettings s;
  s.seed = 3;
  s.map_size = size;
  for (int i = 0; i < SEATS; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = i;
    s.players.push_back(seat);
  }
  Match m{game::Game(s), {}};
  game::Game& g = m.g;
  const double mid_x = static_cast<double>(g.map.w) / 2, mid_z = static_cast<double>(g.map.h) / 2;
  // The units each match starts with walk too.
  m.legs.resize(g.units.size());
  for (std::size_t i = 0; i < g.units.size(); ++i) {
    const ents::Unit& u = g.u(g.units[i]);
    m.legs[i] = {u.x, u.z, u.x + 10, u.z, true};
  }
  for (int p = 0; p < SEATS; ++p) {
    const auto start = g.map.starts.at(static_cast<std::size_t>(p));
    const double away = js::atan2(start.x - mid_x, start.z - mid_z);
    for (int k = 0; k < UNITS; ++k) {
      const double a = k * 0.61, r = 3 + (k % 10);
      const double x = start.x + r * js::cos(a), z = start.z + r * js::sin(a);
      const std::uint32_t id = g.spawn_unit(p, k % 4 == 0 ? "citizen" : "hoplite", x, z);
      const double turn = away + (k % 7 - 3) * 0.2;
      const ents::Unit& u = g.u(id);
      m.legs.push_back({u.x, u.z, u.x + 40 * js::sin(turn), u.z + 40 * js::cos(turn), false});
    }
  }
  for (int t = 0; t < WARM_TICKS; ++t) {
    between_passes(m);
    update_pass(m);
    behavior::separate(g);
  }
  return m;
}

template <class Timed>
void run(benchmark::State& state, terrain::MapSize size, Timed&& timed) {
  tbb::task_arena one(1);
  one.execute([&] {
    Match m = make_match(size);
    std::uint64_t allocs = 0, passes = 0;
    for (auto _ : state) {
      state.PauseTiming();
      between_passes(m);
      if (!timed.is_update) update_pass(m);
      const std::uint64_t before = bench::allocations();
      state.ResumeTiming();
      timed(m);
      allocs += bench::allocations() - before;
      ++passes;
    }
    const double units = static_cast<double>(m.g.units.size());
    double walking = 0;
    for (const std::uint32_t id : m.g.units) walking += m.g.u(id).moving ? 1 : 0;
    state.counters["walking"] = walking;
    state.counters["units"] = units;
    state.counters["map_w"] = static_cast<double>(m.g.map.w);
    state.counters["per_unit"] = benchmark::Counter(
        units * static_cast<double>(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_pass"] =
        static_cast<double>(allocs) / static_cast<double>(passes ? passes : 1);
  });
}

struct Update {
  bool is_update = true;
  void operator()(Match& m) const { update_pass(m); }
};
struct Separate {
  bool is_update = false;
  void operator()(Match& m) const { behavior::separate(m.g); }
};

void BM_UpdateUnitsLarge(benchmark::State& s) { run(s, terrain::MapSize::large, Update{}); }
void BM_UpdateUnitsGigantic(benchmark::State& s) { run(s, terrain::MapSize::gigantic, Update{}); }
void BM_SeparateLarge(benchmark::State& s) { run(s, terrain::MapSize::large, Separate{}); }
void BM_SeparateGigantic(benchmark::State& s) { run(s, terrain::MapSize::gigantic, Separate{}); }

BENCHMARK(BM_UpdateUnitsLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateUnitsGigantic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeparateLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeparateGigantic)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---------------------------------------------------------------- battle and gathering
//
// The fighting and working orders on the large map. A battle: two nations
// at war, 300 soldiers each (hoplites, one in three an archer) in two blocks
// 8 tiles apart, engaging on their own and fighting on; hit points are
// topped up and the queued projectile hits dropped between passes, so the
// battle never ends and its hits never pile up; both blocks attack-move
// onto the other. Gathering: 4 nations with
// 300 citizens each working 10 farms around their capitals. Reported: time
// per unit update and allocations per pass, with fog, paths and the unit
// hash refreshed untimed between passes as a tick would. The same battle
// with line tactics on: arquebusiers (two in three) and pikemen form battle
// lines, fire company volleys and advance in ranks; the line upkeep runs
// untimed with the refresh. Reported also: the soldiers standing in a line.

namespace {

constexpr int FIGHTERS = 300;
constexpr int WORKERS = 300;
constexpr int FARMS = 10;

game::GameSettings seats(int n) {
  game::GameSettings s;
  s.seed = 5;
  s.map_size = terrain::MapSize::large;
  for (int i = 0; i < n; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = i;
    s.players.push_back(seat);
  }
  return s;
}

// Fog, paths, hashes and the clock, as a tick refreshes them.
void refresh(game::Game& g) {
  g.events.clear();
  g.hits.clear();
  g.process_paths();
  while (g.path_queue.size() > 400) g.process_paths();
  rehash(g);
  if (g.tactics_on()) core::sim::tactics::tick(g);
  g.update_vision();
  g.tick += 1;
}

game::Game make_battle_of(bool lines) {
  game::GameSettings s = seats(2);
  if (lines) s.tactics = true;
  game::Game g(s);
  g.set_relation(0, 1, 1);
  const auto start = g.map.starts.at(0);
  const double mid_x = static_cast<double>(g.map.w) / 2, mid_z = static_cast<double>(g.map.h) / 2;
  const double dir = js::atan2(mid_x - start.x, mid_z - start.z);
  const double fx = js::sin(dir), fz = js::cos(dir);
  for (int side = 0; side < 2; ++side) {
    const double cx = start.x + fx * (10 + 8 * side), cz = start.z + fz * (10 + 8 * side);
    for (int k = 0; k < FIGHTERS; ++k) {
      // 20 abreast, 15 deep, facing the other block.
      const double across = (k % 20 - 9.5) * 0.8, deep = (k / 20) * 0.8 * (side == 0 ? -1 : 1);
      const char* type =
          lines ? (k % 3 == 0 ? "pikeman" : "arquebusier") : (k % 3 == 0 ? "bowman" : "hoplite");
      const std::uint32_t id =
          g.spawn_unit(side, type, cx - fz * across + fx * deep, cz + fx * across + fz * deep);
      // Each block marches on the other's position, engaging on the way.
      const double ox = start.x + fx * (18 - 8 * side), oz = start.z + fz * (18 - 8 * side);
      behavior::set_order(g, id, ents::Order(ents::order_kind::Move{.x = ox, .z = oz, .attack_move = true}),
                          false);
    }
  }
  return g;
}

game::Game make_battle() { return make_battle_of(false); }
game::Game make_line_battle() { return make_battle_of(true); }

game::Game make_gathering() {
  game::Game g(seats(4));
  for (int p = 0; p < 4; ++p) {
    const auto start = g.map.starts.at(static_cast<std::size_t>(p));
    std::vector<std::uint32_t> farms;
    for (int ring = 6; farms.size() < FARMS && ring < 40; ring += 4) {
      for (int a = 0; a < 12 && farms.size() < FARMS; ++a) {
        const double tx = std::floor(start.x + ring * js::cos(a * 0.5236)) - 1;
        const double tz = std::floor(start.z + ring * js::sin(a * 0.5236)) - 1;
        bool open = true;
        for (double z = tz; z < tz + 3 && open; ++z) {
          for (double x = tx; x < tx + 3 && open; ++x)
            open = g.nav.passable_at(data::data::types::Domain::land, x, z);
        }
        if (!open) continue;
        const std::uint32_t farm = g.create_building(p, "farm", true, tx, tz);
        g.bm(farm).slots = WORKERS / FARMS;
        farms.push_back(farm);
      }
    }
    for (int k = 0; k < WORKERS; ++k) {
      const std::uint32_t farm = farms.at(static_cast<std::size_t>(k) % farms.size());
      const ents::Building& b = g.b(farm);
      const std::uint32_t id = g.spawn_unit(p, "citizen", b.x + (k % 5) - 2, b.z + 2.5);
      behavior::set_order(g, id, ents::Order(ents::order_kind::Gather{.target = farm}), false);
    }
  }
  return g;
}

template <class Make>
void run_orders(benchmark::State& state, Make&& make, bool topped_up) {
  tbb::task_arena one(1);
  one.execute([&] {
    game::Game g = make();
    auto pass = [&g] {
      for (std::size_t i = 0; i < g.units.size(); ++i) behavior::update_unit(g, g.units[i]);
    };
    auto top_up = [&g, topped_up] {
      if (!topped_up) return;
      for (const std::uint32_t id : g.units) g.um(id).hp = 1e9;
    };
    for (int t = 0; t < WARM_TICKS * 4; ++t) {
      refresh(g);
      top_up();
      pass();
    }
    std::uint64_t allocs = 0, passes = 0;
    for (auto _ : state) {
      state.PauseTiming();
      refresh(g);
      top_up();
      const std::uint64_t before = bench::allocations();
      state.ResumeTiming();
      pass();
      allocs += bench::allocations() - before;
      ++passes;
    }
    std::size_t fighting = 0, working = 0, in_line = 0;
    for (const std::uint32_t id : g.units) {
      const ents::Unit& u = g.u(id);
      fighting += u.order.t() == "attack";
      working += u.at_work;
      in_line += g.tactics_on() && u.alive && core::sim::tactics::rank_of(g, id).has_value();
    }
    const double units = static_cast<double>(g.units.size());
    state.counters["units"] = units;
    state.counters["map_w"] = static_cast<double>(g.map.w);
    state.counters["fighting"] = static_cast<double>(fighting);
    state.counters["at_work"] = static_cast<double>(working);
    state.counters["in_line"] = static_cast<double>(in_line);
    state.counters["per_unit"] = benchmark::Counter(
        units * static_cast<double>(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_pass"] =
        static_cast<double>(allocs) / static_cast<double>(passes ? passes : 1);
  });
}

void BM_BattleLarge(benchmark::State& s) { run_orders(s, make_battle, true); }
void BM_BattleLinesLarge(benchmark::State& s) { run_orders(s, make_line_battle, true); }
void BM_GatheringLarge(benchmark::State& s) { run_orders(s, make_gathering, false); }

BENCHMARK(BM_BattleLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattleLinesLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GatheringLarge)->Unit(benchmark::kMicrosecond);

}  // namespace
