// The game view's frame on the engine stand-in.
// - BM_FogRefresh: the fog texture of a 1528 x 1528 mirror refreshed after 20
//   small sight rectangles changed (arg 0) against a whole-grid change (arg 1).
// - BM_ViewFrame: one whole `GameView::draw` of a 512 x 512 four-seat mirror
//   with 2,000 units in view, through real batches, the entity layer and the
//   world layers: ms per frame and instances uploaded per frame. Arg 1 = 1:
//   the units come in one server snapshot of one owner (100,000 of them: the
//   mirror keeps what a match can hold).
// - BM_HostileMirror: the most a server can make the client hold and draw: a
//   start of 48 players (24 seats and their reserve slots) on a 1528 x 1528
//   map, then snapshots that fill every bound of the mirror: 1,200 units of
//   each player and 1,200 of owners off the list (all in view), buildings of
//   the smallest footprint (2 x 2) covering the map twice, resource nodes
//   over every tile and 4,096 events of every kind. The session's apply of
//   each snapshot is timed once (apply_*_ms), then the first frame after
//   them (first_frame_ms) and each frame after that, with the frame's parts
//   (ms_<part>, per frame). Arg 0 = 1 leaves the buildings out, to tell
//   their share from the rest's.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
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
#include "client/tests/session_fixture.hpp"
#include "core/src/net/protocol.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "data/src/data/buildings.hpp"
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

// The shaders the view's layers load.
void add_view_shaders(et::Host& host) {
  for (std::size_t v = 0; v < gd::batches::SHADER_VARIANT_COUNT; ++v)
    add_shader(host, gd::batches::shader_path(gd::batches::ShaderVariant(v)));
  for (const char* path : {gd::borders::BORDER_SHADER, gd::overlays::SUPPLY_RING_SHADER,
                           gd::roads::ROAD_SHADER, "res://shaders/fx_particle.gdshader",
                           "res://shaders/fx_particle_add.gdshader", "res://shaders/fx_sprite.gdshader",
                           "res://shaders/fx_sprite_add.gdshader", "res://shaders/fx_decal.gdshader",
                           "res://shaders/fx_decal_add.gdshader", "res://shaders/fx_bar.gdshader"})
    add_shader(host, path);
}

// A view of the world with every layer, its camera looking down on the
// tiles around (centre, centre) and 312 tiles across them in view.
gd::game_view::GameView* make_view(et::Host& host, cw::ClientWorld& world,
                                   const Ref<gd::meshes::ModelLibrary>& lib, double centre) {
  auto* view = memnew(gd::game_view::GameView);
  host.tree()->get_root()->add_child(view);
  auto* cam = memnew(Camera3D);
  host.tree()->get_root()->add_child(cam);
  cam->look_at_from_position(Vector3(centre, 180, centre + 164), Vector3(centre, 0, centre));
  const RID scenario = view->get_world_3d()->get_scenario();
  view->library = lib;
  view->fog_tex = r8_texture(world.map.w, world.map.h);
  view->terr_tex = r8_texture(world.map.w, world.map.h);
  view->batches = std::make_shared<gd::batches::Batches>(scenario);
  view->entities =
      std::make_shared<gd::entities::EntityLayer>(world, scenario, Variant(), Variant(), Variant());
  view->layers = std::make_shared<gd::layers::Layers>(world, *lib.ptr(), scenario, world.map.heights,
                                                      Ref<Texture2D>(view->fog_tex),
                                                      Ref<Texture2D>(view->terr_tex), Ref<Texture2D>());
  view->view_rect = {centre - 156, centre - 156, centre + 156, centre + 156};
  return view;
}

// A model for every unit of the mirror (owners off the list look like the
// first player's).
void insert_unit_models(gd::meshes::ModelLibrary& lib, const cw::ClientWorld& world) {
  for (const cw::CUnit& u : world.units) {
    render::model_keys::UnitModelArgs args;
    const bool listed = u.owner >= 0 && std::size_t(u.owner) < world.players.size();
    args.nation = world.players[listed ? std::size_t(u.owner) : 0].info.nation;
    lib.insert_model("unit:" + render::model_keys::unit_model(lib, *u.def, std::int32_t(u.id), args),
                     figures::quad());
  }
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
  add_view_shaders(host);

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
  insert_unit_models(*lib.ptr(), world);

  auto* view = make_view(host, world, lib, 256);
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

// ---------------------------------------------------------------- a hostile server

namespace protocol = core::net::protocol;
using core::sim::commands::GameEvent;

constexpr std::int32_t HOSTILE_SIDE = 1528;

// One default event of every game kind, then a chat line.
template <std::size_t... K>
std::vector<protocol::ClientEvent> one_of_each_kind(std::index_sequence<K...>) {
  std::vector<protocol::ClientEvent> v{protocol::ClientEvent{GameEvent{std::in_place_index<K>}}...};
  v.push_back(
      protocol::ClientEvent{protocol::ChatEvent{protocol::chat::Chat{.from = "Ann", .text = "hello"}}});
  return v;
}

std::unique_ptr<protocol::Snapshot> hostile_snapshot(double tick) {
  auto snap = std::make_unique<protocol::Snapshot>();
  snap->tick = tick;
  return snap;
}

// Units of every listed owner and of one off the list, 1,200 each, spread
// over the 300 x 300 tiles in view; and the most events of each kind.
std::unique_ptr<protocol::Snapshot> hostile_units_and_events(std::size_t players) {
  auto snap = hostile_snapshot(1);
  snap->u.emplace();
  const auto hoplite = std::int32_t(data::data::units::UNIT_INDEX().at(std::string("hoplite")));
  const std::size_t per_owner = cw::ClientWorld::unit_bound();
  for (std::size_t i = 0; i < (players + 1) * per_owner; ++i) {
    snap->u->push_back({.id = std::uint32_t(i + 1),
                        .type = hoplite,
                        .owner = std::int32_t(i / per_owner),
                        .x = std::int32_t((100 + double(i % 300)) * 64),
                        .z = std::int32_t((100 + double(i / 300 % 300)) * 64),
                        .hp = 10,
                        .max_hp = 10,
                        .anim = 1});
  }
  const auto kinds = one_of_each_kind(std::make_index_sequence<std::variant_size_v<GameEvent>>{});
  snap->ev.emplace();
  for (std::size_t n = 0; n < cw::ClientWorld::EVENTS_PER_KIND; ++n)
    snap->ev->insert(snap->ev->end(), kinds.begin(), kinds.end());
  return snap;
}

// Finished granaries, the smallest footprint (2 x 2), over the whole map
// once, of the listed owners in turn.
std::unique_ptr<protocol::Snapshot> hostile_buildings(std::uint32_t first_id, std::size_t players,
                                                      double tick) {
  auto snap = hostile_snapshot(tick);
  snap->b.emplace();
  const auto granary = std::int32_t(data::data::buildings::BUILDING_INDEX().at("granary"));
  const std::size_t across = HOSTILE_SIDE / 2;
  snap->b->reserve(across * across);
  for (std::size_t i = 0; i < across * across; ++i) {
    snap->b->push_back({.id = first_id + std::uint32_t(i),
                        .type = granary,
                        .owner = std::int32_t(i % players),
                        .tx = std::int32_t(i % across * 2),
                        .tz = std::int32_t(i / across * 2),
                        .hp = 100,
                        .max_hp = 100,
                        .flags = 1});
  }
  return snap;
}

// Nodes of two by two tiles over the whole map.
std::unique_ptr<protocol::Snapshot> hostile_nodes(std::uint32_t first_id, double tick) {
  auto snap = hostile_snapshot(tick);
  snap->oil.emplace();
  const std::int32_t across = HOSTILE_SIDE / 2;
  for (std::int32_t i = 0; i < across * across; ++i) {
    snap->oil->push_back({.id = first_id + std::uint32_t(i),
                          .kind = 2,
                          .tx = i % across * 2,
                          .tz = i / across * 2,
                          .size = 2,
                          .rare = -1});
  }
  return snap;
}

// The session's handling of one snapshot, in ms.
double deliver_ms(session_fixture::Fixture& f, std::unique_ptr<protocol::Snapshot> snap) {
  std::vector<client::net::transport::TransportEvent> batch;
  batch.push_back(client::net::transport::event::Snapshot{std::move(snap)});
  f.transport->queued.push_back(std::move(batch));
  const auto t0 = std::chrono::steady_clock::now();
  f.s().update();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The session's time for the snapshots that fill the mirror's bounds: the
// buildings come in two, each covering the map once, as no one message could
// carry them.
struct HostileApply {
  double units_events_ms = 0, buildings_ms = 0, nodes_ms = 0;
};
HostileApply fill_the_bounds(session_fixture::Fixture& f, std::size_t players, bool buildings) {
  HostileApply t;
  t.units_events_ms = deliver_ms(f, hostile_units_and_events(players));
  const std::uint32_t first = 10'000'000;
  const auto tiles = std::uint32_t(HOSTILE_SIDE) * std::uint32_t(HOSTILE_SIDE);
  if (buildings) {
    t.buildings_ms = deliver_ms(f, hostile_buildings(first, players, 2));
    t.buildings_ms += deliver_ms(f, hostile_buildings(first + tiles, players, 3));
  }
  t.nodes_ms = deliver_ms(f, hostile_nodes(first + 2 * tiles, 4));
  return t;
}

void BM_HostileMirror(benchmark::State& state) {
  et::Host host;
  host.recorder().set_logging(false);
  gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
  gd::lib::bind::register_class<gd::game_view::GameView>();
  add_view_shaders(host);

  static const std::string row(std::size_t(HOSTILE_SIDE), '.');
  const std::vector<std::string_view> rows(std::size_t(HOSTILE_SIDE), row);
  core::sim::game::GameSettings settings;
  settings.map_size = data::map::terrain::MapSize::gigantic;
  const std::size_t players = cw::start_player_bound(settings);
  session_fixture::Fixture f{0, wf::start(rows, players, 0, settings)};
  cw::ClientWorld& world = f.s().world;

  const HostileApply applied = fill_the_bounds(f, players, state.range(0) == 0);

  Ref<gd::meshes::ModelLibrary> lib;
  lib.instantiate();
  lib->insert_model("bld:granary:0", figures::quad());
  insert_unit_models(*lib.ptr(), world);
  auto* view = make_view(host, world, lib, 250);
  double now = 100000;
  std::vector<protocol::ClientEvent> events;
  // As the view takes the session's effect lists each frame.
  const auto frame = [&] {
    events.clear();
    for (auto& e : std::exchange(f.s().effects, {})) events.emplace_back(std::move(e));
    for (auto& e : std::exchange(f.s().missiles, {})) events.emplace_back(std::move(e));
    now += 16;
    view->draw(world, events, now);
  };
  const auto t0 = std::chrono::steady_clock::now();
  frame();
  const double first_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  frame();
  view->layers->parts = gd::layers::PartTimes{.on = true};
  std::uint64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  state.counters["players"] = double(world.players.size());
  state.counters["units"] = double(world.units.size());
  state.counters["buildings"] = double(world.buildings.size());
  state.counters["nodes"] = double(world.nodes.size());
  state.counters["events_seen"] = double(f.s().events_seen);
  state.counters["refused"] =
      double(world.refused_units + world.refused_buildings + world.refused_nodes + world.refused_events);
  state.counters["apply_units_events_ms"] = applied.units_events_ms;
  state.counters["apply_buildings_ms"] = applied.buildings_ms;
  state.counters["apply_nodes_ms"] = applied.nodes_ms;
  state.counters["first_frame_ms"] = first_ms;
  for (std::size_t p = 0; p < gd::layers::PART_COUNT; ++p) {
    const double ms = double(view->layers->parts.ns[p]) / 1.0e6 / double(frames);
    if (ms >= 0.05) state.counters[std::string("ms_") + gd::layers::PART_NAMES[p]] = ms;
  }
}
BENCHMARK(BM_HostileMirror)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
