// The view's picking over 5,000 pick points: `pick` (a pointer in the middle
// of the screen, every point projected and scored) and `units_in_rect` (a
// rectangle over the middle third of the screen), both over the same list.
// The points are those of a crowded frame: units of two players, buildings
// and resource nodes spread over a 64 x 64 area in view of a camera on the
// engine stand-in. Reports microseconds per call.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_int64_array.hpp>

#include "core/tests/client_world_fixture.hpp"
#include "data/src/util/rng.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/game_view/mod.hpp"

using namespace godot;
namespace et = engine::testing;
namespace cw = core::net::client_world;
namespace wf = client_world_fixture;

namespace {

constexpr std::size_t POINTS = 5000;
const std::string ROW(64, '.');

struct Scene {
  et::Host host;
  cw::ClientWorld world = wf::world(std::vector<std::string_view>(64, ROW));
  gd::game_view::GameView* view = nullptr;
  Camera3D* cam = nullptr;

  Scene() {
    host.recorder().set_logging(false);
    gd::lib::bind::register_class<gd::game_view::GameView>();
    view = memnew(gd::game_view::GameView);
    host.tree()->get_root()->add_child(view);
    view->map = world.map;
    const RID scenario =
        engine::testing::world(
            *Object::cast_to<SceneTree>(Engine::get_singleton()->get_main_loop())->get_root())
            ->get_scenario();
    view->entities =
        std::make_shared<gd::entities::EntityLayer>(world, scenario, Variant(), Variant(), Variant());
    cam = memnew(Camera3D);
    host.tree()->get_root()->add_child(cam);
    cam->look_at_from_position(Vector3(32, 40, 80), Vector3(32, 0, 32));

    data::util::rng::Rng rng(17U);
    auto& entries = view->entities->entries;
    for (std::uint32_t i = 0; i < POINTS; ++i) {
      const std::uint8_t kind = i % 10 == 0 ? 1 : (i % 10 == 1 ? 2 : 0);
      entries.push_back(gd::entities::Entry{.x = rng.next() * 64,
                                            .y = 0.5,
                                            .z = rng.next() * 64,
                                            .radius = kind == 1 ? 1.24 : 0.6,
                                            .min_scale = 1.0,
                                            .id = i + 1,
                                            .owner = kind == 2 ? -1 : std::int32_t(i % 2),
                                            .kind = kind});
      if (kind == 2) view->pick.explored_nodes.insert(i + 1);
    }
  }
  ~Scene() { view->entities.reset(); }
};

void BM_Pick(benchmark::State& state) {
  Scene scene;
  std::size_t hits = 0;
  for (auto _ : state) {
    const Dictionary d = scene.view->pick_at(576, 324, 10);
    hits += d.is_empty() ? 0 : 1;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["points"] = double(POINTS);
}
BENCHMARK(BM_Pick)->Unit(benchmark::kMicrosecond);

void BM_UnitsInRect(benchmark::State& state) {
  Scene scene;
  std::size_t selected = 0;
  for (auto _ : state) {
    const PackedInt64Array ids = scene.view->units_in_rect(384, 216, 768, 432);
    selected = std::size_t(ids.size());
    benchmark::DoNotOptimize(selected);
  }
  state.counters["points"] = double(POINTS);
  state.counters["selected"] = double(selected);
}
BENCHMARK(BM_UnitsInRect)->Unit(benchmark::kMicrosecond);

}  // namespace
