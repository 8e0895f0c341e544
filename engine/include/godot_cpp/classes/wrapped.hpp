// Engine API 4.4 stand-in: the declaration an extension class opens with.
#pragma once

#include <vector>

namespace godot {

class ClassDB;

// The base of every engine class.
class Wrapped {
 public:
  virtual ~Wrapped() = default;
};

}  // namespace godot

// GDCLASS(T, Base): the engine name of the class (its C++ name) and of its
// parent, the hooks that create and free it by name, and the class chain
// that is_class, cast_to and calls by name walk.
#define GDCLASS(m_class, m_inherits)                                                                     \
 private:                                                                                                \
  friend class ::godot::ClassDB;                                                                         \
                                                                                                         \
 public:                                                                                                 \
  using self_type = m_class;                                                                             \
  using parent_type = m_inherits;                                                                        \
  static const ::godot::StringName& get_class_static() {                                                 \
    static const ::godot::StringName name(#m_class);                                                     \
    return name;                                                                                         \
  }                                                                                                      \
  static const ::godot::StringName& get_parent_class_static() { return m_inherits::get_class_static(); } \
  static const std::vector<const char*>& _gde_chain() {                                                  \
    static const std::vector<const char*> chain = [] {                                                   \
      std::vector<const char*> c{#m_class};                                                              \
      const auto& up = m_inherits::_gde_chain();                                                         \
      c.insert(c.end(), up.begin(), up.end());                                                           \
      return c;                                                                                          \
    }();                                                                                                 \
    return chain;                                                                                        \
  }                                                                                                      \
  const std::vector<const char*>& _class_chain() const override { return _gde_chain(); }                 \
  static ::godot::Object* _gde_create() {                                                                \
    if constexpr (std::is_default_constructible_v<m_class> && !std::is_abstract_v<m_class>) {            \
      return memnew(m_class);                                                                            \
    } else {                                                                                             \
      return nullptr;                                                                                    \
    }                                                                                                    \
  }                                                                                                      \
  static void _gde_free(::godot::Object* p_object) { ::godot::memdelete(p_object); }                     \
                                                                                                         \
 private:
