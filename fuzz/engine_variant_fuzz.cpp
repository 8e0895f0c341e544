// Arbitrary Variants (every held type, self-containing containers, invalid
// UTF-8, NaN and extreme numbers) through every conversion, text, hash and
// comparison, and through Dictionary, Array and packed array access with
// arbitrary keys and indices: nothing may crash. Raw input also goes
// through String::utf8.

#include <cstddef>
#include <cstdint>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "engine/src/testing/testing.hpp"

namespace {

using namespace godot;
namespace et = engine::testing;

// Runs every conversion operator on the Variant and discards the results, so each one meets every
// held type, mismatched ones included.
void convert_every_way(const Variant& v) {
  (void)bool(v), (void)int64_t(v), (void)int32_t(v), (void)double(v), (void)float(v);
  (void)String(v), (void)StringName(v), (void)Vector2(v), (void)Vector2i(v), (void)Vector3(v);
  (void)Vector3i(v), (void)Rect2(v), (void)AABB(v), (void)Color(v), (void)Transform3D(v), (void)Basis(v);
  (void)Projection(v), (void)RID(v), (void)static_cast<Object*>(v), (void)Dictionary(v), (void)Array(v);
  (void)PackedByteArray(v), (void)PackedInt32Array(v), (void)PackedInt64Array(v), (void)PackedFloat32Array(v);
  (void)PackedFloat64Array(v), (void)PackedStringArray(v), (void)PackedVector2Array(v);
  (void)PackedVector3Array(v), (void)PackedColorArray(v);
}

template <class P>
void poke_packed(P p, int64_t index) {
  (void)p.get(index);
  // The value-initialized element type gives the zero or empty element for each packed type, for
  // example 0 for bytes, an empty String or Color().
  p.set(index, decltype(p.get(0))());
  if (index >= 0 && index < p.size()) (void)p[index];
  // Appending the array to itself makes it read from the same storage it grows.
  p.append_array(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input, never deleted, and shared by every later input.
  static et::Host* host = new et::Host;  // lives for the run
  (void)String::utf8(reinterpret_cast<const char*>(data), int(size));

  et::ByteReader r(data, size);
  Variant a = et::variant_from_bytes(r);
  Variant b = et::variant_from_bytes(r);
  // Example: u64() % 64 gives 0 to 63, and subtracting 8 gives -8 to 55. A raw 3 becomes -5, so
  // negative and past-end indices both occur.
  const int64_t index = int64_t(r.u64() % 64) - 8;

  convert_every_way(a);
  (void)a.stringify(), (void)a.hash(), (void)a.booleanize();
  (void)(a == b), (void)(a == a), (void)a.hash_compare(b), (void)a.hash_compare(a);
  // Asks about strict conversion from a's type to each type from 0 up to VARIANT_MAX - 1.
  for (int t = 0; t < Variant::VARIANT_MAX; ++t)
    (void)Variant::can_convert_strict(a.get_type(), Variant::Type(t));

  Dictionary d = Dictionary(a);
  // a and b may be self-containing containers, so using them as keys hashes and compares cyclic
  // values.
  d[a] = b;
  d[b] = a;
  (void)d.get(a, 0), (void)d.has(b);
  // Goes through a const reference so the lookup uses the const operator[] rather than the
  // non-const one.
  const Dictionary& read = d;
  (void)read[Variant(index)];
  d.erase(a);
  Dictionary deep_d = d.duplicate(true);

  Array arr = a;
  (void)arr.get(index);
  arr.set(index, b);
  arr.push_back(a);
  // operator[] is only reached within bounds; get and set above take the unchecked index.
  if (index >= 0 && index < arr.size()) (void)arr[index];
  Array deep_a = arr.duplicate(true);
  (void)(deep_a == arr);

  poke_packed(PackedByteArray(a), index);
  poke_packed(PackedInt32Array(a), index);
  poke_packed(PackedFloat64Array(a), index);
  poke_packed(PackedStringArray(b), index);
  poke_packed(PackedColorArray(b), index);

  // Breaks any cycles the input built before these Variants go out of scope.
  for (const Variant& v : {a, b, Variant(d), Variant(arr), Variant(deep_d), Variant(deep_a)})
    et::break_cycles(v);
  // Drops this input's engine messages so they don't pile up across inputs.
  host->clear_messages();
  return 0;
}
