// The placement queries answered by the simulation world, and the rules run
// over it for a rising's own buildings.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/src/sim/camp.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::placement {

// GameView answers the placement checker's read-only questions about the game world. It looks up
// tiles on the navigation grid, finds the building or resource node on a tile, lists nodes, cities
// and camps, and counts buildings by owner, by city or by type. place_for builds a
// PlacementContext from the player at a slot and that player's camp site, and runs check_placement
// over a GameView of the game. It returns the accepted tile coordinates, or nothing when the check
// fails. The static_assert checks at compile time that GameView satisfies PlacementWorld.
static_assert(PlacementWorld<GameView>);

const terrain::GameMap& GameView::map() const { return game_.map; }

std::int32_t GameView::territory_owner(double x, double z) const { return game_.territory_owner(x, z); }

std::optional<std::size_t> GameView::tile_index(double tx, double tz) const {
  const double col = std::trunc(tx), row = std::trunc(tz);
  // Written so that NaN lands off the grid too.
  if (!(col >= 0 && row >= 0 && col < static_cast<double>(game_.nav.w) &&
        row < static_cast<double>(game_.nav.h)))
    return std::nullopt;
  // The grid is row-major. With w = 100, tx = 3.7 and tz = 2.2, the index is 2 * 100 + 3 = 203.
  return static_cast<std::size_t>(row) * game_.nav.w + static_cast<std::size_t>(col);
}

std::optional<std::int32_t> GameView::building_on_tile(double tx, double tz) const {
  const std::optional<std::size_t> i = tile_index(tx, tz);
  if (!i) return std::nullopt;
  return data::util::at(game_.nav.bld, *i);
}

std::optional<std::string_view> GameView::building_type_at(double tx, double tz) const {
  const std::optional<std::int32_t> id = building_on_tile(tx, tz);
  // Building ids of 0 or below mean an empty tile. A tile whose id no longer finds a building, or
  // finds a dead one, also gives nothing.
  if (!id || *id <= 0) return std::nullopt;
  const entities::Building* b = game_.ents.find_building(static_cast<std::uint32_t>(*id));
  if (b == nullptr || !b->alive) return std::nullopt;
  return b->typ.view();
}

std::int32_t GameView::node_on_tile(double tx, double tz) const {
  const std::optional<std::size_t> i = tile_index(tx, tz);
  // A tile off the grid gives 0, the same as a tile without a node, so callers need only one test.
  return i ? data::util::at(game_.nav.node, *i) : 0;
}

std::optional<terrain::NodeKind> GameView::node_kind_of(std::int32_t id) const {
  if (id <= 0) return std::nullopt;
  const entities::ResourceNode* n = game_.ents.find_node(static_cast<std::uint32_t>(id));
  if (n == nullptr) return std::nullopt;
  return n->node_kind;
}

::data::util::LentList<PlacementNode> GameView::node_list() const {
  ::data::util::LentList<PlacementNode> out;
  out->reserve(game_.nodes.size());
  for (const std::uint32_t id : game_.nodes) {
    const entities::ResourceNode& n = game_.n(id);
    out.push_back(PlacementNode{.tx = n.tx,
                                .tz = n.tz,
                                .size = n.size,
                                .id = n.id,
                                .building_id = n.building_id,
                                .kind = n.node_kind,
                                .alive = n.alive});
  }
  return out;
}

::data::util::LentList<PlacementCity> GameView::city_list() const {
  ::data::util::LentList<PlacementCity> out;
  for (const std::uint32_t id : game_.buildings) {
    const entities::Building& b = game_.b(id);
    // Only buildings of type "city" are listed. Unfinished ones are listed too, with their built
    // flag, so the checker can tell the two apart.
    if (b.typ != "city") continue;
    out.push_back(PlacementCity{.x = b.x, .z = b.z, .id = b.id, .owner = b.owner, .built = b.built});
  }
  return out;
}

double GameView::count_owned(std::int32_t player, std::string_view type) const {
  return game_.count_owned(player, type);
}

double GameView::count_in_city(std::uint32_t city, std::string_view type) const {
  double count = 0;
  for (const std::uint32_t id : game_.buildings) {
    const entities::Building& b = game_.b(id);
    // Every building tied to the city counts, whoever owns it and whether it is finished or not.
    if (b.city_id == city && b.typ == type) count += 1;
  }
  return count;
}

bool GameView::wonder_taken(std::string_view type) const {
  for (const std::uint32_t id : game_.buildings) {
    const entities::Building& b = game_.b(id);
    // Only a finished building of the type counts, owned by any player; a wonder still under
    // construction does not take it.
    if (b.built && b.typ == type) return true;
  }
  return false;
}

::data::util::LentList<depletion::Camp> GameView::camp_list() const { return depletion::camps_of(game_); }

std::optional<std::pair<double, double>> place_for(const game::Game& game, std::int32_t slot,
                                                   std::string_view type, double x, double z) {
  const player::Player& p = game::player_at(game, slot);
  // The city limit never falls below 1, whatever the modifiers say. Farms per city start at 5 and
  // add the modifier, so a modifier of 0 gives 5.
  const PlacementContext ctx{.camp = camp::camp_site(game, slot),
                             .age = p.age,
                             .city_limit = data::util::js::max(1, p.mods.city_limit),
                             .farms_per_city = p.mods.farms_per_city + 5,
                             .player = slot};
  const PlacementResult r = check_placement(GameView(game), ctx, type, x, z);
  if (!r.ok) return std::nullopt;
  return std::pair{r.tx, r.tz};
}

}  // namespace core::sim::placement
