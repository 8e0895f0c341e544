// The client world's per-frame and per-snapshot work: the drawn position of
// 2,000 units in one frame (ns per unit and allocations), the building grid
// rebuild with 500 buildings, one placement check (a pointer move during
// placement) with 2,000 units mirrored, and the construction of a mirror
// from a start record on the gigantic square map (1528 x 1528): unpacking
// its map and creating the world.
// - BM_HostileCities: a server that fills the mirror's buildings bound with
//   the viewer's own buildings, the map covered once by 4 x 4 cities and
//   once by 2 x 2 granaries, then sends one changed record per snapshot:
//   Arg 1 = 0 a granary's hit points, 1 a city that leaves the viewer and
//   comes back, 2 a granary that is removed and comes back. Map sides 256,
//   512 and 1528 (the largest map); ms per applied snapshot, and once after
//   them a whole rebuild of the grid and every building's city and the fog
//   update that every snapshot runs.
// - BM_HostileRingCentre, BM_HostileWideRing, BM_HostileNewPlaces: the
//   layouts of the viewer's cities that make each building's nearest city
//   slowest to find, at sizes a factor apart with the growth printed, and
//   the heap in use over 1,000 snapshots of buildings at new places.
// - BM_HostileCircleCentre: buildings stacked at the centre of an exact
//   circle of the viewer's cities, where all of them are nearest at one
//   distance, against the same stack at an ordinary place.
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/defs.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/net/mapcodec.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/rng.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace cw = core::net::client_world;
namespace protocol = core::net::protocol;
namespace terrain = data::map::terrain;

// A map of `side` x `side` tiles: grass with lakes, forest and mountains in
// patches, so that the packed runs are as varied as a real map's.
terrain::GameMap bench_map(std::uint64_t side) {
  terrain::GameMap m;
  m.w = side;
  m.h = side;
  m.tiles.assign(side * side, terrain::TILE_GRASS);
  m.heights.assign((side + 1) * (side + 1), 0.f);
  data::util::rng::Rng rng(7);
  for (std::uint64_t z = 0; z < side; ++z) {
    for (std::uint64_t x = 0; x < side; ++x) {
      const std::uint64_t cell = (z / 16) * 1000 + x / 16;
      if (cell % 7 == 0) m.tiles[z * side + x] = terrain::TILE_FOREST;
      if (cell % 11 == 0) m.tiles[z * side + x] = terrain::TILE_SHALLOW_WATER;
    }
  }
  for (auto& h : m.heights) h = static_cast<float>(rng.next());
  return m;
}

protocol::GameInit bench_start(std::uint64_t side) {
  protocol::GameInit init;
  init.you = 0;
  init.map = core::net::mapcodec::pack_map(terrain::serialize_map(bench_map(side)));
  init.map.nodes.clear();
  for (std::int32_t i = 0; i < 8; ++i) {
    init.players.push_back(protocol::PublicPlayerInfo{
        .index = i, .name = "P" + std::to_string(i), .nation = "italians", .color = "#336699", .team = i});
  }
  for (std::uint32_t i = 0; i < 2000; ++i) {
    init.nodes.push_back({.id = 100000 + i,
                          .kind = static_cast<std::int32_t>(i % 5),
                          .tx = static_cast<std::int32_t>((i * 37) % side),
                          .tz = static_cast<std::int32_t>((i * 53) % side),
                          .size = 2,
                          .rare = -1});
  }
  return init;
}

cw::ClientWorld bench_world(std::uint64_t side) {
  auto made = cw::ClientWorld::create(bench_start(side));
  return std::move(std::get<cw::ClientWorld>(made));
}

cw::CBuilding bench_building(std::uint32_t id, std::int32_t owner, std::string_view type, std::int32_t tx,
                             std::int32_t tz) {
  const auto& def = core::defs::building_def(type);
  return cw::CBuilding{.id = id,
                       .owner = owner,
                       .type_id = def.id,
                       .def = &def,
                       .tx = tx,
                       .tz = tz,
                       .size = def.size,
                       .x = tx + def.size / 2,
                       .z = tz + def.size / 2,
                       .built = true};
}

// 2,000 citizens in a square, each with six samples a tick apart.
void add_units(cw::ClientWorld& w, std::uint32_t count) {
  const auto& def = core::defs::unit_def("citizen");
  for (std::uint32_t i = 0; i < count; ++i) {
    cw::CUnit u{.id = 1 + i, .owner = 0, .type_id = def.id, .def = &def};
    u.x = 20 + (i % 50) * 0.9;
    u.z = 20 + (i / 50) * 0.9;
    for (int t = 0; t < 6; ++t) u.samples.insert(u.samples.end(), {100.0 + t, u.x - 0.1 * (5 - t), u.z, 0});
    w.units.insert(u.id, std::move(u));
  }
}

void add_buildings(cw::ClientWorld& w, std::uint32_t count) {
  static const char* const TYPES[] = {"barracks", "farm", "library", "market", "granary"};
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto tx = static_cast<std::int32_t>(100 + (i % 25) * 5);
    const auto tz = static_cast<std::int32_t>(100 + (i / 25) * 5);
    const std::uint32_t id = 50000 + i;
    w.buildings.insert(id, bench_building(id, static_cast<std::int32_t>(i % 4),
                                          i % 40 == 0 ? "city" : TYPES[i % 5], tx, tz));
  }
}

void BM_RenderPos2000Units(benchmark::State& state) {
  cw::ClientWorld w = bench_world(256);
  add_units(w, 2000);
  w.sync_clock(104, 0);
  double now = 0;
  double sum = 0;
  const std::uint64_t before = bench::allocations();
  for (auto _ : state) {
    now += 16;
    for (const cw::CUnit& u : w.units) sum += w.render_pos(u, now).first;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["allocs_per_frame"] =
      static_cast<double>(bench::allocations() - before) / static_cast<double>(state.iterations());
  state.counters["ns_per_unit"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 2000,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel("2000 units, 6 samples each");
}
BENCHMARK(BM_RenderPos2000Units);

void BM_RebuildBuildingGrid500(benchmark::State& state) {
  cw::ClientWorld w = bench_world(256);
  add_buildings(w, 500);
  w.add_nodes(std::vector<protocol::NodeInfo>{});
  for (auto _ : state) {
    w.rebuild_building_grid();
    benchmark::DoNotOptimize(w.building_grid.data());
  }
  state.SetLabel("500 buildings, 2000 nodes, 256 x 256 map");
}
BENCHMARK(BM_RebuildBuildingGrid500)->Unit(benchmark::kMicrosecond);

void BM_CheckPlacementPointerMove(benchmark::State& state) {
  cw::ClientWorld w = bench_world(256);
  add_units(w, 2000);
  add_buildings(w, 500);
  std::fill(w.territory.begin(), w.territory.end(), 1);
  w.rebuild_building_grid();
  double x = 60;
  std::uint64_t accepted = 0;
  const std::uint64_t before = bench::allocations();
  for (auto _ : state) {
    x = x > 90 ? 60 : x + 0.37;
    accepted += w.check_placement("barracks", x, 62.5).ok ? 1 : 0;
  }
  benchmark::DoNotOptimize(accepted);
  state.counters["allocs_per_check"] =
      static_cast<double>(bench::allocations() - before) / static_cast<double>(state.iterations());
  state.SetLabel("barracks, 2000 units and 500 buildings mirrored");
}
BENCHMARK(BM_CheckPlacementPointerMove)->Unit(benchmark::kMicrosecond);

void BM_UnpackAndCreate1528(benchmark::State& state) {
  const protocol::GameInit init = bench_start(1528);
  for (auto _ : state) {
    auto made = cw::ClientWorld::create(init);
    benchmark::DoNotOptimize(made);
  }
  state.SetLabel("1528 x 1528 map, 2000 nodes, 8 players");
}
BENCHMARK(BM_UnpackAndCreate1528)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- a hostile server's cities

// One snapshot applied after the mirror's last, in milliseconds.
double apply_ms(cw::ClientWorld& w, protocol::Snapshot snap) {
  snap.tick = w.tick + 1;
  const auto t0 = std::chrono::steady_clock::now();
  w.apply(std::move(snap), (w.tick + 1) * 100);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The heap in use: what the allocator holds for the program's live blocks,
// those it carves from its arenas and those it maps apart (a large vector).
double heap_mb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
}

// The wall time of `part`, in milliseconds.
template <class Part>
double ms_of(Part&& part) {
  const auto t0 = std::chrono::steady_clock::now();
  part();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

protocol::BuildingRec own_building(std::uint32_t id, std::int32_t type, std::int32_t tx, std::int32_t tz) {
  return {.id = id, .type = type, .owner = 0, .tx = tx, .tz = tz, .hp = 100, .max_hp = 100, .flags = 1};
}

void BM_HostileCities(benchmark::State& state) {
  const auto side = static_cast<std::int32_t>(state.range(0));
  const std::int64_t change = state.range(1);
  cw::ClientWorld w = bench_world(static_cast<std::uint64_t>(side));
  const auto& index = data::data::buildings::BUILDING_INDEX();
  const auto city = static_cast<std::int32_t>(index.at("city"));
  const auto granary = static_cast<std::int32_t>(index.at("granary"));
  protocol::Snapshot fill;
  fill.b.emplace();
  std::uint32_t id = 1;
  for (std::int32_t z = 0; z < side; z += 4) {
    for (std::int32_t x = 0; x < side; x += 4) fill.b->push_back(own_building(id++, city, x, z));
  }
  const std::uint32_t first_granary = id;
  for (std::int32_t z = 0; z < side; z += 2) {
    for (std::int32_t x = 0; x < side; x += 2) fill.b->push_back(own_building(id++, granary, x, z));
  }
  const double fill_ms = apply_ms(w, std::move(fill));

  // The changed record sits in the middle of the map.
  const std::uint32_t mid_city = (first_granary - 1) / 2;
  const std::uint32_t mid_granary = first_granary + (id - first_granary) / 2;
  const cw::CBuilding& g = *w.buildings.get(mid_granary);
  const cw::CBuilding& c = *w.buildings.get(mid_city);
  const protocol::BuildingRec granary_at = own_building(mid_granary, granary, g.tx, g.tz);
  const protocol::BuildingRec city_at = own_building(mid_city, city, c.tx, c.tz);
  std::uint64_t n = 0;
  for (auto _ : state) {
    protocol::Snapshot snap;
    const bool odd = (n++ & 1) != 0;
    if (change == 0) {
      snap.b.emplace(1, granary_at);
      snap.b->front().hp = odd ? 100 : 50;
    } else if (change == 1) {
      snap.b.emplace(1, city_at);
      snap.b->front().owner = odd ? 0 : 1;
    } else if (odd) {
      snap.b.emplace(1, granary_at);
    } else {
      snap.rm.emplace(1, mid_granary);
    }
    state.SetIterationTime(apply_ms(w, std::move(snap)) / 1000);
  }
  // The parts of a snapshot that grow with the held buildings, alone: a
  // whole rebuild of the grid and every building's city, and the viewer's
  // fog, which every snapshot recomputes from the viewer's units and
  // buildings.
  state.counters["whole_rebuild_ms"] = ms_of([&] { w.rebuild_building_grid(); });
  state.counters["fog_ms"] = ms_of([&] { w.update_vision(); });
  std::size_t cities = 0;
  for (const cw::CBuilding& b : w.buildings) cities += b.type_id == "city" && b.owner == 0 ? 1 : 0;
  state.counters["side"] = side;
  state.counters["held"] = static_cast<double>(w.buildings.size());
  state.counters["own_cities"] = static_cast<double>(cities);
  state.counters["fill_ms"] = fill_ms;
  state.counters["refused"] = static_cast<double>(w.refused_buildings);
  state.SetLabel(change == 0 ? "granary hp" : change == 1 ? "city changes hands" : "granary removed, back");
}
BENCHMARK(BM_HostileCities)
    ->ArgsProduct({{256, 512, 1528}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// The layouts that make the nearest-city question slowest, each at sizes a
// factor apart, printing the growth of the time per snapshot from the size
// before (`growth`) beside the growth of what it varies.
struct Growth {
  double last_ms = 0;
  double last_size = 0;
  void count(benchmark::State& state, double ms, double size) {
    if (last_ms > 0 && size > last_size) {
      state.counters["growth"] = ms / last_ms;
      state.counters["size_growth"] = size / last_size;
    }
    last_ms = ms, last_size = size;
  }
};

std::int32_t building_type(std::string_view id) {
  return static_cast<std::int32_t>(data::data::buildings::BUILDING_INDEX().at(id));
}

// A ring of the viewer's cities, one centred on every tile of a circle half
// the map's side across, around a square of its granaries filling the
// inside, with one city at the centre: every granary's nearest city.
// Each snapshot takes that city from the viewer or gives it back, so that
// every granary's city moves, to the ring (where a granary near the centre
// is nearly as far from every city of it) or back. Map sides 256, 512 and
// 1024 (four times the held buildings each) and 1528, the largest map.
void BM_HostileRingCentre(benchmark::State& state) {
  static Growth growth;
  const auto side = static_cast<std::int32_t>(state.range(0));
  cw::ClientWorld w = bench_world(static_cast<std::uint64_t>(side));
  const std::int32_t city = building_type("city"), granary = building_type("granary");
  const std::int32_t mid = side / 2, r = side / 4;
  protocol::Snapshot fill;
  fill.b.emplace();
  std::uint32_t id = 1;
  for (std::int32_t tz = 0; tz < side; ++tz) {
    for (std::int32_t tx = 0; tx < side; ++tx) {
      const double d = std::hypot(tx + 0.5 - mid, tz + 0.5 - mid);
      if (std::abs(d - r) < 0.5) fill.b->push_back(own_building(id++, city, tx - 2, tz - 2));
    }
  }
  const std::uint32_t centre = id++;
  fill.b->push_back(own_building(centre, city, mid - 2, mid - 2));
  const std::int32_t half = r * 7 / 10 - 4;
  for (std::int32_t tz = mid - half; tz + 2 <= mid + half; tz += 2) {
    for (std::int32_t tx = mid - half; tx + 2 <= mid + half; tx += 2) {
      if (std::abs(tx - mid) < 4 && std::abs(tz - mid) < 4) continue;
      fill.b->push_back(own_building(id++, granary, tx, tz));
    }
  }
  apply_ms(w, std::move(fill));
  double total = 0;
  std::uint64_t n = 0;
  for (auto _ : state) {
    protocol::Snapshot snap;
    snap.b.emplace(1, own_building(centre, city, mid - 2, mid - 2));
    snap.b->front().owner = (n++ & 1) != 0 ? 0 : 1;
    const double ms = apply_ms(w, std::move(snap));
    total += ms;
    state.SetIterationTime(ms / 1000);
  }
  std::size_t cities = 0;
  for (const cw::CBuilding& b : w.buildings) cities += b.type_id == "city" && b.owner == 0 ? 1 : 0;
  const auto held = static_cast<double>(w.buildings.size());
  growth.count(state, total / static_cast<double>(n), held);
  state.counters["side"] = side;
  state.counters["held"] = held;
  state.counters["own_cities"] = static_cast<double>(cities);
  state.counters["heap_mb"] = heap_mb();
  // A copy of the mirror (its index with it), and the copy's next snapshot
  // once the original is gone.
  auto copy = std::make_unique<cw::ClientWorld>();
  state.counters["copy_ms"] = ms_of([&] { *copy = w; });
  w = cw::ClientWorld{};
  protocol::Snapshot snap;
  snap.b.emplace(1, own_building(centre, city, mid - 2, mid - 2));
  snap.b->front().owner = (n & 1) != 0 ? 0 : 1;
  state.counters["copy_apply_ms"] = apply_ms(*copy, std::move(snap));
  state.counters["refused"] = static_cast<double>(w.refused_buildings);
}
BENCHMARK(BM_HostileRingCentre)
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(1528)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// On the largest map, 4,096 of the viewer's granaries (64 x 64) around the
// centre and the viewer's cities on a wide ring about it, in circles 600
// tiles out and further, at most 2,000 to a circle: every granary is nearly
// as far from every city. Each snapshot, 9 cities of the ring pass to
// another player and the 9 taken before come back. 500, 2,000 and 4,000
// cities: the held buildings nearly alike, four and eight times the cities.
void BM_HostileWideRing(benchmark::State& state) {
  static Growth growth;
  const auto cities = static_cast<std::int32_t>(state.range(0));
  constexpr std::int32_t SIDE = 1528, MID = SIDE / 2;
  cw::ClientWorld w = bench_world(SIDE);
  const std::int32_t city = building_type("city"), granary = building_type("granary");
  protocol::Snapshot fill;
  fill.b.emplace();
  std::vector<protocol::BuildingRec> ring;
  const std::int32_t circles = (cities + 1999) / 2000;
  for (std::int32_t i = 0; i < cities; ++i) {
    const std::int32_t circle = i % circles;
    const double angle = 2 * 3.141592653589793 * (i / circles) / ((cities + circles - 1) / circles);
    const double r = 600 + circle;
    ring.push_back(own_building(static_cast<std::uint32_t>(1 + i), city,
                                static_cast<std::int32_t>(std::lround(MID + r * std::cos(angle))) - 2,
                                static_cast<std::int32_t>(std::lround(MID + r * std::sin(angle))) - 2));
  }
  fill.b->insert(fill.b->end(), ring.begin(), ring.end());
  std::uint32_t id = 100000;
  for (std::int32_t gz = 0; gz < 64; ++gz) {
    for (std::int32_t gx = 0; gx < 64; ++gx)
      fill.b->push_back(own_building(id++, granary, MID - 64 + 2 * gx, MID - 64 + 2 * gz));
  }
  apply_ms(w, std::move(fill));
  double total = 0;
  std::size_t next = 0;
  std::vector<protocol::BuildingRec> taken;
  for (auto _ : state) {
    protocol::Snapshot snap;
    snap.b.emplace(taken.begin(), taken.end());
    for (protocol::BuildingRec& r : *snap.b) r.owner = 0;
    taken.clear();
    for (int k = 0; k < 9; ++k) {
      taken.push_back(ring[(next += 97) % ring.size()]);
      taken.back().owner = 1;
      snap.b->push_back(taken.back());
    }
    const double ms = apply_ms(w, std::move(snap));
    total += ms;
    state.SetIterationTime(ms / 1000);
  }
  growth.count(state, total / static_cast<double>(state.iterations()), cities);
  // The snapshot's parts: every building's city found anew (the index
  // built and asked), and the viewer's fog, which grows with its cities.
  state.counters["cities_ms"] = ms_of([&] { w.assign_cities(); });
  state.counters["fog_ms"] = ms_of([&] { w.update_vision(); });
  state.counters["held"] = static_cast<double>(w.buildings.size());
  state.counters["own_cities"] = cities;
  state.counters["heap_mb"] = heap_mb();
  state.counters["refused"] = static_cast<double>(w.refused_buildings);
}
BENCHMARK(BM_HostileWideRing)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// On the largest map, the viewer's cities on one exact circle about a
// point, as many as the map's lattice holds at one distance: 96 on whole
// tiles about a whole tile (x^2 + z^2 = 160,225 in tiles), about which N
// granaries of another player are stacked, or 128 on whole tiles about a
// half tile (four times x^2 + z^2 is 1,602,250), about which N barracks
// are stacked. Every city is nearest to the centre, at one exact distance.
// Each snapshot takes the stack's city from the viewer and gives back the
// one taken before: two changes, after which every building of the stack
// asks for its city anew. Arg 0 the circle's cities; arg 1 the stack at the
// centre (0) or at an ordinary place inside the circle (1), where the ratio
// of the two is printed (`centre_over_ordinary`); arg 2 N, a quarter of what
// the mirror's bound takes and all of it.
void BM_HostileCircleCentre(benchmark::State& state) {
  static Growth growth;
  static std::map<std::pair<std::int64_t, std::int64_t>, double> at_centre;  // (cities, N): ms a snapshot
  const std::int64_t cities = state.range(0), ordinary = state.range(1), stacked = state.range(2);
  constexpr std::int32_t SIDE = 1528, MID = SIDE / 2;
  const bool half = cities == 128;
  // Twice the centre and four times the squared radius.
  const std::int64_t centre2 = 2 * MID + (half ? 1 : 0), n = half ? 1'602'250 : 4 * 160'225;
  cw::ClientWorld w = bench_world(SIDE);
  const std::int32_t city = building_type("city");
  const std::int32_t type = building_type(half ? "barracks" : "granary");
  const std::int32_t size = half ? 3 : 2;
  protocol::Snapshot fill;
  fill.b.emplace();
  std::uint32_t id = 1;
  for (std::int64_t x2 = -1600; x2 <= 1600; ++x2) {
    const std::int64_t rest = n - x2 * x2;
    const auto z2 = rest < 0 ? -1 : std::llround(std::sqrt(static_cast<double>(rest)));
    if (z2 * z2 != rest) continue;
    for (const std::int64_t z : {z2, -z2}) {
      // A city of 4 tiles stands at its corner tile plus 2.
      fill.b->push_back(own_building(id++, city, static_cast<std::int32_t>((centre2 + x2) / 2) - 2,
                                     static_cast<std::int32_t>((centre2 + z) / 2) - 2));
      if (z2 == 0) break;
    }
  }
  const std::uint32_t first = id;
  const std::int32_t tx = MID + (ordinary != 0 ? 137 : 0) - size / 2;
  const std::int32_t tz = MID + (ordinary != 0 ? 61 : 0) - size / 2;
  for (std::int64_t k = 0; k < stacked; ++k) {
    fill.b->push_back(own_building(id++, type, tx, tz));
    fill.b->back().owner = 1;
  }
  apply_ms(w, std::move(fill));
  double total = 0;
  std::optional<std::uint32_t> taken;
  for (auto _ : state) {
    const std::uint32_t theirs = w.buildings.get(first)->city;
    protocol::Snapshot snap;
    snap.b.emplace();
    const auto give = [&](std::uint32_t city_id, std::int32_t owner) {
      const cw::CBuilding& c = *w.buildings.get(city_id);
      snap.b->push_back(own_building(city_id, city, c.tx, c.tz));
      snap.b->back().owner = owner;
    };
    give(theirs, 1);
    if (taken) give(*taken, 0);
    taken = theirs;
    const double ms = apply_ms(w, std::move(snap));
    total += ms;
    state.SetIterationTime(ms / 1000);
  }
  const double per = total / static_cast<double>(state.iterations());
  growth.count(state, per, static_cast<double>(stacked));
  if (ordinary == 0) {
    at_centre[{cities, stacked}] = per;
  } else if (const auto centre = at_centre.find({cities, stacked}); centre != at_centre.end()) {
    state.counters["centre_over_ordinary"] = centre->second / per;
  }
  state.counters["cities_ms"] = ms_of([&] { w.assign_cities(); });
  state.counters["fog_ms"] = ms_of([&] { w.update_vision(); });
  state.counters["held"] = static_cast<double>(w.buildings.size());
  state.counters["own_cities"] = static_cast<double>(first - 1);
  state.counters["index_words"] = static_cast<double>(w.city_index.words());
  state.counters["heap_mb"] = heap_mb();
  state.counters["refused"] = static_cast<double>(w.refused_buildings);
  state.SetLabel(std::string(half ? "barracks" : "granaries") +
                 (ordinary != 0 ? " at an ordinary place" : " at the centre"));
}
BENCHMARK(BM_HostileCircleCentre)
    ->Args({96, 0, 287'250})
    ->Args({96, 0, 1'149'000})
    ->Args({96, 1, 287'250})
    ->Args({96, 1, 1'149'000})
    ->Args({128, 0, 127'500})
    ->Args({128, 0, 510'000})
    ->Args({128, 1, 127'500})
    ->Args({128, 1, 510'000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// The largest map with 4,000 of the viewer's cities on two circles 700
// tiles out from the centre: near the centre every place is nearly as far
// from all of them, and many regions meet. Each snapshot brings N of the
// viewer's granaries at places and with ids not seen before, in the 512 x
// 512 tiles about the centre (the places come round again after 262,144),
// and removes the N of the snapshot before, so that the held buildings stay
// alike while every snapshot asks about new places. 1,000 snapshots; the
// heap in use after the first 10 and after all of them. N = 1,024 and 4,096.
void BM_HostileNewPlaces(benchmark::State& state) {
  static Growth growth;
  const auto per = static_cast<std::uint32_t>(state.range(0));
  constexpr std::int32_t SIDE = 1528, MID = SIDE / 2, BLOCK = 512;
  const std::int32_t city = building_type("city"), granary = building_type("granary");
  double total = 0, heap_early = 0, heap_late = 0;
  for (auto _ : state) {
    cw::ClientWorld w = bench_world(SIDE);
    protocol::Snapshot cities;
    cities.b.emplace();
    for (std::int32_t i = 0; i < 4000; ++i) {
      const double angle = 2 * 3.141592653589793 * (i / 2) / 2000, r = 700 + i % 2;
      cities.b->push_back(
          own_building(static_cast<std::uint32_t>(1 + i), city,
                       static_cast<std::int32_t>(std::lround(MID + r * std::cos(angle))) - 2,
                       static_cast<std::int32_t>(std::lround(MID + r * std::sin(angle))) - 2));
    }
    apply_ms(w, std::move(cities));
    std::uint32_t id = 10000;
    std::uint64_t place = 0;
    std::vector<std::uint32_t> live;
    double ms = 0;
    for (int s = 0; s < 1000; ++s) {
      protocol::Snapshot snap;
      snap.rm.emplace(live.begin(), live.end());
      snap.b.emplace();
      live.clear();
      for (std::uint32_t k = 0; k < per; ++k) {
        // Places in a scrambled order over the block's tiles, each new
        // until all of them were used.
        place = (place + 100'003) % (BLOCK * BLOCK);
        const auto tx = MID - BLOCK / 2 + static_cast<std::int32_t>(place % BLOCK);
        const auto tz = MID - BLOCK / 2 + static_cast<std::int32_t>(place / BLOCK);
        live.push_back(id);
        snap.b->push_back(own_building(id++, granary, tx, tz));
      }
      ms += apply_ms(w, std::move(snap));
      if (s == 9) heap_early = heap_mb();
    }
    heap_late = heap_mb();
    state.counters["index_squares"] = static_cast<double>(w.city_index.squares());
    state.counters["index_entries"] = static_cast<double>(w.city_index.entries());
    total += ms / 1000;
    state.SetIterationTime(ms / 1000);
    state.counters["held"] = static_cast<double>(w.buildings.size());
    state.counters["refused"] = static_cast<double>(w.refused_buildings);
  }
  growth.count(state, total, per);
  state.counters["per_snapshot_ms"] = total;
  state.counters["heap_mb_after_10"] = heap_early;
  state.counters["heap_mb_after_1000"] = heap_late;
}
BENCHMARK(BM_HostileNewPlaces)
    ->Arg(1024)
    ->Arg(4096)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
