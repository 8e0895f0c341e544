// Engine API 4.4 stand-in: NodePath, here a value type only (a path of node
// names separated by "/"), the argument of get_node_or_null.
#pragma once

#include <godot_cpp/variant/string.hpp>

namespace godot {

class NodePath {
 public:
  NodePath() = default;
  NodePath(const char* p_path) : path_(p_path) {}
  NodePath(const String& p_path) : path_(p_path) {}

  bool is_empty() const { return path_.is_empty(); }
  bool operator==(const NodePath& o) const { return path_ == o.path_; }
  bool operator!=(const NodePath& o) const { return path_ != o.path_; }
  operator String() const { return path_; }

 private:
  String path_;
};

}  // namespace godot
