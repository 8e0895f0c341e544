// Reading a model pack of 200 models (about 2 MB inflated), and reducing
// each of its models for the two far levels of detail. Prints the pack's
// sizes and which meshoptimizer call the reduction runs.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "assets/src/lod.hpp"
#include "assets/src/pack_writer.hpp"
#include "assets/src/packs.hpp"

namespace bm {

namespace pk = assets::packs;
namespace pw = assets::pack_writer;

constexpr std::size_t MODELS = 200;

pw::Pack make_pack() {
  pw::Pack p;
  // Palette entries of three different lengths, all in one pack.
  p.palette = {{200, 10, 10}, {10, 200, 10, 1}, {1, 2, 3, 0, 1}};
  for (std::size_t k = 0; k < MODELS; ++k) {
    // The size argument cycles 560, 580, 600, 620, 640 with k, and the flag alternates between
    // even and odd k.
    pw::Model m = pw::strip("model" + std::to_string(k), 560 + (k % 5) * 20, k % 2 == 0);
    // One normal, colour and weight per entry of q; normals stay within int8 (-100..99 and 0..89),
    // colours step 0, 1, 2 every 64 entries, and weights wrap at 256.
    for (std::size_t i = 0; i < m.q.size(); ++i) {
      m.normals.push_back({static_cast<std::int8_t>(i % 200 - 100), static_cast<std::int8_t>(i % 90)});
      m.colors.push_back(static_cast<std::uint8_t>(i / 64 % 3));
      m.weights.push_back(static_cast<std::uint8_t>(i));
    }
    p.models.push_back(std::move(m));
  }
  return p;
}

struct PackFile {
  std::vector<std::uint8_t> bytes;
  std::size_t inflated = 0;
};

const PackFile& pack_file() {
  // A function-local static is built once, so the pack is generated and the line printed only on
  // the first call, and both benchmarks share the same bytes.
  static const PackFile file = [] {
    const pw::Pack p = make_pack();
    const std::vector<std::uint8_t> body = pw::body(p);
    // Keeps the body's size so ParsePack can report throughput against the inflated size rather
    // than the on-disk size.
    PackFile f{pw::wrap(body, static_cast<std::uint32_t>(body.size())), body.size()};
    std::printf("pack: %zu models, %zu bytes inflated, %zu bytes on disk; reduction by %s\n", MODELS,
                body.size(), f.bytes.size(),
                assets::lod::detail::weighs_attributes() ? "meshopt_simplifyWithAttributes (sparse)"
                                                         : "meshopt_simplify on each part's own vertices");
    return f;
  }();
  return file;
}

std::vector<pk::NamedModel> models() {
  auto r = pk::parse_pack(pack_file().bytes);
  // std::get throws if parse_pack returned its other alternative instead of the model list.
  return std::get<std::vector<pk::NamedModel>>(std::move(r));
}

void ParsePack(benchmark::State& st) {
  const PackFile& f = pack_file();
  for (auto _ : st) {
    auto r = pk::parse_pack(f.bytes);
    benchmark::DoNotOptimize(r);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.inflated));
}
BENCHMARK(ParsePack)->Unit(benchmark::kMillisecond);

// Every model of the pack once per iteration; the time per model is the
// iteration's over 200.
void Simplify(benchmark::State& st) {
  const auto ms = models();
  // Arg 1 runs ratio 0.3 with error 0.1; Arg 2 runs ratio 0.1 with error 0.25.
  const float ratio = st.range(0) == 1 ? 0.3F : 0.1F;
  const float error = st.range(0) == 1 ? 0.1F : 0.25F;
  std::size_t in = 0, out = 0;
  for (auto _ : st) {
    in = out = 0;
    for (const auto& [name, m] : ms) {
      const pk::PackModel r = assets::lod::simplify_model(m, ratio, error);
      in += m.indices.size() / 3;
      out += r.indices.size() / 3;
      benchmark::DoNotOptimize(r.indices.data());
    }
  }
  st.counters["models"] = static_cast<double>(ms.size());
  st.counters["tris_in"] = static_cast<double>(in);
  st.counters["tris_out"] = static_cast<double>(out);
  // Counts models times iterations over the time, inverted, so it reads as seconds per model.
  st.counters["per_model"] =
      benchmark::Counter(static_cast<double>(ms.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(Simplify)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace bm
