// The world's side of territory: which buildings claim land and how far, the
// repaint with each player's tile count, the owner under a point, and the
// exploring of freshly claimed tiles in the owner team's fog.

#include <cmath>
#include <string>
#include <string_view>

#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/cities.hpp"
#include "data/src/util/fatal.hpp"

namespace core::sim::game {

namespace cities = ::data::data::cities;
namespace types = ::data::data::types;
using ::data::util::fatal;

namespace {

// A city claims this far without a definition value, a fort this far.
constexpr double CITY_BASE_RADIUS = 10;
constexpr double FORT_BASE_RADIUS = 8;
// The capital's and a finished temple's extra reach.
constexpr double CAPITAL_BONUS = 2;
constexpr double TEMPLE_BONUS = 2;
// Cities outweigh other claims where they meet.
constexpr double CITY_WEIGHT = 0.05;

const player::Player& owner_of(const Game& g, const entities::Building& b) { return player_at(g, b.owner); }

// Present and not zero; NaN counts as a claim.
bool claims(const types::BuildingDef& def) { return def.territory.has_value() && *def.territory != 0; }

}  // namespace

std::int32_t Game::territory_owner(double x, double z) const {
  const std::optional<std::size_t> tile = nav::tile_under(map.w, map.h, x, z);
  if (!tile) return -1;
  return static_cast<std::int32_t>(::data::util::at(territory.owner, *tile)) - 1;
}

double Game::territory_radius(std::uint32_t building) const {
  const entities::Building& bl = b(building);
  const types::BuildingDef& def = def_of(bl);
  if (bl.typ == "city") {
    const double mod = owner_of(*this, bl).mods.territory;
    double r = def.territory.value_or(CITY_BASE_RADIUS) + mod + (bl.capital ? CAPITAL_BONUS : 0) +
               cities::city_tier(bl.tier).territory_bonus;
    for (const std::uint32_t id : buildings) {
      const entities::Building& t = b(id);
      if (t.typ == "temple" && t.built && t.city_id == building && t.owner == bl.owner) {
        r += TEMPLE_BONUS;
        break;
      }
    }
    return r;
  }
  if (bl.typ == "fort") {
    const double mod = owner_of(*this, bl).mods.territory;
    return def.territory.value_or(FORT_BASE_RADIUS) + std::floor(mod * 0.5);
  }
  return def.territory.value_or(0);
}

std::vector<territory::TerritorySource> Game::territory_sources() const {
  std::vector<territory::TerritorySource> out;
  for (const std::uint32_t id : buildings) {
    const entities::Building& bl = b(id);
    if (!bl.built || !bl.alive || !claims(def_of(bl)) || !owner_of(*this, bl).alive) continue;
    out.push_back(territory::TerritorySource{.id = id,
                                             .owner = bl.owner,
                                             .x = bl.x,
                                             .z = bl.z,
                                             .radius = territory_radius(id),
                                             .weight = bl.typ == "city" ? CITY_WEIGHT : 0});
  }
  return out;
}

void Game::recompute_territory() {
  const std::vector<territory::TerritorySource> sources = territory_sources();
  territory.recompute(sources);
  for (std::size_t i = 0; i < players.size(); ++i) {
    players[i].territory_tiles = i < territory.counts.size() ? static_cast<double>(territory.counts[i]) : 0;
  }
}

void Game::explore_territory() {
  if (territory.version == explored_territory) return;
  std::optional<territory::Runs> changed = territory.changes_since(explored_territory);
  const territory::Runs runs =
      changed ? std::move(*changed) : territory::owner_runs(territory.owner, territory.w, territory.h, false);
  explored_territory = territory.version;
  // Tiles that passed to someone else since are not the run owner's any more:
  // explore_runs explores only the stretches the owner byte still holds.
  vision::explore_runs(runs, territory.owner, [&](std::int32_t byte) -> vision::VisionGrid* {
    const player::Player* holder = find_player(*this, byte - 1);
    if (holder == nullptr) return nullptr;
    auto grid = vision.find(holder->team);
    return grid == vision.end() ? nullptr : &grid.value();
  });
}

}  // namespace core::sim::game
