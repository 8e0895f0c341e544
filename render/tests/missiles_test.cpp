/*
 * Tests the missile effects. MissileFx keeps lists of flights, blasts, interceptor shots and
 * nukes. launch, intercept, interceptor and nuke add to or end those lists and emit particles into
 * a Recorder. Each update() call, wrapped here by frame(), draws missile models through a callback
 * and sprites, particles and decals into the recorder, and retires entries whose time has passed.
 * All times are in milliseconds, and each test checks what the recorder captured.
 */
#include "render/src/missiles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/tests/fx_recorder.hpp"

namespace missiles_test {

namespace fx = render::fx;
namespace missiles = render::missiles;
using fx::testing::Recorder;
using missiles::MissileFx;

// Sloped ground, so the launch point (height 0) and the target (height 1.2) stand at different
// heights.
double ground_of(double x, double) { return 0.1 * x; }

// The target is 12 across and 16 deep, a distance of 20, so the arc height is the arc factor times
// 20.
missiles::Launch launch_of(double arc_factor, bool nuclear = false) {
  return {.model = "v2",
          .kind = "v2_rocket",
          .x0 = 0,
          .z0 = 0,
          .x1 = 12,
          .z1 = 16,
          .dur = 10,
          .arc_factor = arc_factor,
          .size = 3,
          .owner = 2,
          .nuclear = nuclear};
}

struct Drawn {
  std::string model;
  std::int32_t owner;
  fx::Mat4 m;
};

// Runs one update at time now and returns the model draws made through the callback; sprites,
// particles and decals go to the recorder.
std::vector<Drawn> frame(MissileFx& fx_, Recorder& r, double now,
                         const std::optional<missiles::RangeRings>& rings = std::nullopt) {
  std::vector<Drawn> out;
  fx_.update(
      r,
      [&](std::string_view model, std::int32_t owner, const fx::Mat4& m) {
        out.push_back({std::string(model), owner, m});
      },
      now, rings);
  return out;
}

TEST(Missiles, LaunchTimingArcAndPaths) {
  MissileFx m;
  Recorder r;
  m.launch(launch_of(0.4), ground_of, r, 0, 100);
  ASSERT_EQ(m.flights.size(), 1u);
  const missiles::Flight& f = m.flights[0];
  // 0.4 * 20 = 8. Launched at time 0, the flight starts at 450 and lands at 1350, a 900 ms flight
  // after the launch smoke at 250.
  EXPECT_EQ(f.arc, 8);
  EXPECT_EQ(f.start, 450);
  EXPECT_EQ(f.end, 1350);
  EXPECT_FALSE(f.flat);
  // The start point is 0.1 above the ground; the end point is on the ground at the target.
  EXPECT_EQ(f.from, (fx::Vec3{0, 0.1, 0}));
  EXPECT_EQ(f.to, (fx::Vec3{12, ground_of(12, 16), 16}));
  const auto smoke = r.particles();
  ASSERT_EQ(smoke.size(), 18u);
  for (const auto& p : smoke) {
    EXPECT_EQ(p.born, 250);
    EXPECT_EQ(p.color, m.smoke_light);
    EXPECT_EQ(p.pos[1], 0.3);
  }
  EXPECT_EQ(missiles::at(f, 1), f.to);
  EXPECT_EQ(missiles::at(f, 0), f.from);

  struct Case {
    double arc_factor;
    bool flat;
  };
  // The flat (cruise) path is chosen below an arc factor somewhere between 0.19 and 0.2.
  for (const Case c : {Case{0.06, true}, Case{0.2, false}, Case{0.19, true}}) {
    MissileFx x;
    x.launch(launch_of(c.arc_factor), ground_of, r, 0, 100);
    EXPECT_EQ(x.flights[0].flat, c.flat) << c.arc_factor;
  }
  MissileFx cruise;
  cruise.launch(launch_of(0.06), ground_of, r, 0, 100);
  const missiles::Flight& cf = cruise.flights[0];
  // A cruise missile first climbs straight up (x and z are still 0 at 3% of the flight), then
  // holds 2.6 above the target's ground.
  const fx::Vec3 early = missiles::at(cf, 0.03);
  EXPECT_EQ(early[0], 0);
  EXPECT_EQ(early[2], 0);
  EXPECT_GT(early[1], cf.from[1]);
  EXPECT_NEAR(missiles::at(cf, 0.5)[1], ground_of(12, 16) + 2.6, 1e-12);  // cruise height
  EXPECT_EQ(missiles::at(cf, 1), cf.to);
}

TEST(Missiles, FlightDrawingTrailAndImpact) {
  for (const bool nuclear : {false, true}) {
    MissileFx m;
    Recorder r;
    m.launch(launch_of(0.4, nuclear), ground_of, r, 0, 100);
    r.clear();
    EXPECT_TRUE(frame(m, r, 449).empty());  // only the launch smoke so far
    EXPECT_TRUE(r.calls.empty());
    // Trail puffs at most every 25 ms, at any frame rate.
    std::size_t puffs = 0, frames = 0;
    // Each 5 ms frame of the 900 ms flight draws one model, scaled to 2.6, and two sprites, the
    // first additive and square.
    for (double t = 450; t < 1350; t += 5, ++frames) {
      r.clear();
      const auto drawn = frame(m, r, t);
      ASSERT_EQ(drawn.size(), 1u);
      EXPECT_EQ(drawn[0].model, "v2");
      EXPECT_EQ(drawn[0].owner, 2);
      EXPECT_NEAR(std::hypot(drawn[0].m[0], drawn[0].m[1], drawn[0].m[2]), 2.6, 1e-12);
      const auto sprites = r.sprites();
      ASSERT_EQ(sprites.size(), 2u);
      EXPECT_EQ(sprites[0].additive, 1);
      EXPECT_EQ(sprites[0].w, sprites[0].h);
      puffs += r.particles().size();
    }
    // A trail puff at most every 25 ms allows at most 900 / 25 + 1 = 37 puffs; the lower bound,
    // 30, checks they are not skipped.
    EXPECT_LE(puffs, 900u / 25 + 1);
    EXPECT_GE(puffs, 900u / 30);
    r.clear();
    frame(m, r, 1350);
    EXPECT_TRUE(m.flights.empty());
    std::array<std::size_t, 5> kinds{};
    for (const auto& p : r.particles()) ++kinds.at(p.kind);
    // A nuclear landing emits nothing and leaves no blast, so its effects must come from a
    // separate nuke() call. A plain one emits 32 particles of kind 1 and 16 of kind 3, plus a
    // blast that lasts exactly 2500 ms.
    if (nuclear) {
      EXPECT_EQ(kinds, (std::array<std::size_t, 5>{}));
      EXPECT_TRUE(m.blasts.empty());
    } else {
      EXPECT_EQ(kinds, (std::array<std::size_t, 5>{0, 14 + 18, 0, 16, 0}));
      ASSERT_EQ(m.blasts.size(), 1u);
      r.clear();
      frame(m, r, 1350 + 2499);
      EXPECT_EQ(m.blasts.size(), 1u);
      frame(m, r, 1350 + 2500);
      EXPECT_TRUE(m.blasts.empty());
    }
  }
  // Large frames: a puff every frame.
  MissileFx m;
  Recorder r;
  m.launch(launch_of(0.06), ground_of, r, 0, 100);
  std::size_t puffs = 0;
  for (double t = 450; t < 1350; t += 40) {
    r.clear();
    frame(m, r, t);
    puffs += r.particles().size();
    for (const auto& p : r.particles()) EXPECT_EQ(p.color, m.smoke_grey);  // cruise trail
  }
  // 40 ms frames from 450 up to 1330 make 23 frames, and each one gets a puff.
  EXPECT_EQ(puffs, 23u);
}

TEST(Missiles, InterceptorsAndInterceptions) {
  // A nuclear missile intercepted before it leaves the silo: 9 above the ground.
  MissileFx m;
  Recorder r;
  m.launch(launch_of(0.45, true), ground_of, r, 0, 100);
  r.clear();
  // Called at time 100, before the flight's start at 450; the flight is removed and 33 particles
  // are emitted.
  m.intercept(2, true, 12, 16, 100, ground_of, r);
  EXPECT_TRUE(m.flights.empty());
  auto ps = r.particles();
  ASSERT_EQ(ps.size(), 33u);
  EXPECT_EQ(ps[0].pos, (fx::Vec3{12, ground_of(12, 16) + 9, 16}));
  EXPECT_EQ(ps[0].size, 6);
  // Found only by owner and a target within 0.01.
  MissileFx n;
  n.launch(launch_of(0.4), ground_of, r, 0, 100);
  // The flight is found by owner and by a target within 0.01 on each axis: owner 3 and an x off by
  // 0.011 both miss, while 0.009 off on both axes hits.
  n.intercept(3, false, 12, 16, 900, ground_of, r);
  n.intercept(2, false, 12.011, 16, 900, ground_of, r);
  EXPECT_EQ(n.flights.size(), 1u);
  r.clear();
  n.intercept(2, false, 12.009, 15.991, 900, ground_of, r);
  EXPECT_TRUE(n.flights.empty());
  EXPECT_NE(r.particles()[0].pos[1], ground_of(12.009, 15.991) + 6);  // on the flight's path

  for (const bool hit : {true, false}) {
    MissileFx s;
    s.launch(launch_of(0.4), ground_of, r, 0, 100);
    r.clear();
    // Either way, the interceptor launch emits 8 particles and adds one shot.
    s.interceptor(2, hit, 4, 4, 12, 16, 3, 500, 100, ground_of, r);
    ASSERT_EQ(s.shots.size(), 1u);
    EXPECT_EQ(r.particles().size(), 8u);
    const fx::Vec3 meet = s.shots[0].meet;
    if (hit) {
      // A hit meets the missile where it is at 900 ms: (900 - 450) / 900 = 0.5 of the way along
      // its flight.
      EXPECT_EQ(meet, missiles::at(s.flights[0], (900.0 - 450) / 900));  // where the missile is at the end
    }
    r.clear();
    frame(s, r, 700);
    EXPECT_EQ(r.sprites().size(), 2u + 2u);  // the missile and the interceptor
    r.clear();
    frame(s, r, 900);
    EXPECT_TRUE(s.shots.empty());
    std::size_t at_meet = 0;
    for (const auto& p : r.particles()) at_meet += p.pos == meet;
    // At 900 the shot is removed. The test expects a miss to leave 7 particles at the meeting
    // point and a hit none there.
    EXPECT_EQ(at_meet, hit ? 0u : 7u);  // a miss: a flash and 6 smoke
  }
}

TEST(Missiles, NuclearBlastCloudAndScorch) {
  MissileFx m;
  Recorder r;
  m.nuke(r, 10, 0.5, 20, 4, 1000);
  std::array<std::size_t, 5> kinds{};
  for (const auto& p : r.particles()) ++kinds.at(p.kind);
  // Detonating emits 36 particles of kind 1 and 126 of kind 2.
  EXPECT_EQ(kinds, (std::array<std::size_t, 5>{0, 36, 40 + 56 + 30, 0, 0}));
  struct Case {
    double age_s, scorch;
  };
  // The scorch fades in over 1.5 s (0.75 s gives 0.5), holds at 1 until 70 s, then fades out by 90
  // s: 80 s gives (90 - 80) / 20 = 0.5 and 89.9 s gives 0.005.
  const Case cases[] = {{0.75, 0.5}, {1.5, 1}, {40, 1}, {70, 1}, {80, 0.5}, {89.9, 0.005}};
  for (const Case& c : cases) {
    r.clear();
    frame(m, r, 1000 + c.age_s * 1000);
    const auto decals = r.decals();
    ASSERT_FALSE(decals.empty());
    const auto& scorch = decals.back();
    EXPECT_EQ(scorch.kind, 8);
    EXPECT_NEAR(scorch.color[0], c.scorch, 1e-9) << c.age_s;
    EXPECT_EQ(scorch.m[0], 9.6);
  }
  r.clear();
  // At 90 s the nuke is removed and nothing more is drawn.
  frame(m, r, 1000 + 90000);
  EXPECT_TRUE(m.nukes.empty());
  EXPECT_TRUE(r.calls.empty());
}

TEST(Missiles, RangeRingsAndDeterminism) {
  MissileFx m;
  Recorder r;
  const double inf = std::numeric_limits<double>::infinity();
  // Each ring is x, y, z, radius. Rings with a radius of 0, infinity or -1 draw nothing, leaving
  // only the first.
  const std::vector<std::array<double, 4>> rings{{1, 2, 3, 40}, {0, 0, 0, 0}, {5, 0, 5, inf}, {6, 0, 6, -1}};
  frame(m, r, 0, missiles::RangeRings{.nuclear = true, .rings = rings});
  auto decals = r.decals();
  ASSERT_EQ(decals.size(), 2u);
  EXPECT_EQ(decals[0].kind, 9);
  EXPECT_EQ(decals[0].color, m.ring_nuclear);
  EXPECT_EQ(decals[0].m[0], 40);
  // The decal is scaled by the radius, 40, and placed 0.2 above the ring's y of 2.
  EXPECT_EQ(decals[0].m[13], 2.2);
  r.clear();
  frame(m, r, 0, missiles::RangeRings{.nuclear = false, .rings = rings});
  EXPECT_EQ(r.decals()[0].color, m.ring_color);

  // Two records fed the same calls give the same output.
  Recorder a, b;
  MissileFx x, y;
  for (auto* pair : {&x, &y}) {
    Recorder& out = pair == &x ? a : b;
    pair->launch(launch_of(0.4), ground_of, out, 0, 100);
    pair->interceptor(2, false, 1, 1, 12, 16, 4, 100, 100, ground_of, out);
    pair->nuke(out, 3, 0, 3, 2, 200);
    for (double t = 200; t < 3000; t += 33) frame(*pair, out, t);
  }
  EXPECT_EQ(a.calls, b.calls);
  EXPECT_GT(a.particles().size(), 200u);
}

}  // namespace missiles_test
