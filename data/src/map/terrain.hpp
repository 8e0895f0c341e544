#pragma once
// Map model: the map of one match and the small vocabulary every part uses
// to speak of maps, plus the map's text form for transfer.
//
// Coordinates are in tile units: tile (tx, tz) covers [tx, tx + 1) x
// [tz, tz + 1); per-tile lists are row-major (tz * w + tx), per-vertex lists
// row-major over w + 1 columns.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/util/fields.hpp"

namespace data::map::terrain {

// ---------------------------------------------------------------------------
// Terrain codes

inline constexpr std::uint8_t TILE_DEEP_WATER = 0;
inline constexpr std::uint8_t TILE_SHALLOW_WATER = 1;
inline constexpr std::uint8_t TILE_SAND = 2;
inline constexpr std::uint8_t TILE_GRASS = 3;
inline constexpr std::uint8_t TILE_SCRUB = 4;
inline constexpr std::uint8_t TILE_FOREST = 5;
inline constexpr std::uint8_t TILE_MOUNTAIN = 6;
inline constexpr std::uint8_t TILE_SNOW = 7;

constexpr bool is_water_tile(std::uint8_t code) { return code < 2; }

constexpr bool is_walkable_tile(std::uint8_t code) {
  return code == TILE_SAND || code == TILE_GRASS || code == TILE_SCRUB || code == TILE_SNOW;
}

// ---------------------------------------------------------------------------
// Enumerations (one byte each, compared by value, named in lowercase ASCII)

enum class MapType : std::uint8_t { continental, lakes, highlands, mediterranean, world, archipelago };

enum class MapSize : std::uint8_t { tiny, small, medium, large, huge, gigantic };

enum class Biome : std::uint8_t { temperate, arid, tundra };

enum class Distribution : std::uint8_t { even, pockets, clustered };

enum class NodeKind : std::uint8_t { metal, oil, fish, rare, ruins };

inline constexpr std::array<MapType, 6> ALL_MAP_TYPES{MapType::continental, MapType::lakes,
                                                      MapType::highlands,   MapType::mediterranean,
                                                      MapType::world,       MapType::archipelago};
inline constexpr std::array<MapSize, 6> ALL_MAP_SIZES{MapSize::tiny,  MapSize::small, MapSize::medium,
                                                      MapSize::large, MapSize::huge,  MapSize::gigantic};
inline constexpr std::array<Biome, 3> ALL_BIOMES{Biome::temperate, Biome::arid, Biome::tundra};
inline constexpr std::array<Distribution, 3> ALL_DISTRIBUTIONS{Distribution::even, Distribution::pockets,
                                                               Distribution::clustered};
inline constexpr std::array<NodeKind, 5> ALL_NODE_KINDS{NodeKind::metal, NodeKind::oil, NodeKind::fish,
                                                        NodeKind::rare, NodeKind::ruins};

constexpr std::string_view as_str(MapType t) {
  constexpr std::array<std::string_view, 6> names{"continental",   "lakes", "highlands",
                                                  "mediterranean", "world", "archipelago"};
  return names[static_cast<std::size_t>(t)];
}

constexpr std::string_view as_str(MapSize s) {
  constexpr std::array<std::string_view, 6> names{"tiny", "small", "medium", "large", "huge", "gigantic"};
  return names[static_cast<std::size_t>(s)];
}

constexpr std::string_view as_str(Biome b) {
  constexpr std::array<std::string_view, 3> names{"temperate", "arid", "tundra"};
  return names[static_cast<std::size_t>(b)];
}

constexpr std::string_view as_str(Distribution d) {
  constexpr std::array<std::string_view, 3> names{"even", "pockets", "clustered"};
  return names[static_cast<std::size_t>(d)];
}

constexpr std::string_view as_str(NodeKind k) {
  constexpr std::array<std::string_view, 5> names{"metal", "oil", "fish", "rare", "ruins"};
  return names[static_cast<std::size_t>(k)];
}

// Exact, case-sensitive: no trimming, no other spellings, no numbers.
constexpr std::optional<MapType> parse_map_type(std::string_view text) {
  for (MapType t : ALL_MAP_TYPES) {
    if (as_str(t) == text) return t;
  }
  return std::nullopt;
}

constexpr std::optional<MapSize> parse_map_size(std::string_view text) {
  for (MapSize s : ALL_MAP_SIZES) {
    if (as_str(s) == text) return s;
  }
  return std::nullopt;
}

constexpr std::optional<Distribution> parse_distribution(std::string_view text) {
  for (Distribution d : ALL_DISTRIBUTIONS) {
    if (as_str(d) == text) return d;
  }
  return std::nullopt;
}

// Name lookups the serial readers need for the two enumerations that have no
// parse of their own in the settings vocabulary.
constexpr std::optional<Biome> parse_biome(std::string_view text) {
  for (Biome b : ALL_BIOMES) {
    if (as_str(b) == text) return b;
  }
  return std::nullopt;
}

constexpr std::optional<NodeKind> parse_node_kind(std::string_view text) {
  for (NodeKind k : ALL_NODE_KINDS) {
    if (as_str(k) == text) return k;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Records

// A resource node as placed on the map. Its square footprint covers columns
// tx .. tx + size - 1 and rows tz .. tz + size - 1.
struct MapNode {
  NodeKind kind = NodeKind::metal;
  std::optional<std::string> rare;  // rare resource id, for kind rare
  std::optional<double> rich;       // absent for a deposit of standard richness
  double tx = 0;
  double tz = 0;
  double size = 0;

  friend bool operator==(const MapNode&, const MapNode&) = default;
};

// A player's start position, a world point in tile units.
struct Start {
  double x = 0;
  double z = 0;

  friend bool operator==(const Start&, const Start&) = default;
};

struct GameMap {
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  std::vector<std::uint8_t> tiles;  // w * h terrain codes
  std::vector<float> heights;       // (w + 1) * (h + 1) vertex heights
  std::vector<MapNode> nodes;
  std::vector<Start> starts;  // one per player slot, in slot order
  MapType map_type = MapType::continental;
  Biome biome = Biome::temperate;
  double sea_level = 0;

  friend bool operator==(const GameMap&, const GameMap&) = default;
};

struct FixedSize {
  std::string_view name;  // size label shown in place of the size setting
  double w = 0;
  double h = 0;
};

struct MapTypeInfo {
  MapType id = MapType::continental;
  std::string_view name;
  std::string_view description;
  std::optional<std::uint32_t> max_players;
  std::optional<FixedSize> fixed;
};

// The six map types in the order of their values.
const std::vector<MapTypeInfo>& MAP_TYPES();

// ---------------------------------------------------------------------------
// Serial forms of the vocabulary (record codec of ::data::util::record): the
// enumerations by their names; a MapNode as an object of its six keys (or an
// array of six values in that order), "rare" and "rich" optional; a Start as
// {"x", "z"} or [x, z].

constexpr auto enum_of(const MapType*) {
  return ::data::util::record::names(
      "MapType", {"continental", "lakes", "highlands", "mediterranean", "world", "archipelago"});
}
constexpr auto enum_of(const MapSize*) {
  return ::data::util::record::names("MapSize", {"tiny", "small", "medium", "large", "huge", "gigantic"});
}
constexpr auto enum_of(const Biome*) {
  return ::data::util::record::names("Biome", {"temperate", "arid", "tundra"});
}
constexpr auto enum_of(const Distribution*) {
  return ::data::util::record::names("Distribution", {"even", "pockets", "clustered"});
}
constexpr auto enum_of(const NodeKind*) {
  return ::data::util::record::names("NodeKind", {"metal", "oil", "fish", "rare", "ruins"});
}

constexpr auto record_of(const MapNode*) {
  namespace rec = ::data::util::record;
  return rec::fields("MapNode", rec::field("kind", &MapNode::kind), rec::field("rare", &MapNode::rare),
                     rec::field("rich", &MapNode::rich), rec::field("tx", &MapNode::tx),
                     rec::field("tz", &MapNode::tz), rec::field("size", &MapNode::size));
}

constexpr auto record_of(const Start*) {
  namespace rec = ::data::util::record;
  return rec::fields("Start", rec::field("x", &Start::x), rec::field("z", &Start::z));
}

// ---------------------------------------------------------------------------
// Lookups and dimensions

// Terrain code of the tile under (x, z); none off the map. A coordinate that
// is not a number reads column (or row) 0. Never reads outside `tiles`, even
// for a map whose list is shorter than w * h (none then).
std::optional<std::uint8_t> tile_at_f(const GameMap& map, double x, double z);

// Terrain height at (x, z), interpolated between the four vertices of its
// tile; points off the map are clamped onto it. Never reads outside
// `heights`: a map whose list is too short for its size gives 0.
double height_at(const GameMap& map, double x, double z);

double node_size(NodeKind kind);

std::int32_t map_size_tiles(MapSize size);

// The smaller of the side and 224 (not a number stays so).
double detail_scale(double side);

std::uint32_t max_players_for(MapType type);

std::uint32_t max_players_for_size(MapType type, MapSize size);

std::optional<FixedSize> fixed_map_size(MapType type);

struct MapDims {
  std::int32_t w = 0;
  std::int32_t h = 0;

  friend bool operator==(const MapDims&, const MapDims&) = default;
};

MapDims map_dims(MapType type, MapSize size);

// ---------------------------------------------------------------------------
// Text form: tiles as base64 of their bytes, heights as base64 of signed
// 16-bit little-endian steps of 1/256.

struct SerializedMap {
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  std::string tiles;
  std::string heights;
  std::vector<MapNode> nodes;
  std::vector<Start> starts;
  MapType map_type = MapType::continental;
  Biome biome = Biome::temperate;
  double sea_level = 0;

  friend bool operator==(const SerializedMap&, const SerializedMap&) = default;
};

// As JSON text: the fields under their own names, the enumerations by name
// (`cv map --out` writes this; the game server sends it).
constexpr auto record_of(const SerializedMap*) {
  namespace rec = ::data::util::record;
  return rec::fields(
      "SerializedMap", rec::field("w", &SerializedMap::w), rec::field("h", &SerializedMap::h),
      rec::field("tiles", &SerializedMap::tiles), rec::field("heights", &SerializedMap::heights),
      rec::field("nodes", &SerializedMap::nodes), rec::field("starts", &SerializedMap::starts),
      rec::field("map_type", &SerializedMap::map_type), rec::field("biome", &SerializedMap::biome),
      rec::field("sea_level", &SerializedMap::sea_level));
}

// The largest map the game makes: the gigantic square map (1528 x 1528) has
// the most tiles, the gigantic Earth map (2160 x 1080) the longest side.
inline constexpr std::uint64_t MAX_MAP_SIDE = 2160;
inline constexpr std::uint64_t MAX_MAP_TILES = 1528ULL * 1528ULL;

SerializedMap serialize_map(const GameMap& map);

// Reads a text form back. The form comes from outside (the game server), so
// the sizes are checked before anything is decoded: w and h within the
// largest map, and the texts decoding to exactly w * h tile codes and
// (w + 1) * (h + 1) height steps (a trailing odd byte of the heights is
// ignored). A form whose two texts are both empty is a header only (the
// packed map fills tiles and heights itself) and gives empty lists.
// Anything else throws ::data::util::Fatal with a text naming the problem.
GameMap deserialize_map(const SerializedMap& form);

std::string bytes_to_base64(const std::uint8_t* bytes, std::size_t n);
std::string bytes_to_base64(const std::vector<std::uint8_t>& bytes);

// Lenient standard base64: characters outside the alphabet (and "=") count as
// zero bits, a trailing incomplete group is ignored, and the output has the
// length that the text's length and padding announce.
std::vector<std::uint8_t> base64_to_bytes(std::string_view text);

// The number of bytes base64_to_bytes gives for a text of n characters
// ending in the given number of "=" (0, 1 or 2 counted from the end).
std::size_t base64_decoded_len(std::string_view text);

}  // namespace data::map::terrain

// The text form's JSON codec, compiled once in terrain_text.cpp.
namespace data::util::json {
class Cursor;
}  // namespace data::util::json

template <>
struct data::util::record::Codec<::data::map::terrain::SerializedMap> {
  using T = ::data::map::terrain::SerializedMap;
  static void write_json(std::string& o, const T& v);
  static void read_json(json::Cursor& c, T& v);
};
