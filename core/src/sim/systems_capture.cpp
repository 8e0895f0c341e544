// A city changing hands, with its economic buildings and wonders: the one
// path by which the capture meter, a defeated nation's heir, a ceded deal,
// a secession or a defection moves a city to a new owner.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/government.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/research.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/sim/systems_detail.hpp"
#include "data/src/data/countries.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::systems {

namespace js = ::data::util::js;

namespace {

// Buildings of a city's economy that go with it; barracks, forts and the
// like stay with the nation that built them.
constexpr std::array<std::string_view, 12> GOES_WITH_CITY = {
    "farm",    "mine",     "temple",   "market",     "granary",    "smelter",
    "library", "oil_well", "refinery", "woodcutter", "university", "lumber_mill",
};

// A freshly taken city stands at 30% and takes 2 minutes to assimilate.
constexpr double TAKEN_HP_SHARE = 0.3;
// Counted down by one on each tick the city is updated. When it reaches zero, the owner's cities
// are recounted and a notice is sent. While it is above zero the city does not shoot and is not
// counted as a market city.
constexpr double ASSIMILATE_TICKS = 1200;
// The ceded memory and the our_friend grudge below both use MEMORY_FADE as their fade value.
constexpr double CEDED_GOODWILL = 20;
constexpr double FRIEND_TAKEN_GRUDGE = -15;
constexpr double MEMORY_FADE = 1200;

// Every wonder moves with its city, whatever its type. Any other building moves only when its type
// is in the list above, found by a linear search over the twelve names.
bool goes_with_city(const entities::Building& b) {
  return b.def->wonder.has_value() ||
         std::find(GOES_WITH_CITY.begin(), GOES_WITH_CITY.end(), b.typ.view()) != GOES_WITH_CITY.end();
}

// The city first, then the buildings of the loser that go with it.
std::vector<std::uint32_t> moving_buildings(const game::Game& g, std::uint32_t city, std::int32_t loser) {
  // The city always sits at index 0. capture_city relies on this when its second pass starts at 1.
  std::vector<std::uint32_t> ids{city};
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    // Buildings of other cities, dead ones and those owned by anyone but the loser stay where they
    // are, such as a third party's building tied to this city.
    if (id == city || b.city_id != city || !b.alive || b.owner != loser) continue;
    if (goes_with_city(b)) ids.push_back(id);
  }
  return ids;
}

void hand_over(game::Game& g, std::uint32_t id, std::int32_t loser, std::int32_t to,
               const std::vector<std::uint32_t>& ids) {
  // This runs while the building still belongs to the loser, with the whole moving set passed
  // along.
  research::release_queue(g, id, ids);
  // A copy is walked, so the loop does not depend on the building's own list while release_work
  // runs for each worker. Ids with no unit behind them are skipped.
  const std::vector<std::uint32_t> workers = g.b(id).workers;
  for (const std::uint32_t w : workers) {
    if (g.unit(w) == nullptr) continue;
    g.release_work(w);
    entities::Unit& u = g.um(w);
    // Each former worker is left idle with an empty queue, so none carries on under the new owner.
    u.order = entities::Order(entities::order_kind::Idle{});
    u.queue.clear();
  }
  entities::Building& b = g.bm(id);
  b.workers.clear();
  // The loser drops the wonder only if it can still be found. The captor gains it only if it is
  // finished, so an unfinished wonder counts for neither side.
  if (b.def->wonder) {
    if (player::Player* lost = find_player(g, loser)) lost->wonder_ids.erase(id);
    if (b.built) player_at(g, to).wonder_ids.insert(id);
  }
  b.owner = to;
  ++g.roster_version;
  const double max_hp = g.building_max_hp(b, to);
  // The share of hit points carries over to the new owner's maximum. For example, 400 of 800
  // becomes 500 of 1000. The floor of 1 keeps a building alive. For the city itself, capture_city
  // then overwrites this value.
  b.hp = js::max(1, b.hp / b.max_hp * max_hp);
  b.max_hp = max_hp;
  b.rally_set = false;
  b.rally_target = 0;
}

// The first finished city the loser still holds becomes its capital.
void move_capital_flag(game::Game& g, std::int32_t loser) {
  // The first match in the building order wins. If the loser holds no finished living city, no
  // capital is set.
  for (const std::uint32_t id : g.buildings) {
    entities::Building& b = g.bm(id);
    if (b.typ == "city" && b.owner == loser && b.built && b.alive) {
      b.capital = true;
      return;
    }
  }
}

void remember_capture(game::Game& g, CaptureMode how, std::int32_t loser, std::int32_t to,
                      const std::string& current) {
  // A ceded city leaves only a goodwill memory. It records no taking and no grudge from the
  // loser's friends.
  if (how == CaptureMode::ceded) {
    opinion::remember(g, to, loser, opinion::MemoryKind::ceded, current, CEDED_GOODWILL, MEMORY_FADE);
    return;
  }
  opinion::took_city(g, to, loser, current);
  const player::Player* lost = find_player(g, loser);
  if (lost == nullptr) return;
  // Taken by value, so the walk does not rest on the loser's record staying the same across the
  // opinion calls.
  const std::vector<std::int32_t> recognizers = lost->recognized_by;
  const std::string country = ::data::data::countries::country_name(lost->country);
  for (const std::int32_t r : recognizers) {
    const player::Player* friend_ = find_player(g, r);
    // The captor is never given a grudge against itself, and dead or missing recognizers are
    // skipped.
    if (r == to || friend_ == nullptr || !friend_->alive) continue;
    opinion::remember(g, r, to, opinion::MemoryKind::our_friend, country, FRIEND_TAKEN_GRUDGE, MEMORY_FADE);
  }
}

void notify(game::Game& g, std::int32_t loser, std::int32_t to, const std::string& old_name,
            const std::string& current) {
  const player::Player* lost = find_player(g, loser);
  const std::string loser_name = lost != nullptr ? lost->name : std::string();
  const std::string captor_name = player_at(g, to).name;
  g.events.emplace_back(commands::ev::Notice{.player = loser,
                                             .text = captor_name + " captured " + old_name + "!",
                                             .level = commands::NoticeLevel::warn});
  // If the captor already uses the old name, its own notice also names the city's new name. If the
  // loser can't be found, its name is empty.
  std::string text = current != old_name
                         ? "You captured " + old_name + " from " + loser_name + ". You already have a " +
                               old_name + ", so it is now called " + current + "."
                         : "You captured " + old_name + " from " + loser_name + "!";
  g.events.emplace_back(
      commands::ev::Notice{.player = to, .text = std::move(text), .level = commands::NoticeLevel::good});
}

// The loss and conquest history of both nations, and a suspended
// government restored when the captor retakes its seat.
void keep_history(game::Game& g, std::uint32_t city, CaptureMode how, std::int32_t loser, std::int32_t to) {
  // Only a forced capture from a real player, with tactics on, is a conquest. A reclaimed city is
  // never one.
  if (how == CaptureMode::force && loser >= 0 && g.tactics_on()) {
    player_at(g, to).conquests.emplace_back(loser, g.tick);
  }
  if (player::Player* lost = find_player(g, loser)) {
    lost->cities_lost_at.push_back(g.tick);
    lost->last_lost_to = to;
  }
  player::Player& captor = player_at(g, to);
  // Ceded, seceded and defected cities leave no entry in the captor's taken history.
  if (how == CaptureMode::force || how == CaptureMode::reclaimed) captor.cities_taken_at.push_back(g.tick);
  const bool seat =
      std::find(captor.capital_ids.begin(), captor.capital_ids.end(), city) != captor.capital_ids.end() ||
      captor.coup_city == city;
  // Retaking a capital or a coup city ends a suspended government. This happens only when
  // something is suspended.
  if (!captor.suspended.empty() && seat) {
    captor.coup_city = 0;
    rebellion::restore_government(g, to);
  }
}

}  // namespace

void capture_city(game::Game& g, std::uint32_t city, std::int32_t to, CaptureMode how) {
  const std::int32_t loser = g.b(city).owner;
  const player::Player* lost = find_player(g, loser);
  // A forced capture from the captor's own rebel is treated as reclaimed when that rebel holds a
  // slot and no one recognizes it. It then skips the opinion memories and inhabitants below.
  if (how == CaptureMode::force && lost != nullptr && lost->slot && lost->rebel_of == to &&
      lost->recognized_by.empty()) {
    how = CaptureMode::reclaimed;
  }
  // The moving set, the capital flag and the tier are all read before any ownership changes or the
  // city is resized.
  const std::vector<std::uint32_t> ids = moving_buildings(g, city, loser);
  const bool was_capital = g.b(city).capital;
  const double tier = static_cast<double>(g.b(city).tier);

  // The city is handed over first. Its hit points are then set to 30% of the new maximum,
  // replacing the share that hand_over kept.
  hand_over(g, city, loser, to, ids);
  {
    entities::Building& c = g.bm(city);
    c.hp = c.max_hp * TAKEN_HP_SHARE;
    c.capture_progress = 0;
    c.capture_by = -1;
    // Seceded and defected cities are ready at once. Every other mode waits ASSIMILATE_TICKS.
    c.assimilate = how == CaptureMode::seceded || how == CaptureMode::defected ? 0 : ASSIMILATE_TICKS;
    c.capital = false;
  }
  // Starts at 1 to skip the city, which is already moved.
  for (std::size_t i = 1; i < ids.size(); ++i) hand_over(g, ids[i], loser, to, ids);
  g.size_city(city, true);
  // Runs after the taken city has lost its capital flag and its owner, so it can never be picked
  // as the loser's new capital.
  if (was_capital) move_capital_flag(g, loser);

  const std::string old_name = g.b(city).name;
  // The city is renamed only when the captor already has a city by that name.
  if (g.city_name_in_use(to, old_name, city)) {
    std::string renamed = g.new_city_name(to);
    g.bm(city).name = std::move(renamed);
    g.city_names_version += 1;
  }
  government::city_lost(g, city, loser);
  const std::string current = g.b(city).name;

  // Only forced and ceded captures leave memories and inhabitants. The grudge is dropped only for
  // a ceded city with tactics on.
  if (how == CaptureMode::force || how == CaptureMode::ceded) {
    remember_capture(g, how, loser, to, current);
    const bool grudge = !(how == CaptureMode::ceded && g.tactics_on());
    people::inhabitants(
        g,
        people::CityPeople{.city = city, .origin = loser, .new_owner = to, .tier = tier, .grudge = grudge});
  }
  keep_history(g, city, how, loser, to);

  g.territory.dirty = true;
  g.building_hash_dirty = true;
  // The loser may have no valid slot. In that case only the captor is recounted.
  if (valid_slot(g, loser)) {
    g.recount_cities(static_cast<std::size_t>(loser));
    g.refresh_player_mods(static_cast<std::size_t>(loser));
  }
  g.recount_cities(static_cast<std::size_t>(to));
  g.refresh_player_mods(static_cast<std::size_t>(to));

  const entities::Building& c = g.b(city);
  g.events.emplace_back(commands::ev::Captured{.id = city, .from = loser, .to = to, .x = c.x, .z = c.z});
  // Secessions and defections emit the Captured event but send no notices.
  if (how == CaptureMode::seceded || how == CaptureMode::defected) return;
  notify(g, loser, to, old_name, current);
}

}  // namespace core::sim::systems
