#include "audio/src/spatial.hpp"

#include <cmath>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace audio::spatial {
namespace js = data::util::js;

namespace {

double clamp_js(double v, double lo, double hi) { return js::min(js::max(v, lo), hi); }

// A sound too far off (or at no sensible place) to be heard at all.
constexpr SpatialMix INAUDIBLE{.gain = 0, .pan = 0, .cutoff = 2000, .wet_scale = 1};

// Full level in the middle of the view, easing to 0.45 at its edge, then
// falling to nothing at 2.2 view units.
double distance_factor(double r) {
  if (r <= 0.55) return 1.0;
  if (r <= 1.0) {
    const double b = (r - 0.55) / 0.45;
    const double s = b <= 0.0 ? 0.0 : b >= 1.0 ? 1.0 : b * b * (3.0 - 2.0 * b);
    return 1.0 - 0.55 * s;
  }
  const double f = 1.0 - (r - 1.0) / 1.2;
  return 0.45 * f * f;
}

}  // namespace

ListenerView listener_of(const CameraView& c) {
  // The tangent of half the field of view, its degrees read as the camera's
  // picking reads them.
  const double t = js::tan(::data::util::math::deg_to_rad(c.fov) * 0.5);
  return {.x = c.tx,
          .z = c.tz,
          .yaw = c.yaw,
          .dist = c.dist,
          .half_width = c.aspect * c.dist * t,
          .half_depth = c.dist * t / js::max(0.5, js::sin(c.pitch))};
}

Zoom zoom_of(double d) {
  const double k = 26.0 / d;
  return {.air = clamp_js(js::pow(k, 0.6), 0.4, 1.0),
          .lowpass = clamp_js(18000.0 * js::pow(k, 1.5), 2200.0, 18000.0),
          .far = clamp_js((d - 26.0) / 60.0, 0.0, 1.0)};
}

void Spatial::set_view(const std::optional<ListenerView>& next) {
  if (!next) {
    zoom.reset();
  } else if (!(zoom && view && *view == *next)) {
    cos_yaw = js::cos(next->yaw);
    sin_yaw = js::sin(next->yaw);
    zoom = zoom_of(next->dist);
  }
  view = next;
}

ViewOffset Spatial::view_offset(double x, double z) const {
  if (!view) return {};
  const double dx = x - view->x, dz = z - view->z;
  const double u = (dx * cos_yaw - dz * sin_yaw) / view->half_width;
  const double v = (dx * sin_yaw + dz * cos_yaw) / view->half_depth;
  return {.r = js::hypot(u, v), .u = u, .v = v};
}

SpatialMix Spatial::place(double x, double z) const {
  if (!view) return {.gain = 0.7, .pan = 0, .cutoff = 12000, .wet_scale = 1};
  const ViewOffset o = view_offset(x, z);
  // A view of no extent (a camera distance of 0) gives 0 / 0 at its centre;
  // such a point must stay silent rather than reach the mixer as not-a-number.
  if (std::isinf(o.u) || std::isinf(o.v) || std::isnan(o.u) || std::isnan(o.v) || o.r >= 2.2)
    return INAUDIBLE;
  const Zoom zm = zoom ? *zoom : zoom_of(view->dist);
  const double a = distance_factor(o.r);
  const double c = 0.15 * clamp_js(-o.v, 0.0, 1.0);
  SpatialMix m{.gain = zm.air * a * (1.0 - c),
               .pan = clamp_js(0.85 * o.u, -1.0, 1.0),
               .cutoff = zm.lowpass / (1.0 + 1.6 * js::max(0.0, o.r - 0.8)),
               .wet_scale = 0.5 * zm.far + 0.7 + 0.8 * js::min(1.0, o.r / 1.6)};
  // A distance that is not a number (a negative one) spoils the zoom values
  // the same way.
  if (std::isnan(m.gain)) return INAUDIBLE;
  return m;
}

}  // namespace audio::spatial
