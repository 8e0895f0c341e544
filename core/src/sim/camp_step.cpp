// The camp's own turn: it gathers its sympathisers, counts its room, learns
// who has found it, arms and calls out its people, hunts informers, takes
// reprisals, then plays its economy and its public life.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/state/codec_fwd.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace core::sim::camp {

namespace {

namespace js = data::util::js;
namespace ents = core::sim::entities;
using rebellion::MovementStage;
using rebellion::RebelEventKind;

// Sympathisers walk to this point beside the headquarters.
constexpr double STEP_GATHER_DX = 1.5;
constexpr double STEP_GATHER_DZ = 3;
// The camp's room: a base, more per finished building, and a ceiling.
constexpr double STEP_ROOM_BASE = 30;
constexpr double STEP_ROOM_EACH = 10;
// Example: 7 finished buildings give 30 + 70 = 100; from 12 buildings on, the room stays at 150.
constexpr double STEP_ROOM_MOST = 150;
// A detector must stand this near a camp building, and within its range
// and this margin.
constexpr double STEP_DETECT_REACH = 14;
constexpr double STEP_DETECT_MARGIN = 1.5;
// A finding counts this long; backing, this long.
constexpr double STEP_MARK_LASTS = 1800;
// Both spans are measured against game.tick. A finder stays marked for 1800 ticks, and a sponsor
// counts as seeing the camp for 6000 ticks after the tick stored for it.
constexpr double STEP_BACKING_LASTS = 6000;
// The militia: the threat's reach, the call's reach, how long the alarm
// keeps it out, and where it comes home to.
constexpr double STEP_THREAT_REACH = 18;
constexpr double STEP_CALL_REACH = 22;
constexpr double STEP_ALARM_LASTS = 100;
constexpr double STEP_HOME_DZ = 3;
// Sweeps run once every 600 ticks, staggered by slot.
constexpr double STEP_SWEEP_PERIOD = 60;
// camp_step runs a sweep when floor(tick / 10) mod 60 equals slot × 7 mod 60.
constexpr double STEP_SWEEP_STAGGER = 7;
// A reprisal needs an alarm younger than this many ticks, unless the parent holds people of the
// rising.
constexpr double STEP_REPRISAL_CALM = 600;
// The sweep's odds: per 50 people, and the watchman's eye.
constexpr double STEP_SWEEP_PER_50 = 0.05;
constexpr double STEP_WATCHMAN_EYE = 0.2;
// This chance applies when no watchman stands outside a building within 12 of the headquarters;
// with one there, it is 0.2.
constexpr double STEP_NO_WATCHMAN = 0.04;
constexpr double STEP_WATCHMAN_REACH = 12;
// The grudges of an atrocity (s).
constexpr double STEP_ATROCITY_VICTIM = -40;
constexpr double STEP_ATROCITY_OTHERS = -10;
constexpr double STEP_ATROCITY_FADE_S = 1800;
// A camp of this many people declares itself.
constexpr double STEP_DECLARE_POP = 150;
constexpr double STEP_NOTICE_COOLDOWN = 30;

struct StepHq {
  double x = 0;
  double z = 0;
};

// Reads m.hq without checking it, so it needs a live headquarters; camp_step makes sure of one
// before running the steps.
StepHq step_hq(const game::Game& game, const rebellion::Movement& m) {
  const ents::Building& hq = game.b(m.hq);
  return StepHq{.x = hq.x, .z = hq.z};
}

bool step_idle(const ents::Unit& u) { return std::holds_alternative<ents::order_kind::Idle>(u.order.kind); }

// A rebel event of the camp at its headquarters.
void step_event(game::Game& game, const rebellion::Movement& m, RebelEventKind kind, std::int32_t to) {
  const StepHq at = step_hq(game, m);
  commands::ev::Rebel ev = commands::rebel_event(
      commands::RebelEventArgs{.kind = kind, .slot = m.slot, .parent = m.parent, .to = to});
  ev.x = at.x;
  ev.z = at.z;
  game.events.emplace_back(std::move(ev));
}

// A short-lived generator of the camp, never the match's.
data::util::rng::Rng step_rng(double seed) { return data::util::rng::Rng(js::to_uint32(seed)); }

void step_recruits(game::Game& game, rebellion::Movement& m) {
  const StepHq at = step_hq(game, m);
  // Each recruit defects. Only builders and citizens are sent to the gathering point beside the
  // headquarters; others keep their orders.
  for (const std::uint32_t id : rebellion::recruits_of(game, m)) {
    rebellion::defect(game, m, id);
    const ents::Unit& u = game.u(id);
    if (entities::def_of(u).can_build.value_or(false) || u.typ == "citizen") {
      behavior::set_order(
          game, id,
          ents::Order(ents::order_kind::Move{.x = at.x + STEP_GATHER_DX, .z = at.z + STEP_GATHER_DZ}), false);
    }
  }
}

// The nearest armed enemy of the rising near the camp; the first met wins ties.
std::optional<std::uint32_t> step_threat(const game::Game& game, const rebellion::Movement& m, StepHq at) {
  std::optional<std::uint32_t> best;
  double best_d = std::numeric_limits<double>::infinity();
  // A unit counts only if it is outside buildings, belongs to a valid slot at war with the rising,
  // has attack above zero and is not civilian. Distance is measured from the headquarters.
  game.unit_hash.query(at.x, at.z, STEP_THREAT_REACH, game::unit_position(game), [&](std::uint32_t id) {
    const ents::Unit* u = game.unit(id);
    if (u == nullptr || u->inside != 0 || u->owner == m.slot || !game::valid_slot(game, u->owner)) return;
    if (game.relation(m.slot, u->owner) != game::WAR) return;
    const auto& def = entities::def_of(*u);
    if (!(def.attack > 0) || def.cls == data::data::types::UnitClass::civilian) return;
    const double d = js::hypot(u->x - at.x, u->z - at.z);
    if (!best || d < best_d) {
      best = id;
      best_d = d;
    }
  });
  return best;
}

// Whether the entity is the rising's: a unit or a building it owns.
bool step_hosted_by(const game::Game& game, std::uint32_t host, std::int32_t slot) {
  // The host id is tried as a unit first, then as a building; an id that is neither does not
  // belong to the rising.
  if (const ents::Unit* u = game.ents.find_unit(host)) return u->owner == slot;
  if (const ents::Building* b = game.ents.find_building(host)) return b->owner == slot;
  return false;
}

void execute_informer(game::Game& game, rebellion::Movement& m, std::size_t i) {
  // The informer's owner is read before the entry is erased.
  const std::int32_t by = game.informers[i].by;
  game.informers.erase(game.informers.begin() + static_cast<std::ptrdiff_t>(i));
  step_event(game, m, RebelEventKind::executed, by);
  // The owner is exposed to the parent only when it is a third party and both are alive. The
  // execution also counts as an atrocity with no victim, so each other player's grudge is −10.
  if (by != m.parent && game::valid_slot(game, by) && game::player_at(game, by).alive &&
      game::player_at(game, m.parent).alive)
    meddling::exposed(game, by, m.parent, "plotting with the rebels in");
  atrocity(game, m, -1);
}

void imprison_informer(game::Game& game, rebellion::Movement& m, std::size_t i) {
  const std::int32_t by = game.informers[i].by;
  game.informers.erase(game.informers.begin() + static_cast<std::ptrdiff_t>(i));
  if (!game::valid_slot(game, by) || !game::player_at(game, by).alive) return;
  const StepHq at = step_hq(game, m);
  std::string outcome = "found out and sent away";
  // If there is prison room, a spy of the informer's owner is spawned beside the headquarters,
  // made captive and jailed. If jailing fails, the spy is killed and the outcome stays "sent
  // away".
  if (people::prison_free(game, m.hq) > 0) {
    const std::string type(game::player_at(game, by).variant_for("spy"));
    const std::uint32_t spy = game.spawn_unit(by, type, at.x, at.z + 2);
    people::take_captive(game, spy, m.slot);
    if (people::imprison(game, spy, m.hq)) {
      outcome = "found out and imprisoned";
    } else {
      game.kill_unit(spy, -1);
    }
  }
  // The notice key carries the camp's slot, so the 30 cooldown applies to each camp separately.
  game.notice(by, "informer-" + std::to_string(m.slot),
              "Your informer in the camp of " + people::country_of(game::player_at(game, m.slot), false) +
                  " has been " + outcome + ".",
              STEP_NOTICE_COOLDOWN, commands::NoticeLevel::warn);
}

}  // namespace

bool human(const game::Game& game, std::int32_t slot) {
  // Returns false for an invalid slot or when that player's slot member is set. Otherwise it
  // returns true only when a seat exists at that index and has no ai.
  if (!game::valid_slot(game, slot) || game::player_at(game, slot).slot) return false;
  const auto& seats = game.settings.players;
  const auto index = static_cast<std::size_t>(slot);
  return index < seats.size() && !seats[index].ai.has_value();
}

double sweep_chance(const game::Game& game, const rebellion::Movement& m, double x, double z) {
  const double pop = game::player_at(game, m.slot).pop;
  double eye = STEP_NO_WATCHMAN;
  if (const std::optional<std::uint32_t> w = watchman_of(game, m.slot)) {
    const ents::Unit& u = game.u(*w);
    if (u.inside == 0 && js::hypot(u.x - x, u.z - z) <= STEP_WATCHMAN_REACH) eye = STEP_WATCHMAN_EYE;
  }
  // Example: a population of 120 gives floor(2.4) = 2, so 0.10 + 0.04 = 0.14, or 0.30 with the
  // watchman near.
  return STEP_SWEEP_PER_50 * std::floor(pop / 50) + eye;
}

bool detector_near(const game::Game& game, std::int32_t player, double x, double z) {
  bool found = false;
  // The callback returns true to go on and false once a detector is in range. Only the player's
  // own or allied units that are outside buildings and have detect above 0 count, each within its
  // detect plus 1.5.
  game.unit_hash.query(x, z, STEP_DETECT_REACH, game::unit_position(game), [&](std::uint32_t id) {
    const ents::Unit* u = game.unit(id);
    if (u == nullptr || u->inside != 0) return true;
    if (u->owner != player && game.relation(u->owner, player) != game::ALLIANCE) return true;
    const double r = entities::def_of(*u).detect.value_or(0);
    if (!(r > 0)) return true;
    found = js::hypot(u->x - x, u->z - z) <= r + STEP_DETECT_MARGIN;
    return !found;
  });
  return found;
}

void room(game::Game& game, const rebellion::Movement& m) {
  const StepHq at = step_hq(game, m);
  double n = 0;
  // Only finished buildings within 14 count, with the headquarters left out.
  for (const std::uint32_t id : camp_buildings(game, m.slot, m.hq, at.x, at.z)) {
    if (game.b(id).built) ++n;
  }
  game::player_at(game, m.slot).camp_cap = js::min(STEP_ROOM_BASE + STEP_ROOM_EACH * n, STEP_ROOM_MOST);
}

void reveal(game::Game& game, rebellion::Movement& m) {
  const StepHq at = step_hq(game, m);
  const std::vector<std::pair<double, double>> points = reveal_points(game, m.slot, at.x, at.z);
  // Only other living players that are not movements are tested; with no camp buildings nearby, no
  // one is tested.
  for (std::size_t i = 0; i < game.players.size() && !points.empty(); ++i) {
    const auto p = static_cast<std::int32_t>(i);
    const player::Player& other = game.players[i];
    if (p == m.slot || !other.alive || other.movement) continue;
    const bool found = std::any_of(points.begin(), points.end(), [&](const auto& pt) {
      return detector_near(game, p, pt.first, pt.second);
    });
    if (!found) continue;
    const auto old = m.marked.find(p);
    const std::optional<double> was =
        old == m.marked.end() ? std::nullopt : std::optional<double>(old->second);
    // The mark is renewed on every finding. The found event fires only when the player had no live
    // mark before and is not a sponsor.
    m.marked.insert_or_assign(p, game.tick + STEP_MARK_LASTS);
    if (was && *was > game.tick) continue;
    if (m.sponsors.find(p) != m.sponsors.end()) continue;
    step_event(game, m, RebelEventKind::found, p);
    // When the parent finds the camp, its rumours of this slot are dropped.
    if (p == m.parent) {
      std::erase_if(game::player_at(game, p).rumours,
                    [&](const auto& r) { return std::get<0>(r) == m.slot; });
    }
  }
  // revealed becomes the sorted, duplicate-free union of recent sponsors, live marks and
  // recognized_by.
  std::vector<std::int32_t> seen;
  for (const auto& [slot, at_tick] : m.sponsors) {
    if (game.tick - at_tick < STEP_BACKING_LASTS) seen.push_back(slot);
  }
  for (const auto& [slot, until] : m.marked) {
    if (until > game.tick) seen.push_back(slot);
  }
  const auto& recognized = game::player_at(game, m.slot).recognized_by;
  seen.insert(seen.end(), recognized.begin(), recognized.end());
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  m.revealed = std::move(seen);
}

void arm_waiting(game::Game& game, rebellion::Movement& m) {
  // Stored arms go to waiting citizens, one each, counted in the rising's own rotation with its
  // own age and variants, until less than 1 is left.
  if (!(m.arms >= 1)) return;
  const StepHq at = step_hq(game, m);
  const player::Player& me = game::player_at(game, m.slot);
  for (const std::uint32_t id : unarmed(game, m, at.x, at.z)) {
    if (!(m.arms >= 1)) break;
    const auto turn = m.arms_turn.find(m.slot);
    const std::uint32_t n = turn == m.arms_turn.end() ? 0 : turn->second;
    m.arms_turn.insert_or_assign(m.slot, n + 1);
    game.um(id).armed = state::codec::intern(me.variant_for(weapon_line(n, me.age)));
    m.arms -= 1;
  }
}

void militia(game::Game& game, rebellion::Movement& m) {
  const StepHq at = step_hq(game, m);
  const std::optional<std::uint32_t> threat = step_threat(game, m, at);
  const std::vector<std::uint32_t> own = own_units(game, m.slot);
  // While a threat is near, the alarm tick is renewed. Armed citizens within 22 turn into their
  // arms type, with citizen saved in militia, and attack the threat; idle militia attack it too.
  if (threat) {
    m.alarm_at = game.tick;
    for (const std::uint32_t id : own) {
      const ents::Unit& u = game.u(id);
      if (!u.armed.empty() && u.militia.empty() && u.typ == "citizen" &&
          js::hypot(u.x - at.x, u.z - at.z) <= STEP_CALL_REACH) {
        // Both names are copied before transform_unit runs on the unit that u refers to.
        const std::string former(u.typ), arms(u.armed);
        rebellion::transform_unit(game, id, arms);
        game.um(id).militia = state::codec::intern(former);
        behavior::set_order(game, id, ents::Order(ents::order_kind::Attack{.target = *threat}), false);
      } else if (!u.militia.empty() && step_idle(u)) {
        behavior::set_order(game, id, ents::Order(ents::order_kind::Attack{.target = *threat}), false);
      }
    }
    return;
  }
  // For 100 ticks after the last alarm, militia farther than 18 out walk home; after that, each
  // one turns back into its stored type.
  const bool recent = game.tick - m.alarm_at < STEP_ALARM_LASTS;
  for (const std::uint32_t id : own) {
    const ents::Unit& u = game.u(id);
    if (u.militia.empty()) continue;
    if (recent) {
      if (js::hypot(u.x - at.x, u.z - at.z) > STEP_THREAT_REACH)
        behavior::set_order(game, id,
                            ents::Order(ents::order_kind::Move{.x = at.x, .z = at.z + STEP_HOME_DZ}), false);
    } else {
      const std::string back(u.militia);
      rebellion::transform_unit(game, id, back);
      game.um(id).militia = {};
    }
  }
}

void atrocity(game::Game& game, rebellion::Movement& m, std::int32_t victim) {
  // Every living player except the camp itself and movements remembers the atrocity: −40 for the
  // victim, −10 for the others, fading over 1800 s. A victim of −1 matches no one.
  m.atrocities += 1;
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto p = static_cast<std::int32_t>(i);
    const player::Player& who = game.players[i];
    if (!who.alive || who.movement || p == m.slot) continue;
    opinion::remember(game, p, m.slot, opinion::MemoryKind::atrocity, std::nullopt,
                      p == victim ? STEP_ATROCITY_VICTIM : STEP_ATROCITY_OTHERS, STEP_ATROCITY_FADE_S);
  }
}

void sweep(game::Game& game, rebellion::Movement& m) {
  const StepHq at = step_hq(game, m);
  const double chance = sweep_chance(game, m, at.x, at.z);
  // The draws depend only on slot, match seed and tick.
  data::util::rng::Rng rng = step_rng(m.slot * 13.0 + game.settings.seed * 29 + game.tick);
  const rebels::Trait trait = rebels::dominant(m.traits);
  // i moves on only when the informer stays in the list; executing or imprisoning erases entry i,
  // and the next entry shifts into its place.
  for (std::size_t i = 0; i < game.informers.size();) {
    const game::Informer& inf = game.informers[i];
    // Turned informers, the camp's own informers and those whose host is not the rising's are
    // skipped without a draw from rng.
    if (inf.turned || inf.by == m.slot || !step_hosted_by(game, inf.host, m.slot)) {
      ++i;
      continue;
    }
    if (!(rng.next() < chance)) {
      ++i;
      continue;
    }
    // The dominant trait decides: ruthless executes, cunning turns the informer (who stays
    // listed), and honour imprisons the informer or sends it away.
    switch (trait) {
      case rebels::Trait::ruthless:
        execute_informer(game, m, i);
        break;
      case rebels::Trait::cunning:
        game.informers[i].turned = true;
        ++i;
        break;
      case rebels::Trait::honour:
        imprison_informer(game, m, i);
        break;
    }
  }
}

void reprisal(game::Game& game, rebellion::Movement& m) {
  // Only a ruthless camp that holds prisoners takes reprisals.
  if (rebels::dominant(m.traits) != rebels::Trait::ruthless || game.b(m.hq).prisoners.empty()) return;
  const double held = people::held_by(game, m.parent, m.slot);
  data::util::rng::Rng rng = step_rng(m.slot * 11.0 + game.settings.seed * 31 + game.tick);
  // Goes on only while the alarm is under 600 ticks old or the parent holds people of the rising.
  // It then fires with chance ruthless × 0.5, for example 0.4 when ruthless is 0.8.
  if (game.tick - m.alarm_at >= STEP_REPRISAL_CALM && held <= 0) return;
  if (!(rng.next() < m.traits.ruthless * 0.5)) return;
  auto& prisoners = game.bm(m.hq).prisoners;
  // The first prisoner in the list is taken out and killed; its origin becomes the victim, or −1
  // if the unit is gone.
  const std::uint32_t first = prisoners.front();
  prisoners.erase(prisoners.begin());
  std::int32_t victim = -1;
  if (ents::Unit* u = game.unit(first)) {
    victim = u->origin;
    u->inside = 0;
    game.kill_unit(first, -1);
  }
  step_event(game, m, RebelEventKind::reprisal, victim);
  atrocity(game, m, victim);
}

void camp_step(game::Game& game, rebellion::Movement& m) {
  // A missing or dead headquarters makes the camp fall, with no attacker.
  const ents::Building* hq = m.hq == 0 ? nullptr : game.ents.find_building(m.hq);
  if (hq == nullptr || !hq->alive) {
    fall(game, m, -1);
    return;
  }
  // Order matters: recruits arrive before room and reveal count, and stored arms go out before
  // militia looks for armed citizens.
  step_recruits(game, m);
  room(game, m);
  reveal(game, m);
  arm_waiting(game, m);
  militia(game, m);
  const bool person = human(game, m.slot);
  // An unbuilt headquarters ends the turn; for an ai-run camp, idle builders are first set to
  // build it.
  if (!game.b(m.hq).built) {
    if (person) return;
    for (const std::uint32_t id : rebellion::rebels_of(game, m)) {
      const ents::Unit& u = game.u(id);
      if (step_idle(u) && entities::def_of(u).can_build.value_or(false))
        behavior::set_order(game, id, ents::Order(ents::order_kind::Build{.target = m.hq}), false);
    }
    return;
  }
  const StepHq at = step_hq(game, m);
  rebels::incursions_step(game, m, at.x, at.z);
  // pass advances every 10 ticks. For slot 3 the stagger is 21, so sweeps fall on passes 21, 81,
  // 141 and so on, that is ticks 210–219, 810–819 and onward.
  const double pass = std::floor(game.tick / 10);
  if (std::fmod(pass, STEP_SWEEP_PERIOD) == std::fmod(m.slot * STEP_SWEEP_STAGGER, STEP_SWEEP_PERIOD)) {
    sweep(game, m);
    reprisal(game, m);
  }
  // Human camps stop here. AI camps think on every other pass, chosen by slot parity, and then run
  // their public life.
  if (person) return;
  if (std::fmod(pass, 2) == std::fmod(m.slot, 2)) camp_ai(game, m);
  rebels::public_step(game, m);
  // The stage is checked again after public_step. A due ultimatum takes the rest of the turn; only
  // after that does a population of 150 trigger declare.
  if (m.stage != MovementStage::camp) return;
  if (m.ultimatum_at > 0 && m.ultimatum_at <= game.tick) {
    rebels::ultimatum_due(game, m);
    return;
  }
  if (game::player_at(game, m.slot).pop >= STEP_DECLARE_POP) declare(game, m);
}

}  // namespace core::sim::camp
