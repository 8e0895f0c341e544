// Whether an island nation should found a city on another land mass now:
// once it may and must (no room left at home, or little wood and metal on
// its land masses) and a site abroad exists. Three caches keep the answers.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace entities = ::core::sim::entities;
using ::data::map::terrain::NodeKind;

namespace {

// A player below this age never wants to found a city abroad.
constexpr double ABROAD_MIN_AGE = 2;
constexpr double CITY_FAIL_WINDOW = 600;
constexpr double CITY_NEVER_FAILED = -1'000'000'000;
// Lifetimes in ticks of the cached holdings and site answers.
constexpr double HELD_FRESH = 100;
constexpr double SITE_FRESH = 200;
// The wood and metal each needed to stay home, before scaling by the depletion factor.
constexpr double HOLDINGS_PER_FACTOR = 4800;

bool abroad_in(const std::vector<std::int32_t>& masses, std::int32_t m) {
  return std::find(masses.begin(), masses.end(), m) != masses.end();
}

}  // namespace

// The answer is cached per tick in abroad/abroad_at, and the site search runs only after every
// cheaper check passes.
bool AiCore::wants_abroad(const Game& game) {
  if (abroad_at == game.tick) return abroad;
  abroad_at = game.tick;
  // Cleared first, so every early return below leaves false cached for this tick.
  abroad = false;
  if (!game.forest_wood) return false;
  const sim::player::Player& p = sim::game::player_at(game, index);
  if (p.age < ABROAD_MIN_AGE) return false;
  const Geography geo_now = geography(game);
  if (!geo_now.island) return false;
  const IdList all = my_buildings(game, "city");
  if (static_cast<double>(all.size()) >= p.mods.city_limit) return false;
  for (const std::uint32_t id : all) {
    // Any unfinished city blocks going abroad until it is built.
    if (!game.b(id).built) return false;
  }
  const auto fail = last_placement_fail.find(std::string_view("city"));
  const double last = fail != last_placement_fail.end() ? fail->second : CITY_NEVER_FAILED;
  // With a failure at tick 1000, at tick 1500 the gap of 500 is under 600, so no.
  if (game.tick - last < CITY_FAIL_WINDOW) return false;
  bool away = false;
  for (const std::uint32_t id : all) away = away || mass_of(game, id) != geo_now.mass;
  // A shortage of home resources is checked only once some city stands off the current land mass.
  if (away) {
    const Held h = holdings(game);
    const double enough =
        HOLDINGS_PER_FACTOR *
        sim::depletion::depletion_factor(game.settings.depletion.value_or(sim::depletion::Depletion::off));
    // With a factor of 1, holding 4800 of both wood and metal means staying home.
    if (h.wood >= enough && h.metal >= enough) return false;
  }
  abroad = site_available(game);
  return abroad;
}

Held AiCore::holdings(const Game& game) {
  if (held && game.tick - held->at < HELD_FRESH) return *held;
  // A reused scratch vector, emptied each call, of the land masses that hold this player's cities.
  std::vector<std::int32_t>& masses = scratch.masses;
  masses.clear();
  for (const std::uint32_t id : cities(game)) masses.push_back(mass_of(game, id));
  double wood = 0;
  if (game.forest_wood) {
    const std::vector<float>& grid = *game.forest_wood;
    for (std::size_t i = 0; i < grid.size(); ++i) {
      // The negated test also skips NaN cells.
      if (!(grid[i] > 0)) continue;
      const Pt c = tile_point(i, game.map.w);
      if (game.territory_owner(c.x, c.z) != index) continue;
      if (abroad_in(masses, static_cast<std::int32_t>(game.mass_near(c.x, c.z, FOREST_PROBE))))
        wood += static_cast<double>(grid[i]);
    }
  }
  double metal = 0;
  for (std::size_t i = 0; i < game.nodes.size(); ++i) {
    const std::uint32_t id = game.nodes[i];
    const entities::ResourceNode& n = game.n(id);
    if (!n.alive || n.node_kind != NodeKind::metal || game.territory_owner(n.x, n.z) != index) continue;
    const double left = n.left;
    if (abroad_in(masses, mass_of(game, id))) metal += left;
  }
  held = Held{.wood = wood, .metal = metal, .at = game.tick};
  return *held;
}

bool AiCore::site_available(const Game& game) {
  if (site_found && game.tick - site_found->at < SITE_FRESH) return site_found->ok;
  bool ok = false;
  // A player with no capital gets false, and that answer is cached too.
  if (const auto cap = capital(game)) ok = resource_site(game, mass_of(game, *cap), true).has_value();
  site_found = SiteFound{.ok = ok, .at = game.tick};
  return ok;
}

}  // namespace core::ai::ai
