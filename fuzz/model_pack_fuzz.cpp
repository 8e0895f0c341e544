// Fuzzes the model pack reader and what every loaded model goes through
// next: reduced copies at both far levels, the used body slots and the rig
// of every vertex. The first byte picks the input's form: odd, the rest is a
// whole pack file as read from disk; even, the rest is a pack's inflated
// body, which the target wraps in a file first, so that mutations reach the
// header and the block walk instead of breaking the compressed stream.
// A refusal is an error text; a crash, a sanitizer report, an output index
// past the output vertices or a per-vertex list of the wrong length is a
// fault.
//
// Seeds come from the tests' pack writer: run the target once with
// MODEL_PACK_SEEDS set to a directory and it writes them there and exits.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "assets/src/lod.hpp"
#include "assets/src/pack_writer.hpp"
#include "assets/src/packs.hpp"

namespace pk = assets::packs;
namespace pw = assets::pack_writer;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void write_seed(const std::string& dir, const std::string& name, std::uint8_t form,
                const std::vector<std::uint8_t>& bytes) {
  const std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fputc(form, f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void write_seeds(const std::string& dir) {
  std::vector<std::pair<std::string, pw::Pack>> packs;
  {
    pw::Pack p;
    p.models = {pw::strip("rigged", 24, true), pw::strip("plain", 12, false)};
    p.models[1].weapon = "spear";
    p.models[1].smoke = {0, 1, 0};
    p.palette = {{200, 10, 10}, {10, 200, 10, 1}, {1, 2, 3, 0, 1}};
    packs.emplace_back("v3", p);
  }
  {
    pw::Pack p;
    p.v = 2;
    pw::Model m = pw::strip("legacy", 16, true);
    m.bones.reset();
    m.rigs = {{5 + (3 << 6), 0.1F, 0.2F, 0.3F, 40, 1, 2, 3}, {20, 0, 0, 0, 0}, {7, 0, 0, 0, 11, 1, 1, 1}};
    for (std::size_t i = 0; i < m.rig_index.size(); ++i) m.rig_index[i] = static_cast<std::uint8_t>(i % 4);
    p.models = {m};
    p.pad = "  \n";
    packs.emplace_back("legacy", p);
  }
  {
    pw::Pack p;
    pw::Model m = pw::strip("spread", 6, false);
    m.off = 64;
    p.models = {m, pw::strip("next", 2, true)};
    packs.emplace_back("offsets", p);
  }
  for (const auto& [name, p] : packs) {
    write_seed(dir, name + "-body", 0, pw::body(p));
    write_seed(dir, name + "-file", 1, pw::file(p));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("MODEL_PACK_SEEDS")) {
    write_seeds(dir);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  std::vector<std::uint8_t> file;
  if (data[0] % 2 == 1) {
    file.assign(rest.begin(), rest.end());
  } else {
    file = pw::wrap(std::vector<std::uint8_t>(rest.begin(), rest.end()),
                    static_cast<std::uint32_t>(rest.size()));
  }
  const pk::ParseResult parsed = pk::parse_pack(file, {.max_body = std::size_t{16} << 20});
  const auto* models = std::get_if<std::vector<pk::NamedModel>>(&parsed);
  if (!models) return 0;
  for (const auto& [name, m] : *models) {
    const std::size_t n = m.positions.size();
    check(m.normals.size() == n && m.colors.size() == n && m.material.size() == n);
    check(m.vertex_rigs.size() == (m.rigged ? n : 0));
    for (const std::uint32_t i : m.indices) check(i < n);
    (void)m.slots_used();
    for (std::size_t i = 0; i < n; ++i) (void)m.rig(i);
    for (const auto& [ratio, error] : {std::pair{0.3F, 0.1F}, std::pair{0.1F, 0.25F}}) {
      const pk::PackModel r = assets::lod::simplify_model(m, ratio, error);
      check(r.indices.size() <= m.indices.size());
      for (const std::uint32_t i : r.indices) check(i < r.positions.size());
      check(r.normals.size() == r.positions.size() && r.material.size() == r.positions.size());
      check(r.min == m.min && r.size == m.size);
    }
  }
  return 0;
}
