// Battle lines: forming a company's line from its soldiers nearby, turning
// and advancing it, walking each soldier to its slot, and close order.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/path_store.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/tactics.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::tactics {

namespace {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
namespace ok = entities::order_kind;

constexpr double FRESH_TICKS = 40;         // a line stepped with this recently is kept as it is
constexpr double CURRENT_TICKS = 15;       // ... and marching members hold their slots this long
constexpr double GATHER_RADIUS = 10;       // soldiers this near the unit join its company's line
constexpr double TURN_COSINE = 0.35;       // a target further off the facing turns the line
constexpr double QUIET_TICKS = 15;         // ... once no one fired and the line stood this long
constexpr double HOLD_TICKS = 5;           // the line holds this long after someone was in reach
constexpr double SETTLE_TICKS = 10;        // a new line stands this long before advancing
constexpr double PUSH_TICKS = 30;          // after this it advances even when ranks are ragged
constexpr double IN_PLACE = 0.7;           // a member this near its slot counts as in place
constexpr double IN_PLACE_SHARE = 0.6;     // the line advances when this share is in place
constexpr double AT_SLOT = 0.35;           // a soldier this near its slot stands
constexpr double FIRING_SLOT = 1.2;        // ... and fires from this near it
constexpr double MELEE_CLOSING = 1.6;      // melee lines fight freely this far beyond reach
constexpr double SAME_PATH = 0.25;         // a path ending this near the slot is kept
constexpr double CLOSE_ORDER_REACH = 1.4;  // how far a pikeman looks for heavy infantry
constexpr int CLOSE_ORDER_NEIGHBOURS = 2;  // ... and how many it needs

// The point of a slot (a along the front, b back from it).
std::pair<double, double> at(const Line& l, const std::array<double, 2>& slot) {
  const double a = slot[0], b = slot[1];
  return {l.cx - a * l.dz - b * l.dx, l.cz + a * l.dx - b * l.dz};
}

bool fresh(const Line& l, double now) { return now - l.seen <= FRESH_TICKS; }

const std::array<double, 2>& slot_at(const Line& l, std::uint32_t unit) {
  const auto it = l.slots.find(unit);
  if (it == l.slots.end()) ::data::util::fatal("no entry found for key");
  return it->second;
}

// A soldier of the company that stands ready to fight in line.
bool joins(const entities::Unit& o, const entities::Unit& u) {
  if (!o.alive || o.owner != u.owner || !(o.typ == u.typ) || o.group != u.group || o.inside != 0 || o.bayonet)
    return false;
  if (std::holds_alternative<ok::Idle>(o.order.kind) || std::holds_alternative<ok::Attack>(o.order.kind))
    return true;
  const auto* m = std::get_if<ok::Move>(&o.order.kind);
  return m != nullptr && m->attack_move;
}

struct Candidate {
  std::uint32_t id = 0;
  double x = 0;
  double z = 0;
  double key = 0;  // the sort key of the stage at hand
};

// Largest key first; equal or incomparable keys by ascending id.
bool key_desc(const Candidate& a, const Candidate& b) {
  if (a.key > b.key) return true;
  if (b.key > a.key) return false;
  return a.id < b.id;
}
// Smallest key first; ties as above.
bool key_asc(const Candidate& a, const Candidate& b) {
  if (a.key < b.key) return true;
  if (b.key < a.key) return false;
  return a.id < b.id;
}

// Reused by every forming on this thread, so that a lone soldier asking
// for its line each tick allocates nothing.
thread_local std::vector<Candidate> CANDIDATES;

void gather(const game::Game& g, const entities::Unit& u, std::vector<Candidate>& out) {
  out.clear();
  g.unit_hash.query(u.x, u.z, GATHER_RADIUS, game::unit_position(g), [&](std::uint32_t id) {
    const entities::Unit& o = g.u(id);
    if (joins(o, u)) out.push_back({.id = id, .x = o.x, .z = o.z});
  });
}

// The slots of the candidates, rank by rank from the front, each rank
// ordered along the front and centred on the line.
struct Shape {
  double dx = 0;
  double dz = 1;
  double mx = 0;
  double mz = 0;
  double ranks = 1;
  double spacing = 0;
};

void fill_slots(Line& line, std::vector<Candidate>& cs, const Shape& sh) {
  const double n = static_cast<double>(cs.size());
  const double files = std::ceil(n / sh.ranks);
  for (Candidate& c : cs) c.key = c.x * sh.dx + c.z * sh.dz;
  std::stable_sort(cs.begin(), cs.end(), key_desc);
  const auto per_rank = static_cast<std::size_t>(files);
  line.slots.clear();
  for (std::size_t start = 0, k = 0; start < cs.size(); start += per_rank, ++k) {
    const auto first = cs.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last = cs.begin() + static_cast<std::ptrdiff_t>(std::min(start + per_rank, cs.size()));
    for (auto it = first; it != last; ++it) it->key = (it->z - sh.mz) * sh.dx - (it->x - sh.mx) * sh.dz;
    std::stable_sort(first, last, key_asc);
    const double c = static_cast<double>(last - first);
    double j = 0;
    for (auto it = first; it != last; ++it, ++j) {
      line.slots.insert({it->id, {(j - (c - 1) * 0.5) * sh.spacing, static_cast<double>(k) * sh.spacing}});
    }
  }
}

// Idle soldiers of a new line are sent against the line's target when they
// could attack it and their owner sees it.
void rally_idle(game::Game& g, std::uint32_t unit, std::uint32_t target, const std::vector<Candidate>& cs) {
  const entities::Entity* e = g.ents.get(target);
  if (e == nullptr || std::holds_alternative<entities::Box<entities::ResourceNode>>(*e)) return;
  for (const Candidate& c : cs) {
    if (c.id == unit) continue;
    entities::Unit& o = g.um(c.id);
    if (!std::holds_alternative<ok::Idle>(o.order.kind)) continue;
    if (!(o.def->attack > 0) || !behavior::can_target(*o.def, *e) || !g.can_see_entity(o.owner, *e)) continue;
    o.order = entities::Order(ok::Attack{.target = target, .auto_ = true, .ox = o.x, .oz = o.z});
    o.path_for = entities::path_for::None{};
  }
}

// The soldier stops at its slot, facing the line's front.
void stand(entities::Unit& u, double dx, double dz) {
  path_store::drop(u.path);
  u.path_for = entities::path_for::None{};
  u.moving = false;
  u.stuck = 0;
  u.facing = js::atan2(dx, dz);
  if (!(u.anim_until > 0)) u.anim = entities::ANIM_STANDING;
}

// Whether the target has moved so far round the line's flank that the line
// should face it anew: only once it has stood quiet for a while.
bool outflanked(const Line& l, double tx, double tz, double now) {
  const double vx = tx - l.cx, vz = tz - l.cz;
  const double h = js::hypot(vx, vz);
  return h > 1e-6 && (vx * l.dx + vz * l.dz) / h < TURN_COSINE && now - l.fired > QUIET_TICKS &&
         now - l.formed > QUIET_TICKS;
}

// The line walks forward as a block while most of it stands in place and no
// one is in reach; it holds while firing and while it settles.
void advance(const game::Game& g, Line& l) {
  const double now = g.tick;
  if (l.stepped >= now || now - l.fired <= HOLD_TICKS || now - l.formed < SETTLE_TICKS) {
    l.stepped = now;
    return;
  }
  double n = 0, k = 0;
  for (const auto& [id, slot] : l.slots) {
    const entities::Unit* m = g.unit(id);
    if (m == nullptr) continue;
    ++n;
    const auto [px, pz] = at(l, slot);
    if (js::hypot(px - m->x, pz - m->z) <= IN_PLACE) ++k;
  }
  l.stepped = now;
  if (n > 0 && (k >= IN_PLACE_SHARE * n || now - l.formed >= PUSH_TICKS)) {
    // A tick (0.1 s) of walking at nine tenths of the slowest member's speed.
    l.cx += l.dx * l.speed * 0.1 * 0.9;
    l.cz += l.dz * l.speed * 0.1 * 0.9;
  }
}

}  // namespace

namespace {

// Forms the line of the unit's company (key `key`) afresh from the
// company's soldiers nearby; the line when the unit stands in it, else null.
Line* form_line(game::Game& g, std::uint32_t unit, std::int64_t key, std::uint32_t target, double tx,
                double tz) {
  const entities::Unit& u = g.u(unit);
  std::vector<Candidate>& cs = CANDIDATES;
  gather(g, u, cs);
  if (cs.size() < 2) return nullptr;
  const double n = static_cast<double>(cs.size());
  double sx = 0, sz = 0;
  for (const Candidate& c : cs) {
    sx += c.x;
    sz += c.z;
  }
  Shape sh{.mx = sx / n, .mz = sz / n};
  const double vx = tx - sh.mx, vz = tz - sh.mz;
  if (const double h = js::hypot(vx, vz); h >= 1e-6) {
    sh.dx = vx / h;
    sh.dz = vz / h;
  }
  const types::UnitDef& def = *u.def;
  const bool melee = def.range <= behavior::MELEE_RANGE;
  const double per_rank = def.range > behavior::MELEE_RANGE ? 6 : 3;
  sh.ranks = js::max(1, js::min(drill(def).max_ranks, std::ceil(n / per_rank)));
  sh.spacing = js::max(0.75, 2 * def.radius + 0.3);
  Line line;
  fill_slots(line, cs, sh);
  line.speed = std::numeric_limits<double>::infinity();
  for (const Candidate& c : cs) line.speed = js::min(line.speed, g.stats(g.u(c.id)).speed);
  line.dx = sh.dx;
  line.dz = sh.dz;
  line.cx = sh.mx + (sh.ranks - 1) * sh.spacing * 0.5 * sh.dx;
  line.cz = sh.mz + (sh.ranks - 1) * sh.spacing * 0.5 * sh.dz;
  line.formed = line.seen = line.stepped = g.tick;
  line.fired = -std::numeric_limits<double>::infinity();
  line.melee = melee;
  const bool member = line.slots.contains(unit);
  Line& formed = g.tac_lines.insert_or_assign(key, std::move(line)).first.value();
  rally_idle(g, unit, target, cs);
  return member ? &formed : nullptr;
}

// The fresh line of the unit's company (key `key`), formed anew when there
// is none; the line when the unit stands in it, else null. One lookup when
// the line is fresh, as it is in most ticks of a battle.
Line* line_of(game::Game& g, std::uint32_t unit, std::int64_t key, std::uint32_t target, double tx,
              double tz) {
  if (auto it = g.tac_lines.find(key); it != g.tac_lines.end() && fresh(it->second, g.tick))
    return it->second.slots.contains(unit) ? &it.value() : nullptr;
  return form_line(g, unit, key, target, tx, tz);
}

}  // namespace

bool ensure_line(game::Game& g, std::uint32_t unit, std::uint32_t target, double tx, double tz) {
  return line_of(g, unit, company(g.u(unit)), target, tx, tz) != nullptr;
}

std::uint8_t line_step(game::Game& g, std::uint32_t unit, const Engagement& e) {
  if (g.u(unit).def->domain != types::Domain::land) return LINE_NONE;
  const std::int64_t key = company(g.u(unit));
  Line* line = line_of(g, unit, key, e.target, e.tx, e.tz);
  if (line == nullptr) return LINE_NONE;
  const double now = g.tick;
  if (outflanked(*line, e.tx, e.tz, now)) {
    g.tac_lines.erase(key);
    line = line_of(g, unit, key, e.target, e.tx, e.tz);
    if (line == nullptr) return LINE_NONE;
  }
  Line& l = *line;
  advance(g, l);
  const auto [px, pz] = at(l, slot_at(l, unit));
  l.seen = now;
  const double dx = l.dx, dz = l.dz;
  const bool melee = l.melee;
  const entities::Unit& u = g.u(unit);
  const double d = js::hypot(px - u.x, pz - u.z);
  if (e.dist <= e.reach) {
    l.fired = now;
    if (melee) return LINE_NONE;
    if (d <= FIRING_SLOT) return LINE_IN_REACH;
  } else {
    if (melee && e.dist <= e.reach + MELEE_CLOSING) return LINE_NONE;
    if (now - l.fired <= HOLD_TICKS && now - l.formed >= QUIET_TICKS) {
      l.slots.erase(unit);  // leaves the line
      return LINE_NONE;
    }
  }
  entities::Unit& m = g.um(unit);
  if (d <= AT_SLOT || m.stuck >= behavior::STUCK) {
    stand(m, dx, dz);
    return LINE_WAITS;
  }
  step_to(g, unit, px, pz);
  entities::Unit& after = g.um(unit);
  if (!(after.anim_until > 0)) after.anim = entities::ANIM_MOVING;
  return LINE_WALKS;
}

void step_to(game::Game& g, std::uint32_t unit, double x, double z) {
  entities::Unit& u = g.um(unit);
  const auto& p = u.path;
  const std::size_t len = p ? p->size() : 0;
  const bool keep = len >= 2 && std::holds_alternative<entities::path_for::Line>(u.path_for) &&
                    js::hypot((*p)[len - 2] - x, (*p)[len - 1] - z) <= SAME_PATH;
  if (!keep) {
    u.path_for = entities::path_for::Line{};
    if (g.nav.clear_line(u.def->domain, u.x, u.z, x, z, u.def->radius)) {
      path_store::fresh(u.path).assign({x, z});
      u.path_idx = 0;
      u.path_pending = false;
    } else {
      g.request_path(unit, game::point_goal(x, z));
    }
  }
  behavior::follow_path(g, unit);
}

bool keep_place(game::Game& g, std::uint32_t unit) {
  const auto it = g.tac_lines.find(company(g.u(unit)));
  if (it == g.tac_lines.end() || !(g.tick - it->second.seen <= CURRENT_TICKS)) return false;
  const Line& l = it->second;
  const auto slot = l.slots.find(unit);
  if (slot == l.slots.end()) return false;
  const auto [px, pz] = at(l, slot->second);
  entities::Unit& u = g.um(unit);
  const double d = js::hypot(px - u.x, pz - u.z);
  if ((d > AT_SLOT || !std::isfinite(d)) && u.stuck < behavior::STUCK) {
    step_to(g, unit, px, pz);
    g.um(unit).anim = entities::ANIM_MOVING;
  } else {
    stand(u, l.dx, l.dz);
  }
  return true;
}

void leave_line(game::Game& g, std::uint32_t unit) {
  auto it = g.tac_lines.find(company(g.u(unit)));
  if (it != g.tac_lines.end()) it.value().slots.erase(unit);
}

std::optional<double> rank_of(const game::Game& g, std::uint32_t unit) {
  const auto it = g.tac_lines.find(company(g.u(unit)));
  if (it == g.tac_lines.end() || !fresh(it->second, g.tick)) return std::nullopt;
  const auto slot = it->second.slots.find(unit);
  if (slot == it->second.slots.end()) return std::nullopt;
  return slot->second[1];
}

double close_order_armor(const game::Game& g, std::uint32_t unit) {
  const entities::Unit& u = g.u(unit);
  const double bonus = drill(*u.def).close_order_bonus;
  if (!(bonus > 0)) return 0;
  int beside = 0;
  g.unit_hash.query(u.x, u.z, CLOSE_ORDER_REACH, game::unit_position(g), [&](std::uint32_t id) {
    if (id == unit) return true;
    const entities::Unit& o = g.u(id);
    if (o.alive && o.owner == u.owner && o.def->cls == types::UnitClass::heavyInf) ++beside;
    return beside < CLOSE_ORDER_NEIGHBOURS;
  });
  return beside >= CLOSE_ORDER_NEIGHBOURS ? bonus : 0;
}

}  // namespace core::sim::tactics
