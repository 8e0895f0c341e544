#include "core/src/state/codec.hpp"

#include <cstring>
#include <mutex>

#include "data/src/data/buildings.hpp"
#include "data/src/data/units.hpp"

namespace core::state::codec {

thread_local std::size_t WRITTEN = 0;

namespace detail {
thread_local std::optional<Ctx> CTX;
thread_local bool HELD = false;
}  // namespace detail

std::vector<Deferred> Ctx::take_deferred() {
  std::vector<Deferred> out;
  with_ctx([&](Ctx& c) { out = std::exchange(c.deferred, {}); });
  return out;
}

Scope::Scope(bool defer) : kept_(std::move(detail::CTX)) { detail::CTX.emplace(defer); }

Scope::~Scope() { detail::CTX = std::move(kept_); }

// ---------------------------------------------------------------- blobs

void put_blob(msgpack::Writer& w, BlobView view) {
  const auto bytes = view.bytes();
  if (!view.is_owned() && bytes.size() > INLINE_BLOB_MAX && Counted::is_body(w)) {
    const bool deferred = with_ctx([&](Ctx& c) {
                            if (!c.defer) return false;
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
  std::vector<std::uint8_t> bytes(v.size() * 8);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto x = static_cast<std::uint64_t>(v[i]);
    std::memcpy(bytes.data() + 8 * i, &x, 8);
  }
  put_blob(w, BlobView::owned(std::move(bytes)));
}

void usize_blob::read(msgpack::Reader& r, std::vector<std::size_t>& v) {
  const auto wide = blob_in<std::uint64_t>(r);
  v.assign(wide.begin(), wide.end());
}

void opt_f32_blob::write(msgpack::Writer& w, const std::optional<std::vector<float>>& v) {
  if (!v) return w.nil();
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
  if (text.empty()) return S{};
  // Definition ids point into the definition tables, which live as long as
  // the process.
  const auto& units = data::data::units::UNIT_DEFS();
  if (auto it = units.find(text); it != units.end()) return S{std::string_view(it->second.id)};
  const auto& buildings = data::data::buildings::BUILDING_DEFS();
  if (auto it = buildings.find(text); it != buildings.end()) return S{std::string_view(it->second->id)};
  Interned& in = INTERNED();
  std::lock_guard g(in.lock);
  auto it = in.texts.find(text);
  if (it == in.texts.end()) it = in.texts.emplace(text).first;
  return S{std::string_view(*it)};
}

S StrVisitor::read(msgpack::Reader& r) {
  const msgpack::Type t = r.peek();
  if (t != msgpack::Type::str && t != msgpack::Type::bin) r.invalid_type("a string");
  const auto b = r.bytes("a string");
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  const std::string err = msgpack::utf8_error(text);
  if (!err.empty()) data::util::decode_fail(err);
  return intern(text);
}

// ---------------------------------------------------------------- order ids

std::uint32_t oid_out(std::uint32_t live) {
  return with_ctx([&](Ctx& c) {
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
           const std::uint32_t fresh = NEXT_OID.fetch_add(1);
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
  std::pair<std::uint32_t, double> p{};
  data::util::record::Codec<std::pair<std::uint32_t, double>>::read(r, p);
  v.emplace(oid_in(p.first), p.second);
}

}  // namespace core::state::codec
