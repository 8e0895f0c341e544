#pragma once
// Town streets on the tile grid: the working plan of one town (rings round
// footprints, doors, cheapest straight-biased routes from doors to the
// streets, links between street tiles) and the tidier that cleans a cluster
// of street links (gaps, doubled diagonals, streets two tiles wide, dead
// ends one step short of a street, tiny loops, short stubs). Pure,
// deterministic computation on plain data: insertion order fixes every
// result, hashing never does.
//
// The data comes from snapshots and runs on the road worker thread: a tile
// index outside a plan's window or a node off the grid is a broken invariant
// of the caller, refused with data::util::Fatal rather than read or written
// out of range.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "data/src/util/collections.hpp"
#include "data/src/util/heap.hpp"

namespace data::map::streets {

// ---------------------------------------------------------------- shared records

// Read-only view of the map's terrain: one code per tile, row-major
// (z * width + x). Codes 2, 3, 4 and 7 are open land.
struct TileView {
  std::span<const std::uint8_t> tiles;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// One building as the street planner sees it.
struct StreetSite {
  std::string kind;  // building type id; "city" marks a town centre
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  std::int32_t x = 0;  // top-left tile of the square footprint
  std::int32_t z = 0;
  std::int32_t size = 0;
};

// A building that blocks streets but takes no part in planning them.
struct Footprint {
  std::int32_t x = 0;
  std::int32_t z = 0;
  std::int32_t size = 0;
};

// One planned street or road piece, in tile units; a point at a tile's
// centre has fractional parts 0.5.
struct StreetSegment {
  std::pair<double, double> a;  // (x, z)
  std::pair<double, double> b;
  std::int32_t owner = 0;
  std::uint8_t track = 0;  // 0 a street, 1 a track

  bool operator==(const StreetSegment&) const = default;
};

// The tidied result of one cluster of street links.
struct TidiedCluster {
  // The segments of each tidied link, under its smaller cell.
  ::data::util::OrderedMap<std::int64_t, std::vector<StreetSegment>> segs;
  // How many tidied neighbours each door cell kept.
  ::data::util::OrderedMap<std::int64_t, std::size_t> door_degree;
};

// Tidied clusters by the text of everything the tidier looked at; owned by
// the caller and replaced by each call with the clusters of that call.
using StreetTidyCache = ::data::util::OrderedMap<std::string, std::shared_ptr<const TidiedCluster>>;

// ---------------------------------------------------------------- town plan

// One stretch of a planned ring.
struct RingRun {
  std::vector<std::int32_t> tiles;                           // window tile indexes, in ring order
  std::vector<std::pair<std::int32_t, std::int32_t>> links;  // spokes: (ring tile, outside street tile)
  bool closed = false;  // the whole ring, its last tile joined back to its first
};

// Where the street to a building starts.
struct Door {
  std::int32_t tile_x = 0;  // the tile just outside the footprint
  std::int32_t tile_y = 0;
  double edge_x = 0;  // where the street meets the footprint's edge
  double edge_y = 0;
};

using TileSet = ::data::util::OrderedSet<std::int32_t>;

// The working state of one town's streets over a window of map tiles
// (bounds inclusive). Window tile index t = (x - min_x) + (y - min_y) * width.
struct TownPlan {
  std::vector<std::uint8_t> blocked;  // 1: no street may enter
  std::vector<std::uint8_t> street;   // 1: the tile carries a street
  // Links in both directions, in the order they were made.
  ::data::util::OrderedMap<std::int32_t, TileSet> links;
  // Scratch of `route`, reused by every search of the plan.
  ::data::util::heap::MinHeap heap;
  std::vector<double> cost;        // 9 search states per tile: the last step's direction, or 8 at a start
  std::vector<std::int32_t> from;  // the state each state was last improved from, -1 at a start
  std::int32_t min_x = 0;
  std::int32_t min_y = 0;
  std::int32_t max_x = -1;
  std::int32_t max_y = -1;
  std::int32_t width = 0;

  // An empty plan over the window, its grids sized. A window with a bound
  // below its opposite bound has no tiles.
  static TownPlan create(std::int32_t min_x, std::int32_t min_y, std::int32_t max_x, std::int32_t max_y);

  std::size_t tile_count() const { return blocked.size(); }

  // Joins two tiles both ways and marks them streets; a tile with itself
  // changes nothing, and a pair joined again keeps its place.
  void link(std::int32_t a, std::int32_t b);
  // Lays a stretch as streets: consecutive tiles, the closing link, then
  // its spokes.
  void lay_run(const RingRun& run);
  // The cheapest path from one of `starts` to the first street tile the
  // search settles, both ends included; none after 8000 pops (stale ones
  // included) or when the search runs dry. Straight steps cost 1, diagonal
  // ones sqrt 2, half onto a street, 0.35 more for a change of direction; a
  // diagonal never cuts past a blocked or street corner.
  std::optional<std::vector<std::int32_t>> route(std::span<const std::int32_t> starts);
  // The ring one tile outside the n x n footprint at (x, y), in stretches:
  // cut where it leaves the window or meets a blocked tile, left out where
  // a street already runs alongside it (joined to that street by spokes).
  std::vector<RingRun> ring_plan(std::int32_t x, std::int32_t y, std::int32_t n) const;
};

// Whether a street may start at map tile (x, y).
using TileTest = std::function<bool(std::int32_t x, std::int32_t y)>;

// The door of a building: on the side of growing rows when that tile is
// free, else on the side facing `target` best; none when no side is free.
std::optional<Door> door_of(const StreetSite& site, const TileTest& free, double target_x, double target_y);

// ---------------------------------------------------------------- tidying

// One owner of a link: a player's town street, or only a track.
struct Who {
  std::int32_t id = 0;
  bool track = false;

  bool operator==(const Who&) const = default;
};

using NodeSet = ::data::util::OrderedSet<std::int64_t>;
using NodeMap = ::data::util::OrderedMap<std::int64_t, NodeSet>;
using OwnerMap = ::data::util::FastMap<std::int64_t, std::vector<Who>>;
using KeepSet = ::data::util::FastSet<std::int64_t>;
// Whether a street may lie on tile (x, y).
using NodeTest = std::function<bool(std::int64_t x, std::int64_t y)>;

// A street link as the tidier receives it.
struct TidyLink {
  std::int64_t a = 0;
  std::int64_t b = 0;
  Who who;
};

// The graph being tidied. Nodes are tile indexes y * width + x; a node
// whose links are all gone stays in `nodes` with an empty set.
struct Tidy {
  NodeMap nodes;
  NodeTest free;
  KeepSet keep;     // never removed or shortened
  OwnerMap owners;  // by edge key max(a, b) + min(a, b) * stride
  std::int64_t width = 0;
  std::int64_t stride = 0;  // width * height

  // What a `take` removed and the diagonals it made instead, to undo it.
  struct Taken {
    std::vector<std::pair<std::int64_t, std::vector<Who>>> removed;
    std::vector<std::pair<std::int64_t, std::int64_t>> added;
  };

  std::int64_t edge_key(std::int64_t a, std::int64_t b) const;
  bool live(std::int64_t n) const;
  std::size_t degree(std::int64_t n) const;
  bool linked(std::int64_t a, std::int64_t b) const;

  // Joins two nodes; an owner already on the link keeps its street over a
  // track.
  void link(std::int64_t a, std::int64_t b, const std::vector<Who>& whos);
  void unlink(std::int64_t a, std::int64_t b);
  // Every owner of every link of n holds it only as a track (or n has none).
  bool track_only(std::int64_t n) const;
  // The ids of the street owners of n's links, repeats kept.
  std::vector<std::int32_t> street_owners(std::int64_t n) const;
  // Both corner tiles of the diagonal a-b are free and no live node, `except`
  // (or -1) aside.
  bool clear_diagonal(std::int64_t a, std::int64_t b, std::int64_t except) const;
  // Removes x from a 2 x 2 block, reconnecting its outside neighbours to the
  // block corner beside them by a diagonal where one fits.
  Taken take(std::int64_t x, const std::array<std::int64_t, 4>& block);
  void undo_take(std::int64_t x, const Taken& taken);
};

struct TidiedLinks {
  NodeMap nodes;
  OwnerMap owners;
};

// Tidies one cluster of links on a width x height grid; a node off the grid
// is refused with Fatal.
TidiedLinks tidy_links(std::int64_t width, std::int64_t height, const NodeTest& free,
                       std::span<const TidyLink> links, const KeepSet& keep);

// The streets of one town: a ring round the town centre, then for each of
// its buildings, nearest first, a door, a path from the door to the network
// and, for most kinds, a ring of its own where it touches the network;
// tidied. `sites` are the buildings near the town (the town included),
// `footprints` other buildings. A town off the map gets nothing.
std::vector<StreetSegment> plan_town_streets(const TileView& view, const StreetSite& town,
                                             std::span<const StreetSite> sites,
                                             std::span<const Footprint> footprints);

// Tidies street segments cluster by cluster (8-connected patches of street
// tiles), each cluster looked up in `cache` first when one is given; the
// cache then holds exactly this call's clusters. Links and door segments
// with an end off the map are dropped.
std::vector<StreetSegment> tidy_streets(const TileView& view, std::span<const StreetSite> sites,
                                        std::span<const Footprint> footprints,
                                        std::span<const StreetSegment> segments, StreetTidyCache* cache);

namespace detail {
using ClusterTidier = std::function<TidiedLinks(std::int64_t width, std::int64_t height, const NodeTest& free,
                                                std::span<const TidyLink> links, const KeepSet& keep)>;
// `tidy_streets` with another cluster tidier in place of `tidy_links`.
std::vector<StreetSegment> tidy_streets_with(const TileView& view, std::span<const StreetSite> sites,
                                             std::span<const Footprint> footprints,
                                             std::span<const StreetSegment> segments, StreetTidyCache* cache,
                                             const ClusterTidier& tidier);
// The segments of `plan_town_streets` before tidying: the door segments,
// then the links in the order they were made.
std::vector<StreetSegment> plan_town_segments(const TileView& view, const StreetSite& town,
                                              std::span<const StreetSite> sites,
                                              std::span<const Footprint> footprints);
// Whether a terrain code is open land.
bool open_land(std::uint8_t code);
}  // namespace detail

// Union-find join with path halving: the smaller root becomes the root of
// the merged tree, so a cluster's root is its smallest index.
void union_(std::vector<std::size_t>& parent, std::size_t a, std::size_t b);

}  // namespace data::map::streets
