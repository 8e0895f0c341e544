// The street planner's costs: the cluster tidier on a dense patch of
// street tiles (30 x 30, every tile linked to all eight neighbours, every
// seventh link a track), and routes in an open 48 x 48 town window: from
// its corner to a street 12 tiles away, and to the far corner, which lies
// beyond the search's 8000 pops (the worst case of a search).

#include <cstdint>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "data/src/map/streets.hpp"

namespace bm {

namespace st = data::map::streets;

void TidyDenseCluster(benchmark::State& st_) {
  constexpr std::int64_t W = 40, H = 40, SIDE = 30;
  std::vector<st::TidyLink> links;
  for (std::int64_t y = 5; y < 5 + SIDE; ++y) {
    for (std::int64_t x = 5; x < 5 + SIDE; ++x) {
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{-1, 1}}) {
        const std::int64_t nx = x + dx, ny = y + dy;
        if (nx < 5 || nx >= 5 + SIDE || ny >= 5 + SIDE) continue;
        links.push_back(
            {y * W + x, ny * W + nx, {static_cast<std::int32_t>(links.size() % 3), links.size() % 7 == 0}});
      }
    }
  }
  const auto free = [](std::int64_t x, std::int64_t y) { return x >= 0 && y >= 0 && x < W && y < H; };
  const st::KeepSet keep{5 * W + 5, (4 + SIDE) * W + 4 + SIDE};
  std::size_t left = 0;
  for (auto _ : st_) {
    const st::TidiedLinks r = st::tidy_links(W, H, free, links, keep);
    left = r.owners.size();
    benchmark::DoNotOptimize(left);
  }
  st_.counters["links_in"] = static_cast<double>(links.size());
  st_.counters["links_out"] = static_cast<double>(left);
}
BENCHMARK(TidyDenseCluster)->Unit(benchmark::kMillisecond);

void RouteAcrossWindow(benchmark::State& st_) {
  st::TownPlan p = st::TownPlan::create(100, 200, 147, 247);
  const auto far = static_cast<std::int32_t>(st_.range(0));
  p.link(far * 48 + far, far * 48 + far - 1);  // a street on the diagonal from the corner
  const std::vector<std::int32_t> starts{0};
  std::size_t length = 0;
  for (auto _ : st_) {
    const auto path = p.route(starts);
    length = path ? path->size() : 0;
    benchmark::DoNotOptimize(length);
  }
  st_.counters["path_tiles"] = static_cast<double>(length);
}
BENCHMARK(RouteAcrossWindow)->Arg(12)->Arg(47)->Unit(benchmark::kMicrosecond);

}  // namespace bm
