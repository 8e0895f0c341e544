#pragma once
// Text helpers with the browser's rules: lengths and cut positions in UTF-16
// code units, JavaScript's trim, thousands grouped as the interface groups
// them, and the computer-level suffix of a player's name. Pure functions of
// their arguments, usable from any thread.
//
// Texts are UTF-8. A byte that is not part of a valid character counts as
// one character (U+FFFD) and is written back as U+FFFD by the functions that
// build a new text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace client::js_text {

// Whether `js_trim` removes the character: U+0009 to U+000D, U+0020,
// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000 and U+FEFF.
bool js_space(char32_t c);

// The text without leading and trailing `js_space` characters; a part of
// the input, not a copy.
std::string_view js_trim(std::string_view text);

// The length in UTF-16 code units: 2 for a character from U+10000 up, else 1.
std::size_t utf16_len(std::string_view text);

// The characters lying wholly between the UTF-16 positions `start` and `end`
// (to the end of the text without one): JavaScript's `slice` for positions
// of zero or more, except that a character cut in two by a position is left
// out rather than split.
std::string utf16_slice(std::string_view text, std::size_t start,
                        std::optional<std::size_t> end = std::nullopt);

// The player's name without one trailing " (easy)", " (moderate)",
// " (hard)" or " (expert)" (case-sensitive); other names unchanged.
std::string strip_ai_level(std::string_view name);

// The text with its first character in upper case, by the full Unicode
// mapping ("ß" gives "SS"), independent of the machine's locale.
std::string upper_first(std::string_view text);

// The text with "," between groups of three digits, as
// `text.replace(/\B(?=(\d{3})+(?!\d))/g, ",")` does: "-1234" gives
// "-1,234", and the digits after a decimal point are grouped too.
std::string group_thousands(std::string_view text);

}  // namespace client::js_text
