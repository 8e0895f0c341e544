#pragma once
// The standing trees of a map, drawn in cells of 32 x 32 tiles: per cell and
// tree kind one multimesh with an instance per tree, built the first time
// the view comes near the cell (at most four cells a call), shown at one of
// three detail levels by the camera's distance, and rebuilt in place where
// forest is felled. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/rid.hpp>

#include "data/src/map/terrain.hpp"
#include "gd/src/resources.hpp"
#include "gd/src/trees.hpp"

namespace godot {
class ShaderMaterial;
class Variant;
}  // namespace godot

namespace core::net::client_world {
struct ClientWorld;
}

namespace gd::meshes {
class ModelLibrary;
}

namespace gd::forest {

using data::map::terrain::GameMap;

inline constexpr std::size_t CELL = 32;
inline constexpr std::size_t CELL_BUDGET = 4;
inline constexpr const char* MODEL_SHADER = resources::MODEL_STATIC_SHADER;

// Appends the 16 floats of one instance: the 3 x 4 transform of a yaw about
// the vertical axis, scale `s` across and `h` up, at (x, y, z), by rows,
// then the custom data (1, 1, 1, 1). Single precision throughout.
void append_instance(std::vector<float>& out, double x, double y, double z, double yaw, double s, double h);

struct CellMesh {
  std::size_t kind = 0;
  godot::RID multimesh;
  godot::RID instance;
  std::uint8_t lod = 0;
};

struct Cell {
  std::vector<CellMesh> meshes;
  bool built = false;
};

class Forest {
 public:
  // None, with an error print, when the model shader cannot be loaded.
  static std::unique_ptr<Forest> create(const GameMap& map, const godot::RID& scenario,
                                        const godot::Variant& fog_tex);
  ~Forest();
  Forest(const Forest&) = delete;
  Forest& operator=(const Forest&) = delete;

  // Builds missing cells under the view (widened by half a cell), at most
  // four, and sets every built cell's detail level for the camera.
  void update(const GameMap& map, meshes::ModelLibrary* library, float x0, float z0, float x1, float z1,
              float cam_x, float cam_y, float cam_z);
  void make_cell(const GameMap& map, meshes::ModelLibrary* library, std::size_t cx, std::size_t cy);
  // Takes the felled flags of the changed tiles from the client world and
  // rebuilds the built cells holding them, each once.
  void tiles_changed(const core::net::client_world::ClientWorld& world, const GameMap& map,
                     meshes::ModelLibrary* library, std::span<const std::size_t> changed);
  void set_visible(bool visible);

  // "tree:<biome>:<kind>"
  std::string tree_key(std::size_t kind) const;

  std::span<const Cell> cells() const { return cells_; }
  const Cell& cell(std::size_t cx, std::size_t cy) const { return cells_.at(cy * cells_x_ + cx); }
  std::span<const std::uint8_t> cleared() const { return cleared_; }
  std::size_t cells_x() const { return cells_x_; }
  std::size_t cells_y() const { return cells_y_; }
  const godot::Ref<godot::ShaderMaterial>& material() const { return material_; }
  const std::optional<trees::TreeMeshes>& tree_meshes() const { return trees_; }

 private:
  Forest();
  // The mesh of a kind at a level: the tree scene's, else the library's.
  godot::RID mesh_rid(meshes::ModelLibrary* library, std::size_t kind, std::uint8_t level) const;
  void free_meshes(Cell& cell);

  std::vector<Cell> cells_;
  std::vector<std::uint8_t> cleared_;
  data::map::terrain::Biome biome_ = data::map::terrain::Biome::temperate;
  std::size_t width_ = 0;
  std::size_t height_ = 0;
  std::size_t cells_x_ = 0;
  std::size_t cells_y_ = 0;
  godot::RID scenario_;
  godot::Ref<godot::ShaderMaterial> material_;
  std::size_t kinds_ = 3;
  std::optional<trees::TreeMeshes> trees_;
  // A cell's instance floats per kind while it is built, kept between
  // builds so that a cell reached for the first time writes into memory
  // the process already has.
  std::vector<std::vector<float>> cell_floats_;
};

}  // namespace gd::forest
