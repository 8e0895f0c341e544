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
  using lib::bind::method;
  static const lib::bind::ClassDecl decl{
      .name = "GameView",
      .base = "Node3D",
      .methods =
          {
              // The property accessors.
              {.fn = method<&GameView::get_speed>()},
              {.fn = method<&GameView::set_speed>(), .args = {"v"}},
              {.fn = method<&GameView::get_paused>()},
              {.fn = method<&GameView::set_paused>(), .args = {"v"}},
              {.fn = method<&GameView::get_sim_ms>()},
              {.fn = method<&GameView::set_sim_ms>(), .args = {"v"}},
              {.fn = method<&GameView::get_draw_ms>()},
              {.fn = method<&GameView::set_draw_ms>(), .args = {"v"}},
              {.fn = method<&GameView::get_graphics>()},
              {.fn = method<&GameView::get_shadows>()},
              // The script methods, in the order of the view's method table
              // (the rows of later parts of the view go at their places).
              {.fn = method<&GameView::start_preview>(), .args = {"settings"}},
              {.fn = method<&GameView::start_local>(), .args = {"settings_json", "seat"}},
              {.fn = method<&GameView::attach_session>(), .args = {"session"}, .non_null = {"session"}},
              {.fn = method<&GameView::map_width>()},
              {.fn = method<&GameView::map_height>()},
              {.fn = method<&GameView::start_of>(), .args = {"i"}},
              {.fn = method<&GameView::height_at>(), .args = {"x", "z"}},
              {.fn = method<&GameView::update_view>(), .args = {"x0", "z0", "x1", "z1", "cam"}},
              {.fn = method<&GameView::screen_to_world>(), .args = {"px", "py"}},
              {.fn = method<&GameView::pick_at>(), .name = "pick", .args = {"px", "py", "min_radius"}},
              {.fn = method<&GameView::units_in_rect>(), .args = {"x0", "y0", "x1", "y1"}},
              {.fn = method<&GameView::units_on_screen>()},
              {.fn = method<&GameView::fast_forward>(), .args = {"ticks"}},
              {.fn = method<&GameView::tick>()},
              {.fn = method<&GameView::draw_stats>()},
              {.fn = method<&GameView::units_centre>(), .args = {"owner", "x", "z", "r"}},
              {.fn = method<&GameView::fight_spot>(), .args = {"model"}},
              {.fn = method<&GameView::dev_move>(), .args = {"owner", "lines", "x", "z"}},
              {.fn = method<&GameView::dev_rising>(), .args = {"parent"}},
              {.fn = method<&GameView::dev_say>(), .args = {"slot", "moment"}},
              {.fn = method<&GameView::dev_camp_at>(), .args = {"slot"}},
              {.fn = method<&GameView::dev_onto>(), .args = {"owner", "line", "what"}},
              {.fn = method<&GameView::dev_tasks>(), .args = {"owner"}},
              {.fn = method<&GameView::sim_line_first>(), .args = {"owner", "line"}},
              {.fn = method<&GameView::client_spotted>(), .args = {"owner", "line"}},
              {.fn = method<&GameView::line_first>(), .args = {"owner", "line"}},
              {.fn = method<&GameView::line_spot>(), .args = {"owner", "line"}},
              {.fn = method<&GameView::dev_fish>(), .args = {"owner"}},
              {.fn = method<&GameView::set_graphics>(), .args = {"v"}},
              {.fn = method<&GameView::set_shadows>(), .args = {"v"}},
              {.fn = method<&GameView::drawn_pos>(), .args = {"id"}},
              {.fn = method<&GameView::debug_show>(), .args = {"what", "on"}},
              {.fn = method<&GameView::unit_count>()},
              {.fn = method<&GameView::minimap_texture>(), .args = {"size"}},
              {.fn = method<&GameView::minimap_overlay>()},
              {.fn = method<&GameView::city_labels>()},
              {.fn = method<&GameView::group_labels>()},
              {.fn = method<&GameView::world_to_screen>(), .args = {"p"}},
              {.fn = method<&GameView::set_selection>(), .args = {"ids"}},
              {.fn = method<&GameView::set_selected_building>(), .args = {"id"}},
              {.fn = method<&GameView::set_view_settings>(), .args = {"hp_bars", "supply_rings"}},
              {.fn = method<&GameView::set_placement>(), .args = {"typ", "x", "z", "ok"}},
              {.fn = method<&GameView::add_marker>(), .args = {"x", "z", "kind"}},
              {.fn = method<&GameView::layer_ms>()},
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
