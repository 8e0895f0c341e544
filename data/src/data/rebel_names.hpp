#pragma once
// Names of rebel movements and of the states that risings found. Every random
// choice takes its value from the match's seeded generator, in a fixed number
// and order of draws, so that every machine names a rising alike.

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "data/src/util/collections.hpp"
#include "data/src/util/fatal.hpp"

namespace data::data::rebel_names {

enum class Compass { North, South, East, West };

std::string_view as_str(Compass c);

// What the caller knows of a rising. The texts are borrowed for one call.
struct NameParts {
  std::optional<std::string_view> government;  // latest government id, absent or empty when none
  std::string_view nation;
  std::string_view root;  // short name of the country, the stem of state names
  std::string_view people;
  std::string_view adjective;
  std::string_view place;        // the city nearest to the rising
  std::function<double()> draw;  // the next value in [0, 1) of the match's generator
  double age = 1;
  std::optional<Compass> compass;  // absent near the middle of the nation's land
  bool upland = false;
};

struct NationNames {
  std::string country;  // without a leading article
  bool the = false;
  std::string people;
  std::string adjective;
};

// (country, people, adjective); a country written with a leading "the "
// takes the article.
using HistoricalState = std::tuple<std::string, std::string, std::string>;

// Nation id -> short name of its country, where the country name is not it.
const ::data::util::OrderedMap<std::string, std::string>& ROOTS();

// Nation id -> the breakaway states of its history.
const ::data::util::OrderedMap<std::string, std::vector<HistoricalState>>& HISTORICAL();

// One element of a non-empty list, taking one draw.
template <class T>
const T& pick(const std::vector<T>& list, const std::function<double()>& draw) {
  if (list.empty()) ::data::util::fatal("pick from an empty list");
  if (!draw) ::data::util::fatal("no source of random numbers");
  const double r = draw();
  const double n = static_cast<double>(list.size());
  // r * n can round up to n; the modulo keeps the index inside.
  const double m = std::fmod(std::floor(r * n), n);
  return list[m > 0 ? static_cast<std::size_t>(m) : 0];
}

// The state forms of an age.
std::vector<std::string> forms_of(double age);

// The forms adjusted to the government that the rising stands against.
std::vector<std::string> cause_forms(std::vector<std::string> forms,
                                     std::optional<std::string_view> government, double age);

// The name of a movement: no draw for a liberation with an origin adjective,
// else one.
NationNames movement_name(const NameParts& parts, bool liberation, std::optional<std::string_view> origin);

// The name of a breakaway state: two or three draws.
NationNames breakaway_name(const NameParts& parts);

}  // namespace data::data::rebel_names
