// The entity store: typed lookups by id, copies of orders (every
// interruption copies the current order) with and without a shared memo, and
// the saved form of a whole store, written in a capture and read in a
// restore (named and positional).

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/sim/entities.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace {

namespace ents = core::sim::entities;
namespace ok = core::sim::entities::order_kind;

// 3,000 entities: nodes, units and buildings interleaved, a few ids removed.
ents::Entities make_store() {
  ents::Entities store;
  for (std::uint32_t id = 1; id <= 3000; ++id) {
    // id % 3 picks the kind: 0 gives a unit, 1 a building, 2 a resource node.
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
  // Removes ids 7, 104, 201 and so on up to 2917, which is 31 ids. Because 97 % 3 is 1, the
  // removed ids cycle through all three kinds, leaving 2,969 live entities.
  for (std::uint32_t id = 7; id <= 3000; id += 97) store.remove(id);
  return store;
}

void TypedLookups(benchmark::State& st) {
  const auto store = make_store();
  constexpr std::uint32_t LOOKUPS = 10'000'000;
  for (auto _ : st) {
    std::uint64_t found = 0;
    for (std::uint32_t i = 0; i < LOOKUPS; ++i) {
      // The id always falls in 0 to 3099. For example, i = 1 gives 7919 % 3100 = 1719. Id 0, ids
      // above 3000, removed ids and non-unit ids all count as misses.
      const std::uint32_t id = (i * 7919u) % 3100u;  // some past the end
      // Only hits of the unit type are counted; 1719 is a unit because 1719 % 3 is 0.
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
  // The argument chooses between an order with no memo (0) and one holding 64 entries (1).
  const bool with_memo = st.range(0) != 0;
  ok::Move move{.x = 10, .z = 20, .attack_move = true, .speed = 1.5};
  if (with_memo) {
    move.memo = ents::new_crossing_memo();
    // The 64 keys are distinct, differing only in their fourth field, and every value is empty.
    for (int i = 0; i < 64; ++i)
      move.memo->map.insert({"embark:1:2:" + std::to_string(i) + ":0", std::nullopt});
  }
  const ents::Order order(move);
  constexpr int COPIES = 1'000'000;
  // The queue never grows. Each assignment overwrites one of the 16 slots in turn, so every copy
  // also destroys the order it replaces.
  std::vector<ents::Order> queue(16, order);
  for (auto _ : st) {
    for (int i = 0; i < COPIES; ++i) {
      queue[static_cast<std::size_t>(i) % queue.size()] = order;
      // Forces each assignment to be treated as visible, so the compiler cannot collapse the
      // repeated copies into one.
      benchmark::ClobberMemory();
    }
  }
  st.counters["copies"] = COPIES;
  st.counters["memo_entries"] = with_memo ? 64 : 0;
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * COPIES);
}
BENCHMARK(OrderCopies)->Arg(0)->Arg(1)->ArgName("memo")->Unit(benchmark::kMillisecond);

namespace codec = core::state::codec;
namespace rec = data::util::record;

// A match-sized store: 4 x 300 units, half of them on 40-waypoint paths with
// 4 queued orders (20 of those sharing one crossing memo), 200 buildings and
// 300 nodes. Or 10,000 plain units.
ents::Entities big_store(bool crowd) {
  const auto* soldier = &data::data::units::UNIT_DEFS().at("hoplite");
  const auto* farm = data::data::buildings::BUILDING_DEFS().at("farm");
  const data::map::terrain::GameMap map;
  ents::Entities store;
  std::uint32_t id = 1;
  if (crowd) {
    // The crowd form holds 10,000 units only, with owners cycling 0 to 3 and no paths or orders.
    for (int i = 0; i < 10000; ++i, ++id) {
      store.set(id,
                std::make_unique<ents::Unit>(ents::new_unit(
                    {.id = id, .owner = i % 4, .def = soldier, .x = i * 0.1, .z = i * 0.2, .max_hp = 100})));
    }
    return store;
  }
  for (int i = 0; i < 300; ++i, ++id)
    store.set(id, std::make_unique<ents::ResourceNode>(ents::ResourceNode{.id = id}));
  for (int i = 0; i < 200; ++i, ++id) {
    store.set(
        id, std::make_unique<ents::Building>(ents::new_building(
                {.id = id, .owner = i % 4, .def = farm, .built = true, .tx = i * 1.0, .tz = 5, .max_hp = 400},
                map)));
  }
  const auto memo = ents::new_crossing_memo();
  memo->map.insert({"embark:1:2:3:4", ents::Crossing{1, 2, 3, 4}});
  int sharing = 0;
  // There are 1,200 units, 300 per owner. The 600 with even indices get a path of 40 waypoints
  // stored as 80 numbers (x then z) and four queued moves.
  for (int i = 0; i < 1200; ++i, ++id) {
    auto u = ents::new_unit({.id = id, .owner = i % 4, .def = soldier, .x = i * 0.1, .z = 3, .max_hp = 100});
    if (i % 2 == 0) {
      u.path.emplace();
      for (int k = 0; k < 40; ++k) {
        u.path->push_back(k + 0.5);
        u.path->push_back(i * 0.1 + 0.5);
      }
      for (int k = 0; k < 4; ++k) {
        ok::Move m{.x = 10.0 + k, .z = 20, .attack_move = k % 2 == 0};
        // Only the first move of the first 20 pathed units shares the memo; every other move has
        // none.
        if (k == 0 && sharing < 20) {
          m.memo = memo;
          ++sharing;
        }
        u.queue.emplace_back(m);
      }
    }
    store.set(id, std::make_unique<ents::Unit>(std::move(u)));
  }
  return store;
}

std::vector<std::uint8_t> capture(const ents::Entities& store, bool named) {
  // The scope stays alive through the whole encoding. Writing uses Scope(true) and reading uses
  // Scope(false).
  codec::Scope scope(true);
  return rec::to_msgpack(store, named);
}

void StoreWrite(benchmark::State& st) {
  const auto store = big_store(st.range(0) != 0);
  std::size_t bytes = 0;
  // Only the size of the last encoding is kept, for the bytes counter.
  for (auto _ : st) bytes = capture(store, true).size();
  st.counters["entities"] = static_cast<double>(store.live_count());
  st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(StoreWrite)->Arg(0)->Arg(1)->ArgName("crowd")->Unit(benchmark::kMillisecond);

void StoreRead(benchmark::State& st) {
  const auto store = big_store(st.range(0) != 0);
  const bool named = st.range(1) != 0;
  // The store is encoded once, untimed. Each iteration decodes the same bytes into a new store.
  const auto bytes = capture(store, named);
  for (auto _ : st) {
    codec::Scope scope(false);
    auto back = rec::from_msgpack<ents::Entities>(bytes);
    benchmark::DoNotOptimize(back.live_count());
  }
  st.counters["entities"] = static_cast<double>(store.live_count());
  st.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(StoreRead)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"crowd", "named"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
