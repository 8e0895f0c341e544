#include "gd/src/scatter.hpp"

namespace gd::scatter {

// pending: the resource node layer (cells, node models, pick entries) is not built yet
NodeLayer::NodeLayer(const core::net::client_world::ClientWorld&, const godot::RID&, const godot::Variant&) {}

NodeLayer::~NodeLayer() = default;

void NodeLayer::refresh(const core::net::client_world::ClientWorld&, std::span<const std::size_t>) {}

void NodeLayer::update(const core::net::client_world::ClientWorld&, meshes::ModelLibrary*, const ViewRect&) {
  visible.clear();
}

}  // namespace gd::scatter
