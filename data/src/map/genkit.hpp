#pragma once
// Generator toolkit: the map under construction that every map generator
// paints into, the placement rules for resource nodes, forest patches and the
// final vertex heights, and the grid primitives the generators share.
//
// Tile arrays are row-major with index x + z * w. Every random choice draws
// from the draft's own generator, in the order written below, so a map
// depends only on its generation options.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/src/map/terrain.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/rng.hpp"

namespace data::map::genkit {

namespace terrain = ::data::map::terrain;
using Rng = ::data::util::rng::Rng;

// ---------------------------------------------------------------------------
// Grid primitives

// t clamped to [0, 1], then t * t * (3 - 2t).
double sstep(double t);

// A count from a float: JavaScript rounding, then the saturating conversion
// to a signed 32-bit integer (NaN gives 0).
std::int32_t count_of(double v);

// The biome of a map: the chosen one, else one drawn from `rng` (temperate
// with chance 0.6, else arid with chance 0.6, else tundra). Draws nothing when
// one is chosen.
terrain::Biome draw_biome(std::optional<terrain::Biome> chosen, Rng& rng);

struct Components {
  std::vector<std::int32_t> labels;  // per tile: 0 not passable, else the component number from 1
  std::vector<std::uint32_t> sizes;  // per label: tile count (entry 0 is 0)
};

namespace detail {

// Calls f(n) for each 4-neighbour of tile i = x + z * w in the fixed order
// west, east, north, south.
template <class F>
inline void for_each_neighbour(std::int32_t i, std::int32_t w, std::int32_t h, F&& f) {
  const std::int32_t x = i % w;
  const std::int32_t z = i / w;
  if (x > 0) f(i - 1);
  if (x < w - 1) f(i + 1);
  if (z > 0) f(i - w);
  if (z < h - 1) f(i + w);
}

}  // namespace detail

// Labels the 4-connected components of the passable tiles; components are
// numbered by the index of their first tile. passable: tile index -> bool.
template <class Passable>
Components components(std::int32_t w, std::int32_t h, Passable&& passable) {
  const std::int32_t n = w > 0 && h > 0 ? w * h : 0;
  Components out;
  out.labels.assign(static_cast<std::size_t>(n), 0);
  out.sizes.assign(1, 0);
  std::vector<std::int32_t> stack;
  for (std::int32_t i = 0; i < n; ++i) {
    if (out.labels[i] != 0 || !passable(i)) continue;
    const auto k = static_cast<std::int32_t>(out.sizes.size());
    out.sizes.push_back(0);
    out.labels[i] = k;
    stack.push_back(i);
    std::uint32_t size = 0;
    while (!stack.empty()) {
      const std::int32_t t = stack.back();
      stack.pop_back();
      ++size;
      detail::for_each_neighbour(t, w, h, [&](std::int32_t nb) {
        if (out.labels[nb] == 0 && passable(nb)) {
          out.labels[nb] = k;
          stack.push_back(nb);
        }
      });
    }
    out.sizes[k] = size;
  }
  return out;
}

// Grid distance (4-neighbourhood) from the seed tiles, capped: 0 on seeds,
// the distance where it is below cap, cap elsewhere. seed: tile index -> bool.
template <class Seed>
std::vector<std::uint8_t> distance_from(std::int32_t w, std::int32_t h, Seed&& seed, std::uint8_t cap) {
  const std::int32_t n = w > 0 && h > 0 ? w * h : 0;
  std::vector<std::uint8_t> dist(static_cast<std::size_t>(n), cap);
  // One queue serves as every level's frontier in turn: the tiles of level
  // L + 1 are appended, in order, while those of level L are taken, which is
  // the visiting order of a frontier list per level. Each tile joins at most
  // once (its distance only ever drops, and the first drop is final), so the
  // queue never grows past the tile count and never reallocates.
  std::vector<std::int32_t> queue;
  queue.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    if (seed(i)) {
      dist[i] = 0;
      queue.push_back(i);
    }
  }
  if (cap <= 1) return dist;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::int32_t t = queue[head];
    const int level = dist[t] + 1;
    if (level >= cap) break;  // every later tile is at least as far
    const auto lv = static_cast<std::uint8_t>(level);
    detail::for_each_neighbour(t, w, h, [&](std::int32_t nb) {
      if (lv < dist[nb]) {
        dist[nb] = lv;
        queue.push_back(nb);
      }
    });
  }
  return dist;
}

// ---------------------------------------------------------------------------
// Map draft

// A tile (x, z) -> yes/no test that placement operations consult last; an
// empty function means "no test".
using Accept = std::function<bool(std::int32_t x, std::int32_t z)>;

// Default land code of a tile, used wherever a tile is turned back into land.
using LandFn = std::function<std::uint8_t(std::int32_t x, std::int32_t z)>;

struct ResourceField {
  double x = 0;
  double z = 0;
  double radius = 0;
  double weight = 0;
};

struct OffshoreSpec {
  bool rich = false;
  double richness = 0;
  std::optional<std::int32_t> max_dist;  // absent: 8
  std::vector<ResourceField> zones;      // x, z and radius are read, not weight
  Accept accept;
};

// The bucket of node spacing tests: 16 x 16 tiles.
constexpr std::int32_t node_cell(std::int32_t tx, std::int32_t tz) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(tx >> 4) +
                                   static_cast<std::uint32_t>(tz >> 4) * 4096u);
}

struct MapDraft;

// The rare-id source of scatter: a plain function of the draft.
using RareSource = std::string (*)(MapDraft&);

// Field score for pick_fields: (draft, x, z) -> score.
using FieldScore = std::function<double(const MapDraft&, std::int32_t x, std::int32_t z)>;

// Mountain relief for vertex_heights: tile (x, z) -> extra height.
using Relief = std::function<double(std::int32_t x, std::int32_t z)>;

struct MapDraft {
  std::vector<std::uint8_t> tiles;  // tile codes
  std::vector<float> elev;          // the noise height the generator classifies
  std::vector<terrain::MapNode> nodes;
  std::vector<std::uint8_t> taken;  // 1 on node footprints and their one-tile ring
  std::vector<terrain::Start> starts;
  std::vector<std::string> rares;  // rare resource ids in table order (the generator's options give them)
  ::data::util::FastMap<std::int32_t, std::vector<std::uint32_t>> cells;
  LandFn land_fn;
  std::int32_t w = 0;
  std::int32_t h = 0;
  Rng rng;
  std::int32_t seed = 0;
  terrain::Biome biome = terrain::Biome::temperate;

  MapDraft(std::int32_t w, std::int32_t h, std::uint32_t rng_state, std::int32_t seed, terrain::Biome biome);

  bool inside(std::int32_t x, std::int32_t z) const { return x >= 0 && z >= 0 && x < w && z < h; }
  std::size_t idx(std::int32_t x, std::int32_t z) const {
    return static_cast<std::size_t>(x) + static_cast<std::size_t>(z) * static_cast<std::size_t>(w);
  }

  // Tile becomes the default land code, elevation at least 0.54.
  void set_land(std::int32_t x, std::int32_t z);

  // Euclidean distance to the nearest start; +infinity without starts.
  double dist_to_start(double px, double pz) const;

  void add_node(terrain::NodeKind kind, std::int32_t tx, std::int32_t tz, std::optional<std::string> rare,
                bool rich, double value = 0);

  // Whether a node's top-left corner lies within radius of (x, z).
  bool node_near(std::int32_t x, std::int32_t z, double radius, bool skip_fish) const;

  bool footprint_free(std::int32_t x, std::int32_t z, std::int32_t size, bool water,
                      std::int32_t margin) const;

  bool place_near(terrain::NodeKind kind, const std::optional<std::string>& rare, std::int32_t attempts,
                  std::int32_t margin, double x, double z, double rmin, double rmax, const Accept& accept);
  bool place_near_default(terrain::NodeKind kind, const std::optional<std::string>& rare,
                          std::int32_t attempts, std::int32_t margin, double x, double z, double rmin,
                          double rmax) {
    return place_near(kind, rare, attempts, margin, x, z, rmin, rmax, Accept{});
  }

  std::int32_t scatter(terrain::NodeKind kind, std::int32_t count, RareSource rare_source,
                       const Accept& accept, double min_start, double spacing);

  std::int32_t scatter_offshore(std::int32_t count, const OffshoreSpec& spec, double min_start,
                                double spacing);

  std::string pick_rare();

  void forest_blob(double cx, double cz, double r);

  std::vector<ResourceField> pick_fields(std::int32_t count, const FieldScore& score, const Accept& accept,
                                         double radius, double min_start, double min_sep);

  std::int32_t fill_fields(terrain::NodeKind kind, const std::vector<ResourceField>& fields,
                           std::int32_t count, const Accept& accept, double min_start, double spacing,
                           double richness);

  // 1 under every metal, rare and ruins footprint.
  std::vector<std::uint8_t> node_footprints() const;

  // Vertex heights, (w + 1) x (h + 1), row-major.
  std::vector<float> vertex_heights(const Relief& relief) const;

 private:
  bool land_near(std::int32_t x, std::int32_t z, std::int32_t size) const;
};

}  // namespace data::map::genkit
