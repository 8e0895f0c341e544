#pragma once
// Pieces the drawing-layer tests all stand on: the scenario of the stand-in
// engine's main world, a blank shader for every batch variant, the smallest
// model a library accepts, and a float read back from an uploaded buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/rid.hpp>

#include "assets/src/packs.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/batches/batches.hpp"

namespace gd_test {

inline godot::RID world_scenario() {
  return engine::testing::world(
             *godot::Object::cast_to<godot::SceneTree>(godot::Engine::get_singleton()->get_main_loop())
                  ->get_root())
      ->get_scenario();
}

// Batches load their shaders by path; blank ones are enough to draw with.
inline void add_batch_shaders(engine::testing::Host& host) {
  for (std::size_t v = 0; v < gd::batches::SHADER_VARIANT_COUNT; ++v) {
    godot::Ref<godot::Shader> s;
    s.instantiate();
    host.add_resource(gd::batches::shader_path(gd::batches::ShaderVariant(v)), s);
  }
}

// One unit square in the xy plane, two triangles, one colour.
inline assets::packs::PackModel quad_model() {
  assets::packs::PackModel m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  m.normals.assign(4, {0, 0, 1});
  m.colors.assign(4, {200, 100, 50, 255});
  m.material.assign(4, 0.0F);
  m.indices = {0, 1, 2, 2, 1, 3};
  return m;
}

// The little-endian float at byte `at`.
inline float le_float(const godot::PackedByteArray& bytes, std::size_t at) {
  std::uint32_t bits = 0;
  for (int s = 0; s < 4; ++s) bits |= std::uint32_t(bytes[int64_t(at + std::size_t(s))]) << (8 * s);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace gd_test
