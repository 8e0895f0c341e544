// The view's script methods over its world layers: the minimap texture and
// its overlay, the screen labels of cities and groups, and the display state
// (selection, bar mode, supply rings, placement preview, command markers)
// that a script sets itself when no game session supplies it. Without world
// layers the setters do nothing and the readers answer empty.

#include <algorithm>
#include <string>

#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_int64_array.hpp>

#include "gd/src/game_view/mod.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/overlays/minimap_layer.hpp"

namespace gd::game_view {

namespace {

constexpr std::int32_t MINIMAP_MIN_PX = 32;
constexpr std::int32_t MINIMAP_MAX_PX = 2048;
// A marker shows for this long; older ones are dropped when the next comes.
constexpr double MARKER_LIFE_MS = 700;

std::string utf8(const godot::String& s) { return std::string(s.utf8().get_data()); }

// Health bars: 2 over the selected units only, 1 over every unit, 0 as the
// layers draw by default. Texts compare exactly.
std::uint8_t bar_mode(const std::string& text) {
  if (text == "selected") return 2;
  if (text == "always") return 1;
  return 0;
}

std::uint8_t marker_kind(const std::string& text) {
  if (text == "attack") return 1;
  if (text == "gather") return 2;
  if (text == "rally") return 3;
  return 0;
}

std::uint32_t low_bits(std::int64_t id) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(id)); }

}  // namespace

godot::Ref<godot::ImageTexture> GameView::minimap_texture(std::int32_t size) {
  if (!layers || !layers->minimap) return {};
  // The layers recompose the image at the new side in their next frame.
  layers->minimap->image_px = static_cast<std::uint32_t>(std::clamp(size, MINIMAP_MIN_PX, MINIMAP_MAX_PX));
  return layers->minimap->texture();
}

godot::Dictionary GameView::minimap_overlay() const {
  if (!layers || !layers->minimap) return {};
  return layers->minimap->overlay();
}

godot::Array GameView::city_labels() const {
  godot::Array out;
  if (!layers) return out;
  for (const overlays::CityLabel& c : layers->labels.cities) {
    godot::Dictionary d;
    d["id"] = static_cast<std::int64_t>(c.id);
    d["x"] = c.x;
    d["y"] = c.y;
    d["name"] = godot::String::utf8(c.name.c_str());
    d["owner"] = static_cast<std::int64_t>(c.owner);
    d["capital"] = c.capital;
    d["ghost"] = c.ghost;
    d["occupied"] = c.occupation.value_or(-1.0);
    out.push_back(d);
  }
  return out;
}

godot::Array GameView::group_labels() const {
  godot::Array out;
  if (!layers) return out;
  for (const overlays::GroupLabel& g : layers->labels.groups) {
    godot::Dictionary d;
    d["group"] = static_cast<std::int64_t>(g.group);
    d["x"] = g.x;
    d["y"] = g.y;
    d["guard"] = g.guard;
    out.push_back(d);
  }
  return out;
}

void GameView::set_selection(const godot::PackedInt64Array& ids) {
  if (!layers) return;
  effects::ViewInputs& in = layers->inputs;
  in.selected.clear();
  for (std::int64_t i = 0; i < ids.size(); ++i) in.selected.push_back(low_bits(ids[i]));
  in.selected_building.reset();
}

void GameView::set_selected_building(std::int64_t id) {
  if (!layers) return;
  if (id < 0)
    layers->inputs.selected_building.reset();
  else
    layers->inputs.selected_building = low_bits(id);
}

void GameView::set_view_settings(const godot::String& hp_bars, bool supply_rings) {
  if (!layers) return;
  layers->inputs.bars = bar_mode(utf8(hp_bars));
  layers->inputs.supply_rings = supply_rings;
}

void GameView::set_placement(const godot::String& typ, float x, float z, bool ok) {
  if (!layers) return;
  std::string type = utf8(typ);
  if (type.empty()) {
    layers->inputs.placement.reset();
    return;
  }
  layers->inputs.placement =
      effects::PlacementPreview{.type = std::move(type), .forest = std::nullopt, .x = x, .z = z, .valid = ok};
}

void GameView::add_marker(float x, float z, const godot::String& kind) {
  if (!layers) return;
  const std::uint8_t code = marker_kind(utf8(kind));
  const double now = clock_ms();
  std::vector<effects::Marker>& markers = layers->inputs.markers;
  std::erase_if(markers, [&](const effects::Marker& m) { return now - m.time >= MARKER_LIFE_MS; });
  markers.push_back(effects::Marker{.x = x, .z = z, .time = now, .kind = code});
}

}  // namespace gd::game_view
