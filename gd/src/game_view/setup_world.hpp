// The stage of world setup that tests reach on its own: the layers a new
// world is drawn with. Main thread only, as the view is.

#pragma once

#include <memory>

#include <godot_cpp/variant/rid.hpp>

#include "core/src/net/client_world.hpp"
#include "gd/src/layers/layers.hpp"

namespace gd::game_view {

class GameView;

// The layers of `world` over the view's model library and shared textures,
// or null when the view has no library or the library's hold is refused (the
// refusal is printed). The caller replaces its layers with the result either
// way, so that a new world never draws through the old world's layers.
std::shared_ptr<layers::Layers> layers_for(core::net::client_world::ClientWorld& world, const GameView& view,
                                           godot::RID scenario);

}  // namespace gd::game_view
