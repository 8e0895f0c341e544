#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "audio/src/audio.hpp"
#include "audio/src/bank.hpp"
#include "audio/src/engine.hpp"
#include "audio/src/spatial.hpp"
#include "audio_fixture.hpp"

namespace {
using namespace audio::engine;
using audio::bank::SoundId;
using audio::spatial::ListenerView;
using audio::spatial::Spatial;
using audio_test::ops_of;
using audio_test::Script;
using audio_test::scripted;
using audio_test::take;

double vgain(SoundId s, std::size_t v = 0) { return audio::bank::variants(s)[v].gain; }

struct EngineTest : ::testing::Test {
  std::shared_ptr<Script> script = std::make_shared<Script>();
  audio::Rand rand = scripted(script);
  Spatial listener;  // no view: every placed sound at 0.7, centred
  Engine e;

  void play(SoundId s, double now, PlayOpts o = {}) { e.play_sound(s, o, listener, rand, now); }
  std::size_t count(SoundId s) const {
    std::size_t n = 0;
    for (const Voice& v : e.voices) n += v.sound == s;
    return n;
  }
};

TEST_F(EngineTest, SlotsAreTakenLowestFirstAndReusedLastFreedFirst) {
  play(SoundId::click, 0);
  play(SoundId::error, 0);
  e.tick(0);
  const auto starts = ops_of<VoiceStart>(take(e));
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].slot, 0);
  EXPECT_EQ(starts[0].sound, static_cast<std::uint8_t>(SoundId::click));
  EXPECT_EQ(starts[1].slot, 1);
  // The click (0.1 s) has run out by 0.2 and needs no stop; its slot is next.
  e.tick(0.2);
  EXPECT_TRUE(take(e).empty());
  play(SoundId::click, 0.2);
  e.tick(0.2);
  const auto again = ops_of<VoiceStart>(take(e));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].slot, 0);
}

TEST_F(EngineTest, CooldownPushesOrDrops) {
  play(SoundId::sword, 0);
  play(SoundId::sword, 0.01);
  ASSERT_EQ(e.voices.size(), 2u);
  EXPECT_NEAR(e.voices[1].start - e.voices[0].start, 0.025, 1e-12);
  // Alerts allow no wait beyond 0.01 s, so a horn within its 6 s is dropped.
  play(SoundId::horn, 0);
  play(SoundId::horn, 1.0);
  EXPECT_EQ(count(SoundId::horn), 1u);
  EXPECT_EQ(e.last_start[static_cast<std::size_t>(SoundId::horn)], 0.01);
  // Just within the Melee wait: pushed 0.12 s; beyond it: dropped.
  Engine f;
  f.play_sound(SoundId::elephant, {}, listener, rand, 0);      // ready again at 0.13
  f.play_sound(SoundId::elephant, {}, listener, rand, 0.0);    // wait 0.13 - 0 > 0.13? no: pushed
  f.play_sound(SoundId::elephant, {}, listener, rand, 0.001);  // ready 0.25: 0.249 > 0.13: dropped
  ASSERT_EQ(f.voices.size(), 2u);
  EXPECT_NEAR(f.voices[1].start, 0.13, 1e-12);
}

TEST_F(EngineTest, CategoryRateCountsStartsInTheLastSecond) {
  // Melee: 11 starts a second, each new one loud enough to steal a place.
  double g = 1;
  for (int i = 0; i < 11; ++i, g *= 4) play(SoundId::sword, 0.05 * i, {.gain = g});
  EXPECT_EQ(e.recent[0].size(), 11u);
  const auto before = e.last_start[0];
  play(SoundId::sword, 0.55, {.gain = 1e30});
  EXPECT_EQ(e.last_start[0], before);
  EXPECT_EQ(e.recent[0].size(), 11u);
  // A second after the first start it is allowed again.
  play(SoundId::sword, 1.01, {.gain = 1e30});
  EXPECT_NE(e.last_start[0], before);

  // Ambience allows a hundred starts a second.
  Engine amb;
  double a = 1;
  for (int i = 0; i < 101; ++i, a *= 2)
    amb.play_sound(SoundId::tracks, {.gain = a}, listener, rand, 0.001 * i);
  EXPECT_EQ(amb.recent[4].size(), 100u);
}

TEST_F(EngineTest, CrowdingLowersEachNewVoice) {
  Engine alone;
  alone.play_sound(SoundId::sword, {.variant = 0}, listener, rand, 0);
  play(SoundId::sword, 0, {.variant = 0});
  play(SoundId::sword, 0.03, {.variant = 0});
  play(SoundId::sword, 0.06, {.variant = 0});
  ASSERT_EQ(e.voices.size(), 3u);
  EXPECT_NEAR(e.voices[2].gain * std::sqrt(1.3), alone.voices[0].gain, 1e-15);
  EXPECT_NEAR(e.voices[1].gain * std::sqrt(1.15), alone.voices[0].gain, 1e-15);
}

TEST_F(EngineTest, StealingNeedsTheNewSoundClearlyLouder) {
  // Two alerts playing: a third alert must beat the quieter (hornCall) by 1.3.
  const double horn_call = vgain(SoundId::horn_call) / std::sqrt(1.15);
  const double launch_alone = vgain(SoundId::launch) / std::sqrt(1.3);
  struct Row {
    double factor;
    bool steals;
  };
  for (const Row r : {Row{1.29, false}, Row{1.31, true}}) {
    Engine f;
    f.play_sound(SoundId::horn, {}, listener, rand, 0);
    f.play_sound(SoundId::horn_call, {}, listener, rand, 0);
    f.tick(0);
    take(f);
    f.play_sound(SoundId::launch, {.gain = r.factor * horn_call / launch_alone}, listener, rand, 0.005);
    ASSERT_EQ(f.voices.size(), r.steals ? 3u : 2u) << r.factor;
    EXPECT_FALSE(f.voices[0].stopping);
    EXPECT_EQ(f.voices[1].stopping, r.steals);
    if (!r.steals) continue;
    // The victim (slot 1) fades with tau 1/75 s and is stopped 0.06 s later.
    f.tick(0.02);
    const auto ops1 = take(f);
    const auto fades = ops_of<VoiceGain>(ops1);
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_EQ(fades[0].slot, 1);
    EXPECT_FLOAT_EQ(fades[0].dry, static_cast<float>(f.voices[1].gain * std::exp(-0.015 * 75)));
    EXPECT_EQ(ops_of<VoiceStart>(ops1).size(), 1u);  // the launch, on slot 2
    EXPECT_EQ(ops_of<VoiceStart>(ops1)[0].slot, 2);
    f.tick(0.064);
    EXPECT_TRUE(ops_of<VoiceStop>(take(f)).empty());
    f.tick(0.066);
    const auto stops = ops_of<VoiceStop>(take(f));
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].slot, 1);
    EXPECT_EQ(f.free_voice_slots.back(), 1);
  }
}

TEST_F(EngineTest, GlobalBudgetStealsAcrossCategories) {
  // Ambience voices that keep replacing each other leave 36 stopping voices
  // and 4 playing ones: 40 in all, the whole budget.
  double g = 1;
  for (int i = 0; i < 40; ++i, g *= 2) play(SoundId::tracks, 0, {.gain = g});
  ASSERT_EQ(e.voices.size(), 40u);
  ASSERT_TRUE(e.voices[35].stopping);
  ASSERT_FALSE(e.voices[36].stopping);
  // A shot has room in its own category but not in the budget: it must beat
  // the quietest voice of any category by 1.3, here the oldest playing loop sound.
  const double quietest = e.voices[36].gain;
  const double bow_alone = vgain(SoundId::bow, 0);
  play(SoundId::bow, 0, {.gain = 1.2 * quietest / bow_alone, .variant = 0});
  EXPECT_EQ(e.voices.size(), 40u);
  play(SoundId::bow, 0, {.gain = 1.4 * quietest / bow_alone, .variant = 0});
  ASSERT_EQ(e.voices.size(), 41u);
  EXPECT_TRUE(e.voices[36].stopping);
  EXPECT_FALSE(e.voices[37].stopping);
  EXPECT_EQ(e.voices.back().sound, SoundId::bow);
}

TEST_F(EngineTest, VariantsAlternateAndDrawsComeInOrder) {
  script->values = {0.9, 0.75, 0.25};
  play(SoundId::bow, 0);
  ASSERT_EQ(e.voices.size(), 1u);
  EXPECT_EQ(script->calls, 3u);
  EXPECT_EQ(e.voices[0].variant, 1);
  EXPECT_NEAR(e.voices[0].gain, vgain(SoundId::bow, 1) * std::pow(10.0, 0.5 * 2 / 20), 1e-15);
  EXPECT_EQ(e.voices[0].rate, static_cast<float>(std::pow(2.0, -0.5 * 70 / 1200)));
  // With the same draw every time the variant still alternates.
  script->rest = 0.9;
  for (int i = 1; i <= 3; ++i) play(SoundId::bow, 0.1 * i);
  ASSERT_EQ(e.voices.size(), 4u);
  EXPECT_EQ(e.voices[1].variant, 0);
  EXPECT_EQ(e.voices[2].variant, 1);
  EXPECT_EQ(e.voices[3].variant, 0);
  // A requested variant draws no variant, and is held to the last one.
  const std::size_t calls = script->calls;
  play(SoundId::bow, 0.5, {.variant = 3});
  EXPECT_EQ(script->calls, calls + 2);
  EXPECT_EQ(e.voices.back().variant, 1);
  // A single-variant sound draws no variant either.
  play(SoundId::blunt, 0.5);
  EXPECT_EQ(script->calls, calls + 4);
}

TEST_F(EngineTest, InaudiblePlacementIsDroppedBeforeAnyLimit) {
  listener.set_view(ListenerView{.x = 0, .z = 0, .yaw = 0, .dist = 26, .half_width = 10, .half_depth = 10});
  // At r = 1.99 the placement gain is just below 0.015; at 1.98 just above.
  ASSERT_LT(listener.place(19.9, 0).gain, 0.015);
  ASSERT_GT(listener.place(19.75, 0).gain, 0.015);
  play(SoundId::sword, 0, {.x = 19.9, .z = 0});
  EXPECT_TRUE(e.voices.empty());
  EXPECT_EQ(script->calls, 0u);
  EXPECT_TRUE(e.recent[0].empty());
  EXPECT_FALSE(e.last_start[0].has_value());
  EXPECT_EQ(e.free_voice_slots.size(), 64u);
  play(SoundId::sword, 0, {.x = 19.75, .z = 0});
  EXPECT_EQ(e.voices.size(), 1u);
  // An unplaced sound ignores the position.
  play(SoundId::click, 0, {.x = 1000, .z = 0});
  ASSERT_EQ(e.voices.size(), 2u);
  EXPECT_FALSE(e.voices[1].positioned);
}

TEST_F(EngineTest, FutureVoiceStartsAtItsTickWithItsValues) {
  listener.set_view(ListenerView{.x = 0, .z = 0, .yaw = 0, .dist = 26, .half_width = 10, .half_depth = 10});
  play(SoundId::sword, 1.0, {.x = 10, .z = 0, .gain = 2, .rate = 1.5, .delay = 0.5, .variant = 2});
  ASSERT_EQ(e.voices.size(), 1u);
  e.tick(1.49);
  EXPECT_TRUE(take(e).empty());
  e.tick(1.501);
  const auto starts = ops_of<VoiceStart>(take(e));
  ASSERT_EQ(starts.size(), 1u);
  const double gain = 2 * 0.45 * vgain(SoundId::sword, 2);  // scripted spreads are neutral
  const double wet = 0.3 * 1.2;
  const VoiceStart& s = starts[0];
  EXPECT_EQ(s.variant, 2);
  EXPECT_EQ(s.sound, 0);
  EXPECT_EQ(s.positioned, 1);
  EXPECT_EQ(s.slot, 0);
  EXPECT_FLOAT_EQ(s.dry, static_cast<float>(gain));
  EXPECT_FLOAT_EQ(s.wet, static_cast<float>(wet * gain));
  EXPECT_EQ(s.pitch, 1.5f);
  EXPECT_FLOAT_EQ(s.pan, 0.85f);
  EXPECT_FLOAT_EQ(s.cutoff, static_cast<float>(18000 / 1.32));
  EXPECT_NEAR(e.voices[0].length, 15069 / 32000.0 / 1.5, 1e-12);
  // The engine's own mixing rate bounds the cutoff of an unplaced sound.
  e.mix_rate = 22050;
  play(SoundId::click, 2);
  e.tick(2);
  const auto click = ops_of<VoiceStart>(take(e));
  ASSERT_EQ(click.size(), 1u);
  EXPECT_EQ(click[0].cutoff, static_cast<float>(0.45 * 22050));
  EXPECT_EQ(click[0].wet, 0);
  EXPECT_EQ(click[0].positioned, 0);
}

TEST_F(EngineTest, VoiceWithoutSlotIsTimedButSilent) {
  e.free_voice_slots.clear();
  play(SoundId::click, 0);
  ASSERT_EQ(e.voices.size(), 1u);
  EXPECT_FALSE(e.voices[0].slot.has_value());
  e.tick(0.05);
  EXPECT_TRUE(take(e).empty());
  e.tick(0.2);
  EXPECT_TRUE(e.voices.empty());
  EXPECT_TRUE(e.free_voice_slots.empty());
}

TEST_F(EngineTest, LoopStartsAtRandomOffsetAndUpdatesAtOnce) {
  e.set_loop(SoundId::tracks, rand, 0, 0, 20000, 0);
  e.tick(0.1);
  EXPECT_TRUE(take(e).empty());
  EXPECT_TRUE(e.loops.empty());
  EXPECT_EQ(script->calls, 0u);

  script->values = {0.25};
  e.set_loop(SoundId::tracks, rand, 0.8, -0.5, 30000, 1.0);
  e.tick(0.995);
  EXPECT_TRUE(take(e).empty());  // starts at 1.01, sent once now + 0.01 reaches it
  e.tick(1.01);
  const auto ops = take(e);
  ASSERT_EQ(ops.size(), 2u);
  const auto& start = std::get<LoopStart>(ops[0]);
  EXPECT_EQ(start.slot, 0);
  EXPECT_EQ(start.sound, static_cast<std::uint8_t>(SoundId::tracks));
  EXPECT_EQ(start.position, static_cast<float>(0.25 * (3.0 - 0.1)));
  const auto& up = std::get<LoopUpdate>(ops[1]);
  const double k = 1 - std::exp(-0.01 / 0.12);
  const float g = static_cast<float>(vgain(SoundId::tracks) * 0.8 * k);
  EXPECT_FLOAT_EQ(up.dry, g);
  EXPECT_FLOAT_EQ(up.wet, 0.15f * g);
  EXPECT_FLOAT_EQ(up.pan, static_cast<float>(-0.5 * k));
  EXPECT_EQ(up.cutoff, 21600.0f);  // 0.45 of the mixing rate
  // Once settled, a steady loop sends nothing.
  e.tick(5);
  take(e);
  for (int i = 0; i < 50; ++i) e.tick(5 + 0.016 * i);
  EXPECT_TRUE(take(e).empty());
}

TEST_F(EngineTest, SilentLoopIsDroppedAfterTwoSeconds) {
  e.set_loop(SoundId::fray, rand, 0.5, 0, 8000, 0);
  e.tick(0.5);
  e.set_loop(SoundId::fray, rand, 0.001, 0, 8000, 1.0);
  e.set_loop(SoundId::fray, rand, 0.001, 0, 8000, 3.0);
  EXPECT_EQ(e.loops.size(), 1u);
  e.set_loop(SoundId::fray, rand, 0.001, 0, 8000, 3.1);
  EXPECT_TRUE(e.loops.empty());
  ASSERT_EQ(e.fading.size(), 1u);
  EXPECT_NEAR(e.fading[0].end, 3.4, 1e-12);
  take(e);
  e.tick(3.39);
  EXPECT_TRUE(ops_of<LoopStop>(take(e)).empty());
  e.tick(3.401);
  const auto stops = ops_of<LoopStop>(take(e));
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].slot, 0);
  EXPECT_TRUE(e.fading.empty());
  EXPECT_EQ(e.free_loop_slots.size(), 10u);
  // An audible request in between resets the silence.
  e.set_loop(SoundId::fray, rand, 0.5, 0, 8000, 4);
  e.set_loop(SoundId::fray, rand, 0.001, 0, 8000, 5);
  e.set_loop(SoundId::fray, rand, 0.5, 0, 8000, 6);
  e.set_loop(SoundId::fray, rand, 0.001, 0, 8000, 6.5);
  e.set_loop(SoundId::fray, rand, 0.001, 0, 8000, 7.5);
  EXPECT_EQ(e.loops.size(), 1u);
}

TEST_F(EngineTest, SwitchingOffFadesEverything) {
  play(SoundId::cannon, 0, {.variant = 0});
  e.set_loop(SoundId::jet, rand, 1, 0, 20000, 0);
  e.tick(0.01);
  take(e);
  const double vg = e.voices[0].gain;
  e.set_enabled(false, 1.0);
  EXPECT_TRUE(e.loops.empty());
  for (double t : {1.01, 1.03, 1.045}) {
    e.tick(t);
    const auto ops = take(e);
    const auto gains = ops_of<VoiceGain>(ops);
    ASSERT_EQ(gains.size(), 1u) << t;
    EXPECT_FLOAT_EQ(gains[0].dry, static_cast<float>(vg * std::exp(-(t - 1.0) / 0.01)));
    const auto master = ops_of<MasterLevel>(ops);
    ASSERT_EQ(master.size(), 1u);
    EXPECT_FLOAT_EQ(master[0].level, static_cast<float>(std::exp(-(t - 1.0) / 0.03)));
    EXPECT_EQ(ops_of<LoopUpdate>(ops).size(), 1u);
  }
  e.tick(1.051);
  EXPECT_EQ(ops_of<VoiceStop>(take(e)).size(), 1u);
  e.tick(1.301);
  EXPECT_EQ(ops_of<LoopStop>(take(e)).size(), 1u);
  // While off nothing new is admitted; the master level reaches 0 exactly.
  play(SoundId::click, 1.4);
  e.set_loop(SoundId::jet, rand, 1, 0, 20000, 1.4);
  EXPECT_TRUE(e.voices.empty());
  EXPECT_TRUE(e.loops.empty());
  e.tick(30);
  const auto master = ops_of<MasterLevel>(take(e));
  ASSERT_EQ(master.size(), 1u);
  EXPECT_EQ(master[0].level, 0.0f);
}

TEST_F(EngineTest, LevelsWaitForTheFirstRequestAndSettle) {
  e.set_world_level(0.55, 0);
  e.set_enabled(true, 0);
  for (int i = 0; i < 5; ++i) e.tick(0.1 * i);
  EXPECT_TRUE(take(e).empty());
  EXPECT_FALSE(e.started);
  play(SoundId::click, 1);
  e.tick(1);
  const auto ops = take(e);
  const auto world = ops_of<WorldLevel>(ops);
  ASSERT_EQ(world.size(), 1u);
  EXPECT_EQ(world[0].level, 0.55f);
  EXPECT_TRUE(ops_of<MasterLevel>(ops).empty());
  // A hidden window before the first request starts the master at 0.
  Engine hid;
  hid.hidden = true;
  hid.play_sound(SoundId::click, {}, listener, rand, 0);
  hid.tick(0);
  const auto m = ops_of<MasterLevel>(hid.ops);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].level, 0.0f);
  // A scene that has settled sends nothing at all.
  e.set_world_level(1.0, 2);
  e.tick(10);
  take(e);
  for (int i = 0; i < 100; ++i) e.tick(10 + 0.016 * i);
  EXPECT_TRUE(take(e).empty());
}

TEST(Rand, SplitMixFromASeed) {
  audio::Rand r = audio::Rand::from_seed(0);
  // SplitMix64's first outputs for seed 0.
  EXPECT_EQ(r(), static_cast<double>(0xE220A8397B1DCDAFull >> 11) * 0x1.0p-53);
  EXPECT_EQ(r(), static_cast<double>(0x6E789E6AA1B965F4ull >> 11) * 0x1.0p-53);
}

}  // namespace
