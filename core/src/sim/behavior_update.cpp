// The per-tick update of a unit, and the Idle order: exploring, engaging,
// seizing and escorting.
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/src/sim/air.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/covert.hpp"
#include "core/src/sim/explore.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::behavior {
namespace {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;
using types::Domain;

// Ticks between two automatic target scans of one unit.
constexpr double SCAN_TICKS = 5;
// Attempts of one explore step to find a reachable cell.
constexpr int EXPLORE_ATTEMPTS = 4;
// An explore goal not reached within this distance is given up.
constexpr double GOAL_REACHED = 3;
// Standing soldiers within this distance become the escorted group.
constexpr double ESCORT_GATHER = 7;
// The escort follows once it is farther than this from the group's centre.
constexpr double ESCORT_SLACK = 3;

// Whether the captor still holds `unit` under arrest.
bool holds(const entities::Unit& captor, std::uint32_t unit) {
  const auto* c = std::get_if<ok::Capture>(&captor.order.kind);
  return c != nullptr && c->target == unit;
}

// The position of order kind T in the order variant, so that the dispatch
// below names its cases instead of counting them.
template <class T, std::size_t I = 0>
constexpr std::size_t kind_index() {
  if constexpr (std::is_same_v<T, std::variant_alternative_t<I, entities::OrderKind>>) {
    return I;
  } else {
    return kind_index<T, I + 1>();
  }
}

void dispatch(game::Game& game, std::uint32_t id) {
  const entities::Order& order = game.u(id).order;
  const std::uint32_t oid = order.oid;
  switch (order.kind.index()) {
    case kind_index<ok::Idle>():
      return do_idle(game, id);
    case kind_index<ok::Move>():
      return do_move(game, id);
    case kind_index<ok::Attack>():
      return do_attack(game, id);
    case kind_index<ok::Gather>():
      return do_gather(game, id);
    case kind_index<ok::Build>():
      return do_build(game, id);
    case kind_index<ok::Trade>():
      return do_trade(game, id);
    case kind_index<ok::Rtb>():
      return;  // return to base: aircraft only, which never come here
    case kind_index<ok::Follow>():
      do_follow(game, id, oid);
      return;
    case kind_index<ok::Enter>():
      return do_enter(game, id, oid);
    case kind_index<ok::Capture>():
      return do_capture(game, id);
    case kind_index<ok::Deliver>():
      return do_deliver(game, id);
    case kind_index<ok::Load>():
      return do_load(game, id);
    case kind_index<ok::Board>():
      return do_board(game, id, oid);
    case kind_index<ok::Ability>():
      return covert::do_ability(game, id, order);
    case kind_index<ok::Smuggle>():
      return covert::do_smuggle(game, id, order);
    default:
      return;
  }
}

// A scout goes on foot (and by raft) unless it explores from home.
bool scout_on_foot(const entities::Unit& u) {
  const std::string_view line = u.raft_of ? std::string_view(*u.raft_of) : std::string_view(u.def->line);
  return line == "scout" && !u.explore_home;
}

}  // namespace

void update_unit(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  const types::UnitDef& def = *u.def;
  if (def.domain == Domain::air) {
    air::update_aircraft(game, unit);
    return;
  }
  // A pinned unit reloads at half speed.
  if (u.cooldown > 0)
    u.cooldown -= game.tick < u.pinned_until ? ticks::TICK_SECONDS / 2 : ticks::TICK_SECONDS;
  if (u.anim_until != 0 && game.tick >= u.anim_until) u.anim_until = 0;
  if (u.arrested_by != 0) {
    const entities::Unit* captor = game.unit(u.arrested_by);
    if (captor != nullptr && holds(*captor, unit)) {
      stand_still(u);
      u.anim = entities::ANIM_STANDING;
      return;
    }
    u.arrested_by = 0;
  }
  dispatch(game, unit);
  entities::Unit& after = game.um(unit);
  if (def.hide == types::Hide::idle &&
      (after.moving || !std::holds_alternative<ok::Idle>(after.order.kind))) {
    after.still_since = game.tick;
  }
}

void do_idle(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  u.moving = false;
  if (u.anim_until == 0) u.anim = entities::ANIM_STANDING;
  if (u.explore && explore_step(game, unit)) return;
  entities::Unit& v = game.um(unit);
  const types::UnitDef& def = *v.def;
  if (can_auto_attack(def) && game.tick >= v.scan_at) {
    v.scan_at = game.tick + SCAN_TICKS;
    const double los = st(game, unit).los;
    if (const auto t = find_target(game, unit, los)) {
      game.um(unit).order = entities::Order(ok::Attack{.target = *t, .auto_ = true, .ox = v.x, .oz = v.z});
    } else if (game.tactics_on()) {
      if (const auto s = people::find_seizable(game, unit, los)) {
        game.um(unit).order = entities::Order(ok::Capture{.target = *s});
      }
    }
  }
  if (is_escort(def) && std::fmod(static_cast<double>(unit) + game.tick, 10) == 0) escort_check(game, unit);
}

bool explore_step(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  explore::Tried tried = u.explore_tried ? std::move(*u.explore_tried) : explore::Tried{};
  u.explore_tried.reset();
  if (u.explore_goal) {
    const auto [gx, gz] = *u.explore_goal;
    if (js::hypot(gx - u.x, gz - u.z) > GOAL_REACHED) tried.insert(explore::cell_of(game, gx, gz));
    u.explore_goal.reset();
  }
  const bool on_foot = scout_on_foot(u);
  for (int attempt = 0; attempt < EXPLORE_ATTEMPTS; ++attempt) {
    const auto p = explore::pick_explore_target(game, unit, tried, on_foot);
    if (!p) {
      entities::Unit& v = game.um(unit);
      v.explore_tried = std::move(tried);
      v.explore = false;
      game.notice(v.owner, "explore", "Your scout has explored everywhere it can reach.", 100,
                  commands::NoticeLevel::good);
      return false;
    }
    bool sent = false;
    if (!on_foot) {
      set_order(game, unit, entities::Order(ok::Move{.x = p->first, .z = p->second, .explore = true}), false);
      sent = true;
    } else {
      sent = raft::explore_toward(game, unit, p->first, p->second);
    }
    if (sent) {
      entities::Unit& v = game.um(unit);
      v.explore_tried = std::move(tried);
      v.explore = true;
      v.explore_goal = *p;
      return true;
    }
    tried.insert(explore::cell_of(game, p->first, p->second));
  }
  game.um(unit).explore_tried = std::move(tried);
  return true;
}

bool is_escort(const types::UnitDef& type) {
  return type.cls == types::UnitClass::support && type.domain == Domain::land;
}

bool is_soldier(const entities::Unit& escort, const entities::Unit& other) {
  return other.id != escort.id && other.inside == 0 && other.owner == escort.owner &&
         other.def->domain == Domain::land && can_auto_attack(*other.def);
}

namespace {

// The escorted soldiers still near (within 20) and those of them marching
// or fighting, with the centre of the latter.
struct EscortCount {
  int near = 0;
  int kept = 0;
  double sx = 0;
  double sz = 0;
};

template <class Visit>
void each_escorted(game::Game& game, const entities::Unit& u, Visit&& visit) {
  for (const std::uint32_t id : *u.escort) {
    const entities::Unit* s = game.unit(id);
    if (s == nullptr || !is_soldier(u, *s) || !(js::hypot(s->x - u.x, s->z - u.z) <= ESCORT_REACH)) continue;
    const std::string_view tag = s->order.t();
    visit(*s, tag == "move" || tag == "attack");
  }
}

// Follows the marching part of the escorted group when at least half of it
// marches; whether the group was judged so (whatever the distance).
bool follow_escorted(game::Game& game, std::uint32_t unit) {
  const entities::Unit& u = game.u(unit);
  EscortCount c;
  each_escorted(game, u, [&](const entities::Unit& s, bool kept) {
    c.near += 1;
    if (!kept) return;
    c.kept += 1;
    c.sx += s.x;
    c.sz += s.z;
  });
  if (c.kept == 0 || c.near > 2 * c.kept) return false;
  const double cx = c.sx / c.kept, cz = c.sz / c.kept;
  if (!(js::hypot(u.x - cx, u.z - cz) > ESCORT_SLACK)) return true;
  std::uint32_t leader = 0;
  double best = std::numeric_limits<double>::infinity();
  std::vector<std::uint32_t> kept;
  each_escorted(game, u, [&](const entities::Unit& s, bool marching) {
    if (!marching) return;
    kept.push_back(s.id);
    const double d = js::hypot(s.x - cx, s.z - cz);
    if (d < best || leader == 0) {
      best = d;
      leader = s.id;
    }
  });
  set_order(game, unit, entities::Order(ok::Follow{.target = leader, .auto_ = true}), false);
  game.um(unit).escort = std::move(kept);
  return true;
}

// The standing soldiers within 7 become the escorted group; the list keeps
// its storage from check to check.
void gather_escorted(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  std::vector<std::uint32_t> list = u.escort ? std::move(*u.escort) : std::vector<std::uint32_t>{};
  list.clear();
  const auto position = game::unit_position(game);
  game.unit_hash.query(u.x, u.z, ESCORT_GATHER, position, [&](std::uint32_t id) {
    const entities::Unit* s = game.ents.find_unit(id);
    if (s == nullptr || !s->alive || !is_soldier(u, *s) || s->moving) return;
    const double dx = s->x - u.x, dz = s->z - u.z;
    if (dx * dx + dz * dz <= ESCORT_GATHER * ESCORT_GATHER && js::hypot(dx, dz) <= ESCORT_GATHER) {
      list.push_back(id);
    }
  });
  if (list.empty()) {
    u.escort.reset();
  } else {
    u.escort = std::move(list);
  }
}

}  // namespace

void escort_check(game::Game& game, std::uint32_t unit) {
  const entities::Unit& u = game.u(unit);
  if (u.escort && !u.escort->empty() && follow_escorted(game, unit)) return;
  gather_escorted(game, unit);
}

}  // namespace core::sim::behavior
