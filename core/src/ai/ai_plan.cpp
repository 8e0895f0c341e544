// The building plan: which building the player puts up next. A fixed wish
// list, rebuilt every turn from the state of the nation, is walked from the
// top; the first wish that is wanted, allowed in the age, not already under
// construction and affordable goes to the site search. Essential wishes (the
// backbone: food, timber, knowledge, metal, the first dock) ignore the
// reserve and are built even while the player saves for its next age; when
// one of them cannot be paid at all the planner waits for it. Hard and
// expert players start a wonder when nothing else is built.

#include <array>
#include <cmath>
#include <string_view>

#include "core/src/ai/ai.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
using Player = sim::player::Player;
using types::Res;

namespace {

// Unfinished buildings other than cities, before and from the third age,
// at which no further building is planned.
constexpr double SITES_EARLY = 2;
constexpr double SITES_LATE = 3;
// Knowledge, wealth or oil coming in slower than this per minute, while the
// next age costs some, is short.
constexpr double SHORT_RATE = 60;
// Builders sent to a city site, to any other building and to a wonder.
constexpr double CITY_BUILDERS = 3;
constexpr double SITE_BUILDERS = 2;
constexpr double WONDER_BUILDERS = 4;
// A wonder waits for this share of the citizen target and this stock over
// its cost.
constexpr double WONDER_CITIZENS = 0.8;
constexpr double WONDER_MARGIN = 0.5;

// What the wish list reads of the nation, worked out once per turn.
struct PlanState {
  double cities = 0;
  bool knowledge_short = false;
  bool wealth_short = false;
  bool oil_short = false;
  bool naval = false;
  bool coastal = false;
  double dock_target = 1;
  bool island = false;
  bool abroad_city = false;
  std::string_view anti_air{};
  bool hard = false;  // hard or expert
  bool expert = false;
  bool easy = false;
};

bool plan_short(const Player& p, std::int32_t slot, const std::vector<Player>& players, Res r) {
  return AiCore::next_age_needs(slot, players, r) && p.rates[types::idx(r)] < SHORT_RATE;
}

// The first wonder of the age that nobody has finished and the player has
// not begun, when it holds half as much again as the wonder costs.
void plan_wonder(AiCore& me, const Game& game, const Ids& people, bool save) {
  const Player& p = sim::game::player_at(game, me.index);
  if (!me.settings.extra_builds || save || p.age < 3) return;
  const double target = me.citizen_target(game);
  if (std::isnan(target) || static_cast<double>(people.size()) < WONDER_CITIZENS * target) return;
  const sim::placement::GameView view(game);
  for (const std::string_view id : ::data::data::buildings::WONDER_IDS()) {
    const types::BuildingDef& def = core::defs::building_def(id);
    if (def.age > p.age || view.wonder_taken(id) || me.have(game, id) > 0) continue;
    const Cost cost = p.building_cost(def, 0);
    Cost margin{};
    for (std::size_t i = 0; i < margin.slots.size(); ++i)
      margin.slots[i] = WONDER_MARGIN * cost.slots[i].value_or(0.0);
    if (!AiCore::afford_with_reserve(me.index, game.players, cost, margin)) continue;
    if (me.try_build(game, id, me.builders_for(game, people, WONDER_BUILDERS))) return;
  }
}

}  // namespace

bool AiCore::missing_per_city(const Game& game, std::string_view type) const {
  const IdList mine = my_buildings(game, type);
  for (const std::uint32_t city : cities(game)) {
    bool found = false;
    for (const std::uint32_t id : mine) found = found || game.b(id).city_id == city;
    if (!found) return true;
  }
  return false;
}

IdList AiCore::builders_for(const Game& game, const Ids& people, double count) const {
  Pt anchor{};
  std::int32_t mass = 0;
  if (const std::optional<std::uint32_t> cap = capital(game)) {
    anchor = Pt{.x = game.b(*cap).x, .z = game.b(*cap).z};
    mass = mass_of(game, *cap);
  } else if (!people.empty()) {
    anchor = Pt{.x = game.u(people.front()).x, .z = game.u(people.front()).z};
  }
  IdList picked;
  // This thread's set, emptied: a planner turn asks for builders often.
  thread_local ::data::util::OrderedSet<std::uint32_t> taken;
  taken.clear();
  while (static_cast<double>(picked.size()) < count) {
    const std::optional<std::uint32_t> worker = pick_worker(game, people, &taken, mass, anchor.x, anchor.z);
    if (!worker) break;
    taken.insert(*worker);
    picked.push_back(*worker);
  }
  return picked;
}

namespace {

// What the rows of the plan read besides the counts of buildings: cities,
// shortages, the lie of the land, and the level.
PlanState plan_state(AiCore& self, const Game& game) {
  const Player& p = sim::game::player_at(game, self.index);
  const std::int32_t index = self.index;
  const double age = p.age;
  PlanState s{};
  s.cities = static_cast<double>(self.built_count(game, "city"));
  s.knowledge_short = plan_short(p, index, game.players, Res::knowledge);
  s.wealth_short = plan_short(p, index, game.players, Res::wealth);
  s.oil_short = plan_short(p, index, game.players, Res::oil);
  const Geography geo = self.geography(game);
  s.naval = geo.overseas || geo.war_overseas || geo.island;
  if (s.naval) {
    s.coastal = true;
    s.dock_target = age >= 3 && (geo.overseas || geo.war_overseas) ? 2 : 1;
    s.island = geo.island;
  } else if (age >= 2) {
    s.coastal = self.coast(game);
    s.dock_target = age >= 4 && self.at_war(game) ? 2 : 1;
  }
  s.abroad_city = self.wants_abroad(game) && sim::raft::has_rafts(p);
  s.anti_air = ::data::data::buildings::aa_type_for(p.techs);
  s.easy = self.level == sim::player::AiLevel::easy;
  s.expert = self.level == sim::player::AiLevel::expert;
  s.hard = self.level == sim::player::AiLevel::hard || s.expert;
  return s;
}

}  // namespace

Wishes AiCore::wish_list(const Game& game, const Ids& people, expedition::Expeditions& expeditions) {
  const Player& p = sim::game::player_at(game, index);
  const double age = p.age;
  const PlanState s = plan_state(*this, game);

  // Every row counts the player's buildings of its type, sites included.
  const auto have_ = [&](std::string_view type) { return have(game, type); };
  const double n = static_cast<double>(people.size());
  const double cities_n = s.cities;
  const bool hard = s.hard;
  CoreHooks host(*this);
  // One row per line, in the plan's order: type, wanted, essential. The
  // terms of a row are evaluated only as far as the earlier ones hold.
  return Wishes{{
      {"farm", have_("farm") < 2, true},
      {"woodcutter", have_("woodcutter") < 1, true},
      {"library", n >= 7 && have_("library") < 1, true},
      {"dock", s.coastal && n >= 8 && have_("dock") < s.dock_target, s.naval && have_("dock") < 1},
      {"dock",
       n >= 10 && !s.naval && have_("library") >= 1 && have_("dock") < 1 &&
           expeditions.wants_dock(game, host),
       expeditions.urgent(game)},
      {"market", s.naval && n >= 11 && have_("market") < 1, s.naval},
      {"barracks", s.island && n >= 11 && have_("barracks") < 1, s.island},
      {"mine", n >= 10 && have_("mine") < 1, true},
      {"mine",
       age >= 4 && next_age_needs(index, game.players, Res::metal) && have_("mine") < std::floor(age / 3) + 2,
       true},
      {"city", s.abroad_city, s.abroad_city},
      {"university",
       age >= 2 && (have_("university") < 1 || (s.knowledge_short && cities_n > have_("university"))),
       s.knowledge_short || have_("university") < 1},
      {"market", n >= 12 && have_("market") < 1, s.wealth_short},
      {"oil_well", age >= 6 && have_("oil_well") < (s.oil_short ? 3 : 2), s.oil_short},
      {"barracks", n >= 11 && have_("barracks") < 1, n >= 13},
      {"city", n >= 16 && p.mods.city_limit > p.city_count && p.mods.city_limit > have_("city"), false},
      {"granary", n >= 16 && missing_per_city(game, "granary"), false},
      {"archery", n >= 16 && have_("archery") < 1, age >= 2 && hard},
      {"stable", age >= 2 && have_("stable") < 1, age >= 2 && hard},
      {"lumber_mill", age >= 2 && missing_per_city(game, "lumber_mill"), false},
      {"siege_factory", age >= 2 && have_("siege_factory") < 1, false},
      {"temple", age >= 2 && have_("temple") < (p.approval < 45 ? 3 : 1), p.approval < 30},
      {"prison", refusers(game).size() > 2 && p.temper.ruthless > 0.3 && have_("prison") < 1, false},
      {"senate", n >= 14 && age >= 2 && have_("senate") < 1, age >= 3},
      {"fort", age >= 3 && have_("fort") < 1 && !s.easy, false},
      {"smelter", age >= 3 && missing_per_city(game, "smelter"), false},
      {"tower", age >= 2 && have_("tower") < js::min(2 * cities_n, 4), false},
      {"barracks", age >= 3 && have_("barracks") < 2 && n >= 30, false},
      {"library", n >= 30 && age >= 3 && have_("library") < 2, false},
      {"library", n >= 45 && age >= 5 && have_("library") < 3, false},
      {"factory", age >= 6 && have_("factory") < 1, false},
      {"refinery", age >= 6 && missing_per_city(game, "refinery"), false},
      {"airport", age >= 6 && have_("airport") < 1, false},
      {s.anti_air, age >= 6 && have_(s.anti_air) < js::min(cities_n + 1, 3), false},
      {"interceptor",
       age >= 8 && missile_threat(index, game) && have_("interceptor") < js::min(cities_n, s.expert ? 3 : 2),
       missile_threat(index, game) && have_("interceptor") < 1},
      {"missile_silo", age >= 7 && !s.easy && at_war(game) && have_("missile_silo") < (s.expert ? 2 : 1),
       false},
      {"mine", age >= 3 && have_("mine") < cities_n + 1, false},
  }};
}

void AiCore::plan_buildings(const Game& game, const Ids& people, expedition::Expeditions& expeditions) {
  const IdList sites = under_construction(game);
  double open_sites = 0;
  for (const std::uint32_t id : sites) open_sites += game.b(id).typ == "city" ? 0 : 1;
  if (open_sites >= (sim::game::player_at(game, index).age < 3 ? SITES_EARLY : SITES_LATE)) return;

  const bool save = saving(game);
  const Cost reserve = age_reserve(game, false, true);
  const Wishes wishes = wish_list(game, people, expeditions);
  const Player& p = sim::game::player_at(game, index);
  for (const Wish& wish : wishes) {
    if (!wish.wanted || (save && !wish.essential)) continue;
    const types::BuildingDef& def = core::defs::building_def(wish.type);
    if (def.age > p.age) continue;
    bool started = false;
    for (const std::uint32_t id : sites) started = started || game.b(id).typ == wish.type;
    if (started) continue;
    const Cost cost = p.building_cost(def, game.count_owned(index, wish.type));
    if (wish.essential) {
      // The backbone waits for its money rather than let a later wish take it.
      if (!afford_with_reserve(index, game.players, cost, Cost{})) return;
    } else if (!afford_with_reserve(index, game.players, cost, reserve)) {
      continue;
    }
    const IdList builders = builders_for(game, people, wish.type == "city" ? CITY_BUILDERS : SITE_BUILDERS);
    if (try_build(game, wish.type, builders)) return;
  }
  plan_wonder(*this, game, people, save);
}

}  // namespace core::ai::ai
