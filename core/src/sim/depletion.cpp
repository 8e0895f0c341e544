/*
 * Gives forests and resource deposits finite stocks when a depletion mode is set, draws them down,
 * and sends alerts when they run low or run out. init_depletion fills g.forest_wood with one equal
 * amount per forest tile and scales each metal, oil and fish node by the mode factor and its
 * richness; metal and oil are then topped up to a floor per seat. draw_from_node and fell_wood
 * subtract from these stocks: an exhausted node is removed, and a bare forest tile becomes grass
 * and is appended to g.cleared_tiles. depletion_periodic reads that list through the
 * g.cleared_checked cursor to abandon camps with no trees left. A missing forest_wood means
 * depletion is off, and the wood functions then do nothing or report infinity.
 */
#include "core/src/sim/depletion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::depletion {
namespace {

namespace js = data::util::js;
namespace terrain = data::map::terrain;
using terrain::NodeKind;

// Reach of a camp, and how near an older camp must stand to claim trees.
constexpr double REACH = 4.5;
// Two camps can reach the same tile only when they stand within 2 × 4.5 = 9 of each other, so a
// radius of 10 catches every camp that could share a tile.
constexpr double NEIGHBOUR = 10;
// A camp is re-examined when a tile this near it was felled.
constexpr double FELLED_NEAR = 5;
// Warnings come when a tenth is left.
constexpr double LOW_SHARE = 0.1;
// Wood per forest tile: at least this much times the mode factor...
constexpr double TILE_WOOD_FLOOR = 400;
// ...and at least this much per seat spread over the whole forest.
constexpr double FOREST_PER_SEAT = 140000;
// A felled tile whose difference is at most this (it rounds to zero in
// single precision, or is negative) is bare.
const double BARE = std::ldexp(1.0, -150);

// Stock per node before the mode factor and richness are applied. Other kinds get 0, but
// init_depletion never rescales them.
double base_amount(NodeKind kind) {
  switch (kind) {
    case NodeKind::metal:
      return 12000;
    case NodeKind::oil:
      return 10000;
    case NodeKind::fish:
      return 1500;
    default:
      return 0;
  }
}

// Unbuilt camps count as standing. Callers that need a finished camp also check `built`.
bool standing_camp(const entities::Building& b) { return b.alive && b.typ == "woodcutter"; }

std::string_view display_name(const entities::Building& b) {
  return b.def != nullptr ? std::string_view(b.def->name) : std::string_view(b.typ);
}

// Raises the nodes of one kind so that together they hold at least `need`;
// only the rich ones when there are any.
void top_up(game::Game& g, NodeKind kind, double need) {
  // Sums the full stock of every node of this kind and marks the rich ones. If the total falls
  // short of `need`, only the raised set (the rich nodes, or all nodes when none are rich) is
  // multiplied so that the untouched nodes plus the scaled set reach `need`. Example: need 70000,
  // rich nodes hold 20000 and the others 30000; the factor is (70000 − 30000) / 20000 = 2, so the
  // rich nodes end at 40000.
  std::vector<entities::ResourceNode*> all, rich;
  double total = 0;
  for (const std::uint32_t id : g.nodes) {
    entities::ResourceNode& n = g.nm(id);
    if (n.node_kind != kind) continue;
    all.push_back(&n);
    if (n.rich > 1) rich.push_back(&n);
    total += n.full;
  }
  // If there are no nodes of this kind there is nothing to raise. If the stock is already enough,
  // nothing changes.
  if (all.empty() || total >= need) return;
  const std::vector<entities::ResourceNode*>& raised = rich.empty() ? all : rich;
  double s = 0;
  for (const entities::ResourceNode* n : raised) s += n->full;
  const double others = total - s;
  // total − others equals s, the stock of the raised set. Its max(1, …) prevents a division by
  // zero. The outer max keeps the factor from going below 1, so nodes are never shrunk.
  const double factor = js::max(1, (need - others) / js::max(1, total - others));
  for (entities::ResourceNode* n : raised) {
    // Rounding up keeps whole units, so the new total can exceed `need` slightly. Setting `left`
    // again makes each raised node start full.
    n->full = std::ceil(n->full * factor);
    n->left = n->full;
  }
}

// Every forest tile gets the same wood: the larger of 400 × factor and 140000 × seats spread over
// the forest tile count. Example: 2 seats and 700 forest tiles in moderate mode give max(200, 400)
// = 400. A map with no forest gets 0, which avoids dividing by zero.
void fill_forest(game::Game& g, double a, double seats) {
  const std::vector<std::uint8_t>& tiles = g.map.tiles;
  const auto forest = static_cast<double>(std::count(tiles.begin(), tiles.end(), terrain::TILE_FOREST));
  const float per_tile =
      forest == 0 ? 0.0F : static_cast<float>(js::max(TILE_WOOD_FLOOR * a, FOREST_PER_SEAT * seats / forest));
  std::vector<float> wood(tiles.size(), 0.0F);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    if (tiles[i] == terrain::TILE_FOREST) wood[i] = per_tile;
  }
  // From here on, a present forest_wood switches on fell_wood, wood_in_reach and
  // depletion_periodic.
  g.forest_wood = std::move(wood);
}

std::string what_of(NodeKind kind) {
  if (kind == NodeKind::fish) return "A school of fish";
  return "A " + std::string(terrain::as_str(kind)) + " deposit";
}

// Marks the node dead, takes it off the navigation grid and lists it in nodes_gone before any
// alert goes out. The building owner is alerted first, with the longer "abandoned" text.
// node_owners then lists that owner again under the same key, but alert sends each key only once
// per player, so that owner gets only the first message.
void exhaust(game::Game& g, std::uint32_t node) {
  entities::ResourceNode& n = g.nm(node);
  n.left = 0;
  n.alive = false;
  clear_footprint(g, n);
  g.nodes_gone.push_back(node);
  const double x = n.x, z = n.z;
  const std::string message = n.node_kind == NodeKind::fish
                                  ? std::string("A school of fish has been fished out")
                                  : what_of(n.node_kind) + " has run out";
  const std::string key = "gone-" + std::to_string(node);
  const std::uint32_t site = n.building_id;
  const entities::Building* mine = site != 0 ? g.ents.find_building(site) : nullptr;
  if (mine != nullptr && mine->alive) {
    alert(g, mine->owner, key, message + ": the " + std::string(display_name(*mine)) + " there is abandoned.",
          x, z);
  }
  for (const std::int32_t p : node_owners(g.ents, node)) alert(g, p, key, message + ".", x, z);
  // The building is looked up again, rather than reusing the earlier pointer, before it is
  // destroyed.
  mine = site != 0 ? g.ents.find_building(site) : nullptr;
  if (mine != nullptr && mine->alive) g.destroy_building(site, -1);
}

// low_warned is set first, so draw_from_node never warns about this node a second time.
void warn_low(game::Game& g, std::uint32_t node) {
  entities::ResourceNode& n = g.nm(node);
  n.low_warned = true;
  const std::string text = what_of(n.node_kind) + " is running low: 10% left.";
  const std::string key = "low-" + std::to_string(node);
  const double x = n.x, z = n.z;
  for (const std::int32_t p : node_owners(g.ents, node)) alert(g, p, key, text, x, z);
}

// The camp as the reach rule sees it: its entry among the standing camps,
// or its own position when it no longer stands.
data::util::LentList<std::size_t> trees_of(const game::Game& g, std::uint32_t camp) {
  // A standing camp is also in camps_of, but camp_trees skips it because its own id is not lower
  // than itself. A fallen camp is still judged from its recorded position.
  const entities::Building& b = g.b(camp);
  return camp_trees(g.map, camps_of(g), Camp{.id = static_cast<double>(camp), .x = b.x, .z = b.z});
}

// On a camp's first pass, the wood now in reach becomes its baseline in wood_full. Later passes
// warn once when the wood left falls to a tenth of that baseline. Example: a baseline of 8000
// warns at 800 or less.
void warn_camps(game::Game& g) {
  for (std::size_t i = 0; i < g.buildings.size(); ++i) {
    const std::uint32_t id = g.buildings[i];
    const entities::Building& b = g.b(id);
    if (!standing_camp(b) || !b.built || b.low_warned) continue;
    const double left = wood_in_reach(g, id);
    entities::Building& camp = g.bm(id);
    if (camp.wood_full == 0) {
      camp.wood_full = left;
    } else if (left <= LOW_SHARE * camp.wood_full) {
      camp.low_warned = true;
      alert(g, camp.owner, "low-" + std::to_string(id),
            "A " + std::string(display_name(camp)) + " is running low: " + wood_amount(left) +
                " wood left in reach. Build another by the forest.",
            camp.x, camp.z);
    }
  }
}

// Only tiles cleared since the last call are examined. The cursor is clamped in case the list is
// shorter than it, and it is advanced before any camp is handled, so each tile is considered once.
void abandon_felled_camps(game::Game& g) {
  const std::size_t from = std::min(g.cleared_checked, g.cleared_tiles.size());
  const std::size_t to = g.cleared_tiles.size();
  g.cleared_checked = to;
  if (from == to) return;
  const std::size_t w = g.map.w;
  for (std::size_t i = 0; i < g.buildings.size(); ++i) {
    const std::uint32_t id = g.buildings[i];
    const entities::Building& b = g.b(id);
    if (!standing_camp(b) || !b.built) continue;
    bool near = false;
    for (std::size_t k = from; k < to && !near; ++k) {
      const std::size_t t = g.cleared_tiles[k];
      // Converts a tile index to the centre of its tile. Example: w = 100 and t = 205 give (5.5,
      // 2.5).
      const double cx = static_cast<double>(t % w) + 0.5, cz = static_cast<double>(t / w) + 0.5;
      near = js::hypot(cx - b.x, cz - b.z) <= FELLED_NEAR;
    }
    // A camp near newly felled forest is destroyed only if no tile is left that the older-camp
    // rule lets it fell.
    if (!near || forest_in_reach(g, id) != 0) continue;
    alert(g, b.owner, "felled-" + std::to_string(id),
          "A " + std::string(display_name(b)) +
              " has cut down every tree in reach and is abandoned: build another by the forest.",
          b.x, b.z);
    g.destroy_building(id, -1);
  }
}

}  // namespace

// Walks the node's size × size square from (tx, tz), skips cells outside the grid, and clears this
// node's id from each cell.
void clear_footprint(game::Game& g, const entities::ResourceNode& n) {
  nav::NavGrid& grid = g.nav;
  const auto id = static_cast<std::int32_t>(n.id);
  for (double tz = n.tz; tz <= n.tz + n.size - 1; tz += 1) {
    for (double tx = n.tx; tx <= n.tx + n.size - 1; tx += 1) {
      if (!grid.in_bounds(static_cast<std::int64_t>(tx), static_cast<std::int64_t>(tz))) continue;
      const std::size_t i = static_cast<std::size_t>(tz) * grid.w + static_cast<std::size_t>(tx);
      grid.clear_node(i, id);
    }
  }
  // Marks the grid's components for rebuilding and bumps the grid version, so anything keyed on
  // that version sees the change.
  grid.comp_dirty = true;
  ++grid.version;
}

double depletion_factor(Depletion mode) {
  switch (mode) {
    case Depletion::gradual:
      return 1;
    case Depletion::moderate:
      return 0.5;
    case Depletion::fast:
      return 0.25;
    case Depletion::off:
      break;
  }
  // `off` and any value outside the enum give 0.
  return 0;
}

void init_depletion(game::Game& game) {
  // An absent option counts as off. The early return leaves forest_wood unset and the node stocks
  // untouched.
  const Depletion mode = game.settings.depletion.value_or(Depletion::off);
  if (mode == Depletion::off) return;
  const double a = depletion_factor(mode);
  // Counts at least one seat, so a match with no players still gets the per-seat floors.
  const double seats = js::max(1, static_cast<double>(game.settings.players.size()));
  fill_forest(game, a, seats);
  for (const std::uint32_t id : game.nodes) {
    entities::ResourceNode& n = game.nm(id);
    if (n.node_kind != NodeKind::metal && n.node_kind != NodeKind::oil && n.node_kind != NodeKind::fish)
      continue;
    // Example: gradual mode (factor 1) and a metal node with richness 2 give 12000 × 1 × 2 =
    // 24000.
    n.full = base_amount(n.node_kind) * a * n.rich;
    n.left = n.full;
  }
  // Fish is not topped up. Metal is raised to at least 70000 per seat and oil to at least 35000
  // per seat.
  top_up(game, NodeKind::metal, 70000 * seats);
  top_up(game, NodeKind::oil, 35000 * seats);
}

void draw_from_node(game::Game& game, std::uint32_t node, double amount) {
  entities::ResourceNode& n = game.nm(node);
  // An exhausted node is gone for good: a late draw must not list it twice.
  if (!std::isfinite(n.left) || !n.alive) return;
  n.left -= amount;
  // One large draw can take a node from above 10% to zero; it is then exhausted without a low
  // warning. Example: with full 12000, a node warns once when it reaches 1200 or less.
  if (n.left <= 0) {
    exhaust(game, node);
  } else if (n.left <= LOW_SHARE * n.full && !n.low_warned) {
    warn_low(game, node);
  }
}

void fell_wood(game::Game& game, std::size_t tile, double amount) {
  if (!game.forest_wood) return;
  std::vector<float>& wood = *game.forest_wood;
  // The index must fit the map tiles, the wood list and the navigation tiles. Any mismatch is
  // fatal.
  if (tile >= game.map.tiles.size() || tile >= wood.size() || tile >= game.nav.tiles.size()) {
    data::util::fatal("tile " + std::to_string(tile) + " outside the map");
  }
  // A tile that is no longer forest, such as one already felled, is left alone.
  if (game.map.tiles[tile] != terrain::TILE_FOREST) return;
  // The difference is computed in double precision before it is stored back as a float, so the
  // BARE test decides whether any stock would survive storage.
  const double left = static_cast<double>(wood[tile]) - amount;
  if (left > BARE) {
    wood[tile] = static_cast<float>(left);
    return;
  }
  wood[tile] = 0;
  // The bare tile becomes grass in both the map and the navigation copy. It becomes land for
  // movement, the grid is marked for rebuilding, and the tile is queued for abandon_felled_camps.
  game.map.tiles[tile] = terrain::TILE_GRASS;
  game.nav.tiles[tile] = terrain::TILE_GRASS;
  game.nav.set_terrain(tile, nav::CLASS_LAND);
  game.nav.comp_dirty = true;
  ++game.nav.version;
  game.cleared_tiles.push_back(tile);
}

data::util::LentList<std::size_t> forest_reach(std::span<const std::uint8_t> tiles, std::size_t w,
                                               std::size_t h, double x, double z) {
  ::data::util::LentList<std::size_t> out;
  const double wd = static_cast<double>(w), hd = static_cast<double>(h);
  // Scans the square around (x, z), clamped to the map, then keeps the forest tiles whose centres
  // lie within reach. Example: for a camp at (10, 10), tile (5, 10) has its centre at (5.5, 10.5),
  // 4.53 away, so it is left out.
  for (double tz = js::max(0, std::floor(z - REACH)); tz <= js::min(hd - 1, z + REACH); tz += 1) {
    for (double tx = js::max(0, std::floor(x - REACH)); tx <= js::min(wd - 1, x + REACH); tx += 1) {
      const std::size_t i = static_cast<std::size_t>(tz) * w + static_cast<std::size_t>(tx);
      // The size check also covers a tile list shorter than w × h.
      if (i < tiles.size() && tiles[i] == terrain::TILE_FOREST &&
          js::hypot(tx + 0.5 - x, tz + 0.5 - z) <= REACH) {
        out.push_back(i);
      }
    }
  }
  return out;
}

data::util::LentList<std::size_t> camp_trees(const data::map::terrain::GameMap& map,
                                             const std::vector<Camp>& camps, const Camp& camp) {
  ::data::util::LentList<const Camp*> older;
  for (const Camp& c : camps) {
    // Older means a lower id. A planned camp with id +infinity therefore treats every standing
    // camp within 10, built or not, as older.
    if (c.id < camp.id && js::hypot(c.x - camp.x, c.z - camp.z) <= NEIGHBOUR) older.push_back(&c);
  }
  ::data::util::LentList<std::size_t> trees = forest_reach(map.tiles, map.w, map.h, camp.x, camp.z);
  if (older.empty()) return trees;
  const std::size_t w = map.w;
  // A tile is removed if it lies within reach of any older neighbour, so the older camp keeps
  // every shared tile.
  std::erase_if(*trees, [&](std::size_t t) {
    const double cx = static_cast<double>(t % w) + 0.5, cz = static_cast<double>(t / w) + 0.5;
    return std::any_of(older.begin(), older.end(),
                       [&](const Camp* c) { return js::hypot(cx - c->x, cz - c->z) <= REACH; });
  });
  return trees;
}

data::util::LentList<Camp> camps_of(const game::Game& game) {
  ::data::util::LentList<Camp> out;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    // The id is widened to double so it compares directly with a planned camp's +infinity.
    if (standing_camp(b)) out.push_back(Camp{.id = static_cast<double>(id), .x = b.x, .z = b.z});
  }
  return out;
}

std::size_t forest_in_reach(const game::Game& game, std::uint32_t camp) {
  // Counts tiles, not wood. Felled tiles have become grass, so they no longer appear.
  return trees_of(game, camp).size();
}

double wood_in_reach(const game::Game& game, std::uint32_t camp) {
  // Without depletion the id is still checked through b(), which is fatal for an unknown building,
  // before infinity is returned.
  if (!game.forest_wood) {
    (void)game.b(camp);  // the id must still name a building
    return std::numeric_limits<double>::infinity();
  }
  const ::data::util::LentList<std::size_t> trees = trees_of(game, camp);
  double sum = 0;
  // Adds up the per-tile floats in double precision.
  for (const std::size_t t : trees) sum += static_cast<double>(data::util::at(*game.forest_wood, t));
  return sum;
}

std::vector<std::int32_t> node_owners(const entities::Entities& ents, std::uint32_t node) {
  const entities::ResourceNode& n = ents.node(node);
  std::vector<std::int32_t> out;
  auto add = [&](std::int32_t p) {
    // Linear search for duplicates: the list of owners stays short, and the order in which owners
    // are first seen is kept.
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  };
  if (n.building_id != 0) {
    const entities::Building* b = ents.find_building(n.building_id);
    if (b != nullptr && b->alive) add(b->owner);
  }
  for (const std::uint32_t id : n.workers) {
    const entities::Unit* u = ents.find_unit(id);
    if (u != nullptr && u->alive) add(u->owner);
  }
  return out;
}

void alert(game::Game& game, std::int32_t player, std::string_view key, std::string_view text, double x,
           double z) {
  // A slot that names no player is ignored.
  player::Player* seat = game::find_player(game, player);
  if (seat == nullptr) return;
  player::Player& p = *seat;
  // A key once recorded blocks every later alert with that key to this player. The code here never
  // removes keys.
  if (p.last_notice.contains(std::string(key))) return;
  p.last_notice.insert_or_assign(std::string(key), game.tick);
  game.events.emplace_back(commands::ev::Alert{.player = player,
                                               .text = std::string(text),
                                               .x = x,
                                               .z = z,
                                               .level = commands::NoticeLevel::warn,
                                               .banner = std::nullopt});
}

// Examples: 999.4 gives "999", 1234 gives "1.2K", 9960 gives "10K" (round(99.6) = 100, divided by
// 10), and 15600 gives "16K".
std::string wood_amount(double amount) {
  if (amount < 1000) return js::num_to_string(js::round(amount));
  if (amount < 10000) return js::num_to_string(js::round(amount / 100) / 10) + "K";
  return js::num_to_string(js::round(amount / 1000)) + "K";
}

void depletion_periodic(game::Game& game) {
  if (!game.forest_wood) return;
  // When called every 10 ticks, only the call whose tick falls in the first 10 of each 50 passes,
  // so camps are warned about once per 50 ticks. The felled-camp check runs on every call.
  if (std::fmod(game.tick, 50) < 10) warn_camps(game);
  abandon_felled_camps(game);
}

}  // namespace core::sim::depletion
