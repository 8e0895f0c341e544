// The Session's per-frame reads through the engine's script entry, as the
// interface scripts make them: the viewer's units at 500, 2,000 and 5,000,
// the state Dictionary with every short list at its bound (8 pings, 20
// markers, 12 exchanges, 6 notices, a woodcutter placement with its
// forest), the notices, and the feed read from its newest id.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>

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

void BM_MyUnits(benchmark::State& state) {
  et::Host host;
  gd::lib::bind::register_class<Session>();
  const auto n = static_cast<std::uint32_t>(state.range(0));
  session_fixture::Fixture f(0, session_fixture::start_record(0, 80));
  auto& w = f.s().world;
  for (std::uint32_t id = 1; id <= n; ++id)
    w.units.insert(id,
                   client_world_fixture::unit(id, 0, id % 2 ? "citizen" : "hoplite", id % 80, id / 80 % 80));
  Ref<Session> s(host.instantiate("Session").value);
  s->game = std::move(f.session);
  host.call(s.ptr(), "my_units");  // the definitions are made once
  for (auto _ : state) benchmark::DoNotOptimize(host.call(s.ptr(), "my_units"));
  state.SetLabel(std::to_string(n) + " own units");
}
BENCHMARK(BM_MyUnits)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// A session whose short lists are all full.
struct Full {
  et::Host host;
  session_fixture::Fixture f{0, session_fixture::start_record(0, 40)};
  Ref<Session> s;

  Full() {
    gd::lib::bind::register_class<Session>();
    gs::GameSession& g = f.s();
    session_lists::fill(g);
    s = Ref<Session>(host.instantiate("Session").value);
    s->game = std::move(f.session);
  }
};

void BM_StateFull(benchmark::State& state) {
  Full full;
  for (auto _ : state) benchmark::DoNotOptimize(full.host.call(full.s.ptr(), "state"));
  state.SetLabel("8 pings, 20 markers, 12 exchanges, 6 notices, placement with forest");
}
BENCHMARK(BM_StateFull)->Unit(benchmark::kMicrosecond);

void BM_Notices(benchmark::State& state) {
  Full full;
  for (auto _ : state) benchmark::DoNotOptimize(full.host.call(full.s.ptr(), "notices"));
  state.SetLabel("6 notices");
}
BENCHMARK(BM_Notices)->Unit(benchmark::kMicrosecond);

void BM_FeedSinceLast(benchmark::State& state) {
  Full full;
  const Dictionary d = full.host.call(full.s.ptr(), "state").value;
  const Variant last = d["lastFeedId"];
  for (auto _ : state) benchmark::DoNotOptimize(full.host.call(full.s.ptr(), "feed", {last}));
  state.SetLabel("200 lines, none new");
}
BENCHMARK(BM_FeedSinceLast)->Unit(benchmark::kMicrosecond);

}  // namespace
