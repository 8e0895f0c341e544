#include "data/src/map/land_connectivity.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

#include "data/src/util/collections.hpp"
#include "data/src/util/heap.hpp"
#include "data/src/util/js.hpp"

namespace data::map::genkit {

namespace js = ::data::util::js;

namespace {

// Union-find over component numbers with path halving.
struct UnionFind {
  std::vector<std::int32_t> parent;

  explicit UnionFind(std::size_t n) : parent(n) {
    for (std::size_t i = 0; i < n; ++i) parent[i] = static_cast<std::int32_t>(i);
  }

  std::int32_t find(std::int32_t k) {
    while (parent[k] != k) {
      parent[k] = parent[parent[k]];
      k = parent[k];
    }
    return k;
  }
};

// Cost of stepping onto a tile while looking for the cheapest way between two
// pieces of land: open land is nearly free, so the path keeps to land where it
// can, and cuts forest before water and water before mountains.
double step_cost(std::uint8_t code) {
  if (terrain::is_walkable_tile(code)) return 0.05;
  if (code == terrain::TILE_FOREST) return 1.0;
  if (code == terrain::TILE_MOUNTAIN) return 3.0;
  return 2.0;
}

}  // namespace

void unify_land(MapDraft& draft, const std::vector<std::int32_t>& region) {
  const std::int32_t w = draft.w, h = draft.h;
  if (w <= 0 || h <= 0) return;
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  if (region.size() < n) util::fatal("unify_land: region array shorter than the map");

  const std::vector<std::uint8_t> fp = draft.node_footprints();
  const Components comp = components(w, h, [&](std::int32_t i) {
    return terrain::is_walkable_tile(draft.tiles[static_cast<std::size_t>(i)]) &&
           fp[static_cast<std::size_t>(i)] == 0;
  });
  const std::size_t labels = comp.sizes.size();
  if (labels <= 1) return;

  // Tiles of every component in increasing index order (one flat list, with
  // the start of each component's run), and the largest component of each
  // region; ties keep the component met first.
  std::vector<std::size_t> first(labels + 1, 0);
  for (std::size_t k = 1; k < labels; ++k) first[k + 1] = first[k] + comp.sizes[k];
  std::vector<std::int32_t> members(first[labels]);
  {
    std::vector<std::size_t> fill(first.begin(), first.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
      const std::int32_t k = comp.labels[i];
      if (k != 0) members[fill[static_cast<std::size_t>(k)]++] = static_cast<std::int32_t>(i);
    }
  }
  util::FastMap<std::int32_t, std::int32_t> best;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t k = comp.labels[i];
    if (k == 0) continue;
    const auto [it, fresh] = best.try_emplace(region[i], k);
    if (!fresh &&
        comp.sizes[static_cast<std::size_t>(it->second)] < comp.sizes[static_cast<std::size_t>(k)]) {
      it->second = k;
    }
  }

  UnionFind uf(labels);
  // Search state shared by every component's search: a tile counts as visited
  // only when its stamp is the current generation, so nothing is cleared.
  std::vector<double> cost(n, 0.0);
  std::vector<std::int32_t> pred(n, -1);
  std::vector<std::uint32_t> stamp(n, 0);
  std::uint32_t generation = 0;
  util::heap::MinHeap heap;

  for (std::size_t k = 1; k < labels; ++k) {
    const auto ki = static_cast<std::int32_t>(k);
    const std::int32_t* tiles_of = members.data() + first[k];
    const std::size_t count = comp.sizes[k];
    const std::int32_t r = region[static_cast<std::size_t>(tiles_of[0])];
    const std::int32_t main = best.at(r);
    if (uf.find(ki) == uf.find(main)) continue;

    if (count <= 13) {
      for (std::size_t j = 0; j < count; ++j)
        draft.tiles[static_cast<std::size_t>(tiles_of[j])] = terrain::TILE_FOREST;
      continue;
    }

    ++generation;
    heap.clear();
    for (std::size_t j = 0; j < count; ++j) {
      const auto t = static_cast<std::size_t>(tiles_of[j]);
      cost[t] = 0.0;
      pred[t] = -1;
      stamp[t] = generation;
      heap.push(0.0, static_cast<std::uint32_t>(t));
    }
    const std::int32_t main_root = uf.find(main);
    std::int32_t reached = -1;
    while (heap.size() > 0) {
      const double c0 = heap.peek_key();
      const auto t = static_cast<std::int32_t>(heap.pop());
      const auto ti = static_cast<std::size_t>(t);
      if (c0 > cost[ti]) continue;
      const std::int32_t label = comp.labels[ti];
      if (label != 0 && uf.find(label) == main_root) {
        reached = t;
        break;
      }
      detail::for_each_neighbour(t, w, h, [&](std::int32_t nb) {
        const auto ni = static_cast<std::size_t>(nb);
        if (region[ni] != r || fp[ni] != 0) return;
        const double c = c0 + step_cost(draft.tiles[ni]);
        if (stamp[ni] != generation || c < cost[ni]) {
          stamp[ni] = generation;
          cost[ni] = c;
          pred[ni] = t;
          heap.push(c, static_cast<std::uint32_t>(nb));
        }
      });
    }
    if (reached < 0) continue;

    for (std::int32_t t = reached; t >= 0; t = pred[static_cast<std::size_t>(t)]) {
      const auto ti = static_cast<std::size_t>(t);
      if (!terrain::is_walkable_tile(draft.tiles[ti]) || fp[ti] != 0) draft.set_land(t % w, t / w);
      const std::int32_t label = comp.labels[ti];
      if (label != 0) uf.parent[static_cast<std::size_t>(uf.find(label))] = uf.find(main);
    }
    uf.parent[static_cast<std::size_t>(uf.find(ki))] = uf.find(main);
  }
}

void ensure_connectivity(MapDraft& draft, const std::vector<std::uint8_t>& fp,
                         const DigPermission& permission) {
  if (draft.starts.size() < 2) return;
  const std::int32_t w = draft.w, h = draft.h;
  if (w <= 0 || h <= 0) return;
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  if (fp.size() < n) util::fatal("ensure_connectivity: footprint mask shorter than the map");
  const std::vector<terrain::Start> starts = draft.starts;

  // Tile index of a start, or -1 for a start off the map (never reached).
  const auto tile_of = [&](const terrain::Start& s) -> std::int64_t {
    const std::int32_t x = js::saturate<std::int32_t>(s.x), z = js::saturate<std::int32_t>(s.z);
    if (x < 0 || z < 0 || x >= w || z >= h) return -1;
    return std::int64_t{z} * w + x;
  };

  // The flood of each round is the flood of the round before grown through
  // the tiles that round dug: digging only ever turns tiles walkable, so the
  // tiles reached before stay reached, and anything newly reachable is entered
  // through a dug tile next to one of them. Growing the flood gives the same
  // set as flooding afresh from the first start, without the cost.
  std::vector<std::uint8_t> reached(n, 0);
  std::vector<std::int32_t> stack;
  std::vector<std::int32_t> dug;
  const auto walkable_free = [&](std::size_t i) {
    return fp[i] == 0 && terrain::is_walkable_tile(draft.tiles[i]);
  };
  const auto flood = [&] {
    while (!stack.empty()) {
      const std::int32_t t = stack.back();
      stack.pop_back();
      detail::for_each_neighbour(t, w, h, [&](std::int32_t nb) {
        const auto ni = static_cast<std::size_t>(nb);
        if (reached[ni] || !walkable_free(ni)) return;
        reached[ni] = 1;
        stack.push_back(nb);
      });
    }
  };
  const std::int64_t origin = tile_of(starts.front());
  if (origin >= 0) {
    reached[static_cast<std::size_t>(origin)] = 1;
    stack.push_back(static_cast<std::int32_t>(origin));
  }
  const std::size_t rounds = 2 * starts.size();
  for (std::size_t round = 0; round < rounds; ++round) {
    for (const std::int32_t t : dug) {
      const auto ti = static_cast<std::size_t>(t);
      if (reached[ti] || !walkable_free(ti)) continue;
      bool joins = false;
      detail::for_each_neighbour(
          t, w, h, [&](std::int32_t nb) { joins = joins || reached[static_cast<std::size_t>(nb)]; });
      if (!joins) continue;
      reached[ti] = 1;
      stack.push_back(t);
    }
    dug.clear();
    flood();

    const terrain::Start* a = nullptr;
    std::vector<const terrain::Start*> linked;
    for (const terrain::Start& s : starts) {
      const std::int64_t t = tile_of(s);
      if (t >= 0 && reached[static_cast<std::size_t>(t)]) {
        linked.push_back(&s);
      } else if (a == nullptr) {
        a = &s;
      }
    }
    if (a == nullptr) return;
    if (linked.empty()) return;  // the first start lies off the map: nothing to dig towards

    const terrain::Start* b = linked.front();
    double distance = js::hypot(b->x - a->x, b->z - a->z);
    for (const terrain::Start* s : linked) {
      const double d = js::hypot(s->x - a->x, s->z - a->z);
      if (d < distance) {
        distance = d;
        b = s;
      }
    }

    const double steps = std::ceil(2 * distance);
    for (double k = 0; k <= steps; ++k) {
      const double t = steps > 0 ? k / steps : 0.0;
      const std::int64_t xi = js::saturate<std::int32_t>(js::round(a->x + (b->x - a->x) * t));
      const std::int64_t zi = js::saturate<std::int32_t>(js::round(a->z + (b->z - a->z) * t));
      for (std::int64_t z = zi - 1; z <= zi + 1; ++z) {
        if (z < 1 || z > std::int64_t{h} - 2) continue;
        for (std::int64_t x = xi - 1; x <= xi + 1; ++x) {
          if (x < 1 || x > std::int64_t{w} - 2) continue;
          const auto i = static_cast<std::size_t>(z * w + x);
          if (fp[i] != 0 || terrain::is_walkable_tile(draft.tiles[i])) continue;
          if (permission && !permission(static_cast<std::int32_t>(i))) continue;
          draft.set_land(static_cast<std::int32_t>(x), static_cast<std::int32_t>(z));
          dug.push_back(static_cast<std::int32_t>(i));
        }
      }
    }
  }
}

}  // namespace data::map::genkit
