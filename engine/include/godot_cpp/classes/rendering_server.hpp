// Engine API 4.4 stand-in: RenderingServer, here the multimeshes and
// instances the drawing code makes, kept as state (nothing is drawn).
// A handle that is not alive, or not of the kind a method takes, is refused
// with an error print naming the method.
#pragma once

#include <cstdint>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

class RenderingServer : public Object {
  GDCLASS(RenderingServer, Object)

 public:
  enum MultimeshTransformFormat {
    MULTIMESH_TRANSFORM_2D = 0,
    MULTIMESH_TRANSFORM_3D = 1,
  };
  enum ShadowCastingSetting {
    SHADOW_CASTING_SETTING_OFF = 0,
    SHADOW_CASTING_SETTING_ON = 1,
    SHADOW_CASTING_SETTING_DOUBLE_SIDED = 2,
    SHADOW_CASTING_SETTING_SHADOWS_ONLY = 3,
  };

  static RenderingServer* get_singleton();

  RID multimesh_create();
  void multimesh_set_mesh(const RID& p_multimesh, const RID& p_mesh);
  // Zeroes the buffer and shows every instance. Indirect drawing is refused.
  void multimesh_allocate_data(const RID& p_multimesh, int32_t p_instances,
                               MultimeshTransformFormat p_transform_format, bool p_color_format = false,
                               bool p_custom_data_format = false, bool p_use_indirect = false);
  // Exactly instances x floats per instance, kept as a shared copy.
  void multimesh_set_buffer(const RID& p_multimesh, const PackedFloat32Array& p_buffer);
  void multimesh_set_visible_instances(const RID& p_multimesh, int32_t p_visible);
  int32_t multimesh_get_instance_count(const RID& p_multimesh) const;
  void multimesh_set_custom_aabb(const RID& p_multimesh, const AABB& p_aabb);

  RID instance_create2(const RID& p_base, const RID& p_scenario);
  void instance_set_custom_aabb(const RID& p_instance, const AABB& p_aabb);
  void instance_set_visible(const RID& p_instance, bool p_visible);
  void instance_geometry_set_material_override(const RID& p_instance, const RID& p_material);
  void instance_geometry_set_cast_shadows_setting(const RID& p_instance, ShadowCastingSetting p_setting);
  void instance_geometry_set_shader_parameter(const RID& p_instance, const StringName& p_parameter,
                                              const Variant& p_value);
  // A handle a resource owns is refused: the resource frees it.
  void free_rid(const RID& p_rid);
};

}  // namespace godot
