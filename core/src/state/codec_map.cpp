/*
 * Saves and restores the match's map. A capture builds a MapRef that borrows the map's tiles and
 * heights rather than copying them, converts nodes to NodeState and starts to (x, z) pairs, and
 * writes it through the record codec. A restore reads a MapState, which owns its vectors, and
 * moves them into a fresh GameMap. Both records use the name "MapState" and the same nine fields
 * in the same order, so what one writes the other reads.
 */
#include "core/src/state/codec_map.hpp"

#include <span>

#include "core/src/state/codec.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::state::codec::game_map {

namespace {

namespace msgpack = ::data::util::msgpack;

// What a capture writes: the map's own tiles and heights, borrowed.
struct MapRef {
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  std::span<const std::uint8_t> tiles{};
  std::span<const float> heights{};
  std::vector<NodeState> nodes{};
  std::vector<std::pair<double, double>> starts{};
  terrain::MapType map_type = terrain::MapType::continental;
  terrain::Biome biome = terrain::Biome::temperate;
  double sea_level = 0;
};

// Has only a write: MapRef is written and never read. The blob refers to the map's own tile
// storage.
struct BorrowedBytes {
  static void write(msgpack::Writer& w, std::span<const std::uint8_t> v) {
    put_blob(w, BlobView::borrowed(v));
  }
};
// The floats are viewed as their bytes by to_blob, then borrowed like the tiles.
struct BorrowedFloats {
  static void write(msgpack::Writer& w, std::span<const float> v) {
    put_blob(w, BlobView::borrowed(to_blob(v)));
  }
};

constexpr auto record_of(const MapRef*) {
  namespace rec = ::data::util::record;
  return rec::fields("MapState", rec::field("w", &MapRef::w), rec::field("h", &MapRef::h),
                     rec::field("tiles", &MapRef::tiles, rec::via<BorrowedBytes>),
                     rec::field("heights", &MapRef::heights, rec::via<BorrowedFloats>),
                     rec::field("nodes", &MapRef::nodes), rec::field("starts", &MapRef::starts),
                     rec::field("map_type", &MapRef::map_type), rec::field("biome", &MapRef::biome),
                     rec::field("sea_level", &MapRef::sea_level));
}

}  // namespace

// Its name and field order must match MapRef's record above, or a restore would misread a capture.
constexpr auto record_of(const MapState*) {
  namespace rec = ::data::util::record;
  return rec::fields("MapState", rec::field("w", &MapState::w), rec::field("h", &MapState::h),
                     rec::field("tiles", &MapState::tiles, rec::via<Blob<std::uint8_t>>),
                     rec::field("heights", &MapState::heights, rec::via<Blob<float>>),
                     rec::field("nodes", &MapState::nodes), rec::field("starts", &MapState::starts),
                     rec::field("map_type", &MapState::map_type), rec::field("biome", &MapState::biome),
                     rec::field("sea_level", &MapState::sea_level));
}

// The spans in `ref` point into `map`, so the map must not change while the capture still uses
// them.
void serialize(const terrain::GameMap& map, msgpack::Writer& w) {
  MapRef ref{.w = map.w,
             .h = map.h,
             .tiles = map.tiles,
             .heights = map.heights,
             .nodes = {},
             .starts = {},
             .map_type = map.map_type,
             .biome = map.biome,
             .sea_level = map.sea_level};
  ref.nodes.reserve(map.nodes.size());
  for (const terrain::MapNode& n : map.nodes) {
    // Only these six node fields are saved; anything else on MapNode is not kept.
    ref.nodes.push_back(
        {.kind = n.kind, .rare = n.rare, .rich = n.rich, .tx = n.tx, .tz = n.tz, .size = n.size});
  }
  ref.starts.reserve(map.starts.size());
  for (const terrain::Start& s : map.starts) ref.starts.emplace_back(s.x, s.z);
  ::data::util::record::RecordCodec<MapRef>::write(w, ref);
}

terrain::GameMap deserialize(msgpack::Reader& r) {
  MapState s;
  ::data::util::record::RecordCodec<MapState>::read(r, s);
  terrain::GameMap map;
  map.w = s.w;
  map.h = s.h;
  // Moved, not copied, since the grids can be large.
  map.tiles = std::move(s.tiles);
  map.heights = std::move(s.heights);
  map.nodes.reserve(s.nodes.size());
  for (NodeState& n : s.nodes) {
    // `rare` is moved because `s` is discarded afterwards.
    map.nodes.push_back(
        {.kind = n.kind, .rare = std::move(n.rare), .rich = n.rich, .tx = n.tx, .tz = n.tz, .size = n.size});
  }
  map.starts.reserve(s.starts.size());
  for (const auto& [x, z] : s.starts) map.starts.push_back({.x = x, .z = z});
  map.map_type = s.map_type;
  map.biome = s.biome;
  map.sea_level = s.sea_level;
  return map;
}

}  // namespace core::state::codec::game_map
