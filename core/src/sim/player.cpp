/*
 * Builds and maintains one nation's Player record. create fills the record from the seat and the
 * nation, then computes its first modifiers. compute_mods folds the effects of the nation, its
 * technologies, the extra effects, its rare resources and its age into one Mods. refresh_mods
 * installs a fresh fold and empties the unit statistics cache; StatCacheHold marks a lookup in
 * progress, and a refresh during one is fatal. Small queries give technology levels, commerce caps
 * and alliances, and the saved field list drives the msgpack codecs, whose read leaves the cache
 * empty.
 */
#include "core/src/sim/player.hpp"

#include <string>
#include <variant>

#include "core/src/defs.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/resources.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record.hpp"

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
  // Computed with no extra effects, so wonders contribute nothing until the first refresh.
  p.mods = compute_mods(p, {});
  return p;
}

void Player::refresh_mods(std::span<const types::Effect> extra) {
  // The cache is emptied below, so refreshing while a lookup may still be reading its entries is
  // refused.
  if (stat_cache_held) data::util::fatal("unit statistics cache in use while the modifiers are refreshed");
  mods = compute_mods(*this, extra);
  stat_cache.clear();
  // Cached statistics were computed under the old modifiers, hence the clear. The version counter
  // lets other code tell that the modifiers changed.
  mods_version += 1;
}

// The flag is mutable, so a hold can be taken on a const player during a read-only lookup.
StatCacheHold::StatCacheHold(const Player& p) : player_(p) {
  if (p.stat_cache_held) data::util::fatal("unit statistics cache already in use");
  p.stat_cache_held = true;
}

// Clearing the flag on destruction ties the hold to the scope of the StatCacheHold object.
StatCacheHold::~StatCacheHold() { player_.stat_cache_held = false; }

// ---------------------------------------------------------------- the fold

namespace {

// Merges several lambdas into one callable with every operator() overload, so std::visit can
// dispatch on the effect's alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Adds to one resource, or to all six when none is named.
void add_to(Bag& bag, const std::optional<types::Res>& r, double amount) {
  // With no resource named, adding 50 raises each of the six amounts by 50.
  if (r) {
    bag[types::idx(*r)] += amount;
    return;
  }
  for (double& v : bag) v += amount;
}

void multiply_into(Bag& bag, const types::ResOrAll& r, double mult) {
  // Only the single-resource alternative scales one entry; any other alternative of ResOrAll
  // scales all six. For example, a mult of 1.2 on all turns every gather factor of 1 into 1.2.
  if (const auto* one = std::get_if<types::res_or_all::Res>(&r)) {
    bag[types::idx(one->res)] *= mult;
    return;
  }
  for (double& v : bag) v *= mult;
}

}  // namespace

void apply_effect(Mods& m, const types::Effect& e) {
  // std::visit needs a handler for every Effect alternative, which is why the no-op ones are
  // present. Additive fields sum, factor fields multiply, and list fields append in the order of
  // the fold.
  std::visit(
      Overloaded{
          [&](const fx::PopCap& x) { m.pop_cap += x.add; },
          [&](const fx::CityLimit& x) { m.city_limit += x.add; },
          [&](const fx::CommerceCap& x) { add_to(m.commerce_add, x.resource, x.add); },
          [&](const fx::GatherRate& x) { multiply_into(m.gather, x.resource, x.mult); },
          [&](const fx::Territory& x) { m.territory += x.add; },
          [&](const fx::Attrition& x) { m.attrition += x.add; },
          [&](const fx::UnitStat& x) {
            // A missing mult becomes 1 and a missing add becomes 0, so each entry is neutral in
            // the part it does not set.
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
  // A record without a nation still folds its technologies and extra effects.
  if (p.nation) {
    for (const types::Effect& e : p.nation->effects) fn(e);
  }
  const auto& techs = data::data::techs::TECH_DEFS();
  for (const std::string& id : p.techs) {
    const auto it = techs.find(id);
    // Technology ids missing from the table are skipped.
    if (it == techs.end()) continue;
    for (const types::Effect& e : it->second.effects) fn(e);
  }
  for (const types::Effect& e : extra) fn(e);
}

}  // namespace

Mods compute_mods(const Player& p, std::span<const types::Effect> extra) {
  // The first pass only multiplies together the rare multipliers. The number of copies must be
  // known before any rare resource is applied, and the second pass ignores these effects.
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
    // Unknown rare resource ids are skipped.
    if (!def) continue;
    for (double n = 0; n < copies; n += 1) {
      for (const types::Effect& e : def->effects) apply_effect(m, e);
    }
  }

  // The age factor comes last, so it scales the gather factor already folded from every other
  // source.
  for (types::Res r : types::ALL_RES)
    m.gather[types::idx(r)] *= data::data::resources::age_gather_mult(r, p.age);
  return m;
}

// ---------------------------------------------------------------- queries

bool unit_matches(const types::UnitFilter& filter, const types::UnitDef& unit) {
  // The line's building is looked up only when the filter asks for one, so an unknown line is
  // fatal only in that case.
  std::string_view line_building{};
  if (filter.building) line_building = defs::unit_line(unit.line).building;
  return filter.selects(unit.cls, unit.line, unit.domain, line_building);
}

std::vector<types::Effect> wonder_effects_for(std::span<const std::string_view> building_types) {
  std::vector<types::Effect> out;
  const auto& table = data::data::buildings::BUILDING_DEFS();
  for (std::string_view id : building_types) {
    const auto it = table.find(id);
    // Ids missing from the table and buildings without a wonder part add no effects.
    if (it == table.end() || !it->second->wonder) continue;
    types::extend_effects(out, it->second->wonder->effects);
  }
  return out;
}

// Builds "<category>_<n>" in a stack buffer and probes `techs` without allocating. It tries n from
// 7 down, so the first hit is the highest level. With commerce_1 and commerce_3 known, 7 to 4 miss
// and the result is 3.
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

double commerce_cap(const Player& p, std::size_t resource) {
  // At commerce level 2 with an addition of 50, the cap is 2 * 150 + 300 + 50 = 650.
  return tech_level(p, types::TechCategory::commerce) * 150 + 300 + ::data::util::at(p.mods.commerce_add, resource);
}

bool has_living_ally(std::span<const Player> players, std::span<const std::uint8_t> relations,
                     std::int32_t slot) {
  const std::size_t n = players.size();
  if (slot < 0 || static_cast<std::size_t>(slot) >= n) return false;
  // The table is row-major, n by n, so the entry for slot s and player p is at s * n + p. With n =
  // 4, slot 1 and player 3, that is index 7.
  const std::size_t row = static_cast<std::size_t>(slot) * n;
  for (std::size_t other = 0; other < n; ++other) {
    const Player& p = players[other];
    // The player is matched by its index field, not its position in the span; dead players never
    // count.
    if (p.index == slot || !p.alive) continue;
    // Every index of the list is a slot below n, so the relation is
    // the pair's; a short table is a broken invariant.
    if (p.index < 0 || static_cast<std::size_t>(p.index) >= n) continue;
    if (data::util::at(relations, row + static_cast<std::size_t>(p.index)) == 2) return true;
  }
  return false;
}

}  // namespace core::sim::player

// ---------------------------------------------------------------- codecs

namespace core::sim::player {

// The saved form: a map of the 96 saved fields in order (or an array of
// their values). `camp_cap`, `view` and `ai` may be left out of a map; the
// statistics cache is never saved.
constexpr auto record_of(const Player*) {
  using P = Player;
  // The order of the fields is the saved order, and the names are the map keys. The nation is
  // written through the nation_def codec, and every Bag through the bag codec.
  return rec::fields(
      "Player", rec::field("index", &P::index), rec::field("name", &P::name),
      rec::field("nation", &P::nation, rec::via<state::codec::nation_def>),
      rec::field("country", &P::country), rec::field("temper", &P::temper),
      rec::field("approval", &P::approval), rec::field("approval_target", &P::approval_target),
      rec::field("approval_why", &P::approval_why), rec::field("upkeep", &P::upkeep),
      rec::field("starving", &P::starving), rec::field("rations", &P::rations),
      rec::field("labour", &P::labour), rec::field("civilians", &P::civilians),
      rec::field("civilians_killed_at", &P::civilians_killed_at),
      rec::field("jailed_abroad", &P::jailed_abroad), rec::field("cap_penalty", &P::cap_penalty),
      rec::field("captivity", &P::captivity), rec::field("camp_cap", &P::camp_cap),
      rec::field("rumours", &P::rumours), rec::field("faith", &P::faith),
      rec::field("faith_before", &P::faith_before), rec::field("converted_at", &P::converted_at),
      rec::field("faith_age", &P::faith_age), rec::field("state_religion", &P::state_religion),
      rec::field("temple_spots", &P::temple_spots), rec::field("view", &P::view),
      rec::field("cities_lost_at", &P::cities_lost_at), rec::field("cities_taken_at", &P::cities_taken_at),
      rec::field("battle_losses_at", &P::battle_losses_at), rec::field("attacked_at", &P::attacked_at),
      rec::field("humiliated_at", &P::humiliated_at), rec::field("atrocity_at", &P::atrocity_at),
      rec::field("homecoming_at", &P::homecoming_at), rec::field("city_pop", &P::city_pop),
      rec::field("pop_ceiling", &P::pop_ceiling), rec::field("people", &P::people),
      rec::field("adjective", &P::adjective), rec::field("slot", &P::slot),
      rec::field("movement", &P::movement), rec::field("rebel_of", &P::rebel_of),
      rec::field("born_at", &P::born_at), rec::field("suspended", &P::suspended),
      rec::field("coup_city", &P::coup_city), rec::field("subjects", &P::subjects),
      rec::field("conquests", &P::conquests), rec::field("executed_of", &P::executed_of),
      rec::field("released_of", &P::released_of), rec::field("last_lost_to", &P::last_lost_to),
      rec::field("crushed_at", &P::crushed_at), rec::field("absorbed", &P::absorbed),
      rec::field("dissidents_until", &P::dissidents_until), rec::field("disinfo_until", &P::disinfo_until),
      rec::field("arms_cache", &P::arms_cache), rec::field("foreign", &P::foreign),
      rec::field("plot_exposed_at", &P::plot_exposed_at), rec::field("casus_belli", &P::casus_belli),
      rec::field("recognized_by", &P::recognized_by), rec::field("color", &P::color),
      rec::field("team", &P::team), rec::field("ai", &P::ai), rec::field("alive", &P::alive),
      rec::field("surrendered", &P::surrendered), rec::field("res", &P::res, rec::via<state::codec::bag>),
      rec::field("age", &P::age), rec::field("techs", &P::techs), rec::field("line_tier", &P::line_tier),
      rec::field("researching", &P::researching), rec::field("mods", &P::mods),
      rec::field("mods_version", &P::mods_version), rec::field("groups_version", &P::groups_version),
      rec::field("pop", &P::pop), rec::field("city_count", &P::city_count),
      rec::field("occupied_cities", &P::occupied_cities), rec::field("market_cities", &P::market_cities),
      rec::field("gather_raw", &P::gather_raw, rec::via<state::codec::bag>),
      rec::field("bonus_income", &P::bonus_income, rec::via<state::codec::bag>),
      rec::field("rates", &P::rates, rec::via<state::codec::bag>),
      rec::field("raw_rates", &P::raw_rates, rec::via<state::codec::bag>),
      rec::field("rare_held", &P::rare_held), rec::field("wonder_ids", &P::wonder_ids),
      rec::field("wonder_points", &P::wonder_points), rec::field("territory_tiles", &P::territory_tiles),
      rec::field("score", &P::score), rec::field("stats", &P::stats),
      rec::field("no_city_ticks", &P::no_city_ticks), rec::field("capital_ids", &P::capital_ids),
      rec::field("capital_lost_ticks", &P::capital_lost_ticks),
      rec::field("patriot_due_at", &P::patriot_due_at),
      rec::field("last_attack_notice", &P::last_attack_notice),
      rec::field("last_attack_ping", &P::last_attack_ping), rec::field("last_help_call", &P::last_help_call),
      rec::field("missile_stock", &P::missile_stock), rec::field("embargo_until", &P::embargo_until),
      rec::field("last_notice", &P::last_notice), rec::field("age_pace", &P::age_pace),
      rec::field("research_inflation", &P::research_inflation));
}

}  // namespace core::sim::player

namespace data::util::record {

namespace pl = core::sim::player;

// Defines read and write for the nested records by forwarding to RecordCodec, matching the
// declarations in the header.
#define CV_PLAYER_CODEC_BODY(T)                                                                     \
  void Codec<pl::T>::write(msgpack::Writer& w, const pl::T& v) { RecordCodec<pl::T>::write(w, v); } \
  void Codec<pl::T>::read(msgpack::Reader& r, pl::T& v) { RecordCodec<pl::T>::read(r, v); }
CV_PLAYER_CODEC_BODY(CountryName)
CV_PLAYER_CODEC_BODY(Subjects)
CV_PLAYER_CODEC_BODY(PlayerStats)
CV_PLAYER_CODEC_BODY(Mods)
#undef CV_PLAYER_CODEC_BODY

void Codec<pl::Player>::write(msgpack::Writer& w, const pl::Player& v) {
  RecordCodec<pl::Player>::write(w, v);
}

void Codec<pl::Player>::read(msgpack::Reader& r, pl::Player& v) {
  // Reads every saved field through the record layout of record_of.
  RecordCodec<pl::Player>::read(r, v);
  // Derived data: nothing computed under the writer's modifiers survives.
  v.stat_cache.clear();
}

}  // namespace data::util::record
