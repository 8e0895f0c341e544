#include "core/src/state/mod.hpp"

#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include <tbb/parallel_for.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/src/match_/match.hpp"
#include "core/src/sim/game_record.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/src/util/version.hpp"

namespace core::state {

// The body as read back: "game" is required, the rest have defaults.
struct MatchIn {
  sim::game::Game game{};
  std::vector<ai::ai::AiPlayer> ais{};
  data::util::OrderedMap<std::int32_t, double> ai_born{};
  double snapshot_every = 1.0;
  std::optional<scenario::Point> scenario_camera{};
};

constexpr auto record_of(const MatchIn*) {
  namespace rec = data::util::record;
  return rec::fields("MatchIn", rec::field("game", &MatchIn::game),
                     rec::field("ais", &MatchIn::ais, rec::dflt),
                     rec::field("ai_born", &MatchIn::ai_born, rec::dflt),
                     rec::field("snapshot_every", &MatchIn::snapshot_every, rec::dflt),
                     rec::field("scenario_camera", &MatchIn::scenario_camera, rec::dflt));
}

std::atomic<std::size_t> LAST_LEN{0};

namespace {

namespace codec = core::state::codec;
namespace msgpack = data::util::msgpack;
namespace rec = data::util::record;
using data::util::fatal;
using match_::match::Match;

constexpr std::uint8_t MAGIC[MAGIC_LEN] = {'C', 'V', 'S', 'T', 'A', 'T', 'E', 0x1A};
constexpr std::size_t MIN_BODY_BUFFER = 65536;
// The most a restore sets aside before the bytes arrive: a damaged length
// field must not buy a huge allocation.
constexpr std::size_t MAX_RESERVE = std::size_t{64} << 20;

template <class T>
void put_le(std::vector<std::uint8_t>& out, T v) {
  std::uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

template <class T>
T get_le(std::span<const std::uint8_t> bytes, std::size_t at) {
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof(T));
  return v;
}

// The body map: "game", "ais", "ai_born", "snapshot_every", "scenario_camera".
void write_body(msgpack::Writer& w, const Match& match, const match_::match::MatchAis* ais) {
  w.map(5);
  w.str("game");
  rec::write(w, match.game);
  w.str("ais");
  if (ais) {
    rec::write(w, ais->ais);
  } else {
    w.array(0);
  }
  w.str("ai_born");
  if (ais) {
    rec::write(w, ais->ai_born);
  } else {
    w.map(0);
  }
  w.str("snapshot_every");
  w.f64(match.snapshot_every);
  w.str("scenario_camera");
  rec::write(w, match.scenario_camera);
}

using Blobs = std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>;

// Large blobs are copied in pieces of this size, so that a few big grids do
// not leave the pool's other threads idle.
constexpr std::size_t COPY_PIECE = std::size_t{1} << 20;

// Gives each deferred blob, in order, one of the buffers `blobs` holds from
// the previous capture: the smallest that can take it without growing, so
// that grids of one size meet buffers of that size. A blob that no buffer
// fits starts from an empty one; buffers left over are freed.
void hand_out_buffers(const std::vector<codec::Deferred>& deferred, Blobs& blobs) {
  std::vector<std::vector<std::uint8_t>> spare;
  spare.reserve(blobs.size());
  for (auto& b : blobs) spare.push_back(std::move(b.second));
  blobs.resize(deferred.size());
  for (std::size_t i = 0; i < deferred.size(); ++i) {
    const std::size_t n = deferred[i].bytes.size();
    std::size_t best = spare.size();
    for (std::size_t j = 0; j < spare.size(); ++j) {
      const std::size_t cap = spare[j].capacity();
      if (cap >= n && (best == spare.size() || cap < spare[best].capacity())) best = j;
    }
    blobs[i].first = deferred[i].offset;
    if (best == spare.size()) {
      blobs[i].second = {};
      continue;
    }
    blobs[i].second = std::move(spare[best]);
    spare[best] = std::move(spare.back());
    spare.pop_back();
  }
}

// Copies the deferred blobs into `blobs` on the general pool, keeping their
// order. A buffer already at least as long as its blob is cut to length and
// filled in pieces; a shorter one is assigned whole (one allocation, and no
// zero-filling of bytes that are overwritten at once).
void copy_deferred(const std::vector<codec::Deferred>& deferred, Blobs& blobs) {
  hand_out_buffers(deferred, blobs);
  struct Piece {
    std::size_t blob = 0;
    std::size_t from = 0;
    std::size_t to = 0;
    bool whole = false;
  };
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < deferred.size(); ++i) {
    const std::size_t n = deferred[i].bytes.size();
    std::vector<std::uint8_t>& buf = blobs[i].second;
    if (buf.size() < n) {
      pieces.push_back({.blob = i, .from = 0, .to = n, .whole = true});
      continue;
    }
    buf.resize(n);  // shrinks: writes nothing
    for (std::size_t at = 0; at < n; at += COPY_PIECE) {
      pieces.push_back({.blob = i, .from = at, .to = std::min(n, at + COPY_PIECE), .whole = false});
    }
  }
  tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t k) {
    const Piece& p = pieces[k];
    const std::span<const std::uint8_t> src = deferred[p.blob].bytes;
    std::vector<std::uint8_t>& buf = blobs[p.blob].second;
    if (p.whole) {
      buf.assign(src.data(), src.data() + src.size());
    } else {
      std::memcpy(buf.data() + p.from, src.data() + p.from, p.to - p.from);
    }
  });
}

// A streaming zstd compressor appending to one output list.
class Compressor {
 public:
  Compressor(std::vector<std::uint8_t>& out, int level) : out_(out), ctx_(ZSTD_createCCtx()) {
    if (!ctx_) fatal("a zstd encoder: out of memory");
    check(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_compressionLevel, level), "a zstd encoder");
    check(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_checksumFlag, 1), "zstd checksums");
    stage_.resize(ZSTD_CStreamOutSize());
  }
  ~Compressor() { ZSTD_freeCCtx(ctx_); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  void feed(std::span<const std::uint8_t> bytes) {
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    while (in.pos < in.size) step(in, ZSTD_e_continue);
  }
  void finish() {
    ZSTD_inBuffer in{nullptr, 0, 0};
    while (step(in, ZSTD_e_end) != 0) {
    }
  }

 private:
  std::size_t step(ZSTD_inBuffer& in, ZSTD_EndDirective mode) {
    ZSTD_outBuffer o{stage_.data(), stage_.size(), 0};
    const std::size_t left = ZSTD_compressStream2(ctx_, &o, &in, mode);
    check(left, "compressing into memory");
    out_.insert(out_.end(), stage_.data(), stage_.data() + o.pos);
    return left;
  }
  static void check(std::size_t code, const char* what) {
    if (ZSTD_isError(code)) fatal(std::string(what) + ": " + ZSTD_getErrorName(code));
  }

  std::vector<std::uint8_t>& out_;
  ZSTD_CCtx* ctx_;
  std::vector<std::uint8_t> stage_;
};

StateError fail_with(auto kind) { return StateError{kind}; }

}  // namespace

// ---------------------------------------------------------------- errors

std::string StateError::text() const {
  struct Text {
    std::string operator()(const error::NotASave&) const { return "not a saved game"; }
    std::string operator()(const error::Newer& e) const {
      return "saved by a newer version of the game (format " + std::to_string(e.format) + ")";
    }
    std::string operator()(const error::CutShort&) const { return "the saved game is cut short"; }
    std::string operator()(const error::Damaged& e) const { return "the saved game is damaged: " + e.text; }
    std::string operator()(const error::Unreadable& e) const {
      return "the saved game could not be read: " + e.text;
    }
  };
  return std::visit(Text{}, kind);
}

// ---------------------------------------------------------------- capture

RawState capture(const Match& match) {
  RawState raw;
  capture_into(match, raw);
  return raw;
}

void capture_into(const Match& match, RawState& into) {
  std::unique_lock<std::mutex> held;
  const match_::match::MatchAis* ais = nullptr;
  if (match.ai) {
    held = std::unique_lock(match.ai->lock);
    ais = &match.ai->ais;
  }

  {
    codec::WRITTEN = 0;
    const codec::Scope scope(true);
    codec::Counted w;
    // The writer takes over the previous body's storage.
    w.bytes().swap(into.body);
    w.bytes().clear();
    const std::size_t last = LAST_LEN.load(std::memory_order_relaxed);
    w.reserve(std::max(MIN_BODY_BUFFER, last + last / 8));
    try {
      write_body(w, match, ais);
    } catch (const std::exception&) {
      fatal("a match always serializes");
    }
    LAST_LEN.store(w.size(), std::memory_order_relaxed);
    const std::vector<codec::Deferred> deferred = codec::Ctx::take_deferred();
    copy_deferred(deferred, into.blobs);
    into.body = w.take();
  }
  into.label = data::util::version::VERSION;
  into.tick = match.game.tick;
  into.body_len = into.body.size();
  for (const auto& [offset, bytes] : into.blobs) into.body_len += bytes.size() + 3;
  into.format = FORMAT;
  into.version = STATE_VERSION;
}

std::vector<std::uint8_t> RawState::pack_level(int level) const {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(body_len / 8 + 64));
  out.insert(out.end(), MAGIC, MAGIC + MAGIC_LEN);
  put_le(out, format);
  put_le(out, version);
  put_le(out, tick);
  put_le(out, body_len);
  const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(label.size(), 65535));
  put_le(out, n);
  out.insert(out.end(), label.begin(), label.begin() + n);

  Compressor z(out, level);
  const std::span<const std::uint8_t> all(body);
  std::size_t p = 0;
  for (const auto& [offset, bytes] : blobs) {
    if (offset < p || offset + 2 > body.size())
      fatal("a deferred blob lies outside the body or out of order");
    if (bytes.size() > 0xffffffffu) fatal("a blob longer than a bin 32 can hold");
    z.feed(all.subspan(p, offset - p));
    const auto len = static_cast<std::uint32_t>(bytes.size());
    const std::uint8_t head[5] = {0xC6, static_cast<std::uint8_t>(len >> 24),
                                  static_cast<std::uint8_t>(len >> 16), static_cast<std::uint8_t>(len >> 8),
                                  static_cast<std::uint8_t>(len)};
    z.feed(head);
    z.feed(bytes);
    p = offset + 2;
  }
  z.feed(all.subspan(p));
  z.finish();
  return out;
}

// ---------------------------------------------------------------- reading

Result<StateHeader> read_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < MAGIC_LEN || std::memcmp(bytes.data(), MAGIC, MAGIC_LEN) != 0) {
    return fail_with(error::NotASave{});
  }
  if (bytes.size() < FIXED_HEADER) return fail_with(error::CutShort{});
  const auto n = get_le<std::uint16_t>(bytes, 32);
  if (bytes.size() < FIXED_HEADER + n) return fail_with(error::CutShort{});
  StateHeader h;
  h.label = rec::lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()) + FIXED_HEADER, n));
  h.format = get_le<std::uint32_t>(bytes, 8);
  if (h.format > FORMAT) return fail_with(error::Newer{h.format});
  h.version = get_le<std::uint32_t>(bytes, 12);
  // This build reads bodies of its own state version only: another version
  // (or a damaged one) would be read with the wrong record layouts.
  if (h.version != STATE_VERSION) {
    return fail_with(error::Damaged{"state version " + std::to_string(h.version) + ", this build reads " +
                                    std::to_string(STATE_VERSION)});
  }
  h.tick = get_le<double>(bytes, 16);
  h.body_len = get_le<std::uint64_t>(bytes, 24);
  h.size = FIXED_HEADER + n;
  return h;
}

namespace {

// A body being decompressed: never zero-filled, as the decompressor writes
// every byte. A body that fits the first reservation is one malloc block
// (warm memory a process has freed before serves it). A longer one, which
// has to grow, is on Linux an anonymous mapping that grows by remapping its
// pages rather than copying them and asks for huge pages (a few hundred page
// faults for a large body instead of tens of thousands); elsewhere it grows
// with realloc.
class Inflated {
 public:
  explicit Inflated(bool grows) {
#if defined(__linux__)
    mapped_ = grows;
#else
    (void)grows;
#endif
  }
  ~Inflated() { release(); }
  Inflated(Inflated&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)),
        size_(std::exchange(o.size_, 0)),
        cap_(std::exchange(o.cap_, 0)),
        mapped_(o.mapped_) {}
  Inflated& operator=(Inflated&&) = delete;
  Inflated(const Inflated&) = delete;
  Inflated& operator=(const Inflated&) = delete;

  // Room for `cap` bytes (more than now), keeping those held; false when the
  // memory is not there.
  bool reserve(std::size_t cap) {
    void* p = nullptr;
#if defined(__linux__)
    if (mapped_) {
      p = data_ ? mremap(data_, cap_, cap, MREMAP_MAYMOVE)
                : mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) return false;
#if defined(MADV_HUGEPAGE)
      madvise(p, cap, MADV_HUGEPAGE);  // a hint: refused or not, the bytes are there
#endif
    }
#endif
    if (!mapped_) {
      p = std::realloc(data_, cap);
      if (!p) return false;
    }
    data_ = static_cast<std::uint8_t*>(p);
    cap_ = cap;
    return true;
  }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return cap_; }
  std::uint8_t* end() { return data_ + size_; }
  void grew_by(std::size_t n) { size_ += n; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  void release() {
    if (!data_) return;
#if defined(__linux__)
    if (mapped_) {
      munmap(data_, cap_);
      return;
    }
#endif
    std::free(data_);
  }

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
  bool mapped_ = false;
};

StateError out_of_memory() { return fail_with(error::Unreadable{"out of memory"}); }

// Decompresses the frame straight into a body that grows as bytes arrive
// (at most doubling what has arrived), never past one byte more than the
// header promised.
Result<Inflated> inflate(std::span<const std::uint8_t> frame, std::uint64_t body_len) {
  struct Free {
    void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
  };
  const std::unique_ptr<ZSTD_DCtx, Free> ctx(ZSTD_createDCtx());
  if (!ctx) return fail_with(error::Damaged{"out of memory for the decompressor"});
  // The extra byte shows a frame longer than promised.
  const auto most = static_cast<std::size_t>(body_len + 1);
  Inflated body(most > MAX_RESERVE);
  if (!body.reserve(std::min(most, MAX_RESERVE))) return out_of_memory();
  ZSTD_inBuffer in{frame.data(), frame.size(), 0};
  while (true) {
    if (body.size() == body.capacity() && !body.reserve(std::min(most, 2 * body.capacity()))) {
      return out_of_memory();
    }
    ZSTD_outBuffer o{body.end(), body.capacity() - body.size(), 0};
    const std::size_t left = ZSTD_decompressStream(ctx.get(), &o, &in);
    if (ZSTD_isError(left)) return fail_with(error::Damaged{ZSTD_getErrorName(left)});
    body.grew_by(o.pos);
    if (body.size() > body_len) return fail_with(error::CutShort{});
    if (left == 0 && in.pos == in.size) break;
    // The input is used up while the frame still wants more: it ends early.
    if (in.pos == in.size && o.pos < o.size) return fail_with(error::CutShort{});
  }
  if (body.size() != body_len) return fail_with(error::CutShort{});
  return body;
}

// The header and the decompressed body, as `unpack` gives them.
Result<std::pair<StateHeader, Inflated>> open(std::span<const std::uint8_t> bytes) {
  auto header = read_header(bytes);
  if (auto* e = std::get_if<StateError>(&header)) return std::move(*e);
  StateHeader& h = std::get<StateHeader>(header);
  if (h.body_len > MAX_BODY) return fail_with(error::Damaged{"impossible length"});
  if (h.body_len > MAX_PLAUSIBLE_BODY) return fail_with(error::Damaged{"implausible length (over 1 GiB)"});
  // Only a frame that begins as one: a missing or damaged frame is refused
  // as such on decompressing.
  const std::span<const std::uint8_t> frame = bytes.subspan(h.size);
  const bool begins = ZSTD_getFrameContentSize(frame.data(), frame.size()) != ZSTD_CONTENTSIZE_ERROR;
  if (begins && h.body_len > frame.size() * MAX_RATIO) {
    return fail_with(error::Damaged{"implausible length (over 1024 times the frame)"});
  }
  auto body = inflate(frame, h.body_len);
  if (auto* e = std::get_if<StateError>(&body)) return std::move(*e);
  return std::pair{std::move(h), std::move(std::get<Inflated>(body))};
}

}  // namespace

Result<std::pair<StateHeader, std::vector<std::uint8_t>>> unpack(std::span<const std::uint8_t> bytes) {
  auto opened = open(bytes);
  if (auto* e = std::get_if<StateError>(&opened)) return std::move(*e);
  auto& [h, body] = std::get<0>(opened);
  try {
    return std::pair{std::move(h), std::vector<std::uint8_t>(body.bytes().begin(), body.bytes().end())};
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

Result<Match> decode(std::span<const std::uint8_t> body) {
  Match m;
  try {
    MatchIn in;
    {
      codec::WRITTEN = 0;
      const codec::Scope scope(false);
      msgpack::Reader r(body, msgpack::Reader::DEPTH);
      rec::read(r, in);
      // The body is one map: anything after it (a second copy, stray
      // bytes) is damage, not a part of the save to ignore.
      if (!r.at_end()) {
        return fail_with(error::Damaged{"extra bytes after the body: " + std::to_string(r.remaining())});
      }
    }
    in.game.after_restore();
    // A crafted save could point a computer player at a slot the match lacks
    // (its first think would stop the simulation) or give it the diplomat or
    // planner of another slot.
    for (const auto& a : in.ais) {
      const std::int32_t slot = a.core.index;
      if (!sim::game::valid_slot(in.game, slot)) {
        fatal("computer player of slot " + std::to_string(slot) + ": no such player");
      }
      const std::int32_t other = a.diplomat.index != slot ? a.diplomat.index : a.expeditions.index;
      if (other != slot) {
        fatal("computer player of slot " + std::to_string(slot) +
              ": its diplomat or expedition planner serves slot " + std::to_string(other));
      }
    }
    // What a level fixes is not saved: each takes its saved level's.
    for (auto& a : in.ais) a.retune();
    m.game = std::move(in.game);
    match_::match::MatchAis ais;
    ais.ais = std::move(in.ais);
    ais.ai_born = std::move(in.ai_born);
    m.ai = Match::think(m.game, std::move(ais));
    m.snapshot_every = in.snapshot_every;
    m.scenario_camera = in.scenario_camera;
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  } catch (const std::exception& e) {
    return fail_with(error::Unreadable{e.what()});
  }
  return m;
}

Result<Match> restore(std::span<const std::uint8_t> bytes) {
  // As `unpack` then `decode`, reading the body where it was decompressed.
  const auto opened = open(bytes);
  if (const auto* e = std::get_if<StateError>(&opened)) return *e;
  const auto& [header, body] = std::get<0>(opened);
  auto match = decode(body.bytes());
  // The header's tick is a copy of the game's: a difference is damage to one
  // of them.
  if (const auto* m = std::get_if<Match>(&match); m && m->game.tick != header.tick) {
    return fail_with(error::Damaged{"the header's tick differs from the game's"});
  }
  return match;
}

}  // namespace core::state
