#include "core/src/sim/player.hpp"

#include <string>
#include <variant>

#include "core/src/defs.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/resources.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::player {

namespace nations = ::data::data::nations;
namespace js = ::data::util::js;
namespace fx = ::data::data::types::effect;

// ---------------------------------------------------------------- construction

Player Player::create(std::int32_t index, const Seat& seat, const nations::NationDef& nation,
                      std::string color, double age_pace) {
  Player p;
  p.name = seat.name;
  p.team = seat.team;
  p.ai = seat.ai;
  p.nation = &nation;
  p.country = CountryName{.country = nation.country, .the = nation.has_the()};
  p.people = nation.name;
  p.adjective = nation.adjective;
  p.index = index;
  p.color = std::move(color);
  p.age_pace = age_pace;
  p.mods = compute_mods(p, {});
  return p;
}

void Player::refresh_mods(std::span<const types::Effect> extra) {
  if (stat_cache_held) data::util::fatal("unit statistics cache in use while the modifiers are refreshed");
  mods = compute_mods(*this, extra);
  stat_cache.clear();
  mods_version += 1;
}

StatCacheHold::StatCacheHold(const Player& p) : player_(p) {
  if (p.stat_cache_held) data::util::fatal("unit statistics cache already in use");
  p.stat_cache_held = true;
}

StatCacheHold::~StatCacheHold() { player_.stat_cache_held = false; }

// ---------------------------------------------------------------- the fold

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Adds to one resource, or to all six when none is named.
void add_to(Bag& bag, const std::optional<types::Res>& r, double amount) {
  if (r) {
    bag[types::idx(*r)] += amount;
    return;
  }
  for (double& v : bag) v += amount;
}

void multiply_into(Bag& bag, const types::ResOrAll& r, double mult) {
  if (const auto* one = std::get_if<types::res_or_all::Res>(&r)) {
    bag[types::idx(one->res)] *= mult;
    return;
  }
  for (double& v : bag) v *= mult;
}

}  // namespace

void apply_effect(Mods& m, const types::Effect& e) {
  std::visit(
      Overloaded{
          [&](const fx::PopCap& x) { m.pop_cap += x.add; },
          [&](const fx::CityLimit& x) { m.city_limit += x.add; },
          [&](const fx::CommerceCap& x) { add_to(m.commerce_add, x.resource, x.add); },
          [&](const fx::GatherRate& x) { multiply_into(m.gather, x.resource, x.mult); },
          [&](const fx::Territory& x) { m.territory += x.add; },
          [&](const fx::Attrition& x) { m.attrition += x.add; },
          [&](const fx::UnitStat& x) {
            m.unit_stats.push_back(StatMod{.filter = x.filter,
                                           .stat = x.stat,
                                           .mult = x.mult.value_or(1.0),
                                           .add = x.add.value_or(0.0)});
          },
          [&](const fx::UnitCost& x) { m.unit_cost.push_back(Scoped{.filter = x.filter, .mult = x.mult}); },
          [&](const fx::BuildingCost& x) {
            m.building_cost.push_back(BuildingsMod{.buildings = x.buildings, .mult = x.mult});
          },
          [&](const fx::ResearchCost& x) {
            m.research_cost.push_back(ResearchMod{.category = x.category, .mult = x.mult});
          },
          [&](const fx::TrainSpeed& x) {
            m.train_speed.push_back(Scoped{.filter = x.filter, .mult = x.mult});
          },
          [&](const fx::BuildSpeed& x) { m.build_speed *= x.mult; },
          [&](const fx::BuildingHp& x) {
            m.building_hp.push_back(BuildingsMod{.buildings = x.buildings, .mult = x.mult});
          },
          [&](const fx::BuildingAttack& x) { m.building_attack *= x.mult; },
          [&](const fx::Taxes& x) { m.taxes += x.per_city; },
          [&](const fx::FarmsPerCity& x) { m.farms_per_city += x.add; },
          [&](const fx::LootOnKill& x) { m.loot_on_kill += x.wealth; },
          [&](const fx::CaravanIncome& x) { m.caravan_income *= x.mult; },
          // Counted before the fold; it changes how often rare resources apply.
          [&](const fx::RareResourceMult&) {},
          [&](const fx::MetalToWealth&) {},
          [&](const fx::Supply& x) {
            m.supply_radius += x.radius;
            m.supply_heal += x.heal;
          },
          [&](const fx::Income& x) { m.income[types::idx(x.resource)] += x.per_min; },
      },
      e);
}

namespace {

// Calls `fn` on every effect of the sources that come before the rare
// resources, in fold order: the nation's own, then each known technology's
// (in the order of `techs`), then the extra ones.
template <class Fn>
void each_base_effect(const Player& p, std::span<const types::Effect> extra, Fn&& fn) {
  if (p.nation) {
    for (const types::Effect& e : p.nation->effects) fn(e);
  }
  const auto& techs = data::data::techs::TECH_DEFS();
  for (const std::string& id : p.techs) {
    const auto it = techs.find(id);
    if (it == techs.end()) continue;
    for (const types::Effect& e : it->second.effects) fn(e);
  }
  for (const types::Effect& e : extra) fn(e);
}

}  // namespace

Mods compute_mods(const Player& p, std::span<const types::Effect> extra) {
  Mods m = empty_mods();
  each_base_effect(p, extra, [&](const types::Effect& e) {
    if (const auto* r = std::get_if<fx::RareResourceMult>(&e)) m.rare_mult *= r->mult;
  });
  each_base_effect(p, extra, [&](const types::Effect& e) { apply_effect(m, e); });

  // Each held rare resource applies round(rare_mult) times; a multiplier a
  // rare resource itself carries does not change that count.
  const double copies = js::round(m.rare_mult);
  for (const std::string& id : p.rare_held) {
    const nations::RareResourceDef* def = defs::rare_resource_def(id);
    if (!def) continue;
    for (double n = 0; n < copies; n += 1) {
      for (const types::Effect& e : def->effects) apply_effect(m, e);
    }
  }

  for (types::Res r : types::ALL_RES)
    m.gather[types::idx(r)] *= data::data::resources::age_gather_mult(r, p.age);
  return m;
}

// ---------------------------------------------------------------- queries

bool unit_matches(const types::UnitFilter& filter, const types::UnitDef& unit) {
  std::string_view line_building{};
  if (filter.building) line_building = defs::unit_line(unit.line).building;
  return filter.selects(unit.cls, unit.line, unit.domain, line_building);
}

std::vector<types::Effect> wonder_effects_for(std::span<const std::string_view> building_types) {
  std::vector<types::Effect> out;
  const auto& table = data::data::buildings::BUILDING_DEFS();
  for (std::string_view id : building_types) {
    const auto it = table.find(id);
    if (it == table.end() || !it->second->wonder) continue;
    types::extend_effects(out, it->second->wonder->effects);
  }
  return out;
}

double tech_level(const Player& p, types::TechCategory category) {
  // "<category>_<n>" fits a small buffer: the longest name is "government".
  const std::string_view name = types::as_str(category);
  std::array<char, 32> buf{};
  name.copy(buf.data(), name.size());
  buf[name.size()] = '_';
  for (int n = 7; n >= 1; --n) {
    buf[name.size() + 1] = static_cast<char>('0' + n);
    if (p.techs.contains(std::string_view(buf.data(), name.size() + 2))) return n;
  }
  return 0;
}

bool has_living_ally(std::span<const Player> players, std::span<const std::uint8_t> relations,
                     std::int32_t slot) {
  const std::size_t n = players.size();
  if (slot < 0 || static_cast<std::size_t>(slot) >= n) return false;
  const std::size_t row = static_cast<std::size_t>(slot) * n;
  for (std::size_t other = 0; other < n; ++other) {
    const Player& p = players[other];
    if (p.index == slot || !p.alive) continue;
    // Every index of the list is a slot below n, so the relation is
    // the pair's; a short table is a broken invariant.
    if (p.index < 0 || static_cast<std::size_t>(p.index) >= n) continue;
    if (data::util::at(relations, row + static_cast<std::size_t>(p.index)) == 2) return true;
  }
  return false;
}

}  // namespace core::sim::player
