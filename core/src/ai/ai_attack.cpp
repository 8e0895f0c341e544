// Attack waves: gathering soldiers until the timer has run out and enough
// stand ready, sending them together against one enemy building, keeping
// them on it (or the next) turn after turn, and ending the wave when too
// few remain. A seat with no enemy in reach picks a nation to fight.

#include <cstddef>
#include <limits>
#include <utility>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/land_mass.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace ticks = ::core::sim::ticks;

namespace js = ::data::util::js;
namespace cmds = ::core::sim::commands;
namespace entities = ::core::sim::entities;
namespace types = ::data::data::types;

namespace {

// Wave members nearer than this to the target attack it; farther ones
// march on it, fighting what they meet.
constexpr double STRIKE_RANGE = 10;
// A wave left with fewer members than this ends.
constexpr std::size_t WAVE_MIN_MEMBERS = 3;
// A wave also starts at this share of the soldiers' share of the cap, and,
// once the timer is this many ticks overdue, at this share of the base army.
constexpr double CAP_SHARE_START = 0.8;
constexpr double OVERDUE_TICKS = 2400;
constexpr double OVERDUE_SHARE = 0.7;
// Probe radii: of the capital's land component, of a wave member's mass.
constexpr double HOME_COMP_RADIUS = 4;
// Target scores: any building but a city counts as this much farther; a
// prison holding at least this many of the player's people as this much
// nearer (with tactics on).
constexpr double NOT_CITY_PENALTY = 25;
constexpr double PRISON_PEOPLE = 10;
constexpr double PRISON_BONUS = 60;
// The pause after a wave: the level's pause times this less half the
// ambition, in seconds.
constexpr double PAUSE_BASE = 1.25;
constexpr double PAUSE_AMBITION = 0.5;

cmds::Command attack_move(const Ids& ids, double x, double z) {
  return cmds::cmd::Move{
      .ids = ids, .x = x, .z = z, .queue = std::nullopt, .attack_move = true, .face = std::nullopt};
}

bool ready_order(const entities::Unit& u) { return u.order.t() == "idle" || u.order.t() == "move"; }

}  // namespace

void AiCore::end_wave(const Game& game) {
  attackers.clear();
  sea_wave = false;
  const double ambition = sim::game::player_at(game, index).temper.ambition;
  next_attack_tick =
      game.tick +
      ticks::seconds_to_ticks(js::round(settings.wave_pause_secs * (PAUSE_BASE - PAUSE_AMBITION * ambition)));
}

std::int32_t AiCore::wave_mass(const Game& game) {
  ::data::util::OrderedMap<std::int32_t, double> count;
  for (const std::uint32_t id : attackers) {
    const entities::Unit* u = game.unit(id);
    if (u == nullptr || u->raft_of) continue;
    count[core::ai::unit_mass(game, u->x, u->z)] += 1;
  }
  std::int32_t best = 0;
  double most = 0;
  for (const auto& [mass, n] : count) {
    if (n > most) {
      most = n;
      best = mass;
    }
  }
  return best;
}

std::optional<std::uint32_t> AiCore::pick_target(const Game& game, bool same_land, std::int32_t mass) {
  double hx = static_cast<double>(game.map.w) / 2;
  double hz = static_cast<double>(game.map.h) / 2;
  const std::optional<std::uint32_t> cap = capital(game);
  if (cap) {
    hx = game.b(*cap).x;
    hz = game.b(*cap).z;
  }
  const std::uint32_t comp = same_land && cap ? game.land_comp_near(hx, hz, HOME_COMP_RADIUS) : 0;
  const bool tactics = game.tactics_on();

  double best = std::numeric_limits<double>::infinity();
  std::optional<std::uint32_t> result;
  for (std::size_t i = 0; i < game.buildings.size(); ++i) {
    const std::uint32_t id = game.buildings[i];
    const entities::Building& b = game.b(id);
    const double bonus = b.typ.view() == "city" ? 0 : NOT_CITY_PENALTY;
    if (!b.alive || !game.is_enemy(index, b.owner) || !sim::game::player_at(game, b.owner).alive) continue;
    if (comp != 0 && !game.beside_land(id, comp)) continue;
    if (mass != 0 && mass_of(game, id) != mass) continue;
    double score = js::hypot(b.x - hx, b.z - hz) + bonus;
    if (tactics && b.typ.view() == "prison") {
      double ours_held = 0;
      for (const std::uint32_t p : b.prisoners) {
        const entities::Unit* u = game.unit(p);
        if (u != nullptr && u->origin == index) ours_held += 1;
      }
      if (ours_held >= PRISON_PEOPLE) score -= PRISON_BONUS;
    }
    if (score < best) {
      best = score;
      result = id;
    }
  }
  return result;
}

namespace {

// The building the wave under way attacks: the one it has while that stands
// and is an enemy's, else a new one (a sea wave first looks where it stands
// and then over the sea).
std::optional<std::uint32_t> wave_target(AiCore& self, const Game& game) {
  const entities::Building* kept = game.ents.find_building(self.attack_target);
  if (kept != nullptr && kept->alive && game.is_enemy(self.index, kept->owner)) return self.attack_target;
  if (!self.sea_wave) return self.pick_target(game, true, 0);
  std::optional<std::uint32_t> target = self.pick_target(game, false, self.wave_mass(game));
  if (!target) {
    if (const std::optional<SeaPlan> plan = self.sea_plan(game)) target = plan->target;
  }
  return target;
}

// Keeps the wave under way on its target: its idle members strike or march
// (a sea wave sails and lands instead), and too few members end it.
void press_wave(AiCore& self, const Game& game) {
  const std::optional<std::uint32_t> target = wave_target(self, game);
  if (!target) {
    // A land wave waits where it is for a target to appear; a sea wave
    // with nothing left to land against goes home.
    if (self.sea_wave) self.end_wave(game);
    return;
  }
  self.attack_target = *target;

  Ids idle;
  for (const std::uint32_t id : self.attackers) {
    const entities::Unit* u = game.unit(id);
    if (u != nullptr && is_idle(*u)) idle.push_back(id);
  }
  if (!idle.empty() && self.sea_wave) {
    self.push_sea_wave(game);
  } else if (!idle.empty()) {
    const entities::Building& t = game.b(self.attack_target);
    const entities::Unit& first = game.u(idle.front());
    if (js::hypot(first.x - t.x, first.z - t.z) < STRIKE_RANGE) {
      self.cmd(cmds::cmd::Attack{.ids = idle, .target = self.attack_target, .queue = std::nullopt});
    } else {
      self.cmd(attack_move(idle, t.x, t.z));
    }
  }
  if (self.attackers.size() < WAVE_MIN_MEMBERS) self.end_wave(game);
}

// The soldiers fit to go: on the ground, idle or walking, and not cut off
// from home on another land mass.
IdList ready_soldiers(AiCore& self, const Game& game, const Ids& army, expedition::Expeditions& expeditions) {
  CoreHooks host(self);
  IdList ready;
  for (const std::uint32_t id : army) {
    const entities::Unit& u = game.u(id);
    if (core::defs::unit_def(u.typ.view()).domain == types::Domain::air) continue;
    if (!ready_order(u)) continue;
    if (expeditions.stranded(game, host, id)) continue;
    ready.push_back(id);
  }
  return ready;
}

}  // namespace

void AiCore::attack(const Game& game, const Ids& army, diplomacy::Diplomat& diplomat,
                    expedition::Expeditions& expeditions) {
  // Dropped in place: the set keeps the order of the members left.
  Ids gone;
  for (const std::uint32_t id : attackers) {
    if (game.unit(id) == nullptr) gone.push_back(id);
  }
  for (const std::uint32_t id : gone) attackers.erase(id);
  if (!attackers.empty()) {
    press_wave(*this, game);
    return;
  }

  if (game.tick < next_attack_tick) return;
  const sim::player::Player& me = sim::game::player_at(game, index);
  const double cap = me.pop_cap();
  const double wanted = settings.army_base + (me.age - 1) * settings.army_per_age;
  const IdList ready = ready_soldiers(*this, game, army, expeditions);
  const double n = static_cast<double>(ready.size());
  const bool overdue = game.tick - next_attack_tick > OVERDUE_TICKS;
  if (!(n >= wanted || n >= cap * settings.army_share * CAP_SHARE_START ||
        (overdue && n >= OVERDUE_SHARE * settings.army_base)))
    return;

  if (const std::optional<std::uint32_t> target = pick_target(game, true, 0)) {
    attack_target = *target;
    for (const std::uint32_t id : ready) attackers.insert(id);
    const entities::Building& t = game.b(*target);
    cmd(attack_move(ready, t.x, t.z));
    return;
  }
  if (pick_target(game, false, 0)) {
    sea_attack(game, ready);
    return;
  }
  declare_war(game, diplomat);
}

}  // namespace core::ai::ai
