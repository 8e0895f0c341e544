#pragma once
// The projectiles of ship gunnery (naval_shots.cpp), shared by the attack
// branches (naval_attack.cpp).

#include <cstdint>
#include <optional>
#include <utility>

#include "core/src/sim/naval.hpp"
#include "data/src/data/types_base.hpp"

namespace core::sim::naval {

using Point = std::pair<double, double>;

// One projectile: what flies, which gun fires it, the damage multiplier and
// the chance to hit. `aim` makes the hit land only on a target within the
// radius of the point of impact, and names the effect of the hit; `point`
// replaces the target's position as the aim point; `speed` replaces the
// projectile kind's speed.
struct Round {
  ::data::data::types::ProjectileKind kind = ::data::data::types::ProjectileKind::none;
  std::int32_t gun = 0;
  std::optional<std::pair<double, double>> aim{};
  double mult = 1;
  double chance = 1;
  std::optional<double> speed{};
  std::optional<Point> point{};
};

// Fires one projectile at the target: a pending hit when it hits, and a
// `shot` event either way. Nothing at all when the target slot is empty.
void shoot(game::Game& game, std::uint32_t shooter, std::uint32_t target, const Round& round);
// A fan of `count` torpedoes 0.6 tiles apart across the line of fire,
// centred on where the target will be when they arrive (on the target itself
// when they home). Nothing when the target slot is empty.
void spread(game::Game& game, std::uint32_t shooter, std::uint32_t target, std::uint8_t count, bool homing,
            double mult);
// Notes that the ship fired now: its battery's and its own stamps, and the
// firing animation for an attack interval of `rate` seconds.
void fired(game::Game& game, std::uint32_t unit, double rate);

// Where the entity stands; none for an empty slot.
std::optional<Point> position_of(const game::Game& game, std::uint32_t entity);
// Whether the entity is a building.
bool is_building(const game::Game& game, std::uint32_t entity);

}  // namespace core::sim::naval
