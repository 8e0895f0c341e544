#include <algorithm>
#include <cmath>

#include "gd/tests/entity_fixture.hpp"
#include "render/src/ship_anim.hpp"

namespace entity_ships_test {

using namespace entity_fixture;
using gd::entities::FishWork;

struct Ships : Layer {
  // The whole map as deep water with its floor at `floor`.
  void sea(double floor) {
    std::fill(world.map.tiles.begin(), world.map.tiles.end(), std::uint8_t{0});
    std::fill(world.map.heights.begin(), world.map.heights.end(), float(floor));
  }
  void frames(int n, double step_ms) {
    for (int i = 0; i < n; ++i) frame(step_ms);
  }
  // How far the boat is drawn from where its motion puts it.
  double offset(std::uint32_t id) {
    return std::hypot(layer->drawn_pos.at(id)[0] - layer->motions.at(id).x,
                      layer->drawn_pos.at(id)[2] - layer->motions.at(id).z);
  }
  // Pitch and roll of the ship's pushed instance, read back from its matrix
  // (turned by the facing about y, then pitched about x, then rolled about z).
  std::pair<double, double> tilt(std::uint32_t id) {
    const gd::entities::Seen& s = layer->seen.at(id);
    for (std::size_t v = 0; v < gd::batches::SHADER_VARIANT_COUNT; ++v) {
      for (std::uint8_t level = 0; level < 3; ++level) {
        const auto* b = batches->find(*s.alt_key, ShaderVariant(v), level);
        for (std::uint64_t k = 0; b != nullptr && k < b->count; ++k) {
          const float* m = b->instances.data() + k * gd::batches::SLOT_FLOATS;
          if (std::abs(m[3] - s.x) > 1e-4 || std::abs(m[11] - s.z) > 1e-4) continue;
          // The rows of the matrix with the facing taken off.
          const double c = std::cos(s.facing), n = std::sin(s.facing);
          const double r00 = c * m[0] - n * m[8], r01 = c * m[1] - n * m[9];
          const double r12 = m[6], r22 = n * m[2] + c * m[10];
          return {std::atan2(-r12, r22), std::atan2(-r01, r00)};
        }
      }
    }
    ADD_FAILURE() << "no instance of unit " << id;
    return {0, 0};
  }
};

TEST_F(Ships, FishingBoatsCastNetsAndCircleOnlyInOpenWater) {
  sea(-1.0);
  // A bank of shallows just east of boat 2 fails one of its eight points.
  const std::size_t w1 = std::size_t(world.map.w) + 1;
  for (std::size_t z = 0; z <= std::size_t(world.map.h); ++z)
    for (std::size_t x : {17u, 18u}) world.map.heights[z * w1 + x] = -0.1F;
  add(1, "fishing_boat", 8.5, 8.5).anim = 3;
  add(2, "fishing_boat", 16.5, 12.5).anim = 3;
  frame(100);
  // A new record at phase id x 1.3, then one step at the age-1 turn rate.
  EXPECT_NEAR(layer->fish_work.at(1).phase, 1.3 + 0.08 * 0.1 * 0.05, 1e-12);
  EXPECT_TRUE(layer->fish_work.at(1).open_water);
  EXPECT_FALSE(layer->fish_work.at(2).open_water);
  frames(10, 100);  // 1 s: half out
  for (std::uint32_t id : {1u, 2u}) EXPECT_NEAR(layer->fish_work.at(id).cast, 0.55, 1e-9) << id;
  frames(20, 100);
  EXPECT_EQ(layer->fish_work.at(1).cast, 1.0);
  // An age-1 owner's boat sails its 0.25 circle; the one by the bank stays put.
  EXPECT_NEAR(offset(1), 0.25, 1e-9);
  EXPECT_EQ(offset(2), 0.0);

  // Done fishing: `since` holds until the nets are in, then follows the clock.
  cw::CUnit& boat = *world.units.get_mut(1);
  boat.anim = 0;
  const double since = layer->fish_work.at(1).since;
  frames(14, 100);
  EXPECT_GT(layer->fish_work.at(1).cast, 0.0);
  EXPECT_EQ(layer->fish_work.at(1).since, since);
  frames(3, 100);
  EXPECT_EQ(layer->fish_work.at(1).cast, 0.0);
  frame(100);
  EXPECT_EQ(layer->fish_work.at(1).since, now_ms / 1000);
}

TEST_F(Ships, FishingReachFollowsTheOwnersAge) {
  sea(-1.0);
  world.players.at(1).age = 8;
  add(1, "fishing_boat", 8.5, 8.5, 1).anim = 3;
  add(2, "fishing_boat", 14.5, 14.5, 0).anim = 3;
  world.units.get_mut(2)->owner = 7;  // off the player list: fishes as age 1
  frames(25, 100);
  EXPECT_NEAR(offset(1), 0.55, 1e-9);
  EXPECT_NEAR(offset(2), 0.25, 1e-9);
  // The turn rate: phase grows by rate x dt x cast.
  EXPECT_GT(layer->fish_work.at(1).phase - 1.3, 2 * (layer->fish_work.at(2).phase - 2.6));
}

TEST_F(Ships, SubmarinesDiveOnlyOverDeepWater) {
  sea(-0.3);
  add(1, "submarine", 10.5, 10.5);
  frames(10, 100);
  // 0.2 of water is no room for 0.3 + 0.13.
  EXPECT_EQ(layer->dives.at(1), 0.0);

  sea(-1.0);
  frames(25, 100);
  EXPECT_NEAR(layer->dives.at(1), 0.5, 1e-9);
  frames(25, 100);
  EXPECT_NEAR(layer->dives.at(1), 1.0, 1e-9);

  sea(-0.3);
  frames(35, 100);
  EXPECT_NEAR(layer->dives.at(1), 0.0, 1e-9);
}

TEST_F(Ships, OwnSubmergedBoatsAreRinged) {
  sea(-1.0);
  world.me = 0;
  add(1, "submarine", 10.5, 10.5, 0);
  add(2, "submarine", 14.5, 10.5, 1);
  add(3, "trireme", 10.5, 14.5, 0);
  fx.calls.clear();
  frame(100);
  // Rings are told from the other decals (shadows) by their colour.
  const auto ring_calls = [&] {
    auto d = fx.decals();
    std::erase_if(d, [](const auto& c) { return c.color != render::fx::Rgb{1.0, 0.3, 0.15}; });
    return d;
  };
  const auto rings = ring_calls();
  ASSERT_EQ(rings.size(), 2u);
  const double r = world.units.get_mut(1)->def->radius;
  const double now = now_ms / 1000;
  for (std::size_t i = 0; i < 2; ++i) {
    const double q = 0.6 * now + 0.31 + 0.5 * double(i);
    const double p = q - std::floor(q);
    EXPECT_EQ(rings[i].kind, 0);
    EXPECT_NEAR(rings[i].alpha, (1 - p) * 0.6, 1e-9);
    EXPECT_NEAR(rings[i].m[0], r * (1.7 * p + 1.1) * 2, 1e-5);
  }
  // Surfaced over a tile of another kind: no rings.
  std::fill(world.map.tiles.begin(), world.map.tiles.end(), std::uint8_t{1});
  fx.calls.clear();
  frame(100);
  EXPECT_TRUE(ring_calls().empty());
}

TEST_F(Ships, TurretsFollowTheNearestEnemyAndRestWhenIdle) {
  sea(-1.0);
  world.relations = std::vector<std::uint8_t>(9, 0);
  (*world.relations)[0 * 3 + 1] = 1;  // 0 at war with 1, at peace with 2
  ASSERT_TRUE(world.is_enemy(0, 1));
  cw::CUnit& ship = add(1, "trireme", 10.5, 10.5, 0);
  ship.anim = 2;
  ship.facing = 0;
  add(2, "trireme", 10.5, 13.5, 0);                // ally, nearer
  add(3, "trireme", 14.5, 10.5, 1).inside = true;  // inside a transport
  add(4, "trireme", 10.5 - 6, 10.5, 1);            // the nearest enemy: due west
  add(5, "trireme", 10.5 + 20, 10.5, 1);           // out of reach
  frame(100);
  const double facing = layer->shown_facings.at(1);
  const double want = std::atan2(-6.0, 0.0) - facing;
  EXPECT_NEAR(layer->turrets.at(1), want * 0.12, 1e-9);
  frame(100);
  EXPECT_NEAR(layer->turrets.at(1), want * 0.12 + (want - want * 0.12) * 0.12, 1e-9);
  const double held = layer->turrets.at(1);
  ship.anim = 0;
  frame(100);
  EXPECT_NEAR(layer->turrets.at(1), held * 0.94, 1e-12);
}

TEST_F(Ships, RecoilSettlesOnceTheRateHasPassed) {
  sea(-1.0);
  cw::CUnit& ship = add(1, "trireme", 10.5, 10.5);
  frame(100);
  EXPECT_EQ(layer->seen.at(1).pose[19], 0.0F);
  const double rate = std::max(ship.def->attack_rate, 0.5);
  layer->shot_times[1] = now_ms / 1000 + 0.1 - rate * 3 / 64;  // three samples in: full kick
  frame(100);
  EXPECT_NEAR(layer->seen.at(1).pose[19], -0.07, 1e-6);
  layer->shot_times[1] = now_ms / 1000 + 0.1 - rate;
  frame(100);
  EXPECT_EQ(layer->seen.at(1).pose[19], 0.0F);
}

TEST_F(Ships, GunBonesNeedAMountAndAParentInTheList) {
  auto m = quad();
  m.min = {-1, 0, -3};
  m.size = {2, 1, 6};
  using assets::packs::Bone;
  m.bones = {Bone{.pos = {0, 0.5F, 1}, .codes = {0, 25, 0}},                          // mount
             Bone{.pos = {0, 0.6F, 1.5F}, .parent = 0, .tag = 1},                     // gun
             Bone{.pos = {0, 0.6F, 2}, .parent = 40, .tag = 1},                       // parent past the list
             Bone{.pos = {0, 0.6F, 2}, .parent = 3, .codes = {0, -25, 0}, .tag = 0},  // not a slide
             Bone{.pos = {0.5F, 0.6F, -1}, .parent = 3, .tag = 1}};                   // mount coded -25
  lib->insert_model("unit:frigate", m);
  const auto g = layer->ship_guns(*lib.ptr(), "frigate");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->guns.size(), 2u);
  EXPECT_EQ(g->guns[0].first, 1);
  EXPECT_NEAR(g->guns[0].second[2], 1.72, 1e-6);
  EXPECT_EQ(g->guns[1].first, 4);
  EXPECT_EQ(g->rig.size(), 5u);
  EXPECT_EQ(g->half_beam, 1.0);
  EXPECT_EQ(g->aft, -1.5);
  EXPECT_NEAR(g->fore, 1.2, 1e-12);
  EXPECT_EQ(g->port, 0.12);
  EXPECT_EQ(g->stern, -3.0);
  EXPECT_EQ(g->length, 6.0);
  EXPECT_TRUE(g->sail);
  EXPECT_EQ(layer->ship_guns(*lib.ptr(), "frigate"), g);  // shared, built once
  // A missing model is none and is asked for again once loaded.
  EXPECT_EQ(layer->ship_guns(*lib.ptr(), "trireme"), nullptr);
  EXPECT_FALSE(layer->ship_guns_cache.contains("trireme"));
  lib->insert_model("unit:trireme", quad());
  const auto t = layer->ship_guns(*lib.ptr(), "trireme");
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->sail);
  EXPECT_TRUE(t->guns.empty());
}

TEST_F(Ships, BadlyDamagedShipsListToTheSideOfTheirIdsParity) {
  sea(-1.0);
  cw::CUnit& odd = add(1, "trireme", 8.5, 10.5);
  cw::CUnit& even = add(2, "trireme", 12.5, 10.5);
  frame(100);
  const auto whole_odd = tilt(1), whole_even = tilt(2);
  // Hit points left and the list they give; the bow sinks by a quarter of it.
  struct Case {
    double hp;
    double list;
  } cases[] = {{65, 0}, {80, 0}, {32.5, 0.08}, {0, 0.16}};
  for (const Case& c : cases) {
    odd.hp = even.hp = c.hp;
    frame(0);  // the same clock: the same sway
    EXPECT_NEAR(tilt(1).second - whole_odd.second, c.list, 1e-5) << c.hp;
    EXPECT_NEAR(tilt(2).second - whole_even.second, -c.list, 1e-5) << c.hp;
    EXPECT_NEAR(tilt(1).first - whole_odd.first, c.list / 4, 1e-5) << c.hp;
  }
}

TEST_F(Ships, SubmarinesDipTheirBowsOnlyWhileTheDiveMoves) {
  sea(-1.0);
  add(1, "submarine", 10.5, 10.5);
  frames(3, 100);
  // Settled at the bottom, the pitch is the sway damped by 1 - 0.6.
  layer->dives[1] = 1.0;
  frame(0);
  const double sway = tilt(1).first / 0.4;
  // Dive value, sea floor (deep: heading down; shallow: heading up) and the
  // bow term expected.
  struct Case {
    double dive;
    double floor;
    double bow;
  } cases[] = {{0.5, -1.0, 0.09},
               {0.5, -0.3, -0.07},
               {0.25, -1.0, 0.09 * std::sin(PI * 0.25)},
               {0.9995, -1.0, 0.0},  // within 0.001 of the target: still
               {0.0005, -0.3, 0.0}};
  for (const Case& c : cases) {
    sea(c.floor);
    layer->dives[1] = c.dive;
    frame(0);  // the same clock: the dive stays where it was put
    EXPECT_NEAR(tilt(1).first, (sway + c.bow) * (1 - 0.6 * c.dive), 1e-6) << c.dive << " over " << c.floor;
  }
}

}  // namespace entity_ships_test
