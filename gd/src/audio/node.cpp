#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <godot_cpp/classes/audio_server.hpp>
#include <godot_cpp/classes/audio_stream_playback.hpp>
#include <godot_cpp/classes/audio_stream_wav.hpp>
#include <godot_cpp/classes/display_server.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>

#include "audio/src/sfx.hpp"
#include "gd/src/audio/audio.hpp"
#include "gd/src/session/convert.hpp"

namespace gd::audio {

namespace bank = ::audio::bank;
namespace bind = lib::bind;

namespace {

// How much of a frame the pre-rendering may take, and how it mixes.
constexpr double SLICE_MS = 1.5;
constexpr std::int32_t BLOCK_FRAMES = 4096;
constexpr int MAX_BLOCKS = 4096;
// The copy keeps its nominal length plus 64 samples.
constexpr std::size_t TAIL_BYTES = 128;
constexpr std::size_t SPARE_BYTES = 8320;

// Frames at the mix rate that a variant of `samples` at the bank's rate lasts;
// 0 for a rate that makes no sense.
std::size_t frames_of(std::uint32_t samples, double rate) {
  const double f = std::ceil(static_cast<double>(samples) / bank::SAMPLE_RATE * rate);
  if (!(f > 0)) return 0;
  return static_cast<std::size_t>(f);
}

std::int16_t sample16(float l) {
  const float scaled = std::round(std::clamp(l, -1.0f, 1.0f) * 32767.0f);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

// Mixes a variant's source stream into mono 16-bit little-endian bytes, no
// more than `keep` of them. Mixing stops as soon as they are collected: a
// source longer than the bank says, or one that loops, would otherwise be
// mixed for up to 16.7 million frames in one frame only to be cut.
godot::PackedByteArray render_bytes(godot::AudioStreamPlayback& playback, std::size_t keep) {
  std::vector<std::uint8_t> buffer;
  buffer.reserve(keep - TAIL_BYTES + SPARE_BYTES);
  playback.start(0.0);
  for (int block = 0; block < MAX_BLOCKS && playback.is_playing() && buffer.size() < keep; ++block) {
    const godot::PackedVector2Array mixed = playback.mix_audio(1.0f, BLOCK_FRAMES);
    if (mixed.is_empty()) break;
    const godot::Vector2* frames = mixed.ptr();
    for (std::int64_t i = 0; i < mixed.size() && buffer.size() < keep; ++i) {
      const auto v = static_cast<std::uint16_t>(sample16(frames[i].x));
      buffer.push_back(static_cast<std::uint8_t>(v & 0xFF));
      buffer.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  playback.stop();
  godot::PackedByteArray out;
  const std::size_t n = std::min(buffer.size(), keep);
  out.resize(static_cast<std::int64_t>(n));
  std::copy_n(buffer.begin(), n, out.ptrw());
  return out;
}

// The uncompressed copy of one variant, or none when the source gives no
// playback or no data.
godot::Ref<godot::AudioStream> render_variant(const godot::Ref<godot::AudioStream>& source, bank::SoundId id,
                                              unsigned variant) {
  const double rate = godot::AudioServer::get_singleton()->get_mix_rate();
  const auto variants = bank::variants(id);
  const std::uint32_t samples = variant < variants.size() ? variants[variant].samples : 0;
  const std::size_t frames = frames_of(samples, rate);
  godot::Ref<godot::AudioStreamPlayback> playback = source->instantiate_playback();
  if (playback.is_null()) return {};
  const godot::PackedByteArray data = render_bytes(*playback.ptr(), 2 * frames + TAIL_BYTES);
  if (data.is_empty()) return {};
  godot::Ref<godot::AudioStreamWAV> wav;
  wav.instantiate();
  wav->set_format(godot::AudioStreamWAV::FORMAT_16_BITS);
  wav->set_stereo(false);
  wav->set_mix_rate(static_cast<std::int32_t>(std::lround(rate)));
  wav->set_loop_mode(godot::AudioStreamWAV::LOOP_DISABLED);
  wav->set_data(data);
  return wav;
}

// Mutes while the main window is minimised; a headless run has no window to ask.
void follow_window(Core& core, double now) {
  const bool hidden = !core.headless && godot::DisplayServer::get_singleton()->window_get_mode(
                                            godot::DisplayServer::MAIN_WINDOW_ID) ==
                                            godot::DisplayServer::WINDOW_MODE_MINIMIZED;
  if (hidden == core.hidden) return;
  core.hidden = hidden;
  core.audio.set_hidden(hidden, now);
}

}  // namespace

void play_named(Core& core, std::string_view name, double now) {
  if (!core.audio.sound_enabled) return;
  if (name == "boom" && core.audio.expected.was_expected(now)) return;
  const auto id = ::audio::sfx::alias(name);
  if (!id) return;
  core.audio.play(*id, {}, now);
}

void pre_render(Core& core, const std::function<double()>& clock) {
  const double start = clock();
  while (!core.render_queue.empty()) {
    if (clock() - start > SLICE_MS) return;
    const auto [s, v] = core.render_queue.front();
    core.render_queue.pop_front();
    const godot::Ref<godot::AudioStream>& source = core.streams.at(s).at(v);
    if (source.is_null()) continue;
    core.rendered.at(s).at(v) = render_variant(source, static_cast<bank::SoundId>(s), v);
  }
}

const bind::ClassDecl& CvAudio::declaration() {
  static const bind::ClassDecl decl{
      .name = "CvAudio",
      .base = "Node",
      .methods =
          {
              {.fn = bind::method<&CvAudio::play>(), .args = {"name"}},
              {.fn = bind::method<&CvAudio::play_at>(), .args = {"name", "x", "z"}},
              {.fn = bind::method<&CvAudio::set_sound_enabled>(), .args = {"on"}},
              {.fn = bind::method<&CvAudio::sound_enabled>()},
              {.fn = bind::method<&CvAudio::apply_saved_sound>(), .args = {"on"}},
              {.fn = bind::method<&CvAudio::set_menu_music>(), .args = {"on"}},
              {.fn = bind::method<&CvAudio::set_loop>(), .args = {"name", "level", "pan", "cutoff"}},
              {.fn = bind::method<&CvAudio::set_music_volume>(), .args = {"v"}},
          },
  };
  return decl;
}

void CvAudio::play(const godot::String& name) {
  const double now = now_ms();
  const std::string n = gd::session::ustr(name);
  with_core([&](Core& c) { play_named(c, n, now); });
}

void CvAudio::play_at(const godot::String& name, double x, double z) {
  const double now = now_ms();
  const std::string n = gd::session::ustr(name);
  with_core([&](Core& c) {
    if (!c.audio.sound_enabled) return;
    const auto id = ::audio::sfx::alias(n);
    if (!id) return;
    c.audio.play(*id, {.x = x, .z = z}, now);
  });
}

void CvAudio::set_sound_enabled(bool on) {
  const double now = now_ms();
  with_core([&](Core& c) {
    c.audio.sound_chosen = true;
    c.audio.sound_enabled = on;
    // Handed on even when unchanged: the scheduler settles its master level here.
    c.audio.engine.set_enabled(on, now / 1000.0);
  });
}

bool CvAudio::sound_enabled() {
  bool on = false;
  with_core([&](Core& c) { on = c.audio.sound_enabled; });
  return on;
}

void CvAudio::apply_saved_sound(bool on) {
  const double now = now_ms();
  with_core([&](Core& c) {
    // Sound starts on, so only a stored "off" that the player has not
    // overruled in this run changes anything.
    if (on || c.audio.sound_chosen) return;
    c.audio.sound_enabled = false;
    c.audio.sound_chosen = true;
    c.audio.engine.set_enabled(false, now / 1000.0);
  });
}

void CvAudio::set_menu_music(bool on) {
  const double now = now_ms();
  with_core([&](Core& c) { c.audio.set_menu_music(on, now); });
}

void CvAudio::set_loop(const godot::String& name, double level, double pan, double cutoff) {
  // Loops take only the bank's own names, and an unknown one must not even
  // bring up the core.
  const auto id = bank::lookup(gd::session::ustr(name));
  if (!id) return;
  const double now = now_ms();
  with_core([&](Core& c) {
    if (!c.audio.sound_enabled) return;
    c.audio.engine.set_loop(*id, c.audio.random, level, pan, cutoff, now / 1000.0);
  });
}

void CvAudio::set_music_volume(double v) {
  const double now = now_ms();
  with_core([&](Core& c) { c.audio.set_music_volume(v, now); });
}

void CvAudio::_ready() {
  // Music fades and sound ramps go on while the game is paused.
  set_process_mode(PROCESS_MODE_ALWAYS);
}

void CvAudio::_process(double) {
  bind::barrier("CvAudio._process", [] {
    const double now = now_ms();
    with_existing([&](Core& c) {
      follow_window(c, now);
      if (!c.render_queue.empty()) pre_render(c, &now_ms);
      c.tick(now);
    });
  });
}

void CvAudio::_exit_tree() {
  bind::barrier("CvAudio._exit_tree", [this] {
    const std::uint64_t own = get_instance_id();
    bool closing = false;
    with_existing([&](Core& c) {
      // Another CvAudio node leaving changes nothing.
      if (c.node_id != own) return;
      closing = true;
      CLOSED = true;
      for (Slot& s : c.voices)
        for (godot::AudioStreamPlayer* p : s.players) p->stop();
      for (Slot& s : c.loops)
        for (godot::AudioStreamPlayer* p : s.players) p->stop();
      for (godot::AudioStreamPlayer* p : c.music) p->stop();
    });
    // Dropped once the borrow is over; its players go with the node.
    if (closing) CORE.core.reset();
  });
}

}  // namespace gd::audio
