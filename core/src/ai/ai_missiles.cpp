// Long-range warfare and the national hero: whether enemies can strike the
// player with missiles, its own silos (research, upgrades, reloading,
// conventional launches and nuclear strikes), its bombers, and where its
// patriot stands. The only state kept is the two launch cooldowns.

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/land_mass.hpp"
#include "core/src/ai/stable_sort.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/government.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace entities = ::core::sim::entities;
namespace cmds = ::core::sim::commands;
namespace missiles_ = ::core::sim::missiles;
using ::data::data::types::Domain;

namespace {

constexpr double MISSILE_NAN = std::numeric_limits<double>::quiet_NaN();

constexpr std::string_view NUKE_TECH = "nuclear_weapons";
// The pause after a nuclear launch, at every level.
constexpr double NUKE_PAUSE = 3600;
// A bomber flies only on nearly full tanks, at a target well within reach.
constexpr double BOMBER_FUEL = 0.95;
constexpr double BOMBER_REACH = 0.85;
// The patriot follows a wave of at least this many members that stands
// farther than PATRIOT_SLACK away; it counts as home within the building's
// half size plus HOME_SLACK, and waits just beyond the edge.
constexpr std::size_t PATRIOT_ESCORT = 3;
constexpr double PATRIOT_SLACK = 4;
constexpr double HOME_SLACK = 4;
constexpr double HOME_STEP = 2;
constexpr double PATRIOT_HEALTHY = 0.4;

// The pause after a conventional launch, in ticks, by level.
double missile_pause(sim::player::AiLevel level) {
  switch (level) {
    case sim::player::AiLevel::easy:
    case sim::player::AiLevel::moderate:
      return 600;
    case sim::player::AiLevel::hard:
      return 400;
    case sim::player::AiLevel::expert:
      return 250;
  }
  return 600;
}

// Hard and expert players research, load and launch nuclear missiles.
bool goes_nuclear(sim::player::AiLevel level) {
  return level == sim::player::AiLevel::hard || level == sim::player::AiLevel::expert;
}

// Where a building stands; NaN for an id that names none, never in range.
Pt missile_building_pt(const Game& game, std::uint32_t id) {
  const entities::Building* b = game.ents.find_building(id);
  return b ? Pt{.x = b->x, .z = b->z} : Pt{.x = MISSILE_NAN, .z = MISSILE_NAN};
}

bool silo_holds(const entities::Building& silo, std::string_view line) {
  for (const std::string& a : silo.ammo) {
    if (a == line) return true;
  }
  return false;
}

// What the silos of one player can reach with one line.
struct SiloReach {
  const Game& game;
  const Ids& silos;
  std::int32_t player;

  bool any_holds(std::string_view line) const {
    for (const std::uint32_t id : silos) {
      if (silo_holds(game.b(id), line)) return true;
    }
    return false;
  }
  bool in_range(std::string_view line, const Pt& p) const {
    const double range = missiles_::missile_of(sim::game::player_at(game, player).variant_for(line)).range;
    for (const std::uint32_t id : silos) {
      const entities::Building& s = game.b(id);
      if (silo_holds(s, line) && js::hypot(s.x - p.x, s.z - p.z) <= range) return true;
    }
    return false;
  }
  bool covered(const Pt& p) const { return !missiles_::batteries_covering(game, player, p.x, p.z).empty(); }
  bool target(std::string_view line, const Pt& p) const { return in_range(line, p) && !covered(p); }
  bool enemy(std::int32_t owner) const {
    return game.is_enemy(player, owner) && sim::game::player_at(game, owner).alive;
  }
};

// Whether nobody but enemies stands within the blast of a nuclear missile
// of radius `r` on the city.
bool nuke_spares_friends(const Game& game, std::int32_t player, const entities::Building& city, double r) {
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    if (u.alive && !game.is_enemy(player, u.owner) && js::hypot(u.x - city.x, u.z - city.z) < r + 1) {
      return false;
    }
  }
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (b.alive && !game.is_enemy(player, b.owner) &&
        js::hypot(b.x - city.x, b.z - city.z) < r + b.size * 0.5 + 1) {
      return false;
    }
  }
  return true;
}

void missile_launch_at(AiCore& core, const Ids& silos, const Pt& p, bool nuclear) {
  core.cmd(cmds::cmd::Launch{
      .buildings = silos, .x = p.x, .z = p.z, .nuclear = nuclear ? std::optional<bool>(true) : std::nullopt});
}

}  // namespace

bool AiCore::missile_threat(std::int32_t slot, const Game& game) const {
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (b.alive && b.typ == "missile_silo" && game.is_enemy(slot, b.owner)) return true;
  }
  for (const missiles_::Strike& s : game.strikes) {
    if (game.is_enemy(slot, s.owner) && game.territory_owner(s.x, s.z) == slot) return true;
  }
  return false;
}

namespace {

// Puts the idle silo (if any) to research the bomb (for a level that goes
// nuclear) and the next missile of each line, and loads every empty silo
// with the kind the player fires.
void arm_silos(AiCore& self, const Game& game, const Ids& silos, bool nuclear) {
  std::optional<std::uint32_t> idle;
  for (const std::uint32_t id : silos) {
    if (game.b(id).queue.empty()) {
      idle = id;
      break;
    }
  }
  const Cost reserve = self.age_reserve(game, false, true);
  const sim::player::Player& me = sim::game::player_at(game, self.index);
  const auto pays = [&](const Cost& cost) {
    return AiCore::afford_with_reserve(self.index, game.players, cost, reserve);
  };

  if (nuclear && idle && !me.techs.contains(NUKE_TECH) && !me.researching.contains(NUKE_TECH) &&
      pays(me.research_cost(core::defs::tech_def(NUKE_TECH)))) {
    self.cmd(research_cmd(*idle, NUKE_TECH));
  }
  for (const std::string_view line : {missiles_::CONVENTIONAL, missiles_::NUCLEAR}) {
    const auto& variants = core::defs::unit_line(line).variants;
    const double tier = me.line_tier.contains(line) ? me.line_tier.at(std::string(line)) : 0;
    const double i = std::trunc(tier) + 1;
    if (!(i >= 0) || i >= static_cast<double>(variants.size())) continue;
    const std::string& v = variants[static_cast<std::size_t>(i)];
    if (core::defs::unit_def(v).age > me.age || !me.line_available(line)) continue;
    const std::string tech = "upgrade_" + v;
    if (idle && game.may_research(me, tech) && pays(me.research_cost(core::defs::tech_def(tech)))) {
      self.cmd(research_cmd(*idle, tech));
    }
  }
  const std::string_view kind =
      nuclear && me.line_available(missiles_::NUCLEAR) ? missiles_::NUCLEAR : missiles_::CONVENTIONAL;
  for (const std::uint32_t id : silos) {
    const entities::Building& s = game.b(id);
    if (!s.queue.empty() || !missiles_::silo_load(s).empty()) continue;
    if (pays(me.unit_cost(me.variant_for(kind)))) self.cmd(train(id, kind));
  }
}

// Fires a conventional missile, when its pause is over, at the attack's
// target or else at the first enemy building in reach.
void fire_conventional(AiCore& self, const Game& game, const Ids& silos, const SiloReach& battery) {
  const double now = game.tick;
  if (!(now >= self.next_missile && battery.any_holds(missiles_::CONVENTIONAL))) return;
  std::optional<Pt> aim;
  if (const std::optional<std::uint32_t> t = self.pick_target(game, false, 0)) {
    const Pt p = missile_building_pt(game, *t);
    if (battery.target(missiles_::CONVENTIONAL, p)) aim = p;
  }
  for (std::size_t i = 0; !aim && i < game.buildings.size(); ++i) {
    const entities::Building& b = game.b(game.buildings[i]);
    const Pt p{.x = b.x, .z = b.z};
    if (b.alive && battery.enemy(b.owner) && battery.target(missiles_::CONVENTIONAL, p)) aim = p;
  }
  if (aim) {
    missile_launch_at(self, silos, *aim, false);
    self.next_missile = now + missile_pause(self.level);
  }
}

// Fires the bomb, when its pause is over and the world's armageddon count
// allows, at the enemy city of the highest tier in reach whose blast spares
// the player's friends.
void fire_nuclear(AiCore& self, const Game& game, const Ids& silos, const SiloReach& battery) {
  const double now = game.tick;
  const double budget = 2 * static_cast<double>(game.settings.players.size()) + 4;
  if (!(game.armageddon < 0 || game.armageddon > budget * 0.5) || now < self.next_nuke ||
      !battery.any_holds(missiles_::NUCLEAR)) {
    return;
  }
  const sim::player::Player& me = sim::game::player_at(game, self.index);
  const double r = missiles_::missile_of(me.variant_for(missiles_::NUCLEAR)).radius;
  Ids candidates;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || b.typ != "city" || !battery.enemy(b.owner)) continue;
    if (battery.target(missiles_::NUCLEAR, Pt{.x = b.x, .z = b.z}) &&
        nuke_spares_friends(game, self.index, b, r)) {
      candidates.push_back(id);
    }
  }
  if (candidates.empty()) return;
  core::ai::stable_sort(candidates, [&](std::uint32_t a, std::uint32_t b) {
    const std::uint64_t ta = game.b(a).tier, tb = game.b(b).tier;
    return ta != tb ? ta > tb : a < b;
  });
  missile_launch_at(self, silos, missile_building_pt(game, candidates.front()), true);
  self.next_nuke = now + NUKE_PAUSE;
}

}  // namespace

void AiCore::missiles(const Game& game) {
  IdList silos = my_buildings(game, "missile_silo");
  std::erase_if(*silos, [&](std::uint32_t id) { return !game.b(id).built; });
  if (silos.empty()) return;
  const bool nuclear = goes_nuclear(level);
  arm_silos(*this, game, silos, nuclear);
  const SiloReach battery{.game = game, .silos = silos, .player = index};
  fire_conventional(*this, game, silos, battery);
  if (nuclear) fire_nuclear(*this, game, silos, battery);
}

void AiCore::air_strike(const Game& game, const Ids& army) {
  const std::optional<std::uint32_t> t = pick_target(game, false, 0);
  if (!t) return;
  const Pt p = missile_building_pt(game, *t);
  const sim::player::Player& me = sim::game::player_at(game, index);
  Ids bombers;
  for (const std::uint32_t id : army) {
    const entities::Unit& u = game.u(id);
    const auto& def = entities::def_of(u);
    if (def.domain != Domain::air || u.air_state != entities::AirState::parked || !is_idle(u)) continue;
    if (u.fuel < BOMBER_FUEL * me.unit_stats(u.typ).fuel) continue;
    const double range = def.air_range.value_or(0);
    if (range == 0) continue;
    const Pt base = missile_building_pt(game, u.home_id);
    if (js::hypot(base.x - p.x, base.z - p.z) <= BOMBER_REACH * range) bombers.push_back(id);
  }
  if (!bombers.empty())
    cmd(cmds::cmd::Attack{.ids = std::move(bombers), .target = *t, .queue = std::nullopt});
}

void AiCore::patriot(const Game& game) {
  const std::optional<std::uint32_t> pid = sim::government::patriot_of(game, index);
  if (!pid) return;
  const entities::Unit& p = game.u(*pid);
  const auto& def = entities::def_of(p);
  const bool supplier = !def.patriot || def.patriot->supply.value_or(false);
  const bool moving = p.order.t() == "move";
  if (p.raft_of || p.inside != 0) return;
  std::optional<std::uint32_t> home = sim::government::senate_of(game, index);
  if (!home) home = capital(game);
  if (!home) return;
  const entities::Building& h = game.b(*home);
  const double px = p.x, pz = p.z;
  const auto go_home = [&] {
    if (js::hypot(px - h.x, pz - h.z) <= h.size * 0.5 + HOME_SLACK || moving) return;
    cmd(mv({*pid}, h.x, h.z + h.size * 0.5 + HOME_STEP));
  };
  const bool healthy = p.hp >= PATRIOT_HEALTHY * sim::game::player_at(game, index).unit_stats(p.typ).hp;
  if (!supplier || !healthy) {
    go_home();
    return;
  }
  const std::int32_t mass = mass_of(game, *pid);
  double sx = 0, sz = 0;
  std::size_t near = 0;
  for (const std::uint32_t id : attackers) {
    const entities::Unit* u = game.unit(id);
    if (u == nullptr || u->raft_of) continue;
    const double ux = u->x, uz = u->z;
    if (core::ai::unit_mass(game, ux, uz) != mass) continue;
    sx += ux;
    sz += uz;
    ++near;
  }
  if (near < PATRIOT_ESCORT) {
    go_home();
    return;
  }
  const double cx = sx / static_cast<double>(near), cz = sz / static_cast<double>(near);
  if (js::hypot(px - cx, pz - cz) > PATRIOT_SLACK) cmd(mv({*pid}, cx, cz));
}

}  // namespace core::ai::ai
