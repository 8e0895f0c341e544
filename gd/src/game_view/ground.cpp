// The ground kept in step with the mirror it shows: terrain codes that
// changed (forest felled), the level pads under buildings (their heights
// copied back into the world so that everything stood on the ground stands
// on the pads) and the aprons round each building. Each part runs only when
// what it depends on moved.

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/src/net/client_world.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/terrain.hpp"
#include "render/src/cultures.hpp"
#include "render/src/model_keys.hpp"

namespace gd::game_view {

namespace {

namespace cw = core::net::client_world;

// The building version, then every player's age: the aprons change exactly
// when one of these does. Built every frame into one buffer that keeps its
// room (main thread only), since it rarely changes.
const std::string& apron_key_of(const cw::ClientWorld& world) {
  thread_local std::string key;
  key.clear();
  key += std::to_string(world.buildings_version);
  for (const cw::PlayerView& p : world.players) {
    key += ',';
    key += data::util::js::num_to_string(p.age);
  }
  return key;
}

// The pads' heights written into the world's own heights, rectangle by
// rectangle, where both hold the vertices.
void copy_pads(const data::map::terrain::GameMap& map, std::span<const render::terrain_field::PadRect> rects,
               std::vector<float>& into) {
  const auto w = static_cast<std::int64_t>(map.w), h = static_cast<std::int64_t>(map.h);
  const std::size_t stride = map.w + 1;
  for (const render::terrain_field::PadRect& r : rects) {
    const std::int64_t x0 = std::max<std::int64_t>(r.x0, 0), x1 = std::min(r.x1, w);
    if (x0 > x1) continue;
    for (std::int64_t z = std::max<std::int64_t>(r.z0, 0); z <= std::min(r.z1, h); ++z) {
      const std::size_t first = static_cast<std::size_t>(z) * stride + static_cast<std::size_t>(x0);
      const std::size_t last = static_cast<std::size_t>(z) * stride + static_cast<std::size_t>(x1);
      if (last >= into.size() || last >= map.heights.size()) continue;
      std::copy(map.heights.begin() + static_cast<std::ptrdiff_t>(first),
                map.heights.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                into.begin() + static_cast<std::ptrdiff_t>(first));
    }
  }
}

using ApronColours = std::map<std::pair<std::string, std::uint64_t>, std::optional<render::ground::Rgb>>;

// The apron of one building on land: the yard colour of the model it is
// drawn with, remembered by model and size; none without a model or a yard.
std::optional<terrain::ApronSite> apron_of(const cw::ClientWorld& shown, const meshes::ModelLibrary& models,
                                           const cw::CBuilding& b, ApronColours& colours) {
  std::optional<std::string_view> nation;
  double age = 1.0;
  if (b.owner >= 0 && static_cast<std::size_t>(b.owner) < shown.players.size()) {
    const cw::PlayerView& p = shown.players[static_cast<std::size_t>(b.owner)];
    nation = p.info.nation;
    age = p.age;
  }
  const render::model_keys::Look look =
      render::model_keys::look_for(render::cultures::arch_culture(nation, age), age);
  const std::uint32_t variant = b.type_id == "city" ? b.tier : 1;
  const render::model_keys::BuildingModel choice =
      render::model_keys::building_model_as(models, b.type_id, std::nullopt, look, variant);
  if (!choice.key) return std::nullopt;
  const std::pair<std::string, std::uint64_t> cache_key{*choice.key, std::bit_cast<std::uint64_t>(b.size)};
  auto hit = colours.find(cache_key);
  if (hit == colours.end()) {
    std::optional<render::ground::Rgb> colour;
    if (const assets::packs::PackModel* model = models.model(*choice.key))
      colour = terrain::yard_color(*model, b.size, choice.scale);
    hit = colours.emplace(cache_key, colour).first;
  }
  if (!hit->second) return std::nullopt;
  return terrain::ApronSite{
      .x = b.tx, .z = b.tz, .size = static_cast<std::int64_t>(b.size), .color = *hit->second, .id = b.id};
}

}  // namespace

void GameView::sync_ground(cw::ClientWorld& shown, std::span<const std::size_t> changed) {
  if (!terrain || !map) return;

  if (!changed.empty()) {
    const std::size_t tiles = std::min(map->tiles.size(), shown.map.tiles.size());
    for (const std::size_t i : changed)
      if (i < tiles) map->tiles[i] = shown.map.tiles[i];
    terrain->tiles_changed(*map, shown.cleared, changed);
  }

  if (terrain->pads_stale(shown.buildings_version)) {
    std::vector<render::terrain_field::PadSite> pads;
    for (const cw::CBuilding& b : shown.buildings)
      if (!b.offshore) pads.push_back({.x = b.x, .z = b.z, .size = b.size, .id = b.id});
    const std::vector<render::terrain_field::PadRect> rects =
        terrain->sync_buildings(*map, pads, shown.buildings_version);
    copy_pads(*map, rects, shown.map.heights);
  }

  const std::string& key = apron_key_of(shown);
  if (key == apron_key) return;
  apron_key = key;
  if (!library.is_valid()) return;
  lib::bind::Hold hold(*library.ptr(), lib::bind::Hold::Mode::shared, "GameView.sync_ground");
  if (!hold.taken()) return;
  const meshes::ModelLibrary& models = *library.ptr();
  std::vector<terrain::ApronSite> sites;
  for (const cw::CBuilding& b : shown.buildings) {
    if (b.offshore) continue;
    if (std::optional<terrain::ApronSite> site = apron_of(shown, models, b, apron_colors))
      sites.push_back(*site);
  }
  terrain->sync_aprons(sites, apron_key);
}

}  // namespace gd::game_view
