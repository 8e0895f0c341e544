// The converters' cost per script call: the unit writer over a large mirror
// with a warm definition memo (per unit), and the camelCase conversion of
// every unit definition, which is what a cold memo pays once per type.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "core/tests/client_world_fixture.hpp"
#include "data/src/data/units.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/session/convert.hpp"

using namespace godot;
namespace gs = gd::session;
namespace cw = core::net::client_world;

namespace {

void BM_UnitsVarWarm(benchmark::State& state) {
  engine::testing::Host host;
  const auto& ids = data::data::units::UNIT_IDS();
  std::vector<cw::CUnit> units;
  for (uint32_t i = 0; i < 2000; ++i) {
    cw::CUnit u = client_world_fixture::unit(i + 1, int32_t(i % 8), ids[i % ids.size()], i % 97, i % 89);
    u.hp = 10;
    u.max_hp = 20;
    units.push_back(std::move(u));
  }
  std::map<std::string, Variant, std::less<>> memo;
  const gs::DefLookup lookup = [&](std::string_view id) -> Variant {
    auto it = memo.find(id);
    if (it == memo.end())
      it = memo.emplace(std::string(id), gs::json_var(core::defs::unit_def(id).to_json(), true)).first;
    return it->second;
  };
  for (auto _ : state) {
    Array out = gs::units_var(lookup, units);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(units.size()));
}
BENCHMARK(BM_UnitsVarWarm)->Unit(benchmark::kMillisecond);

void BM_UnitDefsCamel(benchmark::State& state) {
  engine::testing::Host host;
  std::vector<nlohmann::json> defs;
  for (const std::string& id : data::data::units::UNIT_IDS())
    defs.push_back(core::defs::unit_def(id).to_json());
  for (auto _ : state) {
    for (const auto& d : defs) {
      Variant v = gs::json_var(d, true);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(defs.size()));
}
BENCHMARK(BM_UnitDefsCamel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
