// Engine API 4.4 stand-in: SceneTree, the main loop of a running host.
#pragma once

#include <godot_cpp/classes/main_loop.hpp>

namespace godot {

class Window;

class SceneTree : public MainLoop {
  GDCLASS(SceneTree, MainLoop)

 public:
  SceneTree();
  ~SceneTree() override;

  Window* get_root() const { return root_; }

 private:
  Window* root_ = nullptr;
};

}  // namespace godot
