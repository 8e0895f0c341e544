// Forms that the engine's bindings refuse, each once written in gd/: the
// file as it stands is the form they take.
//
// refuse packed_range_constructor iterator_category|no matching constructor|no matching function
// refuse string_name_vs_c_string ambiguous

#include <vector>

#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace {

[[maybe_unused]] std::vector<double> numbers(const godot::PackedFloat64Array& p_list) {
#ifdef REFUSE_packed_range_constructor
  // A packed array's iterators carry no traits: no standard range constructor.
  return std::vector<double>(p_list.begin(), p_list.end());
#else
  std::vector<double> out;
  out.reserve(static_cast<size_t>(p_list.size()));
  for (const double value : p_list) out.push_back(value);
  return out;
#endif
}

[[maybe_unused]] bool is_object(const godot::StringName& p_name) {
#ifdef REFUSE_string_name_vs_c_string
  // StringName compares with StringName, String and Variant, each of which a
  // C string converts to.
  return p_name == "Object";
#else
  return p_name == godot::StringName("Object");
#endif
}

}  // namespace
