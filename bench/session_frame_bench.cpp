// One interface frame of a large match through the engine's script entry,
// as the scripts make it every frame: `update()` with nothing new from the
// transport, `state()`, `my_units()`, the three drains, `notices()` and
// `feed(lastFeedId)`. The mirror holds 2,000 units of the viewer's and every
// short list at its bound (8 pings, 20 markers, 12 exchanges, 6 notices, a
// woodcutter placement beside a forest, 200 feed lines). Beside the whole
// frame, each call alone on the same mirror, so that the frame's cost can
// be laid against its parts.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "bench/session_lists.hpp"
#include "client/src/game/session/mod.hpp"
#include "client/tests/session_fixture.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/session/session.hpp"

using namespace godot;
namespace et = engine::testing;
namespace gs = client::game::session;
using gd::session::Session;

namespace {

constexpr std::uint32_t OWN_UNITS = 2000;
constexpr std::size_t MAP_SIZE = 64;

// A running match's mirror with the viewer's army and every short list full.
struct LargeMatch {
  et::Host host;
  session_fixture::Fixture f{0, session_fixture::start_record(0, MAP_SIZE)};
  Ref<Session> s;
  Variant last_feed;

  LargeMatch() {
    gd::lib::bind::register_class<Session>();
    gs::GameSession& g = f.s();
    auto& w = g.world;
    for (std::uint32_t id = 1; id <= OWN_UNITS; ++id)
      w.units.insert(id, client_world_fixture::unit(id, 0, id % 2 ? "citizen" : "hoplite",
                                                    double(id % MAP_SIZE), double(id / MAP_SIZE % MAP_SIZE)));
    session_lists::fill(g);
    s = Ref<Session>(host.instantiate("Session").value);
    s->game = std::move(f.session);

    // The first frame announces the mirror's version and makes the unit
    // definitions; every frame measured after it has nothing new.
    call("update");
    host.flush_deferred();
    call("my_units");
    const Dictionary d = call("state");
    last_feed = d["lastFeedId"];
  }

  Variant call(const char* method, const std::vector<Variant>& args = {}) {
    return host.call(s.ptr(), method, args).value;
  }

  // One frame; with `spent`, each call's time is added to its entry (in
  // the order of CALLS below), so that the frame shows where it goes.
  void frame(double* spent = nullptr) {
    auto timed = [&](int index, auto&& body) {
      const auto t0 = std::chrono::steady_clock::now();
      body();
      if (spent != nullptr)
        spent[index] +=
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    };
    timed(0, [&] {
      benchmark::DoNotOptimize(call("update"));
      host.flush_deferred();
    });
    timed(1, [&] { benchmark::DoNotOptimize(call("state")); });
    timed(2, [&] { benchmark::DoNotOptimize(call("my_units")); });
    timed(3, [&] { benchmark::DoNotOptimize(call("take_sounds")); });
    timed(4, [&] { benchmark::DoNotOptimize(call("take_fx")); });
    timed(5, [&] { benchmark::DoNotOptimize(call("take_missile_fx")); });
    timed(6, [&] { benchmark::DoNotOptimize(call("notices")); });
    timed(7, [&] { benchmark::DoNotOptimize(call("feed", {last_feed})); });
  }
};

// The calls of one frame, in its order.
const char* const CALLS[] = {"update",  "state",           "my_units", "take_sounds",
                             "take_fx", "take_missile_fx", "notices",  "feed"};

void BM_Frame(benchmark::State& state) {
  LargeMatch m;
  double spent[8] = {};
  for (auto _ : state) m.frame(spent);
  for (int i = 0; i < 8; ++i)
    state.counters[std::string("us_") + CALLS[i]] = benchmark::Counter(spent[i] / double(state.iterations()));
  state.SetLabel("2,000 own units, full lists, nothing new");
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

// Each call of the frame alone, on the same mirror.
void BM_Call(benchmark::State& state) {
  LargeMatch m;
  const char* method = CALLS[state.range(0)];
  const std::vector<Variant> args =
      std::string(method) == "feed" ? std::vector<Variant>{m.last_feed} : std::vector<Variant>{};
  for (auto _ : state) benchmark::DoNotOptimize(m.call(method, args));
  state.SetLabel(method);
}
BENCHMARK(BM_Call)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

}  // namespace
