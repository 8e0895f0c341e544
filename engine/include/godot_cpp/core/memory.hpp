// Engine API 4.4 stand-in: creating and freeing engine objects.
#pragma once

#include <type_traits>

namespace godot {

// Aborts with a message when called off the engine's main thread.
void _require_main_thread(const char* p_function);

template <class T>
void memdelete(T* p_object) {
  if (p_object == nullptr) return;
  if constexpr (requires { p_object->get_instance_id(); }) {
    _require_main_thread("memdelete");
    // Whatever must run while the object is still whole (a node leaving its
    // tree calls its own overrides) runs before the destructors.
    p_object->_predelete();
  }
  delete p_object;
}

}  // namespace godot

#define memnew(m_class) (new m_class)
