// Engine meshes, levels of detail and bone textures of the model library.

#include <algorithm>
#include <bit>
#include <cstdlib>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_color_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include "assets/src/lod.hpp"
#include "gd/src/meshes/library.hpp"

namespace gd::meshes {

namespace {

using assets::packs::PackModel;
using godot::Mesh;

// Custom 0 and 1 as four floats, custom 2 as two; nothing else.
constexpr int64_t surface_flags =
    (int64_t(Mesh::ARRAY_CUSTOM_RGBA_FLOAT) << Mesh::ARRAY_FORMAT_CUSTOM0_SHIFT) |
    (int64_t(Mesh::ARRAY_CUSTOM_RGBA_FLOAT) << Mesh::ARRAY_FORMAT_CUSTOM1_SHIFT) |
    (int64_t(Mesh::ARRAY_CUSTOM_RG_FLOAT) << Mesh::ARRAY_FORMAT_CUSTOM2_SHIFT);
// Pins the combined format bits, so a change in the engine's enum values stops the build instead
// of mislabelling the custom channels.
static_assert(surface_flags == 0x2FE000);

// The role a bone plays: its first non-zero code, without the side.
float bone_code(const assets::packs::Bone& p_bone) {
  // Codes are scanned in order and the sign is dropped: codes {0, -3, 5} give 3.
  for (std::int16_t c : p_bone.codes) {
    if (c != 0) return static_cast<float>(std::abs(static_cast<int>(c)));
  }
  return 0.0F;
}

void put_le(std::uint8_t* p_out, float p_value) {
  const auto bits = std::bit_cast<std::uint32_t>(p_value);
  // Writes the float's bits least significant byte first, whatever the host's byte order.
  for (int s = 0; s < 4; ++s) p_out[s] = static_cast<std::uint8_t>(bits >> (8 * s));
}

// A vertex's rig in custom 0 (bone origin, flags and bone role) and custom
// 1 (bone index, -1 without a rig, and flags).
void put_rig(const PackModel& p_model, size_t i, float* v0, float* v1) {
  // Set first so that a vertex without a rig keeps bone index -1.
  v1[0] = -1.0F;
  if (const std::optional<assets::packs::Rig> rig = p_model.rig(i)) {
    const int b = rig->bone;
    if (b >= 0 && static_cast<size_t>(b) < p_model.bones.size()) {
      const assets::packs::Bone& bone = p_model.bones[static_cast<size_t>(b)];
      v0[0] = bone.pos[0];
      v0[1] = bone.pos[1];
      v0[2] = bone.pos[2];
      // Packs flags and role into one float: flags 2 with role 3 give 2 × 64 + 3 = 131, which
      // separates cleanly only while the role is below 64.
      v0[3] = static_cast<float>(rig->flags) * 64.0F + bone_code(bone);
    } else {
      // A bone index outside the bone list still keeps its flags, but gets no origin or role.
      v0[3] = static_cast<float>(rig->flags) * 64.0F;
    }
    v1[0] = static_cast<float>(b);
    v1[1] = static_cast<float>(rig->flags);
  }
}

// The pack winds its triangles the other way from the engine. A trailing
// group of one or two indices is no triangle and is left out: the engine
// refuses an index count that is not a multiple of 3, and would then draw
// none of the model.
godot::PackedInt32Array engine_indices(const PackModel& p_model) {
  // Rounds down to whole triangles: 8 indices give 6.
  const size_t whole = p_model.indices.size() / 3 * 3;
  godot::PackedInt32Array indices;
  indices.resize(static_cast<int64_t>(whole));
  int32_t* idx = indices.ptrw();
  for (size_t t = 0; t < whole; t += 3) {
    idx[t] = static_cast<int32_t>(p_model.indices[t]);
    // Swaps the second and third corners, turning (a, b, c) into (a, c, b) to flip the winding.
    idx[t + 1] = static_cast<int32_t>(p_model.indices[t + 2]);
    idx[t + 2] = static_cast<int32_t>(p_model.indices[t + 1]);
  }
  return indices;
}

}  // namespace

// Expects normals, colors and material to hold at least one entry per position; every array is
// sized from the position count alone.
godot::Ref<godot::ArrayMesh> build_mesh(const PackModel& p_model) {
  const size_t n = p_model.positions.size();
  const auto count = static_cast<int64_t>(n);
  godot::PackedVector3Array positions, normals;
  godot::PackedColorArray colors;
  godot::PackedFloat32Array custom0, custom1, custom2;
  positions.resize(count);
  normals.resize(count);
  colors.resize(count);
  custom0.resize(4 * count);
  custom1.resize(4 * count);
  custom2.resize(2 * count);
  godot::Vector3* pos = positions.ptrw();
  godot::Vector3* nor = normals.ptrw();
  godot::Color* col = colors.ptrw();
  float* c0 = custom0.ptrw();
  float* c1 = custom1.ptrw();
  float* c2 = custom2.ptrw();
  for (size_t i = 0; i < n; ++i) {
    const auto& p = p_model.positions[i];
    pos[i] = godot::Vector3(p[0], p[1], p[2]);
    const auto& q = p_model.normals[i];
    const bool no_normal = q[0] == 0.0F && q[1] == 0.0F && q[2] == 0.0F;
    // A zero normal becomes straight up, and the second value of custom 2 records that it was
    // missing.
    nor[i] = no_normal ? godot::Vector3(0, 1, 0) : godot::Vector3(q[0], q[1], q[2]);
    const auto& c = p_model.colors[i];
    // Colour bytes 0..255 scale to 0..1 with full alpha: 255 gives 1.0.
    col[i] = godot::Color(c[0] / 255.0F, c[1] / 255.0F, c[2] / 255.0F, 1.0F);
    float* v0 = c0 + 4 * i;
    float* v1 = c1 + 4 * i;
    put_rig(p_model, i, v0, v1);
    c2[2 * i] = p_model.material[i];
    c2[2 * i + 1] = no_normal ? 1.0F : 0.0F;
  }

  godot::PackedInt32Array indices = engine_indices(p_model);

  godot::Array arrays;
  // Slots not filled below stay null, which the engine reads as absent arrays.
  arrays.resize(Mesh::ARRAY_MAX);
  arrays[Mesh::ARRAY_VERTEX] = positions;
  arrays[Mesh::ARRAY_NORMAL] = normals;
  arrays[Mesh::ARRAY_COLOR] = colors;
  arrays[Mesh::ARRAY_CUSTOM0] = custom0;
  arrays[Mesh::ARRAY_CUSTOM1] = custom1;
  arrays[Mesh::ARRAY_CUSTOM2] = custom2;
  arrays[Mesh::ARRAY_INDEX] = indices;
  godot::Ref<godot::ArrayMesh> mesh;
  mesh.instantiate();
  // The format passed here must match the 4, 4 and 2 floats per vertex written into the custom
  // arrays above.
  mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, godot::TypedArray<godot::Array>(),
                                godot::Dictionary(), surface_flags);
  return mesh;
}

LodSettings lod_settings(std::uint8_t p_level) {
  // Level 1 (and 0) gets one setting and every higher level gets the other; mesh_lod never asks
  // for level 0.
  if (p_level <= 1) return {0.3F, 0.1F};
  return {0.1F, 0.25F};
}

godot::Ref<godot::ArrayMesh> ModelLibrary::mesh_for(std::string_view key) {
  // Built meshes are cached by key; a missing model returns an empty reference and is not cached,
  // so a later call looks it up again.
  if (auto it = meshes_.find(key); it != meshes_.end()) return it->second;
  const PackModel* m = model(key);
  if (m == nullptr) return {};
  godot::Ref<godot::ArrayMesh> built = build_mesh(*m);
  meshes_.emplace(std::string(key), built);
  return built;
}

godot::Ref<godot::ArrayMesh> ModelLibrary::mesh_lod(std::string_view key, std::uint8_t level) {
  // Level 0 is the unsimplified mesh and shares mesh_for's cache.
  if (level == 0) return mesh_for(key);
  std::pair<std::string, std::uint8_t> entry{std::string(key), level};
  // Cached per key and level, so levels 2 and 3 are built and stored separately even though they
  // simplify with the same settings.
  if (auto it = lods_.find(entry); it != lods_.end()) return it->second;
  const PackModel* m = model(key);
  if (m == nullptr) return {};
  const LodSettings s = lod_settings(level);
  godot::Ref<godot::ArrayMesh> built = build_mesh(assets::lod::simplify_model(*m, s.ratio, s.target_error));
  lods_.emplace(std::move(entry), built);
  return built;
}

godot::Ref<godot::ImageTexture> ModelLibrary::bone_tex(std::string_view key) {
  if (auto it = bone_textures_.find(key); it != bone_textures_.end()) return it->second;
  const PackModel* m = model(key);
  if (m == nullptr) return {};
  // One row of two RGBAF texels (8 floats) per bone; a model with no bones still gets one row,
  // whose parent is marked -1, so the image is never empty.
  const size_t rows = std::max<size_t>(m->bones.size(), 1);
  std::vector<float> floats(rows * 8, 0.0F);
  if (m->bones.empty()) floats[3] = -1.0F;
  for (size_t i = 0; i < m->bones.size(); ++i) {
    const assets::packs::Bone& b = m->bones[i];
    float* row = floats.data() + 8 * i;
    // Texel 0 holds the origin and the parent, and texel 1 holds the three codes and the tag.
    row[0] = b.pos[0];
    row[1] = b.pos[1];
    row[2] = b.pos[2];
    row[3] = b.parent;
    row[4] = b.codes[0];
    row[5] = b.codes[1];
    row[6] = b.codes[2];
    row[7] = b.tag;
  }
  godot::PackedByteArray bytes;
  // Four bytes per float: 5 bones give 40 floats and 160 bytes, for a 2 × 5 image.
  bytes.resize(static_cast<int64_t>(floats.size() * 4));
  std::uint8_t* out = bytes.ptrw();
  for (size_t i = 0; i < floats.size(); ++i) put_le(out + 4 * i, floats[i]);
  godot::Ref<godot::Image> image =
      godot::Image::create_from_data(2, static_cast<int32_t>(rows), false, godot::Image::FORMAT_RGBAF, bytes);
  // A failed image or texture returns empty without caching, so the next call tries again.
  if (image.is_null()) return {};
  godot::Ref<godot::ImageTexture> texture = godot::ImageTexture::create_from_image(image);
  if (texture.is_null()) return {};
  bone_textures_.emplace(std::string(key), texture);
  return texture;
}

}  // namespace gd::meshes
