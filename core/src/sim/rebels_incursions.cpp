// Recruiting parties out of a rising's hidden camp: how they set out, pick
// a citizen, slip past guards, talk, and go home; who sees them; and what a
// rising may trade.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/path_store.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace core::sim::rebels {

namespace {

namespace js = data::util::js;
namespace order_kind = entities::order_kind;

// Only the candidate search radius; each unit found is then held to its own watch radius.
constexpr double WATCH_REACH = 14;  // the farthest a watching unit is looked for
constexpr double ARMED_WATCH = 5;   // an armed unit's watch radius
constexpr double POST_WATCH = 10;   // beyond half a fort's or tower's side
constexpr double VIEW_FRESH = 30;   // a camera report counts this many ticks
// caught_at_it sets seen_until this far ahead; recruiter_hidden reports the party visible until
// then.
constexpr double SEEN_FOR = 600;

// Counted from the first launch call, which is when the timer is first set.
constexpr double FIRST_LAUNCH = 1200;
constexpr double LAUNCH_REACH = 16;  // recruiters set out from this near the camp
// One recruiter, plus one per 40 population, capped at MAX_RECRUITERS: pop 0–39 sends 1, 40–79
// sends 2, 80 or more sends 3.
constexpr double PER_RECRUITER = 40;
constexpr double MAX_RECRUITERS = 3;
// going_home turns a party back once it has been out longer than this.
constexpr double HOME_AFTER = 4800;
// A party that finds no target after this long heads home.
constexpr double GIVE_UP_AFTER = 2400;
// going_home fires when more than this many have refused, so after the third refusal.
constexpr std::size_t MAX_REFUSALS = 2;
constexpr double HOME_REACH = 12;
constexpr double GUARD_REACH = 8;
// Measured from the camp, not from the lead, so parties stay within this circle around it.
constexpr double TARGET_REACH = 75;
// Within this of the target the lead talks; farther, it walks.
constexpr double TALK_REACH = 1.6;
constexpr double DETOUR_REACHED = 1.5;
constexpr double TALK_ROUNDS = 8;
// Both the radius a confession shrinks a rumour to and the limit below which it is not shrunk
// again.
constexpr double SHRUNK_RUMOUR = 5;
// A refusing citizen at or above this loyalty may report the approach.
constexpr double LOYAL = 60;

constexpr std::string_view TOLD_WHERE =
    "A captured rebel has told where their camp is: the circle on your map is smaller now.";
constexpr std::string_view NOT_A_CAMP = "Only a rising's camp trains caravans here.";
constexpr std::string_view NOT_PROCLAIMED = "Proclaim your rising first: until then it trades with nobody.";
constexpr std::string_view TOO_MANY_CARAVANS = "A rising runs 3 caravans at most until it is a nation.";
constexpr double MAX_CARAVANS = 3;

bool inc_is_line(const entities::Unit& u, std::string_view line) {
  return u.def != nullptr && u.def->line == line;
}

// The owner counts as the viewer: itself or an ally.
bool inc_friend(const game::Game& game, std::int32_t viewer, std::int32_t owner) {
  // The viewer itself counts, as does any owner in alliance with it.
  return owner == viewer || game.relation(owner, viewer) == game::ALLIANCE;
}

// How far the unit watches: its detection, or 5 for an armed unit; 0 for
// a unit that watches nothing.
double watch_radius(const entities::Unit& u) {
  if (u.def == nullptr) return 0;
  // Armed means a non-civilian class with attack above zero; a missing detection counts as 0.
  const double armed =
      u.def->cls != ::data::data::types::UnitClass::civilian && u.def->attack > 0 ? ARMED_WATCH : 0;
  return js::max(u.def->detect.value_or(0), armed);
}

// A camera rectangle of `viewer` or an ally, reported lately, holds the
// point (grown by a tile).
bool on_camera(const game::Game& game, std::int32_t viewer, double x, double z) {
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const player::Player& p = game.players[i];
    if (!p.alive || !p.view || !inc_friend(game, viewer, static_cast<std::int32_t>(i))) continue;
    const auto& v = *p.view;
    // Entries 0–3 are read as min x, min z, max x, max z and entry 4 as the report tick; the
    // negated test also drops a NaN tick.
    if (!(game.tick - v[4] <= VIEW_FRESH)) continue;
    if (x >= v[0] - 1 && x <= v[2] + 1 && z >= v[1] - 1 && z <= v[3] + 1) return true;
  }
  return false;
}

void drop_members(std::vector<std::uint32_t>& ids, const game::Game& game, std::int32_t slot) {
  // Removes members that no longer exist or changed owner, keeping the order of the rest.
  std::erase_if(ids, [&](std::uint32_t id) {
    const entities::Unit* u = game.unit(id);
    return u == nullptr || u->owner != slot;
  });
}

void order_move(game::Game& game, std::uint32_t unit, double x, double z) {
  behavior::set_order(game, unit, entities::Order(order_kind::Move{.x = x, .z = z}), false);
}

// The plain move's destination, when the unit is under one.
const order_kind::Move* move_of(const entities::Unit& u) {
  return std::get_if<order_kind::Move>(&u.order.kind);
}

// ---------------------------------------------------------------- the steps of one party

// A recruiter taken by the parent tells where the camp lies.
void captured_recruiters(game::Game& game, const rebellion::Movement& m,
                         const std::vector<std::uint32_t>& before, const Incursion& inc, double cx,
                         double cz) {
  // A unit in the earlier list but not the pruned one, now owned by the parent, is a captured
  // recruiter.
  for (const std::uint32_t id : before) {
    if (std::find(inc.units.begin(), inc.units.end(), id) != inc.units.end()) continue;
    const entities::Unit* u = game.unit(id);
    if (u == nullptr || u->owner != m.parent) continue;
    player::Player& parent = game::player_at(game, m.parent);
    // Only the first rumour about this slot is considered; the loop stops there whether it shrank
    // or not.
    for (auto& [slot, x, z, radius] : parent.rumours) {
      if (slot != m.slot) continue;
      // A rumour already at radius 5 or less is left alone, so repeated captures give only one
      // notice.
      if (radius > SHRUNK_RUMOUR) {
        // Pulls the centre 85% of the way to the true camp: with the camp at 0 and the rumour at
        // 100, it moves to 15.
        x = cx + 0.15 * (x - cx);
        z = cz + 0.15 * (z - cz);
        radius = SHRUNK_RUMOUR;
        game.events.emplace_back(commands::ev::Notice{
            .player = m.parent, .text = std::string(TOLD_WHERE), .level = commands::NoticeLevel::good});
      }
      break;
    }
  }
}

// Home it goes; true when it went (nothing more this pass).
bool going_home(game::Game& game, Incursion& inc, double cx, double cz) {
  // Once home is set it stays set, so a party that turned back never resumes recruiting.
  if (!(inc.home || game.tick - inc.started > HOME_AFTER || inc.tried.size() > MAX_REFUSALS)) return false;
  inc.home = true;
  bool all_in = true;
  for (const auto* list : {&inc.units, &inc.converts}) {
    for (const std::uint32_t id : *list) {
      const entities::Unit& u = game.u(id);
      // A NaN distance counts as not yet in.
      if (!(js::hypot(u.x - cx, u.z - cz) <= HOME_REACH)) all_in = false;
    }
  }
  if (all_in) {
    // With everyone within 12 of the camp the party is emptied, and incursions_step then removes
    // it.
    inc.units.clear();
    inc.converts.clear();
    return true;
  }
  for (const auto* list : {&inc.units, &inc.converts}) {
    for (const std::uint32_t id : *list) {
      // A member already under any move, even to elsewhere, keeps it; the rest are sent just
      // beside the camp.
      if (move_of(game.u(id)) == nullptr) order_move(game, id, cx + 1, cz + 2.5);
    }
  }
  return true;
}

// The parent's watching units near the lead, in the index's order.
std::vector<std::pair<double, double>> guards_near(const game::Game& game, std::int32_t parent, double lx,
                                                   double lz) {
  std::vector<std::pair<double, double>> out;
  game.unit_hash.query(lx, lz, GUARD_REACH, game::unit_position(game), [&](std::uint32_t id) {
    const entities::Unit* u = game.unit(id);
    // Units inside buildings do not count; a guard needs only a nonzero watch radius and to lie
    // within 8 of the lead.
    if (u == nullptr || u->inside != 0 || !inc_friend(game, parent, u->owner)) return;
    if (!(watch_radius(*u) > 0)) return;
    out.emplace_back(u->x, u->z);
  });
  return out;
}

bool keeps_target(const game::Game& game, const rebellion::Movement& m, const Incursion& inc) {
  if (inc.target == 0) return false;
  const entities::Unit* t = game.unit(inc.target);
  // The target is dropped if it is gone, changed owner, went inside, is no longer a citizen, or is
  // now watched, camera views included.
  return t != nullptr && t->owner == m.parent && t->inside == 0 && inc_is_line(*t, "citizen") &&
         !watched(game, m.parent, true, t->x, t->z);
}

std::uint32_t choose_target(const game::Game& game, const rebellion::Movement& m, const Incursion& inc,
                            double lx, double lz, double cx, double cz) {
  std::uint32_t best = 0;
  std::int64_t best_key = std::numeric_limits<std::int64_t>::max();
  for (const std::uint32_t id : game.units) {
    const entities::Unit* u = game.unit(id);
    // Candidates are the parent's citizens outside buildings and off rafts, not yet tried, within
    // 75 of the camp.
    if (u == nullptr || u->owner != m.parent || !inc_is_line(*u, "citizen") || u->inside != 0 || u->raft_of)
      continue;
    if (std::find(inc.tried.begin(), inc.tried.end(), id) != inc.tried.end()) continue;
    if (!(js::hypot(u->x - cx, u->z - cz) <= TARGET_REACH)) continue;
    // Lower is better: distance from the lead minus half the loyalty shortfall below 60. At
    // distance 20 and loyalty 40 the score is 10; loyalty above 60 raises it.
    const double score = js::hypot(u->x - lx, u->z - lz) - 0.5 * (60 - people::loyalty(game, id));
    const std::int64_t key = js::total_order_key(score);
    // On equal keys the earlier unit in game.units stays best.
    if (best != 0 && !(key < best_key)) continue;
    // The watch test runs only for candidates that would improve the best, and a watched one is
    // skipped without becoming best.
    if (watched(game, m.parent, true, u->x, u->z)) continue;
    best = id;
    best_key = key;
  }
  return best;
}

// Walks the recruiters towards the target, around a lone guard.
void approach(game::Game& game, Incursion& inc, double lx, double lz, double tx, double tz,
              const std::vector<std::pair<double, double>>& guards) {
  // Walking resets the talk count, so rounds with a target that moved off are lost.
  inc.talk = 0;
  // A detour is planned only for exactly one guard (two send the party home) and only when none is
  // pending.
  if (guards.size() == 1 && !inc.detour) {
    const double len = js::hypot(tx - lx, tz - lz);
    // approach is called only beyond TALK_REACH, so len is never zero here.
    const double wx = (tx - lx) / len, wz = (tz - lz) / len;
    const double nx = -wz, nz = wx;
    // A positive projection puts the guard on the +n side, so the detour goes to the -n side, away
    // from it.
    const double side = nx * (guards[0].first - lx) + nz * (guards[0].second - lz) > 0 ? -1 : 1;
    // The sidestep lies 2 ahead along the line to the target and 6 across it.
    inc.detour = std::pair{lx + 2 * wx + 6 * side * nx, lz + 2 * wz + 6 * side * nz};
  }
  double gx = tx, gz = tz;
  if (inc.detour) {
    if (js::hypot(inc.detour->first - lx, inc.detour->second - lz) > DETOUR_REACHED) {
      gx = inc.detour->first;
      gz = inc.detour->second;
    } else {
      // Once the lead is within 1.5 of the detour it is cleared and the goal stays the target for
      // this pass.
      inc.detour.reset();
    }
  }
  for (const std::uint32_t id : inc.units) {
    const order_kind::Move* move = move_of(game.u(id));
    // A move is reissued only when the current destination is more than 1.5 off the goal, so small
    // shifts keep the existing path.
    if (move == nullptr || js::hypot(move->x - gx, move->z - gz) > DETOUR_REACHED)
      order_move(game, id, gx, gz);
  }
}

// The citizen decides after the eighth round of talk.
void decide(game::Game& game, const rebellion::Movement& m, Incursion& inc, double lx, double lz) {
  // Copied first, because the party's target is cleared before it is used.
  const std::uint32_t target = inc.target;
  inc.talk = 0;
  inc.target = 0;
  const double loyalty = people::loyalty(game, target);
  const double bites = cause_bites(game, m.parent, m.cause) ? 1.5 : 1;
  // Chance is 0.15 × bite × (1 + (60 − loyalty)/40), capped at 0.6. Loyalty 20 with a biting cause
  // gives 0.15 × 1.5 × 2 = 0.45; loyalty 100 gives 0.
  const double p = js::min(0.15 * bites * (1 + (60 - loyalty) / 40), 0.6);
  // Draws from the match generator, once per decision, plus one more only on a loyal refusal.
  if (p > game.rng.next()) {
    game.release_work(target);
    people::transfer_unit(game, target, m.slot);
    inc.converts.push_back(target);
    // A single convert sends the whole party home.
    inc.home = true;
    if (!inc.units.empty()) say(game, m, inc.units[0], "convert");
    caught_at_it(game, m, inc, "leading citizens away", lx, lz);
    return;
  }
  inc.tried.push_back(target);
  // The second draw happens only for citizens at or above LOYAL, by short-circuit.
  if (loyalty >= LOYAL && game.rng.next() < 0.5) {
    const entities::Unit& t = game.u(target);
    alert(game, m.parent,
          "A citizen reports being approached by rebels" + near_place(game, m.parent, t.x, t.z) + ".", t.x,
          t.z);
  }
}

void talk(game::Game& game, const rebellion::Movement& m, Incursion& inc, double lx, double lz) {
  // Under the camera the recruiters wait: no talk, but no count lost.
  if (on_camera(game, m.parent, lx, lz)) return;
  for (const std::uint32_t id : inc.units) {
    // Each round the recruiters are set idle, their path dropped and motion stopped, so they stand
    // while talking.
    behavior::set_order(game, id, entities::Order(order_kind::Idle{}), false);
    entities::Unit& u = game.um(id);
    path_store::drop(u.path);
    u.moving = false;
  }
  caught_at_it(game, m, inc, "talking to your citizens", lx, lz);
  // The "talk" speech comes only on the first round with this target.
  if (inc.talk == 0 && !inc.units.empty()) say(game, m, inc.units[0], "talk");
  inc.talk += 1;
  if (inc.talk >= TALK_ROUNDS) decide(game, m, inc, lx, lz);
}

void party_step(game::Game& game, const rebellion::Movement& m, Incursion& inc, double cx, double cz) {
  // Kept from before pruning so captured_recruiters can tell who was lost.
  const std::vector<std::uint32_t> before = inc.units;
  drop_members(inc.units, game, m.slot);
  drop_members(inc.converts, game, m.slot);
  captured_recruiters(game, m, before, inc, cx, cz);
  if (inc.units.empty() && inc.converts.empty()) return;
  // The lead is the first recruiter, or the first convert when no recruiter is left.
  const entities::Unit& lead = game.u(!inc.units.empty() ? inc.units.front() : inc.converts.front());
  const double lx = lead.x, lz = lead.z;
  if (going_home(game, inc, cx, cz)) return;

  const std::vector<std::pair<double, double>> guards = guards_near(game, m.parent, lx, lz);
  // Two or more guards near the lead turn the party home; going_home acts from the next pass.
  if (guards.size() >= 2) {
    inc.home = true;
    return;
  }
  if (!keeps_target(game, m, inc)) {
    inc.target = 0;
    inc.talk = 0;
    inc.target = choose_target(game, m, inc, lx, lz, cx, cz);
    if (inc.target == 0) {
      // Giving up needs both no target and more than 2400 ticks out.
      if (game.tick - inc.started > GIVE_UP_AFTER) inc.home = true;
      return;
    }
  }
  const entities::Unit& t = game.u(inc.target);
  const double tx = t.x, tz = t.z;
  if (js::hypot(tx - lx, tz - lz) > TALK_REACH) {
    approach(game, inc, lx, lz, tx, tz, guards);
  } else {
    talk(game, m, inc, lx, lz);
  }
}

// A new party sets out when none is out and the timer has run.
void launch(game::Game& game, rebellion::Movement& m, double cx, double cz) {
  // Zero means unscheduled; the first call sets the first launch 1200 ticks ahead.
  if (m.next_incursion == 0) m.next_incursion = game.tick + FIRST_LAUNCH;
  // Nothing launches while any party, even one walking home, is still out.
  if (!(game.tick >= m.next_incursion) || !m.recruiters.empty()) return;
  const double pop = game::player_at(game, m.slot).pop;
  // pop != pop is true only for NaN, which sends nobody. Pop 85: floor(2.125) + 1 = 3.
  const double n = pop != pop ? 0 : js::max(0, js::min(MAX_RECRUITERS, std::floor(pop / PER_RECRUITER) + 1));
  std::vector<std::uint32_t> kept;
  for (const std::uint32_t id : game.units) {
    if (static_cast<double>(kept.size()) >= n) break;
    const entities::Unit* u = game.unit(id);
    // Recruiters are own citizens outside buildings and without militia within 16 of the camp,
    // taken in game.units order.
    if (u == nullptr || u->owner != m.slot || !inc_is_line(*u, "citizen") || !u->militia.empty() ||
        u->inside != 0)
      continue;
    if (js::hypot(u->x - cx, u->z - cz) <= LAUNCH_REACH) kept.push_back(id);
  }
  // Its own generator: the match's sequence is not disturbed.
  auto own =
      data::util::rng::Rng::create(static_cast<double>(m.slot) * 31 + game.settings.seed * 17 + game.tick);
  double delay = 180 + 180 * own.next();
  // Delay is 180–360, times 0.7 unless pop is in [20, 60), then times 10: a draw of 0.5 at pop 10
  // gives 270 × 0.7 × 10 = 1890 ticks.
  if (!(pop >= 20 && pop < 60)) delay *= 0.7;
  // The timer is reset even when nobody was found, so an empty camp waits a full delay before
  // trying again.
  m.next_incursion = game.tick + delay * 10;
  if (kept.empty()) return;
  for (const std::uint32_t id : kept) game.release_work(id);
  Incursion inc;
  inc.units = std::move(kept);
  inc.started = game.tick;
  m.recruiters.push_back(std::move(inc));
}

}  // namespace

// ---------------------------------------------------------------- the pass

void incursions_step(game::Game& game, rebellion::Movement& m, double camp_x, double camp_z) {
  launch(game, m, camp_x, camp_z);
  // While parties step, m.recruiters is empty, so incursion_of on this movement finds no party
  // during the pass.
  std::vector<Incursion> parties = std::move(m.recruiters);
  m.recruiters.clear();
  for (Incursion& inc : parties) party_step(game, m, inc, camp_x, camp_z);
  // Parties left with no recruiters and no converts, including those just home, are removed.
  std::erase_if(parties, [](const Incursion& inc) { return inc.units.empty() && inc.converts.empty(); });
  m.recruiters = std::move(parties);
}

// ---------------------------------------------------------------- who sees them

bool watched(const game::Game& game, std::int32_t viewer, bool with_views, double x, double z) {
  bool seen = false;
  game.unit_hash.query(x, z, WATCH_REACH, game::unit_position(game), [&](std::uint32_t id) {
    const entities::Unit* u = game.unit(id);
    // Skipped units return true; the callback returns false from the first sighting on.
    if (u == nullptr || u->inside != 0 || !inc_friend(game, viewer, u->owner)) return true;
    const double r = watch_radius(*u);
    if (r > 0 && js::hypot(u->x - x, u->z - z) <= r) seen = true;
    return !seen;
  });
  if (seen) return true;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    // Reach is half the side plus 10: a fort of size 4 watches within 12.
    if (!b.alive || !b.built || (b.typ != "fort" && b.typ != "tower") || !inc_friend(game, viewer, b.owner))
      continue;
    if (js::hypot(b.x - x, b.z - z) <= b.size * 0.5 + POST_WATCH) return true;
  }
  // recruiter_hidden and caravan_hidden pass false, so camera views never reveal them there;
  // target choice passes true.
  return with_views && on_camera(game, viewer, x, z);
}

const Incursion* incursion_of(const rebellion::Movement& m, std::uint32_t unit) {
  for (const Incursion& inc : m.recruiters) {
    // The first party naming the unit wins.
    if (std::find(inc.units.begin(), inc.units.end(), unit) != inc.units.end() ||
        std::find(inc.converts.begin(), inc.converts.end(), unit) != inc.converts.end())
      return &inc;
  }
  return nullptr;
}

bool recruiter_hidden(const game::Game& game, const rebellion::Movement& m, std::int32_t viewer,
                      std::uint32_t unit) {
  const Incursion* inc = incursion_of(m, unit);
  // Viewers outside the parent's side always see the recruiters.
  if (inc == nullptr || !inc_friend(game, m.parent, viewer)) return false;
  // A party seen recently stays visible until seen_until, watched or not.
  if (inc->seen_until > game.tick) return false;
  const entities::Unit& u = game.u(unit);
  return !watched(game, viewer, false, u.x, u.z);
}

bool caravan_hidden(const game::Game& game, const rebellion::Movement& m, std::int32_t viewer,
                    std::uint32_t unit) {
  // Unlike recruiters, caravans have no seen_until and need no party membership.
  if (!inc_friend(game, m.parent, viewer)) return false;
  const entities::Unit& u = game.u(unit);
  return !watched(game, viewer, false, u.x, u.z);
}

void caught_at_it(game::Game& game, const rebellion::Movement& m, Incursion& inc, std::string_view activity,
                  double x, double z) {
  if (!watched(game, m.parent, false, x, z)) return;
  const double before = inc.seen_until;
  inc.seen_until = game.tick + SEEN_FOR;
  // Each sighting extends the window, but the alarm fires only once the previous one had run out:
  // caught at 1000 and again at 1300, only the first alerts.
  if (game.tick < before) return;
  alert(game, m.parent,
        "Rebels seen " + std::string(activity) + near_place(game, m.parent, x, z) +
            "! Your soldiers can take them.",
        x, z);
  if (!inc.units.empty()) say(game, m, inc.units.front(), "caught");
}

std::string near_place(const game::Game& game, std::int32_t player, double x, double z) {
  const entities::Building* best = nullptr;
  std::int64_t best_key = 0;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || b.owner != player || b.typ != "city") continue;
    const std::int64_t key = js::total_order_key(js::hypot(b.x - x, b.z - z));
    // On equal distance the earlier city stays nearest.
    if (best != nullptr && !(key < best_key)) continue;
    best = &b;
    best_key = key;
  }
  // The leading space lets callers append the result directly.
  return best != nullptr ? " near " + best->name : std::string();
}

// ---------------------------------------------------------------- caravans

std::optional<std::string> caravan_refused(const game::Game& game, std::int32_t slot) {
  const auto it =
      std::find_if(game.movements.begin(), game.movements.end(), [&](const rebellion::Movement& m) {
        // Only this slot's movement in the camp stage may train caravans.
        return m.slot == slot && m.stage == rebellion::MovementStage::camp;
      });
  if (it == game.movements.end()) return std::string(NOT_A_CAMP);
  if (!it->proclaimed) return std::string(NOT_PROCLAIMED);
  double caravans = 0;
  // Live caravans and those queued in its living buildings both count; three or more refuse.
  for (const std::uint32_t id : game.units) {
    const entities::Unit* u = game.unit(id);
    if (u != nullptr && u->owner == slot && inc_is_line(*u, "caravan")) ++caravans;
  }
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || b.owner != slot) continue;
    for (const entities::QueueItem& item : b.queue) {
      const auto* unit = std::get_if<entities::queue_item::Unit>(&item);
      if (unit != nullptr && unit->line == "caravan") ++caravans;
    }
  }
  if (caravans >= MAX_CARAVANS) return std::string(TOO_MANY_CARAVANS);
  return std::nullopt;
}

}  // namespace core::sim::rebels
