// Engine API 4.4 stand-in: Node, the base of everything in a scene tree.
#pragma once

#include <cstdint>
#include <vector>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

class Viewport;

class Node : public Object {
  GDCLASS(Node, Object)

 public:
  enum ProcessMode {
    PROCESS_MODE_INHERIT = 0,
    PROCESS_MODE_PAUSABLE = 1,
    PROCESS_MODE_WHEN_PAUSED = 2,
    PROCESS_MODE_ALWAYS = 3,
    PROCESS_MODE_DISABLED = 4,
  };
  enum InternalMode {
    INTERNAL_MODE_DISABLED = 0,
    INTERNAL_MODE_FRONT = 1,
    INTERNAL_MODE_BACK = 2,
  };

  Node() = default;

  // Called once, on the node's first entry into a tree, after its children's.
  virtual void _ready() {}
  // Called every frame while the node is inside the tree, parents first.
  virtual void _process(double p_delta) { (void)p_delta; }
  // Called when the node leaves the tree, after its children's.
  virtual void _exit_tree() {}

  Viewport* get_viewport() const;
  void add_child(Node* p_node, bool p_force_readable_name = false,
                 InternalMode p_internal = INTERNAL_MODE_DISABLED);
  void set_name(const String& p_name);
  StringName get_name() const { return name_; }
  Node* get_node_or_null(const NodePath& p_path) const;
  Node* get_parent() const { return parent_; }
  void queue_free();
  int32_t get_child_count(bool p_include_internal = false) const;
  Node* get_child(int32_t p_index, bool p_include_internal = false) const;
  void set_process_mode(ProcessMode p_mode) { process_mode_ = p_mode; }
  ProcessMode get_process_mode() const { return process_mode_; }
  bool is_inside_tree() const { return inside_tree_; }

 protected:
  static void _bind_methods();

 private:
  // memdelete takes a node out of its tree before it is freed.
  friend class Memory;

  // The tree's root takes the tree as its own at its creation.
  void become_root();
  void predelete();
  void propagate_enter();
  void propagate_ready();
  void propagate_exit();
  StringName unique_name(const String& p_wanted, const Node* p_node) const;

  StringName name_;
  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  ProcessMode process_mode_ = PROCESS_MODE_INHERIT;
  bool inside_tree_ = false;
  bool ready_done_ = false;
};

}  // namespace godot
