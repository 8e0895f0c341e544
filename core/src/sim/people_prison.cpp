// Prisons: their room, the ways in, release, execution and what happens
// to the prisoners when a prison falls.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/groups.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/path_store.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/people_detail.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::people {
namespace {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;
using data::data::types::Domain;
using data::data::types::UnitClass;

// Released people wait this long for a transport of their own nation.
constexpr double COLLECT_TICKS = 1800;
// How far a prison's holder looks for a transport (a free soldier is looked
// for within the escort reach).
constexpr double TRANSPORT_REACH = 30;
// Captives farther than this from their leader are not sent in.
constexpr double HAND_IN_REACH = 5;

// Counts per nation of origin, in the order the nations were met.
using PerNation = data::util::OrderedMap<std::int32_t, double>;

// Keeps the listed ids the world still finds a unit for, in list order; the prison's own list is
// left as it is.
std::vector<std::uint32_t> live_prisoners(const game::Game& game, const entities::Building& prison) {
  std::vector<std::uint32_t> live;
  for (const std::uint32_t id : prison.prisoners) {
    if (game.unit(id) != nullptr) live.push_back(id);
  }
  return live;
}

// A candidate escort is a live land unit of the captive's side, of a class from heavyInf through
// air, with attack, not hidden, not a raft, not inside anything, not under an attack order, and
// leading at most three units already.
bool free_escort(const entities::Unit& e, std::int32_t owner) {
  const auto& def = *e.def;
  return e.alive && e.owner == owner && def.domain == Domain::land && def.cls >= UnitClass::heavyInf &&
         def.cls <= UnitClass::air && def.attack > 0 && !def.hide && !e.raft_of && e.inside == 0 &&
         e.leading.size() <= 3 && !std::holds_alternative<ok::Attack>(e.order.kind);
}

// The nearest unit within `reach` of the captive that passes `fits`; the
// first found wins ties.
template <class Fits>
std::optional<std::uint32_t> nearest_unit(const game::Game& game, const entities::Unit& c, double reach,
                                          Fits&& fits) {
  // Distance is on the x/z plane and must be at most `reach`; since only a strictly closer unit
  // replaces the best, the first of equal distances stays, and a NaN distance fails both tests and
  // is skipped.
  std::optional<std::uint32_t> best;
  double best_d = std::numeric_limits<double>::infinity();
  for (const std::uint32_t id : game.units) {
    const entities::Unit& e = game.u(id);
    if (!fits(e)) continue;
    const double d = js::hypot(e.x - c.x, e.z - c.z);
    if (d <= reach && (!best || d < best_d)) {
      best = id;
      best_d = d;
    }
  }
  return best;
}

void notify_execution(game::Game& game, std::int32_t executor, double n) {
  // With n = 1 this reads "1 prisoner", with n = 3 "3 prisoners"; each live player gets one
  // warning, the executor the "You executed" text and every other player the sentence naming the
  // executor's nation.
  const std::string count = js::num_to_string(n) + " prisoner" + (n == 1 ? "" : "s");
  const std::string mine = "You executed " + count + ". The world will not forget it.";
  const std::string theirs = detail::country_text(game, executor) + " has executed " + count + "!";
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    if (!game.players[i].alive) continue;
    const auto slot = static_cast<std::int32_t>(i);
    game.events.emplace_back(commands::ev::Notice{
        .player = slot, .text = slot == executor ? mine : theirs, .level = commands::NoticeLevel::warn});
  }
}

// The world remembers an execution: the victims' nations deeply, the
// others that know the executor less so.
void remember_execution(game::Game& game, std::int32_t executor, const PerNation& victims) {
  // Each living victims' nation remembers an atrocity of -(2k + 50), capped at -90, fading over
  // 7200 ticks: 10 victims give -70, 20 or more give -90.
  for (const auto& [nation, k] : victims) {
    if (!detail::alive_slot(game, nation)) continue;
    opinion::remember(game, nation, executor, opinion::MemoryKind::atrocity, std::nullopt,
                      -js::min(2 * k + 50, 90), 7200);
  }
  // Bystanders are living players other than the executor and the victims' nations that have met
  // the executor; totalitarian ones remember -15, others -30, over 2700 ticks.
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto slot = static_cast<std::int32_t>(i);
    if (!game.players[i].alive || slot == executor || victims.contains(slot)) continue;
    if (!game.has_met(slot, executor)) continue;
    const double size = totalitarian(game.players[i]) ? -15 : -30;
    opinion::remember(game, slot, executor, opinion::MemoryKind::atrocity, std::nullopt, size, 2700);
  }
}

}  // namespace

// A prison always holds prisoners; a rebel HQ does only with tactics on.
bool holds_prisoners(bool tactics, std::string_view type) {
  return type == "prison" || (tactics && type == "rebel_hq");
}

// A rebel HQ holds 20 when its owner's pop is at least 75, else 10; any other holder gives 10
// through age 3, 20 through age 5 and 30 beyond.
double room_of(const game::Game& game, std::uint32_t building) {
  const entities::Building& b = game.b(building);
  const player::Player& owner = game::player_at(game, b.owner);
  if (b.typ == "rebel_hq") return owner.pop >= 75 ? 20 : 10;
  if (owner.age <= 3) return 10;
  if (owner.age <= 5) return 20;
  return 30;
}

// Places already taken are the held prisoners plus every live unit with an Enter order on this
// building, so units on their way in reserve their place; room of 0 or less gives no capacity, and
// the result never drops below 0.
std::size_t prison_free(const game::Game& game, std::uint32_t building) {
  const double room = room_of(game, building);
  const auto cap = room > 0 ? static_cast<std::size_t>(js::saturate<std::int64_t>(room)) : std::size_t{0};
  std::size_t taken = game.b(building).prisoners.size();
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    const auto* e = std::get_if<ok::Enter>(&u.order.kind);
    if (u.alive && e != nullptr && e->target == building) taken += 1;
  }
  return cap > taken ? cap - taken : 0;
}

// Fails unless the captive is alive and captured, and the building is alive, built, able to hold
// prisoners and owned by the captive's holder.
bool imprison(game::Game& game, std::uint32_t captive, std::uint32_t building) {
  const entities::Unit& c = game.u(captive);
  const entities::Building& b = game.b(building);
  const bool tactics = game.tactics_on();
  // A dead prison has already let its prisoners go; one more would be lost.
  if (!c.alive || !(c.captured_at > 0) || !b.alive || !holds_prisoners(tactics, b.typ) || !b.built ||
      b.owner != c.owner)
    return false;
  // Only prisoners already inside count against the room here, not units still on their way in as
  // in prison_free.
  if (!(static_cast<double>(b.prisoners.size()) < room_of(game, building))) return false;
  const std::array<std::uint32_t, 1> ids{captive};
  // The captive leaves its groups and work first, then loses its order, queue and path, so nothing
  // moves it once it is inside.
  groups::leave_groups(game, ids);
  game.release_work(captive);
  entities::Unit& u = game.um(captive);
  u.order = entities::Order(ok::Idle{});
  u.queue.clear();
  path_store::drop(u.path);
  u.moving = false;
  u.inside = building;
  u.anim = entities::ANIM_STANDING;
  entities::Building& prison = game.bm(building);
  prison.prisoners.push_back(captive);
  // With tactics, the captive's nation gains a grudge of 2, and the captive stops counting toward
  // the holder's population; `pop_off` makes that subtraction happen once per unit.
  if (tactics) {
    held_grudge(game, u.origin, prison.owner, 2);
    if (!u.pop_off) {
      u.pop_off = true;
      game::player_at(game, prison.owner).pop -= u.def->pop;
    }
  }
  return true;
}

// Tries three ways in order: a captive that already has a leader has that leader deliver it;
// otherwise the nearest free escort within escort reach takes the lead; otherwise the nearest
// transport within 30 that has cargo, is not inside anything and can board it is sent. False when
// none is found.
bool escort_to_prison(game::Game& game, std::uint32_t captive, std::uint32_t prison) {
  const entities::Unit& c = game.u(captive);
  if (c.led_by != 0 && game.unit(c.led_by) != nullptr) {
    behavior::set_order(game, c.led_by, entities::Order(ok::Deliver{.target = prison}), false);
    return true;
  }
  const std::int32_t owner = c.owner;
  if (const auto e = nearest_unit(game, c, behavior::ESCORT_REACH,
                                  [&](const entities::Unit& u) { return free_escort(u, owner); })) {
    lead(game, *e, captive);
    behavior::set_order(game, *e, entities::Order(ok::Deliver{.target = prison}), false);
    return true;
  }
  const auto t = nearest_unit(game, c, TRANSPORT_REACH, [&](const entities::Unit& u) {
    return u.alive && u.def->cargo && u.inside == 0 && can_board(game, captive, u.id);
  });
  if (!t) return false;
  // The Deliver order is queued behind Load, so the transport picks the captive up before heading
  // for the prison.
  behavior::set_order(game, *t, entities::Order(ok::Load{.target = captive}), false);
  behavior::set_order(game, *t, entities::Order(ok::Deliver{.target = prison}), true);
  return true;
}

std::size_t deliver_to_prison(game::Game& game, std::uint32_t leader, std::uint32_t prison) {
  std::size_t sent = 0;
  // Works on a copy of the leader's list, since unlead changes it while the loop runs, and
  // re-reads the leader on each pass.
  const std::vector<std::uint32_t> led = game.u(leader).leading;
  for (const std::uint32_t id : led) {
    const entities::Unit* c = game.unit(id);
    const entities::Unit& l = game.u(leader);
    if (c == nullptr || !(js::hypot(c->x - l.x, c->z - l.z) <= HAND_IN_REACH)) continue;
    // Checked again on every captive, because each Enter order sent takes one place; the loop
    // stops at the first full check.
    if (prison_free(game, prison) == 0) break;
    unlead(game, id);
    behavior::set_order(game, id, entities::Order(ok::Enter{.target = prison}), false);
    sent += 1;
  }
  return sent;
}

std::size_t unload_to_prison(game::Game& game, std::uint32_t transport, std::uint32_t prison) {
  std::size_t sent = 0;
  const std::int32_t owner = game.u(transport).owner;
  // Walks a copy of the list taken before any captive steps out; only captured units of the
  // transport's owner are sent, the others stay aboard.
  const std::vector<std::uint32_t> aboard = game.u(transport).aboard;
  for (const std::uint32_t id : aboard) {
    const entities::Unit* c = game.unit(id);
    if (c == nullptr || !(c->captured_at > 0) || c->owner != owner) continue;
    if (prison_free(game, prison) == 0) break;
    const entities::Building& p = game.b(prison);
    step_out_toward(game, id, std::pair{p.x, p.z});
    behavior::set_order(game, id, entities::Order(ok::Enter{.target = prison}), false);
    sent += 1;
  }
  return sent;
}

// Does nothing to a unit that is not captured; a captive whose nation is gone is killed instead of
// freed.
void release_captive(game::Game& game, std::uint32_t unit) {
  if (!(game.u(unit).captured_at > 0)) return;
  if (game.u(unit).inside != 0) step_out_toward(game, unit, std::nullopt);
  const std::int32_t holder = game.u(unit).owner;
  const std::int32_t nation = game.u(unit).origin;
  if (!detail::alive_slot(game, nation)) {
    // Nobody is left to go home to.
    game.kill_unit(unit, -1);
    return;
  }
  const bool tactics = game.tactics_on();
  transfer_unit(game, unit, nation);
  entities::Unit& u = game.um(unit);
  detail::clear_captivity(u);
  u.homeward = true;
  // With tactics the freed person waits 1800 ticks for a transport of its nation and the nation
  // gets a notice; otherwise it walks home at once.
  if (tactics) {
    u.collect_by = game.tick + COLLECT_TICKS;
    game.notice(nation, "released-" + std::to_string(holder),
                detail::country_text(game, holder) +
                    " has released some of our people. Send a prisoner transport to collect them, or they "
                    "will walk home in 3 minutes.",
                300, commands::NoticeLevel::info);
  } else {
    walk_home(game, unit);
  }
  // On every release the nation remembers +2 for 600 ticks and its homecoming time is stamped;
  // with tactics the holder also records when it released this nation's people, which subject
  // loyalty reads.
  opinion::remember(game, nation, holder, opinion::MemoryKind::released, std::nullopt, 2, 600);
  game::player_at(game, nation).homecoming_at = game.tick;
  if (tactics) game::player_at(game, holder).released_of.insert_or_assign(nation, game.tick);
}

void release_prisoners(game::Game& game, std::uint32_t prison) {
  const std::vector<std::uint32_t> held = game.b(prison).prisoners;
  for (const std::uint32_t id : held) {
    if (game.unit(id) != nullptr) release_captive(game, id);
  }
  // release_captive does not touch the prison's list, so the list is emptied here after all are
  // out.
  game.bm(prison).prisoners.clear();
}

double release_some(game::Game& game, std::int32_t holder, std::int32_t origin, double count) {
  if (std::isnan(count)) return 0;
  std::vector<std::pair<int, std::uint32_t>> held;  // (key, id)
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    if (!u.alive || u.owner != holder || !(u.captured_at > 0) || u.origin != origin) continue;
    // Key 2 for those inside a building and 1 more for refusers, so after the descending sort the
    // order runs: refusers inside, others inside, refusers outside, the rest.
    held.emplace_back((u.inside != 0 ? 2 : 0) + (u.refuser ? 1 : 0), id);
  }
  // Prisoners and refusers leave first; the list order stays among equals.
  std::stable_sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const auto total = static_cast<std::int64_t>(held.size());
  std::int64_t n = js::saturate<std::int64_t>(count);
  // A negative count releases all but that many: with 5 held, -2 releases 3 and -9 releases none;
  // a count above the total releases all of them.
  n = n < 0 ? std::max<std::int64_t>(n + total, 0) : std::min(n, total);
  for (std::int64_t i = 0; i < n; ++i) release_captive(game, held[static_cast<std::size_t>(i)].second);
  return static_cast<double>(n);
}

double execute_prisoners(game::Game& game, std::uint32_t prison) {
  const std::vector<std::uint32_t> live = live_prisoners(game, game.b(prison));
  if (live.empty()) return 0;
  const std::int32_t executor = game.b(prison).owner;
  PerNation victims;
  for (const std::uint32_t id : live) {
    // Victims are counted per nation of origin, and each is taken out of the building before it is
    // killed.
    entities::Unit& u = game.um(id);
    victims[u.origin] += 1;
    u.inside = 0;
    game.kill_unit(id, -1);
  }
  game.bm(prison).prisoners.clear();
  remember_execution(game, executor, victims);
  player::Player& p = game::player_at(game, executor);
  p.atrocity_at = game.tick;
  if (game.tactics_on()) {
    // With tactics, the executor records per victim nation when it executed them, which raises
    // later fear and lowers loyalty among that nation's people.
    for (const auto& [nation, k] : victims) p.executed_of.insert_or_assign(nation, game.tick);
  }
  const auto n = static_cast<double>(live.size());
  notify_execution(game, executor, n);
  return n;
}

void prison_fell(game::Game& game, std::uint32_t prison, std::int32_t taker) {
  const std::vector<std::uint32_t> live = live_prisoners(game, game.b(prison));
  // The list is emptied first, so the prisoners are no longer listed as held while they are handed
  // on.
  game.bm(prison).prisoners.clear();
  PerNation liberated;
  for (const std::uint32_t id : live) {
    step_out_toward(game, id, std::nullopt);
    const std::int32_t nation = game.u(id).origin;
    // A prisoner whose nation lives goes home free, counting as liberated only when the taker is a
    // valid slot other than that nation; one whose nation is gone becomes the living taker's fresh
    // captive, and with neither it stays with its holder, outside.
    if (detail::alive_slot(game, nation)) {
      detail::free_and_send_home(game, id, nation);
      if (game::valid_slot(game, taker) && taker != nation) liberated[nation] += 1;
    } else if (detail::alive_slot(game, taker)) {
      transfer_unit(game, id, taker);
      entities::Unit& u = game.um(id);
      // The stamp is at least 1 because a captured_at of 0 would read as not captured.
      u.captured_at = js::max(game.tick, 1);
      u.assimilation = 0;
    }
  }
  // Each freed nation remembers the taker kindly with min(2k + 5, 25) over 900 ticks: 3 freed give
  // 11, 10 or more give 25.
  for (const auto& [nation, k] : liberated) {
    opinion::remember(game, nation, taker, opinion::MemoryKind::liberated, std::nullopt,
                      js::min(2 * k + 5, 25), 900);
  }
}

}  // namespace core::sim::people
