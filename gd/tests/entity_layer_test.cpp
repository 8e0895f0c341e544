/*
 * Unit tests of the entity layer on the shared fixture: colour parsing and the per-slot colour
 * cache, land kinds, the level-of-detail and smoothing helpers, and what one update draws. Most
 * tests add units and call frame, which advances the layer's clock and runs update between batch
 * begin and end. They then read the layer's per-unit maps, the pick entries, the batches or the
 * recorded effects. Several tests check across later frames that a per-unit map is pruned or that
 * a cache is kept.
 */
#include "gd/tests/entity_fixture.hpp"

namespace entity_layer_test {

using namespace entity_fixture;
using namespace godot;
using gd::batches::ShaderVariant;
using gd::entities::CameraValues;
using gd::entities::EntityLayer;
using gd::entities::LandKind;
using gd::entities::Tint;
namespace cw = core::net::client_world;
namespace terrain = data::map::terrain;

// ---- Colours and land kinds

TEST(EntityColours, HexToLinear) {
  struct Row {
    const char* text;
    float value;
  };
  // Malformed and empty text both fall back to white, 1.0 in every channel.
  const Row rows[] = {{"#000000", 0.0F},       {"#ffffff", 1.0F},
                      {"#808080", 0.2158605F}, {"#0a0a0a", 10.0F / 255 * 0.0773993808F},
                      {"bad", 1.0F},           {"", 1.0F}};
  for (const Row& r : rows) {
    const Tint t = gd::entities::hex_linear(r.text);
    for (float c : t) EXPECT_NEAR(c, r.value, 1e-6) << r.text;
  }
  EXPECT_EQ(gd::entities::hex_linear("#888"), gd::entities::hex_linear("#888888"));
}

TEST_F(Layer, PlayerColoursAreCachedBySlotAndConvertedOnChange) {
  world.players[2].info.color = "#ffffff";
  const Tint white{1, 1, 1};
  // Slot -1 and slot 3, one past the three players, give white and leave both caches empty.
  EXPECT_EQ(layer->color(world, -1), white);
  EXPECT_EQ(layer->color(world, 3), white);  // the player count
  EXPECT_TRUE(layer->player_rgb.empty());
  EXPECT_TRUE(layer->player_rgb_texts.empty());

  world.players[2].info.color = "#000000";
  // The first in-range call sizes both caches to all three slots at once, and slot 0 still holds
  // empty text and white.
  EXPECT_EQ(layer->color(world, 2), (Tint{0, 0, 0}));
  ASSERT_EQ(layer->player_rgb.size(), 3u);
  ASSERT_EQ(layer->player_rgb_texts.size(), 3u);
  EXPECT_EQ(layer->player_rgb[0], white);
  EXPECT_EQ(layer->player_rgb_texts[0], "");
  // Changing the text makes the next call convert again and store the new text, so each call
  // checks the cache against the current text.
  world.players[2].info.color = "#808080";
  EXPECT_NEAR(layer->color(world, 2)[1], 0.2158605F, 1e-6);
  EXPECT_EQ(layer->player_rgb_texts[2], "#808080");
}

TEST_F(Layer, LandKindsFromBonesAndTheEngineTable) {
  struct Row {
    const char* name;
    std::vector<std::array<std::int16_t, 3>> codes;
    LandKind kind;
  };
  const Row rows[] = {
      {"rider", {{7, 0, 0}, {2, 0, 0}}, LandKind::Mounted},
      {"mirrored", {{-3, 0, 0}}, LandKind::Foot},
      {"torso", {{0, 5, 0}}, LandKind::Foot},
      {"other", {{12, 40, 0}}, LandKind::Vehicle},
      {"high", {{64, 70, 0}}, LandKind::Vehicle},
      {"bare", {}, LandKind::Vehicle},
      {"cannon", {{1, 2, 3}}, LandKind::Vehicle},  // the engine table wins over body bones
  };
  for (const Row& r : rows) {
    lib->insert_model(std::string("unit:") + r.name, quad(r.codes));
    EXPECT_EQ(layer->land_kind(*lib.ptr(), r.name), r.kind) << r.name;
  }
  // A missing model is a vehicle for the layer's life.
  EXPECT_EQ(layer->land_kind(*lib.ptr(), "late"), LandKind::Vehicle);
  // land_kind remembers its answer for a missing model, so inserting that model later with a foot
  // bone still gives Vehicle.
  lib->insert_model("unit:late", quad({{1, 0, 0}}));
  EXPECT_EQ(layer->land_kind(*lib.ptr(), "late"), LandKind::Vehicle);
}

// ---- Helpers

TEST(EntityHelpers, LevelsOfDetailFromPixelSize) {
  // With k of 1 and the unit 1 away, pixel sizes above 90 map to level 0, sizes from 35 to 90 to
  // level 1, and 34 or less to level 2.
  const CameraValues cam{0, 0, 0, 1};
  const std::pair<double, std::uint8_t> rows[] = {{91, 0}, {90, 1}, {35, 1}, {34, 2}};
  for (const auto& [pixels, level] : rows)
    EXPECT_EQ(EntityLayer::lod(pixels, {0, 0, 1}, cam), level) << pixels;
}

TEST(EntityHelpers, SmoothingSettlesWithoutOvershoot) {
  double x = 0, v = 0;
  double worst = 0;
  for (int i = 0; i < 125; ++i) {  // 2 s of 16-ms frames
    std::tie(x, v) = EntityLayer::smooth_damp(x, 1.0, v, 0.12, 0.016);
    worst = std::max(worst, x);
  }
  EXPECT_LE(worst, 1.0);
  EXPECT_NEAR(x, 1.0, 1e-3);
}

// ---- draw_unit

TEST_F(Layer, MotionSnapsOnJumpsAndFollowsSmallMoves) {
  cw::CUnit& u = add(1, "hoplite", 10, 10);
  frame();
  // The move just exceeds the snap distance max(speed × 0.6, 2.5), so the smoothed position jumps
  // straight to the target with zero velocity.
  u.x = 10 + std::max(u.def->speed * 0.6, 2.5) + 0.01;  // a jump
  frame();
  const auto& m = layer->motions.at(1);
  EXPECT_EQ(m.x, u.x);
  EXPECT_EQ(m.vx, 0.0);
  // A 1.0 step is below the snap distance, so it is eased: short of the target after one frame,
  // never past it, and settled within 125 frames.
  u.x += 1.0;  // a step
  double worst = 0;
  for (int i = 0; i < 125; ++i) {
    frame();
    worst = std::max(worst, layer->motions.at(1).x);
    if (i == 0) {
      EXPECT_LT(layer->motions.at(1).x, u.x);
    }
  }
  EXPECT_LE(worst, u.x);
  EXPECT_NEAR(layer->motions.at(1).x, u.x, 1e-3);
  // The same clock twice leaves the motion as it was.
  const auto before = layer->motions.at(1);
  frame(0);
  EXPECT_EQ(layer->motions.at(1).x, before.x);
  EXPECT_EQ(layer->motions.at(1).time, before.time);
}

TEST_F(Layer, FacingTurnsTheShortWayAtEachKindsRate) {
  cw::CUnit& foot = add(1, "hoplite", 8, 8);
  cw::CUnit& ship = add(2, "aircraft_carrier", 12, 12);
  cw::CUnit& plane = add(3, "fighter", 16, 16);
  plane.air = cw::CAir{.state = 2};
  frame();
  for (cw::CUnit* u : {&foot, &ship, &plane}) {
    // 3π/2 is reached the short way, as -π/2 from 0; the samples are updated to match so that the
    // mirror reports the new facing.
    u->facing = 3 * PI / 2;
    u->samples = {0, u->x, u->z, u->facing};
  }
  frame(50);
  // In one 50-ms frame the foot unit closes 0.25 of the gap, the carrier 0.07 and the flying
  // aircraft 1 - exp(-9 × 0.05), about 0.36.
  const double k_air = 1 - std::exp(-9 * 0.05);
  EXPECT_NEAR(layer->facings.at(1), -PI / 2 * 0.25, 1e-12);
  EXPECT_NEAR(layer->facings.at(2), -PI / 2 * 0.07, 1e-12);
  EXPECT_NEAR(layer->facings.at(3), -PI / 2 * k_air, 1e-12);
  EXPECT_EQ(layer->shown_facings.at(1), layer->facings.at(1));
}

TEST_F(Layer, UnitsOutsideTheViewMarginAreNotDrawn) {
  add(1, "hoplite", 10, 10);
  // Unit 2 stands 7 past the view edge at 20 and is not drawn, while the carrier stands 13 past
  // the edge at 4 and is, so its margin is wider.
  cw::CUnit& out = add(2, "hoplite", 20 + 7, 10);
  add(3, "aircraft_carrier", 4 - 13, 10);
  out.x = 10;  // drawn once, then it walks out
  out.samples = {0, 10, 10, 0};
  frame();
  ASSERT_TRUE(layer->seen.contains(2));
  // Moving to 27 is a jump, so the motion snaps there, and in that same frame the unit leaves
  // seen, the pick entries and drawn_pos.
  out.x = 27;
  out.samples = {0, 27, 10, 0};
  frame();  // a jump: drawn where it is
  EXPECT_FALSE(layer->seen.contains(2));
  EXPECT_EQ(entry(2), nullptr);
  EXPECT_FALSE(layer->drawn_pos.contains(2));
  EXPECT_NE(entry(3), nullptr);
  EXPECT_NE(entry(1), nullptr);
}

TEST_F(Layer, RaftScaleFollowsItsRider) {
  const auto& defs = data::data::units::UNIT_DEFS();
  const std::string big = "caravan", small = "light_cavalry";
  // Pinning the radii ties the scales to them: a rider of radius 0.6 gives 0.92, 0.5 gives 0.8,
  // and a raft with no rider also gives 0.8.
  ASSERT_EQ(defs.find(big)->second.radius, 0.6);
  ASSERT_EQ(defs.find(small)->second.radius, 0.5);
  cw::CUnit& a = add(1, "raft", 10, 10);
  a.rider_type = defs.find(big)->second.id;
  cw::CUnit& b = add(2, "raft", 12, 10);
  b.rider_type = defs.find(small)->second.id;
  add(3, "raft", 14, 10);
  frame();
  EXPECT_EQ(layer->seen.at(1).scale, 0.92);
  EXPECT_EQ(layer->seen.at(2).scale, 0.8);
  EXPECT_EQ(layer->seen.at(3).scale, 0.8);
}

TEST_F(Layer, FootUnitsUseTheHumanShaderAndAMissingModelStillLeavesTraces) {
  // Bone code 1 sends this unit to the Human shader and code 7 sends the next one to Rig, and
  // these are the only two batches.
  add(1, "hoplite", 10, 10, 0, true, {{1, 0, 0}});
  add(2, "light_cavalry", 12, 10, 0, true, {{7, 0, 0}});  // a mounted model
  cw::CUnit& lost = add(3, "scout", 14, 10, 0, false);
  lost.hp = 10;
  lost.max_hp = 100;
  frame();
  const auto& look1 = layer->unit_looks.at(1);
  const auto& look2 = layer->unit_looks.at(2);
  EXPECT_EQ(pushed(*look1.alt_key, ShaderVariant::Human), 1u);
  ASSERT_NE(look2.alt_key, nullptr);
  EXPECT_EQ(pushed(*look2.alt_key, ShaderVariant::Rig), 1u);
  EXPECT_EQ(layer->unit_looks.at(3).alt_key, nullptr);
  EXPECT_EQ(batches->batch_count(), 2u);
  // The unit without a model: seen, drawn, pickable, shadowed, and on fire
  // (it counts as a vehicle).
  EXPECT_TRUE(layer->seen.contains(3));
  EXPECT_TRUE(layer->drawn_pos.contains(3));
  EXPECT_NE(entry(3), nullptr);
  EXPECT_EQ(fx.decals().size(), 3u);
  // The only fire is the scout's, at 10 of 100 hit points, and its seed is its id, 3.
  ASSERT_EQ(layer->fires.size(), 1u);
  EXPECT_EQ(layer->fires[0].seed, 3.0);
}

TEST_F(Layer, PickShadowAndFireValues) {
  cw::CUnit& u = add(1, "hoplite", 10, 11);
  const double r = u.def->radius;
  frame();
  // The drawn height is the ground clamped from below at -0.15; the pick point sits 0.5 above it
  // and the shadow 0.03 above.
  const double y = std::max(ground(10, 11), -0.15);
  const auto* e = entry(1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->x, 10);
  EXPECT_EQ(e->y, y + 0.5);
  EXPECT_EQ(e->z, 11);
  // The pick radius is 1.3 × the unit radius with a floor of 0.45, and the shadow decal spans 3 ×
  // the radius.
  EXPECT_EQ(e->radius, std::max(1.3 * r, 0.45));
  EXPECT_EQ(e->min_scale, 1.0);
  EXPECT_EQ(e->kind, 0);
  EXPECT_EQ(e->owner, 0);
  const auto decals = fx.decals();
  ASSERT_EQ(decals.size(), 1u);
  EXPECT_EQ(decals[0].kind, 6);
  EXPECT_EQ(decals[0].m, render::fx::flat(10, y + 0.03, 11, 0, 3 * r));
  EXPECT_EQ(decals[0].color, (render::fx::Rgb{0, 0, 0}));
  EXPECT_EQ(decals[0].alpha, 1.0);
  EXPECT_EQ(layer->drawn_pos.at(1), (std::array<double, 3>{10, y, 11}));

  // A ship at 41 % damage burns faintly; an aircraft never does.
  cw::CUnit& ship = add(2, "aircraft_carrier", 14, 14);
  ship.max_hp = 100;
  // 59 of 100 hit points is 0.41 damage: no flame yet, and smoke 0.6 × (0.01 / 0.6) + 0.4, which
  // is 0.41; the aircraft at 1 hit point adds no fire.
  ship.hp = 59;
  cw::CUnit& plane = add(3, "fighter", 16, 16);
  plane.max_hp = 100;
  plane.hp = 1;
  frame();
  ASSERT_EQ(layer->fires.size(), 1u);
  EXPECT_EQ(layer->fires[0].flame, 0.0);
  EXPECT_NEAR(layer->fires[0].smoke, 0.6 * (0.01 / 0.6) + 0.4, 1e-12);
}

TEST_F(Layer, LooksAreKeptUntilAnInputChanges) {
  add(1, "hoplite", 10, 10);
  frame();
  const auto model = layer->unit_looks.at(1).model;
  frame();
  // Comparing pointers shows that the look is reused rather than rebuilt while nothing changes,
  // and that seen shares the same model object.
  EXPECT_EQ(layer->unit_looks.at(1).model.get(), model.get());
  EXPECT_EQ(layer->seen.at(1).model.get(), model.get());
  const auto change = [&](auto&& edit) {
    const auto before = layer->unit_looks.at(1).model;
    edit();
    frame();
    EXPECT_NE(layer->unit_looks.at(1).model.get(), before.get());
    EXPECT_EQ(layer->seen.at(1).model.get(), layer->unit_looks.at(1).model.get());
  };
  // Age, nation and capture are each inputs of the look: changing any one of them makes a new
  // model, and seen follows it.
  change([&] { world.players[0].age = 2; });
  change([&] { world.players[0].info.nation = "english"; });
  change([&] { world.units.get_mut(1)->captured = true; });
}

// ---- update

TEST_F(Layer, CarriersAreDrawnBeforeTheAircraft) {
  cw::CUnit& plane = add(1, "fighter", 12, 12);
  plane.air = cw::CAir{.state = 0};
  // The carrier is added after the aircraft at the same spot, yet it comes first among the
  // entries; the parked aircraft is listed as a ride and still counted as drawn.
  add(2, "aircraft_carrier", 12, 12);
  frame();
  ASSERT_EQ(layer->rides.size(), 1u);
  ASSERT_FALSE(layer->entries.empty());
  EXPECT_EQ(layer->entries[0].id, 2u);
  EXPECT_TRUE(layer->drawn_units.contains(1));
}

TEST_F(Layer, FrameStepIsClamped) {
  // An aircraft's facing eases with 1 - exp(-9 dt): the step shows in it.
  cw::CUnit& plane = add(1, "fighter", 12, 12);
  plane.air = cw::CAir{.state = 2};
  frame();
  const auto turn_after = [&](double step_ms) {
    plane.facing += 1.0;
    plane.samples = {0, plane.x, plane.z, plane.facing};
    const double before = layer->facings.at(1);
    frame(step_ms);
    return layer->facings.at(1) - before;
  };
  // A 2000-ms step turns the aircraft 1 - exp(-0.9) of the gap, the same as a 100-ms step, so the
  // step is capped at 0.1 s; a negative step turns it not at all.
  EXPECT_NEAR(turn_after(2000), 1.0 * (1 - std::exp(-0.9)), 1e-9);
  EXPECT_EQ(turn_after(-500), 0.0);
}

TEST_F(Layer, UnitMemoryIsPrunedToTheDrawnUnits) {
  cw::CUnit& u = add(1, "hoplite", 10, 10);
  add(2, "hoplite", 12, 12);
  frame();
  layer->turrets[1] = 1.0;
  // The entry for unit 9, which is never drawn, is dropped on the next frame, while unit 1's entry
  // stays.
  layer->turrets[9] = 1.0;
  frame();
  EXPECT_TRUE(layer->turrets.contains(1));
  EXPECT_FALSE(layer->turrets.contains(9));
  // Nothing drawn: every per-unit map empties, but `seen` waits 2 s.
  u.inside = true;
  world.units.get_mut(2)->inside = true;
  frame();
  EXPECT_TRUE(layer->motions.empty());
  EXPECT_TRUE(layer->facings.empty());
  EXPECT_TRUE(layer->turrets.empty());
  EXPECT_TRUE(layer->seen.contains(1));
  frame(1900);
  EXPECT_TRUE(layer->seen.contains(1));
  frame(200);
  EXPECT_FALSE(layer->seen.contains(1));
  // A departed unit's look stays until the next 120th frame.
  world.units.remove(1);
  // Frames run until the counter reads 119 modulo 120, and the look is kept throughout; the very
  // next frame clears it, while unit 2's look stays.
  while (layer->frame % 120 != 119) {
    frame();
    ASSERT_TRUE(layer->unit_looks.contains(1));
  }
  frame();
  EXPECT_FALSE(layer->unit_looks.contains(1));
  EXPECT_TRUE(layer->unit_looks.contains(2));
}

// The mirror marks a unit inside a building or a transport with `inside`;
// its `hidden` is the owner's unit hiding from the enemy, which its owner
// still sees drawn.
TEST_F(Layer, UnitsInsideAreNotDrawnAndHidingOnesAre) {
  add(1, "hoplite", 10, 10).inside = true;
  add(2, "hoplite", 12, 12).hidden = true;
  add(3, "hoplite", 14, 14);
  frame();
  EXPECT_EQ(entry(1), nullptr);
  EXPECT_FALSE(layer->drawn_pos.contains(1));
  for (const std::uint32_t id : {2u, 3u}) {
    EXPECT_NE(entry(id), nullptr) << id;
    EXPECT_TRUE(layer->drawn_pos.contains(id)) << id;
  }
}

TEST_F(Layer, RuinsNodesAreDrawnAndPickable) {
  const auto node = [&](std::uint32_t id, std::int32_t tx, std::int32_t tz, std::uint8_t kind) {
    world.nodes.insert_or_assign(
        id, cw::CNode{.id = id, .kind = kind, .tx = tx, .tz = tz, .size = 1, .x = tx + 0.5, .z = tz + 0.5});
  };
  // Ruins 2.5 past the view edge are still pickable, while ruins 6.5 past it are not; the pick
  // entry needs no model.
  node(50, 22, 10, std::uint8_t(terrain::NodeKind::ruins));  // x 22.5: 2.5 outside the view
  node(51, 26, 10, std::uint8_t(terrain::NodeKind::ruins));  // 6.5 outside
  frame();
  const auto* e = entry(50);
  ASSERT_NE(e, nullptr);  // pickable without a model
  // The ruin's pick point is 0.4 above the ground, with radius 1.1, kind 2 and owner -1.
  EXPECT_EQ(e->y, ground(22.5, 10.5) + 0.4);
  EXPECT_EQ(e->radius, 1.1);
  EXPECT_EQ(e->kind, 2);
  EXPECT_EQ(e->owner, -1);
  EXPECT_EQ(entry(51), nullptr);
  EXPECT_EQ(batches->batch_count(), 0u);

  lib->insert_model("node:ruins", quad());
  frame();
  const auto* b = batches->find("node:ruins", ShaderVariant::Static, 0);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->count, 1u);
  // tx 22, tz 10 hashed by hand.
  std::uint32_t h = 22u * 0x165667b1U + 10u * 0x27d4eb2fU;
  h ^= h >> 13;
  h *= 0x4bf19f61U;
  h ^= h >> 16;
  const double yaw = double(h) / 4294967296.0 * 2 * PI;
  const auto m = render::scatter::trs(22.5, ground(22.5, 10.5), 10.5, yaw, 1, 1, 1);
  // Instances hold the transform row by row while trs is column-major, so instance 0 is m[0],
  // instance 2 is m[8] and instance 3 is the x translation.
  EXPECT_FLOAT_EQ(b->instances[0], float(m[0]));  // cos yaw
  EXPECT_FLOAT_EQ(b->instances[2], float(m[8]));  // sin yaw
  EXPECT_FLOAT_EQ(b->instances[3], 22.5F);
}

TEST_F(Layer, MarketStallsStandBesideGatheringMerchants) {
  world.nodes.insert_or_assign(60, cw::CNode{.id = 60,
                                             .kind = std::uint8_t(terrain::NodeKind::rare),
                                             .tx = 9,
                                             .tz = 9,
                                             .size = 1,
                                             .x = 10,
                                             .z = 10});
  // Merchant 1 stands on the rare node and gets the stall; merchant 2 is 4.0 away and gets none.
  cw::CUnit& near = add(1, "merchant", 10, 10);
  near.anim = 3;
  cw::CUnit& far = add(2, "merchant", 14, 10);
  far.anim = 3;
  frame();
  EXPECT_EQ(batches->find("stall", ShaderVariant::Static, 0), nullptr);  // no model, no stall

  lib->insert_model("stall", quad());
  frame();
  const auto* b = batches->find("stall", ShaderVariant::Static, 0);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->count, 1u);            // 4.0 away is too far
  // Instances 3 and 11 are the stall's x and z, and instance 12 starts the owner's tint.
  EXPECT_EQ(b->instances[3], 10.0F);  // on the node: at the merchant itself
  EXPECT_EQ(b->instances[11], 10.0F);
  const Tint tint = layer->color(world, 0);
  EXPECT_EQ(b->instances[12], tint[0]);
}

TEST_F(Layer, TreeKeysAreRetriedAndFallingTreesDrawn) {
  frame();
  // The key stays empty while no model is loaded; unlike the site keys, it is looked up again on
  // later frames.
  EXPECT_FALSE(layer->tree_keys[1].has_value());
  lib->insert_model("tree:temperate:1", quad());
  // One tree of kind 1 falling near the camera, one far away.
  render::felling::Falling near{};
  near.spot.kind = 1;
  near.spot.x = 12;
  near.spot.z = 12;
  near.spot.scale = 1;
  // A start 100 s ahead means the tree has not begun to fall, so it is drawn standing.
  near.start = now_ms / 1000.0 + 100;  // not started: drawn standing
  render::felling::Falling far = near;
  far.spot.x = 400;
  layer->felling.items = {near, far};
  camera.k = 1000;  // the near tree: 2 k / 20 = 100 pixels
  frame();
  ASSERT_TRUE(layer->tree_keys[1].has_value());
  EXPECT_FALSE(layer->tree_keys[0].has_value());
  // Only the near tree is drawn, with one instance in each of levels 0 and 1; the tree at x 400
  // adds none.
  EXPECT_EQ(batches->find("tree:temperate:1", ShaderVariant::Static, 0)->count, 1u);
  EXPECT_EQ(batches->find("tree:temperate:1", ShaderVariant::Static, 1)->count, 1u);
}

}  // namespace entity_layer_test
