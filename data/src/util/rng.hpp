#pragma once
// The seeded generator: mulberry32 over one 32-bit state. It is the only
// source of randomness of the simulation, the map generators and the computer
// players; restoring a saved state restores the exact sequence of later draws.
// Every draw below consumes exactly one step, so callers can reason about
// draw counts when they keep replays in step.

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>  // std::ranges::begin, distance, iter_swap: <ranges> costs every includer

#include "data/src/util/js.hpp"

namespace data::util::rng {

struct Rng {
  // Advanced by 0x6D2B79F5 (wrapping) before every draw.
  std::uint32_t s;

  // A zero state would make a poor first stretch of output; it becomes the
  // golden-ratio constant instead.
  explicit Rng(std::uint32_t seed) : s(seed == 0 ? 0x9E3779B9u : seed) {}

  // A float converted implicitly would be truncated without wrapping (and is
  // undefined when out of range): float seeds go through create().
  template <std::floating_point F>
  explicit Rng(F) = delete;

  // A generator from a seed that exists as a float (a game seed, a slot, a
  // tick): the value goes through ToUint32 first.
  static Rng create(double seed) { return Rng(js::to_u32(seed)); }

  // A generator for a sub-stream keyed by x.
  static Rng derived(std::uint32_t x) { return Rng(x ^ 0x51ED270Bu); }
  template <std::floating_point F>
  static Rng derived(F) = delete;  // convert with js::to_u32 first

  // A float in [0, 1): a multiple of 2^-32, at most 1 - 2^-32.
  double next() {
    s += 0x6D2B79F5u;
    std::uint32_t t = (s ^ (s >> 15)) * (s | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    const std::uint32_t v = t ^ (t >> 14);
    return static_cast<double>(v) * (1.0 / 4294967296.0);
  }

  // floor(next() * n), as a float.
  double int_(double n) { return std::floor(next() * n); }

  // floor(next() * n) as an index; a negative or NaN product gives 0.
  std::size_t index(std::size_t n) {
    const double p = std::floor(next() * static_cast<double>(n));
    return p > 0.0 ? static_cast<std::size_t>(p) : 0;
  }

  // a + next() * (b - a): for a < b a float in [a, b).
  double range(double a, double b) { return a + next() * (b - a); }

  // One draw, true when it falls below p: never for p <= 0 or NaN, always for
  // p >= 1.
  bool chance(double p) { return next() < p; }

  // Fisher-Yates from the back: exactly len - 1 draws, none for fewer than two
  // elements.
  template <std::ranges::random_access_range R>
  void shuffle(R&& list) {
    const auto first = std::ranges::begin(list);
    const auto len = static_cast<std::size_t>(std::ranges::distance(list));
    for (std::size_t i = len; i-- > 1;) {
      const std::size_t j = index(i + 1);
      std::ranges::iter_swap(first + static_cast<std::ptrdiff_t>(i), first + static_cast<std::ptrdiff_t>(j));
    }
  }

  friend bool operator==(const Rng&, const Rng&) = default;
};

// A stateless hash of h to a float in [0, 1).
inline double hash_unit(std::uint32_t h) {
  h ^= h >> 13;
  h *= 0x4BF19F61u;
  h ^= h >> 16;
  return static_cast<double>(h) * (1.0 / 4294967296.0);
}

// A stateless hash of a lattice point and a seed to a float in [0, 1). The
// coordinates and the seed go through ToInt32 (the seed truncated toward zero
// first, as ToInt32 does anyway).
inline double hash2(double x, double z, double seed) {
  // ToInt32 and ToUint32 share their bits; the wrapping products below only
  // see the bits.
  const std::uint32_t ix = js::to_u32(x), iz = js::to_u32(z), is = js::to_u32(seed);
  std::uint32_t h = ix * 374761393u + iz * 668265263u + is * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<double>(h) * (1.0 / 4294967296.0);
}

}  // namespace data::util::rng
