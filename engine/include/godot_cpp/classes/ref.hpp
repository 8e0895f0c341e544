// Engine API 4.4 stand-in: Ref<T>, an owning handle to a RefCounted object.
#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

template <class T>
class Ref {
  template <class U>
  friend class Ref;

 public:
  Ref() = default;
  Ref(const Ref& p_from) { take(p_from.reference_); }
  template <class U>
  Ref(const Ref<U>& p_from) {
    take(Object::cast_to<T>(static_cast<Object*>(p_from.reference_)));
  }
  Ref(T* p_object) { take(p_object); }
  // Null when the Variant holds no object of class T.
  Ref(const Variant& p_variant) { take(Object::cast_to<T>(static_cast<Object*>(p_variant))); }
  ~Ref() { unref(); }

  // As in the bindings, an assignment gives nothing back (no chaining).
  void operator=(const Ref& p_from) {
    if (p_from.reference_ != reference_) {
      T* keep = p_from.reference_;
      unref();
      take(keep);
    }
  }
  template <class U>
  void operator=(const Ref<U>& p_from) {
    *this = Ref(p_from);
  }

  void instantiate() {
    unref();
    take(memnew(T));
  }
  bool is_valid() const { return reference_ != nullptr; }
  bool is_null() const { return reference_ == nullptr; }
  T* ptr() const { return reference_; }
  T* operator->() const { return reference_; }
  // The bindings' dereference gives the pointer, not the object.
  T* operator*() const { return reference_; }
  void unref() {
    T* r = reference_;
    reference_ = nullptr;
    if (r != nullptr && r->unreference()) memdelete(r);
  }

  operator Variant() const { return Variant(static_cast<const Object*>(reference_)); }
  bool operator==(const T* p_ptr) const { return reference_ == p_ptr; }
  bool operator!=(const T* p_ptr) const { return reference_ != p_ptr; }
  bool operator==(const Ref& p_r) const { return reference_ == p_r.reference_; }
  bool operator!=(const Ref& p_r) const { return reference_ != p_r.reference_; }
  bool operator<(const Ref& p_r) const { return reference_ < p_r.reference_; }

 private:
  void take(T* p_object) {
    if (p_object != nullptr && p_object->init_ref()) reference_ = p_object;
  }

  T* reference_ = nullptr;
};

}  // namespace godot
