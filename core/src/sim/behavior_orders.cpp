// Giving, queueing and ending unit orders.
#include <utility>
#include <variant>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/path_store.hpp"

namespace core::sim::behavior {
namespace {

namespace ok = entities::order_kind;

// Forgets the path and progress of the previous order; `moving` is the
// caller's to decide.
void reset_walk(entities::Unit& u, double tick) {
  // Clears everything the previous order left behind: its path, which order that path was asked
  // for, stuck and retry counts, partial-path and leg counts, and charging.
  u.charging = false;
  path_store::drop(u.path);
  u.path_for = entities::path_for::None{};
  u.stuck = 0;
  u.path_partial = false;
  u.retries = 0;
  u.path_legs = 0;
  // Sets a fresh progress baseline at the unit's current position, with the next check due 10
  // ticks from now.
  u.last_x = u.x;
  u.last_z = u.z;
  u.progress_check_at = tick + 10;
}

bool is_exploring_move(const entities::Order& order) {
  const auto* m = std::get_if<ok::Move>(&order.kind);
  return m != nullptr && m->explore.value_or(false);
}

bool is_auto_follow(const entities::Order& order) {
  const auto* f = std::get_if<ok::Follow>(&order.kind);
  return f != nullptr && f->auto_.value_or(false);
}

}  // namespace

void set_order(game::Game& game, std::uint32_t unit, entities::Order order, bool queue) {
  entities::Unit& u = game.um(unit);
  // These two flags are cleared when the order is given, even if it is only queued. A new order
  // that is not an exploring move clears explore, and one that is not an automatic follow drops
  // the escort.
  if (!is_exploring_move(order)) u.explore = false;
  if (!is_auto_follow(order)) u.escort.reset();
  // A unit counts as idle only when it holds Idle and has nothing queued. A queued order given to
  // such a unit is taken up at once.
  const bool idle = std::holds_alternative<ok::Idle>(u.order.kind) && u.queue.empty();
  if (queue && !idle) {
    // A dropped order goes out of scope here, releasing its share of a
    // crossing memo.
    if (u.queue.size() < MAX_QUEUE) u.queue.push_back(std::move(order));
    return;
  }
  // Giving an order outright first releases any work place, then replaces the current order and
  // wipes the whole queue.
  game.release_work(unit);
  entities::Unit& v = game.um(unit);
  v.order = std::move(order);
  v.queue.clear();
  reset_walk(v, game.tick);
  v.moving = false;
}

void finish_order(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  bool idle = false;
  // Queued orders run first in, first out. Only an empty queue makes the unit Idle, stops it, and
  // returns it to the standing pose, unless anim_until is set.
  if (!u.queue.empty()) {
    u.order = std::move(u.queue.front());
    u.queue.erase(u.queue.begin());
  } else {
    u.order = entities::Order(ok::Idle{});
    idle = true;
  }
  reset_walk(u, game.tick);
  if (idle) {
    u.moving = false;
    if (u.anim_until == 0) u.anim = entities::ANIM_STANDING;
  }
}

// Returns the order only while it is still the one with this oid. A caller holding an oid from an
// earlier tick then edits nothing once another order has taken over.
entities::OrderKind* order_mut(game::Game& game, std::uint32_t unit, std::uint32_t oid) {
  entities::Unit& u = game.um(unit);
  return u.order.oid == oid ? &u.order.kind : nullptr;
}

player::UnitStats st(const game::Game& game, std::uint32_t unit) { return game.stats(game.u(unit)); }

}  // namespace core::sim::behavior
