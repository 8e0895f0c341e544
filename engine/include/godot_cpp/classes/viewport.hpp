// Engine API 4.4 stand-in: Viewport, where a tree's 3D world is seen from.
#pragma once

#include <vector>

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/rect2.hpp>
#include <godot_cpp/variant/vector2i.hpp>

namespace godot {

class Camera3D;
class World3D;

class Viewport : public Node {
  GDCLASS(Viewport, Node)

 public:
  Viewport();
  ~Viewport() override;

  // The first Camera3D that entered this viewport's tree and is still in it.
  Camera3D* get_camera_3d() const;
  Rect2 get_visible_rect() const;

 private:
  // The engine's side (a Window's size; the camera registry; the world).
  void set_size(const Vector2i& p_size) { size_ = p_size; }
  void camera_entered(Camera3D* p_camera);
  void camera_left(Camera3D* p_camera);

  Vector2i size_{1152, 648};
  std::vector<Camera3D*> cameras_;
  World3D* world_ = nullptr;  // referenced
};

}  // namespace godot
