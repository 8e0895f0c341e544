#pragma once
// Codec core of the saved state: the body writer, the per-thread codec
// context of one capture or restore, blobs, interned texts and order-id
// renumbering. Every saved record is written with `Counted` and read with a
// `::data::util::msgpack::Reader` by the record codec of data/src/util/record_msgpack.hpp;
// the field codecs here serve the fields that need more than the plain rules
// (use them as `rec::field("grid", &X::grid, rec::via<codec::Blob<std::int32_t>>)`).
// The field codec of a JSON text field is in codec_json.hpp, apart, so that
// this header stays free of the JSON library.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/src/state/codec_fwd.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::state::codec {

namespace msgpack = ::data::util::msgpack;

static_assert(std::endian::native == std::endian::little, "blobs are the native little-endian bytes");

// Offset at which the next byte of the main body goes (per thread).
extern thread_local std::size_t WRITTEN;

// The single writer of a saved-state body: a record-named MessagePack writer
// that publishes its length into WRITTEN after every write.
class Counted : public msgpack::Writer {
 public:
  Counted() : msgpack::Writer(true) { publish_to(&WRITTEN); }
  // Whether `w` is the body writer of this thread (blob offsets are only
  // meaningful in the body itself, not in a temporary buffer).
  static bool is_body(const msgpack::Writer& w) { return w.counter() == &WRITTEN; }
};

// A large blob left out of the single-threaded write: the position of its
// two-byte placeholder and the bytes, borrowed from the match being captured.
struct Deferred {
  std::size_t offset = 0;
  std::span<const std::uint8_t> bytes;
};

struct Ctx {
  // Restore: the crossing memos read so far, by number.
  std::vector<std::shared_ptr<core::sim::entities::CrossingMemo>> memos;
  std::vector<Deferred> deferred;
  // Saved ids come from the file: a keyed hash, so that no crafted save can
  // make them all collide.
  ::data::util::KeyedMap<std::uint32_t, std::uint32_t> oids;
  // Capture: the number given to each memo written so far, by identity.
  ::data::util::FastMap<std::uintptr_t, std::uint32_t> memo_ids;
  std::uint32_t next_oid = 1;
  bool defer = false;

  explicit Ctx(bool defer_) : defer(defer_) {}

  // Removes the deferred list from the current context (empty without one).
  static std::vector<Deferred> take_deferred();
};

namespace detail {
extern thread_local std::optional<Ctx> CTX;
extern thread_local bool HELD;
}  // namespace detail

// Installs a fresh context on this thread for its lifetime and puts back
// whatever was there before.
class Scope {
 public:
  explicit Scope(bool defer);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  std::optional<Ctx> kept_;
};

// Runs `step` on this thread's context, held exclusively; nothing (nullopt,
// or false for a step without a result) when no context is installed.
template <class F>
auto with_ctx(F&& step) {
  using R = std::invoke_result_t<F, Ctx&>;
  auto& ctx = detail::CTX;
  if (detail::HELD) ::data::util::fatal("codec context used while already held");
  struct Hold {
    Hold() { detail::HELD = true; }
    ~Hold() { detail::HELD = false; }
  };
  if constexpr (std::is_void_v<R>) {
    if (!ctx) return false;
    Hold h;
    step(*ctx);
    return true;
  } else {
    if (!ctx) return std::optional<R>{};
    Hold h;
    return std::optional<R>{step(*ctx)};
  }
}

// ---------------------------------------------------------------- blobs

// Bytes of a blob: borrowed from the state (may be deferred during a
// capture) or owned (made while writing; never deferred).
class BlobView {
 public:
  static BlobView borrowed(std::span<const std::uint8_t> b) { return BlobView(b); }
  static BlobView owned(std::vector<std::uint8_t> b) {
    BlobView v(std::span<const std::uint8_t>{});
    v.owned_ = std::move(b);
    v.view_ = v.owned_;
    v.is_owned_ = true;
    return v;
  }
  std::span<const std::uint8_t> bytes() const { return view_; }
  bool is_owned() const { return is_owned_; }

 private:
  explicit BlobView(std::span<const std::uint8_t> b) : view_(b) {}
  std::vector<std::uint8_t> owned_;
  std::span<const std::uint8_t> view_;
  bool is_owned_ = false;
};

// The largest blob a capture writes inline.
inline constexpr std::size_t INLINE_BLOB_MAX = 65535;

void put_blob(msgpack::Writer& w, BlobView view);

// The memory of a list of 4-byte numbers as bytes, without a copy.
template <class T>
requires(std::is_same_v<T, std::int32_t> ||
         std::is_same_v<T, float>) std::span<const std::uint8_t> to_blob(std::span<const T> v) {
  return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)};
}

// Element types of blobs.
template <class T>
concept BlobElem = std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int32_t> ||
    std::is_same_v<T, float> || std::is_same_v<T, std::uint64_t>;

template <BlobElem T>
std::vector<T> from_blob(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % sizeof(T) != 0) ::data::util::decode_fail("a blob of numbers of the wrong length");
  std::vector<T> out(bytes.size() / sizeof(T));
  if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

// The reading side of a blob field: a bin value, or an array of numbers.
template <BlobElem T>
struct BlobVisitor {
  static std::vector<T> read(msgpack::Reader& r) {
    const msgpack::Type t = r.peek();
    if (t == msgpack::Type::bin) return from_blob<T>(r.bin("a blob of numbers"));
    if (t != msgpack::Type::array) r.invalid_type("a blob of numbers");
    std::vector<T> out;
    ::data::util::record::Codec<std::vector<T>>::read(r, out);
    return out;
  }
};

template <BlobElem T>
std::vector<T> blob_in(msgpack::Reader& r) {
  return BlobVisitor<T>::read(r);
}

// Field codecs (for `rec::via<...>`): static write (serialize) and read
// (deserialize).

// A list of i32, f32 or bytes as one bin value borrowed from the state.
template <BlobElem T>
struct Blob {
  static void write(msgpack::Writer& w, const std::vector<T>& v) {
    put_blob(w, BlobView::borrowed({reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)}));
  }
  static void read(msgpack::Reader& r, std::vector<T>& v) { v = blob_in<T>(r); }
};

// Sizes as 8-byte little-endian values in one owned bin value.
struct usize_blob {
  static void write(msgpack::Writer& w, const std::vector<std::size_t>& v);
  static void read(msgpack::Reader& r, std::vector<std::size_t>& v);
};

// nil, or a blob of f32.
struct opt_f32_blob {
  static void write(msgpack::Writer& w, const std::optional<std::vector<float>>& v);
  static void read(msgpack::Reader& r, std::optional<std::vector<float>>& v);
};

// nil, or a blob of bytes.
struct opt_bytes {
  static void write(msgpack::Writer& w, const std::optional<std::vector<std::uint8_t>>& v);
  static void read(msgpack::Reader& r, std::optional<std::vector<std::uint8_t>>& v);
};

// ---------------------------------------------------------------- interned texts

// `S` and `intern` are in codec_fwd.hpp.

// The process-wide set of interned texts that are not definition ids.
struct Interned;
Interned& INTERNED();
std::size_t interned_count();

// Reading side of `S`: a str or bin value holding valid UTF-8, interned.
struct StrVisitor {
  static S read(msgpack::Reader& r);
};

// ---------------------------------------------------------------- order ids

// Order ids are renumbered within one capture (1, 2, ... in the order first
// met) and given fresh process ids within one restore, so a saved state never
// holds process ids and equal ids stay equal. The numbering lives in the
// context of the thread that installed it: a capture or restore writes or
// reads every order on that thread. Without a context ids pass unchanged.
std::uint32_t oid_out(std::uint32_t live);
std::uint32_t oid_in(std::uint32_t saved);

// The order-id field codecs (`Oid`, `opt_oid_pair`) are in codec_fwd.hpp.

// ---------------------------------------------------------------- shared crossing memos

// The field codec `memo` is in codec_fwd.hpp.

// What a present memo is saved as; `m` is null at every holder but the first.
struct MemoRef {
  std::uint32_t n = 0;
  memo::Value m;
};

// The definition references (`unit_def`, `building_def`, `nation_def`) and
// the resource amounts (`Bag`, `bag`, `cost`) are in codec_fwd.hpp.

}  // namespace core::state::codec

namespace core::state::codec {

// ---------------------------------------------------------------- static-text tables

using StaticStrMap = ::data::util::OrderedMap<S, double>;

// A map from static texts to float 64s, in insertion order. Keys are interned
// on reading (no key is refused); a key given twice keeps its first position
// and takes its last value.
struct static_str_map {
  static void write(msgpack::Writer& w, const StaticStrMap& m);
  static void read(msgpack::Reader& r, StaticStrMap& m);
};

// A fixed number of optional static texts, as an array of texts and nils.
// Reading takes an array of any length: slot i takes element i when there is
// one, further elements are read and dropped.
template <std::size_t N = 3>
struct opt_static_str_array {
  using Value = std::array<std::optional<S>, N>;
  static void write(msgpack::Writer& w, const Value& v) {
    w.array(N);
    for (const auto& s : v) {
      if (s) {
        w.str(s->view());
      } else {
        w.nil();
      }
    }
  }
  static void read(msgpack::Reader& r, Value& v) {
    Value out{};
    const std::size_t n = r.enter_array("a sequence");
    for (std::size_t i = 0; i < n; ++i) {
      std::optional<S> s;
      if (!r.nil()) s = StrVisitor::read(r);
      if (i < N) out[i] = s;
    }
    r.leave();
    v = out;
  }
};

}  // namespace core::state::codec

// Insertion-ordered sets: an array of the elements in their order. Reading
// keeps the first position of an element given twice.
template <class K, class H, class E, class A, class C, class I>
struct data::util::record::Codec<tsl::ordered_set<K, H, E, A, C, I>> {
  using Set = tsl::ordered_set<K, H, E, A, C, I>;
  static void write(::data::util::msgpack::Writer& w, const Set& s) {
    w.array(s.size());
    for (const auto& k : s) Codec<K>::write(w, k);
  }
  static void read(::data::util::msgpack::Reader& r, Set& s) {
    const std::size_t n = r.enter_array("a sequence");
    Set out;
    out.reserve(std::min(n, r.remaining()));  // every element takes a byte at least
    for (std::size_t i = 0; i < n; ++i) {
      K k = blank<K>();
      Codec<K>::read(r, k);
      out.insert(std::move(k));
    }
    r.leave();
    s = std::move(out);
  }
};
