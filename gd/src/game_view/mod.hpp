#pragma once
// The 3D scene node that shows a match: "GameView". It shows a map (the
// shared fog, territory and owner-palette textures, the terrain, the water,
// the sun and sky, a model library and the forest), and later draws the
// world of an attached session or of a match it runs itself. This file
// holds the whole record; each part of the view adds its operations in its
// own source file. Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>
#include <godot_cpp/variant/vector3i.hpp>

#include "client/src/clock.hpp"
#include "core/src/net/protocol.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/collections.hpp"
#include "gd/src/lib/bind.hpp"
#include "render/src/ground.hpp"

namespace godot {
class Array;
class Camera3D;
class Dictionary;
class DirectionalLight3D;
class Environment;
class ImageTexture;
class PackedInt64Array;
class Shader;
}  // namespace godot

namespace core::net::client_world {
struct ClientWorld;
}
namespace core::match_::match {
struct Match;
}
namespace gd::terrain {
class Terrain;
}
namespace gd::forest {
class Forest;
}
namespace gd::meshes {
class ModelLibrary;
}
namespace gd::batches {
class Batches;
}
namespace gd::entities {
class EntityLayer;
}
namespace gd::layers {
class Layers;
}
namespace gd::audio {
class AudioLayer;
}
namespace gd::session {
class Session;
}

namespace gd::game_view {

// What picking reads, kept current by the frame.
struct PickCache {
  struct Building {
    std::uint32_t id = 0;
    double x = 0;  // footprint corner tile
    double z = 0;
    double size = 0;
  };
  struct Node {
    std::uint32_t id = 0;
    double x = 0;
    double z = 0;
    double size = 0;
    bool explored = false;
  };
  std::vector<Building> buildings;
  std::vector<Node> nodes;
  data::util::FastSet<std::uint32_t> explored_nodes;
  std::uint64_t building_stamp = 0;
  std::uint64_t node_stamp = 0;
  std::uint64_t vision_stamp = 0;
  std::int32_t me = 0;
};

// One player's colour text and whether it is on the viewer's team.
struct PlayerColour {
  std::string text;
  bool same_team = false;
};

// A loaded shader, or the path that failed.
godot::Ref<godot::Shader> load_shader(const char* path);

class GameView : public lib::bind::ScriptClass<GameView, godot::Node3D> {
  GDCLASS(GameView, Node3D)

 public:
  GameView();
  ~GameView() override;

  static const lib::bind::ClassDecl& declaration();

  // ---------------------------------------------------------------- the record
  // The first twenty fields are released in this order when the node is
  // freed (the destructor does it explicitly, since C++ would destroy them
  // in the reverse order; its comment says why the order holds). Layers of
  // modules built elsewhere are held through shared handles, so that this
  // header needs only their names.
  std::optional<data::map::terrain::GameMap> map;
  std::unique_ptr<terrain::Terrain> terrain;
  godot::Ref<godot::ImageTexture> fog_tex;
  godot::PackedByteArray fog_bytes;
  godot::Ref<godot::ImageTexture> terr_tex;
  godot::Ref<godot::ImageTexture> terr_pal;
  godot::Ref<meshes::ModelLibrary> library;
  std::unique_ptr<forest::Forest> forest;
  std::shared_ptr<batches::Batches> batches;
  std::shared_ptr<entities::EntityLayer> entities;
  std::unique_ptr<core::net::client_world::ClientWorld> world;
  std::unique_ptr<core::match_::match::Match> game;
  std::shared_ptr<layers::Layers> layers;
  godot::Ref<session::Session> session;
  PickCache pick;
  std::shared_ptr<audio::AudioLayer> audio;
  std::string apron_key;
  std::map<std::pair<std::string, std::uint64_t>, std::optional<render::ground::Rgb>> apron_colors;
  godot::Ref<godot::Environment> env;
  godot::String graphics = "high";
  // The sun light node, by instance id (0: none): the node belongs to the
  // scene tree, which may free it first.
  std::uint64_t sun = 0;
  double pending_time = 0;
  double speed = 0;
  bool paused = false;
  std::uint64_t fog_stamp = 0;
  std::uint64_t territory_stamp = 0;
  // The territory texture's bytes, rewritten in place at each upload.
  godot::PackedByteArray territory_bytes;
  double sim_ms = 0;
  double draw_ms = 0;
  std::array<double, 4> view_rect{};
  std::int32_t me = 0;  // the viewer's slot as the mirror has it, negative for an onlooker
  bool shadows = true;
  // The "Terrain", "Water" and "Environment" nodes of the current display
  // (the sun is above), so that the next display replaces them.
  std::uint64_t terrain_node = 0;
  std::uint64_t water_node = 0;
  std::uint64_t env_node = 0;
  // The drawing clock of the view's own match: the wall clock, unless a
  // test sets a manual time, so that interpolation and markers can be
  // driven by hand.
  client::clock::Clock clock;

  godot::DirectionalLight3D* sun_node() const;

  // ---------------------------------------------------------------- world setup
  // Prepares the drawing of one client world seen by `viewer`: the map
  // display, batches, entity layer, world layers, picking cache and audio
  // layer, each replacing the previous world's. False, with one error print
  // and nothing changed (neither the view nor the world), when the view has
  // no 3D world or the map cannot be shown.
  bool setup_world(core::net::client_world::ClientWorld& world, std::int32_t viewer);

  // ---------------------------------------------------------------- the frame
  void _process(double delta) override;
  // The frame's two sources: the attached session's mirror, or the view's
  // own match stepped by the frame's time.
  void process_session();
  void process_own_match(double delta);
  // One drawn frame of `world` with the frame's events at drawing time `now`.
  void draw(core::net::client_world::ClientWorld& world,
            std::span<const core::net::protocol::ClientEvent> events, double now);
  // Fog and territory uploads, each only when its version moved.
  void sync_textures(core::net::client_world::ClientWorld& world);
  // Changed tiles, building pads and aprons.
  void sync_ground(core::net::client_world::ClientWorld& world, std::span<const std::size_t> changed);
  void cache_for_picking(const core::net::client_world::ClientWorld& world);
  // The camera of the view's viewport; null without one.
  godot::Camera3D* camera() const;
  // Engine ticks in milliseconds, for the frame timings only.
  static double now_ms();
  // The drawing clock of the view's own match.
  double clock_ms() const;

  // ---------------------------------------------------------------- map display
  // Shows a map: all or nothing. On failure (a shader or texture that does
  // not load, a view outside a 3D world, a map without tiles) one engine
  // error is printed and the view is left as it was; false then.
  bool show_map(data::map::terrain::GameMap map, std::span<const PlayerColour> colours,
                std::span<const std::string> nation_ids);
  // The current graphics and shadows applied to the current sun,
  // environment and terrain material.
  void apply_quality();

  // ---------------------------------------------------------------- script methods
  // The menu preview: the map the settings would give, shown bare. False,
  // with one engine error naming the key, when a key holds a value of the
  // wrong engine type; the view is then unchanged.
  bool start_preview(const godot::Dictionary& settings);
  std::int32_t map_width() const;
  std::int32_t map_height() const;
  godot::Vector2 start_of(std::int32_t i) const;
  float height_at(float x, float z) const;
  std::int32_t unit_count() const;
  void set_graphics(const godot::String& v);
  void set_shadows(bool v);
  godot::String start_local(const godot::String& settings_json, std::int32_t seat);
  bool attach_session(session::Session* next);
  void update_view(float x0, float z0, float x1, float z1, const godot::Vector3& cam);
  double fast_forward(std::int32_t ticks);
  double tick() const;
  godot::Vector3i draw_stats() const;
  godot::Vector2 units_centre(std::int32_t owner, float x, float z, float r) const;
  godot::Vector2 fight_spot(const godot::String& model) const;
  godot::Vector3 sim_line_first(std::int32_t owner, const godot::String& line) const;
  bool client_spotted(std::int32_t owner, const godot::String& line) const;
  godot::Vector2 line_first(std::int32_t owner, const godot::String& line) const;
  godot::Vector2 line_spot(std::int32_t owner, const godot::String& line) const;
  godot::Variant drawn_pos(std::int64_t id) const;
  void debug_show(const godot::String& what, bool on);
  godot::PackedFloat64Array layer_ms() const;

  // Development hooks, acting on the view's own match (`game`) or, for the
  // listing, its mirror (`world`); without them each answers its empty value.
  std::int32_t dev_move(std::int32_t owner, const godot::String& lines, float x, float z);
  std::int32_t dev_rising(std::int32_t parent);
  bool dev_say(std::int32_t slot, const godot::String& moment);
  godot::Vector2 dev_camp_at(std::int32_t slot) const;
  std::int32_t dev_onto(std::int32_t owner, const godot::String& line, const godot::String& what);
  godot::String dev_tasks(std::int32_t owner) const;
  std::int32_t dev_fish(std::int32_t owner);

  // ---------------------------------------------------------------- picking and projection
  // Answers from the last drawn frame's pick points and the picking cache;
  // nothing here asks the client world. Without the parts a query needs, the
  // empty answer (empty Dictionary or array, nil, zero vector).
  godot::Variant screen_to_world(float px, float py) const;
  // The script method "pick" (the record's field holds that name).
  godot::Dictionary pick_at(float px, float py, float min_radius) const;
  godot::PackedInt64Array units_in_rect(float x0, float y0, float x1, float y1) const;
  godot::PackedInt64Array units_on_screen() const;
  godot::Vector3 world_to_screen(const godot::Vector3& p) const;

  // The ground point (x, z) under a pixel: none without a camera or map, or
  // when the ray through the pixel does not point down.
  std::optional<std::array<double, 2>> ground_at(float px, float py) const;
  // A world point in pixels through the engine's camera; none unless it lies
  // strictly between the near and far planes.
  static std::optional<std::array<double, 2>> to_screen(const godot::Camera3D& camera, double x, double y,
                                                        double z);
  // World units per screen pixel near the middle of the view.
  double units_per_pixel(const godot::Camera3D& camera) const;

  // ---------------------------------------------------------------- minimap, labels and display state
  // Held by the world layers; without them the setters do nothing and the
  // readers answer empty.
  godot::Ref<godot::ImageTexture> minimap_texture(std::int32_t size);
  godot::Dictionary minimap_overlay() const;
  godot::Array city_labels() const;
  godot::Array group_labels() const;
  void set_selection(const godot::PackedInt64Array& ids);
  void set_selected_building(std::int64_t id);
  void set_view_settings(const godot::String& hp_bars, bool supply_rings);
  void set_placement(const godot::String& typ, float x, float z, bool ok);
  void add_marker(float x, float z, const godot::String& kind);

  // Property accessors.
  double get_speed() const { return speed; }
  void set_speed(double v) { speed = v; }
  bool get_paused() const { return paused; }
  void set_paused(bool v) { paused = v; }
  double get_sim_ms() const { return sim_ms; }
  void set_sim_ms(double v) { sim_ms = v; }
  double get_draw_ms() const { return draw_ms; }
  void set_draw_ms(double v) { draw_ms = v; }
  godot::String get_graphics() const { return graphics; }
  bool get_shadows() const { return shadows; }
};

}  // namespace gd::game_view
