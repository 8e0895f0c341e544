#pragma once
// Engine values written inline in tests: a Dictionary from text keys, an
// Array from a list, and a Dictionary's keys as plain texts in order.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace variant_build {

inline godot::Dictionary dict(std::initializer_list<std::pair<const char*, godot::Variant>> entries) {
  godot::Dictionary d;
  for (const auto& [k, v] : entries) d[godot::String(k)] = v;
  return d;
}

inline godot::Array arr(std::initializer_list<godot::Variant> items) {
  godot::Array a;
  for (const godot::Variant& v : items) a.push_back(v);
  return a;
}

inline std::vector<std::string> keys_of(const godot::Dictionary& d) {
  std::vector<std::string> out;
  const godot::Array k = d.keys();
  for (std::int64_t i = 0; i < k.size(); ++i) out.emplace_back(godot::String(k[i]).utf8().get_data());
  return out;
}

}  // namespace variant_build
