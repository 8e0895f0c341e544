// Writing and reading back 1e5 small records in each form, and reading wide
// records: 60-field records against the same values in 15-field records, in
// map form (keys looked up by name) and in positional form.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <benchmark/benchmark.h>

#include "data/src/util/record.hpp"

namespace bm {

namespace rec = data::util::record;

enum class Kind : std::uint8_t { farm, mine, port, fort };
// The pointer parameter only selects this overload by type and is never read; the four names
// follow the enumerators' declaration order.
constexpr auto enum_of(const Kind*) { return rec::names("Kind", {"farm", "mine", "port", "fort"}); }

struct Small {
  std::uint32_t id = 0;
  double x = 0;
  double y = 0;
  Kind kind = Kind::farm;
  std::string name;
  std::optional<std::int32_t> owner;
};
// Lists all six members of Small under their key names, with the same pointer-typed overload
// pattern as enum_of.
constexpr auto record_of(const Small*) {
  return rec::fields("Small", rec::field("id", &Small::id), rec::field("x", &Small::x),
                     rec::field("y", &Small::y), rec::field("kind", &Small::kind),
                     rec::field("name", &Small::name), rec::field("owner", &Small::owner));
}

constexpr std::size_t N = 100000;

// Record i gets id i, x = i/2, y = 1.25i, kind i % 4 and name site_(i % 100), so names repeat
// every 100 records. The owner is empty when i % 3 is 0 and i % 8 otherwise: i = 5 gives owner 5
// and kind mine, while i = 3 gives no owner.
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
  // Argument 1 selects map form and 0 array form; the registration below runs both, map form
  // first.
  const bool named = st.range(0) != 0;
  std::size_t bytes = 0;
  for (auto _ : st) {
    const auto out = rec::to_msgpack(v, named);
    // The input is the same on every iteration, so the last size is the size of every encoding.
    bytes = out.size();
    auto back = rec::from_msgpack<std::vector<Small>>(out);
    // Keeps the decoded vector observable so the decode is not dropped.
    benchmark::DoNotOptimize(back.data());
  }
  st.counters["records"] = N;
  st.counters["bytes"] = static_cast<double>(bytes);
  // One item is one record, so the items-per-second figure counts records written and read back.
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * N));
  st.SetLabel(named ? "map form" : "array form");
}
BENCHMARK(MsgpackRoundTrip)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void MsgpackWrite(benchmark::State& st) {
  const auto v = make();
  for (auto _ : st) {
    // Uses to_msgpack's default form, so no range argument is read or registered.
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
      // Each record is encoded into its own string and decoded on its own, so per-document costs
      // are paid 1e5 times per iteration.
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

// ---------------------------------------------------------------------------
// Wide records. `Narrow` has 15 fields; `Wide` has 60, the same 15 types four
// times over, so 1 Wide holds the values of 4 Narrow and both reads below
// handle the same values and the same keys' lengths.

template <int I>
using Slot = std::tuple_element_t<
    (I - 10) % 15,
    std::tuple<std::uint32_t, double, std::string, std::optional<std::int32_t>, Kind, std::uint32_t, double,
               bool, std::uint32_t, double, std::string, std::int64_t, double, std::uint16_t, double>>;

// clang-format off
#define CV_NARROW(X) \
  X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24)
// Expands X for 10 through 69. The first 15 come from CV_NARROW, and Slot maps i to (i - 10) % 15,
// so f25, f40 and f55 have the same type as f10.
#define CV_WIDE(X) CV_NARROW(X) \
  X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35) X(36) X(37) X(38) X(39) \
  X(40) X(41) X(42) X(43) X(44) X(45) X(46) X(47) X(48) X(49) X(50) X(51) X(52) X(53) X(54) \
  X(55) X(56) X(57) X(58) X(59) X(60) X(61) X(62) X(63) X(64) X(65) X(66) X(67) X(68) X(69)
// clang-format on
#define CV_MEMBER(i) Slot<i> f##i{};

struct Narrow {
  CV_NARROW(CV_MEMBER)
};
struct Wide {
  CV_WIDE(CV_MEMBER)
};

// The leading comma lets the expansion follow the name string as further arguments of rec::fields.
// Keys run field_10 to field_24 in Narrow and field_10 to field_69 in Wide, all two digits long.
#define CV_FIELD(i) , rec::field("field_" #i, &R::f##i)
constexpr auto record_of(const Narrow*) {
  using R = Narrow;
  return rec::fields("Narrow" CV_NARROW(CV_FIELD));
}
constexpr auto record_of(const Wide*) {
  using R = Wide;
  return rec::fields("Wide" CV_WIDE(CV_FIELD));
}
#undef CV_FIELD
#undef CV_MEMBER

// Values of field `i` (10 ...) of the k-th group of 15 values.
template <class T>
T value_of(std::size_t k, int i) {
  // For a string, k = 2 and i = 12 give "v" followed by (14 + 12) % 1000, which is "v26". The
  // optional and Kind branches ignore i.
  if constexpr (std::is_same_v<T, std::string>) {
    return "v" + std::to_string((k * 7 + static_cast<std::size_t>(i)) % 1000);
  } else if constexpr (std::is_same_v<T, std::optional<std::int32_t>>) {
    return k % 3 ? std::optional<std::int32_t>(static_cast<std::int32_t>(k % 50)) : std::nullopt;
  } else if constexpr (std::is_same_v<T, Kind>) {
    return static_cast<Kind>(k % 4);
  } else if constexpr (std::is_same_v<T, bool>) {
    return k % 2 == 0;
  } else {
    // Every other numeric slot gets k * 3 + i cast to its type.
    return static_cast<T>(k * 3 + static_cast<std::size_t>(i));
  }
}

constexpr std::size_t WIDE_N = 25000;  // 1.5e6 field values either way

std::vector<Narrow> make_narrow() {
  std::vector<Narrow> v(WIDE_N * 4);
  for (std::size_t k = 0; k < v.size(); ++k) {
#define CV_SET(i) v[k].f##i = value_of<Slot<i>>(k, i);
    CV_NARROW(CV_SET)
#undef CV_SET
  }
  return v;
}

// Wide record j holds the values of Narrow records 4j .. 4j + 3.
std::vector<Wide> make_wide() {
  std::vector<Wide> v(WIDE_N);
  for (std::size_t j = 0; j < v.size(); ++j) {
// Field i of Wide record j takes group k = 4j + (i - 10) / 15 at slot 10 + (i - 10) % 15. For j =
// 2 and i = 41 that gives k = 10 and slot 11, the value of Narrow record 10's f11.
#define CV_SET(i) v[j].f##i = value_of<Slot<i>>(4 * j + (i - 10) / 15, 10 + (i - 10) % 15);
    CV_WIDE(CV_SET)
#undef CV_SET
  }
  return v;
}

// Picks the generator by record type, so both templates below run on matching data.
template <class R>
std::vector<R> make_records() {
  if constexpr (std::is_same_v<R, Wide>) {
    return make_wide();
  } else {
    return make_narrow();
  }
}

// Reading only: the time a restore or a settings load spends in the codec.
template <class R>
void MsgpackReadRecords(benchmark::State& st) {
  const auto v = make_records<R>();
  const bool named = st.range(0) != 0;
  // Encoding happens once, outside the timed loop, so only decoding is measured.
  const auto bytes = rec::to_msgpack(v, named);
  for (auto _ : st) {
    auto back = rec::from_msgpack<std::vector<R>>(bytes);
    benchmark::DoNotOptimize(back.data());
  }
  st.counters["records"] = static_cast<double>(v.size());
  // Reports the field count of R's description next to the record count.
  st.counters["fields"] = static_cast<double>(rec::record_desc<R>.size);
  // Both types hold WIDE_N × 60 values, so items per second count field values and stay comparable
  // between Narrow and Wide.
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * WIDE_N * 60));
  st.SetLabel(named ? "map form" : "array form");
}
BENCHMARK_TEMPLATE(MsgpackReadRecords, Narrow)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(MsgpackReadRecords, Wide)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

template <class R>
void JsonReadRecords(benchmark::State& st) {
  const auto v = make_records<R>();
  // The JSON text is built once, before timing starts, as in the msgpack read benchmark.
  const std::string text = rec::to_json(v);
  for (auto _ : st) {
    auto back = rec::from_json<std::vector<R>>(text);
    benchmark::DoNotOptimize(back.data());
  }
  st.counters["records"] = static_cast<double>(v.size());
  st.counters["fields"] = static_cast<double>(rec::record_desc<R>.size);
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * WIDE_N * 60));
}
BENCHMARK_TEMPLATE(JsonReadRecords, Narrow)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(JsonReadRecords, Wide)->Unit(benchmark::kMillisecond);

#undef CV_WIDE
#undef CV_NARROW

}  // namespace bm
