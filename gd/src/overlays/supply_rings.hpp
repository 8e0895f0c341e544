#pragma once
// Dashed rings around the viewer's supply units, turning slowly so that the
// reach of each unit's supply reads at a glance. One mesh for all rings,
// rebuilt every frame while any is shown. Main thread only.

#include <array>
#include <cstdint>
#include <vector>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/variant/rid.hpp>

#include "gd/src/resources.hpp"

namespace data::map::terrain {
struct GameMap;
}

namespace gd::overlays {

inline constexpr const char* SUPPLY_RING_SHADER = resources::SUPPLY_RING_SHADER;
// Segments around a ring; three of every five are drawn.
inline constexpr std::uint32_t RING_SEGMENTS = 120;

class SupplyRings {
 public:
  // A hidden instance of an empty mesh in the scenario. A shader that cannot
  // be loaded is printed and the material goes without it.
  explicit SupplyRings(godot::RID scenario);
  // Frees the instance, then lets the mesh and material go.
  ~SupplyRings();
  SupplyRings(const SupplyRings&) = delete;
  SupplyRings& operator=(const SupplyRings&) = delete;

  // The frame's rings of radius `radius` around `rings` (x, z): the mesh is
  // rebuilt and shown; without rings the instance is hidden once.
  void draw(const data::map::terrain::GameMap& map, double radius, double now_ms);

  std::vector<float> verts;                  // x, y, z per vertex
  std::vector<std::array<double, 2>> rings;  // centres of the frame
  godot::Ref<godot::ArrayMesh> mesh;
  godot::RID instance;
  godot::Ref<godot::ShaderMaterial> material;
  bool shown = false;
};

}  // namespace gd::overlays
