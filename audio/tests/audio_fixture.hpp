#pragma once
// Shared helpers of the audio tests: a scripted random source that records
// how often it was asked, and readers of the scheduler's operation queue.

#include <cstddef>
#include <memory>
#include <variant>
#include <vector>

#include "audio/src/audio.hpp"
#include "audio/src/engine.hpp"

namespace audio_test {

// Hands out the scripted numbers in order, then `rest` for ever.
struct Script {
  std::vector<double> values;
  double rest = 0.5;
  std::size_t calls = 0;
};

inline audio::Rand scripted(const std::shared_ptr<Script>& s) {
  return audio::Rand([s] {
    const std::size_t i = s->calls++;
    return i < s->values.size() ? s->values[i] : s->rest;
  });
}

// The operations of one kind, in queue order.
template <class T>
std::vector<T> ops_of(const std::vector<audio::engine::Op>& ops) {
  std::vector<T> out;
  for (const auto& op : ops) {
    if (const T* t = std::get_if<T>(&op)) out.push_back(*t);
  }
  return out;
}

// Empties the queue, as the engine side does each frame.
inline std::vector<audio::engine::Op> take(audio::engine::Engine& e) {
  std::vector<audio::engine::Op> out;
  out.swap(e.ops);
  return out;
}

}  // namespace audio_test
