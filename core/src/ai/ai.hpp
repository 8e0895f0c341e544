#pragma once
// The computer player of one slot.

#include <cstdint>

#include "core/src/ai/expedition.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::ai::ai {

struct AiPlayer {
  std::int32_t slot = 0;
  sim::player::AiLevel level = sim::player::AiLevel::easy;
  expedition::Expeditions expeditions{};

  // A computer player for the slot, at the given level.
  static AiPlayer create(const sim::game::Game& game, std::int32_t slot, sim::player::AiLevel level);
  // Called every step; decides itself whether its time to think has come.
  void tick(sim::game::Game& game);
};

// pending: the saved record {"core", "diplomat", "expeditions"} comes with the computer player core.
constexpr auto record_of(const AiPlayer*) {
  namespace rec = data::util::record;
  return rec::fields("AiPlayer", rec::field("slot", &AiPlayer::slot), rec::field("level", &AiPlayer::level),
                     rec::field("expeditions", &AiPlayer::expeditions));
}

}  // namespace core::ai::ai
