// Frames of a whole match drawn through the game view, headless on the engine
// stand-in, as an engine runs the extension: the entry function, a GameView
// under the scene tree's root playing its own local match of computer players
// (its layers, batches and audio node), and one engine frame per iteration
// (`_process` of every node, then the deferred calls). The match is set up
// once, outside the timed loops: the medium continental map of four computer
// players, seed 1, or the gigantic map of 24, each played to tick 12,000 and
// seen by seat 0 as its player would, or with the whole map revealed
// (`_revealed`: every army and town is in view, a different match). Run the
// program pinned to one core (`taskset -c N`): the terrain pool and the road
// worker then share the core with the frame, and the wall time per frame is
// the library's whole CPU time.
//
// - BM_PanFrame: the camera pans at 60 tiles a second on a closed path
//   through the viewer's towns and the centres of the armies it sees; the
//   match runs at normal speed (its ticks step between the timed frames: they
//   are the simulation's cost, not the frame's). Counters: mean, p99 and
//   worst ms per frame, also of the first pass over the path (`first_`: the
//   terrain chunks, forest cells and batches along it are made then);
//   instances queued, buffers and kB uploaded per frame (the stand-in's
//   recorder); allocations per frame on the frame's thread (`allocs`) and on
//   every thread (`allocs_all_threads`: with the road worker's builds and
//   the terrain pool's); the split per part of the frame (`ms_`, ms per
//   frame, CPU time of the frame's thread). `cpu_`: the same figures in CPU
//   time of the whole process, which on one core is the wall time of a quiet
//   machine even when the machine is busy; `later_cpu_`: the first pass
//   without its first frame, `first_frame_cpu_ms`: that frame, which loads
//   everything in view. The worst frame (by CPU time) of
//   the first pass and of the timed passes, with its split per part, goes to
//   the error stream.
// - BM_StillFrame: the camera stays on the viewer's first town, while the
//   match runs (match_runs:1) or stands still (match_runs:0): the steady
//   state. Allocations per frame, and the engine objects and rendering
//   handles alive at its first and last frame and their spread over the run
//   (0: constant); `first_`: the frames that settle the camera on the spot
//   before the timed ones. While the match runs, a model that comes into view for
//   the first time (a unit of a new kind, an effect) makes its batch: a mesh
//   build with its engine objects.
// - BM_RoadBuild: one whole build of the match's roads, as the road worker
//   runs it when a layer starts (the builder made from the ground copy).
// - BM_TerrainChunks: the bodies of every terrain chunk of the map, built on
//   the general pool as the terrain layer builds them.
//
// The match's models are not part of the repository: each model key a layer
// asks for gets a bare stand-in the first time (a figure with bones for unit
// models, else a quad), so the cost follows the match and not the art.
// The engine's tick counter follows the machine's clock (see Stage), unless
// FRAME_BENCH_HOST_CLOCK=1. Frames start 1/60 s apart, as an engine held to
// the display's 60 Hz starts them: the time a frame and its ticks leave is
// idle, and the threads that work between frames (the road worker) run
// then. FRAME_BENCH_BACK_TO_BACK=1 starts each frame as soon as the last one
// is done, so that nothing runs idle (and background threads share the core
// with the frames). Set FRAME_BENCH_TRACE=1 to print the call stacks
// of the allocations of the still frames (see bench/alloc_count.hpp),
// FRAME_BENCH_DEBUG=1 for the set-up's engine messages and, after the still
// frames, what was drawn and which engine objects came or went.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "audio/src/bank.hpp"
#include "bench/alloc_count.hpp"
#include "bench/figures.hpp"
#include "bench/road_towns.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/src/sim/player_setup.hpp"
#include "engine/src/testing/testing.hpp"
#include "engine/src/testing/wall_clock.hpp"
#include "gd/src/audio/audio.hpp"
#include "gd/src/batches/batches.hpp"
#include "gd/src/borders/borders.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/forest.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/lib/extension.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/overlays/supply_rings.hpp"
#include "gd/src/roads.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/terrain.hpp"
#include "gd/tests/stage_fixture.hpp"
#include "render/src/road_builder.hpp"

using namespace godot;
namespace et = engine::testing;
namespace cw = core::net::client_world;
namespace fs = std::filesystem;
namespace layers = gd::layers;

namespace {

constexpr std::int32_t TICKS = 12000;
constexpr double FRAME_S = 1.0 / 60.0;
constexpr auto FRAME_PERIOD =
    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(FRAME_S));
// The match steps one tick every six frames at normal speed.
constexpr int FRAMES_PER_TICK = 6;
// Tiles the camera moves a frame: a brisk pan of 60 tiles a second.
constexpr double PAN_STEP = 1.0;
constexpr int MOST_WAYPOINTS = 8;
constexpr std::size_t PAN_FRAMES = 720;
constexpr int STILL_FRAMES = 600;
constexpr int SETTLE_FRAMES = 1300;
// The camera: this high above the ground point it looks at, and this far
// back towards the viewer.
constexpr float CAMERA_HEIGHT = 60.0F;
constexpr float CAMERA_BACK = 50.0F;

// Any key a layer asks about is there (see the top of the file).
class AnyModels : public gd::meshes::ModelLibrary {
 public:
  bool has(std::string_view key) const override {
    if (ModelLibrary::has(key)) return true;
    if (inserting_) return false;  // insert_model asks first
    inserting_ = true;
    auto* self = const_cast<AnyModels*>(this);
    const bool unit = key.starts_with("unit:");
    const bool kept =
        self->insert_model(std::string(key), unit ? figures::soldier("sword") : figures::quad());
    inserting_ = false;
    return kept;
  }

 private:
  mutable bool inserting_ = false;
};

// The test project's shaders and textures: the extension's tests' own, in the
// source tree this program was built from (wherever its build directory is),
// or where CV_RES_DIR says.
fs::path test_project() {
  if (const char* dir = std::getenv("CV_RES_DIR")) return dir;
  return fs::path(CV_SOURCE_DIR) / "gd" / "tests" / "data";
}

// Every benchmark draws through the project: without it nothing can run, so
// the program stops with one line saying why rather than failing each one.
[[noreturn]] void no_project(const std::string& why) {
  std::fprintf(stderr, "frame_bench: %s\n", why.c_str());
  std::exit(1);
}

// A copy of the test project in a fresh directory, with a file for every
// sound of the bank (the stand-in reads any file as a stream), so that the
// audio layer starts real voices.
fs::path make_project() {
  const fs::path source = test_project();
  std::error_code ec;
  if (!fs::is_directory(source, ec))
    no_project("no test project at " + source.string() +
               (std::getenv("CV_RES_DIR") != nullptr ? " (from CV_RES_DIR)" : " (CV_RES_DIR may name one)"));
  const fs::path dir = fs::temp_directory_path() / ("frame_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir, ec);
  fs::copy(source, dir, fs::copy_options::recursive, ec);
  if (ec)
    no_project("cannot copy the test project " + source.string() + " to " + dir.string() + ": " +
               ec.message());
  namespace bank = audio::bank;
  for (std::size_t s = 0; s < bank::SOUND_COUNT; ++s)
    for (unsigned v = 0; v < bank::variants(bank::SoundId(s)).size(); ++v) {
      const fs::path file = dir / bank::file_path(bank::SoundId(s), v).substr(6);  // after "res://"
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "ogg";
    }
  return dir;
}

core::sim::game::GameSettings match_settings(bool gigantic, bool revealed) {
  core::sim::game::GameSettings s;
  if (revealed) s.reveal = core::sim::game::RevealMode::revealed;
  s.seed = 1;
  s.map_type = data::map::terrain::MapType::continental;
  s.map_size = gigantic ? data::map::terrain::MapSize::gigantic : data::map::terrain::MapSize::medium;
  const int seats = gigantic ? 24 : 4;
  for (int i = 0; i < seats; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "Player " + std::to_string(i + 1);
    seat.team = i;
    seat.ai = core::sim::player::AiLevel::moderate;
    s.players.push_back(std::move(seat));
  }
  return s;
}

// A clock's reading in ms; 0 when it cannot be read (a thread that ended).
double clock_ms(clockid_t clock) {
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return 0;
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}

// The CPU time of the whole process (every thread: the frame's, the pool's
// and the road worker's), ms: on one core, the wall time a frame would take
// on a quiet machine, whatever else runs on the machine.
double process_cpu_ms() { return clock_ms(CLOCK_PROCESS_CPUTIME_ID); }

// The CPU time of the calling thread, ms: the frame's own share, without the
// pool's and the road worker's.
double thread_cpu_ms() { return clock_ms(CLOCK_THREAD_CPUTIME_ID); }

// One timed frame: CPU of the process and of the frame's thread, and the
// split per part (the frame thread's CPU).
struct FrameCost {
  double cpu = 0;
  double own = 0;
  double roads = 0;  // the road worker's share of the other threads
  std::array<double, layers::PART_COUNT> parts{};
};

// The process CPU of each frame of a run.
std::vector<double> cpu_of(std::span<const FrameCost> frames) {
  std::vector<double> cpu;
  cpu.reserve(frames.size());
  for (const FrameCost& f : frames) cpu.push_back(f.cpu);
  return cpu;
}

// The CPU time of the road worker (the thread named "roads"), ms; 0 when
// there is none. Found by name among the process's threads, outside the
// timed part of a frame.
struct RoadWorkerClock {
  clockid_t clock{};
  bool found = false;
  void find() {
    found = false;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      if (std::getline(comm, name) && name == "roads") {
        // A thread's CPU clock from its id, as the kernel numbers them.
        const auto tid = static_cast<clockid_t>(std::stol(task.path().filename().string()));
        clock = (~tid << 3) | 6;
        found = true;
        return;
      }
    }
  }
  double ms() const { return found ? clock_ms(clock) : 0; }
};

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The engine with the extension loaded, a view playing the match, a camera
// and the path it pans along. One at a time: the stand-in runs one host.
struct Stage {
  bool gigantic = false;
  bool revealed = false;
  std::unique_ptr<et::Host> host;
  gd::game_view::GameView* view = nullptr;
  // The game's camera is scripted: the audio layer reads its target,
  // heading, distance and pitch.
  et::BasicScriptObject<Camera3D>* cam = nullptr;
  std::shared_ptr<client::clock::ManualTime> time = std::make_shared<client::clock::ManualTime>(1.0e12);
  std::vector<std::array<float, 2>> waypoints;
  fs::path project;
  std::vector<double> cold_ms;        // the first pass over the path
  std::vector<FrameCost> cold_costs;  // the first pass, frame by frame
  std::uint64_t frames = 0;           // drawn so far, for the match's pace
  // When the next frame starts (see the file's head); none: at once.
  std::optional<std::chrono::steady_clock::time_point> next_start;
  double setup_s = 0;
  bool ok = false;
  std::string error;

  Stage(bool big, bool all_seen) : gigantic(big), revealed(all_seen), host(std::make_unique<et::Host>()) {
    const auto t0 = std::chrono::steady_clock::now();
    host->recorder().set_logging(false);
    // The engine's tick counter runs in real time, as an engine's does: the
    // layers that spend a time budget per frame (the road swaps) then stop
    // where they would in a game. FRAME_BENCH_HOST_CLOCK=1 keeps the host's
    // own clock, which moves only between frames.
    et::use_wall_clock(std::getenv("FRAME_BENCH_HOST_CLOCK") == nullptr);
    if (std::getenv("FRAME_BENCH_BACK_TO_BACK") == nullptr) next_start = std::chrono::steady_clock::now();
    project = make_project();
    host->set_res_root(project.string());
    if (!host->load_extension(&corvanth_library_init)) {
      error = "the extension did not load";
      return;
    }
    // The test project has the terrain, water, tree and effect shaders;
    // the model, border, road and supply ring shaders are blank ones.
    gd_test::add_batch_shaders(*host);
    for (const char* path :
         {gd::borders::BORDER_SHADER, gd::overlays::SUPPLY_RING_SHADER, gd::roads::ROAD_SHADER}) {
      Ref<Shader> blank;
      blank.instantiate();
      host->add_resource(path, blank);
    }
    view = memnew(gd::game_view::GameView);
    host->tree()->get_root()->add_child(view);
    cam = memnew(et::BasicScriptObject<Camera3D>);
    const double pitch = std::atan2(double(CAMERA_HEIGHT), double(CAMERA_BACK));
    cam->methods["pitch"] = [pitch](const std::vector<Variant>&) { return Variant(pitch); };
    cam->properties["yaw"] = 0.0;
    cam->properties["dist"] = std::hypot(double(CAMERA_HEIGHT), double(CAMERA_BACK));
    host->tree()->get_root()->add_child(cam);
    view->clock = client::clock::Clock(time);
    const String text =
        gd::session::gstr(core::sim::game::settings_to_text(match_settings(gigantic, revealed)));
    const String refused = host->call(view, "start_local", {text, 0}).value;
    if (!refused.is_empty()) {
      error = refused.utf8().get_data();
      return;
    }
    const et::CallResult ran = host->call(view, "fast_forward", {TICKS});
    if (!ran.ok() || view->tick() < TICKS) {
      error = "the match did not reach its tick";
      return;
    }
    swap_library();
    view->paused = true;  // the bench steps the match itself, between frames
    pick_waypoints();
    if (std::getenv("FRAME_BENCH_DEBUG") != nullptr)
      for (const auto& m : host->messages())
        std::fprintf(stderr, "setup %s: %s\n", m.function.c_str(), m.text.c_str());
    host->clear_messages();
    setup_s = ms_since(t0) / 1000.0;
    ok = view->world != nullptr && view->layers != nullptr && !waypoints.empty();
    if (!ok) error = "no world, layers or waypoints";
  }

  ~Stage() {
    // Freeing a node takes it out of the tree.
    if (view != nullptr) memdelete(view);
    if (cam != nullptr) memdelete(cam);
    // The audio core outlives views; its node goes with this host.
    if (gd::audio::CORE.core) {
      gd::audio::CvAudio* node = gd::audio::CORE.core->node;
      const bool orphan = UtilityFunctions::is_instance_id_valid(int64_t(gd::audio::CORE.core->node_id)) &&
                          !node->is_inside_tree();
      gd::audio::CORE.core.reset();
      if (orphan) memdelete(node);
    }
    host->flush_deferred();
    host->unload_extension();
    host.reset();
    et::use_wall_clock(false);
    if (!project.empty()) fs::remove_all(project);
  }

  // The view's library holds no models here; the layers that chose their
  // models when the world was set up are made again over the stand-ins.
  void swap_library() {
    Ref<gd::meshes::ModelLibrary> lib(memnew(AnyModels));
    view->library = lib;
    const RID scenario = view->get_world_3d()->get_scenario();
    const Variant fog = view->fog_tex.is_valid() ? Variant(view->fog_tex.ptr()) : Variant();
    const Variant terr = view->terr_tex.is_valid() ? Variant(view->terr_tex.ptr()) : Variant();
    const Variant pal = view->terr_pal.is_valid() ? Variant(view->terr_pal.ptr()) : Variant();
    // The forest asks for its tree models without asking first.
    if (view->forest)
      for (std::size_t kind = 0; kind < 3; ++kind) lib->has(std::string_view(view->forest->tree_key(kind)));
    view->layers.reset();
    view->layers = std::make_shared<layers::Layers>(
        *view->world, *lib.ptr(), scenario, view->world->map.heights, Ref<Texture2D>(view->fog_tex),
        Ref<Texture2D>(view->terr_tex), Ref<Texture2D>(view->terr_pal));
    view->entities = std::make_shared<gd::entities::EntityLayer>(*view->world, scenario, fog, terr, pal);
    view->entities->snow = view->world->map.biome == data::map::terrain::Biome::tundra ? 1.0F : 0.0F;
    view->batches = std::make_shared<gd::batches::Batches>(scenario);
    view->batches->set_param(StringName("fog_tex"), fog);
    view->batches->set_param(StringName("map_size"),
                             Variant(Vector2(float(view->world->map.w), float(view->world->map.h))));
  }

  // The viewer's towns, then the centre of every seat's units it sees, at
  // most MOST_WAYPOINTS in all: a fixed path for a fixed match.
  void pick_waypoints() {
    const cw::ClientWorld& w = *view->world;
    for (const cw::CBuilding& b : w.buildings) {
      if (waypoints.size() >= MOST_WAYPOINTS / 2) break;
      if (b.owner == w.me && b.type_id == std::string_view("city"))
        waypoints.push_back({float(b.tx) + float(b.size) / 2, float(b.tz) + float(b.size) / 2});
    }
    for (std::int32_t seat = 0; seat < std::int32_t(w.players.size()); ++seat) {
      if (waypoints.size() >= MOST_WAYPOINTS) break;
      double x = 0, z = 0;
      std::size_t n = 0;
      for (const cw::CUnit& u : w.units)
        if (u.owner == seat) {
          x += u.x;
          z += u.z;
          ++n;
        }
      if (n >= 10) waypoints.push_back({float(x / double(n)), float(z / double(n))});
    }
    if (waypoints.size() == 1) waypoints.push_back(waypoints[0]);
  }

  // The ground point the camera looks at in path frame `i`: along the
  // closed loop through the waypoints at PAN_STEP a frame.
  std::array<float, 2> path_point(std::size_t i) const {
    double loop = 0;
    for (std::size_t k = 0; k < waypoints.size(); ++k) loop += leg_length(k);
    if (loop <= 0) return waypoints[0];
    double d = std::fmod(double(i) * PAN_STEP, loop);
    for (std::size_t k = 0;; k = (k + 1) % waypoints.size()) {
      const double len = leg_length(k);
      if (d <= len && len > 0) {
        const auto& a = waypoints[k];
        const auto& b = waypoints[(k + 1) % waypoints.size()];
        const auto t = float(d / len);
        return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
      }
      d -= len;
    }
  }
  double leg_length(std::size_t k) const {
    const auto& a = waypoints[k];
    const auto& b = waypoints[(k + 1) % waypoints.size()];
    return std::hypot(double(b[0] - a[0]), double(b[1] - a[1]));
  }

  // Outside the timing: the match's tick when one is due, the camera, and
  // the drawing clock.
  void before_frame(std::array<float, 2> at, bool run = true) {
    if (next_start) {
      // A frame that ran late starts the next period from now, as a display
      // that missed its refresh waits for the next one.
      std::this_thread::sleep_until(*next_start);
      next_start = std::max(*next_start + FRAME_PERIOD, std::chrono::steady_clock::now());
    }
    if (run && frames % FRAMES_PER_TICK == 0 && view->game && view->world) {
      view->game->step();
      if (view->game->should_snapshot())
        view->world->apply(view->game->snapshot(view->me, false), view->clock_ms());
    }
    cam->look_at_from_position(Vector3(at[0], CAMERA_HEIGHT, at[1] + CAMERA_BACK), Vector3(at[0], 0, at[1]));
    cam->properties["tx"] = double(at[0]);
    cam->properties["tz"] = double(at[1]);
    time->advance(FRAME_S * 1000.0);
  }

  // The timed part, as a script's frame drives the view: the camera's report
  // of the ground in view, then one engine frame.
  void frame() {
    const Vector3 at = cam->get_global_position();
    const layers::Footprint fp =
        layers::ground_footprint(cam, double(view->world->map.w), double(view->world->map.h));
    double x0 = fp[0][0], z0 = fp[0][2], x1 = x0, z1 = z0;
    for (const auto& p : fp) {
      x0 = std::min(x0, p[0]);
      x1 = std::max(x1, p[0]);
      z0 = std::min(z0, p[2]);
      z1 = std::max(z1, p[2]);
    }
    view->update_view(float(x0), float(z0), float(x1), float(z1), at);
    host->frame(FRAME_S);
    ++frames;
  }
};

std::unique_ptr<Stage> stage;

Stage* stage_for(benchmark::State& state) {
  const bool gigantic = state.range(0) == 1, revealed = state.range(1) == 1;
  if (!stage || stage->gigantic != gigantic || stage->revealed != revealed) {
    stage.reset();
    stage = std::make_unique<Stage>(gigantic, revealed);
  }
  if (!stage->ok) {
    state.SkipWithError(stage->error.c_str());
    return nullptr;
  }
  return stage.get();
}

// How many of a run's worst frames go to the error stream.
constexpr std::size_t WORST_SHOWN = 5;

// Per frame times in ms: mean, p99 and worst.
void time_counters(benchmark::State& state, std::vector<double> ms, const std::string& prefix = "") {
  if (ms.empty()) return;
  double sum = 0;
  for (const double m : ms) sum += m;
  std::sort(ms.begin(), ms.end());
  state.counters[prefix + "mean_ms"] = sum / double(ms.size());
  state.counters[prefix + "p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters[prefix + "worst_ms"] = ms.back();
}

std::array<double, layers::PART_COUNT> part_ms(const layers::PartTimes& parts) {
  std::array<double, layers::PART_COUNT> ms{};
  for (std::size_t p = 0; p < layers::PART_COUNT; ++p) ms[p] = double(parts.ns[p]) / 1.0e6;
  return ms;
}

// The worst frames of a run (by process CPU), with the frame thread's share,
// what other threads ran meanwhile (the terrain pool, the road worker) and
// the parts over 0.1 ms, on the error stream (the counters hold the means
// per part). `skip` leaves out the first frames (the loading frame).
void print_worst(const std::string& what, std::span<const FrameCost> frames, std::size_t count,
                 std::size_t skip = 0) {
  std::vector<std::size_t> order;
  for (std::size_t i = skip; i < frames.size(); ++i) order.push_back(i);
  count = std::min(count, order.size());
  std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(count), order.end(),
                    [&](std::size_t a, std::size_t b) { return frames[a].cpu > frames[b].cpu; });
  for (std::size_t k = 0; k < count; ++k) {
    const FrameCost& f = frames[order[k]];
    std::fprintf(stderr,
                 "%s: frame %zu: %.2f ms of CPU (frame thread %.2f, other threads %.2f, of them the road "
                 "worker %.2f):",
                 what.c_str(), order[k], f.cpu, f.own, f.cpu - f.own, f.roads);
    for (std::size_t p = 0; p < layers::PART_COUNT; ++p)
      if (f.parts[p] >= 0.1) std::fprintf(stderr, " %s %.2f", layers::PART_NAMES[p], f.parts[p]);
    std::fprintf(stderr, "\n");
  }
}

struct Alive {
  std::size_t objects = 0;
  std::size_t handles = 0;
};

Alive alive_now(et::Host& host) {
  Alive a;
  a.objects = host.alive().size();
  for (const auto kind : {et::RidKind::multimesh, et::RidKind::instance, et::RidKind::mesh,
                          et::RidKind::material, et::RidKind::texture})
    a.handles += host.recorder().live(kind).size();
  return a;
}

void BM_PanFrame(benchmark::State& state) {
  Stage* s = stage_for(state);
  if (s == nullptr) return;
  et::Host& host = *s->host;
  std::vector<double> ms;
  ms.reserve(PAN_FRAMES);
  // The first pass over the path is measured once per match, untimed for
  // the benchmark: the terrain chunks, forest cells and batches along it
  // are made then. The timed passes go over ground already built.
  layers::PartTimes& parts = s->view->layers->parts;
  RoadWorkerClock worker;
  if (s->cold_ms.empty()) {
    s->cold_ms.reserve(PAN_FRAMES);
    s->cold_costs.reserve(PAN_FRAMES);
    parts.on = true;
    for (std::size_t i = 0; i < PAN_FRAMES; ++i) {
      s->before_frame(s->path_point(i));
      parts.ns = {};
      if (!worker.found) worker.find();
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = process_cpu_ms(), o0 = thread_cpu_ms(), r0 = worker.ms();
      s->frame();
      const double cpu = process_cpu_ms() - c0, own = thread_cpu_ms() - o0, roads = worker.ms() - r0;
      s->cold_ms.push_back(ms_since(t0));
      s->cold_costs.push_back(FrameCost{cpu, own, roads, part_ms(parts)});
    }
  }
  parts = layers::PartTimes{};
  parts.on = true;
  std::vector<FrameCost> costs;
  costs.reserve(PAN_FRAMES);
  std::uint64_t instances = 0, floats = 0, buffers = 0, allocations = 0, everywhere = 0;
  std::size_t i = 0;
  worker.find();  // the same worker for the whole run
  for (auto _ : state) {
    s->before_frame(s->path_point(i++ % PAN_FRAMES));
    const std::uint64_t frame_no = host.frame_count();
    const std::array<std::uint64_t, layers::PART_COUNT> ns0 = parts.ns;
    const std::uint64_t a0 = bench::thread_allocations(), all0 = bench::allocations();
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = process_cpu_ms(), o0 = thread_cpu_ms(), r0 = worker.ms();
    s->frame();
    const double took = ms_since(t0);
    const double cpu = process_cpu_ms() - c0, own = thread_cpu_ms() - o0, roads = worker.ms() - r0;
    FrameCost& cost = costs.emplace_back(FrameCost{cpu, own, roads, {}});
    for (std::size_t p = 0; p < layers::PART_COUNT; ++p) cost.parts[p] = double(parts.ns[p] - ns0[p]) / 1.0e6;
    allocations += bench::thread_allocations() - a0;
    everywhere += bench::allocations() - all0;
    state.SetIterationTime(took / 1000.0);
    ms.push_back(took);
    const auto up = host.recorder().uploads(frame_no);
    floats += up.floats;
    buffers += up.buffers;
    instances += std::uint64_t(s->view->draw_stats().y);
  }
  parts.on = false;
  const double frames = double(ms.size());
  time_counters(state, ms);
  time_counters(state, s->cold_ms, "first_");
  const std::vector<double> cold_cpu = cpu_of(s->cold_costs);
  time_counters(state, cpu_of(costs), "cpu_");
  time_counters(state, cold_cpu, "first_cpu_");
  // The first pass without its first frame, which loads everything in view.
  time_counters(state, std::vector<double>(cold_cpu.begin() + 1, cold_cpu.end()), "later_cpu_");
  state.counters["first_frame_cpu_ms"] = cold_cpu.front();
  state.counters["instances"] = double(instances) / frames;
  state.counters["buffers"] = double(buffers) / frames;
  state.counters["upload_kB"] = double(floats) * 4.0 / 1024.0 / frames;
  state.counters["allocs"] = double(allocations) / frames;
  state.counters["allocs_all_threads"] = double(everywhere) / frames;
  state.counters["units_seen"] = double(s->view->world->units.size());
  state.counters["setup_s"] = s->setup_s;
  state.counters["tick"] = s->view->tick();
  state.counters["match_units"] = double(s->view->game->game.units.size());
  state.counters["buildings_seen"] = double(s->view->world->buildings.size());
  for (std::size_t p = 0; p < layers::PART_COUNT; ++p)
    state.counters[std::string("ms_") + layers::PART_NAMES[p]] = double(parts.ns[p]) / 1.0e6 / frames;
  const std::string name =
      std::string("pan ") + (s->gigantic ? "gigantic" : "medium") + (s->revealed ? " revealed" : "");
  // The loading frame, then the worst of the rest of the first pass.
  print_worst(name + ", loading frame", std::span(s->cold_costs).first(1), 1);
  print_worst(name + ", first pass", s->cold_costs, WORST_SHOWN, 1);
  print_worst(name + ", steady", costs, WORST_SHOWN);
}

void BM_StillFrame(benchmark::State& state) {
  Stage* s = stage_for(state);
  if (s == nullptr) return;
  et::Host& host = *s->host;
  const std::array<float, 2> at = s->waypoints[0];
  const bool run = state.range(2) == 1;
  // Settle on the spot: batches left empty since the camera came, or since
  // the last effects of the running match faded, are dropped after their
  // idle frames (600).
  std::vector<double> settle_ms, settle_cpu;
  settle_ms.reserve(SETTLE_FRAMES);
  settle_cpu.reserve(SETTLE_FRAMES);
  for (int i = 0; i < SETTLE_FRAMES; ++i) {
    s->before_frame(at, run);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = process_cpu_ms();
    s->frame();
    settle_cpu.push_back(process_cpu_ms() - c0);
    settle_ms.push_back(ms_since(t0));
  }
  std::vector<double> cpu;
  cpu.reserve(STILL_FRAMES);
  const bool trace = std::getenv("FRAME_BENCH_TRACE") != nullptr;
  std::vector<double> ms;
  ms.reserve(STILL_FRAMES);
  const Alive first = alive_now(host);
  const std::vector<std::string> first_classes = host.alive();
  Alive least = first, most = first;
  std::uint64_t allocations = 0, frames_allocating = 0, everywhere = 0;
  int k = 0;
  for (auto _ : state) {
    s->before_frame(at, run);
    const std::uint64_t a0 = bench::thread_allocations(), all0 = bench::allocations();
    if (trace) bench::trace_allocations(true);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = process_cpu_ms();
    s->frame();
    const double took = ms_since(t0);
    cpu.push_back(process_cpu_ms() - c0);
    if (trace) bench::trace_allocations(false);
    const std::uint64_t made = bench::thread_allocations() - a0;
    allocations += made;
    everywhere += bench::allocations() - all0;
    if (made != 0) ++frames_allocating;
    state.SetIterationTime(took / 1000.0);
    ms.push_back(took);
    if (++k % 20 == 0) {
      const Alive a = alive_now(host);
      least = {std::min(least.objects, a.objects), std::min(least.handles, a.handles)};
      most = {std::max(most.objects, a.objects), std::max(most.handles, a.handles)};
    }
  }
  const Alive last = alive_now(host);
  if (std::getenv("FRAME_BENCH_DEBUG") != nullptr) {
    // What the still camera showed, what the engine printed, and which
    // engine objects came or went between the first and the last frame.
    const Vector3i st = s->view->draw_stats();
    std::fprintf(stderr, "drawn %d, instances %d, busy batches %d; view %.0f %.0f %.0f %.0f\n", st.x, st.y,
                 st.z, s->view->view_rect[0], s->view->view_rect[1], s->view->view_rect[2],
                 s->view->view_rect[3]);
    for (const auto& m : host.messages())
      std::fprintf(stderr, "message %s: %s\n", m.function.c_str(), m.text.c_str());
    std::map<std::string, int> diff;
    for (const auto& c : first_classes) --diff[c];
    for (const auto& c : host.alive()) ++diff[c];
    for (const auto& [c, d] : diff)
      if (d != 0) std::fprintf(stderr, "alive %s %+d\n", c.c_str(), d);
  }
  if (trace) bench::print_allocation_sites();
  const double frames = double(ms.size());
  time_counters(state, ms);
  time_counters(state, settle_ms, "first_");
  time_counters(state, cpu, "cpu_");
  time_counters(state, settle_cpu, "first_cpu_");
  state.counters["allocs"] = double(allocations) / frames;
  state.counters["allocs_all_threads"] = double(everywhere) / frames;
  state.counters["frames_allocating"] = double(frames_allocating);
  state.counters["objects_first"] = double(first.objects);
  state.counters["objects_last"] = double(last.objects);
  state.counters["objects_spread"] = double(most.objects - least.objects);
  state.counters["handles_first"] = double(first.handles);
  state.counters["handles_last"] = double(last.handles);
  state.counters["handles_spread"] = double(most.handles - least.handles);
}

void BM_RoadBuild(benchmark::State& state) {
  Stage* s = stage_for(state);
  if (s == nullptr) return;
  const cw::ClientWorld& w = *s->view->world;
  render::road_builder::GroundCopy ground = road_towns::ground(w);
  ground.biome = std::uint8_t(w.map.biome);
  const render::road_builder::Request request = road_towns::request(w);
  std::size_t chunks = 0;
  for (auto _ : state) {
    render::road_builder::RoadBuilder builder(ground);
    chunks = builder.build(request).size();
  }
  state.counters["chunks"] = double(chunks);
  state.counters["sites"] = double(request.sites.size());
}

void BM_TerrainChunks(benchmark::State& state) {
  Stage* s = stage_for(state);
  if (s == nullptr) return;
  const gd::terrain::Terrain& terrain = *s->view->terrain;
  std::vector<gd::terrain::ChunkCoord> all;
  for (std::size_t z = 0; z < terrain.rows(); ++z)
    for (std::size_t x = 0; x < terrain.cols(); ++x) all.emplace_back(x, z);
  double ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(terrain.chunk_bodies(*s->view->map, all));
    ms += ms_since(t0);
  }
  state.counters["chunks"] = double(all.size());
  state.counters["ms_per_chunk"] = ms / double(state.iterations()) / double(all.size());
}

// Medium first, then gigantic, each as the viewer sees it and then revealed,
// so that each match is set up once.
const bool registered = [] {
  for (const int size : {0, 1})
    for (const int revealed : {0, 1}) {
      const std::string name = std::string(size == 0 ? "medium" : "gigantic") + (revealed ? "_revealed" : "");
      benchmark::RegisterBenchmark(("BM_PanFrame/" + name).c_str(), BM_PanFrame)
          ->Args({size, revealed})
          ->Iterations(PAN_FRAMES)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_StillFrame/" + name).c_str(), BM_StillFrame)
          ->ArgNames({"", "", "match_runs"})
          ->Args({size, revealed, 1})
          ->Args({size, revealed, 0})
          ->Iterations(STILL_FRAMES)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_RoadBuild/" + name).c_str(), BM_RoadBuild)
          ->Args({size, revealed})
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_TerrainChunks/" + name).c_str(), BM_TerrainChunks)
          ->Args({size, revealed})
          ->Unit(benchmark::kMillisecond);
    }
  return true;
}();

}  // namespace

// The last stage is taken down before the program's statics go: the engine
// layer's class chains are statics made on first use, after the stage's pointer,
// and so are destroyed before it; a stage left to the exit handlers would flush
// its deferred calls through tables that are gone.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  stage.reset();
  benchmark::Shutdown();
  return 0;
}
