// The computer player's internal security: enemy troops near its cities,
// the leaders, recruiters and camps of risings against it, and the arms it
// smuggles to the rebels of a nation its diplomat undermines. Nothing here
// keeps state: what a step starts is carried on by the units' orders, which
// the next turn reads back (hunters are topped up, not sent again).

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/stable_sort.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace ticks = ::core::sim::ticks;

namespace js = ::data::util::js;
namespace entities = ::core::sim::entities;
namespace cmds = ::core::sim::commands;
namespace rebellion = ::core::sim::rebellion;
using ::data::data::types::Domain;
using ::data::data::types::UnitClass;

namespace {

// How far from a city an enemy unit counts as a threat, in tiles.
constexpr double THREAT_REACH = 16;
// How far from a ship the land its threat is met on may lie.
constexpr std::int32_t SHORE_REACH = 10;
// Hunters kept on a rising's leader, pursuers on one recruiter.
constexpr double LEADER_HUNTERS = 3;
constexpr double RECRUITER_PURSUERS = 2;
// Attackers on a known camp: at least this many, or half the army.
constexpr double CAMP_FLOOR = 6;
// A scout probes a rumoured camp on a circle of this share of the rumour's
// radius, turning PROBE_TURN radians every PROBE_TICKS ticks.
constexpr double PROBE_SHARE = 0.6;
constexpr double PROBE_TURN = 2.1;
constexpr double PROBE_TICKS = 90;

constexpr double DEFENCE_NAN = std::numeric_limits<double>::quiet_NaN();

// Where a unit stands; NaN for an id that names no unit, which is then
// never in range and never near.
Pt defence_unit_pt(const Game& game, std::uint32_t id) {
  const entities::Unit* u = game.ents.find_unit(id);
  return u ? Pt{.x = u->x, .z = u->z} : Pt{.x = DEFENCE_NAN, .z = DEFENCE_NAN};
}

bool defence_order_is(const entities::Unit& u, std::string_view tag) { return u.order.t() == tag; }

// The target of the unit's attack order; 0 for any other order.
std::uint32_t defence_attacking(const entities::Unit& u) {
  const auto* a = std::get_if<entities::order_kind::Attack>(&u.order.kind);
  return a ? a->target : 0;
}

std::uint32_t defence_capturing(const entities::Unit& u) {
  const auto* c = std::get_if<entities::order_kind::Capture>(&u.order.kind);
  return c ? c->target : 0;
}

double defence_count(const Game& game, const Ids& army, std::uint32_t target, bool captures) {
  double n = 0;
  for (const std::uint32_t id : army) {
    const entities::Unit& u = game.u(id);
    if (defence_attacking(u) == target || (captures && defence_capturing(u) == target)) n += 1;
  }
  return n;
}

bool defence_land(const entities::Unit& u) { return entities::def_of(u).domain == Domain::land; }

}  // namespace

bool enemy_fighter(const Game& game, std::int32_t player, const entities::Unit& u) {
  if (!u.alive || !game.is_enemy(player, u.owner)) return false;
  const auto& def = entities::def_of(u);
  return def.attack > 0 && def.cls != UnitClass::civilian;
}

void closest_first(const Game& game, Ids& ids, double x, double z) {
  core::ai::stable_sort(ids, [&](std::uint32_t a, std::uint32_t b) {
    const Pt pa = defence_unit_pt(game, a), pb = defence_unit_pt(game, b);
    return num_ord(js::hypot(pa.x - x, pa.z - z), js::hypot(pb.x - x, pb.z - z)) < 0;
  });
}

std::optional<std::uint32_t> AiCore::threat(const Game& game) const {
  for (const std::uint32_t city : cities(game)) {
    const entities::Building& c = game.b(city);
    std::optional<std::uint32_t> found;
    game.unit_hash.query(c.x, c.z, THREAT_REACH, sim::game::unit_position(game), [&](std::uint32_t id) {
      const entities::Unit* u = game.ents.find_unit(id);
      if (u == nullptr || !enemy_fighter(game, index, *u)) return true;
      found = id;
      return false;
    });
    if (found) return found;
  }
  return std::nullopt;
}

void AiCore::defend(const Game& game, const Ids& army, expedition::Expeditions& expeditions) {
  const std::optional<std::uint32_t> e = threat(game);
  if (!e) return;
  CoreHooks hooks(*this);
  Ids free;
  for (const std::uint32_t id : army) {
    const entities::Unit& u = game.u(id);
    if (attackers.contains(id) || u.raft_of) continue;
    if (!defence_order_is(u, "idle") && !defence_order_is(u, "move")) continue;
    if (expeditions.stranded(game, hooks, id)) continue;
    free.push_back(id);
  }
  if (free.empty()) return;
  const entities::Unit& foe = game.u(*e);
  Pt at{.x = foe.x, .z = foe.z};
  if (entities::def_of(foe).domain == Domain::sea) {
    const std::int32_t t = game.nav.nearest_passable(Domain::land, 0, SHORE_REACH, foe.x, foe.z);
    if (t < 0) return;
    at = tile_point(static_cast<std::size_t>(t), game.map.w);
  }
  cmd(cmds::cmd::Move{.ids = std::move(free),
                      .x = at.x,
                      .z = at.z,
                      .queue = std::nullopt,
                      .attack_move = true,
                      .face = std::nullopt});
}

void AiCore::hunt_rebels(const Game& game, const Ids& army, expedition::Expeditions& expeditions) {
  CoreHooks hooks(*this);
  for (std::size_t i = 0; i < game.movements.size(); ++i) {
    const std::int32_t parent = game.movements[i].parent;
    const rebellion::MovementStage stage = game.movements[i].stage;
    const std::uint32_t leader = game.movements[i].leader;
    if (parent != index || stage == rebellion::MovementStage::done) continue;
    const entities::Unit* l = game.unit(leader);
    if (l == nullptr) continue;
    const double hunting = defence_count(game, army, leader, false);
    if (hunting > LEADER_HUNTERS - 1) continue;
    const double lx = l->x, lz = l->z;
    const std::int32_t m = mass_of(game, leader);
    Ids candidates;
    for (const std::uint32_t id : army) {
      const entities::Unit& u = game.u(id);
      if (defence_attacking(u) == leader || !defence_land(u) || u.raft_of) continue;
      if (expeditions.stranded(game, hooks, id) || mass_of(game, id) != m) continue;
      candidates.push_back(id);
    }
    closest_first(game, candidates, lx, lz);
    const Ids sent = slice_to(candidates, LEADER_HUNTERS - hunting);
    if (!sent.empty()) cmd(cmds::cmd::Attack{.ids = sent, .target = leader, .queue = std::nullopt});
  }
}

namespace {

// The living recruiters of the risings against the player that it can see,
// rising by rising, party by party.
Ids defence_recruiters(const Game& game, std::int32_t player) {
  Ids out;
  for (const rebellion::Movement& m : game.movements) {
    if (m.parent != player) continue;
    for (const auto& party : m.recruiters) {
      for (const std::uint32_t id : party.units) {
        const entities::Unit* u = game.unit(id);
        if (u != nullptr && game.can_see_entity(player, *game.ents.get(id))) out.push_back(id);
      }
    }
  }
  return out;
}

// The first rumour of a rising whose camp is `hq`.
const std::tuple<std::int32_t, double, double, double>* defence_rumour(const Game& game,
                                                                       const sim::player::Player& me,
                                                                       std::uint32_t hq) {
  for (const auto& r : me.rumours) {
    for (const rebellion::Movement& m : game.movements) {
      if (m.slot == std::get<0>(r) && m.hq == hq) return &r;
    }
  }
  return nullptr;
}

// Sends the first scout to the next point of its sweep of the camp's
// rumoured area, or has the capital train one.
void defence_probe(AiCore& core, const Game& game, std::uint32_t hq) {
  const auto* rumour = defence_rumour(game, sim::game::player_at(game, core.index), hq);
  if (rumour == nullptr) return;
  const auto [slot, rx, rz, rr] = *rumour;
  for (const std::uint32_t id : core.my_units(game)) {
    const entities::Unit& s = game.u(id);
    if (entities::def_of(s).line != "scout" || s.inside != 0) continue;
    // Only the first scout probes; a busy one is left to finish.
    if (!defence_order_is(s, "idle") || s.moving) return;
    const double a =
        std::floor(ticks::ticks_to_seconds(game.tick) / ticks::ticks_to_seconds(PROBE_TICKS)) * PROBE_TURN;
    core.cmd(cmds::cmd::Move{.ids = {id},
                             .x = rx + js::cos(a) * rr * PROBE_SHARE,
                             .z = rz + js::sin(a) * rr * PROBE_SHARE,
                             .queue = std::nullopt,
                             .attack_move = false,
                             .face = std::nullopt});
    return;
  }
  const std::optional<std::uint32_t> home = core.capital(game);
  if (home && game.b(*home).queue.empty()) core.cmd(train(*home, "scout"));
}

}  // namespace

void AiCore::hunt_camps(const Game& game, const Ids& army) {
  for (const std::uint32_t t : defence_recruiters(game, index)) {
    const double engaged = defence_count(game, army, t, true);
    if (engaged > RECRUITER_PURSUERS - 1) continue;
    Ids candidates;
    for (const std::uint32_t id : army) {
      const entities::Unit& u = game.u(id);
      if (defence_order_is(u, "idle") && defence_land(u)) candidates.push_back(id);
    }
    const Pt p = defence_unit_pt(game, t);
    closest_first(game, candidates, p.x, p.z);
    const Ids sent = slice_to(candidates, RECRUITER_PURSUERS - engaged);
    if (!sent.empty()) cmd(cmds::cmd::Capture{.ids = sent, .target = t});
  }

  std::vector<std::pair<std::uint32_t, bool>> camps;
  for (const rebellion::Movement& m : game.movements) {
    if (m.parent != index || m.hq == 0) continue;
    bool revealed = false;
    for (const std::int32_t s : m.revealed) revealed = revealed || s == index;
    camps.emplace_back(m.hq, revealed);
  }
  const double cap = js::max(CAMP_FLOOR, std::floor(static_cast<double>(army.size()) / 2));
  for (const auto& [hq, revealed] : camps) {
    const entities::Building* camp = game.ents.find_building(hq);
    if (camp == nullptr || !camp->alive) continue;
    const double px = camp->x, pz = camp->z;
    if (revealed && game.can_see_entity(index, *game.ents.get(hq))) {
      const double engaged = defence_count(game, army, hq, false);
      if (engaged >= cap) continue;
      Ids candidates;
      for (const std::uint32_t id : army) {
        const entities::Unit& u = game.u(id);
        if (!defence_order_is(u, "attack") && defence_land(u)) candidates.push_back(id);
      }
      closest_first(game, candidates, px, pz);
      const Ids sent = slice_to(candidates, cap - engaged);
      if (!sent.empty()) cmd(cmds::cmd::Attack{.ids = sent, .target = hq, .queue = std::nullopt});
      continue;
    }
    defence_probe(*this, game, hq);
  }
}

void AiCore::smugglers(const Game& game, const diplomacy::Diplomat& diplomat) {
  const std::int32_t t = diplomat.arms_target;
  if (t < 0) return;
  const std::optional<std::uint32_t> home = capital(game);
  if (!home) return;
  const entities::Building& cap = game.b(*home);
  std::optional<std::uint32_t> city;
  double best = DEFENCE_NAN;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || !b.built || b.owner != t || b.typ != "city") continue;
    const double d = js::hypot(b.x - cap.x, b.z - cap.z);
    if (!city || d < best) {
      city = id;
      best = d;
    }
  }
  if (!city) return;
  bool any = false;
  for (const std::uint32_t id : my_units(game)) {
    const entities::Unit& u = game.u(id);
    if (!entities::def_of(u).smuggler.value_or(false)) continue;
    any = true;
    if (defence_order_is(u, "idle")) cmd(cmds::cmd::Smuggle{.ids = {id}, .target = *city});
  }
  if (any) return;
  const sim::player::Player& me = sim::game::player_at(game, index);
  if (!::data::data::units::line_trainable("smuggler", me.age)) return;
  std::optional<std::uint32_t> fort;
  for (const std::uint32_t id : my_buildings(game, "fort")) {
    const entities::Building& b = game.b(id);
    if (b.built && b.queue.empty()) {
      fort = id;
      break;
    }
  }
  if (!fort) return;
  const Cost cost = me.unit_cost(me.variant_for("smuggler"));
  const Cost reserve = age_reserve(game, false, true);
  if (afford_with_reserve(index, game.players, cost, reserve)) cmd(train(*fort, "smuggler"));
}

}  // namespace core::ai::ai
