// Unit statistics as the simulation asks for them: many cached lookups per
// tick (every attack, heal, movement step and snapshot) and one fill per unit
// type after each change of a nation's modifiers. The hit path must not
// allocate; a replaced global operator new counts every allocation here.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/sim/player.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace player = core::sim::player;

constexpr std::size_t PLAYERS = 8;
constexpr std::size_t TYPES = 60;

// 60 unit types spread over the whole table.
std::vector<std::string_view> unit_types() {
  const auto& ids = data::data::units::UNIT_IDS();
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < TYPES; ++i) out.push_back(ids.at(i * ids.size() / TYPES));
  return out;
}

// Late-game nations: every technology researched, so that each lookup that
// misses walks a full list of statistic modifiers.
std::vector<player::Player> players() {
  const auto& nations = data::data::nations::NATION_LIST();
  std::vector<player::Player> out;
  for (std::size_t i = 0; i < PLAYERS; ++i) {
    player::Player p =
        player::Player::create(static_cast<std::int32_t>(i), player::Seat{.name = "P" + std::to_string(i)},
                               nations.at(i), "#808080", 1);
    p.age = 8;
    for (const auto& [id, tech] : data::data::techs::TECH_DEFS()) p.techs.insert(id);
    p.refresh_mods({});
    out.push_back(std::move(p));
  }
  return out;
}

void CachedLookups(benchmark::State& st) {
  const auto types = unit_types();
  const auto ps = players();
  for (const auto& p : ps) {
    for (std::string_view t : types) benchmark::DoNotOptimize(p.unit_stats(t));
  }
  constexpr std::uint64_t LOOKUPS = 1'000'000;
  std::uint64_t allocations = 0;
  for (auto _ : st) {
    const std::uint64_t before = bench::allocations();
    double sum = 0;
    for (std::uint64_t i = 0; i < LOOKUPS; ++i) {
      const player::Player& p = ps[i % PLAYERS];
      sum += p.unit_stats(types[(i * 7) % TYPES]).hp;
    }
    benchmark::DoNotOptimize(sum);
    allocations += bench::allocations() - before;
  }
  st.counters["players"] = PLAYERS;
  st.counters["unit_types"] = TYPES;
  st.counters["lookups"] = LOOKUPS;
  st.counters["stat_mods"] = static_cast<double>(ps[0].mods.unit_stats.size());
  st.counters["allocs_per_lookup"] =
      static_cast<double>(allocations) / static_cast<double>(LOOKUPS * st.iterations());
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * LOOKUPS));
}
BENCHMARK(CachedLookups)->Unit(benchmark::kMillisecond);

void UncachedFills(benchmark::State& st) {
  const auto types = unit_types();
  auto ps = players();
  std::uint64_t allocations = 0;
  for (auto _ : st) {
    const std::uint64_t before = bench::allocations();
    for (auto& p : ps) {
      p.stat_cache.clear();
      for (std::string_view t : types) benchmark::DoNotOptimize(p.unit_stats(t));
    }
    allocations += bench::allocations() - before;
  }
  // The cache's own node (and key, when longer than the short-string
  // buffer): shows that the counter sees what the hit path must not do.
  st.counters["allocs_per_fill"] =
      static_cast<double>(allocations) / static_cast<double>(PLAYERS * TYPES * st.iterations());
  st.counters["players"] = PLAYERS;
  st.counters["unit_types"] = TYPES;
  st.counters["stat_mods"] = static_cast<double>(ps[0].mods.unit_stats.size());
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * PLAYERS * TYPES));
}
BENCHMARK(UncachedFills)->Unit(benchmark::kMicrosecond);

}  // namespace
