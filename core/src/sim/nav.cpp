#include "core/src/sim/nav.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/src/state/codec.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::sim::nav {

namespace {

// The tiles of a size x size square from (x, z) that lie on a w x h grid, as
// half-open ranges; empty when the square misses the grid. 64-bit, so no
// position or size can overflow.
struct Span2 {
  std::size_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;
};

Span2 clip(std::size_t w, std::size_t h, std::int32_t x, std::int32_t z, std::int32_t size) {
  auto range = [](std::int64_t from, std::int32_t n, std::size_t limit) {
    const std::int64_t lo = std::max<std::int64_t>(from, 0);
    const std::int64_t hi =
        std::min<std::int64_t>(from + std::max<std::int32_t>(n, 0), static_cast<std::int64_t>(limit));
    return lo < hi ? std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(lo),
                                                         static_cast<std::size_t>(hi))
                   : std::pair<std::size_t, std::size_t>(0, 0);
  };
  const auto [x0, x1] = range(x, size, w);
  const auto [z0, z1] = range(z, size, h);
  if (x0 == x1 || z0 == z1) return {};
  return {x0, x1, z0, z1};
}

}  // namespace

NavGrid::NavGrid(const data::map::terrain::GameMap& map) {
  w = map.w;
  h = map.h;
  if (w != 0 && h > std::numeric_limits<std::size_t>::max() / w) data::util::fatal("map size overflows");
  const std::size_t n = w * h;
  if (map.tiles.size() < n) data::util::fatal("map holds fewer terrain codes than tiles");
  tiles.assign(map.tiles.begin(), map.tiles.begin() + static_cast<std::ptrdiff_t>(n));
  terrain.resize(n);
  for (std::size_t i = 0; i < n; ++i) terrain[i] = terrain_class(tiles[i]);
  for (auto* layer : {&occ, &bld, &node, &node_block, &land_comp, &sea_comp, &base_comp}) layer->assign(n, 0);
  rebuild_pass();
}

void NavGrid::rebuild_pass() {
  const std::size_t n = terrain.size();
  if (occ.size() != n || node_block.size() != n) data::util::fatal("navigation layers of unequal sizes");
  pass_.resize(n);
  for (std::size_t i = 0; i < n; ++i) pass_[i] = pass_of(i);
  labels_exact_ = false;
  reshaped_known_ = false;
  ordered_ = 0;
}

bool NavGrid::pass_in_step() const {
  if (pass_.size() != terrain.size()) return false;
  for (std::size_t i = 0; i < pass_.size(); ++i) {
    if (pass_[i] != pass_of(i)) return false;
  }
  return true;
}

void NavGrid::reshaped(std::size_t tile) {
  labels_exact_ = false;
  if (!reshaped_known_) return;
  if (reshaped_.size() >= MAX_INCREMENTAL) {
    reshaped_known_ = false;
    reshaped_.clear();
    return;
  }
  reshaped_.push_back(tile);
}

void NavGrid::set_terrain(std::size_t tile, std::uint8_t cls) {
  if (terrain.at(tile) != cls) reshaped(tile);
  terrain[tile] = cls;
  pass_[tile] = pass_of(tile);
}

void NavGrid::clear_node(std::size_t tile, std::int32_t id) {
  if (node.at(tile) == id) node[tile] = 0;
  if (node_block[tile] == id) {
    node_block[tile] = 0;
    reshaped(tile);
  }
  pass_[tile] = pass_of(tile);
}

void NavGrid::set_building(std::uint32_t id, std::int32_t x, std::int32_t z, std::int32_t size, bool walkable,
                           bool place) {
  const auto v = static_cast<std::int32_t>(id);
  const Span2 s = clip(w, h, x, z, size);
  for (std::size_t tz = s.z0; tz < s.z1; ++tz) {
    for (std::size_t tx = s.x0; tx < s.x1; ++tx) {
      const std::size_t i = tz * w + tx;
      const bool was = occ[i] != 0;
      if (!place) {
        if (bld[i] == v) bld[i] = 0;
        if (occ[i] == v) occ[i] = 0;
      } else {
        bld[i] = v;
        if (!walkable) occ[i] = v;
      }
      if (was != (occ[i] != 0)) {
        labels_exact_ = false;
        changed.push_back(i);
        pass_[i] = pass_of(i);
      }
    }
  }
  ++version;
}

void NavGrid::set_node(std::uint32_t id, data::map::terrain::NodeKind kind, std::int32_t tx, std::int32_t tz,
                       std::int32_t size) {
  const auto v = static_cast<std::int32_t>(id);
  const bool blocks = kind == data::map::terrain::NodeKind::metal;
  const Span2 s = clip(w, h, tx, tz, size);
  for (std::size_t z = s.z0; z < s.z1; ++z) {
    for (std::size_t x = s.x0; x < s.x1; ++x) {
      node[z * w + x] = v;
      if (blocks) {
        labels_exact_ = false;
        reshaped_known_ = false;
        node_block[z * w + x] = v;
        pass_[z * w + x] = pass_of(z * w + x);
      }
    }
  }
}

// ---------------------------------------------------------------- labels

void NavGrid::refresh_components() {
  if (comp_dirty) {
    if (labels_exact_ && changed.empty()) {
      // A whole relabel would write every label and size as they are.
      comp_dirty = false;
      ++base_comp_size_gen;
      return;
    }
    if (!relabel_in_place()) rebuild_components();
    return;
  }
  if (changed.empty()) return;
  // The queue is worked on aside; its storage goes back to `changed`.
  taken_.clear();
  taken_.swap(changed);
  if (taken_.size() > MAX_INCREMENTAL) {
    rebuild_components();
  } else {
    update(taken_, land_comp, land_comp_size, true);
    update(taken_, sea_comp, sea_comp_size, false);
  }
  taken_.clear();
  if (changed.empty()) changed.swap(taken_);
}

// The whole relabel for a change of a few tiles: the components around the
// queued buildings and the reshaped tiles are repaired in place (the base
// kind too, which reads terrain and nodes only), then every kind whose
// labels left whole-relabel order is renumbered by each component's lowest
// tile. The repair keeps the partition and the sizes exact, so the
// renumbered labels and size lists are the whole relabel's. False, having
// changed nothing, when the reshaped tiles are not all known or too many
// tiles are queued.
bool NavGrid::relabel_in_place() {
  if (!reshaped_known_ || changed.size() + reshaped_.size() > MAX_INCREMENTAL) return false;
  taken_.clear();
  taken_.swap(changed);
  taken_.insert(taken_.end(), reshaped_.begin(), reshaped_.end());
  repair(taken_, land_comp, land_comp_size, Kind::land);
  repair(taken_, sea_comp, sea_comp_size, Kind::sea);
  repair(reshaped_, base_comp, base_comp_size, Kind::base);
  renumber(land_comp, land_comp_size, Kind::land);
  renumber(sea_comp, sea_comp_size, Kind::sea);
  renumber(base_comp, base_comp_size, Kind::base);
  taken_.clear();
  changed.swap(taken_);
  reshaped_.clear();
  comp_dirty = false;
  ++base_comp_size_gen;
  labels_exact_ = true;
  return true;
}

// Labels 1.. in the order of each component's lowest tile, as `fill` numbers
// them, keeping each component's size; labels of vanished components go.
void NavGrid::renumber(std::vector<std::int32_t>& labels, std::vector<std::int32_t>& sizes, Kind kind) {
  const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind));
  if ((ordered_ & bit) != 0) return;
  ordered_ |= bit;
  renumbered_.assign(sizes.size(), 0);
  resized_.assign(1, 0);
  std::int32_t next = 1;
  // Labels come in runs along the rows: the last one's new number is at
  // hand, and a label that keeps its number is not written again.
  std::int32_t from = 0, to = 0;
  for (std::int32_t& l : labels) {
    const std::int32_t old = l;
    if (old == 0) continue;
    if (old != from) {
      from = old;
      std::int32_t& mapped = renumbered_[static_cast<std::size_t>(old)];
      if (mapped == 0) {
        mapped = next++;
        resized_.push_back(sizes[static_cast<std::size_t>(old)]);
      }
      to = mapped;
    }
    if (to != old) l = to;
  }
  sizes.swap(resized_);
}

void NavGrid::rebuild_components() {
  ++whole_relabels_;
  reshaped_.clear();
  reshaped_known_ = true;
  ordered_ = 0b111;
  comp_dirty = false;
  changed.clear();
  const std::size_t n = w * h;
  mask.resize(n);
  auto relabel = [&](auto in_mask, std::vector<std::int32_t>& labels, std::vector<std::int32_t>& sizes) {
    for (std::size_t i = 0; i < n; ++i) mask[i] = in_mask(i) ? 1 : 0;
    fill(w, h, mask, labels, stack, sizes);
  };
  relabel([&](std::size_t i) { return passable(Domain::land, i); }, land_comp, land_comp_size);
  relabel([&](std::size_t i) { return passable(Domain::sea, i); }, sea_comp, sea_comp_size);
  relabel([&](std::size_t i) { return terrain[i] == CLASS_LAND && node_block[i] == 0; }, base_comp,
          base_comp_size);
  ++base_comp_size_gen;
  labels_exact_ = true;
}

void NavGrid::fill(std::size_t w, std::size_t h, std::span<const std::uint8_t> mask,
                   std::vector<std::int32_t>& labels, std::vector<std::size_t>& stack,
                   std::vector<std::int32_t>& sizes) {
  const std::size_t n = w * h;
  labels.assign(n, 0);
  sizes.assign(1, 0);
  stack.clear();
  stack.reserve(n);
  std::int32_t next = 1;
  auto reach = [&](std::size_t m) {
    if (mask[m] && labels[m] == 0) {
      labels[m] = next;
      stack.push_back(m);
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (!mask[i] || labels[i] != 0) continue;
    labels[i] = next;
    stack.push_back(i);
    std::int32_t count = 0;
    while (!stack.empty()) {
      const std::size_t t = stack.back();
      stack.pop_back();
      ++count;
      const std::size_t x = t % w;
      if (x > 0) reach(t - 1);
      if (x + 1 < w) reach(t + 1);
      if (t >= w) reach(t - w);
      if (t + w < n) reach(t + w);
    }
    sizes.push_back(count);
    ++next;
  }
}

void NavGrid::expect_fresh_labels() const {
  if (labels_stale()) data::util::fatal("component labels read before the grid's changes were relabelled");
}

std::int32_t NavGrid::comp(Domain domain, std::size_t tile) {
  if (labels_stale()) refresh_components();
  return std::as_const(*this).comp(domain, tile);
}

std::int32_t NavGrid::comp(Domain domain, std::size_t tile) const {
  expect_fresh_labels();
  return domain == Domain::sea ? data::util::at(sea_comp, tile) : data::util::at(land_comp, tile);
}

bool NavGrid::is_pocket(std::size_t tile) {
  if (labels_stale()) refresh_components();
  return std::as_const(*this).is_pocket(tile);
}

bool NavGrid::is_pocket(std::size_t tile) const {
  expect_fresh_labels();
  const std::int32_t l = data::util::at(land_comp, tile);
  if (l == 0 || data::util::at(land_comp_size, static_cast<std::size_t>(l)) > SMALL_COMPONENT) return false;
  const std::int32_t b = base_comp[tile];
  return b >= 0 && static_cast<std::size_t>(b) < base_comp_size.size() && base_comp_size[b] > POCKET_MASS;
}

}  // namespace core::sim::nav

// ---------------------------------------------------------------- saved form of a goal

namespace data::util::record {

using core::sim::nav::Goal;

void Codec<Goal>::write(msgpack::Writer& w, const Goal& g) { RecordCodec<Goal>::write(w, g); }
void Codec<Goal>::read(msgpack::Reader& r, Goal& g) { RecordCodec<Goal>::read(r, g); }

}  // namespace data::util::record
