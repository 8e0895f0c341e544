// Who may be attacked, who attacks on its own, and whom an idle or marching
// soldier picks.
#include <limits>
#include <utility>
#include <variant>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/tactics.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::behavior {
namespace {

namespace js = ::data::util::js;
using types::Domain;
using types::UnitClass;

// Both slots are players and `a` is at war with `b`, a different slot.
bool hostile(const game::Game& game, std::int32_t a, std::int32_t b) {
  return a != b && valid_slot(game, a) && valid_slot(game, b) && game.is_enemy(a, b);
}

// Only a definition whose can_target is set and holds the Air alternative counts; a unit with no
// can_target is not air-only. scan_buildings uses this to skip buildings entirely.
bool targets_air_only(const types::UnitDef& type) {
  return type.can_target && std::holds_alternative<types::can_target::Air>(*type.can_target);
}

// How a searcher weighs candidates.
struct Searcher {
  // The two references bind to the searching unit and its definition. find_target builds the
  // Searcher on its own stack, so both outlive every scan.
  const entities::Unit& unit;
  const types::UnitDef& def;
  bool siege_like = false;
  bool charging = false;       // melee cavalry: shooters and siege weigh less
  bool spares_people = false;  // civilians are seized, not shot
};

// Lower is better. The score is distance plus penalties. A civilian with no attack 10 away scores
// 10 + 3 + 2 = 15. For a charging searcher, a gun infantryman 12 away scores 12 − 2.5 = 9.5. A
// siege-like searcher adds 6 to every unit, so buildings, scored d − 4, usually win.
double unit_score(const Searcher& s, const entities::Unit& c) {
  const types::UnitDef& cd = *c.def;
  double score = js::hypot(c.x - s.unit.x, c.z - s.unit.z);
  if (cd.cls == UnitClass::civilian) score += 3;
  if (cd.attack <= 0) score += 2;
  if (s.siege_like) score += 6;
  if (s.charging &&
      (cd.cls == UnitClass::rangedInf || cd.cls == UnitClass::gunInf || cd.cls == UnitClass::siege)) {
    score -= 2.5;
  }
  return score;
}

bool spared(const Searcher& s, const entities::Unit& c) {
  // Civilians are passed over only when the owner's policy is to seize them, and only for these
  // three lines.
  if (!s.spares_people || c.def->cls != UnitClass::civilian) return false;
  const std::string& line = c.def->line;
  return line == "merchant" || line == "citizen" || line == "scholar";
}

struct Best {
  // The score starts at infinity so any finite offer wins. A NaN score never does, because NaN <
  // infinity is false.
  double score = std::numeric_limits<double>::infinity();
  std::optional<std::uint32_t> id{};
  void offer(std::uint32_t candidate, double s) {
    // The comparison is strict, so on equal scores the first offer is kept. Units are scanned
    // before buildings, so a unit wins a tie.
    if (s < score) {
      score = s;
      id = candidate;
    }
  }
};

// Whether `a` is at war with any slot: when with none, neither scan can
// find anything.
bool at_war(const game::Game& game, std::int32_t a) {
  for (std::size_t b = 0; b < game.players.size(); ++b) {
    if (hostile(game, a, static_cast<std::int32_t>(b))) return true;
  }
  return false;
}

void scan_units(const game::Game& game, const Searcher& s, double r, Best& best) {
  // Units of no enemy, most of a crowd, drop out before the distance test.
  const auto position = [&](std::uint32_t id) -> std::pair<double, double> {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    const entities::Unit* c = game.ents.find_unit(id);
    if (c == nullptr || !hostile(game, s.unit.owner, c->owner)) return {none, none};
    return {c->x, c->z};
  };
  game.unit_hash.query(s.unit.x, s.unit.z, r, position, [&](std::uint32_t id) {
    // Only enemies' units come here (see `position`).
    const entities::Entity* e = game.ents.get(id);
    const entities::Unit* c = game.ents.find_unit(id);
    // Dead units, units inside something (inside ≠ 0) and covert units are never picked.
    if (c == nullptr || !c->alive || c->inside != 0 || covert(*c)) return;
    // The candidate must also pass can_target, be visible to the searcher's owner and not be
    // spared.
    if (!can_target(s.def, *e) || !game.can_see_entity(s.unit.owner, *e) || spared(s, *c)) return;
    best.offer(id, unit_score(s, *c));
  });
}

void scan_buildings(const game::Game& game, const Searcher& s, double r, Best& best) {
  // Written as !(attack > 0) so that a NaN attack is also excluded.
  if (!(s.def.attack > 0) || targets_air_only(s.def)) return;
  const auto position = game::building_position(game);
  const bool captures = s.def.can_capture.value_or(false);
  // The hash is searched 4 beyond r. The exact distance from dist_to is then held to r further
  // down.
  game.building_hash.query(s.unit.x, s.unit.z, r + 4, position, [&](std::uint32_t id) {
    const entities::Building* b = game.ents.find_building(id);
    if (b == nullptr || !b->alive || !hostile(game, s.unit.owner, b->owner)) return;
    // A city at zero hit points is only worth approaching for a unit that can capture it.
    if (b->typ == "city" && b->hp <= 0 && !captures) return;
    const entities::Entity& e = *game.ents.get(id);
    const double d = game::dist_to(s.unit, e);
    if (!(d <= r) || !game.can_see_entity(s.unit.owner, e)) return;
    // A unit 6 away scores 6 for an ordinary searcher. A building 6 away scores 14, or 12 if it
    // has an attack. For a siege-like searcher the same building scores 2 and the unit 12.
    double score = s.siege_like ? d - 4 : d + 8;
    if (b->def != nullptr && b->def->attack.has_value()) score -= 2;
    best.offer(id, score);
  });
}

}  // namespace

// The checks run in order: no attack, resource nodes, units heading home or under conduct, and
// aircraft not in flight. Then an air-only attacker needs an airborne unit, and an Any attacker
// takes whatever remains. Otherwise buildings are allowed, aircraft are refused, and ships are
// refused to land units whose range is at most MELEE_RANGE.
bool can_target(const types::UnitDef& type, const entities::Entity& target) {
  if (type.attack <= 0) return false;
  if (std::holds_alternative<entities::Box<entities::ResourceNode>>(target)) return false;
  const auto* unit = std::get_if<entities::Box<entities::Unit>>(&target);
  const entities::Unit* u = unit != nullptr ? unit->get() : nullptr;
  if (u != nullptr) {
    if (u->homeward || u->conduct) return false;
    if (u->def->domain == Domain::air && u->air_state != entities::AirState::flight) return false;
  }
  if (type.can_target && std::holds_alternative<types::can_target::Air>(*type.can_target)) {
    return u != nullptr && u->def->domain == Domain::air;
  }
  if (type.can_target && std::holds_alternative<types::can_target::Any>(*type.can_target)) return true;
  // The ordinary rule (a class list is not consulted here).
  if (u == nullptr) return true;
  if (u->def->domain == Domain::air) return false;
  return !(u->def->domain == Domain::sea && type.domain == Domain::land && type.range <= MELEE_RANGE);
}

bool can_auto_attack(const types::UnitDef& type) {
  // This relies on the UnitClass enumerators from heavyInf through air lying in one contiguous
  // run. Scouts are excluded even when armed.
  const auto cls = static_cast<int>(type.cls);
  return cls >= static_cast<int>(UnitClass::heavyInf) && cls <= static_cast<int>(UnitClass::air) &&
         type.attack > 0 && type.line != "scout";
}

bool covert(const entities::Unit& unit) { return unit.typ == "agitator"; }

// r is the search radius. The id must name a live unit, because game.u dereferences it.
std::optional<std::uint32_t> find_target(const game::Game& game, std::uint32_t unit, double r) {
  const entities::Unit& u = game.u(unit);
  Searcher s{.unit = u, .def = *u.def};
  s.siege_like = s.def.cls == UnitClass::siege || s.def.line == "bomber";
  // Charging and sparing civilians apply only when tactics are on; otherwise both stay false.
  if (game.tactics_on()) {
    s.charging = tactics::drill(s.def).charge_factor > 0;
    const player::Player* owner = game::find_player(game, u.owner);
    s.spares_people = owner != nullptr && owner->civilians == player::CivilianPolicy::seize;
  }
  Best best;
  // When the owner is at war with nobody, the empty result is returned at once.
  if (!at_war(game, u.owner)) return best.id;
  scan_units(game, s, r, best);
  scan_buildings(game, s, r, best);
  return best.id;
}

}  // namespace core::sim::behavior
