#pragma once
// Sound names as scripts and the game session use them: the bank's own names
// plus a few older words kept for them.

#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>

#include "audio/src/bank.hpp"

namespace audio::sfx {

// "hit", "boom" and "alert", then the bank's exact names; none otherwise.
std::optional<bank::SoundId> alias(std::string_view name);

// Explosions the battle sounds have scheduled themselves (a bomb's impact),
// so that the plain "boom" request the session sends for the same blast is
// skipped once.
struct Sfx {
  static constexpr std::size_t MAX_TIMES = 64;
  std::deque<double> times{};  // ms, oldest first

  // Keeps the newest 64.
  void expect(double at_ms);
  // True, and the expectation used up, when one lies within 700 ms of now.
  bool was_expected(double now_ms);
};

}  // namespace audio::sfx
