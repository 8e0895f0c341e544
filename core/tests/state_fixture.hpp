#pragma once
// Small matches for the saved-state tests, and the final body of a capture
// (the main body with its deferred blobs spliced in, as a restore reads it).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/match_/match.hpp"
#include "core/src/state/mod.hpp"

namespace state_fixture {

namespace mm = core::match_::match;
namespace st = core::state;
namespace game = core::sim::game;

// A tiny continental map with `seats` human seats, each its own team.
inline game::GameSettings settings(std::size_t seats = 2, double seed = 7) {
  game::GameSettings s;
  s.seed = seed;
  s.map_type = data::map::terrain::MapType::continental;
  s.map_size = data::map::terrain::MapSize::tiny;
  for (std::size_t i = 0; i < seats; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = static_cast<std::int32_t>(i);
    s.players.push_back(std::move(seat));
  }
  return s;
}

inline mm::Match make(game::GameSettings s) {
  auto made = mm::Match::try_new(std::move(s), std::nullopt);
  if (auto* refused = std::get_if<std::string>(&made)) ADD_FAILURE() << *refused;
  return std::move(std::get<mm::Match>(made));
}

// A match of `s` made without the seat limit of its map: a world takes any
// number of seats, and a crowded match on a small map is quick to run.
inline mm::Match crowded(game::GameSettings s) {
  mm::Match m;
  m.game = game::Game(std::move(s));
  m.ai = mm::Match::think(m.game, {});
  return m;
}

// The whole body that a capture stands for.
inline std::vector<std::uint8_t> final_body(const st::RawState& raw) {
  const std::vector<std::uint8_t> bytes = raw.pack_level(3);
  auto unpacked = st::unpack(bytes);
  if (auto* e = std::get_if<st::StateError>(&unpacked)) {
    ADD_FAILURE() << e->text();
    return {};
  }
  return std::move(std::get<0>(unpacked).second);
}

inline std::vector<std::uint8_t> body_of(const mm::Match& m) { return final_body(st::capture(m)); }

// The error text of a result, or "" when it holds a value.
template <class T>
std::string error_text(const st::Result<T>& r) {
  if (const auto* e = std::get_if<st::StateError>(&r)) return e->text();
  return "";
}

}  // namespace state_fixture
