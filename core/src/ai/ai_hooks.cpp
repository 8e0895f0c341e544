// The computer player as its diplomat and its expedition planner reach it:
// each operation forwards to the core's own query or planner answer.

#include <utility>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

namespace {

// What the diplomat keeps back on top of the economy's reserve, per
// resource, and what an expedition keeps back of food and timber.
constexpr double DIPLOMAT_MARGIN = 100;
constexpr double EXPEDITION_MARGIN = 25;

}  // namespace

std::int32_t CoreHooks::war_target(const Game& game, const diplomacy::Diplomat& diplomat) {
  const Slots ranked = core_.war_candidates(game, diplomat);
  return ranked.empty() ? -1 : ranked.front();
}

diplomacy::Home CoreHooks::home(const Game& game, std::int32_t player) { return core_.home_of(game, player); }

double CoreHooks::soldiers(const Game& game, std::int32_t player) {
  return static_cast<double>(core_.soldiers(game, player).size());
}

Cost CoreHooks::reserve(const Game& game) {
  const Cost kept = core_.age_reserve(game, false, true);
  Cost out{};
  for (std::size_t i = 0; i < out.slots.size(); ++i)
    out.slots[i] = kept.slots[i].value_or(0.0) + DIPLOMAT_MARGIN;
  return out;
}

bool CoreHooks::trades_with(const Game& game, std::int32_t player) {
  return !core_.pact_cities(game, player).empty();
}

void CoreHooks::issue(sim::commands::Command command) { core_.cmd(std::move(command)); }

void CoreHooks::hush(std::int32_t human, double until) { core_.out.hush(human, until); }

IdList CoreHooks::units(const Game& game) { return core_.my_units(game); }

IdList CoreHooks::buildings(const Game& game, std::string_view type) {
  return core_.my_buildings(game, type);
}

std::optional<std::uint32_t> CoreHooks::capital(const Game& game) { return core_.capital(game); }

std::optional<expedition::Spot> CoreHooks::dock_site(const Game& game) {
  const std::optional<Pt> spot = core_.dock_spot(game, core_.cities(game));
  if (!spot) return std::nullopt;
  return expedition::Spot{.x = spot->x, .z = spot->z};
}

bool CoreHooks::afford(const Game& game, const Cost& cost) {
  Cost kept{};
  kept.set(::data::data::types::Res::food, EXPEDITION_MARGIN);
  kept.set(::data::data::types::Res::timber, EXPEDITION_MARGIN);
  return AiCore::afford_with_reserve(core_.index, game.players, cost, kept);
}

bool CoreHooks::touring(const Game&) { return !core_.scout_sent; }

}  // namespace core::ai::ai
