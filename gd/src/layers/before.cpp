// The upkeep that runs before the entities of a frame are drawn. The order is
// what keeps a felled tile from flickering: the forest cell that loses its
// trees is rebuilt here, in the same frame in which the felling layer starts
// drawing those trees upright where the forest drew them.

#include "core/src/net/client_world.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/forest.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/roads.hpp"

namespace gd::layers {

void Layers::before(ClientWorld& world, entities::EntityLayer& entities, forest::Forest* forest,
                    const data::map::terrain::GameMap* map, meshes::ModelLibrary& library, double now,
                    std::span<const std::size_t> changed) {
  if (!changed.empty()) {
    {
      PartTimer timer(&parts, Part::roads);
      roads->tiles_changed(changed, world.map.tiles);
    }
    PartTimer timer(&parts, Part::forest);
    if (forest != nullptr && map != nullptr) forest->tiles_changed(world, *map, &library, changed);
  }
  PartTimer timer(&parts, Part::entities);
  entities.refresh_scatter(world, changed);
  // Drains the felled list whether or not anything falls.
  entities.fell_trees(world, now);
}

}  // namespace gd::layers
