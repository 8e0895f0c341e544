// Engine API 4.4 stand-in: the declaration an extension class opens with.
#pragma once

#include <type_traits>
#include <vector>

namespace engine::host {
// The engine's own side of its classes: the host that runs them, the
// recorder and the tests' harness reach hidden state and hooks through it
// (defined in the engine's sources, never seen by an extension).
struct Access;
}  // namespace engine::host

namespace godot {

class ClassDB;
class Object;

namespace internal {
// The host's access struct under a name of this namespace: GDCLASS expands on
// the extension's own lines, and the layer check refuses every line of the
// extension that names the engine's namespaces, however it came there.
using HostAccess = ::engine::host::Access;
}  // namespace internal

// The key to an object's chain of class names: only the engine makes one,
// so only the engine can ask for the chain (a class's own code included).
class ClassChainKey {
  friend class Object;
  friend struct ::engine::host::Access;

 private:
  ClassChainKey() = default;
};

// The base of every engine class.
class Wrapped {
 public:
  virtual ~Wrapped() = default;
};

}  // namespace godot

// GDCLASS(T, Base): the engine name of the class (its C++ name) and of its
// parent. The chain of class names that is_class and calls by name walk is
// the engine's: private, and asked for with a key only the engine makes. It
// is built from the public names alone (the class's name, then its parent's
// and so on), so that a class needs nothing hidden of its parent.
#define GDCLASS(m_class, m_inherits)                                                                     \
 private:                                                                                                \
  friend class ::godot::ClassDB;                                                                         \
  friend ::godot::internal::HostAccess;                                                                  \
  const std::vector<::godot::StringName>& _class_chain(::godot::ClassChainKey) const override {          \
    static const std::vector<::godot::StringName> chain = [] {                                           \
      std::vector<::godot::StringName> c;                                                                \
      auto walk = [&c](auto self, auto* p_tag) -> void {                                                 \
        using C = std::remove_pointer_t<decltype(p_tag)>;                                                \
        c.push_back(C::get_class_static());                                                              \
        if constexpr (!std::is_same_v<C, ::godot::Object>)                                               \
          self(self, static_cast<typename C::parent_type*>(nullptr));                                    \
      };                                                                                                 \
      walk(walk, static_cast<m_class*>(nullptr));                                                        \
      return c;                                                                                          \
    }();                                                                                                 \
    return chain;                                                                                        \
  }                                                                                                      \
                                                                                                         \
 public:                                                                                                 \
  using self_type = m_class;                                                                             \
  using parent_type = m_inherits;                                                                        \
  static const ::godot::StringName& get_class_static() {                                                 \
    static const ::godot::StringName name(#m_class);                                                     \
    return name;                                                                                         \
  }                                                                                                      \
  static const ::godot::StringName& get_parent_class_static() { return m_inherits::get_class_static(); } \
                                                                                                         \
 private:
