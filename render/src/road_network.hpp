#pragma once
// The road network of a match as street segments: the streets of every
// town, planned from the buildings around it, joined with the roads that
// walking units wear into the ground, thinned to lines one tile wide. The
// planner keeps the streets of each town and the tidied town streets
// between requests, so that only what changed is planned and tidied again.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "data/src/map/streets.hpp"
#include "data/src/util/collections.hpp"

namespace core::net::client_world {
struct ClientWorld;
}

namespace render::road_builder {
struct Request;
}

namespace render::road_network {

namespace streets = ::data::map::streets;

// One mirrored building as the roads see it.
struct RoadSite {
  std::string kind{};  // building type id; "city" marks a town centre
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  std::int32_t x = 0;  // top-left tile of the square footprint
  std::int32_t y = 0;
  std::int32_t size = 0;
  bool built = false;
  bool no_pad = false;  // the building stands on no flattened pad
};

using SharedStreets = std::shared_ptr<const std::vector<streets::StreetSegment>>;

// The streets last planned for one town and the key text they were planned for.
struct TownEntry {
  std::string key;
  SharedStreets streets;
};

// The town streets as last tidied and the town lists they were tidied from.
struct TidiedTowns {
  std::vector<SharedStreets> towns;
  std::vector<streets::StreetSegment> tidied;
};

struct RoadPlanner {
  ::data::util::OrderedMap<std::uint32_t, TownEntry> towns;
  streets::StreetTidyCache street_cache;
  streets::StreetTidyCache road_cache;
  std::optional<TidiedTowns> last;

  // The town streets and the worn roads of the request, tidied together.
  std::vector<streets::StreetSegment> plan(const streets::TileView& view,
                                           const road_builder::Request& request);
};

// A building size as the footprint side: truncated towards zero, clamped to
// the 32-bit range, NaN giving 0.
std::int32_t site_size(double size);

// One RoadSite per mirrored building, in the order of the world's dense
// slots.
std::vector<RoadSite> road_sites(const core::net::client_world::ClientWorld& world);

namespace detail {
// The worn road segments of one plan, before they are tidied with the town
// streets: road tiles thinned to lines and linked to each other and to the
// street tiles (the tile centres at the ends of `town_streets`).
std::vector<streets::StreetSegment> road_segments(const streets::TileView& view,
                                                  std::span<const streets::StreetSegment> town_streets,
                                                  std::span<const RoadSite> sites,
                                                  std::span<const std::uint8_t> roads);
}  // namespace detail

}  // namespace render::road_network
