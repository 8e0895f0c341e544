/*
 * Exercises the entity layer's drawing of buildings: fire levels eased from hit points,
 * construction cut heights, offshore platforms, university scholars, remembered ghosts, silo
 * doors, cached looks, roof fire spots with chimney smoke, and construction scaffolds and cranes.
 * Each test inserts models into the fixture's library, places buildings in the client world and
 * runs frame(). It then reads the slot and pose values the layer pushed into the batches, or the
 * layer's per-id maps such as burn_levels, build_levels, drawn and bld_looks. Buildings adds
 * placing and lookup helpers; Sites adds scaffold kit registration and piece counts. A model must
 * be inserted before the frame that is meant to draw it.
 */
#include "gd/tests/entity_fixture.hpp"

namespace entity_buildings_test {

using namespace entity_fixture;
namespace cw = core::net::client_world;
namespace cs = render::construction;

// A small house: a wall quad whose faces never burn, and a flat roof of four
// upward-facing corners 2 apart, so four fire points, in roof vertex order.
// Walls measure (1, 1, 2).
assets::packs::PackModel house(std::vector<float> smoke = {}) {
  // The roof vertices are appended after the quad's, and the indices below address them as 4 to 7,
  // so the quad model is expected to bring exactly four vertices.
  assets::packs::PackModel m = gd_test::quad_model();
  // Corners at height 2 and ±1 across are where the fire spot test expects flames, offset by the
  // building's position and ground height.
  const std::vector<std::array<float, 3>> roof = {{-1, 2, -1}, {1, 2, -1}, {1, 2, 1}, {-1, 2, 1}};
  for (const auto& p : roof) {
    m.positions.push_back(p);
    m.normals.push_back({0, 1, 0});
    m.colors.push_back({200, 100, 50, 255});
    m.material.push_back(0);
  }
  // Two triangles, 4-5-6 and 6-7-4, cover the roof square.
  m.indices.insert(m.indices.end(), {4, 5, 6, 6, 7, 4});
  // Smoke values go into the model as given; with the default empty list the layer records no
  // smoke site for the building.
  m.smoke = std::move(smoke);
  return m;
}

struct Buildings : Layer {
  // A building of the type with its corner at (tx, tz); finished and whole
  // unless changed.
  cw::CBuilding& place(std::uint32_t id, std::string_view type, std::int32_t tx = 10, std::int32_t tz = 10,
                       std::int32_t owner = 0) {
    // Hit points at 100 of 100 give a fire level of 0, so a placed building does not burn until a
    // test lowers hp.
    cw::CBuilding b = wf::building(id, owner, type, tx, tz);
    b.hp = b.max_hp = 100;
    world.buildings.insert(id, b);
    // Returns the stored record, not the local b, so changes a test makes reach what the layer
    // reads on the next frame.
    return *world.buildings.get_mut(id);
  }
  // The first instance of a key and variant at level 0 or 1.
  struct Shown {
    const float* slot = nullptr;  // 16 instance values (rows of the transform, tint, alpha)
    // Pose values of the same instance; the tests read 0 as the fire level, 1 as the wall cut
    // height, and 25 and 31 for platform motion and silo doors.
    const float* pose = nullptr;
  };
  // Scans levels 0 to 2 and takes the first batch holding more than index instances, so index
  // counts within one level only; when nothing is found both pointers are null.
  Shown shown(const std::string& key, ShaderVariant v, std::size_t index = 0) {
    for (std::uint8_t level = 0; level < 3; ++level) {
      const auto* b = batches->find(key, v, level);
      if (b == nullptr || b->count <= index) continue;
      // Each instance owns SLOT_FLOATS slot values and POSE_FLOATS pose values, so instance i
      // starts at i times that width.
      return {b->instances.data() + index * gd::batches::SLOT_FLOATS,
              b->poses.data() + index * gd::batches::POSE_FLOATS};
    }
    return {};
  }
  // Returns the first level holding any instance of the key and variant, or 255 when none does, a
  // value no level 0 to 2 can match.
  std::uint8_t level_of(const std::string& key, ShaderVariant v) {
    for (std::uint8_t level = 0; level < 3; ++level)
      if (const auto* b = batches->find(key, v, level); b != nullptr && b->count > 0) return level;
    return 255;
  }
  // Ground height under the building's footprint; expected heights of fires, pick entries and
  // seats are built on it.
  double base(const cw::CBuilding& b) { return EntityLayer::building_height_at(world.map, b.x, b.z, b.size); }
};

TEST_F(Buildings, FireFollowsTheHitPointsAndEasesAtPointSixPerSecond) {
  lib->insert_model("bld:barracks:0", house());
  struct Case {
    double hp;  // of 100
    bool fallen;
    bool built;
    double target;
  };
  // The target follows (0.84 − hp / 100) / 0.74 kept within 0 to 1: hp 84 gives 0, hp 47 gives
  // 0.37 / 0.74 = 0.5, hp 10 gives 1 and hp −5 stays at 1. A fallen building burns fully even at
  // hp 90; an unfinished one does not burn even at hp 10.
  const Case cases[] = {
      {84, false, true, 0.0}, {100, false, true, 0.0}, {47, false, true, 0.5},  {10, false, true, 1.0},
      {-5, false, true, 1.0}, {90, true, true, 1.0},   {10, false, false, 0.0},
  };
  std::uint32_t id = 100;
  for (const Case& c : cases) {
    // A fresh id in each case makes the building new to the layer, so its first frame shows the
    // target without easing.
    cw::CBuilding& b = place(++id, "barracks", 10, 10);
    b.hp = c.hp;
    b.fallen = c.fallen;
    b.built = c.built;
    b.progress = 0.5;
    frame();
    // First sight: the target at once.
    EXPECT_NEAR(shown("bld:barracks:0", ShaderVariant::Building).pose[0], c.target, 1e-6) << c.hp;
    // Emptied between cases so the next building is instance 0 of the batch.
    world.buildings = {};
  }

  cw::CBuilding& b = place(1, "barracks");
  frame(100);
  EXPECT_EQ(shown("bld:barracks:0", ShaderVariant::Building).pose[0], 0.0F);
  // Falling raises the target to 1; each 100 ms frame eases 0.6 × 0.1 = 0.06 toward it.
  world.buildings.get_mut(1)->fallen = true;
  for (const double want : {0.06, 0.12, 0.18}) {
    frame(100);
    EXPECT_NEAR(shown("bld:barracks:0", ShaderVariant::Building).pose[0], want, 1e-6);
  }
  // A long pause counts as 0.1 s.
  frame(5000);
  // After the capped 0.1 s step the level is 0.18 + 0.06 = 0.24; burn_levels holds the eased value
  // by building id.
  EXPECT_NEAR(layer->burn_levels.at(1), 0.24, 1e-9);
  (void)b;
}

TEST_F(Buildings, ConstructionGrowsAtHalfPerSecondAndShowsAtLeastAFifth) {
  lib->insert_model("bld:barracks:0", house());
  cw::CBuilding& b = place(1, "barracks");
  b.built = false;
  // A site seen for the first time shows its progress at once, so the first frame cuts at 0.1.
  b.progress = 0.1;
  // The cut height of the walls: shown progress of the wall height 2 at
  // scale 1, halved, plus 0.01.
  const auto cut = [](double shown) { return float(shown * 2.0 / 1.0 * 0.5 + 0.01); };
  frame(100);
  EXPECT_FLOAT_EQ(shown("bld:barracks:0", ShaderVariant::Building).pose[1], cut(0.1));
  // Progress jumps to 0.9, but the shown level climbs only 0.5 × 0.1 = 0.05 per 100 ms frame:
  // 0.15, 0.2, 0.25.
  world.buildings.get_mut(1)->progress = 0.9;
  for (const double want : {0.15, 0.2, 0.25}) {
    frame(100);
    EXPECT_NEAR(layer->build_levels.at(1), want, 1e-12);
    EXPECT_FLOAT_EQ(shown("bld:barracks:0", ShaderVariant::Building).pose[1], cut(want));
  }

  // A site just begun still shows its first 5 %.
  cw::CBuilding& fresh = place(2, "barracks", 4, 4);
  fresh.built = false;
  fresh.progress = 0;
  frame(100);
  // The eased level stays 0, yet the cut is drawn from a floor of 0.05, giving 0.05 × 2 × 0.5 +
  // 0.01 = 0.06.
  EXPECT_EQ(layer->build_levels.at(2), 0.0);
  // Index 1 because this second site is the second instance in the same batch.
  EXPECT_FLOAT_EQ(shown("bld:barracks:0", ShaderVariant::Building, 1).pose[1], cut(0.05));

  // Finished: walls whole, and no longer counted as an early site.
  world.buildings.get_mut(1)->built = true;
  frame(100);
  // A cut of 0 draws the walls whole, and the build level jumps straight to 1 instead of easing.
  EXPECT_EQ(shown("bld:barracks:0", ShaderVariant::Building).pose[1], 0.0F);
  EXPECT_EQ(layer->build_levels.at(1), 1.0);
}

TEST_F(Buildings, AnOilWellOnWaterIsAPlatform) {
  lib->insert_model("bld:oilPlatform:0", house());
  lib->insert_model("bld:oilWell:0", house());
  cw::CBuilding& b = place(7, "oil_well");
  // Offshore switches the drawn model key from oilWell to oilPlatform.
  b.offshore = true;
  frame();
  EXPECT_EQ(pushed("bld:oilWell:0", ShaderVariant::Building), 0U);
  const Shown s = shown("bld:oilPlatform:0", ShaderVariant::Building);
  ASSERT_NE(s.pose, nullptr);
  render::pose::PoseImage want{};
  // The expected pose comes from the same pose helper at the frame's time in seconds; slot 25 is
  // nonzero there, so a match shows the platform's motion was written.
  render::pose::building_pose_for(want, "oilPlatform", now_ms / 1000, 1.0, 7.0, 0.0);
  EXPECT_NE(want[25], 0.0F);  // the platform's own motion
  EXPECT_EQ(s.pose[25], want[25]);
  // The record keeps the type as the world gives it.
  EXPECT_EQ(layer->drawn.at(7).typ, "oil_well");

  // Clearing offshore brings the well model back on the next frame, so the key is chosen anew each
  // frame.
  world.buildings.get_mut(7)->offshore = false;
  frame();
  EXPECT_EQ(pushed("bld:oilWell:0", ShaderVariant::Building), 1U);
  EXPECT_EQ(pushed("bld:oilPlatform:0", ShaderVariant::Building), 0U);
}

TEST_F(Buildings, AUniversitySeatsUpToSevenScholars) {
  lib->insert_model("unit:scholar", quad({{3, 0, 0}}));
  cw::CBuilding& u = place(5, "university");
  // Nine scholars are capped at seven seats.
  u.scholars = 9;
  frame();
  EXPECT_EQ(pushed("unit:scholar", ShaderVariant::Human), 7U);

  // A fractional count of 0.5 seats nobody.
  world.buildings.get_mut(5)->scholars = 0.5;
  frame();
  EXPECT_EQ(pushed("unit:scholar", ShaderVariant::Human), 0U);

  // With a professor model, seat 0 lectures as one; students stay scholars
  // while the library has no student.
  lib->insert_model("unit:professor", quad());  // no limbs: drawn rigid
  // With three scholars, seat 0 becomes the professor and the other two stay scholars.
  world.buildings.get_mut(5)->scholars = 3;
  frame();
  EXPECT_EQ(pushed("unit:professor", ShaderVariant::Rig), 1U);
  EXPECT_EQ(pushed("unit:scholar", ShaderVariant::Human), 2U);

  // Fourth age: the class-1 row of seats, at 0.75 scale.
  world.players[0].age = 4;
  frame();
  const cw::CBuilding& b = *world.buildings.get(5);
  const double y = base(b);
  const Shown lecturer = shown("unit:professor", ShaderVariant::Rig);
  // Slot values 3, 7 and 11 end the three transform rows and hold the position: the lecturer sits
  // at the building's x, 0.095 above the ground and 0.24 toward +z.
  EXPECT_FLOAT_EQ(lecturer.slot[3], float(b.x));
  EXPECT_FLOAT_EQ(lecturer.slot[7], float(y + 0.095));
  EXPECT_FLOAT_EQ(lecturer.slot[11], float(b.z + 0.24));
  EXPECT_FLOAT_EQ(lecturer.slot[0], 0.75F);                             // facing forward
  const Shown second = shown("unit:scholar", ShaderVariant::Human, 1);  // seat 2
  // This seat lies 0.4 toward −x, 0.035 up and 0.82 toward +z; slot 0 is the 0.75 scale times the
  // cosine of its turn of 2.5378.
  EXPECT_FLOAT_EQ(second.slot[3], float(b.x - 0.4));
  EXPECT_FLOAT_EQ(second.slot[7], float(y + 0.035));
  EXPECT_FLOAT_EQ(second.slot[11], float(b.z + 0.82));
  EXPECT_NEAR(second.slot[0], 0.75 * std::cos(2.5378), 1e-6);
}

TEST_F(Buildings, ScholarsLectureAndListen) {
  // Seat 0 of building 0 has phase 0: at 0.9 t = pi / 2 the lecturer's
  // gesture is at its height.
  const double t = PI / 1.8;
  // scholar_pose takes the seat, the building and a time; for the lecturer only slots 2, 9 and 13
  // move, slot 9 slowly as 0.25 sin(0.35 t).
  const auto lecturer = gd::entities::scholar_pose(0, 0, t);
  EXPECT_FLOAT_EQ(lecturer[2], -0.25F);
  EXPECT_FLOAT_EQ(lecturer[13], -0.3F);
  EXPECT_NEAR(lecturer[9], 0.25 * std::sin(0.35 * t), 1e-6);
  // Seat 1 (phase 2.3): at 0.6 t + 2.3 = pi / 2 the student nods fully; half
  // a turn later not at all.
  const double nod = (PI / 2 - 2.3) / 0.6;
  // At the nod's peak slot 9 is 0.12 while slot 2 sways as 0.06 sin(2.3 + 1.3 t); π / 0.6 later,
  // half a cycle on, slot 9 falls to −0.06.
  EXPECT_NEAR(gd::entities::scholar_pose(1, 0, nod)[9], 0.12, 1e-6);
  EXPECT_NEAR(gd::entities::scholar_pose(1, 0, nod)[2], 0.06 * std::sin(2.3 + 1.3 * nod), 1e-6);
  EXPECT_NEAR(gd::entities::scholar_pose(1, 0, nod + PI / 0.6)[9], -0.06, 1e-6);
  // Every other slot rests.
  for (std::size_t i = 0; i < 64; ++i)
    if (i != 2 && i != 9 && i != 13) {
      EXPECT_EQ(lecturer[i], 0.0F) << i;
    }
  // A NaN time passes through into slot 9 instead of being replaced.
  EXPECT_TRUE(std::isnan(gd::entities::scholar_pose(3, 1, std::nan(""))[9]));
}

TEST_F(Buildings, AGhostIsOnlyShownAndPicked) {
  // The model carries smoke values, so their absence below comes from the ghost state, not the
  // model.
  lib->insert_model("bld:barracks:0", house({0.5, 2.0, 0.0}));
  // A complete timber kit, so a missing scaffold later is due only to the ghost.
  for (const char* p : {"pole", "foot", "bay", "brace", "ladder"})
    lib->insert_model(std::string("fx:scaffold:timber:") + p, quad());
  cw::CBuilding& b = place(3, "barracks");
  b.remembered = true;
  b.hp = 5;  // burning, were it seen
  frame();
  const Shown s = shown("bld:barracks:0", ShaderVariant::Building);
  ASSERT_NE(s.slot, nullptr);
  const Tint colour = layer->color(world, 0);
  // Tint slots 12 to 14 hold the owner's colour darkened to 70 %.
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(s.slot[12 + c], float(double(colour[std::size_t(c)]) * 0.7));
  const auto* e = entry(3);
  ASSERT_NE(e, nullptr);
  // The ghost still has a pick entry: kind 1, radius 3 × 0.62 for size 3, and height 0.6 above the
  // ground.
  EXPECT_EQ(e->kind, 1);
  EXPECT_DOUBLE_EQ(e->radius, 3 * 0.62);
  EXPECT_DOUBLE_EQ(e->y, base(b) + 0.6);
  // It is kept out of drawn, so it shows no fires or smoke sites even at hp 5 with smoke values.
  EXPECT_FALSE(layer->drawn.contains(3));
  EXPECT_TRUE(layer->fires.empty());
  EXPECT_TRUE(layer->smoke_sites.empty());

  // An unfinished ghost draws no scaffold either.
  world.buildings.get_mut(3)->built = false;
  world.buildings.get_mut(3)->progress = 0.5;
  frame();
  EXPECT_EQ(pushed("fx:scaffold:timber:pole", ShaderVariant::Static), 0U);
  EXPECT_FALSE(layer->drawn.contains(3));
  // Seen again, the same site stands in scaffolds.
  world.buildings.get_mut(3)->remembered = false;
  frame();
  EXPECT_GT(pushed("fx:scaffold:timber:pole", ShaderVariant::Static), 0U);
}

TEST_F(Buildings, SiloDoorsOpenStayAndClose) {
  const struct {
    double after_ms;
    double open;
  } cases[] = {{0, 0}, {300, 0.5}, {600, 1}, {1500, 1}, {2800, 1}, {3400, 0.5}, {4000, 0}, {-200, 0}};
  for (const auto& c : cases) {
    // Reset in every case so each query reads the same launch at 1000 ms.
    layer->silo_launches[9] = 1000;
    EXPECT_NEAR(layer->silo_open(9, 1000 + c.after_ms), c.open, 1e-12) << c.after_ms;
    // Within the 4000 ms cycle the entry is kept.
    EXPECT_TRUE(layer->silo_launches.contains(9)) << c.after_ms;
  }
  // Past the cycle the query returns 0 and erases the entry; an unknown id also returns 0.
  EXPECT_EQ(layer->silo_open(9, 1000 + 4100), 0.0);
  EXPECT_FALSE(layer->silo_launches.contains(9));
  EXPECT_EQ(layer->silo_open(8, 0), 0.0);

  // The opening reaches the silo's pose.
  lib->insert_model("bld:missileSilo:0", house());
  place(9, "missile_silo");
  // With the 16 ms added here, the launch is 1500 ms before the drawn frame, well inside the fully
  // open stretch, where pose 31 reads −1.9.
  layer->silo_launches[9] = now_ms + 16 - 1500;
  frame();
  EXPECT_FLOAT_EQ(shown("bld:missileSilo:0", ShaderVariant::Building).pose[31], -1.9F);
}

TEST_F(Buildings, ALookIsMadeAgainWhenAnInputChanges) {
  lib->insert_model("bld:barracks:0", house());
  lib->insert_model("bld:temple:0", house());
  lib->insert_model("bld:hellenicTemple:0", house());
  place(1, "barracks");
  cw::CBuilding& t = place(2, "temple", 4, 4);
  (void)t;
  frame();
  // bld_looks keeps one look per building; its model is a shared pointer, so comparing pointers
  // tells whether the look was made again.
  const auto model_of = [&](std::uint32_t id) { return layer->bld_looks.at(id).model; };
  ASSERT_NE(model_of(1), nullptr);
  EXPECT_EQ(*model_of(2), "bld:temple:0");
  const auto kept = model_of(1);
  frame();
  EXPECT_EQ(model_of(1), kept);  // six equal inputs

  struct Change {
    const char* name;
    void (*apply)(cw::ClientWorld&);
  };
  // Each change edits one input; the last writes equal nation text built another way, which must
  // keep the look, so inputs are compared by value.
  const Change changes[] = {
      {"age", [](cw::ClientWorld& w) { w.players[0].age = 2; }},
      {"faith", [](cw::ClientWorld& w) { w.players[0].faith = "hellenic"; }},
      {"nation", [](cw::ClientWorld& w) { w.players[0].info.nation = "greeks"; }},
      {"same nation text", [](cw::ClientWorld& w) { w.players[0].info.nation = std::string("gree") + "ks"; }},
  };
  for (const Change& c : changes) {
    const auto before = model_of(1);
    c.apply(world);
    frame();
    if (std::string_view(c.name) == "same nation text")
      EXPECT_EQ(model_of(1), before) << c.name;
    else
      EXPECT_NE(model_of(1), before) << c.name;
  }
  // The faith's temple model replaces the plain temple.
  EXPECT_EQ(*model_of(2), "bld:hellenicTemple:0");
  // At age 2 the look class is 0; age 6 gives class 2.
  EXPECT_EQ(layer->bld_looks.at(2).look_class, 0);
  world.players[0].age = 6;
  frame();
  EXPECT_EQ(layer->bld_looks.at(2).look_class, 2);
}

TEST_F(Buildings, FireSpotsBurnOnTheRoofAndChimneysSmoke) {
  lib->insert_model("bld:barracks:0", house({0.25, 2.5, 0.0}));
  cw::CBuilding& b = place(6, "barracks");
  b.hp = 47;  // fire level (0.84 - 0.47) / 0.74 = 0.5
  frame();
  const double y = base(b);
  // Each of the four roof corners is a fire spot.
  ASSERT_EQ(layer->fires.size(), 4U);
  const double roof[4][3] = {{-1, 2, -1}, {1, 2, -1}, {1, 2, 1}, {-1, 2, 1}};
  // Spot i burns at (level − i / 7) × 3, capped at 1: with level 0.5, spots 0 and 1 give 1.5 and
  // about 1.07, so 1 each, spot 2 about 0.64 and spot 3 about 0.21.
  const double intensity[4] = {1.0, 1.0, (0.5 - 2.0 / 7) * 3, (0.5 - 3.0 / 7) * 3};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& f = layer->fires[i];
    // For building 6 the spots start at roof corner 2 (6 mod 4) and continue in vertex order.
    const double* p = roof[(6 + i) % 4];
    EXPECT_NEAR(f.x, b.x + p[0], 1e-9) << i;
    EXPECT_NEAR(f.y, y + p[1], 1e-9) << i;
    EXPECT_NEAR(f.z, b.z + p[2], 1e-9) << i;
    EXPECT_NEAR(f.flame, intensity[i], 1e-9) << i;
    // Size is 0.3 times the fire level plus 0.22, here 0.37.
    EXPECT_NEAR(f.size, 0.5 * 0.3 + 0.22, 1e-9) << i;
    EXPECT_NEAR(f.smoke, 0.9, 1e-9) << i;
    // Seeds are the spot index plus 13 times the building id, here 78 to 81.
    EXPECT_EQ(f.seed, double(i) + 6 * 13) << i;
  }
  ASSERT_EQ(layer->smoke_sites.size(), 1U);
  EXPECT_EQ(layer->smoke_sites[0].id, 6U);
  // The smoke site keeps the model's own smoke values.
  EXPECT_EQ(layer->smoke_sites[0].geo->smoke, (std::vector<double>{0.25, 2.5, 0.0}));

  // A fire too small to show ((0.84 - 0.8) / 0.74 < 0.12), a model without
  // smoke values, and an unfinished building with them.
  world.buildings.remove(6);
  lib->insert_model("bld:stable:0", house());
  place(7, "stable", 4, 4).hp = 80;
  cw::CBuilding& site = place(8, "barracks", 12, 4);
  site.built = false;
  site.progress = 0.5;
  frame();
  // Nothing burns or smokes: the stable's level of about 0.054 is under the 0.12 threshold, its
  // model has no smoke values, and the barracks is unfinished.
  EXPECT_TRUE(layer->fires.empty());
  EXPECT_TRUE(layer->smoke_sites.empty());
}

TEST_F(Buildings, WithoutAModelABuildingIsStillPickedAndKept) {
  cw::CBuilding& b = place(4, "barracks");
  b.hp = 5;
  frame();
  EXPECT_NE(entry(4), nullptr);
  ASSERT_TRUE(layer->drawn.contains(4));
  // Without a model the drawn record keeps a null model and a wall height of 0.3, and hp 5 lights
  // no fires.
  EXPECT_EQ(layer->drawn.at(4).model, nullptr);
  EXPECT_EQ(layer->drawn.at(4).wall_height, 0.3);
  EXPECT_TRUE(layer->fires.empty());
}

// ---- Construction sites

struct Sites : Buildings {
  // The five piece names a scaffold kit needs.
  static constexpr const char* PIECES[5] = {"pole", "foot", "bay", "brace", "ladder"};
  // Registers the first pieces names of a kit, so a count below five leaves the kit incomplete.
  void kit(const char* name, int pieces) {
    for (int i = 0; i < pieces; ++i)
      lib->insert_model(std::string("fx:scaffold:") + name + ":" + PIECES[i], quad());
  }
  // Sums the Static instances pushed for every piece of the kit.
  std::uint64_t pieces(const char* kit) {
    std::uint64_t n = 0;
    for (const char* p : PIECES)
      n += pushed(std::string("fx:scaffold:") + kit + ":" + p, ShaderVariant::Static);
    return n;
  }
};

TEST_F(Sites, AnIncompleteKitIsNeverUsed) {
  // A kit's keys exist only once all five pieces are in the library.
  const auto timber = render::model_keys::scaffold_kit_keys(*lib.ptr(), "timber");
  ASSERT_FALSE(timber.has_value());
  kit("timber", 4);
  kit("steel", 5);
  const auto steel = render::model_keys::scaffold_kit_keys(*lib.ptr(), "steel");
  ASSERT_TRUE(steel.has_value());
  lib->insert_model("bld:barracks:0", house());
  cw::CBuilding& early = place(1, "barracks", 4, 4, 0);  // first age: the timber kit
  early.built = false;
  early.progress = 0.5;
  cw::CBuilding& late = place(2, "barracks", 12, 12, 1);  // sixth age: the steel kit
  late.built = false;
  late.progress = 0.5;
  world.players[1].age = 6;
  frame();
  EXPECT_EQ(pieces("timber"), 0U);
  EXPECT_GT(pieces("steel"), 0U);
  // (*steel)[0] is the first piece key, the pole.
  EXPECT_GT(pushed((*steel)[0], ShaderVariant::Static), 0U);
  // A farm has no scaffold.
  world.buildings = {};
  cw::CBuilding& farm = place(3, "farm", 12, 12, 1);
  farm.built = false;
  farm.progress = 0.5;
  frame();
  EXPECT_EQ(pieces("steel"), 0U);
}

TEST_F(Sites, ACraneStandsOnlyWhereItsModelIs) {
  kit("timber", 5);
  lib->insert_model("fx:crane:1", quad({{27, 0, 0}}));
  lib->insert_model("bld:barracks:0", house());
  cw::CBuilding& b = place(1, "barracks");  // size 3: big enough for a crane
  b.built = false;
  b.progress = 0.5;
  frame();
  // Cranes are indexed by look class, and only crane 1 has a model.
  const auto keys = layer->site_keys(*lib.ptr());
  EXPECT_FALSE(keys->cranes[0].has_value());
  EXPECT_TRUE(keys->cranes[1].has_value());
  EXPECT_GT(pieces("timber"), 0U);
  EXPECT_EQ(pushed("fx:crane:1", ShaderVariant::Rig), 0U);  // class 0 wants crane 0

  world.players[0].age = 4;  // class 1
  frame();
  EXPECT_EQ(pushed("fx:crane:1", ShaderVariant::Rig), 1U);
}

TEST_F(Sites, CranesAndRubbleLeaveTheNearestLevelAtTheirScreenSize) {
  lib->insert_model("fx:crane:0", quad());
  lib->insert_model("fx:rubble:2", quad());
  const auto keys = layer->site_keys(*lib.ptr());
  // Camera at the origin; k chosen so that 3 k / 10 and 2 k / 10 are exactly 90.
  const struct {
    const char* key;
    float k;
    double distance;
    std::uint8_t level;
  } cases[] = {
      {"fx:crane:0", 300, 10, 1},  {"fx:crane:0", 300, 9.5, 0},  {"fx:crane:0", 300, 100, 1},
      {"fx:rubble:2", 450, 10, 1}, {"fx:rubble:2", 450, 9.5, 0}, {"fx:rubble:2", 450, 1000, 1},
  };
  for (const auto& c : cases) {
    // begin and end in every case, so the counts below see only this case's pushes.
    batches->begin();
    gd::entities::SiteDraw sink(*lib.ptr(), *batches, *keys, CameraValues{0, 0, 0, c.k});
    const auto m = render::scatter::trs(0, 0, c.distance, 0, 1, 1, 1);
    if (std::string_view(c.key) == "fx:crane:0")
      sink.crane(0, m, render::construction::PoseImage{});
    else
      sink.rubble(2, m);
    // Absent slots and kits do nothing.
    sink.crane(1, m, render::construction::PoseImage{});
    sink.rubble(0, m);
    sink.piece(false, 0, m);
    sink.piece(true, 4, m);
    const auto v = std::string_view(c.key) == "fx:crane:0" ? ShaderVariant::Rig : ShaderVariant::Static;
    EXPECT_EQ(level_of(c.key, v), c.level) << c.key << " " << c.distance;
    EXPECT_EQ(pushed(c.key, v), 1U);
    // Summing every batch shows the absent crane, rubble and piece calls pushed nothing.
    std::uint64_t all = 0;
    for (const auto& [key, list] : batches->batches())
      for (const auto& e : list) all += e.batch.count;
    EXPECT_EQ(all, 1U);
    batches->end();
  }
}

}  // namespace entity_buildings_test
