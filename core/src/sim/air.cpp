// The tick of an aircraft: which base it belongs to, and the phase it is in.

#include <cstdint>
#include <string_view>

#include "core/src/sim/air.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/game.hpp"
#include "data/src/data/types.hpp"

namespace core::sim::air {

AirClass air_class(const types::UnitDef& def) {
  const std::string_view line = def.line;
  if (line == "fighter") return {.turn = 2.6, .max_turn = 0.26};
  if (line == "bomber") return {.turn = 1.3, .max_turn = 0.13};
  return {.turn = 1.8, .max_turn = 0.18};
}

bool air_threat(const game::Game& game, const entities::Unit& aircraft, const entities::Unit& other) {
  if (!other.alive || other.inside != 0) return false;
  if (other.owner == aircraft.owner || game.relation(aircraft.owner, other.owner) != game::WAR) return false;
  const entities::Entity* e = game.ents.get(other.id);
  // The target rule covers an unarmed aircraft, a unit walking home or under
  // conduct, and an aircraft not in flight.
  return e != nullptr && behavior::can_target(*aircraft.def, *e) && game.can_see_entity(aircraft.owner, *e);
}

void update_aircraft(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  const player::UnitStats stats = behavior::st(game, unit);
  if (u.cooldown > 0) u.cooldown -= 0.1;
  if (u.anim_until != 0 && game.tick >= u.anim_until) u.anim_until = 0;
  const std::uint32_t base = u.home_id;
  if (base_entity(game.ents, base)) {
    const entities::Unit* carrier = game.ents.find_unit(base);
    const std::int32_t owner = carrier != nullptr ? carrier->owner : game.b(base).owner;
    if (owner == u.owner) {
      switch (u.air_state) {
        case entities::AirState::parked:
          update_parked(game, unit, base, stats.hp, stats.fuel);
          return;
        case entities::AirState::takeoff:
          update_takeoff(game, unit, base, stats.speed);
          return;
        case entities::AirState::flight:
          update_flight(game, unit, stats, true, base);
          return;
        case entities::AirState::landing:
          update_landing(game, unit, base, stats.hp, stats.fuel);
          return;
      }
    }
    // A base taken by another player: what stands on its deck is lost with
    // it, what is aloft flies on without a home.
    if (u.air_state == entities::AirState::parked) {
      game.kill_unit(unit, -1);
      return;
    }
    u.home_id = 0;
    u.slot = -1;
  }
  if (u.air_state == entities::AirState::flight) {
    update_flight(game, unit, stats, false, 0);
  } else {
    game.kill_unit(unit, -1);
  }
}

}  // namespace core::sim::air
