// Arms smugglers: a paid load from a Fort (or, with tactics, a city) carried
// to a foreign city or a revealed rebel camp, and what the load does there.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/covert.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::covert {

namespace {

namespace js = data::util::js;
namespace ents = core::sim::entities;

// How near the smuggler must come to hand a load over, and to load up.
constexpr double SMUGGLE_HANDOVER = 2.0;
// A city counts as a loading place only with tactics on, and is approached to a wider margin than
// a fort.
constexpr double SMUGGLE_CITY_REACH = 2.0;
constexpr double SMUGGLE_FORT_REACH = 1.6;
// What one load adds to a rising's arms or a nation's cache, and the cache's top.
constexpr double LOAD_TACTICS = 3;
// Without tactics a load counts double, and a nation's cache never exceeds CACHE_MOST.
constexpr double LOAD_PLAIN = 6;
constexpr double CACHE_MOST = 30;
// Ticks before the same notice may repeat.
constexpr double SMUGGLE_NOTICE_COOLDOWN = 300;

// The nearest place where the nation's smuggler may load; the earlier of equals.
std::optional<std::uint32_t> load_place(const game::Game& game, std::int32_t nation, double x, double z) {
  // The strict comparison keeps the earlier building in the roster when two are equally near.
  std::optional<std::uint32_t> best;
  double best_d = 0;
  for (const std::uint32_t id : game.buildings) {
    const ents::Building& b = game.b(id);
    if (!b.alive || !b.built || b.owner != nation) continue;
    // Forts always qualify; cities only with tactics on.
    if (b.typ != "fort" && !(game.tactics_on() && b.typ == "city")) continue;
    const double d = js::hypot(b.x - x, b.z - z);
    if (!best || d < best_d) {
      best = id;
      best_d = d;
    }
  }
  return best;
}

// Replaces the unit's order with a Smuggle to the same target; home true sends it back to load,
// none means outbound.
void smuggle_order(game::Game& game, std::uint32_t unit, std::uint32_t target, std::optional<bool> home) {
  behavior::set_order(game, unit, ents::Order(ents::order_kind::Smuggle{.target = target, .home = home}),
                      false);
}

}  // namespace

// A foreign city qualifies when meddling with its owner is allowed; a rebel camp only with tactics
// on, when not the player's own, and when its movement has revealed it to the player.
bool smuggle_target(const game::Game& game, std::int32_t player, std::uint32_t building) {
  const ents::Building* b = game.ents.find_building(building);
  if (b == nullptr || !b->alive) return false;
  if (b->typ == "city") return b->owner != player && meddling::may_meddle(game, player, b->owner);
  if (b->typ != "rebel_hq" || b->owner == player || !game.tactics_on()) return false;
  for (const rebellion::Movement& m : game.movements) {
    if (m.hq == building && std::find(m.revealed.begin(), m.revealed.end(), player) != m.revealed.end())
      return true;
  }
  return false;
}

// The load goes to the first unfinished movement whose parent or slot is the building's owner;
// with none, it fills the owner's arms cache.
void deliver(game::Game& game, std::uint32_t unit, std::uint32_t building) {
  const ents::Building& b = game.b(building);
  const std::int32_t nation = game.u(unit).owner;
  const std::int32_t owner = b.owner;
  const double x = b.x, z = b.z;
  const std::string name = b.name;
  for (std::size_t i = 0; i < game.movements.size(); ++i) {
    const rebellion::Movement& m = game.movements[i];
    if ((m.parent != owner && m.slot != owner) || m.stage == rebellion::MovementStage::done) continue;
    if (game.tactics_on()) {
      camp::sponsored(game, i, nation);
      // With tactics on, a movement that has a camp arms it; one without a camp gains LOAD_TACTICS
      // arms.
      if (game.movements[i].hq != 0) {
        camp::arm_camp(game, i, nation);
      } else {
        game.movements[i].arms += LOAD_TACTICS;
      }
    } else {
      game.movements[i].arms += LOAD_PLAIN;
    }
    game.events.emplace_back(commands::ev::Covert{.kind = commands::CovertKind::delivered,
                                                  .actor = nation,
                                                  .victim = owner,
                                                  .x = x,
                                                  .z = z,
                                                  .detail = name});
    // Only one movement receives each load.
    return;
  }
  player::Player& p = game::player_at(game, owner);
  // The cache is capped: 27 + 6 without tactics gives 30.
  p.arms_cache = js::min(CACHE_MOST, p.arms_cache + (game.tactics_on() ? LOAD_TACTICS : LOAD_PLAIN));
  game.events.emplace_back(commands::ev::Covert{.kind = commands::CovertKind::delivered,
                                                .actor = nation,
                                                .victim = owner,
                                                .x = x,
                                                .z = z,
                                                .detail = name});
}

void do_smuggle(game::Game& game, std::uint32_t unit, entities::Order order) {
  const auto* s = std::get_if<ents::order_kind::Smuggle>(&order.kind);
  if (s == nullptr) return;
  const std::uint32_t target = s->target;
  const bool home = s->home.value_or(false);
  const ents::Unit& u = game.u(unit);
  const std::int32_t nation = u.owner;
  // A unit that is not a smuggler, or a target no longer open to this nation, ends the order.
  if (!entities::def_of(u).smuggler.value_or(false) || !smuggle_target(game, nation, target)) {
    behavior::finish_order(game, unit);
    return;
  }
  // A loaded smuggler on the outbound leg heads for the target and hands over within
  // SMUGGLE_HANDOVER.
  if (!home && u.loaded) {
    if (game::dist_to(u, *game.ents.get(target)) <= SMUGGLE_HANDOVER) {
      deliver(game, unit, target);
      game.um(unit).loaded = false;
      // After delivery the order turns homeward, so the next tick looks for a place to load again.
      smuggle_order(game, unit, target, true);
    } else {
      approach(game, unit, target, order.oid);
    }
    return;
  }
  // The loading place is chosen afresh each tick from the smuggler's current position.
  const std::optional<std::uint32_t> place = load_place(game, nation, u.x, u.z);
  if (!place) {
    // Without a fort (or, with tactics, a city) the order ends with a warning.
    game.notice(nation, "smuggle-fort", "Your arms smuggler has no Fort to load up at.",
                SMUGGLE_NOTICE_COOLDOWN, commands::NoticeLevel::warn);
    behavior::finish_order(game, unit);
    return;
  }
  const double reach = game.b(*place).typ == "city" ? SMUGGLE_CITY_REACH : SMUGGLE_FORT_REACH;
  if (game::dist_to(u, *game.ents.get(*place)) > reach) {
    approach(game, unit, *place, order.oid);
    return;
  }
  game.um(unit).moving = false;
  // A load is paid for only when the smuggler is empty.
  if (!u.loaded) {
    if (!game::player_at(game, nation).pay(SHIPMENT_COST())) {
      game.notice(nation, "smuggle-pay",
                  "Your arms smuggler waits at the Fort: another load needs 60 metal and 40 wealth.",
                  SMUGGLE_NOTICE_COOLDOWN, commands::NoticeLevel::warn);
      // Unable to pay, the order stays and the payment is tried again each tick; the warning
      // repeats at most once per cooldown.
      return;
    }
    game.um(unit).loaded = true;
  }
  // Resetting home to none turns the next tick onto the outbound leg.
  smuggle_order(game, unit, target, std::nullopt);
}

}  // namespace core::sim::covert
