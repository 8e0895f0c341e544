#pragma once
// Road meshes from road requests, built on the road worker thread. The
// builder keeps its own copy of the ground, plans the network, levels the
// ground under building pads, cuts the network into chains and junctions and
// gives each a key text of its style, geometry and the ground under it.
// Only chunks of 16 x 16 tiles whose key text changed are meshed again.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/src/map/streets.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/collections.hpp"
#include "render/src/ground.hpp"
#include "render/src/road_geometry/chains.hpp"
#include "render/src/road_geometry/mesh.hpp"
#include "render/src/road_geometry/network.hpp"
#include "render/src/road_network.hpp"
#include "render/src/terrain_field.hpp"

namespace render::road_builder {

namespace streets = ::data::map::streets;
namespace road_network = ::render::road_network;

// One rebuild request of the road layer.
struct Request {
  std::vector<road_network::RoadSite> sites{};               // one per mirrored building
  std::vector<streets::Footprint> footprints{};              // one per mirrored resource node
  std::vector<double> ages{};                                // by player slot
  std::shared_ptr<const std::vector<std::uint8_t>> roads{};  // a byte per tile: 0 none, else owner slot + 1
  std::uint64_t nodes_version = 0;
  std::vector<std::uint32_t> edits{};  // (tile index, terrain code) pairs
};

// The ground handed to the road worker when it starts.
struct GroundCopy {
  std::vector<std::uint8_t> tiles{};    // W x H terrain codes
  std::vector<float> heights{};         // (W + 1) x (H + 1) vertex heights
  std::vector<std::uint8_t> cleared{};  // W x H felled-forest mask
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool flatten = false;  // level the ground under building pads
  std::uint8_t biome = 0;
};

enum class PieceKind : std::uint8_t { chain = 0, junction = 1 };

// One chain or junction of a build.
struct Piece {
  PieceKind kind = PieceKind::chain;
  std::size_t index = 0;  // in the build's chain or junction list
  std::string key;
  std::uint32_t chunk = 0;
};

// One changed chunk: its new arrays, or none when it holds no road any more.
struct RoadChunk {
  std::uint32_t chunk = 0;
  std::optional<road_geometry::RoadMeshArrays> arrays;
};

// The ground colours and normals under road vertices that blend into it.
class Sampler final : public road_geometry::GroundSampler {
 public:
  explicit Sampler(ground::TerrainSampler terrain) : terrain_(std::move(terrain)) {}
  road_geometry::GroundSample sample_ground(double x, double z) const override;

 private:
  ground::TerrainSampler terrain_;
};

// Side of a chunk in tiles.
inline constexpr double CHUNK_TILES = 16;

// The ground height at (x, z) over a (W + 1) x (H + 1) height grid, the
// point clamped into the map; NaN for a NaN coordinate.
double mesh_height(std::span<const float> heights, std::uint32_t w, std::uint32_t h, double x, double z);

// The chunk number of a map point on a map W tiles wide.
std::uint32_t chunk_of(std::uint32_t w, double x, double z);

class RoadBuilder {
 public:
  ground::TilePalette palette;
  std::vector<std::uint8_t> tiles;
  std::vector<float> heights;  // levelled under building pads
  std::vector<float> base;     // as handed over, never changed
  std::vector<std::uint8_t> cleared;
  road_network::RoadPlanner planner;
  terrain_field::PadSet pads;
  ::data::util::OrderedMap<std::uint32_t, std::string> keys;  // chunk -> key text of its last build
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool flatten = false;

  explicit RoadBuilder(GroundCopy copy);

  // Applies (tile index, terrain code) pairs: the tile takes the code's low
  // byte and counts as cleared. A last unpaired entry and indices off the
  // map are ignored.
  void tiles_changed(std::span<const std::uint32_t> edits);

  // The chunks whose roads changed since the previous build.
  std::vector<RoadChunk> build(const Request& request);

  // Grid sizes that do not match the map are a broken invariant
  // (`data::util::Fatal`).
 private:
  void check_grids() const;
};

// The road network of a planned segment list: each segment's style and
// smoothness come from its owner's age.
road_geometry::Network network(std::span<const streets::StreetSegment> segments,
                               std::span<const double> ages);

// The pieces of a build in order, all chains then all junctions, with
// their key texts over the height function and their chunks.
std::vector<Piece> pieces(const road_geometry::Network& net, const road_geometry::Chains& cut,
                          const std::function<double(double, double)>& height, std::uint32_t width);

}  // namespace render::road_builder
