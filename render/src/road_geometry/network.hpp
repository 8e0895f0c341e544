#pragma once
// The road graph of one build: nodes snapped to a half-unit grid, so that
// segments meeting at one point share a node and repeated segments merge.

#include <cstdint>
#include <vector>

#include "data/src/util/collections.hpp"

namespace render::road_geometry {

struct NetNode {
  std::vector<std::uint32_t> links;  // in the order the links were made
  std::int64_t key = 0;              // grid key
  double x = 0;                      // as given when the node was made, not snapped
  double z = 0;
};

struct NetLink {
  std::uint32_t a = 0;  // nodes, in the order first given
  std::uint32_t b = 0;
  std::uint8_t style = 0;
  bool smooth = false;
  bool used = false;  // set once the link is in a chain
};

// The grid key of a point: its half-unit cell, X * GRID_ROW + Z with X and Z
// the Math.round of 2x and 2z. GRID_ROW exceeds every Z of the largest map,
// so that no two cells of a map share a key.
inline constexpr std::int64_t GRID_ROW = 8192;
// A link key: the larger node key + the smaller one * LINK_ROW, which exceeds
// every grid key of the largest map.
inline constexpr std::int64_t LINK_ROW = std::int64_t{1} << 26;

std::int64_t grid_key(double x, double z);
std::int64_t link_key(std::int64_t ka, std::int64_t kb);

struct Network {
  std::vector<NetNode> nodes;
  data::util::OrderedMap<std::int64_t, std::uint32_t> node_at;
  std::vector<NetLink> links;
  data::util::OrderedMap<std::int64_t, std::uint32_t> link_at;

  // The node of the point's grid cell, made on first use.
  std::uint32_t node(double x, double z);
  // Enters the undirected segment between two points. A segment within one
  // cell adds nothing; a segment entered again keeps the larger style and
  // stays smooth only when both are.
  void link(std::uint8_t style, bool smooth, double x1, double z1, double x2, double z2);
};

}  // namespace render::road_geometry
