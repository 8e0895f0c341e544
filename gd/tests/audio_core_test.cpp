/*
 * Tests the process-wide audio core against a recording host. The AudioCore fixture gives each
 * test its own host and a fresh temporary resource root. Its destructor drops the core, frees a
 * node that never entered the tree and clears CLOSED, so the next test starts with audio open.
 * Helpers write placeholder sound files and read back the last value a recorded setter received.
 * ready_core performs the deferred tree addition and empties the operation queue, so a test sees
 * only the operations it queues itself. The tests cover the bus layout, stream loading and render
 * order, the error guard, ticking, placement, voices, loops and the clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include <godot_cpp/classes/audio_stream_mp3.hpp>
#include <godot_cpp/classes/audio_stream_ogg_vorbis.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "audio/src/bank.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/audio/audio.hpp"

using namespace godot;
namespace et = engine::testing;
namespace ga = gd::audio;
namespace eng = audio::engine;
namespace bank = audio::bank;

namespace {

std::string file_name(std::size_t s, unsigned v) {
  return bank::file_path(static_cast<bank::SoundId>(s), v).substr(6);  // under res://
}

struct AudioCore : ::testing::Test {
  et::Host host;
  std::filesystem::path dir;

  AudioCore() {
    // The class is registered before any core can create a CvAudio node.
    gd::lib::bind::register_class<ga::CvAudio>();
    dir = std::filesystem::temp_directory_path() /
          ("cv_audio_core_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    host.set_res_root(dir.string());
  }
  ~AudioCore() override {
    // Runs in the destructor body, before the host member is destroyed, so the core's objects are
    // released while the host still exists.
    drop_core();
    // Reopens audio so that a test that closed it does not make with_core refuse in the next test.
    ga::CLOSED = false;
    std::filesystem::remove_all(dir);
  }
  // Every sound file present except those named.
  void write_sounds(const std::set<std::string>& except = {}) {
    for (std::size_t s = 0; s < bank::SOUND_COUNT; ++s)
      for (unsigned v = 0; v < bank::variants(static_cast<bank::SoundId>(s)).size(); ++v) {
        const std::string name = file_name(s, v);
        if (except.count(name)) continue;
        // Variants live in subfolders, so each file's parent directory is created first.
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << "ogg";
      }
  }
  void menu_music(double seconds) {
    Ref<AudioStreamMP3> mp3;
    mp3.instantiate();
    // seconds × 100 frames at a rate of 100 gives a track exactly that long; for example, 120.5 s
    // becomes 12050 frames.
    et::audio_content(mp3, std::vector<Vector2>(static_cast<std::size_t>(seconds * 100), Vector2()), 100);
    host.add_resource("res://assets/music/menu.mp3", mp3);
  }
  // The core leaves its node to the tree; one never added is freed here.
  void drop_core() {
    if (!ga::CORE.core) return;
    ga::CvAudio* node = ga::CORE.core->node;
    const bool orphan =
        UtilityFunctions::is_instance_id_valid(int64_t(ga::CORE.core->node_id)) && !node->is_inside_tree();
    ga::CORE.core.reset();
    if (orphan) memdelete(node);
  }
  // The value last set through a recorded setter of one object.
  float last_set(const char* cls, const char* method, const Object* target) {
    // NaN remains when the object never received the setter, and NaN fails any equality check, so
    // a missing call cannot pass unnoticed.
    float v = std::nanf("");
    for (const auto& call : host.recorder().calls(cls, method))
      if (call.target == target->get_instance_id()) v = float(call.args.at(0));
    return v;
  }
  float cutoff(const Ref<AudioEffectLowPassFilter>& f) {
    return last_set("AudioEffectFilter", "set_cutoff", f.ptr());
  }
  float pan(const Ref<AudioEffectPanner>& p) { return last_set("AudioEffectPanner", "set_pan", p.ptr()); }
  ga::Core& core() {
    // The empty body only forces the core to be built on first use.
    EXPECT_TRUE(ga::with_core([](ga::Core&) {}));
    return *ga::CORE.core;
  }
  // A core whose node is in the tree, with its queue emptied.
  ga::Core& ready_core() {
    ga::Core& c = core();
    // Performs the node's deferred addition to the tree; clearing the queue then discards what
    // building the core queued.
    host.flush_deferred();
    c.audio.engine.ops.clear();
    EXPECT_TRUE(c.ready());
    return c;
  }
  // A copy: a bus holds references to its effects, which must not outlive the host.
  std::optional<engine::host::Bus> find_bus(const std::string& name) {
    for (const auto& b : host.recorder().buses())
      if (b.name == name) return b;
    return std::nullopt;
  }
};

TEST_F(AudioCore, BuildsNamedAndPerSlotBusesOnceAndLeavesExistingOnesAlone) {
  write_sounds();
  // A project layout with its own "Reverb".
  AudioServer& server = *AudioServer::get_singleton();
  // Bus 1 is laid out as "Reverb" with an effect of its own before the core exists, so the core
  // has to reuse it rather than add another.
  server.add_bus(-1);
  server.set_bus_name(1, "Reverb");
  server.set_bus_send(1, "Master");
  Ref<AudioEffectPanner> own;
  own.instantiate();
  server.add_bus_effect(1, own, -1);

  core();
  auto buses = host.recorder().buses();
  // The two existing buses, the four named ones the core adds (Sfx, World, UI, Music) and 148
  // per-slot buses. The checks below show voice buses cv_vN/cv_wN from index 6, loop buses from
  // cv_l0 at index 134, ending with cv_lw9.
  ASSERT_EQ(buses.size(), 2u + 4u + 148u);
  const std::vector<std::pair<std::string, std::string>> named = {{"Master", ""},    {"Reverb", "Master"},
                                                                  {"Sfx", "Master"}, {"World", "Sfx"},
                                                                  {"UI", "Sfx"},     {"Music", "Master"}};
  for (std::size_t i = 0; i < named.size(); ++i) {
    EXPECT_EQ(buses[i].name, named[i].first);
    EXPECT_EQ(buses[i].send, named[i].second);
  }
  // The existing Reverb keeps only its own effect: the core adds nothing to a bus it finds.
  EXPECT_EQ(buses[1].effects.size(), 1u);
  EXPECT_EQ(buses[6].name, "cv_v0");
  EXPECT_EQ(buses[6].send, "World");
  EXPECT_EQ(buses[7].name, "cv_w0");
  EXPECT_EQ(buses[7].send, "Reverb");
  EXPECT_EQ(buses[6 + 128].name, "cv_l0");
  EXPECT_EQ(buses.back().name, "cv_lw9");
  for (std::size_t i = 6; i < buses.size(); ++i) {
    // Every per-slot bus carries exactly a low-pass filter followed by a panner.
    ASSERT_EQ(buses[i].effects.size(), 2u) << buses[i].name;
    Ref<AudioEffectLowPassFilter> f = buses[i].effects[0];
    ASSERT_TRUE(f.is_valid());
    // The filter starts at a 20000 Hz cutoff, with the resonance value the core sets on every slot
    // bus.
    EXPECT_EQ(cutoff(f), 20000.0f);
    EXPECT_EQ(last_set("AudioEffectFilter", "set_resonance", f.ptr()), 1.0592537f);
    EXPECT_TRUE(Ref<AudioEffectPanner>(buses[i].effects[1]).is_valid());
  }
  // These are the indices of World and Sfx in the layout checked above.
  EXPECT_EQ(ga::CORE.core->world_bus, 3);
  EXPECT_EQ(ga::CORE.core->sfx_bus, 2);

  // The node freed before it entered the tree (one that leaves the tree
  // closes audio instead): the next call builds a new core over the same buses.
  const uint64_t first = ga::CORE.core->node_id;
  // Freed before any flush, so the node never entered the tree. with_core has to notice the dead
  // instance id and build a new core.
  memdelete(ga::CORE.core->node);
  host.flush_deferred();
  EXPECT_TRUE(ga::with_core([](ga::Core&) {}));
  EXPECT_NE(ga::CORE.core->node_id, first);
  auto again = host.recorder().buses();
  ASSERT_EQ(again.size(), buses.size());
  for (std::size_t i = 6; i < again.size(); ++i) EXPECT_EQ(again[i].effects.size(), 2u);
  EXPECT_EQ(again[1].effects.size(), 1u);
}

TEST_F(AudioCore, LoadsStreamsWarnsOncePerMissingFileAndOrdersThePreRenderQueue) {
  // Only variant 1 of cannon is left without a file.
  write_sounds({"assets/sfx/cannon-1.ogg"});
  ga::Core& c = core();
  std::size_t warnings = 0;
  for (const auto& m : host.messages())
    if (m.text.find("missing") != std::string::npos) {
      ++warnings;
      EXPECT_NE(m.text.find("sound res://assets/sfx/cannon-1.ogg missing: "), std::string::npos) << m.text;
    }
  // Exactly one warning, and it names the missing path.
  EXPECT_EQ(warnings, 1u);
  const auto cannon = bank::index_of(bank::SoundId(19));
  EXPECT_TRUE(c.streams[cannon][0].is_valid());
  // The missing variant gets a null stream while its sibling loads.
  EXPECT_TRUE(c.streams[cannon][1].is_null());

  // The render queue is copied as (sound, variant) pairs for comparison.
  std::vector<std::pair<uint8_t, unsigned>> queue(c.render_queue.begin(), c.render_queue.end());
  // The missing variant is never queued for pre-rendering, while the present one is queued exactly
  // once.
  EXPECT_EQ(std::count(queue.begin(), queue.end(), std::pair<uint8_t, unsigned>{19, 1}), 0);
  EXPECT_EQ(std::count(queue.begin(), queue.end(), std::pair<uint8_t, unsigned>{19, 0}), 1);
  const std::vector<std::pair<uint8_t, unsigned>> head = {{37, 0}, {39, 0}, {42, 0}, {43, 0}, {44, 0},
                                                          {45, 0}, {46, 0}, {47, 0}, {48, 0}, {49, 0}};
  ASSERT_GT(queue.size(), head.size());
  EXPECT_EQ(std::vector(queue.begin(), queue.begin() + 10), head);
  EXPECT_EQ(queue.back(), (std::pair<uint8_t, unsigned>{25, 0}));
  // Sounds 32 to 36 never enter the render queue, and their streams are set to loop.
  for (std::size_t s = 32; s <= 36; ++s) {
    for (const auto& [q, v] : queue) EXPECT_NE(q, s);
    auto* ogg = Object::cast_to<AudioStreamOggVorbis>(c.streams[s][0].ptr());
    ASSERT_NE(ogg, nullptr);
    EXPECT_TRUE(ogg->has_loop());
  }
  // No menu.mp3 resource exists here, so menu music stays null without adding a warning.
  EXPECT_TRUE(c.menu_music.is_null());
  EXPECT_EQ(warnings, 1u);  // a missing menu track says nothing
}

// The load's silence is a guard: the engine's error printing comes back as
// it was found, also when the work in between throws.
TEST_F(AudioCore, QuietErrorsPutsThePrintingBackAlsoWhenTheLoadThrows) {
  Engine* engine = Engine::get_singleton();
  // Both starting states are tried, to show the guard restores the earlier state rather than just
  // switching printing on.
  for (const bool before : {true, false}) {
    engine->set_print_error_messages(before);
    try {
      // Printing is off while the guard lives. The throw leaves the scope by unwinding, so only
      // the guard's destructor can restore it.
      const ga::QuietErrors quiet;
      EXPECT_FALSE(engine->is_printing_error_messages());
      throw std::runtime_error("load failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(engine->is_printing_error_messages(), before);
  }
  engine->set_print_error_messages(true);
  // The core's stream loading runs under the same guard, so printing must be back on afterwards.
  core();  // loads every stream under the guard
  EXPECT_TRUE(engine->is_printing_error_messages());
}

TEST_F(AudioCore, MenuMusicLoopsBackByItsLength) {
  // Pairs of track length and expected loop offset, both in seconds. 120.5 shows that a fractional
  // length gets the same 0.5 offset as 100.
  const std::vector<std::pair<double, double>> cases = {{100, 0.5}, {300, 180}, {120.5, 0.5}};
  for (const auto& [length, offset] : cases) {
    menu_music(length);
    // Built directly rather than through with_core, so CORE is untouched. The flush at the end of
    // each round runs this core's deferred work before the next round.
    ga::Core c;
    auto* mp3 = Object::cast_to<AudioStreamMP3>(c.menu_music.ptr());
    ASSERT_NE(mp3, nullptr);
    EXPECT_TRUE(mp3->has_loop());
    EXPECT_DOUBLE_EQ(mp3->get_loop_offset(), offset) << length;
    host.flush_deferred();
  }
}

TEST_F(AudioCore, HeadlessAndTheDeferredAdditionToTheTree) {
  write_sounds();
  // With a headless display the core reports headless. Its node joins the tree only at the flush.
  host.set_display("headless", false);
  ga::Core& c = core();
  EXPECT_TRUE(c.headless);
  EXPECT_FALSE(c.node->is_inside_tree());
  host.flush_deferred();
  EXPECT_TRUE(c.node->is_inside_tree());
  EXPECT_EQ(c.node->get_name(), StringName("CvAudio"));
  // The headless core is dropped so the next part starts without a core.
  drop_core();

  host.set_display("x11", false);
  auto& scene = host.state().part<engine::host::Scene>();
  auto* tree = scene.tree;
  // With the scene tree removed, the deferred addition has nowhere to go. The node stays outside
  // any tree and is freed by hand before the tree is put back.
  scene.tree = nullptr;
  host.clear_messages();
  {
    ga::Core alone;
    EXPECT_FALSE(alone.headless);
    host.flush_deferred();
    EXPECT_FALSE(alone.node->is_inside_tree());
    memdelete(alone.node);
  }
  scene.tree = tree;
  // Any message not marked as suppressed fails the test, so a missing tree must be handled
  // quietly.
  for (const auto& m : host.messages())
    if (!m.suppressed) ADD_FAILURE() << m.function << ": " << m.text;
}

TEST_F(AudioCore, AccessRule) {
  int runs = 0;
  // with_existing never builds a core; it returns false while there is none.
  EXPECT_FALSE(ga::with_existing([&](ga::Core&) { ++runs; }));
  EXPECT_TRUE(ga::with_core([&](ga::Core&) {
    ++runs;
    // While the core is in use, nested calls through either function are refused without running
    // their bodies, so runs stays at 1.
    EXPECT_FALSE(ga::with_core([&](ga::Core&) { ++runs; }));
    EXPECT_FALSE(ga::with_existing([&](ga::Core&) { ++runs; }));
  }));
  EXPECT_EQ(runs, 1);
  EXPECT_THROW(ga::with_core([](ga::Core&) { throw std::runtime_error("boom"); }), std::runtime_error);
  EXPECT_TRUE(ga::with_existing([&](ga::Core&) { ++runs; }));
  EXPECT_EQ(runs, 2);
  drop_core();
  // With audio closed and no core left, with_core refuses and builds nothing.
  ga::CLOSED = true;
  EXPECT_FALSE(ga::with_core([&](ga::Core&) { ++runs; }));
  EXPECT_FALSE(ga::CORE.core.has_value());
}

TEST_F(AudioCore, TickAdvancesOncePerMillisecondAndKeepsABoundedBacklog) {
  write_sounds();
  ga::Core& c = core();
  auto& ops = c.audio.engine.ops;
  ops.clear();
  // Not in the tree yet: up to 4096 operations wait, more are dropped whole.
  ops.assign(4096, eng::Op{eng::MusicStop{0}});
  c.tick(1000);
  EXPECT_EQ(ops.size(), 4096u);
  ops.push_back(eng::MusicStop{0});
  c.tick(1000);
  EXPECT_TRUE(ops.empty());

  host.flush_deferred();
  // The click is queued at time 2000 and started by the tick at that time: one recorded start.
  c.audio.play(bank::SoundId(42), {}, 2000);  // "click", unplaced
  c.tick(2000);
  EXPECT_EQ(host.recorder().starts().size(), 1u);
  EXPECT_EQ(c.last_tick_ms, 2000);
  // Same or earlier time: no advance, but what was queued meanwhile is applied.
  for (double now : {2000.0, 1500.0}) {
    // A tick at the same or an earlier time leaves last_tick_ms at 2000 but still applies this
    // level to the World bus.
    ops.push_back(eng::WorldLevel{0.25f});
    c.tick(now);
    EXPECT_TRUE(ops.empty());
    EXPECT_EQ(c.last_tick_ms, 2000);
    EXPECT_EQ(find_bus("World")->volume_linear, 0.25f);
    ops.clear();
  }
  // A later time advances the clock again.
  c.tick(2100);
  EXPECT_EQ(c.last_tick_ms, 2100);
}

struct Placement {
  // The pan given to place, the value expected on both panners, and the expected gain scale.
  float pan, panner, gain_scale;
};

TEST_F(AudioCore, PlacementIsEqualPower) {
  ga::Core& c = ready_core();
  // The values fit equal-power gains cos θ and sin θ with θ = (pan + 1)·π/4. At pan 0.5, θ = 3π/8,
  // the panner gets (sin − cos)/(sin + cos) ≈ 0.41421 and the gain scale is (sin + cos)/2 ≈
  // 0.65328. Pan -7 clamps to -1, and NaN is treated as 0.
  const std::vector<Placement> cases = {{0.0f, 0.0f, 0.70710677f}, {0.5f, 0.41421357f, 0.6532815f},
                                        {-1.0f, -1.0f, 0.5f},      {1.0f, 1.0f, 0.5f},
                                        {-7.0f, -1.0f, 0.5f},      {std::nanf(""), 0.0f, 0.70710677f}};
  for (const auto& p : cases) {
    // The second argument is the cutoff, which both of the slot's filters receive.
    c.voices[3].place(p.pan, 900.0f);
    EXPECT_NEAR(pan(c.voices[3].panners[0]), p.panner, 1e-6f) << p.pan;
    // The dry and wet panners always share one pan.
    EXPECT_EQ(pan(c.voices[3].panners[1]), pan(c.voices[3].panners[0]));
    EXPECT_EQ(c.voices[3].gain_scale, p.gain_scale) << p.pan;
    EXPECT_EQ(cutoff(c.voices[3].filters[0]), 900.0f);
    EXPECT_EQ(cutoff(c.voices[3].filters[1]), 900.0f);
  }
}

TEST_F(AudioCore, VoiceStartsRouteScaleAndPreferThePreRenderedCopy) {
  write_sounds({"assets/sfx/sword-1.ogg"});
  ga::Core& c = ready_core();
  auto& ops = c.audio.engine.ops;
  ga::Slot& s = c.voices[5];
  // Neither copy nor stream: the slot stays as it was.
  ops.push_back(eng::VoiceStart{.variant = 1, .sound = 0, .positioned = 1, .slot = 5, .dry = 1, .wet = 1});
  // A negative time only applies the queued operations, without advancing the clock.
  c.tick(-5);
  // Route 2 and a gain scale of 1 are the slot's state before any start, unchanged here.
  EXPECT_EQ(s.route, 2);
  EXPECT_EQ(s.gain_scale, 1.0f);
  EXPECT_FALSE(s.players[0]->is_playing());
  EXPECT_EQ(s.players[0]->get_bus(), StringName("cv_v5"));

  Ref<AudioStream> copy;
  copy.instantiate();
  // A pre-rendered copy for sound 0, variant 0, which must be preferred over the stream.
  c.rendered[0][0] = copy;
  ops.push_back(eng::VoiceStart{.slot = 5, .dry = 1, .wet = 0.5f, .pitch = 1.25f, .pan = 0, .cutoff = 5000});
  ops[0] = eng::VoiceStart{
      .positioned = 1, .slot = 5, .dry = 1, .wet = 0.5f, .pitch = 1.25f, .pan = 0, .cutoff = 5000};
  c.tick(-5);
  EXPECT_EQ(s.players[0]->get_stream(), copy);
  // Positioned at pan 0: dry volume 1 × 0.70710677, and wet volume 0.5 × that.
  EXPECT_EQ(s.players[0]->get_volume_linear(), 0.70710677f);
  EXPECT_EQ(s.players[1]->get_volume_linear(), 0.5f * 0.70710677f);
  EXPECT_EQ(s.players[0]->get_pitch_scale(), 1.25f);
  EXPECT_EQ(s.players[0]->get_bus(), StringName("cv_v5"));
  EXPECT_EQ(s.players[1]->get_bus(), StringName("cv_w5"));

  // Unplaced: past the slot's effects at unscaled volumes; wet 0 stops the wet player.
  EXPECT_TRUE(s.players[1]->is_playing());
  // An unplaced start routes dry to UI and wet to Reverb at an unscaled 0.8. Its cutoff of 100 is
  // not applied; the filter keeps 5000.
  ops.push_back(eng::VoiceStart{.sound = 19, .slot = 5, .dry = 0.8f, .wet = 0, .pan = 1, .cutoff = 100});
  c.tick(-5);
  EXPECT_EQ(s.route, 0);
  EXPECT_EQ(s.players[0]->get_bus(), StringName("UI"));
  EXPECT_EQ(s.players[1]->get_bus(), StringName("Reverb"));
  EXPECT_EQ(s.players[0]->get_volume_linear(), 0.8f);
  EXPECT_EQ(s.players[0]->get_stream(), c.streams[19][0]);
  EXPECT_FALSE(s.players[1]->is_playing());
  EXPECT_EQ(cutoff(s.filters[0]), 5000.0f);

  ops.push_back(eng::VoiceStart{.positioned = 1, .slot = 5, .dry = 1, .wet = 1, .pan = -1, .cutoff = 800});
  // At pan -1 the gain scale is 0.5, so the dry volume is 0.5 × 0.5 = 0.25 and the wet volume is
  // 0.25 × 0.5 = 0.125.
  ops.push_back(eng::VoiceGain{.slot = 5, .dry = 0.5f, .wet = 0.25f});
  c.tick(-5);
  EXPECT_EQ(s.players[0]->get_bus(), StringName("cv_v5"));
  EXPECT_EQ(s.players[1]->get_bus(), StringName("cv_w5"));
  EXPECT_EQ(s.players[0]->get_volume_linear(), 0.25f);
  EXPECT_EQ(s.players[1]->get_volume_linear(), 0.125f);
  ops.push_back(eng::VoiceStop{.slot = 5});
  c.tick(-5);
  EXPECT_FALSE(s.players[0]->is_playing());
  EXPECT_FALSE(s.players[1]->is_playing());
}

TEST_F(AudioCore, LoopsLevelsAndMusic) {
  write_sounds();
  ga::Core& c = ready_core();
  auto& ops = c.audio.engine.ops;
  ga::Slot& l = c.loops[2];
  // Both of the loop's players start silent, 1.5 s into the stream.
  ops.push_back(eng::LoopStart{.slot = 2, .sound = 33, .position = 1.5f});
  c.tick(-5);
  auto starts = host.recorder().starts();
  ASSERT_GE(starts.size(), 2u);
  for (std::size_t i = starts.size() - 2; i < starts.size(); ++i) {
    EXPECT_EQ(starts[i].volume_linear, 0.0f);
    EXPECT_DOUBLE_EQ(starts[i].from, 1.5);
  }
  EXPECT_EQ(l.players[0]->get_stream(), c.streams[33][0]);
  ops.push_back(eng::LoopUpdate{.slot = 2, .dry = 0.5f, .wet = 0.2f, .pan = 0, .cutoff = 3000});
  c.tick(-5);
  // 0.5 dry × 0.70710677 gain scale at pan 0.
  EXPECT_EQ(l.players[0]->get_volume_linear(), 0.35355338f);
  EXPECT_EQ(l.players[0]->get_bus(), StringName("cv_l2"));
  EXPECT_EQ(cutoff(l.filters[1]), 3000.0f);
  ops.push_back(eng::LoopStop{.slot = 2});
  c.tick(-5);
  EXPECT_FALSE(l.players[0]->is_playing());
  EXPECT_FALSE(l.players[1]->is_playing());

  // Master level reaches "Sfx" only; music without menu music does not start.
  c.music[1]->set_volume_linear(0.9f);
  ops.push_back(eng::MasterLevel{0});
  ops.push_back(eng::MusicStart{1});
  c.tick(-5);
  // The master level zeroes Sfx while the Master bus stays at 1.
  EXPECT_EQ(find_bus("Sfx")->volume_linear, 0.0f);
  EXPECT_EQ(find_bus("Master")->volume_linear, 1.0f);
  EXPECT_EQ(c.music[1]->get_volume_linear(), 0.9f);
  EXPECT_FALSE(c.music[1]->is_playing());
  ops.push_back(eng::MusicGain{1, 0.3f});
  c.tick(-5);
  // MusicGain applies even though the player is not playing.
  EXPECT_EQ(c.music[1]->get_volume_linear(), 0.3f);
}

TEST_F(AudioCore, TheAudioClockFollowsTheTickCountAndNeverGoesBack) {
  const double a = ga::now_ms();
  // Even after a jump of 2^50 µs, the audio clock still moves forward.
  host.advance_usec(uint64_t(1) << 50);
  const double b = ga::now_ms();
  host.advance_usec(2500);
  const double c = ga::now_ms();
  EXPECT_GT(b, a);
  // 2500 µs gives 2 or 3 ms depending on where the millisecond boundaries fall.
  EXPECT_GE(c - b, 2);
  EXPECT_LE(c - b, 3);
}

}  // namespace
