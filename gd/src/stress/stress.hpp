#pragma once
// A render load scene: a grid of walking pack models drawn through the same
// instanced path as the game view, independent of any match. A script adds
// the node under a camera, calls `setup`, and reads `lods` (how many
// instances were drawn at each level of detail) and `cpu_ms` (what the
// node's own frame work cost) every frame.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include "gd/src/batches/batches.hpp"
#include "gd/src/lib/bind.hpp"

namespace gd::meshes {
class ModelLibrary;
}

namespace gd::stress {

struct StressInstance {
  std::size_t model = 0;  // index into the node's models
  float x = 0.0F;         // row x 1.4
  float z = 0.0F;         // column x 1.4, where the walk starts
  float phase = 0.0F;     // 0 to 6.237
  std::size_t tint = 0;   // 0 to 3
};

// Tints by index: red, blue, yellow, green.
inline constexpr std::array<std::array<float, 3>, 4> TINTS = {{
    {0.85F, 0.12F, 0.10F},
    {0.10F, 0.30F, 0.90F},
    {0.95F, 0.78F, 0.10F},
    {0.10F, 0.65F, 0.20F},
}};

// The grid cells appended by a setup of p_side x p_side over p_models models.
std::vector<StressInstance> grid(std::int64_t p_side, std::size_t p_models);
// The walking pose of an instance: legs and arms swing with s, the sine of
// its phase at this time.
batches::Pose walking_pose(float p_s);

class StressTest : public lib::bind::ScriptClass<StressTest, godot::Node3D> {
  GDCLASS(StressTest, Node3D)

 public:
  StressTest();
  ~StressTest() override;

  static const lib::bind::ClassDecl& declaration();

  // --- Script methods.
  void setup(const godot::Ref<meshes::ModelLibrary>& lib, const godot::PackedStringArray& keys, int64_t side);
  void set_detail(double d);
  int64_t unit_count() const { return int64_t(instances_.size()); }

  double get_cpu_ms() const { return cpu_ms_; }
  void set_cpu_ms(double p_value) { cpu_ms_ = p_value; }
  godot::String get_lods() const { return lods_; }
  void set_lods(const godot::String& p_value) { lods_ = p_value; }

  void _process(double p_delta) override;

  // For tests and the benchmark.
  const std::vector<StressInstance>& instances() const { return instances_; }
  const std::vector<std::pair<std::string, batches::ShaderVariant>>& models() const { return models_; }
  const batches::Batches* batches() const { return batches_.get(); }

 private:
  void draw(double p_delta);

  godot::Ref<meshes::ModelLibrary> lib_;
  std::vector<StressInstance> instances_;
  std::vector<std::pair<std::string, batches::ShaderVariant>> models_;
  std::unique_ptr<batches::Batches> batches_;
  double cpu_ms_ = 0.0;
  godot::String lods_;
  double time_ = 0.0;
};

}  // namespace gd::stress
