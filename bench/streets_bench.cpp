// The street planner's costs: the cluster tidier on a dense patch of
// street tiles (30 x 30, every tile linked to all eight neighbours, every
// seventh link a track), and routes in an open 48 x 48 town window: from
// its corner to a street 12 tiles away, and to the far corner, which lies
// beyond the search's 8000 pops (the worst case of a search).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "data/src/map/streets.hpp"

namespace bm {

namespace st = data::map::streets;

// The patch covers (5, 5) to (34, 34) in a 40 x 40 grid, with tile ids y * W + x.
void TidyDenseCluster(benchmark::State& st_) {
  constexpr std::int64_t W = 40, H = 40, SIDE = 30;
  std::vector<st::TidyLink> links;
  for (std::int64_t y = 5; y < 5 + SIDE; ++y) {
    for (std::int64_t x = 5; x < 5 + SIDE; ++x) {
      // Four directions per tile (right, down and the two downward diagonals) give each
      // neighbouring pair exactly one link, which covers all eight neighbours. That makes 870 +
      // 870 + 841 + 841 = 3422 links.
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{-1, 1}}) {
        const std::int64_t nx = x + dx, ny = y + dy;
        // The test nx < 5 catches the down-left step at the left edge. No ny < 5 test is needed
        // because dy is never negative.
        if (nx < 5 || nx >= 5 + SIDE || ny >= 5 + SIDE) continue;
        // The pair's first value cycles 0, 1, 2 with the running link count, and its flag is set
        // when that count is divisible by 7.
        links.push_back(
            {y * W + x, ny * W + nx, {static_cast<std::int32_t>(links.size() % 3), links.size() % 7 == 0}});
      }
    }
  }
  // Nothing in the grid is blocked: free rejects only positions outside the 40 x 40 bounds.
  const auto free = [](std::int64_t x, std::int64_t y) { return x >= 0 && y >= 0 && x < W && y < H; };
  // These are the patch's two opposite corners: tile 205 at (5, 5) and tile 1394 at (34, 34).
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
  // The window spans 48 x 48 tiles, from corner (100, 200) to corner (147, 247). Tile ids below
  // are row * 48 + column within the window.
  st::TownPlan p = st::TownPlan::create(100, 200, 147, 247);
  const auto far = static_cast<std::int32_t>(st_.range(0));
  // With argument 12 this links tile 588 at (12, 12) to tile 587 beside it. With argument 47 it
  // links tile 2303, the far corner, to tile 2302.
  p.link(far * 48 + far, far * 48 + far - 1);  // a street on the diagonal from the corner
  // The search starts from tile 0, the window's own corner.
  const std::vector<std::int32_t> starts{0};
  std::size_t length = 0;
  for (auto _ : st_) {
    const auto path = p.route(starts);
    // A missing route is reported as length 0.
    length = path ? path->size() : 0;
    benchmark::DoNotOptimize(length);
  }
  st_.counters["path_tiles"] = static_cast<double>(length);
}
BENCHMARK(RouteAcrossWindow)->Arg(12)->Arg(47)->Unit(benchmark::kMicrosecond);

}  // namespace bm

namespace bm {

// An 8-player map of 256 x 256 tiles, land with scattered water and a lake;
// each player has 3 towns with 14 buildings round each, placed on land.
struct TownMap {
  std::vector<std::uint8_t> tiles;
  st::TileView view;
  // Every town goes into both sites and towns; buildings go into sites only.
  std::vector<st::StreetSite> sites;
  std::vector<st::StreetSite> towns;
  std::vector<st::Footprint> footprints;
};

const TownMap& town_map() {
  // The map is built once on first use as a function static, so every benchmark shares it and its
  // summary line prints once.
  static const TownMap m = [] {
    TownMap t;
    constexpr std::uint32_t N = 256;
    t.tiles.assign(std::size_t{N} * N, 2);
    for (std::uint32_t z = 0; z < N; ++z) {
      for (std::uint32_t x = 0; x < N; ++x) {
        // The lake has radius 20 around (128, 128). Unsigned subtraction wraps below 128, but the
        // square is the same modulo 2^32, so the test holds on both sides. Elsewhere a tile
        // becomes water (0) when 7x + 13z is a multiple of 29, for example (29, 0).
        const bool lake = (x - 128) * (x - 128) + (z - 128) * (z - 128) < 400;
        if (lake || (x * 7 + z * 13) % 29 == 0) t.tiles[z * N + x] = 0;
      }
    }
    t.view = {t.tiles, N, N};
    std::vector<std::uint8_t> used(t.tiles.size(), 0);
    // A size x size square at (x, z) is accepted only if its one-tile ring lies inside the map, no
    // tile in the square or the ring is already taken, and every tile of the square is land (2).
    // On success the square is marked taken, so footprints never touch each other or the map edge.
    const auto fits = [&](std::int32_t x, std::int32_t z, std::int32_t size) {
      for (std::int32_t dz = -1; dz <= size; ++dz) {
        for (std::int32_t dx = -1; dx <= size; ++dx) {
          const std::int32_t px = x + dx, pz = z + dz;
          if (px < 0 || pz < 0 || px >= static_cast<std::int32_t>(N) || pz >= static_cast<std::int32_t>(N))
            return false;
          if (used[static_cast<std::size_t>(pz) * N + px] != 0) return false;
          if (dx >= 0 && dz >= 0 && dx < size && dz < size &&
              t.tiles[static_cast<std::size_t>(pz) * N + px] != 2) {
            return false;
          }
        }
      }
      for (std::int32_t dz = 0; dz < size; ++dz) {
        for (std::int32_t dx = 0; dx < size; ++dx) used[static_cast<std::size_t>(z + dz) * N + x + dx] = 1;
      }
      return true;
    };
    static constexpr const char* KINDS[] = {"house", "farm", "barracks", "mine", "market", "tower", "temple"};
    std::uint32_t id = 1;
    std::uint32_t seed = 12345;
    // A fixed-seed linear congruential step makes the map identical on every run. Each call
    // returns a value from 0 to 999 taken from the upper bits.
    const auto next = [&] {
      seed = seed * 1103515245U + 12345U;
      return (seed >> 8) % 1000;
    };
    for (std::int32_t player = 0; player < 8; ++player) {
      for (std::int32_t k = 0; k < 3; ++k) {
        // Players 0 to 3 share the row at z = 40 and players 4 to 7 the row at z = 190, spaced 60
        // tiles apart in x. A player's towns step 14 in x and alternate 12 in z; for example,
        // player 5's town 2 is at (118, 190).
        const std::int32_t tx = 30 + (player % 4) * 60 + k * 14;
        const std::int32_t tz = 40 + (player / 4) * 150 + (k % 2) * 12;
        // A town that does not fit is skipped, so there can be fewer than 24 towns.
        if (!fits(tx, tz, 3)) continue;
        const st::StreetSite town{.kind = "city", .id = id++, .owner = player, .x = tx, .z = tz, .size = 3};
        t.sites.push_back(town);
        t.towns.push_back(town);
        // Up to 400 tries are made for 14 buildings of side 1 or 2, each placed within
        // tx-10..tx+11 and tz-10..tz+11. A crowded spot can end with fewer than 14.
        for (int b = 0, tries = 0; b < 14 && tries < 400; ++tries) {
          const std::int32_t bx = tx - 10 + static_cast<std::int32_t>(next() % 22);
          const std::int32_t bz = tz - 10 + static_cast<std::int32_t>(next() % 22);
          const std::int32_t size = 1 + static_cast<std::int32_t>(next() % 2);
          if (!fits(bx, bz, size)) continue;
          t.sites.push_back(
              {.kind = KINDS[next() % 7], .id = id++, .owner = player, .x = bx, .z = bz, .size = size});
          ++b;
        }
      }
    }
    for (std::int32_t i = 0; i < 60; ++i) {
      // 60 tries for loose one-tile footprints; each is kept only where fits accepts it.
      const auto x = static_cast<std::int32_t>(next() % 250), z = static_cast<std::int32_t>(next() % 250);
      if (fits(x, z, 1)) t.footprints.push_back({x, z, 1});
    }
    std::printf("town map: 256 x 256, %zu towns, %zu sites, %zu footprints\n", t.towns.size(), t.sites.size(),
                t.footprints.size());
    return t;
  }();
  return m;
}

// What the road planner hands the street planner: the sites whose centre
// lies within 42 tiles of the town's on both axes.
std::vector<st::StreetSite> near(const TownMap& m, const st::StreetSite& town) {
  // Both sides compare doubled centres, 2x + size, which keeps odd sizes whole. A town at x = 30
  // of size 3 gives 63 and a site at x = 70 of size 2 gives 142; the gap of 79 is at most 84, so
  // the site counts as near.
  std::vector<st::StreetSite> out;
  for (const st::StreetSite& s : m.sites) {
    if (std::abs((s.x * 2 + s.size) - (town.x * 2 + town.size)) <= 84 &&
        std::abs((s.z * 2 + s.size) - (town.z * 2 + town.size)) <= 84) {
      out.push_back(s);
    }
  }
  return out;
}

void PlanTownStreets(benchmark::State& st_) {
  const TownMap& m = town_map();
  std::vector<std::vector<st::StreetSite>> sites;
  // Site lists are gathered before the loop, so only the planning is timed.
  for (const st::StreetSite& t : m.towns) sites.push_back(near(m, t));
  std::size_t segments = 0;
  for (auto _ : st_) {
    // The count is reset each iteration, so the counter shows one pass over all towns.
    segments = 0;
    for (std::size_t i = 0; i < m.towns.size(); ++i) {
      segments += st::plan_town_streets(m.view, m.towns[i], sites[i], m.footprints).size();
    }
  }
  st_.counters["towns"] = static_cast<double>(m.towns.size());
  st_.counters["segments"] = static_cast<double>(segments);
  // The rate is towns times iterations over elapsed time; inverting it gives seconds per town.
  st_.counters["per_town"] =
      benchmark::Counter(static_cast<double>(m.towns.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(PlanTownStreets)->Unit(benchmark::kMillisecond);

// All towns' streets tidied together, as the road planner's first pass
// does: with a fresh cache each time (cold) or the previous call's (warm).
void TidyAllTowns(benchmark::State& st_) {
  const TownMap& m = town_map();
  std::vector<st::StreetSegment> all;
  for (const st::StreetSite& t : m.towns) {
    // The input is planned once, untimed, from each town's near sites.
    const auto planned = st::plan_town_streets(m.view, t, near(m, t), m.footprints);
    all.insert(all.end(), planned.begin(), planned.end());
  }
  const bool warm = st_.range(0) != 0;
  st::StreetTidyCache cache;
  // A warm run fills the cache once before timing, so every timed call finds the previous call's
  // entries.
  if (warm) st::tidy_streets(m.view, m.sites, m.footprints, all, &cache);
  std::size_t out = 0;
  for (auto _ : st_) {
    // In a cold run the clear sits inside the timed loop, so its cost is counted.
    if (!warm) cache.clear();
    out = st::tidy_streets(m.view, m.sites, m.footprints, all, &cache).size();
    benchmark::DoNotOptimize(out);
  }
  st_.counters["segments_in"] = static_cast<double>(all.size());
  st_.counters["segments_out"] = static_cast<double>(out);
  // This reports the cache's size after the last call.
  st_.counters["clusters"] = static_cast<double>(cache.size());
}
BENCHMARK(TidyAllTowns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace bm
