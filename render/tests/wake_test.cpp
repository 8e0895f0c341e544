#include "render/src/wake.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/tests/fx_recorder.hpp"

namespace wake_test {

namespace fx = render::fx;
namespace wake = render::wake;
using fx::testing::Recorder;

// Foam steps in a batch of particles: 3 per step plus 2 for bow spray.
std::size_t centre_foams(const Recorder& r) {
  std::size_t n = 0;
  for (const auto& p : r.particles()) n += p.alpha == 0.6;
  return n;
}

TEST(Wake, StepsFollowDistanceNotFrames) {
  struct Case {
    double radius, move;
    std::size_t steps;
    double left;
  };
  const Case cases[] = {{2, 1.0, 2, 0.032}, {1, 1.0, 3, 0.01}, {1, 0.00005, 0, 0}, {0.5, 0.2, 0, 0.2}};
  for (const Case& c : cases) {
    wake::Wake w;
    Recorder r;
    w.begin();
    w.ship({.x = 5, .z = 5, .heading = 0, .radius = c.radius, .id = 7}, r, 0);
    EXPECT_TRUE(r.calls.empty());  // a new ship emits nothing
    w.begin();
    w.ship({.x = 5, .z = 5 + c.move, .heading = 0, .radius = c.radius, .id = 7}, r, 16);
    EXPECT_EQ(centre_foams(r), c.steps) << c.radius << ' ' << c.move;
    EXPECT_NEAR(w.tracks.at(7u).dist, c.left, 1e-12);
    for (const auto& p : r.particles()) {
      EXPECT_EQ(p.kind, 4);
      EXPECT_EQ(p.pos[1], -0.07);
      EXPECT_EQ(p.vel[1], 0);
      EXPECT_EQ(p.color, (fx::Rgb{0.93, 0.97, 1.0}));
      EXPECT_EQ(p.born, 16);
    }
    const std::size_t n = r.particles().size();
    EXPECT_TRUE(n >= 3 * c.steps && n <= 5 * c.steps);
  }
  // Small moves add up: ten frames of 0.1 give the same three steps as one of 1.
  wake::Wake w;
  Recorder r;
  w.ship({.x = 0, .z = 0, .heading = 0, .radius = 1, .id = 1}, r, 0);
  for (int i = 1; i <= 10; ++i) w.ship({.x = 0, .z = 0.1 * i, .heading = 0, .radius = 1, .id = 1}, r, i);
  EXPECT_EQ(centre_foams(r), 3u);
}

TEST(Wake, JumpsTurnsAndTheStern) {
  wake::Wake w;
  Recorder r;
  w.ship({.x = 0, .z = 0, .heading = 0.5, .radius = 1, .id = 3}, r, 0);
  w.tracks.at(3u).dist = 0.1;
  w.ship({.x = 5, .z = 0, .heading = 0, .radius = 1, .id = 3}, r, 0);  // a jump
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(w.tracks.at(3u).pos, (std::array<double, 2>{5, 0}));
  EXPECT_EQ(w.tracks.at(3u).dist, 0.1);
  EXPECT_EQ(w.tracks.at(3u).heading, 0.5);
  w.ship({.x = std::nan(""), .z = 0, .heading = 0, .radius = 1, .id = 3}, r, 0);  // not a number: a jump too
  EXPECT_EQ(w.tracks.at(3u).dist, 0.1);
  w.ship({.x = 5, .z = 0, .heading = 0, .radius = 1, .id = 3}, r, 0);
  EXPECT_EQ(w.tracks.at(3u).heading, 0.5);

  // Heading 3 (just short of pi), moving toward -pi + 0.2: the short way is
  // forward across pi, by 0.2 + (pi - 3) - ... wrapped, never the long way.
  wake::Wake t;
  t.ship({.x = 0, .z = 0, .heading = 3.0, .radius = 1, .id = 1}, r, 0);
  const double dir = -std::numbers::pi + 0.2;
  const double step = 0.1;
  t.ship({.x = std::sin(dir) * step, .z = std::cos(dir) * step, .heading = 0, .radius = 1, .id = 1}, r, 0);
  const double delta = (dir + 2 * std::numbers::pi) - 3.0;
  EXPECT_NEAR(t.tracks.at(1u).heading, 3.0 + delta * 0.15, 1e-9);
  // With d >= 2/3 the heading snaps to the direction of travel.
  wake::Wake s;
  Recorder sr;
  s.ship({.x = 0, .z = 0, .heading = 0, .radius = 1, .id = 1}, sr, 0);
  s.ship({.x = 0.7, .z = 0, .heading = 0, .radius = 1, .id = 1}, sr, 0);
  EXPECT_NEAR(s.tracks.at(1u).heading, std::numbers::pi / 2, 1e-12);
  // Heading +x: the centre foam lies behind the ship (0.95 radius aft), up to
  // the jitter across.
  for (const auto& p : sr.particles()) {
    if (p.alpha == 0.6) {
      EXPECT_NEAR(p.pos[0], 0.7 - 0.95, 1e-12);
      EXPECT_LE(std::fabs(p.pos[2]), 0.06 * 1.5 + 1e-12);
    }
  }
}

TEST(Wake, ForgetsShipsEvery120Frames) {
  wake::Wake w;
  Recorder r;
  for (int f = 1; f <= 120; ++f) {
    w.begin();
    if (f <= 59) w.ship({.x = 0, .z = 0, .heading = 0, .radius = 1, .id = 1}, r, f);
    if (f <= 60) w.ship({.x = 0, .z = 0, .heading = 0, .radius = 1, .id = 2}, r, f);
    if (f == 100) {
      w.end();
      EXPECT_EQ(w.tracks.size(), 2u);  // between multiples of 120 nothing is pruned
    }
  }
  EXPECT_EQ(w.frame, 120u);
  w.end();
  ASSERT_EQ(w.tracks.size(), 1u);
  EXPECT_TRUE(w.tracks.contains(2u));
}

}  // namespace wake_test
