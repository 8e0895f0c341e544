// Transports that carry people, stepping out of them and of buildings, the
// walk home, and the periodic repair of custody and captivity.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/groups.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/path_store.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/people_detail.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::people {

// Yields 0 when cargo is absent or not positive, NaN included. Otherwise the cargo is saturated
// into an integer count, so a cargo of 4 gives 4.
std::size_t detail::capacity(const data::data::types::UnitDef& def) {
  if (!def.cargo || !(*def.cargo > 0)) return 0;
  return static_cast<std::size_t>(data::util::js::saturate<std::int64_t>(*def.cargo));
}

std::size_t detail::free_places(const entities::Unit& transport) {
  const std::size_t cap = capacity(*transport.def);
  // Clamps to 0 when more are aboard than the capacity allows, so the unsigned subtraction cannot
  // wrap. Example: capacity 4 with 6 aboard gives 0.
  return cap > transport.aboard.size() ? cap - transport.aboard.size() : 0;
}

namespace {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;
using data::data::types::Domain;
using detail::capacity;
using detail::free_places;

// People within this distance of a transport are rounded up, and a
// leader's captives within it are handed over.
constexpr double ROUND_UP_REACH = 5;
// Angle step between units leaving together, so that no two land on one
// point.
constexpr double SCATTER_ANGLE = 2.399;

// A positive `collect_by` marks a unit as awaiting collection. Boarding, conducting and unloading
// all split passengers on this test.
bool waiting(const entities::Unit& u) { return u.collect_by > 0; }

// Where a unit leaving a transport or building heads for, and how far
// around that point free land is looked for.
struct Exit {
  double x = 0;
  double z = 0;
  std::int32_t search = 0;
  double scatter = 0;
};

std::optional<Exit> leave_transport(entities::Unit& t, std::uint32_t unit,
                                    std::optional<std::pair<double, double>> toward) {
  // Removes the unit from the load. When nothing is left aboard, `conduct` is cleared unless a
  // Load order is still running. The exit point is `radius + 0.5` behind the transport's facing,
  // or toward `toward` when that point is more than 0.1 away. Example: radius 1, facing 0, no
  // target gives an exit at (x, z − 1.5).
  std::erase(t.aboard, unit);
  if (t.aboard.empty() && !std::holds_alternative<ok::Load>(t.order.kind)) t.conduct = false;
  const double r = t.def->radius + 0.5;
  double dx = -js::sin(t.facing), dz = -js::cos(t.facing);
  if (toward) {
    const double ax = toward->first - t.x, az = toward->second - t.z;
    const double len = js::hypot(ax, az);
    if (len > 0.1) {
      dx = ax / len;
      dz = az / len;
    }
  }
  return Exit{.x = t.x + r * dx, .z = t.z + r * dz, .search = 6, .scatter = 0.3};
}

std::optional<Exit> leave_building(entities::Building& b, std::uint32_t unit) {
  std::erase(b.prisoners, unit);
  // Takes the unit out of the prisoners and places it 0.8 past the building's edge on the +z side.
  // The free-land search is wider than for transports, and there is no scatter.
  return Exit{.x = b.x, .z = b.z + b.size * 0.5 + 0.8, .search = 8, .scatter = 0};
}

}  // namespace

bool can_board(const game::Game& game, std::uint32_t passenger, std::uint32_t transport) {
  if (passenger == transport) return false;
  const entities::Unit* p = game.ents.find_unit(passenger);
  const entities::Unit* t = game.ents.find_unit(transport);
  if (p == nullptr || t == nullptr || !p->alive || !t->alive) return false;
  // Neither unit may already be inside something, and the transport must be a cargo type. The
  // passenger must be a land unit without cargo of its own, and not on a raft.
  if (!t->def->cargo || p->inside != 0 || t->inside != 0 || p->raft_of) return false;
  if (p->def->domain != Domain::land || p->def->cargo) return false;
  if (t->aboard.size() >= capacity(*t->def)) return false;
  // A captive already owned by the transport's owner may board unless it is arrested and not
  // waiting. Every other passenger must be waiting.
  if (p->captured_at > 0 && p->owner == t->owner) {
    if (p->arrested_by != 0 && !waiting(*p)) return false;
  } else if (!waiting(*p)) {
    return false;
  }
  // The passenger's waiting state must match everyone already aboard, so one load never mixes
  // waiting and other units.
  for (const std::uint32_t id : t->aboard) {
    const entities::Unit* a = game.unit(id);
    if (a != nullptr && waiting(*a) != waiting(*p)) return false;
  }
  return true;
}

bool board(game::Game& game, std::uint32_t passenger, std::uint32_t transport) {
  if (!can_board(game, passenger, transport)) return false;
  // Ties to a leader, groups and work are released before the order and path are reset. `inside`
  // then points at the transport.
  unlead(game, passenger);
  const std::array<std::uint32_t, 1> ids{passenger};
  groups::leave_groups(game, ids);
  game.release_work(passenger);
  entities::Unit& p = game.um(passenger);
  p.order = entities::Order(ok::Idle{});
  p.queue.clear();
  path_store::drop(p.path);
  p.moving = false;
  p.inside = transport;
  p.anim = entities::ANIM_STANDING;
  entities::Unit& t = game.um(transport);
  t.aboard.push_back(passenger);
  // Because `can_board` keeps a load uniform, this passenger's state is the whole load's.
  t.conduct = waiting(p);
  return true;
}

// Orders nearby people to board, in order of distance, up to the free places. Returns how many
// Board orders it gave.
std::size_t round_up(game::Game& game, std::uint32_t transport, std::uint32_t first) {
  const entities::Unit& t = game.u(transport);
  // (key, id): the unit sent for first, then the nearest.
  std::vector<std::pair<double, std::uint32_t>> found;
  const auto pos = game::unit_position(game);
  game.unit_hash.query(t.x, t.z, ROUND_UP_REACH, pos, [&](std::uint32_t id) {
    const entities::Unit& c = game.u(id);
    const double d = js::hypot(c.x - t.x, c.z - t.z);
    // The hash query is coarse. This exact test trims candidates to the reach and also drops a NaN
    // distance.
    if (!(d <= ROUND_UP_REACH)) return;
    if (id == first) {
      // Key −1 sorts the requested unit before every real distance. Other units count only when
      // idle from work.
      found.emplace_back(-1, id);
    } else if (!c.at_work && c.work_id == 0) {
      found.emplace_back(d, id);
    }
  });
  std::sort(found.begin(), found.end());
  std::size_t left = free_places(t);
  std::size_t ordered = 0;
  for (const auto& [key, id] : found) {
    if (left == 0) break;
    // Units already ordered to board are skipped. `left` counts only places that are free right
    // now.
    if (!can_board(game, id, transport) || std::holds_alternative<ok::Board>(game.u(id).order.kind)) continue;
    unlead(game, id);
    behavior::set_order(game, id, entities::Order(ok::Board{.target = transport}), false);
    left -= 1;
    ordered += 1;
  }
  return ordered;
}

std::size_t hand_to_transport(game::Game& game, std::uint32_t leader, std::uint32_t transport) {
  const entities::Unit* t = game.unit(transport);
  std::size_t left = t != nullptr ? free_places(*t) : 0;
  std::size_t ordered = 0;
  // Copied because `unlead` edits the leader's list during the loop.
  const std::vector<std::uint32_t> led = game.u(leader).leading;
  for (const std::uint32_t id : led) {
    if (left == 0) break;
    const entities::Unit* c = game.unit(id);
    const entities::Unit& l = game.u(leader);
    if (c == nullptr || !(js::hypot(c->x - l.x, c->z - l.z) <= ROUND_UP_REACH)) continue;
    // A captive in reach is released from its leader before the boarding test, so one that cannot
    // board still ends up unled.
    unlead(game, id);
    if (!can_board(game, id, transport)) continue;
    behavior::set_order(game, id, entities::Order(ok::Board{.target = transport}), false);
    left -= 1;
    ordered += 1;
  }
  return ordered;
}

std::size_t unload_at(game::Game& game, std::uint32_t transport, std::uint32_t building) {
  const entities::Building& b = game.b(building);
  const double bx = b.x, bz = b.z, edge = b.size * 0.5;
  const std::int32_t host = b.owner;
  const std::int32_t carrier = game.u(transport).owner;
  bool thanked = false;
  std::size_t out = 0;
  // Copied because stepping out erases each unit from `aboard`.
  const std::vector<std::uint32_t> aboard = game.u(transport).aboard;
  for (const std::uint32_t id : aboard) {
    if (game.unit(id) == nullptr) continue;
    step_out_toward(game, id, std::pair{bx, bz});
    out += 1;
    entities::Unit& u = game.um(id);
    // Only the building owner's own waiting units are released here. They walk to a point 1.5 past
    // the building's edge.
    if (u.owner != host || !waiting(u)) continue;
    u.collect_by = 0;
    u.homeward = false;
    behavior::set_order(game, id, entities::Order(ok::Move{.x = bx, .z = bz + edge + 1.5}), false);
    // A carrier other than the host earns a single released memory per unload, however many it
    // frees.
    if (!thanked && carrier != host) {
      opinion::remember(game, host, carrier, opinion::MemoryKind::released, std::nullopt, 5, 900);
      thanked = true;
    }
  }
  return out;
}

void unload_all(game::Game& game, std::uint32_t transport, std::int32_t killer) {
  const std::vector<std::uint32_t> aboard = game.u(transport).aboard;
  const bool liberator = detail::alive_slot(game, killer);
  for (const std::uint32_t id : aboard) {
    if (game.unit(id) == nullptr) continue;
    step_out_toward(game, id, std::nullopt);
    const entities::Unit& u = game.u(id);
    // When `killer` is a live slot, captives taken from that slot are freed and sent home. All
    // other passengers just step out.
    if (liberator && u.captured_at > 0 && u.origin == killer) detail::free_and_send_home(game, id, killer);
  }
}

void step_out_toward(game::Game& game, std::uint32_t unit, std::optional<std::pair<double, double>> toward) {
  entities::Unit& u = game.um(unit);
  std::optional<Exit> exit;
  if (u.inside != 0) {
    // `inside` is looked up as a unit first, then as a building.
    if (entities::Unit* t = game.ents.find_unit(u.inside)) {
      exit = leave_transport(*t, unit, toward);
    } else if (entities::Building* b = game.ents.find_building(u.inside)) {
      exit = leave_building(*b, unit);
    }
  }
  // Cleared even when the holder no longer exists, so the unit is never left pointing at a
  // vanished host.
  u.inside = 0;
  if (u.pop_off) {
    u.pop_off = false;
    // Population taken from the owner while the unit was held is given back once.
    game::player_at(game, u.owner).pop += u.def->pop;
  }
  if (!exit) return;
  const std::int32_t tile = game.nav.nearest_free_land(exit->search, exit->x, exit->z);
  // With no holder, or no free land found, the unit keeps its position.
  if (tile < 0) return;
  const auto w = static_cast<std::int32_t>(game.nav.w);
  const double a = static_cast<double>(unit) * SCATTER_ANGLE;
  u.x = static_cast<double>(tile % w) + 0.5 + exit->scatter * js::cos(a);
  // Converts the row-major tile index to the tile's centre. Example: w 100, tile 1234 gives (34.5,
  // 12.5) before scatter. The angle comes from the unit id, so units leaving together spread out.
  u.z = static_cast<double>(tile / w) + 0.5 + exit->scatter * js::sin(a);
}

void walk_home(game::Game& game, std::uint32_t unit) {
  const entities::Unit& u = game.u(unit);
  const entities::Building* best = nullptr;
  double best_d = std::numeric_limits<double>::infinity();
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || b.owner != u.owner || b.typ != "city") continue;
    const double d = js::hypot(b.x - u.x, b.z - u.z);
    // The comparison is strict, so the earlier city in the list wins ties. With no living city of
    // the owner's, no order is given.
    if (best == nullptr || d < best_d) {
      best = &b;
      best_d = d;
    }
  }
  if (best == nullptr) return;
  const double x = best->x, z = best->z + best->size * 0.5 + 1;
  behavior::set_order(game, unit, entities::Order(ok::Move{.x = x, .z = z}), false);
}

bool conduct_now(const game::Game& game, std::uint32_t transport) {
  const entities::Unit& t = game.u(transport);
  // A non-empty load follows its first passenger, since all aboard share one waiting state. An
  // empty one follows the target of a running Load order.
  if (!t.aboard.empty()) {
    const entities::Unit* first = game.unit(t.aboard.front());
    return first != nullptr && waiting(*first);
  }
  if (const auto* load = std::get_if<ok::Load>(&t.order.kind)) {
    const entities::Unit* p = game.unit(load->target);
    return p != nullptr && waiting(*p);
  }
  return false;
}

void escorts_periodic(game::Game& game) {
  for (std::size_t i = 0; i < game.units.size(); ++i) {
    const std::uint32_t id = game.units[i];
    entities::Unit& u = game.um(id);
    // Only led units are examined. A unit stays led only if it follows its leader, the leader
    // exists and lists it, they share an owner, and the unit is a captive.
    if (!u.alive || u.led_by == 0) continue;
    const std::uint32_t leader = u.led_by;
    const auto* f = std::get_if<ok::Follow>(&u.order.kind);
    const bool following = f != nullptr && f->target == leader;
    if (following) {
      const entities::Unit* l = game.unit(leader);
      const bool kept = l != nullptr && std::ranges::find(l->leading, id) != l->leading.end() &&
                        l->owner == u.owner && u.captured_at > 0;
      if (kept) continue;
    }
    unlead(game, id);
    // Only a unit that was following is set idle. Any other order is left alone.
    if (following) behavior::set_order(game, id, entities::Order(ok::Idle{}), false);
  }
  // Runs after the first pass has unled units. It drops ids from each leading list whose unit is
  // gone or now led by someone else.
  for (std::size_t i = 0; i < game.units.size(); ++i) {
    const std::uint32_t id = game.units[i];
    entities::Unit& u = game.um(id);
    std::erase_if(u.leading, [&](std::uint32_t c) {
      const entities::Unit* led = game.unit(c);
      return led == nullptr || led->led_by != id;
    });
  }
}

void captivity_periodic(game::Game& game) {
  const std::size_t n = game.players.size();
  std::vector<double> minutes(n, 0), jailed(n, 0);
  for (std::size_t i = 0; i < game.units.size(); ++i) {
    const std::uint32_t id = game.units[i];
    entities::Unit& u = game.um(id);
    if (!u.alive) continue;
    if (u.def->cargo) {
      // Entries whose unit is gone or no longer inside this transport are dropped. `conduct` is
      // then recomputed from what remains.
      std::erase_if(u.aboard, [&](std::uint32_t p) {
        const entities::Unit* a = game.unit(p);
        return a == nullptr || a->inside != id;
      });
      u.conduct = conduct_now(game, id);
    }
    // Once the collection deadline passes outside any holder, the unit stops waiting and heads for
    // its nearest city.
    if (u.inside == 0 && u.collect_by > 0 && u.collect_by <= game.tick) {
      u.collect_by = 0;
      walk_home(game, id);
    }
    entities::Unit& v = game.um(id);
    // Totals are charged to the captive's origin slot, not to its current owner.
    if (v.captured_at > 0 && game::valid_slot(game, v.origin)) {
      // Once per 10 ticks: a full minute's sixtieth inside, half of it
      // outside.
      v.held_min += v.inside != 0 ? 1.0 / 60 : 1.0 / 120;
      const auto o = static_cast<std::size_t>(v.origin);
      minutes[o] += v.held_min;
      if (v.pop_off) jailed[o] += 1;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    player::Player& p = game.players[i];
    p.captivity = minutes[i];
    p.jailed_abroad = jailed[i];
    // The penalty is the jailed count, capped at a third of the smaller of the ceiling and
    // cap-plus-city population. Example: 5 jailed, ceiling 30, cap-plus-city 12 gives min(5, 4) =
    // 4.
    p.cap_penalty = js::min(jailed[i], std::floor(js::min(p.pop_ceiling, p.mods.pop_cap + p.city_pop) / 3));
  }
}

}  // namespace core::sim::people
