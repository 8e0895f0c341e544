#pragma once
// The bundled settings files under examples/ as matches, and a match played
// on a chosen number of threads: what the whole-match tests share.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "core/src/match_/match.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/tests/sanitized.hpp"

// The test programs name their data folder when they are built; anything
// else that includes this header finds it from the repository's root.
#ifndef CV_TEST_DATA_DIR
#define CV_TEST_DATA_DIR "core/tests/data"
#endif

namespace example_fixture {

// The text of examples/<name>.
inline std::string example_text(const std::string& name) {
  const std::string data_dir = CV_TEST_DATA_DIR;
  const std::string root = data_dir.substr(0, data_dir.size() - std::string("/core/tests/data").size());
  std::ifstream in(root + "/examples/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("no example " + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A new match from the text of a settings file; a refused file throws.
inline core::match_::match::Match match_of(const std::string& settings_text) {
  const core::sim::game::LocalSettings read = core::sim::game::read_local_settings(settings_text);
  if (!read.settings) throw std::runtime_error(read.error);
  auto made = core::match_::match::Match::try_new(*read.settings, std::nullopt);
  if (auto* refused = std::get_if<std::string>(&made)) throw std::runtime_error(*refused);
  return std::move(std::get<core::match_::match::Match>(made));
}

// A new match from examples/<name>.
inline core::match_::match::Match example(const std::string& name) { return match_of(example_text(name)); }

// `ticks` steps of the match on `threads` threads.
inline void run(core::match_::match::Match& m, int ticks, int threads) {
  tbb::task_arena arena(threads);
  arena.execute([&] {
    for (int i = 0; i < ticks; ++i) m.game.step();
  });
}

// `ticks` steps of the match on `threads` threads; under the sanitizers it
// stops as soon as `seen()` holds (everything the test looks for has
// happened), since there the whole match takes minutes. The plain build
// plays every tick, so that what a test checks over the whole run still
// holds to the end.
template <class Seen>
void run_until_seen(core::match_::match::Match& m, int ticks, int threads, Seen seen) {
  tbb::task_arena arena(threads);
  arena.execute([&] {
    for (int i = 0; i < ticks && !(sanitized::SANITIZED && seen()); ++i) m.game.step();
  });
}

// The match as its saved body reads back. A body the reader refuses throws
// with the reader's text, which fails the test where it stands.
inline core::match_::match::Match restored(const core::match_::match::Match& m) {
  auto back = core::state::decode(state_fixture::body_of(m));
  if (const std::string refused = state_fixture::error_text(back); !refused.empty())
    throw std::runtime_error("the saved match was refused: " + refused);
  return std::move(std::get<core::match_::match::Match>(back));
}

// Both matches played `ticks` more on two threads end in the same world and
// the same saved body: what a match restored from a save must do.
inline ::testing::AssertionResult same_course(core::match_::match::Match& a, core::match_::match::Match& b,
                                              int ticks) {
  run(a, ticks, 2);
  run(b, ticks, 2);
  const std::uint64_t da = core::sim::digest::world_digest(a.game),
                      db = core::sim::digest::world_digest(b.game);
  if (da != db) return ::testing::AssertionFailure() << "digests " << da << " and " << db << " differ";
  if (state_fixture::body_of(a) != state_fixture::body_of(b))
    return ::testing::AssertionFailure() << "same digest, different saved bodies";
  return ::testing::AssertionSuccess();
}

}  // namespace example_fixture
