/*
 * Builds and keeps the ground meshes of a match. The map is split into CHUNK-tile squares whose
 * vertex arrays are filled in parallel by chunk_body, then turned into MeshInstance3D children of
 * the terrain node on the calling thread. chunks_ holds one engine instance id per chunk, 0 until
 * it is built. ensure_view, tiles_changed and sync_buildings each collect chunk coordinates and
 * pass them to build_chunks, which checks them and replaces any old instance. The tile texture is
 * re-uploaded from the felled mask, and sync_buildings flattens the heights before rebuilding the
 * chunks its pads touch.
 */
#include "gd/src/terrain.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <oneapi/tbb/parallel_for.h>
#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_color_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "data/src/util/fatal.hpp"

namespace gd::terrain {

namespace tf = render::terrain_field;

namespace {

// A float converted to a whole number the way the view's rectangle is:
// negative and NaN give 0, values past the range give its end.
std::size_t saturate(double v) {
  // `!(v > 0.0)` is also true for NaN, so NaN, zero and negatives all give 0 before the cast,
  // where converting them would be undefined.
  if (!(v > 0.0)) return 0;
  // Values at or past the largest size_t are clamped rather than cast, because converting an
  // out-of-range double is undefined.
  if (v >= 18446744073709551615.0) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(v);
}

// Counts chunks along one axis, rounding up so that a partial strip at the edge gets its own
// chunk: a 130-tile map with CHUNK 64 gives 2 + 1 = 3.
std::size_t div_ceil(std::size_t a, std::size_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// Id 0 marks an unbuilt chunk. Other ids are looked up in the engine's object database and give
// null when the object is gone or is not a MeshInstance3D.
godot::MeshInstance3D* instance_of(std::uint64_t id) {
  if (id == 0) return nullptr;
  return godot::Object::cast_to<godot::MeshInstance3D>(godot::ObjectDB::get_instance(id));
}

// Converts the chunk's unsigned indices to the signed 32-bit array the engine takes. Indices stay
// below 65 x 65, so every one fits.
godot::PackedInt32Array index_array(const ChunkData& d) {
  godot::PackedInt32Array indices;
  indices.resize(static_cast<int64_t>(d.indices.size()));
  int32_t* idx = indices.ptrw();
  for (std::size_t i = 0; i < d.indices.size(); ++i) idx[i] = static_cast<int32_t>(d.indices[i]);
  return indices;
}

// `indices`: the chunk's index array, made from `d` or shared.
godot::Ref<godot::ArrayMesh> chunk_mesh(const ChunkData& d, const godot::PackedInt32Array& indices) {
  // A single loop copies positions, normals and colours by the same index, so the three ChunkData
  // arrays must have equal length, which is how chunk_body sizes them.
  godot::PackedVector3Array positions, normals;
  godot::PackedColorArray colors;
  positions.resize(static_cast<int64_t>(d.positions.size()));
  normals.resize(static_cast<int64_t>(d.normals.size()));
  colors.resize(static_cast<int64_t>(d.colors.size()));
  godot::Vector3* pos = positions.ptrw();
  godot::Vector3* nor = normals.ptrw();
  godot::Color* col = colors.ptrw();
  for (std::size_t i = 0; i < d.positions.size(); ++i) {
    pos[i] = godot::Vector3(d.positions[i][0], d.positions[i][1], d.positions[i][2]);
    nor[i] = godot::Vector3(d.normals[i][0], d.normals[i][1], d.normals[i][2]);
    col[i] = godot::Color(d.colors[i][0], d.colors[i][1], d.colors[i][2], d.colors[i][3]);
  }

  godot::Array arrays;
  // The surface array needs all ARRAY_MAX slots; the slots not set below are left empty.
  arrays.resize(godot::Mesh::ARRAY_MAX);
  arrays[godot::Mesh::ARRAY_VERTEX] = positions;
  arrays[godot::Mesh::ARRAY_NORMAL] = normals;
  arrays[godot::Mesh::ARRAY_COLOR] = colors;
  arrays[godot::Mesh::ARRAY_INDEX] = indices;
  godot::Ref<godot::ArrayMesh> mesh;
  mesh.instantiate();
  mesh->add_surface_from_arrays(godot::Mesh::PRIMITIVE_TRIANGLES, arrays);
  return mesh;
}

// Turns a linear value into an sRGB byte with the ground module's encoder and back to 0..1, so
// vertex colours are quantised to 256 steps.
float srgb_unit(double linear) { return static_cast<float>(render::ground::srgb_byte(linear)) / 255.0F; }

}  // namespace

// Builds into a fresh record; fill_bodies uses the overload below so that storage is reused.
ChunkData chunk_body(const ChunkInputs& in, std::size_t cx, std::size_t cz) {
  ChunkData d;
  chunk_body(in, cx, cz, d);
  return d;
}

void chunk_body(const ChunkInputs& in, std::size_t cx, std::size_t cz, ChunkData& d) {
  const GameMap& map = in.map;
  const std::size_t w = map.w, h = map.h;
  // bx and bz are the chunk's first tile, and cw and ch clip the last chunk on each axis: on a
  // 130-wide map chunk 2 is 130 - 128 = 2 tiles wide. cx and cz must lie inside the map, or w - bx
  // wraps; build_chunks checks this.
  const std::size_t bx = cx * CHUNK, bz = cz * CHUNK;
  const std::size_t cw = std::min(CHUNK, w - bx), ch = std::min(CHUNK, h - bz);
  // Neighbouring tiles share corners, so each side has one more vertex than tiles: 65 x 65
  // vertices for a whole chunk.
  const std::size_t verts = (cw + 1) * (ch + 1);

  d.positions.resize(verts);
  d.normals.resize(verts);
  d.colors.resize(verts);
  d.indices.resize(cw * ch * 6);
  std::size_t v = 0;
  // The inclusive loops repeat the next chunk's first row and column of vertices, so neighbouring
  // meshes meet without a gap.
  for (std::size_t z = bz; z <= bz + ch; ++z) {
    for (std::size_t x = bx; x <= bx + cw; ++x, ++v) {
      // Heights form a (w + 1)-wide grid of vertices, hence this stride.
      d.positions[v] = {static_cast<float>(x), map.heights[z * (w + 1) + x], static_cast<float>(z)};
      const tf::Vec3 n = tf::vertex_normal(map.heights, w, h, x, z);
      d.normals[v] = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
      // The colour reads base_heights_ rather than the possibly flattened map heights, together
      // with the felled mask.
      const tf::Rgb c = tf::vertex_color(map.tiles, in.base_heights, w, h, x, z, in.palette, in.cleared);
      d.colors[v] = {srgb_unit(c[0]), srgb_unit(c[1]), srgb_unit(c[2]), 1.0F};
    }
  }
  std::uint32_t* out = d.indices.data();
  // Two triangles per tile, indexed within the chunk. a is the tile's corner (i, j), b is the
  // corner to its right, c is the corner one row on and e is the corner diagonal to a. For tile
  // (0, 0) of a whole chunk this gives 0, 1, 65 and 1, 66, 65.
  for (std::size_t j = 0; j < ch; ++j) {
    for (std::size_t i = 0; i < cw; ++i, out += 6) {
      const auto a = static_cast<std::uint32_t>(j * (cw + 1) + i);
      const std::uint32_t b = a + 1;
      const auto c = static_cast<std::uint32_t>(a + cw + 1);
      const std::uint32_t e = c + 1;
      out[0] = a;
      out[1] = b;
      out[2] = c;
      out[3] = b;
      out[4] = e;
      out[5] = c;
    }
  }
}

godot::Ref<godot::Image> tile_image(const GameMap& map, std::span<const std::uint8_t> mask) {
  const std::size_t n = map.w * map.h;
  godot::PackedByteArray bytes;
  bytes.resize(static_cast<int64_t>(n));
  std::uint8_t* out = bytes.ptrw();
  // At most w x h tile codes are copied. Every tile whose mask byte is non-zero then gets code 8,
  // and a shorter mask leaves the tiles past it with their codes.
  std::copy_n(map.tiles.begin(), std::min(n, map.tiles.size()), out);
  const std::size_t m = std::min(n, mask.size());
  for (std::size_t i = 0; i < m; ++i)
    if (mask[i] != 0) out[i] = 8;
  return godot::Image::create_from_data(static_cast<int32_t>(map.w), static_cast<int32_t>(map.h), false,
                                        godot::Image::FORMAT_R8, bytes);
}

Terrain::Terrain(const GameMap& map, godot::Node3D* node, const godot::Ref<godot::ShaderMaterial>& material)
    : node_(node), material_(material) {
  // Width and height are set before check_map, so here the map is checked against its own size:
  // only a wrong tile or height count fails.
  width_ = map.w;
  height_ = map.h;
  check_map(map);
  cols_ = div_ceil(width_, CHUNK);
  rows_ = div_ceil(height_, CHUNK);

  // The tile texture starts with no felled tiles. The apron texture starts all zero, and
  // apron_pixels_ is the CPU copy that sync_aprons repaints.
  tile_tex_ = godot::ImageTexture::create_from_image(tile_image(map, {}));
  apron_pixels_.assign(width_ * height_ * 4, 0);
  godot::PackedByteArray zeros;
  zeros.resize(static_cast<int64_t>(apron_pixels_.size()));
  apron_tex_ = godot::ImageTexture::create_from_image(godot::Image::create_from_data(
      static_cast<int32_t>(width_), static_cast<int32_t>(height_), false, godot::Image::FORMAT_RGBA8, zeros));
  if (material_.is_valid()) {
    material_->set_shader_parameter("tile_tex", tile_tex_);
    material_->set_shader_parameter("apron_tex", apron_tex_);
    material_->set_shader_parameter("map_size",
                                    godot::Vector2(static_cast<float>(width_), static_cast<float>(height_)));
  }

  palette_ = render::ground::tile_palette(map.biome);
  // Every chunk slot starts at 0 (unbuilt). base_heights_ keeps the heights as loaded, which
  // pads_.sync later uses as the unflattened reference.
  chunks_.assign(cols_ * rows_, 0);
  base_heights_ = map.heights;
  cleared_.assign(width_ * height_, 0);
  pads_ = tf::PadSet(width_, height_);
}

void Terrain::check_map(const GameMap& map) const {
  if (map.w != width_ || map.h != height_ || map.tiles.size() != width_ * height_ ||
      map.heights.size() != (width_ + 1) * (height_ + 1))
    data::util::fatal("terrain: map tiles or heights do not match its size");
}

// The chunk instances hang under the "Terrain" node, which the view frees
// with its display; the textures and the material go with their last
// reference.
Terrain::~Terrain() = default;

void Terrain::ensure_view(const GameMap& map, std::size_t limit, float x_min, float z_min, float x_max,
                          float z_max) {
  // An empty map or a zero limit builds nothing. The guard also keeps `count - 1` below from
  // wrapping.
  if (cols_ == 0 || rows_ == 0 || limit == 0) return;
  // Widens the view by 32 tiles and maps it to chunks: x_min 100 gives floor(68 / 64) = chunk 1,
  // and x_max 100 gives floor(132 / 64) = 2. Anything before the map saturates to 0, and anything
  // past it clamps to the last chunk.
  const auto first = [](float v) { return saturate(std::floor((v - 32.0F) / 64.0F)); };
  const auto last = [](float v, std::size_t count) {
    return std::min(saturate(std::floor((v + 32.0F) / 64.0F)), count - 1);
  };
  const std::size_t cx0 = first(x_min), cz0 = first(z_min);
  const std::size_t cx1 = last(x_max, cols_), cz1 = last(z_max, rows_);
  std::vector<ChunkCoord> list;
  // Scans row by row and stops once `limit` unbuilt chunks are found; the rest stay unbuilt until
  // a later call.
  for (std::size_t cz = cz0; cz <= cz1 && list.size() < limit; ++cz)
    for (std::size_t cx = cx0; cx <= cx1 && list.size() < limit; ++cx)
      if (chunks_[cz * cols_ + cx] == 0) list.emplace_back(cx, cz);
  build_chunks(map, list);
}

std::vector<ChunkData> Terrain::chunk_bodies(const GameMap& map, std::span<const ChunkCoord> list) const {
  std::vector<ChunkData> out(list.size());
  fill_bodies(map, list, out);
  return out;
}

void Terrain::fill_bodies(const GameMap& map, std::span<const ChunkCoord> list,
                          std::span<ChunkData> out) const {
  check_map(map);
  // ChunkInputs only refers to the layer's data, so the map, base heights, mask and palette must
  // not be written until parallel_for returns.
  const ChunkInputs in{map, base_heights_, cleared_, palette_};
  // Each task writes only its own out[i], so the tasks share nothing they write.
  tbb::parallel_for(std::size_t{0}, list.size(),
                    [&](std::size_t i) { chunk_body(in, list[i].first, list[i].second, out[i]); });
}

void Terrain::build_chunks(const GameMap& map, std::span<const ChunkCoord> list) {
  // An empty list returns before check_map and creates no engine objects.
  if (list.empty()) return;
  check_map(map);
  for (const ChunkCoord& c : list)
    if (c.first >= cols_ || c.second >= rows_) data::util::fatal("terrain: chunk outside the map");
  // bodies_ only grows, so a later build of as many chunks or fewer reuses vectors that are
  // already allocated.
  if (bodies_.size() < list.size()) bodies_.resize(list.size());
  const std::span<ChunkData> built = std::span(bodies_).first(list.size());
  fill_bodies(map, list, built);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Every whole chunk has the same triangles: one index array serves them
    // all (the engine copies what it uploads; the array is never written
    // again), instead of 96 KiB of fresh memory per chunk.
    const bool whole = built[i].indices.size() == WHOLE_CHUNK_INDICES;
    // The first whole chunk built creates the shared array. A partial edge chunk has fewer indices
    // and always gets its own.
    if (whole && whole_indices_.is_empty()) whole_indices_ = index_array(built[i]);
    godot::Ref<godot::ArrayMesh> mesh = chunk_mesh(built[i], whole ? whole_indices_ : index_array(built[i]));
    // Engine objects are created only here, after fill_bodies has returned, on the calling thread.
    auto* inst = memnew(godot::MeshInstance3D);
    inst->set_mesh(mesh);
    inst->set_material_override(material_);
    if (node_ != nullptr) node_->add_child(inst);
    std::uint64_t& slot = chunks_[list[i].second * cols_ + list[i].first];
    // A previous instance in the slot is queued for freeing, not freed at once, and the slot then
    // holds the new id.
    if (godot::MeshInstance3D* old = instance_of(slot)) old->queue_free();
    slot = inst->get_instance_id();
  }
}

void Terrain::chunks_touching(const PadRect& rect, std::vector<ChunkCoord>& out) const {
  if (cols_ == 0 || rows_ == 0) return;
  // In doubles, so that no rectangle can overflow the sums.
  const auto range = [](std::int64_t lo, std::int64_t hi, std::size_t size, std::size_t count) {
    // A vertex normal reads neighbouring heights, so the rectangle grows by one tile each way and
    // is clamped to the map.
    const double a = std::max(static_cast<double>(lo) - 1.0, 0.0);
    const double b = std::min(static_cast<double>(hi) + 1.0, static_cast<double>(size));
    // One more tile is subtracted because a chunk's first vertex row is also the previous chunk's
    // last. For lo 65, a is 64 and floor(63 / 64) gives chunk 0, which also holds vertex 64.
    const std::size_t first = saturate(std::floor((a - 1.0) / 64.0));
    const std::size_t last = std::min(saturate(std::floor(b / 64.0)), count - 1);
    return std::pair{first, last};
  };
  const auto [cx0, cx1] = range(rect.x0, rect.x1, width_, cols_);
  const auto [cz0, cz1] = range(rect.z0, rect.z1, height_, rows_);
  for (std::size_t cz = cz0; cz <= cz1; ++cz)
    for (std::size_t cx = cx0; cx <= cx1; ++cx) {
      // Unbuilt chunks are skipped; they read the current data when they are first built.
      if (chunks_[cz * cols_ + cx] == 0) continue;
      const ChunkCoord c{cx, cz};
      // The linear search keeps each chunk once, even across several calls that append to the same
      // list.
      if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
}

void Terrain::set_cleared(std::span<const std::uint8_t> bytes) {
  // Copies only the overlap: a shorter span leaves the rest of the old mask, and a longer one is
  // cut at W x H.
  std::copy_n(bytes.begin(), std::min(bytes.size(), cleared_.size()), cleared_.begin());
}

void Terrain::refresh_tile_tex(const GameMap& map) {
  check_map(map);
  if (tile_tex_.is_valid()) tile_tex_->update(tile_image(map, cleared_));
}

void Terrain::tiles_changed(const GameMap& map, std::span<const std::uint8_t> mask,
                            std::span<const std::uint64_t> changed) {
  // An empty change list also skips the mask and the texture upload.
  if (changed.empty()) return;
  set_cleared(mask);
  refresh_tile_tex(map);
  std::vector<ChunkCoord> list;
  const std::uint64_t tiles = width_ * height_;
  for (const std::uint64_t index : changed) {
    if (index >= tiles) continue;  // from a snapshot: never read past the map
    // Tile indices are row-major: index 130 on a 64-wide map is tile (2, 2).
    const auto tx = static_cast<std::int64_t>(index % width_);
    const auto tz = static_cast<std::int64_t>(index / width_);
    // Adds a one-tile rectangle per changed tile. Tiles that share a chunk add it only once.
    chunks_touching(PadRect{tx, tx + 1, tz, tz + 1}, list);
  }
  build_chunks(map, list);
}

bool Terrain::pads_stale(std::uint64_t version) const {
  // Before the first sync there is no version, so that call always counts as stale.
  return !buildings_version_ || *buildings_version_ != version;
}

std::vector<PadRect> Terrain::sync_buildings(GameMap& map, std::span<const PadSite> sites,
                                             std::uint64_t version) {
  if (!pads_stale(version)) return {};
  check_map(map);
  // The version is recorded first; a later call with the same version returns an empty list
  // without touching the map.
  buildings_version_ = version;
  // Writes the flattened heights into map.heights, using base_heights_ as the unflattened
  // reference, and returns the re-levelled rectangles.
  std::vector<PadRect> rects = pads_.sync(map.heights, base_heights_, sites);
  std::vector<ChunkCoord> list;
  for (const PadRect& r : rects) chunks_touching(r, list);
  build_chunks(map, list);
  return rects;
}

}  // namespace gd::terrain
