/*
 * Picks trade destinations for caravans and works out what a trip earns. A route is the unordered
 * pair of the market's city, or the market itself, and the destination. `best_trade_city` scores
 * each built, living, met, non-enemy city that the unit can reach by land. The score multiplies a
 * pact weight, a distance multiplier and a falloff per caravan already on the route.
 * `caravan_trip_income` turns distance, age and modifiers into income, divided by the per-caravan
 * route share.
 */
#include "core/src/sim/trade.hpp"

#include <algorithm>
#include <cmath>
#include <variant>
#include "core/src/sim/slots.hpp"

#include "core/src/sim/game.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/src/sim/systems_detail.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::trade {
namespace {

namespace js = ::data::util::js;

// 1.2 - 0.8 and 1 - 0.8 as the floats that subtraction gives.
constexpr double LENGTH_SPAN = 0.3999999999999999;
constexpr double SHARE_STEP = 0.19999999999999996;
// Each further caravan on a route adds this much less.
constexpr double FALLOFF = 0.8;
// Scores closer than this count as equal.
constexpr double SCORE_EPSILON = 0.000000001;
// A city whose pact with the caravan's nation wants caravans counts this
// many times over.
constexpr double PACT_WEIGHT = 10;

// True only for a building that still exists and is alive.
bool standing_building(const game::Game& g, std::uint32_t id) {
  const entities::Building* b = g.ents.find_building(id);
  return b != nullptr && b->alive;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> route_key(const game::Game& g, std::uint32_t market,
                                                  std::uint32_t dest) {
  const entities::Building& m = g.b(market);
  // Markets of the same city share their routes. Sorting the pair makes the key the same in either
  // direction: ids 7 and 3 give {3, 7}.
  const std::uint32_t km = m.city_id != 0 ? m.city_id : m.id;
  const std::uint32_t kd = g.b(dest).id;
  return {std::min(km, kd), std::max(km, kd)};
}

// Rises linearly from 0.8 at distance 0 to 1.2 at distance 60 and beyond. Distance 30 gives about
// 1.0.
double route_length_mult(double d) { return 0.8 + LENGTH_SPAN * js::min(d / 60, 1); }

double route_share(double n) {
  if (n <= 1) return 1;
  // The average of 0.8^k over n caravans. For n = 2 that is (1 - 0.64) / 0.4 = 0.9.
  return (1 - js::pow(FALLOFF, n)) / (n * SHARE_STEP);
}

std::optional<std::uint32_t> best_trade_city(game::Game& g, std::uint32_t unit, std::uint32_t market,
                                             double min_dist) {
  const std::int32_t owner = g.u(unit).owner;
  const entities::Building& m = g.b(market);
  const double mx = m.x;
  const double mz = m.z;
  std::optional<std::uint32_t> best;
  double best_score = 0;
  double best_dist = 0;
  // By index: the land test may update the grid's components.
  for (std::size_t i = 0; i < g.buildings.size(); ++i) {
    const std::uint32_t id = g.buildings[i];
    const entities::Building& city = g.b(id);
    if (city.typ != "city" || !city.built || !city.alive) continue;
    const std::int32_t other = city.owner;
    if (g.is_enemy(owner, other) || !g.has_met(owner, other)) continue;
    const double d = js::hypot(city.x - mx, city.z - mz);
    // The city must be strictly beyond min_dist, and the negated test also drops a NaN distance.
    if (!(d > min_dist)) continue;
    if (!g.reachable_by_land(unit, true, id, city.x, city.z)) continue;
    // The pact weight applies only to another player's city.
    const double weight = other != owner && pacts::pact_wants(g, owner, other, unit) ? PACT_WEIGHT : 1;
    // Leaves out the unit itself, so a caravan does not count against its own choice.
    const double n = caravans_on_route(g, owner, market, id, unit);
    // With weight 1, d = 60 and one other caravan on the route, 1.2 × 0.8 = 0.96.
    const double score = weight * route_length_mult(d) * js::pow(FALLOFF, n);
    const bool better = score > best_score + SCORE_EPSILON;
    // When scores are equal within the epsilon, the farther city wins.
    const bool farther_tie = std::abs(score - best_score) <= SCORE_EPSILON && d > best_dist;
    if (better || farther_tie) {
      best = id;
      best_score = score;
      best_dist = d;
    }
  }
  return best;
}

double caravans_on_route(const game::Game& g, std::int32_t player, std::uint32_t a, std::uint32_t b,
                         std::optional<std::uint32_t> exclude) {
  const auto key = route_key(g, a, b);
  double count = 0;
  for (const std::uint32_t id : g.units) {
    if (exclude && id == *exclude) continue;
    const entities::Unit& u = g.u(id);
    if (!u.alive || u.owner != player) continue;
    const auto* trade = std::get_if<entities::order_kind::Trade>(&u.order.kind);
    // Caravans whose market or destination is gone no longer count on the route.
    if (trade == nullptr || !standing_building(g, trade->market) || !standing_building(g, trade->dest))
      continue;
    if (route_key(g, trade->market, trade->dest) == key) count += 1;
  }
  return count;
}

double caravan_trip_income(const game::Game& g, std::int32_t player, std::uint32_t market,
                           std::uint32_t dest) {
  const player::Player& p = systems::player_at(g, player);
  const entities::Building& m = g.b(market);
  const entities::Building& d = g.b(dest);
  const double dist = js::hypot(m.x - d.x, m.z - d.z);
  // Subtracts half of each building's size plus 2.8 from the distance. Distance 20 with sizes 2
  // and 4 gives 14.2, and a base of 14.2 × 0.48 = 6.816.
  const double eff = ((dist - 0.5 * m.size) - 0.5 * d.size) - 2.8;
  const double base = js::max(eff, 1) * 0.48;
  // Counts every caravan on the route, the trip's own included.
  const double n = caravans_on_route(g, player, market, dest, std::nullopt);
  const double share = route_share(n);
  const double lm = route_length_mult(dist);
  // Each age above 1 adds 8% before the player's caravan income modifier applies.
  return (share * (((p.age - 1) * 0.08 + 1) * (base * lm))) * p.mods.caravan_income;
}

}  // namespace core::sim::trade
