// Land route searches on generated continental maps, large (288 x 288) and
// gigantic (1528 x 1528), fixed seed, under the pathfinder's default node
// budget: seeded pairs of tiles in the largest land component, either short
// (under 40 tiles apart) or across the map (more than half the side apart).
// Each run reports paths per second, tiles expanded and waypoints per path,
// the share of searches that ran out of budget, and heap allocations per
// search (counted by this file's operator new; the returned route is the one
// a search must make). The smoothing pass is measured on its own as well,
// over the raw tile routes of the same pairs.
//
// Each figure is taken beside the slow reference (the search and smoothing
// as first written, core/tests/path_reference.hpp) in the same run, with
// the time per expanded tile and per smoothed tile.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "data/src/data/nations.hpp"
#include "data/src/map/mapgen.hpp"

#include "core/src/sim/nav.hpp"
#include "core/tests/path_reference.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/rng.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace nav = core::sim::nav;
namespace t = data::map::terrain;
using data::util::rng::Rng;
using nav::Domain;

constexpr std::uint32_t SEED = 20240611;
constexpr std::size_t PAIRS = 64;

struct Map {
  nav::NavGrid grid;
  std::vector<std::size_t> land;  // tiles of the largest land component
};

const Map& base_map(t::MapSize size) {
  static std::map<t::MapSize, Map> maps;
  auto it = maps.find(size);
  if (it != maps.end()) return it->second;
  data::map::mapgen::MapGenOptions o;
  o.map_type = t::MapType::continental;
  o.size = size;
  o.players = 4;
  o.seed = SEED;
  o.rares = ::data::data::nations::rare_resource_ids();
  const t::GameMap gm = data::map::mapgen::generate_map(o);
  Map m{nav::NavGrid(gm), {}};
  std::uint32_t id = 1;
  for (const t::MapNode& n : gm.nodes) {
    const double side = n.size != 0 ? n.size : t::node_size(n.kind);
    m.grid.set_node(id++, n.kind, static_cast<std::int32_t>(n.tx), static_cast<std::int32_t>(n.tz),
                    static_cast<std::int32_t>(side));
  }
  m.grid.refresh_components();
  std::int32_t big = 1;
  for (std::size_t l = 1; l < m.grid.land_comp_size.size(); ++l) {
    if (m.grid.land_comp_size[l] > m.grid.land_comp_size[static_cast<std::size_t>(big)])
      big = static_cast<std::int32_t>(l);
  }
  for (std::size_t i = 0; i < m.grid.land_comp.size(); ++i) {
    if (m.grid.land_comp[i] == big) m.land.push_back(i);
  }
  return maps.emplace(size, std::move(m)).first->second;
}

struct Pair {
  double x, z;  // start: a tile centre
  nav::Goal goal;
};

// Seeded pairs of tiles of the largest land component: `across` pairs lie
// more than half the side apart on some axis, short ones under 40 tiles
// apart (and not on one tile). The goal is the far tile, ending at its centre.
std::vector<Pair> pairs(const Map& m, bool across) {
  Rng rng(SEED + (across ? 7 : 3));
  const auto w = static_cast<std::int64_t>(m.grid.w);
  std::vector<Pair> out;
  while (out.size() < PAIRS) {
    const std::size_t a = m.land[rng.index(m.land.size())];
    const std::int64_t ax = static_cast<std::int64_t>(a) % w, az = static_cast<std::int64_t>(a) / w;
    std::int64_t bx = 0, bz = 0;
    if (across) {
      const std::size_t b = m.land[rng.index(m.land.size())];
      bx = static_cast<std::int64_t>(b) % w;
      bz = static_cast<std::int64_t>(b) / w;
      if (std::max(std::abs(bx - ax), std::abs(bz - az)) <= w / 2) continue;
    } else {
      bx = ax + static_cast<std::int64_t>(rng.index(79)) - 39;
      bz = az + static_cast<std::int64_t>(rng.index(79)) - 39;
      const std::int64_t d2 = (bx - ax) * (bx - ax) + (bz - az) * (bz - az);
      if (d2 == 0 || d2 >= 40 * 40 || !m.grid.in_bounds(bx, bz)) continue;
      if (m.grid.land_comp[static_cast<std::size_t>(bz * w + bx)] != m.grid.land_comp[a]) continue;
    }
    const auto gx = static_cast<double>(bx), gz = static_cast<double>(bz);
    out.push_back({static_cast<double>(ax) + 0.5, static_cast<double>(az) + 0.5,
                   nav::Goal{gx, gz, gx, gz, gx + 0.5, gz + 0.5, true}});
  }
  return out;
}

t::MapSize size_arg(const benchmark::State& state) { return static_cast<t::MapSize>(state.range(0)); }

void label(benchmark::State& state, const nav::NavGrid& g, bool across) {
  state.SetLabel(std::string(t::as_str(size_arg(state))) + " " + std::to_string(g.w) + "x" +
                 std::to_string(g.h) + (across ? " across the map" : " short"));
}

using Reference = path_reference::ReferencePathfinder;

// The route a search returns, sized exactly as the pathfinder's `find` makes it.
std::optional<std::vector<double>> route_of(nav::Pathfinder& pf, const nav::NavGrid& g, const Pair& p) {
  return pf.find(g, Domain::land, p.goal, std::nullopt, p.x, p.z);
}
std::optional<std::vector<double>> route_of(Reference& pf, const nav::NavGrid& g, const Pair& p) {
  if (!pf.find_route(g, Domain::land, p.goal, std::nullopt, p.x, p.z)) return std::nullopt;
  return std::vector<double>(pf.route().begin(), pf.route().end());
}

template <class PF>
void BM_Find(benchmark::State& state) {
  const Map& m = base_map(size_arg(state));
  const bool across = state.range(1) != 0;
  const auto at = pairs(m, across);
  PF pf(m.grid);
  for (const Pair& p : at) (void)route_of(pf, m.grid, p);  // warm
  std::size_t i = 0;
  double waypoints = 0, partial = 0, none = 0;
  const std::uint64_t expanded = pf.expansions;
  const std::uint64_t allocs = bench::allocations();
  for (auto _ : state) {
    const Pair& p = at[i++ % PAIRS];
    const auto route = route_of(pf, m.grid, p);
    if (route) waypoints += static_cast<double>(route->size() / 2);
    none += !route;
    partial += pf.partial;
    benchmark::DoNotOptimize(route);
  }
  const std::uint64_t allocated = bench::allocations() - allocs;  // before the counters below allocate
  const auto n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());  // items/s = paths per second
  state.counters["expanded/path"] = static_cast<double>(pf.expansions - expanded) / n;
  state.counters["waypoints/path"] = waypoints / n;
  state.counters["partial"] = partial / n;
  state.counters["no_route"] = none / n;
  state.counters["allocs/search"] = static_cast<double>(allocated) / n;
  state.counters["budget"] = pf.max_nodes;
  state.counters["heap_capacity"] = static_cast<double>(pf.heap.capacity());
  state.counters["time/node"] = benchmark::Counter(static_cast<double>(pf.expansions - expanded),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  label(state, m.grid, across);
}

// The raw tile route of each pair (the centres of the tiles after the start),
// as the search leaves it in `trail`.
std::vector<std::vector<double>> raw_routes(const Map& m, nav::Pathfinder& pf, const std::vector<Pair>& at) {
  std::vector<std::vector<double>> out;
  for (const Pair& p : at) {
    (void)pf.find(m.grid, Domain::land, p.goal, std::nullopt, p.x, p.z);
    std::vector<double> pts;
    for (auto it = pf.trail.rbegin(); it != pf.trail.rend(); ++it) {
      const auto tile = static_cast<std::size_t>(*it);
      pts.push_back(static_cast<double>(tile % m.grid.w) + 0.5);
      pts.push_back(static_cast<double>(tile / m.grid.w) + 0.5);
    }
    out.push_back(std::move(pts));
  }
  return out;
}

template <class PF>
void BM_Smooth(benchmark::State& state) {
  const Map& m = base_map(size_arg(state));
  const bool across = state.range(1) != 0;
  const auto at = pairs(m, across);
  nav::Pathfinder pf(m.grid);
  const auto routes = raw_routes(m, pf, at);
  PF smoother(m.grid);
  std::size_t i = 0;
  double in = 0, out = 0;
  const std::uint64_t allocs = bench::allocations();
  for (auto _ : state) {
    const std::size_t k = i++ % PAIRS;
    const auto legs = smoother.smooth(m.grid, Domain::land, routes[k], at[k].x, at[k].z, {});
    in += static_cast<double>(routes[k].size() / 2);
    out += static_cast<double>(legs.size() / 2);
    benchmark::DoNotOptimize(legs);
  }
  const std::uint64_t allocated = bench::allocations() - allocs;  // before the counters below allocate
  const auto n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.counters["tiles/route"] = in / n;
  state.counters["waypoints/route"] = out / n;
  state.counters["allocs/call"] = static_cast<double>(allocated) / n;
  state.counters["time/tile"] =
      benchmark::Counter(in, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  label(state, m.grid, across);
}

constexpr auto LARGE = static_cast<std::int64_t>(t::MapSize::large);
constexpr auto GIGANTIC = static_cast<std::int64_t>(t::MapSize::gigantic);

BENCHMARK(BM_Find<nav::Pathfinder>)
    ->Name("BM_Find")
    ->ArgNames({"size", "across"})
    ->ArgsProduct({{LARGE, GIGANTIC}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Find<Reference>)
    ->Name("BM_FindReference")
    ->ArgNames({"size", "across"})
    ->ArgsProduct({{LARGE, GIGANTIC}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Smooth<nav::Pathfinder>)
    ->Name("BM_Smooth")
    ->ArgNames({"size", "across"})
    ->ArgsProduct({{LARGE, GIGANTIC}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Smooth<Reference>)
    ->Name("BM_SmoothReference")
    ->ArgNames({"size", "across"})
    ->ArgsProduct({{LARGE, GIGANTIC}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
