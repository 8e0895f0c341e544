// What picking and the markers need of the view's frame before the frame
// itself is here: its camera query and its drawing clock. The frame's own
// definitions replace this file.

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/viewport.hpp>

#include "gd/src/game_view/mod.hpp"

namespace gd::game_view {

// pending: the frame's camera query, defined here until the frame lands.
godot::Camera3D* GameView::camera() const {
  godot::Viewport* viewport = get_viewport();
  return viewport == nullptr ? nullptr : viewport->get_camera_3d();
}

// pending: the view's own clock comes with the frame; until then every marker is stamped at 0.
double GameView::clock_ms() const { return 0.0; }

}  // namespace gd::game_view
