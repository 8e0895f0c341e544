/*
 * Checks the GameView node through a testing host that records every engine call. It covers what a
 * new view answers, the script interface it registers, and what showing a map builds: textures,
 * palette, material parameters, children, model packs and look presets. It also covers how a
 * second display replaces the first and how a failed display leaves the view untouched, and ends
 * with the overlay projector against a real camera and the dot painter on a raw RGBA buffer. The
 * View fixture copies the test data to a temporary res root and adds a GameView to the scene tree
 * before each test. Tests then reach the view either through call(), the way scripts do, or
 * through show(), which calls show_map directly, and they read back what the recorder saw by
 * class, method and target instance id.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/directional_light3d.hpp>
#include <godot_cpp/classes/environment.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/plane_mesh.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "assets/src/pack_writer.hpp"
#include "core/src/net/client_world.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/map/mapgen.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/forest.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/look.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/overlays/dots.hpp"
#include "gd/src/overlays/projector.hpp"
#include "gd/src/session/session.hpp"
#include "gd/src/terrain.hpp"
#include "gd/src/trees.hpp"
#include "render/src/model_keys.hpp"

using namespace godot;
using data::map::terrain::Biome;
using data::map::terrain::GameMap;
using gd::game_view::GameView;
using gd::game_view::PlayerColour;
namespace et = engine::testing;
namespace fs = std::filesystem;

namespace {

// A fixed seed (7), three players, tiny size and the lakes type give the same tiles, starts and
// heights on every run; the deep-water search and the start checks below depend on that.
GameMap lakes(Biome biome = Biome::temperate) {
  data::map::mapgen::MapGenOptions o;
  o.seed = 7;
  o.players = 3;
  o.biome = biome;
  o.size = data::map::terrain::MapSize::tiny;
  o.map_type = data::map::terrain::MapType::lakes;
  o.rares = data::data::nations::rare_resource_ids();
  return data::map::mapgen::generate_map(o);
}

// A hand-built map that needs no generator: w*h tiles all of type 2, and (w+1)*(h+1) heights at
// 0.5 because heights sit on tile corners, e.g. flat(8, 8) has 64 tiles and 81 heights; flat(0, 0)
// gives an empty tile list for the error case.
GameMap flat(std::uint64_t w, std::uint64_t h) {
  GameMap m;
  m.w = w;
  m.h = h;
  m.tiles.assign(w * h, 2);
  m.heights.assign((w + 1) * (h + 1), 0.5F);
  return m;
}

// Goes through UTF-8 so Godot strings can be compared with std::string values in gtest
// expectations.
std::string text(const String& s) { return std::string(s.utf8().get_data()); }

}  // namespace

// A view in the scene tree; the engine project's shaders and textures are
// placeholder files copied to a "res://" root of the test's own.
struct View : ::testing::Test {
  et::Host host;
  fs::path dir;
  GameView* view = nullptr;

  View() {
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    gd::lib::bind::register_class<GameView>();
    // The process id keeps test processes that run at once from sharing a root, and clearing the
    // directory first means the copy starts only from the test data.
    dir = fs::temp_directory_path() / ("game_view_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::copy(CV_TEST_DATA_DIR, dir, fs::copy_options::recursive);
    host.set_res_root(dir.string());
    // Both classes are registered with the binding layer above before the view is made, since
    // displays also make a model library.
    view = memnew(GameView);
    // Adding the view under the root puts it in a 3D world; a view outside the tree fails show_map
    // with "the view is not in a 3D world", as the loose view in the failure test shows.
    host.tree()->get_root()->add_child(view);
  }
  // Removing the copy also removes whatever the tests deleted or wrote inside it, such as shaders
  // and model packs.
  ~View() override { fs::remove_all(dir); }

  // Goes through the host by method name, like a script, so argument conversion and error
  // reporting apply; only the value is returned, and errors are read separately with host.count.
  Variant call(const char* method, std::vector<Variant> args = {}) {
    return host.call(view, method, args).value;
  }
  std::vector<std::string> child_names() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < view->get_child_count(); ++i) out.push_back(text(view->get_child(i)->get_name()));
    return out;
  }
  // Keeps, in recorded order, the methods called on one object of class cls, picked out by its
  // instance id.
  std::vector<std::string> methods_of(const char* cls, uint64_t target) {
    std::vector<std::string> out;
    for (const et::Call& c : host.recorder().calls(cls))
      if (c.target == target) out.push_back(c.method);
    return out;
  }
  Ref<ShaderMaterial> terrain_material() const { return view->terrain->material(); }
  // Calls show_map directly, bypassing the binding layer, and returns whether the display
  // succeeded; colours and nations default to none.
  bool show(GameMap m, std::vector<PlayerColour> colours = {}, std::vector<std::string> nations = {}) {
    return view->show_map(std::move(m), colours, nations);
  }
};

// Before any map is shown, every query answers zero and the properties keep their defaults.
TEST_F(View, ANewNodeAnswersEmpty) {
  EXPECT_EQ(call("map_width"), Variant(0));
  EXPECT_EQ(call("map_height"), Variant(0));
  EXPECT_EQ(call("start_of", {0}), Variant(Vector2(0, 0)));
  EXPECT_EQ(call("height_at", {5.0, 5.0}), Variant(0.0));
  EXPECT_EQ(call("unit_count"), Variant(0));
  EXPECT_EQ(view->get("graphics"), Variant(String("high")));
  EXPECT_EQ(view->get("shadows"), Variant(true));
  EXPECT_EQ(view->get("speed"), Variant(0.0));
  EXPECT_EQ(view->get("paused"), Variant(false));
  view->set("speed", 2.5);
  EXPECT_EQ(view->speed, 2.5);

  const std::size_t errors = host.count(et::Origin::library);
  // 3000000000 is above the largest 32-bit int (2147483647); unlike index 0 above, this raises
  // exactly one library-origin error, and the answer is still the zero vector.
  const et::CallResult r = host.call(view, "start_of", {int64_t(3000000000)});
  EXPECT_EQ(host.count(et::Origin::library), errors + 1);
  EXPECT_EQ(r.value, Variant(Vector2()));
}

TEST_F(View, AnAttachedSessionCountsBeforeTheViewsOwnWorld) {
  // The view's own world holds two units, so without a session unit_count answers 2.
  view->world = std::make_unique<core::net::client_world::ClientWorld>();
  view->world->units.insert(4, core::net::client_world::CUnit{});
  view->world->units.insert(9, core::net::client_world::CUnit{});
  EXPECT_EQ(call("unit_count"), Variant(2));
  // A session without a running match answers 0, whatever the own world holds.
  gd::lib::bind::register_class<gd::session::Session>();
  // The session is made through the host by class name, the way the engine would make it, and no
  // match is started on it.
  view->session = Ref<gd::session::Session>(host.instantiate("Session").value);
  ASSERT_TRUE(view->session.is_valid());
  EXPECT_EQ(call("unit_count"), Variant(0));
}

TEST_F(View, RegistrationListsThePropertiesAndMethods) {
  const auto info = et::class_info("GameView");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->parent, "Node3D");
  EXPECT_TRUE(info->instantiable);
  // Each property with its variant type and the setter and getter names it is bound to, in
  // registration order.
  const std::vector<et::PropertyView> props{
      {"speed", Variant::FLOAT, "set_speed", "get_speed"},
      {"paused", Variant::BOOL, "set_paused", "get_paused"},
      {"sim_ms", Variant::FLOAT, "set_sim_ms", "get_sim_ms"},
      {"draw_ms", Variant::FLOAT, "set_draw_ms", "get_draw_ms"},
      {"graphics", Variant::STRING, "set_graphics", "get_graphics"},
      {"shadows", Variant::BOOL, "set_shadows", "get_shadows"},
  };
  EXPECT_EQ(info->properties, props);
  struct Row {
    std::string name;
    std::vector<std::string> args;
    bool is_const;
  };
  // The whole script interface, in the order the scripts see it.
  const std::vector<Row> rows{{"start_preview", {"settings"}, false},
                              {"start_local", {"settings_json", "seat"}, false},
                              {"attach_session", {"session"}, false},
                              {"map_width", {}, true},
                              {"map_height", {}, true},
                              {"start_of", {"i"}, true},
                              {"height_at", {"x", "z"}, true},
                              {"update_view", {"x0", "z0", "x1", "z1", "cam"}, false},
                              {"screen_to_world", {"px", "py"}, true},
                              {"pick", {"px", "py", "min_radius"}, true},
                              {"units_in_rect", {"x0", "y0", "x1", "y1"}, true},
                              {"units_on_screen", {}, true},
                              {"fast_forward", {"ticks"}, false},
                              {"tick", {}, true},
                              {"draw_stats", {}, true},
                              {"units_centre", {"owner", "x", "z", "r"}, true},
                              {"fight_spot", {"model"}, true},
                              {"dev_move", {"owner", "lines", "x", "z"}, false},
                              {"dev_rising", {"parent"}, false},
                              {"dev_say", {"slot", "moment"}, false},
                              {"dev_camp_at", {"slot"}, true},
                              {"dev_onto", {"owner", "line", "what"}, false},
                              {"dev_tasks", {"owner"}, true},
                              {"sim_line_first", {"owner", "line"}, true},
                              {"client_spotted", {"owner", "line"}, true},
                              {"line_first", {"owner", "line"}, true},
                              {"line_spot", {"owner", "line"}, true},
                              {"dev_fish", {"owner"}, false},
                              {"set_graphics", {"v"}, false},
                              {"set_shadows", {"v"}, false},
                              {"drawn_pos", {"id"}, true},
                              {"debug_show", {"what", "on"}, false},
                              {"unit_count", {}, true},
                              {"minimap_texture", {"size"}, false},
                              {"minimap_overlay", {}, true},
                              {"city_labels", {}, true},
                              {"group_labels", {}, true},
                              {"world_to_screen", {"p"}, true},
                              {"set_selection", {"ids"}, false},
                              {"set_selected_building", {"id"}, false},
                              {"set_view_settings", {"hp_bars", "supply_rings"}, false},
                              {"set_placement", {"typ", "x", "z", "ok"}, false},
                              {"add_marker", {"x", "z", "kind"}, false},
                              {"layer_ms", {}, true}};
  // The method list also holds the property accessors; dropping every get_ name and the four
  // setters of speed, paused, sim_ms and draw_ms leaves the script methods, while set_graphics and
  // set_shadows stay because they are listed in rows.
  std::vector<std::string> script_methods;
  for (const auto& m : info->methods)
    if (!m.name.starts_with("get_") && m.name != "set_speed" && m.name != "set_paused" &&
        m.name != "set_sim_ms" && m.name != "set_draw_ms")
      script_methods.push_back(m.name);
  std::vector<std::string> want;
  for (const Row& r : rows) want.push_back(r.name);
  // Compares order as well as names, so a method bound out of place fails here.
  EXPECT_EQ(script_methods, want);
  for (const Row& r : rows) {
    // Looks each row up by name to check its argument names and const flag.
    const auto m = std::find_if(info->methods.begin(), info->methods.end(),
                                [&](const et::MethodView& v) { return v.name == r.name; });
    ASSERT_NE(m, info->methods.end());
    std::vector<std::string> args;
    for (const auto& a : m->arguments) args.push_back(a.name);
    EXPECT_EQ(args, r.args) << r.name;
    EXPECT_EQ((m->flags & METHOD_FLAG_CONST) != 0, r.is_const) << r.name;
    if (r.name == "attach_session") {
      EXPECT_EQ(m->arguments[0].class_name, "Session");  // so the engine's type checks see it
    }
  }
}

TEST_F(View, ShowingAMapFillsTheTexturesMaterialAndQueries) {
  GameMap map = lakes();
  // show takes the map by value, so a copy is kept for the comparisons.
  const GameMap copy = map;
  // The third colour does not parse; the palette check below shows it lands as white (255, 255,
  // 255).
  ASSERT_TRUE(show(map, {{"#ff0000", false}, {"#00ff80", true}, {"nonsense", false}}, {}));
  EXPECT_EQ(call("map_width"), Variant(int64_t(copy.w)));
  const Vector2 centre(float(double(copy.w) * 0.5), float(double(copy.h) * 0.5));
  // Both -1 and the start count are out of range and fall back to the map centre (w/2, h/2).
  EXPECT_EQ(call("start_of", {-1}), Variant(centre));
  EXPECT_EQ(call("start_of", {int64_t(copy.starts.size())}), Variant(centre));
  EXPECT_EQ(call("start_of", {0}), Variant(Vector2(float(copy.starts[0].x), float(copy.starts[0].z))));

  // Over deep water: the floor, in single precision.
  std::size_t deep = 0;
  // Finds the first water tile (type 0) whose top-left corner is below -0.5; corners have a row
  // stride of w+1, so with w = 10, tile 23 (row 2, column 3) reads corner 2*11+3 = 25.
  while (deep < copy.tiles.size() &&
         !(copy.tiles[deep] == 0 && copy.heights[deep / copy.w * (copy.w + 1) + deep % copy.w] < -0.5F))
    ++deep;
  ASSERT_LT(deep, copy.tiles.size());
  // The +0.01 keeps the sample inside that tile rather than on its edge; the answer is the float
  // -0.1 widened to double, the same value as water_y, not the corner height below -0.5.
  const Variant h = call("height_at", {double(deep % copy.w) + 0.01, double(deep / copy.w) + 0.01});
  EXPECT_EQ(double(h), double(-0.1F));

  // Palette: entry 0 empty, then the players with alpha 26 / 27, then zeros.
  const PackedByteArray pal = view->terr_pal->get_image()->get_data();
  // 1024 bytes hold 256 RGBA entries. Entry 1 is #ff0000 with alpha 26 (flag false), entry 2 is
  // #00ff80 as 0, 255, 128 with alpha 27 (flag true), and entry 3 is the unparsed colour.
  ASSERT_EQ(pal.size(), 1024);
  const std::vector<uint8_t> head(pal.ptr(), pal.ptr() + 20);
  EXPECT_EQ(head, (std::vector<uint8_t>{0,   0,  0,   0,   255, 0,  0, 26, 0, 255,
                                        128, 27, 255, 255, 255, 26, 0, 0,  0, 0}));
  // Starting at 16 checks that every entry after the three players is zero.
  for (int64_t i = 16; i < 1024; ++i) ASSERT_EQ(pal[i], 0);
  // Both textures have one R8 byte per tile; fog starts fully set (255) and the terrain texture
  // fully clear (0).
  for (const auto& tex : {view->fog_tex, view->terr_tex}) {
    const PackedByteArray bytes = tex->get_image()->get_data();
    ASSERT_EQ(bytes.size(), int64_t(copy.w * copy.h));
    EXPECT_EQ(tex->get_image()->get_format(), Image::FORMAT_R8);
    const uint8_t want = tex == view->fog_tex ? 255 : 0;
    for (int64_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], want);
  }

  // The terrain material's parameters, in order, then the terrain's own.
  std::vector<std::string> names;
  std::map<std::string, Variant> values;
  // map_size is set twice, once with the view's parameters and again with the terrain's own;
  // emplace keeps the first value, so the check below reads the first one.
  for (const et::Call& c : host.recorder().calls("ShaderMaterial", "set_shader_parameter"))
    if (c.target == terrain_material()->get_instance_id()) {
      names.push_back(text(String(c.args[0])));
      values.emplace(names.back(), c.args[1]);
    }
  EXPECT_EQ(names, (std::vector<std::string>{"fog_tex", "terr_tex", "terr_pal", "map_size", "ground_albedo",
                                             "ground_normal", "palette", "water_y", "noise_tex", "tile_tex",
                                             "apron_tex", "map_size", "detail"}));
  EXPECT_EQ(values["map_size"], Variant(Vector2(float(copy.w), float(copy.h))));
  EXPECT_EQ(values["water_y"], Variant(-0.1F));
  // The display adds exactly these four children, in this order.
  EXPECT_EQ(child_names(), (std::vector<std::string>{"Terrain", "Water", "Sun", "Environment"}));
  EXPECT_TRUE(view->forest != nullptr);
}

TEST_F(View, PaletteTextsPlaneAndPlayersTable) {
  // The palette parameter depends on the biome, so both biomes are checked.
  for (Biome b : {Biome::temperate, Biome::tundra}) {
    GameMap m = flat(160, 160);
    m.biome = b;
    ASSERT_TRUE(show(m));
    const PackedVector3Array pal = terrain_material()->get_shader_parameter("palette");
    // Nine colours: the biome's eight tile colours, then its clearing colour in the last slot.
    ASSERT_EQ(pal.size(), 9);
    const auto& texts = render::ground::tile_colors(b);
    for (int i = 0; i < 9; ++i) {
      const auto c =
          render::ground::three_color(i < 8 ? texts[size_t(i)] : render::ground::clearing_color(b));
      EXPECT_EQ(pal[i], Vector3(float(c[0]), float(c[1]), float(c[2]))) << i;
    }
  }

  auto* water = Object::cast_to<MeshInstance3D>(view->get_node_or_null(NodePath("Water")));
  ASSERT_NE(water, nullptr);
  // A 160 x 160 map puts the water at its centre (80, 80) at the water height, and the plane is
  // 320 on a side, twice the map width.
  EXPECT_EQ(water->get_position(), Vector3(80, -0.1F, 80));
  Ref<PlaneMesh> plane = water->get_mesh();
  ASSERT_TRUE(plane.is_valid());
  EXPECT_EQ(host.recorder().values(plane.ptr())["size"], Variant(Vector2(320, 320)));

  // 300 players against 256 palette entries: entry 255 still gets #102030 as 16, 32, 48 with alpha
  // 26, and entry 0 stays empty.
  std::vector<PlayerColour> many(300, PlayerColour{"#102030", false});
  ASSERT_TRUE(show(flat(8, 8), many));
  const PackedByteArray pal = view->terr_pal->get_image()->get_data();
  EXPECT_EQ((std::vector<uint8_t>{pal[4 * 255], pal[4 * 255 + 1], pal[4 * 255 + 2], pal[4 * 255 + 3]}),
            (std::vector<uint8_t>{16, 32, 48, 26}));
  EXPECT_EQ(pal[0] + pal[1] + pal[2] + pal[3], 0);
}

TEST_F(View, TheLibraryLoadsTheBasePacksThenTheCulturePacks) {
  const std::vector<std::string> nations{"greeks", "egyptians"};
  ASSERT_TRUE(show(flat(16, 16), {}, nations));
  std::vector<std::string> asked;
  // Every pack the library asks for shows up as a recorded file read, in order.
  for (const et::Call& c : host.recorder().calls("FileAccess", "get_file_as_bytes"))
    asked.push_back(text(String(c.args[0])));
  std::vector<std::string> want;
  // The six base packs come first, then the culture packs that packs_for gives for these nations.
  for (const char* n : {"nature", "units", "buildings", "wonders", "effects", "antiquity"})
    want.push_back(std::string("res://assets/models/") + n + ".bin");
  for (const std::string& f : render::model_keys::packs_for(nations))
    want.push_back("res://assets/models/" + f);
  EXPECT_EQ(asked, want);
  EXPECT_TRUE(view->library.is_valid());  // every pack missing: the map shows all the same
  EXPECT_EQ(call("map_width"), Variant(16));
}

TEST_F(View, LookTablesAndPresets) {
  ASSERT_TRUE(show(flat(8, 8)));
  DirectionalLight3D* sun = view->sun_node();
  ASSERT_NE(sun, nullptr);
  // The order of calls on the sun: the look table's settings first, then the preset applied at the
  // end of the display.
  EXPECT_EQ(methods_of("Light3D", sun->get_instance_id()),
            (std::vector<std::string>{"set_param", "set_color", "set_shadow", "set_param", "set_param",
                                      "set_param", "set_shadow"}));
  EXPECT_EQ(sun->get_param(Light3D::PARAM_SHADOW_MAX_DISTANCE), 100.0F);  // 104 is within 5 percent
  EXPECT_EQ(
      methods_of("Environment", view->env->get_instance_id()),
      (std::vector<std::string>{
          "set_background", "set_bg_color", "set_sky", "set_ambient_source", "set_reflection_source",
          "set_tonemapper", "set_tonemap_exposure", "set_ssao_enabled", "set_ssao_radius",
          "set_ssao_intensity", "set_ssao_power", "set_glow_enabled", "set_glow_intensity", "set_glow_bloom",
          "set_glow_hdr_bleed_threshold", "set_glow_blend_mode", "set_adjustment_enabled",
          "set_adjustment_saturation", "set_adjustment_contrast", "set_fog_enabled", "set_fog_mode",
          "set_fog_light_color", "set_fog_density", "set_fog_aerial_perspective", "set_fog_sky_affect",
          // the preset applied at the end of the display
          "set_ssao_enabled", "set_glow_enabled"}));

  struct Case {
    const char* graphics;
    bool ssao, glow;
    int64_t mode;
    float detail;
  };
  // Names are matched exactly: "Ultra" and the unknown "x" get no SSAO and no glow, shadow mode 1
  // and detail 1, so they differ from "low", which sets detail to 0.
  for (const Case& c : {Case{"ultra", true, true, 2, 1.0F}, Case{"high", false, true, 1, 1.0F},
                        Case{"low", false, false, 1, 0.0F}, Case{"Ultra", false, false, 1, 1.0F},
                        Case{"x", false, false, 1, 1.0F}}) {
    call("set_graphics", {String(c.graphics)});
    // The recorder keeps the last value set for each property, so these reads show what the preset
    // just applied.
    const Dictionary env = host.recorder().values(view->env.ptr());
    EXPECT_EQ(env["ssao_enabled"], Variant(c.ssao)) << c.graphics;
    EXPECT_EQ(env["glow_enabled"], Variant(c.glow)) << c.graphics;
    EXPECT_EQ(int64_t(host.recorder().values(sun)["shadow_mode"]), c.mode) << c.graphics;
    EXPECT_EQ(terrain_material()->get_shader_parameter("detail"), Variant(c.detail)) << c.graphics;
  }
}

TEST_F(View, ShadowsSetBeforeADisplayTakeEffectWithIt) {
  call("set_shadows", {false});
  EXPECT_FALSE(view->shadows);
  ASSERT_TRUE(show(flat(8, 8)));
  std::vector<bool> shadow;
  // The look table first turns shadows on, then the preset applies the stored false at the end of
  // the display, giving two calls.
  for (const et::Call& c : host.recorder().calls("Light3D", "set_shadow")) shadow.push_back(bool(c.args[0]));
  EXPECT_EQ(shadow, (std::vector<bool>{true, false}));
}

TEST(LookFit, ShadowRangeFollowsTheCameraWithATolerance) {
  et::Host host;
  auto* sun = memnew(DirectionalLight3D);
  host.tree()->get_root()->add_child(sun);
  struct Case {
    float start, distance, want;
  };
  // The expected ranges follow 2.6 times the camera distance, held between 45 and 320: distance 10
  // gives 26, raised to 45; 200 gives 520, cut to 320; 100 gives 260. A target of 105.26 leaves
  // 100 in place, while 106 replaces it.
  for (const Case& c : {Case{100, 10, 45}, Case{100, 200, 320}, Case{100, 100, 260},
                        Case{100, 105.26F / 2.6F, 100}, Case{100, 106.0F / 2.6F, 106.0F / 2.6F * 2.6F}}) {
    sun->set_param(Light3D::PARAM_SHADOW_MAX_DISTANCE, c.start);
    gd::look::fit_shadows(*sun, c.distance);
    EXPECT_EQ(sun->get_param(Light3D::PARAM_SHADOW_MAX_DISTANCE), c.want) << c.distance;
  }
}

TEST_F(View, ASecondDisplayReplacesTheFirst) {
  // A tree scene, so that the first display's forest makes engine objects.
  host.add_resource(
      gd::trees::TREE_SCENE, et::packed_scene([] {
        // Three temperate tree meshes of one triangle each are enough for the forest to build
        // multimeshes.
        auto* root = memnew(Node3D);
        for (const char* n : {"temperate_0_lod0", "temperate_1_lod0", "temperate_2_lod0"}) {
          auto* m = memnew(MeshInstance3D);
          m->set_name(n);
          Ref<ArrayMesh> mesh;
          mesh.instantiate();
          Array a;
          a.resize(Mesh::ARRAY_MAX);
          a[Mesh::ARRAY_VERTEX] = PackedVector3Array{Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
          mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, a);
          m->set_mesh(mesh);
          root->add_child(m);
        }
        return root;
      }));
  // One pack for the first display, another for the second.
  const auto write_pack = [&](const char* file, const char* model) {
    assets::pack_writer::Pack pack;
    pack.models.push_back(assets::pack_writer::strip(model, 4, false));
    const auto bytes = assets::pack_writer::file(pack);
    fs::create_directories(dir / "assets/models");
    std::ofstream(dir / "assets/models" / file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  write_pack("nature.bin", "first");
  GameMap forested = flat(40, 40);
  // Every tile is set to type 5 so the forest has trees to place.
  std::fill(forested.tiles.begin(), forested.tiles.end(), 5);
  ASSERT_TRUE(show(forested));
  EXPECT_TRUE(view->library->has(std::string_view("first")));
  // Updating over the whole 40 x 40 map makes the forest create live multimeshes, so the second
  // display has something to free.
  view->forest->update(*view->map, view->library.ptr(), 0, 0, 40, 40, 0, 50, 0);
  ASSERT_FALSE(host.recorder().live(et::RidKind::multimesh).empty());
  const uint64_t old_library = view->library->get_instance_id();
  // Instance ids are kept because the nodes themselves are freed later; ObjectDB lookups then show
  // they are gone.
  const std::vector<uint64_t> old_nodes{view->terrain_node, view->water_node, view->sun, view->env_node};

  // With the nature pack removed, "first" can only remain if the old library survives.
  fs::remove(dir / "assets/models/nature.bin");
  write_pack("units.bin", "second");
  ASSERT_TRUE(show(flat(24, 24)));
  // The old nodes are renamed with an "Old" suffix and stay in the tree until the next frame, next
  // to the new ones.
  EXPECT_EQ(child_names(), (std::vector<std::string>{"TerrainOld", "WaterOld", "SunOld", "EnvironmentOld",
                                                     "Terrain", "Water", "Sun", "Environment"}));
  EXPECT_EQ(view->get_node_or_null(NodePath("Terrain"))->get_instance_id(), view->terrain_node);
  // The old forest's multimeshes and instances are gone; the new library
  // holds the second display's packs only.
  EXPECT_TRUE(host.recorder().live(et::RidKind::multimesh).empty());
  EXPECT_TRUE(host.recorder().live(et::RidKind::instance).empty());
  EXPECT_EQ(ObjectDB::get_instance(old_library), nullptr);
  EXPECT_TRUE(view->library->has(std::string_view("second")));
  EXPECT_FALSE(view->library->has(std::string_view("first")));
  // One frame lets the deferred deletion of the old nodes run.
  host.frame(0.016);
  EXPECT_EQ(child_names(), (std::vector<std::string>{"Terrain", "Water", "Sun", "Environment"}));
  for (uint64_t id : old_nodes) EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
  // No engine resource is left without its owner once both displays have swapped.
  EXPECT_TRUE(host.recorder().dangling().empty());
  EXPECT_EQ(call("map_width"), Variant(24));
}

TEST_F(View, AFailedDisplayLeavesTheViewAsItWas) {
  // A shader that does not load: checked before anything is made.
  fs::remove(dir / "shaders/terrain.gdshader");
  EXPECT_FALSE(show(flat(4, 4)));
  ASSERT_EQ(host.count(et::Origin::library), 1u);
  EXPECT_EQ(host.messages().back().text, "GameView: cannot load res://shaders/terrain.gdshader");
  EXPECT_EQ(view->get_child_count(), 0);
  EXPECT_FALSE(view->map.has_value());
  EXPECT_EQ(view->terrain, nullptr);
  EXPECT_TRUE(view->fog_tex.is_null());
  EXPECT_TRUE(view->library.is_null());
  // Restoring the shader lets the same view display a map afterwards.
  fs::copy(fs::path(CV_TEST_DATA_DIR) / "shaders/terrain.gdshader", dir / "shaders/terrain.gdshader");

  ASSERT_TRUE(show(flat(12, 12)));
  const auto names = child_names();
  const uint64_t terrain_node = view->terrain_node;
  const uint64_t library = view->library->get_instance_id();
  // This view is never added to the tree, so nothing frees it; the deleter frees it with memdelete
  // at the end of the test.
  std::unique_ptr<GameView, void (*)(GameView*)> loose(memnew(GameView), [](GameView* v) { memdelete(v); });
  struct Case {
    std::string error;
    std::function<bool()> run;
  };
  const std::vector<Case> cases{
      {"GameView: the map has no tiles", [&] { return show(flat(0, 0)); }},
      {"GameView: the view is not in a 3D world",
       [&] { return loose->show_map(flat(4, 4), std::vector<PlayerColour>{}, std::vector<std::string>{}); }},
  };
  for (const Case& c : cases) {
    // Clearing messages makes the library error count apply to each case on its own.
    host.clear_messages();
    EXPECT_FALSE(c.run());
    ASSERT_EQ(host.count(et::Origin::library), 1u) << c.error;
    EXPECT_EQ(host.messages().back().text, c.error);
    // Each failure must leave the 12 x 12 display in place: same children, terrain node, library
    // and width.
    EXPECT_EQ(child_names(), names);
    EXPECT_EQ(view->terrain_node, terrain_node);
    EXPECT_EQ(view->library->get_instance_id(), library);
    EXPECT_EQ(call("map_width"), Variant(12));
  }
  EXPECT_EQ(loose->get_child_count(), 0);
}

// ---------------------------------------------------------------- projector and dots

TEST(Projector, MatchesTheCamerasOwnProjection) {
  et::Host host;
  auto* camera = memnew(Camera3D);
  host.tree()->get_root()->add_child(camera);
  // The camera sits at (10, 30, 40) looking down toward (12, 0, 10), so the sampled points on the
  // ground are in front of it.
  camera->look_at_from_position(Vector3(10, 30, 40), Vector3(12, 0, 10));
  const auto p = gd::overlays::Projector::create(*camera);
  ASSERT_TRUE(p.has_value());
  for (int i = 0; i < 20; ++i) {
    // Points spread over x 4..20, y 0..2 and z 2..14, e.g. i = 3 gives (4 + 21 % 17, 0, 2 + 15 %
    // 13) = (8, 0, 4).
    const Vector3 point(float(4 + (i * 7) % 17), float(i % 3), float(2 + (i * 5) % 13));
    const auto [screen, in_front] = p->to_screen(point.x, point.y, point.z);
    const Vector2 want = camera->unproject_position(point);
    EXPECT_NEAR(screen.x, want.x, 1e-3) << i;
    EXPECT_NEAR(screen.y, want.y, 1e-3) << i;
    EXPECT_TRUE(in_front) << i;
  }
  // (10, 60, 80) lies on the far side of the camera from where it looks, so it is reported as not
  // in front.
  EXPECT_FALSE(p->to_screen(10, 60, 80).second);  // behind the camera

  gd::overlays::Projector flat_w = *p;
  // With every w entry zeroed, the projected w is 0; to_screen then answers (0, 0) and not in
  // front.
  flat_w.proj.columns[0].w = flat_w.proj.columns[1].w = flat_w.proj.columns[2].w = flat_w.proj.columns[3].w =
      0;
  const auto none = flat_w.to_screen(12, 0, 10);
  EXPECT_EQ(none.first, Vector2(0, 0));
  EXPECT_FALSE(none.second);

  Camera3D loose;
  // A camera outside any scene tree yields no projector.
  EXPECT_FALSE(gd::overlays::Projector::create(loose).has_value());
}

TEST(DotPainter, PaintsClippedOpaqueSquaresInOrder) {
  constexpr int64_t S = 16;
  std::vector<uint8_t> rgba(S * S * 4, 0);
  const gd::overlays::FitRect fit{.x0 = 2, .w = 10, .y0 = 4, .h = 8};
  // Reads the RGBA bytes of pixel (x, y) from the row-major buffer of width S.
  const auto px = [&](int64_t x, int64_t y) {
    const uint8_t* p = &rgba[size_t(x + y * S) * 4];
    return std::vector<uint8_t>{p[0], p[1], p[2], p[3]};
  };
  // Size 0.5 counts as 1: one pixel at the centre (u 0.5, v 0.5) -> (7, 8).
  const std::vector<render::minimap::Dot> one{{.u = 0.5F, .v = 0.5F, .color = {0.5F, 0.0F, 1.0F}}};
  // Red 0.5 comes out as 188, green and blue as 0 and 255, and alpha is set to 255.
  gd::overlays::paint_dots(fit, S, rgba, one, 0.5);
  EXPECT_EQ(px(7, 8), (std::vector<uint8_t>{188, 0, 255, 255}));
  std::size_t lit = 0;
  // Counts the pixels with nonzero alpha, that is, the pixels painted.
  for (std::size_t i = 3; i < rgba.size(); i += 4) lit += rgba[i] != 0;
  EXPECT_EQ(lit, 1u);

  // A dot of side 4 on the rectangle's corner paints only its inside part;
  // a later dot over it wins.
  std::fill(rgba.begin(), rgba.end(), 0);
  // v counts up from the bottom: v 1 maps to row 4, the top edge, so the first dot centres on the
  // corner (2, 4). The second centres on (2 + 3, 4 + 0.25 * 8) = (5, 6), and its side of 4 covers
  // x 3..6 and y 4..7.
  const std::vector<render::minimap::Dot> corner{{.u = 0.0F, .v = 1.0F, .color = {1, 1, 1}},
                                                 {.u = 0.3F, .v = 0.75F, .color = {0, 0, 0}}};
  gd::overlays::paint_dots(fit, S, rgba, corner, 4);
  lit = 0;
  for (int64_t y = 0; y < S; ++y)
    for (int64_t x = 0; x < S; ++x)
      if (px(x, y)[3] != 0) {
        ++lit;
        EXPECT_TRUE(x >= 2 && x < 12 && y >= 4 && y < 12) << x << "," << y;
      }
  // Inside the rectangle the first dot keeps x 2..3, y 4..5, and the second overwrites (3, 4) and
  // (3, 5).
  EXPECT_EQ(lit, 4u + 16u - 2u);  // the 2 x 2 inside part of the first; the second covers two of them
  EXPECT_EQ(px(2, 4), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(px(3, 5), (std::vector<uint8_t>{0, 0, 0, 255}));
}
