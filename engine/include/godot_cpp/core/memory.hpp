// Engine API 4.4 stand-in: creating and freeing engine objects.
#pragma once

#include <type_traits>

namespace godot {

class Object;

template <class T>
void memdelete(T* p_object);

// What the engine does to an object before its destructors run: a node
// leaves its tree here, calling its own overrides while it is still whole.
// Only memdelete reaches it, so that no class can hook or skip it.
class Memory {
  template <class T>
  friend void memdelete(T* p_object);

 private:
  // Aborts with a message when called off the engine's main thread.
  static void require_main_thread(const char* p_function);
  static void predelete(Object* p_object);
};

template <class T>
void memdelete(T* p_object) {
  if (p_object == nullptr) return;
  if constexpr (requires { p_object->get_instance_id(); }) {
    Memory::require_main_thread("memdelete");
    Memory::predelete(p_object);
  }
  delete p_object;
}

}  // namespace godot

#define memnew(m_class) (new m_class)
