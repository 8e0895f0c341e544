#pragma once
// Country names: a text that never starts with the article, and a flag that
// says whether displays put "the" before it.

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace data::data::countries {

// Longest country name without its article, in UTF-16 units.
inline constexpr std::size_t MAX_COUNTRY_NAME_LENGTH = 40;

struct CountryName {
  std::string country;
  bool the = false;
  bool operator==(const CountryName&) const = default;
};

// Cleans a typed name; a leading word "the" (any ASCII letter case) followed
// by white space becomes the article flag. None when nothing usable is left.
std::optional<CountryName> sanitize_country_name(std::string_view s);

// Display text: "The " (capitalised) or "the " before the country when it
// takes the article, else the country alone.
std::string country_name(std::string_view country, bool the, bool capitalised);

// Any record with a `country` text and a `the` flag (the player's country
// name among them). Without `capitalised` the article is lower case, as in
// running text.
template <class R>
requires requires(const R& r) {
  { r.country } -> std::convertible_to<std::string_view>;
  { r.the } -> std::convertible_to<bool>;
}
std::string country_name(const R& name, bool capitalised = false) {
  return country_name(std::string_view(name.country), static_cast<bool>(name.the), capitalised);
}

}  // namespace data::data::countries
