#pragma once
// One nation of a match: its policies, its computer level, and (below) the
// record the simulation keeps for it.

#include <cstdint>

#include "data/src/util/fields.hpp"

namespace core::sim::player {

// Level of a computer player; a human seat has none.
enum class AiLevel : std::uint8_t { easy, moderate, hard, expert };

// Rations given to the people.
enum class RationsPolicy : std::uint8_t { full, half };

// Whether labour is free or forced.
enum class LabourPolicy : std::uint8_t { free, forced };

// What the nation's soldiers do with enemy civilians.
enum class CivilianPolicy : std::uint8_t { seize, shoot };

// The names are the only text of these values, in saves, JSON and commands.
constexpr auto enum_of(const AiLevel*) {
  return data::util::record::names("AiLevel", {"easy", "moderate", "hard", "expert"});
}
constexpr auto enum_of(const RationsPolicy*) {
  return data::util::record::names("RationsPolicy", {"full", "half"});
}
constexpr auto enum_of(const LabourPolicy*) {
  return data::util::record::names("LabourPolicy", {"free", "forced"});
}
constexpr auto enum_of(const CivilianPolicy*) {
  return data::util::record::names("CivilianPolicy", {"seize", "shoot"});
}

}  // namespace core::sim::player
