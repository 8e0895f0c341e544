// Vision and contact: the fog-of-war pass over the team grids, the one
// visibility test of the world, and meeting by sight.
#include <oneapi/tbb/parallel_for.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/asw.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/stealth.hpp"
#include "data/src/data/cities.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"

namespace core::sim::game {
namespace {

using ::data::util::fatal;

// The fog of war is kept per team; a team the world holds no grid for.
constexpr const char* NO_GRID = "no entry found for key";
// Sight of a building still under construction.
constexpr double SCAFFOLD_SIGHT = 3;
// Grids are repainted in parallel only when there are more of them than this.
constexpr std::size_t SERIAL_GRIDS = 3;
// Without anti-submarine rules, an enemy unit this close (in tiles) finds a
// submerged ship.
constexpr double SUB_FOUND_DIST = 3;

double building_sight(const entities::Building& b) {
  if (!b.built) return SCAFFOLD_SIGHT;
  double r = b.def->los + b.def->size * 0.5;
  if (b.typ == "city") r += ::data::data::cities::city_tier(b.tier).vision_bonus;
  return r;
}

// Fills `out` with the grid index (map order) of each slot's team, -1 when
// the team has none.
void grid_of_slots(const Game& g, std::vector<std::ptrdiff_t>& out) {
  out.assign(g.players.size(), -1);
  for (std::size_t p = 0; p < g.players.size(); ++p) {
    const auto it = g.vision.find(g.players[p].team);
    if (it != g.vision.end()) out[p] = it - g.vision.begin();
  }
}

std::ptrdiff_t owner_grid(const std::vector<std::ptrdiff_t>& grids, std::int32_t owner) {
  if (owner < 0 || static_cast<std::size_t>(owner) >= grids.size()) {
    fatal("slot " + std::to_string(owner) + " out of range");
  }
  const std::ptrdiff_t g = grids[static_cast<std::size_t>(owner)];
  if (g < 0) fatal(NO_GRID);
  return g;
}

// Whether the footprint of `size` tiles from (tx, tz) has a tile lit in `grid`.
bool footprint_visible(const vision::VisionGrid& grid, double tx, double tz, double size) {
  const auto x0 = static_cast<std::int64_t>(tx), z0 = static_cast<std::int64_t>(tz);
  const auto n = static_cast<std::int64_t>(size);
  const auto w = static_cast<std::int64_t>(grid.w), h = static_cast<std::int64_t>(grid.h);
  for (std::int64_t z = z0; z < z0 + n; ++z) {
    for (std::int64_t x = x0; x < x0 + n; ++x) {
      if (x < 0 || z < 0 || x >= w || z >= h) continue;
      if (grid.data[static_cast<std::size_t>(z * w + x)] == 2) return true;
    }
  }
  return false;
}

// The tile byte under a point, or none off the map.
std::optional<std::uint8_t> tile_at(const vision::VisionGrid& grid, double x, double z) {
  const std::optional<std::size_t> t = nav::tile_under(grid.w, grid.h, x, z);
  if (!t) return std::nullopt;
  return grid.data[*t];
}

}  // namespace

// ---------------------------------------------------------------- the fog pass

void Game::update_vision() {
  if (reveal == RevealMode::revealed) {
    for (auto it = vision.begin(); it != vision.end(); ++it) {
      if (!it->second.all_lit) it.value().light_all();
    }
    return;
  }
  // The lists keep their storage from pass to pass.
  std::vector<std::vector<SightSource>> lists = std::move(vision_sources);
  lists.resize(vision.size());
  for (auto& l : lists) l.clear();
  std::vector<std::ptrdiff_t> grids = std::move(slot_grids);
  grid_of_slots(*this, grids);

  for (const std::uint32_t id : units) {
    const entities::Unit& unit = u(id);
    if (!unit.alive || unit.inside != 0) continue;
    lists[static_cast<std::size_t>(owner_grid(grids, unit.owner))].emplace_back(unit.x, unit.z,
                                                                                stats(unit).los);
  }
  for (const std::uint32_t id : buildings) {
    const entities::Building& bld = b(id);
    if (!bld.alive) continue;
    lists[static_cast<std::size_t>(owner_grid(grids, bld.owner))].emplace_back(bld.x, bld.z,
                                                                               building_sight(bld));
  }
  for (const Informer& inf : informers) {
    if (!valid_slot(*this, inf.by)) continue;
    const std::ptrdiff_t g = grids[static_cast<std::size_t>(inf.by)];
    if (g < 0) continue;
    if (const entities::Unit* host = unit(inf.host)) {
      lists[static_cast<std::size_t>(g)].emplace_back(host->x, host->z, stats(*host).los);
    } else if (const entities::Building* host = ents.find_building(inf.host);
               host != nullptr && host->alive) {
      lists[static_cast<std::size_t>(g)].emplace_back(host->x, host->z, building_sight(*host));
    }
  }

  // Each task owns one grid and reads only its own list, so the bytes are
  // the same whichever way the grids are spread over threads.
  const auto paint = [&](std::size_t i) {
    vision::VisionGrid& grid = (vision.begin() + static_cast<std::ptrdiff_t>(i)).value();
    grid.repaint(lists[i]);
  };
  if (vision.size() > SERIAL_GRIDS) {
    tbb::parallel_for(std::size_t{0}, vision.size(), paint);
  } else {
    for (std::size_t i = 0; i < vision.size(); ++i) paint(i);
  }
  vision_sources = std::move(lists);
  slot_grids = std::move(grids);
  explore_territory();
}

vision::VisionGrid& Game::player_vision(std::int32_t player) {
  const Game& self = *this;
  return const_cast<vision::VisionGrid&>(self.player_vision(player));
}

const vision::VisionGrid& Game::player_vision(std::int32_t player) const {
  const auto it = vision.find(player_at(*this, player).team);
  if (it == vision.end()) fatal(NO_GRID);
  return it->second;
}

// ---------------------------------------------------------------- seeing one entity

namespace {

// Whether some living unit of the viewer or its team stands close enough to
// find a submerged ship.
bool enemy_close(const Game& g, std::int32_t viewer, const entities::Unit& sub) {
  bool found = false;
  g.unit_hash.query(sub.x, sub.z, SUB_FOUND_DIST, unit_position(g), [&](std::uint32_t id) {
    const entities::Unit* other = g.unit(id);
    if (other != nullptr && other->owner >= 0 &&
        (other->owner == viewer || (viewer >= 0 && g.same_team(viewer, other->owner)))) {
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

bool unit_seen(const Game& g, std::int32_t viewer, const entities::Unit& unit,
               const vision::VisionGrid& grid) {
  if (unit.inside != 0) return false;
  const auto tile = tile_at(grid, unit.x, unit.z);
  if (!tile || *tile != 2) return false;
  const bool revealed = g.tick < unit.reveal_until;
  if (stealth::hidden_now(g, unit) && !stealth::detected(g, viewer, unit)) return false;
  if (!unit.def->stealth.value_or(false) || revealed) return true;
  if (g.tactics_on()) {
    return asw::surfaced(g, unit.id) || asw::found(g, viewer, unit.id);
  }
  return enemy_close(g, viewer, unit);
}

}  // namespace

bool Game::can_see_entity(std::int32_t viewer, const entities::Entity& entity) const {
  const auto* unit_box = std::get_if<entities::Box<entities::Unit>>(&entity);
  const auto* building_box = std::get_if<entities::Box<entities::Building>>(&entity);
  if (unit_box != nullptr || building_box != nullptr) {
    const std::int32_t owner = unit_box != nullptr ? (*unit_box)->owner : (*building_box)->owner;
    if (owner == viewer) return true;
    if (viewer >= 0 && owner >= 0 && same_team(viewer, owner)) return true;
  }
  if (camp::concealed(*this, viewer, entities::id_of(entity))) return false;
  const vision::VisionGrid& grid = player_vision(viewer);
  if (unit_box != nullptr) return unit_seen(*this, viewer, **unit_box, grid);
  if (building_box != nullptr) {
    const entities::Building& bld = **building_box;
    return footprint_visible(grid, bld.tx, bld.tz, bld.size);
  }
  const entities::ResourceNode& node = *std::get<entities::Box<entities::ResourceNode>>(entity);
  const auto tile = tile_at(grid, node.x, node.z);
  return tile && *tile != 0;
}

// ---------------------------------------------------------------- contact

void Game::meet(std::int32_t a, std::int32_t b) {
  const std::size_t n = players.size();
  const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
  if (::data::util::at(met, ua * n + ub) != 0 && ::data::util::at(met, ub * n + ua) != 0) return;
  met[ua * n + ub] = 1;
  met[ub * n + ua] = 1;
  ::data::util::at(met_version, ua) += 1;
  ::data::util::at(met_version, ub) += 1;
  events.emplace_back(commands::ev::Met{.a = a, .b = b});
}

void Game::meet_players() {
  const std::size_t n = players.size();
  bool unmet = false;
  for (std::size_t a = 0; a < n && !unmet; ++a) {
    for (std::size_t b = a + 1; b < n && !unmet; ++b) {
      unmet = players[a].alive && players[b].alive && met[a * n + b] == 0;
    }
  }
  if (!unmet) return;
  // For each owner, the living seats that have not met it, in seat order:
  // an entity is looked at by those alone, so that once most seats have met
  // the check costs little more than one pass over the entities.
  const std::size_t row = n + 1;
  std::vector<std::int32_t>& viewers = unmet_viewers;
  viewers.assign(n * row, 0);
  for (std::size_t o = 0; o < n; ++o) {
    std::int32_t* list = &viewers[o * row];
    for (std::size_t p = 0; p < n; ++p) {
      if (p == o || !players[p].alive || met[p * n + o] != 0) continue;
      list[1 + list[0]++] = static_cast<std::int32_t>(p);
    }
  }
  const auto check = [&](std::uint32_t id) {
    const entities::Entity* e = ents.get(id);
    if (e == nullptr) return;
    const auto* un = std::get_if<entities::Box<entities::Unit>>(e);
    const entities::Building* bl = un == nullptr ? ents.find_building(id) : nullptr;
    if (un == nullptr && bl == nullptr) return;
    const std::int32_t owner = un != nullptr ? (*un)->owner : bl->owner;
    const bool alive = un != nullptr ? (*un)->alive : bl->alive;
    const player::Player* seat = find_player(*this, owner);
    if (seat == nullptr || !alive || !seat->alive) return;
    const auto o = static_cast<std::size_t>(owner);
    const std::int32_t* list = &viewers[o * row];
    for (std::int32_t k = 1; k <= list[0]; ++k) {
      const std::int32_t p = list[k];
      // Meeting another entity of this owner may have settled it meanwhile.
      if (met[static_cast<std::size_t>(p) * n + o] != 0) continue;
      if (can_see_entity(p, *e)) meet(p, owner);
    }
  };
  // By index over the lengths at the start: meeting may announce events,
  // and whatever the lists gain meanwhile waits for the next check.
  const std::size_t unit_count = units.size();
  for (std::size_t i = 0; i < unit_count; ++i) check(units[i]);
  const std::size_t building_count = buildings.size();
  for (std::size_t i = 0; i < building_count; ++i) check(buildings[i]);
}

}  // namespace core::sim::game
