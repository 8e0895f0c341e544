#pragma once
// The ground of a match in the engine. The map is cut into chunks of 64 x 64
// tiles; a chunk's mesh (positions, normals, sRGB vertex colours, triangles)
// is built the first time the view comes within 32 tiles of it, several
// chunks at once on the general thread pool, and rebuilt exactly where
// felled forest or building pads change its vertices. Two textures ride on
// the terrain material: the tile codes (8 where a forest was felled) and the
// aprons, each building's yard colour spread round its footprint.
//
// Main thread only, except the chunk bodies: they read the map, the base
// heights, the felled mask and the palette while nobody writes them, and
// hand back plain arrays; every engine object is made on the calling thread
// after the pool has finished.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>

#include "data/src/map/terrain.hpp"
#include "data/src/util/collections.hpp"
#include "render/src/ground.hpp"
#include "render/src/terrain_field.hpp"

namespace godot {
class Image;
class ImageTexture;
class Node3D;
class ShaderMaterial;
}  // namespace godot

namespace assets::packs {
struct PackModel;
}

namespace gd::terrain {

using data::map::terrain::GameMap;
using render::terrain_field::PadRect;
using render::terrain_field::PadSite;

inline constexpr std::size_t CHUNK = 64;
// The triangle corners of a chunk of CHUNK x CHUNK tiles.
inline constexpr std::size_t WHOLE_CHUNK_INDICES = CHUNK * CHUNK * 6;

// One built chunk, as plain arrays.
struct ChunkData {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<float, 4>> colors;  // sRGB, alpha 1
  std::vector<std::uint32_t> indices;
};

// Chunk column and row.
using ChunkCoord = std::pair<std::size_t, std::size_t>;

// What a chunk body reads: the map's codes and heights, the unflattened
// heights for the snow line, the felled mask and the palette.
struct ChunkInputs {
  const GameMap& map;
  std::span<const float> base_heights;
  std::span<const std::uint8_t> cleared;
  const render::ground::TilePalette& palette;
};

// The mesh arrays of chunk (cx, cz). Pure: safe on any thread.
ChunkData chunk_body(const ChunkInputs& in, std::size_t cx, std::size_t cz);
// The same into `out`, whose arrays keep their storage: a chunk of a size
// built before into the same record allocates nothing.
void chunk_body(const ChunkInputs& in, std::size_t cx, std::size_t cz, ChunkData& out);

// The tile codes of the map as an R8 image, 8 wherever the mask is set.
godot::Ref<godot::Image> tile_image(const GameMap& map, std::span<const std::uint8_t> mask);

// One building's apron.
struct ApronSite {
  std::int64_t x = 0;  // first tile column and row of the footprint
  std::int64_t z = 0;
  std::int64_t size = 0;        // footprint side in tiles
  render::ground::Rgb color{};  // linear
  std::uint32_t id = 0;
};

// The yard colour of a building model drawn at `scale` on a footprint of
// `size` tiles: the mean linear colour of its low vertices on the rim of
// the footprint, none with fewer than 8 of them.
std::optional<render::ground::Rgb> yard_color(const assets::packs::PackModel& model, double size,
                                              double scale);

// The weight of a texel dx, dz tiles outside a footprint (0 inside); 0 for
// texels beyond the two-tile ring.
float ring_weight(std::int64_t dx, std::int64_t dz);

class Terrain {
 public:
  // The map's tile list must hold W x H codes and its heights (W + 1) x
  // (H + 1); anything else is a broken invariant of the caller (Fatal).
  // `node` is the "Terrain" node the chunks hang under; it must outlive the
  // layer or be freed together with it.
  Terrain(const GameMap& map, godot::Node3D* node, const godot::Ref<godot::ShaderMaterial>& material);
  ~Terrain();
  Terrain(const Terrain&) = delete;
  Terrain& operator=(const Terrain&) = delete;

  // Builds at most `limit` missing chunks under the rectangle grown by 32
  // tiles, rows first.
  void ensure_view(const GameMap& map, std::size_t limit, float x_min, float z_min, float x_max, float z_max);
  // Builds the listed chunks (pool first, engine objects after) and swaps
  // them in; a replaced instance is queued for freeing.
  void build_chunks(const GameMap& map, std::span<const ChunkCoord> list);
  // The chunk bodies of a list, on the pool, in list order.
  std::vector<ChunkData> chunk_bodies(const GameMap& map, std::span<const ChunkCoord> list) const;

  // Felled tiles: takes the mask, uploads the tile texture and rebuilds the
  // built chunks round the changed tiles. An empty list does nothing.
  void tiles_changed(const GameMap& map, std::span<const std::uint8_t> mask,
                     std::span<const std::uint64_t> changed);
  // Copies the first min(len, W x H) bytes of the mask.
  void set_cleared(std::span<const std::uint8_t> bytes);
  void refresh_tile_tex(const GameMap& map);

  // True unless the pads were last synced for exactly this version.
  bool pads_stale(std::uint64_t version) const;
  // Flattens the map's heights under the footprints and rebuilds the
  // chunks touched; the re-levelled rectangles, empty when not stale.
  std::vector<PadRect> sync_buildings(GameMap& map, std::span<const PadSite> sites, std::uint64_t version);
  // Appends the built chunks whose vertices the rectangle (or the
  // neighbours of its vertices) touch, each once.
  void chunks_touching(const PadRect& rect, std::vector<ChunkCoord>& out) const;

  // Repaints the apron texture where sites appeared, changed, moved in
  // order or went; nothing when the key is unchanged.
  void sync_aprons(std::span<const ApronSite> sites, std::span<const std::uint8_t> key);
  void sync_aprons(std::span<const ApronSite> sites, std::string_view key) {
    sync_aprons(sites, std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
  }

  // --- State that the view and tests read.
  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }
  std::size_t cols() const { return cols_; }
  std::size_t rows() const { return rows_; }
  // The instance id of a chunk's MeshInstance3D, 0 while unbuilt.
  std::uint64_t chunk(std::size_t cx, std::size_t cz) const { return chunks_.at(cz * cols_ + cx); }
  std::span<const std::uint8_t> cleared() const { return cleared_; }
  std::span<const float> base_heights() const { return base_heights_; }
  const render::ground::TilePalette& palette() const { return palette_; }
  std::optional<std::uint64_t> buildings_version() const { return buildings_version_; }
  std::span<const std::uint8_t> apron_pixels() const { return apron_pixels_; }
  // How many rectangles the last apron repaint painted.
  std::size_t last_repaint_rects() const { return last_repaint_rects_; }
  const godot::Ref<godot::ImageTexture>& tile_tex() const { return tile_tex_; }
  const godot::Ref<godot::ShaderMaterial>& material() const { return material_; }
  const godot::Ref<godot::ImageTexture>& apron_tex() const { return apron_tex_; }

 private:
  struct ApronEntry {
    ApronSite site;
    std::size_t order = 0;
  };
  struct Rect {  // inclusive texel rectangle
    std::int64_t x0, z0, x1, z1;
  };

  // The map handed to a call must be the one the layer was made for.
  void check_map(const GameMap& map) const;
  // The chunk bodies of a list into `out` (one record per chunk), on the pool.
  void fill_bodies(const GameMap& map, std::span<const ChunkCoord> list, std::span<ChunkData> out) const;
  void paint_apron_rect(std::span<const ApronSite> sites, const Rect& r);

  render::ground::TilePalette palette_;
  std::optional<std::uint64_t> buildings_version_;
  std::vector<std::uint64_t> chunks_;
  std::vector<float> base_heights_;
  std::vector<std::uint8_t> cleared_;
  render::terrain_field::PadSet pads_;
  data::util::OrderedMap<std::uint32_t, ApronEntry> aprons_;
  std::vector<std::uint8_t> apron_key_;
  std::size_t width_ = 0;
  std::size_t height_ = 0;
  std::size_t cols_ = 0;
  std::size_t rows_ = 0;
  godot::Node3D* node_ = nullptr;
  godot::Ref<godot::ShaderMaterial> material_;
  godot::Ref<godot::ImageTexture> tile_tex_;
  godot::Ref<godot::ImageTexture> apron_tex_;
  std::vector<std::uint8_t> apron_pixels_;
  std::size_t last_repaint_rects_ = 0;
  // The bodies of the chunks being built, kept between builds: a first
  // visit then writes its vertices into memory the process already has,
  // rather than into fresh pages.
  std::vector<ChunkData> bodies_;
  // The index array of a whole chunk, shared by all of them (made at the
  // first).
  godot::PackedInt32Array whole_indices_;
  // Scratch of one apron repaint, kept between repaints.
  std::vector<float> weight_scratch_;
  std::vector<std::array<double, 3>> color_scratch_;
};

}  // namespace gd::terrain
