// Unit upgrades: the air-defence technologies first, then the next variant
// of each line the player fields; at most one research per call.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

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

namespace {

// Researched before any line: they change the anti-aircraft building.
constexpr std::array<std::string_view, 2> AIR_DEFENCE_TECHS{"flak_guns", "sam_missiles"};

// The first built building of the type with nothing queued.
std::optional<std::uint32_t> upgrade_free_building(const AiCore& core, const Game& game,
                                                   std::string_view type) {
  for (const std::uint32_t id : core.my_buildings(game, type)) {
    const auto& b = game.b(id);
    if (b.built && b.queue.empty()) return id;
  }
  return std::nullopt;
}

bool has_unit_of_type(const AiCore& core, const Game& game, std::string_view type) {
  for (const std::uint32_t id : core.my_units(game)) {
    if (game.u(id).typ.view() == type) return true;
  }
  return false;
}

}  // namespace

void AiCore::upgrades(const Game& game, const LineCounts& counts) {
  const sim::player::Player& me = sim::game::player_at(game, index);
  // Afresh for each candidate: the reserve and the price are both the
  // world's as it stands.
  const auto affordable = [&](const types::TechDef& tech) {
    const Cost reserve = age_reserve(game, false, true);
    return afford_with_reserve(index, game.players, me.research_cost(tech), reserve);
  };

  for (const std::string_view id : AIR_DEFENCE_TECHS) {
    const types::TechDef& tech = core::defs::tech_def(id);
    if (tech.age > me.age) continue;
    if (!game.may_research(me, id)) continue;
    const std::optional<std::uint32_t> at = upgrade_free_building(*this, game, tech.building);
    if (!at) continue;
    if (affordable(tech)) {
      cmd(research_cmd(*at, id));
      return;
    }
  }

  LentList<std::string_view> lines;
  for (const auto& [line, n] : counts) lines.push_back(line);
  if (has_unit_of_type(*this, game, "scout")) lines.push_back("scout");
  if (has_unit_of_type(*this, game, "smuggler")) lines.push_back("smuggler");

  for (const std::string_view id : lines) {
    const types::UnitLine& line = core::defs::unit_line(id);
    const std::int64_t next = std::max<std::int64_t>(js::saturate<std::int32_t>(me.tier(id)), 0) + 1;
    if (next >= static_cast<std::int64_t>(line.variants.size())) continue;
    const std::string& variant = line.variants[static_cast<std::size_t>(next)];
    if (core::defs::unit_def(variant).age > me.age) continue;
    const std::string tech = ::data::data::techs::upgrade_tech_id(variant);
    if (!game.may_research(me, tech)) continue;
    const std::optional<std::uint32_t> at = upgrade_free_building(*this, game, line.building);
    if (!at) continue;
    if (affordable(core::defs::tech_def(tech))) {
      cmd(research_cmd(*at, tech));
      return;
    }
  }
}

}  // namespace core::ai::ai
