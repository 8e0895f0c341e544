#include "gd/src/layers/layers.hpp"

namespace gd::layers {

void Layers::before(ClientWorld&, entities::EntityLayer&, forest::Forest*, const data::map::terrain::GameMap*,
                    meshes::ModelLibrary&, double, std::span<const std::size_t>) {
  // pending: layer upkeep before each frame (tree felling, forest cells over changed tiles, resource nodes)
}

}  // namespace gd::layers
