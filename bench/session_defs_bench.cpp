// The Session's definition memo and selection query: every unit definition
// asked of a new Session (converted once each) and again (handed out from
// the memo), and the Dictionaries of 500 selected units with their shared
// definitions.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <string>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/array.hpp>

#include "client/tests/session_fixture.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "data/src/data/units.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/session/session.hpp"

using namespace godot;
namespace et = engine::testing;
using gd::session::Session;

namespace {

std::vector<String> unit_ids() {
  std::vector<String> out;
  for (const auto& [id, def] : ::data::data::units::UNIT_DEFS()) out.push_back(String(id.c_str()));
  return out;
}

void BM_UnitDefCold(benchmark::State& state) {
  et::Host host;
  gd::lib::bind::register_class<Session>();
  const auto ids = unit_ids();
  for (auto _ : state) {
    state.PauseTiming();
    Ref<Session> s(host.instantiate("Session").value);
    state.ResumeTiming();
    for (const String& id : ids) benchmark::DoNotOptimize(s->unit_def(id));
    state.PauseTiming();
    s.unref();
    state.ResumeTiming();
  }
  state.SetLabel(std::to_string(ids.size()) + " unit ids");
}
BENCHMARK(BM_UnitDefCold)->Unit(benchmark::kMillisecond);

void BM_UnitDefWarm(benchmark::State& state) {
  et::Host host;
  gd::lib::bind::register_class<Session>();
  const auto ids = unit_ids();
  Ref<Session> s(host.instantiate("Session").value);
  for (const String& id : ids) s->unit_def(id);
  for (auto _ : state)
    for (const String& id : ids) benchmark::DoNotOptimize(s->unit_def(id));
  state.SetLabel(std::to_string(ids.size()) + " unit ids");
}
BENCHMARK(BM_UnitDefWarm)->Unit(benchmark::kMicrosecond);

void BM_SelectedUnits500(benchmark::State& state) {
  et::Host host;
  gd::lib::bind::register_class<Session>();
  session_fixture::Fixture f(0, session_fixture::start_record(0, 60));
  auto& w = f.s().world;
  for (std::uint32_t id = 1; id <= 500; ++id) {
    w.units.insert(id, client_world_fixture::unit(id, 0, id % 2 ? "citizen" : "hoplite", id % 50, id / 50));
    f.s().selection.push_back(id);
  }
  Ref<Session> s(host.instantiate("Session").value);
  s->game = std::move(f.session);
  s->selected_units();  // the definitions are made once
  for (auto _ : state) benchmark::DoNotOptimize(s->selected_units());
  state.SetLabel("500 selected units");
}
BENCHMARK(BM_SelectedUnits500)->Unit(benchmark::kMicrosecond);

}  // namespace
