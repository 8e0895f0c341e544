#pragma once
// The arithmetic of caravan trade between a nation's markets and cities:
// which city a new caravan serves, how many caravans already serve a route,
// and what one trip earns. Nothing here keeps state; it only reads the
// world.

#include <cstdint>
#include <optional>
#include <utility>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::trade {

// The key of the route between a market and a destination building: the
// market's city (or the market itself when it has none) and the
// destination, lower id first, so that both directions share it.
std::pair<std::uint32_t, std::uint32_t> route_key(const game::Game& game, std::uint32_t market,
                                                  std::uint32_t dest);

// A trip's length factor: 0.8 at distance 0 rising to 1.2 at 60 and beyond.
double route_length_mult(double distance);

// What each of `n` caravans on one route earns of a full trip, when the
// k-th adds 0.8^(k-1): 1 for one, 0.9 each for two.
double route_share(double n);

// The city a caravan of its market should serve: standing, finished cities
// of nations it has met and is not at war with, farther than `min_dist`
// from the market and reachable by land, scored by length, pact interest
// and the caravans already on the route (the farther of two equal scores
// wins). None when no city fits.
std::optional<std::uint32_t> best_trade_city(game::Game& game, std::uint32_t unit, std::uint32_t market,
                                             double min_dist);

// The player's living caravans on the route between buildings `a` (market
// side) and `b`, not counting `exclude`.
double caravans_on_route(const game::Game& game, std::int32_t player, std::uint32_t a, std::uint32_t b,
                         std::optional<std::uint32_t> exclude);

// The wealth one trip from `market` to `dest` earns the player.
double caravan_trip_income(const game::Game& game, std::int32_t player, std::uint32_t market,
                           std::uint32_t dest);

}  // namespace core::sim::trade
