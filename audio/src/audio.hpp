#pragma once
// The audio facade's module. For now it holds the random source that every
// random choice of the audio logic draws from.

#include <cstdint>
#include <functional>
#include <utility>

namespace audio {

// A source of uniform numbers in [0, 1), one per call. The audio core seeds
// it; tests hand it a callable that scripts the exact sequence.
class Rand {
 public:
  explicit Rand(std::function<double()> next) : next_(std::move(next)) {}
  // One step of SplitMix64 per number: the top 53 bits of its output over 2^53.
  static Rand from_seed(std::uint64_t seed);

  double operator()() { return next_(); }

 private:
  std::function<double()> next_;
};

}  // namespace audio
