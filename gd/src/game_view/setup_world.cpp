// World setup: everything the view draws one match with, made for one client
// world. Each object replaces the previous world's, which goes at that
// moment; the frame after it uploads the textures, aprons and picking data
// afresh.

#include <limits>
#include <string>
#include <vector>

#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "core/src/net/client_world.hpp"
#include "gd/src/audio/layer.hpp"
#include "gd/src/batches/batches.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/game_view/setup_world.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/terrain.hpp"
#include "render/src/terrain_field.hpp"

namespace gd::game_view {

namespace {

void report_setup(const char* text) {
  godot::_err_print_error("GameView.setup_world", __FILE__, __LINE__, text);
}

godot::Variant value_of(const godot::Ref<godot::ImageTexture>& tex) {
  return tex.is_valid() ? godot::Variant(tex.ptr()) : godot::Variant();
}

// The colours and nations of the players, by slot.
struct Players {
  std::vector<PlayerColour> colours;
  std::vector<std::string> nation_ids;
};

Players players_of(const core::net::client_world::ClientWorld& world, std::int32_t viewer) {
  Players out;
  for (std::size_t i = 0; i < world.players.size(); ++i) {
    const auto slot = static_cast<std::int32_t>(i);
    out.colours.push_back({std::string(world.player_color(slot)), world.same_team(slot, viewer)});
    out.nation_ids.push_back(world.players[i].info.nation);
  }
  return out;
}

std::shared_ptr<batches::Batches> batches_for(godot::RID scenario, const GameView& view) {
  auto out = std::make_shared<batches::Batches>(scenario);
  if (view.fog_tex.is_valid())
    out->set_param(godot::StringName("fog_tex"), godot::Variant(view.fog_tex.ptr()));
  if (view.map)
    out->set_param(
        godot::StringName("map_size"),
        godot::Variant(godot::Vector2(static_cast<float>(view.map->w), static_cast<float>(view.map->h))));
  return out;
}

std::shared_ptr<entities::EntityLayer> entities_for(core::net::client_world::ClientWorld& world,
                                                    godot::RID scenario, const GameView& view) {
  const godot::Variant fog = value_of(view.fog_tex), terr = value_of(view.terr_tex),
                       pal = value_of(view.terr_pal);
  auto out = std::make_shared<entities::EntityLayer>(world, scenario, fog, terr, pal);
  out->snow = world.map.biome == data::map::terrain::Biome::tundra ? 1.0F : 0.0F;
  return out;
}

}  // namespace

std::shared_ptr<layers::Layers> layers_for(core::net::client_world::ClientWorld& world, const GameView& view,
                                           godot::RID scenario) {
  if (!view.library.is_valid()) return nullptr;
  lib::bind::Hold hold(*view.library.ptr(), lib::bind::Hold::Mode::exclusive, "GameView.setup_world");
  if (!hold.taken()) return nullptr;
  return std::make_shared<layers::Layers>(
      world, *view.library.ptr(), scenario, world.map.heights, godot::Ref<godot::Texture2D>(view.fog_tex),
      godot::Ref<godot::Texture2D>(view.terr_tex), godot::Ref<godot::Texture2D>(view.terr_pal));
}

bool GameView::setup_world(core::net::client_world::ClientWorld& world, std::int32_t viewer) {
  const Players players = players_of(world, viewer);

  // The relief is softened once per world: every later reader of the world
  // (and a view attached to it again) must find the same ground. The copy is
  // softened first and written back only once the display stands, so that a
  // failed display leaves the world as it was.
  data::map::terrain::GameMap shown = world.map;
  if (!world.relief_softened) render::terrain_field::soften_relief(shown.heights, shown.w, shown.h);
  if (!show_map(std::move(shown), players.colours, players.nation_ids)) return false;
  if (!world.relief_softened) {
    world.map.heights = map->heights;
    world.relief_softened = true;
  }

  godot::Ref<godot::World3D> world3d = get_world_3d();
  if (world3d.is_null()) {  // show_map has checked it; kept for the sake of the call below
    report_setup("GameView: the view is not in a 3D world");
    return false;
  }
  const godot::RID scenario = world3d->get_scenario();

  auto next_batches = batches_for(scenario, *this);
  entities = entities_for(world, scenario, *this);
  layers = layers_for(world, *this, scenario);

  batches = std::move(next_batches);
  me = viewer;
  fog_stamp = std::numeric_limits<std::uint64_t>::max();
  territory_stamp = std::numeric_limits<std::uint64_t>::max();
  pick = PickCache();
  // The new layer brings the audio core up before the old one stops its loops.
  auto next_audio = std::make_shared<audio::AudioLayer>();
  audio = std::move(next_audio);
  apron_key.clear();

  if (terrain && map) {
    terrain->set_cleared(world.cleared);
    terrain->refresh_tile_tex(*map);
  }
  return true;
}

}  // namespace gd::game_view
