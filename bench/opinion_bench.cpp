// What opinions and pacts cost at the sizes of a crowded match: 16 nations
// holding 10,000 memories. A snapshot's pass asks every ordered pair's
// opinion and its three strongest reasons; a bloody tick brings 1000 unit
// deaths (`blow`); the periodic `forget` scans the whole list; and the
// caravan route choice asks `pact_wants` in a world of 2000 units of which
// 200 are caravans. Each run prints its sizes in its label.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/tests/game_fixture.hpp"

namespace {

namespace opinion = core::sim::opinion;
namespace pacts = core::sim::pacts;
namespace ok = core::sim::entities::order_kind;

// Also the row stride of the pair tables filled below: the entry for nations a and b is at index a
// * NATIONS + b.
constexpr std::size_t NATIONS = 16;
constexpr std::size_t MEMORIES = 10000;
constexpr std::size_t UNITS = 2000;
// UNITS / CARAVANS = 10, so BM_PactWants makes every tenth unit (i = 0, 10, 20, ...) a caravan,
// 200 in all.
constexpr std::size_t CARAVANS = 200;

// The rows are static so that the string_views returned still point at live strings after the
// call: 64 rows of 64 '.' tiles.
std::vector<std::string_view> open_field() {
  static const std::vector<std::string> rows(64, std::string(64, '.'));
  return {rows.begin(), rows.end()};
}

// 16 nations that have all met, some at war, some allied, some with a
// government, at tick 20000, with 10,000 memories spread over the pairs,
// of every age (some already faded).
game_fixture::World nations() {
  game_fixture::World w(open_field(), NATIONS);
  auto& g = w.g;
  // Marks every ordered pair as met, the diagonal included.
  g.met.assign(NATIONS * NATIONS, 1);
  g.tick = 20000;
  const char* governments[] = {"monarchy", "democracy", "socialism", "capitalism", "republic", "despotism"};
  for (std::size_t a = 0; a < NATIONS; ++a) {
    // Nations 0, 3, 6, 9, 12 and 15 get no government; the others get governments[a % 6]. For
    // example, nation 4 gets "republic".
    if (a % 3 != 0) g.players[a].techs.insert(governments[a % 6]);
    for (std::size_t b = 0; b < NATIONS; ++b) {
      if (a == b) continue;
      const std::size_t k = (a * 7 + b * 3) % 10;
      // Both directions are written, so whichever ordered pair is visited later decides the value.
      // For nations 0 and 3, the visit (3, 0) comes last: k = 21 % 10 = 1, so both entries end as
      // 1.
      g.relations[a * NATIONS + b] = g.relations[b * NATIONS + a] = k < 3 ? 1 : k == 9 ? 2 : 0;
      // Ranges from 500 to (15 + 14) * 500 = 14500, so it is always before tick 20000.
      g.relation_since[a * NATIONS + b] = static_cast<std::int32_t>((a + b) * 500);
    }
  }
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < MEMORIES; ++i) {
    // A 32-bit linear congruential step, wrapping on overflow. Its fixed seed makes every run
    // build the same memories.
    x = x * 1103515245u + 12345u;
    const auto observer = static_cast<std::int32_t>((x >> 8) % NATIONS);
    // The offset 1 + r % 15 lies in 1..15, so the subject is never the observer. For example,
    // observer 15 with offset 1 gives subject 0.
    const auto subject = static_cast<std::int32_t>((observer + 1 + (x >> 16) % (NATIONS - 1)) % NATIONS);
    // size is (x >> 20) % 61 - 30. x >> 20 fits in 12 bits, so it stays non-negative and size lies
    // in -30..30. at runs from 0 to 19998, and fade from 3000 to 32999.
    g.memories.push_back(opinion::Memory{.observer = observer,
                                         .subject = subject,
                                         .kind = static_cast<opinion::MemoryKind>(i % 30),
                                         .size = static_cast<double>(static_cast<int>(x >> 20) % 61 - 30),
                                         .at = static_cast<double>(i * 2),
                                         .fade = 3000 + static_cast<double>((x >> 4) % 30000)});
  }
  return w;
}

void BM_SnapshotOpinions(benchmark::State& state) {
  game_fixture::World w = nations();
  std::size_t pairs = 0;
  for (auto _ : state) {
    // Reset on each pass so the label reports the pairs of one pass: 16 * 15 = 240.
    pairs = 0;
    for (std::int32_t a = 0; a < static_cast<std::int32_t>(NATIONS); ++a) {
      for (std::int32_t b = 0; b < static_cast<std::int32_t>(NATIONS); ++b) {
        if (a == b) continue;
        benchmark::DoNotOptimize(opinion::opinion_of(w.g, a, b));
        benchmark::DoNotOptimize(opinion::reasons(w.g, a, b, 3));
        ++pairs;
      }
    }
  }
  state.SetLabel("16 nations, 10000 memories, " + std::to_string(pairs) + " ordered pairs per pass");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs));
}

void BM_ThousandBlows(benchmark::State& state) {
  game_fixture::World w = nations();
  // A copy of the list, restored before each iteration under paused timing. Without it, each
  // iteration would start from whatever the previous blows left behind.
  const std::vector<opinion::Memory> start = w.g.memories;
  for (auto _ : state) {
    state.PauseTiming();
    w.g.memories = start;
    state.ResumeTiming();
    for (std::size_t i = 0; i < 1000; ++i) {
      const auto killer = static_cast<std::int32_t>(i % NATIONS);
      // The victim never equals the killer: that would need 4i + 3 to be a multiple of 16, and 4i
      // + 3 is odd. For example, i = 1 gives killer 1 and victim 8.
      const auto victim = static_cast<std::int32_t>((i * 5 + 3) % NATIONS);
      opinion::blow(w.g, killer, victim);
    }
  }
  state.SetLabel("16 nations, 10000 memories, 1000 blows in one tick");
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_Forget(benchmark::State& state) {
  game_fixture::World w = nations();
  const std::vector<opinion::Memory> start = w.g.memories;
  std::size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.g.memories = start;
    state.ResumeTiming();
    opinion::forget(w.g);
    // Holds the list length after the last iteration's forget, for the label.
    kept = w.g.memories.size();
  }
  state.SetLabel("16 nations, 10000 memories, " + std::to_string(kept) + " kept");
}

void BM_PactWants(benchmark::State& state) {
  game_fixture::World w(open_field(), 4);
  auto& g = w.g;
  // 4 players, so 4 * 4 ordered pairs are marked as met.
  g.met.assign(16, 1);
  const std::uint32_t market = w.add_building(0, "market", 2, 2);
  const std::uint32_t cities[] = {w.add_building(1, "city", 20, 2), w.add_building(2, "city", 40, 2)};
  std::vector<std::uint32_t> caravans;
  for (std::size_t i = 0; i < UNITS; ++i) {
    // i % 10 == 0 picks the caravans.
    const bool caravan = i % (UNITS / CARAVANS) == 0;
    const std::uint32_t id = w.add_unit(static_cast<std::int32_t>(i % 4), caravan ? "caravan" : "hoplite",
                                        10.5 + static_cast<double>(i % 40), 30.5);
    if (caravan) {
      // Whatever owner the caravan spawned with (i % 4 is 0 or 2 here), it is handed to player 0.
      g.um(id).owner = 0;
      g.um(id).order = core::sim::entities::Order(
          ok::Trade{.market = market, .dest = cities[(i / (UNITS / CARAVANS)) % 2]});
      caravans.push_back(id);
    }
  }
  pacts::make_pact(g, 0, 1, std::nullopt, std::nullopt, 20);
  std::size_t i = 0;
  for (auto _ : state) {
    // Cycles through the 200 caravans in turn.
    benchmark::DoNotOptimize(pacts::pact_wants(g, 0, 1, caravans[i++ % caravans.size()]));
  }
  state.SetLabel("2000 units, 200 caravans, 100 routed to the partner");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SnapshotOpinions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThousandBlows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Forget)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PactWants)->Unit(benchmark::kMicrosecond);

}  // namespace
