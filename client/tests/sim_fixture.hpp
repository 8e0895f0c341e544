#pragma once
// Small local matches for the tests of the simulation thread and the local
// transport: the viewer's seat and computer seats on a tiny map.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "core/src/match_/match.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/fatal.hpp"

namespace sim_fixture {

namespace game = core::sim::game;

// Seat 0 is the viewer's; the others are computer players.
inline game::GameSettings seats(std::size_t n, game::GameSettings s = {}) {
  s.seed = 3;
  s.map_size = data::map::terrain::MapSize::tiny;
  for (std::size_t i = 0; i < n; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = static_cast<std::int32_t>(i);
    if (i > 0) seat.ai = core::sim::player::AiLevel::moderate;
    s.players.push_back(seat);
  }
  return s;
}

inline core::match_::match::Match match(game::GameSettings s) {
  auto made = core::match_::match::Match::try_new(std::move(s), 1.0);
  if (auto* refused = std::get_if<std::string>(&made)) data::util::fatal(*refused);
  return std::move(std::get<core::match_::match::Match>(made));
}

}  // namespace sim_fixture
