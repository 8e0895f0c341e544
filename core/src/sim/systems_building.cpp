// One building's share of a tick: construction and repair, the countdown of
// a captured city's assimilation, a city's upkeep and capture meter, the head
// of its queue, its own fire and a wonder's free unit. This runs for every
// living building on every tick, so nothing here allocates.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/src/defs.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/faith.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/stealth.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/sim/systems_detail.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/data/cities.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::systems {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
namespace cities = ::data::data::cities;

namespace {

using ticks::TICK_SECONDS;
// Builders work with diminishing returns: n builders do n^0.75 of the work.
constexpr double BUILDER_EXPONENT = 0.75;
// Construction raises hit points to 90% of the maximum by completion.
constexpr double BUILD_HP_SHARE = 0.9;
// Repair takes one and a half times the build time for the whole maximum.
constexpr double REPAIR_TIME_FACTOR = 1.5;
constexpr double WONDER_FAITH_BUILD = 1.15;
constexpr double TEMPLE_FAITH_BUILD = 2;

// A city resizes every 20 ticks, staggered by its id.
constexpr double RESIZE_PERIOD = 20;
constexpr double REGEN_SHARE = 0.01;
// A standing city heals after 15 s without damage, a fallen one left alone
// after 10 s.
constexpr double STANDING_QUIET_TICKS = 150;
constexpr double FALLEN_QUIET_TICKS = 100;
constexpr double CAPTURE_REACH = 6;        // beyond half the city's side
constexpr double CAPTURER_DISTANCE = 2.5;  // from the footprint's edge
constexpr double CAPTURE_STEP = 0.2;
constexpr double CAPTURE_FULL = 3;

// An empty scan waits half a second before looking again.
constexpr double RESCAN_SECONDS = 0.5;
constexpr double AGE_DAMAGE_STEP = 0.2;
constexpr double BULLET_AGE = 4;

// The most targets of any volley (a city's largest tier), plus the one
// entry that admission may push beyond the limit before it is dropped.
constexpr std::size_t MOST_TARGETS = 3;

struct Candidate {
  std::uint32_t id = 0;
  double dist = 0;
};

// Nearest first, then the lower id: each key compared as a - b, a result
// of 0 or NaN falling through to the next.
bool after(const Candidate& a, const Candidate& b) {
  const double d = a.dist - b.dist;
  if (d > 0) return true;
  if (d < 0) return false;
  return static_cast<double>(a.id) - static_cast<double>(b.id) > 0;
}

// The volley's target list: at most MOST_TARGETS + 1 entries, kept sorted.
struct Volley {
  std::array<Candidate, MOST_TARGETS + 1> items{};
  std::size_t size = 0;
  std::size_t limit = 1;

  void admit(std::uint32_t id, double dist) {
    if (size >= limit && !(items[size - 1].dist > dist)) return;
    // The list is kept sorted, so the newcomer only moves up past those that
    // come after it: what a stable insertion sort of the whole list gives.
    const Candidate c{id, dist};
    std::size_t j = size++;
    while (j > 0 && after(items[j - 1], c)) {
      items[j] = items[j - 1];
      --j;
    }
    items[j] = c;
    if (size > limit) --size;
  }
};

void construct(game::Game& g, std::uint32_t id) {
  entities::Building& b = g.bm(id);
  if (b.builders > 0) {
    const player::Player& owner = player_at(g, b.owner);
    double rate = owner.mods.build_speed;
    if (b.def->wonder && faith::has(g, b.owner, "egyptian")) {
      rate *= WONDER_FAITH_BUILD;
    } else if (b.typ == "temple" && faith::has(g, b.owner, "traditional")) {
      rate *= TEMPLE_FAITH_BUILD;
    }
    double step = js::pow(b.builders, BUILDER_EXPONENT) * rate / b.def->build_time;
    if (b.boost_until > g.tick) step *= b.boost_build;
    step *= TICK_SECONDS;
    b.progress = js::min(b.progress + step, 1);
    b.hp = js::min(b.hp + step * (BUILD_HP_SHARE * b.max_hp), b.max_hp);
    if (b.progress >= 1) g.on_building_complete(id, true);
  }
  g.bm(id).builders = 0;
}

void repair(entities::Building& b) {
  if (b.builders > 0 && b.max_hp > b.hp) {
    const double step = js::pow(b.builders, BUILDER_EXPONENT) * b.max_hp /
                        (b.def->build_time * REPAIR_TIME_FACTOR) * TICK_SECONDS;
    b.hp = js::min(b.hp + step, b.max_hp);
  }
  b.builders = 0;
}

void assimilate(game::Game& g, std::uint32_t id) {
  entities::Building& b = g.bm(id);
  if (!(b.assimilate > 0)) return;
  b.assimilate -= 1;
  if (b.assimilate != 0) return;
  const std::int32_t owner = b.owner;
  std::string text = b.name + " has been assimilated: its people now work for you.";
  g.recount_cities(static_cast<std::size_t>(owner));
  g.events.emplace_back(
      commands::ev::Notice{.player = owner, .text = std::move(text), .level = commands::NoticeLevel::good});
}

void wonder_spawn(game::Game& g, std::uint32_t id) {
  entities::Building& b = g.bm(id);
  const auto& wonder = b.def->wonder;
  if (!wonder || !wonder->spawns_line || wonder->spawns_line->empty() || !wonder->spawn_interval) return;
  const double interval = *wonder->spawn_interval;
  if (std::isnan(interval) || interval == 0) return;
  b.spawn_timer += TICK_SECONDS;
  if (!(b.spawn_timer >= interval)) return;
  b.spawn_timer = 0;
  const player::Player& owner = player_at(g, b.owner);
  const std::string_view line = core::defs::line_successor(*wonder->spawns_line, owner.age);
  // A full population loses this interval's unit; the timer restarts anyway.
  if (owner.pop < owner.pop_cap() && ::data::data::units::line_trainable(line, owner.age)) {
    const std::string type(owner.variant_for(line));
    spawn_from_building(g, id, type, true);
  }
}

// Whether the unit is one the building may shoot at.
bool admissible(const game::Game& g, const entities::Building& b, const entities::Unit& u, bool anti_air) {
  if (!u.alive || u.inside != 0 || behavior::covert(u) || u.owner == b.owner ||
      !g.is_enemy(b.owner, u.owner)) {
    return false;
  }
  if (g.tactics_on()) {
    if (u.homeward || u.conduct) return false;
    if (u.owner >= 0 && game::player_at(g, u.owner).movement && camp::concealed(g, b.owner, u.id)) {
      return false;
    }
  }
  const bool air = u.def->domain == types::Domain::air;
  return anti_air ? air && u.air_state == entities::AirState::flight : !air;
}

// The city's capture meter, on even ticks while it has fallen.
void capture_check(game::Game& g, std::uint32_t id) {
  const entities::Building& city = g.b(id);
  const entities::Entity* self = g.ents.get(id);
  const std::int32_t owner = city.owner;
  std::int32_t captor = -1;
  bool defended = false;
  g.unit_hash.query(city.x, city.z, city.size * 0.5 + CAPTURE_REACH, game::unit_position(g),
                    [&](std::uint32_t uid) {
                      const entities::Unit& u = g.u(uid);
                      if (!u.alive || u.inside != 0) return;
                      if (g.is_ally(u.owner, owner)) {
                        if (u.def->cls != types::UnitClass::civilian && u.def->attack > 0) defended = true;
                      } else if (u.def->can_capture.value_or(false) && captor == -1 &&
                                 game::dist_to(u, *self) <= CAPTURER_DISTANCE) {
                        captor = u.owner;
                      }
                    });
  entities::Building& c = g.bm(id);
  if (captor >= 0 && !defended) {
    c.capture_by = captor;
    c.capture_progress += CAPTURE_STEP;
    if (c.capture_progress >= CAPTURE_FULL) capture_city(g, id, captor, CaptureMode::force);
    return;
  }
  c.capture_progress = js::max(c.capture_progress - CAPTURE_STEP, 0);
  if (captor == -1 && g.tick - c.last_attacked_tick > FALLEN_QUIET_TICKS) {
    c.hp = js::min(c.hp + REGEN_SHARE * c.max_hp, c.max_hp);
  }
}

}  // namespace

void update_building(game::Game& g, std::uint32_t id) {
  entities::Building& b = g.bm(id);
  if (!b.built) {
    construct(g, id);
    return;
  }
  repair(b);
  assimilate(g, id);
  if (g.b(id).typ == "city") update_city(g, id);
  const entities::Building& now = g.b(id);
  if (!now.alive) return;
  if (!now.queue.empty() && g.occupied_ticks(now) <= 0) produce(g, id);
  const entities::Building& after = g.b(id);
  if (after.def->attack && after.hp > 0 && after.assimilate <= 0) building_attack(g, id);
  wonder_spawn(g, id);
}

void update_city(game::Game& g, std::uint32_t id) {
  if (std::fmod(static_cast<double>(id) + g.tick, RESIZE_PERIOD) == 0) g.size_city(id, false);
  entities::Building& c = g.bm(id);
  if (c.hp > 0) {
    c.capture_progress = 0;
    if (std::fmod(g.tick, 10) == 0 && g.tick - c.last_attacked_tick > STANDING_QUIET_TICKS &&
        c.max_hp > c.hp) {
      c.hp = js::min(c.hp + REGEN_SHARE * c.max_hp, c.max_hp);
    }
    return;
  }
  if (std::fmod(g.tick, 2) == 0) capture_check(g, id);
}

void building_attack(game::Game& g, std::uint32_t id) {
  entities::Building& b = g.bm(id);
  if (b.cooldown > 0) {
    b.cooldown -= TICK_SECONDS;
    return;
  }
  const types::BuildingAttack& attack = *b.def->attack;
  const bool anti_air = attack.anti_air.value_or(false);
  if (anti_air && stealth::jammed(g, b.owner, b.x, b.z)) return;

  Volley volley;
  const cities::CityTier* tier = nullptr;
  if (b.typ == "city") {
    tier = &cities::city_tier(b.tier);
    volley.limit =
        static_cast<std::size_t>(js::max(1, js::min(tier->targets, static_cast<double>(MOST_TARGETS))));
  }
  const double half = b.size * 0.5;
  g.unit_hash.query(b.x, b.z, attack.range + half + 1, game::unit_position(g), [&](std::uint32_t uid) {
    const entities::Unit& u = g.u(uid);
    if (!admissible(g, b, u, anti_air)) return;
    const double dx = js::max(std::abs(u.x - b.x) - half, 0);
    const double dz = js::max(std::abs(u.z - b.z) - half, 0);
    const double dist = std::sqrt(dx * dx + dz * dz);
    if (dist > attack.range) return;
    volley.admit(uid, dist);
  });
  if (volley.size == 0) {
    b.cooldown = RESCAN_SECONDS;
    return;
  }

  const player::Player& owner = player_at(g, b.owner);
  double raw = ((owner.age - 1) * AGE_DAMAGE_STEP + 1) * attack.damage * owner.mods.building_attack;
  if (tier != nullptr) raw *= tier->attack_mult;
  const types::ProjectileKind projectile = anti_air                  ? attack.projectile
                                           : owner.age >= BULLET_AGE ? types::ProjectileKind::bullet
                                                                     : types::ProjectileKind::arrow;
  static const types::Bonus NO_BONUS{};
  const types::Bonus& bonus = attack.bonus ? *attack.bonus : NO_BONUS;
  for (std::size_t i = 0; i < volley.size; ++i) {
    const std::uint32_t target = volley.items[i].id;
    const entities::Unit& u = g.u(target);
    const double damage = behavior::compute_damage(g, bonus, target, raw);
    const double flight = commands::flight_ticks(projectile, js::hypot(u.x - b.x, u.z - b.z));
    g.hits.push_back(game::PendingHit{.tick = g.tick + flight,
                                      .attacker = id,
                                      .owner = b.owner,
                                      .unit_type = std::nullopt,
                                      .building_type = b.typ,
                                      .target = target,
                                      .damage = damage,
                                      .atk = raw,
                                      .splash = attack.splash.value_or(0),
                                      .x = u.x,
                                      .z = u.z,
                                      .air = anti_air,
                                      .aim = std::nullopt});
    g.events.emplace_back(commands::ev::Shot{.from = id,
                                             .to = target,
                                             .kind = static_cast<double>(static_cast<int>(projectile)),
                                             .x0 = b.x,
                                             .z0 = b.z,
                                             .x1 = u.x,
                                             .z1 = u.z,
                                             .dur = flight,
                                             .air = anti_air,
                                             .gun = std::nullopt,
                                             .miss = std::nullopt});
  }
  b.cooldown = attack.rate;
}

}  // namespace core::sim::systems
