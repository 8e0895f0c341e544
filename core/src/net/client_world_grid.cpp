// The building grid of the client world and its placement view: which
// mirrored building stands on each tile and on each metal or oil node, the
// city of each building, the placement rules' queries over what the viewer
// knows, and the placement check with the client's own sealing rule.

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/src/net/client_world.hpp"
#include "core/src/sim/pocket.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::net::client_world {

namespace {

namespace js = ::data::util::js;
namespace placement = sim::placement;

static_assert(placement::PlacementWorld<PlacementView>);

bool walkable_type(const CBuilding& b) { return b.def != nullptr && b.def->walkable.value_or(false); }

bool deposit_kind(std::uint8_t kind) {
  return kind == static_cast<std::uint8_t>(terrain::NodeKind::metal) ||
         kind == static_cast<std::uint8_t>(terrain::NodeKind::oil);
}

}  // namespace

// ---------------------------------------------------------------- the queries

std::optional<std::size_t> ClientWorld::tile_of(double x, double z) const {
  // Written so that a point that is not a number is off the map too.
  if (!(x >= 0 && z >= 0 && x < static_cast<double>(map.w) && z < static_cast<double>(map.h)))
    return std::nullopt;
  return static_cast<std::size_t>(std::trunc(z)) * map.w + static_cast<std::size_t>(std::trunc(x));
}

std::int32_t ClientWorld::territory_owner(double x, double z) const {
  const auto i = tile_of(x, z);
  if (!i || *i >= territory.size()) return -1;
  return static_cast<std::int32_t>(territory[*i]) - 1;
}

// The rules read 0 as a free tile and none as a tile they may not use: off
// the map, none; on it, the id or 0.
std::optional<std::int32_t> ClientWorld::building_on_tile(double x, double z) const {
  const auto i = tile_of(x, z);
  if (!i || *i >= building_grid.size()) return std::nullopt;
  return static_cast<std::int32_t>(building_grid[*i]);
}

std::optional<std::string_view> ClientWorld::building_type_at(double x, double z) const {
  const auto i = tile_of(x, z);
  if (!i || *i >= building_grid.size() || building_grid[*i] == 0) return std::nullopt;
  const CBuilding* b = buildings.get(building_grid[*i]);
  if (b == nullptr) return std::nullopt;
  return b->type_id;
}

std::int32_t ClientWorld::node_on_tile(double x, double z) const {
  const auto i = tile_of(x, z);
  if (!i || *i >= node_grid.size()) return 0;
  return static_cast<std::int32_t>(node_grid[*i]);
}

std::optional<terrain::NodeKind> ClientWorld::node_kind_of(std::int32_t id) const {
  if (id <= 0) return std::nullopt;
  const auto it = nodes.find(static_cast<std::uint32_t>(id));
  if (it == nodes.end()) return std::nullopt;
  return static_cast<terrain::NodeKind>(it->second.kind);
}

std::vector<placement::PlacementNode> ClientWorld::node_list() const {
  std::vector<placement::PlacementNode> out;
  out.reserve(nodes.size());
  for (const auto& [id, n] : nodes) {
    // A mirrored node is one the viewer knows to be there.
    out.push_back(placement::PlacementNode{.tx = static_cast<double>(n.tx),
                                           .tz = static_cast<double>(n.tz),
                                           .size = n.size,
                                           .id = n.id,
                                           .building_id = n.building,
                                           .kind = static_cast<terrain::NodeKind>(n.kind),
                                           .alive = true});
  }
  return out;
}

std::vector<placement::PlacementCity> ClientWorld::city_list() const {
  std::vector<placement::PlacementCity> out;
  for (const CBuilding& b : buildings) {
    if (b.type_id != "city") continue;
    out.push_back(
        placement::PlacementCity{.x = b.x, .z = b.z, .id = b.id, .owner = b.owner, .built = b.built});
  }
  return out;
}

double ClientWorld::count_owned(std::int32_t player, std::string_view type) const {
  double n = 0;
  for (const CBuilding& b : buildings) {
    if (b.owner == player && b.type_id == type && !b.remembered) n += 1;
  }
  return n;
}

double ClientWorld::count_in_city(std::uint32_t city, std::string_view type) const {
  double n = 0;
  for (const CBuilding& b : buildings) {
    if (b.city == city && b.type_id == type && b.owner == me) n += 1;
  }
  return n;
}

bool ClientWorld::wonder_taken(std::string_view type) const {
  for (const CBuilding& b : buildings) {
    if (b.type_id == type && b.built) return true;
  }
  return false;
}

std::vector<const CBuilding*> ClientWorld::woodcutters() const {
  std::vector<const CBuilding*> out;
  for (const CBuilding& b : buildings) {
    if (b.type_id == "woodcutter") out.push_back(&b);
  }
  return out;
}

std::vector<sim::depletion::Camp> ClientWorld::camp_list() const {
  std::vector<sim::depletion::Camp> out;
  for (const CBuilding* b : woodcutters())
    out.push_back({.id = static_cast<double>(b->id), .x = b->x, .z = b->z});
  return out;
}

// ---------------------------------------------------------------- the rebuild

namespace {

// The tiles of a building's footprint that lie on the map, row by row.
template <class Tile>
void each_footprint_tile(const CBuilding& b, std::int64_t width, std::int64_t height, Tile&& tile) {
  const std::int64_t n = js::saturate<std::int32_t>(std::trunc(b.size));
  // Only the rows and columns on the map: the same tiles as the whole
  // footprint, whatever size a snapshot claims.
  const std::int64_t z0 = std::max<std::int64_t>(b.tz, 0), z1 = std::min<std::int64_t>(b.tz + n, height);
  const std::int64_t x0 = std::max<std::int64_t>(b.tx, 0), x1 = std::min<std::int64_t>(b.tx + n, width);
  for (std::int64_t z = z0; z < z1; ++z) {
    for (std::int64_t x = x0; x < x1; ++x) tile(static_cast<std::size_t>(z * width + x));
  }
}

}  // namespace

void ClientWorld::paint_building_grid() {
  for (const std::size_t i : grid_touched) data::util::at(building_grid, i) = 0;
  grid_touched.clear();
  const std::int64_t width = static_cast<std::int64_t>(map.w);
  const std::int64_t height = static_cast<std::int64_t>(map.h);
  // In dense order: where footprints overlap, the later building wins.
  for (const CBuilding& b : buildings) {
    each_footprint_tile(b, width, height, [&](std::size_t i) {
      data::util::at(building_grid, i) = b.id;
      grid_touched.push_back(i);
    });
  }
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    CNode& node = it.value();
    if (!deposit_kind(node.kind)) continue;
    const std::int64_t i = std::int64_t{node.tz} * width + node.tx;
    node.building = i >= 0 && static_cast<std::size_t>(i) < building_grid.size()
                        ? building_grid[static_cast<std::size_t>(i)]
                        : 0;
  }
  grid_repaint = false;
  grid_new.clear();
}

void ClientWorld::index_deposit_corners() {
  if (deposit_corners_of == std::pair{nodes_version, nodes.size()}) return;
  deposit_corners.clear();
  const std::int64_t width = static_cast<std::int64_t>(map.w);
  for (const auto& [id, node] : nodes) {
    if (deposit_kind(node.kind)) deposit_corners.emplace_back(std::int64_t{node.tz} * width + node.tx, id);
  }
  std::sort(deposit_corners.begin(), deposit_corners.end());
  deposit_corners_of = {nodes_version, nodes.size()};
}

namespace {

// The viewer's cities among the buildings, by id.
void list_own_cities(const IdMap<CBuilding>& buildings, std::int32_t me, std::vector<city_index::City>& out) {
  out.clear();
  for (const CBuilding& b : buildings) {
    if (b.type_id == "city" && b.owner == me) out.push_back({.x = b.x, .z = b.z, .id = b.id});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
}

const city_index::City* city_by_id(std::span<const city_index::City> by_id, std::uint32_t id) {
  const auto it = std::lower_bound(by_id.begin(), by_id.end(), id,
                                   [](const auto& c, std::uint32_t v) { return c.id < v; });
  return it != by_id.end() && it->id == id ? &*it : nullptr;
}

// More cities than this come or go at once: every building's city is
// searched for anew rather than weighed against each of them.
constexpr std::size_t FEW_CITIES = 8;

}  // namespace

void ClientWorld::assign_cities() {
  // Each building's nearest own city through the index: a plain loop over
  // the cities for every building would cost buildings x cities.
  list_own_cities(buildings, me, own_cities);
  city_index.build(own_cities, static_cast<double>(map.w), static_cast<double>(map.h));
  for (CBuilding& b : buildings) assign_city(b);
  own_cities_moved = false;
  city_redo.clear();
}

// A few of the viewer's cities came or went: a building whose city stays
// keeps it unless a new one is nearer (the nearest of a set is the nearest
// of any part of it that holds it), and only the buildings of a city that
// went are searched for anew.
void ClientWorld::move_own_cities() {
  list_own_cities(buildings, me, cities_now);
  std::vector<city_index::City>& came = cities_came;
  std::vector<std::uint32_t>& went = cities_went;
  came.clear();
  went.clear();
  std::size_t i = 0, j = 0;
  while (i < own_cities.size() || j < cities_now.size()) {
    if (j == cities_now.size() || (i < own_cities.size() && own_cities[i].id < cities_now[j].id)) {
      went.push_back(own_cities[i++].id);
    } else if (i == own_cities.size() || cities_now[j].id < own_cities[i].id) {
      came.push_back(cities_now[j++]);
    } else {
      ++i, ++j;  // a building keeps its position while it stays in the mirror
    }
  }
  if (came.size() + went.size() > FEW_CITIES) {
    assign_cities();
    return;
  }
  own_cities.swap(cities_now);
  const std::vector<city_index::City>& before = cities_now;
  city_index.build(own_cities, static_cast<double>(map.w), static_cast<double>(map.h));
  for (CBuilding& b : buildings) {
    if (b.type_id == "city") {
      b.city = b.id;
      continue;
    }
    const city_index::City* held = b.city == 0 ? nullptr : city_by_id(before, b.city);
    if (b.city != 0 && (held == nullptr || std::find(went.begin(), went.end(), b.city) != went.end())) {
      assign_city(b);
      continue;
    }
    const bool farm = b.type_id == "farm";
    std::uint32_t best = 0;
    double best_d = 0;
    if (held != nullptr) city_index::CityIndex::offer(*held, b.x, b.z, farm, best, best_d);
    for (const city_index::City& c : came) city_index::CityIndex::offer(c, b.x, b.z, farm, best, best_d);
    b.city = best;
  }
  own_cities_moved = false;
}

void ClientWorld::assign_city(CBuilding& b) {
  b.city = b.type_id == "city" ? b.id : city_index.nearest(b.x, b.z, b.type_id == "farm");
}

void ClientWorld::rebuild_building_grid() {
  city_index.bound_memory(buildings.size());
  paint_building_grid();
  assign_cities();
  grid_dirty = false;
}

void ClientWorld::update_building_grid() {
  if (grid_dirty) {
    rebuild_building_grid();
    return;
  }
  city_index.bound_memory(buildings.size());
  if (grid_repaint) {
    paint_building_grid();
  } else if (!grid_new.empty()) {
    // New buildings come last in dense order: painted over what stands,
    // they win the tiles they share, as a whole paint would have them.
    const std::int64_t width = static_cast<std::int64_t>(map.w);
    const std::int64_t height = static_cast<std::int64_t>(map.h);
    index_deposit_corners();
    for (const std::uint32_t id : grid_new) {
      const CBuilding* b = buildings.get(id);
      if (b == nullptr) continue;
      each_footprint_tile(*b, width, height, [&](std::size_t i) {
        data::util::at(building_grid, i) = id;
        grid_touched.push_back(i);
        // The deposits whose corner is this tile stand under the new building.
        const auto first =
            std::lower_bound(deposit_corners.begin(), deposit_corners.end(),
                             std::pair<std::int64_t, std::uint32_t>{static_cast<std::int64_t>(i), 0});
        for (auto at = first; at != deposit_corners.end() && at->first == static_cast<std::int64_t>(i); ++at)
          nodes.find(at->second).value().building = id;
      });
    }
    grid_new.clear();
  }
  // New and retyped buildings are searched for after the cities moved:
  // what they held before says nothing of their city now.
  if (own_cities_moved) move_own_cities();
  for (const std::uint32_t id : city_redo) {
    if (CBuilding* b = buildings.get_mut(id)) assign_city(*b);
  }
  city_redo.clear();
}

// ---------------------------------------------------------------- the check

placement::PlacementResult ClientWorld::check_placement(std::string_view type, double x, double z) const {
  if (!me_player) return placement::PlacementResult{.ok = false, .reason = "Spectating", .tx = 0, .tz = 0};
  const sim::player::Player& p = *me_player;
  const placement::PlacementContext ctx{.camp = std::nullopt,
                                        .age = p.age,
                                        .city_limit = js::max(1, p.mods.city_limit),
                                        .farms_per_city = p.mods.farms_per_city + 5,
                                        .player = me};
  placement::PlacementResult result = placement::check_placement(PlacementView(*this), ctx, type, x, z);
  const types::BuildingDef* def = core::defs::building_def_opt(type);
  if (def == nullptr || !result.ok || def->walkable.value_or(false)) return result;

  std::vector<std::pair<double, double>> positions;
  for (const CUnit& u : units) {
    if (u.inside || u.def == nullptr || u.def->domain != types::Domain::land) continue;
    positions.emplace_back(u.x, u.z);
  }
  const std::size_t width = map.w;
  const auto walkable = [&](std::int64_t col, std::int64_t row) {
    const std::size_t i = static_cast<std::size_t>(row) * width + static_cast<std::size_t>(col);
    if (!terrain::is_walkable_tile(data::util::at(map.tiles, i))) return false;
    if (const std::uint32_t id = data::util::at(building_grid, i); id != 0) {
      // A building the mirror does not know blocks the tile.
      const CBuilding* b = buildings.get(id);
      if (b == nullptr || !walkable_type(*b)) return false;
    }
    if (const std::uint32_t id = data::util::at(node_grid, i); id != 0) {
      const auto it = nodes.find(id);
      if (it != nodes.end() && it->second.kind == static_cast<std::uint8_t>(terrain::NodeKind::metal))
        return false;
    }
    return true;
  };
  if (sim::pocket::seals_in(positions, walkable, static_cast<std::int64_t>(map.w),
                            static_cast<std::int64_t>(map.h), result.tx, result.tz, def->size)) {
    result.ok = false;
    result.reason = "It would wall units in";
  }
  return result;
}

}  // namespace core::net::client_world
