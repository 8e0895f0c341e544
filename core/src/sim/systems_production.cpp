// Production: the head of a training queue becomes a unit, placed at its
// building, counted, announced and given its first piece of work.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/src/defs.hpp"
#include "core/src/sim/air.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/sim/systems_detail.hpp"
#include "core/src/sim/university.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::systems {
namespace {

namespace js = ::data::util::js;
namespace ev = commands::ev;
namespace ok = entities::order_kind;
using commands::NoticeLevel;
using ::data::data::types::Domain;
using ::data::map::terrain::NodeKind;

constexpr std::string_view POPCAP_TEXT =
    "Population limit reached. Research Military technologies at a Library to raise it.";
constexpr double POPCAP_COOLDOWN = 300;
constexpr std::string_view HANGAR_AIRPORT_TEXT =
    "Hangar full: an airport holds 7 aircraft. Build another airport or send some to a carrier.";
constexpr std::string_view HANGAR_CARRIER_TEXT = "Hangar full: a carrier holds 7 aircraft.";
constexpr double HANGAR_COOLDOWN = 200;
constexpr std::string_view NO_SEATS_TEXT = "This University has no seats for scholars.";
constexpr double UNIVERSITY_COOLDOWN = 200;

// A unit leaves its building this far beyond the footprint's half size.
constexpr double EXIT_MARGIN = 0.7;
// Rally points nearer the centre than this give no direction.
constexpr double RALLY_DEAD_ZONE = 0.01;
// A ship looks for open water this many tiles beyond its building's size.
constexpr double SHIP_SEARCH = 4;
// The training university counts as this much nearer for its own scholar.
constexpr double OWN_UNIVERSITY_PULL = 100;
// Fishing boats look for shoals no farther than this.
constexpr double FISHING_REACH = 40;
constexpr double HOME_SEA_RADIUS = 3;
constexpr double SHOAL_SEA_RADIUS = 2;

void announce(game::Game& g, std::uint32_t id, std::int32_t owner, std::string_view type, bool free) {
  if (!free) player_at(g, owner).stats.trained += 1;
  g.events.emplace_back(ev::Trained{.id = id, .owner = owner, .type = std::string(type)});
}

// The seats of a university, as the notice says them; the text is built in
// place so that a waiting queue allocates nothing.
void university_full(game::Game& g, std::int32_t owner, std::optional<double> seats) {
  if (!seats) {
    g.notice(owner, "university-full", NO_SEATS_TEXT, UNIVERSITY_COOLDOWN, NoticeLevel::warn);
    return;
  }
  constexpr std::string_view HEAD = "University full: it seats ";
  constexpr std::string_view TAIL = " scholars. Build another University.";
  const std::string n = js::num_to_string(*seats);
  std::array<char, 128> buf{};
  std::size_t len = 0;
  for (const std::string_view part : {HEAD, std::string_view(n), TAIL}) {
    const std::size_t k = std::min(part.size(), buf.size() - len);
    part.copy(buf.data() + len, k);
    len += k;
  }
  g.notice(owner, "university-full", std::string_view(buf.data(), len), UNIVERSITY_COOLDOWN,
           NoticeLevel::warn);
}

// Whether the head may not advance this tick (population, hangar, seats);
// the owner hears why.
bool blocked(game::Game& g, std::uint32_t id, const entities::queue_item::Unit& head,
             const ::data::data::types::UnitDef& def) {
  const entities::Building& b = g.b(id);
  const player::Player& owner = player_at(g, b.owner);
  if (owner.pop >= owner.pop_cap()) {
    g.notice(b.owner, "popcap", POPCAP_TEXT, POPCAP_COOLDOWN, NoticeLevel::warn);
    return true;
  }
  if (def.domain == Domain::air &&
      static_cast<double>(air::hosted_count(g, id)) >= air::base_capacity(g.ents, id)) {
    g.notice(b.owner, "hangar", HANGAR_AIRPORT_TEXT, HANGAR_COOLDOWN, NoticeLevel::warn);
    return true;
  }
  if (head.line == "scholar" && b.typ == "university") {
    const std::optional<double> seats = def_of(b).workers;
    if (!seats || static_cast<double>(b.workers.size()) >= *seats) {
      university_full(g, b.owner, seats);
      return true;
    }
  }
  return false;
}

// Just outside the footprint on the side of the rally point; a ship on the
// nearest open water there.
std::pair<double, double> exit_point(game::Game& g, const entities::Building& b, Domain domain) {
  const double dx = b.rally_x - b.x;
  const double dz = b.rally_z - b.z;
  const double len = js::hypot(dx, dz);
  const double ux = len < RALLY_DEAD_ZONE ? 0 : dx / len;
  const double uz = len < RALLY_DEAD_ZONE ? 1 : dz / len;
  const double reach = b.size * 0.5 + EXIT_MARGIN;
  double x = b.x + ux * reach;
  double z = b.z + uz * reach;
  if (domain == Domain::sea) {
    const auto radius = static_cast<std::int32_t>(b.size + SHIP_SEARCH);
    const std::int32_t tile = g.nav.nearest_passable(Domain::sea, 0, radius, x, z);
    if (tile >= 0) {
      const auto w = static_cast<std::int32_t>(g.map.w);
      x = tile % w + 0.5;
      z = tile / w + 0.5;
    }
  }
  return {x, z};
}

bool alive_entity(const game::Game& g, std::uint32_t id) {
  if (const auto* u = g.ents.find_unit(id)) return u->alive;
  if (const auto* b = g.ents.find_building(id)) return b->alive;
  if (const auto* n = g.ents.find_node(id)) return n->alive;
  return false;
}

void gather_at(game::Game& g, std::uint32_t unit, std::uint32_t target) {
  behavior::set_order(g, unit, entities::Order(ok::Gather{.target = target}), false);
}

// The owner's finished university with a free seat nearest the scholar, the
// one that trained it counted 100 nearer.
std::optional<std::uint32_t> university_for(const game::Game& g, const entities::Unit& u,
                                            std::uint32_t building) {
  std::optional<std::uint32_t> best;
  double best_score = 0;
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (b.owner != u.owner || b.typ != "university" || !b.built) continue;
    const std::optional<double> seats = def_of(b).workers;
    if (!seats || !(static_cast<double>(b.workers.size()) < *seats)) continue;
    const double score = js::hypot(b.x - u.x, b.z - u.z) + (id == building ? -OWN_UNIVERSITY_PULL : 0);
    if (!best || score < best_score) {
      best = id;
      best_score = score;
    }
  }
  return best;
}

// The nearest rare deposit nobody works that the merchant can walk to.
std::optional<std::uint32_t> deposit_for(game::Game& g, std::uint32_t unit) {
  std::optional<std::uint32_t> best;
  double best_dist = 0;
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const std::uint32_t id = g.nodes[i];
    const entities::ResourceNode& n = g.n(id);
    if (n.node_kind != NodeKind::rare || !n.workers.empty()) continue;
    const entities::Unit& u = g.u(unit);
    const double d = js::hypot(n.x - u.x, n.z - u.z);
    if (best && !(d < best_dist)) continue;
    if (!g.reachable_by_land(unit, true, id, n.x, n.z)) continue;
    best = id;
    best_dist = d;
  }
  return best;
}

// The nearest free shoal within reach, on the boat's own sea when it has one.
std::optional<std::uint32_t> shoal_for(game::Game& g, std::uint32_t unit) {
  const entities::Unit& u = g.u(unit);
  const double ux = u.x;
  const double uz = u.z;
  const std::uint32_t home = g.sea_near(ux, uz, HOME_SEA_RADIUS);
  std::optional<std::uint32_t> best;
  double best_dist = 0;
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const std::uint32_t id = g.nodes[i];
    const entities::ResourceNode& n = g.n(id);
    if (n.node_kind != NodeKind::fish || !n.workers.empty()) continue;
    const double d = js::hypot(n.x - ux, n.z - uz);
    if (!(d < FISHING_REACH)) continue;
    if (home != 0 && g.sea_near(n.x, n.z, SHOAL_SEA_RADIUS) != home) continue;
    if (!best || d < best_dist) {
      best = id;
      best_dist = d;
    }
  }
  return best;
}

}  // namespace

void produce(game::Game& g, std::uint32_t id) {
  entities::Building& b = g.bm(id);
  if (b.queue.empty()) return;
  auto* head = std::get_if<entities::queue_item::Unit>(&b.queue.front());
  if (head == nullptr) return;
  const auto& def = core::defs::unit_def(head->unit);
  const std::int32_t owner = b.owner;
  if (def.missile.value_or(false)) {
    head->progress += 0.1 / player_at(g, owner).train_time(head->unit);
    if (head->progress < 1) return;
    const std::string line = head->line;
    b.queue.erase(b.queue.begin());
    missiles::load_missile(g, id, line);
    return;
  }
  if (blocked(g, id, *head, def)) return;
  const player::Player& p = player_at(g, owner);
  const double mult = b.boost_until > g.tick ? b.boost_train : 1;
  head->progress += 0.1 / p.train_time(head->unit) * mult;
  if (head->progress < 1) return;
  const std::string line = head->line;
  b.queue.erase(b.queue.begin());
  // The current variant of the line in force, not the type queued.
  const std::string_view kind = p.variant_for(core::defs::line_successor(line, p.age));
  spawn_from_building(g, id, kind, false);
}

std::uint32_t spawn_from_building(game::Game& g, std::uint32_t id, std::string_view unit_type, bool free) {
  const auto& def = core::defs::unit_def(unit_type);
  const std::int32_t owner = g.b(id).owner;
  if (def.domain == Domain::air) {
    if (const std::optional<std::uint32_t> aircraft = air::spawn_aircraft(g, id, unit_type)) {
      announce(g, *aircraft, owner, unit_type, free);
      return *aircraft;
    }
  }
  const auto [x, z] = exit_point(g, g.b(id), def.domain);
  const std::uint32_t unit = g.spawn_unit(owner, unit_type, x, z);
  announce(g, unit, owner, unit_type, free);
  if (university::seat_scholar(g, unit, id)) return unit;
  const std::uint32_t rally_target = g.b(id).rally_target;
  if (rally_target != 0 && alive_entity(g, rally_target)) {
    exec::smart_order(g, unit, rally_target, false, nullptr);
    if (!std::holds_alternative<ok::Idle>(g.u(unit).order.kind)) return unit;
  }
  if (auto_task(g, unit, id)) return unit;
  const entities::Building& b = g.b(id);
  if (b.rally_set) {
    behavior::set_order(g, unit, entities::Order(ok::Move{.x = b.rally_x, .z = b.rally_z}), false);
  }
  return unit;
}

bool auto_task(game::Game& g, std::uint32_t unit, std::uint32_t building) {
  const entities::Unit& u = g.u(unit);
  const std::string_view line = def_of(u).line;
  std::optional<std::uint32_t> target;
  if (line == "scholar") {
    target = university_for(g, u, building);
  } else if (line == "merchant") {
    target = deposit_for(g, unit);
  } else if (line == "caravan") {
    return exec::auto_trade_route(g, unit, building);
  } else if (line == "fishing_boat") {
    target = shoal_for(g, unit);
  }
  if (!target) return false;
  gather_at(g, unit, *target);
  return true;
}

void produce_from_unit(game::Game& g, std::uint32_t id) {
  entities::Unit& u = g.um(id);
  if (u.prod.empty()) return;
  auto* head = std::get_if<entities::queue_item::Unit>(&u.prod.front());
  if (head == nullptr) {
    u.prod.erase(u.prod.begin());
    return;
  }
  const std::int32_t owner = u.owner;
  const player::Player& p = player_at(g, owner);
  if (p.pop >= p.pop_cap()) {
    g.notice(owner, "popcap", POPCAP_TEXT, POPCAP_COOLDOWN, NoticeLevel::warn);
    return;
  }
  // Whatever the item, the carrier's hangar must have room.
  if (static_cast<double>(air::hosted_count(g, id)) >= air::base_capacity(g.ents, id)) {
    g.notice(owner, "hangar", HANGAR_CARRIER_TEXT, HANGAR_COOLDOWN, NoticeLevel::warn);
    return;
  }
  head->progress += 0.1 / p.train_time(head->unit);
  if (head->progress < 1) return;
  const std::string line = head->line;
  u.prod.erase(u.prod.begin());
  // A carrier fields the line it was asked for: no succession here.
  const std::string_view kind = p.variant_for(line);
  if (const std::optional<std::uint32_t> aircraft = air::spawn_aircraft(g, id, kind)) {
    announce(g, *aircraft, owner, kind, false);
  }
}

}  // namespace core::sim::systems
