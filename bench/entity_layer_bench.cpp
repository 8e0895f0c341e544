// Frames of the entity layer on a 256 x 256 mirror, drawn through real
// batches on the engine stand-in; each reports ms per frame and allocations
// per frame in steady state (`allocs_per_frame`).
//
// - BM_EntityLayerFrame: 2,000 or 5,000 units of four players (foot
//   soldiers, riders, tanks and ships) with bare models and no hit points
//   recorded, walking.
// - BM_LandAndAirFrame: 2,000 or 5,000 soldiers, riders and vehicles whose
//   models carry combat bodies and gun rigs (so every soldier goes through
//   the combat poser and every vehicle lays its gun), walking or fighting,
//   and 100 aircraft flying over them. For the share of the frame spent in
//   `UnitPoser::pose_body`, profile this one (perf record --call-graph).
// - BM_NavalBattleFrame: 400 ships of two players at war, half of them
//   attacking: every attacker scans all units for the nearest enemy.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>

#include "bench/alloc_count.hpp"
#include "bench/figures.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/batches/batches.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/model_keys.hpp"
#include "render/tests/fx_recorder.hpp"

using namespace godot;
namespace et = engine::testing;
namespace cw = core::net::client_world;
namespace wf = client_world_fixture;
using assets::packs::Bone;
using figures::coded;
using figures::quad;
using figures::soldier;
using figures::vehicle;

namespace {

// Discards what the effect models would draw.
struct NullSink : render::fx::FxSink {
  std::uint64_t decals = 0;
  void particle(const render::fx::Particle&) override {}
  void sprite(std::uint8_t, const render::fx::Rgb&, double, double, double, double, double, double) override {
  }
  void decal(std::uint8_t, const render::fx::Mat4&, render::fx::Rgb, double) override { ++decals; }
};

// The engine stand-in, a model library, a mirror and the layer over it.
struct Scene {
  et::Host host;
  Ref<gd::meshes::ModelLibrary> lib;
  cw::ClientWorld world;
  std::unique_ptr<gd::batches::Batches> batches;
  std::unique_ptr<gd::entities::EntityLayer> layer;
  NullSink fx;
  double now_ms = 1000;
  std::size_t tick = 0;
  double sway = 0.05;  // how far every walker steps each frame

  explicit Scene(const std::vector<std::string_view>& map, std::size_t players)
      : world(wf::world(wf::start(map, players, 0))) {
    host.recorder().set_logging(false);
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    for (size_t v = 0; v < gd::batches::SHADER_VARIANT_COUNT; ++v) {
      Ref<Shader> s;
      s.instantiate();
      host.add_resource(gd::batches::shader_path(gd::batches::ShaderVariant(v)), s);
    }
    lib.instantiate();
  }
  ~Scene() {
    layer.reset();
    batches.reset();
  }

  // A unit with the model its look will pick loaded into the library;
  // unhurt, or (`whole` false) with no hit points recorded, which draws as
  // fully damaged (smoking and burning).
  cw::CUnit& add(std::uint32_t id, std::int32_t owner, const char* type, double x, double z,
                 const assets::packs::PackModel& model, bool whole = true) {
    cw::CUnit u = wf::unit(id, owner, type, x, z);
    if (whole) u.hp = u.max_hp = 100;
    render::model_keys::UnitModelArgs args;
    args.nation = world.players[std::size_t(u.owner)].info.nation;
    lib->insert_model("unit:" + render::model_keys::unit_model(*lib.ptr(), *u.def, std::int32_t(id), args),
                      model);
    world.units.insert(id, u);
    return *world.units.get_mut(id);
  }

  // With CV_ALLOCATION_SITES set in the environment, the call stacks of the
  // allocations of 10 frames after the warm-up go to standard error (see
  // bench/alloc_count.hpp for reading them).
  void start() {
    const RID scenario =
        engine::testing::world(
            *Object::cast_to<SceneTree>(Engine::get_singleton()->get_main_loop())->get_root())
            ->get_scenario();
    batches = std::make_unique<gd::batches::Batches>(scenario);
    layer = std::make_unique<gd::entities::EntityLayer>(world, scenario, Variant(), Variant(), Variant());
    // Looks, motions, caches, batch storage and the node cells (four a frame) made.
    for (int i = 0; i < 20; ++i) step();
    if (std::getenv("CV_ALLOCATION_SITES") != nullptr) {
      bench::trace_allocations(true);
      for (int i = 0; i < 10; ++i) step();
      bench::trace_allocations(false);
      bench::print_allocation_sites();
    }
  }

  void step() {
    // Walkers step back and forth; the others stand.
    for (auto& slot : world.units.slots) {
      if (!slot || slot->second.anim != 1) continue;
      slot->second.x += (tick % 2 == 0) ? sway : -sway;
      slot->second.samples[1] = slot->second.x;
    }
    ++tick;
    now_ms += 16;
    batches->begin();
    layer->update(world, *lib.ptr(), *batches, fx, now_ms, gd::entities::ViewRect{0, 0, 256, 256},
                  gd::entities::CameraValues{128, 60, 128, 800});
    batches->end();
  }

  void run(benchmark::State& state) {
    std::uint64_t allocs = 0, frames = 0;
    for (auto _ : state) {
      const std::uint64_t before = bench::allocations();
      step();
      allocs += bench::allocations() - before;
      ++frames;
    }
    state.counters["units"] = double(world.units.size());
    state.counters["drawn"] = double(layer->drawn_units.size());
    state.counters["allocs_per_frame"] = double(allocs) / double(frames);
  }
};

const std::vector<std::string_view>& plain() {
  static const std::string row(256, '.');
  static const std::vector<std::string_view> map(256, row);
  return map;
}

void BM_EntityLayerFrame(benchmark::State& state) {
  const auto units = std::size_t(state.range(0));
  Scene scene(plain(), 4);
  const char* types[] = {"hoplite", "light_cavalry", "tank", "trireme"};
  const std::int16_t codes[] = {1, 7, 0, 0};
  for (std::size_t i = 0; i < units; ++i) {
    const std::size_t t = i % 4;
    const double x = 20 + double(i % 100) * 2.0,
                 z = 20 + double(i / 100) * 2.0 * 100.0 / double(units / 100 + 1);
    scene.add(std::uint32_t(i + 1), std::int32_t(i % 4), types[t], x, z, coded(codes[t]), false).anim = 1;
  }
  scene.start();
  scene.run(state);
}
BENCHMARK(BM_EntityLayerFrame)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_LandAndAirFrame(benchmark::State& state) {
  const auto units = std::size_t(state.range(0));
  Scene scene(plain(), 4);
  const auto sword = soldier("sword"), musket = soldier("musket"), gun = vehicle();
  auto rider = soldier("sabre");
  rider.bones.push_back(Bone{.codes = {7, 0, 0}});  // a mount's slot: drawn as a rider
  // Types and models; a fifth of the units fight instead of walking.
  struct Kind {
    const char* type;
    const assets::packs::PackModel* model;
  } kinds[] = {{"hoplite", &sword}, {"musketeer", &musket}, {"light_cavalry", &rider}, {"tank", &gun}};
  std::uint32_t id = 1;
  for (std::size_t i = 0; i < units; ++i) {
    const Kind& k = kinds[i % 4];
    const double x = 20 + double(i % 100) * 2.0,
                 z = 20 + double(i / 100) * 2.0 * 100.0 / double(units / 100 + 1);
    cw::CUnit& u = scene.add(id++, std::int32_t(i % 4), k.type, x, z, *k.model);
    u.anim = i % 5 == 0 ? 2 : 1;
  }
  const auto plane = quad();
  for (std::size_t i = 0; i < 100; ++i) {
    cw::CUnit& a = scene.add(id++, std::int32_t(i % 4), "fighter", 30 + double(i % 10) * 20,
                             30 + double(i / 10) * 20, plane);
    a.anim = 1;
  }
  scene.start();
  scene.run(state);
  std::size_t bodies = 0, rigs = 0;
  for (const auto& [model, body] : scene.layer->bodies) bodies += body != nullptr;
  for (const auto& [model, rig] : scene.layer->gun_rigs) rigs += rig != nullptr;
  state.counters["body_models"] = double(bodies);
  state.counters["gun_rig_models"] = double(rigs);
}
BENCHMARK(BM_LandAndAirFrame)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_NavalBattleFrame(benchmark::State& state) {
  const auto ships = std::size_t(state.range(0));
  static const std::string row(256, '=');
  static const std::vector<std::string_view> sea(256, row);
  Scene scene(sea, 2);
  scene.world.relations = std::vector<std::uint8_t>{0, 1, 1, 0};  // 0 and 1 at war
  const auto hull = quad();
  // Two fleets in lines 6 apart; every other ship of each fights.
  for (std::size_t i = 0; i < ships; ++i) {
    const auto side = std::int32_t(i % 2);
    const double x = 40 + double((i / 2) % 40) * 4.0, z = 100 + double(i / 80) * 8.0 + 6.0 * side;
    cw::CUnit& s = scene.add(std::uint32_t(i + 1), side, "trireme", x, z, hull);
    s.anim = (i / 2) % 2 == 0 ? 2 : 1;
  }
  scene.sway = 0.02;
  scene.start();
  scene.run(state);
}
BENCHMARK(BM_NavalBattleFrame)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
