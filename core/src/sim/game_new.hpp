#pragma once
// What a new match gives each player without being told: the colours by
// slot. The interface's colour pickers list the same table.

#include <array>

namespace core::sim::game {

// A player's colour when its setup names none: the slot's entry, wrapping
// around past the last.
inline constexpr std::array<const char*, 24> PLAYER_COLORS = {
    "#2f6fdf", "#d63b3b", "#3fae4a", "#e0b322", "#8e44ad", "#e67e22", "#1abc9c", "#e84393",
    "#b7e22a", "#29c5ee", "#7b1f38", "#b4bcc6", "#0000ff", "#223300", "#ff00ff", "#003355",
    "#00ff00", "#ddeeaa", "#ffbbff", "#aa7755", "#0011aa", "#667700", "#ff0000", "#886688"};

}  // namespace core::sim::game
