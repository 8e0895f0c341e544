// One frame of the effects layer's overlays and model driving against the
// engine stand-in: `update` over 2000 units (a tenth selected, all hurt, so
// every one has a bar), 300 buildings, 300 projectiles in flight, 100 fires
// and 50 ships, then the effect sink's upload. The call log is off (its cost
// is engine_frame_bench's). Reports the time per frame and the instances
// written.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader.hpp>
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

using namespace godot;
namespace cwf = client_world_fixture;

namespace {

struct CountingModels : gd::effects::ModelSink {
  std::size_t pushed = 0;
  void push(std::string_view, std::uint8_t, bool, double, const std::array<float, 15>&,
            std::span<const float>) override {
    ++pushed;
  }
};

void BM_EffectsLayerFrame(benchmark::State& state) {
  engine::testing::Host host;
  host.recorder().set_logging(false);
  for (const char* s : {"fx_particle", "fx_particle_add", "fx_sprite", "fx_sprite_add", "fx_decal",
                        "fx_decal_add", "fx_bar"}) {
    Ref<Shader> shader;
    shader.instantiate();
    host.add_resource(std::string("res://shaders/") + s + ".gdshader", shader);
  }
  gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
  Ref<gd::meshes::ModelLibrary> lib = Ref<gd::meshes::ModelLibrary>(host.instantiate("ModelLibrary").value);

  // 128 x 128: land to the west, sea to the east.
  const std::string row = std::string(96, '.') + std::string(32, '~');
  const std::vector<std::string_view> rows(128, row);
  auto world = cwf::world(rows);
  world.vision.data.assign(128 * 128, 2);
  effects_fakes::FakeView view;
  for (std::uint32_t i = 0; i < 2000; ++i) {
    const double x = 2 + (i % 90), z = 2 + (i / 90) * 5.0;
    world.units.insert(i + 1, cwf::unit(i + 1, std::int32_t(i % 2), "citizen", x, z));
    world.units.get_mut(i + 1)->max_hp = 100;
    world.units.get_mut(i + 1)->hp = 60;
    view.positions[i + 1] = {x, 0.2, z};
  }
  for (std::uint32_t i = 0; i < 50; ++i) {
    const std::uint32_t id = 3001 + i;
    const double x = 100 + (i % 25), z = 10 + (i / 25) * 40.0;
    world.units.insert(id, cwf::unit(id, 0, "galley", x, z));
    world.units.get_mut(id)->task = 1;
    view.positions[id] = {x, 0.1, z};
    view.headings[id] = 0.3;
  }
  for (std::uint32_t i = 0; i < 300; ++i)
    world.buildings.insert(5001 + i, cwf::building(5001 + i, std::int32_t(i % 2), "granary",
                                                   std::int32_t(i % 45) * 2, std::int32_t(i / 45) * 15));
  for (int i = 0; i < 100; ++i)
    view.fire_list.push_back(
        {.x = double(i % 90), .y = 0.5, .z = double(i), .size = 1, .flame = 0.5, .smoke = 0.5});

  const RID scenario = engine::testing::world(
                           *Object::cast_to<SceneTree>(Engine::get_singleton()->get_main_loop())->get_root())
                           ->get_scenario();
  {
    gd::fx::FxDraw fx(scenario, 128, 128);
    gd::effects::EffectsLayer layer(*lib.ptr(), data::map::terrain::Biome::temperate);
    for (int i = 0; i < 300; ++i) {
      render::effects::Projectile p;
      p.model = "arrow";
      p.from = {double(i % 90), 1, 3};
      p.to = {double(i % 90) + 4, 1, 9};
      p.start = 0;
      p.flight = 1e12;
      layer.effects.projectiles.push_back(p);
    }
    gd::effects::ViewInputs inputs;
    for (std::uint32_t i = 1; i <= 2000; i += 10) inputs.selected.push_back(i);
    CountingModels models;
    double now = 1000;
    std::size_t bars = 0, decals = 0;
    for (auto _ : state) {
      fx.begin(now);
      layer.update(world, view, *lib.ptr(), models, inputs, {0, 0, 128, 128}, {64, 40, 64, 900}, now, fx);
      bars = fx.bars.used;
      decals = fx.decals.used;
      fx.end();
      now += 16;
    }
    state.counters["bars"] = double(bars);
    state.counters["decals"] = double(decals);
  }
  lib.unref();
}
BENCHMARK(BM_EffectsLayerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
