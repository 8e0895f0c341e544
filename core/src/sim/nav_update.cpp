// Local repair of the land or sea labels after buildings came or went.
//
// Closed tiles may cut their component apart: the component's tiles next to
// them start one search each; searches that meet are united, and a search
// that runs out of tiles without meeting another has found a separate part,
// which gets a new label. All searches advance in turns of at most 32 tiles,
// so the work stops as soon as one search is left and the largest part is
// never explored further than the others needed. Opened tiles join their
// labelled neighbours; smaller components are relabelled into the largest.
//
// Membership sets of one call (tiles already classified, tiles already
// gathered) are kept in the mark buffer, which the splits use afterwards and
// which is all 0 between these uses.

#include <algorithm>

#include "core/src/sim/nav.hpp"

namespace core::sim::nav {

struct NavGrid::Layer {
  std::vector<std::int32_t>& labels;
  std::vector<std::int32_t>& sizes;
  Kind kind;
};

namespace {

constexpr std::size_t TURN_TILES = 32;
constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// The in-grid 4-neighbours of t: left, right, above, below.
struct Beside {
  std::size_t at[4];
  int count = 0;
  Beside(std::size_t t, std::size_t w, std::size_t n) {
    const std::size_t x = t % w;
    if (x > 0) at[count++] = t - 1;
    if (x + 1 < w) at[count++] = t + 1;
    if (t >= w) at[count++] = t - w;
    if (t + w < n) at[count++] = t + w;
  }
  const std::size_t* begin() const { return at; }
  const std::size_t* end() const { return at + count; }
};

}  // namespace

void NavGrid::update(std::span<const std::size_t> queue, std::vector<std::int32_t>& labels,
                     std::vector<std::int32_t>& sizes, bool land) {
  labels_exact_ = false;
  repair(queue, labels, sizes, land ? Kind::land : Kind::sea);
}

// Whether tile t belongs to a component of the kind: passable on land or at
// sea, or for the base kind land without a blocking node, buildings ignored.
bool NavGrid::open_in(Kind kind, std::size_t t) const {
  switch (kind) {
    case Kind::land:
      return passable(Domain::land, t);
    case Kind::sea:
      return passable(Domain::sea, t);
    case Kind::base:
      break;
  }
  return terrain[t] == CLASS_LAND && node_block[t] == 0;
}

void NavGrid::repair(std::span<const std::size_t> queue, std::vector<std::int32_t>& labels,
                     std::vector<std::int32_t>& sizes, Kind kind) {
  const Layer layer{labels, sizes, kind};
  if (mark.size() != w * h) mark.assign(w * h, 0);
  classify(layer, queue);
  // Labels that no tile lost or gained keep their whole-relabel order.
  if (repair_.opened.empty() && repair_.closed.empty()) return;
  // Closing may move a component's lowest tile or split it; join says
  // whether its tiles kept the order.
  repair_.order_kept = repair_.closed.empty();
  close(layer);
  gather(layer);
  for (const auto& [label, slot] : repair_.groups) {
    // A single boundary tile cannot have been cut off from anything.
    if (repair_.boundary[slot].size() >= 2) split(layer, label, repair_.boundary[slot]);
  }
  join(layer);
  if (!repair_.order_kept) ordered_ &= static_cast<std::uint8_t>(~(1u << static_cast<unsigned>(kind)));
}

// Each queued tile once, at its first occurrence: opened when it became
// passable while unlabelled, closed when it became impassable while labelled.
void NavGrid::classify(const Layer& layer, std::span<const std::size_t> queue) {
  repair_.opened.clear();
  repair_.closed.clear();
  for (const std::size_t t : queue) {
    if (mark[t] != 0) continue;
    mark[t] = 1;
    const bool open = open_in(layer.kind, t);
    if (open && layer.labels[t] < 1) repair_.opened.push_back(t);
    if (!open && layer.labels[t] >= 1) repair_.closed.push_back(t);
  }
  for (const std::size_t t : queue) mark[t] = 0;
}

void NavGrid::close(const Layer& layer) {
  for (const std::size_t t : repair_.closed) {
    layer.sizes[static_cast<std::size_t>(layer.labels[t])] -= 1;
    layer.labels[t] = 0;
  }
}

// The labelled neighbours of closed tiles, grouped by label in order of
// discovery.
void NavGrid::gather(const Layer& layer) {
  repair_.groups.clear();
  const std::size_t n = w * h;
  for (const std::size_t t : repair_.closed) {
    for (const std::size_t m : Beside(t, w, n)) {
      const std::int32_t l = layer.labels[m];
      if (l == 0 || mark[m] != 0) continue;
      mark[m] = 1;
      auto [it, fresh] = repair_.groups.try_emplace(l, repair_.groups.size());
      if (fresh) {
        if (repair_.boundary.size() < repair_.groups.size()) repair_.boundary.emplace_back();
        repair_.boundary[it->second].clear();
      }
      repair_.boundary[it->second].push_back(m);
    }
  }
  for (const auto& [label, slot] : repair_.groups) {
    for (const std::size_t m : repair_.boundary[slot]) mark[m] = 0;
  }
}

void NavGrid::split(const Layer& layer, std::int32_t label, std::span<const std::size_t> boundary) {
  const std::size_t n = boundary.size();
  auto& searches = repair_.searches;
  if (searches.size() < n) searches.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    Search& s = searches[k];
    s.queue.assign(1, boundary[k]);
    s.cursor = 0;
    s.size = 1;
    s.parent = k;
    s.done = false;
    mark[boundary[k]] = static_cast<std::int32_t>(k + 1);
  }
  const std::size_t keeper = run_searches(layer, label, n);
  // Every other root explored a whole part of its own.
  for (std::size_t k = 0; k < n; ++k) {
    Search& s = searches[k];
    if (s.parent != k || k == keeper) continue;
    const auto fresh = static_cast<std::int32_t>(layer.sizes.size());
    layer.sizes.push_back(s.size);
    layer.sizes[static_cast<std::size_t>(label)] -= s.size;
    for (const std::size_t t : s.queue) layer.labels[t] = fresh;
  }
  for (std::size_t k = 0; k < n; ++k) {
    for (const std::size_t t : searches[k].queue) mark[t] = 0;
  }
}

// Runs the searches of one split in turns until fewer than two are active;
// returns the search that keeps the label.
std::size_t NavGrid::run_searches(const Layer& layer, std::int32_t label, std::size_t n) {
  auto& searches = repair_.searches;
  std::size_t active = n;
  while (active >= 2) {
    bool turned = false;
    for (std::size_t k = 0; k < n && active >= 2; ++k) {
      if (searches[k].parent != k || searches[k].done) continue;
      turn(layer, label, k, active);
      turned = true;
    }
    if (!turned) break;
  }
  std::size_t keeper = NONE;
  for (std::size_t k = 0; k < n && keeper == NONE; ++k) {
    if (searches[k].parent == k && !searches[k].done) keeper = k;
  }
  if (keeper != NONE) return keeper;
  // Every part was explored to its end: the largest keeps the label.
  for (std::size_t k = 0; k < n; ++k) {
    if (searches[k].parent == k && (keeper == NONE || searches[k].size > searches[keeper].size)) keeper = k;
  }
  return keeper;
}

// Up to 32 tiles of search k; returns whether it met (and merged with)
// another search.
bool NavGrid::turn(const Layer& layer, std::int32_t label, std::size_t k, std::size_t& active) {
  Search& s = repair_.searches[k];
  const std::size_t n = w * h;
  for (std::size_t processed = 0; s.cursor < s.queue.size() && processed < TURN_TILES; ++processed) {
    const std::size_t c = s.queue[s.cursor];
    for (const std::size_t m : Beside(c, w, n)) {
      if (layer.labels[m] != label) continue;
      if (mark[m] == 0) {
        mark[m] = static_cast<std::int32_t>(k + 1);
        s.queue.push_back(m);
        s.size += 1;
        continue;
      }
      const std::size_t r = uf_find(static_cast<std::size_t>(mark[m] - 1));
      if (r != k) {
        merge(k, r, active);
        return true;
      }
    }
    ++s.cursor;
  }
  if (s.cursor == s.queue.size()) {
    s.done = true;
    --active;
  }
  return false;
}

// Search k met root r while examining the tile at its cursor. The longer
// queue (k on equal lengths) absorbs the other. When k stays the root its
// cursor stays on that tile, whose other neighbours it examines next turn.
void NavGrid::merge(std::size_t k, std::size_t r, std::size_t& active) {
  auto& searches = repair_.searches;
  const bool k_root = searches[k].queue.size() >= searches[r].queue.size();
  Search& root = searches[k_root ? k : r];
  Search& child = searches[k_root ? r : k];
  child.parent = k_root ? k : r;
  root.size += child.size;
  root.queue.insert(root.queue.end(), child.queue.begin(), child.queue.end());
  child.queue.clear();
  child.cursor = 0;
  --active;
}

std::size_t NavGrid::uf_find(std::size_t k) {
  auto& searches = repair_.searches;
  while (searches[k].parent != k) {
    searches[k].parent = searches[searches[k].parent].parent;
    k = searches[k].parent;
  }
  return k;
}

// Each opened tile takes the label of its largest labelled neighbour (the
// first one on equal sizes); the other neighbouring components are flooded
// into it. With no labelled neighbour it starts a new component.
void NavGrid::join(const Layer& layer) {
  const std::size_t n = w * h;
  for (const std::size_t t : repair_.opened) {
    collect_beside(layer, t);
    std::int32_t target = 0;
    if (repair_.beside.empty()) {
      target = static_cast<std::int32_t>(layer.sizes.size());
      layer.sizes.push_back(0);
    } else {
      target = repair_.beside.front().first;
      for (const auto& [v, m] : repair_.beside) {
        if (layer.sizes[static_cast<std::size_t>(v)] > layer.sizes[static_cast<std::size_t>(target)])
          target = v;
      }
    }
    // The order of the labels holds while each opened tile joins a single
    // component that has a tile before it: no component comes, goes or
    // changes its lowest tile.
    bool before = false;
    for (const auto& [v, m] : repair_.beside) {
      if (v != target) repair_.order_kept = false;
      if (v == target && m < t) before = true;
    }
    if (!before) repair_.order_kept = false;
    for (const auto& [v, m] : repair_.beside) {
      // An earlier entry may have relabelled this component already.
      if (v == target || layer.labels[m] != v) continue;
      stack.clear();
      layer.labels[m] = target;
      stack.push_back(m);
      std::int32_t moved = 1;
      while (!stack.empty()) {
        const std::size_t c = stack.back();
        stack.pop_back();
        for (const std::size_t b : Beside(c, w, n)) {
          if (layer.labels[b] != v) continue;
          layer.labels[b] = target;
          stack.push_back(b);
          ++moved;
        }
      }
      layer.sizes[static_cast<std::size_t>(target)] += moved;
      layer.sizes[static_cast<std::size_t>(v)] -= moved;
    }
    layer.labels[t] = target;
    layer.sizes[static_cast<std::size_t>(target)] += 1;
  }
}

void NavGrid::collect_beside(const Layer& layer, std::size_t t) {
  repair_.beside.clear();
  for (const std::size_t m : Beside(t, w, w * h)) {
    if (layer.labels[m] != 0) repair_.beside.emplace_back(layer.labels[m], m);
  }
}

}  // namespace core::sim::nav
