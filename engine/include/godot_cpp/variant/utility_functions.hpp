// Engine API 4.4 stand-in: the global functions the library calls.
#pragma once

#include <cstdint>
#include <vector>

#include <godot_cpp/variant/variant.hpp>

namespace godot {

class UtilityFunctions {
 public:
  // Each argument's stringify(), joined without separators, as one message.
  template <class... Args>
  static void print(const Variant& p_arg1, const Args&... p_args) {
    print_internal({p_arg1, Variant(p_args)...});
  }
  template <class... Args>
  static void push_error(const Variant& p_arg1, const Args&... p_args) {
    push_error_internal({p_arg1, Variant(p_args)...});
  }
  template <class... Args>
  static void push_warning(const Variant& p_arg1, const Args&... p_args) {
    push_warning_internal({p_arg1, Variant(p_args)...});
  }
  static bool is_instance_id_valid(int64_t p_id);

 private:
  static void print_internal(const std::vector<Variant>& p_args);
  static void push_error_internal(const std::vector<Variant>& p_args);
  static void push_warning_internal(const std::vector<Variant>& p_args);
};

}  // namespace godot
