#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "audio/src/spatial.hpp"

namespace {
using audio::spatial::CameraView;
using audio::spatial::ListenerView;
using audio::spatial::Spatial;

constexpr double INF = std::numeric_limits<double>::infinity();

// A camera looking at the origin with no turn: u runs along +x, v along +z,
// one view unit is 10 map units both ways.
ListenerView square_view(double dist, double half = 10) {
  return {.x = 0, .z = 0, .yaw = 0, .dist = dist, .half_width = half, .half_depth = half};
}

TEST(Spatial, PlacementsOfPoints) {
  const double far_air = std::pow(26.0 / 86.0, 0.6);
  const double far_lowpass = 18000 * std::pow(26.0 / 86.0, 1.5);
  struct Row {
    const char* what;
    std::optional<ListenerView> view;
    double x, z;
    double gain, pan, cutoff, wet;
  };
  const Row rows[] = {
      {"no view", std::nullopt, 5, 5, 0.7, 0, 12000, 1},
      {"view centre", square_view(26), 0, 0, 1, 0, 18000, 0.7},
      {"right edge", square_view(26), 10, 0, 0.45, 0.85, 18000 / 1.32, 1.2},
      {"left edge", square_view(26), -10, 0, 0.45, -0.85, 18000 / 1.32, 1.2},
      {"far side edge", square_view(26), 0, 10, 0.45, 0, 18000 / 1.32, 1.2},
      {"near side edge", square_view(26), 0, -10, 0.45 * 0.85, 0, 18000 / 1.32, 1.2},
      {"inside the easing", square_view(26), 7.75, 0, 0.725, 0.85 * 0.775, 18000, 0.7 + 0.8 * 0.775 / 1.6},
      {"beyond the edge", square_view(26), 16, 0, 0.45 * 0.25, 1, 18000 / 2.28, 1.5},
      {"r 2.2", square_view(26), 22, 0, 0, 0, 2000, 1},
      {"r 3", square_view(26), 0, 30, 0, 0, 2000, 1},
      {"infinite x", square_view(26), INF, 0, 0, 0, 2000, 1},
      {"infinite z", square_view(26), 0, -INF, 0, 0, 2000, 1},
      {"far camera, centre", square_view(86), 0, 0, far_air, 0, far_lowpass, 1.2},
      {"far camera, right edge", square_view(86), 10, 0, far_air * 0.45, 0.85, far_lowpass / 1.32, 1.7},
      {"close camera", square_view(5), 0, 0, 1, 0, 18000, 0.7},
      {"zero half-width, centre", square_view(0, 0), 0, 0, 0, 0, 2000, 1},
      {"zero half-width, aside", square_view(0, 0), 1, 0, 0, 0, 2000, 1},
      {"negative distance", square_view(-5), 0, 0, 0, 0, 2000, 1},
  };
  for (const Row& r : rows) {
    Spatial s;
    s.set_view(r.view);
    const auto m = s.place(r.x, r.z);
    SCOPED_TRACE(r.what);
    EXPECT_NEAR(m.gain, r.gain, 1e-12);
    EXPECT_NEAR(m.pan, r.pan, 1e-12);
    EXPECT_NEAR(m.cutoff, r.cutoff, 1e-9);
    EXPECT_NEAR(m.wet_scale, r.wet, 1e-12);
  }
  // The printed figures of the far camera.
  EXPECT_NEAR(far_air, 0.488, 5e-4);
  EXPECT_NEAR(far_lowpass, 2992, 0.5);
}

TEST(Spatial, TurnedViewMeasuresAcrossAndAlong) {
  Spatial s;
  // A quarter turn: the map's +z now lies across the view.
  s.set_view(ListenerView{
      .x = 100, .z = 50, .yaw = std::numbers::pi / 2, .dist = 26, .half_width = 20, .half_depth = 8});
  const auto o = s.view_offset(100, 60);
  EXPECT_NEAR(o.u, -0.5, 1e-12);
  EXPECT_NEAR(o.v, 0, 1e-12);
  EXPECT_NEAR(o.r, 0.5, 1e-12);
  const auto p = s.view_offset(104, 50);
  EXPECT_NEAR(p.u, 0, 1e-12);
  EXPECT_NEAR(p.v, 0.5, 1e-12);
  EXPECT_NEAR(s.place(100, 60).pan, -0.425, 1e-12);

  Spatial none;
  const auto z = none.view_offset(3, 4);
  EXPECT_EQ(z.r, 0);
  EXPECT_EQ(z.u, 0);
  EXPECT_EQ(z.v, 0);
}

TEST(Spatial, SetViewRecomputesOnlyOnChange) {
  Spatial s;
  const ListenerView a = square_view(86);
  s.set_view(a);
  ASSERT_TRUE(s.zoom.has_value());
  const double air = s.zoom->air;
  // Spoil the cached values: an unchanged view must leave them alone.
  s.zoom->air = 123;
  s.cos_yaw = 5;
  s.set_view(a);
  EXPECT_EQ(s.zoom->air, 123);
  EXPECT_EQ(s.cos_yaw, 5);
  // A change of yaw alone recomputes the zoom as well as the trigonometry.
  ListenerView b = a;
  b.yaw = 0.25;
  s.set_view(b);
  EXPECT_EQ(s.zoom->air, air);
  EXPECT_NEAR(s.cos_yaw, std::cos(0.25), 1e-15);
  EXPECT_NEAR(s.sin_yaw, std::sin(0.25), 1e-15);
  // No view: zoom and view absent, and placement falls back.
  s.set_view(std::nullopt);
  EXPECT_FALSE(s.zoom.has_value());
  EXPECT_FALSE(s.view.has_value());
  EXPECT_EQ(s.place(0, 0).gain, 0.7);
  // A view whose zoom is absent (as after the reset above) recomputes even
  // when equal to the stored one.
  s.view = a;
  s.cos_yaw = 5;
  s.set_view(a);
  EXPECT_EQ(s.cos_yaw, 1);
}

TEST(Spatial, ListenerViewFromCamera) {
  const double t = std::tan(std::numbers::pi / 6);  // a 60 degree field of view
  struct Row {
    CameraView cam;
    double half_width, half_depth;
  };
  const Row rows[] = {
      // Steep camera: the depth is the plain extent over the pitch's sine.
      {{.tx = 3, .tz = 4, .yaw = 0.5, .dist = 40, .pitch = std::numbers::pi / 2, .fov = 60, .aspect = 2},
       80 * t,
       40 * t},
      {{.tx = 3, .tz = 4, .yaw = 0.5, .dist = 40, .pitch = std::numbers::pi / 6, .fov = 60, .aspect = 1.5},
       60 * t,
       80 * t},
      // A flat camera stretches the depth at most twofold.
      {{.tx = 3, .tz = 4, .yaw = 0.5, .dist = 40, .pitch = 0.1, .fov = 60, .aspect = 1}, 40 * t, 80 * t},
  };
  for (const Row& r : rows) {
    const ListenerView v = audio::spatial::listener_of(r.cam);
    EXPECT_EQ(v.x, 3);
    EXPECT_EQ(v.z, 4);
    EXPECT_EQ(v.yaw, 0.5);
    EXPECT_EQ(v.dist, 40);
    EXPECT_NEAR(v.half_width, r.half_width, 1e-12);
    EXPECT_NEAR(v.half_depth, r.half_depth, 1e-12);
  }
}

}  // namespace
