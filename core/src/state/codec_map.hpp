#pragma once
// The saved form of the match's map: the record {"w", "h", "tiles",
// "heights", "nodes", "starts", "map_type", "biome", "sea_level"}, tiles and
// heights as blobs borrowed from the map (so a capture defers large ones),
// nodes as {"kind", "rare", "rich", "tx", "tz", "size"}, starts as [x, z].
// The map is taken back exactly as stored; no generator runs. Whether the
// tiles and heights fit the size is checked by the world after a restore.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/src/map/terrain.hpp"
#include "data/src/util/fields.hpp"
#include "data/src/util/msgpack.hpp"

namespace core::state::codec::game_map {

namespace terrain = ::data::map::terrain;

struct NodeState {
  terrain::NodeKind kind = terrain::NodeKind::metal;
  std::optional<std::string> rare{};
  std::optional<double> rich{};
  double tx = 0;
  double tz = 0;
  double size = 0;
};

// What a restore reads: the nine values, owned.
struct MapState {
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  std::vector<std::uint8_t> tiles{};
  std::vector<float> heights{};
  std::vector<NodeState> nodes{};
  std::vector<std::pair<double, double>> starts{};
  terrain::MapType map_type = terrain::MapType::continental;
  terrain::Biome biome = terrain::Biome::temperate;
  double sea_level = 0;
};

// "rare" and "rich" may be missing, also from the end of the array form.
constexpr auto record_of(const NodeState*) {
  namespace rec = ::data::util::record;
  return rec::fields("NodeState", rec::field("kind", &NodeState::kind),
                     rec::field("rare", &NodeState::rare, rec::dflt),
                     rec::field("rich", &NodeState::rich, rec::dflt), rec::field("tx", &NodeState::tx),
                     rec::field("tz", &NodeState::tz), rec::field("size", &NodeState::size));
}

void serialize(const terrain::GameMap& map, ::data::util::msgpack::Writer& w);
// Throws DecodeError for any malformed record or value.
terrain::GameMap deserialize(::data::util::msgpack::Reader& r);

// The map as a field of the game record (`rec::via<game_map::Field>`).
struct Field {
  static void write(::data::util::msgpack::Writer& w, const terrain::GameMap& m) { serialize(m, w); }
  static void read(::data::util::msgpack::Reader& r, terrain::GameMap& m) { m = deserialize(r); }
};

}  // namespace core::state::codec::game_map
