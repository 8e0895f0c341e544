// A nation's effective unit statistics and the unit types it fields for its
// lines. Both are asked by nearly every rule that touches a unit, so the
// statistics are cached per unit type until the modifiers change.

#include <cstddef>
#include <string>

#include "core/src/defs.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::player {

namespace js = ::data::util::js;

namespace {

double& stat_field(UnitStats& s, types::UnitStat stat) {
  switch (stat) {
    case types::UnitStat::hp:
      return s.hp;
    case types::UnitStat::attack:
      return s.attack;
    case types::UnitStat::speed:
      return s.speed;
    case types::UnitStat::los:
      return s.los;
    case types::UnitStat::range:
      return s.range;
    case types::UnitStat::armor:
      return s.armor;
    case types::UnitStat::attackRate:
      return s.attack_rate;
    case types::UnitStat::fuel:
      return s.fuel;
  }
  data::util::fatal("unknown unit statistic " + std::to_string(static_cast<int>(stat)));
}

}  // namespace

UnitStats compute_unit_stats(const types::UnitDef& unit, const Mods& mods) {
  UnitStats s{.hp = unit.hp,
              .attack = unit.attack,
              .attack_rate = unit.attack_rate,
              .range = unit.range,
              .armor = unit.armor,
              .speed = unit.speed,
              .los = unit.los,
              .fuel = unit.fuel.value_or(0.0)};
  // Additions are summed apart and come last, so that no factor ever scales
  // a bonus, whatever order the modifiers were folded in.
  UnitStats sums{};
  for (const StatMod& m : mods.unit_stats) {
    if (!unit_matches(m.filter, unit)) continue;
    stat_field(s, m.stat) *= m.mult;
    stat_field(sums, m.stat) += m.add;
  }
  s.hp += sums.hp;
  s.attack += sums.attack;
  s.attack_rate += sums.attack_rate;
  s.range += sums.range;
  s.armor += sums.armor;
  s.speed += sums.speed;
  s.los += sums.los;
  s.fuel += sums.fuel;

  s.hp = js::round(s.hp);
  s.armor = js::min(s.armor, 0.8);
  return s;
}

UnitStats Player::unit_stats(std::string_view unit_type) const {
  const StatCacheHold hold(*this);
  StatCache& cache = hold.cache();
  if (const auto it = cache.find(unit_type); it != cache.end()) return it->second;
  const UnitStats s = compute_unit_stats(defs::unit_def(unit_type), mods);
  cache.emplace(std::string(unit_type), s);
  return s;
}

std::string_view Player::variant_for(std::string_view line) const {
  const types::UnitLine& def = defs::unit_line(line);
  const double last = static_cast<double>(def.variants.size()) - 1;
  const double pick = js::min(tier(line), last);
  // Negative, NaN and -0 all mean the first variant; the rest truncate.
  const std::size_t index = pick > 0 ? static_cast<std::size_t>(pick) : 0;
  const std::string& variant = data::util::at(def.variants, index);
  if (nation) {
    for (const auto& [replaced, unique] : nation->uniques) {
      // The table's own id, so the text outlives the nation definition.
      if (replaced == variant) return defs::unit_def(unique).id;
    }
  }
  return variant;
}

double Player::tier(std::string_view line) const {
  const auto it = line_tier.find(line);
  return it == line_tier.end() ? 0.0 : it->second;
}

bool Player::line_retired(std::string_view line) const {
  const auto& lines = data::data::units::UNIT_LINES();
  const auto it = lines.find(line);
  if (it == lines.end()) return false;
  return data::data::units::retired_at(it->second, age);
}

bool Player::line_available(std::string_view line) const {
  const auto& lines = data::data::units::UNIT_LINES();
  const auto it = lines.find(line);
  if (it == lines.end()) return false;
  const types::UnitLine& def = it->second;
  const types::UnitDef& first = defs::unit_def(data::util::at(def.variants, 0));
  // Written so that a NaN age is never old enough.
  if (!(age >= first.age)) return false;
  return !def.requires_ || techs.contains(*def.requires_);
}

}  // namespace core::sim::player
