// The road layer on the main thread and the body of its worker thread.

#include "gd/src/roads.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/texture_layered.hpp>
#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "client/src/util/thread.hpp"
#include "core/src/net/client_world.hpp"
#include "data/src/util/js.hpp"
#include "render/src/road_network.hpp"

namespace gd::roads {

namespace channel = ::client::util::channel;
namespace js = ::data::util::js;
namespace road_network = ::render::road_network;
using godot::Mesh;

namespace {

constexpr std::uint32_t FNV_OFFSET = 2166136261U;
constexpr std::uint32_t FNV_PRIME = 16777619U;
constexpr std::uint64_t NEVER = std::numeric_limits<std::uint64_t>::max();
// Road wear alone asks for a rebuild at most this often.
constexpr double WEAR_INTERVAL_MS = 700;
constexpr double CHUNK = road_builder::CHUNK_TILES;

static_assert(ROAD_SURFACE_FLAGS ==
              ((std::int64_t(Mesh::ARRAY_CUSTOM_RGBA_FLOAT) << Mesh::ARRAY_FORMAT_CUSTOM0_SHIFT) |
               (std::int64_t(Mesh::ARRAY_CUSTOM_RGBA_FLOAT) << Mesh::ARRAY_FORMAT_CUSTOM1_SHIFT) |
               (std::int64_t(Mesh::ARRAY_CUSTOM_RGBA_FLOAT) << Mesh::ARRAY_FORMAT_CUSTOM2_SHIFT)));

std::uint32_t mix(std::uint32_t h, std::uint32_t v) { return (h ^ v) * FNV_PRIME; }
std::uint32_t bits(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// How far the road worker's niceness sits above that of the thread that
// starts it (the engine's), whatever the engine process runs at: an absolute
// value would put the worker above an engine started at a higher niceness.
// (The scheduler's idle class was tried: the worker still took a few
// milliseconds of a busy frame now and then, as at this distance, and frames
// drawn 60 a second came out slower on average.)
constexpr int WORKER_NICE_ABOVE = 10;
// The lowest priority the scheduler gives: the distance stops there.
constexpr int NICEST = 19;

// The niceness of the calling thread; 0 when it cannot be read (-1 is a
// valid niceness, so the error shows in errno alone).
int own_niceness() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  return errno == 0 ? nice : 0;
}

// The engine's tick counter in milliseconds.
double ticks_ms() { return static_cast<double>(godot::Time::get_singleton()->get_ticks_usec()) / 1000.0; }

void print_error(const char* function, const std::string& text) {
  godot::_err_print_error(function, __FILE__, __LINE__, godot::String::utf8(text.c_str()));
}

// The value of a per-vertex list, 0 past its end: a short list gives a dull
// vertex rather than a read past the list.
float at(const std::vector<float>& values, std::size_t i) { return i < values.size() ? values[i] : 0.0F; }

std::optional<std::thread> spawn_system(std::string name, std::function<void()> body, std::string& error) {
  // The worker yields to the frame: where the engine's thread and the worker
  // share a core, a build fills the time between frames rather than
  // stretching them. Refused, the worker runs at its creator's priority.
  const int nice = std::min(own_niceness() + WORKER_NICE_ABOVE, NICEST);
  std::function<void()> lowered = [body = std::move(body), nice] {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice);
    body();
  };
  return client::util::thread::spawn_named(std::move(name), std::move(lowered), error);
}

}  // namespace

// ---------------------------------------------------------------- the worker

void worker(road_builder::GroundCopy copy, channel::Receiver<Request> requests,
            channel::Sender<Result> results, const BuildStep& build) {
  // Nothing may escape a thread's body: an exception there ends the whole
  // process. A broken invariant ends the worker with one report instead.
  try {
    road_builder::RoadBuilder builder(std::move(copy));
    for (;;) {
      std::vector<road_builder::RoadChunk> chunks;
      {
        channel::Received<Request> got = requests.recv();
        if (!got) return;  // the layer is gone
        const Request& request = *got.value;
        builder.tiles_changed(request.edits);
        chunks = build ? build(builder, request) : builder.build(request);
      }
      // The request, and with it the road grid, is let go before the answer
      // goes: once the layer has the answer, the grid is the layer's alone.
      if (!results.send(Result(std::move(chunks)))) return;
    }
  } catch (const std::exception& e) {
    results.send(Result(std::string(e.what())));
  } catch (...) {
    results.send(Result(std::string("unknown error")));
  }
}

// ---------------------------------------------------------------- meshes

godot::Ref<godot::ArrayMesh> road_mesh(const road_geometry::RoadMeshArrays& arrays) {
  const std::size_t n = arrays.pos.size() / 3;
  const auto count = static_cast<std::int64_t>(n);
  godot::PackedVector3Array positions, normals;
  godot::PackedFloat32Array custom0, custom1, custom2;
  positions.resize(count);
  normals.resize(count);
  custom0.resize(4 * count);
  custom1.resize(4 * count);
  custom2.resize(4 * count);
  godot::Vector3* pos = positions.ptrw();
  godot::Vector3* nor = normals.ptrw();
  float* c0 = custom0.ptrw();
  float* c1 = custom1.ptrw();
  float* c2 = custom2.ptrw();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t v = 3 * i;
    pos[i] = godot::Vector3(arrays.pos[v], arrays.pos[v + 1], arrays.pos[v + 2]);
    nor[i] = godot::Vector3(at(arrays.normal, v), at(arrays.normal, v + 1), at(arrays.normal, v + 2));
    float* a = c0 + 4 * i;
    float* b = c1 + 4 * i;
    float* c = c2 + 4 * i;
    for (std::size_t k = 0; k < 3; ++k) {
      a[k] = at(arrays.col, v + k);
      b[k] = at(arrays.ground_col, v + k);
      c[k] = at(arrays.attr, v + k);
    }
    a[3] = at(arrays.blend, i);
  }

  // The builder winds triangles the other way from the engine. A trailing
  // group of fewer than three corners is no triangle and is left out.
  const std::size_t corners = arrays.idx.size() / 3 * 3;
  godot::PackedInt32Array indices;
  indices.resize(static_cast<std::int64_t>(corners));
  std::int32_t* idx = indices.ptrw();
  for (std::size_t t = 0; t < corners; t += 3) {
    idx[t] = static_cast<std::int32_t>(arrays.idx[t]);
    idx[t + 1] = static_cast<std::int32_t>(arrays.idx[t + 2]);
    idx[t + 2] = static_cast<std::int32_t>(arrays.idx[t + 1]);
  }

  godot::Array surface;
  surface.resize(Mesh::ARRAY_MAX);
  surface[Mesh::ARRAY_VERTEX] = positions;
  surface[Mesh::ARRAY_NORMAL] = normals;
  surface[Mesh::ARRAY_CUSTOM0] = custom0;
  surface[Mesh::ARRAY_CUSTOM1] = custom1;
  surface[Mesh::ARRAY_CUSTOM2] = custom2;
  surface[Mesh::ARRAY_INDEX] = indices;
  godot::Ref<godot::ArrayMesh> mesh;
  mesh.instantiate();
  mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, surface, godot::TypedArray<godot::Array>(),
                                godot::Dictionary(), ROAD_SURFACE_FLAGS);
  return mesh;
}

// ---------------------------------------------------------------- the layer

RoadLayer::RoadLayer(const ClientWorld& world, std::span<const float> heights, godot::RID scenario,
                     const Textures& textures, WorkerHooks hooks)
    : scenario_(scenario),
      last_time_(-std::numeric_limits<double>::infinity()),
      last_roads_(NEVER),
      bld_version_(NEVER),
      copied_roads_(NEVER) {
  const auto width = static_cast<std::uint32_t>(world.map.w);
  const auto height = static_cast<std::uint32_t>(world.map.h);
  chunks_per_row_ = (width + 15) / 16;
  tile_count_ = world.map.tiles.size();

  road_builder::GroundCopy copy{.tiles = world.map.tiles,
                                .heights = std::vector<float>(heights.begin(), heights.end()),
                                .cleared = world.cleared,
                                .width = width,
                                .height = height,
                                .flatten = true,
                                .biome = static_cast<std::uint8_t>(world.map.biome)};
  auto [request_tx, request_rx] = channel::channel<Request>();
  auto [result_tx, result_rx] = channel::channel<Result>();
  requests_.emplace(std::move(request_tx));
  results_.emplace(std::move(result_rx));

  // A thread body must be copyable, the channel ends are not: they travel
  // in a shared box the body empties when it starts. When no thread starts,
  // the box goes with the body and the request channel is closed.
  struct Inputs {
    road_builder::GroundCopy copy;
    channel::Receiver<Request> requests;
    channel::Sender<Result> results;
    BuildStep build;
  };
  auto inputs = std::make_shared<Inputs>(
      Inputs{std::move(copy), std::move(request_rx), std::move(result_tx), std::move(hooks.build)});
  std::function<void()> body = [inputs = std::move(inputs)] {
    Inputs in = std::move(*inputs);
    worker(std::move(in.copy), std::move(in.requests), std::move(in.results), in.build);
  };
  const Spawn spawn = hooks.spawn ? std::move(hooks.spawn) : Spawn(spawn_system);
  std::string error;
  thread_ = spawn("roads", std::move(body), error);
  // Inside the engine a failed start must not end the process: the layer
  // runs on without roads.
  if (!thread_) print_error("RoadLayer::new", "road worker: " + error);

  make_material(width, height, textures);
}

void RoadLayer::make_material(std::uint32_t width, std::uint32_t height, const Textures& textures) {
  godot::ResourceLoader* loader = godot::ResourceLoader::get_singleton();
  material_.instantiate();
  const godot::Ref<godot::Shader> shader = loader->load(ROAD_SHADER, "Shader");
  if (shader.is_valid())
    material_->set_shader(shader);
  else
    print_error("RoadLayer::new", std::string("cannot load ") + ROAD_SHADER);
  material_->set_shader_parameter("fog_tex", textures.fog);
  material_->set_shader_parameter("terr_tex", textures.tiles);
  material_->set_shader_parameter("terr_pal", textures.palette);
  material_->set_shader_parameter("map_size",
                                  godot::Vector2(static_cast<float>(width), static_cast<float>(height)));
  for (const auto& [param, path] :
       {std::pair{"ground_albedo", GROUND_ALBEDO}, std::pair{"ground_normal", GROUND_NORMAL}}) {
    const godot::Ref<godot::TextureLayered> texture = loader->load(path, "TextureLayered");
    if (texture.is_valid())
      material_->set_shader_parameter(param, texture);
    else
      print_error("RoadLayer::new", std::string("cannot load ") + path);
  }
}

RoadLayer::~RoadLayer() {
  godot::RenderingServer* rs = godot::RenderingServer::get_singleton();
  for (auto& [chunk, shown] : meshes_) rs->free_rid(shown.instance);
  meshes_.clear();
  // Closing both channels ends the worker at its next wait, or as soon as
  // its current build is done. Joining (rather than leaving it to run)
  // keeps it from reading the builder's static tables while the library
  // unloads or the process tears them down.
  requests_.reset();
  results_.reset();
  if (thread_ && thread_->joinable()) thread_->join();
}

void RoadLayer::tiles_changed(std::span<const std::size_t> changed, std::span<const std::uint8_t> tiles) {
  const std::size_t limit = std::min(tile_count_, tiles.size());
  for (const std::size_t t : changed) {
    if (t >= limit) continue;
    edits_.push_back(static_cast<std::uint32_t>(t));
    edits_.push_back(tiles[t]);
  }
}

void RoadLayer::update(const ClientWorld& world, double now_ms, double cx, double cz) {
  receive();
  swap(cx, cz);
  if (busy_) return;
  const std::uint32_t sig = signature(world);
  const std::uint64_t roads = world.roads_version;
  if (last_sig_ == sig) {
    if (last_roads_ == roads) return;
    // Only road wear changed. A wall clock that stepped back counts as due:
    // waiting for it to catch up would hold wear back for that long.
    if (!(now_ms - last_time_ >= WEAR_INTERVAL_MS || now_ms < last_time_)) return;
  }
  last_sig_ = sig;
  last_time_ = now_ms;
  last_roads_ = roads;
  if (copied_roads_ != roads || !roads_ || roads_->size() != world.roads.size()) {
    copy_roads(world.roads);
    copied_roads_ = roads;
  }
  // A failed send means the worker has ended; the request is dropped.
  if (requests_ && requests_->send(request(world))) busy_ = true;
}

void RoadLayer::copy_roads(const std::vector<std::uint8_t>& roads) {
  // Held here alone: no request in flight or kept elsewhere still reads it.
  // The fence orders the writes below after the last reads of whoever let
  // go of it (their release of the count).
  if (roads_ && roads_.use_count() == 1 && roads_->size() == roads.size()) {
    std::atomic_thread_fence(std::memory_order_acquire);
    std::copy(roads.begin(), roads.end(), roads_->begin());
    return;
  }
  roads_ = std::make_shared<std::vector<std::uint8_t>>(roads);
}

Request RoadLayer::request(const ClientWorld& world) {
  Request r;
  r.sites = road_network::road_sites(world);
  r.footprints.reserve(world.nodes.size());
  for (const auto& [id, node] : world.nodes)
    r.footprints.push_back({.x = node.tx, .z = node.tz, .size = js::saturate<std::int32_t>(node.size)});
  r.ages.reserve(world.players.size());
  for (const auto& p : world.players) r.ages.push_back(p.age);
  r.roads = roads_;
  r.nodes_version = world.nodes_version;
  r.edits = std::exchange(edits_, {});
  return r;
}

void RoadLayer::receive() {
  if (!results_) return;
  for (;;) {
    channel::Received<Result> got = results_->try_recv();
    if (!got) return;
    if (auto* chunks = std::get_if<std::vector<road_builder::RoadChunk>>(&*got.value)) {
      busy_ = false;
      for (road_builder::RoadChunk& c : *chunks) pending_.insert_or_assign(c.chunk, std::move(c.arrays));
    } else if (!worker_failed_) {
      // The worker has ended: `busy` stays set, so nothing more is sent,
      // and what is on screen or pending stays.
      worker_failed_ = true;
      print_error("RoadLayer::update", "road worker: " + std::get<std::string>(*got.value));
    }
  }
}

void RoadLayer::swap(double cx, double cz) {
  if (pending_.empty()) return;
  const double deadline = ticks_ms() + swap_budget_ms;
  const std::uint32_t per_row = std::max<std::uint32_t>(chunks_per_row_, 1);
  // Nearest first; equal distances by chunk number, so that the order does
  // not depend on the map's layout, and a NaN centre still sorts.
  std::vector<std::pair<std::int64_t, std::uint32_t>> order;
  order.reserve(pending_.size());
  for (const auto& [k, arrays] : pending_) {
    const double x = (static_cast<double>(k % per_row) + 0.5) * CHUNK;
    const double z = (static_cast<double>(k / per_row) + 0.5) * CHUNK;
    order.emplace_back(js::total_order_key(js::hypot(x - cx, z - cz)), k);
  }
  std::sort(order.begin(), order.end());
  for (const auto& [distance, k] : order) {
    auto node = pending_.extract(k);
    show(k, node.mapped());
    if (ticks_ms() >= deadline) return;
  }
}

void RoadLayer::show(std::uint32_t chunk, const std::optional<road_geometry::RoadMeshArrays>& arrays) {
  godot::RenderingServer* rs = godot::RenderingServer::get_singleton();
  // The old instance goes and the new one comes in one call: no frame shows
  // the chunk without its roads.
  if (auto it = meshes_.find(chunk); it != meshes_.end()) {
    rs->free_rid(it->second.instance);
    meshes_.erase(it);
  }
  if (!arrays) return;
  godot::Ref<godot::ArrayMesh> mesh = road_mesh(*arrays);
  const godot::RID instance = rs->instance_create2(mesh->get_rid(), scenario_);
  if (!instance.is_valid()) return;  // refused with the engine's print
  rs->instance_geometry_set_material_override(instance, material_->get_rid());
  rs->instance_geometry_set_cast_shadows_setting(instance,
                                                 godot::RenderingServer::SHADOW_CASTING_SETTING_OFF);
  meshes_.emplace(chunk, Shown{std::move(mesh), instance});
}

std::int32_t RoadLayer::kind_id(std::string_view kind) {
  if (auto it = kind_ids_.find(kind); it != kind_ids_.end()) return it->second;
  const auto id = static_cast<std::int32_t>(kind_ids_.size() + 1);
  kind_ids_.emplace(std::string(kind), id);
  return id;
}

std::uint32_t RoadLayer::signature(const ClientWorld& world) {
  if (world.buildings_version != bld_version_) {
    // The values the roads are planned from, taken the way the planner
    // takes them. `no_pad` stays out: it moves no street, and the levelling
    // it governs is redone by whatever request comes next.
    std::uint32_t h = FNV_OFFSET;
    for (const road_network::RoadSite& s : road_network::road_sites(world)) {
      h = mix(h, s.id);
      h = mix(h, bits(kind_id(s.kind)));
      h = mix(h, bits(s.owner));
      h = mix(h, bits(s.x));
      h = mix(h, bits(s.y));
      h = mix(h, bits(s.size));
      h = mix(h, s.kind == "city" && s.built ? 1U : 0U);
    }
    bld_hash_ = h;
    bld_version_ = world.buildings_version;
  }
  std::uint32_t s = mix(FNV_OFFSET, bld_hash_) ^ static_cast<std::uint32_t>(world.nodes_version);
  for (const auto& p : world.players) s = mix(s, bits(js::saturate<std::int32_t>(p.age)));
  return s;
}

}  // namespace gd::roads
