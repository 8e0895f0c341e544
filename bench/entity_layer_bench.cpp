// One frame of the entity layer with 2,000 or 5,000 units in view on a
// 256 x 256 mirror: foot soldiers, riders, tanks and ships of four players,
// walking, drawn through real batches on the engine stand-in. Reports ms per
// frame and allocations per frame in steady state (`allocs_per_frame`).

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

namespace {

assets::packs::PackModel quad(std::int16_t code) {
  assets::packs::PackModel m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  m.normals.assign(4, {0, 0, 1});
  m.colors.assign(4, {200, 100, 50, 255});
  m.material.assign(4, 0.0F);
  m.indices = {0, 1, 2, 2, 1, 3};
  if (code != 0) m.bones.push_back(assets::packs::Bone{.codes = {code, 0, 0}});
  return m;
}

// Discards what the effect models would draw.
struct NullSink : render::fx::FxSink {
  std::uint64_t decals = 0;
  void particle(const render::fx::Particle&) override {}
  void sprite(std::uint8_t, const render::fx::Rgb&, double, double, double, double, double, double) override {
  }
  void decal(std::uint8_t, const render::fx::Mat4&, render::fx::Rgb, double) override { ++decals; }
};

void BM_EntityLayerFrame(benchmark::State& state) {
  const auto units = std::size_t(state.range(0));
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
  static const std::string row(256, '.');
  const std::vector<std::string_view> map(256, row);
  cw::ClientWorld world = wf::world(wf::start(map, 4, 0));
  const char* types[] = {"hoplite", "light_cavalry", "tank", "trireme"};
  const std::int16_t codes[] = {1, 7, 0, 0};
  for (std::size_t i = 0; i < units; ++i) {
    const auto id = std::uint32_t(i + 1);
    const std::size_t t = i % 4;
    const double x = 20 + double(i % 100) * 2.0,
                 z = 20 + double(i / 100) * 2.0 * 100.0 / double(units / 100 + 1);
    cw::CUnit u = wf::unit(id, std::int32_t(i % 4), types[t], x, z);
    u.anim = 1;
    render::model_keys::UnitModelArgs args;
    args.nation = world.players[std::size_t(u.owner)].info.nation;
    lib->insert_model("unit:" + render::model_keys::unit_model(*lib.ptr(), *u.def, std::int32_t(id), args),
                      quad(codes[t]));
    world.units.insert(id, u);
  }
  const RID scenario = Object::cast_to<SceneTree>(Engine::get_singleton()->get_main_loop())
                           ->get_root()
                           ->_world()
                           ->get_scenario();
  gd::batches::Batches batches(scenario);
  auto layer = std::make_unique<gd::entities::EntityLayer>(world, scenario, Variant(), Variant(), Variant());
  NullSink fx;
  const gd::entities::ViewRect view{0, 0, 256, 256};
  const gd::entities::CameraValues camera{128, 60, 128, 800};
  double now_ms = 1000;
  std::size_t tick = 0;
  const auto step = [&] {
    // Every unit walks a little each frame.
    for (auto& slot : world.units.slots) {
      if (!slot) continue;
      slot->second.x += (tick % 2 == 0) ? 0.05 : -0.05;
      slot->second.samples[1] = slot->second.x;
    }
    ++tick;
    now_ms += 16;
    batches.begin();
    layer->update(world, *lib.ptr(), batches, fx, now_ms, view, camera);
    batches.end();
  };
  for (int i = 0; i < 5; ++i) step();  // looks, motions and batch storage made
  std::uint64_t allocs = 0, frames = 0;
  for (auto _ : state) {
    const std::uint64_t before = bench::allocations();
    step();
    allocs += bench::allocations() - before;
    ++frames;
  }
  state.counters["units"] = double(units);
  state.counters["drawn"] = double(layer->drawn_units.size());
  state.counters["allocs_per_frame"] = double(allocs) / double(frames);
  layer.reset();
}
BENCHMARK(BM_EntityLayerFrame)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
