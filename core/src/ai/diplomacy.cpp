/*
 * Builds a new computer player's diplomat and reads its level's tuning rows; the three first
 * timers come from the diplomat's own generator, drawn in a fixed order.
 */
#include "core/src/ai/diplomacy.hpp"

#include <cmath>

#include "core/src/sim/game.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::diplomacy {

namespace ticks = ::core::sim::ticks;

DiplomacyParams diplomacy_params(sim::player::AiLevel level) {
  // Masking with 3 keeps the index within the four rows for any level value.
  return DIPLOMACY[static_cast<std::size_t>(level) & 3u];
}

double peace_factor(sim::player::AiLevel level) { return PEACE_FACTOR[static_cast<std::size_t>(level) & 3u]; }

Diplomat Diplomat::create(const sim::game::Game& game, std::int32_t slot, sim::player::AiLevel level) {
  // Other multipliers than the computer player's own generator, so that the
  // two streams stay apart for the same slot and seed.
  const double s = static_cast<double>(slot) * 7919.0 + game.settings.seed * 131.0 + 17.0;
  Diplomat d{.index = slot, .level = level};
  d.rng = ::data::util::rng::Rng(::data::util::js::to_u32(s));
  const double u1 = d.rng.next();
  const double u2 = d.rng.next();
  const double u3 = d.rng.next();
  // With u1 in [0, 1), the first alliance attempt falls 720 to 1019 seconds in; the draw order
  // fixes which timer gets which number.
  d.next_offer = ticks::seconds_to_ticks(ALLIANCE_TIMING.first_offer +
                                         std::floor(ALLIANCE_TIMING.first_offer_spread * u1));
  // A first pact falls 240 to 359 seconds in.
  d.next_pact = ticks::seconds_to_ticks(240.0 + std::floor(120.0 * u2));
  d.next_meddle = ticks::seconds_to_ticks(std::floor(240.0 * u3) + 300.0);
  return d;
}

}  // namespace core::ai::diplomacy
