// Street tidying over clusters: the raw links of a town or of the whole map
// are split into 8-connected patches of street tiles, each tidied once (or
// taken from the caller's cache by a text of everything the tidier looks
// at), and turned back into segments with the door segments that still end
// at a street tip.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/src/map/streets.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace data::map::streets {

namespace {

// One centre-to-centre link given as cell indices; track is 1 when the segment's track was nonzero
// and 0 otherwise, and owner is carried through to the tidied segments.
struct RawLink {
  std::int64_t a, b;
  std::int32_t owner;
  std::uint8_t track;
};

// A segment with exactly one end on a cell centre: cell is the cell of that centred end, and point
// is the other end, kept as given and reused as the start of the output door segment.
struct RawDoor {
  std::pair<double, double> point;
  std::int64_t cell;
  std::int32_t owner;
};

// The links of one connected patch in input order, and the cells of that patch where some door
// ends; a door whose cell is no link end never enters a group.
struct Group {
  std::vector<RawLink> links;
  ::data::util::OrderedSet<std::int64_t> door_cells;
};

// Only exact half values count, e.g. 3.5 gives 0.5; a negative value such as -0.5 gives a
// remainder of -0.5 and fails, though its floor of -1 would fall off the map anyway.
bool at_centre(double v) { return std::fmod(v, 1.0) == 0.5; }

// floor(v) as a 64-bit integer, saturated; NaN gives 0.
std::int64_t floor_i64(double v) {
  if (std::isnan(v)) return 0;
  const double f = std::floor(v);
  // The bound is 2^63 as a double; converting a value at or past it to a 64-bit integer is
  // undefined behaviour, so both ends saturate instead.
  if (f <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  if (f >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(f);
}

// The cell of a point on the map, or none off it: a cell index of a point
// beyond the edge would name a cell of the next row.
std::optional<std::int64_t> cell_of(const TileView& v, std::pair<double, double> p) {
  const std::int64_t x = floor_i64(p.first);
  const std::int64_t z = floor_i64(p.second);
  if (x < 0 || z < 0 || x >= v.width || z >= v.height) return std::nullopt;
  // With width 10 the point (3.5, 2.5) gives x 3, z 2 and cell 2*10 + 3 = 23.
  return z * static_cast<std::int64_t>(v.width) + x;
}

// The inverse of cell_of for centres: cell 23 with width 10 gives (3.5, 2.5); cells are
// non-negative here, so % and / give column and row.
std::pair<double, double> centre(std::int64_t cell, std::int64_t width) {
  return {static_cast<double>(cell % width) + 0.5, static_cast<double>(cell / width) + 0.5};
}

// Root of i with path halving: each step points i at its grandparent, so later finds along the
// same chain are shorter.
std::size_t find(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// Writes only the one- and two-byte forms; the caller passes 48 plus a nine-bit mask, at most 48 +
// 511 = 559, which is below 0x800 and so fits in two bytes.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Where a street may lie: on open land and under no footprint. Inside the
// clusters' box the footprints are looked up in flags, outside it square by
// square.
class OpenCells {
 public:
  // The box is the bounding box of the given cells grown by one cell on each side and clipped to
  // the map, so every 3x3 probe that cluster_key makes round a node cell lands inside it and is
  // answered from blocked_.
  OpenCells(const TileView& view, std::span<const StreetSite> sites, std::span<const Footprint> footprints,
            const std::vector<std::int64_t>& cells)
      : view_(view), sites_(sites), footprints_(footprints) {
    const auto w = static_cast<std::int64_t>(view.width);
    std::int64_t min_x = std::numeric_limits<std::int64_t>::max(), min_z = min_x;
    std::int64_t max_x = std::numeric_limits<std::int64_t>::min(), max_z = max_x;
    for (const std::int64_t c : cells) {
      min_x = std::min(min_x, c % w);
      max_x = std::max(max_x, c % w);
      min_z = std::min(min_z, c / w);
      max_z = std::max(max_z, c / w);
    }
    x0_ = std::max<std::int64_t>(0, min_x - 1);
    z0_ = std::max<std::int64_t>(0, min_z - 1);
    x1_ = std::min<std::int64_t>(w - 1, max_x + 1);
    z1_ = std::min<std::int64_t>(static_cast<std::int64_t>(view.height) - 1, max_z + 1);
    bw_ = x1_ - x0_ + 1;
    blocked_.assign(static_cast<std::size_t>(bw_ * (z1_ - z0_ + 1)), 0);
    // Sites and footprints block alike; each square is clipped to the box, so one lying wholly
    // outside marks nothing here and is found by the slow scan instead.
    for (const StreetSite& s : sites) mark(s.x, s.z, s.size);
    for (const Footprint& f : footprints) mark(f.x, f.z, f.size);
  }

  bool operator()(std::int64_t x, std::int64_t z) const {
    // Off-map and non-open tiles are closed before any footprint is looked at, inside the box or
    // out.
    if (x < 0 || z < 0 || x >= view_.width || z >= view_.height) return false;
    const auto i = static_cast<std::size_t>(z * static_cast<std::int64_t>(view_.width) + x);
    if (i >= view_.tiles.size() || !detail::open_land(view_.tiles[i])) return false;
    if (x >= x0_ && x <= x1_ && z >= z0_ && z <= z1_) {
      return blocked_[static_cast<std::size_t>((z - z0_) * bw_ + (x - x0_))] == 0;
    }
    // Outside the box each query costs one pass over all sites and footprints; a square covers x
    // in [fx, fx + size) and z in [fz, fz + size).
    const auto under = [&](std::int64_t fx, std::int64_t fz, std::int64_t size) {
      return x >= fx && x < fx + size && z >= fz && z < fz + size;
    };
    for (const StreetSite& s : sites_) {
      if (under(s.x, s.z, s.size)) return false;
    }
    for (const Footprint& f : footprints_) {
      if (under(f.x, f.z, f.size)) return false;
    }
    return true;
  }

 private:
  void mark(std::int64_t fx, std::int64_t fz, std::int64_t size) {
    for (std::int64_t z = std::max(fz, z0_); z < std::min(fz + size, z1_ + 1); ++z) {
      for (std::int64_t x = std::max(fx, x0_); x < std::min(fx + size, x1_ + 1); ++x) {
        blocked_[static_cast<std::size_t>((z - z0_) * bw_ + (x - x0_))] = 1;
      }
    }
  }

  const TileView& view_;
  std::span<const StreetSite> sites_;
  std::span<const Footprint> footprints_;
  std::int64_t x0_ = 0, z0_ = 0, x1_ = -1, z1_ = -1, bw_ = 0;
  std::vector<std::uint8_t> blocked_;
};

// The text of everything the tidier looks at for a group: its links with
// owners and tracks, its door cells, and which cells round each link cell
// are open.
std::string cluster_key(const Group& g, const OpenCells& open, std::int64_t width) {
  // Links are written as "a,b,owner" with a trailing t for a track link, in input order, so the
  // same links in another order give another key and a fresh tidy.
  std::string key;
  for (const RawLink& l : g.links) {
    key += std::to_string(l.a) + "," + std::to_string(l.b) + "," + std::to_string(l.owner);
    if (l.track == 1) key += 't';
    key += ';';
  }
  key += "|;";
  // Door cells are sorted so the key does not depend on the set's iteration order.
  std::vector<std::int64_t> doors(g.door_cells.begin(), g.door_cells.end());
  std::sort(doors.begin(), doors.end());
  for (std::size_t i = 0; i < doors.size(); ++i) key += (i ? "," : "") + std::to_string(doors[i]);
  key += ";|;";
  ::data::util::FastSet<std::int64_t> seen;
  // One character per distinct link cell, in first-seen order: bit k of the mask is set when the
  // cell at offset (k%3-1, k/3-1) is open, so bit 4 is the cell itself; e.g. only the cell and its
  // east neighbour open sets bits 4 and 5, mask 48, character code 96.
  for (const RawLink& l : g.links) {
    for (const std::int64_t c : {l.a, l.b}) {
      if (!seen.insert(c).second) continue;
      const std::int64_t x = c % width;
      const std::int64_t z = c / width;
      std::uint32_t mask = 0;
      for (std::uint32_t k = 0; k < 9; ++k) {
        if (open(x + static_cast<std::int64_t>(k % 3) - 1, z + static_cast<std::int64_t>(k / 3) - 1))
          mask |= 1U << k;
      }
      append_utf8(key, 48 + mask);
    }
  }
  return key;
}

// Hands the group's links to the tidier with its door cells as the keep set and open as the node
// test, then reads the tidier's node graph back as segments.
std::shared_ptr<const TidiedCluster> tidy_group(const Group& g, const TileView& view, const OpenCells& open,
                                                const detail::ClusterTidier& tidier) {
  const auto w = static_cast<std::int64_t>(view.width);
  const auto h = static_cast<std::int64_t>(view.height);
  std::vector<TidyLink> links;
  links.reserve(g.links.size());
  for (const RawLink& l : g.links) links.push_back({l.a, l.b, {l.owner, l.track == 1}});
  KeepSet keep(g.door_cells.begin(), g.door_cells.end());
  const TidiedLinks tidied = tidier(w, h, NodeTest(std::cref(open)), links, keep);
  auto cluster = std::make_shared<TidiedCluster>();
  for (const auto& [a, set] : tidied.nodes) {
    for (const std::int64_t b : set) {
      // Each undirected edge is seen from both ends; only the lower cell emits it and files its
      // segments under itself, so the output walk meets each edge once. With w = h = 10 the edge
      // 3-17 is found at 17 + 3*100 = 317.
      if (b < a) continue;
      const auto o = tidied.owners.find(b + a * w * h);  // the edge key of a-b, b >= a
      if (o == tidied.owners.end()) continue;
      // One segment per owner recorded on the edge, so an edge with two owners yields two segments
      // with the same ends.
      for (const Who& who : o->second) {
        cluster->segs[a].push_back(
            {centre(a, w), centre(b, w), who.id, static_cast<std::uint8_t>(who.track ? 1 : 0)});
      }
    }
  }
  // A door cell the tidier removed gets degree 0; only doors whose cell ends with exactly one
  // neighbour reach the output.
  for (const std::int64_t d : g.door_cells) {
    const auto it = tidied.nodes.find(d);
    cluster->door_degree[d] = it == tidied.nodes.end() ? 0 : it->second.size();
  }
  return cluster;
}

}  // namespace

// Only these four tile codes count as land a street may cross.
bool detail::open_land(std::uint8_t code) { return code == 2 || code == 3 || code == 4 || code == 7; }

std::vector<StreetSegment> detail::tidy_streets_with(const TileView& view, std::span<const StreetSite> sites,
                                                     std::span<const Footprint> footprints,
                                                     std::span<const StreetSegment> segments,
                                                     StreetTidyCache* cache, const ClusterTidier& tidier) {
  // 1. Links between cell centres, and doors: one end at a centre.
  std::vector<RawLink> links;
  std::vector<RawDoor> doors;
  // Segments with neither end on a centre are dropped, as are links with an end off the map or
  // both ends in one cell.
  for (const StreetSegment& s : segments) {
    const bool ca = at_centre(s.a.first) && at_centre(s.a.second);
    const bool cb = at_centre(s.b.first) && at_centre(s.b.second);
    if (ca && cb) {
      const auto a = cell_of(view, s.a);
      const auto b = cell_of(view, s.b);
      if (a && b && *a != *b)
        links.push_back({*a, *b, s.owner, static_cast<std::uint8_t>(s.track != 0 ? 1 : 0)});
    } else if (ca != cb) {
      // A door whose centred end lies off the map is dropped.
      if (const auto c = cell_of(view, ca ? s.a : s.b)) doors.push_back({ca ? s.b : s.a, *c, s.owner});
    }
  }
  // With no links there are no clusters, so doors are dropped too and the result is empty.
  if (links.empty()) return {};
  const auto w = static_cast<std::int64_t>(view.width);

  // 3. Nodes in order of first appearance; every 8-connected patch one cluster.
  std::vector<std::int64_t> nodes;
  ::data::util::FastMap<std::int64_t, std::size_t> node_of;
  // try_emplace keeps a cell's first index, so nodes holds each cell once and node_of maps it back
  // to that index.
  for (const RawLink& l : links) {
    for (const std::int64_t c : {l.a, l.b}) {
      if (node_of.try_emplace(c, nodes.size()).second) nodes.push_back(c);
    }
  }
  std::vector<std::size_t> parent(nodes.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  // Linked cells share a root first; adjacent node cells are then joined even with no link between
  // them.
  for (const RawLink& l : links) union_(parent, node_of.at(l.a), node_of.at(l.b));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::int64_t x = nodes[i] % w;
    const std::int64_t z = nodes[i] / w;
    // These four offsets are half of the eight neighbours; the other half is covered when the scan
    // reaches that neighbour. The column test stops x+1 or x-1 wrapping into another row, and dz
    // is never negative, so no test against row zero is needed.
    for (const auto& [dx, dz] : {std::pair{1, 0}, std::pair{-1, 1}, std::pair{0, 1}, std::pair{1, 1}}) {
      const std::int64_t nx = x + dx;
      const std::int64_t nz = z + dz;
      if (nx < 0 || nx >= w || nz >= static_cast<std::int64_t>(view.height)) continue;
      if (const auto it = node_of.find(nz * w + nx); it != node_of.end()) union_(parent, i, it->second);
    }
  }
  // One box for all clusters of the call, built from every node cell.
  const OpenCells open(view, sites, footprints, nodes);

  // 4. Groups by root, links in input order, door cells of node cells.
  ::data::util::OrderedMap<std::size_t, Group> groups;
  // Both ends of a link share a root, so the root of a alone places the link.
  for (const RawLink& l : links) groups[find(parent, node_of.at(l.a))].links.push_back(l);
  for (const RawDoor& d : doors) {
    const auto it = node_of.find(d.cell);
    // Door cells form a set, so several doors in one cell add it once.
    if (it != node_of.end()) groups[find(parent, it->second)].door_cells.insert(d.cell);
  }

  // 5. Each group tidied, or found by its key.
  StreetTidyCache fresh;
  ::data::util::FastMap<std::size_t, std::shared_ptr<const TidiedCluster>> cluster_of;
  // With a cache, a group is tidied only when its key is neither in the caller's cache nor met
  // earlier in this call, so identical groups in one call share one tidied cluster.
  for (const auto& [root, g] : groups) {
    std::shared_ptr<const TidiedCluster> cluster;
    if (cache) {
      std::string key = cluster_key(g, open, w);
      if (const auto hit = cache->find(key); hit != cache->end()) {
        cluster = hit->second;
      } else if (const auto again = fresh.find(key); again != fresh.end()) {
        cluster = again->second;
      } else {
        cluster = tidy_group(g, view, open, tidier);
      }
      // Every key of this call is recorded, whether it was found or freshly tidied.
      fresh.insert_or_assign(std::move(key), cluster);
    } else {
      cluster = tidy_group(g, view, open, tidier);
    }
    cluster_of.emplace(root, std::move(cluster));
  }
  // 6. The cache keeps exactly this call's clusters.
  if (cache) *cache = std::move(fresh);

  // 7. The tidied links of each node's cell, then the doors at street tips.
  const auto cluster_at = [&](std::size_t node) -> const TidiedCluster& {
    const auto it = cluster_of.find(find(parent, node));
    if (it == cluster_of.end()) ::data::util::fatal("no entry found for key");
    return *it->second;
  };
  std::vector<StreetSegment> out;
  // Segments come out in node order, each edge under its lower cell.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const TidiedCluster& c = cluster_at(i);
    if (const auto it = c.segs.find(nodes[i]); it != c.segs.end())
      out.insert(out.end(), it->second.begin(), it->second.end());
  }
  ::data::util::FastSet<std::string> door_keys;
  // A door is kept only when its cell is a street tip, degree exactly 1, and once per point text
  // and owner, the point written in JavaScript number form; it becomes a segment from its point to
  // its cell centre with track 0.
  for (const RawDoor& d : doors) {
    const auto node = node_of.find(d.cell);
    if (node == node_of.end()) continue;
    const TidiedCluster& c = cluster_at(node->second);
    const auto degree = c.door_degree.find(d.cell);
    if (degree == c.door_degree.end() || degree->second != 1) continue;
    std::string key = ::data::util::js::num_to_string(d.point.first) + "," +
                      ::data::util::js::num_to_string(d.point.second) + "," + std::to_string(d.owner);
    if (!door_keys.insert(std::move(key)).second) continue;
    out.push_back({d.point, centre(d.cell, w), d.owner, 0});
  }
  return out;
}

// The public entry: the same work with tidy_links as the tidier.
std::vector<StreetSegment> tidy_streets(const TileView& view, std::span<const StreetSite> sites,
                                        std::span<const Footprint> footprints,
                                        std::span<const StreetSegment> segments, StreetTidyCache* cache) {
  return detail::tidy_streets_with(view, sites, footprints, segments, cache, tidy_links);
}

}  // namespace data::map::streets
