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

void market_order(AiCore& core, Game& game, Res r, commands::TradeAction action) {
  core.cmd(game, commands::cmd::Trade{.resource = r, .action = action, .amount = std::nullopt});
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

Cost AiCore::market_wants(Game& game, const std::optional<Cost>& age_cost) {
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

void AiCore::trade(Game& game) {
  bool market = false;
  for (const std::uint32_t id : my_buildings(game, "market")) {
    if (game.b(id).built) {
      market = true;
      break;
    }
  }
  if (!market) return;

  const sim::player::Player& me = sim::game::player_at(game, index);
  // The run decides on the stock it began with: its own orders run later.
  const auto stock = me.res;
  std::optional<Cost> age_cost;
  const auto& techs = ::data::data::techs::TECH_DEFS();
  if (const auto it = techs.find(next_age_id(me.age)); it != techs.end())
    age_cost = me.research_cost(it->second);
  std::vector<Res> goods;
  for (const Res r : MARKET_GOODS) {
    if (me.age >= ::data::data::resources::RESOURCE_INFO()[types::idx(r)].age) goods.push_back(r);
  }
  const auto held = [&](Res r) { return stock[types::idx(r)]; };

  // A surplus: far more than the cap and than the next age will take.
  const bool forested = game.forest_wood.has_value();
  std::vector<Res> surplus;
  for (const Res r : goods) {
    const double cap = forested && r != Res::food ? SURPLUS_CAP_FORESTED : SURPLUS_CAP;
    const double need =
        age_cost && age_cost->get(r) ? SURPLUS_AGE_SHARE * age_cost->at(r) + SURPLUS_MARGIN : SURPLUS_MARGIN;
    if (held(r) > js::max(cap, need)) surplus.push_back(r);
  }
  const std::optional<Res> over =
      market_first(surplus, [&](Res a, Res b) { return num_ord(held(b), held(a)) < 0; });

  const Cost wants = market_wants(game, age_cost);
  const std::optional<Cost> lib = next_library_cost(index, game.players);
  bool lib_short = false;
  if (lib) {
    for (std::size_t i = 0; i < lib->slots.size(); ++i)
      lib_short = lib_short || lib->slots[i].value_or(0.0) > stock[i];
  }
  const auto floor_of = [&](Res r) {
    return lib_short ? wants.at(r) : js::max(wants.at(r), amount_of(age_cost, r));
  };
  const double spare_margin = lib_short ? SPARE_MARGIN_SHORT : SPARE_MARGIN;
  const auto spare = [&](std::optional<Res> except) {
    std::vector<Res> spared;
    for (const Res r : goods) {
      if (r != except && held(r) - floor_of(r) > spare_margin) spared.push_back(r);
    }
    return market_first(
        spared, [&](Res a, Res b) { return num_ord(held(b) - floor_of(b), held(a) - floor_of(a)) < 0; });
  };

  const double wealth = held(Res::wealth);
  const bool saving_now = saving(game);
  bool sold = false;
  if (over) {
    market_order(*this, game, *over, commands::TradeAction::sell);
    sold = true;
  } else if ((saving_now && amount_of(age_cost, Res::wealth) > wealth) ||
             (lib && lib->at(Res::wealth) > wealth)) {
    if (const std::optional<Res> r = spare(std::nullopt)) {
      market_order(*this, game, *r, commands::TradeAction::sell);
      sold = true;
    }
  }

  const double lib_wealth = amount_of(lib, Res::wealth);
  const double keep = lib_short ? lib_wealth + KEEP_WEALTH_SHORT
                                : js::max(amount_of(age_cost, Res::wealth), lib_wealth) + KEEP_WEALTH;
  std::vector<Res> lacking;
  for (const Res r : goods) {
    if (wants.at(r) > held(r)) lacking.push_back(r);
  }
  const std::optional<Res> most = market_first(
      lacking, [&](Res a, Res b) { return num_ord(held(a) - wants.at(a), held(b) - wants.at(b)) < 0; });
  if (!most) return;
  if (wealth - keep > game.market_price(static_cast<std::uint8_t>(types::idx(*most)), true)) {
    market_order(*this, game, *most, commands::TradeAction::buy);
  } else if (!sold) {
    if (const std::optional<Res> r = spare(most)) market_order(*this, game, *r, commands::TradeAction::sell);
  }
}

}  // namespace core::ai::ai
