// Road geometry on the road worker: the mesh buffer per vertex, the key
// texts, cutting a street grid into chains, sweeping chains, decorating them
// and filling junctions; and whole builds of the road builder.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/road_towns.hpp"
#include "data/src/util/rng.hpp"
#include "render/src/road_builder.hpp"
#include "render/src/road_geometry/chains.hpp"
#include "render/src/road_geometry/junction.hpp"
#include "render/src/road_geometry/mesh.hpp"
#include "render/src/road_geometry/parts.hpp"
#include "render/src/road_geometry/sweep.hpp"

namespace rg = render::road_geometry;

namespace {

struct FlatSampler : rg::GroundSampler {
  rg::GroundSample sample_ground(double, double) const override { return {{0.3, 0.4, 0.2}, {0, 1, 0}}; }
};

// Empties a buffer but keeps its storage: the benchmarks below time the
// geometry, not the first touch of fresh pages (which on a virtual machine
// costs more than the arithmetic).
void reset(rg::MeshBuf& m) {
  m.pos.clear();
  m.col.clear();
  m.blend.clear();
  m.ground.clear();
  m.attr.clear();
  m.idx.clear();
}

// A buffer of n vertices, half of them blended into the ground, mottled,
// with a strip of triangles.
void fill(rg::MeshBuf& m, std::size_t n) {
  const rg::Rgb col{0.5, 0.4, 0.3};
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) * 0.07;
    m.vy(true, col, x, 0.01, x * 0.5, (i & 1) ? 0.5 : 0.0, 0);
    if (i >= 2 && (i & 1)) {
      m.tri(static_cast<std::uint32_t>(i - 2), static_cast<std::uint32_t>(i - 1),
            static_cast<std::uint32_t>(i));
    }
  }
}

// MeshBuf::vy per vertex.
void BM_MeshVertex(benchmark::State& state) {
  FlatSampler sampler;
  const std::size_t n = 4096;
  rg::MeshBuf m;
  m.sampler = &sampler;
  m.mottle = 0.02;
  for (auto _ : state) {
    reset(m);
    fill(m, n);
    benchmark::DoNotOptimize(m.pos.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
  state.counters["vertices"] = static_cast<double>(n);
}
BENCHMARK(BM_MeshVertex);

// MeshBuf::arrays per vertex (fresh arrays each time, as the builder hands
// them over).
void BM_MeshArrays(benchmark::State& state) {
  FlatSampler sampler;
  const std::size_t n = 4096;
  rg::MeshBuf m;
  m.sampler = &sampler;
  m.mottle = 0.02;
  fill(m, n);
  for (auto _ : state) benchmark::DoNotOptimize(m.arrays());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
  state.counters["vertices"] = static_cast<double>(n);
}
BENCHMARK(BM_MeshArrays);

void BM_JsToFixed2(benchmark::State& state) {
  data::util::rng::Rng r(5);
  std::vector<double> v(1024);
  for (double& x : v) x = r.range(-3000, 3000);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rg::js_to_fixed(v[i], 2));
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsToFixed2);

// A grid of streets: 10 x 10 unit cells, 200 segments.
rg::Network street_grid() {
  rg::Network n;
  for (int a = 0; a < 10; ++a) {
    for (int b = 0; b < 10; ++b) {
      const double x = 10.5 + a, z = 10.5 + b;
      n.link(3, false, x, z, x + 1, z);
      n.link(3, false, x, z, x, z + 1);
    }
  }
  return n;
}

void BM_ChainsOfGrid(benchmark::State& state) {
  const rg::Network grid = street_grid();
  for (auto _ : state) {
    rg::Network n = grid;
    benchmark::DoNotOptimize(rg::chains_of(n));
  }
  state.counters["segments"] = static_cast<double>(grid.links.size());
}
BENCHMARK(BM_ChainsOfGrid);

// build_chain per swept row: a winding open road of 40 units with dead ends
// at half-unit nodes (round caps on the path, square ones on asphalt).
void BM_BuildChainRow(benchmark::State& state) {
  const auto style = static_cast<std::uint8_t>(state.range(0));
  rg::Network n;
  double x = 20.5, z = 20.5;
  for (int i = 0; i < 20; ++i) {
    const double nx = x + 2, nz = z + ((i % 4) < 2 ? 1.0 : -1.0);
    n.link(style, false, x, z, nx, nz);
    x = nx, z = nz;
  }
  const rg::Chains c = rg::chains_of(n);
  FlatSampler sampler;
  rg::MeshBuf m;
  m.sampler = &sampler;
  // Rows of the surface and the caps (vertices of the sweep alone over the
  // section's point count); the timed build adds the decorations.
  rg::sweep_chain(m, n, c.chains.at(0));
  const std::size_t rows = m.vertex_count() / rg::style_at(style).sec.size();
  for (auto _ : state) {
    reset(m);
    rg::build_chain(m, n, c.chains.at(0));
    benchmark::DoNotOptimize(m.idx.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BuildChainRow)->Arg(3)->Arg(0)->ArgName("style");

// build_junction: a four-way asphalt crossing (arg 4) and a three-way dirt
// junction (arg 3).
void BM_BuildJunction(benchmark::State& state) {
  const bool crossing = state.range(0) == 4;
  const std::uint8_t style = crossing ? 3 : 1;
  rg::Network n;
  n.link(style, false, 10.5, 20.5, 20.5, 20.5);
  n.link(style, false, 20.5, 20.5, 30.5, 20.5);
  n.link(style, false, 20.5, 20.5, 20.5, 30.5);
  if (crossing) n.link(style, false, 20.5, 20.5, 20.5, 10.5);
  const rg::Chains c = rg::chains_of(n);
  FlatSampler sampler;
  rg::MeshBuf m;
  m.sampler = &sampler;
  std::size_t vertices = 0;
  for (auto _ : state) {
    reset(m);
    rg::build_junction(m, n, c.chains, c.junctions.at(0));
    vertices = m.vertex_count();
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_BuildJunction)->Arg(4)->Arg(3)->ArgName("arms");

// place_parts along a straight dirt chain of 100 units, per metre.
void BM_DirtPartsPerMetre(benchmark::State& state) {
  rg::Network n;
  n.link(1, false, 10.5, 20.5, 110.5, 20.5);
  const rg::Chains c = rg::chains_of(n);
  FlatSampler sampler;
  rg::MeshBuf sweep;
  sweep.sampler = &sampler;
  const std::vector<rg::RoadPt> pts = rg::sweep_chain(sweep, n, c.chains.at(0));
  rg::MeshBuf m;
  m.sampler = &sampler;
  for (auto _ : state) {
    reset(m);
    rg::place_parts(m, n, c.chains.at(0), pts);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100));
  state.counters["vertices_per_metre"] = static_cast<double>(m.vertex_count()) / 100;
}
BENCHMARK(BM_DirtPartsPerMetre);

}  // namespace

// ---------------------------------------------------------------- road builder
//
// A whole-map road request over the road benchmarks' eight towns. Figures:
// the first build, an incremental build with one new house beside a road,
// and the stages apart: planning (towns and roads), the town street tidying,
// the network and its chains, and the key texts.

namespace {

namespace rb = render::road_builder;
using road_towns::MAP;

rb::GroundCopy bench_ground() { return road_towns::ground(road_towns::world()); }
rb::Request bench_request() { return road_towns::request(road_towns::world()); }

void BM_RoadBuildFirst(benchmark::State& state) {
  const rb::Request r = bench_request();
  std::size_t chunks = 0;
  for (auto _ : state) {
    rb::RoadBuilder b(bench_ground());
    chunks = b.build(r).size();
  }
  state.counters["chunks"] = static_cast<double>(chunks);
  state.SetLabel(road_towns::LABEL);
}
BENCHMARK(BM_RoadBuildFirst)->Unit(benchmark::kMillisecond);

void BM_RoadBuildNewHouse(benchmark::State& state) {
  const rb::Request r = bench_request();
  rb::Request more = r;
  // A house beside the worn road leaving the first town.
  more.sites.push_back({.kind = "house", .id = 9999, .owner = 0, .x = 70, .y = 62, .size = 2, .built = true});
  std::size_t chunks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rb::RoadBuilder b(bench_ground());
    b.build(r);
    state.ResumeTiming();
    chunks = b.build(more).size();
  }
  state.counters["chunks"] = static_cast<double>(chunks);
}
BENCHMARK(BM_RoadBuildNewHouse)->Unit(benchmark::kMillisecond);

// The stages apart, on the first build's data.
void BM_RoadStages(benchmark::State& state) {
  const rb::Request r = bench_request();
  const rb::GroundCopy g = bench_ground();
  const data::map::streets::TileView view{g.tiles, MAP, MAP};
  const auto height = [&](double x, double z) { return rb::mesh_height(g.heights, MAP, MAP, x, z); };
  render::road_network::RoadPlanner warm;
  const auto segments = warm.plan(view, r);
  std::vector<data::map::streets::StreetSite> sites;
  for (const auto& s : r.sites) sites.push_back({s.kind, s.id, s.owner, s.x, s.y, s.size});
  std::vector<data::map::streets::StreetSegment> town;
  for (const auto& [id, entry] : warm.towns)
    town.insert(town.end(), entry.streets->begin(), entry.streets->end());
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: {  // planning from nothing: towns, their tidying, the roads
        render::road_network::RoadPlanner p;
        benchmark::DoNotOptimize(p.plan(view, r));
        break;
      }
      case 1:  // planning with every town and the town tidying reused: the roads
        benchmark::DoNotOptimize(warm.plan(view, r));
        break;
      case 2: {  // the town street tidying alone, from an empty cache
        data::map::streets::StreetTidyCache cache;
        benchmark::DoNotOptimize(data::map::streets::tidy_streets(view, sites, r.footprints, town, &cache));
        break;
      }
      case 3: {  // network and chains
        auto net = rb::network(segments, r.ages);
        benchmark::DoNotOptimize(rg::chains_of(net));
        break;
      }
      case 4: {  // key texts (network and chains outside the timing)
        state.PauseTiming();
        auto net = rb::network(segments, r.ages);
        const auto cut = rg::chains_of(net);
        state.ResumeTiming();
        benchmark::DoNotOptimize(rb::pieces(net, cut, height, MAP));
        break;
      }
    }
  }
  state.counters["segments"] = static_cast<double>(segments.size());
}
BENCHMARK(BM_RoadStages)->DenseRange(0, 4)->ArgName("stage")->Unit(benchmark::kMillisecond);

}  // namespace
