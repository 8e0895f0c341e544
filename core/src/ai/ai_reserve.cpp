// What the economy keeps back, and whether it can pay a cost and still keep
// it. The reserve serves the two long goals of the economy: the next age
// (its research and, before it, the cheapest library step still missing) and
// an overseas expansion once the player has decided on one. Nothing here
// keeps state: every answer is worked out again from the world.

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "core/src/ai/ai.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
using Player = sim::player::Player;

namespace {

// The citizens a player gathers before it turns to the next age, by its
// current age 0 to 7; any other age uses the last value.
constexpr std::array<double, 8> AGE_CITIZENS{0, 12, 26, 32, 36, 40, 44, 48};
constexpr double AGE_CITIZENS_LATE = 48;
// The age from which there is no next age to save for.
constexpr double LAST_AGE = 8;
// Two below the level's target: the player turns to the next age before its
// citizen training stops.
constexpr double THRESHOLD_MARGIN = 2;
// A full island lowers the threshold to the citizens it has once they make
// this share of it.
constexpr double FULL_ISLAND_SHARE = 0.6;
// The share of the next age's cost a level's weight applies to.
constexpr double AGE_SHARE = 0.35;

const Player& reserve_player(std::int32_t slot, const std::vector<Player>& players) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= players.size())
    ::data::util::fatal("slot " + std::to_string(slot) + " out of range (" + std::to_string(players.size()) +
                        " players)");
  return players[static_cast<std::size_t>(slot)];
}

const types::TechDef* reserve_tech(std::string_view id) {
  const auto& table = ::data::data::techs::TECH_DEFS();
  const auto it = table.find(id);
  return it == table.end() ? nullptr : &it->second;
}

bool knows_or_studies(const Player& p, std::string_view tech) {
  return p.techs.contains(tech) || p.researching.contains(tech);
}

double cost_total(const Cost& cost) {
  double total = 0;
  for (const auto& amount : cost.slots) total += amount.value_or(0.0);
  return total;
}

double age_citizens(double age) {
  for (std::size_t i = 0; i < AGE_CITIZENS.size(); ++i) {
    if (age == static_cast<double>(i)) return AGE_CITIZENS[i];
  }
  return AGE_CITIZENS_LATE;
}

}  // namespace

std::string next_age_id(double age) { return "age_" + js::num_to_string(age + 1); }

bool truthy(double x) { return x != 0 && !std::isnan(x); }

void add_cost(Cost& into, const Cost& added) {
  for (std::size_t i = 0; i < into.slots.size(); ++i) {
    const std::optional<double>& amount = added.slots[i];
    if (amount && truthy(*amount)) into.slots[i] = into.slots[i].value_or(0.0) + *amount;
  }
}

bool AiCore::next_age_needs(std::int32_t slot, const std::vector<Player>& players, types::Res resource) {
  const types::TechDef* next = reserve_tech(next_age_id(reserve_player(slot, players).age));
  if (next == nullptr) return false;
  const std::optional<double> amount = next->cost.get(resource);
  return amount && *amount > 0;
}

double AiCore::age_threshold(const Game& game) {
  const double base = age_citizens(sim::game::player_at(game, index).age);
  const double threshold = js::min(base, citizen_target(game) - THRESHOLD_MARGIN);
  const double n = static_cast<double>(citizen_count(game));
  if (n >= FULL_ISLAND_SHARE * threshold && island_full(game)) return js::min(threshold, n);
  return threshold;
}

bool AiCore::saving(const Game& game) {
  const Player& p = sim::game::player_at(game, index);
  if (p.age >= LAST_AGE) return false;
  if (p.researching.contains(next_age_id(p.age))) return false;
  if (!has_built(game, "library")) return false;
  for (const std::string& id : ::data::data::techs::library_tech_ids_of_age(p.age)) {
    if (!knows_or_studies(p, id)) return false;
  }
  return static_cast<double>(citizen_count(game)) >= age_threshold(game);
}

std::optional<Cost> AiCore::next_library_cost(std::int32_t slot, const std::vector<Player>& players) {
  const Player& p = reserve_player(slot, players);
  double best = std::numeric_limits<double>::infinity();
  std::optional<Cost> cheapest{};
  for (const std::string& id : ::data::data::techs::library_tech_ids_of_age(p.age)) {
    if (knows_or_studies(p, id)) continue;
    const Cost cost = p.research_cost(core::defs::tech_def(id));
    const double total = cost_total(cost);
    if (total < best) {
      best = total;
      cheapest = cost;
    }
  }
  return cheapest;
}

Cost AiCore::expansion_cost(const Game& game) {
  if (!wants_abroad(game)) return {};
  const Player& p = sim::game::player_at(game, index);
  Cost sum{};
  if (building_count(game, "dock") == 0) add_cost(sum, p.building_cost(core::defs::building_def("dock"), 0));
  if (!knows_or_studies(p, "rafts")) add_cost(sum, p.research_cost(core::defs::tech_def("rafts")));
  add_cost(sum, p.building_cost(core::defs::building_def("city"), game.count_owned(index, "city")));
  add_cost(sum, core::defs::building_def("woodcutter").cost);
  add_cost(sum, core::defs::building_def("mine").cost);
  return sum;
}

Cost AiCore::age_reserve(const Game& game, bool urgent, bool with_expansion) {
  Cost reserve = with_expansion ? expansion_cost(game) : Cost{};
  const Player& p = sim::game::player_at(game, index);
  // A step the player can pay now is left to the research step to buy.
  if (const std::optional<Cost> lib = next_library_cost(index, game.players); lib && !p.can_afford(*lib))
    add_cost(reserve, *lib);
  const std::string next = next_age_id(p.age);
  const types::TechDef* def = reserve_tech(next);
  if (def == nullptr || p.researching.contains(next)) return reserve;
  const Cost cost = p.research_cost(*def);
  const double share = saving(game) && !urgent ? 1.0 : settings.reserve_factor * AGE_SHARE;
  for (std::size_t i = 0; i < reserve.slots.size(); ++i) {
    const std::optional<double>& amount = cost.slots[i];
    if (amount && truthy(*amount)) reserve.slots[i] = reserve.slots[i].value_or(0.0) + *amount * share;
  }
  return reserve;
}

bool AiCore::afford_with_reserve(std::int32_t slot, const std::vector<Player>& players, const Cost& cost,
                                 const Cost& reserve) {
  const Player& p = reserve_player(slot, players);
  for (std::size_t i = 0; i < cost.slots.size(); ++i) {
    const double c = cost.slots[i].value_or(0.0);
    if (c > 0 && c + reserve.slots[i].value_or(0.0) > p.res[i]) return false;
  }
  return true;
}

}  // namespace core::ai::ai
