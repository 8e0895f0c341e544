// The bindings' error prints and global print functions, all into the
// host's one message sink, marked as the library's own.
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "engine/src/host/host.hpp"

namespace godot {

namespace host = engine::host;

namespace {

// A non-empty message replaces the error text instead of being appended to it, and a null function
// name is reported as empty.
void print_error(const char* p_function, const String& p_error, const String& p_message, bool p_is_warning) {
  const String& text = p_message.is_empty() ? p_error : p_message;
  host::report(p_is_warning ? host::Kind::warning : host::Kind::error, host::Origin::library,
               p_function != nullptr ? p_function : "", host::utf8(text));
}

// Each argument is stringified and they are joined with no separator: print("a", 1) gives "a1".
std::string joined(const std::vector<Variant>& p_args) {
  String text;
  for (const Variant& v : p_args) text += v.stringify();
  return host::utf8(text);
}

}  // namespace

// Every _err_print_error overload ignores the file, the line and the unnamed flag, and passes to
// print_error.
void _err_print_error(const char* p_function, const char*, int, const char* p_error, bool,
                      bool p_is_warning) {
  print_error(p_function, String::utf8(p_error), String(), p_is_warning);
}

void _err_print_error(const char* p_function, const char*, int, const String& p_error, bool,
                      bool p_is_warning) {
  print_error(p_function, p_error, String(), p_is_warning);
}

void _err_print_error(const char* p_function, const char*, int, const char* p_error, const char* p_message,
                      bool, bool p_is_warning) {
  print_error(p_function, String::utf8(p_error), String::utf8(p_message), p_is_warning);
}

void _err_print_error(const char* p_function, const char*, int, const char* p_error, const String& p_message,
                      bool, bool p_is_warning) {
  print_error(p_function, String::utf8(p_error), p_message, p_is_warning);
}

void _err_print_index_error(const char* p_function, const char*, int, int64_t p_index, int64_t p_size,
                            const char* p_index_str, const char* p_size_str, const String& p_message, bool,
                            bool) {
  // E.g. index 5, size 3 and the strings "i" and "size" give "Index i = 5 is out of bounds (size =
  // 3)."; a message is appended after a space.
  String text = String("Index ") + String::utf8(p_index_str) + " = " + String::num_int64(p_index) +
                " is out of bounds (" + String::utf8(p_size_str) + " = " + String::num_int64(p_size) + ").";
  if (!p_message.is_empty()) text += String(" ") + p_message;
  // Always reported as an error, never as a warning.
  print_error(p_function, text, String(), false);
}

// print, push_error and push_warning differ only in kind and function name; all three are marked
// as coming from the library.
void UtilityFunctions::print_internal(const std::vector<Variant>& p_args) {
  host::report(host::Kind::print, host::Origin::library, "print", joined(p_args));
}

void UtilityFunctions::push_error_internal(const std::vector<Variant>& p_args) {
  host::report(host::Kind::error, host::Origin::library, "push_error", joined(p_args));
}

void UtilityFunctions::push_warning_internal(const std::vector<Variant>& p_args) {
  host::report(host::Kind::warning, host::Origin::library, "push_warning", joined(p_args));
}

bool UtilityFunctions::is_instance_id_valid(int64_t p_id) {
  // An id is valid while an object with it is in the current host's table; with no host, every id
  // is invalid.
  return ObjectDB::get_instance(static_cast<uint64_t>(p_id)) != nullptr;
}

namespace packed_internal {

// Goes through host::engine_error rather than the library-marked report used above.
void index_error(const char* p_function, int64_t p_index, int64_t p_size) {
  host::engine_error(p_function, "Index " + std::to_string(p_index) + " is out of bounds (size " +
                                     std::to_string(p_size) + ").");
}

void index_fatal(int64_t p_index, int64_t p_size) {
  // E.g. index 7 and size 4 give "FATAL: Index p_index = 7 is out of bounds (size() = 4)." passed
  // to host::fatal.
  host::fatal("FATAL: Index p_index = " + std::to_string(p_index) +
              " is out of bounds (size() = " + std::to_string(p_size) + ").");
}

}  // namespace packed_internal

}  // namespace godot
