/*
 * Implements SipHash-1-3 and the process-wide key that KeyedHash feeds to it.
 */
#include "data/src/util/collections.hpp"

#include <random>

namespace data::util {

namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  // One SipRound: the four lanes mixed by add, rotate and xor.
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  // Absorbs one 64-bit word with a single round.
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  const auto* p = static_cast<const unsigned char*>(data);
  const std::size_t whole = len & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    // Words are assembled byte by byte, so the hash never depends on host byte order or alignment.
    for (int b = 7; b >= 0; --b) m = (m << 8) | p[i + static_cast<std::size_t>(b)];  // little-endian
    s.compress(m);
  }
  // The last word holds the leftover bytes low and the length's low byte at bit 56: 11 bytes leave
  // 3 bytes plus 11 << 56.
  std::uint64_t last = static_cast<std::uint64_t>(len & 0xff) << 56;
  for (std::size_t i = whole; i < len; ++i) last |= static_cast<std::uint64_t>(p[i]) << (8 * (i - whole));
  s.compress(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

const SipKey& process_sip_key() {
  // Runs once, on first call; each 64-bit half joins two draws of std::random_device.
  static const SipKey key = [] {
    std::random_device dev;
    SipKey k;
    k.k0 = (static_cast<std::uint64_t>(dev()) << 32) | dev();
    k.k1 = (static_cast<std::uint64_t>(dev()) << 32) | dev();
    return k;
  }();
  return key;
}

}  // namespace data::util
