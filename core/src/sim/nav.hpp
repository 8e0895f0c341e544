#pragma once
// Navigation: where units may stand and walk, and where a route should end.
//
// The navigation grid keeps, per tile, the terrain class, the buildings and
// resource nodes standing on it and the land, sea and base (building-free
// land) component it belongs to. Building changes only queue the tiles whose
// occupancy switched; the labels are brought up to date lazily, before the
// next reader, by a local repair around those tiles or by a full relabel.
// A felled forest or a used-up deposit asks for a full relabel; while the
// grid knows every tile that changed since the last one, it reaches the very
// same labels by repairing around those tiles and renumbering.
//
// Positions are in tile units: a position lies on tile (floor(x), floor(z)),
// tile (x, z) has index z * w + x, and per-tile layers are flat arrays in
// index order.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/src/data/types_base.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"
#include "data/src/util/heap.hpp"

namespace core::sim::nav {

using Domain = data::data::types::Domain;

// Where a route should end: an inclusive rectangle of tiles and an exact
// point. Tile coordinates are compared as floats, so a rectangle may be grown
// by a fractional margin.
struct Goal {
  double x0 = 0;
  double z0 = 0;
  double x1 = 0;
  double z1 = 0;
  double px = 0;
  double pz = 0;
  bool point = false;  // end exactly at (px, pz) when it can be reached

  friend bool operator==(const Goal&, const Goal&) = default;
};

constexpr auto record_of(const Goal*) {
  namespace rec = data::util::record;
  return rec::fields("Goal", rec::field("x0", &Goal::x0), rec::field("z0", &Goal::z0),
                     rec::field("x1", &Goal::x1), rec::field("z1", &Goal::z1), rec::field("px", &Goal::px),
                     rec::field("pz", &Goal::pz), rec::field("point", &Goal::point));
}

// Terrain classes of the `terrain` layer.
inline constexpr std::uint8_t CLASS_BLOCKED = 0;
inline constexpr std::uint8_t CLASS_LAND = 1;
inline constexpr std::uint8_t CLASS_WATER = 2;

// The class of a map terrain code: water codes are water, open land codes
// land, forest, mountains and unknown codes blocked.
constexpr std::uint8_t terrain_class(std::uint8_t code) {
  if (code <= 1) return CLASS_WATER;
  if (code <= 4 || code == 7) return CLASS_LAND;
  return CLASS_BLOCKED;
}

// Bits of NavGrid::pass: the tile may be entered on land, at sea (air
// enters every tile and has no bit of its own).
inline constexpr std::uint8_t PASS_LAND = 1;
inline constexpr std::uint8_t PASS_SEA = 2;
constexpr std::uint8_t pass_bit(Domain d) { return d == Domain::sea ? PASS_SEA : PASS_LAND; }

// Land components of at most this many tiles are too small to send units to;
// inside a land mass of more than POCKET_MASS tiles they are pockets that
// buildings have sealed off.
inline constexpr std::int32_t SMALL_COMPONENT = 63;
inline constexpr std::int32_t POCKET_MASS = 127;

// Longest queue of changed tiles that is repaired locally; a longer one gets
// a full relabel.
inline constexpr std::size_t MAX_INCREMENTAL = 20000;

// Half the width of a unit's body: the corridor a straight join or a
// smoothing shortcut of a path must clear.
inline constexpr double BODY = 0.28;

// What the grid saves: every layer and the pending work, in saved order
// (its declaration lives with the grid's codec, in nav_codec.cpp).
struct NavGridState {
  std::size_t w = 0;
  std::size_t h = 0;
  std::vector<std::uint8_t> terrain;            // terrain class per tile
  std::vector<std::uint8_t> tiles;              // the map's terrain code per tile
  std::vector<std::int32_t> occ;                // non-walkable building on the tile, 0 for none
  std::vector<std::int32_t> bld;                // any building on the tile, 0 for none
  std::vector<std::int32_t> node;               // resource node covering the tile, 0 for none
  std::vector<std::int32_t> node_block;         // blocking resource node covering the tile, 0 for none
  std::vector<std::int32_t> land_comp;          // land label, 0 outside every land component
  std::vector<std::int32_t> sea_comp;           // sea label, 0 outside every sea component
  std::vector<std::int32_t> base_comp;          // label of the land mass without buildings
  std::vector<std::int32_t> land_comp_size{0};  // tiles per land label; entry 0 is 0
  std::vector<std::int32_t> sea_comp_size{0};
  std::vector<std::int32_t> base_comp_size{0};
  std::uint32_t base_comp_size_gen = 0;  // full relabels so far
  bool comp_dirty = true;                // labels need a full relabel before use
  std::uint32_t version = 0;             // grows with every change of passability layers
  std::vector<std::size_t> changed;      // tiles whose occupancy switched since the last refresh

  friend bool operator==(const NavGridState&, const NavGridState&) = default;
};

// The tile under a point on a row-major grid of w x h tiles (the map and
// every grid laid over it); none off the grid (negative, too large or NaN).
inline std::optional<std::size_t> tile_under(std::size_t w, std::size_t h, double x, double z) {
  const double fx = std::floor(x), fz = std::floor(z);
  if (!(fx >= 0 && fz >= 0 && fx < static_cast<double>(w) && fz < static_cast<double>(h)))
    return std::nullopt;
  return static_cast<std::size_t>(fz) * w + static_cast<std::size_t>(fx);
}

class NavGrid : public NavGridState {
 public:
  NavGrid() = default;
  // The grid of a map, no labels yet. A map with fewer than w * h terrain
  // codes is fatal.
  explicit NavGrid(const data::map::terrain::GameMap& map);

  bool in_bounds(std::int64_t tx, std::int64_t tz) const {
    return tx >= 0 && tz >= 0 && static_cast<std::uint64_t>(tx) < w && static_cast<std::uint64_t>(tz) < h;
  }

  // Whether tile `i` may be entered in `domain`. Reads only.
  bool passable(Domain domain, std::size_t i) const {
    switch (domain) {
      case Domain::land:
        return occ[i] == 0 && terrain[i] == CLASS_LAND && node_block[i] == 0;
      case Domain::sea:
        return occ[i] == 0 && terrain[i] == CLASS_WATER;
      default:
        return true;
    }
  }

  // Per tile, PASS_LAND and PASS_SEA when `passable` holds for that domain:
  // the path searches and line tests read one byte per tile instead of three
  // layers. The layers it derives from (occ, terrain, node_block) are written
  // only through the members below, which keep it in step; after the layers
  // were replaced whole (a restore), rebuild_pass brings it back.
  std::span<const std::uint8_t> pass() const { return pass_; }
  void rebuild_pass();
  // Whether every tile's pass byte agrees with the layers.
  bool pass_in_step() const;
  // The terrain class of one tile (a forest felled, a tile cleared). The
  // labels and `version` are the caller's to mark.
  void set_terrain(std::size_t tile, std::uint8_t cls);
  // Clears resource node `id` from one tile, where it stands there.
  void clear_node(std::size_t tile, std::int32_t id);

  // Whether the tile is land with no building and no resource node on it,
  // walkable ones included: ground a unit may be put down on.
  bool bare_land(std::size_t i) const { return terrain[i] == CLASS_LAND && bld[i] == 0 && node[i] == 0; }

  // The tile under the position; none off the grid (negative, too large or
  // NaN).
  std::optional<std::size_t> tile_under(double x, double z) const { return nav::tile_under(w, h, x, z); }

  // Whether the tile under the position may be entered; false off the grid.
  // Reads only, so other threads may call it while nothing writes to the
  // grid.
  bool passable_at(Domain domain, double x, double z) const {
    const std::optional<std::size_t> t = tile_under(x, z);
    return t && passable(domain, *t);
  }

  // Marks (`place`) or clears building `id` on the size x size tiles from
  // (x, z); tiles off the grid are skipped. Tiles whose occupancy switches
  // are queued for the next refresh; `version` grows on every call.
  void set_building(std::uint32_t id, std::int32_t x, std::int32_t z, std::int32_t size, bool walkable,
                    bool place);

  // Writes resource node `id` over its size x size footprint from (tx, tz);
  // a metal node also blocks land movement. Tiles off the grid are skipped.
  // Used while the match is set up, before any label is computed.
  void set_node(std::uint32_t id, data::map::terrain::NodeKind kind, std::int32_t tx, std::int32_t tz,
                std::int32_t size);

  // Brings every label and size list up to date. Every reader of the
  // labels calls this first (directly or through the queries below).
  void refresh_components();
  // Whether a change of the grid waits for `refresh_components`.
  bool labels_stale() const { return comp_dirty || !changed.empty(); }
  // For readers of a grid they may not change (the computer players, whose
  // think phase refreshes the labels first): a stale label read there would
  // be a silently wrong answer, so it is fatal instead.
  void expect_fresh_labels() const;
  // The full relabel of all three kinds.
  void rebuild_components();
  // Labels the 4-connected components of `mask` (w * h entries) into
  // `labels`, 1.. in the order of each component's lowest tile, and puts
  // the tile count per label into `sizes` (entry 0 is 0). `stack` is
  // working space; every buffer keeps its capacity.
  static void fill(std::size_t w, std::size_t h, std::span<const std::uint8_t> mask,
                   std::vector<std::int32_t>& labels, std::vector<std::size_t>& stack,
                   std::vector<std::int32_t>& sizes);

  // The label readers come in pairs: on a grid the caller may change they
  // refresh the labels first; on a read-only one the labels must be fresh
  // already (`expect_fresh_labels`).
  //
  // The sea label of a tile for sea, its land label otherwise; a tile off
  // the grid is fatal.
  std::int32_t comp(Domain domain, std::size_t tile);
  std::int32_t comp(Domain domain, std::size_t tile) const;
  // Whether the tile lies in a small land area that buildings have cut off
  // from a sizeable land mass; a tile off the grid is fatal.
  bool is_pocket(std::size_t tile);
  bool is_pocket(std::size_t tile) const;

  // Repairs one layer (land or sea) after the occupancy of the queued tiles
  // switched. Gives the same partition as a full relabel: components keep
  // their label where they can, new ones get labels at the end of `sizes`,
  // emptied labels keep a size of 0.
  void update(std::span<const std::size_t> queue, std::vector<std::int32_t>& labels,
              std::vector<std::int32_t>& sizes, bool land);

  // Full relabels this grid ran (not saved): a relabel asked for after a
  // change of a few tiles is done in place and does not count here.
  std::uint64_t whole_relabels() const { return whole_relabels_; }

  // The tile nearest to (x, z) that is passable for `domain` within `radius`
  // rings, and when `comp` is not 0 in that component; -1 when none. Labels
  // are read (and on a changeable grid refreshed) only when `comp` is not 0.
  std::int32_t nearest_passable(Domain domain, std::int32_t comp, std::int32_t radius, double x, double z);
  std::int32_t nearest_passable(Domain domain, std::int32_t comp, std::int32_t radius, double x,
                                double z) const;
  // The nearest free land tile within `radius` rings that lies in a land
  // component of more than 63 tiles and on the land mass of the start; -1
  // when none.
  std::int32_t nearest_free_land(std::int32_t radius, double x, double z);
  // Whether the segment crosses only passable tiles, sampled at most 0.35
  // tiles apart; with a positive half-width also both sides of the segment.
  bool clear_line(Domain domain, double x0, double z0, double x1, double z1, double half_width) const;

  // Working buffers, not saved; empty after a restore, they grow at first
  // use and keep their capacity.
  std::vector<std::uint8_t> mask;  // tiles of the kind being relabelled
  std::vector<std::size_t> stack;  // tiles still to visit in a flood
  std::vector<std::int32_t> mark;  // per tile, the search that claimed it; all 0 between uses

 private:
  // Working state of the local repair, kept between calls so that a refresh
  // in steady state allocates nothing.
  struct Search {
    std::vector<std::size_t> queue;  // tiles claimed, in order; only grows
    std::size_t cursor = 0;
    std::int32_t size = 0;
    std::size_t parent = 0;
    bool done = false;
  };
  struct Repair {
    std::vector<std::size_t> closed;
    std::vector<std::size_t> opened;
    data::util::OrderedMap<std::int32_t, std::size_t> groups;  // label -> slot in `boundary`
    std::vector<std::vector<std::size_t>> boundary;            // per group, its boundary tiles
    std::vector<Search> searches;
    std::vector<std::pair<std::int32_t, std::size_t>> beside;  // (label, neighbour) of an opened tile
    bool order_kept = false;  // the labels kept the order of their components' lowest tiles
  };

  // The three kinds of component; a bit each in `ordered_`.
  enum class Kind : std::uint8_t { land, sea, base };
  struct Layer;  // the layer under repair and its passability
  bool open_in(Kind kind, std::size_t t) const;
  void repair(std::span<const std::size_t> queue, std::vector<std::int32_t>& labels,
              std::vector<std::int32_t>& sizes, Kind kind);
  bool relabel_in_place();
  void renumber(std::vector<std::int32_t>& labels, std::vector<std::int32_t>& sizes, Kind kind);
  void reshaped(std::size_t tile);
  void classify(const Layer& layer, std::span<const std::size_t> queue);
  void close(const Layer& layer);
  void gather(const Layer& layer);
  void split(const Layer& layer, std::int32_t label, std::span<const std::size_t> boundary);
  std::size_t run_searches(const Layer& layer, std::int32_t label, std::size_t n);
  bool turn(const Layer& layer, std::int32_t label, std::size_t k, std::size_t& active);
  void merge(std::size_t k, std::size_t r, std::size_t& active);
  std::size_t uf_find(std::size_t k);
  void join(const Layer& layer);
  void collect_beside(const Layer& layer, std::size_t t);

  std::uint8_t pass_of(std::size_t i) const {
    return static_cast<std::uint8_t>((passable(Domain::land, i) ? PASS_LAND : 0) |
                                     (passable(Domain::sea, i) ? PASS_SEA : 0));
  }

  std::vector<std::uint8_t> pass_;
  // The labels and sizes are what a whole relabel would give now: nothing
  // that any of the three masks reads changed since the last one. A relabel
  // asked for then (a resource node cleared that blocked nothing) only
  // counts itself.
  bool labels_exact_ = false;
  // Tiles whose terrain class or node blocking changed since the last
  // relabel, and whether that list is complete: then a relabel asked for
  // repairs the components around them and renumbers the labels in
  // whole-relabel order instead of flooding the whole map. Incomplete after
  // a restore, the layers replaced whole or a node set down, and once it
  // grows past MAX_INCREMENTAL.
  std::vector<std::size_t> reshaped_;
  bool reshaped_known_ = false;
  // Per kind (bit 1 << Kind), whether its labels still run in whole-relabel
  // order: a repair that changed nothing of a layer leaves it so.
  std::uint8_t ordered_ = 0;
  std::vector<std::int32_t> renumbered_;  // old label -> new label while renumbering
  std::vector<std::int32_t> resized_;     // the renumbered size list being built
  std::uint64_t whole_relabels_ = 0;

  std::vector<std::size_t> taken_;  // the queue under repair
  Repair repair_;
};

// ---------------------------------------------------------------------------
// Grid pathfinder: A* over the tiles of a navigation grid under a node budget.
// Its sources are nav_path.cpp.

// The search record of one tile, eight bytes so that a search's working set
// stays small: the cost so far, and a tag holding the number of the search
// that last reached the tile (its epoch), whether that search expanded it,
// whether its route crosses it, and the step from the tile's parent. A new
// search never clears the records one by one: a record counts only while its
// epoch is the pathfinder's.
struct NodeState {
  float g = 0;
  std::uint32_t tag = 0;
};

// Storage for node records: zeroed memory from calloc, which takes fresh
// pages for a large block without writing them, and no value-initialisation
// of its own (a zeroed record is one that no search reached), so that the
// records of tiles a pathfinder never reaches take no memory. Only a fresh
// block may be grown without a value: see Pathfinder::reset_nodes.
template <class T>
struct ZeroedRecords {
  using value_type = T;
  ZeroedRecords() = default;
  template <class U>
  ZeroedRecords(const ZeroedRecords<U>&) {}  // NOLINT: rebinding
  T* allocate(std::size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <class U>
  void construct(U*) {}
  template <class U, class A, class... More>
  void construct(U* p, A&& a, More&&... more) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a), std::forward<More>(more)...);
  }
  friend bool operator==(const ZeroedRecords&, const ZeroedRecords&) { return true; }
};

// The parts of NodeState::tag.
inline constexpr std::uint32_t NODE_STEP = 7;    // index of the step from the parent
inline constexpr std::uint32_t NODE_CLOSED = 8;  // expanded
inline constexpr std::uint32_t NODE_ROUTE = 16;  // on the route of the last search
inline constexpr std::uint32_t NODE_EPOCH_SHIFT = 5;
inline constexpr std::uint32_t MAX_EPOCH = (1u << (32 - NODE_EPOCH_SHIFT)) - 1;

// An optional extra cost of stepping onto a tile: non-negative, a search
// that meets a negative or NaN cost is fatal. It refers to a callable that
// outlives the search and allocates nothing.
class Avoid {
 public:
  Avoid() = default;
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, Avoid> &&
           std::is_invocable_r_v<double, const F&, std::size_t>)
      Avoid(const F& f)  // NOLINT: implicit, so callers pass a lambda as it is
      : obj_(&f),
        call_([](const void* o, std::size_t t) -> double { return (*static_cast<const F*>(o))(t); }) {}

  explicit operator bool() const { return call_ != nullptr; }
  double operator()(std::size_t tile) const { return call_(obj_, tile); }

 private:
  const void* obj_ = nullptr;
  double (*call_)(const void*, std::size_t) = nullptr;
};

// The last stamp before the stamps wrap back to 1.
inline constexpr std::uint32_t MAX_STAMP = 4294967279u;

// What the pathfinder saves; the node records, open list and trail are
// working state.
struct PathfinderState {
  std::uint32_t stamp = 0;       // number of the current search, 0 before the first
  std::uint64_t expansions = 0;  // tiles expanded by all searches so far
  double max_nodes = 14000;      // default node budget of one search
  bool partial = false;          // the last search ran out of budget

  friend bool operator==(const PathfinderState&, const PathfinderState&) = default;
};

// One per grid and per thread: a search writes its node records.
class Pathfinder : public PathfinderState {
 public:
  // A restored pathfinder: no node records until reset_nodes.
  Pathfinder();
  // For the grid's w * h tiles, with the default budget of that size.
  explicit Pathfinder(const NavGrid& grid);

  // max(14000, round(0.35 * w * h)).
  static double default_max_nodes(std::size_t w, std::size_t h);

  // Gives the pathfinder `n` zeroed node records (after a restore, n = w * h).
  void reset_nodes(std::size_t n);
  // Hands the memory of the node records back to the system (where it
  // can), leaving them as never reached: a pathfinder that searches now and
  // then holds only the pages its latest searches touched.
  void release_nodes();

  // A route from (x, z) to `goal` for `domain`, expanding at most `max_nodes`
  // tiles (the pathfinder's own budget when absent): the waypoints as
  // x0, z0, x1, z1, ... (possibly none), or no route when no reached tile is
  // nearer the goal than the start. Leaves `partial` and `expansions` set.
  // The grid must be the one the node records were made for.
  std::optional<std::vector<double>> find(const NavGrid& grid, Domain domain, const Goal& goal,
                                          std::optional<double> max_nodes, double x, double z,
                                          Avoid avoid = {});
  // `find` without the copy: whether there is a route, whose waypoints
  // `route()` holds until the next search.
  bool find_route(const NavGrid& grid, Domain domain, const Goal& goal, std::optional<double> max_nodes,
                  double x, double z, Avoid avoid = {});
  std::span<const double> route() const { return legs_; }

  // Shortens `points` (x, z pairs) from the start (x, z): from each anchor,
  // the farthest of the next 39 waypoints that a clear line reaches (and,
  // with `avoid`, that is not dearer than the route). Uses the route of the
  // last search for `dearer`.
  std::vector<double> smooth(const NavGrid& grid, Domain domain, std::span<const double> points, double x,
                             double z, Avoid avoid) const;

  // Whether the segment samples a costly tile that the route of the last
  // search (marked when it had extra costs) did not cross.
  bool dearer(const NavGrid& grid, double ax, double az, double bx, double bz, Avoid avoid) const;

  std::vector<NodeState, ZeroedRecords<NodeState>> nodes;
  data::util::heap::SplitMinHeap heap;
  std::vector<std::int32_t> trail;  // tiles of the last route, end tile first

 private:
  void next_stamp();
  void next_epoch();
  std::int32_t search(const NavGrid& grid, Domain domain, const Goal& goal, double budget, std::size_t start,
                      Avoid avoid, bool& found);
  void mark_route();
  // `smooth` into `out` (replacing its contents), so that a search can reuse
  // its storage.
  void smooth_into(const NavGrid& grid, Domain domain, std::span<const double> points, double x, double z,
                   Avoid avoid, std::vector<double>& out) const;

  // The epoch of the current search in the node records: counted apart from
  // the saved stamp, from 1 after every reset, so that it fits the tag; at
  // its wrap every record is cleared.
  std::uint32_t epoch_ = 0;
  // Working storage of `find`, kept between searches so that a search in
  // steady state allocates only the route it returns: the tile centres of
  // the route, and its smoothed legs.
  std::vector<double> raw_;
  std::vector<double> legs_;
};

}  // namespace core::sim::nav

// The saved forms, expanded once in the module's sources.
namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

template <>
struct data::util::record::Codec<core::sim::nav::Goal> {
  static void write(msgpack::Writer& w, const core::sim::nav::Goal& g);
  static void read(msgpack::Reader& r, core::sim::nav::Goal& g);
};

// The grid as its 18 saved fields. Reading checks that the layers fit the
// grid's size and that every label and queued tile can be used as an index.
template <>
struct data::util::record::Codec<core::sim::nav::NavGrid> {
  static void write(msgpack::Writer& w, const core::sim::nav::NavGrid& g);
  static void read(msgpack::Reader& r, core::sim::nav::NavGrid& g);
};

// The pathfinder as its four saved values; a read pathfinder has no node
// records until reset_nodes.
template <>
struct data::util::record::Codec<core::sim::nav::Pathfinder> {
  static void write(msgpack::Writer& w, const core::sim::nav::Pathfinder& p);
  static void read(msgpack::Reader& r, core::sim::nav::Pathfinder& p);
};
