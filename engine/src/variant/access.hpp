#pragma once
// The stand-in's own reach into the values, past what the bindings offer:
// a Variant's held value, an Array's or Dictionary's shared list, a
// String's code points and a RID made from its number. The value classes
// name this struct their friend; library code cannot include it (tests
// reach it through engine::testing).

#include <cstdint>
#include <string>

#include <godot_cpp/variant/variant.hpp>

namespace engine {

struct ValueAccess {
  using Storage = godot::Variant::Storage;
  using ObjectSlot = godot::Variant::ObjectSlot;
  using ArrayData = godot::Array::Data;
  using DictionaryData = godot::Dictionary::Data;

  static const Storage& storage(const godot::Variant& p_value) { return p_value.data_; }

  // Whether two handles share one list.
  static bool same(const godot::Array& a, const godot::Array& b) { return a.data_ == b.data_; }
  static bool same(const godot::Dictionary& a, const godot::Dictionary& b) { return a.data_ == b.data_; }
  static const ArrayData* data(const godot::Array& p_array) { return p_array.data_.get(); }
  static const DictionaryData* data(const godot::Dictionary& p_dict) { return p_dict.data_.get(); }

  static const std::u32string& chars(const godot::String& p_text) { return p_text.chars_; }
  static godot::RID rid(uint64_t p_id) { return godot::RID::from_uint64(p_id); }
};

}  // namespace engine
