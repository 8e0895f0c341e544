#pragma once
// The resource node layer: metal, oil, fish and rare deposits and the stumps
// of felled forest, drawn in cells of 32 x 32 tiles with one multimesh
// instance per model key and cell. Cells are built as the view reaches them
// (at most four a frame) and rebuilt only when their node list or their
// tiles change. Alongside, the layer keeps one pick entry per node for the
// picking of the entity layer. Ruins are not drawn here. Main thread only.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/rid.hpp>

#include "gd/src/entities/entry.hpp"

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

namespace gd::scatter {

using PickEntry = entities::Entry;

struct CellMesh {
  godot::RID multimesh;
  godot::RID instance;
};

struct Cell {
  std::vector<CellMesh> meshes;
  std::vector<std::uint32_t> ids;  // the nodes in the cell, in the world's order
  std::vector<PickEntry> picks;    // filled when the cell is built
  bool built = false;
};

// The view rectangle on the ground, world units.
struct ViewRect {
  double min_x = 0;
  double min_z = 0;
  double max_x = 0;
  double max_z = 0;
};

class NodeLayer {
 public:
  // A shader that cannot be loaded is reported once; the layer goes on with
  // a material without it, so that its cells and pick entries still exist.
  NodeLayer(const core::net::client_world::ClientWorld& world, const godot::RID& scenario,
            const godot::Variant& fog);
  ~NodeLayer();
  NodeLayer(const NodeLayer&) = delete;
  NodeLayer& operator=(const NodeLayer&) = delete;

  // Re-assigns the world's nodes to cells; a cell whose id list changed is
  // marked for rebuilding.
  void place_nodes(const core::net::client_world::ClientWorld& world);
  // Marks the cells of changed tiles for rebuilding, and re-places the
  // nodes when the world's node version moved.
  void refresh(const core::net::client_world::ClientWorld& world, std::span<const std::size_t> changed);
  // Builds up to four unbuilt cells under the view and refills `visible`
  // with the pick entries within 4 units of it.
  void update(const core::net::client_world::ClientWorld& world, meshes::ModelLibrary* library,
              const ViewRect& view);
  static void free_cell(std::vector<Cell>& cells, std::size_t index);

  // The pick entries of the nodes in view, refilled by every update.
  std::vector<PickEntry> visible;

  std::span<const Cell> cells() const { return cells_; }
  std::size_t cells_x() const { return cells_x_; }
  std::size_t cells_y() const { return cells_y_; }
  std::uint64_t version() const { return version_; }
  const godot::Ref<godot::ShaderMaterial>& material() const { return material_; }

 private:
  void build_cell(const core::net::client_world::ClientWorld& world, meshes::ModelLibrary* library,
                  std::size_t index);

  std::vector<Cell> cells_;
  std::size_t cells_x_ = 0;
  std::size_t cells_y_ = 0;
  godot::RID scenario_;
  godot::Ref<godot::ShaderMaterial> material_;
  std::uint64_t version_ = std::numeric_limits<std::uint64_t>::max();
};

}  // namespace gd::scatter
