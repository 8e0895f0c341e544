#pragma once
// The map as it travels to a viewer at the start of a match: tile codes as
// runs over the whole row-major sequence, vertex heights as zigzag steps from
// a neighbour (the left one, or the one above at the start of a row), both as
// 7-bit variable-length integers in base64 text. It keeps exactly what the
// map's text form keeps (heights in steps of 1/256).

#include <cstdint>
#include <string>
#include <vector>

#include "data/src/map/terrain.hpp"
#include "data/src/util/fields.hpp"
#include "data/src/util/number_style.hpp"

namespace core::net::mapcodec {

struct PackedMap {
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  std::vector<data::map::terrain::MapNode> nodes{};
  std::vector<data::map::terrain::Start> starts{};
  data::map::terrain::MapType map_type = data::map::terrain::MapType::continental;
  data::map::terrain::Biome biome = data::map::terrain::Biome::temperate;
  double sea_level = 0;
  std::string tile_runs{};     // base64 of the tile run integers
  std::string height_steps{};  // base64 of the height step integers
  friend bool operator==(const PackedMap&, const PackedMap&) = default;
};

constexpr auto record_of(const PackedMap*) {
  namespace rec = data::util::record;
  return rec::fields("PackedMap", rec::field("w", &PackedMap::w), rec::field("h", &PackedMap::h),
                     rec::field("nodes", &PackedMap::nodes), rec::field("starts", &PackedMap::starts),
                     rec::field("type", &PackedMap::map_type), rec::field("biome", &PackedMap::biome),
                     rec::field("seaLevel", &PackedMap::sea_level),
                     rec::field("tileRuns", &PackedMap::tile_runs),
                     rec::field("heightSteps", &PackedMap::height_steps));
}

// "packed map too large: W x H" when the sizes exceed the largest map the
// game makes (data::map::terrain::MAX_MAP_SIDE per side, MAX_MAP_TILES in
// all), else none. The sizes come from outside, and the grids are allocated
// from them.
std::string packed_size_refusal(std::uint64_t w, std::uint64_t h);

// The packed form of a map's text form; every tile and height value present
// is packed, whatever w and h say.
PackedMap pack_map(const data::map::terrain::SerializedMap& form);

// The map of a packed record. Malformed runs and steps never fail: tiles no
// run reaches keep code 0, runs past the end are cut, heights no step
// reaches stay 0, extra bytes are ignored. Sizes beyond the largest map are
// a broken precondition (the reader refuses them): ::data::util::Fatal with
// the text of `packed_size_refusal`.
data::map::terrain::GameMap unpack_map(const PackedMap& packed);

}  // namespace core::net::mapcodec

// The JSON text form, expanded once in mapcodec.cpp. Reading refuses a map
// beyond the largest size with "packed map too large: W x H".
namespace data::util::json {
class Cursor;
}  // namespace data::util::json

template <>
struct data::util::record::Codec<core::net::mapcodec::PackedMap> {
  using PackedMap = core::net::mapcodec::PackedMap;
  static void write_json(std::string& o, const PackedMap& v);
  static void write_json(std::string& o, const PackedMap& v, NumberStyle style);
  static void read_json(json::Cursor& c, PackedMap& v);
};
