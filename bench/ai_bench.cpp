// What the computer players' planning costs.
//
// Expedition targets: one `expedition_targets` call (the land-mass table,
// the unexplored estimates and the water search to every candidate) on a
// generated archipelago map, large (288 x 288) and huge (640 x 640), fixed
// seed, for a player that has seen nothing, from the water by its start
// where its dock would stand, its home island left out. Reports the calls
// per second, the targets found and the heap allocations per call (this
// file's operator new counts them).
//
// Think step: µs per `AiPlayer::tick` of the computer player of slot 0 on an
// economy tick, a military tick and an idle tick, in a large continental
// match of 8 computer seats with 200 units each (fixed seed). A turn tick
// refreshes the roster index first; every step marks the roster stale, as a
// unit that came or went in play would, so that each refresh has work. The turns themselves are counted
// as the planners land.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/expedition.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace game = core::sim::game;
namespace ex = core::ai::expedition;
namespace t = data::map::terrain;
using core::sim::nav::Domain;

constexpr std::uint32_t SEED = 20240611;

struct Archipelago {
  game::Game g;
  std::int64_t start = -1;
  data::util::OrderedSet<std::int32_t> home;
};

Archipelago& archipelago(t::MapSize size) {
  static std::map<t::MapSize, Archipelago> made;
  auto it = made.find(size);
  if (it != made.end()) return it->second;
  data::map::mapgen::MapGenOptions o;
  o.map_type = t::MapType::archipelago;
  o.size = size;
  o.players = 4;
  o.seed = SEED;
  o.rares = ::data::data::nations::rare_resource_ids();
  Archipelago a{.g = game::Game::bare({}, data::map::mapgen::generate_map(o)), .start = -1, .home = {}};
  core::sim::player::Player p;
  a.g.players.push_back(p);
  a.g.vision.emplace(0, core::sim::vision::VisionGrid(a.g.map.w, a.g.map.h, false));
  const t::Start s = a.g.map.starts.at(0);
  a.start = a.g.nav.nearest_passable(Domain::sea, 0, 40, s.x, s.z);
  a.home.insert(static_cast<std::int32_t>(a.g.mass_near(s.x, s.z, 4)));
  return made.emplace(size, std::move(a)).first->second;
}

t::MapSize size_arg(const benchmark::State& state) { return static_cast<t::MapSize>(state.range(0)); }

void BM_ExpeditionTargets(benchmark::State& state) {
  Archipelago& a = archipelago(size_arg(state));
  if (a.start < 0) {
    state.SkipWithError("no water by the first start");
    return;
  }
  (void)ex::expedition_targets(a.g, 0, a.start, a.home);  // warm: the thread's buffers
  double found = 0;
  const std::uint64_t allocs = bench::allocations();
  for (auto _ : state) {
    const auto targets = ex::expedition_targets(a.g, 0, a.start, a.home);
    found += static_cast<double>(targets.size());
    benchmark::DoNotOptimize(targets);
  }
  const std::uint64_t allocated = bench::allocations() - allocs;
  const auto n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.counters["targets"] = found / n;
  state.counters["masses"] = static_cast<double>(ex::land_masses(a.g).size());
  state.counters["allocs/call"] = static_cast<double>(allocated) / n;
  state.SetLabel(std::string(t::as_str(size_arg(state))) + " " + std::to_string(a.g.nav.w) + "x" +
                 std::to_string(a.g.nav.h));
}

constexpr auto LARGE = static_cast<std::int64_t>(t::MapSize::large);
constexpr auto HUGE_ = static_cast<std::int64_t>(t::MapSize::huge);

BENCHMARK(BM_ExpeditionTargets)->ArgName("size")->Arg(LARGE)->Arg(HUGE_)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the think step

game::Game& crowded_match() {
  static game::Game g = [] {
    game::GameSettings s;
    s.seed = SEED;
    s.map_type = t::MapType::continental;
    s.map_size = t::MapSize::large;
    for (int i = 0; i < 8; ++i) {
      core::sim::player::PlayerSetup seat;
      seat.name = "AI " + std::to_string(i);
      seat.team = i;
      seat.ai = core::sim::player::AiLevel::moderate;
      s.players.push_back(std::move(seat));
    }
    game::Game made(std::move(s));
    for (std::int32_t p = 0; p < 8; ++p) {
      const t::Start st = made.map.starts.at(static_cast<std::size_t>(p));
      std::size_t owned = 0;
      for (const auto id : made.units) owned += made.u(id).owner == p ? 1 : 0;
      for (std::size_t i = owned; i < 200; ++i) {
        made.spawn_unit(p, "citizen", st.x + 0.5 + static_cast<double>(i % 10),
                        st.z + 0.5 + static_cast<double>(i / 10 % 10));
      }
    }
    return made;
  }();
  return g;
}

// range(0): 0 economy (tick 0 for slot 0), 5 military, 3 idle.
void BM_AiThink(benchmark::State& state) {
  game::Game& g = crowded_match();
  core::ai::ai::AiPlayer ai = core::ai::ai::AiPlayer::create(g, 0, core::sim::player::AiLevel::moderate);
  g.tick = static_cast<double>(state.range(0));
  for (auto _ : state) {
    // A unit came or went since the last turn, as in play.
    g.roster_version += 1;
    ai.tick(g);
    benchmark::DoNotOptimize(g.roster);
  }
  state.counters["units"] = static_cast<double>(g.units.size());
  state.SetLabel(state.range(0) == 0 ? "economy" : state.range(0) == 5 ? "military" : "idle");
}

BENCHMARK(BM_AiThink)->ArgName("tick")->Arg(0)->Arg(5)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
