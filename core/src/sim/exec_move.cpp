// Group moves: which units walk, sail, fly or cross on rafts, the places the
// ground units take around the target, a formation for a compact group, a
// common arrival for a queued one, and the orders that carry it all out.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::exec {

namespace {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
namespace ok = entities::order_kind;
using Ids = std::vector<std::uint32_t>;
using IdSet = ::data::util::OrderedSet<std::uint32_t>;
using Point = std::pair<double, double>;

// Distances under which a moving group counts as compact.
constexpr double COMPACT_SPREAD = 12.0;

// The water point the unit sails to, and the crossing handed to its first order.
struct FerryLeg {
  Point water{};
  entities::Crossing cross{};
};

// One execution's command and working sets.
struct MovePlan {
  // Every step reads and writes the game through this reference.
  game::Game& g;
  std::int32_t player;
  bool queue;
  bool attack_move;
  double x;
  double z;
  std::optional<double> face;

  // Non-air units in command order. A unit's index here is its index into slots and the layout
  // arrays.
  Ids ground{};
  // Set when the target lies on sea-passable ground.
  bool water = false;
  // Units on a raft now, or after their queue when the command is queued.
  IdSet afloat{};
  // Non-afloat units whose land definition is of the land domain. Other non-afloat ground units
  // join neither set.
  Ids walkers{};
  // Walkers allowed to cross to a water target.
  IdSet crossers{};
  ::data::util::OrderedMap<std::uint32_t, Point> ferry{};
  // Units whose orders involve a crossing. plan_formation leaves them out of the formation.
  IdSet crossing_set{};
  ::data::util::OrderedMap<std::uint32_t, entities::Crossing> crossings{};
  // Units with no crossing found; they get no order.
  IdSet failed{};
  ::data::util::OrderedMap<std::uint32_t, FerryLeg> legs{};
  FormationLayout layout{};
  std::vector<double> slots{};  // x, z per ground unit
  double heading = 0;           // the face every order carries
  ::data::util::OrderedMap<std::uint32_t, std::size_t> index{};
  // One search memo per execution, shared by the crossing searches and by the queued orders that
  // search later.
  entities::SharedMemo memo{};
  IdSet formers{};
  std::optional<std::uint32_t> fid{};
  ::data::util::OrderedMap<std::uint32_t, Point> arrival{};  // tick, speed

  std::size_t width() const { return static_cast<std::size_t>(g.map.w); }
  // Row-major tile index: on a map 100 wide, (3.7, 2.2) is tile 2·100 + 3 = 203.
  std::size_t tile(double px, double pz) const {
    return static_cast<std::size_t>(std::floor(pz)) * width() + static_cast<std::size_t>(std::floor(px));
  }
  Point centre(std::int32_t t) const {
    const auto i = static_cast<std::size_t>(t);
    // The reverse of tile(): tile 203 on a 100-wide map is (3.5, 2.5).
    return {static_cast<double>(i % width()) + 0.5, static_cast<double>(i / width()) + 0.5};
  }
  double speed(std::uint32_t id) const { return g.stats(g.u(id)).speed; }
  Point slot(std::size_t i) const { return {slots[2 * i], slots[2 * i + 1]}; }
  void set_slot(std::size_t i, Point p) {
    slots[2 * i] = p.first;
    slots[2 * i + 1] = p.second;
  }
  // Whether the point stands outside component `comp` of the kind (off the
  // map, blocked, or on another component).
  bool off_component(types::Domain kind, Point p, std::int32_t comp) {
    // The short-circuit means the component is looked up only for passable points.
    return !g.nav.passable_at(kind, p.first, p.second) || g.nav.comp(kind, tile(p.first, p.second)) != comp;
  }
  // The centre of the nearest tile of the component within 8 tiles.
  std::optional<Point> nearest_in(types::Domain kind, std::int32_t comp, Point p) {
    // A negative tile means no tile of the component lies within range.
    const std::int32_t t = g.nav.nearest_passable(kind, comp, 8, p.first, p.second);
    if (t < 0) return std::nullopt;
    return centre(t);
  }
};

// The lower median of the units' speeds.
double typical_speed(const MovePlan& m, const auto& ids) {
  // Needs at least one id. Sorted speeds [1, 2, 3, 4] give index 1, so 2.
  std::vector<double> speeds;
  for (const std::uint32_t id : ids) speeds.push_back(m.speed(id));
  std::stable_sort(speeds.begin(), speeds.end());
  return speeds[(speeds.size() - 1) / 2];
}

void move_aircraft(MovePlan& m, const Ids& units) {
  for (const std::uint32_t id : units) {
    // Anything not of the air domain goes on to the ground list in command order.
    if (def_of(m.g.u(id)).domain != types::Domain::air) {
      m.ground.push_back(id);
      continue;
    }
    // Aircraft fly straight to the target with no formation or crossing.
    behavior::set_order(m.g, id, entities::Order(ok::Move{.x = m.x, .z = m.z, .attack_move = m.attack_move}),
                        m.queue);
  }
}

// Afloat units, walkers, and at a water target the walkers that may cross.
void sort_ground(MovePlan& m) {
  m.water = m.g.nav.passable_at(types::Domain::sea, m.x, m.z);
  for (const std::uint32_t id : m.ground) {
    // A queued command judges the unit by its state once its queue has run.
    const bool afloat = m.queue ? raft::afloat_after(m.g, id) : m.g.u(id).raft_of.has_value();
    if (afloat) {
      m.afloat.insert(id);
    } else if (raft::land_def_of(m.g, id).domain == types::Domain::land) {
      m.walkers.push_back(id);
    }
  }
  if (!m.water) return;
  // With the rafts tech every walker may cross; without it only scouts may.
  const bool rafts = game::player_at(m.g, m.player).techs.count("rafts") != 0;
  for (const std::uint32_t id : m.walkers) {
    if (rafts || raft::land_def_of(m.g, id).line == "scout") m.crossers.insert(id);
  }
  // One warning covers all walkers left behind.
  if (m.walkers.size() > m.crossers.size()) {
    m.g.notice(m.player, "rafts", "Research Transports at a Dock to cross water.", 40,
               commands::NoticeLevel::warn);
  }
}

// Walkers that the ferry rules accept, grouped by the land they stand on,
// sail from the water point their group's leader is given.
void plan_ferries(MovePlan& m) {
  ::data::util::OrderedMap<std::uint32_t, Ids> groups;
  for (const std::uint32_t id : m.walkers) {
    if (!raft::can_ferry(m.g, m.player, raft::land_def_of(m.g, id))) continue;
    const entities::Unit& u = m.g.u(id);
    // Walkers are grouped by the land component within 4 tiles of where they stand.
    groups[m.g.land_comp_near(u.x, u.z, 4)].push_back(id);
  }
  for (const auto& [comp, members] : groups) {
    double sx = 0, sz = 0;
    for (const std::uint32_t id : members) {
      sx += m.g.u(id).x;
      sz += m.g.u(id).z;
    }
    const double cx = sx / static_cast<double>(members.size()), cz = sz / static_cast<double>(members.size());
    std::uint32_t leader = members.front();
    double best = std::numeric_limits<double>::infinity();
    for (const std::uint32_t id : members) {
      const double d = js::hypot(m.g.u(id).x - cx, m.g.u(id).z - cz);
      // The leader is the member nearest the group's centroid. The strict comparison keeps the
      // earlier member on a tie.
      if (d < best) best = d, leader = id;
    }
    const auto point = raft::ferry_point(m.g, leader, m.x, m.z, typical_speed(m, members));
    // Without a ferry point the whole group walks as usual.
    if (!point) continue;
    for (const std::uint32_t id : members) m.ferry.insert({id, *point});
  }
}

// One notice when a walker left to walk stands on other land than the target.
void check_reach(MovePlan& m) {
  for (const std::uint32_t id : m.walkers) {
    // Ferried walkers are expected to reach other land.
    if (m.ferry.contains(id)) continue;
    const entities::Unit& u = m.g.u(id);
    const std::uint32_t own = m.g.land_comp_near(u.x, u.z, 4);
    // A component of 0 on either end means no land was found, and that unit is not judged.
    if (own == 0) continue;
    const std::uint32_t target = m.g.land_comp_near(m.x, m.z, 10);
    if (target == 0) continue;
    if (own != target) {
      // The first mismatch gives one notice for the whole command.
      unreachable_notice(m.g, m.player);
      return;
    }
  }
}

void lay_out(MovePlan& m) {
  // A NaN or infinite face is ignored, and the layout's own heading is used.
  const bool face_counts = m.face && std::isfinite(*m.face);
  const auto units = formation_units(m.g, m.ground);
  m.layout = battle_layout(units, m.x, m.z, face_counts ? m.face : std::nullopt, m.g.tactics_on());
  // The slots are a copy that later steps move. The layout's positions and offsets keep the
  // formation's own values for plan_formation.
  m.slots = m.layout.positions;
  m.heading = face_counts ? *m.face : m.layout.heading;
  for (std::size_t i = 0; i < m.ground.size(); ++i) m.index.insert({m.ground[i], i});
  for (const std::uint32_t id : m.crossers) m.crossing_set.insert(id);
  // At a land target the afloat units must land, so they count as crossing.
  if (!m.water) {
    for (const std::uint32_t id : m.afloat) m.crossing_set.insert(id);
  }
  for (const auto& [id, point] : m.ferry) m.crossing_set.insert(id);
  // A fresh memo for each execution.
  m.memo = entities::new_crossing_memo();
}

// The crossers' and boats' slots moved onto the target's water or land, and
// the crossings searched now when the command is not queued.
void plan_crossings(MovePlan& m) {
  // Nothing to do without crossing units, unless afloat units are sent to water.
  if (m.crossing_set.empty() && !(m.water && !m.afloat.empty())) return;
  const types::Domain kind = m.water ? types::Domain::sea : types::Domain::land;
  const std::int32_t comp = m.water ? m.g.nav.comp(types::Domain::sea, m.tile(m.x, m.z))
                                    : static_cast<std::int32_t>(m.g.land_comp_near(m.x, m.z, 4));
  Ids treat;
  if (m.water) treat.assign(m.crossers.begin(), m.crossers.end());
  // At a land target only afloat units are handled; ferried walkers get their legs in
  // plan_ferry_legs.
  treat.insert(treat.end(), m.afloat.begin(), m.afloat.end());
  for (const std::uint32_t id : treat) {
    const std::size_t i = ::data::util::at_key(m.index, id);
    if (comp != 0 && m.off_component(kind, m.slot(i), comp)) {
      // A slot off the target's component moves to the nearest tile within 8, or onto the target
      // itself if none is found.
      m.set_slot(i, m.nearest_in(kind, comp, m.slot(i)).value_or(Point{m.x, m.z}));
    }
    // Queued commands search later through the memo carried in the order. Afloat units bound for
    // water only have their slot moved.
    if (m.queue || !m.crossing_set.contains(id)) continue;
    const auto [sx, sz] = m.slot(i);
    const auto found = m.water ? raft::embark_point(m.g, id, m.memo, sx, sz)
                               : raft::landing_point(m.g, id, m.memo, sx, sz, 4.0);
    if (found) {
      m.crossings.insert({id, *found});
    } else {
      m.failed.insert(id);
    }
  }
  // A single report covers every unit that failed.
  if (!m.failed.empty()) raft::cant_reach(m.g, m.player);
}

// One ferried unit: its water slot near the ferry point, its embarkation,
// and its battle slot moved onto the target's land.
void plan_leg(MovePlan& m, std::uint32_t id, Point s, Point point, std::int32_t sea) {
  if (m.off_component(types::Domain::sea, s, sea)) {
    // The water slot is pulled into the ferry point's sea component, or onto the ferry point
    // itself.
    s = m.nearest_in(types::Domain::sea, sea, s).value_or(point);
  }
  const entities::Unit& u = m.g.u(id);
  const std::uint32_t own = m.g.land_comp_near(u.x, u.z, 4);
  const std::uint32_t target = m.g.land_comp_near(m.x, m.z, 4);
  // On the target's own land a nearby embarkation within 16 is enough; otherwise the embarkation
  // is searched from the water slot.
  const auto cross = own == target ? raft::nearest_embark(m.g, id, sea, 16.0)
                                   : raft::embark_point(m.g, id, m.memo, s.first, s.second);
  // Without a crossing the unit gets no leg, and give_orders sends it straight to its battle slot.
  if (!cross) return;
  m.legs.insert({id, FerryLeg{s, *cross}});
  if (target == 0) return;
  const std::size_t i = ::data::util::at_key(m.index, id);
  const auto land = static_cast<std::int32_t>(target);
  // The battle slot moves to the target's land only if a tile within 8 is found; otherwise it
  // stays where it is.
  if (m.off_component(types::Domain::land, m.slot(i), land)) {
    if (const auto p = m.nearest_in(types::Domain::land, land, m.slot(i))) m.set_slot(i, *p);
  }
}

void plan_ferry_legs(MovePlan& m) {
  ::data::util::OrderedMap<std::string, Ids> by_point;
  for (const auto& [id, p] : m.ferry) {
    // Members are grouped by the exact text of their ferry point, in the order of the ferry map.
    by_point[js::num_to_string(p.first) + "," + js::num_to_string(p.second)].push_back(id);
  }
  for (const auto& [key, members] : by_point) {
    const Point point = ::data::util::at_key(m.ferry, members.front());
    const std::int32_t sea = m.g.nav.comp(types::Domain::sea, m.tile(point.first, point.second));
    // A small formation centred on the ferry point, facing the command's heading. Layout position
    // k is used for members[k].
    const auto layout = formation_layout(formation_units(m.g, members), point.first, point.second, m.heading);
    for (std::size_t k = 0; k < members.size(); ++k) {
      plan_leg(m, members[k], {layout.positions[2 * k], layout.positions[2 * k + 1]}, point, sea);
    }
  }
}

// A formation for a compact group moving now; a shared arrival for a
// compact group that moves when its queue comes to it.
void plan_formation(MovePlan& m) {
  for (const std::uint32_t id : m.ground) {
    // The def's domain decides here, and crossing units are left out.
    if (def_of(m.g.u(id)).domain == types::Domain::land && !m.crossing_set.contains(id)) m.formers.insert(id);
  }
  if (m.formers.size() < 2) return;
  double sx = 0, sz = 0;
  for (const std::uint32_t id : m.formers) sx += m.g.u(id).x, sz += m.g.u(id).z;
  const double cx = sx / static_cast<double>(m.formers.size()),
               cz = sz / static_cast<double>(m.formers.size());
  // The spread is the largest distance from the centroid. A NaN spread fails the compact test
  // below.
  double spread = -std::numeric_limits<double>::infinity();
  for (const std::uint32_t id : m.formers)
    spread = js::max(spread, js::hypot(m.g.u(id).x - cx, m.g.u(id).z - cz));
  if (!(spread < COMPACT_SPREAD)) return;
  if (!m.queue) {
    entities::Formation f{
        .id = m.g.next_formation_id, .typical = typical_speed(m, m.formers), .heading = m.layout.heading};
    for (const std::uint32_t id : m.formers) {
      const std::size_t i = ::data::util::at_key(m.index, id);
      f.slots.insert({id, entities::FormationSlot{.a = m.layout.offsets[2 * i],
                                                  .b = m.layout.offsets[2 * i + 1],
                                                  .fx = m.slots[2 * i],
                                                  .fz = m.slots[2 * i + 1]}});
    }
    m.fid = f.id;
    // The counter advances so that each formation gets a new id.
    m.g.next_formation_id += 1;
    m.g.formations.insert_or_assign(f.id, std::move(f));
    return;
  }
  auto dist = [&](std::uint32_t id) {
    const auto [px, pz] = m.slot(::data::util::at_key(m.index, id));
    return js::hypot(m.g.u(id).x - px, m.g.u(id).z - pz);
  };
  double t = 0.0;
  // t is the time the slowest former needs to reach its slot.
  for (const std::uint32_t id : m.formers) t = js::max(t, dist(id) / m.speed(id));
  // Groups already within about half a unit of time of their slots get no shared arrival.
  if (!(t > 0.5)) return;
  // The arrival tick is ten ticks per unit of t, rounded up: t = 3.24 arrives 33 ticks from now.
  const double arrive = std::ceil(10 * t) + m.g.tick;
  for (const std::uint32_t id : m.formers)
    m.arrival.insert({id, {arrive, js::max(0.3 * m.speed(id), dist(id) / t)}});
}

void give_orders(MovePlan& m) {
  for (std::size_t i = 0; i < m.ground.size(); ++i) {
    const std::uint32_t id = m.ground[i];
    if (m.failed.contains(id)) continue;
    const auto [sx, sz] = m.slot(i);
    if (const auto leg = m.legs.find(id); leg != m.legs.end()) {
      const FerryLeg& l = leg->second;
      // The ferry leg replaces the current orders. The move to the battle slot is queued behind it
      // with the command's heading.
      behavior::set_order(
          m.g, id,
          entities::Order(ok::Move{.x = l.water.first, .z = l.water.second, .raft = true, .cross = l.cross}),
          false);
      behavior::set_order(
          m.g, id,
          entities::Order(ok::Move{.x = sx, .z = sz, .attack_move = m.attack_move, .face = m.heading}), true);
      continue;
    }
    ok::Move move{.x = sx, .z = sz, .attack_move = m.attack_move, .face = m.heading};
    if (const auto a = m.arrival.find(id); a != m.arrival.end()) {
      move.arrive = a->second.first;
      move.speed = a->second.second;
    }
    if (const auto c = m.crossings.find(id); c != m.crossings.end()) move.cross = c->second;
    if (m.fid && m.formers.contains(id)) move.fid = m.fid;
    // Queued crossing units carry the memo so that their crossing can be searched when the order
    // runs.
    if (m.queue && m.crossing_set.contains(id)) move.memo = m.memo;
    if (m.crossers.contains(id)) move.raft = true;
    behavior::set_order(m.g, id, entities::Order(std::move(move)), m.queue);
  }
}

}  // namespace

void exec_move(game::Game& game, std::int32_t player, std::span<const std::uint32_t> ids, bool queue,
               bool attack_move, double x, double z, std::optional<double> face) {
  // A non-finite target is ignored.
  if (!std::isfinite(x) || !std::isfinite(z)) return;
  const Ids units = own_units(game.ents, player, ids);
  if (units.empty()) return;
  // The target is clamped to half a tile inside the map: on a map 64 wide, x = 70 becomes 63.5.
  MovePlan m{.g = game,
             .player = player,
             .queue = queue,
             .attack_move = attack_move,
             .x = js::max(0.5, js::min(static_cast<double>(game.map.w) - 0.5, x)),
             .z = js::max(0.5, js::min(static_cast<double>(game.map.h) - 0.5, z)),
             .face = face};
  move_aircraft(m, units);
  // Only aircraft were selected.
  if (m.ground.empty()) return;
  sort_ground(m);
  if (!m.water) {
    // Ferries are planned only for an unqueued move to land, and the reach check runs only for a
    // land target.
    if (!queue) plan_ferries(m);
    check_reach(m);
  }
  // The order matters: the layout builds the index, slots and memo that the crossing and ferry
  // steps use. The crossing set decides the formers, and the orders read everything.
  lay_out(m);
  plan_crossings(m);
  if (!m.ferry.empty()) plan_ferry_legs(m);
  plan_formation(m);
  give_orders(m);
}

}  // namespace core::sim::exec
