// One drawn frame of the world layers on a heavy late-game scene against the
// engine stand-in: 2,000 units of four players (1,950 on land: foot, riders,
// citizens and tanks; 50 ships), 300 projectiles in flight, 100 fires (the
// 50 ships and 50 of the tanks badly hurt), 10 missile flights and 2 nuclear
// blasts, on a 192 x 128 map (sea east of x = 160), everything in view and
// seen, with a camera so that the projector, the footprint and the labels
// run too. The call log is off (its cost is engine_frame_bench's), and the
// engine's clock is the machine's while measuring, so that the frame's own
// stage times are real.
// Reports ms per frame, the five stage times of the frame (borders, roads,
// entities, effects, overlays) as means over the measured frames, and what
// one frame queues: model instances in the batches (units, projectiles with
// their glows, missiles) and effect instances (sprites, decals and bars),
// and the allocations of a steady frame (`allocs_per_frame`). With
// CV_ALLOCATION_SITES set in the environment, the call stacks of the
// allocations of 10 frames after the warm-up go to standard error (see
// bench/alloc_count.hpp for reading them).
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>

#include "bench/alloc_count.hpp"
#include "bench/figures.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "engine/src/testing/testing.hpp"
#include "engine/src/testing/wall_clock.hpp"
#include "gd/src/batches/batches.hpp"
#include "gd/src/borders/borders.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/forest.hpp"
#include "gd/src/fx/fx.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/overlays/supply_rings.hpp"
#include "gd/src/roads.hpp"
#include "render/src/model_keys.hpp"

using namespace godot;
namespace et = engine::testing;
namespace cw = core::net::client_world;
namespace wf = client_world_fixture;

namespace {

constexpr int MAP_W = 192, MAP_H = 128, LAND_W = 160;

void add_shaders(et::Host& host) {
  std::vector<std::string> paths = {gd::forest::MODEL_SHADER, gd::borders::BORDER_SHADER,
                                    gd::overlays::SUPPLY_RING_SHADER, gd::roads::ROAD_SHADER};
  for (const char* s :
       {"fx_particle", "fx_particle_add", "fx_sprite", "fx_sprite_add", "fx_decal", "fx_decal_add", "fx_bar"})
    paths.push_back(std::string("res://shaders/") + s + ".gdshader");
  for (std::size_t v = 0; v < gd::batches::SHADER_VARIANT_COUNT; ++v)
    paths.push_back(gd::batches::shader_path(gd::batches::ShaderVariant(v)));
  for (const std::string& path : paths) {
    Ref<Shader> s;
    s.instantiate();
    host.add_resource(path, s);
  }
}

// 1,950 land units in rows over the land, every 13th a tank; 50 ships at
// sea. Every model a unit picks is loaded. Hurt: the ships and 50 tanks.
void populate(cw::ClientWorld& world, gd::meshes::ModelLibrary& lib) {
  const char* land[] = {"hoplite", "light_cavalry", "citizen", "hoplite"};
  const std::int16_t codes[] = {1, 7, 1, 1};
  std::size_t hurt_tanks = 0;
  const auto add = [&](std::uint32_t id, const char* type, std::int16_t code, double x, double z, bool hurt) {
    cw::CUnit u = wf::unit(id, std::int32_t(id % 4), type, x, z);
    u.anim = 1;
    u.max_hp = 100;
    u.hp = hurt ? 15 : 100;
    render::model_keys::UnitModelArgs args;
    args.nation = world.players[std::size_t(u.owner)].info.nation;
    args.age = world.players[std::size_t(u.owner)].age;
    lib.insert_model("unit:" + render::model_keys::unit_model(lib, *u.def, std::int32_t(id), args),
                     figures::coded(code));
    world.units.insert(id, u);
  };
  for (std::uint32_t i = 0; i < 1950; ++i) {
    const double x = 6 + double(i % 75) * 2.0, z = 6 + double(i / 75) * 4.4;
    if (i % 13 == 0) {
      add(i + 1, "tank", 0, x, z, hurt_tanks++ < 50);
    } else {
      add(i + 1, land[i % 4], codes[i % 4], x, z, false);
    }
  }
  for (std::uint32_t i = 0; i < 50; ++i)
    add(1951 + i, "trireme", 0, LAND_W + 4 + double(i % 5) * 5.0, 8 + double(i / 5) * 11.0, true);
}

void arm_effects(gd::effects::EffectsLayer& fx, double now) {
  for (int i = 0; i < 300; ++i) {
    render::effects::Projectile p;
    p.model = "arrow";
    p.from = {6 + double(i % 75) * 2.0, 1, 6 + double(i / 75) * 20.0};
    p.to = {p.from[0] + 4, 1, p.from[2] + 6};
    p.start = 0;
    p.flight = 1e12;
    p.arc = 2;
    fx.effects.projectiles.push_back(p);
  }
  for (int i = 0; i < 10; ++i) {
    render::missiles::Flight f;
    f.model = "missile";
    f.from = {10.0 + 14 * i, 0.1, 10};
    f.to = {20.0 + 12 * i, 0, 110};
    f.start = 0;
    f.end = 1e12;
    f.arc = 30;
    f.size = 1;
    f.owner = i % 4;
    fx.missiles.flights.push_back(f);
  }
  fx.missiles.nukes = {{.x = 40, .y = 0.2, .z = 60, .radius = 8, .time = now},
                       {.x = 120, .y = 0.2, .z = 60, .radius = 8, .time = now}};
}

void BM_WorldLayersFrame(benchmark::State& state) {
  et::Host host;
  host.recorder().set_logging(false);
  add_shaders(host);
  gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
  Ref<gd::meshes::ModelLibrary> lib(host.instantiate("ModelLibrary").value);

  const std::string row = std::string(LAND_W, '.') + std::string(MAP_W - LAND_W, '=');
  const std::vector<std::string_view> rows(MAP_H, row);
  cw::ClientWorld world = wf::world(wf::start(rows, 4, 0));
  populate(world, *lib.ptr());
  // The effects look their model keys up once, when the layers are made.
  for (const char* key : {"fx:proj:arrow", "fx:proj:arrow:glow", "unit:missile"})
    lib->insert_model(key, figures::quad());
  world.vision.data.assign(std::size_t(MAP_W) * MAP_H, 2);

  const RID scenario = engine::testing::world(
                           *Object::cast_to<SceneTree>(Engine::get_singleton()->get_main_loop())->get_root())
                           ->get_scenario();
  auto* camera = memnew(Camera3D);
  host.tree()->get_root()->add_child(camera);
  camera->look_at_from_position(Vector3(96, 90, 150), Vector3(96, 0, 64));
  {
    gd::batches::Batches batches(scenario);
    auto entities =
        std::make_unique<gd::entities::EntityLayer>(world, scenario, Variant(), Variant(), Variant());
    auto layers = std::make_unique<gd::layers::Layers>(world, *lib.ptr(), scenario, world.map.heights,
                                                       Ref<Texture2D>(), Ref<Texture2D>(), Ref<Texture2D>());
    double now = 100000;
    arm_effects(*layers->effects, now);
    const std::array<double, 4> view{0, 0, double(MAP_W), double(MAP_H)};
    const std::array<float, 4> snap{96, 90, 150, 900};
    const auto frame = [&] {
      now += 16;
      // The blasts stay a second old, at their fullest.
      for (auto& n : layers->effects->missiles.nukes) n.time = now - 1000;
      batches.begin();
      layers->frame(world, *entities, *lib.ptr(), batches, {}, now, view, snap, camera);
      batches.end();
    };
    // Looks, batches, pools and the node cells (four a frame) made.
    for (int i = 0; i < 20; ++i) frame();
    if (std::getenv("CV_ALLOCATION_SITES") != nullptr) {
      bench::trace_allocations(true);
      for (int i = 0; i < 10; ++i) frame();
      bench::trace_allocations(false);
      bench::print_allocation_sites();
    }

    // The frame times its stages with the engine's clock: a real one here.
    et::use_wall_clock(true);
    std::array<double, 5> stages{};
    std::uint64_t frames = 0, allocs = 0;
    for (auto _ : state) {
      const std::uint64_t before = bench::allocations();
      frame();
      allocs += bench::allocations() - before;
      for (std::size_t s = 0; s < stages.size(); ++s) stages[s] += layers->stage_ms[s];
      ++frames;
    }
    et::use_wall_clock(false);
    std::uint64_t models = 0;
    for (const auto& [key, entries] : batches.batches())
      for (const auto& e : entries) models += e.batch.count;
    const gd::fx::FxDraw& fx = *layers->fx;
    const char* names[] = {"borders_ms", "roads_ms", "entities_ms", "effects_ms", "overlays_ms"};
    for (std::size_t s = 0; s < stages.size(); ++s) state.counters[names[s]] = stages[s] / double(frames);
    state.counters["allocs_per_frame"] = double(allocs) / double(frames);
    state.counters["units"] = double(world.units.size());
    state.counters["drawn"] = double(entities->drawn_units.size());
    state.counters["fires"] = double(entities->fires.size());
    state.counters["model_instances"] = double(models);
    state.counters["fx_instances"] =
        double(fx.sprites.used + fx.sprites_add.used + fx.decals.used + fx.decals_add.used + fx.bars.used);
    layers.reset();
    entities.reset();
  }
  lib.unref();
}
BENCHMARK(BM_WorldLayersFrame)->Unit(benchmark::kMillisecond);

}  // namespace
