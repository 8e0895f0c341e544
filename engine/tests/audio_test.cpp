/*
 * Drives the audio classes through a testing host. It checks bus and effect setup as the host's
 * recorder reads it back, mixes playbacks from WAV, looping WAV and MP3 streams by hand, and runs
 * a player that advances with host frames. Each test first builds its own et::Host, whose
 * recorder, messages and tree the assertions read. Engine errors are never thrown: they land in
 * host.messages(), and count() tallies them by origin.
 */
#include <gtest/gtest.h>

#include <vector>

#include <godot_cpp/classes/audio_effect_low_pass_filter.hpp>
#include <godot_cpp/classes/audio_effect_panner.hpp>
#include <godot_cpp/classes/audio_server.hpp>
#include <godot_cpp/classes/audio_stream_mp3.hpp>
#include <godot_cpp/classes/audio_stream_player.hpp>
#include <godot_cpp/classes/audio_stream_wav.hpp>
#include <godot_cpp/classes/window.hpp>

#include "engine/src/testing/testing.hpp"

using namespace godot;
namespace et = engine::testing;

namespace {

// Packs each sample little-endian, low byte first: -16384 is 0xC000, stored as 0x00 then 0xC0. The
// cast through uint16_t keeps the two's-complement bits of negative samples. The stream is mono
// 16-bit, so one sample is one frame.
Ref<AudioStreamWAV> wav(const std::vector<int16_t>& p_samples, int32_t p_rate, bool p_loop = false) {
  PackedByteArray data;
  for (int16_t s : p_samples) {
    data.push_back(uint8_t(uint16_t(s) & 0xff));
    data.push_back(uint8_t(uint16_t(s) >> 8));
  }
  Ref<AudioStreamWAV> w;
  w.instantiate();
  w->set_format(AudioStreamWAV::FORMAT_16_BITS);
  w->set_stereo(false);
  w->set_mix_rate(p_rate);
  w->set_loop_mode(p_loop ? AudioStreamWAV::LOOP_FORWARD : AudioStreamWAV::LOOP_DISABLED);
  w->set_data(data);
  return w;
}

// Reduces mixed stereo frames to one channel. It fails the test wherever the two channels differ,
// since a mono stream must mix to equal left and right.
std::vector<float> left(const PackedVector2Array& p_frames) {
  std::vector<float> out;
  for (int64_t i = 0; i < p_frames.size(); ++i) {
    EXPECT_EQ(p_frames[i].x, p_frames[i].y);  // mono: equal channels
    out.push_back(p_frames[i].x);
  }
  return out;
}

}  // namespace

TEST(Audio, BusesAndEffects) {
  et::Host host;
  AudioServer* as = AudioServer::get_singleton();
  EXPECT_EQ(as->get_bus_count(), 1);
  EXPECT_EQ(as->get_bus_index("Master"), 0);
  // -1 appends at the end, giving the new bus index 1.
  as->add_bus(-1);
  EXPECT_EQ(as->get_bus_count(), 2);
  as->set_bus_name(1, "Sfx");
  EXPECT_EQ(as->get_bus_index("Sfx"), 1);
  EXPECT_EQ(as->get_bus_index("Nope"), -1);
  // An unnamed new bus gets a name that clashes with neither existing bus.
  as->add_bus();
  EXPECT_NE(as->get_bus_name(2), as->get_bus_name(0));
  EXPECT_NE(as->get_bus_name(2), String("Sfx"));

  Ref<AudioEffectLowPassFilter> filter;
  filter.instantiate();
  filter->set_cutoff(1200);
  filter->set_resonance(0.7f);
  Ref<AudioEffectPanner> panner;
  panner.instantiate();
  panner->set_pan(-0.5f);
  as->add_bus_effect(1, filter);
  as->add_bus_effect(1, panner);
  // Removing index 0 drops the filter and shifts the panner down to index 0, which the recorder
  // check below relies on.
  as->remove_bus_effect(1, 0);
  ASSERT_EQ(as->get_bus_effect_count(1), 1);
  as->set_bus_send(1, "Master");
  as->set_bus_volume_linear(1, 0.25f);
  const auto buses = host.recorder().buses();
  EXPECT_EQ(Ref<AudioEffect>(buses[1].effects[0]), Ref<AudioEffect>(panner));
  EXPECT_EQ(buses[1].send, "Master");
  EXPECT_EQ(buses[1].volume_linear, 0.25f);
  EXPECT_EQ(host.recorder().values(filter.ptr())["cutoff_hz"], Variant(1200.0));
  // Setters are recorded as doubles. The float 0.7f widens to a double that is not exactly 0.7,
  // hence the comparison with double(0.7f).
  EXPECT_EQ(host.recorder().values(filter.ptr())["resonance"], Variant(double(0.7f)));
  EXPECT_EQ(host.recorder().values(panner.ptr())["pan"], Variant(-0.5));
  EXPECT_EQ(host.messages().size(), 0u);
  // Bus 9 and effect 3 are both out of range. Each call reports one engine error and changes
  // nothing, which gives the count of 2 below.
  as->set_bus_volume_linear(9, 1.0f);
  as->remove_bus_effect(1, 3);
  EXPECT_EQ(host.count(et::Origin::engine), 2u);
  EXPECT_EQ(as->get_mix_rate(), 44100.0f);
}

TEST(Audio, MixingTakesTheFrameAtThePosition) {
  et::Host host;
  // Four samples at 22050 Hz. Divided by 32768, they mix as 0, 0.5, -0.5 and top.
  Ref<AudioStreamWAV> w = wav({0, 16384, -16384, 32767}, 22050);
  EXPECT_DOUBLE_EQ(w->get_length(), 4.0 / 22050.0);
  const float top = 32767.0f / 32768.0f;
  Ref<AudioStreamPlayback> p = w->instantiate_playback();
  EXPECT_EQ(left(p->mix_audio(1.0f, 8)), std::vector<float>(8, 0.0f));  // not started
  p->start();
  // At scale 1.0 the 44100 Hz mix advances half a stream frame per output frame. It takes the
  // frame at the truncated position without interpolating, so each sample appears twice.
  EXPECT_EQ(left(p->mix_audio(1.0f, 8)), (std::vector<float>{0, 0, 0.5f, 0.5f, -0.5f, -0.5f, top, top}));
  // Reaching the last frame exactly does not end playback. The next mix finds nothing left,
  // outputs silence and stops.
  EXPECT_TRUE(p->is_playing());
  EXPECT_EQ(left(p->mix_audio(1.0f, 2)), (std::vector<float>{0, 0}));
  EXPECT_FALSE(p->is_playing());
  p->start();
  // Scale 2.0 advances one stream frame per output frame, so each sample appears once.
  EXPECT_EQ(left(p->mix_audio(2.0f, 4)), (std::vector<float>{0, 0.5f, -0.5f, top}));

  Ref<AudioStreamPlayback> looped = wav({0, 16384, -16384, 32767}, 22050, true)->instantiate_playback();
  looped->start();
  // Looping forward wraps from frame 3 back to frame 0, so output frames 4 and 5 repeat the first
  // two samples.
  EXPECT_EQ(left(looped->mix_audio(2.0f, 6)), (std::vector<float>{0, 0.5f, -0.5f, top, 0, 0.5f}));
  EXPECT_TRUE(looped->is_playing());

  // An MP3 loops back to its offset; its content comes from the test.
  Ref<AudioStreamMP3> mp3;
  mp3.instantiate();
  et::audio_content(mp3, {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}}, 44100);
  mp3->set_loop(true);
  // The offset of 1/44100 s is frame 1. After frames 0, 1 and 2 the playback resumes at frame 1,
  // so output frames 3 and 4 hold the second and third pairs.
  mp3->set_loop_offset(1.0 / 44100.0);
  Ref<AudioStreamPlayback> m = mp3->instantiate_playback();
  m->start();
  const PackedVector2Array frames = m->mix_audio(1.0f, 5);
  EXPECT_EQ(frames[3], Vector2(0.3f, 0.4f));
  EXPECT_EQ(frames[4], Vector2(0.5f, 0.6f));
  m->stop();
  // After stop() the playback mixes silence.
  EXPECT_EQ(m->mix_audio(1.0f, 1)[0], Vector2());

  // The base class plays nothing of its own.
  Ref<AudioStream> plain;
  plain.instantiate();
  EXPECT_TRUE(plain->instantiate_playback().is_null());
}

TEST(Audio, PlayersStartInTheTreeAndEndWithTheirStream) {
  et::Host host;
  // One second at 1000 Hz.
  Ref<AudioStreamWAV> second = wav(std::vector<int16_t>(1000, 100), 1000);
  auto* player = memnew(AudioStreamPlayer);
  player->set_stream(second);
  // Pitch 2.0 plays the one-second stream in 0.5 s of host time.
  player->set_pitch_scale(2.0f);
  // An unknown bus name falls back to Master in the recorded start.
  player->set_bus("Nope");
  player->play();
  EXPECT_FALSE(player->is_playing());  // outside the tree
  host.tree()->get_root()->add_child(player);
  player->play();
  EXPECT_TRUE(player->is_playing());
  // Four 0.1 s frames reach 0.4 s, short of the end. The fifth frame reaches 0.5 s and the stream
  // ends.
  for (int i = 0; i < 4; ++i) host.frame(0.1);
  EXPECT_TRUE(player->is_playing());
  host.frame(0.1);
  EXPECT_FALSE(player->is_playing());
  const auto starts = host.recorder().starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].bus, "Master");
  EXPECT_EQ(starts[0].pitch_scale, 2.0f);
  EXPECT_EQ(starts[0].stream, second->get_instance_id());
  // Frames are counted from zero: the start is recorded at frame 0 and the end at the fifth frame,
  // index 4.
  EXPECT_EQ(starts[0].frame, 0u);
  EXPECT_EQ(starts[0].end_frame, 4);
}
