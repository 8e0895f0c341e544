/*
 * Answers stealth questions with radius queries on the world's unit and building hashes. detected
 * looks first for an allied detector unit, then for an allied fort or tower, near a hiding unit.
 * jammed looks for an enemy jammer near a point. hidden_now reads only the unit's type and timers.
 */
#include "core/src/sim/stealth.hpp"

#include "core/src/sim/game.hpp"
#include "core/src/sim/positions.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::stealth {

namespace {

namespace js = data::util::js;
// A unit that can act from where it stands: alive and in the open.
bool in_the_open(const entities::Unit& u) { return u.alive && u.inside == 0; }

bool detector_in_reach(const game::Game& game, std::int32_t viewer, const entities::Unit& d, double ux,
                       double uz) {
  if (!in_the_open(d) || d.def == nullptr || !d.def->detect || *d.def->detect == 0) return false;
  if (!game.is_ally(viewer, d.owner)) return false;
  return js::hypot(d.x - ux, d.z - uz) <= *d.def->detect;
}

bool watchpost_in_reach(const game::Game& game, std::int32_t viewer, const entities::Building& b, double ux,
                        double uz) {
  if (!b.alive || !b.built || (b.typ != "fort" && b.typ != "tower")) return false;
  if (!game.is_ally(viewer, b.owner)) return false;
  // Reach grows with the building's size: size 4 gives 4 * 0.5 + 10 = 12.
  return js::hypot(b.x - ux, b.z - uz) <= b.size * 0.5 + 10;
}

}  // namespace

bool hidden_now(const game::Game& game, const entities::Unit& unit) {
  // A hide-idle unit stays exposed this many ticks after it stops.
  constexpr double HIDE_AFTER_STILL = 30;
  // An active reveal (tick before reveal_until) overrides any hide rule.
  if (!unit.def->hide || game.tick < unit.reveal_until) return false;
  // For example, with still_since 100, tick 129 gives 29 < 30, so the unit stays exposed; at tick
  // 130 it hides.
  return *unit.def->hide == ::data::data::types::Hide::always ||
         !(unit.moving || game.tick - unit.still_since < HIDE_AFTER_STILL);
}

bool detected(const game::Game& game, std::int32_t viewer, const entities::Unit& unit) {
  const double ux = unit.x, uz = unit.z;
  bool found = false;
  // Radius 12 only bounds the search, and each candidate's own detect range is tested exactly.
  // Returning !found stops the query at the first hit.
  game.unit_hash.query(ux, uz, 12, game::unit_position(game), [&](std::uint32_t id) {
    found = detector_in_reach(game, viewer, *game.ents.find_unit(id), ux, uz);
    return !found;
  });
  if (found) return true;
  // Reached only when no detector unit found it; radius 13 bounds the watchpost reach.
  game.building_hash.query(ux, uz, 13, game::building_position(game), [&](std::uint32_t id) {
    found = watchpost_in_reach(game, viewer, *game.ents.find_building(id), ux, uz);
    return !found;
  });
  return found;
}

bool jammed(const game::Game& game, std::int32_t player, double x, double z) {
  bool found = false;
  game.unit_hash.query(x, z, 8, game::unit_position(game), [&](std::uint32_t id) {
    const entities::Unit& j = *game.ents.find_unit(id);
    found = in_the_open(j) && j.def != nullptr && j.def->jammer.value_or(false) &&
            game.is_enemy(player, j.owner) && js::hypot(j.x - x, j.z - z) <= 8;
    return !found;
  });
  return found;
}

}  // namespace core::sim::stealth
