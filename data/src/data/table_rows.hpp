#pragma once
// Small helpers for writing compiled-in rows as data: a cost bag from
// (resource, amount) pairs, so that a row reads like its line in the rule
// book ("food 100, timber 150").

#include <initializer_list>
#include <string_view>
#include <utility>

#include "data/src/data/types.hpp"

namespace data::data::rows {

namespace types = ::data::data::types;

// A bag holding exactly the named resources; the others stay absent.
inline types::Cost cost(std::initializer_list<std::pair<types::Res, double>> amounts) {
  types::Cost c{};
  for (const auto& [r, a] : amounts) c.set(r, a);
  return c;
}

// A line of a description table: the id of what it describes and the text.
struct DescriptionRow {
  std::string_view id{};
  std::string_view text{};
};

// Short resource names for row literals.
inline constexpr types::Res food = types::Res::food;
inline constexpr types::Res timber = types::Res::timber;
inline constexpr types::Res metal = types::Res::metal;
inline constexpr types::Res oil = types::Res::oil;
inline constexpr types::Res wealth = types::Res::wealth;
inline constexpr types::Res knowledge = types::Res::knowledge;

}  // namespace data::data::rows
