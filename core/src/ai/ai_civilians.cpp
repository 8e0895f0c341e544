// The player's civilians other than citizens: scholars for its universities,
// merchants for its rare resources, caravans for its own cities and its
// trade-pact partners, and fishing boats. Type tests compare exact ids: a
// later caravan variant has an id of its own and is left to its player.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/src/ai/ai.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
namespace entities = ::core::sim::entities;
namespace commands = ::core::sim::commands;
using ::data::map::terrain::NodeKind;

namespace {

// A university takes scholars while more than this many seats are free.
constexpr double UNIVERSITY_SPARE_SEATS = 2;
// Merchants wanted at most, whatever the rare nodes.
constexpr double MERCHANT_CAP = 8;
// Caravans wanted per own city once the player has two.
constexpr double CARAVANS_PER_CITY = 2;
// A partner's city this close to the market earns nothing.
constexpr double PACT_MIN_DISTANCE = 12;
// Fishing: how far a boat looks for fish, how far around a dock fish count,
// and the probes for the sea of a boat, a dock and a node.
constexpr double FISH_REACH = 40;
constexpr double DOCK_FISH_REACH = 36;
constexpr double BOAT_SEA_PROBE = 3;
constexpr double NODE_SEA_PROBE = 2;
// Boats kept, and on an island the first ones trained without a reserve.
constexpr double BOATS_WANTED = 5;
constexpr double BOATS_WANTED_ISLAND = 8;
constexpr double BOATS_FREE_ISLAND = 4;

// The first finished building of the player of the type.
std::optional<std::uint32_t> civ_first_built(const AiCore& core, const Game& game, std::string_view type) {
  for (const std::uint32_t id : core.my_buildings(game, type)) {
    if (game.b(id).built) return id;
  }
  return std::nullopt;
}

double civ_count(const Game& game, const Ids& units, std::string_view type) {
  double n = 0;
  for (const std::uint32_t id : units) n += game.u(id).typ.view() == type ? 1 : 0;
  return n;
}

// The seats of a building's workplace, absent counting as none.
double civ_seats(const entities::Building& b) {
  return b.def != nullptr ? b.def->workers.value_or(0.0) : 0.0;
}

// A rare node on the player's own land on land mass `mass`; `free_only`
// skips nodes somebody works.
bool civ_rare_here(const Game& game, std::int32_t slot, std::uint32_t node, std::int32_t mass,
                   bool free_only) {
  const entities::ResourceNode& n = game.n(node);
  if (n.node_kind != NodeKind::rare || (free_only && !n.workers.empty())) return false;
  if (game.territory_owner(n.x, n.z) != slot) return false;
  return mass_of(game, node) == mass;
}

void civ_scholars(AiCore& core, const Game& game) {
  for (const std::uint32_t id : core.my_buildings(game, "university")) {
    const entities::Building& u = game.b(id);
    if (!u.built || !u.queue.empty()) continue;
    if (!(civ_seats(u) - static_cast<double>(u.workers.size()) > UNIVERSITY_SPARE_SEATS)) continue;
    // Scholars earn the knowledge an age asks for: then nothing is kept back.
    const Cost reserve = AiCore::next_age_needs(core.index, game.players, types::Res::knowledge)
                             ? Cost{}
                             : core.age_reserve(game, false, true);
    const Cost cost = sim::game::player_at(game, core.index).unit_cost("scholar");
    if (AiCore::afford_with_reserve(core.index, game.players, cost, reserve)) core.cmd(train(id, "scholar"));
  }
}

// The caravan line's next upgrade, researched at the market.
void civ_caravan_upgrade(AiCore& core, const Game& game, std::uint32_t market) {
  const sim::player::Player& me = sim::game::player_at(game, core.index);
  // Absent, negative and NaN tiers all read as the first.
  const std::int64_t tier = std::max<std::int64_t>(js::saturate<std::int64_t>(me.tier("caravan")), 0);
  const types::UnitLine& line = core::defs::unit_line("caravan");
  // Compared before adding one, so that a huge saved tier cannot overflow.
  if (tier >= static_cast<std::int64_t>(line.variants.size()) - 1) return;
  const std::string& variant = line.variants[static_cast<std::size_t>(tier + 1)];
  if (me.age < core::defs::unit_def(variant).age) return;
  const std::string tech = ::data::data::techs::upgrade_tech_id(variant);
  if (!game.may_research(me, tech)) return;
  const Cost cost = me.research_cost(core::defs::tech_def(tech));
  if (AiCore::afford_with_reserve(core.index, game.players, cost, core.age_reserve(game, false, true)))
    core.cmd(research_cmd(market, tech));
}

// Merchants for the rare nodes, caravans for the trade routes, and the
// caravan upgrade: one of the three at most, and none while the market is
// busy.
void civ_market(AiCore& core, const Game& game, std::uint32_t market, const Ids& units) {
  if (!game.b(market).queue.empty()) return;
  const std::int32_t mass = mass_of(game, market);
  double rare = 0;
  for (const std::uint32_t id : game.nodes) rare += civ_rare_here(game, core.index, id, mass, false) ? 1 : 0;
  rare = js::min(rare, MERCHANT_CAP);
  const double merchants = civ_count(game, units, "merchant");
  const double caravans = civ_count(game, units, "caravan");
  const Cost reserve = AiCore::next_age_needs(core.index, game.players, types::Res::wealth)
                           ? Cost{}
                           : core.age_reserve(game, false, true);
  double cities_here = 0;
  const IdList cities = core.cities(game);
  if (naval(core, game)) {
    for (const std::uint32_t id : cities) cities_here += mass_of(game, id) == mass ? 1 : 0;
  } else {
    cities_here = static_cast<double>(cities.size());
  }
  double pact_trips = 0;
  for (std::size_t i = 0; i < game.pacts.size(); ++i) {
    const sim::pacts::Pact pact = game.pacts[i];
    if (pact.a != core.index && pact.b != core.index) continue;
    const std::int32_t partner = pact.a == core.index ? pact.b : pact.a;
    if (!core.pact_cities(game, partner).empty()) pact_trips += js::min(pact.limit[0], pact.limit[1]);
  }
  const sim::player::Player& me = sim::game::player_at(game, core.index);
  const Cost merchant_cost = me.unit_cost("merchant");
  const Cost caravan_cost = me.unit_cost(me.variant_for("caravan"));

  if (merchants < rare && AiCore::afford_with_reserve(core.index, game.players, merchant_cost, reserve)) {
    core.cmd(train(market, "merchant"));
    return;
  }
  const double wanted = (cities_here >= 2 ? CARAVANS_PER_CITY * cities_here : 0) + pact_trips;
  if ((cities_here >= 2 || pact_trips > 0) && wanted > caravans &&
      AiCore::afford_with_reserve(core.index, game.players, caravan_cost, reserve)) {
    // The line's id trains whatever variant the player fields now.
    core.cmd(train(market, "caravan"));
    return;
  }
  if (caravans > 0) civ_caravan_upgrade(core, game, market);
}

// Free seats of a university, less the scholars it is training.
double civ_university_room(const entities::Building& u) {
  double training = 0;
  for (const entities::QueueItem& item : u.queue) {
    const auto* unit = std::get_if<entities::queue_item::Unit>(&item);
    training += unit != nullptr && unit->line == "scholar" ? 1 : 0;
  }
  return civ_seats(u) - static_cast<double>(u.workers.size()) - training;
}

void civ_idle(AiCore& core, const Game& game, const Ids& units, std::optional<std::uint32_t> market) {
  for (const std::uint32_t id : units) {
    const entities::Unit& u = game.u(id);
    if (!is_idle(u)) continue;
    const std::string_view type = u.typ.view();
    if (type == "scholar") {
      for (const std::uint32_t b : core.my_buildings(game, "university")) {
        const entities::Building& uni = game.b(b);
        if (uni.built && civ_university_room(uni) > UNIVERSITY_SPARE_SEATS) {
          core.cmd(gather_cmd(id, b));
          break;
        }
      }
    } else if (type == "caravan") {
      if (market) core.cmd(commands::cmd::Caravan{.ids = {id}, .target = *market});
    } else if (type == "fishing_boat") {
      const double x = u.x, z = u.z;
      const auto sea = static_cast<std::int32_t>(game.sea_near(x, z, BOAT_SEA_PROBE));
      if (const auto fish = AiCore::free_fish(core.index, game, sea, x, z)) core.cmd(gather_cmd(id, *fish));
    } else if (type == "merchant") {
      const std::int32_t mass = mass_of(game, id);
      for (const std::uint32_t n : game.nodes) {
        if (civ_rare_here(game, core.index, n, mass, true)) {
          core.cmd(gather_cmd(id, n));
          break;
        }
      }
    }
  }
}

// Boats fishing in other nations' waters go to free fish of their own, else
// home to the first finished dock.
void civ_foreign_boats(AiCore& core, const Game& game, const Ids& units) {
  for (const std::uint32_t id : units) {
    const entities::Unit& u = game.u(id);
    if (u.typ.view() != "fishing_boat") continue;
    const auto* g = std::get_if<entities::order_kind::Gather>(&u.order.kind);
    if (g == nullptr) continue;
    const entities::ResourceNode* node = game.ents.find_node(g->target);
    if (node == nullptr || core.ours(game, node->x, node->z)) continue;
    const double x = u.x, z = u.z;
    const auto sea = static_cast<std::int32_t>(game.sea_near(x, z, BOAT_SEA_PROBE));
    const std::optional<std::uint32_t> fish = AiCore::free_fish(core.index, game, sea, x, z);
    const std::optional<std::uint32_t> dock = civ_first_built(core, game, "dock");
    if (fish) {
      core.cmd(gather_cmd(id, *fish));
    } else if (dock) {
      const entities::Building& d = game.b(*dock);
      core.cmd(mv({id}, d.x, d.z));
    }
  }
}

}  // namespace

Ids AiCore::pact_cities(const Game& game, std::int32_t other) {
  const std::optional<std::uint32_t> market = civ_first_built(*this, game, "market");
  if (!market) return {};
  const std::int32_t mass = mass_of(game, *market);
  const double mx = game.b(*market).x, mz = game.b(*market).z;
  Ids out;
  for (std::size_t i = 0; i < game.buildings.size(); ++i) {
    const std::uint32_t id = game.buildings[i];
    const entities::Building& b = game.b(id);
    if (!b.alive || !b.built || b.owner != other || b.typ.view() != "city") continue;
    // An infinite offset passes, a NaN one does not.
    if (!(js::hypot(b.x - mx, b.z - mz) > PACT_MIN_DISTANCE)) continue;
    if (mass_of(game, id) == mass) out.push_back(id);
  }
  return out;
}

std::optional<std::uint32_t> AiCore::free_fish(std::int32_t slot, const Game& game, std::int32_t sea,
                                               double x, double z) {
  double best = FISH_REACH;
  std::optional<std::uint32_t> out;
  for (std::size_t i = 0; i < game.nodes.size(); ++i) {
    const std::uint32_t id = game.nodes[i];
    const entities::ResourceNode& n = game.n(id);
    if (n.node_kind != NodeKind::fish || !n.workers.empty() || !n.alive) continue;
    const double t = js::hypot(n.x - x, n.z - z);
    if (!(t < best)) continue;
    const double nx = n.x, nz = n.z;
    if (static_cast<std::int32_t>(game.sea_near(nx, nz, NODE_SEA_PROBE)) != sea) continue;
    if (!ours(slot, game, nx, nz)) continue;
    out = id;
    best = t;
  }
  return out;
}

void AiCore::fishing(const Game& game) {
  if (!seafaring(*this, game)) return;
  const double boats = civ_count(game, my_units(game), "fishing_boat");
  const bool island = geography(game).island;
  if (boats >= (island ? BOATS_WANTED_ISLAND : BOATS_WANTED)) return;
  for (const std::uint32_t id : my_buildings(game, "dock")) {
    const entities::Building& d = game.b(id);
    if (!d.built || !d.queue.empty()) continue;
    const double dx = d.x, dz = d.z;
    const auto sea = static_cast<std::int32_t>(game.sea_near(dx, dz, BOAT_SEA_PROBE));
    double free = 0;
    for (std::size_t i = 0; i < game.nodes.size(); ++i) {
      const entities::ResourceNode& n = game.n(game.nodes[i]);
      if (n.node_kind != NodeKind::fish || !n.alive || !n.workers.empty()) continue;
      if (!(js::hypot(n.x - dx, n.z - dz) < DOCK_FISH_REACH)) continue;
      const double nx = n.x, nz = n.z;
      if (static_cast<std::int32_t>(game.sea_near(nx, nz, NODE_SEA_PROBE)) != sea) continue;
      free += ours(game, nx, nz) ? 1 : 0;
    }
    if (free == 0) continue;
    // An island lives off the sea: its first boats come before any saving.
    const Cost reserve = island && boats < BOATS_FREE_ISLAND ? Cost{} : age_reserve(game, false, true);
    const Cost cost = sim::game::player_at(game, index).unit_cost("fishing_boat");
    if (afford_with_reserve(index, game.players, cost, reserve)) cmd(train(id, "fishing_boat"));
    return;
  }
}

void AiCore::civilians(const Game& game) {
  // Taken once: the idle and the foreign-water checks see the units as the
  // step began.
  const IdList units = my_units(game);
  civ_scholars(*this, game);
  const std::optional<std::uint32_t> market = civ_first_built(*this, game, "market");
  if (market) civ_market(*this, game, *market, units);
  civ_idle(*this, game, units, market);
  civ_foreign_boats(*this, game, units);
  fishing(game);
}

}  // namespace core::ai::ai
