/*
 * Tests one frame of EffectsLayer::update at a time over a 16 × 16 client world, checking what it
 * writes into a real FxDraw and what it pushes to a recording model sink. The Update fixture
 * builds flat ground at height 0.5 and full vision, adds units and buildings with matching drawn
 * positions in a FakeView, and frame() calls fx->begin before update so each frame's instance sets
 * and pushes can be read afterwards. Sets are read slot by slot (bars, decals, ring bursts,
 * sprites), and the layer's own state (afloat, constructing, aim_rings, bomb_impacts) is checked
 * between frames. Each test rebuilds the layer with make_layer when it needs models in the
 * library.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>

#include "core/tests/client_world_fixture.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/effects/effects.hpp"
#include "gd/src/fx/fx.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/tests/effects_fakes.hpp"
#include "gd/tests/stage_fixture.hpp"

using namespace godot;
namespace et = engine::testing;
namespace cwf = client_world_fixture;
using effects_fakes::FakeView;
using effects_fakes::triangle;
using gd::effects::EffectsLayer;
using gd::effects::ViewInputs;
using render::fx::Rgb;
using render::fx::Vec3;

namespace effects_update_test {

// Frame time in milliseconds; markers and effects below are dated relative to it, and the rally
// flag sway uses it divided by 1000 as seconds.
constexpr double FRAME_NOW = 80'000;

// One model push as the sink received it, with the key and the extra floats copied out.
struct Pushed {
  std::string key;
  std::uint8_t pass;
  bool far;
  double opacity;
  std::array<float, 15> instance;
  std::vector<float> extra;
};

struct RecordingModels : gd::effects::ModelSink {
  std::vector<Pushed> pushed;
  void push(std::string_view key, std::uint8_t pass, bool far, double opacity,
            const std::array<float, 15>& instance, std::span<const float> extra) override {
    // The key view and the extra span are not owned, so both are copied to stay readable after
    // update returns.
    pushed.push_back({std::string(key), pass, far, opacity, instance, {extra.begin(), extra.end()}});
  }
};

// A 16 x 16 map: land on the west half, shallow water on the east half.
std::vector<std::string_view> rows() {
  // Static, so the string views handed out stay valid; each row has tiles 0–7 as land and 8–15 as
  // water.
  static const std::vector<std::string> r(16, "........~~~~~~~~");
  return {r.begin(), r.end()};
}

struct Update : ::testing::Test {
  et::Host host;
  Ref<gd::meshes::ModelLibrary> lib;
  core::net::client_world::ClientWorld world = cwf::world(rows());
  std::unique_ptr<gd::fx::FxDraw> fx;
  std::unique_ptr<EffectsLayer> layer;
  FakeView view;
  RecordingModels models;
  ViewInputs inputs;
  gd::effects::ViewRect rect{0, 0, 16, 16};
  gd::effects::CameraSnapshot camera{8, 20, 8, 1000};

  Update() {
    host.set_res_root(CV_TEST_DATA_DIR);
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    lib = Ref<gd::meshes::ModelLibrary>(host.instantiate("ModelLibrary").value);
    const RID scenario = gd_test::world_scenario();
    fx = std::make_unique<gd::fx::FxDraw>(scenario, 16.0F, 16.0F);
    // Sixteen tiles need 17 corner heights on each side, so this is a grid of 17 × 17 heights, all
    // 0.5.
    world.map.heights.assign(17 * 17, 0.5F);
    // One vision byte per tile; the chimney test below shows that 2 counts as seen and 1 does not.
    world.vision.data.assign(256, 2);
    make_layer({});
  }
  // The layer goes first, then the FxDraw, then the library.
  ~Update() override {
    layer.reset();
    fx.reset();
    lib.unref();
  }
  void make_layer(std::initializer_list<const char*> keys) {
    // Keys are added to the shared library before the new layer is built, because the layer
    // resolves keys only in its constructor.
    for (const char* k : keys) lib->insert_model(k, triangle());
    layer = std::make_unique<EffectsLayer>(*lib.ptr(), data::map::terrain::Biome::temperate);
  }
  // One frame, the sink left open so that its sets can be read.
  void frame(double now = FRAME_NOW) {
    // begin must come before update; clearing the sink makes pushes per frame only.
    fx->begin(now);
    models.pushed.clear();
    layer->update(world, view, *lib.ptr(), models, inputs, rect, camera, now, *fx);
  }
  void add_unit(std::uint32_t id, std::int32_t owner, std::string_view type, Vec3 at) {
    world.units.insert(id, cwf::unit(id, owner, type, at[0], at[2]));
    // Equal hp and max_hp make the unit whole, so damage-only bar modes show nothing until a test
    // lowers hp.
    world.units.get_mut(id)->hp = world.units.get_mut(id)->max_hp = 100;
    view.positions[id] = at;
  }
  void add_building(std::uint32_t id, std::int32_t owner, std::string_view type, std::int32_t tx,
                    std::int32_t tz) {
    world.buildings.insert(id, cwf::building(id, owner, type, tx, tz));
    world.buildings.get_mut(id)->hp = world.buildings.get_mut(id)->max_hp = 500;
  }
  // Slot i of a set as written this frame.
  static std::vector<float> slot(const gd::fx::InstanceSet& set, std::uint32_t i) {
    return {set.data.begin() + std::ptrdiff_t(i * gd::fx::FLOATS),
            set.data.begin() + std::ptrdiff_t((i + 1) * gd::fx::FLOATS)};
  }
  static Rgb colour_of(const std::vector<float>& s) { return {s[12], s[13], s[14]}; }
  // Rounds each component through float so the colour compares equal to what the set stored.
  static Rgb narrowed(const Rgb& c) { return {float(c[0]), float(c[1]), float(c[2])}; }
};

TEST_F(Update, SplashesOnlyOnAChangeOfVessel) {
  add_unit(1, 0, "citizen", {3, 0.5, 3});
  add_unit(2, 0, "citizen", {4, 0.5, 3});
  world.units.get_mut(2)->rider_type = "galley";  // first seen afloat
  const auto bursts = [&] {
    // The burst head only grows, so its difference across one frame counts that frame's bursts.
    const std::uint32_t before = fx->ring_burst.head;
    frame();
    return fx->ring_burst.head - before;
  };
  EXPECT_EQ(bursts(), 0U);
  world.units.get_mut(1)->rider_type = "galley";
  // Boarding or leaving a vessel gives 13 bursts; a unit already afloat when first seen, or one
  // that stays put, gives none.
  EXPECT_EQ(bursts(), 13U);
  world.units.get_mut(1)->rider_type.reset();
  EXPECT_EQ(bursts(), 13U);
  EXPECT_EQ(bursts(), 0U);
  // A unit inside or not drawn is left alone; units that are gone are
  // forgotten once the memory outgrows the mirror.
  world.units.remove(1);
  world.units.remove(2);
  bursts();
  EXPECT_TRUE(layer->afloat.empty());
}

TEST_F(Update, BarsFollowTheModeAndTheSelection) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    bool selected;
    double hp;  // of 100
    bool bar;
  };
  // Mode 2 shows only selected units, mode 0 only hurt ones (99.95 of 100 still counts as whole),
  // and mode 1 every unit.
  const Case cases[] = {
      {"mode 2, not selected", 2, false, 50, false},
      {"mode 2, selected", 2, true, 100, true},
      {"mode 0, all but whole", 0, false, 99.95, false},
      {"mode 0, hurt", 0, false, 50, true},
      {"mode 1, whole", 1, false, 100, true},
  };
  add_unit(1, 0, "citizen", {3, 0.5, 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inputs.bars = c.mode;
    inputs.selected = c.selected ? std::vector<std::uint32_t>{1} : std::vector<std::uint32_t>{};
    world.units.get_mut(1)->hp = c.hp;
    frame();
    ASSERT_EQ(fx->bars.used, c.bar ? 1U : 0U);
    if (!c.bar) continue;
    const std::vector<float> s = slot(fx->bars, 0);
    EXPECT_EQ(s[7], float(0.5 + 1.15));                // a land unit's bar height
    EXPECT_EQ(s[16], float(0.35 * 0.6 + 0.7 + 0.06));  // width from its radius
    EXPECT_EQ(s[19], float(c.hp / 100));               // the fill
    // At 100 the fill is above 60 and takes bar_high; at 50 it takes bar_mid.
    EXPECT_EQ(colour_of(s), narrowed(c.hp > 60 ? layer->bar_high : layer->bar_mid));
  }
}

TEST_F(Update, BarHeightsByKind) {
  inputs.bars = 1;
  add_unit(1, 0, "scout", {3, 0.5, 3});    // cavalry
  add_unit(2, 0, "galley", {10, 0.1, 3});  // a ship
  add_unit(3, 0, "citizen", {3, 0.5, 5});  // carried by a ship
  world.units.get_mut(3)->rider_type = "galley";
  add_unit(4, 0, "bomber", {5, 4.0, 5});  // airborne, unhurt, half its fuel
  world.units.get_mut(4)->air = core::net::client_world::CAir{.state = 1, .fuel = 50};
  add_unit(5, 0, "bomber", {6, 0.5, 6});  // parked, unhurt
  world.units.get_mut(5)->air = core::net::client_world::CAir{.state = 0};
  frame();
  std::vector<float> heights;
  for (std::uint32_t i = 0; i < fx->bars.used; ++i) heights.push_back(slot(fx->bars, i)[7]);
  // Five bars: cavalry 1.5 above, a ship 1.8 above its own height 0.1, a carried unit 1.15 + 0.15
  // above, and the airborne bomber's hp bar at 0.8 and fuel bar at 0.66 above its 4.0; none sits
  // on the parked bomber's 0.5.
  EXPECT_EQ(heights, (std::vector<float>{float(1.5 + 0.5), float(1.8 + 0.1), float(1.15 + 0.5 + 0.15),
                                         float(4.0 + 0.8), float(4.0 + 0.66)}));
  // An aircraft's selection ring lies on the ground, not under the aircraft.
  inputs.selected = {4};
  frame();
  ASSERT_EQ(fx->decals.used, 1U);
  EXPECT_EQ(slot(fx->decals, 0)[7], float(0.5 + 0.05));
  // Scale 0.6 × 1.9 + 0.15, against 0.35 × 1.9 + 0.15 for the citizen's ring in the selection
  // test, and 0.05 above the ground rather than the 0.04 a land unit's ring gets.
  EXPECT_EQ(slot(fx->decals, 0)[0], float(0.6 * 1.9 + 0.15));
  // The fuel bar is thin.
  EXPECT_EQ(slot(fx->bars, 4)[17], 0.09F);
  EXPECT_EQ(slot(fx->bars, 4)[19], 0.5F);
}

TEST_F(Update, BuildingBars) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    bool selected;
    bool built;
    bool fallen;
    bool bar;
  };
  // An unfinished site shows its progress in modes 0 and 1, and in mode 2 only when selected; a
  // whole building at full hp shows none, nor does a fallen city, even when selected.
  const Case cases[] = {
      {"unfinished, mode 0", 0, false, false, false, true},
      {"unfinished, mode 1", 1, false, false, false, true},
      {"unfinished, mode 2", 2, false, false, false, false},
      {"unfinished, mode 2, selected", 2, true, false, false, true},
      {"whole, mode 0", 0, false, true, false, false},
      {"fallen city, selected", 1, true, true, true, false},
  };
  add_building(10, 0, "granary", 2, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& b = *world.buildings.get_mut(10);
    b.built = c.built;
    b.fallen = c.fallen;
    b.progress = 0.25;
    inputs.bars = c.mode;
    inputs.selected = c.selected ? std::vector<std::uint32_t>{10} : std::vector<std::uint32_t>{};
    frame();
    ASSERT_EQ(fx->bars.used, c.bar ? 1U : 0U);
    if (c.bar) {
      EXPECT_EQ(slot(fx->bars, 0)[19], c.built ? 1.0F : 0.25F);
    }
  }
  // A city of tier 7 carries its bar 3.6 above its ground top.
  add_building(11, 0, "city", 8, 8);
  world.buildings.get_mut(11)->tier = 7;
  world.buildings.get_mut(11)->hp = 100;
  // Reset inputs give mode 0, which shows the city because its hp of 100 out of 500 counts as
  // hurt.
  inputs = {};
  world.buildings.remove(10);
  world.map.heights.assign(17 * 17, -1.0F);  // the ground top is held at -0.05
  frame();
  ASSERT_EQ(fx->bars.used, 1U);
  EXPECT_EQ(slot(fx->bars, 0)[7], float(-0.05 + 3.6));
  // 4 × 0.7 = 2.8 is under the cap of 3, so the width is 2.8 + 0.06.
  EXPECT_EQ(slot(fx->bars, 0)[16], float(4 * 0.7 + 0.06));  // width min(4 x 0.7, 3)
}

TEST_F(Update, SelectionColoursByRelation) {
  world.players.resize(5);
  for (std::size_t i = 0; i < 5; ++i) world.players[i].info.team = std::int32_t(i);
  world.players[3].info.team = 0;  // on the viewer's team
  struct Case {
    const char* name;
    std::optional<std::vector<std::uint8_t>> relations;
    std::int32_t owner;
    const Rgb EffectsLayer::*colour;
  };
  // Viewer 0; the relation of owner o to the viewer is byte o x 5 + 0.
  std::vector<std::uint8_t> table(25, 0);
  table[1 * 5] = 1;
  table[2 * 5] = 2;
  const Case cases[] = {
      {"own", table, 0, &EffectsLayer::own_color},
      {"at war", table, 1, &EffectsLayer::enemy_color},
      {"allied", table, 2, &EffectsLayer::ally_color},
      {"at peace", table, 4, &EffectsLayer::other_color},
      {"no owner", table, -1, &EffectsLayer::neutral_color},
      {"team, no table", std::nullopt, 3, &EffectsLayer::ally_color},
      {"other team, no table", std::nullopt, 1, &EffectsLayer::other_color},
  };
  for (const Case& c : cases) {
    world.relations = c.relations;
    // Addresses are compared, so selection_color must return a reference to the layer's own colour
    // member.
    EXPECT_EQ(&layer->selection_color(world, c.owner), &((*layer).*c.colour)) << c.name;
  }
  // The ring and the square carry it; a building beyond the grown view gets
  // nothing.
  world.relations = table;
  add_unit(1, 1, "citizen", {3, 0.5, 3});
  add_building(10, -1, "granary", 5, 5);
  // Tile 30 lies past the 16-tile view even when grown, so this one draws no square and the count
  // below is 2.
  add_building(11, 0, "granary", 30, 5);
  inputs.selected = {1, 10, 11};
  frame();
  ASSERT_EQ(fx->decals.used, 2U);
  EXPECT_EQ(colour_of(slot(fx->decals, 0)), narrowed(layer->enemy_color));
  EXPECT_EQ(slot(fx->decals, 0)[0], float(0.35 * 1.9 + 0.15));
  EXPECT_EQ(slot(fx->decals, 0)[7], float(0.5 + 0.04));
  EXPECT_EQ(colour_of(slot(fx->decals, 1)), narrowed(layer->neutral_color));
  EXPECT_EQ(slot(fx->decals, 1)[19], 1.0F);  // a square ring
}

TEST_F(Update, MarkersAndTheFormationArrow) {
  // Of four markers, the one 700 ms old and the one dated 5 ms ahead draw nothing; the fresh kind
  // 1 and the kind 7 remain, and kind 7 takes marker colour 2.
  inputs.markers = {{.x = 2, .z = 2, .time = FRAME_NOW - 700, .kind = 0},
                    {.x = 3, .z = 3, .time = FRAME_NOW, .kind = 1},
                    {.x = 4, .z = 4, .time = FRAME_NOW + 5, .kind = 0},
                    {.x = 5, .z = 5, .time = FRAME_NOW - 350, .kind = 7}};
  frame();
  ASSERT_EQ(fx->decals.used, 2U);
  const std::vector<float> fresh = slot(fx->decals, 0);
  EXPECT_EQ(fresh[3], 3.0F);
  EXPECT_EQ(fresh[0], 0.6F);  // kind 2 decals keep their scale
  EXPECT_EQ(colour_of(fresh), narrowed(layer->marker_colors[1]));
  EXPECT_EQ(colour_of(slot(fx->decals, 1)), narrowed(layer->marker_colors[2]));

  inputs.markers.clear();
  // Two slots and the centre (4,4) facing 0, which points along +z.
  inputs.formation = gd::effects::FormationPreview{
      .slots = {{2, 2}, {3, 2}}, .radii = {0.35, 0.35}, .cx = 4, .cz = 4, .facing = 0};
  frame();
  // Two rings, the shaft and the two strokes of the head.
  ASSERT_EQ(fx->decals.used, 5U);
  const std::vector<float> shaft = slot(fx->decals, 2);
  // Facing +z: the shaft starts 0.9 ahead of the centre and reaches 2.6.
  EXPECT_FLOAT_EQ(shaft[11], float(4 + 0.9 + 2.6 / 2));
  EXPECT_FLOAT_EQ(shaft[10], float(2.6 / 2));
  EXPECT_FLOAT_EQ(shaft[0], float(0.1 / 2));
  // The head: two strokes of 0.7 from the tip (4, 7.5), turned 2.6 rad either way from the facing.
  for (const auto& [i, turn] : {std::pair{3U, -2.6}, std::pair{4U, 2.6}}) {
    const std::vector<float> stroke = slot(fx->decals, i);
    // Each stroke is centred half its 0.7 length from the tip along the turned direction, so the x
    // offset is sin(turn) × 0.35.
    EXPECT_NEAR(stroke[2], std::sin(turn) * 0.7 / 2, 1e-6);
    EXPECT_NEAR(stroke[3], 4 + std::sin(turn) * 0.7 / 2, 1e-6);
    EXPECT_NEAR(stroke[11], 7.5 + std::cos(turn) * 0.7 / 2, 1e-6);
  }
}

TEST_F(Update, RallyFlagOfTheViewersSelectedBuilding) {
  make_layer({"fx:rallyFlag"});
  add_building(10, 0, "barracks", 2, 2);
  add_building(11, 1, "barracks", 8, 2);
  world.buildings.get_mut(10)->rally = std::pair{6.0, 7.0};
  world.buildings.get_mut(11)->rally = std::pair{6.0, 7.0};
  struct Case {
    std::optional<std::uint32_t> building;
    bool flag;
  };
  // Only building 10 is the viewer's; 11 belongs to player 1, 99 does not exist, and nullopt
  // selects nothing.
  for (const Case c : {Case{10, true}, Case{11, false}, Case{99, false}, Case{std::nullopt, false}}) {
    inputs.selected_building = c.building;
    frame();
    const auto flags = std::count_if(models.pushed.begin(), models.pushed.end(),
                                     [](const Pushed& p) { return p.key == "fx:rallyFlag"; });
    ASSERT_EQ(flags, c.flag ? 1 : 0);
    if (!c.flag) continue;
    const Pushed& p = models.pushed[0];
    EXPECT_EQ(p.pass, 1);
    const double t = FRAME_NOW / 1000;
    // Two sway values in the extra floats, from sines of the frame time in seconds.
    EXPECT_EQ(p.extra, (std::vector<float>{float(data::util::js::sin(3 * t - 1.1) * 0.1),
                                           float(data::util::js::sin(3 * t) * 0.3)}));
    // The flag stands at the rally point (6,7) on the 0.5 ground.
    EXPECT_EQ((std::array<float, 3>{p.instance[9], p.instance[10], p.instance[11]}),
              (std::array<float, 3>{6, 0.5, 7}));
  }
  world.buildings.get_mut(10)->rally.reset();
  inputs.selected_building = 10;
  frame();
  EXPECT_TRUE(models.pushed.empty());
}

TEST_F(Update, PlacementGhost) {
  make_layer({"bld:oilWell:0", "bld:oilPlatform:0", "bld:farm:0", "tree:temperate:0", "tree:temperate:1",
              "tree:temperate:2"});
  struct Case {
    const char* type;
    double x;
    std::string key;
    std::uint32_t decals;
  };
  // Land ends at x = 8.
  for (const Case& c : {Case{"oil_well", 8, "bld:oilWell:0", 1}, Case{"oil_well", 11, "bld:oilPlatform:0", 1},
                        Case{"oil_well", 3, "bld:oilWell:0", 1}, Case{"farm", 3, "bld:farm:0", 1},
                        Case{"granary", 3, "", 2}}) {
    SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.x));
    inputs.placement =
        gd::effects::PlacementPreview{.type = c.type, .forest = {}, .x = c.x, .z = 5, .valid = c.x != 11};
    frame();
    ASSERT_EQ(models.pushed.empty(), c.key.empty());
    if (!c.key.empty()) {
      EXPECT_EQ(models.pushed[0].key, c.key);
      EXPECT_EQ(models.pushed[0].pass, 6);
      EXPECT_EQ(models.pushed[0].opacity, 0.45);
      const Rgb tint = c.x != 11 ? layer->ghost_ok : layer->ghost_bad;
      EXPECT_EQ(models.pushed[0].instance[12], float(tint[0]));
    }
    ASSERT_EQ(fx->decals.used, c.decals);
    EXPECT_EQ(slot(fx->decals, 0)[15], float(0.35 * 0.85));
  }
  // The outline's edge is as thin on every size.
  EXPECT_EQ(slot(fx->decals, 1)[16], float(0.07 / 3));

  // Ghost trees: each tile once, the reached ones first.
  inputs.placement =
      gd::effects::PlacementPreview{.type = "granary",
                                    .forest = std::array<std::vector<std::uint32_t>, 2>{{{0, 1}, {1, 2}}},
                                    .x = 3,
                                    .z = 5};
  frame();
  std::size_t trees = 0;
  for (const Pushed& p : models.pushed) {
    if (p.key.rfind("tree:", 0) != 0) continue;
    ++trees;
    EXPECT_EQ(p.pass, 6);
    EXPECT_EQ(p.opacity, 0.5);
  }
  std::size_t expected = 0;
  for (std::int32_t x : {0, 1, 2}) expected += render::scatter::trees_on(x, 0, 3).size();
  EXPECT_EQ(trees, expected);
}

TEST_F(Update, AimRingsOfTheViewersSilos) {
  add_building(10, 0, "missile_silo", 2, 2);
  add_building(11, 1, "missile_silo", 8, 2);
  inputs.selected = {10, 11};
  struct Case {
    std::uint8_t aim;
    std::vector<double> ranges;
  };
  // Aim 2 shows no ring, 0 a range of 100, and 1 and 3 a range of 130; only the viewer's silo 10
  // adds a ring, never silo 11.
  for (const Case& c : {Case{2, {}}, Case{0, {100}}, Case{1, {130}}, Case{3, {130}}}) {
    inputs.aim = c.aim;
    frame();
    std::vector<double> ranges;
    for (const auto& r : layer->aim_rings) ranges.push_back(r[3]);
    EXPECT_EQ(ranges, c.ranges) << int(c.aim);
  }
  inputs.selected.clear();
  inputs.aim = 0;
  frame();
  EXPECT_TRUE(layer->aim_rings.empty());
}

TEST_F(Update, ModelsOfProjectilesBombsAndMissiles) {
  make_layer({"fx:proj:bullet", "fx:proj:shell", "fx:proj:shell:glow", "unit:v2Rocket"});
  using data::data::types::ProjectileKind;
  for (const auto& [model, kind] :
       {std::pair{"bullet", ProjectileKind::bullet}, std::pair{"shell", ProjectileKind::shell},
        std::pair{"arrow", ProjectileKind::arrow}}) {
    render::effects::Projectile p;
    p.model = model;
    p.kind = kind;
    p.from = {1, 1, 1};
    p.to = {5, 1, 5};
    p.start = FRAME_NOW - 10;
    p.flight = 1000;
    layer->effects.projectiles.push_back(p);
  }
  render::missiles::Flight f;
  f.model = "v2Rocket";
  f.owner = -1;
  f.from = {1, 0.6, 1};
  f.to = {9, 0.5, 9};
  f.start = FRAME_NOW - 100;
  f.end = FRAME_NOW + 5000;
  f.arc = 5;
  layer->missiles.flights.push_back(f);
  frame();
  std::vector<std::pair<std::string, int>> got;
  for (const Pushed& p : models.pushed) got.emplace_back(p.key, p.pass);
  // No arrow model is loaded: the arrow flies undrawn.
  EXPECT_EQ(
      got,
      (std::vector<std::pair<std::string, int>>{
          {"fx:proj:bullet", 5}, {"fx:proj:shell", 0}, {"fx:proj:shell:glow", 5}, {"unit:v2Rocket", 0}}));
  // Body and glow share the projectile's place; a missile of no player is
  // white.
  EXPECT_EQ(models.pushed[1].instance, models.pushed[2].instance);
  const Pushed& missile = models.pushed.back();
  EXPECT_EQ((std::array<float, 3>{missile.instance[12], missile.instance[13], missile.instance[14]}),
            (std::array<float, 3>{1, 1, 1}));
}

TEST_F(Update, BombsDustAndChimneys) {
  // Three bombs of 150 ms fall dropped 500 ms ago have landed; the fourth has 1000 ms still to go.
  for (int i = 0; i < 3; ++i)
    layer->effects.bombs.push_back(
        {.from = {1, 6, 1}, .to = {2, 0.5, 2}, .start = FRAME_NOW - 500, .fall = 150});
  layer->effects.bombs.push_back({.from = {1, 6, 1}, .to = {2, 0.5, 2}, .start = FRAME_NOW, .fall = 1000});
  frame();
  EXPECT_EQ(layer->bomb_impacts, 3U);
  EXPECT_EQ(layer->effects.bombs.size(), 1U);
  // The one still falling is drawn with the built-in model.
  ASSERT_EQ(models.pushed.size(), 1U);
  EXPECT_EQ(models.pushed[0].key, "fx:proj:bomb");

  // A site finished between two frames throws one dust burst.
  add_building(10, 0, "granary", 2, 2);
  world.buildings.get_mut(10)->built = false;
  frame();
  EXPECT_TRUE(layer->constructing.contains(10));
  world.buildings.get_mut(10)->built = true;
  std::uint32_t before = fx->ring_burst.head;
  frame();
  // A finished site throws 2 × 4 + 10 = 18 bursts in its first built frame and none after, because
  // it leaves constructing.
  EXPECT_EQ(fx->ring_burst.head - before, 2U * 4 + 10);
  EXPECT_FALSE(layer->constructing.contains(10));
  before = fx->ring_burst.head;
  frame();
  EXPECT_EQ(fx->ring_burst.head, before);

  // Queued dust is taken once.
  view.dust = {{3, 0.5, 3, 0.4}};
  before = fx->ring_burst.head;
  frame();
  // One queued dust entry gives 9 bursts, and update empties the view's queue.
  EXPECT_EQ(fx->ring_burst.head - before, 9U);
  EXPECT_TRUE(view.dust.empty());

  // Chimneys smoke only where the viewer sees, within the grown view (the
  // falling bomb's trail would smoke too).
  layer->effects.bombs.clear();
  const std::vector<double> points{0, 1, 0};
  view.sites = {{.id = 10, .owner = 0, .x = 3, .z = 3, .points = points}};
  // Vision is row-major, z × 16 + x, so this is the site's tile (3,3); 1 there stops the smoke.
  world.vision.data[3 * 16 + 3] = 1;
  frame();
  EXPECT_EQ(fx->sprites.used, 0U);
  world.vision.data[3 * 16 + 3] = 2;
  frame();
  EXPECT_EQ(fx->sprites.used, 4U);  // four puffs rising from the one point
  // The view is moved far from the site, so the next frame has no puffs.
  rect = {40, 40, 60, 60};
  frame();
  EXPECT_EQ(fx->sprites.used, 0U);
}

}  // namespace effects_update_test
