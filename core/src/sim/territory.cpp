/*
 * Keeps a row-major owner grid painted from building claims, with the strength that won each tile,
 * a per-slot tile count, a version number and a bounded change log. `recompute` follows a fixed
 * order. `diff_claims` finds the rectangles that changed claims touch, and `merge_dirty` joins
 * them. Then `rebuild` repaints either those rectangles or the whole map, and `append_version`
 * logs the changed-tile runs. `changes_since` joins log entries after a given version and caches
 * the result in `patch` until the next version. The saved form lists the fields through
 * `record_of`, and the reader rejects maps whose layers do not match w * h.
 */
#include "core/src/sim/territory.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/src/state/codec.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::sim::territory {

namespace js = ::data::util::js;

namespace {

// A dimension as a signed 64-bit count (a saved one may be anything).
std::int64_t dim(std::uint64_t n) {
  // Clamps to the largest int64, so a huge saved width still gives a last column that fits the
  // signed rectangle maths.
  return static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
}

bool empty(const Rect& r) { return r.x0 > r.x1 || r.z0 > r.z1; }

// Whether the two share at least one tile.
bool overlaps(const Rect& a, const Rect& b) {
  // Inclusive bounds: rectangles ending at x1 = 5 and starting at x0 = 5 overlap, while x1 = 5 and
  // x0 = 6 are only adjacent and stay apart.
  return !empty(a) && !empty(b) && a.x0 <= b.x1 && b.x0 <= a.x1 && a.z0 <= b.z1 && b.z0 <= a.z1;
}

// Tiles of a rectangle; an empty one has none (a claim off the map adds an
// inverted rectangle, which must not count as area).
std::uint64_t area(const Rect& r) {
  if (empty(r)) return 0;
  return static_cast<std::uint64_t>(r.x1 - r.x0 + 1) * static_cast<std::uint64_t>(r.z1 - r.z0 + 1);
}

bool same_claim(const TerritorySource& a, const TerritorySource& b) {
  // Compares every painting field but not the id, so a claim that kept its id and all its values
  // is left out of the dirty list.
  return a.owner == b.owner && a.x == b.x && a.z == b.z && a.radius == b.radius && a.weight == b.weight;
}

}  // namespace

// Every tile starts with byte 0 (nobody) and strength 0.
TerritoryMap::TerritoryMap(std::uint64_t w_, std::uint64_t h_, std::optional<std::vector<std::uint8_t>> land_)
    : w(w_), h(h_), owner(w_ * h_, 0), strength(w_ * h_, 0.0f), land(std::move(land_)) {}

Rect TerritoryMap::claim_rect(const TerritorySource& s) const {
  // Spans floor(x - r) to ceil(x + r), clamped to the map. For x = 3.2 and r = 2 that is columns 1
  // to 6. A claim at x = -10 gives x0 = 0 but x1 = -8, an inverted and empty rectangle.
  return {std::max<std::int64_t>(0, js::saturate<std::int64_t>(std::floor(s.x - s.radius))),
          std::max<std::int64_t>(0, js::saturate<std::int64_t>(std::floor(s.z - s.radius))),
          std::min<std::int64_t>(dim(w) - 1, js::saturate<std::int64_t>(std::ceil(s.x + s.radius))),
          std::min<std::int64_t>(dim(h) - 1, js::saturate<std::int64_t>(std::ceil(s.z + s.radius)))};
}

// Compares the new claims with the current ones and lists the dirty
// rectangles in `scratch.dirty`. False when the repaint must be full.
bool TerritoryMap::diff_claims(std::span<const TerritorySource> claims) {
  auto& old_ids = scratch.old_ids;
  auto& new_ids = scratch.new_ids;
  auto& dirty_rects = scratch.dirty;
  old_ids.clear();
  new_ids.clear();
  dirty_rects.clear();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // Without ids, old and new claims cannot be paired, so the caller repaints everything.
    if (!sources[i].id) return false;
    old_ids.emplace_back(*sources[i].id, static_cast<std::uint32_t>(i));
  }
  // Pairs sort by id, then by index, so equal ids end up next to each other and the duplicate
  // check only compares neighbours.
  std::sort(old_ids.begin(), old_ids.end());
  for (std::size_t i = 1; i < old_ids.size(); ++i) {
    if (old_ids[i].first == old_ids[i - 1].first) return false;
  }
  for (const auto& c : claims) {
    if (!c.id) return false;
    new_ids.push_back(*c.id);
  }
  std::sort(new_ids.begin(), new_ids.end());
  if (std::adjacent_find(new_ids.begin(), new_ids.end()) != new_ids.end()) return false;

  const auto add = [&](const TerritorySource& s) {
    // A radius that is not above 0, NaN included, painted nothing and so dirties nothing.
    if (s.radius > 0) dirty_rects.push_back(claim_rect(s));
  };
  std::int64_t last = -1;
  for (const auto& c : claims) {
    // Searching with index 0 finds the first pair with that id, because the pairs sort by id
    // first.
    const auto it = std::lower_bound(old_ids.begin(), old_ids.end(), std::pair{*c.id, std::uint32_t{0}});
    if (it == old_ids.end() || it->first != *c.id) {
      add(c);
      continue;
    }
    // Rebuild paints claims in list order, and a later claim takes a tile only with strictly
    // greater strength. A reordering could therefore flip ties outside every dirty rectangle, so
    // it forces a full repaint.
    if (static_cast<std::int64_t>(it->second) < last) return false;  // the claims changed order
    last = it->second;
    const auto& was = sources[it->second];
    if (!same_claim(was, c)) {
      // Both the old and the new area can change owner, so both rectangles are dirty.
      add(was);
      add(c);
    }
  }
  for (const auto& s : sources) {
    // Every old source has an id here, because one without an id already returned false above.
    // This dirties the area of each claim that is gone.
    if (!std::binary_search(new_ids.begin(), new_ids.end(), *s.id)) add(s);
  }
  return true;
}

// Merges overlapping dirty rectangles, pass after pass, into `scratch.merged`.
void TerritoryMap::merge_dirty() {
  auto& in = scratch.dirty;
  auto& out = scratch.merged;
  // Repeats whole passes, because a rectangle grown by one merge can come to overlap a rectangle
  // placed earlier in the same pass.
  for (bool merged = true; merged;) {
    merged = false;
    out.clear();
    for (const auto& r : in) {
      auto hit = std::find_if(out.begin(), out.end(), [&](const Rect& o) { return overlaps(o, r); });
      if (hit == out.end()) {
        out.push_back(r);
        continue;
      }
      *hit = {std::min(hit->x0, r.x0), std::min(hit->z0, r.z0), std::max(hit->x1, r.x1),
              std::max(hit->z1, r.z1)};
      merged = true;
    }
    // Turns the pass's output into the next pass's input.
    std::swap(in, out);
  }
  // The last pass left its result in `in`, so this swap moves it back into `scratch.merged`. No
  // two rectangles there share a tile, so no tile is repainted twice and the area sum counts each
  // tile once.
  std::swap(in, out);
}

bool TerritoryMap::recompute(std::span<const TerritorySource> claims) {
  bool full = !diff_claims(claims);
  if (!full) {
    merge_dirty();
    std::uint64_t total = 0;
    for (const auto& r : scratch.merged) total += area(r);
    // Falls back to a full repaint past half the map. On a 100 x 100 map, 5200 dirty tiles give
    // 10400 > 10000.
    full = total * 2 > w * h;
  }
  // Stored before repainting, because `rebuild` paints from `sources`.
  sources.assign(claims.begin(), claims.end());
  dirty = false;

  Runs runs;
  if (full) {
    rebuild({0, 0, dim(w) - 1, dim(h) - 1}, runs);
  } else {
    for (const auto& r : scratch.merged) rebuild(r, runs);
  }
  // A repaint that changed no byte makes no version.
  if (runs.empty()) return false;
  append_version(std::move(runs));
  return true;
}

void TerritoryMap::append_version(Runs&& runs) {
  // If the newest entry is not the current version, the log no longer chains up to it, so the log
  // starts again.
  if (!log.empty() && log.back().version != version) {
    log.clear();
    log_numbers = 0;
  }
  // Wraps rather than overflows on a (damaged) saved version at the limit.
  version = static_cast<std::int32_t>(static_cast<std::uint32_t>(version) + 1u);
  log_numbers += runs.size();
  log.push_back({version, std::move(runs)});
  // Drops the oldest entries while either limit is exceeded, but always keeps the newest.
  while (log.size() > 1 && (log.size() > LOG_ENTRIES || log_numbers > LOG_NUMBERS)) {
    log_numbers -= log.front().runs.size();
    log.pop_front();
  }
  // The cached patch ends at the old version.
  patch.reset();
}

void TerritoryMap::rebuild(const Rect& r, Runs& out) {
  if (empty(r)) return;
  const auto rw = static_cast<std::uint64_t>(r.x1 - r.x0 + 1);
  const auto rh = static_cast<std::uint64_t>(r.z1 - r.z0 + 1);
  // Grows `work` but never shrinks it, so later repaints reuse the buffer.
  if (work.size() < rw * rh) work = std::vector<std::uint8_t>(rw * rh, 0);
  for (std::int64_t z = r.z0; z <= r.z1; ++z) {
    const std::uint64_t row = static_cast<std::uint64_t>(z) * w;
    const std::uint64_t from = row + static_cast<std::uint64_t>(r.x0);
    // Keeps the old bytes of each row, then clears the rectangle so that claims repaint it from
    // strength 0.
    std::copy_n(owner.begin() + from, rw, work.begin() + (z - r.z0) * rw);
    std::fill_n(owner.begin() + from, rw, std::uint8_t{0});
    std::fill_n(strength.begin() + from, rw, 0.0f);
  }

  // Every claim whose bounds reach into the rectangle repaints it, including claims centred
  // outside it.
  for (const auto& c : sources) {
    if (!(c.radius > 0)) continue;
    const Rect b = claim_rect(c);
    const Rect in{std::max(b.x0, r.x0), std::max(b.z0, r.z0), std::min(b.x1, r.x1), std::min(b.z1, r.z1)};
    const auto byte = static_cast<std::uint8_t>(static_cast<std::uint32_t>(c.owner) + 1u);
    for (std::int64_t row = in.z0; row <= in.z1; ++row) {
      // Distance runs from the tile centre, col + 0.5 and row + 0.5.
      const double dz = static_cast<double>(row) + 0.5 - c.z;
      for (std::int64_t col = in.x0; col <= in.x1; ++col) {
        const double dx = static_cast<double>(col) + 0.5 - c.x;
        const double d = std::sqrt(dx * dx + dz * dz);
        // The negated test also skips a NaN distance.
        if (!(d <= c.radius)) continue;
        // With radius 4 and weight 0, d = 2 gives 1 - 2/4.5 ≈ 0.556, and the rim (d = 4) gives ≈
        // 0.111. A negative weight can push s to 0 or below, and then it never beats a cleared
        // tile's 0.
        const double s = 1.0 - d / (c.radius + 0.5) + c.weight;
        const std::uint64_t i = static_cast<std::uint64_t>(row) * w + static_cast<std::uint64_t>(col);
        if (s > static_cast<double>(strength[i])) {
          strength[i] = static_cast<float>(s);
          owner[i] = byte;
        }
      }
    }
  }

  // Byte 0 (nobody) has no counter. Byte b is counted in `counts[b - 1]`.
  const auto count = [&](std::uint8_t b, std::int32_t delta) {
    if (b == 0) return;
    if (counts.size() < b) counts.resize(b, 0);
    counts[b - 1] += delta;
  };
  for (std::int64_t z = r.z0; z <= r.z1; ++z) {
    const std::uint64_t row = static_cast<std::uint64_t>(z) * w;
    const std::uint8_t* old = work.data() + (z - r.z0) * rw;
    for (std::uint64_t k = 0; k < rw;) {
      const std::uint64_t i = row + static_cast<std::uint64_t>(r.x0) + k;
      const std::uint8_t now = owner[i];
      if (now == old[k]) {
        ++k;
        continue;
      }
      std::uint64_t len = 0;
      // A run grows while the new byte stays the same and the tile really changed. With old 1 0 2
      // and new 2 2 2, the run ends after 2 tiles.
      for (; k < rw && owner[i + len] == now && old[k] != now; ++k, ++len) {
        // Counts move only for tiles the land mask counts, or for every tile when there is no
        // mask.
        if (!land || (*land)[i + len] != 0) {
          count(old[k], -1);
          count(now, 1);
        }
      }
      // Emits one triple: start index, length, new owner byte.
      out.insert(out.end(), {static_cast<std::int32_t>(i), static_cast<std::int32_t>(len), now});
    }
  }
}

std::optional<Runs> TerritoryMap::changes_since(std::int32_t v) const {
  // Any negative version means the empty grid of version 0.
  v = std::max(v, 0);
  if (v == version) return Runs{};
  // Gives no answer when v is ahead of the current version or the log has a gap after v. With
  // entries 5 to 9, v = 4 works, but v = 3 fails because 5 > 4.
  if (v > version || log.empty() || log.front().version > v + 1 || log.back().version != version) {
    return std::nullopt;
  }
  if (patch && patch->from == v && patch->to == version) return patch->runs;
  Runs out;
  for (const auto& e : log) {
    // Concatenates in log order. When the runs are applied in order, a later run overrides an
    // earlier one on the same tile.
    if (e.version > v) out.insert(out.end(), e.runs.begin(), e.runs.end());
  }
  patch = Patch{v, version, out};
  return out;
}

Runs owner_runs(std::span<const std::uint8_t> owner, std::uint64_t w, std::uint64_t h, bool include_empty) {
  Runs out;
  for (std::uint64_t z = 0; z < h; ++z) {
    for (std::uint64_t x = 0; x < w;) {
      const std::uint64_t first = z * w + x;
      const std::uint8_t b = owner[first];
      std::uint64_t len = 0;
      // Stops at the row's end, so a run never crosses rows.
      while (x < w && owner[z * w + x] == b) {
        ++x;
        ++len;
      }
      if (b != 0 || include_empty) {
        out.insert(out.end(), {static_cast<std::int32_t>(first), static_cast<std::int32_t>(len), b});
      }
    }
  }
  return out;
}

// ---------------------------------------------------------------- saved form

namespace {

namespace codec = ::core::state::codec;

// The log as an array of entries, oldest first.
struct log_entries {
  static void write(::data::util::msgpack::Writer& w, const std::deque<LogEntry>& v) {
    w.array(v.size());
    // Each entry uses its own record codec, with the runs as an int32 blob.
    for (const auto& e : v) rec::write(w, e);
  }
  static void read(::data::util::msgpack::Reader& r, std::deque<LogEntry>& v) {
    const std::size_t n = r.enter_array("a sequence");
    v.clear();
    // Reading replaces whatever the log held before.
    for (std::size_t i = 0; i < n; ++i) rec::read(r, v.emplace_back());
    r.leave();
  }
};

void whole_triples(const Runs& runs, const char* what) {
  // Every run is a triple, so a length that is not a multiple of 3 cannot be read back.
  if (runs.size() % 3 != 0) ::data::util::decode_fail(std::string(what) + " is not a list of whole runs");
}

}  // namespace

constexpr auto record_of(const TerritorySource*) {
  using S = TerritorySource;
  // A claim without an id leaves the id field out of the msgpack form.
  return rec::fields("TerritorySource", rec::field("id", &S::id, rec::omit_absent_msgpack),
                     rec::field("owner", &S::owner), rec::field("x", &S::x), rec::field("z", &S::z),
                     rec::field("radius", &S::radius), rec::field("weight", &S::weight));
}

constexpr auto record_of(const LogEntry*) {
  return rec::fields("LogEntry", rec::field("version", &LogEntry::version),
                     rec::field("runs", &LogEntry::runs, rec::via<codec::Blob<std::int32_t>>));
}

constexpr auto record_of(const TerritoryMap*) {
  using M = TerritoryMap;
  // `work`, `scratch` and `patch` are not listed, so they are never saved.
  return rec::fields(
      "TerritoryMap", rec::field("w", &M::w), rec::field("h", &M::h),
      rec::field("owner", &M::owner, rec::via<codec::Blob<std::uint8_t>>),
      rec::field("strength", &M::strength, rec::via<codec::Blob<float>>), rec::field("version", &M::version),
      rec::field("dirty", &M::dirty), rec::field("sources", &M::sources), rec::field("counts", &M::counts),
      rec::field("log", &M::log, rec::via<log_entries>), rec::field("log_numbers", &M::log_numbers),
      rec::field("land", &M::land, rec::via<codec::opt_bytes>, rec::dflt));
}

// A restored map must keep the invariants that indexing relies on.
void check_restored(const TerritoryMap& m) {
  std::uint64_t tiles = 0;
  // Fails before w * h can wrap and make mismatched layers look right.
  if (__builtin_mul_overflow(m.w, m.h, &tiles))
    ::data::util::decode_fail("territory map of w x h tiles too large");
  const auto layer = [&](std::size_t n, const char* what) {
    if (n != tiles) {
      ::data::util::decode_fail(std::string("territory ") + what + " holds " + std::to_string(n) +
                                " entries, expected " + std::to_string(tiles));
    }
  };
  layer(m.owner.size(), "owner");
  layer(m.strength.size(), "strength");
  if (m.land) layer(m.land->size(), "land");
  // Only checks that the log runs are whole triples.
  for (const auto& e : m.log) whole_triples(e.runs, "a territory log entry");
}

}  // namespace core::sim::territory

namespace data::util::record {

namespace tr = ::core::sim::territory;

void Codec<tr::TerritorySource>::write(msgpack::Writer& w, const tr::TerritorySource& v) {
  RecordCodec<tr::TerritorySource>::write(w, v);
}
void Codec<tr::TerritorySource>::read(msgpack::Reader& r, tr::TerritorySource& v) {
  RecordCodec<tr::TerritorySource>::read(r, v);
}

void Codec<tr::TerritoryMap>::write(msgpack::Writer& w, const tr::TerritoryMap& v) {
  RecordCodec<tr::TerritoryMap>::write(w, v);
}
void Codec<tr::TerritoryMap>::read(msgpack::Reader& r, tr::TerritoryMap& v) {
  RecordCodec<tr::TerritoryMap>::read(r, v);
  // Runs after every read, so a map with the wrong layer sizes fails decoding before any code
  // indexes it.
  tr::check_restored(v);
}

}  // namespace data::util::record
