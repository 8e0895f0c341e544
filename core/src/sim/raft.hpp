#pragma once
// Water crossings by raft: the keys and lookups of the crossing memo that the
// units of one command share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/src/sim/entities.hpp"

namespace core::sim::game {
struct Game;
}

namespace core::sim::raft {

namespace entities = core::sim::entities;

// The memo key of a search from component `a` to component `b` by a unit at
// (x, z): "embark:4:2:3:41", the last two parts floor(x / 3) and floor(z / 3)
// as numbers are written, so that units of one command in the same 3 x 3
// tile block share one result. None without a memo.
std::optional<std::string> memo_key(const entities::SharedMemo& memo, std::string_view prefix, std::int32_t a,
                                    std::int32_t b, double x, double z);

// The stored result under `key` (a crossing, or none when the search found
// nothing), or nothing when the search has not run yet, or there is no memo
// or key.
std::optional<std::optional<entities::Crossing>> memo_get(const entities::SharedMemo& memo,
                                                          const std::optional<std::string>& key);

// Stores a search result under `key`; an existing key keeps its place. Does
// nothing without a memo or key.
void memo_set(const entities::SharedMemo& memo, const std::optional<std::string>& key,
              const std::optional<entities::Crossing>& value);

// Puts a worker from a raft onto the offshore building it works at.
void board_platform(game::Game& game, std::uint32_t unit, std::uint32_t building);
// Puts a unit that leaves an offshore building onto the water beside it, as
// a raft.
void leave_platform(game::Game& game, std::uint32_t unit, std::uint32_t building);

// Moves a unit whose walk needs a water crossing (embarking, afloat or
// landing) for this tick; whether it did, so that its own walk is skipped.
bool cross_water(game::Game& game, std::uint32_t unit);
// Sets an exploring scout on its way toward (x, z), overland or across
// water; whether it could.
bool explore_toward(game::Game& game, std::uint32_t unit, double x, double z);

}  // namespace core::sim::raft
