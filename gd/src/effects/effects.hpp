#pragma once
// The engine-side owner of the effect models of the world view: it turns the
// game events of each frame into shots, bursts, bombs and missiles, draws the
// marks for the player (selection, bars, markers, previews) and advances and
// draws the models every frame. It holds the engine-free effect state, small
// per-unit memories, the model keys the drawing needs and its fixed colours.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/net/protocol.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/collections.hpp"
#include "gd/src/entities/mod.hpp"
#include "render/src/effects.hpp"
#include "render/src/fx.hpp"
#include "render/src/missiles.hpp"
#include "render/src/wake.hpp"

namespace assets::packs {
struct PackModel;
}
namespace gd::meshes {
class ModelLibrary;
}
namespace gd::fx {
class FxDraw;
}
namespace core::net::client_world {
struct ClientWorld;
}

namespace gd::effects {

using render::fx::Rgb;

using render::fx::Vec3;
using ClientWorld = core::net::client_world::ClientWorld;

// A building whose chimneys smoke this frame.
struct SmokeSite {
  std::uint32_t id = 0;
  std::int32_t owner = -1;
  double x = 0;
  double z = 0;
  std::span<const double> points;  // x, y, z offsets from (x, ground, z)
};

// What the effects read of the entity layer, and the notes they leave with
// it: exactly the services of the entity drawing the effects use, so that
// the effects can be driven by a fake in tests. Answers are views valid until
// the next call into the entity layer.
class EntityView {
 public:
  virtual ~EntityView() = default;
  // Where the entity was drawn this frame, and its heading (radians).
  virtual std::optional<Vec3> drawn_position(std::uint32_t id) const = 0;
  virtual std::optional<double> drawn_heading(std::uint32_t id) const = 0;
  // The model name the unit is drawn with.
  virtual std::optional<std::string_view> drawn_model(std::uint32_t id) const = 0;
  virtual std::span<const render::effects::Fire> fires() const = 0;
  virtual std::span<const SmokeSite> smoke_sites() const = 0;
  // Hands over the queued dust points (x, y, z, size) and empties the queue;
  // `into` is cleared first and its storage may be swapped for the queue's.
  virtual void take_dust(std::vector<std::array<double, 4>>& into) = 0;
  // A missile left the silo `id` at `ms` (the silo doors open).
  virtual void set_launch_time(std::uint32_t id, double ms) = 0;
  virtual void note_shot(std::uint32_t id, double aim_x, double aim_z, bool at_air) = 0;
  // `kind` is the projectile kind's number; `gun` the shot's gun number.
  virtual std::optional<gd::entities::ShotOrigin> shot_origin(std::uint32_t id, std::uint8_t kind,
                                                              std::optional<std::int32_t> gun) = 0;
  // A damage mark on ship `id` where a hit at (hit_x, hit_z) struck it, shown
  // after `delay` seconds.
  virtual void mark_hull(std::uint32_t id, double hit_x, double hit_z, double delay) = 0;
  virtual void note_blow(std::uint32_t id) = 0;
  // World points of the hull marks showing now; `into` is cleared first.
  virtual void hull_mark_points(std::vector<Vec3>& into) const = 0;
  // The smoke points (x, y, z triples in model space) of a unit model.
  virtual std::optional<std::span<const double>> unit_smoke_points(gd::meshes::ModelLibrary& library,
                                                                   std::string_view model) = 0;
};

// Ground height of the effects: the map height, never below the water
// surface at -0.1.
double ground(const data::map::terrain::GameMap& map, double x, double z);
// The top of the ground under a square footprint of side `size` centred on
// (x, z): the highest of its centre and four inner corners, not below -0.05.
double ground_top(const data::map::terrain::GameMap& map, double x, double z, double size);
// Whether the viewer sees the tile under (x, z) now; false off the map.
bool in_sight(const ClientWorld& world, double x, double z);
// Milliseconds per simulation tick; a tick rate that is not a positive
// number counts as the game's 10 ticks a second, so that no flight, launch
// or fall becomes endless.
double ms_per_tick(const ClientWorld& world);
// A projectile kind number as a kind: truncated, negative and not-a-number
// as 0, 11 and above as 0.
data::data::types::ProjectileKind projectile_kind(double kind);

// How a shot ends, and the value its impact effect reads.
struct ImpactClass {
  std::uint64_t impact = 0;
  double value = 0;
};

// One command marker, stamped on the frame clock.
struct Marker {
  double x = 0;
  double z = 0;
  double time = 0;  // ms
  std::uint8_t kind = 0;
};

// The building the player is about to place.
struct PlacementPreview {
  std::string type;
  // Forest tiles (row-major indices): those the building would reach, and
  // the others to show.
  std::optional<std::array<std::vector<std::uint32_t>, 2>> forest;
  double x = 0;
  double z = 0;
  bool valid = false;
};

// Where a group would stand after a formation move.
struct FormationPreview {
  std::vector<std::array<double, 2>> slots;  // x, z
  std::vector<double> radii;                 // one per slot
  double cx = 0;
  double cz = 0;
  double facing = 0;  // radians
};

// What the player's interface asks the world view to show this frame.
struct ViewInputs {
  std::vector<std::uint32_t> selected;
  std::vector<Marker> markers;
  std::optional<PlacementPreview> placement;
  std::optional<FormationPreview> formation;
  std::optional<std::uint32_t> selected_building;
  bool supply_rings = false;
  std::uint8_t bars = 0;  // 0 damaged only, 1 all, 2 selected only
  std::uint8_t aim = 2;   // 2 not aiming; else bit 0 set for a nuclear missile
};

// The ground area in view: minimum x, z and maximum x, z.
using ViewRect = std::array<double, 4>;
// The camera position x, y, z and its focal scale (1000 without a camera).
using CameraSnapshot = std::array<float, 4>;

// Where the effects' models go: the instanced model batches. One instance:
// the first three rows of the transform's four columns (x axis, y axis, z
// axis, origin), then the linear tint. Pass 0 plain, 1 rigged, 5 unlit, 6
// tinted ghost; `far` asks for the coarser level of detail; `extra` values
// open the instance's pose block.
class ModelSink {
 public:
  virtual ~ModelSink() = default;
  virtual void push(std::string_view key, std::uint8_t pass, bool far, double opacity,
                    const std::array<float, 15>& instance, std::span<const float> extra) = 0;
};

// A transform reduced to an instance with a tint.
std::array<float, 15> instance_of(const render::fx::Mat4& m, const std::array<float, 3>& tint);

// The body and glow model keys of one projectile name.
struct ProjectileModels {
  std::optional<std::string> body;
  std::optional<std::string> glow;
};

// The key the library's own falling-bomb model is stored under.
inline constexpr std::string_view BOMB_KEY = "fx:proj:bomb";

struct EffectsLayer {
  render::effects::Effects effects;
  render::missiles::MissileFx missiles;
  std::vector<std::array<double, 4>> aim_rings;  // x, y, z, range; rebuilt every frame
  std::optional<std::string> bomb_model;
  std::array<std::optional<std::string>, 3> tree_models;
  render::wake::Wake wake;
  data::util::FastMap<std::uint32_t, bool> afloat;  // unit id: in a vessel at its last update
  data::util::FastSet<std::uint32_t> constructing;  // buildings seen unfinished
  data::util::FastSet<std::uint32_t> selected;      // this frame's selection
  data::util::OrderedMap<std::string, ProjectileModels> projectile_models;
  std::optional<std::string> rally_flag_model;
  Rgb own_color{};
  Rgb ally_color{};
  Rgb enemy_color{};
  Rgb other_color{};
  Rgb neutral_color{};
  Rgb bar_high{};
  Rgb bar_mid{};
  Rgb bar_low{};
  Rgb bar_second_high{};
  std::array<Rgb, 3> marker_colors{};  // kind 0, 1, any other
  Rgb ghost_ok{};
  Rgb ghost_bad{};
  std::uint32_t bomb_impacts = 0;  // wrapping

  // Storage kept between frames.
  std::vector<std::array<double, 4>> dust;
  std::vector<Vec3> hull_points;
  std::string model_key;  // of the missile being drawn
  data::util::FastSet<std::uint32_t> ghost_tiles;

  // Adds the falling-bomb model to the library (a library that holds one
  // keeps it) and looks up every model key once. Nothing here can fail: a
  // missing model only leaves its key empty.
  EffectsLayer(gd::meshes::ModelLibrary& library, data::map::terrain::Biome biome);

  // The frame's game events, in arrival order, to effects. Kinds without a
  // visual and entries without a game event are skipped.
  void ingest(const ClientWorld& world, EntityView& entities,
              std::span<const core::net::protocol::ClientEvent> events, double now, render::fx::FxSink& sink);

  // The frame's overlays for the player, then the models advanced and
  // drawn. Bars and the placement footprint go straight to the engine sink,
  // which is also the effects' sink.
  void update(const ClientWorld& world, EntityView& entities, gd::meshes::ModelLibrary& library,
              ModelSink& models, const ViewInputs& inputs, const ViewRect& view, const CameraSnapshot& camera,
              double now, gd::fx::FxDraw& sink);

  // Whether a shot of `from` is a solid round shot: the round-shot model is
  // loaded and the shooter (a unit by its type, a building by its owner) is
  // of age 5 or below.
  bool fires_round_shot(const ClientWorld& world, std::uint32_t from) const;
  // How a shot of kind k ends; records the hull mark of a shell or rock
  // splintering an old ship.
  ImpactClass impact_of(const ClientWorld& world, EntityView& entities,
                        const core::sim::commands::ev::Shot& shot, data::data::types::ProjectileKind k,
                        bool roundshot, double ms_per_tick) const;
  // The colour of selection marks of things owned by slot `owner`.
  const Rgb& selection_color(const ClientWorld& world, std::int32_t owner) const;

 private:
  // The steps of update.
  void units(const ClientWorld& world, EntityView& entities, const ViewInputs& inputs, double now,
             gd::fx::FxDraw& sink);
  void buildings(const ClientWorld& world, const ViewInputs& inputs, const ViewRect& view,
                 gd::fx::FxDraw& sink);
  void marks(const ClientWorld& world, ModelSink& models, const ViewInputs& inputs, const ViewRect& view,
             double now, gd::fx::FxDraw& sink);
  void draw_models(const ClientWorld& world, EntityView& entities, ModelSink& models, double now,
                   gd::fx::FxDraw& sink);
  void finished(const ClientWorld& world, double now, gd::fx::FxDraw& sink);
  void smoke(const ClientWorld& world, EntityView& entities, gd::meshes::ModelLibrary& library,
             const ViewRect& view, double now, gd::fx::FxDraw& sink);
  void wakes(const ClientWorld& world, EntityView& entities, double now, gd::fx::FxDraw& sink);
  void preview(const ClientWorld& world, gd::meshes::ModelLibrary& library, ModelSink& models,
               const ViewInputs& inputs, const CameraSnapshot& camera, gd::fx::FxDraw& sink);
  void aim(const ClientWorld& world, const ViewInputs& inputs);
};

// The falling-bomb model from the mesh text compiled into the library, or
// none when that text cannot be read.
std::optional<assets::packs::PackModel> bomb_model();
// A model from a mesh in JSON form: one object with "position", "normal",
// "color" (linear) and "aTeam" lists, every three vertices a triangle. None
// when the text is not one JSON object or the normals or colours are short.
std::optional<assets::packs::PackModel> mesh_from_json(std::string_view text);

}  // namespace gd::effects
