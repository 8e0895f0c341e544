// Building the starting world of a match from its settings: the map, the
// grids, the resource nodes, the seated players and their reserve rebel
// slots, the diplomatic tables and every seat's capital, citizens and scout.
// Equal settings give equal worlds.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/convoy.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/game_new.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/data/cities.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/resources.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::game {
namespace {

namespace js = ::data::util::js;
namespace terrain = ::data::map::terrain;
namespace dd = ::data::data;

// Reserve rebel slots take these colours by seat index modulo 12, so seat 12 reuses seat 0's
// colour.
constexpr std::array<const char*, 12> REBEL_COLORS = {"#7a5230", "#2c3e50", "#a0522d", "#556b2f",
                                                      "#4b2c82", "#8b1a1a", "#2e7d5b", "#9c2a6b",
                                                      "#a07c12", "#3f6e96", "#5f5f5f", "#c0603a"};
// Reserve rebel slots take the team of their seat plus this.
constexpr std::int32_t REBEL_TEAM_BASE = 1000;
// Largest start age; techs are granted up to it.
constexpr double MAX_START_AGE = 8;
// Node budget of one search when paths are shared.
constexpr double SHARED_PATH_BUDGET = 100000;

// Feeds the seated nations, seed, start mode, distribution, size, type and rare resources to the
// generator; with no seated players it still asks for one start.
terrain::GameMap make_map(const GameSettings& s) {
  data::map::mapgen::MapGenOptions o;
  for (const auto& p : s.players) o.nation_ids.push_back(p.nation);
  o.seed = s.seed;
  o.players = std::max<std::size_t>(1, s.players.size());
  o.random_starts = s.random_starts.value_or(false);
  o.distribution = s.distribution;
  o.size = s.map_size;
  o.map_type = s.map_type;
  o.rares = dd::nations::rare_resource_ids();
  return data::map::mapgen::generate_map(o);
}

// An unknown nation id falls back to the listed nation at the seat index, wrapping: with 5 nations
// listed, seat 7 gets entry 2.
const dd::nations::NationDef& nation_of(const player::PlayerSetup& setup, std::size_t i) {
  if (const auto* n = dd::nations::find_nation(setup.nation)) return *n;
  const auto& list = dd::nations::NATION_LIST();
  return list[i % list.size()];
}

// A world map looks up "world" whatever its size; other maps look up their size name, and a key
// missing from the table gives 300.
double pop_ceiling(const GameSettings& s) {
  const auto& table = dd::cities::POP_CEILING();
  const std::string_view key = s.map_type == terrain::MapType::world ? "world" : terrain::as_str(s.map_size);
  const auto it = table.find(std::string(key));
  return it == table.end() ? 300 : it->second;
}

// Age techs and the library techs of the ages passed, then the age itself.
void grant_start_age(player::Player& p, double start_age) {
  // Starts at age 2, so start age 4 grants age_2, age_3 and age_4 plus the library techs of ages
  // 1, 2 and 3.
  for (double a = 2; a <= start_age; a += 1) {
    p.techs.insert("age_" + std::to_string(static_cast<std::int64_t>(a)));
    for (auto& tech : dd::techs::library_techs_of_age(a - 1)) p.techs.insert(std::move(tech));
  }
  p.age = start_age;
}

// Every line's tier: the last variant old enough for the start age, with
// the upgrade techs of the variants passed on the way.
void grant_line_tiers(player::Player& p, double start_age, bool tactics) {
  // Lines flagged godot get no tier entry at all unless tactics is on; governed or untrained lines
  // get tier 0 and no upgrade techs.
  for (const auto& [id, line] : dd::units::UNIT_LINES()) {
    if (line.godot.value_or(false) && !tactics) continue;
    double tier = 0;
    if (!line.governed.value_or(false) && !line.untrained.value_or(false)) {
      // Variant 0 is the base; each later variant old enough grants its upgrade tech and sets the
      // tier to its index, so variants of ages 1, 3 and 5 with start age 4 give tier 1.
      for (std::size_t k = 1; k < line.variants.size(); ++k) {
        if (start_age >= core::defs::unit_def(line.variants[k]).age) {
          p.techs.insert("upgrade_" + line.variants[k]);
          tier = static_cast<double>(k);
        }
      }
    }
    p.line_tier.insert_or_assign(id, tier);
  }
}

}  // namespace

// Order matters: nodes take ids from next_id before any building or unit, seats is set after
// seat_players but before add_reserve_slots reads it, diplomacy sizes its tables after the reserve
// slots exist, and territory and vision follow the placed starts.
Game::Game(GameSettings settings) : Game(bare(settings, make_map(settings))) {
  add_nodes();
  depletion::init_depletion(*this);
  seat_players();
  seats = settings.players.size();
  // Under convoy rules one search is capped at 100000 nodes, keeping any lower cap already set.
  if (convoy::applies(*this)) pathfinder.max_nodes = std::min(pathfinder.max_nodes, SHARED_PATH_BUDGET);
  add_reserve_slots();
  set_up_diplomacy();
  place_starts();
  recompute_territory();
  update_vision();
}

// Map nodes get consecutive ids in map order and are entered in the nav grid by kind, tile and
// size, each saturated to int32.
void Game::add_nodes() {
  for (const terrain::MapNode& mn : map.nodes) {
    const std::uint32_t id = next_id++;
    auto node = std::make_unique<entities::ResourceNode>(entities::ResourceNode::from_map(id, mn));
    const auto size = js::saturate<std::int32_t>(node->size);
    nav.set_node(id, node->node_kind, js::saturate<std::int32_t>(node->tx),
                 js::saturate<std::int32_t>(node->tz), size);
    ents.set(id, std::move(node));
    nodes.push_back(id);
  }
}

void Game::seat_players() {
  // Clamped to 1 through 8, unset meaning 1: a setting of 10 gives 8, of 0 gives 1.
  const double start_age = js::max(1, js::min(MAX_START_AGE, settings.start_age.value_or(1)));
  const auto& stock =
      dd::resources::starting_stock(settings.resources.value_or(dd::resources::StartingResources::standard));
  const double pace = dd::ages::age_pace(settings.pace, settings.map_type, settings.map_size);
  const bool tactics = tactics_on();
  for (std::size_t i = 0; i < settings.players.size(); ++i) {
    const player::PlayerSetup& setup = settings.players[i];
    std::string color = setup.color ? *setup.color : PLAYER_COLORS[i % PLAYER_COLORS.size()];
    player::Player p = player::Player::create(static_cast<std::int32_t>(i), setup, nation_of(setup, i),
                                              std::move(color), pace);
    p.pop_ceiling = pop_ceiling(settings);
    // Seeded by seat and match seed, so seat 2 with seed 5 uses 2*6151 + 5*977 + 29 = 17216; the
    // four draws are taken in this fixed order.
    auto temper = data::util::rng::Rng::create(static_cast<double>(i) * 6151 + settings.seed * 977 + 29);
    p.temper.ruthless = temper.next();
    p.temper.honour = temper.next();
    p.temper.ambition = temper.next();
    p.temper.ideology = temper.next();
    std::copy(stock.begin(), stock.end(), p.res.begin());
    players.push_back(std::move(p));
    // Taken after the push so later steps change the stored player, not the moved-from local.
    player::Player& seated = players.back();
    // One vision grid per team, made by its first seated member and fully revealed from the start
    // unless the reveal mode is normal.
    if (!vision.contains(seated.team)) {
      vision.emplace(seated.team, vision::VisionGrid(map.w, map.h, reveal != RevealMode::normal));
    }
    // Age 1 grants no techs, but the age field is set either way.
    if (start_age >= 2) grant_start_age(seated, start_age);
    seated.age = start_age;
    grant_line_tiers(seated, start_age, tactics);
    seated.refresh_mods({});
  }
}

void Game::add_reserve_slots() {
  // Reserve slot i takes player index seats + i and team 1000 + i with its seat's nation: with 3
  // seats, seat 1's slot is player 4 on team 1001, starting dead.
  if (seats == 0 || rebellions == Rebellions::off) return;
  const double pace = dd::ages::age_pace(settings.pace, settings.map_type, settings.map_size);
  for (std::size_t i = 0; i < seats; ++i) {
    const player::Player& seat = players[i];
    player::PlayerSetup setup;
    setup.nation = seat.nation->id;
    setup.team = REBEL_TEAM_BASE + static_cast<std::int32_t>(i);
    player::Player p = player::Player::create(static_cast<std::int32_t>(seats + i), setup, *seat.nation,
                                              REBEL_COLORS[i % REBEL_COLORS.size()], pace);
    p.slot = true;
    p.alive = false;
    p.pop_ceiling = seat.pop_ceiling;
    players.push_back(std::move(p));
  }
}

void Game::set_up_diplomacy() {
  // Tables are n by n, indexed a * n + b; relation 2 links teammates, 1 links seated players of
  // different teams when starting at war, else 0.
  const std::size_t n = players.size();
  const bool war = settings.start_at_war.value_or(false);
  const bool everyone = settings.everyone_met.value_or(false);
  relations.assign(n * n, 0);
  relation_since.assign(n * n, 0);
  met.assign(n * n, 0);
  met_version.assign(n, 0);
  for (std::size_t a = 0; a < n; ++a) {
    met[a * n + a] = 1;
    for (std::size_t b = 0; b < n; ++b) {
      if (a == b) continue;
      const bool team = players[a].team == players[b].team;
      const bool seated = !players[a].slot && !players[b].slot;
      relations[a * n + b] = team ? 2 : (war && seated ? 1 : 0);
      // Every player has met itself; others count as met only between seated players who share a
      // team, or when everyone is met or the map is revealed.
      if (seated && (everyone || team || reveal == RevealMode::revealed)) met[a * n + b] = 1;
    }
  }
}

// Each seat's capital goes 2 tiles up-left of its start, named with its nation's first city name
// or "City"; a start at (50, 40) puts the city at (48, 38), four citizens around it and the scout
// at (46.8, 40.5).
void Game::place_starts() {
  const auto& names = dd::cities::CITY_NAMES();
  for (std::size_t p = 0; p < seats; ++p) {
    const auto slot = static_cast<std::int32_t>(p);
    const double x = ::data::util::at(map.starts, p).x, z = ::data::util::at(map.starts, p).z;
    const std::uint32_t city = create_building(slot, "city", true, x - 2, z - 2);
    entities::Building& c = bm(city);
    c.capital = true;
    const auto it = names.find(players[p].nation->id);
    c.name = it == names.end() ? "City" : ::data::util::at(it->second, 0);
    players[p].capital_ids = {city};
    for (const auto& [dx, dz] :
         std::array<std::pair<double, double>, 4>{{{-1.5, 3.2}, {0, 3.4}, {1.5, 3.2}, {3.2, 0.5}}}) {
      spawn_unit(slot, "citizen", x + dx, z + dz);
    }
    spawn_unit(slot, players[p].variant_for("scout"), x - 3.2, z + 0.5);
    recount_cities(p);
  }
}

}  // namespace core::sim::game
