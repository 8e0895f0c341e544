// The gather and build orders: workers take a place and a spot at their
// building or resource node and credit their nation's gathering tally every
// tick they work; builders walk to the site and add their effort to it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>

#include "core/src/defs.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/behavior_route.hpp"
#include "core/src/sim/crowd.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/faith.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/path_store.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::behavior {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;
using types::Res;

namespace {

// Per worker per second, in `Res` order.
constexpr double BASE_GATHER[] = {0.3, 0.4, 0.38, 0.3, 0.3, 0.26};
constexpr double FARM_FACTOR = 2.35;
constexpr double FISH_RATE = 0.4;
constexpr double RARE_RATE = 0.3;  // for a rare resource the table does not know
constexpr double REFUSER_FACTOR = 0.5;
// A Mesopotamian farm keeps this much more of what boosts it.
constexpr double MESOPOTAMIAN_FARM_BOOST = 1.2;
// An Islamic nation's rare resources give this much more wealth.
constexpr double ISLAM_RARE_FACTOR = 1.1;
// While tactics are on, a people less content than this works slower.
constexpr double UNREST_APPROVAL = 40;
constexpr double UNREST_FACTOR = 0.85;
// Gathering and trade of a computer player, by its level.
constexpr double AI_EASY_FACTOR = 0.75;
constexpr double AI_MODERATE_FACTOR = 0.92;
constexpr double AI_HARD_FACTOR = 1.0;
constexpr double AI_EXPERT_FACTOR = 1.15;
// A worker farther than this from its chopping spot walks back to it.
constexpr double OFF_SPOT = 0.6;
constexpr double BUILD_REACH = 1.25;
constexpr double MAX_BUILD_RETRIES = 8;
constexpr double BUILD_REPLAN = 20;

constexpr auto WARN = commands::NoticeLevel::warn;

// The unit's place in the worker list, -1 when it is not there.
double place_in(const std::vector<std::uint32_t>& workers, std::uint32_t unit) {
  const auto it = std::find(workers.begin(), workers.end(), unit);
  return it == workers.end() ? -1 : static_cast<double>(it - workers.begin());
}

// The city that holds the building: itself for a city, else its own living
// city; null for none.
const entities::Building* city_of(const game::Game& g, const entities::Building& b) {
  if (b.typ == "city") return &b;
  const entities::Building* city = g.ents.find_building(b.city_id);
  return city != nullptr && city->alive && city->owner == b.owner ? city : nullptr;
}

// A raft carrying a citizen works at offshore buildings as one.
bool works_as_citizen_raft(const entities::Unit& u, const entities::Building& b) {
  return b.offshore && u.raft_of && std::string_view(*u.raft_of) == "citizen";
}

void credit(game::Game& g, std::int32_t owner, Res r, double amount) {
  if (player::Player* p = game::find_player(g, owner)) p->gather_raw[types::idx(r)] += amount;
}

double gather_mult(const game::Game& g, std::int32_t owner, Res r) {
  const player::Player* p = game::find_player(g, owner);
  return p != nullptr ? p->mods.gather[types::idx(r)] : 1.0;
}

// Leaves the unit's old work place for the last place at a building or a
// resource node.
void take_place(game::Game& g, std::uint32_t unit, std::uint32_t place, bool node) {
  g.release_work(unit);
  std::vector<std::uint32_t>& workers = node ? g.nm(place).workers : g.bm(place).workers;
  workers.push_back(unit);
  entities::Unit& w = g.um(unit);
  w.work_id = place;
  w.at_work = false;
}

// One tick of work at a building, by a worker standing at its spot.
void work_building(game::Game& g, std::uint32_t unit, std::uint32_t building, const Spot& spot,
                   bool felling) {
  entities::Unit& u = g.um(unit);
  const entities::Building& b = g.b(building);
  if (b.typ == "university" && u.inside == 0) u.inside = building;
  if (b.offshore && u.inside != building) raft::board_platform(g, unit, building);
  entities::Unit& w = g.um(unit);
  w.anim = entities::ANIM_WORKING;
  // A worker at its spot faces the same way tick after tick.
  w.facing = crowd::atan2(g.trig, unit, spot.fx - w.x, spot.fz - w.z);
  std::size_t tree = 0;
  if (felling) {
    const std::optional<std::size_t> under = nav::tile_under(g.map.w, g.map.h, spot.fx, spot.fz);
    if (!under) return;
    tree = *under;
    if (tree >= g.map.tiles.size() || g.map.tiles[tree] != data::map::terrain::TILE_FOREST) return;
  }
  const types::BuildingDef& def = def_of(b);
  if (!def.gathers) data::util::fatal("building " + std::string(b.typ) + " gathers nothing");
  const Res r = *def.gathers;
  const std::int32_t owner = b.owner;
  double boost = booster_mult(g, building);
  if (b.typ == "farm" && boost > 1 && faith::has(g, owner, "mesopotamian"))
    boost = (boost - 1) * MESOPOTAMIAN_FARM_BOOST + 1;
  const double f = faith::gather_mult(g, owner, b.typ, r, b.x, b.z);
  const double base = BASE_GATHER[static_cast<std::size_t>(r)] * (b.typ == "farm" ? FARM_FACTOR : 1.0);
  const double rate =
      boom_mult(g, building) * boost * base * gather_mult(g, owner, r) * ai_gather_mult(g, owner);
  const double amount =
      f * unrest_mult(g, owner) * rate * (g.u(unit).refuser ? REFUSER_FACTOR : 1.0) * ticks::TICK_SECONDS;
  credit(g, owner, r, amount);
  if (felling) {
    depletion::fell_wood(g, tree, amount);
  } else if (b.node_id != 0) {
    depletion::draw_from_node(g, b.node_id, amount);
  }
}

// The worker's spot at the building; a woodcutter under wood depletion
// takes its own and walks back when it has strayed from it.
Spot spot_at_building(game::Game& g, std::uint32_t unit, std::uint32_t building, bool felling) {
  if (felling) {
    const Spot s = chop_spot(g, building, unit);
    entities::Unit& u = g.um(unit);
    if (u.at_work && js::hypot(s.x - u.x, s.z - u.z) > OFF_SPOT) {
      u.at_work = false;
      u.path_for = entities::path_for::None{};
    }
    return s;
  }
  ensure_work_spots(g, building);
  return spot_at(spots_of(g.ents, building), place_in(g.b(building).workers, unit));
}

// A building full or not for this worker: another of its type with room,
// or the notice that there is none.
void look_elsewhere(game::Game& g, std::uint32_t unit, std::uint32_t oid, const entities::Building& b) {
  if (const auto w = find_workplace(g, unit, b.typ, b.x, b.z)) {
    if (auto* kind = order_mut(g, unit, oid)) {
      if (auto* gather = std::get_if<ok::Gather>(kind)) gather->target = *w;
    }
    g.um(unit).path_for = entities::path_for::None{};
    return;
  }
  const std::string& name = def_of(b).name;
  g.notice(g.u(unit).owner, "full-" + std::string(b.typ),
           "Every " + name + " is fully staffed. Build another.", 200, WARN);
  finish_order(g, unit);
}

}  // namespace

double unrest_mult(const game::Game& game, std::int32_t player) {
  const player::Player* p = game::find_player(game, player);
  return p != nullptr && game.tactics_on() && p->approval < UNREST_APPROVAL ? UNREST_FACTOR : 1.0;
}

double ai_gather_mult(const game::Game& game, std::int32_t player) {
  const player::Player* p = game::find_player(game, player);
  if (p == nullptr || !p->ai) return 1.0;
  switch (*p->ai) {
    case player::AiLevel::easy:
      return AI_EASY_FACTOR;
    case player::AiLevel::moderate:
      return AI_MODERATE_FACTOR;
    case player::AiLevel::hard:
      return AI_HARD_FACTOR;
    case player::AiLevel::expert:
      return AI_EXPERT_FACTOR;
  }
  return 1.0;
}

const types::UnitDef& rider_def(const game::Game& game, const entities::Unit& unit) {
  if (!unit.raft_of) return entities::def_of(unit);
  const player::Player& p = game::player_at(game, unit.owner);
  return core::defs::unit_def(p.variant_for(core::defs::line_successor(*unit.raft_of, p.age)));
}

void do_gather(game::Game& game, std::uint32_t unit) {
  const entities::Unit& u = game.u(unit);
  const auto* order = std::get_if<ok::Gather>(&u.order.kind);
  if (order == nullptr) return;
  const std::uint32_t target = order->target;
  if (const entities::Building* b = game.ents.find_building(target); b != nullptr && b->alive) {
    gather_at_building(game, unit, target);
  } else if (const entities::ResourceNode* n = game.ents.find_node(target); n != nullptr && n->alive) {
    gather_at_node(game, unit, target);
  } else {
    finish_order(game, unit);
  }
}

void gather_at_building(game::Game& game, std::uint32_t unit, std::uint32_t building) {
  entities::Unit& u = game.um(unit);
  entities::Building& b = game.bm(building);
  const std::uint32_t oid = u.order.oid;
  if (b.owner != u.owner) {
    finish_order(game, unit);
    return;
  }
  if (!b.built) {
    if (!rider_def(game, u).can_build.value_or(false)) {
      finish_order(game, unit);
      return;
    }
    u.queue.insert(u.queue.begin(), u.order);
    u.order = entities::Order(ok::Build{.target = building});
    u.path_for = entities::path_for::None{};
    return;
  }
  if (b.offshore && !u.raft_of && u.inside != building) {
    put_out(game, unit, building);
    return;
  }
  if (!can_work_at(*u.def, b) && !works_as_citizen_raft(u, b)) {
    // No building of this type takes this worker, so looking for another
    // would only send it round in circles.
    finish_order(game, unit);
    return;
  }
  if (const entities::Building* city = city_of(game, b); city != nullptr && city->assimilate > 0) {
    game.notice(u.owner, "occupied-work",
                "This " + def_of(b).name +
                    " belongs to an occupied city and cannot be worked until it is assimilated.",
                150, WARN);
    game.release_work(unit);
    finish_order(game, unit);
    return;
  }
  if (u.work_id != building) {
    if (!(static_cast<double>(b.workers.size()) < entities::work_slots(b))) {
      look_elsewhere(game, unit, oid, b);
      return;
    }
    take_place(game, unit, building, false);
  }
  const bool felling = b.typ == "woodcutter" && game.forest_wood.has_value();
  const Spot spot = spot_at_building(game, unit, building, felling);
  if (!arrive_at_work(game, unit, oid, building, spot)) return;
  work_building(game, unit, building, spot, felling);
}

void gather_at_node(game::Game& game, std::uint32_t unit, std::uint32_t node) {
  using data::map::terrain::NodeKind;
  entities::Unit& u = game.um(unit);
  const entities::ResourceNode& n = game.n(node);
  const std::uint32_t oid = u.order.oid;
  const bool fish = n.node_kind == NodeKind::fish, rare = n.node_kind == NodeKind::rare;
  if (n.node_kind == NodeKind::metal || n.node_kind == NodeKind::oil) {
    const entities::Building* on = game.ents.find_building(n.building_id);
    auto* gather = std::get_if<ok::Gather>(&u.order.kind);
    if (on != nullptr && on->alive && gather != nullptr) {
      gather->target = n.building_id;
    } else {
      finish_order(game, unit);
    }
    return;
  }
  const std::string_view line = u.def->line;
  if (!(fish && line == "fishing_boat") && !(rare && line == "merchant")) {
    finish_order(game, unit);
    return;
  }
  if (u.work_id != node) {
    if (!n.workers.empty()) {
      game.notice(u.owner, fish ? "full-node-fish" : "full-node-rare",
                  fish ? "These fish are fully worked." : "This rare resource is fully worked.", 150, WARN);
      finish_order(game, unit);
      return;
    }
    take_place(game, unit, node, true);
  }
  ensure_work_spots(game, node);
  const Spot spot = spot_at(spots_of(game.ents, node), place_in(game.n(node).workers, unit));
  if (!arrive_at_work(game, unit, oid, node, spot)) return;
  entities::Unit& w = game.um(unit);
  w.anim = entities::ANIM_WORKING;
  w.facing = js::atan2(spot.fx - w.x, spot.fz - w.z);
  const std::int32_t owner = w.owner;
  const double level = ai_gather_mult(game, owner);
  if (rare) {
    const entities::ResourceNode& r = game.n(node);
    const auto* def = r.rare ? core::defs::rare_resource_def(*r.rare) : nullptr;
    double amount = def != nullptr ? def->wealth_rate : RARE_RATE;
    if (faith::has(game, owner, "islam")) amount *= ISLAM_RARE_FACTOR;
    credit(game, owner, Res::wealth,
           amount * gather_mult(game, owner, Res::wealth) * level * ticks::TICK_SECONDS);
    return;
  }
  const double amount = gather_mult(game, owner, Res::food) * FISH_RATE * level * ticks::TICK_SECONDS;
  credit(game, owner, Res::food, amount);
  depletion::draw_from_node(game, node, amount);
}

namespace {

// A builder walking to a site too far to work at: walks its path, asks for
// a new one every 20 ticks once it runs out, and gives up after the ninth
// failure.
void walk_to_site(game::Game& g, std::uint32_t unit, std::uint32_t oid, std::uint32_t building) {
  entities::Unit& u = g.um(unit);
  if (serves(u, oid)) {
    const bool usable = u.path_pending || path_left(u);
    if (usable || g.tick < u.repath_at) {
      follow_path(g, unit);
      return;
    }
    u.retries += 1;
    if (u.retries > MAX_BUILD_RETRIES) {
      g.notice(u.owner, "unreachable-build", "A builder could not reach the construction site and gave up.",
               150, WARN);
      finish_order(g, unit);
      return;
    }
  }
  const Spot s = build_spot(g, building, unit);
  entities::Unit& w = g.um(unit);
  w.path_for = entities::path_for::Order{oid};
  w.repath_at = g.tick + BUILD_REPLAN;
  g.request_path(unit, game::point_goal(s.x, s.z));
  follow_path(g, unit);
}

}  // namespace

void do_build(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  const auto* order = std::get_if<ok::Build>(&u.order.kind);
  if (order == nullptr) return;
  const std::uint32_t oid = u.order.oid, target = order->target;
  entities::Building* b = game.ents.find_building(target);
  if (b == nullptr || !b->alive || (b->owner != u.owner && !game.is_ally(u.owner, b->owner)) ||
      !rider_def(game, u).can_build.value_or(false) || (u.raft_of && !b->offshore)) {
    finish_order(game, unit);
    return;
  }
  const bool complete = b->hp >= b->max_hp - 0.01 && b->built;
  if (b->offshore && !u.raft_of && !complete) {
    put_out(game, unit, target);
    return;
  }
  if (complete) {
    const bool may_work = can_work_at(*u.def, *b) || works_as_citizen_raft(u, *b);
    if (b->owner == u.owner && may_work && u.queue.empty() &&
        static_cast<double>(b->workers.size()) < entities::work_slots(*b)) {
      u.order = entities::Order(ok::Gather{.target = target});
      u.path_for = entities::path_for::None{};
    } else {
      finish_order(game, unit);
    }
    return;
  }
  if (game::dist_to(u, *game.ents.get(target)) > BUILD_REACH) {
    walk_to_site(game, unit, oid, target);
    return;
  }
  path_store::drop(u.path);
  u.moving = false;
  u.stuck = 0;
  u.retries = 0;
  u.anim = entities::ANIM_BUILDING;
  u.facing = js::atan2(b->x - u.x, b->z - u.z);
  b->builders += unrest_mult(game, u.owner) * (u.refuser ? REFUSER_FACTOR : 1.0);
}

}  // namespace core::sim::behavior
