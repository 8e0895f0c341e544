#include <time.h>


#include <godot_cpp/classes/time.hpp>

#include "core/src/net/client_world.hpp"
#include "gd/src/borders/borders.hpp"
#include "gd/src/fx/fx.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/overlays/minimap_layer.hpp"
#include "gd/src/overlays/supply_rings.hpp"
#include "gd/src/roads.hpp"

namespace gd::layers {

double now_ms() { return static_cast<double>(godot::Time::get_singleton()->get_ticks_usec()) / 1000.0; }

std::uint64_t part_clock_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000U + static_cast<std::uint64_t>(t.tv_nsec);
}

Layers::Layers(const ClientWorld& world, meshes::ModelLibrary& models, godot::RID scenario,
               std::span<const float> heights, const godot::Ref<godot::Texture2D>& fog,
               const godot::Ref<godot::Texture2D>& terrain, const godot::Ref<godot::Texture2D>& palette)
    : map_w_(static_cast<double>(static_cast<float>(world.map.w))),
      map_h_(static_cast<double>(static_cast<float>(world.map.h))) {
  const auto w = static_cast<float>(world.map.w);
  const auto h = static_cast<float>(world.map.h);
  fx = std::make_unique<fx::FxDraw>(scenario, w, h);
  effects = std::make_unique<effects::EffectsLayer>(models, world.map.biome);
  roads =
      std::make_unique<roads::RoadLayer>(world, heights, scenario, roads::Textures{fog, terrain, palette});
  borders = std::make_unique<borders::BorderLayer>(fog, static_cast<std::uint32_t>(world.map.w),
                                                   static_cast<std::uint32_t>(world.map.h), scenario);
  supply = std::make_unique<overlays::SupplyRings>(scenario);
  minimap = std::make_unique<overlays::MinimapLayer>(world);
  // Labels, inputs, pings, stage times and the projector start empty. The
  // time origin of "cv_time" is taken from the first frame's clock: the
  // frame time comes from the view's clock, which need not be the wall
  // clock, and measuring on one clock makes the first frame's time 0.
}

Layers::~Layers() {
  // Members would go in reverse order; the effect sink's instances go first
  // and the road worker is stopped before the borders let go of theirs.
  fx.reset();
  effects.reset();
  roads.reset();
  borders.reset();
  supply.reset();
  minimap.reset();
  labels.clear();
  inputs = effects::ViewInputs{};
  pings.clear();
}

}  // namespace gd::layers
