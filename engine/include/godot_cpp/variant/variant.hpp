// Engine API 4.4 stand-in: Variant, the engine's dynamic value.
//
// Type lists every type code of the engine; this stand-in holds 29 of them
// (those the library exchanges with scripts): nil, bool, int, float, String,
// StringName, Vector2, Vector2i, Vector3, Vector3i, Rect2, AABB, Color,
// Transform3D, Basis, Projection, RID, Object, Dictionary, Array and nine
// packed arrays.
//
// Conversions follow the engine: a float read as an int truncates toward
// zero; int and bool read as float; a String read as an int or a float is
// parsed (String::to_int, String::to_float); anything reads as bool by
// booleanize(); any value reads as a String or StringName by its text
// (stringify: nil is "<null>"); an Array and a packed array
// convert both ways element by element; a freed or nil Object reads as null;
// any other pair gives the target's default value. Where the engine leaves a
// conversion undefined, the stand-in picks: a NaN float read as an int gives
// 0, a float beyond the int range saturates, and an int read as a 32-bit int
// keeps the low 32 bits. Library code must rely on none of these three.
#pragma once

#include <cstdint>
#include <variant>

#include <gdextension_interface.h>

#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/basis.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_color_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_int64_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/projection.hpp>
#include <godot_cpp/variant/rect2.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector2i.hpp>
#include <godot_cpp/variant/vector3.hpp>
#include <godot_cpp/variant/vector3i.hpp>

namespace engine {
struct ValueAccess;  // the stand-in's own reach into the values
}  // namespace engine

namespace godot {

class Object;

class Variant {
 public:
  enum Type {
    NIL = 0,
    BOOL = 1,
    INT = 2,
    FLOAT = 3,
    STRING = 4,
    VECTOR2 = 5,
    VECTOR2I = 6,
    RECT2 = 7,
    RECT2I = 8,
    VECTOR3 = 9,
    VECTOR3I = 10,
    TRANSFORM2D = 11,
    VECTOR4 = 12,
    VECTOR4I = 13,
    PLANE = 14,
    QUATERNION = 15,
    AABB = 16,
    BASIS = 17,
    TRANSFORM3D = 18,
    PROJECTION = 19,
    COLOR = 20,
    STRING_NAME = 21,
    NODE_PATH = 22,
    RID = 23,
    OBJECT = 24,
    CALLABLE = 25,
    SIGNAL = 26,
    DICTIONARY = 27,
    ARRAY = 28,
    PACKED_BYTE_ARRAY = 29,
    PACKED_INT32_ARRAY = 30,
    PACKED_INT64_ARRAY = 31,
    PACKED_FLOAT32_ARRAY = 32,
    PACKED_FLOAT64_ARRAY = 33,
    PACKED_STRING_ARRAY = 34,
    PACKED_VECTOR2_ARRAY = 35,
    PACKED_VECTOR3_ARRAY = 36,
    PACKED_COLOR_ARRAY = 37,
    PACKED_VECTOR4_ARRAY = 38,
    VARIANT_MAX = 39,
  };

  Variant() = default;
  Variant(bool v) : data_(v) {}
  // The fixed-width integers only, as in the bindings: where int64_t is
  // long, a long long is ambiguous.
  Variant(int64_t v) : data_(v) {}
  Variant(int32_t v) : data_(int64_t(v)) {}
  Variant(int16_t v) : data_(int64_t(v)) {}
  Variant(int8_t v) : data_(int64_t(v)) {}
  Variant(uint64_t v) : data_(int64_t(v)) {}
  Variant(uint32_t v) : data_(int64_t(v)) {}
  Variant(uint16_t v) : data_(int64_t(v)) {}
  Variant(uint8_t v) : data_(int64_t(v)) {}
  Variant(float v) : data_(double(v)) {}
  Variant(double v) : data_(v) {}
  Variant(const char* v) : data_(String(v)) {}
  Variant(const char32_t* v) : data_(String(v)) {}
  Variant(const String& v) : data_(v) {}
  Variant(const StringName& v) : data_(v) {}
  Variant(const Vector2& v) : data_(v) {}
  Variant(const Vector2i& v) : data_(v) {}
  Variant(const Vector3& v) : data_(v) {}
  Variant(const Vector3i& v) : data_(v) {}
  Variant(const Rect2& v) : data_(v) {}
  Variant(const ::godot::AABB& v) : data_(v) {}
  Variant(const Color& v) : data_(v) {}
  Variant(const Transform3D& v) : data_(v) {}
  Variant(const Basis& v) : data_(v) {}
  Variant(const Projection& v) : data_(v) {}
  Variant(const ::godot::RID& v) : data_(v) {}
  Variant(const Object* v);
  Variant(const Dictionary& v) : data_(v) {}
  Variant(const Array& v) : data_(v) {}
  Variant(const PackedByteArray& v) : data_(v) {}
  Variant(const PackedInt32Array& v) : data_(v) {}
  Variant(const PackedInt64Array& v) : data_(v) {}
  Variant(const PackedFloat32Array& v) : data_(v) {}
  Variant(const PackedFloat64Array& v) : data_(v) {}
  Variant(const PackedStringArray& v) : data_(v) {}
  Variant(const PackedVector2Array& v) : data_(v) {}
  Variant(const PackedVector3Array& v) : data_(v) {}
  Variant(const PackedColorArray& v) : data_(v) {}

  Type get_type() const;
  static String get_type_name(Type p_type);
  bool booleanize() const;
  String stringify() const;
  uint32_t hash() const;
  uint32_t recursive_hash(int p_recursion_count) const;
  // Equality as a Dictionary key: same type and same value, where a NaN
  // equals a NaN.
  bool hash_compare(const Variant& p_other) const;
  // Same type and equal value (containers by contents); a NaN equals
  // nothing.
  bool operator==(const Variant& p_other) const;
  bool operator!=(const Variant& p_other) const { return !(*this == p_other); }

  // Calls p_method on the held object; r_error says why a call did not run
  // (an invalid method for a value that holds no object).
  void callp(const StringName& p_method, const Variant** p_args, int p_argcount, Variant& r_ret,
             GDExtensionCallError& r_error);

  static bool can_convert(Type p_from, Type p_to);
  static bool can_convert_strict(Type p_from, Type p_to);

  operator bool() const { return booleanize(); }
  operator int64_t() const;
  operator int32_t() const { return static_cast<int32_t>(operator int64_t()); }
  operator uint64_t() const { return static_cast<uint64_t>(operator int64_t()); }
  operator uint32_t() const { return static_cast<uint32_t>(operator int64_t()); }
  operator double() const;
  operator float() const { return static_cast<float>(operator double()); }
  operator String() const;
  operator StringName() const;
  operator Vector2() const;
  operator Vector2i() const;
  operator Vector3() const;
  operator Vector3i() const;
  operator Rect2() const;
  operator ::godot::AABB() const;
  operator Color() const;
  operator Transform3D() const;
  operator Basis() const;
  operator Projection() const;
  operator ::godot::RID() const;
  operator Object*() const;
  operator Dictionary() const;
  operator Array() const;
  operator PackedByteArray() const;
  operator PackedInt32Array() const;
  operator PackedInt64Array() const;
  operator PackedFloat32Array() const;
  operator PackedFloat64Array() const;
  operator PackedStringArray() const;
  operator PackedVector2Array() const;
  operator PackedVector3Array() const;
  operator PackedColorArray() const;

 private:
  friend struct ::engine::ValueAccess;

  // An Object as a Variant holds it: its instance id tells whether it still
  // lives, and a RefCounted one is kept alive by a reference.
  struct ObjectSlot {
    Object* object = nullptr;
    uint64_t id = 0;
    bool counted = false;

    ObjectSlot() = default;
    explicit ObjectSlot(const Object* p_object);
    ObjectSlot(const ObjectSlot& o);
    ObjectSlot& operator=(const ObjectSlot& o);
    ~ObjectSlot();
    Object* get() const;  // null once the object is freed
    bool operator==(const ObjectSlot& o) const { return id == o.id; }
  };

  // In Type order (the index of each alternative maps to its code through
  // a table in the source).
  using Storage = std::variant<std::monostate, bool, int64_t, double, String, Vector2, Vector2i, Rect2,
                               Vector3, Vector3i, ::godot::AABB, Basis, Transform3D, Projection, Color,
                               StringName, ::godot::RID, ObjectSlot, Dictionary, Array, PackedByteArray,
                               PackedInt32Array, PackedInt64Array, PackedFloat32Array, PackedFloat64Array,
                               PackedStringArray, PackedVector2Array, PackedVector3Array, PackedColorArray>;

  Storage data_;
};

}  // namespace godot
