/*
 * Implements the audio server, effect setters, stream decoding, playback mixing and the player
 * against the host's Audio part, logging each mutating call through host::record. Buses live in
 * Audio::buses, where index 0 starts as "Master", and every index argument is checked against that
 * list. A player's play appends a SoundStart and its id to Audio::players; stop closes that start
 * with the current frame number and removes the id. The host's frame calls advance_audio, which
 * stops players whose non-looping stream has played out by the host clock. A WAV stream turns its
 * bytes into stereo frames on every change of data, format or stereo flag, and playback reads
 * those frames at the stream's rate.
 */
#include <algorithm>
#include <cmath>

#include <godot_cpp/classes/audio_effect_filter.hpp>
#include <godot_cpp/classes/audio_effect_panner.hpp>
#include <godot_cpp/classes/audio_server.hpp>
#include <godot_cpp/classes/audio_stream_mp3.hpp>
#include <godot_cpp/classes/audio_stream_ogg_vorbis.hpp>
#include <godot_cpp/classes/audio_stream_player.hpp>
#include <godot_cpp/classes/audio_stream_wav.hpp>

#include "engine/src/host/access.hpp"
#include "engine/src/host/scene.hpp"

namespace godot {

namespace host = engine::host;

namespace {

// The Audio part is created on first use, so the first call from any of these functions makes the
// bus list with its Master bus.
host::Audio& audio() { return host::state().part<host::Audio>(); }

struct AudioSingleton {
  // Created when get_singleton first asks for this part, marked as the engine's own so it stays
  // out of live-object listings, and deleted when the host's parts end.
  AudioServer* server = host::own(memnew(AudioServer));
  ~AudioSingleton() { memdelete(server); }
};

// Accepts 0 up to the bus count minus one; otherwise it prints an error naming p_method, and
// callers then do nothing or return an empty value.
bool check_bus(int32_t p_bus, const char* p_method) {
  const size_t count = audio().buses.size();
  if (p_bus >= 0 && size_t(p_bus) < count) return true;
  host::engine_error(p_method, std::string(p_method) + ": index p_bus = " + std::to_string(p_bus) +
                                   " is out of bounds (" + std::to_string(count) + " buses).");
  return false;
}

}  // namespace

// ---- Effects

void AudioEffectFilter::set_cutoff(float p_freq) {
  // The value is stored by key so that it can be read back through Access::values, and the call is
  // logged as well.
  host::Access::values(*this)["cutoff_hz"] = p_freq;
  host::record("AudioEffectFilter", "set_cutoff", get_instance_id(), {p_freq});
}

void AudioEffectFilter::set_resonance(float p_amount) {
  host::Access::values(*this)["resonance"] = p_amount;
  host::record("AudioEffectFilter", "set_resonance", get_instance_id(), {p_amount});
}

void AudioEffectPanner::set_pan(float p_pan) {
  host::Access::values(*this)["pan"] = p_pan;
  host::record("AudioEffectPanner", "set_pan", get_instance_id(), {p_pan});
}

// ---- AudioServer

AudioServer* AudioServer::get_singleton() { return host::state().part<AudioSingleton>().server; }

// Compares UTF-8 text against each bus name in order, so the first bus with that name wins, and -1
// means no bus has it.
int32_t AudioServer::get_bus_index(const StringName& p_bus_name) const {
  const std::string name = host::utf8(p_bus_name);
  const auto& buses = audio().buses;
  for (size_t i = 0; i < buses.size(); ++i)
    if (buses[i].name == name) return int32_t(i);
  return -1;
}

void AudioServer::add_bus(int32_t p_at_position) {
  // Logged before any change, so the log shows the call even though this method never refuses it.
  host::record("AudioServer", "add_bus", 0, {p_at_position});
  auto& buses = audio().buses;
  std::string name = "New Bus";
  // Picks the first free name: "New Bus", then "New Bus 2", "New Bus 3" and so on.
  for (int n = 2; get_bus_index(String(name.c_str())) != -1; ++n) name = "New Bus " + std::to_string(n);
  // A negative position or one past the end appends, so with 3 buses both -1 and 7 insert at index
  // 3.
  const size_t at =
      p_at_position < 0 || size_t(p_at_position) > buses.size() ? buses.size() : size_t(p_at_position);
  buses.insert(buses.begin() + std::ptrdiff_t(at), host::Bus{name, "", 1.0f, {}});
}

int32_t AudioServer::get_bus_count() const { return int32_t(audio().buses.size()); }

void AudioServer::set_bus_name(int32_t p_bus_idx, const String& p_name) {
  host::record("AudioServer", "set_bus_name", 0, {p_bus_idx, p_name});
  if (check_bus(p_bus_idx, "set_bus_name")) audio().buses[size_t(p_bus_idx)].name = host::utf8(p_name);
}

String AudioServer::get_bus_name(int32_t p_bus_idx) const {
  if (!check_bus(p_bus_idx, "get_bus_name")) return String();
  return String::utf8(audio().buses[size_t(p_bus_idx)].name.c_str());
}

void AudioServer::set_bus_send(int32_t p_bus_idx, const StringName& p_send) {
  host::record("AudioServer", "set_bus_send", 0, {p_bus_idx, p_send});
  if (check_bus(p_bus_idx, "set_bus_send")) audio().buses[size_t(p_bus_idx)].send = host::utf8(p_send);
}

int32_t AudioServer::get_bus_effect_count(int32_t p_bus_idx) {
  return check_bus(p_bus_idx, "get_bus_effect_count")
             ? int32_t(audio().buses[size_t(p_bus_idx)].effects.size())
             : 0;
}

void AudioServer::remove_bus_effect(int32_t p_bus_idx, int32_t p_effect_idx) {
  host::record("AudioServer", "remove_bus_effect", 0, {p_bus_idx, p_effect_idx});
  if (!check_bus(p_bus_idx, "remove_bus_effect")) return;
  auto& effects = audio().buses[size_t(p_bus_idx)].effects;
  if (p_effect_idx < 0 || size_t(p_effect_idx) >= effects.size()) {
    host::engine_error("remove_bus_effect", "remove_bus_effect: index p_effect = " +
                                                std::to_string(p_effect_idx) + " is out of bounds.");
    return;
  }
  // Later effects shift down one index.
  effects.erase(effects.begin() + p_effect_idx);
}

void AudioServer::add_bus_effect(int32_t p_bus_idx, const Ref<AudioEffect>& p_effect, int32_t p_at_position) {
  // Logged before the checks, so refused calls appear in the log too.
  host::record("AudioServer", "add_bus_effect", 0, {p_bus_idx, Variant(p_effect), p_at_position});
  if (!check_bus(p_bus_idx, "add_bus_effect")) return;
  if (p_effect.is_null()) {
    host::engine_error("add_bus_effect", "Parameter \"p_effect\" is null.");
    return;
  }
  auto& effects = audio().buses[size_t(p_bus_idx)].effects;
  // Same clamping as add_bus: out of range or negative appends to the bus's effects.
  const size_t at =
      p_at_position < 0 || size_t(p_at_position) > effects.size() ? effects.size() : size_t(p_at_position);
  effects.insert(effects.begin() + std::ptrdiff_t(at), Variant(p_effect));
}

void AudioServer::set_bus_volume_linear(int32_t p_bus_idx, float p_volume_linear) {
  host::record("AudioServer", "set_bus_volume_linear", 0, {p_bus_idx, p_volume_linear});
  if (check_bus(p_bus_idx, "set_bus_volume_linear"))
    audio().buses[size_t(p_bus_idx)].volume_linear = p_volume_linear;
}

float AudioServer::get_mix_rate() const { return audio().mix_rate; }

// ---- Streams

double AudioStream::get_length() const { return rate_ > 0 ? double(frames_.size()) / rate_ : 0.0; }

Ref<AudioStreamPlayback> AudioStream::instantiate_playback() {
  Ref<AudioStreamPlayback> playback;
  // The base class has no playback of its own; its stream classes do.
  if (get_class() == String("AudioStream")) return playback;
  playback.instantiate();
  playback->stream_ = Ref<RefCounted>(this);
  return playback;
}

// A WAV stream loops in every mode except LOOP_DISABLED; other stream types report false.
bool AudioStream::loops() const {
  if (const auto* wav = Object::cast_to<AudioStreamWAV>(this))
    return wav->loop_mode_ != AudioStreamWAV::LOOP_DISABLED;
  if (const auto* ogg = Object::cast_to<AudioStreamOggVorbis>(this)) return ogg->has_loop();
  if (const auto* mp3 = Object::cast_to<AudioStreamMP3>(this)) return mp3->has_loop();
  return false;
}

double AudioStream::loop_offset() const {
  const auto* mp3 = Object::cast_to<AudioStreamMP3>(this);
  return mp3 != nullptr ? mp3->get_loop_offset() : 0;
}

const char* AudioStream::silence_reason() const {
  const auto* wav = Object::cast_to<AudioStreamWAV>(this);
  return wav != nullptr ? wav->silence_reason() : "";
}

// The position is kept in stream frames, so starting at 1.5 s on a 22050 stream gives frame 33075;
// with no stream the playback stays stopped at 0.
void AudioStreamPlayback::start(double p_from_pos) {
  const auto* stream = Object::cast_to<AudioStream>(stream_.ptr());
  host::record("AudioStreamPlayback", "start", get_instance_id(), {p_from_pos});
  if (stream != nullptr && *stream->silence_reason() != '\0')
    host::engine_error("start", std::string("The stream plays silence: ") + stream->silence_reason() + ".");
  position_ = stream == nullptr ? 0 : p_from_pos * stream->rate_;
  playing_ = stream != nullptr;
}

// Writes at most p_frames frames, reading at a fractional step; frames after playback ends or
// while the stream is silent stay as the resize left them, and a negative p_frames yields an empty
// array.
PackedVector2Array AudioStreamPlayback::mix_audio(float p_rate_scale, int32_t p_frames) {
  PackedVector2Array out;
  out.resize(std::max(p_frames, 0));
  const auto* stream = Object::cast_to<AudioStream>(stream_.ptr());
  if (stream == nullptr || *stream->silence_reason() != '\0') return out;
  const double n = double(stream->frames_.size());
  // For a 22050 stream mixed at 44100 with scale 1 the step is 0.5, so each source frame is used
  // twice.
  const double step = double(p_rate_scale) * stream->rate_ / double(audio().mix_rate);
  const double loop_start = std::min(stream->loop_offset() * stream->rate_, n);
  for (int32_t i = 0; i < p_frames && playing_; ++i) {
    if (position_ >= n) {
      // A stream that does not loop, or one whose loop start leaves no room before the end, stops
      // here.
      if (!stream->loops() || n - loop_start <= 0) {
        playing_ = false;
        break;
      }
      // Wraps past the end into the loop region; with n = 100, loop_start = 20 and position 105 it
      // becomes 20 + fmod(5, 80) = 25.
      position_ = loop_start + std::fmod(position_ - n, n - loop_start);
    }
    out.set(i, stream->frames_[size_t(position_)]);
    position_ += step;
  }
  return out;
}

void AudioStreamWAV::set_format(Format p_format) {
  format_ = p_format;
  decode();
}

void AudioStreamWAV::set_stereo(bool p_stereo) {
  stereo_ = p_stereo;
  decode();
}

void AudioStreamWAV::set_mix_rate(int32_t p_mix_rate) {
  mix_rate_ = p_mix_rate;
  // Also written to the base stream's rate, which get_length and the playback step read.
  host::Access::rate(*this) = p_mix_rate;
}

void AudioStreamWAV::set_loop_mode(LoopMode p_loop_mode) {
  // The error is printed, but the mode is still stored, and loops() counts it as looping while
  // mix_audio plays it forward.
  if (p_loop_mode == LOOP_PINGPONG || p_loop_mode == LOOP_BACKWARD)
    host::engine_error("set_loop_mode",
                       "This engine stand-in plays ping-pong and backward loops as forward ones.");
  loop_mode_ = p_loop_mode;
}

void AudioStreamWAV::set_data(const PackedByteArray& p_data) {
  data_ = p_data;
  decode();
}

const char* AudioStreamWAV::silence_reason() const {
  // A non-empty reason makes start print an error and mix_audio return silence.
  return format_ == FORMAT_16_BITS ? "" : "only 16-bit PCM is played by this engine stand-in";
}

// Clears the frames before anything else, so any format other than 16 bits leaves the stream with
// no frames and a length of 0.
void AudioStreamWAV::decode() {
  std::vector<Vector2>& frames_out = host::Access::frames(*this);
  frames_out.clear();
  if (format_ != FORMAT_16_BITS) return;
  const int64_t channels = stereo_ ? 2 : 1;
  // Trailing bytes that do not fill a whole frame are ignored; 10 bytes of stereo give 2 frames.
  const int64_t frames = data_.size() / (2 * channels);
  const uint8_t* bytes = data_.ptr();
  auto sample = [&](int64_t i) {
    // Little-endian signed samples scaled by 1/32768, so the bytes 0x00, 0x80 give -1.0.
    return float(int16_t(uint16_t(bytes[2 * i]) | uint16_t(bytes[2 * i + 1]) << 8)) / 32768.0f;
  };
  frames_out.reserve(size_t(frames));
  for (int64_t f = 0; f < frames; ++f) {
    const float l = sample(f * channels);
    // A mono sample is copied to both channels.
    frames_out.push_back(Vector2(l, stereo_ ? sample(f * channels + 1) : l));
  }
}

// ---- AudioStreamPlayer

AudioStreamPlayer::~AudioStreamPlayer() {
  // Only while a host still runs and the player is playing; this drops the id so advance_audio no
  // longer visits a freed player.
  if (host::State* s = host::current(); s != nullptr && playing_) {
    auto& players = s->part<host::Audio>().players;
    players.erase(std::remove(players.begin(), players.end(), get_instance_id()), players.end());
  }
}

void AudioStreamPlayer::set_stream(const Ref<AudioStream>& p_stream) {
  // Stopping first closes the open SoundStart before the stream it names is replaced.
  stop();
  stream_ = p_stream;
  host::record("AudioStreamPlayer", "set_stream", get_instance_id(), {Variant(p_stream)});
}

void AudioStreamPlayer::play(float p_from_position) {
  host::record("AudioStreamPlayer", "play", get_instance_id(), {p_from_position});
  // The call is logged even when it does nothing, outside the tree or without a stream.
  if (!is_inside_tree() || stream_.is_null()) return;
  stop();
  host::State& s = host::state();
  host::Audio& a = s.part<host::Audio>();
  // An unknown bus name is recorded as "Master".
  const std::string bus =
      AudioServer::get_singleton()->get_bus_index(bus_) == -1 ? "Master" : host::utf8(bus_);
  // stop later uses this index to find the start it closes.
  start_index_ = a.starts.size();
  a.starts.push_back(host::SoundStart{get_instance_id(), stream_->get_instance_id(), bus, volume_linear_,
                                      pitch_scale_, p_from_position, s.part<host::Scene>().frame, -1});
  a.players.push_back(get_instance_id());
  start_usec_ = s.part<host::Scene>().usec;
  from_ = p_from_position;
  playing_ = true;
}

void AudioStreamPlayer::stop() {
  if (!playing_) return;
  host::record("AudioStreamPlayer", "stop", get_instance_id());
  host::State& s = host::state();
  host::Audio& a = s.part<host::Audio>();
  playing_ = false;
  // The start's end frame becomes the current frame, no longer -1.
  a.starts[start_index_].end_frame = int64_t(s.part<host::Scene>().frame);
  a.players.erase(std::remove(a.players.begin(), a.players.end(), get_instance_id()), a.players.end());
}

void AudioStreamPlayer::advance() {
  // A looping stream is never stopped by the clock; only stop or set_stream ends it.
  if (!playing_ || stream_->loops()) return;
  const double elapsed = double(host::state().part<host::Scene>().usec - start_usec_) / 1e6 * pitch_scale_;
  // The host's clock time since play is scaled by pitch; a 2 s stream played from 0.5 at pitch 1
  // stops once 1.5 s have passed.
  if (elapsed >= stream_->get_length() - from_) stop();
}

}  // namespace godot

namespace engine::host {

void advance_audio(State& p_state) {
  // Copied because advance may call stop, which erases from the live list during the loop.
  const std::vector<uint64_t> players = p_state.part<Audio>().players;
  for (uint64_t id : players)
    if (auto* p = godot::Object::cast_to<godot::AudioStreamPlayer>(godot::ObjectDB::get_instance(id)))
      Access::advance(*p);
}

}  // namespace engine::host
