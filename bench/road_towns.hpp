#pragma once
// The road benchmarks' world: 256 x 256 of open land with gentle relief; 8
// players in ages 4 to 7, each with a town of about 30 buildings, and worn
// roads two tiles wide from every town to the next. The road builder's
// benchmark and the road layer's take their requests from this one mirror.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/net/client_world.hpp"
#include "render/src/road_builder.hpp"
#include "render/src/road_network.hpp"

namespace road_towns {

inline constexpr std::uint32_t MAP = 256;
inline constexpr const char* LABEL = "256 x 256, 8 towns, 248 sites";

inline void add_building(core::net::client_world::ClientWorld& c, std::uint32_t id, std::string_view kind,
                         int owner, int tx, int tz, double size) {
  core::net::client_world::CBuilding b;
  b.id = id;
  b.type_id = kind;
  b.owner = owner;
  b.tx = tx;
  b.tz = tz;
  b.size = size;
  b.built = true;
  c.buildings.insert(id, std::move(b));
}

inline core::net::client_world::ClientWorld world() {
  core::net::client_world::ClientWorld c;
  c.map.w = MAP;
  c.map.h = MAP;
  c.map.tiles.assign(std::size_t(MAP) * MAP, 2);
  for (std::uint32_t z = 0; z <= MAP; ++z)
    for (std::uint32_t x = 0; x <= MAP; ++x)
      c.map.heights.push_back(0.3F + 0.05F * float((x * 7 + z * 3) % 9));
  c.cleared.assign(std::size_t(MAP) * MAP, 0);
  c.roads.assign(std::size_t(MAP) * MAP, 0);
  std::uint32_t id = 1;
  std::vector<std::pair<int, int>> towns;
  for (int p = 0; p < 8; ++p) {
    const int cx = 40 + (p % 4) * 58;
    const int cz = p < 4 ? 60 : 190;
    towns.emplace_back(cx, cz);
    c.players.emplace_back().age = 4 + p % 4;
    add_building(c, id++, "city", p, cx - 1, cz - 1, 3);
    for (int k = 0; k < 30; ++k) {
      const int dx = (k % 6 - 3) * 5 + 1;
      const int dz = (k / 6 - 2) * 5 + 1;
      if (std::abs(dx) < 4 && std::abs(dz) < 4) continue;
      add_building(c, id++, k % 3 == 0 ? "farm" : k % 3 == 1 ? "house" : "barracks", p, cx + dx, cz + dz, 2);
    }
  }
  for (std::size_t p = 0; p < towns.size(); ++p) {
    const auto [x0, z0] = towns[p];
    const auto [x1, z1] = towns[(p + 1) % towns.size()];
    for (int s = 0; s <= 200; ++s) {
      const int x = x0 + (x1 - x0) * s / 200;
      const int z = z0 + (z1 - z0) * s / 200;
      for (int w = 0; w < 2; ++w) c.roads[std::size_t(z + w) * MAP + std::size_t(x)] = std::uint8_t(p + 1);
    }
  }
  c.buildings_version = 1;
  c.roads_version = 1;
  return c;
}

// What the road worker copies of the ground, and the request it builds.
inline render::road_builder::GroundCopy ground(const core::net::client_world::ClientWorld& w) {
  return {.tiles = w.map.tiles,
          .heights = w.map.heights,
          .cleared = w.cleared,
          .width = std::uint32_t(w.map.w),
          .height = std::uint32_t(w.map.h),
          .flatten = true};
}

inline render::road_builder::Request request(const core::net::client_world::ClientWorld& w) {
  render::road_builder::Request r{.sites = render::road_network::road_sites(w),
                                  .roads = std::make_shared<const std::vector<std::uint8_t>>(w.roads)};
  for (const auto& p : w.players) r.ages.push_back(p.age);
  return r;
}

}  // namespace road_towns
