// Bombing runs: a bomber's shot is a stick of four bombs laid across the
// target along its heading, released one after another; each bomb falls
// for a time set by the ground below before it strikes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>

#include "core/src/sim/air.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::air {

namespace {

namespace js = data::util::js;
namespace ev = core::sim::commands::ev;

// Each bomb's place in the stick, in spacings along the heading, and when
// it leaves the bay; 0.2 s between bombs.
constexpr std::array<double, 4> STICK_OFFSETS = {-1.5, -0.5, 0.5, 1.5};
constexpr std::array<double, 4> STICK_RELEASE = {0, 2, 4, 6};
constexpr double BOMB_SHARE = 0.25;
// How long the run flies straight on, and the bay stays open.
constexpr double RUN_TICKS = 6;
constexpr double BAY_TICKS = 14;

}  // namespace

void drop_stick(game::Game& game, std::uint32_t bomber, std::uint32_t target, double damage, double raw) {
  const entities::Entity* t = game.ents.get(target);
  if (t == nullptr) return;
  const auto [tx, tz] = std::visit([](const auto& box) { return std::pair{box->x, box->z}; }, *t);
  entities::Unit& b = game.um(bomber);
  const double spacing = js::max(b.air_speed, 1) * 2 * 0.1;
  const double dx = js::sin(b.facing);
  const double dz = js::cos(b.facing);
  const double now = game.tick;
  for (std::size_t i = 0; i < STICK_OFFSETS.size(); ++i) {
    const double k = STICK_OFFSETS[i];
    game.drops.push_back(game::BombDrop{.tick = now + STICK_RELEASE[i],
                                        .bomber = bomber,
                                        .owner = b.owner,
                                        .target = target,
                                        .damage = damage * BOMB_SHARE,
                                        .atk = raw,
                                        .x = tx + k * spacing * dx,
                                        .z = tz + k * spacing * dz});
  }
  b.run_until = now + RUN_TICKS;
  b.bay_until = js::max(b.bay_until, now + BAY_TICKS);
}

void release_bombs(game::Game& game) {
  const double now = game.tick;
  // Compacted in place: drops not yet due move forward in their order.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < game.drops.size(); ++i) {
    const game::BombDrop d = game.drops[i];
    if (now < d.tick) {
      game.drops[kept++] = d;
      continue;
    }
    // A bomber shot down before this bomb left the bay never drops it.
    const entities::Unit* b = game.unit(d.bomber);
    if (b == nullptr) continue;
    const double fall = commands::bomb_fall_ticks(data::map::terrain::height_at(game.map, d.x, d.z));
    game.hits.push_back(game::PendingHit{.tick = now + fall,
                                         .attacker = d.bomber,
                                         .owner = d.owner,
                                         .unit_type = b->typ,
                                         .target = d.target,
                                         .damage = d.damage,
                                         .atk = d.atk,
                                         .splash = 0,
                                         .x = d.x,
                                         .z = d.z});
    game.events.emplace_back(ev::Bomb{.from = d.bomber,
                                      .x0 = commands::round2(b->x),
                                      .z0 = commands::round2(b->z),
                                      .x1 = commands::round2(d.x),
                                      .z1 = commands::round2(d.z),
                                      .dur = fall});
  }
  game.drops.resize(kept);
}

}  // namespace core::sim::air
