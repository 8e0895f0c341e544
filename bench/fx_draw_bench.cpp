// One drawing frame of the effect sink against the engine stand-in: 2000
// bars, 500 sprites (a fifth additive), 300 decals of every kind and 200
// particles of every kind, begin to end. Reports the engine calls and the
// bytes uploaded per frame in steady state (after the first frame, which
// allocates); the stand-in's own share is engine_frame_bench's.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <string>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>

#include "engine/src/testing/testing.hpp"
#include "gd/src/fx/fx.hpp"

using namespace godot;

namespace {

void draw_frame(gd::fx::FxDraw& fx, double now) {
  fx.begin(now);
  const render::fx::Rgb c{0.3, 0.8, 0.2};
  for (int i = 0; i < 2000; ++i) fx.bar(i % 2 == 1, c, i * 0.1, 1.5, i * 0.05, 1.2, 0.001 * i);
  for (int i = 0; i < 500; ++i) fx.sprite(std::uint8_t(i % 5 == 0), c, i * 0.2, 1, 3, 0.5, 0.5, 0.8);
  const render::fx::Mat4 m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0.1, 5, 1};
  for (int i = 0; i < 300; ++i) fx.decal(std::uint8_t(i % 10), m, c, 0.7);
  for (int i = 0; i < 200; ++i) {
    render::fx::Particle p;
    p.pos = {i * 0.3, 1, 2};
    p.vel = {0, 1, 0};
    p.born = now;
    p.life = 1;
    p.size = 0.5;
    p.color = c;
    p.alpha = 1;
    p.kind = std::uint8_t(i % 5);
    fx.particle(p);
  }
  fx.end();
}

void BM_FxDrawFrame(benchmark::State& state) {
  engine::testing::Host host;
  for (const char* s : {"fx_particle", "fx_particle_add", "fx_sprite", "fx_sprite_add", "fx_decal",
                        "fx_decal_add", "fx_bar"}) {
    Ref<Shader> shader;
    shader.instantiate();
    host.add_resource(std::string("res://shaders/") + s + ".gdshader", shader);
  }
  const RID scenario = engine::testing::world(
                           *Object::cast_to<SceneTree>(Engine::get_singleton()->get_main_loop())->get_root())
                           ->get_scenario();
  gd::fx::FxDraw fx(scenario, 512, 512);
  double now = 1000;
  draw_frame(fx, now);
  host.frame(0.016);
  auto& rec = host.recorder();
  const uint64_t mark = rec.mark();
  const uint64_t first = host.frame_count();
  for (auto _ : state) {
    now += 16;
    draw_frame(fx, now);
    host.frame(0.016);
  }
  const double frames = double(host.frame_count() - first);
  double floats = 0;
  for (uint64_t f = first; f < host.frame_count(); ++f) floats += double(rec.uploads(f).floats);
  state.counters["engine_calls"] = double(rec.since(mark).size()) / frames;
  state.counters["upload_bytes"] = floats * 4 / frames;
}
BENCHMARK(BM_FxDrawFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
