#pragma once
// The engine side of the effect models: every particle, sprite, decal and
// bar becomes one instance of 20 floats in an engine multimesh.
//
// Particles go into four fixed rings. Their shader animates each one from its
// birth data, so a particle costs one write when spawned and nothing after;
// a ring is uploaded whole, and only in frames that spawned into it. Sprites,
// decals and bars go into growable sets refilled every frame and uploaded
// once at its end, with at most one visible-count call.
//
// Instance layout (the shaders' contract): 12 transform floats as three rows
// (x, y, z components of basis x, basis y, basis z and origin), 4 colour, 4
// custom. A particle's transform slots hold its data instead: position,
// velocity, birth in seconds from its ring's origin, life, size, grow, alpha
// and kind; its custom floats are 0.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include "render/src/fx.hpp"

namespace gd::fx {

inline constexpr std::uint32_t FLOATS = 20;  // per instance

// One quad of two triangles: upright in the xy plane, or flat in xz.
godot::Ref<godot::ArrayMesh> quad_mesh(bool flat);

// One engine multimesh with its drawing instance.
struct InstanceSet {
  std::vector<float> data;  // capacity x 20 floats; never shrinks
  // The array handed to the engine, kept across frames so that an upload
  // copies into it rather than allocating; resized with the capacity.
  godot::PackedFloat32Array upload;
  godot::RID multimesh;
  godot::RID instance;
  godot::Ref<godot::ShaderMaterial> material;
  godot::Ref<godot::ArrayMesh> mesh;
  std::uint32_t capacity = 0;
  std::uint32_t used = 0;
  std::uint32_t allocated = 0;  // slot count of the last allocation
  std::int64_t visible = -1;    // last count sent, -1 while unknown
  bool dirty = false;

  // A shader that cannot be loaded leaves the material without one (an
  // error print names the path): the set then draws nothing, and the rest of
  // the view goes on.
  InstanceSet(godot::RID scenario, godot::Ref<godot::ArrayMesh> quad, std::string_view shader_path,
              float map_w, float map_h);
  ~InstanceSet();
  InstanceSet(const InstanceSet&) = delete;
  InstanceSet& operator=(const InstanceSet&) = delete;

  void begin() {
    used = 0;
    dirty = true;
  }
  // The next slot's 20 floats; the caller overwrites all of them.
  float* next();
  // A zeroed buffer of n slots, all drawn (rings).
  void fixed(std::uint32_t n);
  void end();
};

struct ParticleRing {
  std::optional<double> origin;  // ms; fixed by the first particle or the first begin
  InstanceSet set;
  std::uint32_t head = 0;
  std::uint32_t capacity = 0;
  // The clock parameter's name, made once: a name built from text costs an
  // allocation each frame.
  godot::StringName now_param;

  ParticleRing(godot::RID scenario, std::uint32_t n, bool additive, float map_w, float map_h);
  // The slot for a particle born at `born` (ms); overwrites the oldest.
  float* spawn(double born);
  void set_now(double now);
  void end() { set.end(); }
};

class FxDraw final : public render::fx::FxSink {
 public:
  // Declared in the order of construction.
  ParticleRing ring_foam;
  InstanceSet sprites;
  InstanceSet sprites_add;
  InstanceSet decals;
  InstanceSet decals_add;
  InstanceSet bars;
  ParticleRing ring_burst;
  ParticleRing ring_smoke;
  ParticleRing ring_flame;

  FxDraw(godot::RID scenario, float map_w, float map_h);

  // Per frame: begin(now), sink calls and bars, end().
  void begin(double now);
  void end();
  // A bar above a unit or building; `thin` is the lower second bar.
  void bar(bool thin, const render::fx::Rgb& color, double x, double y, double z, double width, double fill);

  void particle(const render::fx::Particle& p) override;
  void sprite(std::uint8_t additive, const render::fx::Rgb& color, double x, double y, double z, double w,
              double h, double alpha) override;
  void decal(std::uint8_t kind, const render::fx::Mat4& m, render::fx::Rgb color, double alpha) override;
};

}  // namespace gd::fx
