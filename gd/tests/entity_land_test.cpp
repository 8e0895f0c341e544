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

TEST_F(Land, VehiclesEaseOntoSlopes) {
  add(4, "tank", 10, 10);
  frame(50);
  EXPECT_EQ(layer->tilts.at(4), (std::pair<double, double>{0, 0}));  // a plain
  // A ramp rising along +x: the tank faces +z, so it rolls and does not pitch.
  auto& map = world.map;
  for (std::uint64_t z = 0; z <= map.h; ++z)
    for (std::uint64_t x = 0; x <= map.w; ++x) map.heights[z * (map.w + 1) + x] = 0.1F * float(x);
  const double r = std::max(world.units.get(4)->def->radius * 0.9, 0.35), w = 0.7 * r;
  const double target =
      std::atan2(terrain::height_at(map, 10 + w, 10) - terrain::height_at(map, 10 - w, 10), 2 * w);
  frame(50);  // k = min(8 x 0.05, 1) = 0.4
  EXPECT_NEAR(layer->tilts.at(4).second, 0.4 * target, 1e-12);
  EXPECT_NEAR(layer->tilts.at(4).first, 0.0, 1e-12);
  frames(40, 50);
  EXPECT_NEAR(layer->tilts.at(4).second, target, 1e-9);
}

TEST_F(Land, GunsLayTowardTheirTargetsAndIdleHome) {
  // Bones of a traversing mount (slot 61) and an elevating barrel (slot 62).
  const std::vector<std::array<std::int16_t, 3>> gun = {{0, 61, 0}, {62, 0, 0}};
  cw::CUnit& aa = add(1, "aa_gun", 8, 10, 0, true, gun);
  cw::CUnit& art = add(2, "artillery", 14, 10, 0, true, gun);
  frame(100);
  ASSERT_NE(layer->gun_rigs.at(*layer->unit_looks.at(1).model), nullptr);

  // An anti-aircraft gun whose aim is 10 s old turns home without sway.
  layer->gun_lays[1] = {1.0, 0.4};
  layer->aims[1] = {8.0, 20.0, true, (now_ms + 100) / 1000.0 - 10.0};
  // The artillery aims at a point 3 to its +x side, under orders.
  art.anim = 2;
  const double range = std::max(art.def->range, 1.0);
  layer->aims[2] = {17.0, 10.0, false, (now_ms + 100) / 1000.0};
  frame(100);
  EXPECT_NEAR(layer->gun_lays.at(1).first, 1.0 - 0.16, 1e-12);
  EXPECT_NEAR(layer->gun_lays.at(1).second, 0.4 - 0.05, 1e-12);
  const auto& pose = layer->seen.at(1).pose;
  EXPECT_FLOAT_EQ(pose[60], float(1.0 - 0.16));
  EXPECT_FLOAT_EQ(pose[61], float(-(0.4 - 0.05)));
  (void)aa;
  frames(40, 100);
  const double pitch_t = std::asin(std::clamp(3.0 / range, 0.0, 1.0)) * 0.55;
  EXPECT_NEAR(layer->gun_lays.at(2).first, PI / 2, 1e-9);
  EXPECT_NEAR(layer->gun_lays.at(2).second, pitch_t, 1e-9);
  EXPECT_NEAR(layer->gun_lays.at(1).first, 0.0, 1e-12);
  EXPECT_NEAR(layer->gun_lays.at(1).second, 0.0, 1e-12);
}

TEST_F(Land, FarSoldiersReuseTheirLastPoseInSomeFrames) {
  // A leg (slot 1: on foot), a root joint and a sword: enough for a combat body.
  auto m = quad({{26, 27, 0}, {1, 0, 0}});
  m.weapon = "sword";
  cw::CUnit& u = add(7, "hoplite", 10, 10, 0, false);
  lib->insert_model("unit:" + model_of(u), m);
  u.anim = 1;
  frame(50);
  ASSERT_NE(layer->bodies.at(*layer->unit_looks.at(7).model), nullptr);
  const double r = std::max(u.def->radius * 2.6 * layer->seen.at(7).scale, 1.2);
  // Sizes on screen and how often the walker is posed afresh.
  struct Case {
    double px;
    std::uint64_t step;
  } cases[] = {{30, 3}, {60, 2}, {120, 1}};
  for (const Case& c : cases) {
    const auto& p = layer->drawn_pos.at(7);
    camera.k = float(c.px * std::hypot(camera.x - p[0], camera.y - p[1], camera.z - p[2]) / r);
    for (int i = 0; i < 12; ++i) {
      const gd::entities::Pose before = layer->seen.at(7).pose;
      u.x += u.def->speed * 0.05;  // walking: a fresh pose always differs
      frame(50);
      const bool reused = layer->seen.at(7).pose == before;
      EXPECT_EQ(reused, (layer->passes + 7) % c.step != 0) << c.px << " px, pass " << layer->passes;
    }
  }
}

TEST_F(Land, CaptivesWearTheirHomeColours) {
  for (const char* stage : {"early", "mid", "late"})
    for (const char* figure : {"m", "f"})
      lib->insert_model(std::string("unit:citizen:captive_") + stage + ":" + figure, quad());
  const char* colours[] = {"#3355ff", "#cc2200", "#22aa44"};
  for (std::size_t p = 0; p < 3; ++p) world.players.at(p).info.color = colours[p];
  // Captives of player 1; `home` -1 stands for the owner's own tint.
  struct Case {
    std::optional<std::int32_t> origin;
    std::int32_t home;
  } cases[] = {{2, 2}, {0, 0}, {std::nullopt, -1}, {7, -1}, {-1, -1}};
  std::uint32_t id = 1;
  for (const Case& c : cases) {
    cw::CUnit& u = add(id, "citizen", 5 + 2.0 * id, 10, 1, false);
    u.captured = true;
    u.origin = c.origin;
    ++id;
  }
  frame();
  id = 1;
  for (const Case& c : cases) {
    const std::uint32_t at = id++;
    ASSERT_TRUE(layer->seen.at(at).model->starts_with("citizen:captive_")) << at;
    const Tint col = layer->color(world, c.home >= 0 ? c.home : 1);
    render::pose::PoseImage want{};
    render::pose::captive_pose(want, {col[0], col[1], col[2]});
    const auto& pose = layer->seen.at(at).pose;
    // The colour is packed into values 28 and 29.
    EXPECT_EQ(pose[27], want[27]) << at;
    EXPECT_EQ(pose[28], want[28]) << at;
  }
}

}  // namespace entity_land_test
