#pragma once
// Instanced drawing of pack models. Everything the view draws from the model
// library (units, buildings, construction pieces, props, effect models)
// becomes one GPU instance of a batch: one batch per (model key, shader
// variant, level of detail), each owning one engine multimesh, the engine
// instance that shows it, a shader material and a pose texture.
//
// A drawing frame is `begin`, any number of pushes, then `end`, which
// uploads every batch once. Batches that stay empty are hidden at once and
// freed after 600 empty frames, so a model that leaves the screen for a
// moment keeps its engine storage.

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "data/src/util/collections.hpp"

namespace gd::meshes {
class ModelLibrary;
}

namespace gd::batches {

// The model shaders. Named ShaderVariant so that it never reads as the
// engine's Variant.
enum class ShaderVariant : std::uint8_t {
  Static = 0,
  Rig = 1,
  Human = 2,
  Building = 3,
  Charred = 4,
  Unlit = 5,
  Tint = 6
};
inline constexpr std::size_t SHADER_VARIANT_COUNT = 7;

// The shader resource of a variant.
const char* shader_path(ShaderVariant p_variant);

// What a caller pushes: the model-to-world transform's x, y and z axis
// columns and origin, then the tint's red, green and blue (1, 1, 1 for none).
using InstanceValues = std::array<float, 15>;
// The 64 pose values that travel with an instance.
using Pose = std::array<float, 64>;

inline constexpr std::size_t SLOT_FLOATS = 16;
inline constexpr std::size_t POSE_FLOATS = 64;
// Frames a batch may stay empty before it is freed.
inline constexpr std::uint32_t IDLE_FRAMES = 600;

struct Batch {
  std::vector<float> instances;  // SLOT_FLOATS per slot, `capacity` slots
  std::vector<float> poses;      // POSE_FLOATS per slot, `capacity` slots
  godot::RID multimesh;
  godot::RID instance;
  godot::Ref<godot::ShaderMaterial> material;
  godot::Ref<godot::ImageTexture> pose_tex;
  // What goes up each frame, kept from frame to frame so that a frame
  // within the capacity allocates nothing: the slots as the engine's
  // buffer, the poses as the texture's bytes, and the image that carries
  // them to the texture.
  godot::PackedFloat32Array upload_floats;
  godot::PackedByteArray pose_bytes;
  godot::Ref<godot::Image> pose_image;
  std::uint64_t capacity = 0;
  std::uint64_t count = 0;  // queued since the last begin
  // The visible count last given to the engine; "not yet known" at first.
  std::uint64_t shown = std::numeric_limits<std::uint64_t>::max();
  std::uint32_t idle = 0;  // consecutive empty ends
  // Whether this batch has already reported a pose upload the engine could
  // not take (reported once, then skipped silently).
  bool pose_fault_reported = false;
};

struct BatchEntry {
  ShaderVariant variant = ShaderVariant::Static;
  std::uint8_t level = 0;
  Batch batch;
};

class Batches {
 public:
  explicit Batches(const godot::RID& p_scenario);
  ~Batches();
  Batches(const Batches&) = delete;
  Batches& operator=(const Batches&) = delete;

  // Empties every batch's queue; first in every drawing frame.
  void begin();
  // Queues one instance. False when the library has no mesh for the key at
  // that level, or the variant's shader cannot be loaded: then nothing is
  // made or queued. Without a pose the slot gets 64 zeros.
  bool push_alpha(meshes::ModelLibrary& p_library, std::string_view p_key, ShaderVariant p_variant,
                  std::uint8_t p_level, float p_alpha, const InstanceValues& p_values, const Pose* p_pose);
  bool push(meshes::ModelLibrary& p_library, std::string_view p_key, ShaderVariant p_variant,
            std::uint8_t p_level, const InstanceValues& p_values, const Pose* p_pose) {
    return push_alpha(p_library, p_key, p_variant, p_level, 1.0F, p_values, p_pose);
  }
  // Uploads every batch, hides the empty ones and frees the long-empty
  // ones; last in every drawing frame.
  void end();
  // Sets a shader parameter on every batch material, now and later.
  void set_param(const godot::StringName& p_name, const godot::Variant& p_value);

  // The level of detail of something of screen size p_size at p_distance.
  static std::uint8_t lod_for(float p_size, float p_distance);
  // Instance values of a model turned by p_angle about the vertical axis.
  static InstanceValues yaw(float p_angle, const std::array<float, 3>& p_origin,
                            const std::array<float, 3>& p_tint);

  // Whether newly made batches may cast shadows.
  bool shadows = true;

  // Read access for the drawing layers' tests and benchmarks.
  const data::util::OrderedMap<std::string, std::vector<BatchEntry>>& batches() const { return batches_; }
  const std::vector<std::pair<godot::StringName, godot::Variant>>& params() const { return params_; }
  const Batch* find(std::string_view p_key, ShaderVariant p_variant, std::uint8_t p_level) const;
  std::size_t batch_count() const;
  const godot::RID& scenario() const { return scenario_; }

 private:
  Batch* make_batch(meshes::ModelLibrary& p_library, std::string_view p_key, ShaderVariant p_variant,
                    std::uint8_t p_level);
  godot::Ref<godot::Shader> shader_for(ShaderVariant p_variant);
  void upload(Batch& p_batch);
  void upload_poses(Batch& p_batch);
  void pose_fault(Batch& p_batch);
  void clear();

  std::vector<std::pair<godot::StringName, godot::Variant>> params_;
  data::util::OrderedMap<std::string, std::vector<BatchEntry>> batches_;
  std::array<godot::Ref<godot::Shader>, SHADER_VARIANT_COUNT> shaders_;
  // A shader that failed to load is not asked for again (nor reported).
  std::array<bool, SHADER_VARIANT_COUNT> shader_failed_{};
  godot::RID scenario_;
  // One row of pose texels that every batch's image holds between uploads
  // (see upload_poses).
  godot::PackedByteArray pose_blank_;
  std::vector<std::tuple<std::string, ShaderVariant, std::uint8_t>> doomed_;  // scratch of end
};

}  // namespace gd::batches
