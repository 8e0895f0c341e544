#include "gd/src/game_view/mod.hpp"

#include <godot_cpp/classes/directional_light3d.hpp>
#include <godot_cpp/classes/environment.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include "core/src/match_/match.hpp"
#include "core/src/net/client_world.hpp"
#include "gd/src/forest.hpp"
#include "gd/src/look.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/session/session.hpp"
#include "gd/src/terrain.hpp"

namespace gd::game_view {

GameView::GameView() = default;

// The first twenty fields in the order of the view's record: the map before
// the terrain drawn from it, the textures before the layers that sample
// them, the session handle last of the layers.
//
// Why written out: members die in reverse declaration order, which would
// free the session first and the map last. No part keeps a pointer into an
// earlier one between calls (a frame lends the map, the world, the model
// library and the batches for that call only, and the terrain's workers are
// joined before its calls return), so any order would be safe; the point of
// one fixed order is that the engine sees the frees of the RIDs, meshes and
// players in the same sequence on every run, the record's, which is what a
// reader of the engine's recorded calls or its log can rely on.
GameView::~GameView() {
  map.reset();
  terrain.reset();
  fog_tex.unref();
  fog_bytes = godot::PackedByteArray();
  terr_tex.unref();
  terr_pal.unref();
  library.unref();
  forest.reset();
  batches.reset();
  entities.reset();
  world.reset();
  game.reset();
  layers.reset();
  session.unref();
  pick = PickCache();
  audio.reset();
  apron_key.clear();
  apron_colors.clear();
  env.unref();
  graphics = godot::String();
}

const lib::bind::ClassDecl& GameView::declaration() {
  using lib::bind::Kind;
  using lib::bind::method;
  static const lib::bind::ClassDecl decl{
      .name = "GameView",
      .base = "Node3D",
      .methods =
          {
              // The property accessors.
              {.name = "get_speed", .kind = Kind::const_, .fn = method<&GameView::get_speed>()},
              {.name = "set_speed", .args = {"v"}, .fn = method<&GameView::set_speed>()},
              {.name = "get_paused", .kind = Kind::const_, .fn = method<&GameView::get_paused>()},
              {.name = "set_paused", .args = {"v"}, .fn = method<&GameView::set_paused>()},
              {.name = "get_sim_ms", .kind = Kind::const_, .fn = method<&GameView::get_sim_ms>()},
              {.name = "set_sim_ms", .args = {"v"}, .fn = method<&GameView::set_sim_ms>()},
              {.name = "get_draw_ms", .kind = Kind::const_, .fn = method<&GameView::get_draw_ms>()},
              {.name = "set_draw_ms", .args = {"v"}, .fn = method<&GameView::set_draw_ms>()},
              {.name = "get_graphics", .kind = Kind::const_, .fn = method<&GameView::get_graphics>()},
              {.name = "get_shadows", .kind = Kind::const_, .fn = method<&GameView::get_shadows>()},
              // The script methods, in the order of the view's method table
              // (the rows of later parts of the view go at their places).
              {.name = "start_preview", .args = {"settings"}, .fn = method<&GameView::start_preview>()},
              {.name = "start_local",
               .args = {"settings_json", "seat"},
               .int32 = {"seat"},
               .fn = method<&GameView::start_local>()},
              {.name = "attach_session",
               .args = {"session"},
               .objects = {{"session", "Session"}},
               .fn = method<&GameView::attach_session>()},
              {.name = "map_width", .kind = Kind::const_, .fn = method<&GameView::map_width>()},
              {.name = "map_height", .kind = Kind::const_, .fn = method<&GameView::map_height>()},
              {.name = "start_of",
               .kind = Kind::const_,
               .args = {"i"},
               .int32 = {"i"},
               .fn = method<&GameView::start_of>()},
              {.name = "height_at",
               .kind = Kind::const_,
               .args = {"x", "z"},
               .fn = method<&GameView::height_at>()},
              {.name = "update_view",
               .args = {"x0", "z0", "x1", "z1", "cam"},
               .fn = method<&GameView::update_view>()},
              {.name = "screen_to_world",
               .kind = Kind::const_,
               .args = {"px", "py"},
               .fn = method<&GameView::screen_to_world>()},
              {.name = "pick",
               .kind = Kind::const_,
               .args = {"px", "py", "min_radius"},
               .fn = method<&GameView::pick_at>()},
              {.name = "units_in_rect",
               .kind = Kind::const_,
               .args = {"x0", "y0", "x1", "y1"},
               .fn = method<&GameView::units_in_rect>()},
              {.name = "units_on_screen", .kind = Kind::const_, .fn = method<&GameView::units_on_screen>()},
              {.name = "fast_forward",
               .args = {"ticks"},
               .int32 = {"ticks"},
               .fn = method<&GameView::fast_forward>()},
              {.name = "tick", .kind = Kind::const_, .fn = method<&GameView::tick>()},
              {.name = "draw_stats", .kind = Kind::const_, .fn = method<&GameView::draw_stats>()},
              {.name = "units_centre",
               .kind = Kind::const_,
               .args = {"owner", "x", "z", "r"},
               .int32 = {"owner"},
               .fn = method<&GameView::units_centre>()},
              {.name = "fight_spot",
               .kind = Kind::const_,
               .args = {"model"},
               .fn = method<&GameView::fight_spot>()},
              {.name = "dev_move",
               .args = {"owner", "lines", "x", "z"},
               .int32 = {"owner"},
               .fn = method<&GameView::dev_move>()},
              {.name = "dev_rising",
               .args = {"parent"},
               .int32 = {"parent"},
               .fn = method<&GameView::dev_rising>()},
              {.name = "dev_say",
               .args = {"slot", "moment"},
               .int32 = {"slot"},
               .fn = method<&GameView::dev_say>()},
              {.name = "dev_camp_at",
               .kind = Kind::const_,
               .args = {"slot"},
               .int32 = {"slot"},
               .fn = method<&GameView::dev_camp_at>()},
              {.name = "dev_onto",
               .args = {"owner", "line", "what"},
               .int32 = {"owner"},
               .fn = method<&GameView::dev_onto>()},
              {.name = "dev_tasks",
               .kind = Kind::const_,
               .args = {"owner"},
               .int32 = {"owner"},
               .fn = method<&GameView::dev_tasks>()},
              {.name = "sim_line_first",
               .kind = Kind::const_,
               .args = {"owner", "line"},
               .int32 = {"owner"},
               .fn = method<&GameView::sim_line_first>()},
              {.name = "client_spotted",
               .kind = Kind::const_,
               .args = {"owner", "line"},
               .int32 = {"owner"},
               .fn = method<&GameView::client_spotted>()},
              {.name = "line_first",
               .kind = Kind::const_,
               .args = {"owner", "line"},
               .int32 = {"owner"},
               .fn = method<&GameView::line_first>()},
              {.name = "line_spot",
               .kind = Kind::const_,
               .args = {"owner", "line"},
               .int32 = {"owner"},
               .fn = method<&GameView::line_spot>()},
              {.name = "dev_fish",
               .args = {"owner"},
               .int32 = {"owner"},
               .fn = method<&GameView::dev_fish>()},
              {.name = "set_graphics", .args = {"v"}, .fn = method<&GameView::set_graphics>()},
              {.name = "set_shadows", .args = {"v"}, .fn = method<&GameView::set_shadows>()},
              {.name = "drawn_pos",
               .kind = Kind::const_,
               .args = {"id"},
               .fn = method<&GameView::drawn_pos>()},
              {.name = "debug_show", .args = {"what", "on"}, .fn = method<&GameView::debug_show>()},
              {.name = "unit_count", .kind = Kind::const_, .fn = method<&GameView::unit_count>()},
              {.name = "minimap_texture",
               .args = {"size"},
               .int32 = {"size"},
               .fn = method<&GameView::minimap_texture>()},
              {.name = "minimap_overlay", .kind = Kind::const_, .fn = method<&GameView::minimap_overlay>()},
              {.name = "city_labels", .kind = Kind::const_, .fn = method<&GameView::city_labels>()},
              {.name = "group_labels", .kind = Kind::const_, .fn = method<&GameView::group_labels>()},
              {.name = "world_to_screen",
               .kind = Kind::const_,
               .args = {"p"},
               .fn = method<&GameView::world_to_screen>()},
              {.name = "set_selection", .args = {"ids"}, .fn = method<&GameView::set_selection>()},
              {.name = "set_selected_building",
               .args = {"id"},
               .fn = method<&GameView::set_selected_building>()},
              {.name = "set_view_settings",
               .args = {"hp_bars", "supply_rings"},
               .fn = method<&GameView::set_view_settings>()},
              {.name = "set_placement",
               .args = {"typ", "x", "z", "ok"},
               .fn = method<&GameView::set_placement>()},
              {.name = "add_marker", .args = {"x", "z", "kind"}, .fn = method<&GameView::add_marker>()},
              {.name = "layer_ms", .kind = Kind::const_, .fn = method<&GameView::layer_ms>()},
          },
      .properties =
          {
              {"speed", godot::Variant::FLOAT, "set_speed", "get_speed"},
              {"paused", godot::Variant::BOOL, "set_paused", "get_paused"},
              {"sim_ms", godot::Variant::FLOAT, "set_sim_ms", "get_sim_ms"},
              {"draw_ms", godot::Variant::FLOAT, "set_draw_ms", "get_draw_ms"},
              {"graphics", godot::Variant::STRING, "set_graphics", "get_graphics"},
              {"shadows", godot::Variant::BOOL, "set_shadows", "get_shadows"},
          },
  };
  return decl;
}

godot::DirectionalLight3D* GameView::sun_node() const {
  return sun == 0 ? nullptr
                  : godot::Object::cast_to<godot::DirectionalLight3D>(godot::ObjectDB::get_instance(sun));
}

std::int32_t GameView::map_width() const { return map ? static_cast<std::int32_t>(map->w) : 0; }
std::int32_t GameView::map_height() const { return map ? static_cast<std::int32_t>(map->h) : 0; }

godot::Vector2 GameView::start_of(std::int32_t i) const {
  if (!map) return godot::Vector2(0, 0);
  if (i < 0 || static_cast<std::size_t>(i) >= map->starts.size())
    return godot::Vector2(static_cast<float>(static_cast<double>(map->w) * 0.5),
                          static_cast<float>(static_cast<double>(map->h) * 0.5));
  const data::map::terrain::Start& s = map->starts[static_cast<std::size_t>(i)];
  return godot::Vector2(static_cast<float>(s.x), static_cast<float>(s.z));
}

float GameView::height_at(float x, float z) const {
  if (!map) return 0.0F;
  const double h = data::map::terrain::height_at(*map, static_cast<double>(x), static_cast<double>(z));
  // The floor is the single-precision -0.1 (-0.10000000149011612).
  return static_cast<float>(std::max(h, static_cast<double>(-0.1F)));
}

std::int32_t GameView::unit_count() const {
  if (session.is_valid()) {
    // Shared with any reader; a session busy in a call of its own answers 0.
    lib::bind::Hold hold(*session.ptr(), lib::bind::Hold::Mode::shared, "GameView.unit_count");
    if (!hold.taken()) return 0;
    const core::net::client_world::ClientWorld* w = session->world();
    return w == nullptr ? 0 : static_cast<std::int32_t>(w->units.size());
  }
  return world ? static_cast<std::int32_t>(world->units.size()) : 0;
}

void GameView::apply_quality() {
  const std::string text(graphics.utf8().get_data());
  godot::DirectionalLight3D* light = sun_node();
  if (env.is_null() || light == nullptr) return;
  godot::ShaderMaterial* material = nullptr;
  if (terrain) material = terrain->material().ptr();
  look::apply_quality(*env.ptr(), *light, material, text, shadows);
}

void GameView::set_graphics(const godot::String& v) {
  graphics = v;
  apply_quality();
}

void GameView::set_shadows(bool v) {
  shadows = v;
  apply_quality();
}

}  // namespace gd::game_view
