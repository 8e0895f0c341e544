#pragma once
// The entity layer: once per frame, everything of the client world that
// stands on the map as a model (units, buildings and their sites, collapses,
// ruins, corpses, ancient ruins among the nodes, market stalls, falling
// trees) becomes instances in the batches. The layer keeps the per-entity
// memory that makes the picture smooth from frame to frame, and leaves
// behind lists that the other layers read in the same frame: pick points,
// drawn positions, carriers, fire spots, smoke sites and felled-tree dust.
//
// The world effects layers drive it: tree felling first, then deaths, then
// `update`. Main thread only; the layer owns all its state and borrows the
// world, the library, the batches and the effect sink for one call.
//
// Sources: layer.cpp (the record and `update`), units.cpp (`draw_unit`),
// colours.cpp (player colours and land kinds), land.cpp, air.cpp,
// ships.cpp (what is particular to each domain), buildings.cpp, sites.cpp,
// deaths.cpp.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/src/net/protocol.hpp"
#include "data/src/util/collections.hpp"
#include "gd/src/batches/batches.hpp"
#include "gd/src/entities/entry.hpp"
#include "gd/src/entities/frame_ids.hpp"
#include "gd/src/scatter.hpp"
#include "render/src/construction.hpp"
#include "render/src/effects.hpp"
#include "render/src/felling.hpp"
#include "render/src/pose.hpp"
#include "render/src/scatter.hpp"
#include "render/src/skeleton.hpp"

namespace core::net::client_world {
struct ClientWorld;
struct CUnit;
struct CBuilding;
}  // namespace core::net::client_world

namespace data::data::types {
struct UnitDef;
struct BuildingDef;
}  // namespace data::data::types

namespace data::map::terrain {
struct GameMap;
}

namespace assets::packs {
struct PackModel;
}

namespace render::combat {
struct Body;
}

namespace render::fx {
class FxSink;
}

namespace gd::meshes {
class ModelLibrary;
}

namespace gd::entities {

namespace cw = core::net::client_world;

using ::data::util::math::PI;
using ::data::util::math::TAU;

// How a land unit's model is drawn.
enum class LandKind : std::uint8_t { Foot = 0, Mounted = 1, Vehicle = 2 };

// Keys and names the layer keeps: shared and immutable, so that records hold
// them without copying and a changed key is told by a changed object.
using SharedText = std::shared_ptr<const std::string>;
using Tint = std::array<float, 3>;
using Pose = batches::Pose;
using ViewRect = scatter::ViewRect;
using Mat4 = render::scatter::Mat4;

// The camera as the layer sees it: position and projection scale `k`, the
// size in pixels of one world unit seen at distance 1.
struct CameraValues {
  float x = 0;
  float y = 0;
  float z = 0;
  float k = 0;
};

// ---- Records the layer keeps.

struct Ride {
  double x = 0;  // as drawn
  double z = 0;
  double y = 0;
  double facing = 0;
  double sim_x = 0;  // as simulated
  double sim_z = 0;
  double sim_facing = 0;
  bool modern = false;  // the owner has reached the eighth age
};

// Derived once per (model key, scale) from a building model.
struct Geo {
  std::vector<double> fire_points;  // (x, y, z) triples in the building's frame
  std::vector<double> smoke;        // the model's smoke emitter values times the scale
  render::construction::Walls walls;
};

struct SmokeSite {
  std::shared_ptr<const Geo> geo;
  double x = 0;
  double z = 0;
  std::uint32_t id = 0;
  std::uint32_t owner = 0;
};

// The last drawn state of a unit, kept for its death and its shots.
struct Seen {
  Pose pose{};
  SharedText alt_key;  // null: the library has no "unit:" model for it
  SharedText model;
  double x = 0;
  double y = 0;
  double z = 0;
  double facing = 0;
  double ground = 0;
  double radius = 0;
  double time = 0;
  double scale = 1;
  std::uint32_t owner = 0;
  std::uint8_t land_kind = 0;
  std::uint8_t domain = 0;
};

// The last drawn state of a building, kept for its collapse.
struct Drawn {
  std::string typ;
  SharedText model;  // null: drawn without a model
  double scale = 1;
  double x = 0;
  double z = 0;
  double y = 0;
  double size = 0;
  double wall_height = 0;
  std::uint64_t frame = 0;
  std::uint32_t owner = 0;
  std::uint8_t look_class = 0;
};

// The model choice of a unit and the inputs it was made from. The nation
// texts are compared by content: the mirror rewrites its texts in place, so
// their addresses never tell a change.
struct UnitLook {
  SharedText alt_key;  // "unit:" + model, only when the library has it
  SharedText model;
  const data::data::types::UnitDef* def = nullptr;
  std::uint64_t age = ~std::uint64_t{0};  // raw bits; all ones without an owner
  std::optional<std::string> nation;
  std::optional<std::string> origin_nation;
  bool captive = false;
  LandKind land_kind = LandKind::Vehicle;
};

// Smoothed drawn position of a unit.
struct Motion {
  double x = 0;
  double z = 0;
  double vx = 0;
  double vz = 0;
  double time = 0;
};

// Walking state of a land unit.
struct Gait {
  double last_x = 0;
  double last_z = 0;
  double last_time = 0;
  double speed = 0;
  double phase = 0;
  double still = 0;
};

// Work state of a fishing boat.
struct FishWork {
  double since = 0;
  double cast = 0;
  double phase = 0;
  double centre_x = 0;  // NaN until open water was first tested
  double centre_z = 0;
  bool open_water = false;
};

// Gun ports of a ship model.
struct ShipGuns {
  std::vector<render::skeleton::RigBone> rig;
  std::vector<std::pair<std::int16_t, std::array<double, 3>>> guns;
  double half_beam = 0;
  double aft = 0;
  double fore = 0;
  double port = 0;
  double stern = 0;
  double length = 0;
  bool sail = false;
};

// Where a shot effect starts and how it looks.
struct ShotOrigin {
  std::array<double, 3> pos{};
  double extra = 0;
  double size = 0;
  bool light = false;
  bool black_powder = false;
};

// The model choice of a building and the inputs it was made from.
struct BldLook {
  SharedText model;
  double scale = 1;
  std::shared_ptr<const Geo> geo;
  std::uint8_t look_class = 0;
  std::string typ;
  std::optional<std::string> nation;
  std::uint64_t age = 0;  // raw bits
  std::uint32_t tier = 1;
  bool on_water = false;
  std::optional<std::string> faith;
};

// What one building is drawn with in one frame. Copies of its look: the
// look may be replaced by a later call, never during the drawing.
struct BldDraw {
  SharedText model;
  std::shared_ptr<const Geo> geo;
  double scale = 1;
  std::uint8_t look_class = 0;
  render::construction::Walls walls;
  double base = 0;  // ground height under the footprint
  Tint tint{};
  double fire = 0;      // eased burning, 0 to 1
  double progress = 1;  // eased construction, 0 to 1
  double shown = 1;     // how much of the walls stands
  double silo = 0;      // how far silo doors stand open
  bool farm = false;
};

// A dying unit or wreck.
struct Corpse {
  Pose pose{};
  SharedText alt_key;
  SharedText model;
  double x = 0;
  double y = 0;
  double z = 0;
  double facing = 0;
  double scale = 1;
  double fall = 0;
  double ground = 0;
  double radius = 0;
  double death_time = 0;
  double seed = 0;
  std::uint32_t owner = 0;
  std::uint8_t kind = 0;
  std::uint8_t land_kind = 0;
};

// A collapsing building: its last drawn state, then when and how.
struct Collapse {
  Drawn drawn;
  double start = 0;
  double seed = 0;
};

// Model keys of construction site pieces, made once per layer.
struct SiteKeys {
  std::array<std::optional<std::array<std::string, 5>>, 2> kits;  // timber, steel
  std::array<std::optional<std::string>, 3> cranes;
  std::array<std::optional<std::string>, 3> rubble;
};

// What one `update` lends to everything it draws.
struct FrameArgs {
  const cw::ClientWorld& world;
  meshes::ModelLibrary& library;
  batches::Batches& batches;
  render::fx::FxSink& fx;
  double now = 0;  // seconds
  double dt = 0;   // clamped to 0..0.1
  double now_ms = 0;
  ViewRect view;
  CameraValues camera;
};

// The values one `draw_unit` call builds up, in the order they are first
// set; the domain steps read and change them.
struct UnitFrame {
  double x = 0;  // pos
  double z = 0;
  std::optional<double> heading;
  double smooth_time = 0;
  bool flying = false;
  std::int32_t pose_task = 0;
  double facing = 0;
  double turn = 0;
  bool carrier = false;
  double ground = 0;
  double y = 0;
  const UnitLook* look = nullptr;
  bool on_farm = false;
  double scale = 1;
  double pitch = 0;
  double roll = 0;
  bool on_deck = false;
  double damage = 0;  // share of hit points lost, 0 to 1
  Tint tint{1, 1, 1};
  Pose pose{};
};

template <class V>
using IdMap = data::util::FastMap<std::uint32_t, V>;
template <class V>
using NameMap = data::util::FastMap<std::string, V>;

class EntityLayer {
 public:
  // The layer of one client world; the node layer draws on the scenario with
  // the fog texture. The other two textures are the world setup's; the
  // entity layer itself draws with none of them.
  EntityLayer(const cw::ClientWorld& world, const godot::RID& scenario, const godot::Variant& fog,
              const godot::Variant& territory, const godot::Variant& palette);
  ~EntityLayer();
  EntityLayer(const EntityLayer&) = delete;
  EntityLayer& operator=(const EntityLayer&) = delete;

  // Draws one frame.
  void update(const cw::ClientWorld& world, meshes::ModelLibrary& library, batches::Batches& batches,
              render::fx::FxSink& fx, double now_ms, const ViewRect& view, const CameraValues& camera);
  // The frame's death events of entities drawn before become corpses and
  // collapses that go on being drawn; before `update`.
  void handle_deaths(std::span<const core::net::protocol::ClientEvent> events, double now_ms);

  // The world's tiles changed: the node layer rebuilds what they touch.
  void refresh_scatter(const cw::ClientWorld& world, std::span<const std::size_t> changed);

  // Draws one unit (`update` calls it for every unit not hidden).
  void draw_unit(const FrameArgs& args, const cw::CUnit& unit);

  // Player colour as a linear tint; white for a slot off the list.
  Tint color(const cw::ClientWorld& world, std::int32_t player);
  // How the land model of a name is drawn; remembered for the layer's life.
  LandKind land_kind(const meshes::ModelLibrary& library, const std::string& name);

  // ---- Later drawing stages, each in its own source.
  // land.cpp: walking gait (gives the pose task), placement, pose.
  void land_gait(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  void land_place(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  void land_pose(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  // The combat body and the gun rig of a "unit:" model, built once per model
  // name; none (also remembered) when the model gives none.
  std::shared_ptr<const render::combat::Body> body_for(const meshes::ModelLibrary& library,
                                                       const std::string& model);
  std::shared_ptr<const render::skeleton::GunRig> gun_rig_for(const meshes::ModelLibrary& library,
                                                              const std::string& model);
  // A vehicle's gun turned and raised toward its target (or idling).
  void lay_gun(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  // air.cpp
  void air_place(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  void air_pose(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  // ships.cpp
  void fishing_move(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  void sea_place(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  void sea_pose(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  std::shared_ptr<const ShipGuns> ship_guns(const meshes::ModelLibrary& library, const std::string& model);
  // shots.cpp: what the effects layers ask of the drawn units.
  void note_shot(std::uint32_t id, double aim_x, double aim_z, bool at_air);
  void note_blow(std::uint32_t id);
  // Where a shot of projectile kind `kind` (its ordinal) and gun number `gun`
  // visibly starts; none for a unit never drawn or one that shows no muzzle.
  std::optional<ShotOrigin> shot_origin(std::uint32_t id, std::uint8_t kind, std::optional<std::int32_t> gun);
  // Its stages: a ship's (by its gun bones, its ports or its aim) and a land
  // unit's (by its engine's muzzle or its body's).
  std::optional<ShotOrigin> ship_shot_origin(std::uint32_t id, const Seen& s, std::uint8_t kind,
                                             std::optional<std::int32_t> gun);
  std::optional<ShotOrigin> land_shot_origin(const Seen& s);
  // Port i of n per side: (along the hull 0..1 from the stern, deck level).
  static std::pair<double, double> gun_port(std::string_view model, std::int32_t i, std::int32_t n);
  void mark_hull(std::uint32_t id, double hit_x, double hit_z, double delay);
  // World points of the marks showing now; `into` is cleared first.
  void hull_mark_points(std::vector<std::array<double, 3>>& into) const;
  // The smoke emitter values of a "unit:" model; null when it has none.
  std::shared_ptr<const std::vector<double>> unit_smoke_points(const meshes::ModelLibrary& library,
                                                               const std::string& model);
  // The model a unit is drawn with; null when it has no look.
  SharedText drawn_model(std::uint32_t id) const;
  // buildings.cpp: one building that passed the view test.
  void draw_building(const FrameArgs& args, const cw::CBuilding& building);
  // deaths.cpp
  void update_corpses(const FrameArgs& args);
  void update_collapses(const FrameArgs& args);
  void draw_ruins(const FrameArgs& args, const SiteKeys& keys);
  // Starts the fall of the trees felled since the last call, before the
  // frame's drawing: each falls away from the citizen who cut it.
  void fell_trees(cw::ClientWorld& world, double now_ms);
  // The drawn position of the working citizen nearest (x, z), when strictly
  // within 2.6; the first in unit order on a tie. Positions are the last
  // frame's, as felling runs before this frame's drawing.
  std::optional<render::felling::GroundPoint> woodcutter(const cw::ClientWorld& world, double x,
                                                         double z) const;
  // sites.cpp
  std::shared_ptr<const SiteKeys> site_keys(const meshes::ModelLibrary& library);

  // ---- Buildings, sites and deaths.
  // buildings.cpp: the cached model choice of a building, made again when
  // one of its inputs changed.
  const BldLook& bld_look(const FrameArgs& args, const cw::CBuilding& building);
  // How far a missile silo's doors stand open (0 to 1) at `now_ms`; a launch
  // older than 4 s is forgotten.
  double silo_open(std::uint32_t id, double now_ms);
  // buildings.cpp, the stages of draw_building: the values it is drawn with
  // (moving its fire and construction on by one frame), its model, its
  // seated scholars and its fire spots.
  BldDraw building_draw(const FrameArgs& args, const cw::CBuilding& building);
  void push_building_model(const FrameArgs& args, const cw::CBuilding& building, const BldDraw& d);
  void push_scholars(const FrameArgs& args, const cw::CBuilding& building, const BldDraw& d);
  void add_fire_spots(const cw::CBuilding& building, const BldDraw& d);
  // sites.cpp: the scaffold and crane of one unfinished building.
  void draw_site(const FrameArgs& args, const render::construction::SiteInfo& info);
  // deaths.cpp: moves the value kept for `id` toward `target` by at most
  // rate * dt; the first value seen is taken at once.
  static double ease(IdMap<double>& map, std::uint32_t id, double target, double dt, double rate);

  // ---- Shared helpers.
  // One axis of the critically damped smoothing: the new value and velocity.
  static std::pair<double, double> smooth_damp(double current, double target, double velocity,
                                               double smooth_time, double dt);
  // Base height of a building footprint.
  static double building_height_at(const data::map::terrain::GameMap& map, double x, double z, double size);
  // Level of detail of something of radius r at p.
  static std::uint8_t lod(double r, const std::array<double, 3>& p, const CameraValues& camera);
  // The 15 instance values of a transform and a tint.
  static batches::InstanceValues mat_inst(const Mat4& m, const Tint& tint);
  // Whether (x, z) lies in the view grown by m (a NaN coordinate never does).
  static bool in_view(const ViewRect& view, double x, double z, double m);

  // ---- The layer's state, in declaration order.
  render::pose::UnitPoser poser;
  IdMap<Gait> gaits;
  IdMap<Motion> motions;
  IdMap<double> facings;
  IdMap<double> banks;
  IdMap<std::pair<double, double>> tilts;
  IdMap<double> dives;
  IdMap<FishWork> fish_work;
  IdMap<double> turrets;
  IdMap<std::tuple<double, double, bool, double>> aims;
  IdMap<std::pair<double, double>> gun_lays;
  IdMap<double> puff_times;
  NameMap<std::shared_ptr<const render::skeleton::GunRig>> gun_rigs;  // null: the model has none
  NameMap<std::shared_ptr<const ShipGuns>> ship_guns_cache;
  IdMap<std::vector<std::pair<std::array<double, 3>, double>>> hull_marks;
  IdMap<double> bays;
  IdMap<double> burn_levels;
  IdMap<double> build_levels;
  IdMap<double> shot_times;
  IdMap<double> blow_times;
  IdMap<double> shot_intervals;
  NameMap<LandKind> land_kinds;
  NameMap<std::shared_ptr<const render::combat::Body>> bodies;  // null: the model has none
  DrawnPositions drawn_pos;
  IdMap<double> shown_facings;
  std::vector<Entry> entries;
  std::vector<Tint> player_rgb;
  std::vector<std::string> player_rgb_texts;
  IdMap<UnitLook> unit_looks;
  IdMap<BldLook> bld_looks;
  std::map<std::pair<std::string, std::uint64_t>, std::shared_ptr<const Geo>> geometries;
  NameMap<std::shared_ptr<const std::vector<double>>> smoke_points;  // null: none
  IdMap<Seen> seen;
  std::vector<Corpse> corpses;
  IdMap<Drawn> drawn;
  std::vector<Collapse> collapses;
  std::vector<render::construction::RuinInfo> ruins;
  std::vector<render::effects::Fire> fires;
  std::vector<std::array<double, 4>> felled_dust;
  IdMap<double> silo_launches;
  std::vector<SmokeSite> smoke_sites;
  std::vector<Ride> rides;
  render::felling::FellingLayer felling;
  std::array<std::optional<std::string>, 3> tree_keys;
  FrameIdSet drawn_units;
  std::vector<std::array<double, 3>> farms;
  std::shared_ptr<const SiteKeys> site_keys_;
  scatter::NodeLayer nodes;

  std::uint64_t passes = 0;
  double last_time = 0;
  std::uint64_t frame = 0;
  float snow = 0;

 private:
  // Stages of `update`.
  void clear_frame_lists();
  void collect_farms(const cw::ClientWorld& world);
  void draw_units(const FrameArgs& args);
  void prune_unit_memory();
  void sweep(const cw::ClientWorld& world);
  void update_trees(const FrameArgs& args);
  void draw_ruins_nodes(const FrameArgs& args);
  void draw_stalls(const FrameArgs& args);

  // Stages of `draw_unit`.
  bool follow(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  void turn(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  const UnitLook& look_for(const FrameArgs& args, const cw::CUnit& unit);
  void place(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  void leave_traces(const FrameArgs& args, const cw::CUnit& unit, const UnitFrame& f);

  // land.cpp, stages of land_place and land_pose.
  void tilt_vehicle(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  void puff_soot(const FrameArgs& args, const cw::CUnit& unit, const UnitFrame& f);
  bool reuse_far_pose(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f);
  // air.cpp: the smoke a damaged aircraft trails in flight.
  void trail_smoke(const FrameArgs& args, const cw::CUnit& unit, const UnitFrame& f);

  // What the last prune of the unit memory left: the ids drawn then and the
  // size of each table (see prune_unit_memory); and its scratch.
  std::vector<std::uint32_t> pruned_drawn_;
  std::array<std::size_t, 17> pruned_sizes_{};
  std::vector<std::uint32_t> gone_ids_;
  // The tree model keys of the map's biome, made once (see update_trees).
  std::array<std::optional<std::string>, 3> tree_texts_;
  int tree_texts_biome_ = -1;
};

// Pushes the pieces of construction sites and the rubble of ruins into the
// batches; lives for one site or for the ruins of one frame. Pieces whose
// models the library lacks are left out.
class SiteDraw final : public render::construction::SiteSink {
 public:
  SiteDraw(meshes::ModelLibrary& library, batches::Batches& batches, const SiteKeys& keys,
           const CameraValues& camera)
      : library_(library), batches_(batches), keys_(keys), camera_(camera) {}
  void piece(bool big, std::uint8_t piece, const Mat4& transform) override;
  void crane(std::uint8_t kind, const Mat4& transform, const render::construction::PoseImage& pose) override;
  void rubble(std::uint8_t kind, const Mat4& transform) override;

 private:
  meshes::ModelLibrary& library_;
  batches::Batches& batches_;
  const SiteKeys& keys_;
  CameraValues camera_;
};

// The pose of a scholar seated in a university: seat 0 lectures, the others
// listen; `now` in seconds.
Pose scholar_pose(std::size_t seat, std::uint32_t id, double now);

// A colour text as a linear tint; white when it does not parse.
Tint hex_linear(std::string_view text);

// The carrier whose simulated position is nearest to (ux, uz), strictly
// within 2.52; the earlier ride on ties.
const Ride* carrier_under(std::span<const Ride> rides, double ux, double uz);

// A pack model's bones as the rig arithmetic takes them, in bone order.
std::vector<render::skeleton::RigBone> rig_bones(const assets::packs::PackModel& model);

}  // namespace gd::entities
