#pragma once
// The bundled settings files under examples/ as matches, and a match played
// on a chosen number of threads: what the whole-match tests share.

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include <oneapi/tbb/task_arena.h>

#include "core/src/match_/match.hpp"
#include "core/src/sim/game_settings.hpp"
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

}  // namespace example_fixture
