/*
 * Runs governments and their patriot unit: choosing a government tech grants resources and a
 * patriot variant, a fallen patriot is brought back after a delay, and each patriot_aura call
 * applies the patriot's aura to nearby friendly units and its owner's buildings. patriot_type
 * picks the government that counts from the player's techs, patriot_of finds the living patriot,
 * and spawn_patriot places a new one near the senate, capital or first city. Aura effects last
 * AURA_TICKS past the current tick, so they lapse unless a later call renews them. Senates also
 * steer the capital: senate_built moves it, and city_lost destroys senates tied to a captured
 * city.
 */
#include "core/src/sim/government.hpp"
#include "core/src/sim/events.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "core/src/defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::government {

using game::player_at;

namespace {

namespace js = data::util::js;
namespace types = data::data::types;
namespace ev = commands::ev;

// Governments in order of precedence: when a nation holds several, the
// first one counts.
constexpr std::array<std::string_view, 6> GOVERNMENTS{"socialism", "capitalism", "monarchy",
                                                      "democracy", "despotism",  "republic"};
// The line name both finds the patriot unit and keys the player's line_tier entry.
constexpr std::string_view PATRIOT_LINE = "patriot";
// A fallen patriot returns this long after its fall is noticed.
constexpr double RETURN_DELAY = 300;
// How far from its building a patriot may be placed, in tiles.
constexpr std::int32_t PLACEMENT_RADIUS = 10;
// Assimilation a run takes off per point of the aura's `assimilate` above 1.
constexpr double ASSIMILATE_STEP = 10;

bool is_city(const entities::Building& b) { return b.typ == "city"; }

// The building a patriot appears at: the first finished senate, else the
// capital, else the first city.
const entities::Building* patriot_home(const game::Game& g, std::int32_t player) {
  // Only a living, finished senate counts, so an unfinished one falls through to the capital.
  if (const std::optional<std::uint32_t> senate = senate_of(g, player)) return &g.b(*senate);
  const entities::Building* capital = nullptr;
  const entities::Building* city = nullptr;
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (b.owner != player || !b.alive) continue;
    if (is_city(b)) {
      // Cities need not be finished here; the first capital wins, and otherwise the first city in
      // list order, even if a capital appears after it.
      if (b.capital && capital == nullptr) capital = &b;
      if (city == nullptr) city = &b;
    }
  }
  return capital != nullptr ? capital : city;
}

void announce(game::Game& g, std::int32_t player, std::string text, commands::NoticeLevel level) {
  g.events.emplace_back(ev::Notice{.player = player, .text = std::move(text), .level = level});
}

// ---------------------------------------------------------------- the aura's stages

struct Aura {
  // A snapshot taken once per patriot_aura call; spec points into the unit's definition, which
  // must stay alive for the whole pass.
  std::int32_t owner = 0;
  double x = 0;
  double z = 0;
  double now = 0;
  const types::PatriotSpec* spec = nullptr;
};

void rally(entities::Unit& v, const types::Rally& r, double now) {
  // Without a lines list, every unit the aura reaches is rallied.
  if (r.lines && std::find(r.lines->begin(), r.lines->end(), v.def->line) == r.lines->end()) return;
  const double old = v.rally_until;
  v.rally_until = now + AURA_TICKS;
  // After the old rally lapsed, the new values replace it; while it still runs, each bonus keeps
  // the larger value (attack 3 active, new 2, stays 3) while the expiry is still pushed to now +
  // AURA_TICKS.
  if (now >= old) {
    v.rally_attack = r.attack;
    v.rally_armor = r.armor;
  } else {
    v.rally_attack = js::max(v.rally_attack, r.attack);
    v.rally_armor = js::max(v.rally_armor, r.armor);
  }
}

void touch_unit(game::Game& g, const Aura& a, std::uint32_t id) {
  entities::Unit& v = g.um(id);
  if (!v.alive || v.def->cls == types::UnitClass::civilian) return;
  // Allies get inspiration, supply and rally, but only the owner's own units are healed below.
  if (v.owner != a.owner && !g.is_ally(a.owner, v.owner)) return;
  const types::PatriotSpec& spec = *a.spec;
  v.inspired_until = a.now + AURA_TICKS;
  if (spec.supply.value_or(false)) {
    const double own = player_at(g, a.owner).mods.supply_heal;
    v.supplied_until = a.now + AURA_TICKS;
    // A second aura in the same tick keeps the larger heal: if an ally's aura already set 0.5 this
    // tick and the owner's mod is 0.3, it stays 0.5; on a new tick the owner's mod replaces it.
    v.supply_heal = v.supply_at == a.now ? js::max(v.supply_heal, own) : own;
    v.supply_at = a.now;
  }
  if (spec.rally) rally(v, *spec.rally, a.now);
  if (v.owner == a.owner && spec.heal && heals_here(g, a.owner, spec.heal->where, v.x, v.z)) {
    const double full = player_at(g, a.owner).unit_stats(v.typ).hp;
    // Heals a fraction of full hp, capped at full: full 100, hp 40, rate 0.1 gives 50.
    if (full > v.hp) v.hp = js::min(full, v.hp + spec.heal->rate * full);
  }
}

void touch_units(game::Game& g, const Aura& a) {
  // The aura moves no unit, so the hash stays true while it runs.
  g.unit_hash.query(a.x, a.z, a.spec->radius, game::unit_position(g),
                    [&](std::uint32_t id) { touch_unit(g, a, id); });
}

bool touches_buildings(const types::PatriotSpec& spec) {
  // When this is false the building loop is skipped entirely.
  return spec.heal || spec.buildings || spec.assimilate.value_or(0) != 0 || spec.economy.value_or(0) != 0;
}

void touch_buildings(game::Game& g, const Aura& a) {
  const types::PatriotSpec& spec = *a.spec;
  std::optional<std::uint32_t> boom;
  double boom_d = 0;
  for (const std::uint32_t id : g.buildings) {
    entities::Building& b = g.bm(id);
    if (b.owner != a.owner || !b.alive) continue;
    // Distance to roughly the building's edge: a size-4 building 10 tiles away gives 8, still
    // inside radius 8.
    const double d = js::hypot(b.x - a.x, b.z - a.z) - b.size * 0.5;
    if (d > spec.radius) continue;
    if (spec.buildings) {
      b.boost_until = a.now + AURA_TICKS;
      // Boosts overwrite earlier values rather than keeping the larger; a missing multiplier
      // defaults to 1, missing armor to 0.
      b.boost_armor = spec.buildings->armor.value_or(0);
      b.boost_train = spec.buildings->production.value_or(1);
      b.boost_build = spec.buildings->construction.value_or(1);
    }
    if (spec.heal && b.built && b.hp < b.max_hp && heals_here(g, a.owner, spec.heal->where, b.x, b.z)) {
      b.hp = js::min(b.max_hp, b.hp + spec.heal->rate * b.max_hp);
    }
    if (!is_city(b)) continue;
    if (spec.assimilate.value_or(0) != 0 && b.assimilate > 0) {
      // Each run takes 10 per point above 1, floored at 0: assimilate 3 takes 20; assimilate 1
      // takes nothing.
      b.assimilate = js::max(0, b.assimilate - ASSIMILATE_STEP * (*spec.assimilate - 1));
    }
    // Only the nearest finished city in reach booms; on a tie the first in list order keeps it.
    if (spec.economy.value_or(0) != 0 && b.built && (!boom || d < boom_d)) {
      boom = id;
      boom_d = d;
    }
  }
  if (boom) {
    entities::Building& city = g.bm(*boom);
    city.boom_until = a.now + AURA_TICKS;
    city.boom = *spec.economy;
  }
}

}  // namespace

// Adds each granted resource slot, then records the patriot variant's index on its line (-1 when
// not among the variants); an existing patriot is converted through the callback, otherwise a new
// one is spawned, and the notice is sent even if spawning fails.
void government_chosen(game::Game& game, std::int32_t player, std::string_view tech, ConvertLine convert) {
  const types::TechDef& def = core::defs::tech_def(tech);
  player::Player& p = player_at(game, player);
  if (def.grant) {
    for (std::size_t r = 0; r < def.grant->slots.size(); ++r) {
      if (def.grant->slots[r]) p.res[r] += *def.grant->slots[r];
    }
  }
  if (!def.patriot) return;
  const types::UnitLine& line = core::defs::unit_line(PATRIOT_LINE);
  const auto at = std::find(line.variants.begin(), line.variants.end(), *def.patriot);
  p.line_tier.insert_or_assign(
      std::string(PATRIOT_LINE),
      at == line.variants.end() ? -1.0 : static_cast<double>(at - line.variants.begin()));
  const std::int32_t index = p.index;
  if (patriot_of(game, index)) {
    convert(game, player, PATRIOT_LINE);
  } else {
    spawn_patriot(game, player);
  }
  announce(game, index, core::defs::unit_def(*def.patriot).name + " leads your nation now.",
           commands::NoticeLevel::good);
}

// patriot_due_at 0 means no return is pending: a loss first noticed at tick 1000 sets 1300, and
// the first call at or after 1300 where spawning succeeds clears it; a failed spawn keeps the due
// time, so it is retried on the next call.
void government_periodic(game::Game& game) {
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    player::Player& p = game.players[i];
    if (!p.alive || !patriot_type(p)) continue;
    const std::int32_t index = p.index;
    if (patriot_of(game, index)) {
      game.players[i].patriot_due_at = 0;
    } else if (p.patriot_due_at == 0) {
      p.patriot_due_at = game.tick + RETURN_DELAY;
    } else if (p.patriot_due_at <= game.tick && spawn_patriot(game, static_cast<std::int32_t>(i))) {
      player::Player& back = game.players[i];
      back.patriot_due_at = 0;
      announce(game, index,
               core::defs::unit_def(back.variant_for(PATRIOT_LINE)).name + " is back at the Senate.",
               commands::NoticeLevel::info);
    }
  }
}

void patriot_aura(game::Game& game, std::uint32_t unit) {
  const entities::Unit& u = game.u(unit);
  // Units without a patriot spec carry no aura.
  if (u.def == nullptr || !u.def->patriot) return;
  player_at(game, u.owner);
  const Aura a{.owner = u.owner, .x = u.x, .z = u.z, .now = game.tick, .spec = &*u.def->patriot};
  touch_units(game, a);
  if (touches_buildings(*a.spec)) touch_buildings(game, a);
}

std::optional<std::string_view> patriot_type(const player::Player& player) {
  // Only the first government held in precedence order counts; if it has no patriot, none is
  // returned even when a later held one has.
  for (const std::string_view gov : GOVERNMENTS) {
    if (!player.techs.contains(std::string(gov))) continue;
    const auto& patriot = core::defs::tech_def(gov).patriot;
    if (!patriot) return std::nullopt;
    return std::string_view(*patriot);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> patriot_of(const game::Game& game, std::int32_t slot) {
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    if (!u.alive || u.owner != slot) continue;
    // A unit with raft_of set is judged by that line rather than by its own definition's line.
    const std::string_view line = u.raft_of ? u.raft_of->view() : std::string_view(u.def->line);
    if (line == PATRIOT_LINE) return id;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> spawn_patriot(game::Game& game, std::int32_t player) {
  const player::Player& p = player_at(game, player);
  const std::optional<std::string_view> type = patriot_type(p);
  if (!type) return std::nullopt;
  const entities::Building* home = patriot_home(game, player);
  if (home == nullptr) return std::nullopt;
  // Searches free land within PLACEMENT_RADIUS of a point 0.8 tiles past the building's edge on
  // the +z side; a negative tile means none was found.
  const std::int32_t tile =
      game.nav.nearest_free_land(PLACEMENT_RADIUS, home->x, home->z + home->size * 0.5 + 0.8);
  if (tile < 0) return std::nullopt;
  const auto t = static_cast<std::size_t>(tile);
  // Tile index to tile centre: width 64 and tile 130 give x 2.5, z 2.5.
  const double x = static_cast<double>(t % game.nav.w) + 0.5, z = static_cast<double>(t / game.nav.w) + 0.5;
  return game.spawn_unit(p.index, *type, x, z);
}

bool heals_here(const game::Game& game, std::int32_t player, data::data::types::HealWhere where, double x,
                double z) {
  // Own territory always heals; unclaimed tiles heal in every mode but own.
  const std::int32_t t = game.territory_owner(x, z);
  if (t == player) return true;
  if (where == types::HealWhere::own) return false;
  if (t < 0) return true;
  const std::uint8_t relation = game.relation(player, t);
  if (relation == 2) return true;
  if (where == types::HealWhere::any && relation == 1) {
    // With mode any and relation 1, healing holds unless the territory owner's attrition mod is
    // positive; a NaN mod counts as no attrition.
    return !(player_at(game, t).mods.attrition > 0);
  }
  return false;
}

std::optional<std::uint32_t> senate_of(const game::Game& game, std::int32_t slot) {
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (b.alive && b.owner == slot && b.typ == "senate" && b.built) return id;
  }
  return std::nullopt;
}

void senate_built(game::Game& game, std::uint32_t senate) {
  const entities::Building& s = game.b(senate);
  const std::int32_t owner = s.owner;
  const entities::Building* chosen = game.ents.find_building(s.city_id);
  // The senate's own city is kept if it is alive, a city and still the owner's, built or not;
  // otherwise the nearest living, finished city of the owner is used.
  if (chosen == nullptr || !chosen->alive || !is_city(*chosen) || chosen->owner != owner) {
    chosen = nullptr;
    double best = 0;
    for (const std::uint32_t id : game.buildings) {
      const entities::Building& c = game.b(id);
      if (!c.alive || !c.built || !is_city(c) || c.owner != owner) continue;
      const double d = js::hypot(c.x - s.x, c.z - s.z);
      if (chosen == nullptr || d < best) {
        chosen = &c;
        best = d;
      }
    }
  }
  // Nothing changes when no city qualifies or the chosen one is already the capital.
  if (chosen == nullptr || chosen->capital) return;
  move_capital(game, owner, chosen->id);
}

void move_capital(game::Game& game, std::int32_t player, std::uint32_t city) {
  const std::int32_t index = player_at(game, player).index;
  for (const std::uint32_t id : game.buildings) {
    entities::Building& b = game.bm(id);
    // Clearing every capital flag first leaves exactly one capital afterwards.
    if (b.owner == index && is_city(b) && b.capital) b.capital = false;
  }
  entities::Building& c = game.bm(city);
  c.capital = true;
  player::Player& p = player_at(game, player);
  // The capital list is reset only while no capital loss is being counted.
  if (p.capital_lost_ticks <= 0) p.capital_ids = {city};
  // The capital bonus widens a city's territory radius, so ownership must be recomputed.
  game.territory.dirty = true;
  game.events.emplace_back(ev::Alert{.player = index,
                                     .text = "The capital has moved: " + c.name + " is your capital now.",
                                     .x = c.x,
                                     .z = c.z,
                                     .level = commands::NoticeLevel::info,
                                     .banner = commands::AlertBanner::capital});
}

void city_lost(game::Game& game, std::uint32_t city, std::int32_t owner) {
  // The captor is read from the city's current owner, so this must run after the city has changed
  // hands; the old owner's senates tied to it are destroyed and credited to the captor.
  const std::int32_t captor = game.b(city).owner;
  for (std::size_t i = 0; i < game.buildings.size(); ++i) {
    const std::uint32_t id = game.buildings[i];
    const entities::Building& b = game.b(id);
    if (b.alive && b.typ == "senate" && b.owner == owner && b.city_id == city)
      game.destroy_building(id, captor);
  }
}

}  // namespace core::sim::government
