// Engine API 4.4 stand-in: RefCounted, an object freed with its last
// reference. A new object starts with one reference that its first owner
// (a Ref or a Variant, through init_ref) adopts.
#pragma once

#include <atomic>
#include <cstdint>

#include <godot_cpp/classes/object.hpp>

namespace godot {

class RefCounted : public Object {
  GDCLASS(RefCounted, Object)

 public:
  RefCounted() = default;

  bool init_ref();
  // Returns whether the reference was taken (false once the count is 0).
  bool reference();
  // Returns true when this released the last reference: the caller frees.
  bool unreference();
  int32_t get_reference_count() const { return refcount_.load(); }

 private:
  std::atomic<int32_t> refcount_{1};
  std::atomic<bool> adopted_{false};
};

}  // namespace godot
