/*
 * Drives Effects::shot, fly and update_projectiles against a Recorder on flat ground at height
 * 0.5. The checks cover how a shot request becomes a projectile with start and flight times and
 * which muzzle particles appear, by colour. They cover the impact particles at arrival, emitted
 * only once. They also cover the depth charge's splash partway through its flight, the torpedo's
 * depth and foam, the projectile matrix at the top of its arc, and torpedo_hit's burst. Each case
 * uses a fresh Effects and Recorder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "render/src/effects.hpp"
#include "render/tests/fx_recorder.hpp"

namespace shots_test {

namespace fx = render::fx;
namespace effects = render::effects;
using data::data::types::ProjectileKind;
using effects::Effects;
using effects::Impact;
using effects::ShotRequest;
using fx::testing::Recorder;

// The scripted ground: 0.5 everywhere.
double flat_ground(double, double) { return 0.5; }

// Base request from (1, 2, 1) towards (9, 7) over 6 ticks with a ground impact; tests override
// single fields.
ShotRequest request(ProjectileKind kind) {
  ShotRequest r;
  r.kind = kind;
  r.origin = {1, 2, 1};
  r.shooter_x = 1;
  r.shooter_z = 1;
  r.target_x = 9;
  r.target_z = 7;
  r.flight_ticks = 6;
  r.impact = effects::code(Impact::Ground);
  return r;
}

// Particles by colour text.
std::map<std::string, std::size_t> by_colour(const Recorder& r, const std::vector<const char*>& texts) {
  // Counts particles by colour text; a particle matching none of the texts is counted under "?",
  // so unexpected colours make the map differ.
  std::map<std::string, std::size_t> out;
  for (const auto& p : r.particles()) {
    std::string name = "?";
    for (const char* t : texts) {
      if (p.color == fx::color(t)) name = t;
    }
    ++out[name];
  }
  return out;
}

TEST(Shot, NoneIsIgnoredAndTimingFollowsTheTicks) {
  Effects e, fresh;
  Recorder r;
  // A none shot records nothing, adds no projectile and leaves the random sequence where a fresh
  // Effects has it.
  e.shot(request(ProjectileKind::none), flat_ground, r, 0, 100);
  EXPECT_TRUE(e.projectiles.empty());
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(e.random(), fresh.random());

  struct Case {
    double delay, ticks, ms;
    std::uint8_t origin_kind;
    double start, flight;
  };
  // Fields: delay, ticks, ms per tick, origin kind, then expected start and flight, with the shot
  // at 1000. Origin 0 with delay 0.5 of a 600 ms flight starts 300 ms late with 300 left. Origin 1
  // with delay 0.02 starts 20 ms late with 580 left. Origin 2 ignores the delay. One 50 ms tick
  // gives a 60 ms flight.
  const Case cases[] = {{0.5, 6, 100, 0, 1300, 300},
                        {0, 1, 50, 0, 1000, 60},
                        {0.02, 6, 100, 1, 1020, 580},
                        {0.5, 6, 100, 2, 1000, 600}};
  for (const Case& c : cases) {
    Effects x;
    ShotRequest req = request(ProjectileKind::arrow);
    req.delay = c.delay;
    req.flight_ticks = c.ticks;
    req.origin_kind = c.origin_kind;
    x.shot(req, flat_ground, r, 1000, c.ms);
    ASSERT_EQ(x.projectiles.size(), 1u);
    EXPECT_EQ(x.projectiles[0].start, c.start);
    EXPECT_EQ(x.projectiles[0].flight, c.flight);
    EXPECT_EQ(x.projectiles[0].model, "arrow");
  }
}

TEST(Shot, MuzzleEffects) {
  const std::vector<const char*> colours{"#ffd27a", "#ffe7a0", "#f3f2f0", "#ffcf6e",
                                         "#a39d93", "#efede8", "#a8977a"};
  struct Case {
    const char* what;
    ProjectileKind kind;
    std::uint8_t origin_kind;
    bool rigged;
    double flash, muzzle_y;
    std::map<std::string, std::size_t> want;
  };
  const std::vector<Case> cases = {
      {"building bullet", ProjectileKind::bullet, 2, false, 1.5, 2, {{"#ffd27a", 2}}},
      {"building arrow", ProjectileKind::arrow, 2, true, 1.5, 2, {}},
      {"no flash shell", ProjectileKind::shell, 0, false, 0, 2, {{"#ffd27a", 2}}},
      {"no flash arrow", ProjectileKind::arrow, 0, false, 0, 2, {}},
      {"rigged heavy gun", ProjectileKind::shell, 1, true, 0, 2, {{"#ffe7a0", 2}, {"#f3f2f0", 5}}},
      {"rigged light weapon", ProjectileKind::bullet, 0, true, 2, 2, {{"#ffe7a0", 2}}},
      {"flash 1.5 high", ProjectileKind::bullet, 0, false, 1.5, 2, {{"#ffcf6e", 3}, {"#a39d93", 8}}},
      {"flash 1.5 low",
       ProjectileKind::bullet,
       0,
       false,
       1.5,
       1.3,
       {{"#ffcf6e", 3}, {"#a39d93", 8}, {"#a8977a", 4}}},
      {"heavy flash 1", ProjectileKind::shell, 1, false, 1, 2, {{"#ffcf6e", 3}, {"#efede8", 6}}},
      {"negative flash", ProjectileKind::bullet, 0, false, -2, 2, {{"#ffcf6e", 3}, {"#a39d93", 3}}},
  };
  for (const Case& c : cases) {
    Effects e;
    Recorder r;
    ShotRequest req = request(c.kind);
    req.origin_kind = c.origin_kind;
    req.rigged = c.rigged;
    req.flash = c.flash;
    req.origin[1] = c.muzzle_y;
    // Every case is delayed, yet muzzle particles must be born at the shot time.
    req.delay = 0.2;
    e.shot(req, flat_ground, r, 500, 100);
    EXPECT_EQ(by_colour(r, colours), c.want) << c.what;
    for (const auto& p : r.particles()) EXPECT_EQ(p.born, 500) << c.what;  // at once, even when delayed
  }
  // A building's sparks sit at its launch point: 1.4 above the ground.
  Effects e;
  Recorder r;
  ShotRequest req = request(ProjectileKind::bullet);
  req.origin_kind = 2;
  e.shot(req, flat_ground, r, 0, 100);
  EXPECT_EQ(r.particles().at(0).pos, (fx::Vec3{1, 1.9, 1}));
  EXPECT_EQ(e.projectiles.at(0).from, (fx::Vec3{1, 1.9, 1}));
  EXPECT_EQ(e.projectiles.at(0).to, (fx::Vec3{9, 1.0, 7}));
}

// Runs fly and update_projectiles at `now`, returning the drawn models.
std::vector<std::pair<std::string, fx::Mat4>> frame(Effects& e, Recorder& r, double now) {
  std::vector<std::pair<std::string, fx::Mat4>> drawn;
  e.fly(r, now);
  e.update_projectiles([&](std::string_view model, const fx::Mat4& m) { drawn.emplace_back(model, m); }, now);
  return drawn;
}

TEST(Fly, ImpactsOnArrival) {
  struct Case {
    Impact impact;
    double value;
    std::array<std::size_t, 5> kinds;
  };
  // Each entry counts particles by kind index 0 to 4; Quiet and None produce nothing.
  const Case cases[] = {
      {Impact::Quiet, 0, {0, 0, 0, 0, 0}},      {Impact::None, 0, {0, 0, 0, 0, 0}},
      {Impact::Column, 1.3, {23, 0, 0, 0, 1}},  {Impact::Ground, 0, {9, 1, 0, 0, 0}},
      {Impact::Splinters, 0, {17, 1, 0, 0, 0}}, {Impact::Splash, 0, {23 + 10, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    Effects e;
    Recorder launch;
    ShotRequest req = request(ProjectileKind::rock);
    req.impact = effects::code(c.impact);
    req.impact_value = c.value;
    // Six 100 ms ticks: the shot arrives at 600.
    e.shot(req, flat_ground, launch, 0, 100);  // 600 ms
    if (c.impact == Impact::Column) {
      // A column impact aims the end of the flight below the surface, at -0.1.
      EXPECT_EQ(e.projectiles[0].to[1], -0.1);
    }
    Recorder r;
    EXPECT_EQ(frame(e, r, 300).size(), 1u);
    EXPECT_TRUE(r.calls.empty());
    // At arrival the model is no longer drawn, the list is emptied and the impact particles
    // appear.
    const auto drawn = frame(e, r, 600);
    EXPECT_TRUE(drawn.empty());
    EXPECT_TRUE(e.projectiles.empty());
    std::array<std::size_t, 5> kinds{};
    for (const auto& p : r.particles()) ++kinds.at(p.kind);
    EXPECT_EQ(kinds, c.kinds) << static_cast<int>(c.impact);
    // Never twice, however often fly runs in the frame.
    r.clear();
    frame(e, r, 600);
    EXPECT_TRUE(r.calls.empty());
  }
  // An impact noted while the flight is kept (fly twice before the list is pruned).
  Effects e;
  Recorder launch, r;
  e.shot(request(ProjectileKind::rock), flat_ground, launch, 0, 100);
  e.fly(r, 700);
  const std::size_t once = r.calls.size();
  e.fly(r, 700);
  EXPECT_EQ(r.calls.size(), once);
}

TEST(Fly, DepthChargeSinksAtAQuarterAndTorpedoRunsShallow) {
  Effects e;
  Recorder launch;
  ShotRequest dc = request(ProjectileKind::depthCharge);
  // At a quarter of 1000 ms (arc 0.25) it splashes 5 particles at -0.05 and stops being drawn. The
  // projectile stays listed until 1000, when its ground impact adds 10 particles.
  dc.flight_ticks = 10;  // 1000 ms
  e.shot(dc, flat_ground, launch, 0, 100);
  EXPECT_EQ(e.projectiles[0].arc, 0.25);
  Recorder r;
  auto drawn = frame(e, r, 200);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].first, "bomb");
  EXPECT_TRUE(r.calls.empty());
  drawn = frame(e, r, 250);
  EXPECT_TRUE(drawn.empty());
  const auto splash = r.particles();
  ASSERT_EQ(splash.size(), 5u);
  for (const auto& p : splash) {
    EXPECT_EQ(p.color, fx::color("#eef6ff"));
    EXPECT_EQ(p.pos[1], -0.05);
  }
  r.clear();
  frame(e, r, 600);
  EXPECT_TRUE(r.calls.empty());  // splashes once
  frame(e, r, 1000);
  EXPECT_EQ(r.particles().size(), 10u);  // its ground impact at the end
  EXPECT_TRUE(e.projectiles.empty());

  Effects t;
  ShotRequest torp = request(ProjectileKind::torpedo);
  // Sampled every 50 ms over the first 5 s: the model's height (entry 13) stays between -0.13 and
  // -0.1. Foam of kind 4 sits at -0.09 and appears in some frames but not all, 51 to 89 particles
  // over the 100 frames.
  torp.flight_ticks = 100;  // 10 s
  t.shot(torp, flat_ground, launch, 0, 100);
  std::size_t foam = 0;
  for (int f = 0; f < 100; ++f) {
    Recorder fr;
    const auto models = frame(t, fr, 50.0 * f);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_TRUE(models[0].second[13] >= -0.13 - 1e-12 && models[0].second[13] <= -0.1 + 1e-12);
    for (const auto& p : fr.particles()) {
      EXPECT_EQ(p.kind, 4);
      EXPECT_EQ(p.pos[1], -0.09);
      ++foam;
    }
  }
  EXPECT_GT(foam, 50u);
  EXPECT_LT(foam, 90u);
}

TEST(ProjectileMatrix, TopOfTheArcIsLevel) {
  // At 300 the flight is half done: the position is the midpoint (3, 1, 4) raised by arc 2. The
  // forward axis is the level direction (6, 8) scaled to length 1, that is (0.6, 0, 0.8).
  effects::Projectile p;
  p.from = {0, 1, 0};
  p.to = {6, 1, 8};
  p.start = 100;
  p.flight = 400;
  p.arc = 2;
  const fx::Mat4 m = effects::projectile_matrix(p, 300);
  EXPECT_NEAR(m[12], 3, 1e-12);
  EXPECT_NEAR(m[13], 3, 1e-12);
  EXPECT_NEAR(m[14], 4, 1e-12);
  EXPECT_NEAR(m[9], 0, 1e-12);  // forward axis level
  EXPECT_NEAR(m[8], 0.6, 1e-12);
  EXPECT_NEAR(m[10], 0.8, 1e-12);
  const fx::Mat4 rising = effects::projectile_matrix(p, 150);
  EXPECT_GT(rising[9], 0);  // nose up on the way up
}

TEST(TorpedoHit, ColumnBurstAndSmoke) {
  Effects e;
  Recorder r;
  e.torpedo_hit(r, 3, 4, 0);
  std::array<std::size_t, 5> kinds{};
  for (const auto& p : r.particles()) ++kinds.at(p.kind);
  // Expected counts per kind index: 44, 2, 0, 0 and 1.
  EXPECT_EQ(kinds, (std::array<std::size_t, 5>{36 + 8, 1 + 1, 0, 0, 1}));
}

}  // namespace shots_test
