#include "data/src/data/countries.hpp"

#include "data/src/util/text.hpp"

namespace data::data::countries {

namespace text = ::data::util::text;

namespace {

bool is_letter(char c, char lower) { return c == lower || c == lower - ('a' - 'A'); }

}  // namespace

std::optional<CountryName> sanitize_country_name(std::string_view s) {
  std::string t = text::js_clean(s);
  bool the = false;
  // "the", then at least one white-space character. A cleaned text has no
  // white space at its end, so something always follows the space.
  if (t.size() >= 3 && is_letter(t[0], 't') && is_letter(t[1], 'h') && is_letter(t[2], 'e')) {
    std::size_t i = 3;
    bool spaced = false;
    while (i < t.size()) {
      std::size_t len = 0;
      const char32_t c = text::decode_at(t, i, len);
      if (!text::js_is_space(c)) break;
      spaced = true;
      i += len;
    }
    if (spaced) {
      t.erase(0, i);
      the = true;
    }
  }
  // The cut comes after the article is gone: the limit counts the name alone.
  t = text::js_trim(text::js_slice_utf16(t, MAX_COUNTRY_NAME_LENGTH));
  if (t.empty()) return std::nullopt;
  return CountryName{std::move(t), the};
}

std::string country_name(std::string_view country, bool the, bool capitalised) {
  if (!the) return std::string(country);
  std::string out = capitalised ? "The " : "the ";
  out += country;
  return out;
}

}  // namespace data::data::countries
