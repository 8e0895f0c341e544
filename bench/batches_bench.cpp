// Frames of the stress scene: a grid of side 100 or 150 (10,000 or 22,500
// walking instances) over one rigged and one static model, with and without
// CV_LOD0 (everything at full detail, so fewer, fuller batches).
//
// BM_StressFrame runs whole engine frames of the StressTest node (wall time
// per frame). BM_PushEnd drives the same instances through Batches directly
// so that the push loop and the upload in `end` are timed apart
// (`push_ms`, `end_ms`). `end_recorded_ms` is `end` with the stand-in's call
// log on, so its difference to `end_ms` is what recording the uploads costs;
// `floats_per_frame` is the buffer volume the stand-in copies per frame.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/core/memory.hpp>

#include "data/src/util/js.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/batches/batches.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/stress/stress.hpp"

using namespace godot;
using gd::batches::ShaderVariant;
namespace et = engine::testing;

namespace {

// A rippled sheet of 12 x 12 vertices: enough for the reduced levels of
// detail to keep a mesh.
assets::packs::PackModel sheet(bool rigged) {
  const int n = 12;
  assets::packs::PackModel m;
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      m.positions.push_back({float(x) * 0.1F, float((x * 7 + z * 3) % 5) * 0.05F, float(z) * 0.1F});
      m.normals.push_back({0, 1, 0});
      m.colors.push_back({120, 90, 60, 255});
      m.material.push_back(0.0F);
    }
  for (int z = 0; z + 1 < n; ++z)
    for (int x = 0; x + 1 < n; ++x) {
      const auto a = std::uint32_t(z * n + x), b = a + 1, c = a + std::uint32_t(n), d = c + 1;
      m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
  m.rigged = rigged;
  return m;
}

struct Scene {
  et::Host host;
  Ref<gd::meshes::ModelLibrary> lib;

  Scene() {
    host.recorder().set_logging(false);
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    gd::lib::bind::register_class<gd::stress::StressTest>();
    for (size_t v = 0; v < gd::batches::SHADER_VARIANT_COUNT; ++v) {
      Ref<Shader> s;
      s.instantiate();
      host.add_resource(gd::batches::shader_path(ShaderVariant(v)), s);
    }
    lib.instantiate();
    lib->insert_model("walker", sheet(true));
    lib->insert_model("crate", sheet(false));
    // A camera low over the grid, so that near, middle and far cells mix.
    auto* camera = memnew(Camera3D);
    host.tree()->get_root()->add_child(camera);
    camera->set_position(Vector3(40, 6, 20));
  }
  ~Scene() { lib.unref(); }
};

void set_full_detail(bool p_on) {
  if (p_on)
    ::setenv("CV_LOD0", "1", 1);
  else
    ::unsetenv("CV_LOD0");
}

void BM_StressFrame(benchmark::State& state) {
  const int64_t side = state.range(0);
  set_full_detail(state.range(1) != 0);
  Scene scene;
  auto* node = memnew(gd::stress::StressTest);
  scene.host.tree()->get_root()->add_child(node);
  PackedStringArray keys;
  keys.push_back("walker");
  keys.push_back("crate");
  node->setup(scene.lib, keys, side);
  scene.host.frame(0.016);  // first frame: batches made, storage grown
  for (auto _ : state) scene.host.frame(0.016);
  state.counters["instances"] = double(node->unit_count());
  state.counters["batches"] = double(node->batches()->batch_count());
  set_full_detail(false);
}
BENCHMARK(BM_StressFrame)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({150, 0})
    ->Args({150, 1})
    ->Unit(benchmark::kMillisecond);

void BM_PushEnd(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const int64_t side = state.range(0);
  const bool full = state.range(1) != 0;
  Scene scene;
  const RID scenario = engine::testing::world(*scene.host.tree()->get_root())->get_scenario();
  gd::batches::Batches batches(scenario);
  const auto cells = gd::stress::grid(side, 2);
  const std::pair<const char*, ShaderVariant> models[] = {{"walker", ShaderVariant::Human},
                                                          {"crate", ShaderVariant::Static}};
  double push_s = 0, end_s = 0, recorded_s = 0, t = 0;
  uint64_t frames = 0;
  auto push_all = [&] {
    batches.begin();
    for (const auto& c : cells) {
      const float s = float(data::util::js::sin(double(c.phase * 6.28F + float(t) * 6.0F)));
      const float z = std::fmod(c.phase * 10.0F + float(t) * 1.2F, 20.0F) + c.z;
      const auto pose = gd::stress::walking_pose(s);
      const float dx = 40.0F - c.x, dz = 20.0F - z;
      const std::uint8_t level =
          full ? 0 : gd::batches::Batches::lod_for(675.6F, std::sqrt(dx * dx + 5.2F * 5.2F + dz * dz));
      const auto& tint = gd::stress::TINTS[c.tint];
      const gd::batches::InstanceValues v = {1, 0, 0, 0, 1, 0, 0, 0, 1, c.x, 0, z, tint[0], tint[1], tint[2]};
      batches.push_alpha(*scene.lib.ptr(), models[c.model].first, models[c.model].second, level, 1.0F, v,
                         &pose);
    }
  };
  push_all();
  batches.end();
  for (auto _ : state) {
    t += 0.016;
    const auto t0 = clock::now();
    push_all();
    const auto t1 = clock::now();
    batches.end();
    const auto t2 = clock::now();
    // The same upload once more with the call log on.
    scene.host.recorder().set_logging(true);
    const auto t3 = clock::now();
    batches.end();
    const auto t4 = clock::now();
    scene.host.recorder().set_logging(false);
    scene.host.recorder().clear();
    push_s += std::chrono::duration<double>(t1 - t0).count();
    end_s += std::chrono::duration<double>(t2 - t1).count();
    recorded_s += std::chrono::duration<double>(t4 - t3).count();
    ++frames;
  }
  state.counters["instances"] = double(cells.size());
  state.counters["batches"] = double(batches.batch_count());
  state.counters["push_ms"] = push_s * 1000.0 / double(frames);
  state.counters["end_ms"] = end_s * 1000.0 / double(frames);
  state.counters["end_recorded_ms"] = recorded_s * 1000.0 / double(frames);
  uint64_t floats = 0;
  for (const auto& [key, list] : batches.batches())
    for (const auto& e : list)
      floats += e.batch.capacity * (gd::batches::SLOT_FLOATS + gd::batches::POSE_FLOATS);
  state.counters["floats_per_frame"] = double(floats);
}
BENCHMARK(BM_PushEnd)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({150, 0})
    ->Args({150, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
