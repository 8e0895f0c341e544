// Market trade and caravan routes: buying and selling resources for wealth
// at one's market, and sending caravans between a market and a city.

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/exec_rules.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/trade.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/data/resources.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::exec {

namespace {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
namespace ok = entities::order_kind;
using rules::warn;

// Every trade moves this many units of the resource.
constexpr double LOT = 100;
// Price limits after a trade moved the price.
constexpr double PRICE_CEILING = 1000;
// With the ceiling above, this bounds prices set by trades; prices are not clamped elsewhere in
// this file.
constexpr double PRICE_FLOOR = 20;
// Caravans need a destination at least this far from their market.
constexpr double SHORTEST_ROUTE = 10;
// The minimum distance handed to best_trade_city when a caravan is sent to its own market; the
// warning in setup_trade_route quotes the same 12 tiles, so change both together.
constexpr double AUTO_ROUTE_DISTANCE = 12;

// A finished market of the player whose city is not being assimilated.
bool has_market(const game::Game& g, std::int32_t player) {
  // A finished market counts unless its city is alive, owned by the same player and being
  // assimilated.
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (!b.built || b.typ != "market" || b.owner != player) continue;
    const auto* city = g.ents.find_building(b.city_id);
    if (city && city->alive && city->owner == player && city->assimilate > 0) continue;
    return true;
  }
  return false;
}

// Refuses a trade the player's market cannot make now; true when refused.
bool trade_refused(game::Game& g, std::int32_t player, types::Res resource) {
  const player::Player& me = game::player_at(g, player);
  // Remaining ticks are divided by 10 to get seconds and rounded up: 125 ticks left gives 13
  // seconds. Once the embargo has passed the value is 0 or below and trade is allowed.
  const double seconds = std::ceil((me.embargo_until - g.tick) / 10);
  if (seconds > 0) {
    warn(g, player, "embargo",
         "Nuclear embargo: the market will not trade with you for " + rules::clock_text(seconds) + ".", 30);
    return true;
  }
  if (!has_market(g, player)) {
    warn(g, player, "market", "Requires a Market.", 10);
    return true;
  }
  if (resource == types::Res::knowledge) {
    warn(g, player, "market", "Knowledge cannot be traded.", 10);
    return true;
  }
  const auto& info = ::data::data::resources::RESOURCE_INFO()[types::idx(resource)];
  if (me.age < info.age) {
    warn(g, player, "market",
         std::string(info.name) + " cannot be traded until the " +
             std::string(::data::data::ages::age_name(info.age)) + " Age.",
         10);
    return true;
  }
  return false;
}

// The cast to unsigned char keeps tolower defined for characters with the high bit set.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void give_route(game::Game& g, std::uint32_t unit, std::uint32_t market, std::uint32_t dest) {
  // The route replaces the caravan's current orders (queue is false) and always starts at leg 0.
  behavior::set_order(g, unit, entities::Order(ok::Trade{.market = market, .dest = dest, .leg = 0}), false);
}

}  // namespace

// Wealth is the currency and is never traded; such a request is ignored silently. A buy pays the
// buy price for one lot of 100 and then raises the stored price 5%, capped at 1000: 200 becomes
// 210. A sale needs a full lot, pays the sell price, and lowers the stored price 5% with a floor
// of 20: 21 becomes 20, not 19.95.
void exec_trade(game::Game& game, std::int32_t player, types::Res resource, commands::TradeAction action) {
  if (resource == types::Res::wealth) return;
  if (trade_refused(game, player, resource)) return;
  player::Player& me = game::player_at(game, player);
  const std::size_t r = types::idx(resource);
  const std::size_t wealth = types::idx(types::Res::wealth);
  if (action == commands::TradeAction::buy) {
    const double price = game.market_price(static_cast<std::uint8_t>(r), true);
    if (price > me.res[wealth]) {
      warn(game, player, "afford", "Not enough wealth.", 5);
      return;
    }
    me.res[wealth] -= price;
    me.res[r] += LOT;
    game.prices[r] = js::min(game.prices[r] * 1.05, PRICE_CEILING);
    return;
  }
  if (me.res[r] < LOT) {
    const auto& info = ::data::data::resources::RESOURCE_INFO()[r];
    warn(game, player, "afford", "Not enough " + lower(info.name) + " to sell.", 5);
    return;
  }
  me.res[r] -= LOT;
  me.res[wealth] += game.market_price(static_cast<std::uint8_t>(r), false);
  game.prices[r] = js::max(game.prices[r] * 0.95, PRICE_FLOOR);
}

// Only a market can start an automatic route. The city is chosen by best_trade_city, at least 12
// tiles away.
bool auto_trade_route(game::Game& game, std::uint32_t unit, std::uint32_t market) {
  if (game.b(market).typ != "market") return false;
  const auto city = trade::best_trade_city(game, unit, market, AUTO_ROUTE_DISTANCE);
  if (!city) return false;
  give_route(game, unit, market, *city);
  return true;
}

void setup_trade_route(game::Game& game, std::uint32_t unit, std::uint32_t target) {
  const entities::Unit& caravan = game.u(unit);
  const entities::Building& t = game.b(target);
  const std::int32_t owner = caravan.owner;
  // A caravan sent to its own market gets an automatic route. Any other target becomes the
  // destination, and the route starts from the player's nearest live, finished market. On equal
  // distances the first market in building order is kept.
  if (t.typ == "market" && t.owner == owner) {
    if (!auto_trade_route(game, unit, target)) {
      warn(game, owner, "route",
           "No distant city to trade with. Caravans need a city at least 12 tiles from the market.", 30);
    }
    return;
  }
  std::optional<std::uint32_t> market;
  double best = std::numeric_limits<double>::infinity();
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || !b.built || b.typ != "market" || b.owner != owner) continue;
    const double d = js::hypot(b.x - caravan.x, b.z - caravan.z);
    if (!market || d < best) market = id, best = d;
  }
  if (!market) {
    warn(game, owner, "route", "Caravans need a Market.", 30);
    return;
  }
  const entities::Building& m = game.b(*market);
  // A destination closer than 10 tiles to the chosen market is refused.
  if (js::hypot(t.x - m.x, t.z - m.z) < SHORTEST_ROUTE) {
    warn(game, owner, "route", "Trade route too short. Choose a more distant city.", 30);
    return;
  }
  give_route(game, unit, *market, target);
}

// The target must exist and be alive. Only caravans among the player's own units get a route;
// other units in the selection are ignored.
void setup_trade_route(game::Game& game, std::int32_t player, std::span<const std::uint32_t> ids,
                       std::uint32_t target) {
  const auto* t = game.ents.find_building(target);
  if (!t || !t->alive) return;
  for (const std::uint32_t id : own_units(game.ents, player, ids)) {
    if (entities::def_of(game.u(id)).line == "caravan") setup_trade_route(game, id, target);
  }
}

}  // namespace core::sim::exec
