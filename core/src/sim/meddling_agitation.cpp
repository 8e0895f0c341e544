// Foreign agitation: idle merchants on a nation's territory, leaflet
// campaigns on its cities, radio towers near them and a running
// disinformation campaign stir its people; the nation's soldiers may catch
// an agitator standing next to them.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::meddling {

namespace {

namespace types = data::data::types;
namespace js = data::util::js;

// Points added to a nation's foreign total on each pass. For example, two agitating merchants, one
// leaflet city and a running disinformation campaign give 2 + 2 + 3 + 10 = 17.
constexpr double AGITATOR_POINTS = 2;
constexpr double LEAFLET_POINTS = 3;
constexpr double TOWER_POINTS = 2;
constexpr double DISINFO_POINTS = 10;
constexpr double DETECT_RADIUS = 6;
constexpr double TOWER_RANGE = 30;
// The merchant check uses a square of ±10 tiles on each axis; the leaflet and tower ranges are
// straight-line distances.
constexpr double STIR_MERCHANT_BOX = 10;
constexpr double STIR_LEAFLET_RADIUS = 14;

// The periodic pass's sums, kept from pass to pass so that a steady world
// allocates nothing: one total per player and, per tower, which nations it
// reaches.
struct AgitationScratch {
  std::vector<double> acc;
  std::vector<std::uint8_t> reached;
};

// Each thread keeps its own scratch, and meddling_periodic resizes it to the player count on every
// pass.
AgitationScratch& agitation_scratch() {
  thread_local AgitationScratch scratch;
  return scratch;
}

bool agitation_city(const entities::Building& b) { return b.alive && b.typ == "city"; }

// A soldier of `nation` within 6 tiles of the agitator: a living unit that
// is no civilian and can fight.
bool agitator_watched(const game::Game& g, const entities::Unit& agitator, std::int32_t nation) {
  bool found = false;
  g.unit_hash.query(agitator.x, agitator.z, DETECT_RADIUS, game::unit_position(g), [&](std::uint32_t id) {
    const entities::Unit* u = g.unit(id);
    // Units without a definition, of another owner, civilians and units with no attack do not
    // count as watchers.
    if (u == nullptr || u->owner != nation || u->def == nullptr) return true;
    if (u->def->cls == types::UnitClass::civilian || !(u->def->attack > 0)) return true;
    found = true;
    return false;
  });
  return found;
}

// Every agitating merchant adds its points; one watched by the nation's
// soldiers is caught with a small chance, one draw per watched agitator.
void agitators_pass(game::Game& g, std::vector<double>& acc) {
  for (std::size_t i = 0; i < g.units.size(); ++i) {
    const std::uint32_t id = g.units[i];
    const std::int32_t t = agitating(g, id);
    if (t < 0) continue;
    // Points are added before the check for being caught, so an agitator killed on this pass still
    // counts toward this pass's total.
    data::util::at(acc, static_cast<std::size_t>(t)) += AGITATOR_POINTS;
    const entities::Unit& agitator = g.u(id);
    if (!agitator_watched(g, agitator, t)) continue;
    const player::Player& nation = game::player_at(g, t);
    // The chance is 0.01, or 0.02 under a totalitarian government, and doubles with counter
    // intelligence, to at most 0.04.
    double chance = people::totalitarian(nation) ? 0.02 : 0.01;
    if (nation.techs.contains("counter_intelligence")) chance *= 2;
    if (g.rng.next() < chance) {
      // The owner is read before the kill because exposed needs the agitator's owner.
      const std::int32_t owner = agitator.owner;
      g.kill_unit(id, t);
      exposed(g, owner, t, "stirring up discontent in");
    }
  }
}

// Each finished radio tower stirs every foreign nation with a city in its
// range, once however many of its cities it reaches.
void towers_pass(const game::Game& g, std::vector<double>& acc, std::vector<std::uint8_t>& reached) {
  for (const std::uint32_t tower_id : g.buildings) {
    const entities::Building& tower = g.b(tower_id);
    if (!tower.alive || !tower.built || tower.typ != "radio_tower") continue;
    // Flags are cleared per tower, so a tower reaching three cities of one nation adds its 2
    // points to that nation only once.
    std::fill(reached.begin(), reached.end(), 0);
    for (const std::uint32_t city_id : g.buildings) {
      const entities::Building& city = g.b(city_id);
      // may_meddle with the tower's owner leaves out its own cities and those of allies,
      // teammates, nations not yet met and risings.
      if (!agitation_city(city) || !may_meddle(g, tower.owner, city.owner)) continue;
      if (js::hypot(city.x - tower.x, city.z - tower.z) <= TOWER_RANGE)
        data::util::at(reached, static_cast<std::size_t>(city.owner)) = 1;
    }
    for (std::size_t c = 0; c < reached.size(); ++c)
      if (reached[c]) acc[c] += TOWER_POINTS;
  }
}

}  // namespace

std::int32_t agitating(const game::Game& game, std::uint32_t unit) {
  const entities::Unit& u = game.u(unit);
  // Returns a nation only for a living merchant that is idle, not moving, not inside anything and
  // not a raft, whose owner is at age 2 or more.
  if (!u.alive || u.def == nullptr || u.def->line != "merchant") return -1;
  if (!std::holds_alternative<entities::order_kind::Idle>(u.order.kind)) return -1;
  if (u.moving || u.inside != 0 || u.raft_of) return -1;
  const player::Player* owner = game::find_player(game, u.owner);
  if (owner == nullptr || !(owner->age >= 2)) return -1;
  const std::int32_t t = game.territory_owner(u.x, u.z);
  // Units standing on land that no nation holds stir no one.
  if (t < 0) return -1;
  return may_meddle(game, u.owner, t) ? t : -1;
}

double stir_at(const game::Game& game, std::int32_t nation, double x, double z) {
  double g = 1;
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    if (u.def == nullptr || u.def->line != "merchant") continue;
    // The cheap box test runs before agitating, which does the heavier checks.
    if (!(std::abs(u.x - x) <= STIR_MERCHANT_BOX && std::abs(u.z - z) <= STIR_MERCHANT_BOX)) continue;
    if (agitating(game, id) == nation) {
      // One agitating merchant is enough, so the loop stops at the first.
      g = 1.5;
      break;
    }
  }
  for (const game::Leaflets& campaign : game.leaflets) {
    const entities::Building* city = game.ents.find_building(campaign.city);
    if (city == nullptr || !agitation_city(*city) || city->owner != nation) continue;
    // A leaflet city of the nation within 14 tiles doubles the factor, to 2 or 3 depending on
    // whether a merchant is near.
    if (js::hypot(city->x - x, city->z - z) <= STIR_LEAFLET_RADIUS) return 2 * g;
  }
  return g;
}

bool leaflet_target(const game::Game& game, std::int32_t player, std::uint32_t building) {
  const entities::Building* city = game.ents.find_building(building);
  if (city == nullptr || !agitation_city(*city)) return false;
  const player::Player* dropper = game::find_player(game, player);
  // Ids that are not buildings, the dropper's own cities and cities whose owner slot is not valid
  // are refused before is_enemy is asked.
  if (dropper == nullptr || city->owner == player || !game::valid_slot(game, city->owner)) return false;
  return game.is_enemy(player, city->owner) && dropper->age >= 6;
}

void drop_leaflets(game::Game& game, std::uint32_t aircraft, std::uint32_t city) {
  const std::int32_t by = game.u(aircraft).owner;
  const entities::Building& target = game.b(city);
  // A city holds at most one campaign: a new drop replaces the old one, restarts its timer and
  // credits the new dropper.
  std::erase_if(game.leaflets, [&](const game::Leaflets& l) { return l.city == city; });
  game.leaflets.push_back(game::Leaflets{.city = city, .by = by, .until = game.tick + LEAFLET_TICKS});
  game.events.emplace_back(commands::ev::Meddle{.kind = commands::MeddleKind::leaflets,
                                                .actor = by,
                                                .victim = target.owner,
                                                .detail = target.name,
                                                .x = target.x,
                                                .z = target.z});
}

void meddling_periodic(game::Game& game) {
  if (game.rebellions == game::Rebellions::off) return;
  const double now = game.tick;
  std::erase_if(game.leaflets, [&](const game::Leaflets& l) {
    const entities::Building* city = game.ents.find_building(l.city);
    // A campaign ends when `until` is reached or its city is gone or dead. Pruning first means the
    // later game.b lookups only see living cities.
    return !(l.until > now) || city == nullptr || !city->alive;
  });
  AgitationScratch& scratch = agitation_scratch();
  scratch.acc.assign(game.players.size(), 0);
  scratch.reached.assign(game.players.size(), 0);
  agitators_pass(game, scratch.acc);
  for (const game::Leaflets& campaign : game.leaflets)
    data::util::at(scratch.acc, static_cast<std::size_t>(game.b(campaign.city).owner)) += LEAFLET_POINTS;
  towers_pass(game, scratch.acc, scratch.reached);
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    player::Player& p = game.players[i];
    // A dead player's foreign total is left untouched.
    if (!p.alive) continue;
    if (p.disinfo_until > now) scratch.acc[i] += DISINFO_POINTS;
    p.foreign = scratch.acc[i];
  }
}

}  // namespace core::sim::meddling
