// Every price, training time and population cap a nation sees, and the one
// way its stock is charged and refunded. Each factor is multiplied into the
// running product in a fixed order, so that every caller (commands, the
// economy, computer players, the interface) gets the same bits.

#include <algorithm>
#include <cmath>

#include "core/src/defs.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::player {

namespace js = ::data::util::js;

namespace {

// Faiths with a price or speed of their own.
constexpr std::string_view SECULAR = "secular";
constexpr std::string_view CONFUCIAN = "confucian";
constexpr std::string_view TRADITIONAL = "traditional";
constexpr std::string_view VEDIC = "vedic";

// Each missile already loaded in the nation's silos makes the next of its
// kind dearer: nuclear ones by 40 %, the others by 20 %.
double missile_factor(const types::UnitDef& unit, const std::pair<double, double>& stock) {
  if (!unit.missile.value_or(false)) return 1;
  return unit.line == "nuke" ? 1 + 0.4 * stock.second : 1 + 0.2 * stock.first;
}

}  // namespace

double apply_scoped(double factor, std::span<const Scoped> list, const types::UnitDef& unit) {
  for (const Scoped& s : list) {
    if (unit_matches(s.filter, unit)) factor *= s.mult;
  }
  return factor;
}

double apply_buildings_mods(double factor, std::span<const BuildingsMod> list, std::string_view building) {
  for (const BuildingsMod& m : list) {
    if (!m.buildings || std::find(m.buildings->begin(), m.buildings->end(), building) != m.buildings->end())
      factor *= m.mult;
  }
  return factor;
}

types::Cost scale_cost(const types::Cost& base, double factor) {
  types::Cost out{};
  for (types::Res r : types::ALL_RES) {
    const std::optional<double> amount = base.get(r);
    if (!amount) continue;
    const double v = js::round(*amount * factor);
    if (v > 0) out.set(r, v);
  }
  return out;
}

types::Cost Player::unit_cost(std::string_view unit_type) const {
  const types::UnitDef& unit = defs::unit_def(unit_type);
  double factor = apply_scoped(1, mods.unit_cost, unit);
  factor *= missile_factor(unit, missile_stock);
  return scale_cost(unit.cost, factor);
}

types::Cost Player::building_cost(const types::BuildingDef& building, double owned) const {
  double factor = 1 + owned * building.cost_growth;
  if (faith == TRADITIONAL && building.id == "temple") factor *= 0.5;
  factor = apply_buildings_mods(factor, mods.building_cost, building.id);
  return scale_cost(building.cost, factor);
}

types::Cost Player::research_cost(const types::TechDef& tech) const {
  // Only the age advancements follow the match's pace.
  double factor = tech.to_age && *tech.to_age != 0 ? age_pace : 1;
  factor *= research_inflation;
  if (faith == SECULAR) {
    factor *= 0.9;
  } else if (faith == CONFUCIAN) {
    factor *= 0.92;
  }
  for (const ResearchMod& m : mods.research_cost) {
    if (!m.category || *m.category == tech.category) factor *= m.mult;
  }
  return scale_cost(tech.cost, factor);
}

double Player::train_time(std::string_view unit_type) const {
  const types::UnitDef& unit = defs::unit_def(unit_type);
  double speed = apply_scoped(1, mods.train_speed, unit);
  if (faith == VEDIC && unit.line == "citizen") speed *= 1.15;
  return unit.train_time / speed;
}

double Player::pop_cap() const {
  const double base = camp_cap ? *camp_cap : mods.pop_cap + city_pop;
  return js::min(base, pop_ceiling) - cap_penalty;
}

bool Player::can_afford(const types::Cost& cost) const {
  for (types::Res r : types::ALL_RES) {
    const double amount = cost.at(r);
    // A NaN amount would pass the comparison and turn the stock into NaN
    // for good; it is never affordable.
    if (std::isnan(amount) || amount > res[types::idx(r)] + PAY_TOLERANCE) return false;
  }
  return true;
}

bool Player::pay(const types::Cost& cost) {
  if (!can_afford(cost)) return false;
  for (types::Res r : types::ALL_RES) res[types::idx(r)] -= cost.at(r);
  return true;
}

void Player::refund(const types::Cost& cost, double fraction) {
  // Only present amounts: an absent one must not turn 0 × infinity into NaN.
  for (types::Res r : types::ALL_RES) {
    if (const std::optional<double> amount = cost.get(r)) res[types::idx(r)] += *amount * fraction;
  }
}

}  // namespace core::sim::player
