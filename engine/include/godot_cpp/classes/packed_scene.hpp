// Engine API 4.4 stand-in: PackedScene. Its content is a function that
// builds the scene's nodes (tests make one with engine::testing::packed_scene).
#pragma once

#include <functional>

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/resource.hpp>

namespace godot {

class PackedScene : public Resource {
  GDCLASS(PackedScene, Resource)

 public:
  enum GenEditState {
    GEN_EDIT_STATE_DISABLED = 0,
    GEN_EDIT_STATE_INSTANCE = 1,
    GEN_EDIT_STATE_MAIN = 2,
    GEN_EDIT_STATE_MAIN_INHERITED = 3,
  };

  PackedScene() = default;

  // A fresh tree of the scene's nodes; null with an error for an empty scene.
  Node* instantiate(GenEditState p_edit_state = GEN_EDIT_STATE_DISABLED) const;

 private:
  // The content (not part of the engine's interface; a test gives it
  // through the engine's access struct).
  std::function<Node*()> factory_;
};

}  // namespace godot
