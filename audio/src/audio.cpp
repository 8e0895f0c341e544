/*
 * Builds the seeded random source. The lambda holds its state by value, so each copy of a Rand
 * continues the sequence on its own.
 */
#include "audio/src/audio.hpp"

namespace audio {

Rand Rand::from_seed(std::uint64_t seed) {
  return Rand([state = seed]() mutable {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  });
}

}  // namespace audio
