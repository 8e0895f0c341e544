// The game view's frame on the engine stand-in.
// - BM_FogRefresh: the fog texture of a 1528 x 1528 mirror refreshed after 20
//   small sight rectangles changed (arg 0) against a whole-grid change (arg 1).
// - BM_ViewFrame: one whole `GameView::draw` of a 512 x 512 four-seat mirror
//   with 2,000 units in view, through real batches, the entity layer and the
//   world layers: ms per frame and instances uploaded per frame. Arg 1 = 1:
//   the units come in one server snapshot of one owner (100,000 of them: the
//   mirror keeps what a match can hold).
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>

#include "bench/figures.hpp"
#include "core/src/net/protocol.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "data/src/data/units.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/batches/batches.hpp"
#include "gd/src/borders/borders.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/overlays/supply_rings.hpp"
#include "gd/src/roads.hpp"
#include "render/src/model_keys.hpp"

using namespace godot;
namespace et = engine::testing;
namespace cw = core::net::client_world;
namespace wf = client_world_fixture;

namespace {

Ref<ImageTexture> r8_texture(std::int32_t w, std::int32_t h) {
  PackedByteArray bytes;
  bytes.resize(int64_t(w) * h);
  bytes.fill(0);
  return ImageTexture::create_from_image(Image::create_from_data(w, h, false, Image::FORMAT_R8, bytes));
}

void add_shader(et::Host& host, const std::string& path) {
  Ref<Shader> s;
  s.instantiate();
  host.add_resource(path.c_str(), s);
}

void BM_FogRefresh(benchmark::State& state) {
  const bool everything = state.range(0) == 1;
  constexpr std::int32_t SIDE = 1528;
  et::Host host;
  host.recorder().set_logging(false);
  gd::lib::bind::register_class<gd::game_view::GameView>();
  auto* view = memnew(gd::game_view::GameView);
  host.tree()->get_root()->add_child(view);
  view->fog_tex = r8_texture(SIDE, SIDE);
  cw::ClientWorld world;
  world.map.w = SIDE;
  world.map.h = SIDE;
  world.vision = core::sim::vision::VisionGrid(SIDE, SIDE, false);
  for (std::size_t i = 0; i < world.vision.data.size(); ++i) world.vision.data[i] = std::uint8_t(i % 3);
  view->sync_textures(world);  // sizes the buffer
  std::uint64_t frame = 0;
  for (auto _ : state) {
    if (everything) {
      world.vision.changed_all = true;
      world.vision.all_lit = false;
    } else {
      // Twenty sight discs' boxes of 25 x 25 tiles spread over the map.
      world.vision.changed_all = false;
      world.vision.all_lit = true;
      world.vision.newly_explored.clear();
      for (std::int32_t k = 0; k < 20; ++k) {
        const std::int32_t x = (k * 73 + std::int32_t(frame) * 7) % (SIDE - 25);
        const std::int32_t z = (k * 151 + 11) % (SIDE - 25);
        world.vision.newly_explored.insert(world.vision.newly_explored.end(), {x, z, x + 24, z + 24});
      }
    }
    ++world.vision_version;
    view->sync_textures(world);
    ++frame;
  }
  state.counters["side"] = SIDE;
  state.counters["rects"] = everything ? 0 : 20;
}
BENCHMARK(BM_FogRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ViewFrame(benchmark::State& state) {
  const auto units = std::size_t(state.range(0));
  const bool by_snapshot = state.range(1) != 0;
  constexpr std::size_t SIDE = 512;
  et::Host host;
  host.recorder().set_logging(false);
  gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
  gd::lib::bind::register_class<gd::game_view::GameView>();
  for (std::size_t v = 0; v < gd::batches::SHADER_VARIANT_COUNT; ++v)
    add_shader(host, gd::batches::shader_path(gd::batches::ShaderVariant(v)));
  for (const char* path : {gd::borders::BORDER_SHADER, gd::overlays::SUPPLY_RING_SHADER,
                           gd::roads::ROAD_SHADER, "res://shaders/fx_particle.gdshader",
                           "res://shaders/fx_particle_add.gdshader", "res://shaders/fx_sprite.gdshader",
                           "res://shaders/fx_sprite_add.gdshader", "res://shaders/fx_decal.gdshader",
                           "res://shaders/fx_decal_add.gdshader", "res://shaders/fx_bar.gdshader"})
    add_shader(host, path);

  Ref<gd::meshes::ModelLibrary> lib;
  lib.instantiate();
  static const std::string row(SIDE, '.');
  const std::vector<std::string_view> rows(SIDE, row);
  cw::ClientWorld world = wf::world(wf::start(rows, 4, 0));
  const char* types[] = {"hoplite", "light_cavalry", "tank", "trireme"};
  if (by_snapshot) {
    // A server's snapshot of that many units of one owner in a square
    // around (256, 256): the mirror takes what a match can hold.
    core::net::protocol::Snapshot snap;
    snap.tick = 1;
    snap.u.emplace();
    const auto hoplite = std::int32_t(data::data::units::UNIT_INDEX().at(std::string("hoplite")));
    for (std::size_t i = 0; i < units; ++i) {
      snap.u->push_back({.id = std::uint32_t(i + 1),
                         .type = hoplite,
                         .owner = 1,
                         .x = std::int32_t((156 + double(i % 200)) * 64),
                         .z = std::int32_t((156 + double(i / 200 % 200)) * 64),
                         .hp = 10,
                         .max_hp = 10,
                         .anim = 1});
    }
    world.apply(std::move(snap), 100000);
  } else {
    for (std::size_t i = 0; i < units; ++i) {
      const auto id = std::uint32_t(i + 1);
      cw::CUnit u = wf::unit(id, std::int32_t(i % 4), types[i % 4], 156 + double(i % 50) * 4.0,
                             156 + double(i / 50) * 5.0);
      u.anim = 1;
      world.units.insert(id, u);
    }
  }
  for (const cw::CUnit& u : world.units) {
    render::model_keys::UnitModelArgs args;
    args.nation = world.players[std::size_t(u.owner)].info.nation;
    lib->insert_model("unit:" + render::model_keys::unit_model(*lib.ptr(), *u.def, std::int32_t(u.id), args),
                      figures::quad());
  }

  auto* view = memnew(gd::game_view::GameView);
  host.tree()->get_root()->add_child(view);
  auto* cam = memnew(Camera3D);
  host.tree()->get_root()->add_child(cam);
  cam->look_at_from_position(Vector3(256, 180, 420), Vector3(256, 0, 256));
  const RID scenario = view->get_world_3d()->get_scenario();
  view->library = lib;
  view->fog_tex = r8_texture(SIDE, SIDE);
  view->terr_tex = r8_texture(SIDE, SIDE);
  view->batches = std::make_shared<gd::batches::Batches>(scenario);
  view->entities =
      std::make_shared<gd::entities::EntityLayer>(world, scenario, Variant(), Variant(), Variant());
  view->layers = std::make_shared<gd::layers::Layers>(world, *lib.ptr(), scenario, world.map.heights,
                                                      Ref<Texture2D>(view->fog_tex),
                                                      Ref<Texture2D>(view->terr_tex), Ref<Texture2D>());
  view->view_rect = {100, 100, 412, 412};
  double now = 100000;
  std::size_t tick = 0;
  std::uint64_t instances = 0, frames = 0;
  const auto step = [&] {
    for (auto& slot : world.units.slots) {
      if (!slot) continue;
      slot->second.x += (tick % 2 == 0) ? 0.05 : -0.05;
    }
    ++tick;
    now += 16;
    view->draw(world, {}, now);
  };
  for (int i = 0; i < 5; ++i) step();
  for (auto _ : state) {
    step();
    instances += std::uint64_t(view->draw_stats().y);
    ++frames;
  }
  state.counters["units"] = double(units);
  state.counters["mirrored"] = double(world.units.size());
  state.counters["map_side"] = double(SIDE);
  state.counters["drawn"] = double(view->draw_stats().x);
  state.counters["instances_per_frame"] = double(instances) / double(frames);
}
BENCHMARK(BM_ViewFrame)->Args({2000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
