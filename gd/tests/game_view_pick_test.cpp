// The view's answers about the screen: what the pointer is over, the ground
// under a pixel, the viewer's units in a rectangle and a world point's
// pixel. A view in the stand-in's scene tree with a camera at a known pose
// over a 24 x 24 plain; its entity layer and world layers draw real frames,
// so the pick points are the ones the drawing leaves behind.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_int64_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/rect2.hpp>

#include "gd/src/borders/borders.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/overlays/minimap_layer.hpp"
#include "gd/src/overlays/supply_rings.hpp"
#include "gd/src/roads.hpp"
#include "gd/tests/entity_fixture.hpp"

namespace game_view_pick_test {

using namespace godot;
using gd::entities::Entry;
using gd::game_view::GameView;
using gd::game_view::PickCache;
namespace et = engine::testing;
namespace cw = core::net::client_world;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

std::string text(const Variant& v) { return std::string(String(v).utf8().get_data()); }

// The world layers load these by path; blank shaders are enough to draw.
void add_layer_shaders(et::Host& host) {
  for (const char* path :
       {gd::borders::BORDER_SHADER, gd::overlays::SUPPLY_RING_SHADER, gd::roads::ROAD_SHADER}) {
    Ref<Shader> s;
    s.instantiate();
    host.add_resource(path, s);
  }
}

// A view over the fixture's world with its entity layer and world layers,
// and a camera at (12, 6, 18) looking at (12, 0, 6): the top of the screen
// shows sky, the bottom the plain; the ground beyond z = 21 is behind it.
struct PickView : entity_fixture::Layer {
  GameView* view = nullptr;
  Camera3D* cam = nullptr;
  std::array<double, 4> rect{0, 0, 24, 24};
  std::array<float, 4> snap{12, 6, 18, 500};
  double t = 50000;

  PickView() {
    gd::lib::bind::register_class<GameView>();
    add_layer_shaders(host);
    view = memnew(GameView);
    host.tree()->get_root()->add_child(view);
    view->map = world.map;
    view->entities = std::shared_ptr<gd::entities::EntityLayer>(std::move(layer));
    view->layers =
        std::make_shared<gd::layers::Layers>(world, *lib.ptr(), gd_test::world_scenario(), world.map.heights,
                                             Ref<Texture2D>(), Ref<Texture2D>(), Ref<Texture2D>());
    view->pick.me = world.me;
    cam = memnew(Camera3D);
    host.tree()->get_root()->add_child(cam);
    cam->look_at_from_position(Vector3(12, 6, 18), Vector3(12, 0, 6));
  }
  ~PickView() override {
    view->layers.reset();
    view->entities.reset();
  }

  // One frame of the world layers, which draw the entity layer.
  void draw(double step = 16) {
    t += step;
    batches->begin();
    view->layers->frame(world, *view->entities, *lib.ptr(), *batches, {}, t, rect, snap, cam);
    batches->end();
  }
  Variant call(const char* method, std::vector<Variant> args = {}) {
    return host.call(view, method, args).value;
  }
  Dictionary pick(float x, float y, float min_radius = 10) {
    return Dictionary(call("pick", {x, y, min_radius}));
  }
  std::vector<int64_t> in_rect(float x0, float y0, float x1, float y1) {
    const PackedInt64Array ids = call("units_in_rect", {x0, y0, x1, y1});
    std::vector<int64_t> out;
    for (int64_t i = 0; i < ids.size(); ++i) out.push_back(ids[i]);
    return out;
  }
  std::vector<Entry>& entries() { return view->entities->entries; }
  const Entry* entry_of(std::uint32_t id) {
    for (const Entry& e : entries())
      if (e.id == id) return &e;
    return nullptr;
  }
  Vector2 screen_of(const Entry& e) const {
    return cam->unproject_position(Vector3(float(e.x), float(e.y), float(e.z)));
  }
  // The pixel showing the ground at (x, z).
  Vector2 ground_pixel(double x, double z) {
    return cam->unproject_position(Vector3(float(x), float(ground(x, z)), float(z)));
  }
  void add_node(std::uint32_t id, std::int32_t tx, std::int32_t tz) {
    world.nodes.insert_or_assign(id, cw::CNode{.id = id,
                                               .kind = std::uint8_t(data::map::terrain::NodeKind::ruins),
                                               .tx = tx,
                                               .tz = tz,
                                               .size = 1,
                                               .x = tx + 0.5,
                                               .z = tz + 0.5});
  }
};

std::string kind_of(const Dictionary& d) { return d.is_empty() ? "" : text(d["kind"]); }
int64_t id_of(const Dictionary& d) { return d.is_empty() ? -1 : int64_t(d["id"]); }

// ---------------------------------------------------------------- pick

TEST_F(PickView, AUnitIsHitOutToItsThresholdAndNoFarther) {
  add(1, "hoplite", 12, 12);
  draw();
  const Entry* e = entry_of(1);
  ASSERT_NE(e, nullptr);
  const Vector2 s = screen_of(*e);
  const double radius_px = e->radius / view->units_per_pixel(*cam);
  // The cases need a unit that is wider than 3 pixels but narrower than 30.
  ASSERT_GT(radius_px, 3.0);
  ASSERT_LT(radius_px, 20.0);
  const float inside_radius = float(radius_px * 0.9);

  struct Case {
    const char* what;
    double min_scale;
    float min_radius;
    float dx;
    bool hit;
  };
  const Case cases[] = {
      {"exactly the minimum radius", 1.0, 30, 30, true},
      {"one pixel more", 1.0, 30, 31, false},
      {"the unit's own radius is larger", 1.0, 2, inside_radius, true},
      {"beyond the unit's radius", 1.0, 2, float(radius_px + 1), false},
      {"no minimum radius: the unit's", 1.0, NaN, inside_radius, true},
      {"an aircraft's wider minimum", 2.2, 10, 22, true},
      {"an aircraft, one pixel more", 2.2, 10, 23, false},
  };
  for (const Case& c : cases) {
    entries().front().min_scale = c.min_scale;
    const float px = s.x + c.dx;
    // Whole offsets are exact in single precision: the edge cases are sharp.
    if (std::floor(c.dx) == c.dx) {
      ASSERT_EQ(px - s.x, c.dx) << c.what;
    }
    const Dictionary d = pick(px, s.y, c.min_radius);
    EXPECT_EQ(kind_of(d), c.hit ? "unit" : "") << c.what;
    if (c.hit) {
      EXPECT_EQ(id_of(d), 1) << c.what;
    }
  }
  // The answer's keys, in order.
  const Dictionary d = pick(s.x, s.y);
  const Array keys = d.keys();
  ASSERT_EQ(keys.size(), 2);
  EXPECT_EQ(text(keys[0]), "kind");
  EXPECT_EQ(text(keys[1]), "id");
}

TEST_F(PickView, ScoresRankUnitsBuildingsAndNodesAndTiesGoToTheEarlier) {
  // Two units on one spot, the later with the smaller id.
  add(7, "hoplite", 12, 12);
  add(3, "hoplite", 12, 12);
  add_node(40, 6, 12);
  draw();
  ASSERT_EQ(entries().size(), 3U);
  const Entry unit = *entry_of(7);
  const Entry node = *entry_of(40);
  const Entry other = *entry_of(3);
  ASSERT_EQ(std::tie(unit.x, unit.y, unit.z), std::tie(other.x, other.y, other.z));
  view->pick.explored_nodes.insert(40);
  const Vector2 s = screen_of(unit);
  // The two units are the same distance away: the earlier in the list wins.
  EXPECT_EQ(id_of(pick(s.x + 4, s.y)), 7);

  // A building as the building drawing leaves it, on the units' pixel and
  // ahead of them in the list: the unit still wins.
  Entry building{.x = unit.x, .y = unit.y, .z = unit.z, .radius = 0.62 * 2, .id = 90, .owner = 0, .kind = 1};
  entries().insert(entries().begin(), building);
  EXPECT_EQ(kind_of(pick(s.x, s.y)), "unit");

  // A building and a node on one pixel: the building.
  entries().clear();
  Entry at_node = building;
  at_node.x = node.x;
  at_node.y = node.y;
  at_node.z = node.z;
  entries() = {node, at_node};
  const Vector2 n = screen_of(node);
  EXPECT_EQ(kind_of(pick(n.x, n.y)), "building");

  // A building hit near its rim loses to a node hit at its centre: 0.9 +
  // 0.6 against 0 + 1.2. With the pointer on the building, it wins.
  Entry rim = at_node;
  rim.x = node.x + 1.5;
  rim.radius = 0;  // its threshold is the caller's minimum radius
  entries() = {rim, node};
  const Vector2 r = screen_of(rim);
  const float gap = float(std::hypot(double(r.x) - n.x, double(r.y) - n.y));
  ASSERT_GT(gap, 10.0F);
  EXPECT_EQ(kind_of(pick(n.x, n.y, gap / 0.9F)), "node");
  EXPECT_EQ(kind_of(pick(r.x, r.y, gap / 0.9F)), "building");
}

TEST_F(PickView, AnUnexploredNodeIsNeverPicked) {
  add_node(40, 12, 12);
  draw();
  const Entry* e = entry_of(40);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->kind, 2);
  const Vector2 s = screen_of(*e);
  const Vector2 g = ground_pixel(12.5, 12.6);
  view->pick.nodes = {PickCache::Node{.id = 40, .x = 12, .z = 12, .size = 1, .explored = false}};

  // Neither as a pick point nor through the ground fallback.
  EXPECT_TRUE(pick(s.x, s.y).is_empty());
  EXPECT_TRUE(pick(g.x, g.y).is_empty());
  entries().clear();
  EXPECT_TRUE(pick(g.x, g.y).is_empty());

  // Once explored, both ways find it.
  view->pick.nodes[0].explored = true;
  view->pick.explored_nodes.insert(40);
  EXPECT_EQ(id_of(pick(g.x, g.y)), 40);
  EXPECT_EQ(kind_of(pick(g.x, g.y)), "node");
  draw();
  EXPECT_EQ(kind_of(pick(s.x, s.y)), "node");
}

TEST_F(PickView, TheGroundFallbackFindsFootprintsGrownByAFifthOfATile) {
  draw();
  ASSERT_TRUE(entries().empty());
  // Footprint x and z in [10, 12]; picked from 9.8 to 12.2.
  view->pick.buildings = {PickCache::Building{.id = 70, .x = 10, .z = 10, .size = 2},
                          PickCache::Building{.id = 71, .x = 11, .z = 11, .size = 2}};
  struct Case {
    double x, z;
    std::int64_t id;
  };
  const Case cases[] = {
      {12.15, 10.5, 70}, {12.3, 10.5, -1}, {9.85, 11, 70},   {9.7, 11, -1},
      {10.5, 9.85, 70},  {10.5, 9.7, -1},  {11.5, 11.5, 70},  // overlapping: the first of the cache
      {13.15, 12.5, 71}, {13.3, 12.5, -1},
  };
  for (const Case& c : cases) {
    const Vector2 p = ground_pixel(c.x, c.z);
    const Dictionary d = pick(p.x, p.y);
    EXPECT_EQ(id_of(d), c.id) << c.x << ", " << c.z;
    if (c.id >= 0) {
      EXPECT_EQ(kind_of(d), "building");
    }
  }
  // Over the sky nothing is hit, however wide the footprint.
  view->pick.buildings = {PickCache::Building{.id = 72, .x = -1000, .z = -1000, .size = 3000}};
  EXPECT_TRUE(pick(576, 0).is_empty());
  const Vector2 p = ground_pixel(5, 5);
  EXPECT_EQ(id_of(pick(p.x, p.y)), 72);
}

TEST_F(PickView, WithoutAnEntityLayerOrACameraNothingIsPicked) {
  add(1, "hoplite", 12, 12);
  draw();
  const Vector2 s = screen_of(*entry_of(1));
  view->pick.buildings = {PickCache::Building{.id = 70, .x = 0, .z = 0, .size = 24}};
  ASSERT_EQ(id_of(pick(s.x, s.y)), 1);

  auto layer_kept = view->entities;
  view->entities.reset();
  EXPECT_TRUE(pick(s.x, s.y).is_empty());
  EXPECT_TRUE(in_rect(0, 0, 2000, 2000).empty());
  view->entities = layer_kept;

  memdelete(cam);
  cam = nullptr;
  EXPECT_TRUE(pick(s.x, s.y).is_empty());
  EXPECT_TRUE(in_rect(0, 0, 2000, 2000).empty());
  EXPECT_EQ(call("screen_to_world", {s.x, s.y}).get_type(), Variant::NIL);
}

// ---------------------------------------------------------------- projection

TEST_F(PickView, ScreenToWorldGivesTheGroundUnderAPixelOrNil) {
  struct Case {
    double x, z;
    bool deep_water;
  };
  const Case cases[] = {{12, 12, false}, {5, 3, false}, {19.5, 16, false}, {12, 12, true}, {7, 4, true}};
  for (const Case& c : cases) {
    view->map = world.map;
    double y = ground(c.x, c.z);
    if (c.deep_water) {
      // Deep water is picked on its surface.
      view->map->heights.assign(view->map->heights.size(), -2.0F);
      y = -0.1;
    }
    const Vector2 p = cam->unproject_position(Vector3(float(c.x), float(y), float(c.z)));
    const Variant v = call("screen_to_world", {p.x, p.y});
    ASSERT_EQ(v.get_type(), Variant::VECTOR2) << c.x << ", " << c.z;
    const Vector2 g = v;
    EXPECT_NEAR(g.x, c.x, 2e-3) << c.x << ", " << c.z;
    EXPECT_NEAR(g.y, c.z, 2e-3) << c.x << ", " << c.z;
  }
  // The top row looks above the horizon.
  EXPECT_EQ(call("screen_to_world", {576.0, 0.0}).get_type(), Variant::NIL);
  // Without a map there is no ground.
  view->map.reset();
  EXPECT_EQ(call("screen_to_world", {576.0, 500.0}).get_type(), Variant::NIL);
}

TEST_F(PickView, UnitsInARectangleAreTheViewersOwnInFrontOfTheCamera) {
  add(1, "hoplite", 10, 12);
  add(2, "hoplite", 14, 12);
  add(3, "hoplite", 12, 12, 1);  // another player's
  add(4, "hoplite", 12, 23);     // behind the camera
  draw();
  for (std::uint32_t id : {1U, 2U, 3U, 4U}) ASSERT_NE(entry_of(id), nullptr) << id;
  const Vector2 a = screen_of(*entry_of(1));
  const Vector2 b = screen_of(*entry_of(2));
  const float x0 = std::min(a.x, b.x) - 1, x1 = std::max(a.x, b.x) + 1;
  const float y0 = std::min(a.y, b.y) - 1, y1 = std::max(a.y, b.y) + 1;
  const std::vector<int64_t> both{1, 2};
  EXPECT_EQ(in_rect(x0, y0, x1, y1), both);
  EXPECT_EQ(in_rect(x1, y1, x0, y0), both);
  EXPECT_EQ(in_rect(x1, y0, x0, y1), both);
  EXPECT_EQ(in_rect(x0, y1, x1, y0), both);
  EXPECT_EQ(in_rect(-1e9F, -1e9F, 1e9F, 1e9F), both);
  EXPECT_EQ(PackedInt64Array(call("units_on_screen")).size(), 2);

  // Only the projected point counts, not the hit radius around it.
  EXPECT_TRUE(in_rect(a.x + 1, y0, a.x + 3, y1).empty());
  // A corner that is not a number gives way to the other: the rectangle
  // shrinks to the column of unit 1's point.
  EXPECT_EQ(in_rect(NaN, y0, a.x, y1), std::vector<int64_t>{1});
  EXPECT_EQ(in_rect(a.x, y0, NaN, y1), std::vector<int64_t>{1});
}

TEST_F(PickView, AViewOutsideATreeAnswersEmpty) {
  add(1, "hoplite", 12, 12);
  draw();
  GameView* loose = memnew(GameView);
  loose->map = world.map;
  loose->entities = view->entities;
  loose->pick.me = world.me;
  EXPECT_TRUE(PackedInt64Array(host.call(loose, "units_on_screen", {}).value).is_empty());
  EXPECT_TRUE(Dictionary(host.call(loose, "pick", {576.0, 400.0, 10.0}).value).is_empty());
  EXPECT_EQ(host.call(loose, "screen_to_world", {576.0, 400.0}).value.get_type(), Variant::NIL);
  loose->entities.reset();
  memdelete(loose);
}

TEST_F(PickView, WorldToScreenFollowsTheLastFramesCamera) {
  const auto at = [&](const Vector3& p) { return Vector3(call("world_to_screen", {p})); };
  // Before the layers' first frame, and without layers.
  EXPECT_EQ(at(Vector3(12, 0, 12)), Vector3(0, 0, 0));
  auto kept = view->layers;
  view->layers.reset();
  EXPECT_EQ(at(Vector3(12, 0, 12)), Vector3(0, 0, 0));
  view->layers = kept;

  draw();
  for (const Vector3& p : {Vector3(12, 0, 12), Vector3(4, 1, 6), Vector3(20, 0.5, 18), Vector3(9, 3, 2)}) {
    const Vector3 s = at(p);
    const auto want = GameView::to_screen(*cam, p.x, p.y, p.z);
    ASSERT_TRUE(want.has_value());
    EXPECT_NEAR(s.x, (*want)[0], 1e-3);
    EXPECT_NEAR(s.y, (*want)[1], 1e-3);
    EXPECT_EQ(s.z, 1.0F);
  }
  // Behind the camera: the pixel the projection gives, marked 0.
  const Vector3 behind(12, 1, 30);
  EXPECT_FALSE(GameView::to_screen(*cam, behind.x, behind.y, behind.z).has_value());
  const Vector3 s = at(behind);
  const Vector2 engine = cam->unproject_position(behind);
  EXPECT_NEAR(s.x, engine.x, 1e-2);
  EXPECT_NEAR(s.y, engine.y, 1e-2);
  EXPECT_EQ(s.z, 0.0F);
}

// ---------------------------------------------------------------- minimap

TEST_F(PickView, MinimapTextureStoresTheClampedSide) {
  // The layers make the texture in their first frame.
  EXPECT_EQ(Object::cast_to<ImageTexture>(call("minimap_texture", {256})), nullptr);
  draw();
  const std::pair<int64_t, std::uint32_t> sides[] = {{16, 32}, {5000, 2048}, {256, 256}, {-7, 32}, {32, 32}};
  for (const auto& [asked, stored] : sides) {
    Object* tex = call("minimap_texture", {asked});
    EXPECT_EQ(view->layers->minimap->image_px, stored) << asked;
    EXPECT_EQ(Object::cast_to<ImageTexture>(tex), view->layers->minimap->texture().ptr()) << asked;
  }
  // The next frame recomposes the image at the stored side.
  draw();
  EXPECT_EQ(view->layers->minimap->composed_px(), 32U);
  EXPECT_EQ(view->layers->minimap->texture()->get_size(), Vector2(32, 32));
}

TEST(MinimapOverlay, FitsTheMapAndPlacesCornersAndPingsInTexturePixels) {
  struct Case {
    double w, h;
    Rect2 fit;
  };
  const Case fits[] = {
      {200, 100, Rect2(0, 64, 256, 128)},
      {100, 200, Rect2(64, 0, 128, 256)},
      {24, 24, Rect2(0, 0, 256, 256)},
  };
  // Corners (u, v): v grows upwards, so v = 1 is the fitted rectangle's top.
  const std::array<std::array<float, 2>, 4> corners{{{0, 1}, {1, 1}, {1, 0}, {0.5F, 0.5F}}};
  for (const Case& c : fits) {
    const Dictionary d = gd::overlays::overlay_of(c.w, c.h, 256, corners, {});
    EXPECT_EQ(Rect2(d["fit"]), c.fit) << c.w << " x " << c.h;
    const PackedVector2Array view = d["view"];
    ASSERT_EQ(view.size(), 4);
    const Vector2 o = c.fit.position, s = c.fit.size;
    EXPECT_EQ(view[0], o);
    EXPECT_EQ(view[1], Vector2(o.x + s.x, o.y));
    EXPECT_EQ(view[2], o + s);
    EXPECT_EQ(view[3], o + s * 0.5F);
    EXPECT_TRUE(Array(d["pings"]).is_empty());
  }

  render::minimap::PingDraw centre;
  centre.u = 0.5;
  centre.v = 0.5;
  centre.ring = {0.1, 0.2};
  centre.dot = {0.02, 0.04};
  centre.ring_alpha = 0.75;
  centre.dot_alpha = 0.25;
  centre.color = 0xFF8000;
  render::minimap::PingDraw bottom = centre;
  bottom.u = 1;
  bottom.v = 0;
  const std::vector<render::minimap::PingDraw> pings{centre, bottom};

  const Dictionary square = gd::overlays::overlay_of(24, 24, 256, corners, pings);
  const Array placed = square["pings"];
  ASSERT_EQ(placed.size(), 2);
  const Dictionary p = placed[0];
  const std::vector<std::string> keys{"x", "y", "color", "ring", "ringAlpha", "dot", "dotAlpha"};
  std::vector<std::string> got;
  for (int64_t i = 0; i < p.keys().size(); ++i) got.push_back(text(p.keys()[i]));
  EXPECT_EQ(got, keys);
  EXPECT_EQ(double(p["x"]), 128.0);
  EXPECT_EQ(double(p["y"]), 128.0);
  const Color color = p["color"];
  EXPECT_EQ(color.r, 1.0F);
  EXPECT_NEAR(color.g, 0.50196, 1e-5);
  EXPECT_EQ(color.b, 0.0F);
  EXPECT_EQ(color.a, 1.0F);
  // Radii are fractions of the fitted width, whatever the height's share.
  EXPECT_FLOAT_EQ(float(double(p["ring"])), 25.6F);
  EXPECT_FLOAT_EQ(float(double(p["dot"])), 5.12F);
  EXPECT_EQ(double(p["ringAlpha"]), 0.75);
  EXPECT_EQ(double(p["dotAlpha"]), 0.25);

  // v = 0 is the bottom edge of the fitted rectangle, also when letterboxed.
  const Dictionary q = Array(square["pings"])[1];
  EXPECT_EQ(double(q["x"]), 256.0);
  EXPECT_EQ(double(q["y"]), 256.0);
  const Array wide = gd::overlays::overlay_of(200, 100, 256, corners, pings)["pings"];
  EXPECT_EQ(double(Dictionary(wide[1])["y"]), 192.0);
  // The letterboxed rectangle is centred, and the ring keeps its share of the width.
  EXPECT_EQ(double(Dictionary(wide[0])["y"]), 128.0);
  EXPECT_FLOAT_EQ(float(double(Dictionary(wide[0])["ring"])), 25.6F);
}

TEST_F(PickView, MinimapOverlayOfTheFrame) {
  call("minimap_texture", {256});
  // An attack ping at the map's centre, on the frame clock.
  view->layers->pings.push_back(render::minimap::Ping{.x = 12, .z = 12, .time = t + 8, .kind = 0});
  draw();
  const Dictionary d = call("minimap_overlay");
  const Array keys = d.keys();
  ASSERT_EQ(keys.size(), 3);
  EXPECT_EQ(text(keys[0]), "view");
  EXPECT_EQ(text(keys[1]), "fit");
  EXPECT_EQ(text(keys[2]), "pings");
  EXPECT_EQ(Rect2(d["fit"]), Rect2(0, 0, 256, 256));
  // The corners are the model's footprint corners in texture pixels.
  const PackedVector2Array corners = d["view"];
  ASSERT_EQ(corners.size(), 4);
  const auto& model = view->layers->minimap->minimap().view;
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(corners[i].x, model[std::size_t(i)][0] * 256.0F) << i;
    EXPECT_FLOAT_EQ(corners[i].y, (1.0F - model[std::size_t(i)][1]) * 256.0F) << i;
  }
  const Array pings = d["pings"];
  ASSERT_EQ(pings.size(), 1);
  const Dictionary p = pings[0];
  EXPECT_EQ(double(p["x"]), 128.0);
  EXPECT_EQ(double(p["y"]), 128.0);
  const Color c = p["color"];
  EXPECT_EQ(c.r, 1.0F);
  EXPECT_FLOAT_EQ(c.g, float(0x2a / 255.0));
  EXPECT_FLOAT_EQ(c.b, float(0x1c / 255.0));
}

// ---------------------------------------------------------------- labels

TEST_F(PickView, LabelsComeOutAsTheLayersLeftThem) {
  const auto city = [&](std::uint32_t id, std::string name, std::int32_t tx, std::int32_t tz) {
    cw::CBuilding b = client_world_fixture::building(id, 1, "city", tx, tz);
    b.name = std::move(name);
    world.buildings.insert(id, b);
  };
  city(100, "Ostra", 10, 10);
  city(101, "", 14, 10);  // no name, no label
  city(102, "Varn", 12, 6);
  cw::CBuilding* varn = world.buildings.get_mut(102);
  varn->timed = true;
  varn->timer = 37;
  varn->remembered = true;
  varn->capital = true;
  world.groups.insert_or_assign(3, cw::CGroup{3, 1, 1});
  add(1, "hoplite", 11, 12).group = 3;
  add(2, "hoplite", 13, 13).group = 3;
  draw();

  const Array cities = call("city_labels");
  const auto& made = view->layers->labels.cities;
  ASSERT_EQ(made.size(), 2U);
  ASSERT_EQ(cities.size(), 2);
  const std::vector<std::string> city_keys{"id", "x", "y", "name", "owner", "capital", "ghost", "occupied"};
  struct Want {
    int64_t id;
    const char* name;
    bool capital, ghost;
    double occupied;
  };
  const Want want[] = {{100, "Ostra", false, false, -1.0}, {102, "Varn", true, true, 37.0}};
  for (int i = 0; i < 2; ++i) {
    const Dictionary c = cities[i];
    std::vector<std::string> keys;
    for (int64_t k = 0; k < c.keys().size(); ++k) keys.push_back(text(c.keys()[k]));
    EXPECT_EQ(keys, city_keys);
    EXPECT_EQ(int64_t(c["id"]), want[i].id);
    EXPECT_EQ(text(c["name"]), want[i].name);
    EXPECT_EQ(int64_t(c["owner"]), 1);
    EXPECT_EQ(bool(c["capital"]), want[i].capital);
    EXPECT_EQ(bool(c["ghost"]), want[i].ghost);
    EXPECT_EQ(double(c["occupied"]), want[i].occupied);
    EXPECT_EQ(double(c["x"]), double(made[std::size_t(i)].x));
    EXPECT_EQ(double(c["y"]), double(made[std::size_t(i)].y));
  }

  const Array groups = call("group_labels");
  ASSERT_EQ(groups.size(), 1);
  const Dictionary g = groups[0];
  std::vector<std::string> keys;
  for (int64_t k = 0; k < g.keys().size(); ++k) keys.push_back(text(g.keys()[k]));
  EXPECT_EQ(keys, (std::vector<std::string>{"group", "x", "y", "guard"}));
  EXPECT_EQ(int64_t(g["group"]), 3);
  EXPECT_TRUE(bool(g["guard"]));
  const auto& label = view->layers->labels.groups.at(0);
  EXPECT_EQ(double(g["x"]), double(label.x));
  EXPECT_EQ(double(g["y"]), double(label.y));
}

// ---------------------------------------------------------------- display state

TEST_F(PickView, SelectionAndSelectedBuilding) {
  const auto& in = view->layers->inputs;
  call("set_selection", {PackedInt64Array({5, 7})});
  call("set_selected_building", {9});
  EXPECT_EQ(in.selected, (std::vector<std::uint32_t>{5, 7}));
  EXPECT_EQ(in.selected_building, std::optional<std::uint32_t>(9));
  // A new selection clears the building; ids keep their low 32 bits.
  call("set_selection", {PackedInt64Array({(int64_t(1) << 32) + 4, -1})});
  EXPECT_EQ(in.selected, (std::vector<std::uint32_t>{4, 0xFFFFFFFFU}));
  EXPECT_FALSE(in.selected_building.has_value());
  call("set_selected_building", {(int64_t(1) << 32) + 12});
  EXPECT_EQ(in.selected_building, std::optional<std::uint32_t>(12));
  call("set_selected_building", {-1});
  EXPECT_FALSE(in.selected_building.has_value());
}

TEST_F(PickView, ViewSettingsTextsGiveBarModes) {
  const std::pair<const char*, int> modes[] = {{"selected", 2}, {"always", 1}, {"Selected", 0},
                                               {"damaged", 0},  {"", 0},       {"always ", 0}};
  bool rings = true;
  for (const auto& [name, mode] : modes) {
    call("set_view_settings", {String(name), rings});
    EXPECT_EQ(view->layers->inputs.bars, mode) << name;
    EXPECT_EQ(view->layers->inputs.supply_rings, rings) << name;
    rings = !rings;
  }
}

TEST_F(PickView, PlacementPreviewIsSetReplacedAndRemoved) {
  const auto& placement = view->layers->inputs.placement;
  call("set_placement", {String("farm"), 3.0, 4.0, false});
  ASSERT_TRUE(placement.has_value());
  EXPECT_EQ(placement->type, "farm");
  EXPECT_EQ(placement->x, 3.0);
  EXPECT_EQ(placement->z, 4.0);
  EXPECT_FALSE(placement->valid);
  EXPECT_FALSE(placement->forest.has_value());
  call("set_placement", {String("house"), 1.5, 2.25, true});
  ASSERT_TRUE(placement.has_value());
  EXPECT_EQ(placement->type, "house");
  EXPECT_EQ(placement->x, 1.5);
  EXPECT_TRUE(placement->valid);
  call("set_placement", {String(""), 1.0, 1.0, true});
  EXPECT_FALSE(placement.has_value());
}

TEST_F(PickView, MarkersTakeTheirKindAndOldOnesGo) {
  auto& markers = view->layers->inputs.markers;
  const std::pair<const char*, int> kinds[] = {
      {"attack", 1}, {"gather", 2}, {"rally", 3}, {"move", 0}, {"Attack", 0}};
  for (const auto& [name, code] : kinds) {
    markers.clear();
    call("add_marker", {2.5, 7.0, String(name)});
    ASSERT_EQ(markers.size(), 1U) << name;
    EXPECT_EQ(markers[0].kind, code) << name;
    EXPECT_EQ(markers[0].x, 2.5);
    EXPECT_EQ(markers[0].z, 7.0);
  }
  // The first marker made 800 ms before the second is gone by then; one
  // made 500 ms before stays, in its place.
  markers.clear();
  call("add_marker", {1.0, 1.0, String("move")});
  markers[0].time -= 800;
  call("add_marker", {2.0, 2.0, String("attack")});
  ASSERT_EQ(markers.size(), 1U);
  EXPECT_EQ(markers[0].x, 2.0);
  markers[0].time -= 500;
  call("add_marker", {3.0, 3.0, String("rally")});
  ASSERT_EQ(markers.size(), 2U);
  EXPECT_EQ(markers[0].x, 2.0);
  EXPECT_EQ(markers[1].x, 3.0);
}

TEST_F(PickView, WithoutLayersSettersDoNothingAndReadersAreEmpty) {
  draw();
  view->layers.reset();
  host.clear_messages();  // the stand-in has no effect shaders to load
  call("set_selection", {PackedInt64Array({5})});
  call("set_selected_building", {9});
  call("set_view_settings", {String("always"), true});
  call("set_placement", {String("farm"), 3.0, 4.0, true});
  call("add_marker", {1.0, 1.0, String("attack")});
  EXPECT_EQ(Object::cast_to<ImageTexture>(call("minimap_texture", {256})), nullptr);
  EXPECT_TRUE(Dictionary(call("minimap_overlay")).is_empty());
  EXPECT_TRUE(Array(call("city_labels")).is_empty());
  EXPECT_TRUE(Array(call("group_labels")).is_empty());
  EXPECT_EQ(Vector3(call("world_to_screen", {Vector3(12, 0, 12)})), Vector3(0, 0, 0));
  EXPECT_EQ(host.count(et::Origin::library), 0U);
  EXPECT_EQ(host.count(et::Origin::engine), 0U);
}

}  // namespace game_view_pick_test
