#include "data/src/map/digest.hpp"

#include <cstddef>
#include <cstring>

namespace data::map::digest {

namespace {

struct Fnv {
  std::uint64_t h = 0xcbf29ce484222325ULL;

  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 0x100000001b3ULL;
    }
  }
  void u8(std::uint8_t v) { bytes(&v, 1); }
  void u32(std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    bytes(b, 4);
  }
  void u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
  }
  void f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u32(bits);
  }
  void f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u64(bits);
  }
};

}  // namespace

std::uint64_t map_digest(const terrain::GameMap& m) {
  Fnv f;
  f.u64(m.w);
  f.u64(m.h);
  f.bytes(m.tiles.data(), m.tiles.size());
  for (const float v : m.heights) f.f32(v);
  f.u64(m.nodes.size());
  for (const terrain::MapNode& n : m.nodes) {
    f.u8(static_cast<std::uint8_t>(n.kind));
    if (n.rare) {
      f.u8(1);
      f.u32(static_cast<std::uint32_t>(n.rare->size()));
      f.bytes(n.rare->data(), n.rare->size());
    } else {
      f.u8(0);
    }
    if (n.rich) {
      f.u8(1);
      f.f64(*n.rich);
    } else {
      f.u8(0);
    }
    f.f64(n.tx);
    f.f64(n.tz);
    f.f64(n.size);
  }
  f.u64(m.starts.size());
  for (const terrain::Start& s : m.starts) {
    f.f64(s.x);
    f.f64(s.z);
  }
  return f.h;
}

}  // namespace data::map::digest
