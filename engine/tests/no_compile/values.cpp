// Value-type forms that the engine's bindings refuse: the file as it stands
// uses the forms they take; each case below, once switched on, is one a line
// of gd/ could write against a looser stand-in.
//
// A case of a hidden member (a value's held state, which the stand-in reaches
// through engine::ValueAccess) reaches it as the stand-in holds it and must
// be refused for access: made public, it compiles and fails its case. The
// others guard shapes the bindings do not offer (an operator, a constructor,
// iterator traits, a literal type); those whose member was removed outright
// say so beside their lines.
//
// The messages are g++'s and clang's; a quote is one to three bytes (the
// locale's quotation marks or an apostrophe).
// clang-format off
// refuse packed_algorithm no type named ..?.?iterator_category..?.? in ..?.?(struct )?std::iterator_traits<godot::packed_internal::PackedArray<float, godot::PackedFloat32Array>::ConstIterator>
// refuse packed_postfix_increment operator\+\+\(int\)|cannot increment value of type '[^']*Iterator'
// refuse packed_common_base ..?.?PackedArrayBase..?.? in namespace ..?.?godot..?.? does not name a template type|no template named 'PackedArrayBase' in namespace 'godot'
// refuse packed_private_body inaccessible base of ..?.?godot::PackedFloat32Array|private base class 'const godot::packed_internal::PackedArray
// refuse string_name_ne_c_string operator '!=' is ambiguous|ambiguous overload for ..?.?operator!=
// refuse string_name_utf8 no member named ..?.?utf8
// refuse string_name_text godot::StringName::text_..?.? is private within this context|'text_' is a private member of 'godot::StringName'
// refuse const_string_plus_c_string operator '\+' is ambiguous|ambiguous overload for ..?.?operator\+
// refuse string_chars godot::String::chars_..?.? is private within this context|'chars_' is a private member of 'godot::String'
// refuse rid_is_null no member named ..?.?is_null
// refuse rid_from_uint64 from_uint64\(uint64_t\)..?.? is private|'from_uint64' is a private member
// refuse transform_times_vector Transform3D..?.? and ..?.?(const )?godot::Vector3
// refuse basis_times_vector Basis..?.? and ..?.?(const )?godot::Vector3
// refuse projection_times_vector Projection..?.? and ..?.?(const )?godot::Vector4
// refuse looking_at_model_front no matching function for call to ..?.?godot::Transform3D::looking_at|too many arguments to function call, expected at most 2, have 3
// refuse vector2_chained_add conversion from ..?.?void..?.? to non-scalar type ..?.?const godot::Vector2|no viable conversion from 'void' to 'const godot::Vector2'
// refuse constexpr_vector3 const godot::Vector3..?.? of ..?.?constexpr..?.? variable ..?.?cv..?.? is not literal|constexpr variable cannot have non-literal type 'const godot::Vector3'
// refuse constexpr_rid const godot::RID..?.? of ..?.?constexpr..?.? variable ..?.?cr..?.? is not literal|constexpr variable cannot have non-literal type 'const godot::RID'
// refuse constexpr_transform const godot::Transform3D..?.? of ..?.?constexpr..?.? variable ..?.?ct..?.? is not literal|constexpr variable cannot have non-literal type 'const godot::Transform3D'
// refuse constexpr_bit_field const godot::BitField<[^>]*>..?.? of ..?.?constexpr..?.? variable ..?.?cf..?.? is not literal|constexpr variable cannot have non-literal type 'const (godot::)?BitField<
// refuse bit_field_empty no matching function for call to ..?.?godot::BitField<[^>]*>::BitField\(\)|no matching constructor for initialization of '(godot::)?BitField<
// refuse variant_long_long Variant\(long long int&?\)..?.? is ambiguous|from 'long long' to 'godot::Variant'
// refuse variant_storage godot::Variant::data_..?.? is private within this context|'data_' is a private member of 'godot::Variant'
// refuse variant_object_slot ObjectSlot..?.? is private|'ObjectSlot' is a private member
// refuse variant_storage_type using Storage = .* is private|'Storage' is a private member
// refuse array_same godot::Array::data_..?.? is private within this context|'data_' is a private member of 'godot::Array'
// refuse dictionary_data godot::Dictionary::data_..?.? is private within this context|'data_' is a private member of 'godot::Dictionary'
// refuse key_with_modifiers conversion from ..?.?long int..?.? to ..?.?godot::Key|to 'godot::Key' from incompatible type 'long'
// clang-format on

#include <cstdint>
#include <vector>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/core/type_info.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/projection.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/variant.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace {

using namespace godot;

enum Flag { FLAG_A = 1, FLAG_B = 2 };

// Packed arrays: a range for loop (reading and writing), the pointer and
// size, and no common base or standard algorithm.
[[maybe_unused]] float packed(PackedFloat32Array& p_list) {
  for (float& value : p_list) value += 1;
  float sum = 0;
  const PackedFloat32Array& list = p_list;
  for (const float value : list) sum += value;
  PackedFloat32Array::ConstIterator it = list.begin();
  if (it != list.end()) sum += *++it;
  for (int64_t i = 0; i < list.size(); ++i) sum += list.ptr()[i];
#ifdef REFUSE_packed_algorithm
  std::vector<float> sorted(list.size());
  std::copy(list.begin(), list.end(), sorted.begin());
#endif
#ifdef REFUSE_packed_postfix_increment
  it++;
#endif
#ifdef REFUSE_packed_common_base
  // Removed outright: the nine share no base (their body is a private one).
  void take(const godot::PackedArrayBase<float>&);
#endif
#ifdef REFUSE_packed_private_body
  void take(const godot::packed_internal::PackedArray<float, PackedFloat32Array>&);
  take(list);
#endif
  return sum;
}

// StringName: compared with another StringName, text through String.
[[maybe_unused]] bool names(const StringName& p_name) {
  bool out = p_name != StringName("Node") && String(p_name).utf8().length() > 0;
#ifdef REFUSE_string_name_ne_c_string
  out = p_name != "Node";
#endif
#ifdef REFUSE_string_name_utf8
  // Removed outright, as were its comparisons with a C string.
  out = p_name.utf8().length() > 0;
#endif
#ifdef REFUSE_string_name_text
  out = p_name.text_.is_empty();
#endif
  return out;
}

// String: a const String joins a literal made a String.
[[maybe_unused]] String strings(const String& p_text) {
  String out = p_text + String("!");
  out = String("<") + p_text;
  String copy = p_text;
  out = copy + "?";
#ifdef REFUSE_const_string_plus_c_string
  out = p_text + "!";
#endif
#ifdef REFUSE_string_chars
  out = p_text.chars_.empty() ? String() : p_text;
#endif
  return out;
}

// RID: validity, id and comparisons only.
[[maybe_unused]] bool rids(const RID& p_rid) {
  bool out = p_rid.is_valid() && p_rid.get_id() != 0 && p_rid != RID();
#ifdef REFUSE_rid_is_null
  // Removed outright: a RID says only whether it is valid.
  out = p_rid.is_null();
#endif
#ifdef REFUSE_rid_from_uint64
  out = p_rid == RID::from_uint64(1);
#endif
  return out;
}

// Matrices apply to a vector through xform() and compose with their own type.
[[maybe_unused]] Vector3 matrices(const Transform3D& p_t, const Basis& p_b, const Projection& p_p) {
  const Vector3 v(1, 2, 3);
  Vector3 out = p_t.xform(v) + p_b.xform(v) + p_p.xform(v) + (p_t * p_t).origin + (p_b * p_b).xform(v);
  const Vector4 w = (p_p * p_p).xform(Vector4(1, 2, 3, 1));
  out += Vector3(w.x, w.y, w.z);
  out += p_t.looking_at(Vector3(0, 0, 0), Vector3(0, 1, 0)).origin;
#ifdef REFUSE_transform_times_vector
  out = p_t * v;
#endif
#ifdef REFUSE_basis_times_vector
  out = p_b * v;
#endif
#ifdef REFUSE_projection_times_vector
  const Vector4 x = p_p * Vector4(1, 2, 3, 1);
#endif
#ifdef REFUSE_looking_at_model_front
  out = p_t.looking_at(Vector3(0, 0, 0), Vector3(0, 1, 0), true).origin;
#endif
  return out;
}

// Vector2's compound assignments return nothing.
[[maybe_unused]] Vector2 vectors(Vector2 p_a, const Vector2& p_b) {
  p_a += p_b;
  p_a -= p_b;
#ifdef REFUSE_vector2_chained_add
  const Vector2 c = (p_a += p_b);
  return c;
#endif
  return p_a;
}

// The maths types, RID and BitField are not literal types; a BitField is
// made from an integer.
[[maybe_unused]] bool literals() {
  const Vector3 v(1, 2, 3);
  const Transform3D t;
  const RID r;
  const BitField<Flag> f(FLAG_A | FLAG_B);
  const BitField<Flag> g = FLAG_A;
#ifdef REFUSE_constexpr_vector3
  constexpr Vector3 cv(1, 2, 3);
#endif
#ifdef REFUSE_constexpr_rid
  constexpr RID cr;
#endif
#ifdef REFUSE_constexpr_transform
  constexpr Transform3D ct;
#endif
#ifdef REFUSE_constexpr_bit_field
  constexpr BitField<Flag> cf(1);
#endif
#ifdef REFUSE_bit_field_empty
  BitField<Flag> empty;
#endif
  return v.x > 0 && t.origin.x == 0 && !r.is_valid() && f.has_flag(FLAG_B) && int64_t(g) == 1;
}

// Variant: the fixed-width integers; the held value is not reachable.
[[maybe_unused]] Variant variants(long long p_big, const Array& p_a, const Dictionary& p_d) {
  Variant out = Variant(int64_t(p_big));
  out = Variant(int32_t(1));
  out = Variant(uint8_t(1));
  out = Variant(p_a == p_a.duplicate() && p_d == p_d.duplicate());
#ifdef REFUSE_variant_long_long
  // Removed outright: only the fixed-width integers make a Variant.
  out = Variant(p_big);
#endif
#ifdef REFUSE_variant_storage
  out = Variant(out.data_.index() == 0);
#endif
#ifdef REFUSE_variant_object_slot
  Variant::ObjectSlot slot;
#endif
#ifdef REFUSE_variant_storage_type
  Variant::Storage storage;
#endif
#ifdef REFUSE_array_same
  out = p_a.data_ == p_a.duplicate().data_;
#endif
#ifdef REFUSE_dictionary_data
  out = p_d.data_ != nullptr;
#endif
  return out;
}

// A key with modifiers: the two combine as integers, named a Key by the
// caller.
[[maybe_unused]] Key keys() {
  Key k = Key(int64_t(KEY_MASK_SHIFT) | KEY_A);
#ifdef REFUSE_key_with_modifiers
  // Removed outright: no operator| of a Key and a KeyModifierMask.
  k = KEY_MASK_SHIFT | KEY_A;
#endif
  return k;
}

}  // namespace
