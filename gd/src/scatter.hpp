#pragma once
// The resource node layer: the models of metal, oil, fish and rare deposits,
// drawn in cells, with one pick entry per node for the entity layer's
// picking. Ruins are not drawn here. Main thread only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <godot_cpp/variant/rid.hpp>

#include "gd/src/entities/entry.hpp"

namespace godot {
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

// The view rectangle on the ground, world units.
struct ViewRect {
  double min_x = 0;
  double min_z = 0;
  double max_x = 0;
  double max_z = 0;
};

class NodeLayer {
 public:
  NodeLayer(const core::net::client_world::ClientWorld& world, const godot::RID& scenario,
            const godot::Variant& fog);
  ~NodeLayer();
  NodeLayer(const NodeLayer&) = delete;
  NodeLayer& operator=(const NodeLayer&) = delete;

  // Marks the cells of changed tiles for rebuilding, and re-places the
  // nodes when the world's node version moved.
  void refresh(const core::net::client_world::ClientWorld& world, std::span<const std::size_t> changed);
  // Builds cells under the view and refills `visible` with the pick entries
  // of the nodes in view.
  void update(const core::net::client_world::ClientWorld& world, meshes::ModelLibrary* library,
              const ViewRect& view);

  // The pick entries of the nodes in view, refilled by every update.
  std::vector<PickEntry> visible;
};

}  // namespace gd::scatter
