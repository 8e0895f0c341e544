// The clock of every rising: the rolls that start risings where people are
// unhappy, and the pass that moves each rising on by its stage.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/angles.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/government.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::rebellion {

namespace {

namespace js = data::util::js;
namespace order_kind = entities::order_kind;

// ---- rolls
constexpr double ROLL_FROM_TICK = 6000;
// A nation rolls only in the call whose phase equals its index modulo 30, so players with indexes
// 1 and 31 roll in the same call.
constexpr double ROLL_PERIOD = 30;  // calls between two rolls of one nation
// A nation's approval must be below this threshold to roll at all; the fierce setting uses the
// higher value.
constexpr double NATION_THRESHOLD = 20, NATION_THRESHOLD_FIERCE = 30;
constexpr double SUBJECT_THRESHOLD = 30, SUBJECT_THRESHOLD_FIERCE = 40;
// While the tick is below the player's dissidents_until, this is added to either threshold.
constexpr double DISSIDENTS_ADD = 10;
constexpr double FIERCE_NATION = 1.3;
// These multiply a nation's chance only when tactics are on: 0.75 for a Buddhist parent, 0.85 for
// an ancestral one.
constexpr double BUDDHIST = 0.75, ANCESTRAL = 0.85;
constexpr double NATION_MIN_AGE = 2;
constexpr double SUBJECT_MIN_FREE = 4;
// Subjects of one origin can rise only once at least 1800 ticks have passed since their `since`
// tick.
constexpr double SUBJECT_HELD_FOR = 1800;

// ---- the pass
constexpr std::size_t PROMOTE_OVER = 3;  // recruits an agitator needs, exclusive
constexpr double CAMP_RETRY = 3000;      // ticks after a lost camp before another
// This is the gap in ticks between two speeches. Since begin_rising sets spoke_at to the start
// tick, the first speech comes this long after the rising begins.
constexpr double SPEECH_EVERY = 1200;
// Followers plus secret recruits must reach this total before an exodus can start.
constexpr double EXODUS_FOLLOWERS = 15;
// In the camp stage, followers count towards taking a city only while the parent's approval is
// below this.
constexpr double COUP_APPROVAL = 10;

// ---- raids
constexpr double RAID_REACH = 3;   // beyond half the building's side
constexpr double GUARD_REACH = 8;  // defenders counted around a building
// Besides this many rebels within reach, a raid step needs no defenders within GUARD_REACH before
// the hold count grows.
constexpr double RAID_MIN_NEAR = 3;
// Holding the site for 10 steps in net seizes it, since each failed step takes one away again.
constexpr double RAID_HOLD = 10;
// A seizure arms at most this many of the rebels who were near the site.
constexpr std::size_t RAID_ARMED = 10;
// The recruits a raid needs: 10% of the parent's citizens, rounded up and kept within 5 to 8.
constexpr double RAID_NEED_MIN = 5, RAID_NEED_MAX = 8, RAID_NEED_SHARE = 0.1;
// A candidate site with more than two defenders around it is passed over.
constexpr double RAID_MAX_GUARDS = 2;

// ---- exodus
constexpr std::array<double, 8> EXODUS_RINGS = {18, 21, 24, 27, 30, 33, 36, 39};
// With 16 bearings, each step turns by 0.0625 × 2π, that is π/8.
constexpr int EXODUS_BEARINGS = 16;
constexpr double EXODUS_SECESSION = -30;
// This is how long the secession memory takes to fade; its strength is EXODUS_SECESSION.
constexpr double EXODUS_SECESSION_FADE_S = 1800;

// ---- recruiting
constexpr double RECRUIT_REACH = 35;
// A citizen that was already talked to cannot be chosen again until 900 ticks after that try.
constexpr double RETRY_AFTER = 900;
// The leader talks only within this distance. Farther away, it walks to the target instead.
constexpr double TALK_REACH = 1.6;
// A move order that already ends within 2 of the target is kept and not given again.
constexpr double MOVE_KEPT_WITHIN = 2;
// It takes 5 calls in a row within TALK_REACH before the talk is decided.
constexpr double TALK_ROUNDS = 5;
constexpr double BASE_CHANCE = 0.18;
// Despotism, socialism and monarchy multiply the chance by 0.75.
constexpr double HARSH_GOVERNMENT = 0.75;
constexpr double WATCH_REACH = 8;     // a tower or temple of the parent
constexpr double PATRIOT_REACH = 10;  // the parent's patriot
constexpr double FIERCE = 1.5, FUNDED = 1.5;
// The win chance is capped here before the draw.
constexpr double MAX_CHANCE = 0.9;

bool periodic_is_line(const entities::Unit& u, std::string_view line) {
  return u.def != nullptr && u.def->line == line;
}

// Free to act: standing outside, not walking home, not afloat, not yet a
// secret rebel.
bool periodic_free(const entities::Unit& u) {
  // Units that are inside a building, walking home or on a raft are never picked, and neither are
  // units already marked as recruits of some rising.
  return u.inside == 0 && !u.homeward && !u.raft_of && u.rebel < 0;
}

bool periodic_buddhist(const player::Player& p) { return p.faith == "buddhism"; }

// The least loyal of the units `pick` accepts, in unit-list order: lowest
// loyalty + id × 0.000001, strictly lower replacing.
template <class F>
std::optional<std::uint32_t> least_loyal(const game::Game& game, F&& pick) {
  // Ties on loyalty go to the lower id, because of the id term and the strictly-lower test. For
  // example, two units with loyalty 20 and ids 5 and 12 score 20.000005 and 20.000012. The id term
  // is 0.5 at id 500000.
  std::optional<std::uint32_t> best;
  double best_score = std::numeric_limits<double>::infinity();
  for (const std::uint32_t id : game.units) {
    const entities::Unit* u = game.unit(id);
    if (u == nullptr || !pick(*u)) continue;
    const double score = people::loyalty(game, id) + static_cast<double>(id) * 0.000001;
    if (score < best_score) {
      best = id;
      best_score = score;
    }
  }
  // The result is empty when no unit passes `pick`.
  return best;
}

double mean_x(const game::Game& game, const std::vector<std::uint32_t>& ids) {
  double sum = 0;
  for (const std::uint32_t id : ids) sum += game.u(id).x;
  // Callers check that the list is not empty before calling; otherwise this divides by zero.
  return sum / static_cast<double>(ids.size());
}

double mean_z(const game::Game& game, const std::vector<std::uint32_t>& ids) {
  double sum = 0;
  for (const std::uint32_t id : ids) sum += game.u(id).z;
  return sum / static_cast<double>(ids.size());
}

// This gives an empty name when the building has no definition.
std::string type_name(const entities::Building& b) { return b.def != nullptr ? b.def->name : std::string(); }

void give_move(game::Game& game, std::uint32_t unit, double x, double z) {
  behavior::set_order(game, unit, entities::Order(order_kind::Move{.x = x, .z = z}), false);
}

void give_build(game::Game& game, std::uint32_t unit, std::uint32_t building) {
  behavior::set_order(game, unit, entities::Order(order_kind::Build{.target = building}), false);
}

// A unit without a definition, or whose definition leaves can_build unset, cannot build.
bool can_build(const entities::Unit& u) { return u.def != nullptr && u.def->can_build.value_or(false); }

}  // namespace

// ---------------------------------------------------------------- lists

std::vector<std::uint32_t> rebels_of(const game::Game& game, const Movement& m) {
  // These are the units the rising owns openly, its leader included.
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : game.units) {
    const entities::Unit* u = game.unit(id);
    if (u != nullptr && u->owner == m.slot) out.push_back(id);
  }
  return out;
}

// These are units the parent still owns, but whose rebel field names this rising's slot: its
// secret recruits.
std::vector<std::uint32_t> recruits_of(const game::Game& game, const Movement& m) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : game.units) {
    const entities::Unit* u = game.unit(id);
    if (u != nullptr && u->owner == m.parent && u->rebel == m.slot) out.push_back(id);
  }
  return out;
}

// ---------------------------------------------------------------- one call

void rebellion_periodic(game::Game& game) {
  if (game.rebellions == game::Rebellions::off) return;
  // The round is the tick divided by 10, rounded down. For example, tick 1234 gives round 123 and
  // phase 123 mod 30 = 3.
  const double round = std::floor(game.tick / 10);
  const double phase = std::fmod(round, ROLL_PERIOD);
  // The rolls run before the pass, so a rising begun here is already inside the count that
  // movements_pass takes, and it takes its first step in this same call.
  roll_nations(game, phase);
  roll_subjects(game, phase);
  movements_pass(game);
  // Rows that reach done during the pass are erased in the same call.
  remove_done(game);
  // Absorption runs only in rounds that are multiples of 10, such as ticks 100 to 109.
  if (std::fmod(round, 10) == 0) absorb(game);
}

// ---------------------------------------------------------------- rolls

void roll_nations(game::Game& game, double phase) {
  const bool tactics = game.tactics_on();
  const bool fierce = game.rebellions == game::Rebellions::fierce;
  const std::size_t n = game.players.size();
  for (std::size_t i = 0; i < n; ++i) {
    const player::Player& p = game.players[i];
    const auto slot = static_cast<std::int32_t>(i);
    // Players that are themselves risings never roll.
    if (!p.alive || p.movement) continue;
    if (std::fmod(static_cast<double>(p.index), ROLL_PERIOD) != phase) continue;
    const bool rising = std::any_of(game.movements.begin(), game.movements.end(), [&](const Movement& m) {
      // Any unfinished rising of this parent blocks a roll, except that liberation risings do not
      // count when tactics are on.
      return m.parent == slot && m.stage != MovementStage::done && !(tactics && m.liberation);
    });
    if (rising || p.age < NATION_MIN_AGE || game.tick < ROLL_FROM_TICK) continue;
    double threshold = fierce ? NATION_THRESHOLD_FIERCE : NATION_THRESHOLD;
    if (game.tick < p.dissidents_until) threshold += DISSIDENTS_ADD;
    if (p.approval >= threshold) continue;
    // The chance goes from 0.25 just below the threshold up to 0.75 at approval 0. For example,
    // threshold 20 and approval 10 give 10 × 0.5 / 20 + 0.25 = 0.5.
    double chance = (threshold - p.approval) * 0.5 / threshold + 0.25;
    if (fierce) chance *= FIERCE_NATION;
    if (tactics) chance *= periodic_buddhist(p) ? BUDDHIST : p.faith == "ancestral" ? ANCESTRAL : 1;
    // A draw at or above the chance means no rising this time. The draw is taken even when no
    // citizen qualifies later.
    if (game.rng.next() >= chance) continue;
    const std::optional<std::uint32_t> unit = least_loyal(game, [&](const entities::Unit& u) {
      return u.owner == slot && periodic_is_line(u, "citizen") && periodic_free(u) &&
             !(tactics && u.captured_at > 0);
    });
    // When no citizen qualifies, nothing starts until this nation's next phase.
    if (unit) begin_rising(game, slot, *unit);
  }
}

void roll_subjects(game::Game& game, double phase) {
  if (!game.tactics_on()) return;
  const bool fierce = game.rebellions == game::Rebellions::fierce;
  const std::size_t n = game.players.size();
  // Origins are copied out first. Each one is then looked up again below, and skipped if the
  // subjects map no longer holds it after an earlier begin_rising.
  std::vector<std::int32_t> peoples;
  for (std::size_t i = 0; i < n; ++i) {
    const auto slot = static_cast<std::int32_t>(i);
    if (!game.players[i].alive || game.players[i].movement) continue;
    peoples.clear();
    for (const auto& [origin, unused] : game.players[i].subjects) peoples.push_back(origin);
    for (const std::int32_t origin : peoples) {
      // The player is fetched again on each pass through the loop, because begin_rising changes
      // players.
      const player::Player& p = game.players[i];
      // The phase here mixes origin and index. For example, origin 2 under index 1 gives (2 + 7)
      // mod 30 = 9.
      if (std::fmod(static_cast<double>(origin) + static_cast<double>(p.index) * 7, ROLL_PERIOD) != phase)
        continue;
      if (game.tick < ROLL_FROM_TICK) continue;
      const bool rising = std::any_of(game.movements.begin(), game.movements.end(), [&](const Movement& m) {
        // Only an unfinished liberation rising for this same parent and origin blocks the roll.
        return m.parent == slot && m.liberation && m.origin == origin && m.stage != MovementStage::done;
      });
      if (rising) continue;
      const auto it = p.subjects.find(origin);
      if (it == p.subjects.end()) continue;
      const player::Subjects& s = it->second;
      if (s.free < SUBJECT_MIN_FREE || game.tick - s.since < SUBJECT_HELD_FOR) continue;
      double threshold = fierce ? SUBJECT_THRESHOLD_FIERCE : SUBJECT_THRESHOLD;
      if (game.tick < p.dissidents_until) threshold += DISSIDENTS_ADD;
      if (s.loyalty >= threshold) continue;
      // The fear term scales the chance down to zero at fear 1. For example, threshold 30, loyalty
      // 0 and fear 0.5 give (0.4 + 0.2) × 0.5 = 0.3, and 0.225 under a Buddhist parent.
      const double chance = ((threshold - s.loyalty) * 0.4 / threshold + 0.2) * (1 - s.fear) *
                            (periodic_buddhist(p) ? BUDDHIST : 1);
      if (game.rng.next() >= chance) continue;
      const std::optional<std::uint32_t> unit = least_loyal(game, [&](const entities::Unit& u) {
        // Only captives of this origin that the roller holds can lead the rising.
        return u.owner == slot && u.captured_at > 0 && u.origin == origin && periodic_is_line(u, "citizen") &&
               periodic_free(u);
      });
      if (unit) begin_rising(game, slot, *unit);
    }
  }
}

// ---------------------------------------------------------------- the pass

namespace {

// The parent lives and the leader is the rising's own; else the rising
// collapses (a camp may find a new leader first). False when the row is
// finished for this pass.
bool leader_check(game::Game& game, Movement& m) {
  // A rising whose parent is dead collapses with false; a lost leader collapses with true.
  if (!game::player_at(game, m.parent).alive) {
    collapse(game, m, false);
    return false;
  }
  const entities::Unit* leader = game.unit(m.leader);
  // A leader counts only while the rising's slot still owns it; a unit taken back by another owner
  // fails this check.
  if (leader != nullptr && leader->owner == m.slot) return true;
  // Only the camp stage can replace a lost leader.
  if (m.stage == MovementStage::camp && camp::new_leader(game, m)) return true;
  collapse(game, m, true);
  return false;
}

// The agitator becomes a leader of the parent's age, at full health.
void promote(game::Game& game, Movement& m) {
  const double age = game::player_at(game, m.parent).age;
  // Age 6 or more gives insurgent, 4 to 5 revolutionary, 3 pretender, and anything below 3
  // usurper.
  const char* type = age >= 6 ? "insurgent" : age >= 4 ? "revolutionary" : age >= 3 ? "pretender" : "usurper";
  transform_unit(game, m.leader, type);
  entities::Unit& leader = game.um(m.leader);
  // Health is set after the transform, from the stats of the leader's owner for its new type.
  leader.hp = game::player_at(game, leader.owner).unit_stats(leader.typ).hp;
  m.stage = MovementStage::leader;
  rebel_event(game, m.slot, m.parent, RebelEventKind::leader, m.leader);
}

void found_step(game::Game& game, Movement& m) {
  // Founding happens only with tactics on, in the leader stage, with no headquarters or site, and
  // when no_site is not set.
  if (!game.tactics_on() || m.stage != MovementStage::leader || m.hq != 0 || m.site != 0 || m.no_site) return;
  // After a lost camp, the next try waits 3000 ticks. A camp lost at tick 5000 allows another from
  // tick 8000.
  if (!(game.tick - m.hq_lost_at >= CAMP_RETRY)) return;
  // The camp announces itself; whether one was founded shows in the stage.
  (void)camp::try_found(game, m);
}

double followers_of(const game::Game& game, const Movement& m) {
  double n = 0;
  for (const std::uint32_t id : rebels_of(game, m)) {
    // Rebels other than the leader count as followers.
    if (id != m.leader) ++n;
  }
  return n;
}

void camp_stage_step(game::Game& game, Movement& m) {
  camp::camp_step(game, m);
  // Once camp_step has moved the rising out of the camp stage, nothing more is done here.
  if (m.stage != MovementStage::camp) return;
  const double strength =
      game::player_at(game, m.parent).approval < COUP_APPROVAL ? followers_of(game, m) : 0;
  if (const auto city = city_to_take(game, m.slot, m.parent, strength)) secede(game, m, *city);
}

// After the stage step: a raid to choose, a city to take, or an exodus.
void followers_step(game::Game& game, Movement& m, const std::vector<std::uint32_t>& recruits) {
  // Followers are counted before choose_raid. Recruits that it defects are then counted once,
  // through `recruits`, in the total.
  const double followers = followers_of(game, m);
  // A raid is chosen only by a rising in the leader stage that has no site yet.
  if (m.stage == MovementStage::leader && m.site == 0) choose_raid(game, m, recruits);
  // An agitator goes no further here: it can neither take a city nor leave in an exodus.
  if (m.stage != MovementStage::leader && m.stage != MovementStage::raid) return;
  const double total = followers + static_cast<double>(recruits.size());
  if (const auto city = city_to_take(game, m.slot, m.parent, total)) {
    secede(game, m, *city);
  } else if (total >= EXODUS_FOLLOWERS && m.stage == MovementStage::leader &&
             (!game.tactics_on() || m.no_site)) {
    start_exodus(game, m);
  }
}

void speech(game::Game& game, Movement& m) {
  // The test is written so that a NaN spoke_at never allows a speech.
  if (m.stage == MovementStage::done || !(game.tick - m.spoke_at >= SPEECH_EVERY)) return;
  m.spoke_at = game.tick;
  rebel_event(game, m.slot, m.parent, RebelEventKind::speech, m.leader);
  rebels::say(game, m, m.leader, "speech");
}

}  // namespace

void movement_step(game::Game& game, Movement& m) {
  if (!leader_check(game, m)) return;
  // Recruits are listed before promotion, and this same list feeds the following steps.
  const std::vector<std::uint32_t> recruits = recruits_of(game, m);
  // An agitator is promoted once it has more than 3 recruits, that is, 4 or more.
  if (m.stage == MovementStage::agitator && recruits.size() > PROMOTE_OVER) promote(game, m);
  // Founding comes after promotion, so a leader promoted in this call may found a camp straight
  // away.
  found_step(game, m);
  switch (m.stage) {
    case MovementStage::agitator:
    case MovementStage::leader:
      recruit_step(game, m, m.leader);
      followers_step(game, m, recruits);
      break;
    case MovementStage::raid:
      raid_step(game, m);
      followers_step(game, m, recruits);
      break;
    case MovementStage::exodus:
      exodus_step(game, m);
      return;  // an exodus neither takes cities nor speaks
    case MovementStage::camp:
      camp_stage_step(game, m);
      break;
    // A finished row waits for remove_done.
    case MovementStage::done:
      break;
  }
  speech(game, m);
}

void movements_pass(game::Game& game) {
  // Rows appended meanwhile (a rising begun by a callee) wait for the next call.
  const std::size_t n = game.movements.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Each row is worked on as a copy and written back by index. It stays valid even if a callee
    // appends to game.movements and the vector reallocates.
    Movement row = data::util::at(game.movements, i);
    movement_step(game, row);
    data::util::at(game.movements, i) = std::move(row);
  }
}

void remove_done(game::Game& game) {
  // Only rows marked done are removed; rows in every other stage stay.
  std::erase_if(game.movements, [](const Movement& m) { return m.stage == MovementStage::done; });
}

void absorb(game::Game& game) {
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    player::Player& p = game.players[i];
    const auto slot = static_cast<std::int32_t>(i);
    // Only dead nations on their own slots (not reserve slots) that are not yet absorbed are
    // considered.
    if (p.alive || p.slot || p.absorbed) continue;
    const bool named = std::any_of(game.movements.begin(), game.movements.end(),
                                   [&](const Movement& m) { return m.slot == slot; });
    if (named) continue;
    const bool held = std::any_of(game.units.begin(), game.units.end(), [&](std::uint32_t id) {
      const entities::Unit* u = game.unit(id);
      return u != nullptr && u->origin == slot && u->captured_at > 0;
    });
    if (held) continue;
    p.absorbed = true;
    // The event names no parent, so it is sent with -1.
    rebel_event(game, slot, -1, RebelEventKind::absorbed);
  }
}

// ---------------------------------------------------------------- raids

void raid_step(game::Game& game, Movement& m) {
  const entities::Building* b = game.ents.find_building(m.site);
  // If the site is gone, dead or no longer the parent's, the raid is dropped and the rising
  // returns to the leader stage.
  if (b == nullptr || !b->alive || b->owner != m.parent) {
    m.stage = MovementStage::leader;
    m.site = 0;
    return;
  }
  // Reach is measured from the building's centre. For a building of size 4, it is 2 + 3 = 5.
  const double bx = b->x, bz = b->z, reach = b->size * 0.5 + RAID_REACH;
  std::vector<std::uint32_t> near;
  for (const std::uint32_t id : rebels_of(game, m)) {
    const entities::Unit& u = game.u(id);
    if (js::hypot(u.x - bx, u.z - bz) <= reach) near.push_back(id);
  }
  if (static_cast<double>(near.size()) >= RAID_MIN_NEAR &&
      defenders(game, m.parent, bx, bz, GUARD_REACH) == 0) {
    m.hold += 1;
  } else {
    m.hold -= 1;
    // The hold count goes down by one on each failed step and stops at 0.
    if (m.hold <= 0) m.hold = 0;
  }
  if (!(m.hold >= RAID_HOLD)) return;

  const std::uint32_t site = m.site;
  seize_building(game, site, m.slot);
  const player::Player& rising = game::player_at(game, m.slot);
  const entities::Building& taken = game.b(site);
  // The first line the building trains that has an arms unit for the rising's age decides what the
  // rebels become.
  const ::data::data::types::UnitDef* arm = nullptr;
  std::string line;
  if (taken.def != nullptr) {
    for (const std::string& l : taken.def->trains) {
      if ((arm = arms_line(l, true, rising.age)) != nullptr) {
        line = l;
        break;
      }
    }
  }
  if (arm != nullptr) {
    const std::string type(rising.variant_for(line));
    std::size_t armed = 0;
    // The list of nearby rebels comes from before the seizure. The leader and units that are not
    // citizens are skipped.
    for (const std::uint32_t id : near) {
      if (armed >= RAID_ARMED) break;
      if (id == m.leader || !periodic_is_line(game.u(id), "citizen")) continue;
      transform_unit(game, id, type);
      ++armed;
    }
  }
  // After a seizure the rising returns to the leader stage, free to choose another raid.
  m.stage = MovementStage::leader;
  m.site = 0;
  rebel_event(game, m.slot, m.parent, RebelEventKind::armed, m.leader, type_name(game.b(site)));
}

void choose_raid(game::Game& game, Movement& m, const std::vector<std::uint32_t>& recruits) {
  double citizens = 0;
  for (const std::uint32_t id : game.units) {
    const entities::Unit* u = game.unit(id);
    if (u != nullptr && u->owner == m.parent && periodic_is_line(*u, "citizen")) ++citizens;
  }
  // For example, 30 citizens need max(5, min(8, 3)) = 5, and 100 citizens need 8.
  const double need = js::max(RAID_NEED_MIN, js::min(RAID_NEED_MAX, std::ceil(citizens * RAID_NEED_SHARE)));
  if (recruits.empty() || static_cast<double>(recruits.size()) < need) return;
  // The distance to candidate sites is measured from the centre of the recruits.
  const double cx = mean_x(game, recruits), cz = mean_z(game, recruits);

  std::optional<std::uint32_t> best;
  double best_d = 0;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || !b.built || b.owner != m.parent || b.def == nullptr || b.def->trains.empty()) continue;
    // Cities, senates and universities are never raided.
    if (b.typ == "city" || b.typ == "senate" || b.typ == "university") continue;
    const bool arms = std::any_of(b.def->trains.begin(), b.def->trains.end(),
                                  [](const std::string& l) { return arms_line(l, false, 0) != nullptr; });
    if (!arms) continue;
    const double d = js::hypot(b.x - cx, b.z - cz);
    // NaN distances are skipped. Only a strictly nearer site can replace the best, so on ties the
    // earlier building wins.
    if (d != d || (best && !(d < best_d))) continue;
    // Defenders are counted only for sites that would become the new best.
    if (defenders(game, m.parent, b.x, b.z, GUARD_REACH) > RAID_MAX_GUARDS) continue;
    best = id;
    best_d = d;
  }
  if (!best) return;

  m.stage = MovementStage::raid;
  m.site = *best;
  m.hold = 0;
  // The moment a raid is chosen, every secret recruit turns openly rebel.
  for (const std::uint32_t id : recruits) defect(game, m, id);
  const entities::Building& b = game.b(*best);
  // The gathering point is one unit beyond the building's edge on the +z side.
  const double tx = b.x, tz = b.z + b.size * 0.5 + 1;
  // Every rebel, the recruits just defected among them, is sent to that point.
  for (const std::uint32_t id : rebels_of(game, m)) give_move(game, id, tx, tz);
  rebel_event(game, m.slot, m.parent, RebelEventKind::raid, m.leader, type_name(game.b(*best)));
}

// ---------------------------------------------------------------- exodus

void start_exodus(game::Game& game, Movement& m) {
  std::vector<std::uint32_t> units = recruits_of(game, m);
  const std::vector<std::uint32_t> rebels = rebels_of(game, m);
  // The centre for the search covers both secret recruits and open rebels.
  units.insert(units.end(), rebels.begin(), rebels.end());
  if (units.empty()) return;
  const double cx = mean_x(game, units), cz = mean_z(game, units);
  std::optional<std::pair<double, double>> site;
  for (const double r : EXODUS_RINGS) {
    for (int k = 0; k < EXODUS_BEARINGS && !site; ++k) {
      // The inner loop stops at the first bearing where place_for finds a site, and the outer loop
      // then stops too.
      const double angle = k * 0.0625 * angles::PI * 2;
      site = placement::place_for(game, m.slot, "city", cx + r * js::cos(angle), cz + r * js::sin(angle));
    }
    if (site) break;
  }
  // Without a site nothing changes, and the rising stays in the leader stage to try again on a
  // later call.
  if (!site) return;
  // Recruits are defected only after a site is found, so a failed search leaves them secret.
  for (const std::uint32_t id : recruits_of(game, m)) defect(game, m, id);
  const std::uint32_t city = game.create_building(m.slot, "city", false, site->first, site->second);
  m.site = city;
  m.stage = MovementStage::exodus;
  for (const std::uint32_t id : rebels_of(game, m)) {
    // Only units able to build are sent to the new city.
    if (can_build(game.u(id))) give_build(game, id, city);
  }
  rebel_event(game, m.slot, m.parent, RebelEventKind::exodus, m.leader);
}

void exodus_step(game::Game& game, Movement& m) {
  const entities::Building* city = game.ents.find_building(m.site);
  // If the new city is gone, the rising returns to the leader stage with no site.
  if (city == nullptr || !city->alive) {
    m.stage = MovementStage::leader;
    m.site = 0;
    return;
  }
  if (!city->built) {
    const std::uint32_t site = m.site;
    for (const std::uint32_t id : rebels_of(game, m)) {
      const entities::Unit& u = game.u(id);
      // Only idle builders are sent back, so builders already busy keep their orders.
      if (can_build(u) && std::holds_alternative<order_kind::Idle>(u.order.kind)) give_build(game, id, site);
    }
    return;
  }
  // The name is copied before become_nation, which works on this same building.
  const std::string name = city->name;
  become_nation(game, m, m.site);
  // The parent remembers the secession with strength -30, fading over 1800.
  opinion::remember(game, m.parent, m.slot, opinion::MemoryKind::secession, name, EXODUS_SECESSION,
                    EXODUS_SECESSION_FADE_S);
  rebel_event(game, m.slot, m.parent, RebelEventKind::seceded, m.leader, name);
  // The row is done, and remove_done erases it in this same call.
  m.stage = MovementStage::done;
}

// ---------------------------------------------------------------- recruiting

namespace {

// The citizen the leader goes on working on, when it still may.
bool keeps_target(const game::Game& game, const Movement& m) {
  // The target is kept as a signed 64-bit value, with -1 meaning none, so it is range-checked
  // before the cast.
  if (m.target < 0 || m.target > std::numeric_limits<std::uint32_t>::max()) return false;
  const entities::Unit* t = game.unit(static_cast<std::uint32_t>(m.target));
  // This is looser than choose_target: raft and captive status are not checked again for a citizen
  // already chosen.
  return t != nullptr && t->owner == m.parent && t->rebel < 0 && t->inside == 0 && !t->homeward &&
         periodic_is_line(*t, "citizen");
}

std::int64_t choose_target(const game::Game& game, const Movement& m, const entities::Unit& leader) {
  const bool tactics = game.tactics_on();
  std::int64_t best = -1;
  double best_score = std::numeric_limits<double>::infinity();
  for (const std::uint32_t id : game.units) {
    const entities::Unit* u = game.unit(id);
    if (u == nullptr || u->owner != m.parent || !periodic_is_line(*u, "citizen") || !periodic_free(*u))
      continue;
    if (tactics) {
      const bool captive = u->captured_at > 0;
      // With tactics on, a liberation rising courts only captives of its origin, while any other
      // rising courts only citizens who were never captured.
      if (m.liberation ? !(captive && u->origin == m.origin) : captive) continue;
    }
    const auto tried = m.tried.find(id);
    // A citizen that has never been tried uses LONG_AGO.
    const double at = tried != m.tried.end() ? tried->second : LONG_AGO;
    if (!(game.tick - at >= RETRY_AFTER)) continue;
    const double d = js::hypot(u->x - leader.x, u->z - leader.z);
    if (!(d <= RECRUIT_REACH)) continue;
    // Lower loyalty lowers the score, as does being nearer. For example, distance 10 at loyalty 30
    // scores 10 − 10 = 0, and distance 5 at loyalty 60 scores 5.
    const double score = d + (60 - people::loyalty(game, id)) / -3.0;
    if (score < best_score) {
      best = id;
      best_score = score;
    }
  }
  return best;
}

// The chance that the talk wins the citizen over, before the cap.
double win_chance(const game::Game& game, const Movement& m, std::uint32_t target) {
  const bool tactics = game.tactics_on();
  const entities::Unit& t = game.u(target);
  const player::Player& parent = game::player_at(game, m.parent);
  // Loyalty 20 gives (1 + 1) × 0.18 = 0.36, loyalty 60 gives 0.18, and loyalty 100 gives 0.
  const double base = (1 + (60 - people::loyalty(game, target)) / 40) * BASE_CHANCE;
  const double refusal = t.refuser ? (tactics ? 1.3 : 1.6) : 1;
  const std::optional<std::string_view> government = people::latest_government(parent);
  double gov = government == "despotism" || government == "socialism" || government == "monarchy"
                   ? HARSH_GOVERNMENT
                   : 1;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || !b.built || b.owner != m.parent || (b.typ != "tower" && b.typ != "temple")) continue;
    if (js::hypot(b.x - t.x, b.z - t.z) <= WATCH_REACH) {
      gov *= 0.5;
      // Several nearby towers or temples still halve the chance only once.
      break;
    }
  }
  if (const std::optional<std::uint32_t> patriot = government::patriot_of(game, m.parent)) {
    const entities::Unit& pu = game.u(*patriot);
    // A patriot of the parent within 10 halves the chance again, on top of any tower or temple.
    if (js::hypot(pu.x - t.x, pu.z - t.z) <= PATRIOT_REACH) gov *= 0.5;
  }
  const double captive = t.captured_at > 0 ? (tactics ? 1.5 : 2.5) : 1;
  double chance = captive * base * refusal * gov;
  if (game.rebellions == game::Rebellions::fierce) chance *= FIERCE;
  double stir = meddling::stir_at(game, m.parent, t.x, t.z);
  if (game.tick < m.funded_until) stir *= FUNDED;
  // The cap at MAX_CHANCE is left to recruit_step.
  return stir * chance;
}

}  // namespace

void recruit_step(game::Game& game, Movement& m, std::uint32_t leader_id) {
  const entities::Unit& leader = game.u(leader_id);
  // A leader on an attack order does no recruiting.
  if (std::holds_alternative<order_kind::Attack>(leader.order.kind)) return;
  if (!keeps_target(game, m)) {
    m.target = choose_target(game, m, leader);
    // Choosing a new target starts the talk over. Without a candidate, the target stays at -1.
    m.talk = 0;
    if (m.target < 0) return;
  }
  const auto target = static_cast<std::uint32_t>(m.target);
  const entities::Unit& t = game.u(target);
  const double d = js::hypot(leader.x - t.x, leader.z - t.z);
  if (d > TALK_REACH) {
    m.talk = 0;
    if (const auto* move = std::get_if<order_kind::Move>(&leader.order.kind)) {
      // A move already heading close to the target is kept, so the order is not given again on
      // every call.
      if (js::hypot(move->x - t.x, move->z - t.z) <= MOVE_KEPT_WITHIN) return;
    }
    // The move aims at the target's position in this call; a target that walks away is followed as
    // calls go on.
    give_move(game, leader_id, t.x, t.z);
    return;
  }
  m.talk += 1;
  // A talk is decided on the fifth call in a row within reach. Going out of reach resets the
  // count.
  if (m.talk < TALK_ROUNDS) return;
  m.talk = 0;
  // The try is recorded, and the target cleared, whatever the result.
  m.tried.insert_or_assign(target, game.tick);
  m.target = -1;
  const double chance = win_chance(game, m, target);
  const double u = game.rng.next();
  // The draw is taken before the NaN check, so a NaN chance still uses up one draw.
  if (chance != chance) return;
  // A win only sets the rebel field: the citizen stays the parent's, as a secret recruit.
  if (u < js::min(MAX_CHANCE, chance)) game.um(target).rebel = m.slot;
}

}  // namespace core::sim::rebellion
