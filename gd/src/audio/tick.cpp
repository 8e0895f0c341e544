/*
 * Carries the audio engine's queued operations onto Godot players and buses. Core::tick advances
 * the engine and the music once per new timestamp. When the node is valid and in the tree, tick
 * applies every op in order and clears the queue. Otherwise the ops wait, and the whole queue is
 * dropped once it passes BACKLOG. Slot places a sound with equal-power panning on both its dry and
 * wet buses.
 */
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include <godot_cpp/classes/audio_server.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "gd/src/audio/audio.hpp"

namespace gd::audio {

namespace eng = ::audio::engine;
namespace js = data::util::js;
using ::data::util::math::PI;

// theta runs from 0 to π/2. At p=0, c=s≈0.707, so panner=0 and gain_scale≈0.707. At p=1, c=0 and
// s=1, so panner=1 and gain_scale=0.5. At p=-1, panner=-1 and gain_scale=0.5.
void Slot::place(float pan, float cutoff) {
  // A pan that is not a number is heard centred.
  const double p = std::isnan(pan) ? 0.0 : std::clamp(static_cast<double>(pan), -1.0, 1.0);
  const double theta = (p + 1.0) * PI / 4.0;
  const double c = js::cos(theta);
  const double s = js::sin(theta);
  const double panner = (s - c) / (s + c);
  gain_scale = static_cast<float>((s + c) * 0.5);
  filters[0]->set_cutoff(cutoff);
  filters[1]->set_cutoff(cutoff);
  panners[0]->set_pan(static_cast<float>(panner));
  panners[1]->set_pan(static_cast<float>(panner));
}

// gain_scale comes from the last place call, or is 1 for an unpositioned voice.
void Slot::set_gains(float dry, float wet) {
  players[0]->set_volume_linear(dry * gain_scale);
  players[1]->set_volume_linear(wet * gain_scale);
}

void Slot::stop() {
  players[0]->stop();
  players[1]->stop();
}

// The id is checked before node is dereferenced, since the node may already be freed.
bool Core::ready() const {
  return node_id != 0 && godot::UtilityFunctions::is_instance_id_valid(static_cast<std::int64_t>(node_id)) &&
         node->is_inside_tree();
}

namespace {

// Beyond this many operations waiting for the node, the backlog is dropped whole.
constexpr std::size_t BACKLOG = 4096;

void start_player(godot::AudioStreamPlayer* p, const godot::Ref<godot::AudioStream>& stream, float volume,
                  float pitch) {
  p->set_stream(stream);
  p->set_volume_linear(volume);
  p->set_pitch_scale(pitch);
  p->play(0.0f);
}

}  // namespace

void Core::tick(double now) {
  auto& queue = audio.engine.ops;
  // A repeated or older timestamp does not advance the engines, but still flushes the queue. This
  // matters because frame and _process can both tick in one frame.
  if (now > last_tick_ms) {
    last_tick_ms = now;
    const double t = now / 1000.0;
    audio.engine.tick(t);
    audio.music.tick(queue, t);
  }
  if (!ready()) {
    // Below the limit, ops are kept and applied in order once the node is ready.
    if (queue.size() > BACKLOG) queue.clear();
    return;
  }
  godot::AudioServer& server = *godot::AudioServer::get_singleton();
  for (const eng::Op& op : queue) apply(op, server);
  queue.clear();
}

// Prefers the pre-rendered WAV copy and falls back to the source. With neither, the op is dropped.
void Core::start_voice(const eng::VoiceStart& o) {
  godot::Ref<godot::AudioStream> stream = rendered[o.sound][o.variant];
  if (stream.is_null()) stream = streams[o.sound][o.variant];
  if (stream.is_null()) return;
  Slot& sl = voices[o.slot];
  // Only the low bit counts, so this is 0 or 1 and comparable with route.
  const std::uint8_t positioned = o.positioned & 1u;
  // Buses change only when the routing changes. Positioned voices use the slot's own buses;
  // unpositioned ones go straight to UI and Reverb.
  if (sl.route != positioned) {
    sl.route = positioned;
    sl.players[0]->set_bus(positioned ? sl.buses[0] : ui_bus);
    sl.players[1]->set_bus(positioned ? sl.buses[1] : reverb_bus);
  }
  if (positioned)
    sl.place(o.pan, o.cutoff);
  else
    sl.gain_scale = 1.0f;
  start_player(sl.players[0], stream, o.dry * sl.gain_scale, o.pitch);
  // The wet player starts only for a positive wet level; otherwise anything still on it is
  // stopped.
  if (o.wet > 0.0f) {
    start_player(sl.players[1], stream, o.wet * sl.gain_scale, o.pitch);
  } else if (sl.players[1]->is_playing()) {
    sl.players[1]->stop();
  }
}

void Core::apply(const eng::Op& op, godot::AudioServer& server) {
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, eng::VoiceStart>) {
          start_voice(o);
        } else if constexpr (std::is_same_v<T, eng::VoiceGain>) {
          voices[o.slot].set_gains(o.dry, o.wet);
        } else if constexpr (std::is_same_v<T, eng::VoiceStop>) {
          voices[o.slot].stop();
        } else if constexpr (std::is_same_v<T, eng::LoopStart>) {
          // Loops always use variant 0. They start muted at the op's position, and LoopUpdate then
          // sets their place and gains.
          const godot::Ref<godot::AudioStream>& stream = streams[o.sound][0];
          if (stream.is_null()) return;
          for (godot::AudioStreamPlayer* p : loops[o.slot].players) {
            p->set_stream(stream);
            p->set_volume_linear(0.0f);
            p->play(o.position);
          }
        } else if constexpr (std::is_same_v<T, eng::LoopUpdate>) {
          Slot& sl = loops[o.slot];
          sl.place(o.pan, o.cutoff);
          sl.set_gains(o.dry, o.wet);
        } else if constexpr (std::is_same_v<T, eng::LoopStop>) {
          loops[o.slot].stop();
        } else if constexpr (std::is_same_v<T, eng::WorldLevel>) {
          server.set_bus_volume_linear(world_bus, o.level);
        } else if constexpr (std::is_same_v<T, eng::MasterLevel>) {
          server.set_bus_volume_linear(sfx_bus, o.level);
        } else if constexpr (std::is_same_v<T, eng::MusicStart>) {
          // With no menu music loaded, the op is ignored.
          if (menu_music.is_null()) return;
          music[o.player]->set_stream(menu_music);
          music[o.player]->set_volume_linear(0.0f);
          music[o.player]->play(0.0f);
        } else if constexpr (std::is_same_v<T, eng::MusicGain>) {
          music[o.player]->set_volume_linear(o.gain);
        } else {
          // Any new Op alternative fails to compile here until it is handled.
          static_assert(std::is_same_v<T, eng::MusicStop>);
          music[o.player]->stop();
        }
      },
      op);
}

}  // namespace gd::audio
