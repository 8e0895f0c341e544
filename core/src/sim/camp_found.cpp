// The life of a camp outside its turn: where the leader founds it, how it
// falls when its headquarters is lost, how it declares itself, and the new
// leader a leaderless camp raises.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/state/codec_fwd.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "data/src/util/rng.hpp"

namespace core::sim::camp {

namespace {

namespace js = data::util::js;
namespace ents = core::sim::entities;
using rebellion::MovementStage;
using rebellion::RebelEventKind;

using ::data::util::math::PI;
// The rings searched for a camp site, and the points on each.
constexpr double SITE_FIRST_RING = 12;
// Ring radii run 12, 16, … up to 12 + 4 × 15 = 72 from the leader, with 24 points on each, so
// hq_spot weighs at most 16 × 24 = 384 candidates.
constexpr double SITE_RING_STEP = 4;
constexpr int SITE_RINGS = 16;
constexpr int SITE_POINTS = 24;
// Each ring's starting angle turns by its radius times this, so the points of neighbouring rings
// do not line up; at radius 12 the offset is 4.44 radians.
constexpr double SITE_TWIST = 0.37;
// A camp keeps this far beyond half the size of a tower, city or fort.
constexpr double SITE_KEEP_AWAY = 12;
// Radius of the mass_near count taken once at the leader and again at each candidate centre; a
// spot is kept only when the two counts match.
constexpr double SITE_MASS_RADIUS = 3;
// A camp nearer a city of its parent than this is all but ruled out; up to
// the far distance, the farther the better.
constexpr double SITE_CITY_CLOSE = 25;
constexpr double SITE_CITY_PENALTY = 1000;
constexpr double SITE_CITY_FAR = 60;
// Where the parent hears the camp is: within this radius of a point near it.
constexpr double RUMOUR_RADIUS = 12.5;
constexpr double RUMOUR_SPREAD = 0.7;
// A fall destroys the camp's buildings this close to its headquarters.
constexpr double FALL_RADIUS = 14;
// The grudges of a declaration, and how long they last (s).
constexpr double DECLARE_PARENT = -40;
constexpr double DECLARE_RISING = -30;
constexpr double DECLARE_FADE_S = 3600;
// One delivery of smuggled arms, and how near the headquarters its takers wait.
constexpr int ARMS_PER_DELIVERY = 3;
// Same reach as the waiting reach of unarmed() in the camp rules, which arm_waiting uses to find
// takers for stored arms.
constexpr double WAITING_RADIUS = 18;

// A rebel event at a point rather than at a unit.
void found_event_at(game::Game& game, std::int32_t slot, std::int32_t parent, RebelEventKind kind, double x,
                    double z) {
  // The event carries no unit, so the given point is written onto it before it is queued.
  commands::ev::Rebel ev =
      commands::rebel_event(commands::RebelEventArgs{.kind = kind, .slot = slot, .parent = parent});
  ev.x = x;
  ev.z = z;
  game.events.emplace_back(std::move(ev));
}

// Drops every rumour the parent holds of this slot; a parent that is not a valid slot has none to
// drop.
void found_forget_rumours(game::Game& game, const rebellion::Movement& m) {
  if (!game::valid_slot(game, m.parent)) return;
  auto& rumours = game::player_at(game, m.parent).rumours;
  std::erase_if(rumours, [&](const auto& r) { return std::get<0>(r) == m.slot; });
}

void found_clear_cap(game::Game& game, std::int32_t slot) {
  // Clearing camp_cap leaves the slot with no camp room until room() sets it again.
  if (game::valid_slot(game, slot)) game::player_at(game, slot).camp_cap.reset();
}

// The fog value of the team of `player` at the point: 0 when the team has no grid.
double found_fog(const game::Game& game, std::int32_t player, double x, double z) {
  // Vision grids are kept per team, so the lookup uses the team of `player`.
  const auto it = game.vision.find(game::player_at(game, player).team);
  if (it == game.vision.end()) return 0;
  const vision::VisionGrid& g = it->second;
  // Coordinates are floored to a tile; a point off the grid, or NaN, fails the test below and
  // reads as 0.
  const double tx = std::floor(x), tz = std::floor(z);
  if (!(tx >= 0 && tz >= 0 && tx < static_cast<double>(g.w) && tz < static_cast<double>(g.h))) return 0;
  return g.data[static_cast<std::size_t>(tz) * g.w + static_cast<std::size_t>(tx)];
}

// The rising's people make for the new camp, and the parent hears a rumour of it.
void found(game::Game& game, rebellion::Movement& m) {
  // Recruits defect first, so the loop below already counts them among the rising's units and
  // gives them orders too.
  for (const std::uint32_t id : rebellion::recruits_of(game, m)) rebellion::defect(game, m, id);
  const ents::Building& hq = game.b(m.hq);
  const double hx = hq.x, hz = hq.z;
  for (std::size_t i = 0; i < game.units.size(); ++i) {
    const std::uint32_t id = game.units[i];
    const ents::Unit* u = game.unit(id);
    if (u == nullptr || u->owner != m.slot) continue;
    // Orders go out by role: the leader to a point beside the site, builders to raise the
    // headquarters, everyone else to wait at hz + 3.
    if (id == m.leader) {
      behavior::set_order(game, id, ents::Order(ents::order_kind::Move{.x = hx + 2, .z = hz + 2.5}), false);
    } else if (u->def != nullptr && u->def->can_build.value_or(false)) {
      behavior::set_order(game, id, ents::Order(ents::order_kind::Build{.target = m.hq}), false);
    } else {
      behavior::set_order(game, id, ents::Order(ents::order_kind::Move{.x = hx, .z = hz + 3}), false);
    }
  }
  // The generator is seeded from the headquarters id, the match seed and the tick, so the same
  // founding always rumours the same point.
  data::util::rng::Rng rumour(
      js::to_uint32(static_cast<double>(m.hq) * 7 + game.settings.seed * 61 + game.tick));
  const double angle = rumour.next() * 2 * PI;
  const double dist = rumour.next() * RUMOUR_RADIUS * RUMOUR_SPREAD;
  const double rx = hx + js::cos(angle) * dist, rz = hz + js::sin(angle) * dist;
  // Old rumours of this slot go first, so the parent keeps only the one just made.
  found_forget_rumours(game, m);
  if (game::valid_slot(game, m.parent))
    game::player_at(game, m.parent).rumours.emplace_back(m.slot, rx, rz, RUMOUR_RADIUS);
  // The event stands at the rumoured point, not at the headquarters, so it gives away no more than
  // the rumour does.
  found_event_at(game, m.slot, m.parent, RebelEventKind::camp, rx, rz);
}

}  // namespace

// Lower is better. With d = 10 the term is 1000 − 10 − 5 = 985; with d = 40 it is −20; beyond 60
// it stays at −30. A parent without cities gives d = infinity, and so −30.
double hq_distance_term(double d) {
  // Too near a city is all but ruled out; farther is better, up to 60.
  return (d < SITE_CITY_CLOSE ? SITE_CITY_PENALTY - d : 0) - js::min(d, SITE_CITY_FAR) * 0.5;
}

std::optional<HqSpot> hq_spot(game::Game& game, const rebellion::Movement& m) {
  // Without a leader there is no search, because every candidate is measured from where the leader
  // stands.
  const ents::Unit* leader = game.unit(m.leader);
  if (leader == nullptr) return std::nullopt;
  const double lx = leader->x, lz = leader->z;
  const std::uint32_t mass = game.mass_near(lx, lz, SITE_MASS_RADIUS);
  const std::vector<std::int32_t> backing = backers(game, m);
  // Quits through fatal if the building data has no rebel_hq entry; half its size turns a
  // placement's tile corner into the footprint centre below.
  const data::data::types::BuildingDef* hq_def = core::defs::building_def_opt("rebel_hq");
  if (hq_def == nullptr) data::util::fatal("Unknown building rebel_hq");
  const double half = hq_def->size / 2;

  const std::vector<std::pair<double, double>> cities = city_sites(game, m.parent);
  // Live towers, cities and forts of every owner are collected once, then tested against each
  // candidate.
  std::vector<const ents::Building*> keep_away;
  for (std::size_t i = 0; i < game.buildings.size(); ++i) {
    const ents::Building& b = game.b(game.buildings[i]);
    if (b.alive && (b.typ == "tower" || b.typ == "city" || b.typ == "fort")) keep_away.push_back(&b);
  }
  const player::Player& me = game::player_at(game, m.slot);
  const double map_w = static_cast<double>(game.map.w), map_h = static_cast<double>(game.map.h);
  const placement::GameView view(game);

  std::optional<HqSpot> best;
  for (int ring = 0; ring < SITE_RINGS; ++ring) {
    const double v = SITE_FIRST_RING + SITE_RING_STEP * ring;
    for (int i = 0; i < SITE_POINTS; ++i) {
      const double a = static_cast<double>(i) / SITE_POINTS * 2 * PI + v * SITE_TWIST;
      const double px = lx + js::cos(a) * v, pz = lz + js::sin(a) * v;
      // Points within 2 of the low edges or 3 of the high edges are skipped before any placement
      // check.
      if (px < 2 || pz < 2 || px > map_w - 3 || pz > map_h - 3) continue;
      // Unowned ground (owner below 0), the parent's ground and a backer's ground are allowed; any
      // other owner rules the point out.
      const std::int32_t owner = game.territory_owner(px, pz);
      if (owner >= 0 && owner != m.parent &&
          std::find(backing.begin(), backing.end(), owner) == backing.end())
        continue;
      bool crowded = false;
      // A point is too near when it lies within half the building's size plus 12; for a building
      // of size 4 that is 14.
      for (const ents::Building* b : keep_away) {
        if (js::hypot(b->x - px, b->z - pz) < b->size * 0.5 + SITE_KEEP_AWAY) {
          crowded = true;
          break;
        }
      }
      if (crowded) continue;
      // The camp site holds NaN coordinates and the candidate's territory owner as hq_owner. The
      // limits come from the rising's own mods, with city_limit at least 1.
      const placement::PlacementContext ctx{
          .camp = placement::CampSite{.x = std::numeric_limits<double>::quiet_NaN(),
                                      .z = std::numeric_limits<double>::quiet_NaN(),
                                      .parent = m.parent,
                                      .hq_owner = owner},
          .age = me.age,
          .city_limit = js::max(1, me.mods.city_limit),
          .farms_per_city = me.mods.farms_per_city + 5,
          .player = m.slot};
      const placement::PlacementResult r = placement::check_placement(view, ctx, "rebel_hq", px, pz);
      if (!r.ok) continue;
      // check_placement returns a tile corner; the rest of the scoring is taken at the footprint's
      // centre.
      const double cx = r.tx + half, cz = r.tz + half;
      // A spot whose mass_near count differs from the one at the leader's position is dropped.
      if (game.mass_near(cx, cz, SITE_MASS_RADIUS) != mass) continue;
      double d = std::numeric_limits<double>::infinity();
      // d is the distance from the centre to the nearest city of the parent.
      for (const auto& [x, z] : cities) d = js::min(d, js::hypot(x - cx, z - cz));
      const double fog = found_fog(game, m.parent, cx, cz);
      const std::int32_t t = game.territory_owner(cx, cz);
      // Lower scores win. A fog value of 2 adds 40, any nonzero fog adds another 15, ground held
      // by the parent adds 60, and each unit of ring radius adds 0.15, so nearer rings win close
      // calls. Example: an unowned, fog-0 spot at radius 20 that lies 40 from the nearest city
      // scores −20 + 3 = −17.
      const double score = (fog == 2 ? 40 : 0) + hq_distance_term(d) + (t == m.parent ? 60 : 0) +
                           (fog != 0 ? 15 : 0) + v * 0.15;
      // Strict less-than keeps the earliest candidate on a tie, so ring order and then point order
      // decide.
      if (!best || score < best->score) best = HqSpot{.tx = r.tx, .tz = r.tz, .score = score};
    }
  }
  return best;
}

bool try_found(game::Game& game, rebellion::Movement& m) {
  // A missing leader fails without setting no_site; only a search that finds no spot sets it.
  if (game.unit(m.leader) == nullptr) return false;
  const std::optional<HqSpot> spot = hq_spot(game, m);
  if (!spot) {
    m.no_site = true;
    return false;
  }
  // The headquarters is created before found() runs, because found reads its position and sends
  // builders to it.
  m.hq = game.create_building(m.slot, "rebel_hq", false, spot->tx, spot->tz);
  m.stage = MovementStage::camp;
  found(game, m);
  return true;
}

void fall(game::Game& game, rebellion::Movement& m, std::int32_t attacker) {
  // A row whose headquarters names no building has no point to fall at: its
  // event stands at 0, 0 like any event without a place, and nothing near
  // "no point" is destroyed.
  const std::uint32_t old_hq = m.hq;
  std::optional<std::pair<double, double>> at;
  if (m.hq != 0 && game.ents.find_building(m.hq) != nullptr) at = std::pair{game.b(m.hq).x, game.b(m.hq).z};
  m.hq = 0;
  // hq_lost_at records the tick at which the camp fell.
  m.hq_lost_at = game.tick;
  found_clear_cap(game, m.slot);
  found_forget_rumours(game, m);
  // The Game's own row must not name the headquarters either, or its
  // destruction below would make the same camp fall again.
  for (rebellion::Movement& row : game.movements) {
    if (old_hq != 0 && row.slot == m.slot && row.hq == old_hq) row.hq = 0;
  }
  if (at) {
    // Ids are gathered first and destroyed afterwards, so destroy_building never runs while
    // game.buildings is being walked. Each id is checked for life again just before it is
    // destroyed.
    std::vector<std::uint32_t> doomed;
    for (std::size_t i = 0; i < game.buildings.size(); ++i) {
      const ents::Building& b = game.b(game.buildings[i]);
      if (b.alive && b.owner == m.slot && js::hypot(b.x - at->first, b.z - at->second) <= FALL_RADIUS)
        doomed.push_back(b.id);
    }
    for (const std::uint32_t id : doomed) {
      if (game.b(id).alive) game.destroy_building(id, attacker);
    }
  }
  // Every militia unit of the rising turns back into the type stored in militia. That name is
  // copied before transform_unit runs, and militia is emptied afterwards.
  for (std::size_t i = 0; i < game.units.size(); ++i) {
    const std::uint32_t id = game.units[i];
    const ents::Unit* u = game.unit(id);
    if (u == nullptr || u->owner != m.slot || u->militia.empty()) continue;
    const std::string back(u->militia);
    rebellion::transform_unit(game, id, back);
    game.um(id).militia = {};
  }
  found_event_at(game, m.slot, m.parent, RebelEventKind::fallen, at ? at->first : 0, at ? at->second : 0);
  const ents::Unit* leader = game.unit(m.leader);
  // A leader who is still alive and still the rising's takes the movement back to its leader
  // stage; otherwise the movement collapses.
  if (leader != nullptr && leader->owner == m.slot) {
    m.stage = MovementStage::leader;
  } else {
    rebellion::collapse(game, m, true);
  }
}

void declare(game::Game& game, rebellion::Movement& m) {
  // Only a camp with a live headquarters can declare; in any other case nothing changes.
  if (m.hq == 0 || game.ents.find_building(m.hq) == nullptr || !game.b(m.hq).alive) return;
  const std::uint32_t hq = m.hq;
  // The tile corner is read before the headquarters is destroyed, and the new city is created on
  // that same tile.
  const double tx = game.b(hq).tx, tz = game.b(hq).tz;
  m.hq = 0;
  // Unlike fall, this clears every row that names this headquarters, whatever its slot.
  for (rebellion::Movement& row : game.movements) {
    if (row.hq == hq) row.hq = 0;
  }
  found_clear_cap(game, m.slot);
  found_forget_rumours(game, m);
  game.destroy_building(hq, -1);
  const std::uint32_t city = game.create_building(m.slot, "city", true, tx, tz);
  // Events name the leader only if it still exists as a unit.
  const std::optional<std::uint32_t> at =
      game.unit(m.leader) != nullptr ? std::optional<std::uint32_t>(m.leader) : std::nullopt;

  // A liberation hands everything to a living origin other than the rising itself: the city by
  // capture, each unit by transfer with its origin reset to −1, and each remaining building by
  // seizure. The slot is then emptied and the movement is done.
  if (m.liberation && m.origin != m.slot && game::valid_slot(game, m.origin) &&
      game::player_at(game, m.origin).alive) {
    systems::capture_city(game, city, m.origin, systems::CaptureMode::defected);
    for (std::size_t i = 0; i < game.units.size(); ++i) {
      const std::uint32_t id = game.units[i];
      const ents::Unit* u = game.unit(id);
      if (u == nullptr || u->owner != m.slot) continue;
      people::transfer_unit(game, id, m.origin);
      game.um(id).origin = -1;
    }
    // Buildings are listed first and seized afterwards, so seizing never runs partway through the
    // walk.
    std::vector<std::uint32_t> kept;
    for (std::size_t i = 0; i < game.buildings.size(); ++i) {
      const ents::Building& b = game.b(game.buildings[i]);
      if (b.alive && b.owner == m.slot) kept.push_back(b.id);
    }
    for (const std::uint32_t id : kept) rebellion::seize_building(game, id, m.origin);
    rebellion::rebel_event(game, m.slot, m.parent, RebelEventKind::liberated, at, game.b(city).name,
                           m.origin);
    rebellion::empty_slot(game, m.slot);
    m.stage = MovementStage::done;
    return;
  }

  // Otherwise the rising becomes a nation around the new city. A rising whose slot is its origin
  // is reported as revived; any other is reported as seceded.
  rebellion::become_nation(game, m, city);
  const std::string name = game.b(city).name;
  rebellion::rebel_event(game, m.slot, m.parent,
                         m.slot == m.origin ? RebelEventKind::revived : RebelEventKind::seceded, at, name);
  // The grudges run both ways and fade over 3600 s: the parent holds −40 toward the rising, and
  // the rising holds −30 toward the parent.
  opinion::remember(game, m.parent, m.slot, opinion::MemoryKind::secession, name, DECLARE_PARENT,
                    DECLARE_FADE_S);
  opinion::remember(game, m.slot, m.parent, opinion::MemoryKind::secession, name, DECLARE_RISING,
                    DECLARE_FADE_S);
  m.stage = MovementStage::done;
}

std::string_view weapon_line(std::uint32_t n, double age) {
  // The rotation, by n mod 3: spears (rifles once spears are out of date),
  // then rifles (bows before them), then the heavy arm of the age.
  using Row = std::string_view (*)(std::uint32_t, double);
  // Example at age 7: n = 2 gives 2 mod 3 = 2 and (2 / 3) mod 2 = 0, so mgun; n = 5 gives (5 / 3)
  // mod 2 = 1, so at; n = 4 falls on the second row, which gives rifle at age 7.
  static const std::array<Row, 3> rotation{
      [](std::uint32_t, double a) -> std::string_view {
        return data::data::units::line_trainable("spear", a) ? "spear" : "rifle";
      },
      [](std::uint32_t, double a) -> std::string_view { return a >= 4 ? "rifle" : "bow"; },
      [](std::uint32_t k, double a) -> std::string_view {
        if (a >= 7) return (k / 3) % 2 == 0 ? "mgun" : "at";
        if (a >= 6) return "mgun";
        return a >= 4 ? "rifle" : "bow";
      }};
  return rotation[n % 3](n, age);
}

void arm_camp(game::Game& game, std::size_t row, std::int32_t supplier) {
  // The row is copied, changed and written back at the end; a lost delivery returns before the
  // write, so the row stays as it was.
  rebellion::Movement m = data::util::at(game.movements, row);
  const ents::Building* hq = m.hq == 0 ? nullptr : game.ents.find_building(m.hq);
  if (hq == nullptr || !hq->alive) return;  // the delivery is lost
  const double hx = hq->x, hz = hq->z;
  const player::Player& from = game::player_at(game, supplier);
  int armed = 0;
  // At most three citizens take arms, in game.units order. Each must belong to the camp, carry no
  // arms, have no militia type and stand within 18 of the headquarters.
  for (std::size_t i = 0; i < game.units.size() && armed < ARMS_PER_DELIVERY; ++i) {
    const std::uint32_t id = game.units[i];
    const ents::Unit* u = game.unit(id);
    if (u == nullptr || u->owner != m.slot || u->typ != "citizen" || !u->armed.empty() || !u->militia.empty())
      continue;
    if (!(js::hypot(u->x - hx, u->z - hz) <= WAITING_RADIUS)) continue;
    // The rotation is counted per supplier, so each backer's deliveries cycle through weapon_line
    // on their own, using that supplier's age and variants.
    const auto turn = m.arms_turn.find(supplier);
    const std::uint32_t n = turn == m.arms_turn.end() ? 0 : turn->second;
    m.arms_turn.insert_or_assign(supplier, n + 1);
    game.um(id).armed = state::codec::intern(from.variant_for(weapon_line(n, from.age)));
    ++armed;
  }
  // Arms that no one was present to take are stored: with one taker, m.arms grows by 2, and
  // arm_waiting hands these out later.
  m.arms += ARMS_PER_DELIVERY - armed;
  data::util::at(game.movements, row) = std::move(m);
}

std::string_view leader_type(double age) {
  if (age < 3) return "usurper";
  if (age < 4) return "pretender";
  if (age < 6) return "revolutionary";
  return "insurgent";
}

bool new_leader(game::Game& game, rebellion::Movement& m) {
  // A live headquarters is required, because the new leader is the citizen-line unit standing
  // nearest to it. Units inside something are passed over, and the first unit met wins a tie.
  if (m.hq == 0 || game.ents.find_building(m.hq) == nullptr || !game.b(m.hq).alive) return false;
  const double hx = game.b(m.hq).x, hz = game.b(m.hq).z;
  std::optional<std::uint32_t> pick;
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < game.units.size(); ++i) {
    const std::uint32_t id = game.units[i];
    const ents::Unit* u = game.unit(id);
    if (u == nullptr || u->owner != m.slot || u->inside != 0 || u->def == nullptr ||
        u->def->line != "citizen")
      continue;
    const double d = js::hypot(u->x - hx, u->z - hz);
    if (!pick || d < nearest) {
      pick = id;
      nearest = d;
    }
  }
  if (!pick) return false;
  // Any arms the chosen unit carried are cleared before it turns into the leader type set by the
  // parent's age; for example, age 3.5 gives pretender.
  game.um(*pick).armed = {};
  const std::string type(leader_type(game::player_at(game, m.parent).age));
  rebellion::transform_unit(game, *pick, type);
  entities::Unit& u = game.um(*pick);
  // Hit points are set to the full value for the new type, taken from the rising's own stats.
  u.hp = game::player_at(game, m.slot).unit_stats(u.typ).hp;
  m.leader = *pick;
  rebellion::rebel_event(game, m.slot, m.parent, RebelEventKind::newleader, *pick);
  return true;
}

}  // namespace core::sim::camp
