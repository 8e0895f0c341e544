// `cv frames`: a whole match drawn headless through the engine layer. The
// command plays the engine: it plays or loads a match as `cv match` does,
// loads the extension through its entry function into the engine layer's
// host, resumes the match in a `Session` (as the saved skirmish of a player
// directory), shows it in a `GameView` under the scene tree's root, and runs
// frames with the camera on a fixed path. It prints what the engine layer
// recorded per kind of frame, the library's CPU time per frame, and what is
// left once the view and the session are freed and the extension unloaded:
// nothing may be, and the command fails when something is.
//
// The run is reproducible: the session's clock is driven by hand, each
// frame waits until the simulation thread has stepped the ticks that the
// frame's time holds, and the road worker's build in flight is taken before
// the frame, so every run draws the same ticks and roads in the same frames.
//
// By design `cv frames` hosts the engine stand-in's own engine, not a real
// one.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include "audio/src/bank.hpp"
#include "client/src/clock.hpp"
#include "client/src/net/storage.hpp"
#include "client/src/sim/sim_worker.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/state/mod.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/audio/audio.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/lib/extension.hpp"
#include "gd/src/roads.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/session.hpp"
#include "tools/cv/command.hpp"
#include "tools/cv/frames.hpp"
#include "tools/cv/match.hpp"

namespace {

namespace cv = tools::cv;
namespace et = engine::testing;
using godot::Variant;
using godot::Vector2;
using godot::Vector3;

constexpr const char* FRAMES_USAGE =
    "usage: cv frames [--frames N] [--seat S] [--speed X] [options of cv match]\n"
    "  --frames N   frames to draw (default 600), 16 ms of game clock apart\n"
    "  --seat S     the seat whose view is drawn (default 0)\n"
    "  --speed X    the game speed: 0.25, 0.5, 1 (default), 2 or 4\n"
    "The match is that of `cv match` with the same options (--load FILE, or\n"
    "--settings FILE, or --type, --size, --seed, --players, --ai, --level;\n"
    "--ticks, --threads, --commands), played before the first frame; with\n"
    "--load and no --ticks it is drawn as saved.\n"
    "Prints per kind of frame (opening, still, panning) the instances placed,\n"
    "shown and drawn by the shader they draw with, the buffers and bytes\n"
    "uploaded, the meshes and multimeshes alive, the sounds started (the\n"
    "engine's players set going, the camera standing in for the game's camera\n"
    "script, so that the listener is where it looks) and the signals emitted;\n"
    "the sounds started over all frames by name; the main thread's CPU time\n"
    "per frame; and what is left alive after the view and the session are\n"
    "freed and the extension is unloaded (exit status 1 when anything is).\n";

constexpr double FRAME_MS = 16;
constexpr et::RidKind ALL_RID_KINDS[] = {et::RidKind::scenario, et::RidKind::multimesh, et::RidKind::instance,
                                         et::RidKind::mesh,     et::RidKind::material,  et::RidKind::shader,
                                         et::RidKind::texture};
// How long a frame waits for the simulation thread's ticks at most.
constexpr auto SIM_WAIT = std::chrono::seconds(60);

struct FramesArgs {
  long frames = 600;
  long seat = 0;
  double speed = 1;
  bool help = false;
  cv::MatchArgs match;
};

FramesArgs parse_frames_args(const cv::Args& args) {
  FramesArgs f;
  cv::Args rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      f.help = true;
      continue;
    }
    const bool own = a == "--frames" || a == "--seat" || a == "--speed";
    if (!own) {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) throw std::invalid_argument("missing value for " + a);
    const std::string& v = args[++i];
    if (a == "--frames") f.frames = cv::whole(a, v, 1);
    if (a == "--seat") f.seat = cv::whole(a, v, 0);
    if (a == "--speed") {
      // Powers of two keep the pacing sums exact, so the ticks due in a
      // frame never depend on rounding.
      std::size_t used = 0;
      try {
        f.speed = std::stod(v, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      const double speeds[] = {0.25, 0.5, 1, 2, 4};
      if (used != v.size() || std::find(std::begin(speeds), std::end(speeds), f.speed) == std::end(speeds))
        throw std::invalid_argument("bad value for --speed: " + v);
    }
  }
  f.match = cv::parse_match_args(rest);
  const cv::MatchArgs& m = f.match;
  if (m.save_file || m.png_file || m.snapshots || m.detail)
    throw std::invalid_argument("--save, --png, --snapshots and --detail belong to cv match");
  if (m.load_file && !m.ticks_given) f.match.ticks = 0;
  return f;
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// ---------------------------------------------------------------- what a frame drew

struct LayerCount {
  double placed = 0;  // instances and mesh nodes that exist
  double shown = 0;   // of those, visible
  double drawn = 0;   // what the shown ones draw: a multimesh's visible instances, else one
};

struct FrameRecord {
  double cpu_ms = 0;
  std::uint64_t buffers = 0;
  std::uint64_t floats = 0;
  std::map<std::string, LayerCount> layers;
  std::size_t meshes = 0;
  std::size_t multimeshes = 0;
  std::size_t sounds = 0;
  std::size_t signals = 0;
};

// The drawing layers by the shader they draw with: the file stem's start.
std::string layer_of_stem(const std::string& stem) {
  static const std::pair<const char*, const char*> FAMILIES[] = {
      {"model_", "models"}, {"tree_", "forest"},   {"terrain", "terrain"}, {"water", "water"},
      {"fx_", "effects"},   {"border", "borders"}, {"road", "roads"},      {"supply_ring", "supply rings"},
  };
  for (const auto& [prefix, name] : FAMILIES)
    if (stem.rfind(prefix, 0) == 0) return name;
  return "other";
}

// Tells what the rendering server holds apart by layer.
class Census {
 public:
  Census(et::Host& host, const cv::frames::Project& project) : host_(host), project_(project) {}

  std::map<std::string, LayerCount> count(godot::Node* view) {
    std::map<std::string, LayerCount> out;
    et::Recorder& rec = host_.recorder();
    for (const godot::RID& rid : rec.live(et::RidKind::instance)) {
      const auto* inst = rec.instance(rid);
      if (inst == nullptr) continue;
      LayerCount& c = out[layer_of_instance(*inst)];
      c.placed += 1;
      if (!inst->visible) continue;
      c.shown += 1;
      const auto* mm = rec.multimesh(inst->base);
      c.drawn += mm == nullptr
                     ? 1.0
                     : static_cast<double>(mm->visible_instances < 0 ? mm->instances : mm->visible_instances);
    }
    walk(view, true, out);
    return out;
  }

 private:
  std::string layer_of_shader(const godot::Ref<godot::Shader>& shader) const {
    if (shader.is_null()) return "other";
    const auto it = project_.shaders.find(shader->get_instance_id());
    return it == project_.shaders.end() ? "other" : layer_of_stem(it->second);
  }

  // By the instance's own material, else by its mesh's first surface.
  std::string layer_of_instance(const engine::host::Instance& inst) {
    if (inst.material_override.is_valid()) return layer_of_material(inst.material_override);
    et::Recorder& rec = host_.recorder();
    const auto* mm = rec.multimesh(inst.base);
    const godot::RID mesh = mm == nullptr ? inst.base : mm->mesh;
    const auto* m = godot::Object::cast_to<godot::ArrayMesh>(godot::ObjectDB::get_instance(rec.owner(mesh)));
    if (m == nullptr || m->get_surface_count() == 0) return "other";
    const godot::Ref<godot::Material> surface = m->surface_get_material(0);
    const auto* sm = godot::Object::cast_to<godot::ShaderMaterial>(surface.ptr());
    return sm == nullptr ? "other" : layer_of_shader(sm->get_shader());
  }

  std::string layer_of_material(const godot::RID& material) {
    if (!material.is_valid()) return "other";
    const auto id = static_cast<std::uint64_t>(material.get_id());
    if (const auto it = known_.find(id); it != known_.end()) return it->second;
    const auto* m = godot::Object::cast_to<godot::ShaderMaterial>(
        godot::ObjectDB::get_instance(host_.recorder().owner(material)));
    const std::string layer = m == nullptr ? "other" : layer_of_shader(m->get_shader());
    known_[id] = layer;
    return layer;
  }

  // The mesh nodes of the view's own tree (terrain chunks, water); a node
  // is shown when it and every 3D node above it are visible.
  void walk(godot::Node* node, bool shown, std::map<std::string, LayerCount>& out) const {
    for (std::int32_t i = 0; i < node->get_child_count(); ++i) {
      godot::Node* child = node->get_child(i);
      const auto* spatial = godot::Object::cast_to<godot::Node3D>(child);
      const bool child_shown = shown && (spatial == nullptr || spatial->is_visible());
      if (auto* mesh = godot::Object::cast_to<godot::MeshInstance3D>(child)) {
        const auto* m = godot::Object::cast_to<godot::ShaderMaterial>(mesh->get_material_override().ptr());
        LayerCount& c = out[m == nullptr ? std::string("other") : layer_of_shader(m->get_shader())];
        c.placed += 1;
        if (child_shown) {
          c.shown += 1;
          c.drawn += 1;
        }
      }
      walk(child, child_shown, out);
    }
  }

  et::Host& host_;
  const cv::frames::Project& project_;
  // Material handles are never reused within a host.
  std::map<std::uint64_t, std::string> known_;
};

// The sound a started stream plays, by the audio core's table of streams
// (plain and rendered variants); "?" for a stream the table does not hold.
std::string sound_of_stream(std::uint64_t stream) {
  std::string name = "?";
  gd::audio::with_existing([&](gd::audio::Core& core) {
    for (std::size_t s = 0; s < ::audio::bank::SOUND_COUNT; ++s)
      for (const gd::audio::StreamTable* table : {&core.streams, &core.rendered})
        for (const auto& variant : (*table)[s])
          if (variant.is_valid() && variant->get_instance_id() == stream)
            name = ::audio::bank::name(static_cast<::audio::bank::SoundId>(s));
  });
  return name;
}

// ---------------------------------------------------------------- frame kinds and the camera

enum class FrameKind { opening, still, panning };
constexpr const char* KIND_NAMES[] = {"opening", "still", "panning"};

// The first frames, the camera held over the viewer's home, then one loop
// over every seat's home.
struct Plan {
  long opening = 0;
  long still = 0;
  long panning = 0;

  explicit Plan(long frames) {
    opening = std::min<long>(30, std::max<long>(1, frames / 10));
    still = (frames - opening) / 4;
    panning = frames - opening - still;
  }
  FrameKind kind(long k) const {
    return k < opening ? FrameKind::opening : k < opening + still ? FrameKind::still : FrameKind::panning;
  }
};

// The camera as the game's camera script gives it to the audio layer, which
// places the listener where it looks: the ground point ("tx", "tz"), its
// turn ("yaw"), its distance ("dist") and its tilt (the method "pitch").
using ScriptCamera = et::BasicScriptObject<godot::Camera3D>;

// Where the camera stands: this high above the ground point it looks at and
// this far behind it (towards +z), looking down towards -z, unturned.
constexpr double CAMERA_HEIGHT = 60;
constexpr double CAMERA_BACK = 45;

// The ground point the camera looks at along a closed loop through the
// homes (0 and 1 both the first home).
Vector2 on_loop(const std::vector<Vector2>& homes, double u) {
  if (homes.size() < 2) return homes.empty() ? Vector2() : homes[0];
  std::vector<double> lengths;
  double total = 0;
  for (std::size_t i = 0; i < homes.size(); ++i) {
    const Vector2& a = homes[i];
    const Vector2& b = homes[(i + 1) % homes.size()];
    lengths.push_back(std::hypot(double(b.x) - a.x, double(b.y) - a.y));
    total += lengths.back();
  }
  double left = std::clamp(u, 0.0, 1.0) * total;
  for (std::size_t i = 0; i < homes.size(); ++i) {
    if (left <= lengths[i] || i + 1 == homes.size()) {
      const double t = lengths[i] > 0 ? std::min(1.0, left / lengths[i]) : 0;
      const Vector2& a = homes[i];
      const Vector2& b = homes[(i + 1) % homes.size()];
      return Vector2(static_cast<float>(a.x + (b.x - a.x) * t), static_cast<float>(a.y + (b.y - a.y) * t));
    }
    left -= lengths[i];
  }
  return homes[0];
}

// ---------------------------------------------------------------- the run

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path = std::filesystem::temp_directory_path() / ("cv-frames-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The match as the saved skirmish of a player directory, which a Session
// resumes.
void write_skirmish(const core::match_::match::Match& match, std::int32_t seat, double speed,
                    const std::filesystem::path& dir) {
  client::net::storage::SkirmishSave save{.settings = match.game.settings,
                                          .you = seat,
                                          .speed = speed,
                                          .stats_id = std::nullopt,
                                          .tick = match.game.tick,
                                          .state = core::state::capture(match).pack_level(1)};
  std::filesystem::create_directories(dir);
  client::net::storage::Storage(dir.string()).save_skirmish(save);
}

class Run {
 public:
  Run(const FramesArgs& args, std::size_t seats) : args_(args), seats_(seats), plan_(args.frames) {}

  // The whole run; false with `error` set when it could not go on.
  bool play(const std::filesystem::path& storage, const std::filesystem::path& project_dir);
  // What the run recorded; the exit status.
  int report() const;

  std::string error;

 private:
  bool start_session(const std::filesystem::path& storage);
  bool show();
  bool frame(long k);
  void aim_camera(long k);
  bool wait_for_ticks(double due);
  bool wait_for_roads();
  void record(std::uint64_t frame_id, double cpu_ms);
  void tear_down();

  Variant call(godot::Object* o, const char* method, const std::vector<Variant>& a = {}) {
    return host_->call(o, method, a).value;
  }

  const FramesArgs& args_;
  std::size_t seats_;
  Plan plan_;
  std::unique_ptr<et::Host> host_;
  cv::frames::Project project_;
  std::unique_ptr<Census> census_;
  std::shared_ptr<client::clock::ManualTime> time_ = std::make_shared<client::clock::ManualTime>(1000000);
  godot::Ref<gd::session::Session> session_;
  gd::game_view::GameView* view_ = nullptr;
  ScriptCamera* camera_ = nullptr;
  std::vector<Vector2> homes_;
  double first_tick_ = 0;
  double last_tick_ = 0;
  std::vector<FrameRecord> frames_;
  std::map<std::string, std::size_t> sounds_by_name_;
  std::vector<std::string> missing_;
  std::size_t library_errors_ = 0;
  std::size_t engine_errors_ = 0;
  std::vector<std::string> objects_left_;
  std::set<std::int64_t> engine_handles_;
  std::vector<std::string> handles_left_;
  std::size_t dropped_ = 0;
  std::vector<std::string> ended_objects_;
  std::vector<std::string> ended_handles_;
};

bool Run::start_session(const std::filesystem::path& storage) {
  session_ = godot::Ref<gd::session::Session>(host_->instantiate("Session").value);
  if (session_.is_null()) {
    error = "the extension registered no Session";
    return false;
  }
  // The session's clock is driven by hand and its simulation thread wakes
  // every millisecond, so that a frame's ticks arrive soon after they are due.
  session_->clock = client::clock::Clock(time_);
  session_->spawn = std::make_unique<client::sim::sim_worker::SpawnOptions>(
      client::sim::sim_worker::SpawnOptions{.wake = std::chrono::milliseconds(1)});
  godot::Dictionary options;
  options["storageDir"] = gd::session::gstr(storage.string());
  if (!bool(call(session_.ptr(), "restore_local", {options}))) {
    error = "the session found no saved match to resume";
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + SIM_WAIT;
  for (;;) {
    const godot::Dictionary polled = call(session_.ptr(), "poll_start");
    const std::string state = gd::session::ustr(godot::String(polled["state"]));
    if (state == "ready") break;
    if (state != "pending" || std::chrono::steady_clock::now() > until) {
      error = "the session did not start: " + gd::session::ustr(godot::String(polled["error"]));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The first snapshot follows the start: from then on the thread counts
  // time from the clock's present reading.
  if (!wait_for_ticks(-1)) return false;
  first_tick_ = session_->world()->tick;
  return true;
}

bool Run::show() {
  view_ = godot::Object::cast_to<gd::game_view::GameView>(
      static_cast<godot::Object*>(host_->instantiate("GameView").value));
  if (view_ == nullptr) {
    error = "the extension registered no GameView";
    return false;
  }
  godot::Window* root = host_->tree()->get_root();
  root->add_child(view_);
  camera_ = memnew(ScriptCamera);
  const double pitch = std::atan2(CAMERA_HEIGHT, CAMERA_BACK);
  camera_->methods["pitch"] = [pitch](const std::vector<Variant>&) { return Variant(pitch); };
  root->add_child(camera_);
  if (!bool(call(view_, "attach_session", {Variant(session_.ptr())}))) {
    error = "the view did not take the session";
    return false;
  }
  for (std::size_t i = 0; i < seats_; ++i) {
    const std::size_t seat = (static_cast<std::size_t>(args_.seat) + i) % seats_;
    homes_.push_back(Vector2(call(view_, "start_of", {static_cast<std::int64_t>(seat)})));
  }
  return true;
}

bool Run::wait_for_ticks(double due) {
  const auto until = std::chrono::steady_clock::now() + SIM_WAIT;
  for (;;) {
    call(session_.ptr(), "update");
    const core::net::client_world::ClientWorld* w = session_->world();
    if (w != nullptr && w->clock.last_tick >= 0 && w->tick >= due) return true;
    if (std::chrono::steady_clock::now() > until) {
      error = "the simulation thread did not reach tick " + std::to_string(due);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

bool Run::wait_for_roads() {
  if (!view_->layers || !view_->layers->roads) return true;
  gd::roads::RoadLayer& roads = *view_->layers->roads;
  const auto until = std::chrono::steady_clock::now() + SIM_WAIT;
  while (roads.busy()) {
    roads.receive();
    if (!roads.busy()) break;
    if (std::chrono::steady_clock::now() > until) {
      error = "the road worker did not finish its build";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void Run::aim_camera(long k) {
  Vector2 at = homes_.empty() ? Vector2() : homes_[0];
  if (plan_.kind(k) == FrameKind::panning)
    at = on_loop(homes_,
                 static_cast<double>(k - plan_.opening - plan_.still) / static_cast<double>(plan_.panning));
  const Vector3 eye(at.x, static_cast<float>(CAMERA_HEIGHT), at.y + static_cast<float>(CAMERA_BACK));
  camera_->look_at_from_position(eye, Vector3(at.x, 0.0F, at.y));
  camera_->properties["tx"] = static_cast<double>(at.x);
  camera_->properties["tz"] = static_cast<double>(at.y);
  camera_->properties["yaw"] = 0.0;
  camera_->properties["dist"] = std::hypot(CAMERA_HEIGHT, CAMERA_BACK);
  const double w = double(call(view_, "map_width")), h = double(call(view_, "map_height"));
  const gd::layers::Footprint ground = gd::layers::ground_footprint(camera_, w, h);
  double x0 = ground[0][0], z0 = ground[0][2], x1 = x0, z1 = z0;
  for (const auto& p : ground) {
    x0 = std::min(x0, p[0]);
    x1 = std::max(x1, p[0]);
    z0 = std::min(z0, p[2]);
    z1 = std::max(z1, p[2]);
  }
  call(view_, "update_view", {x0, z0, x1, z1, eye});
}

bool Run::frame(long k) {
  time_->advance(FRAME_MS);
  const double due = first_tick_ + std::floor(static_cast<double>(k + 1) * FRAME_MS * args_.speed / 100.0);
  const std::uint64_t frame_id = host_->frame_count();
  // Only the count of signals is read: the list starts empty each frame.
  host_->state().emissions.clear();
  // What the scripts and the engine do in a frame, on the main thread's
  // clock: waiting for the simulation thread sleeps and costs it nothing.
  const double t0 = thread_cpu_ms();
  aim_camera(k);
  if (!wait_for_ticks(due)) return false;
  // The road worker builds on a thread of its own: a build in flight is
  // taken before the frame, as if the worker were done at once, so that
  // every run shows the same roads in the same frames.
  if (!wait_for_roads()) return false;
  host_->frame(FRAME_MS / 1000.0);
  const double cpu = thread_cpu_ms() - t0;
  record(frame_id, cpu);
  last_tick_ = session_->world()->tick;
  return true;
}

void Run::record(std::uint64_t frame_id, double cpu_ms) {
  et::Recorder& rec = host_->recorder();
  FrameRecord r;
  r.cpu_ms = cpu_ms;
  const auto up = rec.uploads(frame_id);
  r.buffers = up.buffers;
  r.floats = up.floats;
  r.layers = census_->count(view_);
  r.meshes = rec.live(et::RidKind::mesh).size();
  r.multimeshes = rec.live(et::RidKind::multimesh).size();
  for (const auto& s : rec.starts()) {
    if (s.frame != frame_id) continue;
    ++r.sounds;
    ++sounds_by_name_[sound_of_stream(s.stream)];
  }
  r.signals = host_->state().emissions.size();
  frames_.push_back(std::move(r));
}

void Run::tear_down() {
  godot::Window* root = host_->tree()->get_root();
  // As the engine does at its end: every node leaves the tree and is freed;
  // the audio core's own node closes audio as it leaves.
  for (std::int32_t i = 0; i < root->get_child_count(); ++i) root->get_child(i)->queue_free();
  view_ = nullptr;
  camera_ = nullptr;
  call(session_.ptr(), "dispose");
  session_.unref();
  host_->frame(FRAME_MS / 1000.0);
  host_->flush_deferred();
  host_->unload_extension();
  dropped_ = host_->dropped().size();
  // The engine's own holdings stay until it ends: the project's shaders,
  // registered with the host, and the effects on the audio server's buses
  // (the buses are the engine's layout; a later audio core refits them).
  et::Recorder& rec = host_->recorder();
  std::map<std::string, std::size_t> held;
  held["Shader"] = project_.shaders.size();
  held["PackedScene"] = 1;
  for (const auto& bus : rec.buses())
    for (const Variant& effect : bus.effects)
      if (const godot::Object* o = effect) ++held[gd::session::ustr(o->get_class())];
  for (const std::string& c : host_->alive()) {
    if (auto it = held.find(c); it != held.end() && it->second > 0) {
      --it->second;
      continue;
    }
    objects_left_.push_back(c);
  }
  for (const auto kind : ALL_RID_KINDS) {
    for (const godot::RID& rid : rec.live(kind))
      if (engine_handles_.count(rid.get_id()) == 0 && project_.shaders.count(rec.owner(rid)) == 0)
        handles_left_.push_back(std::string(engine::host::rid_kind_name(kind)) + " " +
                                std::to_string(rid.get_id()));
  }
  for (const et::Message& m : host_->messages()) {
    if (m.kind != et::Kind::error) continue;
    ++(m.origin == et::Origin::library ? library_errors_ : engine_errors_);
  }
  for (const auto& [path, outcome] : rec.loads())
    if (outcome == "missing") missing_.push_back(path);
  census_.reset();
  host_.reset();
  ended_objects_ = et::last_host_leftovers();
  ended_handles_ = et::last_host_live_rids();
}

bool Run::play(const std::filesystem::path& storage, const std::filesystem::path& project_dir) {
  host_ = std::make_unique<et::Host>();
  // The run reads the engine's state and its counters (uploads, sounds,
  // signals), never its call log: a log of every call would grow with every
  // frame of a long run.
  host_->recorder().set_logging(false);
  // The engine's own handles (its root world's scenario) before anything runs.
  for (const auto kind : ALL_RID_KINDS)
    for (const godot::RID& rid : host_->recorder().live(kind)) engine_handles_.insert(rid.get_id());
  if (!host_->load_extension(&corvanth_library_init)) {
    error = "the extension's entry function failed";
    return false;
  }
  if (!start_session(storage)) return false;
  std::vector<std::string> nations;
  for (const auto& p : session_->world()->players) nations.push_back(p.info.nation);
  project_ = cv::frames::make_project(*host_, project_dir, nations);
  census_ = std::make_unique<Census>(*host_, project_);
  if (!show()) return false;
  for (long k = 0; k < args_.frames; ++k)
    if (!frame(k)) return false;
  tear_down();
  return true;
}

// ---------------------------------------------------------------- the summary

struct KindSummary {
  std::vector<double> cpu;
  std::map<std::string, LayerCount> layers;  // sums
  double buffers = 0;
  double floats = 0;
  std::size_t meshes = 0;
  std::size_t multimeshes = 0;
  std::size_t sounds = 0;
  std::size_t signals = 0;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(at, v.size() - 1)];
}

using Kinds = std::array<KindSummary, 3>;

// The frames' records summed per kind.
Kinds by_kind(const std::vector<FrameRecord>& frames, const Plan& plan) {
  Kinds kinds;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const FrameRecord& r = frames[k];
    KindSummary& s = kinds[static_cast<std::size_t>(plan.kind(static_cast<long>(k)))];
    s.cpu.push_back(r.cpu_ms);
    for (const auto& [name, c] : r.layers) {
      LayerCount& sum = s.layers[name];
      sum.placed += c.placed;
      sum.shown += c.shown;
      sum.drawn += c.drawn;
    }
    s.buffers += static_cast<double>(r.buffers);
    s.floats += static_cast<double>(r.floats);
    s.meshes = r.meshes;
    s.multimeshes = r.multimeshes;
    s.sounds += r.sounds;
    s.signals += r.signals;
  }
  return kinds;
}

// Mean, p99 and worst of a run of frame times (not empty).
struct Spread {
  double mean = 0;
  double p99 = 0;
  double worst = 0;
};

Spread spread(const std::vector<double>& ms) {
  double sum = 0;
  for (const double v : ms) sum += v;
  return {sum / static_cast<double>(ms.size()), percentile(ms, 0.99),
          *std::max_element(ms.begin(), ms.end())};
}

void print_times(const Kinds& kinds) {
  std::printf(
      "cpu per frame (main thread CPU time: Session.update, GameView.update_view, every node's\n"
      "_process and the deferred calls), ms: mean, p99, worst\n");
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (kinds[k].cpu.empty()) continue;
    const Spread s = spread(kinds[k].cpu);
    std::printf("  %-8s %8.2f %8.2f %8.2f\n", KIND_NAMES[k], s.mean, s.p99, s.worst);
  }
  // The first frame builds everything in view at once; the opening's other
  // frames are the ones a player watches load.
  const auto& opening = kinds[0].cpu;
  if (opening.size() > 1) {
    const Spread s = spread(std::vector<double>(opening.begin() + 1, opening.end()));
    std::printf("  opening after its first frame (which loads the view): mean %.2f, p99 %.2f, worst %.2f\n",
                s.mean, s.p99, s.worst);
  }
}

void print_layers(const Kinds& kinds) {
  std::map<std::string, bool> names;
  for (const auto& s : kinds)
    for (const auto& [name, c] : s.layers) names[name] = true;
  std::printf("instances per frame, mean placed / shown / drawn, by the shader they draw with\n");
  std::printf("  %-13s", "");
  for (const char* n : KIND_NAMES) std::printf(" %-26s", n);
  std::printf("\n");
  for (const auto& [name, _] : names) {
    std::printf("  %-13s", name.c_str());
    for (const auto& s : kinds) {
      const double n = std::max<double>(1, static_cast<double>(s.cpu.size()));
      const auto it = s.layers.find(name);
      const LayerCount c = it == s.layers.end() ? LayerCount{} : it->second;
      char cell[64];
      std::snprintf(cell, sizeof cell, "%.0f / %.0f / %.0f", c.placed / n, c.shown / n, c.drawn / n);
      std::printf(" %-26s", cell);
    }
    std::printf("\n");
  }
}

void print_engine_work(const Kinds& kinds) {
  std::printf(
      "per kind: uploads per frame (buffers, KiB), meshes and multimeshes alive at its end,\n"
      "sounds started, signals emitted\n");
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const KindSummary& s = kinds[k];
    if (s.cpu.empty()) continue;
    const auto n = static_cast<double>(s.cpu.size());
    std::printf("  %-8s %7.1f %9.1f KiB %6zu %6zu %6zu %6zu\n", KIND_NAMES[k], s.buffers / n,
                s.floats * 4.0 / 1024.0 / n, s.meshes, s.multimeshes, s.sounds, s.signals);
  }
}

// ": a, b, c", or "" for none.
std::string listed(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& i : items) out += (out.empty() ? ": " : ", ") + i;
  return out;
}

int Run::report() const {
  const Kinds kinds = by_kind(frames_, plan_);
  std::printf("frames %zu, %.0f ms of game clock apart at speed %g, seat %ld watching, ticks %.0f to %.0f\n",
              frames_.size(), FRAME_MS, args_.speed, args_.seat, first_tick_, last_tick_);
  std::printf(
      "kinds: opening %ld (over seat %ld's home), still %ld (the camera held there), panning %ld (one "
      "loop over the %zu homes)\n",
      plan_.opening, args_.seat, plan_.still, plan_.panning, seats_);
  print_times(kinds);
  print_layers(kinds);
  print_engine_work(kinds);
  std::vector<std::string> sounds;
  for (const auto& [name, count] : sounds_by_name_) sounds.push_back(name + " " + std::to_string(count));
  std::printf("sounds started by name%s\n", sounds.empty() ? ": none" : listed(sounds).c_str());
  std::printf("resources missing %zu%s, errors printed: library %zu, engine %zu\n", missing_.size(),
              listed(missing_).c_str(), library_errors_, engine_errors_);
  std::printf(
      "left after freeing the view and the session and unloading the extension: %zu objects%s, %zu "
      "rendering handles%s, %zu deferred calls dropped\n",
      objects_left_.size(), listed(objects_left_).c_str(), handles_left_.size(),
      listed(handles_left_).c_str(), dropped_);
  std::printf("left when the engine ended: %zu objects%s, %zu rendering handles%s\n", ended_objects_.size(),
              listed(ended_objects_).c_str(), ended_handles_.size(), listed(ended_handles_).c_str());
  const bool leaked =
      !objects_left_.empty() || !handles_left_.empty() || !ended_objects_.empty() || !ended_handles_.empty();
  std::printf("%s\n", leaked ? "leaks: found" : "leaks: none");
  return leaked ? 1 : 0;
}

int run_frames(const cv::Args& raw) {
  FramesArgs args;
  try {
    args = parse_frames_args(raw);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "cv frames: %s\n\n%s", e.what(), FRAMES_USAGE);
    return 2;
  }
  if (args.help || args.match.help) {
    std::fputs(FRAMES_USAGE, stdout);
    return 0;
  }
  auto made = cv::play_match(args.match);
  if (const auto* refused = std::get_if<std::string>(&made)) {
    std::fprintf(stderr, "cv frames: %s\n", refused->c_str());
    return 1;
  }
  const auto& match = std::get<core::match_::match::Match>(made);
  if (static_cast<std::size_t>(args.seat) >= match.game.seats) {
    std::fprintf(stderr, "cv frames: the match has no seat %ld\n", args.seat);
    return 1;
  }
  TempDir dir;
  write_skirmish(match, static_cast<std::int32_t>(args.seat), args.speed, dir.path / "player");
  Run run(args, match.game.seats);
  if (!run.play(dir.path / "player", dir.path / "project")) {
    std::fprintf(stderr, "cv frames: %s\n", run.error.c_str());
    return 1;
  }
  return run.report();
}

const cv::Register frames_command{
    "frames", "draw a match headless through the engine layer, frame by frame, and check for leaks",
    run_frames};

}  // namespace
