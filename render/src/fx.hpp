#pragma once
// The one interface through which every effect model hands its output to the
// engine side: particles (animated by their ring's shader from their birth
// data), camera-facing sprites and oriented decals. The models never see the
// engine; tests record the calls.

#include <array>
#include <cstdint>
#include <string_view>

#include "render/src/ground.hpp"
#include "render/src/scatter.hpp"

namespace render::fx {

using Rgb = ground::Rgb;
using Mat4 = scatter::Mat4;
using Vec3 = std::array<double, 3>;

// Particle kinds: 0 bursts (sparks, spray, debris), 1 smoke puffs, 2 the
// nuclear cloud, 3 additive flame, 4 flat foam on the water.
struct Particle {
  Vec3 pos{};       // start position
  Vec3 vel{};       // per second
  double born = 0;  // ms, on the frame clock
  double life = 0;  // s
  double size = 0;
  double grow = 0;  // growth over the life
  Rgb color{};      // linear
  double alpha = 0;
  std::uint8_t kind = 0;

  friend bool operator==(const Particle&, const Particle&) = default;
};

// Every model builds its particles here, so that a field added to Particle
// has one place to be filled in.
inline Particle particle(const Vec3& pos, const Vec3& vel, double born, double life, double size, double grow,
                         const Rgb& color, double alpha, std::uint8_t kind) {
  Particle p;
  p.pos = pos;
  p.vel = vel;
  p.born = born;
  p.life = life;
  p.size = size;
  p.grow = grow;
  p.color = color;
  p.alpha = alpha;
  p.kind = kind;
  return p;
}

class FxSink {
 public:
  virtual ~FxSink() = default;
  virtual void particle(const Particle& p) = 0;
  // A camera-facing quad centred on (x, y, z); additive 0 is the normal set,
  // any other value the additive one.
  virtual void sprite(std::uint8_t additive, const Rgb& color, double x, double y, double z, double w,
                      double h, double alpha) = 0;
  // An oriented quad placed by m, drawn as decal kind 0..9 says.
  virtual void decal(std::uint8_t kind, const Mat4& m, Rgb color, double alpha) = 0;
};

// The linear colour of a colour text; white when it does not parse.
Rgb color(std::string_view text);

// A flat transform for ground decals: at (x, y, z), turned by yaw, scaled by
// size across and 1 up.
Mat4 flat(double x, double y, double z, double yaw, double size);

// The effect models' random source: one draw of a 64-bit xorshift (12, 25,
// 27) with a multiplied output, a number in [0, 1). Each model keeps its own
// state and seed.
double random_unit(std::uint64_t& state);

}  // namespace render::fx
