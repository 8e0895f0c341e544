// The economy of one tick: what gatherers delivered and what other sources
// earned during the tick becomes each living player's stock, with the
// lifelines of a stuck player, market and tax wealth, flat incomes, food
// upkeep and the commerce cap on gathering. Per-minute amounts are applied
// as (r / 60) x 0.1, in that order, so that every machine gets the same
// floats.
#include <cstddef>
#include <cstdint>

#include "core/src/defs.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::systems {
namespace {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
using types::Res;

using ticks::per_tick;
using ticks::TICKS_PER_MINUTE;

constexpr std::size_t FOOD = types::idx(Res::food);
constexpr std::size_t TIMBER = types::idx(Res::timber);
constexpr std::size_t WEALTH = types::idx(Res::wealth);
constexpr std::size_t RESOURCES = types::enum_count<Res>;

// A stock below this many times the price of the one thing that gets more
// of it counts as stuck.
constexpr double SAFETY_FACTOR = 1.5;
// The most a lifeline gives per tick.
constexpr double TRICKLE = 0.2;
// Wealth per minute of each city with a working market.
constexpr double MARKET_WEALTH = 10;
// Share of the new per-minute value in the smoothed rates.
constexpr double SMOOTHING = 0.02;

// Timber for a player that has none and no woodcutter to get more.
void timber_lifeline(const game::Game& g, player::Player& p) {
  const auto& woodcutter = core::defs::building_def("woodcutter");
  const auto c = woodcutter.cost.get(Res::timber);
  if (!c || !(p.res[TIMBER] < *c * SAFETY_FACTOR)) return;
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (b.owner == p.index && b.typ == "woodcutter") return;
  }
  const double need = p.building_cost(woodcutter, 0).at(Res::timber);
  if (p.res[TIMBER] < need) p.bonus_income[TIMBER] += js::min(TRICKLE, need - p.res[TIMBER]);
}

// Food for a player that has none and no citizen to gather more.
void food_lifeline(const game::Game& g, player::Player& p) {
  const auto& citizen = core::defs::unit_def("citizen");
  const auto price = citizen.cost.get(Res::food);
  const double threshold = price ? *price * SAFETY_FACTOR : 0;
  if (!(threshold > p.res[FOOD])) return;
  for (const std::uint32_t id : g.units) {
    const entities::Unit& u = g.u(id);
    if (u.owner != p.index) continue;
    const auto& def = entities::def_of(u);
    if (def.line == "citizen") return;
  }
  const double need = p.unit_cost("citizen").at(Res::food);
  if (need > p.res[FOOD]) p.bonus_income[FOOD] += js::min(TRICKLE, need - p.res[FOOD]);
}

void earn(player::Player& p) {
  p.bonus_income[WEALTH] +=
      per_tick(p.market_cities * MARKET_WEALTH + (p.city_count - p.occupied_cities) * p.mods.taxes);
  for (std::size_t r = 0; r < RESOURCES; ++r) {
    const double income = p.mods.income[r];
    if (income != 0 && income == income) p.bonus_income[r] += per_tick(income);
  }
  p.res[FOOD] = js::max(0, p.res[FOOD] + per_tick(-p.upkeep));
}

// Gathering up to the commerce cap and the other income go to the stock;
// the rates follow and the accumulators start again.
void credit(player::Player& p) {
  for (std::size_t r = 0; r < RESOURCES; ++r) {
    const double raw = p.gather_raw[r];
    const double got = js::min(raw, per_tick(player::commerce_cap(p, r)));
    const double inc = p.bonus_income[r] + got;
    p.res[r] = p.res[r] + inc;
    p.stats.gathered += got;
    p.rates[r] = (inc * TICKS_PER_MINUTE - p.rates[r]) * SMOOTHING + p.rates[r];
    p.raw_rates[r] = (raw * TICKS_PER_MINUTE - p.raw_rates[r]) * SMOOTHING + p.raw_rates[r];
    p.gather_raw[r] = 0;
    p.bonus_income[r] = 0;
  }
}

}  // namespace

void economy(game::Game& g) {
  for (player::Player& p : g.players) {
    if (!p.alive) continue;
    timber_lifeline(g, p);
    food_lifeline(g, p);
    earn(p);
    credit(p);
  }
}

}  // namespace core::sim::systems
