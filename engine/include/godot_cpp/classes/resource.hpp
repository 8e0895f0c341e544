// Engine API 4.4 stand-in: Resource, shared data with a name and, for the
// kinds the rendering server draws with, a server handle made with the
// resource and freed with it.
#pragma once

#include <cstdint>

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class Resource : public RefCounted {
  GDCLASS(Resource, RefCounted)

 public:
  Resource() = default;
  ~Resource() override;

  void set_name(const String& p_name) { name_ = p_name; }
  String get_name() const { return name_; }
  RID get_rid() const { return rid_; }

 private:
  // The server handle of kind p_kind (an engine::host::RidKind) this
  // resource owns: the engine's resource classes take one as they are made
  // (through the engine's access struct), an extension's never.
  void own_rid(int p_kind);

  String name_;
  RID rid_;
  uint64_t rid_host_ = 0;
};

}  // namespace godot
