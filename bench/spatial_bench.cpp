// The spatial hash at the counts of a full match, on a large (288 x 288) and
// a gigantic (1528 x 1528) map: 2,400 units (8 players x 300, cells of 4
// tiles) and 500 buildings (cells of 8), placed in seeded clusters around
// each player's home as real armies and towns stand. Measured: one clear and
// rebuild, 2,400 queries of radius 8 or 12, and a whole tick of both with
// every unit moved. Once the buckets have grown, a tick must not allocate:
// this file's operator new counts every allocation, and the bucket
// capacities are compared before and after the timed loop.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/sim/spatial.hpp"
#include "data/src/util/rng.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace sp = core::sim::spatial;
using data::util::rng::Rng;
using Pos = std::pair<double, double>;

constexpr int PLAYERS = 8;
constexpr int UNITS = PLAYERS * 300;
constexpr int BUILDINGS = 500;
// Units walk a closed loop of this many ticks, so that after one loop every
// bucket they can reach has grown.
constexpr int LOOP = 16;

// Seeded positions around the players' homes: units spread over a fifth of
// the side, buildings over a tenth; player i % 8 owns the i-th.
std::vector<Pos> cluster(std::size_t side, int count, double spread_share, std::uint64_t seed) {
  Rng rng(seed);
  const auto n = static_cast<double>(side);
  std::vector<Pos> out;
  for (int i = 0; i < count; ++i) {
    const int p = i % PLAYERS;
    const double hx = n * (0.15 + 0.7 * ((p % 4) / 3.0)), hz = n * (p < 4 ? 0.25 : 0.75);
    out.emplace_back(hx + (rng.next() - 0.5) * n * spread_share, hz + (rng.next() - 0.5) * n * spread_share);
  }
  return out;
}

struct Units {
  std::vector<Pos> home;  // where each unit's loop starts
  std::vector<Pos> now;   // where each unit stands this tick
  explicit Units(std::size_t side) : home(cluster(side, UNITS, 0.2, 4242)), now(home) {}
  // Every unit moves along a square loop of LOOP ticks, 0.5 tiles a tick.
  void move(int tick) {
    const int k = tick % LOOP, leg = k / (LOOP / 4), step = k % (LOOP / 4);
    const double dx = leg == 0 ? step : leg == 1 ? 4 : leg == 2 ? 4 - step : 0;
    const double dz = leg == 0 ? 0 : leg == 1 ? step : leg == 2 ? 4 : 4 - step;
    for (std::size_t i = 0; i < now.size(); ++i)
      now[i] = {home[i].first + dx * 0.5, home[i].second + dz * 0.5};
  }
};

void rebuild(sp::SpatialHash& h, const std::vector<Pos>& at) {
  h.clear();
  for (std::size_t i = 0; i < at.size(); ++i)
    h.insert(static_cast<std::uint32_t>(i), at[i].first, at[i].second);
}

// Every unit asks for what stands within r of itself; gives the visits.
std::uint64_t query_all(const sp::SpatialHash& h, const std::vector<Pos>& at, double r) {
  std::uint64_t visits = 0;
  for (const Pos& p : at) {
    h.query(
        p.first, p.second, r, [&](std::uint32_t id) { return at[id]; }, [&](std::uint32_t) { ++visits; });
  }
  return visits;
}

std::uint64_t capacity(const sp::SpatialHash& h) {
  std::uint64_t c = h.used.capacity();
  for (const auto& b : h.cells) c += b.capacity();
  return c;
}

struct Allocs {
  std::uint64_t start = bench::allocations();
  void report(benchmark::State& state, const char* name) const {
    state.counters[name] =
        static_cast<double>(bench::allocations() - start) / static_cast<double>(state.iterations());
  }
};

std::size_t side(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

void label(benchmark::State& state, const sp::SpatialHash& h, const std::string& what) {
  state.SetLabel(std::to_string(side(state)) + " tiles, " + std::to_string(h.cw) + "x" +
                 std::to_string(h.ch) + " cells, " + what);
}

// One clear and rebuild of the units' hash (cells of 4) or of the
// buildings' (cells of 8).
void BM_Rebuild(benchmark::State& state) {
  const bool buildings = state.range(1) != 0;
  const auto at =
      buildings ? cluster(side(state), BUILDINGS, 0.1, 99) : cluster(side(state), UNITS, 0.2, 4242);
  auto h = sp::SpatialHash::create(side(state), side(state), buildings ? 8 : 4);
  rebuild(h, at);  // buckets grown
  const Allocs allocs;
  for (auto _ : state) {
    rebuild(h, at);
    benchmark::DoNotOptimize(h.used.data());
  }
  allocs.report(state, "allocs/rebuild");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(at.size()));
  label(state, h, std::to_string(at.size()) + (buildings ? " buildings" : " units"));
}

// 2,400 queries of radius r, one around each unit.
void BM_Queries(benchmark::State& state) {
  const Units u(side(state));
  const double r = static_cast<double>(state.range(1));
  auto h = sp::SpatialHash::create(side(state), side(state), 4);
  rebuild(h, u.now);
  std::uint64_t visits = 0;
  const Allocs allocs;
  for (auto _ : state) visits += query_all(h, u.now, r);
  allocs.report(state, "allocs/pass");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(u.now.size()));
  state.counters["found/query"] = static_cast<double>(visits) / static_cast<double>(state.iterations()) /
                                  static_cast<double>(u.now.size());
  label(state, h, std::to_string(u.now.size()) + " queries of radius " + std::to_string(state.range(1)));
}

// A tick: units move, the hash is cleared and rebuilt, and every unit
// queries radius 12. After one loop of warming the storage must stay put.
void BM_Tick(benchmark::State& state) {
  Units u(side(state));
  auto h = sp::SpatialHash::create(side(state), side(state), 4);
  int tick = 0;
  for (; tick < LOOP; ++tick) {
    u.move(tick);
    rebuild(h, u.now);
  }
  const std::uint64_t grown = capacity(h);
  std::uint64_t visits = 0;
  const Allocs allocs;
  for (auto _ : state) {
    u.move(tick++);
    rebuild(h, u.now);
    visits += query_all(h, u.now, 12);
  }
  allocs.report(state, "allocs/tick");
  state.counters["capacity_grew"] = capacity(h) != grown;
  state.counters["found/query"] = static_cast<double>(visits) / static_cast<double>(state.iterations()) /
                                  static_cast<double>(u.now.size());
  label(state, h, "2400 units moved, rebuilt and queried at radius 12");
}

BENCHMARK(BM_Rebuild)
    ->ArgNames({"side", "buildings"})
    ->ArgsProduct({{288, 1528}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Queries)
    ->ArgNames({"side", "r"})
    ->ArgsProduct({{288, 1528}, {8, 12}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tick)->ArgName("side")->Arg(288)->Arg(1528)->Unit(benchmark::kMicrosecond);

}  // namespace
