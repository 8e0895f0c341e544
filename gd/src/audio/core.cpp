/*
 * Builds and owns one audio core per thread. The core holds the engine buses, a CvAudio node whose
 * children are the voice, loop and music players, and the loaded sound streams. with_core creates
 * the core on demand, rebuilding it if its node has been freed, and lends it to a callback.
 * with_existing lends only a core that already exists. Both refuse while a lend is in progress, so
 * a callback cannot reach the core again. The constructor creates the buses before the slots that
 * send to them, loads every bank variant, and queues the non-looped ones for pre-rendering. It
 * then reseeds the generator and hands the node to the scene root.
 */
#include <algorithm>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include <godot_cpp/classes/audio_stream_mp3.hpp>
#include <godot_cpp/classes/audio_stream_ogg_vorbis.hpp>
#include <godot_cpp/classes/display_server.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "gd/src/audio/audio.hpp"
#include "gd/src/resources.hpp"

namespace gd::audio {

namespace bank = ::audio::bank;

// One core per thread. Its borrowed flag marks a lend in progress, and a nested with_core or
// with_existing sees it and returns false.
thread_local Cell CORE;
// Once set by the owning node leaving the tree, with_core on this thread refuses forever;
// with_existing does not check it.
thread_local bool CLOSED = false;

double now_ms() {
  // Both statics are fixed on the first call, so the result is the wall clock at that call plus
  // engine ticks since then. For example, with wall W and ticks 2500 µs later, the result is W+2.
  // Later changes to the system clock have no effect.
  static const double wall = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count());
  static const std::uint64_t origin_usec = godot::Time::get_singleton()->get_ticks_usec();
  const std::uint64_t usec = godot::Time::get_singleton()->get_ticks_usec();
  // The guard stops the unsigned subtraction from wrapping; microseconds are truncated to whole
  // milliseconds.
  const std::uint64_t elapsed = usec > origin_usec ? (usec - origin_usec) / 1000 : 0;
  return wall + static_cast<double>(elapsed);
}

// Remembers the current setting so the destructor restores it instead of forcing printing back on.
QuietErrors::QuietErrors() : was_printing_(godot::Engine::get_singleton()->is_printing_error_messages()) {
  godot::Engine::get_singleton()->set_print_error_messages(false);
}

QuietErrors::~QuietErrors() { godot::Engine::get_singleton()->set_print_error_messages(was_printing_); }

namespace {

// For example, ("cv_v", 3) gives "cv_v3".
std::string numbered(const char* stem, std::size_t i) { return stem + std::to_string(i); }

// Loads with the engine's own error print silenced; a failure is the caller's to report.
godot::Ref<godot::AudioStream> load_stream(const godot::String& path) {
  godot::Ref<godot::Resource> res;
  {
    // The inner scope restores error printing before the cast and return.
    const QuietErrors quiet;
    res = godot::ResourceLoader::get_singleton()->load(path, "AudioStream",
                                                       godot::ResourceLoader::CACHE_MODE_REUSE);
  }
  // A resource that loads but is not an AudioStream gives a null reference, the same as a failed
  // load.
  return godot::Ref<godot::AudioStream>(godot::Object::cast_to<godot::AudioStream>(res.ptr()));
}

// Sets the lend flag for the lifetime of a lend; the destructor clears it even if the callback
// throws.
struct Borrow {
  Borrow() { CORE.borrowed = true; }
  ~Borrow() { CORE.borrowed = false; }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
};

}  // namespace

// Returns the index of bus `name`, appending it with the given send if it is absent. An existing
// bus keeps its current send.
std::int32_t bus(godot::AudioServer& server, const char* name, const char* send) {
  std::int32_t index = server.get_bus_index(name);
  if (index >= 0) return index;
  // add_bus(-1) appends, so the new bus has the last index.
  server.add_bus(-1);
  index = server.get_bus_count() - 1;
  server.set_bus_name(index, name);
  server.set_bus_send(index, send);
  return index;
}

// Gives the named bus a fresh chain of low-pass then panner. An existing bus first loses all its
// effects, so a second call does not stack duplicates. The send is set in both cases.
std::pair<godot::Ref<godot::AudioEffectLowPassFilter>, godot::Ref<godot::AudioEffectPanner>> voice_bus(
    godot::AudioServer& server, const godot::String& name, const char* send) {
  std::int32_t index = server.get_bus_index(name);
  if (index >= 0) {
    while (server.get_bus_effect_count(index) > 0) server.remove_bus_effect(index, 0);
  } else {
    server.add_bus(-1);
    index = server.get_bus_count() - 1;
    server.set_bus_name(index, name);
  }
  server.set_bus_send(index, send);
  godot::Ref<godot::AudioEffectLowPassFilter> filter;
  filter.instantiate();
  filter->set_cutoff(20000.0f);
  filter->set_resonance(1.0592537f);
  godot::Ref<godot::AudioEffectPanner> panner;
  panner.instantiate();
  server.add_bus_effect(index, filter, -1);
  server.add_bus_effect(index, panner, -1);
  return {filter, panner};
}

godot::AudioStreamPlayer* player(godot::Node& node, const godot::String& name,
                                 const godot::String& bus_name) {
  auto* p = memnew(godot::AudioStreamPlayer);
  p->set_name(name);
  p->set_bus(bus_name);
  node.add_child(p, false);
  return p;
}

// Index 0 is the dry path on its own bus sent to dry_send; index 1 is the wet path on its own bus
// sent to Reverb. Each player plays on the bus of its own name.
Slot slot(godot::Node& node, godot::AudioServer& server, const godot::String& dry, const godot::String& wet,
          const char* dry_send) {
  Slot s;
  std::tie(s.filters[0], s.panners[0]) = voice_bus(server, dry, dry_send);
  std::tie(s.filters[1], s.panners[1]) = voice_bus(server, wet, "Reverb");
  s.players[0] = player(node, dry, dry);
  s.players[1] = player(node, wet, wet);
  s.buses = {godot::StringName(dry), godot::StringName(wet)};
  s.gain_scale = 1.0f;
  // 2 matches neither routing value 0 nor 1, so the first start_voice always assigns buses.
  s.route = 2;
  return s;
}

// Seeded with 0 only so the member can be constructed; it is replaced below.
Core::Core() : audio(::audio::Audio::with_rand(::audio::Rand::from_seed(0))) {
  godot::AudioServer& server = *godot::AudioServer::get_singleton();
  // Sfx is created first because World, UI and Reverb send into it.
  bus(server, "Sfx", "Master");
  world_bus = bus(server, "World", "Sfx");
  bus(server, "UI", "Sfx");
  bus(server, "Reverb", "Sfx");
  bus(server, "Music", "Master");
  // Looked up by name because the return of the first bus() call was discarded.
  sfx_bus = server.get_bus_index("Sfx");

  node = memnew(CvAudio);
  node->set_name("CvAudio");
  node_id = node->get_instance_id();

  for (std::size_t i = 0; i < voices.size(); ++i)
    voices[i] = slot(*node, server, numbered("cv_v", i).c_str(), numbered("cv_w", i).c_str(), "World");
  for (std::size_t i = 0; i < loops.size(); ++i)
    loops[i] = slot(*node, server, numbered("cv_l", i).c_str(), numbered("cv_lw", i).c_str(), "World");
  for (std::size_t i = 0; i < music.size(); ++i)
    music[i] = player(*node, numbered("music", i).c_str(), "Music");

  load_streams();
  load_menu_music();

  // The seed changes with each run through the tick counter.
  const std::uint64_t seed = godot::Time::get_singleton()->get_ticks_usec() ^ 0x5EEDull;
  audio = ::audio::Audio::with_rand(::audio::Rand::from_seed(seed));
  audio.engine.mix_rate = static_cast<double>(static_cast<float>(server.get_mix_rate()));

  // Added deferred, so the node joins the tree on a later idle step. Until then ready() is false
  // and tick keeps the queued ops.
  if (godot::MainLoop* loop = godot::Engine::get_singleton()->get_main_loop()) {
    if (auto* tree = godot::Object::cast_to<godot::SceneTree>(loop)) {
      if (godot::Window* root = tree->get_root()) root->call_deferred("add_child", node);
    }
  }

  ui_bus = "UI";
  reverb_bus = "Reverb";
  // A headless run makes follow_window skip the window query.
  headless = godot::DisplayServer::get_singleton()->get_name() == godot::String("headless");
  hidden = false;
  // -1 makes the first tick at any non-negative time advance the engines.
  last_tick_ms = -1.0;
}

// Each sound gets at least one variant, even with an empty variant list. A failed load warns and
// leaves that stream null. Looped Ogg sources are set to loop, and only non-looped sounds are
// queued for pre-rendering.
void Core::load_streams() {
  std::vector<std::tuple<std::uint32_t, std::uint8_t, unsigned>> candidates;
  for (std::size_t s = 0; s < bank::SOUND_COUNT; ++s) {
    const auto id = static_cast<bank::SoundId>(s);
    const std::size_t count = std::max<std::size_t>(1, bank::variants(id).size());
    for (unsigned v = 0; v < count; ++v) {
      const std::string path = bank::file_path(id, v);
      godot::Ref<godot::AudioStream> stream = load_stream(godot::String::utf8(path.c_str()));
      if (stream.is_null()) {
        const std::string text = "sound " + path + " missing: could not load the file as an AudioStream";
        WARN_PRINT(godot::String::utf8(text.c_str()));
        continue;
      }
      if (bank::spec(id).looped) {
        if (auto* ogg = godot::Object::cast_to<godot::AudioStreamOggVorbis>(stream.ptr()))
          ogg->set_loop(true);
      } else {
        candidates.emplace_back(bank::spec(id).render_order, static_cast<std::uint8_t>(s), v);
      }
      streams[s][v] = stream;
    }
  }
  // Tuples sort by render_order, then sound, then variant, so equal orders keep bank order.
  std::sort(candidates.begin(), candidates.end());
  for (const auto& [order, s, v] : candidates) render_queue.emplace_back(s, v);
}

void Core::load_menu_music() {
  menu_music = load_stream(resources::MENU_MUSIC);
  if (menu_music.is_valid()) {
    const double length = menu_music->get_length();
    if (auto* mp3 = godot::Object::cast_to<godot::AudioStreamMP3>(menu_music.ptr())) {
      mp3->set_loop(true);
      // Streams longer than 120.5 s loop back to 120 s before their end, otherwise to 0.5 s. For
      // example, a 200 s track loops to 80 s.
      mp3->set_loop_offset(length > 120.5 ? length - 120.0 : 0.5);
    }
  }
}

bool with_core(const std::function<void(Core&)>& work) {
  if (CLOSED || CORE.borrowed) return false;
  Borrow borrow;
  // A node id of 0, or one whose instance was freed, drops the core; the next line builds a new
  // core with a new node.
  if (CORE.core && (CORE.core->node_id == 0 || !godot::UtilityFunctions::is_instance_id_valid(
                                                   static_cast<std::int64_t>(CORE.core->node_id))))
    CORE.core.reset();
  if (!CORE.core) CORE.core.emplace();
  work(*CORE.core);
  return true;
}

// Never creates a core and ignores CLOSED, so teardown paths can still reach a core after closing.
bool with_existing(const std::function<void(Core&)>& work) {
  if (CORE.borrowed || !CORE.core) return false;
  Borrow borrow;
  work(*CORE.core);
  return true;
}

}  // namespace gd::audio
