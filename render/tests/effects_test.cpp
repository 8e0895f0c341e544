/*
 * Checks the effect models of render::effects against a recording sink: each test drives an
 * Effects object or a free helper and reads back the particles, sprites and decals it emitted, in
 * order. Determinism is checked by running the same call on two fresh Effects and comparing the
 * full call lists, because every random draw comes from the object's own generator state. Bomb
 * tests push Bomb records into the public bombs list and step update_bombs with absolute times, so
 * the order of those calls carries the simulation.
 */
#include "render/src/effects.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "render/tests/fx_recorder.hpp"

namespace effects_test {

namespace fx = render::fx;
namespace effects = render::effects;
using effects::Effects;
using fx::testing::Recorder;

// Replays the generator by hand: three xorshift steps per draw, then the state times a fixed
// multiplier, keeping the top 53 bits and dividing by 2^53, which gives a value in [0, 1). The
// test relies on a fresh Effects starting from the state set on the next line.
TEST(EffectsRandom, XorshiftWithMultipliedOutput) {
  Effects e;
  std::uint64_t s = 0x9e3779b97f4a7c15ULL;
  for (int i = 0; i < 3; ++i) {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    const double want = static_cast<double>((s * 0x2545f4914f6cdd1dULL) >> 11) / 9007199254740992.0;
    EXPECT_EQ(e.random(), want) << i;
  }
}

TEST(Burst, CountsColoursAndDeterminism) {
  Recorder a, b;
  Effects ea, eb;
  // A count of zero must return before any draw or sink call.
  ea.burst(0, "#ff0000", a, 0, 0, 0, 1, 1, 5, 1);  // draws nothing
  EXPECT_TRUE(a.calls.empty());
  // An invalid colour text falls back to white, as the loop below expects.
  ea.burst(4, "#12345g", a, 1, 2, 3, 2, 3, 1000, 0.5);
  eb.burst(4, "#12345g", b, 1, 2, 3, 2, 3, 1000, 0.5);
  // Identical inputs on fresh objects give identical call lists, so nothing outside the object's
  // own state feeds the randomness.
  EXPECT_EQ(a.calls, b.calls);
  const auto ps = a.particles();
  ASSERT_EQ(ps.size(), 4u);
  for (const fx::Particle& p : ps) {
    EXPECT_EQ(p.color, (fx::Rgb{1, 1, 1}));
    EXPECT_EQ(p.pos, (fx::Vec3{1, 2, 3}));
    EXPECT_EQ(p.born, 1000);
    EXPECT_EQ(p.kind, 0);
    // The bounds are the ranges that speed, rise, life and size are drawn from; the small
    // tolerance on the lower speed bound allows for rounding in hypot.
    const double speed = std::hypot(p.vel[0], p.vel[2]);  // never scaled
    EXPECT_TRUE(speed >= 0.5 - 1e-12 && speed < 2.0) << speed;
    EXPECT_TRUE(p.vel[1] >= 0.5 && p.vel[1] < 1.5);
    EXPECT_TRUE(p.life >= 1.8 && p.life < 3.6);
    EXPECT_TRUE(p.size >= 1.0 && p.size < 2.6);
  }
  Recorder big;
  Effects ebig;
  // A request of 601 particles is capped at 600.
  ebig.burst(601, "#ffffff", big, 0, 0, 0, 1, 1, 0, 1);
  EXPECT_EQ(big.particles().size(), 600u);
}

// Each case runs twice on fresh objects to prove determinism, then tallies particles by kind;
// kinds index a five-slot array through at(), so a kind above 4 fails the test.
TEST(Debris, CountsKindsAndColours) {
  struct Case {
    const char* what;
    std::function<void(Effects&, Recorder&)> run;
    std::array<std::size_t, 5> kinds;  // particles of kind 0..4
  };
  // The building count 91 is the sum of the four collapse bursts checked below, 36 + 22 + 14 + 19.
  // A negative size gives nothing, and a column always adds one kind-4 particle, even at height
  // -3, with one kind-1 particle appearing only at the larger height.
  const std::vector<Case> cases = {
      {"building of 3", [](Effects& e, Recorder& r) { e.death(true, r, 3, 1, 0, 1, 0); }, {91, 0, 0, 0, 0}},
      {"unit", [](Effects& e, Recorder& r) { e.death(false, r, 3, 1, 0, 1, 0); }, {5, 0, 0, 0, 0}},
      {"negative building",
       [](Effects& e, Recorder& r) { e.death(true, r, -10, 1, 0, 1, 0); },
       {0, 0, 0, 0, 0}},
      {"column 1.3", [](Effects& e, Recorder& r) { e.column(r, 4, 5, 1.3, 0); }, {23, 0, 0, 0, 1}},
      {"column 2.4", [](Effects& e, Recorder& r) { e.column(r, 4, 5, 2.4, 0); }, {36, 1, 0, 0, 1}},
      {"column -3", [](Effects& e, Recorder& r) { e.column(r, 4, 5, -3, 0); }, {0, 0, 0, 0, 1}},
      {"splinters", [](Effects& e, Recorder& r) { e.splinters(r, 0, 1, 0, 3, 4, 0); }, {17, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Effects e1, e2;
    Recorder r1, r2;
    c.run(e1, r1);
    c.run(e2, r2);
    EXPECT_EQ(r1.calls, r2.calls) << c.what;
    std::array<std::size_t, 5> kinds{};
    for (const auto& p : r1.particles()) ++kinds.at(p.kind);
    EXPECT_EQ(kinds, c.kinds) << c.what;
  }
  // Building collapse: the four bursts in order, by colour.
  Effects e;
  Recorder r;
  // A building of size 3 emits its four bursts back to back, so the index at walks through each
  // colour's run in turn.
  e.death(true, r, 3, 1, 0, 1, 0);
  const auto ps = r.particles();
  const std::array<const char*, 4> colours{"#8a7a66", "#b3a68f", "#ff8a3a", "#3a3029"};
  const std::array<std::size_t, 4> counts{36, 22, 14, 19};
  std::size_t at = 0;
  for (std::size_t g = 0; g < 4; ++g) {
    for (std::size_t i = 0; i < counts[g]; ++i, ++at) ASSERT_EQ(ps.at(at).color, fx::color(colours[g])) << g;
  }
}

TEST(Debris, SplintersFanAroundTheirDirection) {
  Effects e;
  Recorder r;
  // The test reads the arguments 3 and 4 as a direction; its unit form (0.6, 0.8) gives the
  // expected angle, and the dust velocity below is that unit vector times 0.2.
  e.splinters(r, 2, 1, 3, 3, 4, 50);
  const auto ps = r.particles();
  ASSERT_EQ(ps.size(), 18u);
  const double dir = std::atan2(0.8, 0.6);
  for (std::size_t i = 0; i < 17; ++i) {
    const double a = std::atan2(ps[i].vel[2], ps[i].vel[0]);
    // remainder folds the angle difference into [-pi, pi], so a fan that straddles the ±pi seam
    // still measures correctly; each splinter stays within 1.1 radians of the direction.
    EXPECT_LE(std::fabs(std::remainder(a - dir, 2 * std::numbers::pi)), 1.1 + 1e-12) << i;
    // The colours come in runs: 10 of the first, 4 of the second, 3 of the third.
    EXPECT_EQ(ps[i].color, fx::color(i < 10 ? "#5e4128" : i < 14 ? "#8a6a44" : "#2e2a26")) << i;
  }
  const fx::Particle& dust = ps[17];
  EXPECT_EQ(dust.kind, 1);
  EXPECT_NEAR(dust.vel[0], 0.12, 1e-15);
  EXPECT_NEAR(dust.vel[2], 0.16, 1e-15);
  EXPECT_EQ(dust.color, fx::color("#8f877c"));
}

// Fire i sits at x = i, so a visibility test on x selects a suffix of the row.
std::vector<effects::Fire> fire_row(std::size_t n, double flame, double smoke) {
  std::vector<effects::Fire> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({double(i), 0, 0, 1, flame, smoke, double(i) * 0.5});
  return out;
}

TEST(Fires, BudgetVisibilityAndStrengths) {
  Effects e;
  const auto visible = [](double, double) { return true; };
  Recorder all;
  // With 200 visible fires only 112 are drawn, so the budget stops the loop; each drawn fire at
  // full strength gives 13 sprites.
  e.fires(fire_row(200, 1, 1), visible, all, 12.5);
  EXPECT_EQ(all.sprites().size(), 112u * 13);  // 6 flame, 2 ember, 5 smoke sprites each
  // Invisible fires before them cost nothing.
  auto mixed = fire_row(250, 1, 1);
  Recorder some;
  // The first 50 fires fail x >= 50 and are skipped without using budget, so the first sprite here
  // is the one fire 50 produced in the all-visible run, at index 13 * 50.
  e.fires(
      mixed, [](double x, double) { return x >= 50; }, some, 12.5);
  EXPECT_EQ(some.sprites().size(), 112u * 13);
  EXPECT_EQ(some.sprites().front().x, all.sprites()[13 * 50].x);
  Recorder smoke_only;
  // A weak flame of 0.02 drops every flame and ember sprite, leaving only the five smoke puffs.
  e.fires(fire_row(1, 0.02, 0.5), visible, smoke_only, 3);
  const auto puffs = smoke_only.sprites();
  ASSERT_EQ(puffs.size(), 5u);
  for (const auto& s : puffs) {
    EXPECT_EQ(s.additive, 0);
    EXPECT_TRUE(s.color == e.smoke_grey || s.color == e.smoke_dark);
  }
  Recorder flames;
  // Weak smoke drops the puffs, leaving six flame and two ember sprites, all additive; the first
  // is the outer flame, the second the core, the last an ember.
  e.fires(fire_row(1, 0.5, 0.02), visible, flames, 3);
  const auto tongues = flames.sprites();
  ASSERT_EQ(tongues.size(), 8u);
  for (const auto& s : tongues) EXPECT_EQ(s.additive, 1);
  EXPECT_EQ(tongues[0].color, e.flame_outer);
  EXPECT_EQ(tongues[1].color, e.flame_core);
  EXPECT_EQ(tongues[7].color, e.ember);
  EXPECT_TRUE(all.particles().empty());  // no random draws, no particles
  // fires draws no random numbers, so the generator is still at the seed after four calls.
  EXPECT_EQ(e.rng, effects::EFFECTS_SEED);
}

TEST(Smoke, ChimneysAndFunnels) {
  Effects e;
  // One chimney point is described by these five numbers; the vector of two used below draws
  // nothing.
  const std::vector<double> five{0.1, 1, 0.2, 9, 9};
  Recorder a, b;
  e.chimney(7, five, false, a, 10.25, 3, 4, 1);
  // Two calls on the same object match, so chimney output depends only on its arguments and not on
  // the generator's running state.
  e.chimney(7, five, false, b, 10.25, 3, 4, 1);
  EXPECT_EQ(a.calls, b.calls);
  const auto puffs = a.sprites();
  ASSERT_EQ(puffs.size(), 4u);  // one point, four puffs
  for (const auto& s : puffs) {
    EXPECT_EQ(s.color, e.smoke_light);
    EXPECT_TRUE(s.y >= 2 && s.y < 2 + 0.96);
    EXPECT_TRUE(s.w >= 0.04 - 1e-12 && s.w <= 0.26 + 1e-12);
  }
  Recorder dark;
  // The dark flag switches the puffs from light to grey smoke.
  e.chimney(7, five, true, dark, 10.25, 3, 4, 1);
  EXPECT_EQ(dark.sprites()[0].color, e.smoke_grey);
  Recorder none;
  e.chimney(7, std::vector<double>{1, 2}, false, none, 1, 0, 0, 0);
  EXPECT_TRUE(none.calls.empty());

  const std::vector<double> funnel{0.2, 1.5, -0.4, 0, 1.2, 0.3};
  Recorder ship, fire_ship;
  // A burning ship keeps the same puff positions but uses darker smoke and widths 1.3 times
  // larger.
  e.funnels(3, {10, 0, 20}, funnel, false, 4.5, 0.7, true, ship);
  e.funnels(3, {10, 0, 20}, funnel, true, 4.5, 0.7, true, fire_ship);
  const auto s = ship.sprites(), f = fire_ship.sprites();
  ASSERT_EQ(s.size(), 6u);
  ASSERT_EQ(f.size(), 6u);
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i].color, e.smoke_grey);
    EXPECT_EQ(f[i].color, e.smoke_dark);
    EXPECT_NEAR(f[i].w, s[i].w * 1.3, 1e-15);
    EXPECT_EQ(f[i].x, s[i].x);
  }
}

// Every test bomb drops from (0, 6, 0) to (8, 0.5, 4); callers vary only timing, surface and seed.
effects::Bomb bomb(double start, double fall, bool water, double seed = 0) {
  return {.from = {0, 6, 0},
          .to = {8, 0.5, 4},
          .start = start,
          .fall = fall,
          .heading = 0.3,
          .seed = seed,
          .water = water};
}

TEST(Bombs, LandingBlastsAndImpacts) {
  struct Case {
    bool water;
    std::size_t particles;
  };
  // A water landing and a ground landing give different particle counts, 20 and 27.
  for (const Case c : {Case{true, 20}, Case{false, 27}}) {
    Effects e;
    e.bombs.push_back(bomb(0, 1000, c.water));
    Recorder r;
    int drawn = 0;
    e.update_bombs(
        r, [&](const fx::Mat4&) { ++drawn; }, 2000);
    EXPECT_EQ(drawn, 0);  // landed before its first frame: never drawn
    EXPECT_TRUE(e.bombs.empty());
    EXPECT_EQ(r.particles().size(), c.particles);
    const auto rings = r.decals();
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].kind, 4);
    // The ring's first matrix element is its scale 0.25 and element 13 its height, 0.05 above the
    // landing height 0.5; its colour is the surface blast colour at 75 percent.
    EXPECT_EQ(rings[0].m[0], 0.25);  // drawn in the same call, at age 0
    EXPECT_EQ(rings[0].m[13], 0.55);
    const fx::Rgb& base = c.water ? e.blast_water : e.blast_ground;
    EXPECT_EQ(rings[0].color, (fx::Rgb{base[0] * 0.75, base[1] * 0.75, base[2] * 0.75}));
    EXPECT_EQ(e.impacts, 1u);
    // The ring lasts while its age is below 520: at 519 it is still drawn, at 520 both it and the
    // blast record are gone.
    Recorder later;
    e.update_bombs(
        later, [](const fx::Mat4&) {}, 2000 + 519);
    EXPECT_EQ(later.decals().size(), 1u);
    later.clear();
    e.update_bombs(
        later, [](const fx::Mat4&) {}, 2000 + 520);
    EXPECT_TRUE(later.decals().empty());
    EXPECT_TRUE(e.blasts.empty());
  }
  Effects e;
  // Starting one below the 32-bit maximum, three landings wrap the counter around to 1.
  e.impacts = std::numeric_limits<std::uint32_t>::max() - 1;
  for (int i = 0; i < 3; ++i) {
    // Each bomb takes the current counter as its seed and then bumps it; only the fourth, with a
    // longer fall, survives the update.
    e.bombs.push_back(bomb(0, 100, false, e.bomb_counter));
    e.bomb_counter += 1;
  }
  e.bombs.push_back(bomb(0, 1000, false, e.bomb_counter));  // still falling
  e.bomb_counter += 1;
  Recorder r;
  e.update_bombs(
      r, [](const fx::Mat4&) {}, 100);
  EXPECT_EQ(e.impacts, 1u);  // three more, wrapping
  ASSERT_EQ(e.bombs.size(), 1u);
  EXPECT_EQ(e.bombs[0].seed, 3.0);
  EXPECT_EQ(e.bomb_counter, 4.0);
}

TEST(Bombs, FallingDrawsModelShadowAndMark) {
  Effects e;
  // A start of 1000, a fall of 2000 and now at 1000 put the bomb at the very start of its fall, e
  // = 0.
  e.bombs.push_back(bomb(1000, 2000, false, 0));
  std::vector<fx::Mat4> models;
  Recorder r;
  e.update_bombs(
      r, [&](const fx::Mat4& m) { models.push_back(m); }, 1000);  // e = 0
  ASSERT_EQ(models.size(), 1u);
  // At e = 0 the model sits at the start point, and its first column has length 3, the model
  // scale.
  EXPECT_EQ(models[0][12], 0.0);
  EXPECT_EQ(models[0][13], 6.0);
  EXPECT_NEAR(std::hypot(models[0][0], models[0][1], models[0][2]), 3.0, 1e-12);
  auto decals = r.decals();
  // Two decals follow each drawn bomb: a black kind-5 shadow at half alpha, then a kind-4 target
  // mark at half the mark colour.
  ASSERT_EQ(decals.size(), 2u);
  EXPECT_EQ(decals[0].kind, 5);
  EXPECT_EQ(decals[0].m[0], 0.2);
  EXPECT_EQ(decals[0].color, (fx::Rgb{0, 0, 0}));
  EXPECT_EQ(decals[0].alpha, 0.5);
  EXPECT_EQ(decals[1].kind, 4);
  EXPECT_EQ(decals[1].m[0], 1.05);
  EXPECT_EQ(decals[1].color, (fx::Rgb{e.bomb_mark[0] * 0.5, e.bomb_mark[1] * 0.5, e.bomb_mark[2] * 0.5}));

  r.clear();
  models.clear();
  // At 99.9 percent of the fall the shadow has grown to about 0.62 and the mark has shrunk to
  // about 0.35 at nearly full colour.
  e.update_bombs(
      r, [&](const fx::Mat4& m) { models.push_back(m); }, 1000 + 2000 * 0.999);
  decals = r.decals();
  ASSERT_EQ(decals.size(), 2u);
  EXPECT_NEAR(decals[0].m[0], 0.62, 1e-3);
  EXPECT_NEAR(decals[1].m[0], 0.35, 1e-3);
  EXPECT_NEAR(decals[1].color[0], e.bomb_mark[0], 1e-3);
  // Near the ground the bomb falls steeply nose down, below its start.
  EXPECT_LT(models[0][13], 1.0);

  // A fall that is not a number never lands.
  Effects n;
  // With a NaN fall the bomb never lands: it stays listed, is drawn once and adds no impact.
  n.bombs.push_back(bomb(0, std::numeric_limits<double>::quiet_NaN(), true));
  Recorder nr;
  int drawn = 0;
  n.update_bombs(
      nr, [&](const fx::Mat4&) { ++drawn; }, 5000);
  EXPECT_EQ(n.bombs.size(), 1u);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(n.impacts, 0u);
}

// The cases sample the fall fraction e: no puffs up to 0.11, one from 0.12, four near 0.235, five
// from 0.236, and none once e reaches 1. Puff k has width 0.1 + 0.03 k and sits above the bomb,
// whose height is taken here as 6 - 5.5 e².
TEST(Bombs, TrailStartsLateAndGrowsToFivePuffs) {
  struct Case {
    double e;
    std::size_t puffs;
  };
  const Case cases[] = {{0.11, 0}, {0.12, 1}, {0.2349, 4}, {0.236, 5}, {0.9, 5}, {1.0, 0}};
  for (const Case& c : cases) {
    Effects e;
    e.bombs.push_back(bomb(0, 1000, false));
    Recorder r;
    e.bomb_trails(r, c.e * 1000);
    const auto s = r.sprites();
    ASSERT_EQ(s.size(), c.puffs) << c.e;
    for (std::size_t k = 0; k < s.size(); ++k) {
      EXPECT_EQ(s[k].additive, 0);
      EXPECT_EQ(s[k].color, e.smoke_light);
      EXPECT_NEAR(s[k].w, 0.1 + 0.03 * double(k), 1e-15);
      EXPECT_GT(s[k].y, 6 - 5.5 * c.e * c.e);  // above the bomb
    }
  }
}

// flat builds a column-major matrix with scale 4 on x and z, 1 on y, and the translation (1, 2, 3)
// in the last column; color falls back to white on text it cannot read.
TEST(Fx, FlatDecalTransform) {
  const fx::Mat4 m = fx::flat(1, 2, 3, 0, 4);
  EXPECT_EQ(m, (fx::Mat4{4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}));
  EXPECT_EQ(fx::color("#000000"), (fx::Rgb{0, 0, 0}));
  EXPECT_EQ(fx::color("nope"), (fx::Rgb{1, 1, 1}));
}

}  // namespace effects_test
