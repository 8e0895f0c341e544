// Missile strikes: the launch from the best ready silo, the flight, the
// interceptor batteries that may shoot a strike down shortly before it
// lands, the blast, and the Armageddon Clock that every nuclear launch
// winds towards the end of the world.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::missiles {

namespace {

namespace js = ::data::util::js;
namespace ev = commands::ev;
using commands::NoticeLevel;

// A strike is engaged this many ticks before impact, and fired at only if
// at least MIN_ENGAGE_LEFT remain.
constexpr double ENGAGE_TICKS = 30;
constexpr double MIN_ENGAGE_LEFT = 2;
// An interceptor's flight, in ticks, at most.
constexpr double INTERCEPTOR_FLIGHT = 12;
// A battery that fired waits this long before it fires again.
constexpr double BATTERY_RELOAD = 200;
constexpr double HIT_CHANCE = 0.8;
// How far from a battery a falling missile can be shot at, in tiles.
constexpr double BATTERY_REACH = 18;
// No flight is shorter than this many seconds.
constexpr double MIN_FLIGHT_SECONDS = 2.5;
// How long the market shuns a nation after its nuclear launch.
constexpr double EMBARGO_TICKS = 3000;
// The blast falls to 30 % of its centre value at its edge.
constexpr double BLAST_FALLOFF = 0.7;
// A missile's damage has no attacking unit.
constexpr std::int32_t NO_ATTACKER = -1;

// A silo or battery with what orders it.
struct Candidate {
  std::uint32_t id = 0;
  double count = 0;  // missiles of the asked line (silos)
  double dist = 0;
};

// Scratch kept between ticks so that steady flight allocates nothing.
struct StrikeScratch {
  std::vector<Strike> gone;                            // strikes leaving the list this tick
  std::vector<Candidate> covering;                     // batteries of one check
  std::vector<std::pair<std::uint32_t, double>> hits;  // one blast's victims and their damage
};
StrikeScratch& strike_scratch() {
  static thread_local StrikeScratch s;
  return s;
}

// Where the Armageddon Clock starts: two launches per seat of the match,
// and four more. Reserve slots for risings are not seats.
double clock_start(const game::Game& g) { return 2 * static_cast<double>(g.settings.players.size()) + 4; }

const MissileSpec& spec_of(const Strike& s) {
  const MissileSpec* spec = missile_spec(s.type);
  if (spec == nullptr) ::data::util::fatal("missile spec");
  return *spec;
}

// A building whose city, held by the same player, is still being
// assimilated takes no part in war.
bool held_back(const game::Game& g, const entities::Building& b) {
  if (b.city_id == 0) return false;
  const entities::Building* city = g.ents.find_building(b.city_id);
  return city != nullptr && city->alive && city->owner == b.owner && city->assimilate > 0;
}

// The batteries able to fire at a missile of `owner` falling on (x, z),
// nearest first. Ids are unique, so ordering by (distance, id) is the
// stable order by distance and needs no buffer of a stable sort.
void covering_into(const game::Game& g, std::int32_t owner, double x, double z, std::vector<Candidate>& out) {
  out.clear();
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (!b.alive || !b.built || b.typ != "interceptor" || b.owner == owner) continue;
    // Only a player's batteries fire: the one that hits is named as the killer.
    if (!game::valid_slot(g, b.owner) || g.is_ally(owner, b.owner) || held_back(g, b)) continue;
    const double d = js::hypot(b.x - x, b.z - z);
    if (d <= BATTERY_REACH) out.push_back(Candidate{.id = id, .count = 0, .dist = d});
  }
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    return a.dist != b.dist ? a.dist < b.dist : a.id < b.id;
  });
}

// Moves the strikes that `leaves` picks into `gone`, in order; the others
// stay in the world's list in theirs.
template <class Pred>
void take_out(game::Game& g, std::vector<Strike>& gone, Pred leaves) {
  gone.clear();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < g.strikes.size(); ++i) {
    if (leaves(g.strikes[i])) {
      gone.push_back(std::move(g.strikes[i]));
    } else {
      if (kept != i) g.strikes[kept] = std::move(g.strikes[i]);
      ++kept;
    }
  }
  g.strikes.erase(g.strikes.begin() + static_cast<std::ptrdiff_t>(kept), g.strikes.end());
}

// ---------------------------------------------------------------- launch stages

bool on_map(const game::Game& g, double x, double z) {
  return std::isfinite(x) && std::isfinite(z) && x >= 0 && z >= 0 && x < static_cast<double>(g.map.w) &&
         z < static_cast<double>(g.map.h);
}

// A missile may fall on no land of a nation the launcher is not at war
// with; true, with the notice, when the target is such land.
bool peace_refused(game::Game& g, std::int32_t player, double x, double z) {
  const std::int32_t owner = g.territory_owner(x, z);
  if (owner < 0 || owner == player || g.is_enemy(player, owner)) return false;
  const player::Player* them = game::find_player(g, owner);
  if (them == nullptr) return false;
  g.notice(player, "missile-peace", "That is " + them->name + "'s land, and you are not at war with them.",
           20, NoticeLevel::warn);
  return true;
}

// The named silos that can fire a missile of the line now, in the order
// named, with their distance to the target.
std::vector<Candidate> ready_silos(const game::Game& g, std::int32_t player, const commands::cmd::Launch& c,
                                   std::string_view line) {
  std::vector<Candidate> out;
  for (const std::uint32_t id : c.buildings) {
    const entities::Building* b = g.ents.find_building(id);
    if (b == nullptr || !b->alive || !b->built || b->owner != player || b->typ != "missile_silo") continue;
    const auto count = std::count(b->ammo.begin(), b->ammo.end(), line);
    if (count == 0 || held_back(g, *b)) continue;
    out.push_back(
        Candidate{.id = id, .count = static_cast<double>(count), .dist = js::hypot(b->x - c.x, b->z - c.z)});
  }
  return out;
}

// The silo with the most missiles of the line, then the nearest, then the
// lowest id.
std::uint32_t choose_silo(std::vector<Candidate>& silos) {
  std::stable_sort(silos.begin(), silos.end(), [](const Candidate& a, const Candidate& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.dist != b.dist) return a.dist < b.dist;
    return a.id < b.id;
  });
  return silos.front().id;
}

// Every nuclear launch brings midnight one launch closer and tells every
// nation; the launch that reaches it sets the tick the world ends.
void armageddon_clock(game::Game& g, std::int32_t player, const std::string& unit, double x, double z,
                      double impact) {
  if (g.armageddon < 0) g.armageddon = clock_start(g);
  g.armageddon = js::max(g.armageddon - 1, 0);
  g.armageddon_version += 1;
  player::Player& me = game::player_at(g, player);
  me.embargo_until = g.tick + EMBARGO_TICKS;
  const std::string clock =
      g.armageddon > 0
          ? "The Armageddon Clock: " + js::num_to_string(g.armageddon) + " more nuclear launch" +
                (g.armageddon == 1 ? "" : "es") + " before midnight."
          : std::string("The Armageddon Clock has struck midnight: when it lands, the world ends.");
  const std::string launched = " launched a " + core::defs::unit_def(unit).name + "! " + clock;
  const std::string them = me.name + " has";
  for (std::size_t i = 0; i < g.players.size(); ++i) {
    const std::int32_t index = g.players[i].index;
    g.events.emplace_back(
        ev::Alert{.player = index,
                  .text = "☢ " + (index == player ? std::string("You have") : them) + launched,
                  .x = x,
                  .z = z,
                  .level = NoticeLevel::warn,
                  .banner = std::nullopt});
  }
  if (g.armageddon <= 0 && g.doom_tick < 0) g.doom_tick = impact;
}

// The chosen silo's missile leaves it and flies.
void fire(game::Game& g, std::int32_t player, std::uint32_t silo, const std::string& unit,
          const MissileSpec& spec, const commands::cmd::Launch& c, std::string_view line) {
  entities::Building& b = g.bm(silo);
  b.ammo.erase(std::find(b.ammo.begin(), b.ammo.end(), line));
  const double x0 = b.x, z0 = b.z;
  const double seconds = js::hypot(x0 - c.x, z0 - c.z) / spec.speed;
  const double flight = js::round(js::max(seconds, MIN_FLIGHT_SECONDS) * 10);
  const double impact = g.tick + flight;
  g.strikes.push_back(Strike{
      .owner = player, .silo = silo, .type = unit, .x0 = x0, .z0 = z0, .x = c.x, .z = c.z, .impact = impact});
  g.events.emplace_back(ev::Missile{
      .from = silo, .owner = player, .type = unit, .x0 = x0, .z0 = z0, .x1 = c.x, .z1 = c.z, .dur = flight});
  if (spec.nuclear) armageddon_clock(g, player, unit, c.x, c.z, impact);
  if (g.b(silo).reload == line) queue_missile(g, player, silo, line, true);
  recount_missiles(g, player);
}

// ---------------------------------------------------------------- flight stages

// Each covering battery that is ready fires in turn, nearest first, until
// one hits; every shot costs one draw of the world's generator.
void intercept_check(game::Game& g, std::size_t index, double left) {
  const double flight = js::min(INTERCEPTOR_FLIGHT, js::max(1, left - 1));
  std::vector<Candidate>& covering = strike_scratch().covering;
  {
    const Strike& s = g.strikes[index];
    covering_into(g, s.owner, s.x, s.z, covering);
  }
  for (const Candidate& c : covering) {
    entities::Building& battery = g.bm(c.id);
    if (!(battery.intercept_ready <= g.tick)) continue;
    battery.intercept_ready = g.tick + BATTERY_RELOAD;
    const bool hit = g.rng.next() < HIT_CHANCE;
    Strike& s = g.strikes[index];
    g.events.emplace_back(ev::Interceptor{.from = c.id,
                                          .owner = battery.owner,
                                          .x0 = battery.x,
                                          .z0 = battery.z,
                                          .missile_owner = s.owner,
                                          .x1 = s.x,
                                          .z1 = s.z,
                                          .dur = flight,
                                          .hit = hit});
    if (hit) {
      s.kill_at = g.tick + flight;
      s.killer = battery.owner;
      return;
    }
  }
}

// Strikes within reach of the defences are engaged once.
void engage(game::Game& g) {
  for (std::size_t i = 0; i < g.strikes.size(); ++i) {
    Strike& s = g.strikes[i];
    if (s.engaged.value_or(false)) continue;
    const double left = s.impact - g.tick;
    if (!(left <= ENGAGE_TICKS)) continue;
    s.engaged = true;
    if (left >= MIN_ENGAGE_LEFT) intercept_check(g, i, left);
  }
}

bool nuclear_lands_at(const game::Game& g, double impact) {
  return std::any_of(g.strikes.begin(), g.strikes.end(), [&](const Strike& s) {
    const MissileSpec* spec = missile_spec(s.type);
    return spec != nullptr && spec->nuclear && s.impact == impact;
  });
}

// The strikes whose interceptor has reached them are gone; if the missile
// that was to end the world is among them, the world is spared unless
// another nuclear missile lands on that tick.
void interceptions(game::Game& g) {
  std::vector<Strike>& gone = strike_scratch().gone;
  take_out(g, gone, [&](const Strike& s) { return s.kill_at && *s.kill_at <= g.tick; });
  for (const Strike& s : gone) {
    const MissileSpec& spec = spec_of(s);
    g.events.emplace_back(ev::Intercept{
        .owner = s.owner, .by = s.killer.value_or(-1), .x = s.x, .z = s.z, .nuclear = spec.nuclear});
    if (s.killer) {
      const std::string& missile = core::defs::unit_def(s.type).name;
      const std::string& owner = game::player_at(g, s.owner).name;
      const std::string& killer = game::player_at(g, *s.killer).name;
      g.notice(*s.killer, "shield",
               "Your Missile Interceptors destroyed " + owner + "'s " + missile + " in the sky.", 30,
               NoticeLevel::good);
      g.notice(s.owner, "shielded",
               killer + "'s Missile Interceptors destroyed your " + missile + " before it landed.", 30,
               NoticeLevel::warn);
    }
    if (spec.nuclear && g.doom_tick == s.impact && !nuclear_lands_at(g, s.impact)) g.doom_tick = -1;
  }
}

double falloff(double d, double r) {
  const double q = d / r;
  return 1 - BLAST_FALLOFF * (q * q);
}

// A conventional warhead harms only the launcher's enemies and nothing in
// the air; a nuclear one everything in its radius. Units inside buildings
// or other units are sheltered from both. The victims are taken first,
// then harmed, so that deaths do not change who is hit.
void blast(game::Game& g, const Strike& s) {
  const MissileSpec& spec = spec_of(s);
  const double r = spec.radius;
  std::vector<std::pair<std::uint32_t, double>>& hits = strike_scratch().hits;
  hits.clear();
  for (const std::uint32_t id : g.units) {
    const entities::Unit& u = g.u(id);
    if (!u.alive || u.inside != 0) continue;
    if (!spec.nuclear &&
        (entities::def_of(u).domain == ::data::data::types::Domain::air || !g.is_enemy(s.owner, u.owner))) {
      continue;
    }
    const double d = js::hypot(u.x - s.x, u.z - s.z);
    if (d < r) hits.emplace_back(id, spec.unit_damage * falloff(d, r));
  }
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (!b.alive || (!spec.nuclear && !g.is_enemy(s.owner, b.owner))) continue;
    const double d = js::max(0, js::hypot(b.x - s.x, b.z - s.z) - b.size / 2);
    if (d < r) {
      hits.emplace_back(id, spec.building_damage * falloff(d, r) * (1 - 0.5 * entities::def_of(b).armor));
    }
  }
  for (const auto& [id, damage] : hits) behavior::apply_damage(g, id, s.owner, NO_ATTACKER, damage);
  if (spec.nuclear) {
    g.events.emplace_back(ev::Nuke{.owner = s.owner, .x = s.x, .z = s.z, .radius = r});
  } else {
    g.events.emplace_back(ev::Boom{.x = s.x, .z = s.z, .size = r});
  }
}

void impacts(game::Game& g) {
  std::vector<Strike>& gone = strike_scratch().gone;
  take_out(g, gone, [&](const Strike& s) { return s.impact <= g.tick; });
  for (const Strike& s : gone) blast(g, s);
}

// The missile launched at midnight has landed: the match ends with no
// winner.
void worlds_end(game::Game& g) {
  if (g.doom_tick >= 0 && g.doom_tick <= g.tick && !g.over) {
    systems::win(g, -1, "armageddon", std::vector<std::int32_t>{});
  }
}

}  // namespace

void launch_command(game::Game& game, std::int32_t player, const commands::cmd::Launch& command) {
  if (!on_map(game, command.x, command.z)) return;
  const std::string_view line = command.nuclear.value_or(false) ? NUCLEAR : CONVENTIONAL;
  const std::string unit(game::player_at(game, player).variant_for(line));
  const MissileSpec* spec = missile_spec(unit);
  if (spec == nullptr) return;
  if (peace_refused(game, player, command.x, command.z)) return;
  std::vector<Candidate> silos = ready_silos(game, player, command, line);
  if (silos.empty()) {
    game.notice(player, "missile-empty",
                line == NUCLEAR ? "No nuclear missile is ready in the selected silos."
                                : "No conventional missile is ready in the selected silos.",
                20, NoticeLevel::warn);
    return;
  }
  std::erase_if(silos, [&](const Candidate& c) { return !(c.dist <= spec->range); });
  if (silos.empty()) {
    game.notice(player, "missile-range",
                "Out of range: a " + core::defs::unit_def(unit).name + " reaches " +
                    js::num_to_string(spec->range) + " tiles from its silo.",
                20, NoticeLevel::warn);
    return;
  }
  fire(game, player, choose_silo(silos), unit, *spec, command, line);
}

void step_missiles(game::Game& game) {
  if (game.armageddon < 0) game.armageddon = clock_start(game);
  engage(game);
  interceptions(game);
  impacts(game);
  worlds_end(game);
}

std::vector<std::uint32_t> batteries_covering(const game::Game& game, std::int32_t owner, double x,
                                              double z) {
  std::vector<Candidate> found;
  covering_into(game, owner, x, z, found);
  std::vector<std::uint32_t> out;
  out.reserve(found.size());
  for (const Candidate& c : found) out.push_back(c.id);
  return out;
}

void check_strikes(const game::Game& game) {
  for (const Strike& s : game.strikes) {
    if (missile_spec(s.type) == nullptr) ::data::util::fatal("strikes: unknown missile type " + s.type);
    if (!game::valid_slot(game, s.owner))
      ::data::util::fatal("strikes: unknown owner " + std::to_string(s.owner));
    if (s.killer && !game::valid_slot(game, *s.killer)) {
      ::data::util::fatal("strikes: unknown killer " + std::to_string(*s.killer));
    }
  }
}

}  // namespace core::sim::missiles
