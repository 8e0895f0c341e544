/*
 * Provides the host-owned OS singleton and turns key codes into readable names such as
 * "Shift+Ctrl+A". A code is split into its key part and its modifier bits. The key part is named
 * by range rules for letters, digits, function keys and keypad digits, then by a table lookup. The
 * modifiers are prefixed in a fixed order: Shift, Ctrl, Alt, Meta.
 */
#include <godot_cpp/classes/os.hpp>

#include <memory>

#include "engine/src/host/host.hpp"

namespace godot {

namespace {

struct KeyName {
  int64_t code;
  const char* name;
};

// Searched linearly after the range rules in key_name; codes that are not listed get an empty
// name.
constexpr KeyName KEY_NAMES[] = {
    {KEY_ESCAPE, "Escape"},
    {KEY_TAB, "Tab"},
    {KEY_BACKTAB, "Backtab"},
    {KEY_BACKSPACE, "Backspace"},
    {KEY_ENTER, "Enter"},
    {KEY_KP_ENTER, "Kp Enter"},
    {KEY_INSERT, "Insert"},
    {KEY_DELETE, "Delete"},
    {KEY_PAUSE, "Pause"},
    {KEY_PRINT, "Print"},
    {KEY_SYSREQ, "SysReq"},
    {KEY_CLEAR, "Clear"},
    {KEY_HOME, "Home"},
    {KEY_END, "End"},
    {KEY_LEFT, "Left"},
    {KEY_UP, "Up"},
    {KEY_RIGHT, "Right"},
    {KEY_DOWN, "Down"},
    {KEY_PAGEUP, "PageUp"},
    {KEY_PAGEDOWN, "PageDown"},
    {KEY_SHIFT, "Shift"},
    {KEY_CTRL, "Ctrl"},
    {KEY_META, "Meta"},
    {KEY_ALT, "Alt"},
    {KEY_CAPSLOCK, "CapsLock"},
    {KEY_NUMLOCK, "NumLock"},
    {KEY_SCROLLLOCK, "ScrollLock"},
    {KEY_KP_MULTIPLY, "Kp Multiply"},
    {KEY_KP_DIVIDE, "Kp Divide"},
    {KEY_KP_SUBTRACT, "Kp Subtract"},
    {KEY_KP_PERIOD, "Kp Period"},
    {KEY_KP_ADD, "Kp Add"},
    {KEY_MENU, "Menu"},
    {KEY_UNKNOWN, "Unknown"},
    {KEY_SPACE, "Space"},
    {KEY_APOSTROPHE, "Apostrophe"},
    {KEY_COMMA, "Comma"},
    {KEY_MINUS, "Minus"},
    {KEY_PERIOD, "Period"},
    {KEY_SLASH, "Slash"},
    {KEY_SEMICOLON, "Semicolon"},
    {KEY_EQUAL, "Equal"},
    {KEY_BRACKETLEFT, "BracketLeft"},
    {KEY_BACKSLASH, "BackSlash"},
    {KEY_BRACKETRIGHT, "BracketRight"},
    {KEY_QUOTELEFT, "QuoteLeft"},
};

String key_name(int64_t p_key) {
  // Letters and digits become the single character with that code.
  if ((p_key >= KEY_A && p_key <= KEY_Z) || (p_key >= KEY_0 && p_key <= KEY_9))
    return String::chr(char32_t(p_key));
  // Function keys count from F1, e.g. KEY_F1 + 4 gives 4 - 0 + 1 and so "F5".
  if (p_key >= KEY_F1 && p_key <= KEY_F12) return String("F") + String::num_int64(p_key - KEY_F1 + 1);
  // Keypad digits count from zero: KEY_KP_0 + 3 gives "Kp 3".
  if (p_key >= KEY_KP_0 && p_key <= KEY_KP_9) return String("Kp ") + String::num_int64(p_key - KEY_KP_0);
  for (const KeyName& k : KEY_NAMES)
    if (k.code == p_key) return String(k.name);
  return String();
}

// The singleton lives as long as the host.
struct OsPart {
  // Deleted through memdelete because it was created with memnew, and freed together with the part
  // that holds it.
  std::unique_ptr<OS, void (*)(OS*)> os{memnew(OS), [](OS* p) { memdelete(p); }};
};

}  // namespace

// Each call returns the OS held by the current host's OsPart.
OS* OS::get_singleton() { return engine::host::state().part<OsPart>().os.get(); }

String OS::get_keycode_string(Key p_code) const {
  const int64_t code = static_cast<int64_t>(p_code);
  String name = key_name(code & KEY_CODE_MASK);
  // A key with no name returns an empty string with no prefix, even when modifier bits are set.
  if (name.is_empty()) return name;
  String prefix;
  if (code & KEY_MASK_SHIFT) prefix += "Shift+";
  // Either Ctrl bit, or both, adds a single "Ctrl+".
  if (code & (KEY_MASK_CTRL | KEY_MASK_CMD_OR_CTRL)) prefix += "Ctrl+";
  if (code & KEY_MASK_ALT) prefix += "Alt+";
  if (code & KEY_MASK_META) prefix += "Meta+";
  // E.g. KEY_A with the Shift and Ctrl bits gives "Shift+Ctrl+A".
  return prefix + name;
}

}  // namespace godot
