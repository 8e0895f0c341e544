#include "audio/src/sfx.hpp"

#include <cmath>

namespace audio::sfx {

std::optional<bank::SoundId> alias(std::string_view name) {
  if (name == "hit") return bank::SoundId::rifle;
  if (name == "boom") return bank::SoundId::blast;
  if (name == "alert") return bank::SoundId::notify;
  return bank::lookup(name);
}

void Sfx::expect(double at_ms) {
  times.push_back(at_ms);
  while (times.size() > MAX_TIMES) times.pop_front();
}

bool Sfx::was_expected(double now_ms) {
  for (auto it = times.begin(); it != times.end(); ++it) {
    if (std::fabs(*it - now_ms) < 700.0) {
      times.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace audio::sfx
