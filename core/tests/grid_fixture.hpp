#pragma once
// Small maps drawn as rows of characters, for grid, placement and behaviour
// tests:
//   .  grass            ,  sand            ~  shallow water   =  deep water
//   F  forest           #  mountain (impassable)
//   M  metal node tile  O  oil node tile   R  rare node tile  U  ruins tile
//   f  fish node tile (on shallow water)
//   B  a non-walkable building tile        W  a walkable building tile
// Node and building tiles stand on grass (fish on water). Each node or
// building letter is a one-tile node or building of its own, numbered in
// reading order: buildings from BUILDING_ID_BASE, nodes from NODE_ID_BASE.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/sim/nav.hpp"
#include "data/src/map/terrain.hpp"

namespace grid_fixture {

namespace terrain = data::map::terrain;

inline constexpr std::uint32_t BUILDING_ID_BASE = 1;
inline constexpr std::uint32_t NODE_ID_BASE = 10001;

struct Placed {
  std::uint32_t id = 0;
  std::int32_t x = 0;
  std::int32_t z = 0;
  bool walkable = false;
};

struct AsciiMap {
  terrain::GameMap map;
  std::vector<Placed> buildings;
};

inline AsciiMap ascii_map(const std::vector<std::string_view>& rows) {
  AsciiMap out;
  out.map.h = rows.size();
  out.map.w = rows.empty() ? 0 : rows[0].size();
  std::uint32_t next_building = BUILDING_ID_BASE;
  for (std::size_t z = 0; z < rows.size(); ++z) {
    if (rows[z].size() != out.map.w) throw std::invalid_argument("rows of different lengths");
    for (std::size_t x = 0; x < rows[z].size(); ++x) {
      const char c = rows[z][x];
      std::uint8_t code = terrain::TILE_GRASS;
      auto add_node = [&](terrain::NodeKind kind) {
        terrain::MapNode n;
        n.kind = kind;
        n.tx = static_cast<double>(x);
        n.tz = static_cast<double>(z);
        n.size = 1;
        out.map.nodes.push_back(n);
      };
      switch (c) {
        case '.':
          break;
        case ',':
          code = terrain::TILE_SAND;
          break;
        case '~':
          code = terrain::TILE_SHALLOW_WATER;
          break;
        case '=':
          code = terrain::TILE_DEEP_WATER;
          break;
        case 'F':
          code = terrain::TILE_FOREST;
          break;
        case '#':
          code = terrain::TILE_MOUNTAIN;
          break;
        case 'M':
          add_node(terrain::NodeKind::metal);
          break;
        case 'O':
          add_node(terrain::NodeKind::oil);
          break;
        case 'R':
          add_node(terrain::NodeKind::rare);
          break;
        case 'U':
          add_node(terrain::NodeKind::ruins);
          break;
        case 'f':
          code = terrain::TILE_SHALLOW_WATER;
          add_node(terrain::NodeKind::fish);
          break;
        case 'B':
        case 'W':
          out.buildings.push_back(
              {next_building++, static_cast<std::int32_t>(x), static_cast<std::int32_t>(z), c == 'W'});
          break;
        default:
          throw std::invalid_argument(std::string("unknown map character ") + c);
      }
      out.map.tiles.push_back(code);
    }
  }
  // A flat map: every vertex at height 0.
  out.map.heights.assign((out.map.w + 1) * (out.map.h + 1), 0.0F);
  return out;
}

// The navigation grid of the drawn map with its nodes and buildings marked,
// as a new match would mark them.
inline core::sim::nav::NavGrid nav_grid(const AsciiMap& m) {
  core::sim::nav::NavGrid g(m.map);
  std::uint32_t id = NODE_ID_BASE;
  for (const auto& n : m.map.nodes) {
    g.set_node(id++, n.kind, static_cast<std::int32_t>(n.tx), static_cast<std::int32_t>(n.tz),
               static_cast<std::int32_t>(n.size));
  }
  for (const auto& b : m.buildings) g.set_building(b.id, b.x, b.z, 1, b.walkable, true);
  return g;
}

inline core::sim::nav::NavGrid nav_grid(const std::vector<std::string_view>& rows) {
  return nav_grid(ascii_map(rows));
}

// The same from rows the test built as strings.
inline core::sim::nav::NavGrid grid_of(const std::vector<std::string>& rows) {
  return nav_grid(std::vector<std::string_view>(rows.begin(), rows.end()));
}

// 32 x 32 tiles of open land.
inline std::vector<std::string_view> plain_rows() {
  static const std::vector<std::string> rows(32, std::string(32, '.'));
  return {rows.begin(), rows.end()};
}

// 60 x 30 tiles of open land: room for four nations' cities in a row.
inline std::vector<std::string_view> wide_rows() {
  static const std::vector<std::string> rows(30, std::string(60, '.'));
  return {rows.begin(), rows.end()};
}

// 128 x 16: land on the left (columns 0-59), a strait (60-67), land on the
// right.
inline std::vector<std::string> strait_rows() {
  std::vector<std::string> rows(16, std::string(128, '.'));
  for (auto& r : rows) r.replace(60, 8, 8, '~');
  return rows;
}

}  // namespace grid_fixture
