/*
 * Gives Variant its type queries, truthiness, conversions, equality, hashing and text, all over a
 * std::variant storage reached through Access, and holds the recursive walks that Variant, Array
 * and Dictionary share. Each public entry point such as operator==, hash or stringify makes a Walk
 * named after itself and hands off to a walk function in engine::variant_walk. The walk functions
 * recurse through arrays, dictionaries and packed arrays, while the Walk tracks depth, the
 * containers on the current path and a container budget. Math types are compared, hashed and
 * printed through a flat list of doubles built by components. Object values live in ObjectSlot,
 * which keeps a reference on RefCounted objects and checks any other object again by its instance
 * id.
 */
#include <godot_cpp/variant/variant.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/object.hpp>

#include "engine/src/host/access.hpp"
#include "engine/src/host/host.hpp"
#include "engine/src/variant/access.hpp"
#include "engine/src/variant/walk.hpp"

namespace godot {

namespace walk = engine::variant_walk;
using Access = engine::ValueAccess;
using Storage = Access::Storage;
using ObjectSlot = Access::ObjectSlot;

namespace {

// The type code of each alternative of the held value, in its order.
constexpr Variant::Type CODES[] = {
    Variant::NIL,
    Variant::BOOL,
    Variant::INT,
    Variant::FLOAT,
    Variant::STRING,
    Variant::VECTOR2,
    Variant::VECTOR2I,
    Variant::RECT2,
    Variant::VECTOR3,
    Variant::VECTOR3I,
    Variant::AABB,
    Variant::BASIS,
    Variant::TRANSFORM3D,
    Variant::PROJECTION,
    Variant::COLOR,
    Variant::STRING_NAME,
    Variant::RID,
    Variant::OBJECT,
    Variant::DICTIONARY,
    Variant::ARRAY,
    Variant::PACKED_BYTE_ARRAY,
    Variant::PACKED_INT32_ARRAY,
    Variant::PACKED_INT64_ARRAY,
    Variant::PACKED_FLOAT32_ARRAY,
    Variant::PACKED_FLOAT64_ARRAY,
    Variant::PACKED_STRING_ARRAY,
    Variant::PACKED_VECTOR2_ARRAY,
    Variant::PACKED_VECTOR3_ARRAY,
    Variant::PACKED_COLOR_ARRAY,
};
// get_type indexes CODES by data_.index(), so an alternative added to Storage without a code fails
// to compile here; the order of the two lists must also match, and nothing checks that.
static_assert(std::size(CODES) == std::variant_size_v<Storage>);

// Indexed by Variant::Type over the whole enum, including types Storage cannot hold, so
// get_type_name can name any valid code.
constexpr const char* TYPE_NAMES[Variant::VARIANT_MAX] = {
    "Nil",
    "bool",
    "int",
    "float",
    "String",
    "Vector2",
    "Vector2i",
    "Rect2",
    "Rect2i",
    "Vector3",
    "Vector3i",
    "Transform2D",
    "Vector4",
    "Vector4i",
    "Plane",
    "Quaternion",
    "AABB",
    "Basis",
    "Transform3D",
    "Projection",
    "Color",
    "StringName",
    "NodePath",
    "RID",
    "Object",
    "Callable",
    "Signal",
    "Dictionary",
    "Array",
    "PackedByteArray",
    "PackedInt32Array",
    "PackedInt64Array",
    "PackedFloat32Array",
    "PackedFloat64Array",
    "PackedStringArray",
    "PackedVector2Array",
    "PackedVector3Array",
    "PackedColorArray",
    "PackedVector4Array",
};

// Linear scan of CODES; true only for types this storage can represent, so RECT2I gives false.
bool held(Variant::Type t) {
  for (Variant::Type c : CODES)
    if (c == t) return true;
  return false;
}

// Relies on the packed codes being contiguous in the enum; PACKED_VECTOR4_ARRAY comes after
// PACKED_COLOR_ARRAY and is excluded.
bool is_packed(Variant::Type t) {
  return t >= Variant::PACKED_BYTE_ARRAY && t <= Variant::PACKED_COLOR_ARRAY;
}

// The components of the math types, visited in order.
template <class F>
bool components(const Storage& s, F&& f) {
  // Returns false for alternatives that are not math types, and flat relies on that. Rect2 and
  // AABB wrap position and size in temporary Variants to reuse the vector branches, giving x, y,
  // w, h for a Rect2. Basis goes by rows, Transform3D gives its basis rows then its origin (12
  // values), and Projection gives 16 values by columns.
  return std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Vector2> || std::is_same_v<T, Vector2i>) {
          f(v.x), f(v.y);
        } else if constexpr (std::is_same_v<T, Vector3> || std::is_same_v<T, Vector3i>) {
          f(v.x), f(v.y), f(v.z);
        } else if constexpr (std::is_same_v<T, Rect2> || std::is_same_v<T, AABB>) {
          components(Access::storage(Variant(v.position)), f);
          components(Access::storage(Variant(v.size)), f);
        } else if constexpr (std::is_same_v<T, Basis>) {
          for (const Vector3& r : v.rows) f(r.x), f(r.y), f(r.z);
        } else if constexpr (std::is_same_v<T, Transform3D>) {
          components(Access::storage(Variant(v.basis)), f);
          f(v.origin.x), f(v.origin.y), f(v.origin.z);
        } else if constexpr (std::is_same_v<T, Projection>) {
          for (const Vector4& c : v.columns) f(c.x), f(c.y), f(c.z), f(c.w);
        } else if constexpr (std::is_same_v<T, Color>) {
          f(v.r), f(v.g), f(v.b), f(v.a);
        } else {
          return false;
        }
        return true;
      },
      s);
}

// An empty result means "not a math type", and both compare and stringify use it that way.
std::vector<double> flat(const Storage& s) {
  std::vector<double> out;
  components(s, [&](double d) { out.push_back(d); });
  return out;
}

// Key equality for numbers: NaN matches NaN, and -0 matches 0 through ==.
bool same_number(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// FNV-1a over all eight bytes of v, low byte first.
uint32_t mix(uint32_t h, uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    h ^= uint32_t(v & 0xFF);
    h *= 16777619u;
    v >>= 8;
  }
  return h;
}

// Folds -0 into 0 and every NaN payload into one quiet NaN, so numbers that same_key treats as
// equal also hash equally.
uint32_t hash_number(uint32_t h, double d) {
  if (d == 0) d = 0;  // -0 and 0 are one key
  if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN();
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return mix(h, bits);
}

String real_text(double d, bool p_single) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  auto r =
      p_single ? std::to_chars(buf, buf + sizeof buf, float(d)) : std::to_chars(buf, buf + sizeof buf, d);
  return String(std::string(buf, r.ptr).c_str());
}

// Prints n values of c starting at from, e.g. "(1, 2.5)"; the caller keeps from + n within c.
String tuple(const std::vector<double>& c, size_t from, size_t n, bool p_single) {
  String s = "(";
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) s += ", ";
    s += real_text(c[from + i], p_single);
  }
  return s + ")";
}

// The nine packed arrays.
template <class T>
concept Packed = std::is_same_v<T, PackedByteArray> || std::is_same_v<T, PackedInt32Array> ||
    std::is_same_v<T, PackedInt64Array> || std::is_same_v<T, PackedFloat32Array> ||
    std::is_same_v<T, PackedFloat64Array> || std::is_same_v<T, PackedStringArray> ||
    std::is_same_v<T, PackedVector2Array> || std::is_same_v<T, PackedVector3Array> ||
    std::is_same_v<T, PackedColorArray>;

// Integer elements widen to int64 and floats to double, so the Array holds INT and FLOAT values; a
// byte 255 becomes int 255.
template <class P>
Array packed_to_array(const P& p) {
  Array a;
  for (const auto& e : p) {
    using E = std::decay_t<decltype(e)>;
    if constexpr (std::is_integral_v<E>)
      a.push_back(int64_t(e));
    else if constexpr (std::is_floating_point_v<E>)
      a.push_back(double(e));
    else
      a.push_back(e);
  }
  return a;
}

// E is deduced from ptrw's pointer type. Integers go through int64 and are narrowed with
// static_cast, so 300 stored in a byte array becomes 44. Other elements use Variant's conversion
// operators, so a String stored in a Vector2 array becomes (0, 0).
template <class P>
P array_to_packed(const Array& a) {
  using E = std::remove_pointer_t<decltype(std::declval<P&>().ptrw())>;
  P p;
  p.resize(a.size());
  E* w = p.ptrw();
  for (int64_t i = 0; i < a.size(); ++i) {
    const Variant& v = a[i];
    if constexpr (std::is_integral_v<E>)
      w[i] = static_cast<E>(static_cast<int64_t>(v));
    else if constexpr (std::is_floating_point_v<E>)
      w[i] = static_cast<E>(static_cast<double>(v));
    else
      w[i] = static_cast<E>(v);
  }
  return p;
}

// The same packed type is returned as held, an Array is converted element by element, and any
// other value gives an empty array.
template <class P>
P to_packed(const Storage& s) {
  if (const P* p = std::get_if<P>(&s)) return *p;
  if (const Array* a = std::get_if<Array>(&s)) return array_to_packed<P>(*a);
  return P();
}

// The caller has already entered, so the depth is above zero and string elements print quoted;
// integer elements widen to int64 and print through the INT case.
template <class P>
String packed_text(const P& p, walk::Walk& w) {
  String s = "[";
  bool first = true;
  for (const auto& e : p) {
    if (!first) s += ", ";
    first = false;
    using E = std::decay_t<decltype(e)>;
    if constexpr (std::is_integral_v<E>)
      walk::stringify(Variant(int64_t(e)), w, s);
    else
      walk::stringify(Variant(e), w, s);
  }
  return s + "]";
}

}  // namespace

// --- Objects ---------------------------------------------------------------

Variant::ObjectSlot::ObjectSlot(const Object* p_object) : object(const_cast<Object*>(p_object)) {
  // A null object records nothing more: it takes no reference and keeps no id.
  if (object == nullptr) return;
  id = object->get_instance_id();
  // When init_ref fails, the slot is emptied (null, id 0), so it holds neither a reference nor a
  // dangling pointer.
  if (auto* rc = Object::cast_to<RefCounted>(object)) {
    counted = rc->init_ref();
    if (!counted) object = nullptr, id = 0;
  }
}

// The copy shares the pointer and takes another reference only when the source holds one.
Variant::ObjectSlot::ObjectSlot(const ObjectSlot& o) : object(o.object), id(o.id), counted(o.counted) {
  if (counted) static_cast<RefCounted*>(object)->reference();
}

// Copy and swap: the copy takes its reference before the swap, and its destructor then releases
// the old value.
Variant::ObjectSlot& Variant::ObjectSlot::operator=(const ObjectSlot& o) {
  if (this != &o) {
    ObjectSlot copy(o);
    std::swap(object, copy.object);
    std::swap(id, copy.id);
    std::swap(counted, copy.counted);
  }
  return *this;
}

// Deletes the object only when unreference reports that the last reference is gone.
Variant::ObjectSlot::~ObjectSlot() {
  if (counted) {
    auto* rc = static_cast<RefCounted*>(object);
    if (rc->unreference()) memdelete(rc);
  }
}

// A counted object is kept alive by this slot. An uncounted one is returned only while ObjectDB
// still maps its id to the same pointer, so a freed object reads as null.
Object* Variant::ObjectSlot::get() const {
  if (object == nullptr) return nullptr;
  if (counted) return object;
  return ObjectDB::get_instance(id) == object ? object : nullptr;
}

// Even a null pointer makes an OBJECT value with an empty slot, not NIL.
Variant::Variant(const Object* v) : data_(ObjectSlot(v)) {}

// --- Type -----------------------------------------------------------------

Variant::Type Variant::get_type() const { return CODES[data_.index()]; }

// Outside 0..VARIANT_MAX-1 the result is "<invalid type>" rather than an out-of-range read.
String Variant::get_type_name(Type p_type) {
  return p_type >= 0 && p_type < VARIANT_MAX ? String(TYPE_NAMES[p_type]) : String("<invalid type>");
}

// The identity check comes first, so a type converts to itself even if storage cannot hold it.
// After that, both types must be held. Converting VECTOR2 to VECTOR3 gives false, since no rule
// below pairs them.
bool Variant::can_convert_strict(Type p_from, Type p_to) {
  if (p_from == p_to) return true;
  if (!held(p_from) || !held(p_to)) return false;
  if (p_to == NIL) return true;
  auto numeric = [](Type t) { return t == BOOL || t == INT || t == FLOAT; };
  auto pair = [&](Type a, Type b) { return (p_from == a && p_to == b) || (p_from == b && p_to == a); };
  if (numeric(p_from) && numeric(p_to)) return true;
  if (pair(STRING, STRING_NAME) || pair(VECTOR2, VECTOR2I) || pair(VECTOR3, VECTOR3I)) return true;
  if (p_from == NIL && p_to == OBJECT) return true;
  if ((p_from == ARRAY && is_packed(p_to)) || (is_packed(p_from) && p_to == ARRAY)) return true;
  return false;
}

bool Variant::can_convert(Type p_from, Type p_to) {
  // Beyond the strict rules: anything reads as a bool.
  return can_convert_strict(p_from, p_to) || (held(p_from) && p_to == BOOL);
}

// --- Comparison, hashing, text ------------------------------------------------

bool Variant::booleanize() const {
  // Nil is false, numbers are true when nonzero (so -0.0 is false and NaN is true), strings when
  // nonempty, RIDs when valid, objects while live, and containers when nonempty. A math type is
  // true unless it equals its default, so Vector2(0, 0) is false.
  return std::visit(
      [](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return false;
        else if constexpr (std::is_same_v<T, bool>)
          return v;
        else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, double>)
          return v != 0;
        else if constexpr (std::is_same_v<T, String> || std::is_same_v<T, StringName>)
          return !v.is_empty();
        else if constexpr (std::is_same_v<T, ::godot::RID>)
          return v.is_valid();
        else if constexpr (std::is_same_v<T, ObjectSlot>)
          return v.get() != nullptr;
        else if constexpr (requires { v.is_empty(); })
          return !v.is_empty();
        else
          return v != T();  // a math type: anything but its default value
      },
      data_);
}

// A fresh walk starts at depth 0, so a top-level String prints bare while nested strings are
// quoted.
String Variant::stringify() const {
  walk::Walk w{"stringify"};
  String s;
  walk::stringify(*this, w, s);
  return s;
}

uint32_t Variant::hash() const {
  walk::Walk w{"hash"};
  return walk::hash(*this, w);
}

// Starting deeper leaves less room before MAX_DEPTH: starting at 98 lets two nested containers be
// entered, and a third is refused.
uint32_t Variant::recursive_hash(int p_recursion_count) const {
  walk::Walk w{"hash"};
  w.depth = p_recursion_count;
  return walk::hash(*this, w);
}

// Key equality, where NaN matches NaN; KeyEqual pairs it with hash().
bool Variant::hash_compare(const Variant& p_other) const {
  walk::Walk w{"hash_compare"};
  return walk::same_key(*this, p_other, w);
}

bool Variant::operator==(const Variant& p_other) const {
  walk::Walk w{"operator=="};
  return walk::equal(*this, p_other, w);
}

// --- Conversions ------------------------------------------------------------

Variant::operator int64_t() const {
  // Any type not handled below gives 0.
  if (auto* i = std::get_if<int64_t>(&data_)) return *i;
  if (auto* b = std::get_if<bool>(&data_)) return *b ? 1 : 0;
  if (auto* d = std::get_if<double>(&data_)) {
    // Undefined in the engine: NaN gives 0 and the range saturates here.
    if (std::isnan(*d)) return 0;
    // 9223372036854775807.0 rounds to 2^63 as a double, so this catches every value too large for
    // int64. Values in range truncate toward zero, so -2.7 becomes -2.
    if (*d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (*d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(*d);
  }
  if (auto* t = std::get_if<String>(&data_)) return t->to_int();
  return 0;
}

Variant::operator double() const {
  // An int64 above 2^53 in magnitude may round on conversion.
  if (auto* d = std::get_if<double>(&data_)) return *d;
  if (auto* i = std::get_if<int64_t>(&data_)) return double(*i);
  if (auto* b = std::get_if<bool>(&data_)) return *b ? 1.0 : 0.0;
  if (auto* t = std::get_if<String>(&data_)) return t->to_float();
  return 0.0;
}

Variant::operator String() const {
  if (auto* s = std::get_if<String>(&data_)) return *s;
  if (auto* n = std::get_if<StringName>(&data_)) return String(*n);
  // Any other value reads as its text, nil as "<null>".
  return stringify();
}

// Other types go through the String conversion, so the int 5 becomes "5".
Variant::operator StringName() const {
  if (auto* n = std::get_if<StringName>(&data_)) return *n;
  return StringName(operator String());
}

namespace {
// 2147483647.0f rounds to 2^31, so >= catches every value that does not fit; the cast truncates,
// so (1.9, -1.9) becomes (1, -1).
int32_t to_int32(real_t f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(f);
}
}  // namespace

Variant::operator Vector2() const {
  if (auto* v = std::get_if<Vector2>(&data_)) return *v;
  if (auto* v = std::get_if<Vector2i>(&data_)) return Vector2(real_t(v->x), real_t(v->y));
  return Vector2();
}

Variant::operator Vector2i() const {
  if (auto* v = std::get_if<Vector2i>(&data_)) return *v;
  if (auto* v = std::get_if<Vector2>(&data_)) return Vector2i(to_int32(v->x), to_int32(v->y));
  return Vector2i();
}

Variant::operator Vector3() const {
  if (auto* v = std::get_if<Vector3>(&data_)) return *v;
  if (auto* v = std::get_if<Vector3i>(&data_)) return Vector3(real_t(v->x), real_t(v->y), real_t(v->z));
  return Vector3();
}

Variant::operator Vector3i() const {
  if (auto* v = std::get_if<Vector3i>(&data_)) return *v;
  if (auto* v = std::get_if<Vector3>(&data_)) return Vector3i(to_int32(v->x), to_int32(v->y), to_int32(v->z));
  return Vector3i();
}

// Returns the exact type or its default, with no cross-type conversion: asking a held Array for a
// Dictionary gives an empty one.
#define CV_PLAIN_CONVERSION(m_type)                       \
  Variant::operator m_type() const {                      \
    if (auto* v = std::get_if<m_type>(&data_)) return *v; \
    return m_type();                                      \
  }
CV_PLAIN_CONVERSION(Rect2)
CV_PLAIN_CONVERSION(::godot::AABB)
CV_PLAIN_CONVERSION(Color)
CV_PLAIN_CONVERSION(Transform3D)
CV_PLAIN_CONVERSION(Basis)
CV_PLAIN_CONVERSION(Projection)
CV_PLAIN_CONVERSION(::godot::RID)
CV_PLAIN_CONVERSION(Dictionary)
#undef CV_PLAIN_CONVERSION

void Variant::callp(const StringName& p_method, const Variant** p_args, int p_argcount, Variant& r_ret,
                    GDExtensionCallError& r_error) {
  // The stand-in calls methods of objects only (no built-in type's methods).
  Object* object = get_type() == OBJECT ? static_cast<Object*>(*this) : nullptr;
  // A non-object gives INVALID_METHOD; an OBJECT value whose slot is null or freed gives
  // INSTANCE_IS_NULL. Either way r_ret is reset to nil.
  if (object == nullptr) {
    r_error = {get_type() == OBJECT ? GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL
                                    : GDEXTENSION_CALL_ERROR_INVALID_METHOD,
               0, 0};
    r_ret = Variant();
    return;
  }
  // call_checked fills r_error itself.
  r_ret = engine::host::Access::call_checked(*object, p_method, p_args, p_argcount, r_error);
}

// Goes through ObjectSlot::get, so a freed uncounted object reads as null.
Variant::operator Object*() const {
  if (auto* o = std::get_if<ObjectSlot>(&data_)) return o->get();
  return nullptr;
}

// Packed types convert with widened elements; all other types give an empty Array.
Variant::operator Array() const {
  if (auto* a = std::get_if<Array>(&data_)) return *a;
  return std::visit(
      [](const auto& v) -> Array {
        if constexpr (Packed<std::decay_t<decltype(v)>>)
          return packed_to_array(v);
        else
          return Array();
      },
      data_);
}

// Each conversion below returns the same packed type as held, converts an Array element by
// element, or otherwise gives an empty array.
Variant::operator PackedByteArray() const { return to_packed<PackedByteArray>(data_); }
Variant::operator PackedInt32Array() const { return to_packed<PackedInt32Array>(data_); }
Variant::operator PackedInt64Array() const { return to_packed<PackedInt64Array>(data_); }
Variant::operator PackedFloat32Array() const { return to_packed<PackedFloat32Array>(data_); }
Variant::operator PackedFloat64Array() const { return to_packed<PackedFloat64Array>(data_); }
Variant::operator PackedStringArray() const { return to_packed<PackedStringArray>(data_); }
Variant::operator PackedVector2Array() const { return to_packed<PackedVector2Array>(data_); }
Variant::operator PackedVector3Array() const { return to_packed<PackedVector3Array>(data_); }
Variant::operator PackedColorArray() const { return to_packed<PackedColorArray>(data_); }

}  // namespace godot

// --- The walks ----------------------------------------------------------------

namespace engine::variant_walk {

using namespace godot;

// Refuses at MAX_DEPTH, at a container already on the path, or past the budget. The budget counts
// only entries that pass the first two checks, and null is never found on the path. The error
// prints once per walk. After a true result the caller must call leave exactly once; after a false
// one it must not call it.
bool Walk::enter(const void* p_container) {
  bool inside = p_container != nullptr && std::find(path.begin(), path.end(), p_container) != path.end();
  if (depth >= MAX_DEPTH || inside || ++containers > MAX_CONTAINERS) {
    if (!overflow) engine::host::engine_error(function, "Max recursion reached.");
    overflow = true;
    return false;
  }
  ++depth;
  path.push_back(p_container);
  return true;
}

namespace {

// Equality of two values of one type; p_as_key makes a NaN equal a NaN.
bool compare(const Variant& a, const Variant& b, Walk& w, bool p_as_key) {
  const Storage& x = Access::storage(a);
  const Storage& y = Access::storage(b);
  // Different alternatives are unequal here, so int 1 does not equal float 1.0.
  if (x.index() != y.index()) return false;
  auto element = [&](const Variant& p, const Variant& q) {
    return p_as_key ? same_key(p, q, w) : equal(p, q, w);
  };
  if (auto* d = std::get_if<double>(&x))
    return p_as_key ? same_number(*d, std::get<double>(y)) : *d == std::get<double>(y);
  // Objects match by instance id, not by pointer.
  if (auto* o = std::get_if<ObjectSlot>(&x)) return o->id == std::get<ObjectSlot>(y).id;
  if (auto* arr = std::get_if<Array>(&x)) {
    const Array& other = std::get<Array>(y);
    // Shared storage is equal without a walk, so comparing an array with itself never trips the
    // path check.
    if (Access::same(*arr, other)) return true;
    if (arr->size() != other.size()) return false;
    // A refused entry counts as unequal.
    if (!w.enter(Access::data(*arr))) return false;
    bool same = true;
    for (int64_t i = 0; same && i < arr->size(); ++i) same = element((*arr)[i], other[i]);
    w.leave();
    return same;
  }
  if (auto* dict = std::get_if<Dictionary>(&x)) {
    const Dictionary& other = std::get<Dictionary>(y);
    if (Access::same(*dict, other)) return true;
    if (dict->size() != other.size()) return false;
    if (!w.enter(Access::data(*dict))) return false;
    // Keys are matched within this walk (a lookup through the table's index
    // would start walks of its own, without this one's limits): in order
    // first, the usual case, then by search.
    const auto& mine = Access::data(*dict)->entries;
    const auto& theirs = Access::data(other)->entries;
    bool same = true;
    bool in_order = true;
    // Sizes are equal, so q never runs past the end. A value mismatch at matching keys ends with
    // in_order still true and skips the search; a key mismatch moves to the search.
    for (auto p = mine.begin(), q = theirs.begin(); in_order && same && p != mine.end(); ++p, ++q) {
      in_order = same_key(p->first, q->first, w);
      if (in_order) same = element(p->second, q->second);
    }
    if (!in_order) {
      same = true;
      // Quadratic fallback: {a: 1, b: 2} against {b: 2, a: 1} fails the first pass at a versus b,
      // then finds each key here. With equal sizes and unique keys, finding every key covers all
      // of theirs.
      for (auto p = mine.begin(); same && p != mine.end(); ++p) {
        auto q = std::find_if(theirs.begin(), theirs.end(),
                              [&](const auto& e) { return same_key(p->first, e.first, w); });
        same = q != theirs.end() && element(p->second, q->second);
      }
    }
    w.leave();
    return same;
  }
  // Both sides hold the same alternative, so fy has the same length as fx.
  std::vector<double> fx = flat(x);
  if (!fx.empty()) {
    std::vector<double> fy = flat(y);
    for (size_t i = 0; i < fx.size(); ++i)
      if (p_as_key ? !same_number(fx[i], fy[i]) : fx[i] != fy[i]) return false;
    return true;
  }
  // Float elements of packed arrays go through same_key, so NaN elements match. Other types, nil
  // included, use their own ==.
  if (p_as_key) {
    // Packed float-valued arrays: element by element, NaN equal to NaN.
    return std::visit(
        [&](const auto& v) -> bool {
          using T = std::decay_t<decltype(v)>;
          if constexpr (Packed<std::decay_t<decltype(v)>>) {
            const auto& p = v;
            const auto& q = std::get<T>(y);
            if (p.size() != q.size()) return false;
            for (int64_t i = 0; i < p.size(); ++i)
              if (!same_key(Variant(p[i]), Variant(q[i]), w)) return false;
            return true;
          } else {
            return v == std::get<T>(y);
          }
        },
        x);
  }
  // Plain equality: everything left, packed arrays included, uses the type's own ==.
  return std::visit(
      [&](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        return v == std::get<T>(y);
      },
      x);
}

}  // namespace

bool equal(const Variant& a, const Variant& b, Walk& w) { return compare(a, b, w, false); }

// Dictionaries use this to match keys.
bool same_key(const Variant& a, const Variant& b, Walk& w) { return compare(a, b, w, true); }

uint32_t hash(const Variant& v, Walk& w) {
  const Storage& s = Access::storage(v);
  // The seed folds in the type code, so bool true and int 1, which both mix the value 1, still
  // hash apart.
  uint32_t h = mix(2166136261u, uint64_t(v.get_type()));
  return std::visit(
      [&](const auto& x) -> uint32_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return h;
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int64_t>) {
          return mix(h, uint64_t(x));
        } else if constexpr (std::is_same_v<T, double>) {
          return hash_number(h, x);
        } else if constexpr (std::is_same_v<T, String> || std::is_same_v<T, StringName>) {
          return mix(h, x.hash());
        } else if constexpr (std::is_same_v<T, ::godot::RID>) {
          return mix(h, uint64_t(x.get_id()));
        } else if constexpr (std::is_same_v<T, ObjectSlot>) {
          return mix(h, x.id);
        } else if constexpr (std::is_same_v<T, Array>) {
          // A refused entry returns the hash so far. Elements fold in order, so array hashes
          // depend on order.
          if (!w.enter(Access::data(x))) return h;
          for (int64_t i = 0; i < x.size(); ++i) h = mix(h, hash(x[i], w));
          w.leave();
          return h;
        } else if constexpr (std::is_same_v<T, Dictionary>) {
          // Order-free, as equality of dictionaries is.
          if (!w.enter(Access::data(x))) return h;
          // The per-entry hashes are summed (wrapping at 2^32), which is order-free, so {a: 1, b:
          // 2} and {b: 2, a: 1} hash alike, matching compare's search.
          uint32_t sum = 0;
          for (const auto& [k, val] : Access::data(x)->entries) sum += mix(hash(k, w), hash(val, w));
          w.leave();
          return mix(h, sum);
        } else if constexpr (Packed<std::decay_t<decltype(x)>>) {
          // Non-integer elements are hashed as fresh Variants, so float elements go through
          // hash_number and follow same_key's NaN rule.
          for (const auto& e : x) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_integral_v<E>)
              h = mix(h, uint64_t(int64_t(e)));
            else
              h = mix(h, hash(Variant(e), w));
          }
          return h;
        } else {
          // Each component goes through hash_number, so a -0 component hashes like 0, as
          // same_number allows.
          components(s, [&](double d) { h = hash_number(h, d); });
          return h;
        }
      },
      s);
}

void stringify(const Variant& v, Walk& w, String& out) {
  const Storage& s = Access::storage(v);
  // True inside any container; packed arrays count too, since they enter with null.
  const bool nested = w.depth > 0;
  std::vector<double> c = flat(s);
  switch (v.get_type()) {
    case Variant::NIL:
      out += "<null>";
      return;
    case Variant::BOOL:
      out += std::get<bool>(s) ? "true" : "false";
      return;
    case Variant::INT:
      out += String::num_int64(std::get<int64_t>(s));
      return;
    // Digits and a minus sign only means integral text, so 3.0 prints "3.0", while "2.5", "1e+20",
    // "nan" and "inf" stay as they are.
    case Variant::FLOAT: {
      String t = real_text(std::get<double>(s), false);
      bool plain = true;
      for (char32_t ch : Access::chars(t)) plain = plain && ((ch >= '0' && ch <= '9') || ch == '-');
      out += plain ? t + ".0" : t;
      return;
    }
    case Variant::STRING:
      // ["a"] prints with quotes, while a bare a prints as it is.
      out += nested ? String("\"") + std::get<String>(s) + "\"" : std::get<String>(s);
      return;
    case Variant::STRING_NAME:
      out +=
          nested ? String("&\"") + String(std::get<StringName>(s)) + "\"" : String(std::get<StringName>(s));
      return;
    case Variant::VECTOR2:
    case Variant::VECTOR2I:
    case Variant::VECTOR3:
    case Variant::VECTOR3I:
    case Variant::COLOR:
      out += tuple(c, 0, c.size(), true);
      return;
    case Variant::RECT2:
    case Variant::AABB: {
      // Each half of the flat list is one vector: 2 and 2 values for a Rect2, 3 and 3 for an AABB.
      size_t n = c.size() / 2;
      out += String("[P: ") + tuple(c, 0, n, true) + ", S: " + tuple(c, n, n, true) + "]";
      return;
    }
    case Variant::BASIS:
    case Variant::TRANSFORM3D: {
      // Prints columns through get_column, although components visits rows; a Transform3D also
      // prints its origin as O.
      const Basis& b = v.get_type() == Variant::BASIS ? std::get<Basis>(s) : std::get<Transform3D>(s).basis;
      const char* names[] = {"[X: ", ", Y: ", ", Z: "};
      for (int i = 0; i < 3; ++i) {
        Vector3 col = b.get_column(i);
        out += String(names[i]) + tuple({col.x, col.y, col.z}, 0, 3, true);
      }
      if (v.get_type() == Variant::TRANSFORM3D) {
        const Vector3& o = std::get<Transform3D>(s).origin;
        out += String(", O: ") + tuple({o.x, o.y, o.z}, 0, 3, true);
      }
      out += "]";
      return;
    }
    case Variant::PROJECTION: {
      // One line per row, as the engine prints a matrix.
      const Projection& p = std::get<Projection>(s);
      // Each row starts on a new line and reads columns[k][r] across the four columns.
      for (int r = 0; r < 4; ++r) {
        out += "\n";
        for (int k = 0; k < 4; ++k)
          out += (k > 0 ? String(", ") : String()) + real_text(p.columns[k][r], true);
      }
      return;
    }
    case Variant::RID:
      out += String("RID(") + String::num_int64(std::get<::godot::RID>(s).get_id()) + ")";
      return;
    case Variant::OBJECT: {
      const auto& slot = std::get<ObjectSlot>(s);
      Object* o = slot.get();
      // "<Class#id>" for a live object, "<Freed Object>" when an id is kept but the object is
      // gone, "<Object#null>" for an empty slot.
      if (o != nullptr)
        out += String("<") + o->get_class() + "#" + String::num_int64(int64_t(slot.id)) + ">";
      else
        out += slot.id != 0 ? "<Freed Object>" : "<Object#null>";
      return;
    }
    case Variant::DICTIONARY: {
      // A refused entry prints "{...}" in place of the contents.
      if (!w.enter(Access::data(std::get<Dictionary>(s)))) {
        out += "{...}";
        return;
      }
      out += "{";
      bool first = true;
      for (const auto& [k, val] : Access::data(std::get<Dictionary>(s))->entries) {
        // Prints "{ a: 1, b: 2 }", or "{}" when empty.
        out += first ? " " : ", ";
        first = false;
        stringify(k, w, out);
        out += ": ";
        stringify(val, w, out);
      }
      out += first ? "}" : " }";
      w.leave();
      return;
    }
    case Variant::ARRAY: {
      // A refused entry prints "[...]".
      if (!w.enter(Access::data(std::get<Array>(s)))) {
        out += "[...]";
        return;
      }
      const Array& a = std::get<Array>(s);
      out += "[";
      for (int64_t i = 0; i < a.size(); ++i) {
        if (i > 0) out += ", ";
        stringify(a[i], w, out);
      }
      out += "]";
      w.leave();
      return;
    }
    default:
      if (!w.enter(nullptr)) {  // elements of a packed array print as nested values
        out += "[...]";
        return;
      }
      std::visit(
          [&](const auto& x) {
            if constexpr (Packed<std::decay_t<decltype(x)>>) out += packed_text(x, w);
          },
          s);
      w.leave();
      return;
  }
}

Variant deep_copy(const Variant& v, Walk& w) {
  // Arrays and dictionaries are rebuilt element by element. A refused entry leaves that copy
  // empty, and any other value is returned as it is.
  if (auto* a = std::get_if<Array>(&Access::storage(v))) {
    Array copy;
    if (!w.enter(Access::data(*a))) return copy;
    for (int64_t i = 0; i < a->size(); ++i) copy.push_back(deep_copy((*a)[i], w));
    w.leave();
    return copy;
  }
  if (auto* d = std::get_if<Dictionary>(&Access::storage(v))) {
    Dictionary copy;
    if (!w.enter(Access::data(*d))) return copy;
    // Keys are deep-copied too, and walking entries in order keeps the insertion order.
    for (const auto& [k, val] : Access::data(*d)->entries) copy[deep_copy(k, w)] = deep_copy(val, w);
    w.leave();
    return copy;
  }
  return v;
}

}  // namespace engine::variant_walk
