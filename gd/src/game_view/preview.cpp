// The menu preview: the map a set of match settings would produce, made by
// the match's own generator and smoothed as a match's map is, shown bare
// (no match, no session, no mirror). Generation runs inside the call, on
// the main thread: the menu waits for it, as it would for the match.

#include "gd/src/game_view/preview.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "data/src/data/nations.hpp"
#include "data/src/map/terrain.hpp"
#include "gd/src/game_view/mod.hpp"
#include "render/src/terrain_field.hpp"

namespace gd::game_view {

namespace maps = data::map::terrain;

// The helpers sit in a namespace of their own, so that they meet no
// namespace-scope name of another file of the view when the files are
// compiled together.
namespace {
namespace preview_detail {

using godot::Variant;

std::string settings_text(const godot::String& s) {
  const godot::CharString c = s.utf8();
  return std::string(c.get_data(), static_cast<std::size_t>(c.length()));
}

// A key whose value must be a String when present: the text, none when the
// key is missing, or the failure.
struct TextKey {
  bool present = false;
  bool wrong = false;
  std::string text;
};

TextKey text_key(const godot::Dictionary& settings, const char* key) {
  TextKey out;
  if (!settings.has(key)) return out;
  out.present = true;
  const Variant v = settings.get(key, Variant());
  if (v.get_type() != Variant::STRING) {
    out.wrong = true;
    return out;
  }
  out.text = settings_text(godot::String(v));
  return out;
}

std::string not_text(const char* key) { return std::string("'") + key + "' is not a String"; }

double seed_of(const godot::Dictionary& settings) {
  if (!settings.has("seed")) return 1.0;
  const Variant v = settings.get("seed", Variant());
  if (v.get_type() == Variant::FLOAT) return static_cast<double>(v);
  if (v.get_type() == Variant::INT) return static_cast<double>(static_cast<int64_t>(v));
  return 0.0;
}

// The nation of each player, in array order; a player without "nation"
// has none (an empty text).
std::variant<std::vector<std::string>, std::string> nations_of(const godot::Dictionary& settings) {
  std::vector<std::string> out;
  if (!settings.has("players")) return out;
  const Variant list = settings.get("players", Variant());
  if (list.get_type() != Variant::ARRAY) return std::string("'players' is not an Array");
  const godot::Array players = list;
  out.reserve(static_cast<std::size_t>(players.size()));
  for (int64_t i = 0; i < players.size(); ++i) {
    const Variant player = players.get(i);
    if (player.get_type() != Variant::DICTIONARY)
      return std::string("'players' holds a value that is not a Dictionary");
    const TextKey nation = text_key(godot::Dictionary(player), "nation");
    if (nation.wrong) return std::string("'nation' of a player is not a String");
    out.push_back(nation.text);
  }
  return out;
}

}  // namespace preview_detail
}  // namespace

std::variant<PreviewOptions, std::string> preview_options(const godot::Dictionary& settings) {
  // The keys in the order a match reads them, so that the first wrong one
  // is the one reported.
  const double seed = preview_detail::seed_of(settings);

  const preview_detail::TextKey type = preview_detail::text_key(settings, "mapType");
  if (type.wrong) return preview_detail::not_text("mapType");
  const preview_detail::TextKey size = preview_detail::text_key(settings, "mapSize");
  if (size.wrong) return preview_detail::not_text("mapSize");

  auto nations = preview_detail::nations_of(settings);
  if (auto* failure = std::get_if<std::string>(&nations)) return std::move(*failure);

  const preview_detail::TextKey distribution = preview_detail::text_key(settings, "distribution");
  if (distribution.wrong) return preview_detail::not_text("distribution");

  const godot::Variant random = settings.get("randomStarts", godot::Variant());
  const bool random_starts = random.get_type() == godot::Variant::BOOL && static_cast<bool>(random);

  PreviewOptions out;
  out.nation_ids = std::move(std::get<std::vector<std::string>>(nations));
  data::map::mapgen::MapGenOptions& o = out.options;
  o.nation_ids = out.nation_ids;
  o.seed = seed;
  o.players = std::max<std::size_t>(out.nation_ids.size(), 1);
  o.random_starts = random_starts;
  o.biome = std::nullopt;
  o.distribution = distribution.present ? maps::parse_distribution(distribution.text) : std::nullopt;
  o.size =
      size.present ? maps::parse_map_size(size.text).value_or(maps::MapSize::medium) : maps::MapSize::medium;
  o.map_type = type.present ? maps::parse_map_type(type.text).value_or(maps::MapType::continental)
                            : maps::MapType::continental;
  // Rare nodes draw from these, as a match's map does.
  o.rares = data::data::nations::rare_resource_ids();
  return out;
}

bool GameView::start_preview(const godot::Dictionary& settings) {
  auto read = preview_options(settings);
  if (const auto* failure = std::get_if<std::string>(&read)) {
    godot::_err_print_error("GameView.start_preview", __FILE__, __LINE__,
                            godot::String::utf8(("start_preview: " + *failure).c_str()));
    return false;
  }
  PreviewOptions& preview = std::get<PreviewOptions>(read);
  maps::GameMap generated = data::map::mapgen::generate_map(preview.options);
  render::terrain_field::soften_relief(generated.heights, static_cast<std::size_t>(generated.w),
                                       static_cast<std::size_t>(generated.h));
  return show_map(std::move(generated), std::span<const PlayerColour>(), preview.nation_ids);
}

}  // namespace gd::game_view
