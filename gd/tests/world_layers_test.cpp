// The world layers over a small client world on the recording stand-in:
// what construction gives every layer, the release order, and one frame's
// steps, clock, footprint, supply rings and labels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/shader.hpp>

#include "gd/src/borders/borders.hpp"
#include "gd/src/fx/fx.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/overlays/minimap_layer.hpp"
#include "gd/src/overlays/supply_rings.hpp"
#include "gd/src/roads.hpp"
#include "gd/tests/entity_fixture.hpp"

namespace world_layers_test {

using namespace godot;
using entity_fixture::quad;
using gd::layers::Layers;
namespace et = engine::testing;
namespace cw = core::net::client_world;
namespace wf = client_world_fixture;

// Reaches the scene tree through the engine's main loop, so it needs a live host; the layers are
// made in the 3D world of that tree's root, where the recorder sees their instances.
RID world_scenario() {
  return engine::testing::world(
             *Object::cast_to<SceneTree>(Engine::get_singleton()->get_main_loop())->get_root())
      ->get_scenario();
}

// Every layer set is made after an empty Shader is registered under each of the border, supply
// ring and road shader paths; empty ones suffice because the recorded calls, not shader code, are
// what these tests check.
void add_shaders(et::Host& host) {
  for (const char* path :
       {gd::borders::BORDER_SHADER, gd::overlays::SUPPLY_RING_SHADER, gd::roads::ROAD_SHADER}) {
    Ref<Shader> s;
    s.instantiate();
    host.add_resource(path, s);
  }
}

// The first unit type whose aura is supply.
std::string supply_type() {
  // Walks UNIT_DEFS in its own order and returns an empty string when no type has the supply aura;
  // the supply ring test asserts against that empty result.
  for (const auto& [id, def] : data::data::units::UNIT_DEFS())
    if (def.aura == data::data::types::Aura::supply) return id;
  return {};
}

// Builds on the entity fixture (host, world, lib, layer, batches and the add and pushed helpers)
// and adds one set of world layers plus the per-frame inputs that Layers::frame takes.
struct World : entity_fixture::Layer {
  std::unique_ptr<Layers> layers;
  // The ground rectangle handed to each frame as the view; the label test widens it to {0, 0, 24,
  // 24} so that every city and unit it places is in it.
  std::array<double, 4> view{4, 4, 20, 20};
  std::array<float, 4> snap{12, 20, 12, 500};
  Camera3D* cam = nullptr;
  // The frame clock in milliseconds. It starts far from zero so that the shader clock test can
  // show cv_time counts from the first frame: draw(0) gives 0 and a following draw(500) gives 0.5.
  double t = 50000;

  // The layers are built after the shaders are registered, over the fixture's world, its height
  // map and the model library, with no textures.
  World() {
    add_shaders(host);
    layers = std::make_unique<Layers>(world, *lib.ptr(), world_scenario(), world.map.heights,
                                      Ref<Texture2D>(), Ref<Texture2D>(), Ref<Texture2D>());
  }
  // The layers are dropped first, while the host and library they were made with still exist.
  ~World() override { layers.reset(); }

  // One drawn frame `step` ms after the last, with the camera if placed.
  void draw(double step = 16, std::span<const core::net::protocol::ClientEvent> events = {}) {
    // The clock moves before the frame, so a step of 0 draws at the same time as the last frame.
    t += step;
    // begin and end bracket each frame, so everything the layers push during Layers::frame goes
    // into one batch frame.
    batches->begin();
    layers->frame(world, *layer, *lib.ptr(), *batches, events, t, view, snap, cam);
    batches->end();
  }
  // A camera above (12, 12) looking down at the map's middle.
  void place_camera(const Vector3& from = Vector3(12, 25, 26), const Vector3& at = Vector3(12, 0, 12)) {
    // The camera goes under the tree's root so that it has a viewport; frames drawn while cam is
    // set get a footprint, a projector and labels, and frames without one get none.
    cam = memnew(Camera3D);
    host.tree()->get_root()->add_child(cam);
    cam->look_at_from_position(from, at);
  }
  et::Recorder& rec() { return host.recorder(); }
  // If several batch parameters are named cv_time, the last one wins; the result is empty when no
  // frame has set it.
  std::optional<double> cv_time() const {
    std::optional<double> out;
    for (const auto& [name, value] : batches->params())
      if (name == StringName("cv_time")) out = double(value);
    return out;
  }
};

// ---------------------------------------------------------------- construction and release

TEST(WorldLayersNew, MapSizeGivesBlockGridsAndWatches) {
  et::Host host;
  add_shaders(host);
  gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
  Ref<gd::meshes::ModelLibrary> lib(host.instantiate("ModelLibrary").value);
  // The map is 100 tiles wide and 60 deep, so every watch below covers 100 × 60 = 6000 cells.
  const std::string row(100, '.');
  const std::vector<std::string_view> rows(60, row);
  cw::ClientWorld world = wf::world(wf::start(rows, 2, 0));
  {
    Layers layers(world, *lib.ptr(), world_scenario(), world.map.heights, Ref<Texture2D>(), Ref<Texture2D>(),
                  Ref<Texture2D>());
    for (const auto* blocks : {&layers.minimap->fog_blocks(), &layers.minimap->territory_blocks()}) {
      EXPECT_EQ(blocks->blocks_per_row, 2U);
      EXPECT_EQ(blocks->block_rows, 1U);
      EXPECT_FALSE(blocks->any);
    }
    EXPECT_EQ(layers.borders->block_count(), 2U);
    EXPECT_EQ(layers.minimap->fog_watch().cells, 6000U);
    EXPECT_EQ(layers.minimap->territory_watch().cells, 6000U);
    EXPECT_EQ(layers.borders->watched_cells(), 6000U);

    // The rings wait hidden, without shadows, over their material.
    const auto* inst = host.recorder().instance(layers.supply->instance);
    ASSERT_NE(inst, nullptr);
    EXPECT_FALSE(inst->visible);
    EXPECT_EQ(inst->cast_shadows, 0);
    EXPECT_EQ(inst->material_override, layers.supply->material->get_rid());
    EXPECT_EQ(layers.supply->material->get_render_priority(), 2);
    EXPECT_FALSE(layers.supply->shown);

    EXPECT_TRUE(layers.inputs.selected.empty());
    EXPECT_EQ(layers.inputs.aim, 2);
    EXPECT_FALSE(layers.projector.has_value());
    // Building the layers adds the bomb model to a library that lacks one.
    EXPECT_NE(lib->model(gd::effects::BOMB_KEY), nullptr);
  }
  // Releases the library while the host that instantiated it is still alive.
  lib.unref();
}

TEST_F(World, ALibraryBombModelIsKept) {
  // A second library, so that a bomb model is already present when these layers are built.
  Ref<gd::meshes::ModelLibrary> own_lib(host.instantiate("ModelLibrary").value);
  auto own = quad();
  own.positions.push_back({5, 5, 5});
  own.normals.push_back({0, 0, 1});
  own.colors.push_back({1, 2, 3, 255});
  own.material.push_back(0);
  // quad() gives four vertices; the extra fifth one, at (5, 5, 5), tells this model apart from the
  // one the layers would add.
  ASSERT_TRUE(own_lib->insert_model(std::string(gd::effects::BOMB_KEY), own));
  {
    Layers again(world, *own_lib.ptr(), world_scenario(), world.map.heights, Ref<Texture2D>(),
                 Ref<Texture2D>(), Ref<Texture2D>());
    const auto* kept = own_lib->model(gd::effects::BOMB_KEY);
    ASSERT_NE(kept, nullptr);
    // Five vertices with a last x of 5 show that construction left the existing key alone rather
    // than overwriting it.
    EXPECT_EQ(kept->positions.size(), 5U);
    EXPECT_EQ(kept->positions.back()[0], 5);
  }
  own_lib.unref();
}

TEST_F(World, DroppingFreesTheEffectSinkFirstAndTheBordersBeforeTheRings) {
  // An 8 × 8 block of territory owned by player 1 gives the borders at least one mesh instance to
  // free.
  world.territory.assign(world.map.w * world.map.h, 0);
  for (std::size_t z = 4; z < 12; ++z)
    for (std::size_t x = 4; x < 12; ++x) world.territory[z * world.map.w + x] = 1;
  ++world.territory_version;
  draw();
  std::vector<RID> border_instances;
  for (const auto& m : layers->borders->meshes())
    if (m) border_instances.push_back(m->instance);
  ASSERT_FALSE(border_instances.empty());
  const RID fx_instance = layers->fx->ring_foam.set.instance;
  const RID ring_instance = layers->supply->instance;

  // Only free_rid calls made after this mark are read, in the order the recorder saw them.
  const auto mark = rec().mark();
  layers.reset();
  std::vector<std::uint64_t> freed;
  for (const auto& c : rec().since(mark, "RenderingServer", "free_rid"))
    freed.push_back(std::uint64_t(c.target));
  // Returns freed.size() for a handle that was never freed, which is why each handle is asserted
  // present before positions are compared.
  const auto at = [&](const RID& r) {
    return std::find(freed.begin(), freed.end(), std::uint64_t(r.get_id())) - freed.begin();
  };
  ASSERT_LT(at(fx_instance), std::ptrdiff_t(freed.size()));
  ASSERT_LT(at(ring_instance), std::ptrdiff_t(freed.size()));
  for (const RID& b : border_instances) {
    ASSERT_LT(at(b), std::ptrdiff_t(freed.size()));
    // The order required: the effect sink's instance first, then every border instance, then the
    // supply ring instance.
    EXPECT_LT(at(fx_instance), at(b));
    EXPECT_LT(at(b), at(ring_instance));
  }
  EXPECT_TRUE(rec().dangling().empty());
}

// ---------------------------------------------------------------- frame

TEST_F(World, TheFirstFrameBuildsEverythingAndStartsTheShaderClock) {
  world.territory.assign(world.map.w * world.map.h, 0);
  for (std::size_t z = 2; z < 9; ++z)
    for (std::size_t x = 2; x < 9; ++x) world.territory[z * world.map.w + x] = 2;
  ++world.territory_version;
  // A first frame with zero step: the minimap composes once, at least one border mesh exists, and
  // the shader clock reads 0.
  draw(0);
  EXPECT_EQ(layers->minimap->compositions(), 1U);
  EXPECT_TRUE(std::any_of(layers->borders->meshes().begin(), layers->borders->meshes().end(),
                          [](const auto& m) { return m.has_value(); }));
  ASSERT_TRUE(cv_time().has_value());
  EXPECT_EQ(*cv_time(), 0.0);

  const auto mark = rec().mark();
  // The territory version is unchanged, so this frame must create no instance, which shows the
  // borders were not rebuilt.
  draw(500);
  EXPECT_FLOAT_EQ(float(*cv_time()), 0.5F);
  // Nothing moved: no border is rebuilt.
  EXPECT_TRUE(rec().since(mark, "RenderingServer", "instance_create2").empty());
}

TEST_F(World, AFrameWithoutCameraDrawsTheWorldButNoLabels) {
  add(1, "infantry", 10, 10);
  // A stale city label: a frame without a camera must clear the label lists, not leave this entry
  // in place.
  layers->labels.cities.push_back({});  // left from an earlier frame
  draw();
  EXPECT_TRUE(layer->drawn_pos.contains(1));
  EXPECT_GT(pushed("unit:" + model_of(*world.units.get(1)), gd::batches::ShaderVariant::Human) +
                pushed("unit:" + model_of(*world.units.get(1)), gd::batches::ShaderVariant::Rig) +
                pushed("unit:" + model_of(*world.units.get(1)), gd::batches::ShaderVariant::Static),
            0U);
  EXPECT_FALSE(layers->projector.has_value());
  EXPECT_TRUE(layers->labels.cities.empty());
  EXPECT_TRUE(layers->labels.groups.empty());
  // Without a camera the footprint keeps its four zero ground points.
  for (const auto& p : layers->footprint) EXPECT_EQ(p, (gd::layers::GroundPoint{0, 0, 0}));
  // The engine's clock stands still within the frame: every stage took 0 ms on it.
  for (double ms : layers->stage_ms) EXPECT_EQ(ms, 0.0);
  EXPECT_EQ(layers->minimap->compositions(), 1U);
}

TEST_F(World, TheStepsRunInTheirOrder) {
  world.territory.assign(world.map.w * world.map.h, 0);
  for (std::size_t z = 2; z < 9; ++z)
    for (std::size_t x = 2; x < 9; ++x) world.territory[z * world.map.w + x] = 1;
  ++world.territory_version;
  const auto mark = rec().mark();
  draw();
  const auto calls = rec().since(mark);
  // Gives the order of the first call matching class, method and target; an empty method or a zero
  // target matches any, and 0 means none, so callers assert it is nonzero.
  const auto first = [&](const std::string& cls, const std::string& method, std::uint64_t target = 0) {
    for (const auto& c : calls)
      if (c.class_name == cls && (method.empty() || c.method == method) &&
          (target == 0 || c.target == target))
        return c.order;
    return std::uint64_t(0);
  };
  // Gives the order of the last matching call, 0 if none; here it finds the final buffer upload of
  // the ring foam multimesh.
  const auto last = [&](const std::string& cls, const std::string& method, std::uint64_t target = 0) {
    std::uint64_t out = 0;
    for (const auto& c : calls)
      if (c.class_name == cls && c.method == method && (target == 0 || c.target == target)) out = c.order;
    return out;
  };
  const std::uint64_t border_made = first("RenderingServer", "instance_create2");
  const std::uint64_t fx_upload =
      last("RenderingServer", "multimesh_set_buffer", layers->fx->ring_foam.set.multimesh.get_id());
  // The first ImageTexture call of the frame stands for the minimap's upload, and it must come
  // after the effects upload.
  const std::uint64_t minimap = first("ImageTexture", "");
  ASSERT_NE(border_made, 0U);
  ASSERT_NE(fx_upload, 0U);
  EXPECT_LT(border_made, fx_upload);
  ASSERT_NE(minimap, 0U);
  EXPECT_LT(fx_upload, minimap);
}

TEST(WorldFootprint, CornerRaysMeetTheGroundCutOrClamped) {
  et::Host host;
  struct Case {
    const char* name;
    Vector3 from;
    Vector3 at;
    double w, h;
  };
  // Each expected corner is worked out again below and compared with ground_footprint's result.
  const Case cases[] = {
      {"steep", {12, 30, 20}, {12, 0, 10}, 24, 24},        // every ray meets the ground near
      {"level", {12, 5, 12}, {40, 5, 12}, 1000, 1000},     // the upper corners look above the horizon
      {"grazing", {0, 10, 0}, {12.8F, 0, 0}, 5000, 5000},  // the upper corners meet the ground past 600
      {"clamped", {12, 200, 12}, {300, 0, 12}, 24, 24},    // far points pulled into the grown box
  };
  for (const Case& c : cases) {
    auto* cam = memnew(Camera3D);
    host.tree()->get_root()->add_child(cam);
    cam->look_at_from_position(c.from, c.at);
    const auto fp = gd::layers::ground_footprint(cam, c.w, c.h);
    const Vector2 size = cam->get_viewport()->get_visible_rect().size;
    const Vector2 corners[4] = {{0, 0}, {size.x, 0}, {size.x, size.y}, {0, size.y}};
    for (int i = 0; i < 4; ++i) {
      const Vector3 o = cam->project_ray_origin(corners[i]);
      const Vector3 d = cam->project_ray_normal(corners[i]);
      // A ray that does not point down (d.y at or above −0.0001) is taken 400 units out; a ray
      // that meets the ground is cut at 600, as in "grazing", where height 10 over a shallow ray
      // meets y = 0 beyond 600.
      double t = 400;
      if (d.y < -0.0001) t = std::min(-double(o.y) / d.y, 600.0);
      // Each corner is clamped to the map grown by its own size on every side, from −w to 2w; for
      // "clamped", x goes to 2 × 24 = 48.
      const double x = std::clamp(double(o.x) + double(d.x) * t, -c.w, 2 * c.w);
      const double z = std::clamp(double(o.z) + double(d.z) * t, -c.h, 2 * c.h);
      EXPECT_NEAR(fp[i][0], x, 1e-9) << c.name << i;
      EXPECT_EQ(fp[i][1], 0.0) << c.name << i;
      EXPECT_NEAR(fp[i][2], z, 1e-9) << c.name << i;
      EXPECT_GE(fp[i][0], -c.w);
      EXPECT_LE(fp[i][0], 2 * c.w);
      EXPECT_GE(fp[i][2], -c.h);
      EXPECT_LE(fp[i][2], 2 * c.h);
    }
    const std::string name = c.name;
    if (name == "level") {
      ASSERT_GE(cam->project_ray_normal(corners[0]).y, 0);
      // Upper corners: 400 along a ray pointing up.
      const Vector3 o = cam->project_ray_origin(corners[0]);
      EXPECT_NEAR(std::hypot(fp[0][0] - o.x, fp[0][2] - o.z),
                  400 * std::hypot(double(cam->project_ray_normal(corners[0]).x),
                                   double(cam->project_ray_normal(corners[0]).z)),
                  1e-6);
    }
    if (name == "grazing") {
      const Vector3 o = cam->project_ray_origin(corners[0]);
      const Vector3 d = cam->project_ray_normal(corners[0]);
      ASSERT_LT(d.y, -0.0001);
      ASSERT_GT(-o.y / d.y, 600);
      EXPECT_NEAR(fp[0][0], o.x + d.x * 600.0, 1e-6);
    }
    if (name == "clamped") {
      EXPECT_EQ(fp[0][0], 48.0);
    }
    cam->queue_free();
  }
  // A camera outside any tree has no viewport and, like a null camera, yields an empty footprint.
  Camera3D loose;
  EXPECT_EQ(gd::layers::ground_footprint(&loose, 24, 24), gd::layers::Footprint{});
  EXPECT_EQ(gd::layers::ground_footprint(nullptr, 24, 24), gd::layers::Footprint{});
}

TEST_F(World, SupplyRingsShowOncePerSwitchAndRebuildEveryFrame) {
  const std::string type = supply_type();
  ASSERT_FALSE(type.empty());
  layers->inputs.supply_rings = true;
  // Counts only the visibility switches made since the mark, so a ring that stays shown or stays
  // hidden must make none.
  auto visible_calls = [&](std::uint64_t mark) {
    return rec().since(mark, "RenderingServer", "instance_set_visible").size();
  };
  auto mark = rec().mark();
  draw();
  // With rings asked for but no supply unit, nothing is shown and the instance stays hidden
  // without any call.
  EXPECT_EQ(visible_calls(mark), 0U);
  EXPECT_FALSE(rec().instance(layers->supply->instance)->visible);

  add(7, type, 12, 12);
  mark = rec().mark();
  draw();
  ASSERT_EQ(layers->supply->rings.size(), 1U);
  EXPECT_EQ(visible_calls(mark), 1U);
  EXPECT_TRUE(rec().instance(layers->supply->instance)->visible);
  // 72 dashed segments of 120, two triangles each.
  EXPECT_EQ(layers->supply->verts.size(), 72U * 6U * 3U);
  EXPECT_EQ(layers->supply->mesh->get_surface_count(), 1);
  // The radius is the viewer's supply radius, or 8 when the world has no viewer player; each
  // vertex lies 0.055 inside or outside it, giving a band 0.11 wide.
  const double r = world.me_player ? world.me_player->mods.supply_radius : 8;
  const auto [cx, cz] = layers->supply->rings[0];
  // verts holds flat x, y, z triples, so a step of 3 visits each vertex and v + 2 is its z.
  for (std::size_t v = 0; v < layers->supply->verts.size(); v += 3) {
    const double d = std::hypot(layers->supply->verts[v] - cx, layers->supply->verts[v + 2] - cz);
    EXPECT_TRUE(std::abs(d - (r - 0.055)) < 1e-4 || std::abs(d - (r + 0.055)) < 1e-4) << d;
  }
  const auto first = layers->supply->verts;

  mark = rec().mark();
  draw(400);
  EXPECT_EQ(visible_calls(mark), 0U);
  // A shown ring is rebuilt every frame, with exactly one new surface and no visibility call.
  EXPECT_EQ(rec().since(mark, "ArrayMesh", "add_surface_from_arrays").size(), 1U);
  EXPECT_NE(layers->supply->verts, first);  // the dashes turned

  layers->inputs.supply_rings = false;
  mark = rec().mark();
  draw();
  draw();
  // Two frames after switching off make one hide call, not two, and the layer records that it is
  // no longer shown.
  EXPECT_EQ(visible_calls(mark), 1U);
  EXPECT_FALSE(rec().instance(layers->supply->instance)->visible);
  EXPECT_FALSE(layers->supply->shown);
}

TEST_F(World, LabelsForCitiesAndOnScreenGroups) {
  // Looking toward -z from z = 16: everything beyond z = 16 is behind.
  place_camera(Vector3(12, 3, 16), Vector3(12, 0, 4));
  auto city = [&](std::uint32_t id, std::uint32_t tier, std::string name, double x, double z) {
    cw::CBuilding b = wf::building(id, 0, "city", std::int32_t(x), std::int32_t(z));
    b.tier = tier;
    b.name = std::move(name);
    world.buildings.insert(id, b);
  };
  city(100, 9, "Ostra", 10, 10);
  // A city of tier 0 with an empty name, which must get no label.
  city(101, 0, "", 14, 10);
  city(102, 2, "Varn", 12, 6);
  // Pointers are taken once the map has stopped growing.
  const cw::CBuilding* big = world.buildings.get(100);
  cw::CBuilding* held = world.buildings.get_mut(102);
  // A timed, remembered city: its label carries the timer, 37, as its occupation and is drawn as a
  // ghost.
  held->timed = true;
  held->timer = 37;
  held->remembered = true;

  world.groups.insert_or_assign(3, cw::CGroup{3, 1, 1});
  world.groups.insert_or_assign(4, cw::CGroup{4, 2, 0});
  add(1, "infantry", 11, 11).group = 3;
  add(2, "infantry", 13, 12).group = 3;
  // Group 4 stands behind the camera.
  add(3, "infantry", 12, 22).group = 4;
  // Widened so that every placed city and unit lies inside the view.
  view = {0, 0, 24, 24};
  draw();
  ASSERT_TRUE(layers->projector.has_value());
  const auto& p = *layers->projector;

  // Only cities 100 and 102 get labels, in that order.
  ASSERT_EQ(layers->labels.cities.size(), 2U);
  const auto& a = layers->labels.cities[0];
  EXPECT_EQ(a.id, 100U);
  EXPECT_EQ(a.name, "Ostra");
  EXPECT_FALSE(a.occupation.has_value());
  // The label sits 4.6 above the ground, taken as no lower than −0.1, and is moved along x by 0.15
  // of the city's size.
  const double ground = std::max(data::map::terrain::height_at(world.map, big->x, big->z), -0.1);
  const auto want = p.to_screen(float(big->x + 0.15 * big->size), float(ground + 4.6), float(big->z));
  EXPECT_FLOAT_EQ(a.x, want.first.x);
  EXPECT_FLOAT_EQ(a.y, want.first.y);
  const auto& b = layers->labels.cities[1];
  EXPECT_EQ(b.id, 102U);
  EXPECT_EQ(b.occupation, 37.0);
  EXPECT_TRUE(b.ghost);

  // Unit 3 is drawn, yet its group gets no label because it stands behind the camera.
  ASSERT_TRUE(layer->drawn_pos.contains(3));
  ASSERT_EQ(layers->labels.groups.size(), 1U);
  const auto& g = layers->labels.groups[0];
  EXPECT_EQ(g.group, 3);
  EXPECT_TRUE(g.guard);
  const auto s1 = p.to_screen(float(layer->drawn_pos.at(1)[0]), float(layer->drawn_pos.at(1)[1]) + 1.1F,
                              float(layer->drawn_pos.at(1)[2]));
  const auto s2 = p.to_screen(float(layer->drawn_pos.at(2)[0]), float(layer->drawn_pos.at(2)[1]) + 1.1F,
                              float(layer->drawn_pos.at(2)[2]));
  // A group label is centred on the mean screen x of its units' points 1.1 above their drawn
  // positions, 6 pixels above the highest of them.
  EXPECT_FLOAT_EQ(g.x, float((double(s1.first.x) + s2.first.x) / 2));
  EXPECT_FLOAT_EQ(g.y, std::min(s1.first.y, s2.first.y) - 6.0F);

  // The footprint came from the camera: the minimap saw it.
  EXPECT_NE(layers->footprint, gd::layers::Footprint{});
}

}  // namespace world_layers_test
