// The projectiles of ship gunnery: one shot, with its chance to miss and
// where a miss falls, and the torpedo spread.

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <variant>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/naval_detail.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::naval {

namespace {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
using ::data::data::types::Domain;
using ::data::data::types::ProjectileKind;

// Salts of the roll of one gun: whether it hits, and how far a miss falls
// long or short and aside.
constexpr std::uint32_t HIT_SALT = 64;
constexpr std::uint32_t RANGE_SALT = 128;
constexpr std::uint32_t LATERAL_SALT = 192;
// Shorter lines than this count as this long, so that a shot at its own
// position still has a direction.
constexpr double MIN_LINE = 1e-6;
// A stealthy ship that fires shows itself for this many ticks.
constexpr double FIRING_REVEALS = 60;
// Torpedoes run at this many tiles per second, lie this far apart, and
// are the effect `struck` names when one finds its target.
constexpr double TORPEDO_SPEED = 6;
constexpr double TORPEDO_GAP = 0.6;
constexpr double TORPEDO_EFFECT = 8;
// A torpedo hurts a unit within its radius plus this of its point, or a
// building or node within this.
constexpr double TORPEDO_REACH = 0.35;
constexpr double TORPEDO_REACH_FIXED = 0.85;
constexpr double TORPEDO_ANIM = 8;

bool underwater(ProjectileKind kind) {
  return kind == ProjectileKind::torpedo || kind == ProjectileKind::depthCharge;
}

// The raw attack of the shooter's shot: the multiplier on its attack, with
// inspiration and a rally.
double raw_attack(const game::Game& game, const entities::Unit& s, double mult) {
  double atk = mult * game.stats(s).attack;
  if (game.tick < s.inspired_until) atk *= 1.2;
  if (game.tick < s.rally_until) atk *= 1 + s.rally_attack;
  return atk;
}

// Flight time in ticks over `dist` at `speed` tiles per second; at least
// 1, also where the speed is 0 or a position is not a number, so that the
// hit always falls due.
double flight(double dist, double speed) {
  const double ticks = js::round(dist / speed * 10);
  return ticks > 1 && ticks < std::numeric_limits<double>::infinity() ? ticks : 1;
}

// Where a miss of `gun` falls instead of `p`: from 1.44 tiles short to 1.76
// long and up to 0.8 aside, by the roll.
Point missed(std::uint32_t shooter, double now, std::int32_t gun, double sx, double sz, Point p) {
  const double len = js::max(js::hypot(p.first - sx, p.second - sz), MIN_LINE);
  const double dx = (p.first - sx) / len, dz = (p.second - sz) / len;
  const double a = (roll(shooter, now, gun_salt(RANGE_SALT, gun)) - 0.45) * 3.2;
  const double b = (roll(shooter, now, gun_salt(LATERAL_SALT, gun)) - 0.5) * 1.6;
  return {p.first + a * dx + b * -dz, p.second + a * dz + b * dx};
}

}  // namespace

void shoot(game::Game& game, std::uint32_t shooter, std::uint32_t target, const Round& round) {
  entities::Unit& s = game.um(shooter);
  const types::UnitDef& def = *s.def;
  const double now = game.tick;
  const double atk = raw_attack(game, s, round.mult);
  const entities::Entity* t = game.ents.get(target);
  if (t == nullptr) return;
  double damage = behavior::compute_damage(game, def.bonus, *t, atk);
  if (behavior::city_reduced(game, def, *t)) damage *= behavior::CITY_SHOT_FACTOR;
  Point p = round.point ? *round.point : *position_of(game, target);
  const auto* victim = std::get_if<entities::Box<entities::Unit>>(t);
  const bool air = victim != nullptr && (*victim)->def->domain == Domain::air;
  if (def.stealth.value_or(false)) s.reveal_until = now + FIRING_REVEALS;
  const bool hit = round.chance > roll(shooter, now, gun_salt(HIT_SALT, round.gun));
  if (!hit) p = missed(shooter, now, round.gun, s.x, s.z, p);
  const double speed = round.speed ? *round.speed : commands::projectile_speed(round.kind);
  const double dur = flight(js::hypot(p.first - s.x, p.second - s.z), speed);
  if (hit) {
    game.hits.push_back(game::PendingHit{.tick = now + dur,
                                         .attacker = shooter,
                                         .owner = s.owner,
                                         .unit_type = s.typ,
                                         .building_type = std::nullopt,
                                         .target = target,
                                         .damage = damage,
                                         .atk = atk,
                                         .splash = underwater(round.kind) ? 0 : def.splash,
                                         .x = p.first,
                                         .z = p.second,
                                         .air = std::nullopt,
                                         .aim = round.aim});
  }
  game.events.emplace_back(commands::ev::Shot{.from = shooter,
                                              .to = target,
                                              .kind = static_cast<double>(static_cast<int>(round.kind)),
                                              .x0 = s.x,
                                              .z0 = s.z,
                                              .x1 = p.first,
                                              .z1 = p.second,
                                              .dur = dur,
                                              .air = air,
                                              .gun = round.gun != 0 ? std::optional(round.gun) : std::nullopt,
                                              .miss = hit ? std::nullopt : std::optional(true)});
}

void spread(game::Game& game, std::uint32_t shooter, std::uint32_t target, std::uint8_t count, bool homing,
            double mult) {
  const std::optional<Point> at = position_of(game, target);
  if (!at) return;
  const entities::Unit* victim = game.ents.find_unit(target);
  const double reach = victim != nullptr ? victim->def->radius + TORPEDO_REACH : TORPEDO_REACH_FIXED;
  const entities::Unit& s = game.u(shooter);
  const double sx = s.x, sz = s.z;
  Point aim = *at;
  if (!homing) {
    const Point first = lead(game, target, js::hypot(at->first - sx, at->second - sz) / TORPEDO_SPEED);
    aim = lead(game, target, js::hypot(first.first - sx, first.second - sz) / TORPEDO_SPEED);
  }
  const double vx = aim.first - sx, vz = aim.second - sz;
  const double len = js::max(js::hypot(vx, vz), MIN_LINE);
  const double side_x = vz / len, side_z = -vx / len;
  for (std::uint8_t i = 0; i < count; ++i) {
    const double off = (i - (count - 1) * 0.5) * TORPEDO_GAP;
    shoot(game, shooter, target,
          Round{.kind = ProjectileKind::torpedo,
                .gun = i + 1,
                .aim = homing ? std::nullopt : std::optional(std::pair{reach, TORPEDO_EFFECT}),
                .mult = mult,
                .chance = 1,
                .speed = TORPEDO_SPEED,
                .point = Point{aim.first + off * side_x, aim.second + off * side_z}});
  }
  if (auto it = game.batteries.find(shooter); it != game.batteries.end()) it.value().fired = game.tick;
  entities::Unit& after = game.um(shooter);
  after.tac_last = game.tick;
  after.anim_until = game.tick + TORPEDO_ANIM;
}

}  // namespace core::sim::naval
