// The audio core's tick applying a frame's worth of operations (100: voice
// starts, gains and loop updates across the slots) against the stand-in
// engine, with the recorder's log off.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <godot_cpp/core/class_db.hpp>

#include "audio/src/bank.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/audio/audio.hpp"

using namespace godot;
namespace et = engine::testing;
namespace ga = gd::audio;
namespace eng = audio::engine;

namespace {

void BM_CoreTick100(benchmark::State& state) {
  et::Host host;
  gd::lib::bind::register_class<ga::CvAudio>();
  const auto dir = std::filesystem::temp_directory_path() / "cv_audio_core_bench";
  std::filesystem::create_directories(dir / "assets/sfx");
  for (std::size_t s = 0; s < audio::bank::SOUND_COUNT; ++s)
    std::ofstream(dir / audio::bank::file_path(static_cast<audio::bank::SoundId>(s), 0).substr(6)) << "ogg";
  host.set_res_root(dir.string());
  host.recorder().set_logging(false);
  ga::Core core;
  host.flush_deferred();
  std::vector<eng::Op> frame;
  for (std::uint16_t i = 0; i < 40; ++i)
    frame.push_back(eng::VoiceStart{.sound = std::uint8_t(i % 30),
                                    .positioned = std::uint8_t(i % 2),
                                    .slot = i,
                                    .dry = 0.5f,
                                    .wet = 0.2f,
                                    .pitch = 1,
                                    .pan = 0.3f,
                                    .cutoff = 8000});
  for (std::uint16_t i = 0; i < 40; ++i) frame.push_back(eng::VoiceGain{.slot = i, .dry = 0.3f, .wet = 0.1f});
  for (std::uint8_t i = 0; i < 20; ++i)
    frame.push_back(eng::LoopUpdate{
        .slot = std::uint8_t(i % 10), .dry = 0.4f, .wet = 0.1f, .pan = -0.2f, .cutoff = 6000});
  for (auto _ : state) {
    core.audio.engine.ops = frame;
    core.tick(-1);  // no advance: only the application is timed
  }
  if (!core.audio.engine.ops.empty()) state.SkipWithError("queue not applied");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CoreTick100);

}  // namespace
