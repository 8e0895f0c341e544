// What the computer players' planning costs.
//
// Expedition targets: one `expedition_targets` call (the land-mass table,
// the unexplored estimates and the water search to every candidate) on a
// generated archipelago map, large (288 x 288) and huge (640 x 640), fixed
// seed, for a player that has seen nothing, from the water by its start
// where its dock would stand, its home island left out. Reports the calls
// per second, the targets found and the heap allocations per call (this
// file's operator new counts them).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "core/src/ai/expedition.hpp"
#include "core/src/sim/game.hpp"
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

}  // namespace
