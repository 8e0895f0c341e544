#pragma once
// One running match as its owner sees it: the world, its computer players,
// a view per viewer and the intake of commands.

#include <cstddef>
#include <optional>
#include <string>

#include "core/src/sim/game_settings.hpp"

namespace core::match_::match {

// None when the map of the settings takes all their seats, else the
// refusal: "too many players for this map: N (at most M)". A match with more
// seats than starts would build tables for every seat and fail far later.
std::optional<std::string> seat_refusal(const sim::game::GameSettings& settings);

}  // namespace core::match_::match
