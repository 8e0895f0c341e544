// Saving and resuming a late-game match: 8 players with 300 units and 60
// buildings each, with roads, territory, fog, forest wood, groups and
// orders, on a huge (640 x 640) and a gigantic (1528 x 1528) map. Measures
// the capture (the time the match is held: the aim is under 20 ms at 1528),
// fresh and into the previous capture's buffers as the periodic save does,
// the packing at zstd level 3, and the restore with its after-restore step,
// each on 1 and 8 threads, and reports the body and container sizes.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include "core/src/match_/match.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/player_setup.hpp"
#include "core/src/state/mod.hpp"
#include "data/src/util/js.hpp"

namespace {

namespace game = core::sim::game;
namespace cmd = core::sim::commands::cmd;
namespace terrain = data::map::terrain;
namespace mm = core::match_::match;
namespace st = core::state;

// Each of the 8 seats asks for the same 300 units and 60 buildings, 2400 units and 480 buildings
// in all.
constexpr int SEATS = 8;
constexpr int UNITS = 300;
constexpr int BUILDINGS = 60;

// Builds the match with a fixed seed and one team per seat, then runs 20 ticks so that the capture
// sees orders already under way. try_new returns a variant, and std::get throws if that variant
// holds anything other than a Match.
mm::Match late_game(terrain::MapSize size) {
  game::GameSettings s;
  s.seed = 3;
  s.map_size = size;
  s.depletion = core::sim::depletion::Depletion::moderate;
  s.tactics = true;
  for (int i = 0; i < SEATS; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = i;
    s.players.push_back(seat);
  }
  auto made = mm::Match::try_new(s, std::nullopt);
  mm::Match m = std::move(std::get<mm::Match>(made));
  game::Game& g = m.game;
  for (int p = 0; p < SEATS; ++p) {
    const auto start = g.map.starts.at(static_cast<std::size_t>(p));
    for (int k = 0; k < BUILDINGS; ++k) {
      // Buildings lie on a spiral around the start. The angle is k * 0.77 rad and the radius is 8
      // + 2.5 * (k mod 10), from 8 to 30.5; k = 13 gives r = 15.5. Even k are farms, odd k
      // woodcutters, and coordinates are floored to whole tiles.
      const double a = k * 0.77, r = 8 + (k % 10) * 2.5;
      g.create_building(p, k % 2 == 0 ? "farm" : "woodcutter", true,
                        std::floor(start.x + r * data::util::js::cos(a)),
                        std::floor(start.z + r * data::util::js::sin(a)));
    }
    cmd::Ids army;
    for (int k = 0; k < UNITS; ++k) {
      // Units sit on a tighter spiral of radius 5 to 24. Every third unit is a citizen, so each
      // seat has 100 citizens and 200 hoplites.
      const double a = k * 0.61, r = 5 + (k % 20);
      army.push_back(g.spawn_unit(p, k % 3 == 0 ? "citizen" : "hoplite", start.x + r * data::util::js::cos(a),
                                  start.z + r * data::util::js::sin(a)));
    }
    // Roads out from the start.
    const auto w = g.map.w;
    // These are 200 consecutive tile indices starting at the start tile, so they run along its row
    // in increasing x.
    for (std::size_t i = 0; i < 200; ++i) {
      g.roads.set(static_cast<std::size_t>(start.z) * w + static_cast<std::size_t>(start.x) + i, p);
    }
    // Only full groups of ten are issued: 300 units give 30 groups, and any remainder would stay
    // ungrouped.
    for (std::size_t i = 0; i + 10 <= army.size(); i += 10) {
      g.issue(p, cmd::Group{.ids = cmd::Ids(army.begin() + static_cast<std::ptrdiff_t>(i),
                                            army.begin() + static_cast<std::ptrdiff_t>(i + 10))});
    }
    // The whole army attack-moves on the next seat's start, with seat 7 wrapping to seat 0.
    const auto enemy = g.map.starts.at(static_cast<std::size_t>((p + 1) % SEATS));
    g.issue(p, cmd::Move{.ids = army, .x = enemy.x, .z = enemy.z, .attack_move = true});
  }
  for (int t = 0; t < 20; ++t) g.step();
  return m;
}

// Function statics cache the matches, so each size is built once per process and shared by every
// benchmark below. The first benchmark of a size pays for the build before its timed loop. Any
// size other than huge uses the gigantic slot.
mm::Match& match_of(terrain::MapSize size) {
  static std::optional<mm::Match> huge, gigantic;
  auto& slot = size == terrain::MapSize::huge ? huge : gigantic;
  if (!slot) slot.emplace(late_game(size));
  return *slot;
}

// This runs after the timed loop, so its extra pack at level 3 is not in the timings.
void sizes(benchmark::State& state, const st::RawState& raw) {
  state.counters["body_bytes"] = static_cast<double>(raw.body_len);
  state.counters["main_body_bytes"] = static_cast<double>(raw.body.size());
  state.counters["container_bytes"] = static_cast<double>(raw.pack_level(3).size());
}

void capture(benchmark::State& state, terrain::MapSize size) {
  // The arena limits parallel work inside the measured calls to range(0) threads, which the
  // registrations set to 1 or 8.
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  arena.execute([&] {
    mm::Match& m = match_of(size);
    for (auto _ : state) benchmark::DoNotOptimize(st::capture(m));
    // One more capture, outside the loop, made only for its sizes.
    sizes(state, st::capture(m));
  });
}

// What the periodic save does: each capture goes into the buffers of the
// one before.
void capture_reused(benchmark::State& state, terrain::MapSize size) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  arena.execute([&] {
    mm::Match& m = match_of(size);
    // The first capture is untimed; each iteration then overwrites its buffers instead of starting
    // from fresh ones.
    st::RawState raw = st::capture(m);
    for (auto _ : state) {
      st::capture_into(m, raw);
      benchmark::DoNotOptimize(raw.body.data());
    }
    sizes(state, raw);
  });
}

void pack(benchmark::State& state, terrain::MapSize size) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  arena.execute([&] {
    // The capture is taken once beforehand, so only the packing is timed.
    const st::RawState raw = st::capture(match_of(size));
    for (auto _ : state) benchmark::DoNotOptimize(raw.pack_level(3));
  });
}

void restore(benchmark::State& state, terrain::MapSize size) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  arena.execute([&] {
    // The match is captured and packed once; each iteration decodes these same bytes into a new
    // Match.
    const std::vector<std::uint8_t> bytes = st::capture(match_of(size)).pack_level(3);
    for (auto _ : state) {
      auto r = st::restore(bytes);
      // A failed restore marks the run as failed with the error's text.
      if (!std::holds_alternative<mm::Match>(r))
        state.SkipWithError(std::get<st::StateError>(r).text().c_str());
      benchmark::DoNotOptimize(r);
    }
  });
}

void BM_Capture640(benchmark::State& s) { capture(s, terrain::MapSize::huge); }
void BM_Capture1528(benchmark::State& s) { capture(s, terrain::MapSize::gigantic); }
void BM_CaptureReused640(benchmark::State& s) { capture_reused(s, terrain::MapSize::huge); }
void BM_CaptureReused1528(benchmark::State& s) { capture_reused(s, terrain::MapSize::gigantic); }
void BM_Pack640(benchmark::State& s) { pack(s, terrain::MapSize::huge); }
void BM_Pack1528(benchmark::State& s) { pack(s, terrain::MapSize::gigantic); }
void BM_Restore640(benchmark::State& s) { restore(s, terrain::MapSize::huge); }
void BM_Restore1528(benchmark::State& s) { restore(s, terrain::MapSize::gigantic); }

}  // namespace

BENCHMARK(BM_Capture640)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Capture1528)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureReused640)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureReused1528)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack640)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack1528)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore640)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore1528)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
