// Research, government and the next age. A government is researched at an
// idle senate; a free library slot takes, by preference, a missing library
// step of the age, the next age, a step the economy visibly needs and last
// the next step of a rotation over the four library categories.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/src/ai/ai.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
using Player = sim::player::Player;

namespace {

// The governments, tier by tier: the first option suits a player of strong
// ideology or at war, the second one of weak ideology.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> GOVERNMENT_TIERS{{
    {"despotism", "republic"},
    {"monarchy", "democracy"},
    {"socialism", "capitalism"},
}};
// The categories the rotation walks, from `tech_cursor`.
constexpr std::array<std::string_view, 4> ROTATION{"military", "civic", "commerce", "science"};
constexpr int TOP_STEP = 7;
// A population this close to the cap asks for the next military step.
constexpr double CAP_NEAR = 5;
// A resource whose rate reaches this share of its commerce cap asks for the
// next commerce step.
constexpr double COMMERCE_NEAR = 0.9;
// Citizens from which a player at its city limit asks for the next civic step.
constexpr double CIVIC_CITIZENS = 20;

bool research_known(const Player& p, std::string_view tech) {
  return p.techs.contains(tech) || p.researching.contains(tech);
}

// The lowest step of the category the player does not know yet; none when
// it knows all seven.
std::optional<std::string> next_step(const Player& p, std::string_view category) {
  for (int level = 1; level <= TOP_STEP; ++level) {
    std::string id = std::string(category) + "_" + js::num_to_string(level);
    if (!p.techs.contains(id)) return id;
  }
  return std::nullopt;
}

// The library with the shortest queue, the first on ties, when the
// libraries' queues leave a slot free.
std::optional<std::uint32_t> free_library(const Game& game, const Ids& libraries) {
  std::size_t load = 0;
  for (const std::uint32_t id : libraries) load += game.b(id).queue.size();
  if (load >= libraries.size()) return std::nullopt;
  std::uint32_t best = libraries.front();
  for (const std::uint32_t id : libraries) {
    if (game.b(id).queue.size() < game.b(best).queue.size()) best = id;
  }
  return best;
}

}  // namespace

void AiCore::government(const Game& game) {
  std::optional<std::uint32_t> senate{};
  for (const std::uint32_t id : my_buildings(game, "senate")) {
    const sim::entities::Building& b = game.b(id);
    if (b.built && b.queue.empty()) {
      senate = id;
      break;
    }
  }
  if (!senate) return;
  const Player& p = sim::game::player_at(game, index);
  std::size_t tier = 0;
  while (tier < GOVERNMENT_TIERS.size() && (research_known(p, GOVERNMENT_TIERS[tier].first) ||
                                            research_known(p, GOVERNMENT_TIERS[tier].second)))
    ++tier;
  if (tier == GOVERNMENT_TIERS.size()) return;
  const auto& [first, second] = GOVERNMENT_TIERS[tier];
  if (core::defs::tech_def(first).age > p.age) return;
  std::optional<S>& pick = gov_choice[tier];
  if (!pick) {
    // At war the first option, without a draw; at peace one draw, kept for
    // the rest of the match.
    const bool first_wins = at_war(game) || p.temper.ideology > rng.next();
    pick = core::state::codec::intern(first_wins ? first : second);
  }
  const std::string_view choice = pick->view();
  if (!game.may_research(p, choice)) return;
  if (!p.can_afford(p.research_cost(core::defs::tech_def(choice)))) return;
  cmd(research_cmd(*senate, choice));
}

void AiCore::research(const Game& game) {
  government(game);
  IdList libraries = my_buildings(game, "library");
  std::erase_if(*libraries, [&](std::uint32_t id) { return !game.b(id).built; });
  if (libraries.empty()) return;
  const std::optional<std::uint32_t> lib = free_library(game, libraries);
  const Player& p = sim::game::player_at(game, index);
  const double n = static_cast<double>(citizen_count(game));
  const std::string next = next_age_id(p.age);
  const auto& table = ::data::data::techs::TECH_DEFS();
  const auto next_it = table.find(next);
  const types::TechDef* next_def = next_it == table.end() ? nullptr : &next_it->second;

  // The library steps of the age come first: the next age waits for them.
  if (lib && next_def != nullptr) {
    for (const std::string& id : ::data::data::techs::library_tech_ids_of_age(p.age)) {
      const types::TechDef& def = core::defs::tech_def(id);
      if (game.may_research(p, id) && p.can_afford(p.research_cost(def))) {
        cmd(research_cmd(*lib, id));
        return;
      }
    }
  }
  // Only the expansion is held back from the next age: the age share of the
  // reserve is saved for the age itself.
  if (next_def != nullptr && !p.researching.contains(next) && game.may_research(p, next) &&
      n >= age_threshold(game) && lib &&
      afford_with_reserve(index, game.players, p.research_cost(*next_def), expansion_cost(game))) {
    cmd(research_cmd(*lib, next));
    return;
  }
  if (!lib) return;

  // What the economy visibly lacks: room for an army, trade beyond its cap,
  // cities beyond the limit.
  bool commerce = false;
  for (std::size_t r = 0; r < p.raw_rates.size() && !commerce; ++r) {
    const double rate = p.raw_rates[r];
    commerce = rate > 0 && rate >= COMMERCE_NEAR * sim::player::commerce_cap(p, r);
  }
  const std::array<std::pair<std::string_view, bool>, 3> needs{{
      {"military", p.pop >= p.pop_cap() - CAP_NEAR},
      {"commerce", commerce},
      {"civic", n >= CIVIC_CITIZENS && p.city_count >= p.mods.city_limit},
  }};
  for (const auto& [category, needed] : needs) {
    if (!needed) continue;
    const std::optional<std::string> id = next_step(p, category);
    if (!id || !game.may_research(p, *id)) continue;
    if (!p.can_afford(p.research_cost(core::defs::tech_def(*id)))) continue;
    cmd(research_cmd(*lib, *id));
    return;
  }
  if (saving(game)) return;

  const Cost reserve = age_reserve(game, false, true);
  for (std::uint32_t i = 0; i < ROTATION.size(); ++i) {
    const std::optional<std::string> id = next_step(p, ROTATION[(tech_cursor + i) % ROTATION.size()]);
    if (!id || !game.may_research(p, *id)) continue;
    if (!afford_with_reserve(index, game.players, p.research_cost(core::defs::tech_def(*id)), reserve))
      continue;
    cmd(research_cmd(*lib, *id));
    tech_cursor = (tech_cursor + i + 1) % ROTATION.size();
    return;
  }
}

}  // namespace core::ai::ai
