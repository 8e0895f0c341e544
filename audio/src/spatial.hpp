#pragma once
// Where a sound is heard from: the listener is the visible part of the map,
// so positions are measured in units of the view's own half-width and
// half-depth. A sound at the same place on the screen sounds the same at every
// zoom; the camera's distance adds its own overall loss of level, brightness
// and dryness.

#include <optional>

namespace audio::spatial {

struct ListenerView {
  double x = 0, z = 0;                    // the map point the camera looks at
  double yaw = 0;                         // turn about the vertical axis, radians
  double dist = 0;                        // camera distance from that point
  double half_width = 0, half_depth = 0;  // half the visible ground, across and along the view

  bool operator==(const ListenerView&) const = default;
};

// The camera as the game view reads it.
struct CameraView {
  double tx = 0, tz = 0;  // the ground point looked at
  double yaw = 0;         // radians
  double dist = 0;        // camera to that point
  double pitch = 0;       // downward tilt, radians
  double fov = 0;         // vertical field of view, degrees
  double aspect = 0;      // viewport width over height
};

// The listener view of a camera: the visible ground's half extents from the
// field of view, the depth stretched by a low pitch (at most twice).
ListenerView listener_of(const CameraView& camera);

// What the camera's distance does to every placed sound.
struct Zoom {
  double air = 1;          // gain factor
  double lowpass = 18000;  // Hz
  double far = 0;          // 0 to 1, more reverb
};
Zoom zoom_of(double dist);

struct SpatialMix {
  double gain = 0;       // linear factor
  double pan = 0;        // -1 left to 1 right
  double cutoff = 0;     // Hz
  double wet_scale = 1;  // factor on the sound's reverb share
};

struct ViewOffset {
  double r = 0;  // distance from the view centre in view units
  double u = 0;  // across the view, half-widths
  double v = 0;  // along the view, half-depths
};

struct Spatial {
  std::optional<ListenerView> view;
  std::optional<Zoom> zoom;  // from view.dist, kept until the view changes
  double cos_yaw = 1, sin_yaw = 0;

  // Recomputes the trigonometry and the zoom only when the view changed.
  void set_view(const std::optional<ListenerView>& next);
  SpatialMix place(double x, double z) const;
  // (0, 0, 0) without a view.
  ViewOffset view_offset(double x, double z) const;
};

}  // namespace audio::spatial
