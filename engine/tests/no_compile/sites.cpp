// Forms that the engine's bindings refuse, each once written in gd/: the
// file as it stands is the form they take.
//
// The messages are g++'s and clang's; a quote is one to three bytes (the
// locale's quotation marks or an apostrophe). Both compilers say why the
// range constructor does not apply: the iterator has no traits.
// clang-format off
// refuse packed_range_constructor no type named ..?.?iterator_category..?.? in ..?.?(struct )?std::iterator_traits<godot::packed_internal::PackedArray<double, godot::PackedFloat64Array>::ConstIterator>
// refuse string_name_vs_c_string ambiguous overload for ..?.?operator==..?.? \(operand types are ..?.?const godot::StringName..?.? and ..?.?const char \[7\]|use of overloaded operator '==' is ambiguous \(with operand types 'const godot::StringName' and 'const char\[7\]'\)
// clang-format on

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
