#pragma once
// Foam behind moving ships. One small track per ship measures how far it has
// moved since it was last seen and lays foam at a fixed spacing along the
// way, so that a wake is as dense at 20 frames per second as at 144. The foam
// leaves through the effect sink as flat foam particles; nothing is kept
// about a particle once emitted.

#include <array>
#include <cstdint>

#include "data/src/util/collections.hpp"
#include "render/src/fx.hpp"

namespace render::wake {

// One ship's track.
struct Track {
  std::array<double, 2> pos{};  // x, z when last moved
  double dist = 0;              // travelled but not yet turned into foam
  double heading = 0;           // smoothed direction of travel; 0 along +z, pi/2 along +x
  std::uint64_t seen = 0;       // frame when the ship was last passed
};

// A ship as the caller samples it this frame.
struct ShipSample {
  double x = 0;
  double z = 0;
  double heading = 0;
  double radius = 0;
  std::uint32_t id = 0;
};

inline constexpr std::uint64_t WAKE_SEED = 0xa11ce;

struct Wake {
  data::util::OrderedMap<std::uint32_t, Track> tracks;
  std::uint64_t frame = 0;
  std::uint64_t rng = WAKE_SEED;

  Wake() = default;

  // Once per frame, before the ships.
  void begin() { ++frame; }
  // Updates the ship's track and emits its foam, born at `now` (ms).
  void ship(const ShipSample& s, fx::FxSink& sink, double now);
  // Once per frame, after the ships: every 120 frames, forgets ships not seen
  // for more than 60.
  void end();
};

// One foam particle on the water at (x, z), moving (vx, vz).
void spawn(fx::FxSink& sink, double x, double z, double vx, double vz, double life, double size, double grow,
           double alpha, double now);

}  // namespace render::wake
