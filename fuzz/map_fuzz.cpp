// Fuzzes the readers of maps that arrive from outside: the map text form
// (deserialize_map and the base64 decoder behind it), the lookups on
// whatever map it gives back, and the readers of the map vocabulary in JSON
// and MessagePack. A refusal is a Fatal or a DecodeError; anything else that
// escapes, or any sanitizer report, is a fault.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "data/src/map/terrain.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/record.hpp"

namespace t = data::map::terrain;
namespace rec = data::util::record;

namespace {

struct Reader {
  const std::uint8_t* p;
  std::size_t n;

  std::uint64_t u64() {
    std::uint64_t v = 0;
    const std::size_t k = n < 8 ? n : 8;
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
  double f64() {
    const std::uint64_t bits = u64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  std::string_view text(std::size_t len) {
    const std::size_t k = len < n ? len : n;
    std::string_view s(reinterpret_cast<const char*>(p), k);
    p += k;
    n -= k;
    return s;
  }
};

void fuzz_text_form(const std::uint8_t* data, std::size_t size) {
  Reader r{data, size};
  const std::uint8_t mode = size > 0 ? data[0] : 0;
  r.text(1);
  t::SerializedMap form;
  // Mostly small sizes so that well-formed texts are reachable; sometimes
  // raw 64-bit sizes to exercise the limits.
  const std::uint64_t a = r.u64(), b = r.u64();
  form.w = mode & 1 ? a : a % 9;
  form.h = mode & 1 ? b : b % 9;
  const std::size_t split = static_cast<std::size_t>(r.u64() % (r.n + 1));
  form.tiles = std::string(r.text(split));
  form.heights = std::string(r.text(r.n));
  if (mode & 2) {
    // Make the tiles text well-formed for the size, keeping the fuzzer's bytes.
    std::string bytes = form.tiles;
    bytes.resize(static_cast<std::size_t>(form.w % 9 * (form.h % 9)));
    form.w %= 9;
    form.h %= 9;
    form.tiles = t::bytes_to_base64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  (void)t::base64_to_bytes(form.tiles);
  t::GameMap map;
  try {
    map = t::deserialize_map(form);
  } catch (const data::util::Fatal&) {
    map.w = form.w;  // a caller that ignores the refusal still must not crash
    map.h = form.h;
  }
  if (!map.tiles.empty() && map.tiles.size() != map.w * map.h) __builtin_trap();
  if (!map.heights.empty() && map.heights.size() != (map.w + 1) * (map.h + 1)) __builtin_trap();
  Reader q{data, size};
  for (int i = 0; i < 4 && q.n >= 16; ++i) {
    const double x = q.f64(), z = q.f64();
    (void)t::tile_at_f(map, x, z);
    (void)t::height_at(map, x, z);
  }
  if (!map.tiles.empty() && !map.heights.empty()) {
    const t::GameMap again = t::deserialize_map(t::serialize_map(map));
    if (again.tiles != map.tiles || again.heights != map.heights) __builtin_trap();
  }
}

template <class T>
void read_json(std::string_view text) {
  try {
    (void)rec::from_json<T>(text);
  } catch (const data::util::DecodeError&) {
  }
}

template <class T>
void read_msgpack(const std::uint8_t* data, std::size_t size) {
  try {
    (void)rec::from_msgpack<T>(data::util::msgpack::Bytes(data, size));
  } catch (const data::util::DecodeError&) {
  }
}

void fuzz_vocabulary(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  read_json<std::vector<t::MapNode>>(text);
  read_json<std::vector<t::Start>>(text);
  read_json<t::MapNode>(text);
  read_json<t::MapType>(text);
  read_json<t::MapSize>(text);
  read_json<t::Biome>(text);
  read_json<t::Distribution>(text);
  read_msgpack<t::MapType>(data, size);
  read_msgpack<t::Biome>(data, size);
  read_msgpack<t::NodeKind>(data, size);
  read_msgpack<std::vector<t::MapNode>>(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the reader so that each sees inputs shaped for it.
  if (size > 0 && data[0] >= 0x80) {
    fuzz_vocabulary(data + 1, size - 1);
  } else {
    fuzz_text_form(data, size);
  }
  return 0;
}
