// Writing and reading back 1e5 small records in each form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "data/src/util/record.hpp"

namespace bm {

namespace rec = data::util::record;

enum class Kind : std::uint8_t { farm, mine, port, fort };
constexpr auto enum_of(const Kind*) { return rec::names("Kind", {"farm", "mine", "port", "fort"}); }

struct Small {
  std::uint32_t id = 0;
  double x = 0;
  double y = 0;
  Kind kind = Kind::farm;
  std::string name;
  std::optional<std::int32_t> owner;
};
constexpr auto record_of(const Small*) {
  return rec::fields("Small", rec::field("id", &Small::id), rec::field("x", &Small::x),
                     rec::field("y", &Small::y), rec::field("kind", &Small::kind),
                     rec::field("name", &Small::name), rec::field("owner", &Small::owner));
}

constexpr std::size_t N = 100000;

std::vector<Small> make() {
  std::vector<Small> v(N);
  for (std::size_t i = 0; i < N; ++i) {
    v[i] = Small{static_cast<std::uint32_t>(i),
                 i * 0.5,
                 i * 1.25,
                 static_cast<Kind>(i % 4),
                 "site_" + std::to_string(i % 100),
                 i % 3 ? std::optional<std::int32_t>(static_cast<std::int32_t>(i % 8)) : std::nullopt};
  }
  return v;
}

void MsgpackRoundTrip(benchmark::State& st) {
  const auto v = make();
  const bool named = st.range(0) != 0;
  std::size_t bytes = 0;
  for (auto _ : st) {
    const auto out = rec::to_msgpack(v, named);
    bytes = out.size();
    auto back = rec::from_msgpack<std::vector<Small>>(out);
    benchmark::DoNotOptimize(back.data());
  }
  st.counters["records"] = N;
  st.counters["bytes"] = static_cast<double>(bytes);
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * N));
  st.SetLabel(named ? "map form" : "array form");
}
BENCHMARK(MsgpackRoundTrip)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void MsgpackWrite(benchmark::State& st) {
  const auto v = make();
  for (auto _ : st) {
    auto out = rec::to_msgpack(v);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * N));
}
BENCHMARK(MsgpackWrite)->Unit(benchmark::kMillisecond);

void JsonRoundTrip(benchmark::State& st) {
  const auto v = make();
  std::size_t bytes = 0;
  for (auto _ : st) {
    const auto out = rec::to_json(v);
    bytes = out.size();
    auto back = rec::from_json<std::vector<Small>>(out);
    benchmark::DoNotOptimize(back.data());
  }
  st.counters["records"] = N;
  st.counters["bytes"] = static_cast<double>(bytes);
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * N));
}
BENCHMARK(JsonRoundTrip)->Unit(benchmark::kMillisecond);

// The usual case: many small documents (a command, a settings record).
void JsonRecordByRecord(benchmark::State& st) {
  const auto v = make();
  for (auto _ : st) {
    for (const auto& r : v) {
      const auto text = rec::to_json(r);
      auto back = rec::from_json<Small>(text);
      benchmark::DoNotOptimize(back.id);
    }
  }
  st.counters["records"] = N;
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * N));
}
BENCHMARK(JsonRecordByRecord)->Unit(benchmark::kMillisecond);

void JsonWrite(benchmark::State& st) {
  const auto v = make();
  for (auto _ : st) {
    auto out = rec::to_json(v);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * N));
}
BENCHMARK(JsonWrite)->Unit(benchmark::kMillisecond);

}  // namespace bm
