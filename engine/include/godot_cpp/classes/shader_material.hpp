// Engine API 4.4 stand-in: ShaderMaterial.
#pragma once

#include <map>
#include <string>

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

class ShaderMaterial : public Material {
  GDCLASS(ShaderMaterial, Material)

 public:
  ShaderMaterial() = default;

  void set_shader(const Ref<Shader>& p_shader);
  Ref<Shader> get_shader() const { return shader_; }
  // Stored under its name (a texture value is kept alive by the material).
  void set_shader_parameter(const StringName& p_param, const Variant& p_value);
  // For tests: the value stored, nil when none.
  Variant get_shader_parameter(const StringName& p_param) const;

 private:
  Ref<Shader> shader_;
  std::map<std::u32string, Variant> parameters_;
};

}  // namespace godot
