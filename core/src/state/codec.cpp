/*
 * Implements the saved-state codec declared in codec.hpp and codec_fwd.hpp. A `Scope` installs a
 * fresh per-thread `Ctx`, and every field codec that needs shared state reaches it through
 * `with_ctx`. That state covers blobs deferred during a capture, order-id renumbering and the
 * numbering of shared crossing memos. When no context is installed, ids pass unchanged and no blob
 * is deferred. Texts are interned: definition ids resolve to the definition tables, and other
 * texts go into one process-wide set under a mutex. Definitions are saved by id, and reading an
 * unknown id fails the decode.
 */
#include "core/src/state/codec.hpp"

#include <cstring>
#include <mutex>

#include "core/src/sim/entities.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/types.hpp"
#include "data/src/data/units.hpp"

namespace core::state::codec {

// Kept current by the `Counted` body writer, so at any moment it is the offset where the next body
// byte lands; `put_blob` records it as a deferred blob's position.
thread_local std::size_t WRITTEN = 0;

namespace detail {
// Empty outside a `Scope`; a `Scope` swaps its own context in and the previous one back out.
thread_local std::optional<Ctx> CTX;
// Set while a `with_ctx` step runs, so that a step reaching the context again fails fatally
// instead of aliasing it.
thread_local bool HELD = false;
}  // namespace detail

std::vector<Deferred> Ctx::take_deferred() {
  std::vector<Deferred> out;
  // Swapping in an empty list means a second call gives nothing until more blobs are deferred;
  // without a context `out` stays empty.
  with_ctx([&](Ctx& c) { out = std::exchange(c.deferred, {}); });
  return out;
}

// The outer context is moved aside before the fresh one is emplaced, so nested scopes restore it
// in reverse order in the destructor.
Scope::Scope(bool defer) : kept_(std::move(detail::CTX)) { detail::CTX.emplace(defer); }

Scope::~Scope() { detail::CTX = std::move(kept_); }

// ---------------------------------------------------------------- blobs

void put_blob(msgpack::Writer& w, BlobView view) {
  const auto bytes = view.bytes();
  // Deferral needs all three conditions. Owned bytes die with the view, a blob of 65535 bytes or
  // fewer is written inline, and an offset only means something in the body writer.
  if (!view.is_owned() && bytes.size() > INLINE_BLOB_MAX && Counted::is_body(w)) {
    const bool deferred = with_ctx([&](Ctx& c) {
                            if (!c.defer) return false;
                            // `WRITTEN` is read before the placeholder is written, so it points at
                            // the placeholder's first byte.
                            c.deferred.push_back(Deferred{WRITTEN, bytes});
                            return true;
                          }).value_or(false);
    if (deferred) {
      w.bin_header(0);  // 0xC4 0x00: a valid empty bin until the bytes are spliced in
      return;
    }
  }
  w.bin(bytes);
}

void usize_blob::write(msgpack::Writer& w, const std::vector<std::size_t>& v) {
  // Eight bytes per size in native order, which the header asserts is little-endian. For example,
  // {1, 300} gives 16 bytes, each value's low byte first.
  std::vector<std::uint8_t> bytes(v.size() * 8);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto x = static_cast<std::uint64_t>(v[i]);
    std::memcpy(bytes.data() + 8 * i, &x, 8);
  }
  put_blob(w, BlobView::owned(std::move(bytes)));
}

void usize_blob::read(msgpack::Reader& r, std::vector<std::size_t>& v) {
  // `blob_in` also accepts an array of numbers, and it rejects a bin whose length is not a
  // multiple of 8.
  const auto wide = blob_in<std::uint64_t>(r);
  v.assign(wide.begin(), wide.end());
}

void opt_f32_blob::write(msgpack::Writer& w, const std::optional<std::vector<float>>& v) {
  if (!v) return w.nil();
  // Borrowed, so a large float list can be deferred during a capture.
  put_blob(w, BlobView::borrowed(to_blob(std::span<const float>(*v))));
}

void opt_f32_blob::read(msgpack::Reader& r, std::optional<std::vector<float>>& v) {
  if (r.nil()) {
    v.reset();
  } else {
    v = blob_in<float>(r);
  }
}

void opt_bytes::write(msgpack::Writer& w, const std::optional<std::vector<std::uint8_t>>& v) {
  if (!v) return w.nil();
  put_blob(w, BlobView::borrowed(*v));
}

void opt_bytes::read(msgpack::Reader& r, std::optional<std::vector<std::uint8_t>>& v) {
  if (r.nil()) {
    v.reset();
  } else {
    v = blob_in<std::uint8_t>(r);
  }
}

// ---------------------------------------------------------------- interned texts

struct Interned {
  std::mutex lock;
  // Node-based: a text's address never changes once inserted. The texts
  // come from saves: a keyed hash, so that no crafted save can make them
  // all collide.
  data::util::KeyedSet<std::string> texts;
};

Interned& INTERNED() {
  // Never destroyed: texts handed out must outlive every static that holds one.
  static Interned* set = new Interned;
  return *set;
}

std::size_t interned_count() {
  Interned& in = INTERNED();
  std::lock_guard g(in.lock);
  return in.texts.size();
}

S intern(std::string_view text) {
  // An empty text never touches the tables or the lock.
  if (text.empty()) return S{};
  // Definition ids point into the definition tables, which live as long as
  // the process.
  const auto& units = data::data::units::UNIT_DEFS();
  // Unit ids win over building ids, and both win over the interned set; these lookups need no
  // lock.
  if (auto it = units.find(text); it != units.end()) return S{std::string_view(it->second.id)};
  const auto& buildings = data::data::buildings::BUILDING_DEFS();
  if (auto it = buildings.find(text); it != buildings.end()) return S{std::string_view(it->second->id)};
  Interned& in = INTERNED();
  std::lock_guard g(in.lock);
  auto it = in.texts.find(text);
  // A text already present keeps its first copy, so equal texts give the same address.
  if (it == in.texts.end()) it = in.texts.emplace(text).first;
  return S{std::string_view(*it)};
}

S StrVisitor::read(msgpack::Reader& r) {
  const msgpack::Type t = r.peek();
  if (t != msgpack::Type::str && t != msgpack::Type::bin) r.invalid_type("a string");
  const auto b = r.bytes("a string");
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  // The UTF-8 check runs before interning, so an invalid text is never added to the set.
  const std::string err = msgpack::utf8_error(text);
  if (!err.empty()) data::util::decode_fail(err);
  return intern(text);
}

// ---------------------------------------------------------------- order ids

std::uint32_t oid_out(std::uint32_t live) {
  return with_ctx([&](Ctx& c) {
           // The first meeting takes the next number. For example, live ids 57, 12, 57 are saved
           // as 1, 2, 1.
           auto [it, fresh] = c.oids.try_emplace(live, c.next_oid);
           if (fresh) ++c.next_oid;
           return it->second;
         })
      .value_or(live);
}

std::uint32_t oid_in(std::uint32_t saved) {
  return with_ctx([&](Ctx& c) {
           auto it = c.oids.find(saved);
           if (it != c.oids.end()) return it->second;
           // Each saved id first met draws one fresh process id, and later meetings reuse it.
           const std::uint32_t fresh = core::sim::entities::NEXT_OID.fetch_add(1);
           c.oids.emplace(saved, fresh);
           return fresh;
         })
      .value_or(saved);
}

void opt_oid_pair::write(msgpack::Writer& w, const Value& v) {
  if (!v) return w.nil();
  w.array(2);
  w.uint(oid_out(v->first));
  w.f64(v->second);
}

void opt_oid_pair::read(msgpack::Reader& r, Value& v) {
  if (r.nil()) {
    v.reset();
    return;
  }
  // The pair is read with the plain codec; only its id is mapped through `oid_in`.
  std::pair<std::uint32_t, double> p{};
  data::util::record::Codec<std::pair<std::uint32_t, double>>::read(r, p);
  v.emplace(oid_in(p.first), p.second);
}

void Oid::write(msgpack::Writer& w, std::uint32_t v) { w.uint(oid_out(v)); }

void Oid::read(msgpack::Reader& r, std::uint32_t& v) {
  v = oid_in(static_cast<std::uint32_t>(r.uint(0xffffffffu, "u32")));
}

// ---------------------------------------------------------------- definition references

namespace {

template <class D>
void write_def(msgpack::Writer& w, const D* d, const char* what) {
  // A missing definition is fatal at write time, not a decode error.
  if (!d) data::util::fatal(std::string("a ") + what + " without its definition");
  w.str(d->id);
}

std::string_view def_id(msgpack::Reader& r) { return r.str("a string"); }

}  // namespace

void unit_def::write(msgpack::Writer& w, const data::data::types::UnitDef* d) { write_def(w, d, "unit"); }

void unit_def::read(msgpack::Reader& r, const data::data::types::UnitDef*& d) {
  const std::string_view id = def_id(r);
  const auto& units = data::data::units::UNIT_DEFS();
  const auto it = units.find(id);
  if (it == units.end()) data::util::decode_fail("unknown unit " + std::string(id));
  // The unit table holds definitions by value, so the address of the entry is taken.
  d = &it->second;
}

void building_def::write(msgpack::Writer& w, const data::data::types::BuildingDef* d) {
  write_def(w, d, "building");
}

void building_def::read(msgpack::Reader& r, const data::data::types::BuildingDef*& d) {
  const std::string_view id = def_id(r);
  const auto& buildings = data::data::buildings::BUILDING_DEFS();
  const auto it = buildings.find(id);
  if (it == buildings.end()) data::util::decode_fail("unknown building " + std::string(id));
  // The building table holds pointers, so the pointer is copied.
  d = it->second;
}

void nation_def::write(msgpack::Writer& w, const data::data::nations::NationDef* d) {
  write_def(w, d, "nation");
}

void nation_def::read(msgpack::Reader& r, const data::data::nations::NationDef*& d) {
  const std::string_view id = def_id(r);
  const auto* found = data::data::nations::find_nation(id);
  if (!found) data::util::decode_fail("unknown nation " + std::string(id));
  d = found;
}

// ---------------------------------------------------------------- resource amounts

namespace {

namespace types = data::data::types;

// A map of texts to numbers; `set` gets each entry that names a resource, in
// input order (so a later entry of the same name wins).
template <class F>
void read_amounts(msgpack::Reader& r, F&& set) {
  const std::size_t n = r.enter_map("a map");
  for (std::size_t i = 0; i < n; ++i) {
    // The amount is read even for an unknown resource name, so an entry that is dropped must still
    // be well formed.
    const std::optional<types::Res> res = types::parse_res(r.str("a string"));
    const double amount = r.f64("f64");
    if (res) set(*res, amount);
  }
  r.leave();
}

}  // namespace

void bag::write(msgpack::Writer& w, const Bag& b) {
  // Every resource of `ALL_RES` is written, including zero amounts.
  w.map(6);
  for (types::Res res : types::ALL_RES) {
    w.str(types::as_str(res));
    w.f64(b[types::idx(res)]);
  }
}

void bag::read(msgpack::Reader& r, Bag& b) {
  // Resources missing from the map read as 0, and `b` is only assigned after the whole map has
  // been read.
  Bag out{};
  read_amounts(r, [&](types::Res res, double amount) { out[types::idx(res)] = amount; });
  b = out;
}

void cost::write(msgpack::Writer& w, const types::Cost& c) {
  data::util::record::Codec<types::Cost>::write(w, c);
}

void cost::read(msgpack::Reader& r, types::Cost& c) {
  types::Cost out{};
  read_amounts(r, [&](types::Res res, double amount) { out.set(res, amount); });
  c = out;
}

// ---------------------------------------------------------------- static-text tables

void static_str_map::write(msgpack::Writer& w, const StaticStrMap& m) {
  w.map(m.size());
  for (const auto& [k, v] : m) {
    w.str(k.view());
    w.f64(v);
  }
}

void static_str_map::read(msgpack::Reader& r, StaticStrMap& m) {
  StaticStrMap out;
  const std::size_t n = r.enter_map("a map");
  for (std::size_t i = 0; i < n; ++i) {
    const S key = StrVisitor::read(r);
    // `StrVisitor` interns each key.
    out[key] = r.f64("f64");
  }
  r.leave();
  m = std::move(out);
}

// ---------------------------------------------------------------- shared crossing memos

namespace {

namespace entities = core::sim::entities;

// The body of a memo's saved record: its map, read under its lock, or nil.
struct MemoBody {
  static void write(msgpack::Writer& w, const memo::Value& v) {
    if (!v) return w.nil();
    // The memo's own lock is held while its map is written.
    std::lock_guard g(v->lock);
    data::util::record::Codec<entities::MemoMap>::write(w, v->map);
  }
  static void read(msgpack::Reader& r, memo::Value& v) {
    if (r.nil()) {
      v.reset();
      return;
    }
    // A read memo is always a new one.
    auto fresh = entities::new_crossing_memo();
    data::util::record::Codec<entities::MemoMap>::read(r, fresh->map);
    v = std::move(fresh);
  }
};

}  // namespace

constexpr auto record_of(const MemoRef*) {
  namespace rec = data::util::record;
  // `m` goes through `MemoBody`, so a null `m` is written as nil.
  return rec::fields("MemoRef", rec::field("n", &MemoRef::n),
                     rec::field("m", &MemoRef::m, rec::via<MemoBody>));
}

void memo::write(msgpack::Writer& w, const Value& v) {
  if (!v) return w.nil();
  // The number is settled under the context; the map is written outside it
  // (under the memo's own lock), as its crossings are plain records.
  const auto first = with_ctx([&](Ctx& c) {
    // Memos are keyed by address and numbered in the order first met. For example, memos A, B, A
    // are written as (0, A's map), (1, B's map), (0, nil).
    const auto [it, fresh] = c.memo_ids.try_emplace(reinterpret_cast<std::uintptr_t>(v.get()),
                                                    static_cast<std::uint32_t>(c.memo_ids.size()));
    return std::pair<std::uint32_t, bool>{it->second, fresh};
  });
  // Without a context every holder writes number 0 and the full map.
  const MemoRef ref{first ? first->first : 0, !first || first->second ? v : nullptr};
  data::util::record::RecordCodec<MemoRef>::write(w, ref);
}

void memo::read(msgpack::Reader& r, Value& v) {
  if (r.nil()) {
    v.reset();
    return;
  }
  MemoRef ref;
  data::util::record::RecordCodec<MemoRef>::read(r, ref);
  const auto shared = with_ctx([&](Ctx& c) -> Value {
    if (!ref.m) {
      // A reference without a map must name a memo already read, or the decode fails.
      if (ref.n < c.memos.size()) return c.memos[ref.n];
      data::util::decode_fail("crossing memo " + std::to_string(ref.n) + " used before it is given");
    }
    // Only a map whose number is the next expected one is registered for later references.
    if (ref.n == c.memos.size()) c.memos.push_back(ref.m);
    return ref.m;
  });
  v = shared ? *shared : entities::new_crossing_memo();
}

}  // namespace core::state::codec

void data::util::record::Codec<core::state::codec::S>::write(::data::util::msgpack::Writer& w,
                                                             const core::state::codec::S& s) {
  // Only the text is saved, never the address it was interned at.
  w.str(s.view());
}

void data::util::record::Codec<core::state::codec::S>::read(::data::util::msgpack::Reader& r,
                                                            core::state::codec::S& s) {
  // The read text is interned like any other, so equal texts share one address.
  s = core::state::codec::StrVisitor::read(r);
}
