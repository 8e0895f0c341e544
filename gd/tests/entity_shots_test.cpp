/*
 * Checks where the entity layer says a shot leaves each kind of unit, and the bookkeeping around
 * firing. shot_origin reads the unit's entry in layer->seen together with per-model data that the
 * layer caches (ship_guns_cache, bodies, gun_rigs) or takes from the engine pose table. Each test
 * therefore fills those maps first and then reads the point back in world space. The Shots fixture
 * puts a hull box straight into the cache, so ship results depend on no model. note_shot,
 * mark_hull and hull_mark_points go by layer->last_time, which the tests set by hand instead of
 * running frames.
 */
#include <cmath>
#include <memory>

#include "gd/tests/entity_fixture.hpp"
#include "render/src/combat.hpp"
#include "render/src/engine_pose.hpp"
#include "render/src/skeleton.hpp"

namespace entity_shots_test {

using namespace entity_fixture;
using gd::entities::Seen;
using gd::entities::ShipGuns;
namespace sk = render::skeleton;

// Seen entries and cache rows are written straight into the layer, so shot_origin can be asked
// without running a frame first.
struct Shots : Layer {
  // A ship drawn at (10, 0, 10) facing +z at scale 1, with a gunless hull
  // box: beam 2, stern -3, length 6, port 0.2.
  Seen& ship(std::uint32_t id, const std::string& model) {
    // The box is stored under the model name, so every Seen using that model shares it, and a
    // second ship() with the same model replaces it for earlier ids too.
    auto g = std::make_shared<ShipGuns>();
    g->half_beam = 1;
    g->stern = -3;
    g->length = 6;
    g->port = 0.2;
    g->aft = -1.5;
    g->fore = 1.2;
    g->sail = model != "submarine";
    layer->ship_guns_cache[model] = g;
    Seen s;
    s.model = std::make_shared<const std::string>(model);
    s.x = 10;
    s.z = 10;
    s.radius = 1;
    s.domain = std::uint8_t(data::data::types::Domain::sea);
    return layer->seen[id] = s;
  }
};

TEST_F(Shots, IntervalsKeepOnlyAttackRhythms) {
  struct Case {
    double gap;
    double stored;
  } cases[] = {{0.2, 5.0}, {0.3, 0.3}, {12.0, 5.0}, {11.9, 11.9}};
  for (const Case& c : cases) {
    layer->shot_intervals[1] = 5.0;
    // Erasing the previous time makes the first note_shot of each case a fresh start, so only the
    // gap set below is measured.
    layer->shot_times.erase(1);
    layer->last_time = 0;  // gaps exact in binary
    layer->note_shot(1, 3, 4, false);
    layer->last_time = c.gap;
    layer->note_shot(1, 3, 4, true);
    EXPECT_NEAR(layer->shot_intervals.at(1), c.stored, 1e-9) << c.gap;
    EXPECT_EQ(layer->shot_times.at(1), c.gap);
    // The flag passed as note_shot's last argument ends up as the third field of the unit's aim.
    EXPECT_TRUE(std::get<2>(layer->aims.at(1)));
  }
}

TEST_F(Shots, ShipsFireFromPortsMortarsAndTubes) {
  ship(1, "manOWar");
  // Decks 1 and 2 on the same side differ only in height: deck 1 fires at the port height and deck
  // 2 at 1.8 times it, at the same place along the hull.
  const auto lower = layer->shot_origin(1, 4, 1), upper = layer->shot_origin(1, 4, 2);
  ASSERT_TRUE(lower && upper);
  EXPECT_NEAR(lower->pos[0], 11, 1e-12);  // facing +z: model +x is world +x
  EXPECT_NEAR(lower->pos[1], 0.2, 1e-12);
  EXPECT_NEAR(upper->pos[1], 1.8 * 0.2, 1e-12);
  EXPECT_NEAR(lower->pos[2], upper->pos[2], 1e-12);
  // Worked: 0.5 x 0.75 / 6 = 0.0625, plus 0.1 gives 0.1625 of the 6-long hull, so z = 7 + 0.975 =
  // 7.975.
  EXPECT_NEAR(lower->pos[2], 10 - 3 + (0.5 * 0.75 / 6 + 0.1) * 6, 1e-12);
  EXPECT_EQ(lower->size, 0.75);
  EXPECT_TRUE(lower->black_powder);
  EXPECT_FALSE(lower->light);

  ship(2, "frigate");
  // A negative slot fires from the -x side, one half beam out at x = 9.
  const auto port = layer->shot_origin(2, 4, -3);
  ASSERT_TRUE(port);
  EXPECT_NEAR(port->pos[0], 9, 1e-12);
  EXPECT_NEAR(port->pos[2], 10 - 3 + (2.5 * 0.7 / 9 + 0.12) * 6, 1e-12);

  ship(3, "submarine");
  // Weapon kind 8 with no slot gives a tube on the centre line just under the water, 0.92 of the
  // way from stern to bow, with no black powder.
  const auto torpedo = layer->shot_origin(3, 8, std::nullopt);
  ASSERT_TRUE(torpedo);
  EXPECT_NEAR(torpedo->pos[0], 10, 1e-12);
  EXPECT_NEAR(torpedo->pos[1], -0.02, 1e-12);
  EXPECT_NEAR(torpedo->pos[2], 10 - 3 + 0.92 * 6, 1e-12);
  EXPECT_EQ(torpedo->size, 0.7);
  EXPECT_FALSE(torpedo->black_powder);

  ship(4, "bombKetch");
  // The bombKetch fires from 1.5 times the port height at 0.72 of the length, higher than a deck-1
  // port.
  const auto mortar = layer->shot_origin(4, 4, 1);
  ASSERT_TRUE(mortar);
  EXPECT_NEAR(mortar->pos[1], 1.5 * 0.2, 1e-12);
  EXPECT_NEAR(mortar->pos[2], 10 - 3 + 0.72 * 6, 1e-12);

  // Turned a quarter: the hull's +x side faces world -z.
  layer->seen.at(2).facing = PI / 2;
  // Only z is checked: the +x side, which lay at x = 11, now lies one half beam toward world -z.
  const auto turned = layer->shot_origin(2, 4, 1);
  ASSERT_TRUE(turned);
  EXPECT_NEAR(turned->pos[2], 9, 1e-12);
}

// An air unit fires from 0.9 of its radius ahead along its facing, at its own height and whatever
// its pose; a quarter-turn facing points ahead along world +x, so x = 5 + 1.8.
TEST_F(Shots, AircraftUnknownsAndBodiesWithoutFire) {
  Seen a;
  a.x = 5;
  a.y = 3;
  a.z = 5;
  a.radius = 2;
  a.facing = PI / 2;
  a.pose.fill(0.7F);  // whatever its pose
  a.domain = std::uint8_t(data::data::types::Domain::air);
  layer->seen[1] = a;
  const auto shot = layer->shot_origin(1, 2, std::nullopt);
  ASSERT_TRUE(shot);
  EXPECT_NEAR(shot->pos[0], 5 + 1.8, 1e-12);
  EXPECT_NEAR(shot->pos[1], 3, 1e-12);
  EXPECT_NEAR(shot->pos[2], 5, 1e-12);
  EXPECT_TRUE(shot->light);

  EXPECT_FALSE(layer->shot_origin(99, 0, std::nullopt));  // never drawn
  Seen soldier;
  soldier.model = std::make_shared<const std::string>("hoplite");
  layer->seen[2] = soldier;
  EXPECT_FALSE(layer->shot_origin(2, 0, std::nullopt));  // no body cached
  layer->seen[3] = soldier;
  layer->seen[3].model = std::make_shared<const std::string>("nowhere");
  // Emptying the cache leaves the sea unit with no hull box to place ports on.
  layer->ship_guns_cache.clear();
  layer->seen[3].domain = std::uint8_t(data::data::types::Domain::sea);
  EXPECT_FALSE(layer->shot_origin(3, 4, 1));  // a ship without gun data
}

// mark_hull keeps at most 14 marks per ship, dropping the oldest, and puts each on the hull side
// the hit came from; a delayed mark shows in hull_mark_points only once last_time reaches it, and
// only while its ship is in seen.
TEST_F(Shots, HullMarksAreCappedDelayedAndNeedASeenShip) {
  ship(1, "frigate");
  layer->last_time = 50;
  for (int i = 0; i < 15; ++i) layer->mark_hull(1, 12, 10, 0);
  const auto& marks = layer->hull_marks.at(1);
  ASSERT_EQ(marks.size(), 14u);
  // The first mark (m = 0) is gone; the list starts with the second.
  const double p1 = std::fmod(0.618034 * (0.37 + 1), 1.0);
  // The mark's place along the hull falls between 0.15 and 0.85 of the length from the stern,
  // spread by p1, which follows from the mark's count.
  EXPECT_NEAR(marks[0].first[2], -3 + 6 * (0.15 + 0.7 * p1), 1e-12);
  // 1.02 sits just outside the half beam of 1.
  EXPECT_EQ(marks[0].first[0], 1.02);  // the hit was on the +x side

  ship(2, "frigate");
  layer->mark_hull(2, 8, 10, 0.5);
  std::vector<std::array<double, 3>> points;
  // hull_mark_points refills the vector instead of appending to it, as the sizes 14, 15 and then 1
  // show.
  layer->hull_mark_points(points);
  EXPECT_EQ(points.size(), 14u);
  // Half a second later ship 2's delayed mark is due and appears.
  layer->last_time = 50.5;
  layer->hull_mark_points(points);
  EXPECT_EQ(points.size(), 15u);
  layer->seen.erase(1);
  layer->hull_mark_points(points);
  ASSERT_EQ(points.size(), 1u);
  // Ship 2 was hit from x = 8, so its mark is on the -x side, 1.02 from its centre.
  EXPECT_NEAR(points[0][0], 10 - 1.02, 1e-12);
  layer->mark_hull(1, 0, 0, 0);  // no Seen: nothing happens
  EXPECT_EQ(layer->hull_marks.at(1).size(), 14u);
}

// unit_smoke_points caches its answer per model name, a null one too: once trireme is read without
// smoke, adding smoke to its model still gives null, while galleon, read for the first time, gives
// its points.
TEST_F(Shots, SmokePointsAreCachedEvenWhenNone) {
  lib->insert_model("unit:trireme", quad());
  EXPECT_EQ(layer->unit_smoke_points(*lib.ptr(), "trireme"), nullptr);
  auto smoky = quad();
  smoky.smoke = {1, 2, 3};
  lib->insert_model("unit:trireme", smoky);
  EXPECT_EQ(layer->unit_smoke_points(*lib.ptr(), "trireme"), nullptr);
  lib->insert_model("unit:galleon", smoky);
  const auto pts = layer->unit_smoke_points(*lib.ptr(), "galleon");
  ASSERT_NE(pts, nullptr);
  EXPECT_EQ(*pts, (std::vector<double>{1, 2, 3}));
}

TEST_F(Shots, EnginesFireFromTheirMuzzlesThroughTheBarrel) {
  Seen s;
  s.x = 10;
  s.y = 0.5;
  s.z = 10;
  s.facing = PI / 2;  // the model's +z along world +x
  s.model = std::make_shared<const std::string>("cannon");
  layer->seen[1] = s;
  const auto* cannon = render::engine_pose::engine_for("cannon");
  ASSERT_TRUE(cannon && cannon->muzzle && cannon->recoil);
  const auto [mx, my, mz] = *cannon->muzzle;
  // With no rig for the model, the muzzle goes to world space by the facing alone (model +z to
  // world +x, model +x to world -z) plus the unit's position.
  const auto bare = layer->shot_origin(1, 4, std::nullopt);
  ASSERT_TRUE(bare);
  EXPECT_NEAR(bare->pos[0], 10 + mz, 1e-12);
  EXPECT_NEAR(bare->pos[1], 0.5 + my, 1e-12);
  EXPECT_NEAR(bare->pos[2], 10 - mx, 1e-12);
  // extra is the engine's shown_until, or 0 when it is unset; size is its recoil.
  EXPECT_EQ(bare->extra, cannon->shown_until.value_or(0));
  EXPECT_EQ(bare->size, *cannon->recoil);
  EXPECT_TRUE(bare->black_powder);
  EXPECT_FALSE(bare->light);

  // A barrel raised a quarter turn (slot 62) about a pivot 0.2 up carries
  // the muzzle with it: (0, y, z) goes to (0, 0.2 - z, y - 0.2).
  const std::vector<sk::RigBone> barrel = {sk::RigBone{.pos = {0, 0.2F, 0}, .codes = {62, 0, 0}}};
  // A rig stored in gun_rigs makes shot_origin carry the muzzle through the barrel's pose; pose
  // index 61 holds the angle for code 62.
  layer->gun_rigs["cannon"] = std::make_shared<const sk::GunRig>(*sk::GunRig::from_bones(barrel));
  layer->seen.at(1).pose[61] = float(PI / 2);
  const auto raised = layer->shot_origin(1, 4, std::nullopt);
  ASSERT_TRUE(raised);
  EXPECT_NEAR(raised->pos[0], 10 + my - 0.2, 1e-6);
  EXPECT_NEAR(raised->pos[1], 0.5 + 0.2 - mz, 1e-6);
  EXPECT_NEAR(raised->pos[2], 10 - mx, 1e-6);

  // A vehicle gun: no black powder, and the row's missing values are 0; a
  // launcher without a muzzle point gives none.
  layer->seen[2] = s;
  layer->seen[2].model = std::make_shared<const std::string>("armoredCar");
  const auto car = layer->shot_origin(2, 4, std::nullopt);
  ASSERT_TRUE(car);
  EXPECT_FALSE(car->black_powder);
  EXPECT_EQ(car->extra, 0.0);
  EXPECT_EQ(car->size, 0.0);
  layer->seen[3] = s;
  layer->seen[3].model = std::make_shared<const std::string>("samLauncher");
  // Without a muzzle point the engine gives no origin at all.
  EXPECT_FALSE(layer->shot_origin(3, 4, std::nullopt));
}

// The weapon given to Body decides whether the soldier shoots and with what: musket and pistol use
// black powder, the rifle does not, and a sword or no weapon give no origin.
TEST_F(Shots, SoldiersFireFromTheMuzzleOfWeaponsThatShoot) {
  // Root, a weapon joint at (0.1, 1, 0.2) and its muzzle marker 0.7 ahead.
  const std::vector<sk::RigBone> bones = {
      sk::RigBone{.codes = {26, 27, 0}},
      sk::RigBone{.pos = {0.1F, 1, 0.2F}, .parent = 0, .codes = {47, 0, 0}},
      sk::RigBone{.pos = {0.1F, 1, 0.9F}, .parent = 1, .tag = sk::TAG_AXIS_B}};
  const auto rig = sk::BodyRig::from_bones(bones);
  ASSERT_TRUE(rig && rig->muzzle);
  Seen s;
  s.x = 4;
  s.z = 6;
  s.pose[46] = 0.5F;  // the weapon tipped 0.5 about x
  // Weapon text, whether it shoots, and with black powder.
  struct Case {
    std::optional<std::string_view> weapon;
    bool shoots;
    bool powder;
  } cases[] = {{"musket", true, true},
               {"rifle", true, false},
               {"pistol", true, true},
               {"sword", false, false},
               {std::nullopt, false, false}};
  for (const Case& c : cases) {
    const std::string model = "man_" + std::string(c.weapon.value_or("none"));
    // Bodies are looked up by model name, so each case gets a model of its own.
    layer->bodies[model] = std::make_shared<const render::combat::Body>(*rig, c.weapon);
    s.model = std::make_shared<const std::string>(model);
    layer->seen[1] = s;
    const auto shot = layer->shot_origin(1, 0, std::nullopt);
    ASSERT_EQ(shot.has_value(), c.shoots) << model;
    if (!shot) continue;
    EXPECT_NEAR(shot->pos[0], 4 + 0.1, 1e-6) << model;
    // The muzzle is 0.7 ahead of the joint; tipping it 0.5 about x lowers it by 0.7 sin 0.5 and
    // leaves 0.7 cos 0.5 of it along z.
    EXPECT_NEAR(shot->pos[1], 1 - 0.7 * std::sin(0.5), 1e-6) << model;
    EXPECT_NEAR(shot->pos[2], 6 + 0.2 + 0.7 * std::cos(0.5), 1e-6) << model;
    EXPECT_TRUE(shot->light);
    EXPECT_EQ(shot->black_powder, c.powder) << model;
  }
}

}  // namespace entity_shots_test
