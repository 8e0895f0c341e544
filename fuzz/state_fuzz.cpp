// Arbitrary bytes as a saved game. The first byte picks the entry: even,
// the rest is a whole container for `restore`; odd, the rest is a body for
// `decode`. Neither may throw; a match that comes back is stepped three
// ticks, where a fatal error is an accepted end (a sanitizer report is not).
// Run under -malloc_limit_mb=256: no allocation may exceed what the input
// backs. Seeds: small saves, made with
//   cv match --size tiny --players 2 --ticks 30 --save corpus/tiny
// (prefix the byte 0 to the file, or unpack it and prefix 1 for a body: the
// zstd frame follows the header, 34 bytes and the label, so with the label
// "0.1.0" `tail -c +40 corpus/tiny | zstd -d` gives the body). The seeds in
// fuzz/corpus/state_fuzz are a save whose computer player has an expedition
// under way, so that inputs reach the expedition planner's reader, as a
// container and as a body; the test that restores such a save writes them:
//   CV_STATE_SEEDS=fuzz/corpus/state_fuzz build/core_tests \
//     --gtest_filter='ExpeditionRecord.ARestoredPlanner*'

#include <cstddef>
#include <cstdint>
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
    for (int t = 0; t < 3; ++t) match->game.step();
  } catch (const data::util::Fatal&) {
  }
  return 0;
}
