// Engine API 4.4 stand-in: WorldEnvironment: the node that gives its tree an Environment.
#pragma once

#include <godot_cpp/classes/environment.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/dictionary.hpp>

namespace godot {

class WorldEnvironment : public Node {
  GDCLASS(WorldEnvironment, Node)

 public:
  WorldEnvironment() = default;

  void set_environment(const Ref<Environment>& p_value);

 private:
  // What the setters stored, by property name: the recorder's and the
  // tests' view of the object (through the engine's access struct).
  Dictionary values_;
};

}  // namespace godot
