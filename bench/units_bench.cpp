// The unit behaviour at the size of a crowded match: 8 players x 300 units
// in clusters around their starts on generated large (288 x 288) and
// gigantic (1528 x 1528) maps, every unit walking a solved path toward a
// point 40 tiles away and back. One benchmark times one update_unit pass
// over all 2,400 units, the other one separate pass; the path searches, the
// hash rebuild and fresh orders for units that arrived run with the timer
// paused. Reported: time per unit and allocations per pass (none expected
// in steady state; path results are made outside the timed part).
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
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
