// One group move of 400 foot soldiers on a 288 x 288 world of two land
// masses split by a strait 28 tiles wide: to a point on their own land, to a
// point on the strait (scouts-only crossing without research), and to the
// far land, 12 tiles past the shore, with transports researched and a dock,
// so that the whole group is ferried. Reports the time of one move command;
// every iteration gives all 400 units their orders again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/sim/events.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/game_fixture.hpp"

namespace {

constexpr std::size_t SIDE = 288;
constexpr std::size_t STRAIT_FROM = 130;
constexpr std::size_t STRAIT_WIDTH = 28;

struct Scene {
  std::vector<std::string> rows;
  game_fixture::World w;
  std::vector<std::uint32_t> army;

  static std::vector<std::string> draw() {
    std::vector<std::string> rows(SIDE, std::string(SIDE, '.'));
    for (auto& r : rows) r.replace(STRAIT_FROM, STRAIT_WIDTH, STRAIT_WIDTH, '~');
    return rows;
  }

  explicit Scene(bool ferries) : rows(draw()), w(std::vector<std::string_view>(rows.begin(), rows.end()), 2) {
    for (const auto& p : w.g.players) {
      if (!w.g.vision.contains(p.team)) {
        w.g.vision.emplace(p.team, core::sim::vision::VisionGrid(w.g.map.w, w.g.map.h, false));
      }
    }
    if (ferries) {
      w.g.players[0].techs.insert("rafts");
      w.add_building(0, "dock", STRAIT_FROM - 3, 140);
    }
    for (std::size_t i = 0; i < 400; ++i) {
      army.push_back(
          w.add_unit(0, "hoplite", 60.5 + static_cast<double>(i % 20), 130.5 + static_cast<double>(i / 20)));
    }
    w.g.nav.refresh_components();
  }
};

void run(benchmark::State& state, bool ferries, double x, double z) {
  Scene s(ferries);
  for (auto _ : state) {
    core::sim::exec::exec_move(s.w.g, 0, s.army, false, false, x, z, std::nullopt);
    s.w.g.events.clear();
    s.w.g.formations.clear();
  }
  std::size_t legs = 0;
  for (const auto id : s.army) legs += s.w.g.u(id).queue.empty() ? 0 : 1;
  state.counters["ferried"] = static_cast<double>(legs);
}

void BM_MoveLandTarget(benchmark::State& state) { run(state, false, 100.5, 180.5); }
void BM_MoveWaterTarget(benchmark::State& state) { run(state, false, STRAIT_FROM + 14.5, 140.5); }
void BM_MoveIslandFerried(benchmark::State& state) {
  run(state, true, STRAIT_FROM + STRAIT_WIDTH + 12.5, 140.5);
}

BENCHMARK(BM_MoveLandTarget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveWaterTarget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveIslandFerried)->Unit(benchmark::kMillisecond);

}  // namespace
