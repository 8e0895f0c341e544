// What nations make of the people they hold: the subject records with
// their loyalty, fear and reasons, assimilation and homecoming, refusal,
// grudges, the people left in a taken city, and the nation queries that
// texts and judgements about a nation share.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/people_detail.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::people {
namespace {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;
using detail::alive_slot;
using detail::within;
using game::player_at;

// Loyalty the people of a nation tend to before any reason.
constexpr double BASE_LOYALTY = 35;
// How far loyalty moves per periodic step.
constexpr double LOYALTY_STEP = 0.2;
// Memories of executions, releases and conquests count this long (ticks).
constexpr double EXECUTIONS_REMEMBERED = 18000;
// Releases and conquests are remembered for 6000 ticks.
constexpr double RELEASES_REMEMBERED = 6000;
constexpr double CONQUESTS_REMEMBERED = 6000;
// Assimilation a captive needs to become a full member.
constexpr double ASSIMILATED_TACTICS = 1800;
// Without tactics, assimilation completes at 600.
constexpr double ASSIMILATED_PLAIN = 600;
// Armed guards within this distance frighten a captive; a prison within its
// half size plus this.
constexpr double FEAR_GUARD_REACH = 8;
// Added to half a prison's size: a prison of size 6 frightens captives within 18.
constexpr double PRISON_REACH = 15;
// The cap on the average fear subject_fear returns.
constexpr double MAX_FEAR = 0.8;

// A captured_at above 0 marks a captive, so 0 and NaN both mean free.
bool is_captive(const entities::Unit& u) { return u.captured_at > 0; }

// A live captive of the holder's outside prisons and transports that is not
// on its way home: who feels the holder's grip.
bool held_outside(const entities::Unit& u, std::int32_t holder, std::int32_t origin) {
  return u.alive && is_captive(u) && !u.homeward && u.inside == 0 && u.owner == holder && u.origin == origin;
}

// The number of the holder's armed units outside within guard reach.
double guards_near(const game::Game& game, const entities::Unit& captive) {
  // The spatial query yields candidates near the captive; each must then be a live, outside,
  // armed, non-civilian unit of the holder whose exact distance passes both the squared test and
  // the hypot test.
  double count = 0;
  const auto pos = game::unit_position(game);
  game.unit_hash.query(captive.x, captive.z, FEAR_GUARD_REACH, pos, [&](std::uint32_t id) {
    const entities::Unit* g = game.ents.find_unit(id);
    if (g == nullptr || !g->alive || g->inside != 0 || g->owner != captive.owner) return;
    if (g->def->cls == data::data::types::UnitClass::civilian || !(g->def->attack > 0)) return;
    const double dx = g->x - captive.x;
    const double dz = g->z - captive.z;
    if (dx * dx + dz * dz <= FEAR_GUARD_REACH * FEAR_GUARD_REACH && js::hypot(dx, dz) <= FEAR_GUARD_REACH)
      count += 1;
  });
  return count;
}

// Whether the captive stands near one of its holder's finished prisons.
bool prison_near(const game::Game& game, const entities::Unit& captive) {
  // Scans every building; only finished prisons of the holder count, not rebel HQs.
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || !b.built || b.owner != captive.owner || b.typ != "prison") continue;
    if (js::hypot(captive.x - b.x, captive.z - b.z) <= b.size * 0.5 + PRISON_REACH) return true;
  }
  return false;
}

// The reasons behind the loyalty of the holder's people of `origin`,
// written over `why`; the target they give.
double subject_reasons(const game::Game& game, std::int32_t holder, std::int32_t origin, Reasons& why) {
  const player::Player& h = player_at(game, holder);
  const bool tactics = game.tactics_on();
  const bool homeland = alive_slot(game, origin);
  detail::ReasonWriter out(why);
  // Approval 75 gives +5, 50 gives nothing and 0 is held at -10; a standing of 0 adds no reason.
  const double standing = detail::clamp((h.approval - 50) / 5, -10, 10);
  if (standing != 0) out.add("Their captor's standing at home", js::round(standing));
  if (homeland && game.relation(holder, origin) == detail::WAR)
    out.add("Their homeland is at war with you", -15);
  // A nation's own people count as holding an allied homeland.
  if (homeland && (origin == holder || game.relation(holder, origin) == detail::ALLIANCE)) {
    out.add("Their homeland is your ally", 10);
  }
  if (!homeland) out.add("Their homeland has fallen", 10);
  double taken = 0;
  for (const auto& [slot, at] : h.conquests) {
    if (slot == origin && within(game, at, CONQUESTS_REMEMBERED)) taken += 1;
  }
  // Each conquest of this nation within 6000 ticks costs 5, at most 15.
  if (taken > 0) out.add("Their cities you took", -js::min(5 * taken, 15));
  if (h.rations == player::RationsPolicy::half) out.add("Half rations", -10);
  if (h.labour == player::LabourPolicy::forced) out.add("Forced labour", -10);
  if (const auto it = h.executed_of.find(origin);
      it != h.executed_of.end() && within(game, it->second, EXECUTIONS_REMEMBERED)) {
    out.add("You executed their people", -25);
  }
  if (const auto it = h.released_of.find(origin);
      it != h.released_of.end() && within(game, it->second, RELEASES_REMEMBERED)) {
    out.add("You let some of them go home", 10);
  }
  if (tactics && h.faith == "buddhism") out.add("Monastic peace", 5);
  // Needs a state religion, a faith and a living homeland; with tactics it applies only when the
  // homeland's faith differs, without tactics it always applies.
  if (h.state_religion && !h.faith.empty() && homeland &&
      (!tactics || !(player_at(game, origin).faith == h.faith))) {
    out.add("A state religion not theirs", -10);
  }
  // Reasons add to a base of 35 and the result is kept within 0..100: at war (-15) with half
  // rations (-10) the target is 10.
  return detail::clamp(BASE_LOYALTY + out.finish(), 0, 100);
}

// The holder's record for `origin`, made and stored when missing: loyalty
// at its target, fear and head counts 0 until the subject stage fills them.
player::Subjects& meter(game::Game& game, std::int32_t holder, std::int32_t origin) {
  player::Player& h = player_at(game, holder);
  // An existing record comes back as it is, without being recomputed.
  if (auto it = h.subjects.find(origin); it != h.subjects.end()) return it.value();
  player::Subjects fresh;
  fresh.target = subject_reasons(game, holder, origin, fresh.why);
  fresh.loyalty = fresh.target;
  fresh.since = game.tick;
  return h.subjects.emplace(origin, std::move(fresh)).first.value();
}

// Counts every holder's captives per nation of origin into the world's
// scratch list, in order of first appearance.
void tally_captives(game::Game& game) {
  // Homeward captives and those without a nation of origin are left out; each pair is found by a
  // linear search, and `since` keeps the earliest capture stamp.
  std::vector<game::SubjectTally>& tally = game.subject_tally;
  tally.clear();
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    if (!u.alive || !is_captive(u) || u.homeward || u.origin < 0) continue;
    game::SubjectTally* entry = nullptr;
    for (game::SubjectTally& t : tally) {
      if (t.holder == u.owner && t.origin == u.origin) {
        entry = &t;
        break;
      }
    }
    if (entry == nullptr) {
      entry = &tally.emplace_back(
          game::SubjectTally{.holder = u.owner, .origin = u.origin, .since = u.captured_at});
    }
    entry->people += 1;
    if (u.inside == 0) entry->free += 1;
    entry->since = js::min(entry->since, u.captured_at);
  }
}

bool tallied(const game::Game& game, std::int32_t holder, std::int32_t origin) {
  for (const game::SubjectTally& t : game.subject_tally) {
    if (t.holder == holder && t.origin == origin) return true;
  }
  return false;
}

// One living holder's records: those of nations it no longer holds go, the
// others and the new ones are brought up to date.
void update_holder(game::Game& game, std::int32_t holder, bool fifth_step) {
  auto& subjects = player_at(game, holder).subjects;
  // Records for nations with no tallied captives of this holder are erased.
  for (auto it = subjects.begin(); it != subjects.end();) {
    it = tallied(game, holder, it->first) ? std::next(it) : subjects.erase(it);
  }
  for (std::size_t i = 0; i < game.subject_tally.size(); ++i) {
    const game::SubjectTally t = game.subject_tally[i];
    if (t.holder != holder) continue;
    // Read before meter, which adds the record when missing; fear is computed for new records and
    // on every fifth step, since it scans all units and buildings.
    const bool full = fifth_step || !player_at(game, holder).subjects.contains(t.origin);
    player::Subjects& rec = meter(game, holder, t.origin);
    rec.target = subject_reasons(game, holder, t.origin, rec.why);
    // Loyalty moves at most 0.2 per step: from 30 toward a target of 40 it takes 50 steps.
    rec.loyalty = detail::step_toward(rec.loyalty, rec.target, LOYALTY_STEP);
    rec.people = t.people;
    rec.free = t.free;
    rec.since = t.since;
    if (full) rec.fear = subject_fear(game, holder, t.origin);
  }
}

// What one step of assimilation gives the captive.
double assimilation_gain(const game::Game& game, const entities::Unit& u) {
  const bool tactics = game.tactics_on();
  const player::Player& owner = player_at(game, u.owner);
  // Gain is 1, 2 when the homeland has fallen, and at war 0.25 with tactics or 0 without; a
  // refuser gets half, or nothing under forced labour, and Zoroastrianism multiplies by 1.25 with
  // tactics, so a tactics refuser at war gains 0.125.
  double gain = 1;
  if (!alive_slot(game, u.origin)) {
    gain = 2;
  } else if (game.relation(u.owner, u.origin) == detail::WAR) {
    gain = tactics ? 0.25 : 0;
  }
  if (u.refuser) gain = owner.labour == player::LabourPolicy::forced ? 0 : gain / 2;
  if (tactics && owner.faith == "zoroastrianism") gain *= 1.25;
  return gain;
}

}  // namespace

// Only the first matching memory whose age is below its fade is changed; its size drops by `step`
// but never below `floor`, and one already below it is set to it; it is restamped and the opinion
// version bumped.
bool detail::deepen(game::Game& game, std::int32_t who, std::int32_t about, opinion::MemoryKind kind,
                    double step, double floor) {
  for (opinion::Memory& m : game.memories) {
    if (m.observer != who || m.subject != about || m.kind != kind) continue;
    if (!(m.fade > game.tick - m.at)) continue;
    m.size = js::max(m.size - step, floor);
    m.at = game.tick;
    game.opinion_version += 1;
    return true;
  }
  return false;
}

void people_periodic(game::Game& game) {
  // Approval runs for each living player first; the subject, escort and captivity stages run only
  // with tactics, and assimilation runs either way.
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    if (game.players[i].alive) approval_stage(game, static_cast<std::int32_t>(i));
  }
  if (game.tactics_on()) {
    subject_stage(game);
    escorts_periodic(game);
    captivity_periodic(game);
  }
  assimilation_pass(game);
}

void subject_stage(game::Game& game) {
  // The tally is made first because update_holder reads it to drop and refresh records.
  tally_captives(game);
  for (player::Player& p : game.players) {
    std::erase_if(p.conquests,
                  [&](const auto& entry) { return !within(game, entry.second, CONQUESTS_REMEMBERED); });
  }
  // True for ticks 0 to 9, 50 to 59, 100 to 109 and so on.
  const bool fifth_step = std::fmod(std::floor(game.tick / 10), 5) == 0;
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    // A dead player's records are dropped rather than updated.
    if (!game.players[i].alive) {
      game.players[i].subjects.clear();
      continue;
    }
    update_holder(game, static_cast<std::int32_t>(i), fifth_step);
  }
}

void assimilation_pass(game::Game& game) {
  const double full = game.tactics_on() ? ASSIMILATED_TACTICS : ASSIMILATED_PLAIN;
  for (std::size_t i = 0; i < game.units.size(); ++i) {
    entities::Unit& u = game.um(game.units[i]);
    if (!u.alive) continue;
    // Only captives outside buildings and not homeward assimilate; reaching the threshold ends
    // captivity.
    if (!u.homeward && is_captive(u) && u.inside == 0) {
      u.assimilation += assimilation_gain(game, u);
      if (u.assimilation >= full) detail::clear_captivity(u);
    }
    // A homeward unit arrives once it is idle, not moving and on its owner's territory, and only
    // while the territory map is up to date; arrival clears its collection deadline.
    if (u.homeward && std::holds_alternative<ok::Idle>(u.order.kind) && !u.moving && !game.territory.dirty &&
        game.territory_owner(u.x, u.z) == u.owner) {
      u.homeward = false;
      u.collect_by = 0;
    }
  }
}

player::Subjects subject_meter(game::Game& game, std::int32_t holder, std::int32_t origin) {
  // Returns a copy of the record, making and storing it first when missing.
  return meter(game, holder, origin);
}

std::pair<double, Reasons> subject_target(const game::Game& game, std::int32_t holder, std::int32_t origin) {
  Reasons why;
  const double target = subject_reasons(game, holder, origin, why);
  return {target, std::move(why)};
}

double subject_fear(const game::Game& game, std::int32_t holder, std::int32_t origin) {
  const player::Player& h = player_at(game, holder);
  // Base fear is 0.2 under a totalitarian form, plus 0.2 when this nation's people were executed
  // within 18000 ticks.
  double base = totalitarian(h) ? 0.2 : 0;
  if (const auto it = h.executed_of.find(origin);
      it != h.executed_of.end() && within(game, it->second, EXECUTIONS_REMEMBERED)) {
    base += 0.2;
  }
  double sum = 0;
  double count = 0;
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    if (!held_outside(u, holder, origin)) continue;
    const double prison = prison_near(game, u) ? 0.2 : 0;
    // Each captive outside adds 0.2 near a prison, up to 0.6 from guards (3 or more give it all)
    // and the base: a totalitarian holder with 2 guards near and no prison gives 0.6. No such
    // captives gives 0.
    sum += prison + js::min(guards_near(game, u) / 3, 1) * 0.6 + base;
    count += 1;
  }
  return count > 0 ? js::min(sum / count, MAX_FEAR) : 0;
}

double loyalty(const game::Game& game, std::uint32_t unit) {
  const entities::Unit& u = game.u(unit);
  const player::Player& owner = player_at(game, u.owner);
  double l = 0;
  // With tactics a captive starts from its nation's record, or 35 without one, and gains up to 40
  // as it assimilates; 10 less for a refuser.
  if (game.tactics_on() && is_captive(u)) {
    const auto it = owner.subjects.find(u.origin);
    l = (it != owner.subjects.end() ? it->second.loyalty : BASE_LOYALTY) +
        js::min(u.assimilation / ASSIMILATED_TACTICS, 1) * 40;
    if (u.refuser) l -= 10;
  } else {
    // Otherwise loyalty is the owner's approval; a captive loses up to 30, shrinking as it
    // assimilates: approval 60 at 300 of 600 gives 45, then 10 less each for half rations and
    // refusal.
    l = owner.approval;
    if (is_captive(u)) {
      l -= (1 - js::min(u.assimilation / ASSIMILATED_PLAIN, 1)) * 30;
      if (owner.rations == player::RationsPolicy::half) l -= 10;
      if (u.refuser) l -= 10;
    }
  }
  return detail::clamp(l, 0, 100);
}

double refuse_chance(game::Game& game, std::int32_t captor, std::int32_t origin) {
  // With rebellions off nobody refuses.
  if (game.rebellions == game::Rebellions::off) return 0;
  double chance = 0;
  if (game.tactics_on()) {
    // With tactics, loyalty 35 gives 0.45; this call makes the subject record when missing.
    chance = (50 - meter(game, captor, origin).loyalty) / 100 + 0.3;
  } else {
    const player::Player& c = player_at(game, captor);
    // Without tactics, approval 60 gives 0.3, 0.2 for a totalitarian captor; the result is held
    // within 0.1..0.6.
    chance = (60 - c.approval) / 200 + 0.3 - (totalitarian(c) ? 0.1 : 0);
  }
  return detail::clamp(chance, 0.1, 0.6);
}

void held_grudge(game::Game& game, std::int32_t victim, std::int32_t holder, double amount) {
  if (!alive_slot(game, victim)) return;
  // An existing captives memory deepens by `amount` down to -30; otherwise a new one of -amount
  // fading over 900 ticks is added.
  if (detail::deepen(game, victim, holder, opinion::MemoryKind::captives, amount, -30)) return;
  opinion::remember(game, victim, holder, opinion::MemoryKind::captives, std::nullopt, -amount, 900);
}

void harsh_policy(game::Game& game, std::int32_t player) {
  std::vector<std::int32_t> origins;
  // Each nation with a live captive of the player, homeward or not, is listed once in order of
  // first sight and gains a grudge of 5.
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    if (!u.alive || u.owner != player || !is_captive(u)) continue;
    if (std::find(origins.begin(), origins.end(), u.origin) == origins.end()) origins.push_back(u.origin);
  }
  for (const std::int32_t origin : origins) held_grudge(game, origin, player, 5);
}

std::vector<std::uint32_t> inhabitants(game::Game& game, const CityPeople& people) {
  const entities::Building& city = game.b(people.city);
  const double cx = city.x;
  const double cz = city.z;
  const double size = city.size;
  // Tier 2 or more gives 10 people, tier 1 gives 6 and lower tiers 3.
  const int count = people.tier >= 2 ? 10 : people.tier >= 1 ? 6 : 3;
  const std::string_view type = player_at(game, people.new_owner).variant_for("citizen");
  const auto width = static_cast<std::int32_t>(game.nav.w);
  std::vector<std::uint32_t> spawned;
  for (int u = 0; u < count; ++u) {
    // People are laid in rows of three just past the city's far z edge, x at -1, 0 and +1 from its
    // centre, each row one further out.
    const double wx = cx - 1 + (u % 3);
    const double wz = cz + size * 0.5 + 1 + (u / 3);
    const std::int32_t tile = game.nav.nearest_free_land(10, wx, wz);
    // Placement stops at the first spot with no free land tile within 10, so fewer people may
    // appear.
    if (tile < 0) break;
    const std::uint32_t id =
        game.spawn_unit(people.new_owner, type, (tile % width) + 0.5, (tile / width) + 0.5);
    entities::Unit& person = game.um(id);
    person.origin = people.origin;
    person.captured_at = js::max(game.tick, 1);
    person.assimilation = 0;
    person.homeward = false;
    // The roll is drawn before refuse_chance, which may create the subject record on its first
    // call.
    const double roll = game.rng.next();
    game.um(id).refuser = refuse_chance(game, people.new_owner, people.origin) > roll;
    spawned.push_back(id);
  }
  // The grudge equals the number actually placed.
  if (people.grudge && !spawned.empty()) {
    held_grudge(game, people.origin, people.new_owner, static_cast<double>(spawned.size()));
  }
  return spawned;
}

std::optional<std::string_view> latest_government(const player::Player& player) {
  // Later forms first: a nation that adopted several lives under the latest.
  static constexpr std::array<std::string_view, 6> FORMS = {"socialism", "capitalism", "monarchy",
                                                            "democracy", "despotism",  "republic"};
  // The first form the player knows in this list is the one returned.
  for (const std::string_view form : FORMS) {
    if (player.techs.contains(form)) return form;
  }
  return std::nullopt;
}

bool totalitarian(const player::Player& player) {
  const auto g = latest_government(player);
  // Monarchy, despotism and socialism count as totalitarian only when they are the latest form
  // known.
  return g && (*g == "monarchy" || *g == "despotism" || *g == "socialism");
}

std::string country_of(const player::Player& player, bool capital) {
  // Countries flagged with an article get "The " or "the ", capital when the name opens a
  // sentence.
  if (!player.country.the) return player.country.country;
  return (capital ? "The " : "the ") + player.country.country;
}

}  // namespace core::sim::people
