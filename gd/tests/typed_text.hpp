/*
 * Turns an engine Variant into text by recursing through arrays and dictionaries, so that a test
 * can compare a whole nested result as one string; arr and dict build the inputs. typed dispatches
 * on the Variant's type and sends every floating value through number, so that 2.0 never reads
 * like the integer 2.
 */
#pragma once
// Engine values as text that shows their types, for tests that compare
// whole results: ints bare, floats always with a fraction, texts quoted,
// Dictionary keys in their order, packed arrays tagged (S[...] for
// strings, F[...] for 64-bit floats). Plus short builders of Arrays and
// Dictionaries.

#include <cmath>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/variant.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector2i.hpp>

#include "gd/src/session/convert.hpp"

namespace typed_text {

// Items are pushed in list order.
inline godot::Array arr(std::initializer_list<godot::Variant> items) {
  godot::Array a;
  for (const godot::Variant& v : items) a.push_back(v);
  return a;
}

// A repeated key keeps the last value given.
inline godot::Dictionary dict(std::initializer_list<std::pair<godot::Variant, godot::Variant>> items) {
  godot::Dictionary d;
  for (const auto& [k, v] : items) d[k] = v;
  return d;
}

// With 17 significant digits every double prints so that it reads back as the same value; for
// example, 0.1 shows as 0.10000000000000001.
inline std::string number(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  std::ostringstream s;
  s.precision(17);
  s << v;
  std::string t = s.str();
  // An integral value such as 3 prints as "3", so ".0" is added. Text with an exponent, such as
  // 1e+20, already reads as a float and is left alone.
  if (t.find_first_of(".e") == std::string::npos) t += ".0";
  return t;
}

inline std::string typed(const godot::Variant& v) {
  using godot::Variant;
  switch (v.get_type()) {
    case Variant::NIL:
      return "null";
    case Variant::BOOL:
      return bool(v) ? "true" : "false";
    case Variant::INT:
      return std::to_string(int64_t(v));
    case Variant::FLOAT:
      return number(double(v));
    case Variant::STRING:
      return "\"" + gd::session::ustr(godot::String(v)) + "\"";
    case Variant::VECTOR2: {
      const godot::Vector2 p = v;
      return "V(" + number(p.x) + ", " + number(p.y) + ")";
    }
    case Variant::VECTOR2I: {
      const godot::Vector2i p = v;
      return "Vi(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    }
    case Variant::ARRAY: {
      const godot::Array a = v;
      std::string out = "[";
      // Elements recurse, so nested arrays print as nested brackets.
      for (int64_t i = 0; i < a.size(); ++i) out += (i ? ", " : "") + typed(a[i]);
      return out + "]";
    }
    case Variant::DICTIONARY: {
      const godot::Dictionary d = v;
      // Keys come in the Dictionary's own order, so equal dictionaries filled in different orders
      // print differently.
      const godot::Array keys = d.keys();
      std::string out = "{";
      for (int64_t i = 0; i < keys.size(); ++i)
        out += (i ? ", " : "") + typed(keys[i]) + ": " + typed(d[keys[i]]);
      return out + "}";
    }
    case Variant::PACKED_STRING_ARRAY: {
      std::string out = "S[";
      const godot::PackedStringArray a = v;
      // Each element becomes a String Variant and so prints quoted.
      for (int64_t i = 0; i < a.size(); ++i) out += (i ? ", " : "") + typed(a[i]);
      return out + "]";
    }
    case Variant::PACKED_FLOAT64_ARRAY: {
      std::string out = "F[";
      const godot::PackedFloat64Array a = v;
      for (int64_t i = 0; i < a.size(); ++i) out += (i ? ", " : "") + number(a[i]);
      return out + "]";
    }
    default:
      // Types not handled above show only their Variant::Type number.
      return "<type " + std::to_string(int(v.get_type())) + ">";
  }
}

}  // namespace typed_text
