// The game view's frame: world setup, the local road's real-time stepping,
// the fog and territory uploads, the ground kept in step with the mirror,
// the picking cache, the in-view local match and an attached session over
// the real local transport, and the view's queries and diagnostics. The view
// stands in the stand-in engine's scene tree; its own clock is a manual one.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "client/src/clock.hpp"
#include "client/src/game/session/mod.hpp"
#include "client/src/sim/sim_worker.hpp"
#include "client/tests/sim_fixture.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/units.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/audio/audio.hpp"
#include "gd/src/borders/borders.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/game_view/setup_world.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/overlays/supply_rings.hpp"
#include "gd/src/roads.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/session.hpp"
#include "gd/src/terrain.hpp"
#include "gd/tests/audio_core_release.hpp"
#include "gd/tests/stage_fixture.hpp"

namespace game_view_frame_test {
namespace {

using namespace godot;
using namespace std::chrono_literals;
using gd::game_view::GameView;
namespace et = engine::testing;
namespace fs = std::filesystem;
namespace cw = core::net::client_world;
namespace wf = client_world_fixture;
namespace gs = client::game::session;

const std::vector<std::string_view> FIELD(16, "................");  // 16 x 16

std::string text(const String& s) { return std::string(s.utf8().get_data()); }

String settings_text(const core::sim::game::GameSettings& s) {
  return gd::session::gstr(core::sim::game::settings_to_text(s));
}

const data::data::types::UnitDef* def_where(
    const std::function<bool(const data::data::types::UnitDef&)>& test) {
  for (const auto& [id, def] : data::data::units::UNIT_DEFS())
    if (test(def)) return &def;
  return nullptr;
}

cw::CUnit unit(std::uint32_t id, std::int32_t owner, const data::data::types::UnitDef* def, double x,
               double z, std::int32_t task = 0) {
  cw::CUnit u;
  u.id = id;
  u.owner = owner;
  u.def = def;
  u.x = x;
  u.z = z;
  u.task = task;
  return u;
}

cw::CBuilding building(std::uint32_t id, std::int32_t owner, std::int32_t tx, std::int32_t tz, double size,
                       bool offshore = false) {
  cw::CBuilding b;
  b.id = id;
  b.owner = owner;
  b.type_id = "barracks";
  b.def = data::data::buildings::BUILDING_DEFS().find(std::string_view("barracks"))->second;
  b.tx = tx;
  b.tz = tz;
  b.size = size;
  b.x = tx + size / 2;
  b.z = tz + size / 2;
  b.offshore = offshore;
  return b;
}

// A model whose eight low vertices lie far out on any footprint's rim: it
// always gives a yard colour.
assets::packs::PackModel yard_model() {
  assets::packs::PackModel m;
  for (int i = 0; i < 8; ++i) {
    m.positions.push_back({100.0F, 0.0F, float(i)});
    m.normals.push_back({0, 1, 0});
    m.colors.push_back({200, 180, 90, 255});
    m.material.push_back(0.0F);
  }
  m.indices = {0, 1, 2, 3, 4, 5};
  return m;
}

// A view in the scene tree over the test project's placeholder resources,
// with the shaders every layer asks for and a manual drawing clock.
struct Frame : ::testing::Test {
  et::Host host;
  fs::path dir;
  GameView* view = nullptr;
  std::shared_ptr<client::clock::ManualTime> time = std::make_shared<client::clock::ManualTime>(50000);

  Frame() {
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    gd::lib::bind::register_class<GameView>();
    gd::lib::bind::register_class<gd::session::Session>();
    dir = fs::temp_directory_path() / ("game_view_frame_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::copy(CV_TEST_DATA_DIR, dir, fs::copy_options::recursive);
    host.set_res_root(dir.string());
    gd_test::add_batch_shaders(host);
    for (const char* path :
         {gd::borders::BORDER_SHADER, gd::overlays::SUPPLY_RING_SHADER, gd::roads::ROAD_SHADER}) {
      Ref<Shader> s;
      s.instantiate();
      host.add_resource(path, s);
    }
    view = memnew(GameView);
    view->clock = client::clock::Clock(time);
    host.tree()->get_root()->add_child(view);
  }
  ~Frame() override {
    audio_core_release::release_core();
    gd::audio::CLOSED = false;
    fs::remove_all(dir);
  }

  Variant call(const char* method, std::vector<Variant> args = {}) {
    return host.call(view, method, args).value;
  }
  void place_camera() {
    auto* cam = memnew(Camera3D);
    host.tree()->get_root()->add_child(cam);
    cam->look_at_from_position(Vector3(8, 20, 20), Vector3(8, 0, 8));
  }
  size_t fog_updates() {
    size_t n = 0;
    for (const et::Call& c : host.recorder().calls("ImageTexture", "update"))
      if (c.target == view->fog_tex->get_instance_id()) ++n;
    return n;
  }
  size_t updates_of(const Ref<ImageTexture>& tex) {
    size_t n = 0;
    for (const et::Call& c : host.recorder().calls("ImageTexture", "update"))
      if (c.target == tex->get_instance_id()) ++n;
    return n;
  }
  std::vector<uint8_t> bytes_of(const Ref<ImageTexture>& tex) const {
    const PackedByteArray b = tex->get_image()->get_data();
    return std::vector<uint8_t>(b.ptr(), b.ptr() + b.size());
  }
  void draw(cw::ClientWorld& w) { view->draw(w, {}, time->get()); }
};

// ---------------------------------------------------------------- the local road

TEST_F(Frame, TheOwnMatchStepsInRealTimeWithAtMostFourTicksAFrame) {
  ASSERT_EQ(text(call("start_local", {settings_text(sim_fixture::seats(2)), 0})), "");
  ASSERT_TRUE(view->game && view->world);
  struct Run {
    const char* name;
    double pending;  // before the first frame
    bool paused;
    std::vector<double> deltas;
    std::vector<double> ticks;
    std::vector<double> pending_after;
  };
  // Plain double arithmetic: 0.25 - 0.1 - 0.1 leaves a little less than 0.05.
  const std::vector<Run> runs{
      {"quarter seconds", 0, false, {0.25, 0.25, 0.25, 0.25}, {2, 2, 3, 2}, {0.05, 0.1, 0.05, 0.1}},
      {"a slow frame, then paused", 0, false, {2.0}, {4}, {0.4}},
      {"half seconds", 0, false, {0.5, 0.5, 0.5, 0.5, 0.5}, {4, 4, 4, 4, 4}, {0.1, 0.2, 0.3, 0.4, 0.4}},
      {"paused with time pending", 0.35, true, {0.5}, {3}, {0.05}},
  };
  for (const Run& r : runs) {
    view->pending_time = r.pending;
    view->paused = r.paused;
    for (std::size_t i = 0; i < r.deltas.size(); ++i) {
      const double before = view->game->game.tick;
      view->_process(r.deltas[i]);
      EXPECT_EQ(view->game->game.tick - before, r.ticks[i]) << r.name << " frame " << i;
      EXPECT_NEAR(view->pending_time, r.pending_after[i], 1e-9) << r.name << " frame " << i;
      EXPECT_EQ(view->world->tick, view->game->game.tick) << r.name;
      // The engine's clock moves only between frames here, so a time taken
      // on it is exactly 0; one taken on any other clock would show.
      EXPECT_EQ(view->sim_ms, 0.0) << r.name;
      EXPECT_EQ(view->draw_ms, 0.0) << r.name;
    }
    if (std::string(r.name) == "a slow frame, then paused") {
      // The clamp holds four ticks' worth; a paused frame still steps them.
      EXPECT_EQ(view->pending_time, 0.4);
      view->paused = true;
      const double before = view->game->game.tick;
      view->_process(1.0);
      EXPECT_EQ(view->game->game.tick - before, 4);
      EXPECT_LT(view->pending_time, 0.1);
    }
  }
  // The mirror's events were taken by the frame.
  EXPECT_TRUE(view->world->events.empty());
}

// ---------------------------------------------------------------- textures

TEST_F(Frame, FogAndTerritoryAreWrittenWhereTheyChangedAndUploadedOncePerChange) {
  cw::ClientWorld w = wf::world(wf::start(FIELD, 2, 0));
  const std::size_t n = 16 * 16;
  const uint8_t states[] = {0, 1, 2, 7};
  for (std::size_t i = 0; i < n; ++i) w.vision.data[i] = states[i % 4];
  w.territory.assign(n, 0);
  w.territory[3] = 2;
  ASSERT_TRUE(view->setup_world(w, 0));
  const size_t fog0 = fog_updates(), terr0 = updates_of(view->terr_tex);

  // The first frame after setup writes everything, although no version moved.
  draw(w);
  std::vector<uint8_t> want(n);
  const uint8_t bytes[] = {0, 118, 255, 255};
  for (std::size_t i = 0; i < n; ++i) want[i] = bytes[i % 4];
  EXPECT_EQ(bytes_of(view->fog_tex), want);
  EXPECT_EQ(bytes_of(view->terr_tex)[3], 2);
  EXPECT_EQ(fog_updates(), fog0 + 1);
  EXPECT_EQ(updates_of(view->terr_tex), terr0 + 1);

  // No change, no upload.
  draw(w);
  EXPECT_EQ(fog_updates(), fog0 + 1);
  EXPECT_EQ(updates_of(view->terr_tex), terr0 + 1);

  // A change rectangle past the right edge: only the map's own columns of
  // its rows are written, nothing wraps into the next row.
  std::fill(w.vision.data.begin(), w.vision.data.end(), 2);
  w.vision.changed_all = false;
  w.vision.all_lit = true;
  w.vision.newly_explored = {14, 1, 16 + 3, 1};
  ++w.vision_version;
  draw(w);
  for (std::size_t i = 0; i < n; ++i) want[i] = (i == 16 + 14 || i == 16 + 15) ? 255 : bytes[i % 4];
  EXPECT_EQ(bytes_of(view->fog_tex), want);
  EXPECT_EQ(fog_updates(), fog0 + 2);

  // "Everything changed" rewrites the whole buffer at the same size.
  w.vision.changed_all = true;
  w.vision.all_lit = false;
  ++w.vision_version;
  draw(w);
  EXPECT_EQ(bytes_of(view->fog_tex), std::vector<uint8_t>(n, 255));
  EXPECT_EQ(fog_updates(), fog0 + 3);

  // Territory bytes shorter than the map: what exists, the rest 0.
  w.territory.assign(10, 4);
  ++w.territory_version;
  draw(w);
  std::vector<uint8_t> terr(n, 0);
  std::fill_n(terr.begin(), 10, 4);
  EXPECT_EQ(bytes_of(view->terr_tex), terr);
  EXPECT_EQ(updates_of(view->terr_tex), terr0 + 2);
}

// ---------------------------------------------------------------- ground

TEST_F(Frame, ChangedTilesAndPadsFollowTheMirror) {
  cw::ClientWorld w = wf::world(wf::start(FIELD, 2, 0));
  // A slope, so that a pad changes heights.
  for (std::size_t i = 0; i < w.map.heights.size(); ++i) w.map.heights[i] = 0.5F + 0.05F * float(i % 17);
  ASSERT_TRUE(view->setup_world(w, 0));
  w.buildings.insert(5, building(5, 0, 4, 4, 2));
  w.buildings.insert(6, building(6, 1, 10, 10, 2, true));  // offshore
  w.buildings_version = 7;
  w.map.tiles[20] = 3;
  w.cleared[20] = 1;
  w.changed_tiles = {20, 100000};  // the second lies off the map
  const std::vector<float> before = w.map.heights;
  draw(w);

  EXPECT_EQ(view->map->tiles[20], 3);
  EXPECT_EQ(view->terrain->cleared()[20], 1);
  EXPECT_TRUE(w.changed_tiles.empty());
  // The pad's heights are copied into the world; nothing under the offshore one.
  EXPECT_EQ(view->terrain->buildings_version(), std::optional<std::uint64_t>(7));
  EXPECT_EQ(w.map.heights, view->map->heights);
  EXPECT_NE(w.map.heights, before);
  const std::size_t under_offshore = 11 * 17 + 11;
  EXPECT_EQ(w.map.heights[under_offshore], before[under_offshore]);
  // Both are pickable.
  ASSERT_EQ(view->pick.buildings.size(), 2u);
  EXPECT_EQ(view->pick.buildings[1].id, 6u);

  // The same version does not touch the world's heights again; a new one does.
  const std::size_t under_pad = 5 * 17 + 5;
  w.map.heights[under_pad] = 9;
  draw(w);
  EXPECT_EQ(w.map.heights[under_pad], 9);
  // The building moves: the old pad's ground and the new pad come back.
  w.buildings.insert(5, building(5, 0, 8, 4, 2));
  w.buildings_version = 8;
  draw(w);
  EXPECT_EQ(w.map.heights, view->map->heights);
}

TEST_F(Frame, ApronsAreRepaintedWhenTheBuildingsOrAnAgeChange) {
  cw::ClientWorld w = wf::world(wf::start(FIELD, 2, 0));
  ASSERT_TRUE(view->setup_world(w, 0));
  const std::string key =
      "bld:" + data::data::buildings::BUILDING_DEFS().find(std::string_view("barracks"))->second->model +
      ":0";
  ASSERT_TRUE(view->library->insert_model(key, yard_model()));
  w.buildings.insert(5, building(5, 0, 3, 3, 2));
  w.buildings.insert(6, building(6, 1, 9, 9, 2));
  w.buildings.insert(7, building(7, 1, 12, 3, 2, true));  // offshore: no apron
  w.buildings_version = 3;
  w.players[0].age = 1;
  w.players[1].age = 2.5;
  const size_t aprons0 = updates_of(view->terrain->apron_tex());
  draw(w);
  EXPECT_EQ(view->apron_key, "3,1,2.5");
  // One model and one footprint size: one colour computed and kept.
  EXPECT_EQ(view->apron_colors.size(), 1u);
  const auto texel_alpha = [&](int x, int z) {
    return view->terrain->apron_pixels()[std::size_t(z * 16 + x) * 4 + 3];
  };
  EXPECT_GT(texel_alpha(3, 3), 0);
  EXPECT_GT(texel_alpha(9, 9), 0);
  EXPECT_EQ(texel_alpha(12, 3), 0);
  EXPECT_GT(updates_of(view->terrain->apron_tex()), aprons0);

  // Whether the aprons were worked out again shows in the colour cache,
  // emptied before each frame.
  const auto rebuilt = [&] {
    view->apron_colors.clear();
    draw(w);
    return !view->apron_colors.empty();
  };
  EXPECT_FALSE(rebuilt());
  // An age from 2 to 3: once; then nothing while nothing changes.
  w.players[1].age = 2;
  EXPECT_TRUE(rebuilt());
  w.players[1].age = 3;
  EXPECT_TRUE(rebuilt());
  EXPECT_EQ(view->apron_key, "3,1,3");
  EXPECT_FALSE(rebuilt());
  // A building of another model size needs a colour of its own.
  w.buildings.insert(8, building(8, 0, 6, 12, 3));
  ++w.buildings_version;
  draw(w);
  EXPECT_EQ(view->apron_colors.size(), 2u);

  // Without a library the key is kept and nothing is worked out.
  view->library.unref();
  w.players[0].age = 4;
  EXPECT_FALSE(rebuilt());
  EXPECT_EQ(view->apron_key, "4,4,3");
}

// ---------------------------------------------------------------- setup

TEST_F(Frame, SetupMarksTheViewersTeamAndTheSnowAndSoftensTheReliefOnce) {
  cw::ClientWorld w = wf::world(wf::start(FIELD, 3, 1));
  w.players[2].info.team = 1;  // the viewer's teammate
  // A hill with a sharp step, which smoothing must change.
  for (std::size_t z = 0; z <= 16; ++z)
    for (std::size_t x = 0; x <= 16; ++x) w.map.heights[z * 17 + x] = (x + z) % 3 == 0 ? 2.0F : 0.5F;
  const auto alphas = [&] {
    const std::vector<uint8_t> pal = bytes_of(view->terr_pal);
    std::vector<uint8_t> out;
    for (std::size_t slot = 0; slot < 3; ++slot) out.push_back(pal[4 * (slot + 1) + 3]);
    return out;
  };
  EXPECT_EQ(call("layer_ms"), Variant(PackedFloat64Array()));
  ASSERT_TRUE(view->setup_world(w, 1));
  EXPECT_EQ(alphas(), (std::vector<uint8_t>{26, 27, 27}));
  EXPECT_EQ(view->me, 1);
  EXPECT_EQ(PackedFloat64Array(call("layer_ms")).size(), 5);
  EXPECT_EQ(view->entities->snow, 0.0F);
  EXPECT_TRUE(w.relief_softened);
  const std::vector<float> once = w.map.heights;
  EXPECT_EQ(view->map->heights, once);

  // Again on the same world, as an onlooker and on snow: the relief stays.
  w.map.biome = data::map::terrain::Biome::tundra;
  ASSERT_TRUE(view->setup_world(w, -1));
  EXPECT_EQ(alphas(), (std::vector<uint8_t>{26, 26, 26}));
  EXPECT_EQ(w.map.heights, once);
  EXPECT_EQ(view->map->heights, once);
  EXPECT_EQ(view->entities->snow, 1.0F);

  // No players: an empty palette.
  w.players.clear();
  ASSERT_TRUE(view->setup_world(w, 0));
  EXPECT_EQ(bytes_of(view->terr_pal), std::vector<uint8_t>(1024, 0));
}

TEST_F(Frame, SetupOutsideA3DWorldChangesNothing) {
  GameView* loose = memnew(GameView);
  cw::ClientWorld w = wf::world(wf::start(FIELD, 2, 0));
  const std::vector<float> heights = w.map.heights;
  const size_t errors = host.count(et::Origin::library);
  EXPECT_FALSE(loose->setup_world(w, 0));
  EXPECT_EQ(host.count(et::Origin::library), errors + 1);
  EXPECT_FALSE(w.relief_softened);
  EXPECT_EQ(w.map.heights, heights);
  EXPECT_FALSE(loose->entities || loose->layers || loose->batches || loose->audio);
  memdelete(loose);
}

// The library held by a call in progress (or missing) gives the new world no
// layers rather than leaving it the old world's.
TEST_F(Frame, ARefusedLibraryHoldGivesNoLayers) {
  cw::ClientWorld w = wf::world(wf::start(FIELD, 2, 0));
  ASSERT_TRUE(view->setup_world(w, 0));
  ASSERT_TRUE(view->layers);
  const RID scenario = view->get_world_3d()->get_scenario();
  {
    gd::lib::bind::Hold held(*view->library.ptr(), gd::lib::bind::Hold::Mode::shared, "test");
    const size_t errors = host.count(et::Origin::library);
    EXPECT_FALSE(gd::game_view::layers_for(w, *view, scenario));
    EXPECT_EQ(host.count(et::Origin::library), errors + 1);
  }
  EXPECT_TRUE(view->library->hold_free());
  EXPECT_TRUE(gd::game_view::layers_for(w, *view, scenario));
  view->library = Ref<gd::meshes::ModelLibrary>();
  EXPECT_FALSE(gd::game_view::layers_for(w, *view, scenario));
}

// ---------------------------------------------------------------- picking cache and diagnostics

TEST_F(Frame, ThePickingCacheFollowsTheMirrorsCounters) {
  cw::ClientWorld w = wf::world(wf::start(FIELD, 2, 0));
  ASSERT_TRUE(view->setup_world(w, 0));
  draw(w);
  EXPECT_TRUE(view->pick.buildings.empty());
  // The same version, but the cache is empty and the world is not.
  w.buildings.insert(5, building(5, 0, 3, 4, 2));
  draw(w);
  ASSERT_EQ(view->pick.buildings.size(), 1u);
  EXPECT_EQ(view->pick.buildings[0].x, 3);
  EXPECT_EQ(view->pick.buildings[0].z, 4);
  // A changed building the counter does not show stays as cached...
  w.buildings.get_mut(5)->tx = 8;
  draw(w);
  EXPECT_EQ(view->pick.buildings[0].x, 3);
  // ...until the counter moves.
  ++w.buildings_version;
  draw(w);
  EXPECT_EQ(view->pick.buildings[0].x, 8);
  // The world emptied under the same counter.
  w.buildings.remove(5);
  draw(w);
  EXPECT_TRUE(view->pick.buildings.empty());

  // A node is explored when the tile under its centre is.
  cw::CNode node;
  node.id = 40;
  node.tx = 6;
  node.tz = 6;
  node.size = 2;
  node.x = 7.0;
  node.z = 7.0;
  w.nodes.emplace(40, node);
  std::fill(w.vision.data.begin(), w.vision.data.end(), 0);
  ++w.nodes_version;
  draw(w);
  ASSERT_EQ(view->pick.nodes.size(), 1u);
  EXPECT_FALSE(view->pick.nodes[0].explored);
  EXPECT_TRUE(view->pick.explored_nodes.empty());
  w.vision.data[7 * 16 + 7] = 1;
  ++w.vision_version;
  draw(w);
  EXPECT_TRUE(view->pick.nodes[0].explored);
  EXPECT_TRUE(view->pick.explored_nodes.contains(40));
  EXPECT_EQ(view->pick.me, 0);
}

TEST_F(Frame, DiagnosticsOfANewNodeAndTheDebugSwitches) {
  EXPECT_EQ(call("draw_stats"), Variant(Vector3i(0, 0, 0)));
  EXPECT_EQ(call("drawn_pos", {int64_t(3)}), Variant());
  cw::ClientWorld w = wf::world(wf::start(FIELD, 2, 0));
  ASSERT_TRUE(view->setup_world(w, 0));
  auto* water = Object::cast_to<Node3D>(view->get_node_or_null(NodePath("Water")));
  ASSERT_NE(water, nullptr);
  call("debug_show", {String("Water"), false});
  EXPECT_TRUE(water->is_visible());
  call("debug_show", {String("water"), false});
  EXPECT_FALSE(water->is_visible());
  call("debug_show", {String("water"), true});
  EXPECT_TRUE(water->is_visible());

  // A drawn position is the unit's smoothed motion record.
  view->entities->motions.emplace(3u, gd::entities::Motion{.x = 4.5, .z = 6.25});
  EXPECT_EQ(call("drawn_pos", {int64_t(3)}), Variant(Vector2(4.5F, 6.25F)));
  EXPECT_EQ(call("drawn_pos", {int64_t(4)}), Variant());
}

// ---------------------------------------------------------------- local mode

TEST_F(Frame, StartLocalReadsTheSettingsAndReplacesTheSourceOnlyOnSuccess) {
  Ref<gd::session::Session> s(host.instantiate("Session").value);
  view->session = s;
  const String bad = call("start_local", {String("{not json"), 0});
  EXPECT_TRUE(text(bad).starts_with("bad settings: ")) << text(bad);
  EXPECT_TRUE(view->session == s);
  EXPECT_FALSE(view->game);

  // Tactics on unless the text turns them off.
  core::sim::game::GameSettings off = sim_fixture::seats(2);
  off.tactics = false;
  for (const auto& [settings, tactics] : std::vector<std::pair<core::sim::game::GameSettings, bool>>{
           {sim_fixture::seats(2), true}, {off, false}}) {
    ASSERT_EQ(text(call("start_local", {settings_text(settings), 0})), "");
    EXPECT_EQ(view->game->game.settings.tactics, std::optional<bool>(tactics));
  }
  EXPECT_EQ(view->speed, 1.0);
  EXPECT_TRUE(view->session.is_null());
  EXPECT_EQ(view->me, 0);

  // More seats than the map takes: the refusal, and the old match goes on.
  const core::match_::match::Match* kept = view->game.get();
  const String refused = call("start_local", {settings_text(sim_fixture::seats(40)), 0});
  EXPECT_TRUE(text(refused).starts_with("too many players for this map: 40")) << text(refused);
  EXPECT_EQ(view->game.get(), kept);
}

TEST_F(Frame, FastForwardStepsThenAppliesOneFullSnapshot) {
  EXPECT_EQ(call("fast_forward", {10}), Variant(0.0));
  ASSERT_EQ(text(call("start_local", {settings_text(sim_fixture::seats(2)), 0})), "");
  const double t0 = view->game->game.tick;
  EXPECT_GE(double(call("fast_forward", {0})), 0.0);
  EXPECT_EQ(view->world->tick, t0);
  call("fast_forward", {10});
  EXPECT_EQ(view->game->game.tick, t0 + 10);
  EXPECT_EQ(view->world->tick, t0 + 10);
  EXPECT_EQ(call("tick"), Variant(t0 + 10));
  call("fast_forward", {-5});
  EXPECT_EQ(view->game->game.tick, t0 + 10);

  // Past the cap: a warning and 100000 ticks (a match that is over only
  // counts them).
  view->game->game.over = true;
  const size_t warnings = host.count(et::Origin::library, et::Kind::warning);
  call("fast_forward", {200000});
  EXPECT_EQ(view->game->game.tick, t0 + 10 + 100000);
  EXPECT_EQ(host.count(et::Origin::library, et::Kind::warning), warnings + 1);
}

TEST_F(Frame, QueriesFindUnitsOfTheOwnMirrorAndMatch) {
  EXPECT_EQ(call("sim_line_first", {0, String("citizen")}), Variant(Vector3(-1, -1, 0)));
  EXPECT_EQ(call("line_first", {0, String("citizen")}), Variant(Vector2(-1, -1)));
  EXPECT_EQ(call("units_centre", {0, 2.0, 3.0, 5.0}), Variant(Vector2(2, 3)));
  EXPECT_EQ(call("tick"), Variant(0.0));

  const auto* citizen = def_where([](const auto& d) { return d.line == "citizen"; });
  const auto* plane = def_where([](const auto& d) { return d.domain == data::data::types::Domain::air; });
  const auto* soldier = def_where([&](const auto& d) {
    return d.domain == data::data::types::Domain::land && d.line != "citizen" && !d.model.empty();
  });
  ASSERT_TRUE(citizen && plane && soldier);
  view->world = std::make_unique<cw::ClientWorld>();
  cw::ClientWorld& w = *view->world;
  w.tick = 42;
  w.units.insert(9, unit(9, 0, citizen, 4, 4));
  w.units.insert(3, unit(3, 0, citizen, 2, 2));
  w.units.insert(5, unit(5, 1, citizen, 4, 4));
  w.units.get_mut(3)->spotted = true;
  EXPECT_EQ(call("tick"), Variant(42.0));
  EXPECT_EQ(call("line_first", {0, String("citizen")}), Variant(Vector2(2, 2)));
  EXPECT_EQ(call("client_spotted", {0, String("citizen")}), Variant(true));
  EXPECT_EQ(call("line_spot", {0, String("citizen")}), Variant(Vector2(3, 3)));
  // The line is compared whole.
  EXPECT_EQ(call("line_first", {0, String("citi")}), Variant(Vector2(-1, -1)));
  EXPECT_EQ(call("line_spot", {0, String("citi")}), Variant(Vector2(-1, -1)));
  EXPECT_EQ(call("client_spotted", {0, String("citi")}), Variant(false));
  // r = 0: only units standing exactly there.
  EXPECT_EQ(call("units_centre", {0, 4.0, 4.0, 0.0}), Variant(Vector2(4, 4)));
  EXPECT_EQ(call("units_centre", {0, 4.5, 4.0, 0.0}), Variant(Vector2(4.5, 4)));
  EXPECT_EQ(call("units_centre", {0, 3.0, 3.0, 2.0}), Variant(Vector2(3, 3)));

  // Fighting: attackers only, no aircraft; the marked model's densest spot,
  // the earlier one on a tie.
  const std::string model = soldier->model;
  ASSERT_FALSE(citizen->model.starts_with(model.substr(0, 2)));
  w.units.clear();
  w.units.insert(1, unit(1, 0, soldier, 10, 10, 2));
  w.units.insert(2, unit(2, 1, citizen, 11, 10, 2));
  w.units.insert(3, unit(3, 0, soldier, 30, 30, 2));
  w.units.insert(4, unit(4, 1, citizen, 31, 30, 2));
  w.units.insert(5, unit(5, 1, plane, 30, 31, 2));    // an aircraft: not counted
  w.units.insert(6, unit(6, 1, citizen, 31, 31, 0));  // not attacking
  EXPECT_EQ(call("fight_spot", {String(model.c_str())}), Variant(Vector2(10, 10)));
  w.units.insert(7, unit(7, 1, citizen, 29, 30, 2));
  EXPECT_EQ(call("fight_spot", {String(model.substr(0, 2).c_str())}), Variant(Vector2(30, 30)));
  EXPECT_EQ(call("fight_spot", {String("no such model")}), Variant(Vector2(-1, -1)));
}

// ---------------------------------------------------------------- an attached session

struct Attached : Frame {
  Ref<gd::session::Session> s;
  Attached() {
    s = Ref<gd::session::Session>(host.instantiate("Session").value);
    s->clock = client::clock::Clock(time);
    s->spawn = std::make_unique<client::sim::sim_worker::SpawnOptions>(
        client::sim::sim_worker::SpawnOptions{.wake = 1ms});
  }
  ~Attached() override { host.call(s.ptr(), "dispose", {}); }
  bool running() {
    if (text(host.call(s.ptr(), "start_local", {settings_text(sim_fixture::seats(2)), 0, Dictionary()})
                 .value) != "")
      return false;
    for (int i = 0; i < 30000; ++i) {
      host.call(s.ptr(), "update", {});
      if (s->world() != nullptr && s->world()->clock.last_tick >= 0) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
};

TEST_F(Attached, AViewDrawsTheSessionsWorldAndTakesItsQueues) {
  // No match yet: refused, and the own match stays.
  ASSERT_EQ(text(call("start_local", {settings_text(sim_fixture::seats(2)), 0})), "");
  EXPECT_EQ(call("attach_session", {Variant(s.ptr())}), Variant(false));
  EXPECT_TRUE(view->game && view->world);
  EXPECT_TRUE(view->session.is_null());

  ASSERT_TRUE(running());
  EXPECT_EQ(call("attach_session", {Variant(s.ptr())}), Variant(true));
  EXPECT_TRUE(view->session == s);
  EXPECT_FALSE(view->game || view->world);
  EXPECT_EQ(call("line_first", {0, String("citizen")}), Variant(Vector2(-1, -1)));
  EXPECT_EQ(call("sim_line_first", {0, String("citizen")}), Variant(Vector3(-1, -1, 0)));
  EXPECT_EQ(call("units_centre", {0, 1.0, 2.0, 50.0}), Variant(Vector2(1, 2)));
  EXPECT_EQ(call("unit_count"), Variant(int64_t(s->world()->units.size())));
  EXPECT_EQ(call("tick"), Variant(s->world()->tick));

  gs::GameSession& g = *s->game_mut();
  ASSERT_FALSE(g.world.units.empty());
  const std::uint32_t first = g.world.units.begin()->id;
  g.selection = {first};
  g.markers = {gs::CommandMarker{.x = 3, .z = 4, .time = 49990, .kind = gs::CommandMarker::ATTACK}};
  g.mode = gs::mode::Normal{};
  g.pings = {gs::AttackPing{.x = 7, .z = 8, .at = 120, .help = true},
             gs::AttackPing{.x = 1, .z = 2, .at = 130, .help = false}};
  g.effects.push_back(core::sim::commands::ev::Age{.player = 0, .age = 2});
  g.missiles.push_back(core::sim::commands::ev::Age{.player = 1, .age = 2});
  g.sounds.push_back(gs::sound::Named{.name = "click"});
  view->sim_ms = 5;
  view->_process(0.016);

  const gd::effects::ViewInputs& in = view->layers->inputs;
  EXPECT_EQ(in.selected, std::vector<std::uint32_t>{first});
  ASSERT_EQ(in.markers.size(), 1u);
  EXPECT_EQ(in.markers[0].time, 49990);
  EXPECT_EQ(in.markers[0].kind, gs::CommandMarker::ATTACK);
  EXPECT_EQ(in.aim, 2);
  EXPECT_FALSE(in.placement.has_value());
  const double offset = g.clock.date_now() - g.clock.perf_now();
  ASSERT_EQ(view->layers->pings.size(), 2u);
  EXPECT_EQ(view->layers->pings[0].time, 120 + offset);
  EXPECT_EQ(view->layers->pings[0].kind, 1);
  EXPECT_EQ(view->layers->pings[1].kind, 0);
  EXPECT_TRUE(g.effects.empty());
  EXPECT_TRUE(g.missiles.empty());
  EXPECT_TRUE(g.sounds.empty());
  EXPECT_EQ(view->sim_ms, 0);
  EXPECT_EQ(view->draw_ms, 0);  // the engine's clock stands still within the frame

  // The launch mode's nuclear flag.
  g.mode = gs::mode::Launch{.nuclear = true};
  view->_process(0.016);
  EXPECT_EQ(view->layers->inputs.aim, 1);
}

}  // namespace
}  // namespace game_view_frame_test
