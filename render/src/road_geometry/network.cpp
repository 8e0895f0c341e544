#include "render/src/road_geometry/network.hpp"

#include <algorithm>

#include "data/src/map/terrain.hpp"
#include "data/src/util/js.hpp"

namespace render::road_geometry {

namespace js = data::util::js;

// Points of a map lie in [0, side]: 2 * side + 1 cells a row, and grid keys
// below (2 * side + 1) * GRID_ROW.
static_assert(2 * static_cast<std::int64_t>(data::map::terrain::MAX_MAP_SIDE) + 1 <= GRID_ROW);
static_assert((2 * static_cast<std::int64_t>(data::map::terrain::MAX_MAP_SIDE) + 1) * GRID_ROW <= LINK_ROW);

namespace {
// A half-unit cell number. Far beyond any map (and for infinities) cells are
// clamped, so that no key arithmetic can overflow; NaN gives cell 0.
std::int64_t cell_of(double v) {
  constexpr std::int64_t far = std::int64_t{1} << 20;
  return std::clamp(js::saturate<std::int64_t>(js::round(2 * v)), -far, far);
}
}  // namespace

std::int64_t grid_key(double x, double z) { return cell_of(x) * GRID_ROW + cell_of(z); }

std::int64_t link_key(std::int64_t ka, std::int64_t kb) {
  return std::max(ka, kb) + std::min(ka, kb) * LINK_ROW;
}

std::uint32_t Network::node(double x, double z) {
  const std::int64_t key = grid_key(x, z);
  const auto it = node_at.find(key);
  if (it != node_at.end()) return it->second;
  const auto n = static_cast<std::uint32_t>(nodes.size());
  nodes.push_back({{}, key, x, z});
  node_at.emplace(key, n);
  return n;
}

void Network::link(std::uint8_t style, bool smooth, double x1, double z1, double x2, double z2) {
  const std::uint32_t a = node(x1, z1);
  const std::uint32_t b = node(x2, z2);
  if (a == b) return;
  const std::int64_t key = link_key(nodes[a].key, nodes[b].key);
  const auto it = link_at.find(key);
  if (it != link_at.end()) {
    NetLink& l = links[it->second];
    l.style = std::max(l.style, style);
    l.smooth = l.smooth && smooth;
    return;
  }
  const auto k = static_cast<std::uint32_t>(links.size());
  links.push_back({a, b, style, smooth, false});
  link_at.emplace(key, k);
  nodes[a].links.push_back(k);
  nodes[b].links.push_back(k);
}

}  // namespace render::road_geometry
