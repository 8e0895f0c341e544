// Hits: a shot is not simulated in flight but lands on its tick, on the
// target when it still qualifies and around the point of impact.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/air.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/systems.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::systems {
namespace {

namespace js = ::data::util::js;
namespace ev = commands::ev;
using ::data::data::types::Bonus;
using ::data::data::types::Domain;

// Splash hurts at half the raw attack's damage.
constexpr double SPLASH_SHARE = 0.5;

// Where a hit falls: on its living target, or where the target stood when
// the shot was fired.
struct Impact {
  double x = 0;
  double z = 0;
  bool target_alive = false;
};

Impact impact_of(const game::Game& g, const game::PendingHit& h) {
  if (const auto* u = g.ents.find_unit(h.target); u != nullptr && u->alive) return {u->x, u->z, true};
  if (const auto* b = g.ents.find_building(h.target); b != nullptr && b->alive) return {b->x, b->z, true};
  return {h.x, h.z, false};
}

bool in_flight(const entities::Unit& u) {
  const auto& def = entities::def_of(u);
  return def.domain == Domain::air && u.air_state == entities::AirState::flight;
}

bool flying_kind(const entities::Unit& u) {
  const auto& def = entities::def_of(u);
  return def.domain == Domain::air;
}

// Whether a unit near the impact takes splash: a living enemy of the
// shooter outside any carrier or building, not the target itself; an
// anti-air burst hurts only aircraft in flight, anything else no aircraft.
bool splash_victim(const game::Game& g, const game::PendingHit& h, std::uint32_t id) {
  if (id == h.target) return false;
  const entities::Unit& u = g.u(id);
  if (!u.alive || u.inside != 0 || u.owner == h.owner || !g.is_enemy(h.owner, u.owner)) return false;
  return h.air.value_or(false) ? in_flight(u) : !flying_kind(u);
}

void splash(game::Game& g, const game::PendingHit& h, const Impact& at) {
  static const Bonus NO_BONUS{};
  const Bonus& bonus = h.unit_type ? core::defs::unit_def(*h.unit_type).bonus : NO_BONUS;
  // The victims are collected first, so that the damage dealt cannot
  // change the walk over the index.
  std::vector<std::uint32_t>& victims = g.splash_victims;
  victims.clear();
  g.unit_hash.query(at.x, at.z, h.splash, game::unit_position(g), [&](std::uint32_t id) {
    if (splash_victim(g, h, id)) victims.push_back(id);
  });
  for (std::size_t i = 0; i < victims.size(); ++i) {
    const std::uint32_t id = victims[i];
    const double damage = behavior::compute_damage(g, bonus, id, h.atk) * SPLASH_SHARE;
    behavior::apply_damage(g, id, h.owner, static_cast<std::int32_t>(h.attacker), damage);
  }
  g.events.emplace_back(ev::Boom{.x = at.x, .z = at.z, .size = h.splash});
}

void land(game::Game& g, const game::PendingHit& h) {
  const Impact at = impact_of(g, h);
  const bool hit = at.target_alive && (!h.aim || js::hypot(at.x - h.x, at.z - h.z) <= h.aim->first);
  if (hit) {
    behavior::apply_damage(g, h.target, h.owner, static_cast<std::int32_t>(h.attacker), h.damage);
    if (h.aim) g.events.emplace_back(ev::Struck{.to = h.target, .kind = h.aim->second, .x = at.x, .z = at.z});
  }
  if (h.splash > 0) splash(g, h, at);
}

}  // namespace

void resolve_hits(game::Game& g) {
  if (!g.drops.empty()) air::release_bombs(g);
  if (g.hits.empty()) return;
  // Compacted in place: hits not yet due move forward in their order, and
  // hits queued while landing (the size is read again) are handled too.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < g.hits.size(); ++i) {
    if (g.hits[i].tick > g.tick) {
      if (kept != i) g.hits[kept] = g.hits[i];
      ++kept;
      continue;
    }
    // A copy: landing may queue further hits and move the list.
    const game::PendingHit h = g.hits[i];
    land(g, h);
  }
  g.hits.resize(kept);
}

}  // namespace core::sim::systems
