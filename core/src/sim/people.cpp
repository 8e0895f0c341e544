// Capture and custody: who may be seized, finding someone to seize, the
// owner change of a unit, making captives and leading them.
#include "core/src/sim/people.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <variant>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/groups.hpp"
#include "core/src/sim/path_store.hpp"
#include "core/src/sim/people_detail.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::people {
namespace {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;
using types_ = data::data::types::UnitClass;
using data::data::types::Domain;

// Nobody is seized while a soldier of the owner or an ally stands this near.
constexpr double SEIZE_GUARD_REACH = 6;
// A seeker leading more captives than this takes no more.
constexpr std::size_t MAX_LED = 3;

// The callback counts a unit as a guard when it is alive, not a civilian, not inside anything, and
// owned by the person's owner or an ally. It sets `found` and returns false at the first guard,
// and returns true for every unit it passes over.
bool guarded(const game::Game& game, const entities::Unit& person) {
  bool found = false;
  const auto pos = game::unit_position(game);
  game.unit_hash.query(person.x, person.z, SEIZE_GUARD_REACH, pos, [&](std::uint32_t id) {
    const entities::Unit& g = game.u(id);
    if (!g.alive || g.def->cls == types_::civilian || g.inside != 0) return true;
    if (g.owner == person.owner || game.relation(person.owner, g.owner) == detail::ALLIANCE) {
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

// Whether the class is one that fights: heavy infantry up to aircraft.
bool fighting_class(types_ c) { return c >= types_::heavyInf && c <= types_::air; }

// Whether the unit may go looking for people to seize at all.
bool may_seize(const game::Game& game, const entities::Unit& s) {
  // The type must allow seizing: an armed land unit of a fighting class without `hide`.
  const auto& def = *s.def;
  if (def.domain != Domain::land || !fighting_class(def.cls) || !(def.attack > 0) || def.hide) return false;
  // The test is `> MAX_LED`, so a seeker leading exactly 3 captives may still look for a fourth;
  // one leading 4 may not.
  if (s.raft_of || s.inside != 0 || s.leading.size() > MAX_LED) return false;
  // Last, the owner's civilian policy must be seize.
  return game::player_at(game, s.owner).civilians == player::CivilianPolicy::seize;
}

}  // namespace

bool is_person(const data::data::types::UnitDef& unit) {
  return unit.cls == types_::civilian &&
         (unit.line == "citizen" || unit.line == "scholar" || unit.line == "merchant");
}

// The placement checks apply to every unit. After them a non-person depends only on the camp rule,
// so the war and guard tests never apply to it.
bool can_capture(const game::Game& game, std::int32_t player, std::uint32_t unit) {
  const entities::Unit* u = game.unit(unit);
  if (u == nullptr || u->inside != 0 || u->homeward || u->raft_of || u->def->domain != Domain::land)
    return false;
  if (!is_person(*u->def)) return camp::agent_at_camp(game, player, unit);
  if (!game.is_enemy(player, u->owner)) return false;
  return !guarded(game, *u);
}

// Ties keep the unit met first, because a later unit replaces `best` only when it is strictly
// nearer.
std::optional<std::uint32_t> find_seizable(game::Game& game, std::uint32_t seeker, double radius) {
  const entities::Unit& s = game.u(seeker);
  if (!may_seize(game, s)) return std::nullopt;
  const std::int32_t owner = s.owner;
  const double sx = s.x, sz = s.z;
  std::optional<std::uint32_t> best;
  double best_d = std::numeric_limits<double>::infinity();
  const auto pos = game::unit_position(game);
  game.unit_hash.query(sx, sz, radius, pos, [&](std::uint32_t id) {
    const entities::Unit& c = game.u(id);
    const std::string_view line = c.def->line;
    // Candidates are civilians, scouts and spies not already under arrest. Visibility to the
    // seeker's owner and `can_capture` are tested before any distance is computed.
    if (c.def->cls != types_::civilian && line != "scout" && line != "spy") return;
    if (c.arrested_by != 0) return;
    if (!game.can_see_entity(owner, *game.ents.get(id)) || !can_capture(game, owner, id)) return;
    const double d = js::hypot(c.x - sx, c.z - sz);
    if (!best || d < best_d) {
      best = id;
      best_d = d;
    }
  });
  // The final test returns a unit only when its distance is within `radius`, whatever units the
  // query reports.
  if (best && best_d <= radius) return best;
  return std::nullopt;
}

void transfer_unit(game::Game& game, std::uint32_t unit, std::int32_t new_owner) {
  entities::Unit& u = game.um(unit);
  if (u.owner == new_owner) return;
  // Both slots are checked before anything changes.
  player::Player& from = game::player_at(game, u.owner);
  player::Player& to = game::player_at(game, new_owner);
  unlead(game, unit);
  entities::Unit& v = game.um(unit);
  // A captive loses its link only while its `led_by` still names this unit, so links that already
  // point elsewhere are left alone.
  for (const std::uint32_t id : v.leading) {
    entities::Unit* c = game.ents.find_unit(id);
    if (c != nullptr && c->led_by == unit) c->led_by = 0;
  }
  v.leading.clear();
  const std::array<std::uint32_t, 1> ids{unit};
  groups::leave_groups(game, ids);
  game.release_work(unit);
  entities::Unit& w = game.um(unit);
  // Units with `pop_off` move no population between the two players.
  if (!w.pop_off) {
    from.pop -= w.def->pop;
    to.pop += w.def->pop;
  }
  w.owner = new_owner;
  game.roster_version += 1;
  w.order = entities::Order(ok::Idle{});
  w.queue.clear();
  path_store::drop(w.path);
  w.moving = false;
  w.escort.reset();
}

void take_captive(game::Game& game, std::uint32_t unit, std::int32_t captor) {
  const entities::Unit& u = game.u(unit);
  // A unit that is already a captive keeps the nation it came from. For example, a unit of player
  // 2 taken by 1 gets origin 2; if 2 retakes it, `captor == nation` and it is freed.
  const std::int32_t nation = u.origin >= 0 ? u.origin : u.owner;
  transfer_unit(game, unit, captor);
  entities::Unit& v = game.um(unit);
  if (captor == nation) {
    detail::clear_captivity(v);
    return;
  }
  v.origin = nation;
  // `captured_at` is at least 1, because `held_by` treats 0 as not captive.
  v.captured_at = js::max(game.tick, 1);
  v.assimilation = 0;
  v.homeward = false;
  // The draw comes first, whatever the chance, so that every new captive
  // moves the generator exactly once.
  const double roll = game.rng.next();
  // The captive refuses when the chance is above the roll, so a chance of 0 never refuses.
  const bool refuses = refuse_chance(game, captor, nation) > roll;
  game.um(unit).refuser = refuses;
  held_grudge(game, nation, captor, 3);
}

void arrest_done(game::Game& game, std::uint32_t captor, std::uint32_t target) {
  // The arrest mark is cleared first; then the owner changes, which drops any custody links, and
  // only after that does `lead` attach the captive to the captor.
  game.um(target).arrested_by = 0;
  take_captive(game, target, game.u(captor).owner);
  lead(game, captor, target);
}

void lead(game::Game& game, std::uint32_t leader, std::uint32_t captive) {
  game.u(leader);  // a missing leader is fatal before anything changes
  // Unlinking first takes the captive out of any previous leader's `leading`, keeping both
  // directions of the link in step.
  unlead(game, captive);
  game.um(captive).led_by = leader;
  game.um(leader).leading.push_back(captive);
  behavior::set_order(game, captive, entities::Order(ok::Follow{.target = leader}), false);
}

void unlead(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  if (u.led_by == 0) return;
  // A leader that no longer exists is skipped, but `led_by` is cleared either way.
  if (entities::Unit* leader = game.ents.find_unit(u.led_by)) std::erase(leader->leading, unit);
  u.led_by = 0;
}

double held_by(const game::Game& game, std::int32_t holder, std::int32_t origin) {
  double n = 0;
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    // A captive of `origin` counts only while alive, owned by `holder` and marked captured;
    // released units count as none.
    if (u.alive && u.owner == holder && u.captured_at > 0 && u.origin == origin) n += 1;
  }
  return n;
}

namespace {

std::optional<entities::OrderKind> custody_of_unit(const game::Game& game, const entities::Unit& a,
                                                   const entities::Unit& t) {
  // The checks run in order: Load when the actor carries cargo and the target may board it.
  // Otherwise the target must carry cargo, and a leader gets Deliver to its own free-standing
  // transport. Failing that, the actor gets Board.
  if (a.def->cargo && can_board(game, t.id, a.id)) return ok::Load{.target = t.id};
  if (!t.def->cargo) return std::nullopt;
  if (t.alive && t.owner == a.owner && t.inside == 0 && !a.leading.empty())
    return ok::Deliver{.target = t.id};
  if (can_board(game, a.id, t.id)) return ok::Board{.target = t.id};
  return std::nullopt;
}

std::optional<entities::OrderKind> custody_of_building(const game::Game& game, const entities::Unit& a,
                                                       const entities::Building& b) {
  // The actor must carry cargo, have someone aboard, and face a living, finished building. An own
  // prison takes Deliver; so does a city that is the actor's own, or one not hostile while the
  // actor is conducting people home.
  if (!a.def->cargo || a.aboard.empty() || !b.alive || !b.built) return std::nullopt;
  if (holds_prisoners(game.tactics_on(), b.typ) && b.owner == a.owner) return ok::Deliver{.target = b.id};
  if (b.typ == "city") {
    if (b.owner == a.owner || (a.conduct && !game.is_enemy(b.owner, a.owner)))
      return ok::Deliver{.target = b.id};
  }
  return std::nullopt;
}

}  // namespace

std::optional<entities::OrderKind> smart_custody(const game::Game& game, std::uint32_t actor,
                                                 std::uint32_t target) {
  const entities::Unit& a = game.u(actor);
  // The id is looked up as a unit first, then as a building; an id that matches neither yields
  // none, not a fatal error.
  if (const entities::Unit* t = game.ents.find_unit(target)) return custody_of_unit(game, a, *t);
  if (const entities::Building* b = game.ents.find_building(target)) return custody_of_building(game, a, *b);
  return std::nullopt;
}

}  // namespace core::sim::people
