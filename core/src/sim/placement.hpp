#pragma once
// Building placement rules, shared by the simulation, the client's placement
// preview and scenarios. The rules read their world only through the queries
// of `PlacementWorld`, so every world gives the same refusals in the same
// order; the world type is a template parameter, resolved at build time.

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/depletion.hpp"
#include "data/src/data/types.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/lent_list.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::placement {

namespace terrain = ::data::map::terrain;
namespace types = ::data::data::types;

// One city building as the rules see it.
struct PlacementCity {
  double x = 0;  // centre of the footprint
  double z = 0;
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  bool built = false;
};

// One resource node as the rules see it.
struct PlacementNode {
  double tx = 0;  // footprint origin tile
  double tz = 0;
  double size = 0;
  std::uint32_t id = 0;
  std::uint32_t building_id = 0;  // deposit building standing on it, 0 none
  terrain::NodeKind kind = terrain::NodeKind::metal;
  bool alive = false;
};

// The camp of a rising, handed in with the placing player's context.
struct CampSite {
  double x = 0;  // the headquarters' position
  double z = 0;
  std::int32_t parent = 0;    // slot the rising broke away from
  std::int32_t hq_owner = 0;  // territory owner of the headquarters tile, -1 none
};

// Who is placing.
struct PlacementContext {
  std::optional<CampSite> camp = std::nullopt;
  double age = 0;
  double city_limit = 0;
  double farms_per_city = 0;
  std::int32_t player = 0;
};

struct PlacementResult {
  bool ok = false;
  // Absent when accepted. Every refusal text lives as long as the program
  // (literals and tables built once), so that the computer players' many
  // trial placements build no text they never read.
  std::optional<std::string_view> reason = std::nullopt;
  double tx = 0;  // footprint origin that was tested
  double tz = 0;
  std::uint32_t node = 0;  // deposit node on acceptance
  std::uint32_t city = 0;  // city of the building on acceptance, 0 none
};

// A list a world answers with: any range of the item type (a vector, or a
// lent list that costs no allocation in a steady tick).
template <class R, class T>
concept ListOf = std::ranges::input_range<R> && std::same_as<std::ranges::range_value_t<R>, T>;

// The world queries the rules ask. Point arguments are world coordinates;
// tile arguments are tile coordinates whose integer part names the tile.
// Besides the eleven queries a world shows its map (terrain codes, size).
template <class W>
concept PlacementWorld = requires(const W& w, double a, double b, std::int32_t slot, std::int32_t signed_id,
                                  std::uint32_t id, std::string_view type) {
  { w.map() } -> std::same_as<const terrain::GameMap&>;
  { w.territory_owner(a, b) } -> std::same_as<std::int32_t>;
  { w.building_on_tile(a, b) } -> std::same_as<std::optional<std::int32_t>>;
  { w.building_type_at(a, b) } -> std::convertible_to<std::optional<std::string_view>>;
  { w.node_on_tile(a, b) } -> std::same_as<std::int32_t>;
  { w.node_kind_of(signed_id) } -> std::same_as<std::optional<terrain::NodeKind>>;
  { w.node_list() } -> ListOf<PlacementNode>;
  { w.city_list() } -> ListOf<PlacementCity>;
  { w.count_owned(slot, type) } -> std::same_as<double>;
  { w.count_in_city(id, type) } -> std::same_as<double>;
  { w.wonder_taken(type) } -> std::same_as<bool>;
  { w.camp_list() } -> ListOf<depletion::Camp>;
};

// Labels of the age refusal, by age number.
extern const std::array<std::string_view, 9> AGE_LABELS;

// How many buildings of a type a rising's camp may keep; none: it may not
// build the type at all.
std::optional<double> camp_limit(std::string_view type);

// Tile origin of the type's footprint centred on (x, z); a type without a
// definition counts as one tile.
std::pair<double, double> footprint_from_center(std::string_view type, double x, double z);

// Whether a square footprint with corner tile (tx, tz) and side `size` stands
// wholly on water: every tile on the map with terrain code 0 or 1. An empty
// footprint counts as offshore; one tile off the map does not.
bool is_offshore(const terrain::GameMap& map, double tx, double tz, double size);

namespace detail {

// "Requires the <label> Age" for a type of this age.
std::string_view age_refusal(double age);
// "Only <n> per city" for a type that a city may hold `per_city` of; the
// counts of the building definitions have their texts built once.
std::string_view per_city_refusal(double per_city);
// Whether a neighbour of type `other` (none: not a live building) crowds a
// new building of type `type` across the street gap.
bool crowds(std::string_view type, std::optional<std::string_view> other);
// Terrain code of a tile on the map (a broken invariant when the map's
// layer is shorter than its size).
std::uint8_t tile_code(const terrain::GameMap& map, double col, double row);
// Forest tiles whose centre lies within 5 of (cx, cz).
int forest_near(const terrain::GameMap& map, double cx, double cz);

inline PlacementResult refuse(std::string_view text, double tx, double tz) {
  return PlacementResult{.ok = false, .reason = text, .tx = tx, .tz = tz};
}

inline bool camp_allows(const PlacementContext& ctx, std::int32_t owner) {
  return ctx.camp && (owner == -1 || owner == ctx.camp->parent || owner == ctx.camp->hq_owner);
}

}  // namespace detail

// The nearest city of `player` (finished only when asked) within `max` of
// (x, z), with its distance; the earlier city of the world's list wins ties.
template <PlacementWorld W>
std::optional<std::pair<std::uint32_t, double>> nearest_own_city(const W& world, std::int32_t player,
                                                                 bool finished_only, double x, double z,
                                                                 double max) {
  std::optional<std::pair<std::uint32_t, double>> best;
  for (const PlacementCity& c : world.city_list()) {
    if (c.owner != player || (finished_only && !c.built)) continue;
    const double d = data::util::js::hypot(c.x - x, c.z - z);
    if (!std::isfinite(d) || !(d <= max)) continue;
    if (!best || d < best->second) best = std::pair{c.id, d};
  }
  return best;
}

// The street-gap test: whether a building stands in the one-tile ring around
// the footprint that the new building may not touch.
template <PlacementWorld W>
bool crowds_building(const W& world, std::string_view type, double tx, double tz, double size) {
  for (double row = tz - 1; row <= tz + size; row += 1) {
    for (double col = tx - 1; col <= tx + size; col += 1) {
      if (row >= tz && row < tz + size && col >= tx && col < tx + size) continue;
      const std::optional<std::int32_t> id = world.building_on_tile(col, row);
      if (!id || *id <= 0) continue;
      const std::optional<std::string_view> other = world.building_type_at(col, row);
      if (detail::crowds(type, other)) return true;
    }
  }
  return false;
}

namespace detail {

// Deposit kinds snap onto a free node near the point; nothing else applies.
template <PlacementWorld W>
PlacementResult place_on_deposit(const W& world, const PlacementContext& ctx, const types::BuildingDef& def,
                                 double x, double z, PlacementResult at) {
  const bool metal = def.placement == types::Placement::metalDeposit;
  const terrain::NodeKind want = metal ? terrain::NodeKind::metal : terrain::NodeKind::oil;
  std::optional<PlacementNode> best;
  double best_d = 0;
  for (const PlacementNode& n : world.node_list()) {
    if (!n.alive || n.kind != want || n.building_id != 0) continue;
    const double d = data::util::js::hypot(n.tx + n.size / 2 - x, n.tz + n.size / 2 - z);
    if (!std::isfinite(d) || !(d < 3.5)) continue;
    if (!best || d < best_d) best = n, best_d = d;
  }
  if (!best)
    return refuse(metal ? "Must be built on a metal deposit" : "Must be built on an oil deposit", at.tx,
                  at.tz);
  const double tx = best->tx, tz = best->tz, size = def.size;
  for (double row = tz; row < tz + size; row += 1) {
    for (double col = tx; col < tx + size; col += 1) {
      const std::optional<std::int32_t> b = world.building_on_tile(col, row);
      if (b && *b > 0) return refuse("Blocked by a building", tx, tz);
      const std::int32_t o = world.territory_owner(col, row);
      if (o != ctx.player && !camp_allows(ctx, o)) return refuse("Must be inside your territory", tx, tz);
    }
  }
  const auto city = nearest_own_city(world, ctx.player, false, tx + size / 2, tz + size / 2, 999);
  return PlacementResult{.ok = true,
                         .reason = std::nullopt,
                         .tx = tx,
                         .tz = tz,
                         .node = best->id,
                         .city = city ? city->first : 0};
}

// Buildings, nodes and terrain under the footprint, then the shoreline.
template <PlacementWorld W>
std::optional<std::string_view> ground_refusal(const W& world, const PlacementContext& ctx,
                                               const types::BuildingDef& def, double tx, double tz) {
  const bool coast = def.placement == types::Placement::coast;
  int water = 0, land = 0;
  for (double row = tz; row < tz + def.size; row += 1) {
    for (double col = tx; col < tx + def.size; col += 1) {
      if (world.building_on_tile(col, row) != std::optional<std::int32_t>(0)) return "Blocked by a building";
      if (const std::int32_t n = world.node_on_tile(col, row); n != 0) {
        // Oil is not yet discovered before the sixth age and blocks nothing.
        if (!(ctx.age < 6 && world.node_kind_of(n) == terrain::NodeKind::oil)) return "Blocked by a resource";
      }
      const std::uint8_t code = tile_code(world.map(), col, row);
      if (terrain::is_walkable_tile(code)) {
        ++land;
      } else if (code <= terrain::TILE_SHALLOW_WATER) {
        if (!coast) return "Cannot build on water";
        ++water;
      } else if (code == terrain::TILE_FOREST && !coast) {
        return "Blocked by forest";
      } else {
        return "Blocked by terrain";
      }
    }
  }
  if (coast && (water < 2 || land < 2)) return "Docks must be built on the shoreline";
  return std::nullopt;
}

template <PlacementWorld W>
std::optional<std::string_view> territory_refusal(const W& world, const PlacementContext& ctx,
                                                  const types::BuildingDef& def, double tx, double tz) {
  const auto kind = def.placement;
  const bool neutral_ok = kind == types::Placement::territoryOrNeutral || kind == types::Placement::city;
  for (double row = tz; row < tz + def.size; row += 1) {
    for (double col = tx; col < tx + def.size; col += 1) {
      const std::int32_t o = world.territory_owner(col, row);
      if (o == ctx.player || (neutral_ok && o == -1) || camp_allows(ctx, o)) continue;
      if (kind == types::Placement::coast && tile_code(world.map(), col, row) <= terrain::TILE_SHALLOW_WATER)
        continue;
      return neutral_ok ? "Cannot build in enemy territory" : "Must be inside your territory";
    }
  }
  return std::nullopt;
}

// The rules of the placement kinds that measure from the footprint centre.
// Sets `city` to the farm's city for a farm placed without a camp.
template <PlacementWorld W>
std::optional<std::string_view> kind_refusal(const W& world, const PlacementContext& ctx,
                                             std::string_view type, const types::BuildingDef& def, double cx,
                                             double cz, std::uint32_t& city) {
  namespace js = data::util::js;
  switch (def.placement) {
    case types::Placement::city:
      if (world.count_owned(ctx.player, "city") >= ctx.city_limit)
        return "City limit reached (research Civic technologies)";
      for (const PlacementCity& c : world.city_list()) {
        if (js::hypot(c.x - cx, c.z - cz) < 14) return "Too close to another city";
      }
      return std::nullopt;
    case types::Placement::nearCity:
      if (ctx.camp && std::isfinite(ctx.camp->x)) {
        if (js::hypot(ctx.camp->x - cx, ctx.camp->z - cz) > 9)
          return "Farms must be built next to the camp's headquarters";
        return std::nullopt;
      }
      if (const auto near = nearest_own_city(world, ctx.player, true, cx, cz, 9)) {
        city = near->first;
      } else {
        return "Farms must be built next to one of your cities";
      }
      if (world.count_in_city(city, type) >= ctx.farms_per_city)
        return "This city already supports its maximum number of farms";
      return std::nullopt;
    case types::Placement::nearForest: {
      if (forest_near(world.map(), cx, cz) < 4) return "Woodcutter's camps must be built near a forest";
      const depletion::Camp planned{.id = std::numeric_limits<double>::infinity(), .x = cx, .z = cz};
      if (depletion::camp_trees(world.map(), world.camp_list(), planned).size() < 4)
        return "Too close to another Woodcutter's Camp: the trees here are already its";
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace detail

// Whether the context's player may put a building of `type` centred at
// (x, z), and on which tiles, deposit and city. The first rule that refuses
// gives the text shown to the player.
template <PlacementWorld W>
PlacementResult check_placement(const W& world, const PlacementContext& ctx, std::string_view type, double x,
                                double z) {
  const auto [tx, tz] = footprint_from_center(type, x, z);
  const types::BuildingDef* def = core::defs::building_def_opt(type);
  if (!def) return detail::refuse("Unknown building", tx, tz);
  if (def->age > ctx.age) return detail::refuse(detail::age_refusal(def->age), tx, tz);
  const double size = def->size;
  if (def->wonder && world.wonder_taken(type))
    return detail::refuse("This wonder has already been built", tx, tz);
  if (def->limit && world.count_owned(ctx.player, type) >= *def->limit)
    return detail::refuse("Limit reached", tx, tz);
  if (ctx.camp && std::isfinite(ctx.camp->x)) {
    const std::optional<double> keep = camp_limit(type);
    if (!keep) return detail::refuse("A rebel camp cannot build that", tx, tz);
    if (world.count_owned(ctx.player, type) >= *keep)
      return detail::refuse("The camp has as many of these as it can keep", tx, tz);
    if (data::util::js::hypot(x - ctx.camp->x, z - ctx.camp->z) > 12)
      return detail::refuse("Too far from the camp's headquarters", tx, tz);
  }
  const auto kind = def->placement;
  if (kind == types::Placement::metalDeposit || kind == types::Placement::oilDeposit)
    return detail::place_on_deposit(world, ctx, *def, x, z,
                                    PlacementResult{.ok = false, .reason = std::nullopt, .tx = tx, .tz = tz});
  const double w = static_cast<double>(world.map().w), h = static_cast<double>(world.map().h);
  // Written so that a point that is not a number is out of bounds too.
  if (!(tx >= 1 && tz >= 1 && tx + size <= w - 1 && tz + size <= h - 1))
    return detail::refuse("Out of bounds", tx, tz);
  if (auto why = detail::ground_refusal(world, ctx, *def, tx, tz)) return detail::refuse(*why, tx, tz);
  if (crowds_building(world, type, tx, tz, size))
    return detail::refuse("Too close to another building: leave room for a street", tx, tz);
  if (auto why = detail::territory_refusal(world, ctx, *def, tx, tz)) return detail::refuse(*why, tx, tz);
  const double cx = tx + size / 2, cz = tz + size / 2;
  std::uint32_t city = 0;
  if (auto why = detail::kind_refusal(world, ctx, type, *def, cx, cz, city))
    return detail::refuse(*why, tx, tz);
  const bool farm_city = kind == types::Placement::nearCity && !(ctx.camp && std::isfinite(ctx.camp->x));
  if (!farm_city) {
    const auto near = nearest_own_city(world, ctx.player, false, cx, cz, 999);
    city = near ? near->first : 0;
  }
  if (def->per_city && !ctx.camp && kind != types::Placement::nearCity) {
    if (city == 0) return detail::refuse("Requires a city", tx, tz);
    if (world.count_in_city(city, type) >= *def->per_city)
      return detail::refuse(detail::per_city_refusal(*def->per_city), tx, tz);
  }
  return PlacementResult{.ok = true, .reason = std::nullopt, .tx = tx, .tz = tz, .node = 0, .city = city};
}

// The simulation world's answers to the placement queries: the map, the
// navigation grid's building and node layers, the entity store and the
// world's building and node lists. It only reads the world it holds.
class GameView {
 public:
  explicit GameView(const game::Game& game) : game_(game) {}

  const terrain::GameMap& map() const;
  std::int32_t territory_owner(double x, double z) const;
  std::optional<std::int32_t> building_on_tile(double tx, double tz) const;
  std::optional<std::string_view> building_type_at(double tx, double tz) const;
  std::int32_t node_on_tile(double tx, double tz) const;
  std::optional<terrain::NodeKind> node_kind_of(std::int32_t id) const;
  ::data::util::LentList<PlacementNode> node_list() const;
  ::data::util::LentList<PlacementCity> city_list() const;
  double count_owned(std::int32_t player, std::string_view type) const;
  double count_in_city(std::uint32_t city, std::string_view type) const;
  bool wonder_taken(std::string_view type) const;
  ::data::util::LentList<depletion::Camp> camp_list() const;

 private:
  // The grid index of the tile whose integer parts are (tx, tz); none off
  // the grid.
  std::optional<std::size_t> tile_index(double tx, double tz) const;

  const game::Game& game_;
};

// Where a rising may put one of its own buildings: the rules over the world
// with the player's age, limits and camp; the footprint origin when
// accepted. A slot outside the players is fatal.
std::optional<std::pair<double, double>> place_for(const game::Game& game, std::int32_t slot,
                                                   std::string_view type, double x, double z);

}  // namespace core::sim::placement
