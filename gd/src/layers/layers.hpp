#pragma once
// Everything the game view draws over the terrain and the entities, for one
// shown world: the effect sink, the effects, the roads, the territory
// borders, the supply rings, the minimap, the labels and the view inputs of
// the frame. Made when a world is set up, fed once a frame, dropped with the
// world. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include "core/src/net/protocol.hpp"
#include "gd/src/effects/effects.hpp"
#include "gd/src/overlays/labels.hpp"
#include "gd/src/overlays/projector.hpp"
#include "render/src/minimap.hpp"

namespace godot {
class Camera3D;
}

namespace gd::fx {
class FxDraw;
}
namespace gd::roads {
class RoadLayer;
}
namespace gd::borders {
class BorderLayer;
}
namespace gd::overlays {
class SupplyRings;
class MinimapLayer;
}  // namespace gd::overlays
namespace gd::entities {
class EntityLayer;
}
namespace gd::batches {
class Batches;
}
namespace gd::forest {
class Forest;
}
namespace client::game::session {
class GameSession;
}

namespace gd::layers {

using ClientWorld = ::core::net::client_world::ClientWorld;
using GroundPoint = std::array<double, 3>;
using Footprint = std::array<GroundPoint, 4>;

// The engine's monotonic clock in milliseconds; only for stage timings.
double now_ms();

// The parts of a frame that the opt-in timing tells apart.
enum class Part : std::uint8_t {
  textures,  // fog and territory uploads
  terrain,   // ground changes, pads, aprons and the chunks the camera needs
  forest,    // forest cells in view and those whose trees fell
  entities,  // units, buildings, sites and their poses
  roads,
  borders,
  effects,  // effects, supply rings and the effect sink
  minimap,
  labels,
  upload,  // the batches' frame start and upload
  audio,
  picking,
};
// Counted from the last part, so that a new one must come before it or move this.
inline constexpr std::size_t PART_COUNT = static_cast<std::size_t>(Part::picking) + 1;
// The parts' names in that order, for the benchmarks that print them.
inline constexpr std::array<const char*, PART_COUNT> PART_NAMES{"textures", "terrain", "forest",  "entities",
                                                                "roads",    "borders", "effects", "minimap",
                                                                "labels",   "upload",  "audio",   "picking"};

// Time spent per part of the frame, for the frame benchmark. Off by default:
// then every part costs one branch. Nanoseconds add up until the reader
// clears them; nothing allocates.
struct PartTimes {
  bool on = false;
  std::array<std::uint64_t, PART_COUNT> ns{};
};

// The calling thread's CPU clock in nanoseconds, read only while the timing
// is on: a part's time is then its own work, not that of whatever else the
// machine ran meanwhile.
std::uint64_t part_clock_ns();

// Adds the time of its scope to one part, when the timing is on; `next`
// moves on to another part, `stop` pauses until the next `next`.
class PartTimer {
 public:
  PartTimer(PartTimes* times, Part part)
      : times_(times != nullptr && times->on ? times : nullptr),
        part_(part),
        start_(times_ != nullptr ? part_clock_ns() : 0),
        running_(times_ != nullptr) {}
  ~PartTimer() { stop(); }
  PartTimer(const PartTimer&) = delete;
  PartTimer& operator=(const PartTimer&) = delete;

  void next(Part part) {
    if (times_ == nullptr) return;
    const std::uint64_t now = part_clock_ns();
    if (running_) times_->ns[static_cast<std::size_t>(part_)] += now - start_;
    part_ = part;
    start_ = now;
    running_ = true;
  }
  void stop() {
    if (times_ == nullptr || !running_) return;
    times_->ns[static_cast<std::size_t>(part_)] += part_clock_ns() - start_;
    running_ = false;
  }

 private:
  PartTimes* times_;
  Part part_;
  std::uint64_t start_;
  bool running_;
};

// The ground under the four screen corners (top left, top right, bottom
// right, bottom left): along each corner ray down to the ground, at most 600
// away; a ray at or above the horizon 400 along; clamped to the map grown by
// its size on every side. Four origin points without a camera or viewport.
Footprint ground_footprint(const godot::Camera3D* camera, double map_w, double map_h);

// The effects' models go into the frame's batches: the pass is the batches'
// shader variant, far the coarser level, the extra values open the pose.
class BatchModelSink final : public effects::ModelSink {
 public:
  BatchModelSink(batches::Batches& batches, meshes::ModelLibrary& library)
      : batches_(batches), library_(library) {}
  void push(std::string_view key, std::uint8_t pass, bool far, double opacity,
            const std::array<float, 15>& instance, std::span<const float> extra) override;

 private:
  batches::Batches& batches_;
  meshes::ModelLibrary& library_;
};

// What the effects read of the entity layer, answered by the entity layer
// itself.
class EntityLayerView final : public effects::EntityView {
 public:
  explicit EntityLayerView(entities::EntityLayer& layer) : layer_(layer) {}
  std::optional<effects::Vec3> drawn_position(std::uint32_t id) const override;
  std::optional<double> drawn_heading(std::uint32_t id) const override;
  std::optional<std::string_view> drawn_model(std::uint32_t id) const override;
  std::span<const render::effects::Fire> fires() const override;
  std::span<const effects::SmokeSite> smoke_sites() const override;
  void take_dust(std::vector<std::array<double, 4>>& into) override;
  void set_launch_time(std::uint32_t id, double ms) override;
  void note_shot(std::uint32_t id, double aim_x, double aim_z, bool at_air) override;
  std::optional<entities::ShotOrigin> shot_origin(std::uint32_t id, std::uint8_t kind,
                                                  std::optional<std::int32_t> gun) override;
  void mark_hull(std::uint32_t id, double hit_x, double hit_z, double delay) override;
  void note_blow(std::uint32_t id) override;
  void hull_mark_points(std::vector<effects::Vec3>& into) const override;
  std::optional<std::span<const double>> unit_smoke_points(meshes::ModelLibrary& library,
                                                           std::string_view model) override;

 private:
  entities::EntityLayer& layer_;
  mutable std::vector<effects::SmokeSite> sites_;
};

class Layers {
 public:
  // `heights`: the map's (W + 1) x (H + 1) vertex heights. Adds the falling
  // bomb model to the library unless it holds one. Nothing here fails as a
  // whole: what cannot be loaded is printed by the part that needs it.
  Layers(const ClientWorld& world, meshes::ModelLibrary& models, godot::RID scenario,
         std::span<const float> heights, const godot::Ref<godot::Texture2D>& fog,
         const godot::Ref<godot::Texture2D>& terrain, const godot::Ref<godot::Texture2D>& palette);
  // Releases the parts in the order they were made: the effect sink first.
  ~Layers();
  Layers(const Layers&) = delete;
  Layers& operator=(const Layers&) = delete;

  // Before the entities of a frame are drawn: the terrain changes since the
  // last frame (`changed`, the tile indices the view drained from the world)
  // reach the roads, the forest (when both `forest` and `map` are given) and
  // the resource nodes, then the trees felled in view start to fall. The
  // world's felled list is emptied on every call. `now` is the frame clock in
  // milliseconds. Every index in `changed` must be a tile of the world's map.
  void before(ClientWorld& world, entities::EntityLayer& entities, forest::Forest* forest,
              const data::map::terrain::GameMap* map, meshes::ModelLibrary& library, double now,
              std::span<const std::size_t> changed);

  // Copies what the player's interface shows this frame from the client
  // session: the view inputs (all but the bar mode, which the scripts set)
  // and the attack pings, moved from the session's monotonic clock onto its
  // wall clock.
  void read_session(const client::game::session::GameSession& session);

  // One drawn frame. `now` is the frame clock in milliseconds, `view` the
  // ground in view (min x, min z, max x, max z), `camera` the snapshot (x, y,
  // z, focal scale), `camera_node` the view's camera if any.
  void frame(const ClientWorld& world, entities::EntityLayer& entities, meshes::ModelLibrary& models,
             batches::Batches& batches, std::span<const core::net::protocol::ClientEvent> events, double now,
             const std::array<double, 4>& view, const std::array<float, 4>& camera,
             const godot::Camera3D* camera_node);

  // Owned parts, in the order of construction and release.
  std::unique_ptr<fx::FxDraw> fx;
  std::unique_ptr<effects::EffectsLayer> effects;
  std::unique_ptr<roads::RoadLayer> roads;
  std::unique_ptr<borders::BorderLayer> borders;
  std::unique_ptr<overlays::SupplyRings> supply;
  std::unique_ptr<overlays::MinimapLayer> minimap;
  overlays::Labels labels;
  effects::ViewInputs inputs;
  std::vector<render::minimap::Ping> pings;
  // Milliseconds of the last frame: borders, roads, entities, effects,
  // overlays. This is the order in which `frame` runs its stages (each value
  // is the time between two reads of the clock, so the list can only follow
  // the calls), and scripts read the five values by position through
  // `layer_ms`. `Part` is another list with another reader (the frame
  // benchmark): it names the parts of the whole view's frame, the view's own
  // textures, terrain, forest, upload, audio and picking among them, splits
  // the overlays into minimap and labels, and adds to the entities and roads
  // their work before this frame. A stage here is thus not one part there,
  // and neither list can be derived from the other.
  std::array<double, 5> stage_ms{};
  // The opt-in timing of the whole view's frame (the view adds its parts).
  PartTimes parts;
  // The frame clock at the first frame; none before it.
  std::optional<double> created_ms;
  std::optional<overlays::Projector> projector;
  // The footprint of the last frame.
  Footprint footprint{};

 private:
  double map_w_ = 0;
  double map_h_ = 0;
  // The batches' clock parameter, named once rather than every frame.
  godot::StringName time_param_{"cv_time"};
};

}  // namespace gd::layers
