// The street cluster tidier: a fixed sequence of passes over a graph of
// street tiles, each applying a change only where its conditions hold.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "data/src/map/streets.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace data::map::streets {

namespace {

// Both limits sit a hair above 2, so that a stub of length exactly 2 and a
// face of area exactly 2 fall within them.
constexpr double STUB_LIMIT = 2.000000001;
constexpr double FACE_LIMIT = 2.000000001;
// thin_blocks makes at most 12 sweeps and stops after a sweep that removes nothing.
// break_small_faces runs at most 6 times. FACE_STEPS caps the walk of one face so that it ends
// even if the walk never returns to its first link. A dead end is not joined to a tile that is
// already within 4 links of it.
constexpr int BLOCK_SWEEPS = 12;
constexpr int FACE_SWEEPS = 6;
constexpr int FACE_STEPS = 100000;
constexpr int DEAD_END_REACH = 4;

struct Tile {
  std::int64_t x, y;
};

// Node ids are row-major within [0, stride), so n = y * width + x. For example, with width 10,
// node 23 is tile (3, 2). Any id outside that range is fatal, so every caller that passes through
// here also gets a range check.
Tile tile_of(const Tidy& t, std::int64_t n) {
  if (n < 0 || n >= t.stride) {
    ::data::util::fatal("street node " + std::to_string(n) + " off the grid of " + std::to_string(t.stride) +
                        " tiles");
  }
  return {n % t.width, n / t.width};
}

// Gives -1, 0 or 1, the direction of one step along an axis.
std::int64_t sign(std::int64_t v) { return (v > 0) - (v < 0); }

std::vector<std::int64_t> node_ids(const Tidy& t) {
  std::vector<std::int64_t> ids;
  ids.reserve(t.nodes.size());
  for (const auto& [n, set] : t.nodes) ids.push_back(n);
  return ids;
}

// The passes that need a fixed id order start from this; node_ids keeps the map's own order.
std::vector<std::int64_t> sorted_ids(const Tidy& t) {
  std::vector<std::int64_t> ids = node_ids(t);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The first node of a dead end's set, or of anything's.
std::int64_t only_neighbour(const Tidy& t, std::int64_t n) { return *t.nodes.at(n).begin(); }

// ---------------------------------------------------------------- pass 2

std::vector<Who> gap_owners(const Tidy& t, std::int64_t a, std::int64_t b) {
  // When both tiles have street owners, the new link gets the union of their ids as streets.
  // Duplicates by id keep the first entry.
  const std::vector<std::int32_t> sa = t.street_owners(a);
  const std::vector<std::int32_t> sb = t.street_owners(b);
  std::vector<Who> out;
  const auto add = [&](std::int32_t id, bool track) {
    if (std::none_of(out.begin(), out.end(), [id](const Who& w) { return w.id == id; }))
      out.push_back({id, track});
  };
  if (!sa.empty() && !sb.empty()) {
    for (const std::int32_t id : sa) add(id, false);
    for (const std::int32_t id : sb) add(id, false);
    return out;
  }
  // The tile without street owners lends the owners of its links, as tracks.
  const std::int64_t lender = sa.empty() ? a : b;
  // If neither tile has street owners, a is the lender.
  for (const std::int64_t n : t.nodes.at(lender)) {
    const auto it = t.owners.find(t.edge_key(lender, n));
    if (it == t.owners.end()) continue;
    for (const Who& w : it->second) add(w.id, true);
  }
  return out;
}

// Walks the ids in ascending order and links each tile to its right and lower neighbours when they
// are live and not yet linked.
void fill_gaps(Tidy& t, std::int64_t height) {
  for (const std::int64_t a : sorted_ids(t)) {
    const Tile ta = tile_of(t, a);
    const auto join = [&](std::int64_t b) {
      if (!t.live(b) || t.linked(a, b)) return;
      t.link(a, b, gap_owners(t, a, b));
    };
    // The column check stops a + 1 from wrapping onto the next row.
    if (ta.x + 1 < t.width) join(a + 1);
    if (ta.y + 1 < height) join(a + t.width);
  }
}

// ---------------------------------------------------------------- pass 3

void drop_redundant_diagonals(Tidy& t) {
  // A diagonal link a-b is dropped when either corner tile of their 2x2 square links to both. For
  // example, with width 10, the link 0-11 goes if tile 1 or tile 10 joins both ends.
  for (const std::int64_t a : node_ids(t)) {
    const Tile ta = tile_of(t, a);
    // The set is copied because unlink changes it during the loop.
    const std::vector<std::int64_t> linked(t.nodes.at(a).begin(), t.nodes.at(a).end());
    for (const std::int64_t b : linked) {
      const Tile tb = tile_of(t, b);
      if (tb.x == ta.x || tb.y == ta.y) continue;
      const auto corner_joins = [&](std::int64_t c) { return t.linked(c, a) && t.linked(c, b); };
      if (corner_joins(ta.y * t.width + tb.x) || corner_joins(tb.y * t.width + ta.x)) t.unlink(a, b);
    }
  }
}

// ---------------------------------------------------------------- pass 4

// Whether all of `group` still meet through the graph: every member grows
// at once, and groups that touch merge, until one is left.
bool still_connected(const Tidy& t, const std::vector<std::int64_t>& group) {
  // Union-find over indices into group; root shortens paths by halving.
  if (group.size() <= 1) return true;
  std::vector<std::size_t> parent(group.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  const auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  // groups counts the disjoint sets left; the function returns true as soon as only one remains.
  std::size_t groups = group.size();
  ::data::util::FastMap<std::int64_t, std::size_t> seen;
  std::deque<std::int64_t> queue;
  for (std::size_t i = 0; i < group.size(); ++i) {
    // A tile listed twice joins its two indices at once.
    const auto [it, fresh] = seen.try_emplace(group[i], i);
    if (!fresh) {
      union_(parent, it->second, i);
      if (--groups == 1) return true;
    } else {
      queue.push_back(group[i]);
    }
  }
  while (!queue.empty()) {
    const std::int64_t n = queue.front();
    queue.pop_front();
    // Every reached tile carries the label of the member whose search reached it first. When a
    // search meets a tile carrying another label, the two sets merge.
    const std::size_t label = seen.at(n);
    for (const std::int64_t m : t.nodes.at(n)) {
      const auto [it, fresh] = seen.try_emplace(m, label);
      if (fresh) {
        queue.push_back(m);
      } else if (root(it->second) != root(label)) {
        union_(parent, root(it->second), root(label));
        if (--groups == 1) return true;
      }
    }
  }
  // Every search has run out with more than one set left.
  return false;
}

// The defaulted ordering compares field by field, so the least corner is: all-track links first,
// then fewest dead ends left, then fewest links leaving the block, then the lowest id.
struct Weighed {
  int tracks;  // 0 when every link of the corner is a track
  std::size_t dead;
  std::size_t out;
  std::int64_t id;
  auto operator<=>(const Weighed&) const = default;
};

// Weighs removing corner c of the block: nothing changes for good.
std::optional<Weighed> weigh_corner(Tidy& t, std::int64_t c, const std::array<std::int64_t, 4>& block) {
  // out counts c's links to tiles outside the block.
  std::size_t out = 0;
  for (const std::int64_t n : t.nodes.at(c)) {
    if (std::find(block.begin(), block.end(), n) == block.end()) ++out;
  }
  const bool tracks = t.track_only(c);
  // take really changes the graph. Everything is measured before undo_take restores it, so these
  // steps must stay in this order.
  const Tidy::Taken taken = t.take(c, block);
  std::vector<std::int64_t> former;
  for (const auto& [n, whos] : taken.removed) {
    if (std::find(former.begin(), former.end(), n) == former.end()) former.push_back(n);
  }
  // If c's former neighbours no longer meet, the candidate is discarded.
  const bool connected = still_connected(t, former);
  std::size_t dead = 0;
  for (const std::int64_t n : former) {
    // Counts former neighbours left with a single link that are not in keep.
    if (t.degree(n) == 1 && !t.keep.contains(n)) ++dead;
  }
  t.undo_take(c, taken);
  if (!connected) return std::nullopt;
  return Weighed{tracks ? 0 : 1, dead, out, c};
}

void thin_blocks(Tidy& t, std::int64_t height) {
  for (int sweep = 0; sweep < BLOCK_SWEEPS; ++sweep) {
    bool removed = false;
    for (const std::int64_t a : sorted_ids(t)) {
      // a may have lost its last link earlier in this sweep.
      if (!t.live(a)) continue;
      const Tile ta = tile_of(t, a);
      // The whole 2x2 block must lie inside the grid.
      if (ta.x + 1 >= t.width || ta.y + 1 >= height) continue;
      const std::array<std::int64_t, 4> block{a, a + 1, a + t.width, a + t.width + 1};
      if (!std::all_of(block.begin(), block.end(), [&](std::int64_t n) { return t.live(n); })) continue;
      std::optional<Weighed> best;
      for (const std::int64_t c : block) {
        if (t.keep.contains(c)) continue;
        const std::optional<Weighed> w = weigh_corner(t, c, block);
        if (w && (!best || *w < *best)) best = w;
      }
      // Removes at most one corner per block, the least by Weighed; kept corners are never
      // candidates.
      if (best) {
        t.take(best->id, block);
        removed = true;
      }
    }
    if (!removed) return;
  }
}

// ---------------------------------------------------------------- pass 5

bool within_reach(const Tidy& t, std::int64_t from, std::int64_t to, int depth) {
  // Breadth-first search, one level per step, for at most depth levels. It returns true as soon as
  // `to` is a neighbour of some tile on a level.
  std::vector<std::int64_t> level{from}, next;
  KeepSet seen{from};
  for (int d = 0; d < depth && !level.empty(); ++d) {
    next.clear();
    for (const std::int64_t n : level) {
      for (const std::int64_t m : t.nodes.at(n)) {
        if (m == to) return true;
        if (seen.insert(m).second) next.push_back(m);
      }
    }
    level.swap(next);
  }
  return false;
}

// Each unkept tile with exactly one link tries the candidate tiles around it in order and links to
// the first one that qualifies. For d = (5, 5) with parent (4, 5): sx = 1, sy = 0, so the order is
// (1, 0), (0, -1), (0, 1), (-1, 0). The diagonals then follow by alignment: (1, 1) and (1, -1)
// score 1, the others -1.
void join_dead_ends(Tidy& t, std::int64_t height) {
  for (const std::int64_t d : node_ids(t)) {
    if (t.degree(d) != 1 || t.keep.contains(d)) continue;
    const std::int64_t p = only_neighbour(t, d);
    const Tile td = tile_of(t, d);
    const Tile tp = tile_of(t, p);
    const std::int64_t sx = sign(td.x - tp.x);
    const std::int64_t sy = sign(td.y - tp.y);
    std::vector<std::array<std::int64_t, 2>> steps;
    if (sx == 0 || sy == 0) steps.push_back({sx, sy});
    for (const auto& s : {std::array<std::int64_t, 2>{0, -1}, {1, 0}, {0, 1}, {-1, 0}}) {
      // Skips the straight step if it is already listed, so no offset appears twice.
      if (std::find(steps.begin(), steps.end(), s) == steps.end()) steps.push_back(s);
    }
    std::array<std::array<std::int64_t, 2>, 4> diagonals{{{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
    std::stable_sort(diagonals.begin(), diagonals.end(), [&](const auto& a, const auto& b) {
      return a[0] * sx + a[1] * sy > b[0] * sx + b[1] * sy;
    });
    steps.insert(steps.end(), diagonals.begin(), diagonals.end());
    for (const auto& [ox, oy] : steps) {
      const std::int64_t x = td.x + ox;
      const std::int64_t y = td.y + oy;
      if (x < 0 || x >= t.width || y < 0 || y >= height) continue;
      if (!t.free(x, y)) continue;
      const std::int64_t n = y * t.width + x;
      // Skips the parent, tiles without links, and tiles already within DEAD_END_REACH links of d.
      if (n == p || !t.live(n) || within_reach(t, d, n, DEAD_END_REACH)) continue;
      // A diagonal needs both corner tiles free and without links; -1 exempts none.
      if (ox != 0 && oy != 0 && !t.clear_diagonal(d, n, -1)) continue;
      const auto it = t.owners.find(t.edge_key(d, p));
      // The new link copies the owners of d's only link.
      t.link(d, n, it == t.owners.end() ? std::vector<Who>{} : it->second);
      // A dead end gets at most one new link.
      break;
    }
  }
}

// ---------------------------------------------------------------- pass 6

bool break_small_faces(Tidy& t) {
  const std::vector<std::int64_t> ids = node_ids(t);
  ::data::util::FastMap<std::int64_t, std::vector<std::int64_t>> rotation;
  // Each tile's neighbours are sorted by angle using js atan2; the stable sort keeps equal angles
  // in set order.
  for (const std::int64_t v : ids) {
    const Tile tv = tile_of(t, v);
    std::vector<std::pair<double, std::int64_t>> around;
    for (const std::int64_t n : t.nodes.at(v)) {
      const Tile tn = tile_of(t, n);
      around.emplace_back(
          ::data::util::js::atan2(static_cast<double>(tn.y - tv.y), static_cast<double>(tn.x - tv.x)), n);
    }
    std::stable_sort(around.begin(), around.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto& r = rotation[v];
    for (const auto& [angle, n] : around) r.push_back(n);
  }
  // Faces, by walking each directed link once: turn to the link just before
  // the one we came by.
  // Directed links by from * stride + to (the grid keeps it within 64 bits).
  KeepSet walked;
  std::vector<std::vector<std::int64_t>> small;
  for (const std::int64_t v : ids) {
    for (const std::int64_t u : rotation.at(v)) {
      if (walked.contains(v * t.stride + u)) continue;
      std::vector<std::int64_t> face;
      // doubled sums the shoelace terms, which gives twice the face's signed area.
      std::int64_t doubled = 0;
      std::int64_t prev = v, cur = u;
      for (int step = 0; step < FACE_STEPS; ++step) {
        walked.insert(prev * t.stride + cur);
        face.push_back(cur);
        const Tile a = tile_of(t, prev);
        const Tile b = tile_of(t, cur);
        doubled += a.x * b.y - b.x * a.y;
        const std::vector<std::int64_t>& r = rotation.at(cur);
        // Finds the link we arrived by at cur; the next link is the one before it in the rotation,
        // wrapping to the end.
        const auto at = static_cast<std::size_t>(std::find(r.begin(), r.end(), prev) - r.begin());
        const std::int64_t next = r[(at + r.size() - 1) % r.size()];
        prev = cur;
        cur = next;
        if (prev == v && cur == u) break;
      }
      // Keeps faces of positive area no greater than FACE_LIMIT with at least three steps. For
      // example, a unit square of four tiles gives doubled = 2, an area of 1.
      if (doubled >= 1 && static_cast<double>(doubled) * 0.5 <= FACE_LIMIT && face.size() >= 3) {
        small.push_back(std::move(face));
      }
    }
  }
  bool removed = false;
  for (std::vector<std::int64_t>& face : small) {
    // An earlier removal in this call may already have broken the face, so every consecutive pair
    // is checked.
    bool whole = true;
    for (std::size_t i = 0; i < face.size() && whole; ++i)
      whole = t.linked(face[i], face[(i + 1) % face.size()]);
    if (!whole) continue;
    std::vector<std::pair<int, std::int64_t>> order;
    // Track-only tiles are tried first, then lower ids.
    for (const std::int64_t n : face) order.emplace_back(t.track_only(n) ? 0 : 1, n);
    std::sort(order.begin(), order.end());
    for (const auto& [tracks, n] : order) {
      // Only an unkept tile with exactly two links is cut, and all its links go. Each face loses
      // at most one tile.
      if (t.degree(n) != 2 || t.keep.contains(n)) continue;
      const std::vector<std::int64_t> both(t.nodes.at(n).begin(), t.nodes.at(n).end());
      for (const std::int64_t m : both) t.unlink(n, m);
      removed = true;
      break;
    }
  }
  // The caller repeats this while it returns true, up to FACE_SWEEPS times.
  return removed;
}

// ---------------------------------------------------------------- pass 7

bool prune_stubs(Tidy& t) {
  bool removed = false;
  for (const std::int64_t d : node_ids(t)) {
    if (t.degree(d) != 1 || t.keep.contains(d)) continue;
    // Walks from the dead end along unkept tiles with two links, adding up the Euclidean length. A
    // stub longer than STUB_LIMIT is kept. For d-m-j in a straight line, the length reaches 2, j
    // has three links, and both links are cut.
    std::vector<std::int64_t> path{d};
    std::int64_t prev = d;
    std::int64_t cur = only_neighbour(t, d);
    double length = 0;
    bool cut = false;
    while (true) {
      const Tile a = tile_of(t, prev);
      const Tile b = tile_of(t, cur);
      length += ::data::util::js::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
      if (length > STUB_LIMIT) break;
      if (t.degree(cur) == 2 && !t.keep.contains(cur)) {
        path.push_back(cur);
        std::int64_t next = prev;
        for (const std::int64_t m : t.nodes.at(cur)) {
          if (m != prev) {
            next = m;
            break;
          }
        }
        prev = cur;
        cur = next;
        continue;
      }
      // The walk ended at a junction or an unkept dead end, so the path is cut. A kept dead end at
      // the far end keeps the path.
      cut = !(t.degree(cur) == 1 && t.keep.contains(cur));
      if (cut) path.push_back(cur);
      break;
    }
    if (!cut) continue;
    // Only the links along the path go; the tile at the end keeps its other links.
    for (std::size_t i = 1; i < path.size(); ++i) t.unlink(path[i - 1], path[i]);
    removed = true;
  }
  // The caller loops while this returns true, since a cut can leave new dead ends.
  return removed;
}

}  // namespace

// ---------------------------------------------------------------- Tidy

std::int64_t Tidy::edge_key(std::int64_t a, std::int64_t b) const {
  // The key does not depend on argument order: min * stride + max. For example, with stride 100,
  // (7, 3) and (3, 7) both give 307.
  return std::max(a, b) + std::min(a, b) * stride;
}

// A node whose last link was removed still has an entry but counts as not live.
bool Tidy::live(std::int64_t n) const {
  const auto it = nodes.find(n);
  return it != nodes.end() && !it->second.empty();
}

std::size_t Tidy::degree(std::int64_t n) const {
  const auto it = nodes.find(n);
  return it == nodes.end() ? 0 : it->second.size();
}

bool Tidy::linked(std::int64_t a, std::int64_t b) const {
  const auto it = nodes.find(a);
  return it != nodes.end() && it->second.contains(b);
}

// Self-links are ignored. The tile_of calls only check both ids. On an existing link, an owner
// already present stays a track only if both entries say track; new ids are appended.
void Tidy::link(std::int64_t a, std::int64_t b, const std::vector<Who>& whos) {
  if (a == b) return;
  tile_of(*this, a);
  tile_of(*this, b);
  nodes[a].insert(b);
  nodes[b].insert(a);
  auto [it, fresh] = owners.try_emplace(edge_key(a, b), whos);
  if (fresh) return;
  for (const Who& w : whos) {
    auto same =
        std::find_if(it->second.begin(), it->second.end(), [&](const Who& o) { return o.id == w.id; });
    if (same != it->second.end()) {
      same->track = same->track && w.track;
    } else {
      it->second.push_back(w);
    }
  }
}

void Tidy::unlink(std::int64_t a, std::int64_t b) {
  // Erasing from an ordered set keeps the order of the rest: every pass
  // walks the sets in order.
  if (auto it = nodes.find(a); it != nodes.end()) it.value().erase(b);
  if (auto it = nodes.find(b); it != nodes.end()) it.value().erase(a);
  // The link's owners go with it.
  owners.erase(edge_key(a, b));
}

// True for a tile with no links. False when there are no owners at all, when a link has no owner
// entry, or when any owner is a street. A link whose owner list is empty counts as track.
bool Tidy::track_only(std::int64_t n) const {
  const auto it = nodes.find(n);
  if (it == nodes.end() || it->second.empty()) return true;
  if (owners.empty()) return false;
  for (const std::int64_t m : it->second) {
    const auto o = owners.find(edge_key(n, m));
    if (o == owners.end()) return false;
    for (const Who& w : o->second) {
      if (!w.track) return false;
    }
  }
  return true;
}

// Lists street ids across all links of n and may repeat an id; gap_owners removes the repeats.
std::vector<std::int32_t> Tidy::street_owners(std::int64_t n) const {
  std::vector<std::int32_t> ids;
  const auto it = nodes.find(n);
  if (it == nodes.end() || owners.empty()) return ids;
  for (const std::int64_t m : it->second) {
    const auto o = owners.find(edge_key(n, m));
    if (o == owners.end()) continue;
    for (const Who& w : o->second) {
      if (!w.track) ids.push_back(w.id);
    }
  }
  return ids;
}

// Both corner tiles of the square spanned by a and b must be free and have no links; the tile
// `except` is not checked.
bool Tidy::clear_diagonal(std::int64_t a, std::int64_t b, std::int64_t except) const {
  const Tile ta = tile_of(*this, a);
  const Tile tb = tile_of(*this, b);
  for (const Tile c : {Tile{tb.x, ta.y}, Tile{ta.x, tb.y}}) {
    const std::int64_t n = c.y * width + c.x;
    if (n == except) continue;
    if (!free(c.x, c.y) || live(n)) return false;
  }
  return true;
}

// Removes all of x's links and records their owners. Each removed neighbour h outside the block is
// then linked to the block tile p that is orthogonally beside x and diagonally across from h. For
// example, with width 10, block 0, 1, 10, 11, x = 11 and h = 21, the new link is 21-10.
Tidy::Taken Tidy::take(std::int64_t x, const std::array<std::int64_t, 4>& block) {
  Taken taken;
  const Tile tx = tile_of(*this, x);
  for (const std::int64_t n : nodes.at(x)) {
    const auto o = owners.find(edge_key(x, n));
    taken.removed.emplace_back(n, o == owners.end() ? std::vector<Who>{} : o->second);
  }
  for (const auto& [n, whos] : taken.removed) unlink(x, n);
  for (const auto& [h, whos] : taken.removed) {
    if (std::find(block.begin(), block.end(), h) != block.end()) continue;
    const Tile th = tile_of(*this, h);
    for (const std::int64_t p : block) {
      const Tile tp = tile_of(*this, p);
      const bool beside_x = std::abs(tp.x - tx.x) + std::abs(tp.y - tx.y) == 1;
      const bool across_h = std::abs(tp.x - th.x) == 1 && std::abs(tp.y - th.y) == 1;
      if (!beside_x || !across_h) continue;
      if (live(p) && clear_diagonal(h, p, x) && !linked(h, p)) {
        link(h, p, whos);
        taken.added.emplace_back(h, p);
      }
      // Stops at the first p that matches, whether or not it was linked.
      break;
    }
  }
  // added lists the new links so that undo_take can remove them.
  return taken;
}

// Removes the added links first, then restores each removed link with its recorded owners.
void Tidy::undo_take(std::int64_t x, const Taken& taken) {
  for (const auto& [h, p] : taken.added) unlink(h, p);
  for (const auto& [n, whos] : taken.removed) link(x, n, whos);
}

// ---------------------------------------------------------------- tidy_links

TidiedLinks tidy_links(std::int64_t width, std::int64_t height, const NodeTest& free,
                       std::span<const TidyLink> links, const KeepSet& keep) {
  Tidy t;
  t.free = free;
  t.keep = keep;
  t.width = width;
  // Edge keys are min * stride + max: the grid must be small enough for
  // them to fit (a map is a few thousand tiles a side).
  constexpr std::int64_t MAX_STRIDE = 3037000499;  // floor(sqrt(2^63 - 1))
  // Rejects grids that are empty or larger than MAX_STRIDE tiles, which keeps every edge key
  // within 64 bits. With no links, a bad grid returns an empty result instead of failing.
  if (width <= 0 || height <= 0 || width > MAX_STRIDE / height) {
    if (links.empty()) return {};
    ::data::util::fatal("street grid of " + std::to_string(width) + " x " + std::to_string(height) +
                        " tiles");
  }
  t.stride = width * height;
  // Each input link gets its single owner; repeated links merge through link.
  for (const TidyLink& l : links) t.link(l.a, l.b, {l.who});
  fill_gaps(t, height);
  drop_redundant_diagonals(t);
  thin_blocks(t, height);
  join_dead_ends(t, height);
  for (int sweep = 0; sweep < FACE_SWEEPS; ++sweep) {
    if (!break_small_faces(t)) break;
  }
  // Each round that returns true removes at least one link, so the loop ends.
  while (prune_stubs(t)) {
  }
  return {std::move(t.nodes), std::move(t.owners)};
}

// Compresses paths with bounds-checked reads. The higher root goes under the lower, so the root of
// each set is its smallest index.
void union_(std::vector<std::size_t>& parent, std::size_t a, std::size_t b) {
  const auto root = [&](std::size_t i) {
    while (::data::util::at(parent, i) != i) {
      parent[i] = ::data::util::at(parent, parent[i]);
      i = parent[i];
    }
    return i;
  };
  const std::size_t ra = root(a);
  const std::size_t rb = root(b);
  if (ra == rb) return;
  parent[std::max(ra, rb)] = std::min(ra, rb);
}

}  // namespace data::map::streets
