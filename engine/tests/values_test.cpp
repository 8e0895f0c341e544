/*
 * Tests check Variant, Dictionary, Array, packed arrays, String and math types against the
 * engine's rules, each under an et::Host that records engine messages. value_errors narrows that
 * record to engine errors, so a refused operation is checked as one more error and an unchanged
 * value. Most tests walk tables of rows, a value with its expected type code, conversion or text,
 * and label each failure with its row. The last test builds containers that hold themselves and
 * releases them through et::break_cycles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "engine/src/testing/testing.hpp"

using namespace godot;
namespace et = engine::testing;

namespace {

// Items keep their own Variant types, so {1, "x"} holds an int and a String.
Array array_of(std::initializer_list<Variant> items) {
  Array a;
  for (const Variant& v : items) a.push_back(v);
  return a;
}

size_t value_errors(const et::Host& host) { return host.count(et::Origin::engine, et::Kind::error); }

}  // namespace

TEST(Variant, EachHeldTypeRoundTripsWithItsCode) {
  et::Host host;
  Dictionary dict;
  dict["k"] = 1;
  Object* object = memnew(Object);
  struct Row {
    Variant value;
    Variant::Type code;
    Variant back;  // the value read back through its type's conversion
  };
  // back converts value to its C++ type and wraps it again, so each row exercises one type's
  // conversion in both directions.
  const Row rows[] = {
      {Variant(), Variant::NIL, Variant()},
      {Variant(true), Variant::BOOL, Variant(bool(Variant(true)))},
      {Variant(int64_t(-7)), Variant::INT, Variant(int64_t(Variant(int64_t(-7))))},
      {Variant(2.5), Variant::FLOAT, Variant(double(Variant(2.5)))},
      {Variant(String("s")), Variant::STRING, Variant(String(Variant(String("s"))))},
      {Variant(StringName("n")), Variant::STRING_NAME, Variant(StringName(Variant(StringName("n"))))},
      {Variant(Vector2(1, 2)), Variant::VECTOR2, Variant(Vector2(Variant(Vector2(1, 2))))},
      {Variant(Vector2i(1, 2)), Variant::VECTOR2I, Variant(Vector2i(Variant(Vector2i(1, 2))))},
      {Variant(Vector3(1, 2, 3)), Variant::VECTOR3, Variant(Vector3(Variant(Vector3(1, 2, 3))))},
      {Variant(Vector3i(1, 2, 3)), Variant::VECTOR3I, Variant(Vector3i(Variant(Vector3i(1, 2, 3))))},
      {Variant(Rect2(1, 2, 3, 4)), Variant::RECT2, Variant(Rect2(Variant(Rect2(1, 2, 3, 4))))},
      {Variant(AABB({1, 2, 3}, {4, 5, 6})), Variant::AABB,
       Variant(AABB(Variant(AABB({1, 2, 3}, {4, 5, 6}))))},
      {Variant(Color(0.5f, 0.25f, 1)), Variant::COLOR, Variant(Color(Variant(Color(0.5f, 0.25f, 1))))},
      {Variant(Transform3D(Basis(), {1, 2, 3})), Variant::TRANSFORM3D,
       Variant(Transform3D(Variant(Transform3D(Basis(), {1, 2, 3}))))},
      {Variant(Basis::from_scale({2, 3, 4})), Variant::BASIS,
       Variant(Basis(Variant(Basis::from_scale({2, 3, 4}))))},
      {Variant(Projection::create_perspective(70, 1.5f, 0.1f, 100)), Variant::PROJECTION,
       Variant(Projection(Variant(Projection::create_perspective(70, 1.5f, 0.1f, 100))))},
      {Variant(engine::testing::rid(9)), Variant::RID, Variant(RID(Variant(engine::testing::rid(9))))},
      {Variant(object), Variant::OBJECT, Variant(static_cast<Object*>(Variant(object)))},
      {Variant(dict), Variant::DICTIONARY, Variant(Dictionary(Variant(dict)))},
      {Variant(array_of({1, "x"})), Variant::ARRAY, Variant(Array(Variant(array_of({1, "x"}))))},
      {Variant(PackedByteArray{1, 255}), Variant::PACKED_BYTE_ARRAY,
       Variant(PackedByteArray(Variant(PackedByteArray{1, 255})))},
      {Variant(PackedInt32Array{-1, 5}), Variant::PACKED_INT32_ARRAY,
       Variant(PackedInt32Array(Variant(PackedInt32Array{-1, 5})))},
      {Variant(PackedInt64Array{int64_t(1) << 40}), Variant::PACKED_INT64_ARRAY,
       Variant(PackedInt64Array(Variant(PackedInt64Array{int64_t(1) << 40})))},
      {Variant(PackedFloat32Array{0.5f}), Variant::PACKED_FLOAT32_ARRAY,
       Variant(PackedFloat32Array(Variant(PackedFloat32Array{0.5f})))},
      {Variant(PackedFloat64Array{0.1}), Variant::PACKED_FLOAT64_ARRAY,
       Variant(PackedFloat64Array(Variant(PackedFloat64Array{0.1})))},
      {Variant(PackedStringArray{"a", "b"}), Variant::PACKED_STRING_ARRAY,
       Variant(PackedStringArray(Variant(PackedStringArray{"a", "b"})))},
      {Variant(PackedVector2Array{{1, 2}}), Variant::PACKED_VECTOR2_ARRAY,
       Variant(PackedVector2Array(Variant(PackedVector2Array{{1, 2}})))},
      {Variant(PackedVector3Array{{1, 2, 3}}), Variant::PACKED_VECTOR3_ARRAY,
       Variant(PackedVector3Array(Variant(PackedVector3Array{{1, 2, 3}})))},
      {Variant(PackedColorArray{Color(1, 0, 0)}), Variant::PACKED_COLOR_ARRAY,
       Variant(PackedColorArray(Variant(PackedColorArray{Color(1, 0, 0)})))},
  };
  // Fails if a row is added or dropped without this count changing with it.
  ASSERT_EQ(std::size(rows), 29u);
  for (const Row& row : rows) {
    SCOPED_TRACE(String(Variant::get_type_name(row.code)).utf8().get_data());
    EXPECT_EQ(row.value.get_type(), row.code);
    EXPECT_EQ(row.back.get_type(), row.code);
    EXPECT_TRUE(row.back == row.value);
    // Equal values must hash equally, or a key converted and wrapped again would miss in a
    // Dictionary.
    EXPECT_EQ(row.back.hash(), row.value.hash());
  }
  // These type codes are fixed numbers; a reordered enum fails here.
  EXPECT_EQ(Variant::DICTIONARY, 27);
  EXPECT_EQ(Variant::ARRAY, 28);
  EXPECT_EQ(Variant::PACKED_COLOR_ARRAY, 37);
  EXPECT_EQ(Variant::VARIANT_MAX, 39);
  memdelete(object);
}

TEST(Variant, ConversionsFollowTheEngineRules) {
  et::Host host;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct IntRow {
    Variant from;
    int64_t to;
  };
  // A float truncates toward zero (-2.7 → -2, 2.7 → 2), NaN gives 0, 1e300 saturates to INT64_MAX,
  // a non-numeric type such as Vector2 gives 0, and a String is parsed.
  const IntRow ints[] = {
      {Variant(-2.7), -2},
      {Variant(2.7), 2},
      {Variant(true), 1},
      {Variant(nan), 0},
      {Variant(1e300), std::numeric_limits<int64_t>::max()},
      {Variant(Vector2(1, 2)), 0},
      {Variant(String("5")), 5},
  };
  for (const IntRow& row : ints)
    EXPECT_EQ(int64_t(row.from), row.to) << String(row.from.stringify()).utf8().get_data();
  EXPECT_EQ(double(Variant(3)), 3.0);
  EXPECT_EQ(double(Variant(true)), 1.0);
  // 3.9f truncates to 3.
  EXPECT_EQ(int32_t(Variant(3.9f)), 3);

  // Numbers and texts read as bool by booleanize.
  EXPECT_FALSE(bool(Variant(0.0)));
  EXPECT_TRUE(bool(Variant(String("x"))));
  EXPECT_FALSE(bool(Variant(String())));

  PackedFloat32Array floats{0.5f, -1.0f};
  // A packed array read as Array gives one FLOAT Variant per element.
  Array as_array = Variant(floats);
  ASSERT_EQ(as_array.size(), 2);
  EXPECT_EQ(as_array[0].get_type(), Variant::FLOAT);
  EXPECT_EQ(PackedFloat32Array(Variant(as_array)), floats);
  // Element by element: 1.9 truncates to 1, "x" reads as 0, 7 stays 7.
  EXPECT_EQ(PackedInt32Array(Variant(array_of({1.9, "x", 7}))), (PackedInt32Array{1, 0, 7}));

  EXPECT_EQ(String(Variant(StringName("name"))), String("name"));
  EXPECT_EQ(StringName(Variant(String("name"))), StringName("name"));
  EXPECT_EQ(static_cast<Object*>(Variant()), nullptr);
  // Each component truncates toward zero: 1.7 → 1, -1.7 → -1.
  EXPECT_EQ(Vector2i(Variant(Vector2(1.7f, -1.7f))), Vector2i(1, -1));
  // A value that is not a dictionary reads as an empty Dictionary.
  EXPECT_EQ(Dictionary(Variant(5)).size(), 0);
}

// A String read as a number is parsed as the engine's String::to_int and
// String::to_float read it; any value reads as a String by its text.
TEST(Variant, TextsReadAsNumbersAndValuesAsTexts) {
  et::Host host;
  struct NumberRow {
    const char* text;
    int64_t as_int;
    double as_float;
  };
  // to_int keeps a leading minus and every digit, skips letters and stops at a '.': "x1y2z3" →
  // 123, "1e3" → 13, "-1.2.3" → -1, ".5" → 0. to_float stops where the number stops: "12ab3" → 12,
  // "-1.2.3" → -1.2, "1e" → 1.
  const NumberRow numbers[] = {
      {"123", 123, 123.0}, {"x1y2z3", 123, 0.0},     {"-1.2.3", -1, -1.2}, {"12ab3", 123, 12.0},
      {"1e3", 13, 1000.0}, {"  -2.5e-1", -2, -0.25}, {"1e", 1, 1.0},       {".5", 0, 0.5},
      {"", 0, 0.0},        {"abc", 0, 0.0},
  };
  for (const NumberRow& row : numbers) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(int64_t(Variant(String(row.text))), row.as_int);
    EXPECT_EQ(double(Variant(String(row.text))), row.as_float);
    // The same parse narrowed to 32 bits; every value in the table fits.
    EXPECT_EQ(int32_t(Variant(String(row.text))), int32_t(row.as_int));
  }
  EXPECT_EQ(host.count(et::Origin::engine), 0u);
  // Twenty digits overflow int64, and the result saturates to INT64_MAX.
  EXPECT_EQ(int64_t(Variant(String("99999999999999999999"))), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(host.count(et::Origin::engine), 1u);  // the engine prints the overflow

  struct TextRow {
    Variant value;
    const char* text;
  };
  const TextRow texts[] = {
      {Variant(), "<null>"},
      {Variant(5), "5"},
      {Variant(true), "true"},
      {Variant(String("as is")), "as is"},
      {Variant(StringName("name")), "name"},
  };
  for (const TextRow& row : texts) {
    EXPECT_EQ(String(row.value), String(row.text));
    EXPECT_EQ(StringName(row.value), StringName(row.text));
  }
  // Any other type reads as String through its stringify text.
  for (const Variant& v :
       {Variant(2.5), Variant(Vector2(1, 2)), Variant(array_of({1, "a"})), Variant(Color(1, 0, 0))})
    EXPECT_EQ(String(v), v.stringify());
}

TEST(Variant, StrictConversionTable) {
  using T = Variant::Type;
  struct Row {
    T from, to;
    bool allowed;
  };
  // Strict rules allow number and bool casts, String and StringName either way, vector float and
  // int forms, nil to object and Array to or from packed arrays, but refuse text to number, number
  // to text, object to number, nil to int, and changes of shape such as Vector2 to Vector3.
  const Row rows[] = {
      {T::INT, T::INT, true},
      {T::INT, T::FLOAT, true},
      {T::FLOAT, T::INT, true},
      {T::BOOL, T::INT, true},
      {T::FLOAT, T::BOOL, true},
      {T::STRING, T::STRING_NAME, true},
      {T::STRING_NAME, T::STRING, true},
      {T::VECTOR2, T::VECTOR2I, true},
      {T::VECTOR3I, T::VECTOR3, true},
      {T::NIL, T::OBJECT, true},
      {T::ARRAY, T::PACKED_COLOR_ARRAY, true},
      {T::PACKED_BYTE_ARRAY, T::ARRAY, true},
      {T::STRING, T::INT, false},
      {T::INT, T::STRING, false},
      {T::DICTIONARY, T::ARRAY, false},
      {T::VECTOR2, T::VECTOR3, false},
      {T::OBJECT, T::INT, false},
      {T::PACKED_INT32_ARRAY, T::PACKED_INT64_ARRAY, false},
      {T::NIL, T::INT, false},
      {T::CALLABLE, T::CALLABLE, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Variant::can_convert_strict(r.from, r.to), r.allowed) << r.from << " -> " << r.to;
    // Whatever the strict rules allow, the loose rules allow as well.
    if (r.allowed) {
      EXPECT_TRUE(Variant::can_convert(r.from, r.to));
    }
  }
  // String to bool is allowed only by the loose rules.
  EXPECT_TRUE(Variant::can_convert(T::STRING, T::BOOL));
  EXPECT_FALSE(Variant::can_convert_strict(T::STRING, T::BOOL));
}

TEST(Dictionary, KeepsInsertionOrderAndStrictKeys) {
  et::Host host;
  Dictionary d;
  d["a"] = 1;
  d["b"] = 2;
  d["c"] = 3;
  EXPECT_TRUE(d.erase("a"));
  d["a"] = 4;
  // Erasing "a" and setting it again puts it last: order follows when each current entry was
  // inserted.
  EXPECT_EQ(d.keys(), array_of({"b", "c", "a"}));
  EXPECT_EQ(d.values(), array_of({2, 3, 4}));

  Dictionary keys;
  keys[5] = "int";
  // Keys compare with their type: int 5, float 5.0, String "5" and StringName "5" are four
  // separate keys.
  keys[5.0] = "float";
  keys[String("5")] = "String";
  keys[StringName("5")] = "StringName";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  keys[nan] = "nan";
  // NaN keys match each other, so the second write replaces the first: 5 keys in all.
  keys[nan] = "nan again";
  EXPECT_EQ(keys.size(), 5);
  EXPECT_EQ(String(keys.get(5.0, Variant())), String("float"));
  EXPECT_EQ(String(keys.get(nan, Variant())), String("nan again"));

  // A plain copy shares the table, so d sees "d"; duplicate makes a separate table that d does not
  // see.
  Dictionary copy = d;
  copy["d"] = 5;
  EXPECT_TRUE(d.has("d"));
  Dictionary dup = d.duplicate();
  dup["e"] = 6;
  EXPECT_FALSE(d.has("e"));
  EXPECT_FALSE(dup == d);
  EXPECT_TRUE(d.duplicate() == d);

  EXPECT_EQ(String(Variant(d.get("missing", "fallback"))), String("fallback"));
  EXPECT_EQ(value_errors(host), 0u);
  // Reading a missing key through const operator[] gives nil with one error and adds nothing; get
  // with a fallback reports nothing.
  const Dictionary& read = d;
  EXPECT_EQ(read["missing"].get_type(), Variant::NIL);
  EXPECT_EQ(value_errors(host), 1u);
  EXPECT_FALSE(d.has("missing"));
}

TEST(Dictionary, ReadOnlyRefusesWrites) {
  et::Host host;
  Dictionary d;
  d["a"] = 1;
  d.make_read_only();
  d["a"] = 2;  // lands in a scratch copy
  d["b"] = 3;  // refused with a print
  EXPECT_FALSE(d.set("a", 5));
  EXPECT_FALSE(d.erase("a"));
  d.clear();
  EXPECT_EQ(d.size(), 1);
  EXPECT_EQ(int64_t(d["a"]), 1);
  // Four errors: the refused "b" write, set, erase and clear; the write to "a" reports nothing.
  EXPECT_EQ(value_errors(host), 4u);
  Array a = array_of({1});
  a.make_read_only();
  a.push_back(2);
  a.set(0, 5);
  EXPECT_EQ(a, array_of({1}));
  // push_back and set on the read-only array add two more errors and leave it as {1}.
  EXPECT_EQ(value_errors(host), 6u);
}

TEST(Dictionary, LargeTablesFindEveryKeyThroughErasesAndReinserts) {
  et::Host host;
  // Past a few entries the table is searched by hash: keys of three types,
  // a scattered third erased (and a hole's neighbours found again), half of
  // those put back at the end, against a plain list of what must be there.
  const auto key_of = [](int i) {
    return i % 3 == 0   ? Variant(i)
           : i % 3 == 1 ? Variant(String(std::to_string(i).c_str()))
                        : Variant(double(i) + 0.5);
  };
  Dictionary d;
  std::vector<std::pair<int, int>> expected;  // key number, value, in order
  for (int i = 0; i < 300; ++i) {
    d[key_of(i)] = i;
    expected.emplace_back(i, i);
  }
  std::vector<int> erased;
  for (int i = 0; i < 100; ++i) {
    // 7 and 300 share no factor, so the 100 values of (7i + 1) mod 300 are distinct: 1, 8, …, 295,
    // then 2, 9, …
    const int k = (7 * i + 1) % 300;
    EXPECT_TRUE(d.erase(key_of(k))) << k;
    // expected mirrors the dictionary: insertion order with erased keys removed.
    std::erase_if(expected, [k](const auto& e) { return e.first == k; });
    erased.push_back(k);
  }
  for (std::size_t i = 0; i < erased.size(); i += 2) {
    // Every other erased key returns with value 1000 + key, appended at the end.
    d[key_of(erased[i])] = 1000 + erased[i];
    expected.emplace_back(erased[i], 1000 + erased[i]);
  }
  // 300 − 100 + 50 = 250 entries.
  ASSERT_EQ(d.size(), int64_t(expected.size()));
  Array keys;
  for (const auto& [k, v] : expected) {
    keys.push_back(key_of(k));
    EXPECT_EQ(int64_t(d.get(key_of(k), -1)), v) << k;
  }
  EXPECT_EQ(d.keys(), keys);
  // The erased keys at odd positions were never put back and must stay missing.
  for (std::size_t i = 1; i < erased.size(); i += 2) EXPECT_FALSE(d.has(key_of(erased[i]))) << erased[i];
  d.clear();
  EXPECT_FALSE(d.has(key_of(5)));
  // Refilling after clear must work on the emptied table.
  for (int i = 0; i < 20; ++i) d[key_of(i)] = i;
  EXPECT_EQ(int64_t(d[key_of(19)]), 19);
  EXPECT_EQ(value_errors(host), 0u);
}

TEST(Containers, PackedArraysCopyOnWriteWhileArraysShare) {
  et::Host host;
  PackedInt32Array p{1, 2, 3};
  PackedInt32Array p_copy = p;
  p.set(0, 10);
  p.ptrw()[1] = 20;
  p.push_back(4);
  // Writes through set, ptrw and push_back each leave the shared buffer alone, so p_copy keeps 1,
  // 2, 3.
  EXPECT_EQ(p_copy, (PackedInt32Array{1, 2, 3}));
  EXPECT_EQ(p, (PackedInt32Array{10, 20, 3, 4}));
  // Writing through a range for loop copies shared elements first; reading
  // through a const one does not write.
  PackedInt32Array q = p_copy;
  for (int32_t& v : q) v *= 2;
  int32_t sum = 0;
  for (const int32_t v : static_cast<const PackedInt32Array&>(p_copy)) sum += v;
  EXPECT_EQ(q, (PackedInt32Array{2, 4, 6}));
  EXPECT_EQ(sum, 6);
  // Appending q to itself gives the old three values twice.
  q.append_array(q);
  EXPECT_EQ(q, (PackedInt32Array{2, 4, 6, 2, 4, 6}));

  Array a = array_of({1, 2});
  Array a_copy = a;
  a.push_back(3);
  a[0] = 9;
  // Array copies share storage, so a_copy sees both the push and the write to a.
  EXPECT_EQ(a_copy, array_of({9, 2, 3}));

  // Outside the array: an error print, nil or the default read, no write.
  EXPECT_EQ(a.get(7).get_type(), Variant::NIL);
  a.set(-1, 5);
  EXPECT_EQ(p.get(9), 0);
  p.set(9, 1);
  // Four errors: a.get(7), a.set(-1, 5), p.get(9) and p.set(9, 1); both sizes stay as they were.
  EXPECT_EQ(value_errors(host), 4u);
  EXPECT_EQ(a.size(), 3);
  EXPECT_EQ(p.size(), 4);
}

TEST(ContainersDeathTest, PackedIndexOutsideIsFatal) {
  // The threadsafe style runs the child by executing the test binary again instead of forking the
  // current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PackedFloat32Array p{1.0f};
  // Unlike get and set, operator[] out of range aborts with a message containing "out of bounds".
  EXPECT_DEATH((void)p[3], "out of bounds");
}

// Run once under ThreadSanitizer: values built on a worker, read on the
// main thread, while a shared copy is written on both sides.
TEST(Containers, PackedArrayFilledOnAnotherThread) {
  et::Host host;
  PackedFloat32Array base{1, 2, 3};
  PackedFloat32Array handed;
  std::thread worker([&handed, base] {
    // base is captured by value, so mine starts out sharing base's buffer with the main thread's
    // copies; resize and ptrw must not write into that shared buffer.
    PackedFloat32Array mine = base;  // shared with the main thread's copy
    mine.resize(1000);
    float* w = mine.ptrw();
    for (int i = 0; i < 1000; ++i) w[i] = float(i);
    handed = mine;
  });
  PackedFloat32Array main_copy = base;
  // The main thread writes its own shared copy while the worker runs; base must still read 1, 2, 3
  // afterwards.
  main_copy.set(0, -1);
  worker.join();
  ASSERT_EQ(handed.size(), 1000);
  double sum = 0;
  for (int64_t i = 0; i < handed.size(); ++i) sum += handed[i];
  // 0 + 1 + … + 999 = 999 × 1000 / 2 = 499500.
  EXPECT_EQ(sum, 999.0 * 1000 / 2);
  EXPECT_EQ(base, (PackedFloat32Array{1, 2, 3}));
  EXPECT_EQ(main_copy[0], -1);
}

TEST(String, Utf8InAndOut) {
  et::Host host;
  for (const char* text : {"Türkiye", "ß", "\xF0\x9F\x8C\xBE"}) {
    String s = String::utf8(text);
    // Each text comes back from String byte for byte.
    EXPECT_EQ(std::string(s.utf8().get_data()), text);
    EXPECT_EQ(s.utf8().length(), int64_t(std::strlen(text)));
  }
  // The four-byte sequence is one character, and "Türkiye" is 7 characters though ü takes two
  // bytes.
  EXPECT_EQ(String::utf8("\xF0\x9F\x8C\xBE").length(), 1);
  EXPECT_EQ(String::utf8("Türkiye").length(), 7);
  // The plain constructor reads Latin-1: forgetting utf8 shows.
  EXPECT_EQ(String("ß").length(), 2);
  EXPECT_EQ(value_errors(host), 0u);

  struct Row {
    const char* bytes;
    std::u32string decoded;
  };
  // Each bad input makes parse_utf8 return ERR_INVALID_DATA, puts one U+FFFD where each rejected
  // piece was and prints one error.
  const Row bad[] = {
      {"a\xFF"
       "b",
       U"a\uFFFDb"},        // a byte that starts nothing
      {"\xC3", U"\uFFFD"},  // cut short at the end
      {"\xE2\x82"
       "x",
       U"\uFFFDx"},                                       // cut short before a character
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
  };
  for (const Row& row : bad) {
    host.clear_messages();
    String s;
    EXPECT_EQ(s.parse_utf8(row.bytes), ERR_INVALID_DATA);
    EXPECT_EQ(engine::testing::chars(s), row.decoded) << row.bytes;
    EXPECT_EQ(value_errors(host), 1u);
  }
  EXPECT_EQ(String("ab") + String::utf8("ß"), String::utf8("abß"));
  EXPECT_LT(String("a"), String("b"));
  // -255 in base 16 is "-ff", in lowercase.
  EXPECT_EQ(String::num_int64(-255, 16), String("-ff"));
  EXPECT_EQ(String::num(2.5), String("2.5"));
  // A whole float prints with no decimal point.
  EXPECT_EQ(String::num(3.0), String("3"));
}

TEST(Math, ColoursInversesAndProjections) {
  et::Host host;
  struct Row {
    const char* html;
    Color color;
  };
  // Six digits are RRGGBB with the # optional; three or four digits double each digit (abc →
  // aabbcc); a fourth digit or pair is alpha.
  const Row rows[] = {
      {"#2f6fdf", Color(0x2f / 255.0f, 0x6f / 255.0f, 0xdf / 255.0f)},
      {"2f6fdf", Color(0x2f / 255.0f, 0x6f / 255.0f, 0xdf / 255.0f)},
      {"#abc", Color(0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f)},
      {"#abcd", Color(0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f, 0xdd / 255.0f)},
      {"#11223380", Color(0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x80 / 255.0f)},
  };
  for (const Row& row : rows) EXPECT_EQ(Color::html(row.html), row.color) << row.html;
  EXPECT_EQ(value_errors(host), 0u);
  // A non-hex digit gives the default Color() and one error.
  EXPECT_EQ(Color::html("#12345g"), Color());
  EXPECT_EQ(value_errors(host), 1u);

  // A rotation about a normalized axis, an uneven scale and an offset; affine_inverse must undo it
  // from either side.
  Transform3D t(Basis(Vector3(1, 2, 3).normalized(), 0.7f).scaled({2, 0.5f, 3}), {4, -5, 6});
  EXPECT_TRUE((t.affine_inverse() * t).is_equal_approx(Transform3D()));
  EXPECT_TRUE((t * t.affine_inverse()).is_equal_approx(Transform3D()));
  Vector3 p(1, 2, 3);
  EXPECT_TRUE(t.affine_inverse().xform(t.xform(p)).is_equal_approx(p));

  Projection proj = Projection::create_perspective(70, 16.0f / 9, 0.05f, 4000);
  Projection id = proj * proj.inverse();
  // proj times its inverse must be the identity to within 1e-5 in every element.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(id.columns[c][r], c == r ? 1 : 0, 1e-5) << c << "," << r;
  // A point on the axis at the near plane lands on the near face.
  EXPECT_NEAR(proj.xform(Vector3(0, 0, -0.05f)).z, -1, 1e-4);

  // Looking from (0, 10, 10) at the origin turns -Z into (0, -1, -1) normalized.
  Transform3D look = Transform3D(Basis(), {0, 10, 10}).looking_at({0, 0, 0});
  EXPECT_TRUE(look.basis.xform({0, 0, -1}).is_equal_approx(Vector3(0, -1, -1).normalized()));
}

TEST(Variant, SelfContainingContainersStop) {
  et::Host host;
  auto self_array = [] {
    Array a = array_of({1});
    a.push_back(a);
    a.push_back(a);  // twice: a walk of every path would take 2^depth steps
    return Variant(a);
  };
  auto self_dict = [] {
    Dictionary d;
    // A Dictionary copy shares its table, so d ends up holding itself.
    d["self"] = d;
    return Variant(d);
  };
  auto self_key = [] {
    Dictionary d;
    d[d] = 1;  // a key that holds its own table
    return Variant(d);
  };
  for (auto make : {+self_array, +self_dict, +self_key}) {
    // twin has the same shape but is a separate container, so comparing v with it must walk both.
    Variant v = make(), twin = make();
    host.clear_messages();
    EXPECT_TRUE(v == v);  // one container: no walk
    EXPECT_EQ(value_errors(host), 0u);
    (void)(v == twin);
    // Comparing the two self-holding structures stops at a depth limit with one error.
    EXPECT_EQ(value_errors(host), 1u);
    (void)v.hash();
    EXPECT_EQ(value_errors(host), 2u);
    EXPECT_FALSE(v.stringify().is_empty());
    EXPECT_EQ(value_errors(host), 3u);
    Variant deep = v.get_type() == Variant::ARRAY ? Variant(Array(v).duplicate(true))
                                                  : Variant(Dictionary(v).duplicate(true));
    // A deep duplicate stops the same way, adding one more error.
    EXPECT_EQ(value_errors(host), 4u);
    // Each self reference keeps its container's reference count above zero; break_cycles is run on
    // all three values so they can be released.
    for (const Variant& c : {v, twin, deep}) et::break_cycles(c);
  }
}
