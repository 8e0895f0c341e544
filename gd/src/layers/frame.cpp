/*
 * Draws one frame of the match's layers in a fixed order: borders, roads, entity deaths and
 * updates, effects and supply rings, then minimap and labels. Each stage is timed twice, by a
 * PartTimer under its Part and by wall-clock marks that end up in stage_ms. ground_footprint casts
 * rays through the four viewport corners onto the ground plane y = 0. The minimap receives that
 * quad, and the labels are placed through the projector taken from the same camera.
 */
#include <algorithm>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "core/src/net/client_world.hpp"
#include "gd/src/batches/batches.hpp"
#include "gd/src/borders/borders.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/fx/fx.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/overlays/minimap_layer.hpp"
#include "gd/src/overlays/supply_rings.hpp"
#include "gd/src/roads.hpp"

namespace gd::layers {

namespace {
// A ray counts as reaching the ground only when its y direction is below this small negative
// value; nearly level rays would otherwise give a huge distance.
constexpr double RAY_DOWN = -0.0001;
constexpr double RAY_MAX = 600;
// The distance used for a ray that points level or upward.
constexpr double RAY_HORIZON = 400;
// Used only when the world has no me_player.
constexpr double DEFAULT_SUPPLY_RADIUS = 8;

// Where the viewer's own supply units outside were drawn this frame.
void supply_centres(const ClientWorld& world, const entities::EntityLayer& entities,
                    std::vector<std::array<double, 2>>& into) {
  // A unit is skipped when another player owns it, it is inside, it has no def, its aura is not
  // supply, or it was not drawn this frame. The centre is taken from the drawn position's x and z
  // (indices 0 and 2). Entries are appended, so the caller clears the list first.
  for (const auto& u : world.units) {
    if (u.owner != world.me || u.inside || u.def == nullptr) continue;
    if (u.def->aura != data::data::types::Aura::supply) continue;
    const auto at = entities.drawn_pos.find(u.id);
    if (at == entities.drawn_pos.end()) continue;
    into.push_back(std::array<double, 2>{at->second[0], at->second[2]});
  }
}

}  // namespace

Footprint ground_footprint(const godot::Camera3D* camera, double map_w, double map_h) {
  // A camera or viewport that is missing yields the zero-initialised footprint. The corners run
  // top-left, top-right, bottom-right, bottom-left.
  Footprint out{};
  if (camera == nullptr) return out;
  const godot::Viewport* viewport = camera->get_viewport();
  if (viewport == nullptr) return out;
  const godot::Vector2 size = viewport->get_visible_rect().size;
  const std::array<godot::Vector2, 4> corners{godot::Vector2(0, 0), godot::Vector2(size.x, 0),
                                              godot::Vector2(size.x, size.y), godot::Vector2(0, size.y)};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const godot::Vector3 o = camera->project_ray_origin(corners[i]);
    const godot::Vector3 d = camera->project_ray_normal(corners[i]);
    // -o.y / d.y is where the ray reaches y = 0. A camera at y = 50 with d.y = -0.5 gives t = 100;
    // the result is capped at RAY_MAX.
    const double t = d.y < RAY_DOWN ? std::min(-static_cast<double>(o.y) / d.y, RAY_MAX) : RAY_HORIZON;
    const double x = static_cast<double>(o.x) + static_cast<double>(d.x) * t;
    const double z = static_cast<double>(o.z) + static_cast<double>(d.z) * t;
    // Each point is clamped to one map size beyond either side, so on a map 100 wide x stays
    // within -100 to 200.
    out[i] = {std::clamp(x, -map_w, 2 * map_w), 0.0, std::clamp(z, -map_h, 2 * map_h)};
  }
  return out;
}

void Layers::frame(const ClientWorld& world, entities::EntityLayer& entities, meshes::ModelLibrary& models,
                   batches::Batches& batches, std::span<const core::net::protocol::ClientEvent> events,
                   double now, const std::array<double, 4>& view, const std::array<float, 4>& camera,
                   const godot::Camera3D* camera_node) {
  const double t0 = now_ms();
  {
    PartTimer timer(&parts, Part::borders);
    borders->update(world);
  }

  const double t1 = now_ms();
  {
    PartTimer timer(&parts, Part::roads);
    roads->update(world, now, (view[0] + view[2]) / 2, (view[1] + view[3]) / 2);
  }

  const double t2 = now_ms();
  PartTimer timer(&parts, Part::entities);
  entities.handle_deaths(events, now);
  // The first frame fixes the start time. The time parameter is the seconds since then, narrowed
  // to float precision before it is passed as a double.
  if (!created_ms) created_ms = now;
  batches.set_param(time_param_,
                    godot::Variant(static_cast<double>(static_cast<float>((now - *created_ms) / 1000.0))));
  fx->begin(now);
  entities.update(world, models, batches, *fx, now, entities::ViewRect{view[0], view[1], view[2], view[3]},
                  entities::CameraValues{camera[0], camera[1], camera[2], camera[3]});

  const double t3 = now_ms();
  timer.next(Part::effects);
  EntityLayerView entity_view(entities);
  BatchModelSink model_sink(batches, models);
  effects->ingest(world, entity_view, events, now, *fx);
  effects->update(world, entity_view, models, model_sink, inputs, view, camera, now, *fx);

  // The rings are cleared every frame, so switching them off removes them; the draw call still
  // runs with the empty list.
  supply->rings.clear();
  if (inputs.supply_rings) supply_centres(world, entities, supply->rings);
  const double radius = world.me_player ? world.me_player->mods.supply_radius : DEFAULT_SUPPLY_RADIUS;
  supply->draw(world.map, radius, now);
  fx->end();

  const double t4 = now_ms();
  timer.next(Part::minimap);
  projector = camera_node != nullptr ? overlays::Projector::create(*camera_node) : std::nullopt;
  footprint = ground_footprint(camera_node, map_w_, map_h_);
  render::minimap::Footprint ground{};
  for (std::size_t i = 0; i < footprint.size(); ++i) ground[i] = {footprint[i][0], footprint[i][2]};
  minimap->update(world, ground, pings, now);
  timer.next(Part::labels);
  // Without a camera the labels stay empty rather than stale: a label from
  // an earlier camera would sit on the wrong place of the screen.
  if (projector)
    labels.build(world, entities.drawn_pos, *projector);
  else
    labels.clear();

  timer.stop();
  const double t5 = now_ms();
  // The five durations, in order: borders, roads, entities, effects with supply rings, and minimap
  // with labels.
  stage_ms = {t1 - t0, t2 - t1, t3 - t2, t4 - t3, t5 - t4};
}

}  // namespace gd::layers
