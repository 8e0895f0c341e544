/*
 * Records every particle, sprite and decal call made on an FxSink into one ordered list of
 * variants, so tests can compare whole call sequences for equality or pull out the calls of one
 * kind in order.
 */
#pragma once
// A recording effect sink for the effect models' tests: every call with its
// arguments, in order.

#include <cstdint>
#include <variant>
#include <vector>

#include "render/src/fx.hpp"

namespace render::fx::testing {

// The sprite arguments as passed, compared member by member.
struct SpriteCall {
  std::uint8_t additive;
  Rgb color;
  double x, y, z, w, h, alpha;
  friend bool operator==(const SpriteCall&, const SpriteCall&) = default;
};

struct DecalCall {
  std::uint8_t kind;
  Mat4 m;
  Rgb color;
  double alpha;
  friend bool operator==(const DecalCall&, const DecalCall&) = default;
};

using Call = std::variant<Particle, SpriteCall, DecalCall>;

// The calls stay interleaved in calls; the typed views copy them out, and clear resets the list
// between steps.
struct Recorder : FxSink {
  std::vector<Call> calls;

  void particle(const Particle& p) override { calls.emplace_back(p); }
  void sprite(std::uint8_t additive, const Rgb& color, double x, double y, double z, double w, double h,
              double alpha) override {
    calls.emplace_back(SpriteCall{additive, color, x, y, z, w, h, alpha});
  }
  void decal(std::uint8_t kind, const Mat4& m, Rgb color, double alpha) override {
    calls.emplace_back(DecalCall{kind, m, color, alpha});
  }

  // The calls of one kind, in order.
  template <class T>
  std::vector<T> all() const {
    // get_if skips entries of other kinds and keeps the relative order.
    std::vector<T> out;
    for (const Call& c : calls) {
      if (const T* t = std::get_if<T>(&c)) out.push_back(*t);
    }
    return out;
  }
  std::vector<Particle> particles() const { return all<Particle>(); }
  std::vector<SpriteCall> sprites() const { return all<SpriteCall>(); }
  std::vector<DecalCall> decals() const { return all<DecalCall>(); }
  void clear() { calls.clear(); }
};

}  // namespace render::fx::testing
