// Where the computer player puts a building: the search that suits the type
// (deposits, farm rings, forest edges, new cities, rings around the cities),
// the shared placement rules plus the player's own spacing rules for every
// candidate, and the commands that send the builders there. A type whose
// search found nothing is left alone for 100 ticks.

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/land_mass.hpp"
#include "core/src/ai/stable_sort.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/pocket.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/state/codec_fwd.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace entities = ::core::sim::entities;
namespace commands = ::core::sim::commands;
namespace placement = ::core::sim::placement;
namespace types = ::data::data::types;
namespace nav = ::core::sim::nav;
using ::data::map::terrain::NodeKind;

namespace {

using ::data::util::math::PI;
using ::data::util::math::TAU;
// After find_spot fails for a type, try_build skips that type until this many ticks have passed.
constexpr double BACK_OFF_TICKS = 100;
// The assumed failure tick for a type that has never failed, so the back-off test passes from tick
// -900 on.
constexpr double NEVER_FAILED = -1000;
// A non-walkable building needs at least one land tile around it whose land component has this
// many tiles.
constexpr std::int32_t ACCESS_TILES = 64;
// Map tile code that the woodcutter search treats as forest.
constexpr std::uint8_t FOREST_CODE = 5;
// For a naval player, a home mass below this many tiles counts as small, and its rings start
// nearer the city.
constexpr std::int32_t SMALL_MASS_TILES = 2600;
// Oil outside the own territory whose penalty plus city distance exceeds this is dropped.
constexpr double OIL_FAR_SCORE = 45;
constexpr double OIL_FOREIGN = 20;
constexpr double OIL_UNCLAIMED = 8;
constexpr int CITY_TRIES = 40;
constexpr double WOODCUTTER_REACH = 16;
constexpr double WOODCUTTER_SPACING = 5;
// The first four offsets are the straight two-tile steps; only these are tried in the woodcutter's
// first pass.
constexpr std::array<std::array<double, 2>, 12> WOOD_OFFSETS{
    {{2, 0}, {-2, 0}, {0, 2}, {0, -2}, {2, 2}, {-2, 2}, {2, -2}, {-2, -2}, {3, 0}, {-3, 0}, {0, 3}, {0, -3}}};

// These types start their city rings at 9 tiles instead of 7.
bool sites_wide_spacing(std::string_view type) {
  for (const std::string_view t : {"fort", "tower", "stable", "archery", "factory", "airport", "barracks",
                                   "missile_silo", "siege_factory"}) {
    if (t == type) return true;
  }
  return false;
}

Pt sites_pos(const entities::Building& b) { return Pt{.x = b.x, .z = b.z}; }

// `queue` is unset for a plain order and true when the order follows moves in a crossing.
commands::Command cmd_build(const Ids& builders, std::string_view type, const Pt& at,
                            std::optional<bool> queue) {
  return commands::cmd::Build{
      .ids = builders, .building = std::string(type), .x = at.x, .z = at.z, .queue = queue};
}

// The shared context of one find_spot call. `cities` holds only the cities on `home` when `home`
// is not 0.
struct SiteSearch {
  AiCore& core;
  const Game& game;
  std::string_view type;
  const types::BuildingDef& def;
  std::int32_t home;
  std::int32_t reach;  // the builders' walkable land, 0 when unknown
  const Ids& cities;

  // The candidate when it passes the rules, stands on the home mass and
  // borders the land the builders can walk to.
  std::optional<Pt> accept(double x, double z) {
    // check() returns the footprint centre, so half the size is taken off to get the corner that
    // reaches() expects.
    const std::optional<Pt> q = core.check(game, type, x, z);
    if (q && on_mass(game, home, *q) &&
        reaches(game, reach, q->x - def.size / 2, q->z - def.size / 2, def.size))
      return q;
    return std::nullopt;
  }

  std::optional<Spot> deposit();
  std::optional<Spot> farm();
  std::optional<Spot> woodcutter();
  std::optional<Spot> city();
  std::optional<Spot> rings();
};

// Metal must lie in the own territory. Oil may also lie in unclaimed land (+8) or non-enemy land
// (+20). Offshore oil needs rafts and a built dock. Only the lowest-scoring node goes through
// check(); if it fails, there is no second choice.
std::optional<Spot> SiteSearch::deposit() {
  const sim::player::Player& p = sim::game::player_at(game, core.index);
  const bool oil = def.placement == types::Placement::oilDeposit;
  const NodeKind kind = oil ? NodeKind::oil : NodeKind::metal;
  bool may_float = false;
  if (oil && sim::raft::has_rafts(p)) {
    for (const std::uint32_t id : core.my_buildings(game, "dock")) may_float = may_float || game.b(id).built;
  }
  std::optional<std::uint32_t> best;
  double best_score = 0;
  for (std::size_t i = 0; i < game.nodes.size(); ++i) {
    const std::uint32_t id = game.nodes[i];
    const entities::ResourceNode& n = game.n(id);
    if (!n.alive || n.building_id != 0 || n.node_kind != kind) continue;
    const double nx = n.x, nz = n.z;
    const std::int32_t owner = game.territory_owner(nx, nz);
    double penalty = 0;
    if (!oil) {
      if (owner != core.index) continue;
    } else if (owner != core.index) {
      if (owner >= 0 && game.is_enemy(core.index, owner)) continue;
      penalty = owner >= 0 ? OIL_FOREIGN : OIL_UNCLAIMED;
    }
    bool offshore = false;
    if (oil) {
      if (const auto t = nav::tile_under(game.nav.w, game.nav.h, nx, nz)) {
        // Offshore means the tile holds no building and its terrain class is water.
        offshore = game.nav.bld.at(*t) == 0 && game.nav.terrain.at(*t) == nav::CLASS_WATER;
      }
      if (offshore && !may_float) continue;
    }
    // Offshore oil skips the mass and reach tests, since builders do not walk onto it.
    if (!offshore && home != 0 && mass_of(game, id) != home) continue;
    if (!offshore && !reaches(game, reach, n.tx, n.tz, n.size)) continue;
    double near = std::numeric_limits<double>::infinity();
    for (const std::uint32_t c : cities) {
      const entities::Building& b = game.b(c);
      near = js::min(near, js::hypot(nx - b.x, nz - b.z));
    }
    const double score = penalty + near;
    if (oil && score > OIL_FAR_SCORE && owner != core.index) continue;
    // Ties keep the earlier node in the list.
    if (!best || score < best_score) {
      best = id;
      best_score = score;
    }
  }
  if (!best) return std::nullopt;
  const entities::ResourceNode& n = game.n(*best);
  if (const auto q = core.check(game, type, n.x, n.z)) return At{.site = *q};
  return std::nullopt;
}

// First come circles of radius 4 to 8, with 16 angles each; every ring is turned by 0.3 times its
// radius so its points fall between those of the last. Then come ring_sites tiles from 3.5 to 8.5.
// The first accepted point of the first city that has one wins.
std::optional<Spot> SiteSearch::farm() {
  for (const std::uint32_t c : cities) {
    const Pt at = sites_pos(game.b(c));
    for (double r = 4; r <= 8; r += 1) {
      for (int i = 0; i < 16; ++i) {
        const double a = static_cast<double>(i) / 16 * TAU + 0.3 * r;
        if (const auto q = accept(at.x + r * js::cos(a), at.z + r * js::sin(a))) return At{.site = *q};
      }
    }
  }
  for (const std::uint32_t c : cities) {
    const Pt at = sites_pos(game.b(c));
    for (const Pt& q : ring_sites(at.x, at.z, def.size, 0, 3.5, 8.5)) {
      if (const auto ok = accept(q.x, q.z)) return At{.site = *ok};
    }
  }
  return std::nullopt;
}

// Two passes: straight offsets only, then all twelve only if the first pass found nothing. In a
// pass, the forest tile nearest to its city with an accepted, uncrowded offset wins across all
// cities.
std::optional<Spot> SiteSearch::woodcutter() {
  const auto w = static_cast<double>(game.map.w), h = static_cast<double>(game.map.h);
  for (const std::size_t offsets : {std::size_t{4}, WOOD_OFFSETS.size()}) {
    std::optional<Pt> best;
    double best_d = 0;
    for (const std::uint32_t c : cities) {
      const Pt at = sites_pos(game.b(c));
      for (double z = std::floor(at.z - WOODCUTTER_REACH); z <= at.z + WOODCUTTER_REACH; z += 1) {
        for (double x = std::floor(at.x - WOODCUTTER_REACH); x <= at.x + WOODCUTTER_REACH; x += 1) {
          // Tiles on the map border are skipped.
          if (!(x >= 1 && x < w - 1 && z >= 1 && z < h - 1)) continue;
          const auto tile = static_cast<std::size_t>(z) * game.map.w + static_cast<std::size_t>(x);
          if (game.map.tiles.at(tile) != FOREST_CODE) continue;
          if (game.territory_owner(x, z) != core.index) continue;
          const double d = js::hypot(x - at.x, z - at.z);
          // Only a tile strictly nearer than the current best is tried, so ties keep the first
          // found.
          if (best && !(d < best_d)) continue;
          for (std::size_t k = 0; k < offsets; ++k) {
            const auto q = accept(x + 0.5 + WOOD_OFFSETS[k][0], z + 0.5 + WOOD_OFFSETS[k][1]);
            if (!q) continue;
            bool crowded = false;
            // Woodcutters of every owner count for crowding, built or not.
            for (const std::uint32_t id : game.buildings) {
              const entities::Building& b = game.b(id);
              if (b.typ.view() == "woodcutter" && js::hypot(b.x - q->x, b.z - q->z) < WOODCUTTER_SPACING) {
                crowded = true;
                break;
              }
            }
            if (crowded) continue;
            best = q;
            best_d = d;
            // Only the first fitting offset of a tile is used.
            break;
          }
        }
      }
    }
    if (best) return At{.site = *best};
  }
  return std::nullopt;
}

// Sites are tried in this order: resource sites for sea people with forests, then lacked deposits,
// then overseas when home is unknown and deposits are lacking, then a port for land people with no
// dock spot, then 40 random points 16 to 24 tiles out, and last overseas.
std::optional<Spot> SiteSearch::city() {
  std::optional<Pt> anchor;
  // The anchor is the capital, else the first own unit. With neither, no site is sought.
  if (const auto cap = core.capital(game)) {
    anchor = sites_pos(game.b(*cap));
  } else if (const IdList units = core.my_units(game); !units.empty()) {
    const entities::Unit& u = game.u(units.front());
    anchor = Pt{.x = u.x, .z = u.z};
  }
  if (!anchor) return std::nullopt;
  const bool sea_people = naval(core, game);
  const bool rafts = sim::raft::has_rafts(sim::game::player_at(game, core.index));
  if (game.forest_wood && sea_people) {
    if (auto s = core.resource_site(game, home, false)) return s;
  }
  if (const auto q = core.deposit_site(game, cities, home)) return At{.site = *q};
  if (home == 0 && sea_people && rafts && !core.lacked_deposits(game).empty()) {
    if (auto s = core.overseas_city_site(game, true)) return s;
  }
  if (!sea_people && !cities.empty() && !core.dock_spot(game, cities)) {
    if (const auto q = core.port_site(game, cities, home)) return At{.site = *q};
  }
  for (int i = 0; i < CITY_TRIES; ++i) {
    Pt centre = *anchor;
    // Each try picks a random city as its centre; the anchor is used only when there is none.
    if (!cities.empty()) centre = sites_pos(game.b(cities.at(core.rng.index(cities.size()))));
    const double angle = core.rng.next() * PI * 2;
    const double dist = core.rng.range(16, 24);
    if (const auto q = accept(centre.x + dist * js::cos(angle), centre.z + dist * js::sin(angle)))
      return At{.site = *q};
  }
  if (sea_people && rafts) return core.overseas_city_site(game, false);
  return std::nullopt;
}

std::optional<Spot> SiteSearch::rings() {
  const double spacing = sites_wide_spacing(type) ? 9 : 7;
  bool small = false;
  if (naval(core, game)) {
    // With home unknown, the mass of the first city decides whether the home is small.
    const std::int32_t m = home != 0 ? home : (cities.empty() ? 0 : mass_of(game, cities.front()));
    const auto& sizes = game.nav.base_comp_size;
    // A negative or out-of-range mass id never counts as small.
    small = m >= 0 && static_cast<std::size_t>(m) < sizes.size() &&
            sizes[static_cast<std::size_t>(m)] < SMALL_MASS_TILES;
  }
  const bool fortification = type == "fort" || type == "tower";
  double outer = fortification ? 16 : 15;
  const double first = fortification ? (small ? 7 : 10) : (small ? 5 : spacing);
  // A senate searches out to 21 tiles.
  if (type == "senate") outer = 21;
  Ids order = cities;
  core::ai::stable_sort(
      order, [&](std::uint32_t a, std::uint32_t b) { return game.b(a).capital && !game.b(b).capital; });
  // Phases are kept per city so the fallback scan starts at the same angle.
  std::vector<double> phases;
  phases.reserve(order.size());
  for (const std::uint32_t c : order) {
    const Pt at = sites_pos(game.b(c));
    const double phase = core.rng.next() * PI * 2;
    phases.push_back(phase);
    for (double r = first; r <= outer; r += 1.5) {
      for (int i = 0; i < 20; ++i) {
        const double a = static_cast<double>(i) / 20 * TAU + phase;
        if (const auto q = accept(at.x + r * js::cos(a), at.z + r * js::sin(a))) return At{.site = *q};
      }
    }
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Pt at = sites_pos(game.b(order[k]));
    for (const Pt& q : ring_sites(at.x, at.z, def.size, phases[k], first, outer)) {
      if (const auto ok = accept(q.x, q.z)) return At{.site = *ok};
    }
  }
  return std::nullopt;
}

}  // namespace

// Home 0 means no mass is required.
bool on_mass(const Game& game, std::int32_t home, const Pt& q) {
  return home == 0 || core::ai::unit_mass(game, q.x, q.z) == home;
}

// Past the shared placement rules, a senate must belong to the capital's city when a capital
// exists. A non-walkable, non-deposit building also needs a ring free of buildings and node
// blocks, land access, and no units trapped or land sealed off. The footprint centre is returned.
std::optional<Pt> AiCore::check(const Game& game, std::string_view type, double x, double z) {
  const sim::player::Player& p = sim::game::player_at(game, index);
  const placement::PlacementContext ctx{.camp = std::nullopt,
                                        .age = p.age,
                                        .city_limit = p.mods.city_limit,
                                        .farms_per_city = p.mods.farms_per_city + 5,
                                        .player = index};
  const placement::PlacementResult r = placement::check_placement(placement::GameView(game), ctx, type, x, z);
  if (!r.ok) return std::nullopt;
  if (type == "senate") {
    if (const auto cap = capital(game)) {
      const entities::Building* city = game.ents.find_building(r.city);
      if (city == nullptr || !city->alive || r.city != *cap) return std::nullopt;
    }
  }
  const types::BuildingDef& def = core::defs::building_def(type);
  const double size = def.size;
  const bool deposit =
      def.placement == types::Placement::metalDeposit || def.placement == types::Placement::oilDeposit;
  if (!def.walkable.value_or(false) && !deposit) {
    const nav::NavGrid& grid = game.nav;
    grid.expect_fresh_labels();
    bool access = type == "city";
    // The ring one tile outside the footprint, whose corner is (r.tx, r.tz).
    for (double zz = r.tz - 1; zz <= r.tz + size; zz += 1) {
      for (double xx = r.tx - 1; xx <= r.tx + size; xx += 1) {
        if (xx >= r.tx && xx < r.tx + size && zz >= r.tz && zz < r.tz + size) continue;
        const auto t = nav::tile_under(grid.w, grid.h, xx, zz);
        if (!t) continue;
        if (grid.bld.at(*t) != 0 || grid.node_block.at(*t) != 0) return std::nullopt;
        if (!access && grid.terrain.at(*t) == nav::CLASS_LAND) {
          const auto comp = static_cast<std::size_t>(grid.land_comp.at(*t));
          // Component 0 and ids outside the size table give no access.
          access = comp > 0 && comp < grid.land_comp_size.size() && grid.land_comp_size[comp] >= ACCESS_TILES;
        }
      }
    }
    if (!access) return std::nullopt;
    if (sim::pocket::would_trap_units(game, r.tx, r.tz, size)) return std::nullopt;
    if (seals_off(game, r.tx, r.tz, size)) return std::nullopt;
  }
  // A footprint with corner 10 and size 3 yields centre 11.5.
  return Pt{.x = r.tx + size / 2, .z = r.tz + size / 2};
}

// Home is the first builder's mass, and cities elsewhere are dropped. With no city left, only a
// city can be placed. Deposits, docks, farms, cities and woodcutters have their own search; every
// other type uses the rings.
std::optional<Spot> find_spot(AiCore& core, const Game& game, std::string_view type, const Ids& builders) {
  const std::int32_t home = builders.empty() ? 0 : mass_of(game, builders.front());
  IdList cities = core.cities(game);
  if (home != 0) std::erase_if(*cities, [&](std::uint32_t c) { return mass_of(game, c) != home; });
  if (cities.empty() && type != "city") return std::nullopt;
  const types::BuildingDef& def = core::defs::building_def(type);
  const std::int32_t reach = builders_reach(game, builders);
  SiteSearch s{
      .core = core, .game = game, .type = type, .def = def, .home = home, .reach = reach, .cities = cities};
  if (def.placement == types::Placement::metalDeposit || def.placement == types::Placement::oilDeposit)
    return s.deposit();
  if (type == "dock") {
    if (const auto q = core.dock_spot(game, cities)) return At{.site = *q};
    return std::nullopt;
  }
  if (type == "farm") return s.farm();
  if (type == "city") return s.city();
  if (type == "woodcutter") return s.woodcutter();
  return s.rings();
}

// A success does not clear the recorded failure tick of the type.
bool AiCore::try_build(const Game& game, std::string_view type, const Ids& builders) {
  if (builders.empty()) return false;
  const auto fail = last_placement_fail.find(type);
  const double last = fail != last_placement_fail.end() ? fail->second : NEVER_FAILED;
  // A type that failed at tick 500 is searched again from tick 600.
  if (game.tick - last < BACK_OFF_TICKS) return false;
  const std::optional<Spot> spot = find_spot(*this, game, type, builders);
  if (!spot) {
    last_placement_fail[::core::state::codec::intern(type)] = game.tick;
    return false;
  }
  send_builders(*this, type, builders, *spot);
  return true;
}

// An At spot gets one build order and raises the type's order count by one.
void send_builders(AiCore& core, std::string_view type, const Ids& builders, const Spot& spot) {
  if (const auto* at = std::get_if<At>(&spot)) {
    core.cmd(cmd_build(builders, type, at->site, std::nullopt));
    core.ordered[::core::state::codec::intern(type)] += 1;
    return;
  }
  // Across the home sea: to the water, then ashore, then to work; the
  // crossing is not counted among this turn's orders.
  const Across& across = std::get<Across>(spot);
  core.cmd(mv(builders, across.water.x, across.water.z));
  // Queued behind the move to the water.
  core.cmd(commands::cmd::Move{.ids = builders,
                               .x = across.landing.x,
                               .z = across.landing.z,
                               .queue = true,
                               .attack_move = std::nullopt,
                               .face = std::nullopt});
  core.cmd(cmd_build(builders, type, across.site, true));
}

// The grid is centred on footprints (tile plus half the size), keeps those whose distance lies
// between inner and outer, and sorts them by 1.5-wide band from inner, then by angle from the
// phase. An angle is below TAU, which is less than 10, so bands never interleave: d 5.2 with inner
// 3.5 gives key 10 plus the angle.
LentList<Pt> ring_sites(double x, double z, double size, double phase, double inner, double outer) {
  LentList<Pt> out;
  // Unbounded or unordered radii give no ring rather than an endless scan.
  if (!(inner <= outer) || !std::isfinite(outer) || !std::isfinite(x) || !std::isfinite(z) ||
      !std::isfinite(size))
    return out;
  const double half = size * 0.5;
  LentList<double> keys;
  for (double tz = std::floor(z - outer - half); tz <= std::ceil(z + outer - half); tz += 1) {
    for (double tx = std::floor(x - outer - half); tx <= std::ceil(x + outer - half); tx += 1) {
      const Pt c{.x = tx + half, .z = tz + half};
      const double d = js::hypot(c.x - x, c.z - z);
      if (d < inner || d > outer) continue;
      // atan2 minus a phase below TAU is at least -3π, so adding 2 TAU keeps fmod's argument
      // positive and the angle within [0, TAU).
      const double angle = std::fmod(js::atan2(c.z - z, c.x - x) - phase + 2 * TAU, TAU);
      const double band = std::floor((d - inner) / 1.5);
      out.push_back(c);
      keys.push_back(band * 10 + angle);
    }
  }
  LentList<std::size_t> idx;
  for (std::size_t i = 0; i < out.size(); ++i) idx.push_back(i);
  // Stable, so equal keys keep scan order.
  core::ai::stable_sort(*idx, [&](std::size_t a, std::size_t b) { return num_ord(keys[a], keys[b]) < 0; });
  LentList<Pt> sorted;
  sorted->reserve(out.size());
  for (const std::size_t i : idx) sorted.push_back(out[i]);
  return sorted;
}

// Of the tiles in a two-tile ring around the footprint centred at (x, z), this finds the free land
// tile on `mass` nearest to (px, pz). It returns that tile's centre, or nothing when no tile fits.
std::optional<Pt> beside_site(const Game& game, std::int32_t mass, double x, double z, double size, double px,
                              double pz) {
  const nav::NavGrid& grid = game.nav;
  grid.expect_fresh_labels();
  // The footprint corner is rounded to whole tiles.
  const double tx0 = js::round(x - size / 2), tz0 = js::round(z - size / 2);
  std::optional<Pt> best;
  double best_d = 0;
  for (double zz = tz0 - 2; zz < tz0 + size + 2; zz += 1) {
    for (double xx = tx0 - 2; xx < tx0 + size + 2; xx += 1) {
      if (xx >= tx0 && xx < tx0 + size && zz >= tz0 && zz < tz0 + size) continue;
      const auto t = nav::tile_under(grid.w, grid.h, xx, zz);
      if (!t) continue;
      if (grid.base_comp.at(*t) != mass || grid.bld.at(*t) != 0 || grid.terrain.at(*t) != nav::CLASS_LAND ||
          grid.node_block.at(*t) != 0)
        continue;
      const double d = js::hypot(xx + 0.5 - px, zz + 0.5 - pz);
      if (!best || d < best_d) {
        best = Pt{.x = xx + 0.5, .z = zz + 0.5};
        best_d = d;
      }
    }
  }
  return best;
}

}  // namespace core::ai::ai
