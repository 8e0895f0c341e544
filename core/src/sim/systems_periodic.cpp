// The once-a-second work of the world: first the periodic steps of the
// other systems, then the world's own chores (dock repair, abandoned
// formations, stuck units, market cities, auras, attrition and healing,
// trespass warnings, rare resources, ancient ruins, market prices, scores).
// The order of the steps, and of iteration inside each, is part of the
// match's repeatable behaviour.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/air.hpp"
#include "core/src/sim/asw.hpp"
#include "core/src/sim/autowork.hpp"
#include "core/src/sim/covert.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/faith.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/government.hpp"
#include "core/src/sim/groups.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/pocket.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/sim/systems_detail.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::systems {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
using ::data::map::terrain::NodeKind;

namespace {

using game::PEACE;
using game::WAR;

// Ships at a dock mend 2.5% a second once 10 s have passed since a hit.
constexpr double DOCK_REACH = 6;
constexpr double DOCK_QUIET_TICKS = 100;
constexpr double DOCK_REPAIR = 0.025;

// The reach of a general's aura. A supply aura uses the owner's supply_radius instead.
constexpr double GENERAL_RADIUS = 8;

// Attrition is this share of maximum hit points per pass, times the territory owner's attrition
// modifier. For example, max 100 with a modifier of 1.5 loses 1.2.
constexpr double ATTRITION_SHARE = -0.008;
// At peace the modifier counts as at least 1 and the loss is doubled. For example, max 100 with a
// modifier of 0 still loses 1.6.
constexpr double TRESPASS_FACTOR = 2;
constexpr double HOME_QUIET_TICKS = 100;
constexpr double HOME_HEAL = 0.01;
// Supply healing needs this many ticks since the last hit. Healing at home needs HOME_QUIET_TICKS.
constexpr double SUPPLY_QUIET_TICKS = 30;
// A player gets at most one trespass warning per 80 ticks. NEVER_WARNED lies far enough back that
// the first warning always passes.
constexpr double TRESPASS_WARN_TICKS = 80;
constexpr double NEVER_WARNED = -1000000000;
constexpr std::string_view TRESPASS_TEXT =
    "Your troops are suffering severe attrition in a nation you are at peace with. Withdraw, or declare war.";
// A unit on a raft is checked by the line it carries (raft_of), not by the raft itself.
constexpr std::array<std::string_view, 5> EXEMPT_LINES = {"spy", "scout", "supply", "caravan", "smuggler"};

constexpr double RUINS_REACH = 1.4;
// Soldiers need the population to stay strictly below the cap minus RUINS_POP_ROOM.
constexpr double RUINS_SOLDIER_CHANCE = 0.15;
constexpr double RUINS_POP_ROOM = 2;
struct RuinsReward {
  std::size_t res = 0;
  double base = 0;
};
// Each row is an index into RES_NAMES and a base amount. Index 3 (oil) never appears, so ruins
// never give oil.
constexpr std::array<RuinsReward, 5> RUINS_REWARD = {{{0, 150}, {1, 150}, {2, 120}, {4, 120}, {5, 100}}};
constexpr std::array<std::string_view, 6> RES_NAMES = {"food", "timber", "metal",
                                                       "oil",  "wealth", "knowledge"};
// The value each market price drifts toward, in RES_NAMES order.
constexpr std::array<double, 6> BASE_PRICES = {100, 100, 125, 150, 100, 200};
// Each pass closes 1% of the gap to the base price. For example, 200 against a base of 100 becomes
// 199.
constexpr double PRICE_DRIFT = 0.01;

// Scratch kept between calls so that steady upkeep allocates nothing.
struct PeriodicScratch {
  std::vector<std::uint32_t> ids;
  std::vector<::data::util::OrderedSet<std::string>> rare;
};
// The ids vector is shared by several steps. Each step clears it first, and none of them calls
// another while using it.
PeriodicScratch& periodic_scratch() {
  static thread_local PeriodicScratch s;
  return s;
}

// Docks are gathered once, then each damaged sea unit checks them. A unit is healed by at most one
// dock per pass, the first of its owner's docks in reach.
void repair_at_docks(game::Game& g) {
  std::vector<std::uint32_t>& docks = periodic_scratch().ids;
  docks.clear();
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (b.alive && b.built && b.typ == "dock") docks.push_back(id);
  }
  if (docks.empty()) return;
  for (const std::uint32_t id : g.units) {
    entities::Unit& u = g.um(id);
    if (u.def->domain != types::Domain::sea || !u.alive || !(g.tick - u.last_hit_tick > DOCK_QUIET_TICKS))
      continue;
    const double max_hp = g.stats(u).hp;
    if (!(u.hp < max_hp)) continue;
    for (const std::uint32_t d : docks) {
      const entities::Building& dock = g.b(d);
      if (dock.owner != u.owner) continue;
      // Measured from the dock's centre, with a reach of half its size plus DOCK_REACH.
      if (js::hypot(dock.x - u.x, dock.z - u.z) <= dock.size * 0.5 + DOCK_REACH) {
        u.hp = js::min(max_hp, u.hp + max_hp * DOCK_REPAIR);
        break;
      }
    }
  }
}

bool moves_in(const entities::Order& order, std::uint32_t formation) {
  const auto* move = std::get_if<entities::order_kind::Move>(&order.kind);
  return move != nullptr && move->fid == formation;
}

// A formation is kept while any of its units still has a Move order for it, current or queued.
// Formations with no such unit are erased after the walk, so the map is not changed while being
// iterated.
void drop_abandoned_formations(game::Game& g) {
  std::vector<std::uint32_t>& gone = periodic_scratch().ids;
  gone.clear();
  for (const auto& [fid, formation] : g.formations) {
    bool manned = false;
    for (const auto& [uid, slot] : formation.slots) {
      const entities::Unit* u = g.unit(uid);
      if (u == nullptr) continue;
      bool moving = moves_in(u->order, fid);
      for (const entities::Order& o : u->queue) moving = moving || moves_in(o, fid);
      if (moving) {
        manned = true;
        break;
      }
    }
    if (!manned) gone.push_back(fid);
  }
  for (const std::uint32_t fid : gone) g.formations.erase(fid);
}

// Indexed, with the size read on every step. Only living land units outside carriers and buildings
// are passed on.
void free_stuck_units(game::Game& g) {
  for (std::size_t i = 0; i < g.units.size(); ++i) {
    const std::uint32_t id = g.units[i];
    const entities::Unit& u = g.u(id);
    if (u.alive && u.def->domain == types::Domain::land && u.inside == 0) pocket::unstick(g, id);
  }
}

// Each city counts once however many markets it has. It counts only if it is built, alive, owned
// by the market's owner and fully assimilated.
void count_market_cities(game::Game& g) {
  for (player::Player& p : g.players) p.market_cities = 0;
  std::vector<std::uint32_t>& counted = periodic_scratch().ids;
  counted.clear();
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& m = g.b(id);
    if (!m.alive || !m.built || m.typ != "market" || m.city_id == 0) continue;
    if (std::find(counted.begin(), counted.end(), m.city_id) != counted.end()) continue;
    const entities::Building* city = g.ents.find_building(m.city_id);
    if (city == nullptr || !city->alive || !city->built || city->owner != m.owner || city->assimilate > 0)
      continue;
    counted.push_back(m.city_id);
    player_at(g, m.owner).market_cities += 1;
  }
}

void spread_aura(game::Game& g, std::uint32_t id) {
  const entities::Unit& src = g.u(id);
  const types::Aura aura = *src.def->aura;
  const std::int32_t owner = src.owner;
  const player::Mods& mods = player_at(g, owner).mods;
  const double radius = aura == types::Aura::general ? GENERAL_RADIUS : mods.supply_radius;
  const double heal = mods.supply_heal;
  g.unit_hash.query(src.x, src.z, radius, game::unit_position(g), [&](std::uint32_t uid) {
    entities::Unit* u = g.ents.find_unit(uid);
    if (u == nullptr || !u->alive || u->def->cls == types::UnitClass::civilian) return;
    if (!g.is_ally(u->owner, owner)) return;
    if (aura == types::Aura::general) {
      u->inspired_until = g.tick + government::AURA_TICKS;
      return;
    }
    u->supplied_until = g.tick + government::AURA_TICKS;
    // When several supply sources reach a unit on the same tick, the highest heal is kept. A heal
    // left from an earlier tick is replaced.
    u->supply_heal = u->supply_at == g.tick ? js::max(u->supply_heal, heal) : heal;
    u->supply_at = g.tick;
  });
}

void apply_auras(game::Game& g) {
  for (std::size_t i = 0; i < g.units.size(); ++i) {
    const std::uint32_t id = g.units[i];
    const entities::Unit& u = g.u(id);
    if (!u.def->aura || !u.alive || u.inside != 0) continue;
    // Patriot auras are handled by government. General and supply auras are spread here.
    if (*u.def->aura == types::Aura::patriot) {
      government::patriot_aura(g, id);
    } else {
      spread_aura(g, id);
    }
  }
}

bool exempt_from_attrition(const game::Game& g, const entities::Unit& u, std::int32_t t) {
  if (u.homeward || u.conduct) return true;
  if (u.at_work) {
    const entities::Building* work = g.ents.find_building(u.work_id);
    if (work != nullptr && work->alive && work->typ == "oil_well") return true;
  }
  const std::string_view line = u.raft_of ? u.raft_of->view() : std::string_view(u.def->line);
  if (std::find(EXEMPT_LINES.begin(), EXEMPT_LINES.end(), line) != EXEMPT_LINES.end()) return true;
  // A rebel standing in the land of the nation it rose against takes no attrition. The check t >=
  // 0 keeps unowned land out.
  return t >= 0 && player_at(g, u.owner).rebel_of == t;
}

// Attrition in foreign land, healing at home and under supply, for one unit.
void attrition_and_healing(game::Game& g, std::uint32_t id) {
  entities::Unit& u = g.um(id);
  const double max_hp = g.stats(u).hp;
  const std::int32_t owner = u.owner;
  const std::int32_t t = g.territory_owner(u.x, u.z);
  const bool exempt = exempt_from_attrition(g, u, t);
  // Only foreign land that belongs to a nation causes harm. At war, harm needs a positive modifier
  // and no active supply. At peace it always applies and stamps the owner's trespass tick. Any
  // other relation does nothing. Kills are credited to the territory owner.
  if (t >= 0 && t != owner && !exempt) {
    const std::uint8_t r = g.relation(owner, t);
    const double attrition = player_at(g, t).mods.attrition;
    if (r == WAR && attrition > 0 && g.tick >= u.supplied_until) {
      u.hp += max_hp * ATTRITION_SHARE * attrition;
      u.last_hit_tick = g.tick;
      if (u.hp <= 0) g.kill_unit(id, t);
    } else if (r == PEACE) {
      u.hp += (max_hp * ATTRITION_SHARE) * js::max(attrition, 1) * TRESPASS_FACTOR;
      u.last_hit_tick = g.tick;
      g.trespass[owner] = g.tick;
      if (u.hp <= 0) g.kill_unit(id, t);
    }
  }
  // The unit is looked up again because kill_unit may have run. Attrition sets last_hit_tick to
  // now, so a unit hurt in this pass also gets no supply healing in it.
  entities::Unit& v = g.um(id);
  if (t == owner && g.tick - v.last_hit_tick > HOME_QUIET_TICKS && v.hp < max_hp) {
    v.hp = js::min(max_hp, v.hp + max_hp * HOME_HEAL);
  }
  if (v.alive && v.supplied_until > g.tick && v.hp < max_hp &&
      g.tick - v.last_hit_tick > SUPPLY_QUIET_TICKS) {
    v.hp = js::min(max_hp, v.hp + v.supply_heal * max_hp);
  }
}

void attrition_pass(game::Game& g) {
  for (std::size_t i = 0; i < g.units.size(); ++i) {
    const std::uint32_t id = g.units[i];
    const entities::Unit& u = g.u(id);
    // Aircraft and units inside carriers or buildings are skipped entirely.
    if (u.inside != 0 || !u.alive || u.def->domain == types::Domain::air) continue;
    attrition_and_healing(g, id);
  }
}

void warn_trespassers(game::Game& g) {
  std::vector<std::uint32_t>& due = periodic_scratch().ids;
  due.clear();
  // Only players whose trespass stamp equals this tick, meaning those hurt at peace in this pass,
  // are due a warning.
  for (const auto& [player, at] : g.trespass) {
    if (at == g.tick) due.push_back(static_cast<std::uint32_t>(player));
  }
  for (const std::uint32_t p : due) {
    const auto player = static_cast<std::int32_t>(p);
    const auto it = g.trespass_warned.find(player);
    const double last = it == g.trespass_warned.end() ? NEVER_WARNED : it->second;
    if (!(g.tick - last >= TRESPASS_WARN_TICKS)) continue;
    g.trespass_warned[player] = g.tick;
    g.events.emplace_back(commands::ev::Notice{
        .player = player, .text = std::string(TRESPASS_TEXT), .level = commands::NoticeLevel::warn});
  }
}

bool same_set(const ::data::util::OrderedSet<std::string>& a,
              const ::data::util::OrderedSet<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (const std::string& id : a) {
    if (!b.contains(id)) return false;
  }
  return true;
}

// Builds each player's set of rare kinds currently being worked. Mods are refreshed only for
// players whose set changed, with the comparison ignoring order. The scratch sets grow with the
// player list but never shrink.
void update_rare_held(game::Game& g) {
  auto& sets = periodic_scratch().rare;
  if (sets.size() < g.players.size()) sets.resize(g.players.size());
  for (auto& s : sets) s.clear();
  for (const std::uint32_t id : g.nodes) {
    const entities::ResourceNode& n = g.n(id);
    if (n.node_kind != NodeKind::rare || !n.rare || n.rare->empty()) continue;
    for (const std::uint32_t w : n.workers) {
      const entities::Unit* u = g.unit(w);
      // Units whose owner is not a valid slot are left out, which keeps the index into sets in
      // range.
      if (u == nullptr || !u->at_work || !valid_slot(g, u->owner)) continue;
      sets[static_cast<std::size_t>(u->owner)].insert(*n.rare);
    }
  }
  for (std::size_t p = 0; p < g.players.size(); ++p) {
    if (same_set(sets[p], g.players[p].rare_held)) continue;
    g.players[p].rare_held = sets[p];
    g.refresh_player_mods(p);
  }
}

// The first living land unit of a living nation standing on the ruin, if any.
std::uint32_t ruins_claimant(const game::Game& g, const entities::ResourceNode& n) {
  // A result of 0 means no claimant. The callback returns false once it has found one.
  std::uint32_t claimant = 0;
  g.unit_hash.query(n.x, n.z, n.size * 0.5 + RUINS_REACH, game::unit_position(g), [&](std::uint32_t uid) {
    const entities::Unit& u = g.u(uid);
    if (!u.alive || u.inside != 0 || u.def->domain != types::Domain::land) return true;
    const player::Player* owner = find_player(g, u.owner);
    if (owner == nullptr || !owner->alive) return true;
    claimant = uid;
    return false;
  });
  return claimant;
}

// What a claimed ruin gives: two soldiers, or failing that resources.
std::string ruins_reward(game::Game& g, std::int32_t index, double roll, double x, double z) {
  player::Player& p = player_at(g, index);
  const std::string_view line = core::defs::line_successor("spear", p.age);
  // A roll below 0.15 with no room or no trainable line falls through to resources. The two
  // soldiers stand one step north of the ruin, side by side.
  if (roll < RUINS_SOLDIER_CHANCE && p.pop_cap() - RUINS_POP_ROOM > p.pop &&
      ::data::data::units::line_trainable(line, p.age)) {
    const std::string type(p.variant_for(line));
    g.spawn_unit(index, type, x, z + 1);
    g.spawn_unit(index, type, x + 1, z + 1);
    return "Explorers found ancient ruins: two " + core::defs::unit_def(type).name + "s join your nation!";
  }
  // The row is floor(roll × 997) mod 5, scaled by 25% per age above the first. For example, a roll
  // of 0.5 gives 498 mod 5 = 3, the wealth row of 120. At age 3 that is 1.5 × 120 = 180.
  const RuinsReward& row = RUINS_REWARD[static_cast<std::size_t>(std::fmod(std::floor(roll * 997), 5))];
  const double amount = js::round(((p.age - 1) * 0.25 + 1) * row.base);
  p.res[row.res] += amount;
  return "Explorers found ancient ruins: +" + js::num_to_string(amount) + " " +
         std::string(RES_NAMES[row.res]) + "!";
}

void explore_ruins(game::Game& g) {
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const std::uint32_t id = g.nodes[i];
    const entities::ResourceNode& n = g.n(id);
    if (n.node_kind != NodeKind::ruins || !n.alive) continue;
    const std::uint32_t claimant = ruins_claimant(g, n);
    if (claimant == 0) continue;
    entities::ResourceNode& claimed = g.nm(id);
    // The ruin is marked dead and its footprint cleared before the roll. Each claimed ruin draws
    // exactly one number from the match generator, in node order.
    claimed.alive = false;
    g.ruins_claimed.push_back(id);
    depletion::clear_footprint(g, claimed);
    const double roll = g.rng.next();
    const std::int32_t index = player_at(g, g.u(claimant).owner).index;
    std::string text = ruins_reward(g, index, roll, claimed.x, claimed.z);
    g.events.emplace_back(
        commands::ev::Notice{.player = index, .text = std::move(text), .level = commands::NoticeLevel::good});
  }
}

void drift_prices(game::Game& g) {
  for (std::size_t r = 0; r < g.prices.size(); ++r) {
    // Written as (base − price) × drift + price, in this order, like the other smoothed values.
    g.prices[r] = (BASE_PRICES[r] - g.prices[r]) * PRICE_DRIFT + g.prices[r];
  }
}

void update_scores(game::Game& g) {
  for (player::Player& p : g.players) {
    // Kills count 5, razes 20, techs 25, age 150, population 3, tiles 0.25, wonder points 60 and
    // gathered resources 1 per 100. They are summed in this order and then rounded. For example,
    // age 2 with 10 kills and a population of 20 scores 410. Dead players are scored too.
    double s = p.stats.kills * 5;
    s = p.stats.razed * 20 + s;
    s = static_cast<double>(p.techs.size()) * 25 + s;
    s = p.age * 150 + s;
    s = p.pop * 3 + s;
    s = p.territory_tiles * 0.25 + s;
    s = s + p.wonder_points * 60;
    s = p.stats.gathered / 100 + s;
    p.score = js::round(s);
  }
}

// The periodic steps of the other systems, in their fixed order.
void other_systems_first(game::Game& g) {
  groups::groups_periodic(g);
  autowork::auto_work(g);
  depletion::depletion_periodic(g);
  diplomacy::expire_proposals(g);
  pacts::expire_pacts(g);
  air::assign_wings(g);
}

void other_systems_then(game::Game& g) {
  covert::covert_periodic(g);
  // The anti-submarine step runs only with tactics on.
  if (g.tactics_on()) asw::asw_periodic(g);
  meddling::meddling_periodic(g);
  people::people_periodic(g);
  faith::faith_periodic(g);
  rebellion::rebellion_periodic(g);
}

}  // namespace

void periodic(game::Game& g) {
  other_systems_first(g);
  repair_at_docks(g);
  drop_abandoned_formations(g);
  free_stuck_units(g);
  government::government_periodic(g);
  // Runs when floor(tick / 10) is a multiple of 10. For example, tick 100 runs and tick 110 does
  // not.
  if (std::fmod(std::floor(g.tick / 10), 10) == 0) opinion::forget(g);
  count_market_cities(g);
  other_systems_then(g);
  apply_auras(g);
  // Runs after the auras, so supply granted in this pass already shields units from war attrition.
  attrition_pass(g);
  // Must follow the attrition pass, whose trespass stamps of this tick it reads.
  warn_trespassers(g);
  // Runs when tick / 10 is an even whole number. Tick 20 runs, while 30 and 25 do not.
  if (std::fmod(g.tick / 10, 2) == 0) update_rare_held(g);
  explore_ruins(g);
  drift_prices(g);
  update_scores(g);
}

}  // namespace core::sim::systems
