// The economy's sales and purchases on the market: at most one of each per
// run, against the stock the player held when the run began.

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/stable_sort.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/resources.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
namespace commands = ::core::sim::commands;
using types::Res;

namespace {

// What the market step aims to hold of each traded resource at least, and
// how much more of timber and metal while their income is weak.
constexpr double MARKET_BASE_WANT = 150;
constexpr double WEAK_INCOME_PER_MIN = 30;
constexpr double WEAK_INCOME_WANT = 300;
// A resource is a surplus above the larger of its cap and this share of the
// next age's cost plus a margin.
constexpr double SURPLUS_CAP = 1600;
constexpr double SURPLUS_CAP_FORESTED = 3000;
constexpr double SURPLUS_AGE_SHARE = 1.3;
constexpr double SURPLUS_MARGIN = 600;
// What must be left above a resource's floor before some of it is spared,
// and the wealth cushion kept after a purchase.
constexpr double SPARE_MARGIN = 400;
constexpr double SPARE_MARGIN_SHORT = 200;
constexpr double KEEP_WEALTH = 200;
constexpr double KEEP_WEALTH_SHORT = 50;

constexpr std::array<Res, 4> MARKET_GOODS{Res::food, Res::timber, Res::metal, Res::oil};

double amount_of(const std::optional<Cost>& cost, Res r) { return cost ? cost->at(r) : 0.0; }

// The first resource of `goods` by `less` under the planners' stable sort.
template <class Less>
std::optional<Res> market_first(std::vector<Res> goods, Less&& less) {
  if (goods.empty()) return std::nullopt;
  core::ai::stable_sort(goods, less);
  return goods.front();
}

void market_order(AiCore& core, Res r, commands::TradeAction action) {
  core.cmd(commands::cmd::Trade{.resource = r, .action = action, .amount = std::nullopt});
}

}  // namespace

void AiCore::at_least(Cost& wants, const Cost& other) {
  for (std::size_t i = 0; i < other.slots.size(); ++i) {
    const std::optional<double> v = other.slots[i];
    // Absent, 0 and NaN amounts ask for nothing.
    if (!v || *v == 0 || std::isnan(*v)) continue;
    wants.slots[i] = js::max(wants.slots[i].value_or(0.0), *v);
  }
}

Cost AiCore::market_wants(const Game& game, const std::optional<Cost>& age_cost) {
  Cost wants{};
  for (const Res r : MARKET_GOODS) wants.set(r, MARKET_BASE_WANT);
  if (saving(game)) {
    for (std::size_t i = 0; i < wants.slots.size(); ++i) {
      const double need = age_cost ? age_cost->slots[i].value_or(0.0) : 0.0;
      wants.slots[i] = js::max(wants.slots[i].value_or(0.0), need);
    }
  }
  const sim::player::Player& me = sim::game::player_at(game, index);
  if (const std::optional<Cost> lib = next_library_cost(index, game.players)) at_least(wants, *lib);
  at_least(wants, expansion_cost(game));
  for (const Res r : {Res::timber, Res::metal}) {
    if (me.rates[types::idx(r)] < WEAK_INCOME_PER_MIN) wants.set(r, js::max(wants.at(r), WEAK_INCOME_WANT));
  }
  // The currency and knowledge are never bought.
  wants.set(Res::wealth, 0);
  wants.set(Res::knowledge, 0);
  return wants;
}

namespace {

// What one run of the market step decides on, taken when it begins.
struct MarketView {
  std::vector<Res> goods;  // tradable now, in resource order
  std::array<double, 6> stock{};
  std::optional<Cost> age_cost;
  Cost wants{};
  std::optional<Cost> lib;
  bool lib_short = false;  // the next library technology is out of reach

  double held(Res r) const { return stock[types::idx(r)]; }
  // What a sale will not go below.
  double floor_of(Res r) const {
    return lib_short ? wants.at(r) : js::max(wants.at(r), amount_of(age_cost, r));
  }
};

// The resource held far beyond its cap and the next age's need, the largest
// first.
std::optional<Res> market_surplus(const MarketView& v, bool forested) {
  std::vector<Res> surplus;
  for (const Res r : v.goods) {
    const double cap = forested && r != Res::food ? SURPLUS_CAP_FORESTED : SURPLUS_CAP;
    const double need = v.age_cost && v.age_cost->get(r)
                            ? SURPLUS_AGE_SHARE * v.age_cost->at(r) + SURPLUS_MARGIN
                            : SURPLUS_MARGIN;
    if (v.held(r) > js::max(cap, need)) surplus.push_back(r);
  }
  return market_first(surplus, [&](Res a, Res b) { return num_ord(v.held(b), v.held(a)) < 0; });
}

// The resource with most to spare above its floor, other than `except`.
std::optional<Res> market_spare(const MarketView& v, std::optional<Res> except) {
  const double margin = v.lib_short ? SPARE_MARGIN_SHORT : SPARE_MARGIN;
  std::vector<Res> spared;
  for (const Res r : v.goods) {
    if (r != except && v.held(r) - v.floor_of(r) > margin) spared.push_back(r);
  }
  return market_first(spared, [&](Res a, Res b) {
    return num_ord(v.held(b) - v.floor_of(b), v.held(a) - v.floor_of(a)) < 0;
  });
}

// The resource furthest below its wanted stock.
std::optional<Res> market_lack(const MarketView& v) {
  std::vector<Res> lacking;
  for (const Res r : v.goods) {
    if (v.wants.at(r) > v.held(r)) lacking.push_back(r);
  }
  return market_first(lacking, [&](Res a, Res b) {
    return num_ord(v.held(a) - v.wants.at(a), v.held(b) - v.wants.at(b)) < 0;
  });
}

}  // namespace

void AiCore::trade(const Game& game) {
  bool market = false;
  for (const std::uint32_t id : my_buildings(game, "market")) market = market || game.b(id).built;
  if (!market) return;

  MarketView v;
  {
    const sim::player::Player& me = sim::game::player_at(game, index);
    // The run decides on the stock it began with: its own orders run later.
    for (std::size_t i = 0; i < v.stock.size(); ++i) v.stock[i] = me.res[i];
    const auto& techs = ::data::data::techs::TECH_DEFS();
    if (const auto it = techs.find(next_age_id(me.age)); it != techs.end())
      v.age_cost = me.research_cost(it->second);
    for (const Res r : MARKET_GOODS) {
      if (me.age >= ::data::data::resources::RESOURCE_INFO()[types::idx(r)].age) v.goods.push_back(r);
    }
  }
  const std::optional<Res> over = market_surplus(v, game.forest_wood.has_value());
  v.wants = market_wants(game, v.age_cost);
  v.lib = next_library_cost(index, game.players);
  if (v.lib) {
    for (std::size_t i = 0; i < v.lib->slots.size(); ++i)
      v.lib_short = v.lib_short || v.lib->slots[i].value_or(0.0) > v.stock[i];
  }

  const double wealth = v.held(Res::wealth);
  bool sold = false;
  if (over) {
    market_order(*this, *over, commands::TradeAction::sell);
    sold = true;
  } else if ((saving(game) && amount_of(v.age_cost, Res::wealth) > wealth) ||
             (v.lib && v.lib->at(Res::wealth) > wealth)) {
    // Wealth is what the next step lacks: raise it from what can be spared.
    if (const std::optional<Res> r = market_spare(v, std::nullopt)) {
      market_order(*this, *r, commands::TradeAction::sell);
      sold = true;
    }
  }

  const double lib_wealth = amount_of(v.lib, Res::wealth);
  const double keep = v.lib_short ? lib_wealth + KEEP_WEALTH_SHORT
                                  : js::max(amount_of(v.age_cost, Res::wealth), lib_wealth) + KEEP_WEALTH;
  const std::optional<Res> most = market_lack(v);
  if (!most) return;
  if (wealth - keep > game.market_price(static_cast<std::uint8_t>(types::idx(*most)), true)) {
    market_order(*this, *most, commands::TradeAction::buy);
  } else if (!sold) {
    if (const std::optional<Res> r = market_spare(v, most))
      market_order(*this, *r, commands::TradeAction::sell);
  }
}

}  // namespace core::ai::ai
