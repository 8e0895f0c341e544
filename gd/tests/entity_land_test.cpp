#include "gd/tests/entity_fixture.hpp"
#include "render/src/engine_pose.hpp"
#include "render/src/ground.hpp"
#include "render/src/pose.hpp"

namespace entity_land_test {

using namespace entity_fixture;
using gd::entities::Gait;

struct Land : Layer {
  // Frames of a fixed step on the layer's clock.
  void frames(int n, double step_ms) {
    for (int i = 0; i < n; ++i) frame(step_ms);
  }
};

TEST_F(Land, BlockedWalkersStandIdleAndWalkOnOnceTheyMove) {
  cw::CUnit& u = add(5, "hoplite", 10, 10);
  u.anim = 1;
  frame(100);
  EXPECT_EQ(layer->gaits.at(5).phase, 5 * 1.7);  // a new gait
  const Gait before = layer->gaits.at(5);
  frame(0);  // the same clock: nothing changes
  EXPECT_EQ(layer->gaits.at(5).phase, before.phase);
  EXPECT_EQ(layer->gaits.at(5).last_time, before.last_time);
  EXPECT_EQ(layer->gaits.at(5).still, before.still);
  EXPECT_EQ(layer->poser.states.at(5u).state, 1);

  frames(4, 100);  // ordered to move, standing in place
  EXPECT_GE(layer->gaits.at(5).still, 0.3);
  EXPECT_EQ(layer->poser.states.at(5u).state, 0);

  for (int i = 0; i < 3; ++i) {  // moving at the type's speed
    u.x += u.def->speed * 0.1;
    frame(100);
  }
  EXPECT_EQ(layer->gaits.at(5).still, 0.0);
  EXPECT_EQ(layer->poser.states.at(5u).state, 1);
  EXPECT_LE(layer->gaits.at(5).speed, u.def->speed * 1.5);
}

TEST_F(Land, MeleeFightersLungeAndRangedOnesStand) {
  data::data::types::UnitDef melee = *add(1, "hoplite", 10, 10, 0, true, {{1, 0, 0}}).def;
  melee.attack_rate = 0.2;
  melee.range = 1.0;
  data::data::types::UnitDef ranged = melee;
  ranged.range = 4.0;
  world.units.get_mut(1)->def = &melee;
  add(2, "hoplite", 14, 10).def = &ranged;
  for (std::uint32_t id : {1u, 2u}) world.units.get_mut(id)->anim = 2;
  frame();
  // The lunge: the drawn position leaves the smoothed one along the facing.
  const auto lunge = [&](std::uint32_t id) {
    return std::hypot(layer->drawn_pos.at(id)[0] - layer->motions.at(id).x,
                      layer->drawn_pos.at(id)[2] - layer->motions.at(id).z);
  };
  std::vector<double> first;
  double most = 0;
  for (int i = 0; i < 15; ++i) {  // 0.3 s in 20-ms frames
    frame(20);
    first.push_back(lunge(1));
    most = std::max(most, lunge(1));
    EXPECT_EQ(lunge(2), 0.0);
  }
  EXPECT_GT(most, 0.1);
  EXPECT_LE(most, 0.14 + 1e-12);
  for (int i = 0; i < 15; ++i) {  // the next 0.3 s repeats it
    frame(20);
    EXPECT_NEAR(lunge(1), first[std::size_t(i)], 1e-9) << i;
  }
}

TEST_F(Land, TankRecoilExhaustAndCaches) {
  cw::CUnit& tank = add(3, "tank", 10, 10);
  frame();
  const std::string model = *layer->unit_looks.at(3).model;
  const auto* engine = render::engine_pose::engine_for(model);
  ASSERT_NE(engine, nullptr) << model;
  ASSERT_EQ(engine->kind, 4);
  ASSERT_TRUE(engine->recoil.has_value());
  // On the plain: no tilt.
  EXPECT_EQ(layer->tilts.at(3), (std::pair<double, double>{0, 0}));
  // No gun rig and no body in a bare model: cached as none.
  ASSERT_TRUE(layer->gun_rigs.contains(model));
  EXPECT_EQ(layer->gun_rigs.at(model), nullptr);

  // 0.1 s after a shot the hull kicks back.
  layer->shot_times[3] = (now_ms + 16) / 1000.0 - 0.1;
  frame(16);
  const double kick =
      0.06 * std::min(*engine->recoil, 1.2) * (1 - std::exp(-4.0)) * std::exp(-0.4) * std::cos(0.9);
  const gd::batches::Batch* batch = nullptr;
  for (std::uint8_t level = 0; level < 3 && batch == nullptr; ++level)
    if (const auto* c = batches->find(*layer->unit_looks.at(3).alt_key, ShaderVariant::Rig, level);
        c && c->count)
      batch = c;
  ASSERT_NE(batch, nullptr);
  const auto& s = layer->seen.at(3);
  const auto m = render::scatter::trs(s.x, s.y, s.z, s.facing, 1, 1, 1, -kick, 0);
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 4; ++c)
      EXPECT_NEAR(batch->instances[r * 4 + c], float(m[c * 4 + r]), 1e-6) << r << "," << c;

  // Standing still: no exhaust. Driving: one puff per 0.22 s at most.
  layer->shot_times.clear();
  fx.clear();
  frames(30, 16);
  EXPECT_TRUE(fx.particles().empty());
  tank.anim = 1;
  for (int i = 0; i < 63; ++i) {  // about a second
    tank.x += 0.03;
    frame(16);
  }
  const auto puffs = fx.particles();
  ASSERT_GE(puffs.size(), 3u);
  EXPECT_LE(puffs.size(), 5u);
  const auto& p = puffs[0];
  EXPECT_EQ(p.life, 1.4);
  EXPECT_EQ(p.size, 0.12);
  EXPECT_EQ(p.grow, 1.6);
  EXPECT_EQ(p.color, render::ground::three_color("#5f5a55"));
  EXPECT_EQ(p.alpha, 0.4);
  EXPECT_EQ(p.kind, 1);
  EXPECT_NEAR(p.vel[1], 0.35, 1e-12);
}

TEST_F(Land, SoldiersWithoutABodyAreCachedAsNone) {
  add(1, "hoplite", 10, 10, 0, true, {{1, 0, 0}});
  frame();
  const std::string model = *layer->unit_looks.at(1).model;
  ASSERT_TRUE(layer->bodies.contains(model));
  EXPECT_EQ(layer->bodies.at(model), nullptr);
  EXPECT_TRUE(layer->gun_rigs.empty());  // soldiers lay no guns
}

}  // namespace entity_land_test
