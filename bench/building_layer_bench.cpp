// One frame of the entity layer with 1,000 buildings in view on a 256 x 256
// mirror (a third burning, a tenth unfinished with scaffolds and cranes),
// 60 corpses and 40 smouldering ruins, drawn through real batches on the
// engine stand-in. Reports ms per frame, allocations per frame in steady
// state (in all, and those of the layer's update alone), and what one frame
// hands on (instances, fire spots, smoke sites).
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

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
#include "render/tests/fx_recorder.hpp"

using namespace godot;
namespace et = engine::testing;
namespace cw = core::net::client_world;
namespace wf = client_world_fixture;

namespace {

// A building of a few hundred vertices: walls, and a roof grid where fires
// may burn; one chimney.
assets::packs::PackModel house() {
  assets::packs::PackModel m = figures::quad();
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) {
      m.positions.push_back({float(i) / 10 - 0.8F, 2.0F, float(j) / 10 - 0.8F});
      m.normals.push_back({0, 1, 0});
      m.colors.push_back({200, 100, 50, 255});
      m.material.push_back(0);
    }
  m.smoke = {0.5F, 2.4F, 0.5F, 0.04F};
  return m;
}

struct NullSink : render::fx::FxSink {
  std::uint64_t decals = 0;
  void particle(const render::fx::Particle&) override {}
  void sprite(std::uint8_t, const render::fx::Rgb&, double, double, double, double, double, double) override {
  }
  void decal(std::uint8_t, const render::fx::Mat4&, render::fx::Rgb, double) override { ++decals; }
};

void BM_BuildingLayerFrame(benchmark::State& state) {
  const auto buildings = std::size_t(state.range(0));
  et::Host host;
  host.recorder().set_logging(false);
  gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
  for (size_t v = 0; v < gd::batches::SHADER_VARIANT_COUNT; ++v) {
    Ref<Shader> s;
    s.instantiate();
    host.add_resource(gd::batches::shader_path(gd::batches::ShaderVariant(v)), s);
  }
  Ref<gd::meshes::ModelLibrary> lib;
  lib.instantiate();
  lib->insert_model("bld:barracks:0", house());
  for (const char* kit : {"timber", "steel"})
    for (const char* piece : {"pole", "foot", "bay", "brace", "ladder"})
      lib->insert_model(std::string("fx:scaffold:") + kit + ":" + piece, figures::quad());
  for (int i = 0; i < 3; ++i) {
    lib->insert_model("fx:crane:" + std::to_string(i), figures::coded(27));
    lib->insert_model("fx:rubble:" + std::to_string(i), figures::quad());
  }
  lib->insert_model("unit:bench_soldier", figures::coded(1));

  static const std::string row(256, '.');
  const std::vector<std::string_view> map(256, row);
  cw::ClientWorld world = wf::world(wf::start(map, 4, 0));
  // Owners of ages 1, 4, 6 and 8, so all three look classes and kits show.
  const double ages[] = {1, 4, 6, 8};
  for (std::size_t p = 0; p < 4; ++p) world.players[p].age = ages[p];
  for (std::size_t i = 0; i < buildings; ++i) {
    const auto id = std::uint32_t(i + 1);
    cw::CBuilding b = wf::building(id, std::int32_t(i % 4), "barracks", std::int32_t(8 + (i % 40) * 6),
                                   std::int32_t(8 + (i / 40) * 6));
    b.max_hp = 100;
    b.hp = i % 3 == 0 ? 5 : 100;
    if (i % 10 == 5) {
      b.built = false;
      b.progress = 0.6;
    }
    world.buildings.insert(id, b);
  }
  const RID scenario = engine::testing::world(
                           *Object::cast_to<SceneTree>(Engine::get_singleton()->get_main_loop())->get_root())
                           ->get_scenario();
  gd::batches::Batches batches(scenario);
  auto layer = std::make_unique<gd::entities::EntityLayer>(world, scenario, Variant(), Variant(), Variant());
  NullSink fx;
  const gd::entities::ViewRect view{0, 0, 256, 256};
  const gd::entities::CameraValues camera{128, 60, 128, 800};
  double now_ms = 1000;

  const auto shared_key = std::make_shared<const std::string>("unit:bench_soldier");
  const auto shared_model = std::make_shared<const std::string>("bench_soldier");
  for (std::uint32_t i = 0; i < 60; ++i)
    layer->corpses.push_back(gd::entities::Corpse{.alt_key = shared_key,
                                                  .model = shared_model,
                                                  .x = 20.0 + i * 3,
                                                  .z = 250,
                                                  .radius = 0.5,
                                                  .seed = double(i),
                                                  .owner = i % 4,
                                                  .kind = std::uint8_t(i % 5),
                                                  .land_kind = std::uint8_t(i % 3)});
  for (std::uint32_t i = 0; i < 40; ++i)
    layer->ruins.push_back(render::construction::RuinInfo{
        .x = 20.0 + i * 5, .z = 4, .size = 3, .seed = double(i), .look_class = std::uint8_t(i % 3)});

  std::uint64_t update_allocs = 0;
  const auto step = [&] {
    now_ms += 16;
    // Keep the dead at a steady age, so that every frame draws all of them.
    for (auto& c : layer->corpses) c.death_time = now_ms / 1000 - 1.0;
    for (auto& r : layer->ruins) r.start = now_ms / 1000 - 10.0;
    batches.begin();
    const std::uint64_t before = bench::allocations();
    layer->update(world, *lib.ptr(), batches, fx, now_ms, view, camera);
    update_allocs += bench::allocations() - before;
    batches.end();
  };
  for (int i = 0; i < 5; ++i) step();  // looks, geometry and batch storage made
  update_allocs = 0;
  std::uint64_t allocs = 0, frames = 0;
  for (auto _ : state) {
    const std::uint64_t before = bench::allocations();
    step();
    allocs += bench::allocations() - before;
    ++frames;
  }
  std::uint64_t instances = 0;
  for (const auto& [key, list] : batches.batches())
    for (const auto& e : list) instances += e.batch.count;
  state.counters["buildings"] = double(buildings);
  state.counters["corpses"] = double(layer->corpses.size());
  state.counters["ruins"] = double(layer->ruins.size());
  state.counters["instances"] = double(instances);
  state.counters["fires"] = double(layer->fires.size());
  state.counters["smoke_sites"] = double(layer->smoke_sites.size());
  state.counters["allocs_per_frame"] = double(allocs) / double(frames);
  // Of which the layer's own drawing (the rest is the batches' upload).
  state.counters["allocs_per_update"] = double(update_allocs) / double(frames);
  layer.reset();
}
BENCHMARK(BM_BuildingLayerFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
