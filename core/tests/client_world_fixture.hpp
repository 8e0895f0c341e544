#pragma once
// Client worlds over small drawn maps, and mirrored records made by hand,
// for the tests of the client world.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/net/mapcodec.hpp"
#include "core/tests/grid_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace client_world_fixture {

namespace cw = core::net::client_world;
namespace protocol = core::net::protocol;

// The start record of a match on the drawn map (see grid_fixture.hpp; its
// nodes are left out, the record lists its own) with `players` Italian
// players of teams 0, 1, ..., seen by `you`.
inline protocol::GameInit start(const std::vector<std::string_view>& rows, std::size_t players,
                                std::int32_t you, core::sim::game::GameSettings settings = {}) {
  protocol::GameInit init;
  init.you = you;
  init.settings = std::move(settings);
  init.map =
      core::net::mapcodec::pack_map(data::map::terrain::serialize_map(grid_fixture::ascii_map(rows).map));
  init.map.nodes.clear();
  for (std::size_t i = 0; i < players; ++i) {
    const auto slot = static_cast<std::int32_t>(i);
    init.players.push_back(protocol::PublicPlayerInfo{.index = slot,
                                                      .name = "P" + std::to_string(i),
                                                      .nation = "italians",
                                                      .color = "#336699",
                                                      .team = slot});
  }
  init.tick_rate = 10;
  init.snapshot_every = 1;
  return init;
}

inline cw::ClientWorld world(protocol::GameInit init) {
  auto made = cw::ClientWorld::create(std::move(init));
  if (auto* refused = std::get_if<std::string>(&made)) data::util::fatal(*refused);
  return std::move(std::get<cw::ClientWorld>(made));
}

inline cw::ClientWorld world(const std::vector<std::string_view>& rows, std::int32_t you = 0) {
  return world(start(rows, 2, you));
}

// A finished building of the type with its corner at (tx, tz).
inline cw::CBuilding building(std::uint32_t id, std::int32_t owner, std::string_view type, std::int32_t tx,
                              std::int32_t tz) {
  const auto& def = core::defs::building_def(type);
  return cw::CBuilding{.id = id,
                       .owner = owner,
                       .type_id = def.id,
                       .def = &def,
                       .tx = tx,
                       .tz = tz,
                       .size = def.size,
                       .x = tx + def.size / 2,
                       .z = tz + def.size / 2,
                       .built = true};
}

inline cw::CUnit unit(std::uint32_t id, std::int32_t owner, std::string_view type, double x, double z) {
  const auto& def = core::defs::unit_def(type);
  cw::CUnit u{.id = id, .owner = owner, .type_id = def.id, .def = &def, .x = x, .z = z};
  u.samples = {0, x, z, 0};
  return u;
}

}  // namespace client_world_fixture
