#pragma once
// Hashing and keyed collections. Anything the simulation saves or iterates
// uses the insertion-ordered maps, so iteration order depends only on the
// order of inserts, never on hash values or the standard library in use.
// FxHash is a small multiplicative hash (the one rustc uses): fast on short
// keys, not meant to resist adversarial input. Sets and maps keyed by what a
// file or a peer sends (texts and ids read from a save) use the keyed
// SipHash-1-3 instead, whose key is drawn once per process: nobody can
// craft keys that collide without knowing it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

namespace data::util {

class FxHasher {
 public:
  static constexpr std::uint64_t SEED = 0x51'7c'c1'b7'27'22'0a'95ULL;

  void add(std::uint64_t word) { hash_ = (rotl5(hash_) ^ word) * SEED; }

  void add_bytes(const void* data, std::size_t len) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (len >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      add(w);
      p += 8;
      len -= 8;
    }
    if (len >= 4) {
      std::uint32_t w;
      std::memcpy(&w, p, 4);
      add(w);
      p += 4;
      len -= 4;
    }
    for (; len > 0; --len, ++p) add(*p);
  }

  std::uint64_t finish() const { return hash_; }

 private:
  static std::uint64_t rotl5(std::uint64_t x) { return (x << 5) | (x >> 59); }
  std::uint64_t hash_ = 0;
};

template <class T, class Enable = void>
struct FxHash;

template <class T>
struct FxHash<T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>> {
  std::size_t operator()(T v) const noexcept {
    FxHasher h;
    h.add(static_cast<std::uint64_t>(v));
    return h.finish();
  }
};

template <>
struct FxHash<std::string_view> {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    FxHasher h;
    h.add_bytes(s.data(), s.size());
    h.add(0xff);
    return h.finish();
  }
};

template <>
struct FxHash<std::string> : FxHash<std::string_view> {};

// Equality that lets string-keyed maps be searched with a string_view.
struct TransparentEq {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return a == b;
  }
};

template <class K, class V>
using OrderedMap = tsl::ordered_map<K, V, FxHash<K>, TransparentEq>;

template <class K>
using OrderedSet = tsl::ordered_set<K, FxHash<K>, TransparentEq>;

// Only where iteration order can never matter.
template <class K, class V>
using FastMap = std::unordered_map<K, V, FxHash<K>, TransparentEq>;

template <class K>
using FastSet = std::unordered_set<K, FxHash<K>, TransparentEq>;

// SipHash-1-3 (one compression round per word, three finalisation rounds)
// of `len` bytes under the 128-bit key (k0, k1).
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len);

// The process's SipHash key: 128 bits from the system's random source,
// drawn on first use.
struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};
const SipKey& process_sip_key();

template <class T, class Enable = void>
struct KeyedHash;

template <class T>
struct KeyedHash<T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>> {
  std::size_t operator()(T v) const noexcept {
    const auto w = static_cast<std::uint64_t>(v);
    const SipKey& k = process_sip_key();
    return siphash13(k.k0, k.k1, &w, sizeof w);
  }
};

template <>
struct KeyedHash<std::string_view> {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    const SipKey& k = process_sip_key();
    return siphash13(k.k0, k.k1, s.data(), s.size());
  }
};

template <>
struct KeyedHash<std::string> : KeyedHash<std::string_view> {};

// For keys that come from outside (saves, messages), where iteration order
// is never observed: the hash differs from run to run.
template <class K, class V>
using KeyedMap = std::unordered_map<K, V, KeyedHash<K>, TransparentEq>;

template <class K>
using KeyedSet = std::unordered_set<K, KeyedHash<K>, TransparentEq>;

}  // namespace data::util
