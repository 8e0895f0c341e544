// Engine API 4.4 stand-in: Node3D, a node with a place in 3D space.
#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/transform3d.hpp>

namespace godot {

class World3D;

class Node3D : public Node {
  GDCLASS(Node3D, Node)

 public:
  Node3D() = default;

  void set_visible(bool p_visible);
  bool is_visible() const { return visible_; }
  // Null outside a tree.
  Ref<World3D> get_world_3d() const;
  void set_position(const Vector3& p_position);
  Vector3 get_position() const { return transform_.origin; }
  void set_transform(const Transform3D& p_transform) { transform_ = p_transform; }
  Transform3D get_transform() const { return transform_; }
  // The parent's global transform (when the parent is a Node3D) times the
  // local one.
  Transform3D get_global_transform() const;
  Vector3 get_global_position() const { return get_global_transform().origin; }
  // Places the node at p_position (global) and turns its -Z (+Z with
  // p_use_model_front) toward p_target.
  void look_at_from_position(const Vector3& p_position, const Vector3& p_target,
                             const Vector3& p_up = Vector3(0, 1, 0), bool p_use_model_front = false);

 protected:
  static void _bind_methods();

 private:
  Transform3D transform_;
  bool visible_ = true;
};

}  // namespace godot
