/*
 * Collects instances of library models each frame and mirrors them into engine multimeshes and
 * pose textures, keeping one batch per model key, shader variant and level. push_alpha finds the
 * batch or makes it on demand from the library's mesh, a shader loaded at most once per variant
 * and a material carrying every parameter stored so far. It then writes one 16-float slot and 64
 * pose floats, growing storage when full. end uploads each non-empty batch, hides the empty ones
 * and frees those empty for more than IDLE_FRAMES ends. Pushes need a begin before them, since
 * only begin resets the queued counts.
 */
#include "gd/src/batches/batches.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "data/src/util/js.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/resources.hpp"

namespace gd::batches {

namespace {

// Indexed by the enum's value, so the order must stay Static, Rig, Human, Building, Charred,
// Unlit, Tint.
constexpr const char* SHADER_PATHS[SHADER_VARIANT_COUNT] = {
    resources::MODEL_STATIC_SHADER,   resources::MODEL_RIG_SHADER,     resources::MODEL_HUMAN_SHADER,
    resources::MODEL_BUILDING_SHADER, resources::MODEL_CHARRED_SHADER, resources::MODEL_UNLIT_SHADER,
    resources::MODEL_TINT_SHADER,
};

// The variants whose shaders draw into shadow maps.
bool may_cast_shadows(ShaderVariant p_variant) { return std::uint8_t(p_variant) < 5; }

// __FILE__ and __LINE__ point at this helper, not at the caller, so only p_function tells the log
// where the fault came from.
void report(const char* p_function, const std::string& p_text) {
  godot::_err_print_error(p_function, __FILE__, __LINE__, p_text.c_str());
}

godot::RenderingServer& server() { return *godot::RenderingServer::get_singleton(); }

// The first entry of a key's list with this variant and level.
template <class List>
auto find_in(List& p_list, ShaderVariant p_variant, std::uint8_t p_level) {
  // Returns the list's end() when nothing matches. push_alpha makes a batch only after this lookup
  // fails, so each (variant, level) appears at most once per key.
  return std::find_if(p_list.begin(), p_list.end(),
                      [&](const BatchEntry& e) { return e.variant == p_variant && e.level == p_level; });
}

// The instance goes before the multimesh it shows. The CPU-side vectors stay with the Batch, which
// the caller drops or erases.
void free_engine_side(Batch& p_batch) {
  server().free_rid(p_batch.instance);
  server().free_rid(p_batch.multimesh);
  p_batch.material.unref();
  p_batch.pose_tex.unref();
  p_batch.pose_image.unref();
}

// The pose floats of the first p_slots slots as little-endian bytes, into
// p_bytes (resized only when the slot count changed).
void write_pose_bytes(const std::vector<float>& p_poses, std::uint64_t p_slots,
                      godot::PackedByteArray& p_bytes) {
  // For example, 32 slots give 2048 floats, which is 8192 bytes.
  const std::size_t floats = std::size_t(p_slots) * POSE_FLOATS;
  if (p_bytes.size() != int64_t(floats * 4)) p_bytes.resize(int64_t(floats * 4));
  std::uint8_t* out = p_bytes.ptrw();
  // On a little-endian host the floats already have the texture's byte order and are copied in one
  // go.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, p_poses.data(), floats * 4);
  } else {
    // On other hosts each float's bits are written low byte first.
    for (std::size_t i = 0; i < floats; ++i) {
      const auto bits = std::bit_cast<std::uint32_t>(p_poses[i]);
      for (int b = 0; b < 4; ++b) out[i * 4 + std::size_t(b)] = std::uint8_t(bits >> (8 * b));
    }
  }
}

}  // namespace

const char* shader_path(ShaderVariant p_variant) { return SHADER_PATHS[std::size_t(p_variant)]; }

Batches::Batches(const godot::RID& p_scenario) : scenario_(p_scenario) {
  // One texel row: 16 RGBAF texels of 4 floats each, which is 256 bytes.
  pose_blank_.resize(int64_t(POSE_FLOATS * sizeof(float)));
}

Batches::~Batches() { clear(); }

void Batches::clear() {
  // The map is moved out and emptied before any engine object is freed, so batches_ holds nothing
  // while the frees run.
  auto taken = std::move(batches_);
  batches_.clear();
  for (auto it = taken.begin(); it != taken.end(); ++it)
    for (BatchEntry& e : it.value()) free_engine_side(e.batch);
}

// Only the counts go to zero. Slot data, capacity and engine storage stay, and later pushes
// overwrite the old slots.
void Batches::begin() {
  for (auto it = batches_.begin(); it != batches_.end(); ++it)
    for (BatchEntry& e : it.value()) e.batch.count = 0;
}

godot::Ref<godot::Shader> Batches::shader_for(ShaderVariant p_variant) {
  const std::size_t v = std::size_t(p_variant);
  // A cached shader and an earlier failure both return at once, so a variant's load is tried at
  // most once.
  if (shaders_[v].is_valid() || shader_failed_[v]) return shaders_[v];
  godot::Ref<godot::Resource> loaded =
      godot::ResourceLoader::get_singleton()->load(shader_path(p_variant), "Shader");
  // cast_to gives null when the loaded resource is not a Shader, and that counts as a failure too.
  shaders_[v] = godot::Ref<godot::Shader>(godot::Object::cast_to<godot::Shader>(loaded.ptr()));
  if (shaders_[v].is_null()) {
    // Without its shader a variant cannot draw anything; say so once and
    // refuse its pushes from now on rather than make unusable batches.
    shader_failed_[v] = true;
    // The report names push_alpha because it reaches this point through make_batch.
    report("Batches.push_alpha", std::string("shader ") + shader_path(p_variant) + " cannot be loaded");
  }
  return shaders_[v];
}

Batch* Batches::make_batch(meshes::ModelLibrary& p_library, std::string_view p_key, ShaderVariant p_variant,
                           std::uint8_t p_level) {
  // Both early returns come before any engine object is made, so a refused push leaves nothing
  // behind.
  godot::Ref<godot::ArrayMesh> mesh = p_library.mesh_lod(p_key, p_level);
  if (mesh.is_null()) return nullptr;
  godot::Ref<godot::Shader> shader = shader_for(p_variant);
  if (shader.is_null()) return nullptr;

  godot::RenderingServer& rs = server();
  Batch b;
  b.multimesh = rs.multimesh_create();
  rs.multimesh_set_mesh(b.multimesh, mesh->get_rid());
  b.instance = rs.instance_create2(b.multimesh, scenario_);
  b.material.instantiate();
  b.material->set_shader(shader);
  // Replays every stored parameter, so a batch made after set_param still gets it.
  for (const auto& [name, value] : params_) b.material->set_shader_parameter(name, value);
  rs.instance_geometry_set_material_override(b.instance, b.material->get_rid());
  // Shadows are kept only for levels 0 and 1, for variants below Unlit, and when shadows is set at
  // creation time. Changing shadows later affects only new batches.
  if (!(p_level < 2 && may_cast_shadows(p_variant) && shadows))
    rs.instance_geometry_set_cast_shadows_setting(b.instance,
                                                  godot::RenderingServer::SHADOW_CASTING_SETTING_OFF);
  // A 16 x 1 placeholder; the first upload_poses replaces it with an image that has one row per
  // slot.
  b.pose_tex = godot::ImageTexture::create_from_image(
      godot::Image::create_empty(16, 1, false, godot::Image::FORMAT_RGBAF));
  b.material->set_shader_parameter("pose_tex", b.pose_tex);
  godot::Ref<godot::ImageTexture> bones = p_library.bone_tex(p_key);
  // When there is no bone texture, a null Variant clears the parameter.
  b.material->set_shader_parameter("bone_tex", bones.is_valid() ? godot::Variant(bones) : godot::Variant());
  b.material->set_shader_parameter("legacy_spine", p_library.legacy_spine(p_key));

  auto it = batches_.find(p_key);
  if (it == batches_.end()) it = batches_.emplace(std::string(p_key), std::vector<BatchEntry>{}).first;
  std::vector<BatchEntry>& list = it.value();
  // push_back may move the list's storage. The returned pointer is used at once, before any other
  // batch of this key is made.
  list.push_back(BatchEntry{p_variant, p_level, std::move(b)});
  return &list.back().batch;
}

bool Batches::push_alpha(meshes::ModelLibrary& p_library, std::string_view p_key, ShaderVariant p_variant,
                         std::uint8_t p_level, float p_alpha, const InstanceValues& p_values,
                         const Pose* p_pose) {
  Batch* batch = nullptr;
  if (auto it = batches_.find(p_key); it != batches_.end()) {
    auto& list = it.value();
    if (auto e = find_in(list, p_variant, p_level); e != list.end()) batch = &e->batch;
  }
  if (batch == nullptr) batch = make_batch(p_library, p_key, p_variant, p_level);
  if (batch == nullptr) return false;

  Batch& b = *batch;
  // Capacity doubles with a floor of 16, so it goes 0, 16, 32, 64. The new slots and poses are
  // zero-filled.
  if (b.count == b.capacity) {
    b.capacity = std::max<std::uint64_t>(2 * b.capacity, 16);
    b.instances.resize(std::size_t(b.capacity) * SLOT_FLOATS, 0.0F);
    b.poses.resize(std::size_t(b.capacity) * POSE_FLOATS, 0.0F);
  }
  // The engine's 3D layout is the transform by rows; callers give columns.
  float* slot = b.instances.data() + std::size_t(b.count) * SLOT_FLOATS;
  const InstanceValues& v = p_values;
  // Each row gets the x components of the x, y and z axes and the origin, then the y components,
  // then the z components. This fills floats 0 to 11.
  for (std::size_t row = 0; row < 3; ++row) {
    slot[row * 4 + 0] = v[0 + row];
    slot[row * 4 + 1] = v[3 + row];
    slot[row * 4 + 2] = v[6 + row];
    slot[row * 4 + 3] = v[9 + row];
  }
  // Tint and alpha fill the four custom-data floats that upload allocates after the 12 transform
  // floats.
  slot[12] = v[12];
  slot[13] = v[13];
  slot[14] = v[14];
  slot[15] = p_alpha;
  float* pose = b.poses.data() + std::size_t(b.count) * POSE_FLOATS;
  // With no pose the slot is zeroed, so it never keeps the pose of an instance from an earlier
  // frame.
  if (p_pose != nullptr)
    std::copy(p_pose->begin(), p_pose->end(), pose);
  else
    std::fill(pose, pose + POSE_FLOATS, 0.0F);
  ++b.count;
  return true;
}

void Batches::upload(Batch& p_batch) {
  godot::RenderingServer& rs = server();
  // Any upload resets the empty-frame streak that end counts toward freeing.
  p_batch.idle = 0;
  // Storage is reallocated only when the capacity changed. The format is a 3D transform with no
  // colour but with custom data, which is 12 + 4 floats and matches SLOT_FLOATS.
  if (rs.multimesh_get_instance_count(p_batch.multimesh) != int32_t(p_batch.capacity))
    rs.multimesh_allocate_data(p_batch.multimesh, int32_t(p_batch.capacity),
                               godot::RenderingServer::MULTIMESH_TRANSFORM_3D, false, true, false);
  // The whole allocation goes up, stale slots included: the visible count
  // hides them, which is cheaper than clearing them every frame.
  godot::PackedFloat32Array& buffer = p_batch.upload_floats;
  const std::size_t floats = std::size_t(p_batch.capacity) * SLOT_FLOATS;
  if (buffer.size() != int64_t(floats)) buffer.resize(int64_t(floats));
  std::memcpy(buffer.ptrw(), p_batch.instances.data(), floats * sizeof(float));
  rs.multimesh_set_buffer(p_batch.multimesh, buffer);
  rs.multimesh_set_visible_instances(p_batch.multimesh, int32_t(p_batch.count));
  // Recorded so that end hides an empty batch only once instead of every frame.
  p_batch.shown = p_batch.count;
  upload_poses(p_batch);
}

void Batches::upload_poses(Batch& p_batch) {
  // The pose texture may be missing if its creation failed in make_batch. The transforms are
  // already up, so only the poses are skipped.
  if (p_batch.pose_tex.is_null()) {
    pose_fault(p_batch);
    return;
  }
  write_pose_bytes(p_batch.poses, p_batch.capacity, p_batch.pose_bytes);
  // One texture row per slot: 16 RGBAF texels hold the slot's 64 pose floats.
  const auto rows = int32_t(p_batch.capacity);
  // A texture of another height is remade from a new image (the batch
  // grew, rare); otherwise the batch's image takes the bytes and the
  // texture is rewritten in place.
  const bool same_size = std::uint64_t(p_batch.pose_tex->get_size().y) == p_batch.capacity;
  if (!same_size || p_batch.pose_image.is_null()) {
    p_batch.pose_image =
        godot::Image::create_from_data(16, rows, false, godot::Image::FORMAT_RGBAF, p_batch.pose_bytes);
    // Image creation failed; the texture keeps its previous contents.
    if (p_batch.pose_image.is_null()) {
      pose_fault(p_batch);
      return;
    }
  } else {
    p_batch.pose_image->set_data(16, rows, false, godot::Image::FORMAT_RGBAF, p_batch.pose_bytes);
  }
  // update needs the texture's current size. A new height goes through set_image instead.
  if (same_size)
    p_batch.pose_tex->update(p_batch.pose_image);
  else
    p_batch.pose_tex->set_image(p_batch.pose_image);
  // An image shares the bytes it is given; the blank row takes their place,
  // so that next frame writes the bytes in place rather than copying them.
  p_batch.pose_image->set_data(16, 1, false, godot::Image::FORMAT_RGBAF, pose_blank_);
}

void Batches::pose_fault(Batch& p_batch) {
  // The instances still draw, with last frame's poses (or none); one
  // report per batch keeps a persistent fault from flooding the log.
  if (!p_batch.pose_fault_reported)
    report("Batches.end", "the pose texture of a batch cannot be made; its poses are not uploaded");
  // Set on every fault, not only the first, which is what keeps later faults silent.
  p_batch.pose_fault_reported = true;
}

void Batches::end() {
  godot::RenderingServer& rs = server();
  // Cleared first so that nothing left from an earlier end can be freed here.
  doomed_.clear();
  for (auto it = batches_.begin(); it != batches_.end(); ++it) {
    for (BatchEntry& e : it.value()) {
      Batch& b = e.batch;
      // A batch with queued instances is uploaded and is not counted as idle.
      if (b.count != 0) {
        upload(b);
        continue;
      }
      ++b.idle;
      // shown starts at the largest value, so the first empty end always hides the batch. After
      // that the engine call is skipped until the batch shows instances again.
      if (b.shown != 0) {
        rs.multimesh_set_visible_instances(b.multimesh, 0);
        b.shown = 0;
      }
      // Freed on the 601st consecutive empty end. Batches are collected first because erasing from
      // a list while the loop walks it would break its iterators.
      if (b.idle > IDLE_FRAMES) doomed_.emplace_back(it->first, e.variant, e.level);
    }
  }
  // Each doomed batch is looked up again by key, variant and level.
  for (const auto& [key, variant, level] : doomed_) {
    auto it = batches_.find(key);
    if (it == batches_.end()) continue;
    auto& list = it.value();
    auto e = find_in(list, variant, level);
    if (e == list.end()) continue;
    free_engine_side(e->batch);
    // Only the entry is erased; a key whose list becomes empty stays in the map.
    list.erase(e);
  }
  doomed_.clear();
}

void Batches::set_param(const godot::StringName& p_name, const godot::Variant& p_value) {
  // Applied to existing materials now, and stored under one entry per name so that make_batch
  // gives it to later batches.
  for (auto it = batches_.begin(); it != batches_.end(); ++it)
    for (BatchEntry& e : it.value()) e.batch.material->set_shader_parameter(p_name, p_value);
  auto stored =
      std::find_if(params_.begin(), params_.end(), [&](const auto& p) { return p.first == p_name; });
  if (stored != params_.end())
    stored->second = p_value;
  else
    params_.emplace_back(p_name, p_value);
}

std::uint8_t Batches::lod_for(float p_size, float p_distance) {
  // std::max keeps a NaN distance, so a NaN ratio falls through to level 2.
  const float ratio = p_size / std::max(p_distance, 0.01F);
  // For example, a size of 100 at distance 1 gives a ratio of 100, which is level 0. At distance 2
  // it gives 50, which is level 1. At distance 5 it gives 20, which is level 2. Distances below
  // 0.01 count as 0.01.
  if (ratio > 90.0F) return 0;
  if (ratio > 34.0F) return 1;
  return 2;
}

InstanceValues Batches::yaw(float p_angle, const std::array<float, 3>& p_origin,
                            const std::array<float, 3>& p_tint) {
  const auto c = float(data::util::js::cos(double(p_angle)));
  const auto s = float(data::util::js::sin(double(p_angle)));
  // A turn about the y axis. The x column is (c, 0, -s), the y column is (0, 1, 0) and the z
  // column is (s, 0, c), followed by the origin and the tint. An angle of 0 gives the identity.
  return {c, 0.0F,        -s,          0.0F,        1.0F,      0.0F,      s,        0.0F,
          c, p_origin[0], p_origin[1], p_origin[2], p_tint[0], p_tint[1], p_tint[2]};
}

// A read-only lookup that never makes a batch, unlike push_alpha.
const Batch* Batches::find(std::string_view p_key, ShaderVariant p_variant, std::uint8_t p_level) const {
  auto it = batches_.find(p_key);
  if (it == batches_.end()) return nullptr;
  auto e = find_in(it->second, p_variant, p_level);
  return e == it->second.end() ? nullptr : &e->batch;
}

std::size_t Batches::batch_count() const {
  std::size_t n = 0;
  // Counts entries across all keys, not keys.
  for (const auto& [key, list] : batches_) n += list.size();
  return n;
}

}  // namespace gd::batches
