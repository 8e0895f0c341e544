#pragma once
// Who owns each tile: owner bytes (player slot + 1, 0 for nobody) painted
// from building claims, each tile going to the claim that reaches it with
// the greatest strength. Repaints touch only the rectangles around changed
// claims; every repaint that changes a tile makes a new version with one
// entry in a bounded change log, so that holders of an older owner grid
// (snapshot views, the client mirror, the fog of war) can catch up with a
// run list instead of the whole grid.
//
// Territory run list: signed 32-bit integers read in triples (start tile
// index z * w + x, length >= 1, new owner byte), every run within one row.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "data/src/util/fields.hpp"
#include "data/src/util/msgpack.hpp"

namespace core::sim::territory {

namespace rec = ::data::util::record;

using Runs = std::vector<std::int32_t>;

// One building's claim.
struct TerritorySource {
  // The claiming building; a claim list with a claim without id, or with an
  // id twice, is always painted in full.
  std::optional<std::uint32_t> id{};
  std::int32_t owner = 0;  // player slot
  double x = 0;
  double z = 0;
  double radius = 0;  // not above 0: claims nothing
  double weight = 0;  // added to the strength on every tile the claim reaches

  friend bool operator==(const TerritorySource&, const TerritorySource&) = default;
};

// The tiles that one version changed.
struct LogEntry {
  std::int32_t version = 0;
  Runs runs{};
};

// The cached answer of the last change query, from `from` to `to`.
struct Patch {
  std::int32_t from = 0;
  std::int32_t to = 0;
  Runs runs{};
};

// An inclusive tile rectangle; x0 > x1 or z0 > z1 holds no tile.
struct Rect {
  std::int64_t x0 = 0;
  std::int64_t z0 = 0;
  std::int64_t x1 = 0;
  std::int64_t z1 = 0;
};

// Most entries and most run-list integers the log keeps (the newest entry
// stays whatever its size).
inline constexpr std::size_t LOG_ENTRIES = 128;
inline constexpr std::uint64_t LOG_NUMBERS = 60000;

struct TerritoryMap {
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  std::vector<std::uint8_t> owner{};  // w * h, row-major
  std::vector<float> strength{};      // w * h: the current owner's hold, 0 without owner
  std::int32_t version = 0;
  bool dirty = true;
  std::vector<TerritorySource> sources{};  // the claims of the last recompute
  std::vector<std::int32_t> counts{};      // counted tiles per slot; grows, never shrinks
  std::deque<LogEntry> log{};              // oldest first
  std::uint64_t log_numbers = 0;           // integers in all log entries' runs
  // The counting mask: a tile counts toward `counts` when its byte is not 0;
  // without a mask every tile counts.
  std::optional<std::vector<std::uint8_t>> land;

  // Not saved: the old owner bytes of the rectangle being repainted, and the
  // reused lists of one recompute (so that recomputes allocate nothing until
  // a tile changes).
  std::vector<std::uint8_t> work{};
  struct Scratch {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> old_ids;  // (id, index), sorted
    std::vector<std::uint32_t> new_ids;                            // sorted
    std::vector<Rect> dirty;
    std::vector<Rect> merged;
  } scratch;  // no `{}`: it would instantiate the destructors here
  // Not saved, and never part of the world's value: the last patch that
  // `changes_since` worked out, which the next viewer at the same version
  // takes as it is.
  mutable std::optional<Patch> patch;

  TerritoryMap() = default;
  // All tiles unowned, version 0, dirty, no claims, with the given mask.
  TerritoryMap(std::uint64_t w, std::uint64_t h, std::optional<std::vector<std::uint8_t>> land);

  // Takes the claim list (copied) and repaints what it changed. True when a
  // tile changed its owner byte, which makes a new version and log entry.
  bool recompute(std::span<const TerritorySource> claims);

  // Repaints one rectangle from the map's claims and appends the runs of
  // tiles whose owner byte changed. Used by recompute.
  void rebuild(const Rect& r, Runs& out);

  // The runs that turn the owner grid of version v (negative: 0, the empty
  // grid) into the current one, or none when the log no longer reaches
  // back (the caller then sends the whole grid). Reads the map only (the
  // patch it keeps is a cache outside the saved form).
  std::optional<Runs> changes_since(std::int32_t v) const;

  // The rectangle of a claim's bounds clamped to the map.
  Rect claim_rect(const TerritorySource& s) const;

 private:
  bool diff_claims(std::span<const TerritorySource> claims);
  void merge_dirty();
  void append_version(Runs&& runs);
};

// The runs of a whole owner grid of w * h bytes; runs of byte 0 only with
// include_empty. Runs never continue from one row into the next.
Runs owner_runs(std::span<const std::uint8_t> owner, std::uint64_t w, std::uint64_t h, bool include_empty);

}  // namespace core::sim::territory

// Saved forms. The map's reader also checks that its layers hold w * h
// entries and that every run list holds whole triples.
template <>
struct data::util::record::Codec<::core::sim::territory::TerritorySource> {
  using T = ::core::sim::territory::TerritorySource;
  static void write(msgpack::Writer& w, const T& v);
  static void read(msgpack::Reader& r, T& v);
};
template <>
struct data::util::record::Codec<::core::sim::territory::TerritoryMap> {
  using T = ::core::sim::territory::TerritoryMap;
  static void write(msgpack::Writer& w, const T& v);
  static void read(msgpack::Reader& r, T& v);
};
