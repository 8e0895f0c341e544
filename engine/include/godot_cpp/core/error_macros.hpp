// Engine API 4.4 stand-in: the error prints and the checks that print and
// return. Every print names the function that reports it. None aborts.
#pragma once

#include <cstdint>

#include <godot_cpp/variant/string.hpp>

namespace godot {

// The message is given as a C string or a String. WARN_PRINT sets p_is_warning.
void _err_print_error(const char* p_function, const char* p_file, int p_line, const char* p_error,
                      bool p_editor_notify = false, bool p_is_warning = false);
void _err_print_error(const char* p_function, const char* p_file, int p_line, const String& p_error,
                      bool p_editor_notify = false, bool p_is_warning = false);
// These overloads take the condition's text and a separate message, which the _MSG checks pass.
void _err_print_error(const char* p_function, const char* p_file, int p_line, const char* p_error,
                      const char* p_message, bool p_editor_notify = false, bool p_is_warning = false);
void _err_print_error(const char* p_function, const char* p_file, int p_line, const char* p_error,
                      const String& p_message, bool p_editor_notify = false, bool p_is_warning = false);
// Receives the index and size values together with their source text, which the ERR_FAIL_INDEX
// checks pass.
void _err_print_index_error(const char* p_function, const char* p_file, int p_line, int64_t p_index,
                            int64_t p_size, const char* p_index_str, const char* p_size_str,
                            const String& p_message = "", bool p_editor_notify = false, bool p_fatal = false);

}  // namespace godot

// Stringizes the argument's source text, not its value. For example, ERR_FAIL_COND(count > 4)
// prints: Condition "count > 4" is true.
#define GODOT_STR_(m_x) #m_x
// The compiler's name of the enclosing function, which is how every print names its reporter.
#define FUNCTION_STR __FUNCTION__

#define ERR_PRINT(m_msg) ::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg)
// Uses the same print with editor_notify false and p_is_warning true.
#define WARN_PRINT(m_msg) ::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg, false, true)

// Prints and returns, so it only compiles inside a function returning void. The trailing else
// ((void)0) makes the macro one statement that needs its semicolon, and it stops a following else
// from binding to the hidden if. m_cond is evaluated once.
#define ERR_FAIL_COND(m_cond)                                                   \
  if (m_cond) [[unlikely]] {                                                    \
    ::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__,                 \
                              "Condition \"" GODOT_STR_(m_cond) "\" is true."); \
    return;                                                                     \
  } else                                                                        \
    ((void)0)
// Same as ERR_FAIL_COND, with the message printed after the condition text.
#define ERR_FAIL_COND_MSG(m_cond, m_msg)                                               \
  if (m_cond) [[unlikely]] {                                                           \
    ::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__,                        \
                              "Condition \"" GODOT_STR_(m_cond) "\" is true.", m_msg); \
    return;                                                                            \
  } else                                                                               \
    ((void)0)
// Returns m_retval, and the printed text names it as written. For example, ERR_FAIL_COND_V(p < 0,
// false) prints "... is true. Returning: false".
#define ERR_FAIL_COND_V(m_cond, m_retval)                                                  \
  if (m_cond) [[unlikely]] {                                                               \
    ::godot::_err_print_error(                                                             \
        FUNCTION_STR, __FILE__, __LINE__,                                                  \
        "Condition \"" GODOT_STR_(m_cond) "\" is true. Returning: " GODOT_STR_(m_retval)); \
    return m_retval;                                                                       \
  } else                                                                                   \
    ((void)0)
#define ERR_FAIL_COND_V_MSG(m_cond, m_retval, m_msg)                                              \
  if (m_cond) [[unlikely]] {                                                                      \
    ::godot::_err_print_error(                                                                    \
        FUNCTION_STR, __FILE__, __LINE__,                                                         \
        "Condition \"" GODOT_STR_(m_cond) "\" is true. Returning: " GODOT_STR_(m_retval), m_msg); \
    return m_retval;                                                                              \
  } else                                                                                          \
    ((void)0)

// Compares with nullptr, so m_param must be comparable to it. m_param is evaluated once, in the
// test.
#define ERR_FAIL_NULL(m_param)                                                   \
  if ((m_param) == nullptr) [[unlikely]] {                                       \
    ::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__,                  \
                              "Parameter \"" GODOT_STR_(m_param) "\" is null."); \
    return;                                                                      \
  } else                                                                         \
    ((void)0)
#define ERR_FAIL_NULL_MSG(m_param, m_msg)                                               \
  if ((m_param) == nullptr) [[unlikely]] {                                              \
    ::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__,                         \
                              "Parameter \"" GODOT_STR_(m_param) "\" is null.", m_msg); \
    return;                                                                             \
  } else                                                                                \
    ((void)0)
// The value-returning form, for functions that must return m_retval on a null parameter.
#define ERR_FAIL_NULL_V(m_param, m_retval)                                       \
  if ((m_param) == nullptr) [[unlikely]] {                                       \
    ::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__,                  \
                              "Parameter \"" GODOT_STR_(m_param) "\" is null."); \
    return m_retval;                                                             \
  } else                                                                         \
    ((void)0)
#define ERR_FAIL_NULL_V_MSG(m_param, m_retval, m_msg)                                   \
  if ((m_param) == nullptr) [[unlikely]] {                                              \
    ::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__,                         \
                              "Parameter \"" GODOT_STR_(m_param) "\" is null.", m_msg); \
    return m_retval;                                                                    \
  } else                                                                                \
    ((void)0)

// The valid range is 0 to m_size - 1. With size 5, both -1 and 5 fail while 0 to 4 pass. m_index
// is evaluated up to three times and m_size up to twice, so neither should have side effects.
#define ERR_FAIL_INDEX(m_index, m_size)                                                                     \
  if ((m_index) < 0 || (m_index) >= (m_size)) [[unlikely]] {                                                \
    ::godot::_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, GODOT_STR_(m_index), \
                                    GODOT_STR_(m_size));                                                    \
    return;                                                                                                 \
  } else                                                                                                    \
    ((void)0)
#define ERR_FAIL_INDEX_MSG(m_index, m_size, m_msg)                                                          \
  if ((m_index) < 0 || (m_index) >= (m_size)) [[unlikely]] {                                                \
    ::godot::_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, GODOT_STR_(m_index), \
                                    GODOT_STR_(m_size), m_msg);                                             \
    return;                                                                                                 \
  } else                                                                                                    \
    ((void)0)
// As ERR_FAIL_INDEX, but returns m_retval, so it belongs in a non-void function.
#define ERR_FAIL_INDEX_V(m_index, m_size, m_retval)                                                         \
  if ((m_index) < 0 || (m_index) >= (m_size)) [[unlikely]] {                                                \
    ::godot::_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, GODOT_STR_(m_index), \
                                    GODOT_STR_(m_size));                                                    \
    return m_retval;                                                                                        \
  } else                                                                                                    \
    ((void)0)
// Adds the message to the index error and returns m_retval.
#define ERR_FAIL_INDEX_V_MSG(m_index, m_size, m_retval, m_msg)                                              \
  if ((m_index) < 0 || (m_index) >= (m_size)) [[unlikely]] {                                                \
    ::godot::_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, GODOT_STR_(m_index), \
                                    GODOT_STR_(m_size), m_msg);                                             \
    return m_retval;                                                                                        \
  } else                                                                                                    \
    ((void)0)
