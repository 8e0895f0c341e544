// Arbitrary bytes as a saved game. The first byte picks the entry: even,
// the rest is a whole container for `restore`; odd, the rest is a body for
// `decode`. Neither may throw. A match that comes back has passed the
// restore's checks, so it must step 100 ticks without a fatal error: a
// fatal error escaping a step aborts the run, as would a sanitizer report.
// Run under -malloc_limit_mb=512: no allocation may exceed what the input
// backs.
//
// Seeds: real saves of every map type, of matches with a computer seat of
// each level and of the bundled scenario, as containers and as bodies, and bodies whose entities were edited (owners,
// types and definitions, sizes and footprints, ids, the seat count):
//   python3 fuzz/seeds.py state corpus/state --cv build/tools/cv
//   python3 fuzz/seeds.py mutate corpus/state corpus/state-mutated 2000
//   build-fuzz/state_fuzz -malloc_limit_mb=512 -len_control=0 -max_total_time=600 \
//       corpus/state-run corpus/state corpus/state-mutated fuzz/corpus/state_fuzz
// The seeds in fuzz/corpus/state_fuzz are a save whose computer player has an
// expedition under way, so that inputs reach the expedition planner's reader,
// as a container and as a body; the test that restores such a save writes
// them:
//   CV_STATE_SEEDS=fuzz/corpus/state_fuzz build/core_tests \
//     --gtest_filter='ExpeditionRecord.ARestoredPlanner*'

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <variant>

#include "core/src/match_/match.hpp"
#include "core/src/state/mod.hpp"
#include "data/src/util/fatal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace st = core::state;
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  auto result = (data[0] & 1) == 0 ? st::restore(rest) : st::decode(rest);
  auto* match = std::get_if<core::match_::match::Match>(&result);
  if (match == nullptr) return 0;
  try {
    for (int t = 0; t < 100; ++t) match->game.step();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "a restored match failed at tick %g: %s\n", match->game.tick, e.what());
    std::abort();
  }
  return 0;
}
