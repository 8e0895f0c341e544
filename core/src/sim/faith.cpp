/*
 * Runs the faith rules, all of which are inactive unless tactics are on (enabled). A player adopts
 * a faith at their own finished temple for a cost that rises with age. adopt checks the request
 * through why_not, pays, records the switch, bumps faith_version and queues a Faith event.
 * faith_periodic rebuilds each player's temple_spots from the buildings and heals Christian units
 * near them. gather_mult reads the same spots for the Hindu farm bonus. standing and alignment
 * turn two players' faiths into diplomatic scores. ai_faith lets a computer player manage its
 * state religion and pick faiths from its nation's history lists.
 */
#include "core/src/sim/faith.hpp"
#include "core/src/sim/events.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/faiths.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace core::sim::faith {
namespace {

namespace js = data::util::js;
namespace faiths = data::data::faiths;
namespace types = data::data::types;
using Res = types::Res;

// Reach of a temple for healing and for the farm bonus.
constexpr double TEMPLE_REACH = 10;
// Share of full hit points a Christian unit heals per periodic pass.
constexpr double TEMPLE_HEAL = 0.015;
// Advantage of the gathering faiths.
constexpr double GATHER_BONUS = 1.1;
// How often a faithless computer player takes its nation's minor faith.
constexpr double MINOR_FAITH_CHANCE = 0.2;
// A people below this approval is pleased by a state religion.
constexpr double STATE_RELIGION_APPROVAL = 50;

// The player's faith; a player outside the list is faithless.
std::string_view faith_of(const game::Game& g, std::int32_t slot) {
  // A missing player yields the empty view, the same as having no faith.
  const player::Player* p = game::find_player(g, slot);
  return p != nullptr ? p->faith.view() : std::string_view();
}

std::string_view nation_id(const player::Player& p) {
  return p.nation != nullptr ? std::string_view(p.nation->id) : std::string_view();
}

// Age 1 costs 80 wealth. Age 3 costs 160 wealth plus 60 knowledge; knowledge is charged only after
// the first age.
types::Cost adoption_cost(double age) {
  types::Cost cost = types::Cost::of(Res::wealth, 40 * age + 40);
  if (age > 1) cost.set(Res::knowledge, 30 * (age - 1));
  return cost;
}

// The reach is inclusive: a unit exactly TEMPLE_REACH away still counts.
bool near_temple(const player::Player& p, double x, double z) {
  for (const auto& [tx, tz] : p.temple_spots) {
    if (js::hypot(tx - x, tz - z) <= TEMPLE_REACH) return true;
  }
  return false;
}

// Every list is cleared before refilling, so destroyed or captured temples drop out. Unowned
// temples (owner below 0) are skipped.
void rebuild_temple_spots(game::Game& g) {
  for (player::Player& p : g.players) p.temple_spots.clear();
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (!b.alive || !b.built || b.typ != "temple") continue;
    if (b.owner < 0) continue;
    game::player_at(g, b.owner).temple_spots.emplace_back(b.x, b.z);
  }
}

// Healing needs a living unit that is not inside anything, a Christian owner, hit points below the
// owner's full value for that type, one of the owner's temples in reach, and the owner's own
// territory underfoot. Each pass heals 1.5% of full, capped at full: a unit with 200 full hit
// points gains 3.
void heal_near_temples(game::Game& g) {
  for (const std::uint32_t id : g.units) {
    const entities::Unit& u = g.u(id);
    const player::Player* owner = game::find_player(g, u.owner);
    if (owner == nullptr || u.inside != 0 || !u.alive || owner->faith != "christianity") continue;
    const double full = owner->unit_stats(u.typ).hp;
    if (!(u.hp < full) || !near_temple(*owner, u.x, u.z)) continue;
    if (g.territory_owner(u.x, u.z) != u.owner) continue;
    entities::Unit& healed = g.um(id);
    healed.hp = js::min(full, healed.hp + TEMPLE_HEAL * full);
  }
}

// ---------------------------------------------------------------- computer players

// Declares or drops the state religion as the nation's subject peoples
// allow; the players' change counter moves on a switch.
void choose_state_religion(game::Game& g, player::Player& p) {
  // A subject group counts as foreign when it has people and its origin player is gone or follows
  // another faith. Foreign subjects end a state religion. One is declared only when there are none
  // and approval is below 50.
  bool foreign = false;
  for (const auto& [origin, subjects] : p.subjects) {
    if (subjects.people > 0 && (game::find_player(g, origin) == nullptr || faith_of(g, origin) != p.faith)) {
      foreign = true;
    }
  }
  if (p.state_religion && foreign) {
    p.state_religion = false;
    g.players_version += 1;
  } else if (!p.state_religion && !foreign && p.approval < STATE_RELIGION_APPROVAL) {
    p.state_religion = true;
    g.players_version += 1;
  }
}

// The entry's second value is the age it opens at; may_adopt must also allow it for this nation
// and age.
bool eligible(const player::Player& p, const faiths::FaithAt& entry) {
  return p.age >= entry.second && faiths::may_adopt(entry.first, nation_id(p), p.age);
}

// Position of the first eligible entry, or the list's length.
std::size_t first_eligible(const player::Player& p, const std::vector<faiths::FaithAt>& list) {
  std::size_t i = 0;
  while (i < list.size() && !eligible(p, list[i])) ++i;
  return i;
}

// Returns the list's length when the faith is absent, which ai_candidate treats as later than any
// eligible entry.
std::size_t position_of(const std::vector<faiths::FaithAt>& list, std::string_view faith) {
  std::size_t i = 0;
  while (i < list.size() && list[i].first != faith) ++i;
  return i;
}

// The faith the computer player would take now, or none.
std::optional<std::string> ai_candidate(const game::Game& g, const player::Player& p) {
  // A faithless player takes the first eligible minor faith if no main faith is eligible, or when
  // the seeded draw is below 0.2. Otherwise it takes the first eligible main faith. The Rng is
  // rebuilt from the game seed and player index on every call, so the draw is the same each time.
  // A player who already has a faith switches only after advancing past faith_age, and only to a
  // main entry listed before its current faith.
  const faiths::FaithHistory& history = faiths::history(nation_id(p));
  const std::size_t main = first_eligible(p, history.main);
  if (p.faith.empty()) {
    const std::size_t minor = first_eligible(p, history.minor);
    if (minor < history.minor.size()) {
      data::util::rng::Rng rng(js::to_uint32(g.settings.seed * 41 + p.index * 17));
      if (main == history.main.size() || rng.next() < MINOR_FAITH_CHANCE) return history.minor[minor].first;
    }
    if (main < history.main.size()) return history.main[main].first;
    return std::nullopt;
  }
  if (!(p.age > p.faith_age) || main == history.main.size()) return std::nullopt;
  if (position_of(history.main, p.faith) <= main) return std::nullopt;
  return history.main[main].first;
}

}  // namespace

// Faiths exist only in games with tactics on.
bool enabled(const game::Game& game) { return game.tactics_on(); }

// An empty faith name never matches, even for a faithless player.
bool has(const game::Game& game, std::int32_t player, std::string_view faith) {
  if (!enabled(game) || faith.empty()) return false;
  const player::Player* p = game::find_player(game, player);
  return p != nullptr && p->faith == faith;
}

// Checks run in order and the first failure's message is returned; none means the adoption may go
// ahead.
std::optional<std::string> why_not(const game::Game& game, std::int32_t player, std::uint32_t building,
                                   std::string_view faith) {
  if (!enabled(game)) return "Faiths are not in this game.";
  const player::Player& p = game::player_at(game, player);
  const entities::Building* temple = game.ents.find_building(building);
  if (temple == nullptr || !temple->alive || !temple->built || temple->owner != player ||
      temple->typ != "temple") {
    return "A faith is adopted at a finished temple of yours.";
  }
  if (p.faith == faith) return "That is your faith already.";
  if (!faiths::may_adopt(faith, nation_id(p), p.age)) {
    const faiths::FaithDef* def = faiths::faith(faith);
    return (def != nullptr ? def->name : std::string(faith)) + " cannot be adopted in this age.";
  }
  if (!p.can_afford(adoption_cost(p.age))) return "You cannot afford to adopt it.";
  return std::nullopt;
}

// An unknown faith is ignored without a notice. From here on the definition's id is used, not the
// caller's string. faith_before keeps the previous faith, which is empty on a first adoption, and
// only a real switch sets converted_at. A traditional faith is announced under the nation's own
// name when it has one.
void adopt(game::Game& game, std::int32_t player, std::uint32_t building, std::string_view faith) {
  const faiths::FaithDef* def = faiths::faith(faith);
  if (def == nullptr) return;
  if (const auto refusal = why_not(game, player, building, def->id)) {
    game.notice(player, "faith", *refusal, 5, commands::NoticeLevel::warn);
    return;
  }
  player::Player& p = game::player_at(game, player);
  p.pay(adoption_cost(p.age));
  const bool converted = !p.faith.empty();
  p.faith_before = p.faith;
  p.faith = state::codec::intern(def->id);
  if (converted) p.converted_at = game.tick;
  game.faith_version += 1;
  std::string name = def->id == "traditional"
                         ? faiths::traditional_name(nation_id(p)).value_or("Traditional faith")
                         : def->name;
  game.events.emplace_back(commands::ev::Faith{
      .player = player, .faith = def->id, .name = std::move(name), .converted = converted});
}

// The multiplier is 1 unless one of two bonuses applies. Hindu farms within reach of a temple gain
// 1.1. Jewish libraries and universities gain 1.1, but only when producing knowledge.
double gather_mult(const game::Game& game, std::int32_t player, std::string_view building_type,
                   data::data::types::Res resource, double x, double z) {
  if (!enabled(game)) return 1;
  const player::Player* p = game::find_player(game, player);
  if (p == nullptr) return 1;
  if (p->faith == "hinduism" && building_type == "farm") return near_temple(*p, x, z) ? GATHER_BONUS : 1;
  if (p->faith == "judaism" && resource == Res::knowledge &&
      (building_type == "library" || building_type == "university")) {
    return GATHER_BONUS;
  }
  return 1;
}

// Spots are rebuilt before healing so that healing sees this pass's temples.
void faith_periodic(game::Game& game) {
  if (!enabled(game)) return;
  rebuild_temple_spots(game);
  heal_near_temples(game);
}

// Scores how player a regards player b. Two faiths alike add 10, or 15 when a has a faith rising,
// and two that differ subtract 5. A rising whose parent is b loses 15 if b has a state religion.
// If b has a state religion, a's people held as b's subjects under another faith cost 10. Failing
// that, b holding subjects from a living player of a's faith costs 5. Example: a Muslim, b
// Christian with a state religion and Muslim subjects gives −5 − 5 = −10.
double standing(const game::Game& game, std::int32_t a, std::int32_t b) {
  if (a == b || !enabled(game)) return 0;
  const std::string_view fa = faith_of(game, a), fb = faith_of(game, b);
  const rebellion::Movement* rising = rebellion::faith_rising(game, a);
  const player::Player* pb = game::find_player(game, b);
  double s = 0;
  if (!fa.empty() && !fb.empty()) s += fa == fb ? (rising != nullptr ? 15 : 10) : -5;
  if (rising != nullptr && rising->parent == b && pb != nullptr && pb->state_religion) s -= 15;
  if (pb == nullptr || fb.empty() || !pb->state_religion) return s;
  const auto own = pb->subjects.find(a);
  if (own != pb->subjects.end() && own->second.people > 0 && fa != fb) return s - 10;
  if (!fa.empty() && fa != fb) {
    for (const auto& [origin, subjects] : pb->subjects) {
      if (game::find_player(game, origin) != nullptr && faith_of(game, origin) == fa) return s - 5;
    }
  }
  return s;
}

// With faiths off, both views are empty and give 0.7. Otherwise the same faith gives 1.0, both
// faithless 0.7, faithless against secular 0.7, and anything else 0.2.
double alignment(const game::Game& game, std::int32_t a, std::int32_t b) {
  const bool on = enabled(game);
  const std::string_view fa = on ? faith_of(game, a) : std::string_view();
  const std::string_view fb = on ? faith_of(game, b) : std::string_view();
  if (fa == fb) return fa.empty() ? 0.7 : 1.0;
  if ((fa.empty() && fb == "secular") || (fb.empty() && fa == "secular")) return 0.7;
  return 0.2;
}

// Only the first live, finished temple of the player's in building order is tried. The function
// returns after it whether or not why_not allowed the adoption, and faith_age, which gates the
// next switch in ai_candidate, is set only on success.
void ai_faith(game::Game& game, std::int32_t player) {
  if (!enabled(game)) return;
  player::Player& p = game::player_at(game, player);
  if (!p.faith.empty()) choose_state_religion(game, p);
  const std::optional<std::string> candidate = ai_candidate(game, p);
  if (!candidate || p.faith == *candidate) return;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || !b.built || b.owner != player || b.typ != "temple") continue;
    if (!why_not(game, player, id, *candidate)) {
      adopt(game, player, id, *candidate);
      player::Player& adopter = game::player_at(game, player);
      adopter.faith_age = adopter.age;
    }
    return;
  }
}

}  // namespace core::sim::faith
