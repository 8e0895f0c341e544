/*
 * Keeps track of unit groups, names them and runs their guard duty. A group's members are not
 * stored in the group: members_by_group rebuilds them on each call by scanning the living units
 * for a nonzero `group`. The naming functions pick an arm from the members' definitions and an
 * echelon step from the member count. groups_periodic takes one snapshot of the members, then
 * drops groups that have no members, and either drives guard duty or ends a guard whose building
 * is gone. Every change to a player's groups record, guard or posts goes through bump_version for
 * that owner.
 */
#include "core/src/sim/groups.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::groups {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
namespace ents = core::sim::entities;
namespace ok = core::sim::entities::order_kind;
using Members = ::data::util::OrderedMap<std::uint32_t, std::vector<std::uint32_t>>;

// Only increments the owner's counter; the groups themselves are untouched.
void bump_version(game::Game& game, std::int32_t owner) { game::player_at(game, owner).groups_version += 1; }

namespace {

// A group missing from the snapshot and a group with an empty list both count as memberless.
bool has_members(const Members& members, std::uint32_t id) {
  const auto it = members.find(id);
  return it != members.end() && !it->second.empty();
}

// Gives one definition pointer per id, in the same order as the ids, for the naming functions.
UnitDefs defs_of(const game::Game& g, const std::vector<std::uint32_t>& ids) {
  UnitDefs out;
  out.reserve(ids.size());
  for (const auto id : ids) out.push_back(&def_of(g.u(id)));
  return out;
}

}  // namespace

// ---------------------------------------------------------------- naming

const ::data::util::OrderedMap<Arm, Echelon>& ECHELONS() {
  // The lambda runs once, on the first call. Each arm's steps are listed in ascending order of
  // threshold, which formation relies on.
  static const ::data::util::OrderedMap<Arm, Echelon> table = [] {
    ::data::util::OrderedMap<Arm, Echelon> t;
    t.insert({Arm::Infantry,
              {"",
               {{1, "Squad"},
                {5, "Platoon"},
                {12, "Company"},
                {25, "Battalion"},
                {50, "Regiment"},
                {100, "Brigade"},
                {200, "Division"}}}});
    t.insert(
        {Arm::Cavalry,
         {"Cavalry ", {{1, "Troop"}, {6, "Squadron"}, {15, "Regiment"}, {35, "Brigade"}, {80, "Division"}}}});
    t.insert({Arm::Armour,
              {"Armoured ",
               {{1, "Platoon"}, {5, "Company"}, {12, "Battalion"}, {30, "Regiment"}, {60, "Brigade"}}}});
    t.insert({Arm::Artillery,
              {"Artillery ", {{1, "Battery"}, {6, "Battalion"}, {15, "Regiment"}, {30, "Brigade"}}}});
    t.insert({Arm::Naval, {"", {{1, "Flotilla"}, {5, "Squadron"}, {12, "Task Force"}, {25, "Fleet"}}}});
    t.insert({Arm::Mixed,
              {"",
               {{1, "Detachment"},
                {12, "Battle Group"},
                {30, "Brigade"},
                {60, "Division"},
                {120, "Corps"},
                {240, "Army"}}}});
    return t;
  }();
  return table;
}

// Collects the numbers of the player's groups into a set and counts up from 1 until it finds a
// gap. For example, with taken numbers 1, 2 and 4 the result is 3; with no groups it is 1.
double free_number(const game::Game& game, std::int32_t player) {
  std::set<std::int64_t> taken;
  for (const auto& [id, g] : game.groups) {
    if (g.owner == player) taken.insert(js::saturate<std::int64_t>(g.num));
  }
  std::int64_t k = 1;
  while (taken.count(k) != 0) ++k;
  return static_cast<double>(k);
}

// Uses fmod, so doubles work without a cast. A remainder of 11 to 13 modulo 100 forces "th": 111
// gives "111th", 102 gives "102nd" and 21 gives "21st".
std::string ordinal(double n) {
  const double m100 = std::fmod(n, 100);
  const char* suffix = "th";
  if (!(m100 >= 11 && m100 <= 13)) {
    const double m10 = std::fmod(n, 10);
    if (m10 == 1) {
      suffix = "st";
    } else if (m10 == 2) {
      suffix = "nd";
    } else if (m10 == 3) {
      suffix = "rd";
    }
  }
  return js::num_to_string(n) + suffix;
}

// Sea domain is tested before class, so a seagoing unit of any class is Naval. Units of other
// classes, such as civilians, are skipped and left out of the total.
Arm group_arm(const UnitDefs& defs) {
  using C = types::UnitClass;
  ::data::util::OrderedMap<Arm, std::size_t> counts;
  std::size_t total = 0;
  for (const auto* d : defs) {
    Arm arm;
    if (d->domain == types::Domain::sea) {
      arm = Arm::Naval;
    } else if (d->cls == C::heavyInf || d->cls == C::rangedInf || d->cls == C::gunInf) {
      arm = Arm::Infantry;
    } else if (d->cls == C::lightCav || d->cls == C::heavyCav) {
      arm = Arm::Cavalry;
    } else if (d->cls == C::siege) {
      arm = Arm::Artillery;
    } else if (d->cls == C::armor) {
      arm = Arm::Armour;
    } else {
      continue;
    }
    ++counts[arm];
    ++total;
  }
  // A group with no fighting arm at all, or an empty one, is named as Infantry.
  if (total == 0) return Arm::Infantry;
  Arm best = counts.begin()->first;
  std::size_t most = 0;
  for (const auto& [arm, n] : counts) {
    if (n > most) {
      best = arm;
      most = n;
    }
  }
  // With 3 heavy infantry and 2 light cavalry, most is 3 and total is 5, and 3 >= 3.0 gives
  // Infantry. Two arms that tie each hold at most half, so a tie always ends as Mixed.
  return static_cast<double>(most) >= 0.6 * static_cast<double>(total) ? best : Arm::Mixed;
}

// Takes the last step whose threshold is at most n. For example, 30 infantry fall in 25..49 and
// give "Battalion", and 12 armour give "Armoured Battalion". A count below the first threshold,
// such as 0, still gets the first step's name.
std::string formation(const UnitDefs& defs, std::int64_t n) {
  const Echelon& e = ::data::util::at_key(ECHELONS(), group_arm(defs));
  const double count = static_cast<double>(n);
  const std::string* name = &e.steps.front().second;
  for (const auto& [min, step] : e.steps) {
    if (count >= min) name = &step;
  }
  return e.prefix + *name;
}

// For example, num 2 with 14 infantry gives "2nd Company".
std::string group_name(const UnitDefs& defs, std::int64_t n, double num) {
  return ordinal(num) + " " + formation(defs, n);
}

::data::util::OrderedMap<std::uint32_t, std::string> names_by_formation(
    const std::vector<NameEntry>& entries) {
  // Computes each entry's formation from its member count, sorts by formation and then by number,
  // and numbers each run of equal formations from 1. For example, Companies with numbers 5 and 2
  // plus one Squad give "1st Company" (number 2), "2nd Company" (number 5) and "1st Squad".
  struct Named {
    std::string formation;
    double num;
    std::uint32_t id;
  };
  std::vector<Named> named;
  named.reserve(entries.size());
  for (const auto& e : entries) {
    named.push_back({formation(e.defs, static_cast<std::int64_t>(e.defs.size())), e.num, e.id});
  }
  // std::string compares byte by byte as unsigned chars (char_traits<char>
  // compares through unsigned char), shorter first on a common beginning.
  std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
    if (a.formation != b.formation) return a.formation < b.formation;
    // Equal formations are ordered by number through js::total_order_key; equal keys keep their
    // input order because the sort is stable.
    return js::total_order_key(a.num) < js::total_order_key(b.num);
  });
  ::data::util::OrderedMap<std::uint32_t, std::string> out;
  double k = 0;
  for (std::size_t i = 0; i < named.size(); ++i) {
    // k restarts at 1 whenever the formation changes. This is correct only because the sort has
    // put equal formations next to each other.
    k = i > 0 && named[i].formation == named[i - 1].formation ? k + 1 : 1;
    out.insert_or_assign(named[i].id, ordinal(k) + " " + named[i].formation);
  }
  return out;
}

// ---------------------------------------------------------------- membership

Members members_by_group(const game::Game& game) {
  // A group value of 0 means no group. Dead units are left out, so a group whose units have all
  // died gets no entry.
  Members out;
  for (const auto id : game.units) {
    const ents::Unit& u = game.u(id);
    if (u.alive && u.group != 0) out[u.group].push_back(id);
  }
  return out;
}

// The unit's `group` is cleared even when its group record no longer exists. The post and the
// version bump happen only when the record is found. Groups left empty are not erased here;
// prune_groups or groups_periodic does that.
void leave_groups(game::Game& game, std::span<const std::uint32_t> units) {
  for (const auto id : units) {
    ents::Unit& u = game.um(id);
    const std::uint32_t g = u.group;
    u.group = 0;
    if (g == 0) continue;
    auto it = game.groups.find(g);
    if (it == game.groups.end()) continue;
    it.value().posts.erase(id);
    bump_version(game, it->second.owner);
  }
}

void prune_groups(game::Game& game) {
  // The ids are copied before any erasing, so the loop never walks a map it is modifying.
  const Members members = members_by_group(game);
  std::vector<std::uint32_t> ids;
  ids.reserve(game.groups.size());
  for (const auto& [id, g] : game.groups) ids.push_back(id);
  for (const auto id : ids) {
    if (has_members(members, id)) continue;
    const auto it = game.groups.find(id);
    const std::int32_t owner = it->second.owner;
    game.groups.erase(it);
    bump_version(game, owner);
  }
}

// ---------------------------------------------------------------- guarding

void relieve_guards(game::Game& game, std::span<const std::uint32_t> units) {
  // One member ending the guard clears the guard and all posts of the whole group. Groups that are
  // not guarding are skipped, so their version is not bumped.
  for (const auto id : units) {
    const std::uint32_t g = game.u(id).group;
    if (g == 0) continue;
    auto it = game.groups.find(g);
    if (it == game.groups.end() || it->second.guard == 0) continue;
    it.value().guard = 0;
    it.value().posts.clear();
    bump_version(game, it->second.owner);
  }
}

// find_building yields nothing for ids that are units or nodes, so only a living own or allied
// building qualifies.
bool can_guard(const game::Game& game, std::int32_t player, std::uint32_t target) {
  const ents::Building* b = game.ents.find_building(target);
  return b && b->alive && (b->owner == player || game.is_ally(player, b->owner));
}

namespace {

// Whether the entity still stands: a living unit, building or node.
const ents::Entity* living(const game::Game& g, std::uint32_t id) {
  // Each variant alternative is a boxed pointer with `alive`, so one generic lambda reads them
  // all.
  const ents::Entity* e = g.ents.get(id);
  if (!e) return nullptr;
  const bool alive = std::visit([](const auto& box) { return box->alive; }, *e);
  return alive ? e : nullptr;
}

std::pair<double, double> position_of(const ents::Entity& e) {
  return std::visit([](const auto& box) { return std::pair{box->x, box->z}; }, e);
}

// Living enemies of the owner outside buildings within r of (bx, bz),
// nearest first (equal distances: lower id first).
std::vector<std::uint32_t> enemies_near(const game::Game& g, std::int32_t owner, double bx, double bz,
                                        double r) {
  struct Found {
    double d;
    std::uint32_t id;
  };
  std::vector<Found> found;
  g.unit_hash.query(bx, bz, r, game::unit_position(g), [&](std::uint32_t id) {
    const ents::Unit& u = g.u(id);
    // Units inside a building (inside != 0) cannot be engaged and are left out.
    if (u.alive && u.inside == 0 && g.is_enemy(owner, u.owner)) {
      found.push_back({js::hypot(u.x - bx, u.z - bz), id});
    }
  });
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    const double diff = a.d - b.d;
    // Comparing with both `<` and `>` means a NaN difference falls through to the id comparison,
    // so the order stays deterministic.
    if (diff < 0 || diff > 0) return diff < 0;
    return a.id < b.id;
  });
  std::vector<std::uint32_t> out;
  out.reserve(found.size());
  for (const auto& f : found) out.push_back(f.id);
  return out;
}

void send_back(game::Game& g, std::uint32_t unit, const ents::Post& post, double face) {
  ok::Move m;
  m.x = post.x;
  m.z = post.z;
  m.face = face;
  behavior::set_order(g, unit, ents::Order(std::move(m)), false);
}

// Members at their posts engage enemies near the guarded building, give up
// a chase beyond the leash, and walk back to their posts when idle.
void guard_duty(game::Game& g, const ents::Group& group, const ents::Building& b,
                const std::vector<std::uint32_t>& members) {
  // The reach is half the building's size plus 10, and the leash is 2 beyond it. For example, size
  // 4 gives r = 12 and a leash of 14, both measured from the building's centre.
  const double bx = b.x, bz = b.z;
  const double r = b.size * 0.5 + 10;
  const std::vector<std::uint32_t> enemies = enemies_near(g, group.owner, bx, bz, r);
  const double leash = r + 2;
  for (const auto id : members) {
    const auto post_it = group.posts.find(id);
    // Members with no post are left to act on their own.
    if (post_it == group.posts.end()) continue;
    const ents::Post post = post_it->second;
    const ents::Unit& u = g.u(id);
    if (u.inside != 0) continue;
    // An attacking member is recalled only when its target is gone or stands beyond the leash from
    // the building. Otherwise it keeps fighting and is never given a new target.
    if (const auto* attack = std::get_if<ok::Attack>(&u.order.kind)) {
      const ents::Entity* target = living(g, attack->target);
      bool away = target == nullptr;
      if (target) {
        const auto [tx, tz] = position_of(*target);
        away = js::hypot(tx - bx, tz - bz) > leash;
      }
      if (away) send_back(g, id, post, group.face);
      continue;
    }
    const types::UnitDef& def = def_of(u);
    const std::uint32_t* foe = nullptr;
    // Units without attack never pick a foe. Others take the nearest enemy their definition can
    // target.
    if (def.attack > 0) {
      for (const auto& e : enemies) {
        if (behavior::can_target(def, *g.ents.get(e))) {
          foe = &e;
          break;
        }
      }
    }
    const std::string_view t = u.order.t();
    if (foe) {
      // Only idle or moving members are given the attack, so other orders are kept. The attack is
      // marked automatic and records the post as its origin.
      if (t == "idle" || t == "move") {
        ok::Attack a;
        a.target = *foe;
        a.auto_ = true;
        a.ox = post.x;
        a.oz = post.z;
        behavior::set_order(g, id, ents::Order(std::move(a)), false);
      }
      continue;
    }
    // A drift of up to 1.5 from the post is tolerated, so an idle member standing near its post is
    // not given a new move order on every pass.
    if (t == "idle" && js::hypot(u.x - post.x, u.z - post.z) > 1.5) send_back(g, id, post, group.face);
  }
}

// The name the owner knows the group by: numbered within its echelon when
// tactics are on, by its own number otherwise.
std::string display_name(const game::Game& g, const ents::Group& group, const Members& members) {
  // The group must have an entry in `members`. Without tactics it keeps its own number; with
  // tactics it is renumbered among the owner's groups that have members.
  if (!g.tactics_on()) {
    const auto& own = ::data::util::at_key(members, group.id);
    return group_name(defs_of(g, own), static_cast<std::int64_t>(own.size()), group.num);
  }
  std::vector<NameEntry> entries;
  for (const auto& [id, other] : g.groups) {
    if (other.owner != group.owner || !has_members(members, id)) continue;
    entries.push_back({id, other.num, defs_of(g, ::data::util::at_key(members, id))});
  }
  return ::data::util::at_key(names_by_formation(entries), group.id);
}

void lose_post(game::Game& g, ents::Group& group, const Members& members) {
  // The guard is cleared and the version bumped before the name is built and the notice is sent.
  group.guard = 0;
  group.posts.clear();
  bump_version(g, group.owner);
  const std::string name = display_name(g, group, members);
  g.notice(group.owner, "guard-lost-" + std::to_string(group.id),
           "The " + name + " has lost the post it was guarding.", 30, commands::NoticeLevel::warn);
}

}  // namespace

void groups_periodic(game::Game& game) {
  // With no groups there is nothing to prune or guard, so the member scan is skipped.
  if (game.groups.empty()) return;
  const Members members = members_by_group(game);
  std::vector<std::uint32_t> ids;
  ids.reserve(game.groups.size());
  for (const auto& [id, g] : game.groups) ids.push_back(id);
  for (const auto id : ids) {
    // The lookup is repeated for each id because earlier steps of the loop erase entries.
    auto it = game.groups.find(id);
    if (it == game.groups.end()) continue;
    if (!has_members(members, id)) {
      const std::int32_t owner = it->second.owner;
      game.groups.erase(it);
      bump_version(game, owner);
      continue;
    }
    ents::Group& group = it.value();
    if (group.guard == 0) continue;
    const ents::Building* b = game.ents.find_building(group.guard);
    // This is the same test as can_guard, applied to the group's owner and its guard building.
    if (b && b->alive && (b->owner == group.owner || game.is_ally(group.owner, b->owner))) {
      guard_duty(game, group, *b, ::data::util::at_key(members, id));
    } else {
      lose_post(game, group, members);
    }
  }
}

}  // namespace core::sim::groups
