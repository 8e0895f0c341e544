/*
 * Tests the CvAudio node's static script API and the AudioLayer that turns session sounds, game
 * events and camera state into work for the audio core. The AudioNode fixture gives each test a
 * fresh host on an x11 display with a temporary resource root. Its destructor releases the core,
 * frees a node that never entered the tree and reopens audio. call invokes a static method by
 * name, as a script would, and expects it to succeed. core builds the core through the access rule
 * and performs its deferred tree addition. AudioLayerTest adds a client world built on a 32 × 32
 * open map.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <godot_cpp/classes/audio_stream_mp3.hpp>
#include <godot_cpp/classes/audio_stream_ogg_vorbis.hpp>
#include <godot_cpp/classes/audio_stream_wav.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "audio/src/bank.hpp"
#include "client/src/game/session/mod.hpp"
#include "core/src/sim/events.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/audio/audio.hpp"
#include "gd/src/audio/layer.hpp"
#include "gd/tests/audio_core_release.hpp"

using namespace godot;
namespace et = engine::testing;
namespace ga = gd::audio;
namespace bank = audio::bank;
namespace ev = core::sim::commands::ev;
namespace sound = client::game::session::sound;
using bank::SoundId;

namespace {

struct AudioNode : ::testing::Test {
  et::Host host;
  std::filesystem::path dir;

  AudioNode() {
    gd::lib::bind::register_class<ga::CvAudio>();
    dir = std::filesystem::temp_directory_path() /
          ("cv_audio_node_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    host.set_res_root(dir.string());
    // A visible, non-minimised window, so the core is neither headless nor hidden unless a test
    // changes the display.
    host.set_display("x11", false);
  }
  ~AudioNode() override {
    release_core();
    ga::CLOSED = false;
    std::filesystem::remove_all(dir);
  }
  // Every sound file of the bank (their content comes from the tests).
  void sound_files() {
    for (std::size_t s = 0; s < bank::SOUND_COUNT; ++s)
      for (unsigned v = 0; v < bank::variants(SoundId(s)).size(); ++v) {
        const auto file = dir / bank::file_path(SoundId(s), v).substr(6);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "ogg";
      }
  }
  // Shared with other test files through audio_core_release.
  static void release_core() { audio_core_release::release_core(); }
  et::CallResult call(const char* method, const std::vector<Variant>& args = {}) {
    et::CallResult r = host.call_static("CvAudio", method, args);
    // A failed call is reported with the method's name.
    EXPECT_TRUE(r.ok()) << method;
    return r;
  }
  bool sound_on() { return bool(call("sound_enabled").value); }
  // The core, made by the access rule and with its node in the tree.
  ga::Core& core() {
    EXPECT_TRUE(ga::with_core([](ga::Core&) {}));
    host.flush_deferred();
    return *ga::CORE.core;
  }
  static std::vector<SoundId> scheduled(const ga::Core& c) {
    std::vector<SoundId> out;
    // The engine's scheduled voices in order, reduced to their sound ids.
    for (const auto& v : c.audio.engine.voices) out.push_back(v.sound);
    return out;
  }
  size_t music_starts() {
    size_t n = 0;
    for (const auto& s : host.recorder().starts())
      for (AudioStreamPlayer* p : ga::CORE.core->music) n += s.player == p->get_instance_id();
    return n;
  }
};

TEST_F(AudioNode, RegistersEightStaticMethodsWithTheirArgumentNames) {
  const auto info = et::class_info("CvAudio");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->parent, "Node");
  EXPECT_TRUE(info->instantiable);
  EXPECT_TRUE(info->properties.empty());
  EXPECT_TRUE(info->signals.empty());
  // Compared by index, so the registration order is part of the contract.
  const std::vector<std::pair<std::string, std::vector<std::string>>> want = {
      {"play", {"name"}},
      {"play_at", {"name", "x", "z"}},
      {"set_sound_enabled", {"on"}},
      {"sound_enabled", {}},
      {"apply_saved_sound", {"on"}},
      {"set_menu_music", {"on"}},
      {"set_loop", {"name", "level", "pan", "cutoff"}},
      {"set_music_volume", {"v"}},
  };
  ASSERT_EQ(info->methods.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& m = info->methods[i];
    EXPECT_EQ(m.name, want[i].first);
    std::vector<std::string> names;
    for (const auto& a : m.arguments) names.push_back(a.name);
    EXPECT_EQ(names, want[i].second) << m.name;
    // Every method must be registered as both normal and static.
    EXPECT_EQ(m.flags, uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_STATIC)) << m.name;
  }
  // sound_enabled returns a bool, and the x argument of play_at is a float.
  EXPECT_EQ(info->methods[3].return_type, Variant::BOOL);
  EXPECT_EQ(info->methods[1].arguments[1].type, Variant::FLOAT);
}

TEST_F(AudioNode, SoundSettingIsTheFirstChoiceOfTheRun) {
  // A stored "on" never switches anything; a stored "off" holds until the
  // player chooses, and only the first one counts.
  EXPECT_TRUE(sound_on());
  call("apply_saved_sound", {true});
  EXPECT_TRUE(sound_on());
  EXPECT_FALSE(ga::CORE.core->audio.sound_chosen);
  call("apply_saved_sound", {false});
  EXPECT_FALSE(sound_on());
  EXPECT_FALSE(ga::CORE.core->audio.engine.enabled);
  call("set_sound_enabled", {true});
  EXPECT_TRUE(sound_on());
  call("apply_saved_sound", {false});
  EXPECT_TRUE(sound_on());
  EXPECT_TRUE(ga::CORE.core->audio.engine.enabled);

  // A player's choice made before the stored setting arrives wins.
  release_core();
  call("set_sound_enabled", {true});
  call("apply_saved_sound", {false});
  EXPECT_TRUE(sound_on());

  // The choice reaches the scheduler even when the flag does not change.
  ga::CORE.core->audio.engine.enabled = false;
  call("set_sound_enabled", {true});
  EXPECT_TRUE(ga::CORE.core->audio.engine.enabled);
}

TEST_F(AudioNode, MenuMusicStartsOnceAndStopsOnlyWhenOn) {
  Ref<AudioStreamMP3> menu;
  menu.instantiate();
  // 1000 frames at a rate of 10 make a 100 s menu track.
  et::audio_content(menu, std::vector<Vector2>(1000, Vector2()), 10);
  host.add_resource("res://assets/music/menu.mp3", menu);
  ga::Core& c = core();
  // Switching off while nothing plays queues nothing.
  call("set_menu_music", {false});
  EXPECT_TRUE(c.audio.engine.ops.empty());
  call("set_menu_music", {true});
  call("set_menu_music", {true});
  host.frame(0.016);
  // The repeated "on" did not start the music a second time.
  EXPECT_EQ(music_starts(), 1u);
  call("set_menu_music", {false});
  call("set_menu_music", {false});
  // The repeated "off" did not add a second fade.
  EXPECT_EQ(c.audio.music.fading.size(), 1u);
  call("set_menu_music", {true});
  host.frame(0.016);
  // Switching on again after stopping starts the music afresh.
  EXPECT_EQ(music_starts(), 2u);
}

TEST_F(AudioNode, LoopsTakeOnlyBankNames) {
  // Unknown names, a capitalised bank name and the empty string are refused without even building
  // a core.
  for (const char* name : {"boom", "hit", "Tracks", ""}) {
    call("set_loop", {name, 1.0, 0.0, 5000.0});
    EXPECT_FALSE(ga::CORE.core.has_value()) << name;
  }
  call("set_loop", {"tracks", 1.0, 0.0, 5000.0});
  ASSERT_TRUE(ga::CORE.core.has_value());
  ASSERT_EQ(ga::CORE.core->audio.engine.loops.size(), 1u);
  EXPECT_EQ(ga::CORE.core->audio.engine.loops[0].sound, SoundId::tracks);
  call("set_sound_enabled", {false});
  call("set_loop", {"motor", 1.0, 0.0, 5000.0});
  // After sound is switched off, the list is empty: the earlier tracks loop is gone and motor was
  // not added.
  EXPECT_TRUE(ga::CORE.core->audio.engine.loops.empty());
}

TEST_F(AudioNode, ABoomTheBattleSoundsExpectedIsSilentOnceUnlessPlacedOnTheMap) {
  ga::Core& c = core();
  // A boom expected 300 ms ahead absorbs the first "boom" silently; the second one plays as blast.
  c.audio.expected.expect(ga::now_ms() + 300);
  call("play", {"boom"});
  EXPECT_TRUE(scheduled(c).empty());
  call("play", {"boom"});
  EXPECT_EQ(scheduled(c), std::vector<SoundId>{SoundId::blast});

  c.audio.expected.expect(ga::now_ms());
  // A boom placed on the map plays even while one is expected, and the expectation is left in
  // place.
  call("play_at", {"boom", 10.0, 20.0});
  EXPECT_EQ(scheduled(c).size(), 2u);
  EXPECT_EQ(c.audio.expected.times.size(), 1u);  // not used up
  call("play", {"Click"});
  call("play", {"hit"});
  // "Click" does not match a bank name and adds nothing, while "hit" schedules rifle.
  EXPECT_EQ(scheduled(c).back(), SoundId::rifle);
  call("set_sound_enabled", {false});
  call("play", {"click"});
  call("play_at", {"click", 1.0, 1.0});
  // With sound off, neither play nor play_at schedules anything.
  EXPECT_EQ(scheduled(c).back(), SoundId::rifle);
}

TEST_F(AudioNode, LeavingTheTreeClosesAudioOnlyForTheCoresOwnNode) {
  sound_files();
  ga::Core& c = core();
  ASSERT_TRUE(c.node->is_inside_tree());
  auto* other = memnew(ga::CvAudio);
  host.tree()->get_root()->add_child(other);
  // Freeing some other CvAudio leaves audio open and keeps the core.
  other->queue_free();
  host.frame(0.016);
  EXPECT_FALSE(ga::CLOSED);
  ASSERT_TRUE(ga::CORE.core.has_value());

  call("play", {"click"});
  call("set_loop", {"tracks", 1.0, 0.0, 5000.0});
  call("set_menu_music", {true});
  host.frame(0.016);
  host.frame(0.016);
  const auto started = host.recorder().starts();
  // Before closing, at least one started player is still sounding, with end_frame -1.
  ASSERT_TRUE(std::any_of(started.begin(), started.end(), [](const auto& s) { return s.end_frame == -1; }));
  // Freeing the core's own node closes audio. The core goes, and every player started before is
  // ended.
  c.node->queue_free();
  host.frame(0.016);
  EXPECT_TRUE(ga::CLOSED);
  EXPECT_FALSE(ga::CORE.core.has_value());
  const auto ended = host.recorder().starts();
  for (size_t i = 0; i < started.size(); ++i)
    EXPECT_NE(ended[i].end_frame, -1) << "a player still sounds after audio closed";

  // Once closed, sound reports off, and play neither builds a core nor starts anything.
  EXPECT_FALSE(sound_on());
  call("play", {"click"});
  EXPECT_FALSE(ga::CORE.core.has_value());
  EXPECT_EQ(host.recorder().starts().size(), ended.size());
}

TEST_F(AudioNode, MinimisingMutesUnlessHeadless) {
  ga::Core& c = core();
  // Processing always, so the core keeps ticking while the tree is paused.
  EXPECT_EQ(c.node->get_process_mode(), Node::PROCESS_MODE_ALWAYS);
  host.frame(0.016);
  // Each frame ticks the core at the current audio time.
  EXPECT_EQ(c.last_tick_ms, ga::now_ms());
  EXPECT_FALSE(c.hidden);
  // Minimising hides the core and its engine; restoring the window clears both.
  host.set_display("x11", true);
  host.frame(0.016);
  EXPECT_TRUE(c.hidden);
  EXPECT_TRUE(c.audio.engine.hidden);
  host.set_display("x11", false);
  host.frame(0.016);
  EXPECT_FALSE(c.hidden);
  EXPECT_FALSE(c.audio.engine.hidden);

  ga::CvAudio* old = c.node;
  // The core is released and its old node freed, so the next core is built under a headless
  // display, where minimising never hides.
  release_core();
  old->queue_free();
  host.frame(0.016);
  host.set_display("headless", true);
  ga::Core& quiet = core();
  ASSERT_TRUE(quiet.headless);
  host.frame(0.016);
  EXPECT_FALSE(quiet.hidden);
  EXPECT_FALSE(quiet.audio.engine.hidden);
}

// 16-bit little-endian samples of a copy.
std::vector<int16_t> samples(const Ref<AudioStream>& copy) {
  std::vector<int16_t> out;
  // Takes the left channel of each frame, scaled by 32768 and rounded.
  for (const Vector2& f : et::audio_frames(*copy.ptr())) out.push_back(int16_t(std::lround(f.x * 32768.0f)));
  return out;
}

TEST_F(AudioNode, PreRendersOneSliceAFrameInQueueOrder) {
  sound_files();
  // At a mix rate of 8000, a bank length given in samples at 32000 becomes ceil(samples / 32000 ×
  // 8000) frames; for example, 1001 samples give ceil(250.25) = 251 frames.
  host.set_mix_rate(8000);
  ga::Core& c = core();
  // Only the first six queue entries are kept.
  c.render_queue.resize(6);
  const std::vector<std::pair<uint8_t, unsigned>> order(c.render_queue.begin(), c.render_queue.end());
  const auto frames = [&](size_t k) {
    const auto [s, v] = order[k];
    return size_t(std::ceil(bank::variants(SoundId(s))[v].samples / 32000.0 * 8000.0));
  };
  const auto source = [&](size_t k) { return c.streams[order[k].first][order[k].second]; };
  // Longer than the bank says, with values that show rounding and clamping.
  for (size_t k = 0; k < order.size(); ++k) {
    std::vector<Vector2> content(frames(k) + 500, Vector2(0.25f, 0.9f));
    // 0.25 gives 8192. -1.5 and 2.0 clamp to -32767 and 32767, and -0.25 gives -8192, matching the
    // expected samples below.
    content[1] = Vector2(-1.5f, 0);
    content[2] = Vector2(2.0f, 0);
    content[3] = Vector2(-0.25f, 0);
    et::audio_content(source(k), std::move(content), 8000);
  }
  // One that loops for ever, one without a playback, one without a stream.
  Object::cast_to<AudioStreamOggVorbis>(source(1).ptr())->set_loop(true);
  Ref<AudioStream> plain;
  plain.instantiate();
  c.streams[order[2].first][order[2].second] = plain;
  c.streams[order[3].first][order[3].second] = Ref<AudioStream>();

  // Each reading of the clock moves the engine's time by a millisecond, so
  // one entry fits in each slice. The audio clock counts from its first
  // reading in the process, which an earlier test may have made later than
  // this host's start.
  host.advance_usec(uint64_t(1) << 40);
  const auto clock = [&] {
    host.advance_usec(1000);
    return ga::now_ms();
  };
  const auto copy = [&](size_t k) { return c.rendered[order[k].first][order[k].second]; };
  for (size_t slice = 1; slice <= order.size(); ++slice) {
    // Each call pre-renders exactly one entry from the front, and the copies of later entries stay
    // null.
    ga::pre_render(c, clock);
    EXPECT_EQ(c.render_queue.size(), order.size() - slice);
    for (size_t k = slice; k < order.size(); ++k) EXPECT_TRUE(copy(k).is_null()) << k;
  }
  for (size_t k : {size_t(0), size_t(1), size_t(4), size_t(5)}) {
    Ref<AudioStreamWAV> wav = copy(k);
    ASSERT_TRUE(wav.is_valid()) << k;
    // A copy's length comes from the bank, plus 64 frames, not from the longer source.
    EXPECT_EQ(et::audio_frames(*wav.ptr()).size(), frames(k) + 64) << k;
    EXPECT_EQ(et::audio_rate(*wav.ptr()), 8000);
    EXPECT_FALSE(engine::testing::loops(*wav.ptr()));
    EXPECT_EQ(engine::testing::silence_reason(*wav.ptr()), "");
    const auto s = samples(wav);
    EXPECT_EQ(std::vector<int16_t>(s.begin(), s.begin() + 5),
              (std::vector<int16_t>{8192, -32767, 32767, -8192, 8192}));
  }
  EXPECT_TRUE(copy(2).is_null());
  EXPECT_TRUE(copy(3).is_null());

  // Through the node: with the engine's time standing still the whole queue
  // fits in one frame's slice; the tick follows.
  c.render_queue.assign(order.begin(), order.begin() + 2);
  c.rendered[order[0].first][order[0].second] = Ref<AudioStream>();
  host.frame(0.016);
  EXPECT_TRUE(c.render_queue.empty());
  EXPECT_TRUE(copy(0).is_valid());
  EXPECT_EQ(c.last_tick_ms, ga::now_ms());
}

// ------------------------------------------------------------------ the layer

std::vector<std::string_view> open_ground() {
  // Static, so the returned string_views still point at live characters after the function
  // returns.
  static const std::string row(32, '.');
  return std::vector<std::string_view>(32, row);
}

struct AudioLayerTest : AudioNode {
  // Each test gets a client world built from the open map.
  core::net::client_world::ClientWorld world = client_world_fixture::world(open_ground());
};

using Camera = et::BasicScriptObject<Camera3D>;

TEST_F(AudioLayerTest, ReadsTheCameraValuesThatAreFloats) {
  auto* cam = memnew(Camera);
  // The integer values 3 and 40 are not floats, so they read as 0; pitch comes from the scripted
  // method.
  cam->properties = {{"tx", 12.5}, {"tz", int64_t(3)}, {"yaw", 0.5}, {"dist", int64_t(40)}};
  cam->methods["pitch"] = [](const std::vector<Variant>&) { return Variant(0.75); };
  cam->set_fov(60);
  audio::spatial::CameraView v = ga::AudioLayer::camera_of(*cam, 1.5);
  EXPECT_EQ(v.tx, 12.5);
  EXPECT_EQ(v.tz, 0);
  EXPECT_EQ(v.yaw, 0.5);
  EXPECT_EQ(v.dist, 0);
  EXPECT_EQ(v.pitch, 0.75);
  EXPECT_EQ(v.fov, 60);
  EXPECT_EQ(v.aspect, 1.5);
  // Reading the camera builds no core.
  EXPECT_FALSE(ga::CORE.core.has_value());

  // No "pitch" at all: the failed call reads 0, as a missing property does.
  cam->methods.clear();
  // A Nil value reads 0, like a property that is missing.
  cam->properties = {{"tx", Variant()}, {"dist", 30.0}};
  v = ga::AudioLayer::camera_of(*cam, 1.0);
  EXPECT_EQ(v.pitch, 0);
  EXPECT_EQ(v.tx, 0);
  EXPECT_EQ(v.dist, 30);
  memdelete(cam);

  // A frame with a camera distance of 0 still sets the listener and ticks.
  ga::AudioLayer layer;
  const double now = ga::now_ms();
  // This frame builds the core, sets the listener from the view and ticks at the time given.
  layer.frame(world, {.tx = 5, .tz = 5, .dist = 0, .pitch = 1, .fov = 60, .aspect = 1.5}, false, now);
  EXPECT_TRUE(ga::CORE.core->audio.listener.view.has_value());
  EXPECT_EQ(ga::CORE.core->last_tick_ms, now);
}

TEST_F(AudioLayerTest, NamedRequestsAndExpectedBooms) {
  ga::AudioLayer layer;
  ga::Core& c = core();
  const double now = ga::now_ms();
  std::vector<ga::AudioLayer::Sound> requests = {sound::Named{"hit"}, sound::Named{"alert"},
                                                 sound::Named{"Click"}, sound::Named{"click"}};
  layer.on_sounds(requests, world, now);
  // "alert" plays notify, while the capitalised "Click" adds nothing.
  EXPECT_EQ(scheduled(c), (std::vector<SoundId>{SoundId::rifle, SoundId::notify, SoundId::click}));

  // A bomb the session asks to voice sets up its explosion 300 ms ahead (3
  // ticks at 10 per second): the first "boom" is that one, the second sounds.
  c.audio.engine.voices.clear();
  requests = {sound::Battle{core::sim::commands::GameEvent{ev::Bomb{.x1 = 8, .z1 = 8, .dur = 3}}},
              sound::Named{"boom"}, sound::Named{"boom"}};
  layer.on_sounds(requests, world, now + 1000);
  EXPECT_EQ(scheduled(c), (std::vector<SoundId>{SoundId::bigblast, SoundId::blast}));

  // 700 ms away or more, an expectation answers nothing.
  const std::vector<std::pair<double, bool>> cases = {{699, false}, {-699, false}, {700, true}, {-700, true}};
  for (const auto& [offset, plays] : cases) {
    release_core();
    ga::Core& fresh = core();
    fresh.audio.expected.expect(now + offset);
    layer.on_sounds(std::vector<ga::AudioLayer::Sound>{sound::Named{"boom"}}, world, now);
    EXPECT_EQ(scheduled(fresh).size(), plays ? 1u : 0u) << offset;
  }
}

TEST_F(AudioLayerTest, SoundOffKeepsExpectationsAndEventsSilent) {
  ga::AudioLayer layer;
  ga::Core& c = core();
  call("set_sound_enabled", {false});
  const double now = ga::now_ms();
  // With sound off, a named boom, a bomb and a Boom event schedule nothing, and the one
  // expectation is neither used up nor joined by another.
  c.audio.expected.expect(now);
  const std::vector<ga::AudioLayer::Sound> requests = {
      sound::Named{"boom"},
      sound::Battle{core::sim::commands::GameEvent{ev::Bomb{.x1 = 8, .z1 = 8, .dur = 3}}}};
  layer.on_sounds(requests, world, now);
  const std::vector<core::net::protocol::ClientEvent> events = {
      core::sim::commands::GameEvent{ev::Boom{.x = 4, .z = 4, .size = 1}}};
  layer.on_events(events, world, now);
  EXPECT_TRUE(scheduled(c).empty());
  EXPECT_EQ(c.audio.expected.times.size(), 1u);
  call("set_sound_enabled", {true});
  // With sound back on, the same boom uses up the kept expectation silently.
  layer.on_sounds(std::vector<ga::AudioLayer::Sound>{sound::Named{"boom"}}, world, now);
  EXPECT_TRUE(scheduled(c).empty());
  EXPECT_TRUE(c.audio.expected.times.empty());
}

TEST_F(AudioLayerTest, LocalEventsAreVoicedInOrderAndChatIsSkipped) {
  ga::AudioLayer layer;
  ga::Core& c = core();
  // The listener is placed over the tile where the events happen.
  c.audio.listener.set_view(
      audio::spatial::listener_of({.tx = 8, .tz = 8, .dist = 40, .pitch = 1, .fov = 60, .aspect = 1.5}));
  const std::vector<core::net::protocol::ClientEvent> events = {
      core::net::protocol::ChatEvent{core::net::protocol::chat::Chat{.from = "P1", .text = "hi"}},
      core::sim::commands::GameEvent{ev::Bomb{.x1 = 8, .z1 = 8, .dur = 3}},
      core::sim::commands::GameEvent{ev::Boom{.x = 8, .z = 8, .size = 1}}};
  layer.on_events(events, world, ga::now_ms());
  const auto sounds = scheduled(c);
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds.front(), SoundId::bigblast);
  // Chat is skipped, the bomb is voiced first, and its expectation is still there after the Boom
  // event.
  EXPECT_EQ(c.audio.expected.times.size(), 1u);
}

TEST_F(AudioLayerTest, TeardownStopsLoopsAndSilencesTheAmbienceButNeverMakesACore) {
  std::optional<ga::AudioLayer> layer;
  layer.emplace();
  ga::Core& c = core();
  call("set_loop", {"tracks", 1.0, 0.0, 5000.0});
  call("set_loop", {"fray", 1.0, 0.0, 5000.0});
  ASSERT_EQ(c.audio.engine.loops.size(), 2u);
  // A nonzero ambience and a last ambience time, to show the teardown clears them.
  c.audio.battle.ambience_level.fill(0.5);
  c.audio.battle.last_ambience = ga::now_ms();

  // Setting the view up again: the old layer goes first.
  layer.reset();
  layer.emplace();
  EXPECT_TRUE(c.audio.engine.loops.empty());
  // The destroyed layer moved both loops to fading, zeroed every ambience level and cleared the
  // last ambience time.
  EXPECT_EQ(c.audio.engine.fading.size(), 2u);
  for (double level : c.audio.battle.ambience_level) EXPECT_EQ(level, 0);
  EXPECT_FALSE(c.audio.battle.last_ambience.has_value());

  release_core();
  // Destroying a layer while no core exists does not build one.
  layer.reset();
  EXPECT_FALSE(ga::CORE.core.has_value());
  // A busy core is left alone.
  layer.emplace();
  call("set_loop", {"tracks", 1.0, 0.0, 5000.0});
  ga::with_core([&](ga::Core& busy) {
    // Inside with_core the core is busy, so the layer's destructor cannot reach it and the loop
    // survives.
    layer.reset();
    EXPECT_EQ(busy.audio.engine.loops.size(), 1u);
  });
}

}  // namespace
