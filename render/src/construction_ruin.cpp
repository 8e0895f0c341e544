// The rubble a destroyed building leaves behind.

#include <algorithm>
#include <cmath>

#include "data/src/util/math.hpp"
#include "render/src/construction.hpp"

namespace render::construction {

namespace {

constexpr double RUIN_LIFE = 45.0;
constexpr double SINK_FROM = 41.0;  // the heap sinks over its last 4 s
constexpr double HALF_PI = ::data::util::math::PI / 2;

}  // namespace

void ruin(SiteSink& sink, const RuinInfo& info, double now) {
  const double age = now - info.start;
  // Also false for a NaN age: a ruin without a clock is not drawn.
  if (!(age >= 0 && age <= RUIN_LIFE)) return;
  const double half = info.size * 0.5;
  const double down = std::max(age - SINK_FROM, 0.0) * 0.25 * 0.6 * half;
  // Quarter turns chosen by the building, so that neighbouring heaps differ.
  const double yaw = std::fmod(info.seed, 4.0) * HALF_PI;
  sink.rubble(info.look_class, scatter::trs(info.x, info.y - down, info.z, yaw, half, 0.85 * half, half));
}

}  // namespace render::construction
