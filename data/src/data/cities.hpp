#pragma once
// City names, city tiers and population ceilings. Every new city takes its
// name from its nation's list: the capital first, the later cities in an
// order shuffled per player from the match's seed. Names typed by players are
// cleaned here and compared by their full Unicode lower-case form.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/util/collections.hpp"
#include "data/src/util/text.hpp"

namespace data::data::cities {

// The text rules are shared with country names; they are offered here too
// because city names are where the interface meets them.
using ::data::util::text::js_clean;
using ::data::util::text::js_is_space;
using ::data::util::text::js_slice_utf16;
using ::data::util::text::js_trim;

// Longest city name, in UTF-16 units.
inline constexpr std::size_t MAX_CITY_NAME_LENGTH = 24;

struct CityTier {
  std::string name;
  double min_age = 0;
  double min_kinds = 0;
  double hp_mult = 0;
  double armor = 0;
  double attack_mult = 0;
  double targets = 0;
  double territory_bonus = 0;
  double vision_bonus = 0;
  double building_hp_bonus = 0;
};

// Nation id -> its 14 city names, capital first, in nation-table order.
const ::data::util::OrderedMap<std::string, std::vector<std::string>>& CITY_NAMES();

// The three tiers, indexed by a city building's tier index.
const std::array<CityTier, 3>& CITY_TIERS();

// CITY_TIERS()[index], checked: any index other than 0, 1 or 2 is fatal.
const CityTier& city_tier(std::size_t index);

// The room a city gives its owner's population: 10, 20 or 30 by tier (a
// tier past the last counts as the last), and 20 more for a capital.
double city_room(std::uint64_t tier, bool capital);

// "world" or a map size name -> population ceiling ("tiny" has no entry).
const ::data::util::OrderedMap<std::string, double>& POP_CEILING();

// Cleans a typed name and cuts it to 24 UTF-16 units; may be empty.
std::string sanitize_city_name(std::string_view s);

// The key under which city names are compared: full Unicode lower case.
std::string city_name_key(std::string_view s);

// The nation's names, or ["City"] for a nation id not in the table.
const std::vector<std::string>& city_list(std::string_view nation);

const std::string& capital_name(std::string_view nation);

// The order in which a player's later cities take the nation's names: the
// names after the capital shuffled by a generator seeded from the match seed
// and the player slot, then the capital last.
std::vector<std::string> city_name_order(std::string_view nation, std::uint32_t player, double seed);

// The same over a nation's name list given directly (capital first); an empty
// list counts as ["City"].
std::vector<std::string> city_name_order(std::span<const std::string> names, std::uint32_t player,
                                         double seed);

namespace detail {
// The first candidate whose key is not taken; when all are, base followed by
// " II" ... " X", then " 11", " 12", ...
std::string next_free_name(std::span<const std::string> candidates, std::string_view base,
                           const std::function<bool(const std::string&)>& taken);
}  // namespace detail

// Any set of keys that answers count(key).
template <class Set>
concept NameKeySet = requires(const Set& s, const std::string& k) {
  { s.count(k) } -> std::convertible_to<std::size_t>;
};

// The name for a new city of the nation. `used` holds the `city_name_key`s of
// the names already taken; `order` (when given) replaces the nation's list as
// the candidates, in its order. The name comes back as written, not lowered.
template <NameKeySet Set>
std::string next_city_name(std::string_view nation, const Set& used,
                           std::optional<std::span<const std::string>> order = std::nullopt) {
  const std::vector<std::string>& list = city_list(nation);
  return detail::next_free_name(order ? *order : std::span<const std::string>(list), list.front(),
                                [&](const std::string& key) { return used.count(key) != 0; });
}

// The same with the nation's name list given directly (its first name is the
// base of the numbered names; an empty list counts as ["City"]).
template <NameKeySet Set>
std::string next_city_name(std::span<const std::string> names, const Set& used,
                           std::span<const std::string> order) {
  return detail::next_free_name(order,
                                names.empty() ? std::string_view("City") : std::string_view(names.front()),
                                [&](const std::string& key) { return used.count(key) != 0; });
}

// Tier index 0, 1 or 2 for a city with `kinds` distinct kinds of finished
// buildings near it, owned by a player in `age`.
std::size_t city_tier_for(double kinds, double age);

}  // namespace data::data::cities
