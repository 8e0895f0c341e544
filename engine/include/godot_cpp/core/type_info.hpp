// Engine API 4.4 stand-in: BitField<T>, a set of flags of an enum.
#pragma once

#include <cstdint>

namespace godot {

template <class T>
class BitField {
 public:
  // The only constructor, as in the bindings: no empty set, no constant one.
  BitField(int64_t p_value) : value_(p_value) {}
  operator int64_t() const { return value_; }
  bool has_flag(T p_flag) const { return (value_ & static_cast<int64_t>(p_flag)) != 0; }

 private:
  int64_t value_ = 0;
};

}  // namespace godot
