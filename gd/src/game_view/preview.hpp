#pragma once
// Reading the menu's map settings for a preview: the same keys as a match's
// settings, read as loosely as the menu writes them, so that the preview
// shows the map the match would get.

#include <string>
#include <variant>
#include <vector>

#include "data/src/map/mapgen.hpp"

namespace godot {
class Dictionary;
}

namespace gd::game_view {

struct PreviewOptions {
  data::map::mapgen::MapGenOptions options;
  std::vector<std::string> nation_ids;  // one per player, empty for a player without a nation
};

// The generator options of a settings Dictionary, or the text of the first
// key whose value has the wrong engine type ("'players' is not an Array").
// Unknown names and a seed or flag of another type are no error: they take
// the defaults a match would take.
std::variant<PreviewOptions, std::string> preview_options(const godot::Dictionary& settings);

}  // namespace gd::game_view
