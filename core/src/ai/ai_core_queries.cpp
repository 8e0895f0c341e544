// The questions the computer player's planners, its diplomat and its
// expedition planner keep asking about its own nation: its units, buildings,
// cities and citizens, safe ground, war, its home land mass and home sea, and
// where other nations live.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace entities = ::core::sim::entities;

namespace {

// Seconds of game time, in ticks, that the two caches are reused.
constexpr double GEO_FRESH_TICKS = 100;
constexpr double COAST_FRESH_TICKS = 300;
// Probe radii: around an anchor for its land mass, around a dock for its
// sea, and around a rival's city or dock for the sea it reaches.
constexpr double ANCHOR_RADIUS = 4;
constexpr double DOCK_SEA_RADIUS = 3;
constexpr double RIVAL_SEA_RADIUS = 12;
// A land mass at least this large is no island; a sea smaller than this is
// no home sea worth guarding.
constexpr std::int32_t CONTINENT_CELLS = 2600;
constexpr std::int32_t OPEN_SEA_CELLS = 1000;

// The roster's list of the slot while the roster is current, else none.
const Ids* core_roster_list(const Game& game, std::int32_t slot, const std::vector<Ids>& lists) {
  if (slot < 0 || game.roster.version != game.roster_version) return nullptr;
  const auto i = static_cast<std::size_t>(slot);
  return i < lists.size() ? &lists[i] : nullptr;
}

bool core_in(const Slots& slots, std::int32_t s) {
  for (const std::int32_t x : slots) {
    if (x == s) return true;
  }
  return false;
}

// The land mass under or near a building, as the probes of this file take it.
std::int32_t core_building_mass(const Game& game, const entities::Building& b) {
  return static_cast<std::int32_t>(game.mass_near(b.x, b.z, mass_radius(b.size)));
}

}  // namespace

double mass_radius(double size) {
  // A NaN footprint (a damaged record) probes like no footprint rather
  // than not at all.
  if (size == 0 || std::isnan(size)) return 3;
  return std::ceil(size * 0.5) + 2;
}

namespace {

// Calls `f` with each living unit id of the player, in the order
// `my_units` lists them.
template <class F>
void core_each_unit(const Game& game, std::int32_t slot, F&& f) {
  if (const Ids* listed = core_roster_list(game, slot, game.roster.units)) {
    for (const std::uint32_t id : *listed) f(id);
    return;
  }
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    if (u.alive && u.owner == slot) f(id);
  }
}

// Calls `f` with each living building id of the player of the type (every
// type when empty), in the order `my_buildings` lists them; stops at the
// first call that answers true.
template <class F>
void core_each_building(const Game& game, std::int32_t slot, std::string_view type, F&& f) {
  if (const Ids* listed = core_roster_list(game, slot, game.roster.buildings)) {
    for (const std::uint32_t id : *listed) {
      if ((type.empty() || game.b(id).typ.view() == type) && f(id)) return;
    }
    return;
  }
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (b.alive && b.owner == slot && (type.empty() || b.typ.view() == type) && f(id)) return;
  }
}

// Whether the unit counts among the player's citizens (see `citizens`).
bool core_is_citizen(const Game& game, std::uint32_t id, bool forced) {
  const entities::Unit& u = game.u(id);
  return u.typ.view() == "citizen" && u.inside == 0 && (!u.refuser || forced);
}

}  // namespace

IdList AiCore::my_units(const Game& game) const {
  IdList out;
  if (const Ids* listed = core_roster_list(game, index, game.roster.units)) {
    out->assign(listed->begin(), listed->end());
    return out;
  }
  core_each_unit(game, index, [&](std::uint32_t id) { out.push_back(id); });
  return out;
}

IdList AiCore::my_buildings(const Game& game, std::string_view type) const {
  IdList out;
  core_each_building(game, index, type, [&](std::uint32_t id) {
    out.push_back(id);
    return false;
  });
  return out;
}

std::size_t AiCore::building_count(const Game& game, std::string_view type) const {
  std::size_t n = 0;
  core_each_building(game, index, type, [&](std::uint32_t) {
    ++n;
    return false;
  });
  return n;
}

IdList AiCore::under_construction(const Game& game) const {
  IdList out;
  core_each_building(game, index, "", [&](std::uint32_t id) {
    if (!game.b(id).built) out.push_back(id);
    return false;
  });
  return out;
}

std::size_t AiCore::built_count(const Game& game, std::string_view type) const {
  std::size_t n = 0;
  core_each_building(game, index, type, [&](std::uint32_t id) {
    n += game.b(id).built ? 1 : 0;
    return false;
  });
  return n;
}

bool AiCore::has_built(const Game& game, std::string_view type) const {
  bool found = false;
  core_each_building(game, index, type, [&](std::uint32_t id) {
    found = game.b(id).built;
    return found;
  });
  return found;
}

IdList AiCore::cities(const Game& game) const {
  IdList out = my_buildings(game, "city");
  std::erase_if(*out, [&](std::uint32_t id) { return !game.b(id).built; });
  return out;
}

std::optional<std::uint32_t> AiCore::capital(const Game& game) const {
  const IdList all = cities(game);
  for (const std::uint32_t id : all) {
    if (game.b(id).capital) return id;
  }
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::optional<std::uint32_t> home_city(const Game& game, std::int32_t player) {
  std::optional<std::uint32_t> first;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || b.owner != player || b.typ.view() != "city") continue;
    if (b.capital) return id;
    if (!first) first = id;
  }
  return first;
}

IdList AiCore::citizens(const Game& game) const {
  const bool forced = sim::game::player_at(game, index).labour == sim::player::LabourPolicy::forced;
  IdList out = my_units(game);
  std::erase_if(*out, [&](std::uint32_t id) { return !core_is_citizen(game, id, forced); });
  return out;
}

std::size_t AiCore::citizen_count(const Game& game) const {
  const bool forced = sim::game::player_at(game, index).labour == sim::player::LabourPolicy::forced;
  std::size_t n = 0;
  core_each_unit(game, index, [&](std::uint32_t id) { n += core_is_citizen(game, id, forced) ? 1 : 0; });
  return n;
}

bool AiCore::ours(const Game& game, double x, double z) const { return ours(index, game, x, z); }

bool AiCore::ours(std::int32_t slot, const Game& game, double x, double z) {
  // Off the map (a NaN point included) is nobody's ground.
  const std::optional<std::size_t> tile = sim::nav::tile_under(game.map.w, game.map.h, x, z);
  if (!tile) return true;
  const std::uint8_t claim = ::data::util::at(game.territory.owner, *tile);
  if (claim == 0) return true;
  const std::int32_t owner = static_cast<std::int32_t>(claim) - 1;
  if (owner == slot) return true;
  if (!sim::game::valid_slot(game, slot) || !sim::game::valid_slot(game, owner)) return false;
  return game.relation(slot, owner) == sim::game::ALLIANCE;
}

bool AiCore::at_war(const Game& game) const {
  if (!sim::game::valid_slot(game, index)) return false;
  for (const std::int32_t p : alive(game)) {
    if (game.relation(index, p) == sim::game::WAR) return true;
  }
  return false;
}

SlotList AiCore::alive(const Game& game) const {
  SlotList out;
  for (const sim::player::Player& p : game.players) {
    if (p.alive && p.index != index) out.push_back(p.index);
  }
  return out;
}

SlotList AiCore::rivals(const Game& game) const {
  SlotList out = alive(game);
  // is_ally answers false for a slot outside the table, so those stay.
  std::erase_if(*out, [&](std::int32_t p) { return game.is_ally(index, p); });
  return out;
}

Geography AiCore::geography(const Game& game) {
  if (geo && game.tick - geo_at < GEO_FRESH_TICKS) return *geo;
  std::int32_t mass = 0;
  if (const auto cap = capital(game)) {
    const entities::Building& b = game.b(*cap);
    mass = static_cast<std::int32_t>(game.mass_near(b.x, b.z, ANCHOR_RADIUS));
  } else if (const IdList units = my_units(game); !units.empty()) {
    const entities::Unit& u = game.u(units.front());
    mass = static_cast<std::int32_t>(game.mass_near(u.x, u.z, ANCHOR_RADIUS));
  }
  const SlotList rival = rivals(game);
  SlotList war = alive(game);
  std::erase_if(*war, [&](std::int32_t p) { return !game.is_enemy(index, p); });

  bool land_foe = false;
  bool far = true;
  for (std::size_t i = 0; i < game.buildings.size(); ++i) {
    const entities::Building& b = game.b(game.buildings[i]);
    if (!b.alive || !core_in(rival, b.owner)) continue;
    if (core_building_mass(game, b) != mass) continue;
    land_foe = true;
    if (core_in(war, b.owner)) {
      far = false;
      break;
    }
  }
  const auto& sizes = game.nav.base_comp_size;
  const bool large = mass > 0 && static_cast<std::size_t>(mass) < sizes.size() &&
                     sizes[static_cast<std::size_t>(mass)] >= CONTINENT_CELLS;
  const Geography out{.mass = mass,
                      .land_foe = land_foe,
                      .overseas = !land_foe && !rival.empty(),
                      .war_overseas = !war.empty() && far,
                      .island = !land_foe && mass > 0 && !large};
  geo = out;
  geo_at = game.tick;
  return out;
}

bool AiCore::coast(const Game& game) {
  if (coast_at >= 0 && game.tick - coast_at < COAST_FRESH_TICKS) return coast_sea > 0;
  coast_at = game.tick;
  coast_sea = 0;

  std::int32_t sea = 0;
  for (const std::uint32_t id : my_buildings(game, "dock")) {
    const entities::Building& d = game.b(id);
    if (!d.built) continue;
    sea = static_cast<std::int32_t>(game.sea_near(d.x, d.z, DOCK_SEA_RADIUS));
    break;
  }
  if (sea == 0) {
    if (const std::optional<Pt> spot = dock_spot(game, cities(game))) {
      sea = static_cast<std::int32_t>(game.sea_near(spot->x, spot->z, DOCK_SEA_RADIUS));
    }
  }
  if (sea == 0) return false;

  game.nav.expect_fresh_labels();
  const auto& sizes = game.nav.sea_comp_size;
  if (sea < 0 || static_cast<std::size_t>(sea) >= sizes.size() ||
      sizes[static_cast<std::size_t>(sea)] < OPEN_SEA_CELLS)
    return false;

  const SlotList rival = rivals(game);
  for (std::size_t i = 0; i < game.buildings.size(); ++i) {
    const entities::Building& b = game.b(game.buildings[i]);
    if (!b.alive || !core_in(rival, b.owner)) continue;
    if (b.typ.view() != "city" && b.typ.view() != "dock") continue;
    if (static_cast<std::int32_t>(game.sea_near(b.x, b.z, RIVAL_SEA_RADIUS)) == sea) {
      coast_sea = sea;
      break;
    }
  }
  return coast_sea > 0;
}

diplomacy::Home AiCore::home_of(const Game& game, std::int32_t player) {
  double mx = static_cast<double>(game.map.w) * 0.5;
  double mz = static_cast<double>(game.map.h) * 0.5;
  if (const auto cap = capital(game)) {
    const entities::Building& b = game.b(*cap);
    mx = b.x;
    mz = b.z;
  }
  diplomacy::Home out{};
  if (const auto theirs = home_city(game, player)) {
    const entities::Building& b = game.b(*theirs);
    out.distance = js::hypot(b.x - mx, b.z - mz);
  }
  // Asked even when the other has no building, so that the cache ages the
  // same way whatever the answer.
  const std::int32_t home = geography(game).mass;
  for (std::size_t i = 0; i < game.buildings.size(); ++i) {
    const entities::Building& b = game.b(game.buildings[i]);
    if (!b.alive || b.owner != player) continue;
    if (core_building_mass(game, b) == home) {
      out.overseas = false;
      break;
    }
  }
  return out;
}

Ids slice_to(const Ids& ids, double n) {
  if (!(n > 0)) return {};
  const auto k = js::saturate<std::int64_t>(n);
  const auto take =
      static_cast<std::size_t>(std::min<std::int64_t>(k, static_cast<std::int64_t>(ids.size())));
  return Ids(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(take));
}

std::weak_ordering num_ord(double a, double b) {
  if (a < b) return std::weak_ordering::less;
  if (a > b) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

void AiCore::cmd(sim::commands::Command command) const { out.issue(std::move(command)); }

}  // namespace core::ai::ai
