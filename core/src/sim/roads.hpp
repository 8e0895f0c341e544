#pragma once
// Roads worn into open land by trading units: one owner byte per tile and an
// append-only log of changed tiles, which each viewer's snapshot reads from
// where it last stopped.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::roads {

struct RoadMap {
  std::size_t w = 0;
  std::size_t h = 0;
  std::vector<std::uint8_t> owner;  // per tile: 0 no road, else owner slot + 1
  std::vector<std::size_t> log;     // tiles whose owner changed, in order; never shrinks
  // Per unit that has paved: where it last paved.
  data::util::OrderedMap<std::uint32_t, std::pair<double, double>> trail;
  std::size_t prune_at = 64;  // size of `trail` above which dead units leave it

  RoadMap() = default;
  RoadMap(std::size_t w_, std::size_t h_) : w(w_), h(h_), owner(w_ * h_, 0) {}

  // Makes `player` the owner of the tile and logs it; false (no change) when
  // the tile is off the map or already that player's.
  bool set(std::size_t index, std::int32_t player);

  friend bool operator==(const RoadMap&, const RoadMap&) = default;
};

// One paving step of a trading unit: the open land under it becomes its
// owner's road, once on joining the trail and again each time it has moved
// a whole tile since it last paved. Buildings, resource nodes, water,
// forest and impassable ground never become road, and a living player's
// road is never taken over. A unit id that names no unit is fatal.
void pave_under(game::Game& game, std::uint32_t id);

// Two numbers per tile, in the order given: the step from the previous tile
// (the first from -1) and the tile's owner byte. A tile beyond `owner` is a
// broken invariant.
std::vector<std::uint64_t> encode_road_tiles(const std::vector<std::size_t>& tiles,
                                             const std::vector<std::uint8_t>& owner);

}  // namespace core::sim::roads

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// The saved form: "w", "h", "owner" (bytes), "log" (8-byte words), "trail"
// and "prune_at". Reading checks that the owner layer fits the map and that
// every logged tile lies on it, since both are used as indices unchecked.
template <>
struct data::util::record::Codec<core::sim::roads::RoadMap> {
  static void write(msgpack::Writer& w, const core::sim::roads::RoadMap& m);
  static void read(msgpack::Reader& r, core::sim::roads::RoadMap& m);
};
