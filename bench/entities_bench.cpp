// The entity store: typed lookups by id, and copies of orders (every
// interruption copies the current order) with and without a shared memo.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/sim/entities.hpp"

namespace {

namespace ents = core::sim::entities;
namespace ok = core::sim::entities::order_kind;

// 3,000 entities: nodes, units and buildings interleaved, a few ids removed.
ents::Entities make_store() {
  ents::Entities store;
  for (std::uint32_t id = 1; id <= 3000; ++id) {
    switch (id % 3) {
      case 0:
        store.set(id, std::make_unique<ents::Unit>(ents::Unit{.id = id}));
        break;
      case 1:
        store.set(id, std::make_unique<ents::Building>(ents::Building{.id = id}));
        break;
      default:
        store.set(id, std::make_unique<ents::ResourceNode>(ents::ResourceNode{.id = id}));
    }
  }
  for (std::uint32_t id = 7; id <= 3000; id += 97) store.remove(id);
  return store;
}

void TypedLookups(benchmark::State& st) {
  const auto store = make_store();
  constexpr std::uint32_t LOOKUPS = 10'000'000;
  for (auto _ : st) {
    std::uint64_t found = 0;
    for (std::uint32_t i = 0; i < LOOKUPS; ++i) {
      const std::uint32_t id = (i * 7919u) % 3100u;  // some past the end
      found += store.find_unit(id) != nullptr;
    }
    benchmark::DoNotOptimize(found);
  }
  st.counters["entities"] = static_cast<double>(store.live_count());
  st.counters["lookups"] = LOOKUPS;
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * LOOKUPS);
}
BENCHMARK(TypedLookups)->Unit(benchmark::kMillisecond);

void OrderCopies(benchmark::State& st) {
  const bool with_memo = st.range(0) != 0;
  ok::Move move{.x = 10, .z = 20, .attack_move = true, .speed = 1.5};
  if (with_memo) {
    move.memo = ents::new_crossing_memo();
    for (int i = 0; i < 64; ++i) move.memo->map.insert({"embark:1:2:" + std::to_string(i) + ":0", std::nullopt});
  }
  const ents::Order order(move);
  constexpr int COPIES = 1'000'000;
  std::vector<ents::Order> queue(16, order);
  for (auto _ : st) {
    for (int i = 0; i < COPIES; ++i) {
      queue[static_cast<std::size_t>(i) % queue.size()] = order;
      benchmark::ClobberMemory();
    }
  }
  st.counters["copies"] = COPIES;
  st.counters["memo_entries"] = with_memo ? 64 : 0;
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * COPIES);
}
BENCHMARK(OrderCopies)->Arg(0)->Arg(1)->ArgName("memo")->Unit(benchmark::kMillisecond);

}  // namespace
