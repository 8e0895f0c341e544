// How a match ends: nations fall when they surrender, lose every city or
// leave their capital in enemy hands too long; a match is won by conquest
// (every survivor allied with every other), by territory or by wonders held
// long enough. A fallen nation's cities pass to an heir.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/sim/systems_detail.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::systems {

namespace js = ::data::util::js;
namespace types = ::data::data::types;

namespace {

// Both counters step by 10 ticks per check.
constexpr double CHECK_TICKS = 10;
// At 10 ticks per check, a nation with units but no city falls on the 90th check in a row without
// one (90 × 10 = 900).
constexpr double NO_CITY_LIMIT = 900;
// Reached on the 420th check in a row without any capital held (420 × 10 = 4200).
constexpr double CAPITAL_LIMIT = 4200;
// Compared with a team's summed territory tiles over the map's land tiles.
constexpr double TERRITORY_SHARE = 0.7;
// A team's summed wonder points must be at least this for its wonder timer to run.
constexpr double WONDER_POINTS = 20;
// Both team timers gain 1 per check, so a win needs 120 checks in a row over the threshold.
constexpr double HOLD_SECONDS = 120;

// Scratch kept between checks so that a steady check allocates nothing.
struct VictoryScratch {
  std::vector<std::size_t> alive;
  ::data::util::OrderedMap<std::int32_t, double> tiles;
  ::data::util::OrderedMap<std::int32_t, double> points;
};
VictoryScratch& victory_scratch() {
  // One per thread, so the vectors and maps keep their capacity from one check to the next.
  static thread_local VictoryScratch s;
  return s;
}

void tell(game::Game& g, std::int32_t player, std::string text, commands::NoticeLevel level) {
  g.events.emplace_back(commands::ev::Notice{.player = player, .text = std::move(text), .level = level});
}

bool has_city(const game::Game& g, std::int32_t index) {
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    // Only finished, living cities count, so a city still being built does not stop the no-city
    // countdown.
    if (b.alive && b.owner == index && b.typ == "city" && b.built) return true;
  }
  return false;
}

bool has_unit(const game::Game& g, std::int32_t index) {
  for (const std::uint32_t id : g.units) {
    const entities::Unit& u = g.u(id);
    if (u.alive && u.owner == index) return true;
  }
  return false;
}

// A living building owned by the player, or null.
const entities::Building* held_by(const game::Game& g, std::uint32_t id, std::int32_t index) {
  const entities::Building* b = g.ents.find_building(id);
  return b != nullptr && b->alive && b->owner == index ? b : nullptr;
}

void capital_rule(game::Game& g, std::size_t j) {
  player::Player& p = g.players[j];
  const std::int32_t index = p.index;
  bool held = false;
  // The capital counts as held while any one of the player's capitals is still alive and owned by
  // them.
  for (const std::uint32_t id : p.capital_ids) held = held || held_by(g, id, index) != nullptr;
  if (held) {
    // The notice goes out only if a countdown was running.
    if (p.capital_lost_ticks > 0)
      tell(g, index, "You have retaken your capital!", commands::NoticeLevel::good);
    p.capital_lost_ticks = 0;
    return;
  }
  // With sudden death, the nation falls on the first check that finds no capital held, and no
  // countdown runs.
  if (g.victory.capital_sudden_death) {
    tell(g, index, "Your capital has fallen. Your nation is conquered.", commands::NoticeLevel::warn);
    defeat_player(g, j);
    return;
  }
  p.capital_lost_ticks += CHECK_TICKS;
  // The counter equals CHECK_TICKS only on the first check after the loss, so the warnings go out
  // once per loss.
  if (p.capital_lost_ticks == CHECK_TICKS) {
    tell(g, index, "Your capital has fallen! Retake it within 7 minutes or your whole nation is conquered.",
         commands::NoticeLevel::warn);
    const std::vector<std::uint32_t> capitals = p.capital_ids;
    const std::string fallen = p.name;
    for (const std::uint32_t id : capitals) {
      const entities::Building* b = g.ents.find_building(id);
      if (b == nullptr || !b->alive || b->owner == index) continue;
      // Each enemy holding one of the capitals is told to keep it.
      tell(g, b->owner, "Hold " + b->name + " for 7 minutes and " + fallen + " falls.",
           commands::NoticeLevel::good);
    }
  }
  // Read again from g.players after the notices, then compared with the limit.
  if (g.players[j].capital_lost_ticks >= CAPITAL_LIMIT) {
    tell(g, index, "Your capital was never retaken. Your nation falls.", commands::NoticeLevel::warn);
    defeat_player(g, j);
  }
}

void check_player(game::Game& g, std::size_t j) {
  player::Player& p = g.players[j];
  const std::int32_t index = p.index;
  // Surrender wins over everything else: the nation falls even if it still has cities.
  if (p.surrendered) {
    defeat_player(g, j);
  } else if (has_city(g, index)) {
    p.no_city_ticks = 0;
  } else if (has_unit(g, index)) {
    p.no_city_ticks += CHECK_TICKS;
    // The warning goes out only on the first check of a no-city spell; capturing a city resets the
    // counter to 0.
    if (p.no_city_ticks == CHECK_TICKS) {
      tell(g, index, "You have no cities! Build or capture one within 90 seconds or your nation will fall.",
           commands::NoticeLevel::warn);
    }
    if (p.no_city_ticks >= NO_CITY_LIMIT) defeat_player(g, j);
  } else {
    defeat_player(g, j);
  }
  // Read again because defeat_player may have just cleared alive; the capital rule runs only for
  // nations still standing.
  const player::Player& now = g.players[j];
  if (g.victory.capital_fall && now.alive && !now.capital_ids.empty()) capital_rule(g, j);
}

// Each ordered pair is checked in both directions, so alliance must hold each way. With one or no
// survivors this returns true.
bool all_allied(const game::Game& g, const std::vector<std::size_t>& alive) {
  for (const std::size_t a : alive) {
    for (const std::size_t b : alive) {
      if (a != b && !g.is_ally(g.players[a].index, g.players[b].index)) return false;
    }
  }
  return true;
}

void territory_hold(game::Game& g, std::int32_t team, double tiles) {
  // The divisor is at least 1, so a map with zero land tiles divides by 1.
  const double share = tiles / js::max(1, g.land_tiles);
  if (share < TERRITORY_SHARE) {
    g.territory_timer[team] = 0;
    return;
  }
  // A NaN share fails both tests and returns here, leaving the timer as it stands.
  if (!(share >= TERRITORY_SHARE)) return;
  const double t = g.territory_timer[team] + 1;
  g.territory_timer[team] = t;
  // The announcement goes to every player on the first qualifying check only.
  if (t == 1) {
    const std::string text = "Team " + std::to_string(team + 1) + " controls " +
                             js::num_to_string(js::round(share * 100)) +
                             "% of the land. Territory victory in 120s!";
    for (const player::Player& p : g.players) tell(g, p.index, text, commands::NoticeLevel::warn);
  }
  // Because win ignores calls once the match is over, a second team that also reaches 120 in the
  // same check does not win.
  if (t >= HOLD_SECONDS) win(g, team, "territory", std::nullopt);
}

void wonder_hold(game::Game& g, std::int32_t team, double points) {
  if (points < WONDER_POINTS) {
    g.wonder_timer[team] = 0;
    return;
  }
  // As in territory_hold, a NaN point sum leaves the timer unchanged.
  if (!(points >= WONDER_POINTS)) return;
  const double t = g.wonder_timer[team] + 1;
  g.wonder_timer[team] = t;
  if (t == 1) {
    const std::string text = "Team " + std::to_string(team + 1) + " holds " + js::num_to_string(points) +
                             " wonder points. Wonder victory in 120s!";
    for (const player::Player& p : g.players) tell(g, p.index, text, commands::NoticeLevel::warn);
  }
  if (t >= HOLD_SECONDS) win(g, team, "wonder", std::nullopt);
}

void team_victories(game::Game& g, const std::vector<std::size_t>& alive) {
  ::data::util::OrderedMap<std::int32_t, double>& tiles = victory_scratch().tiles;
  ::data::util::OrderedMap<std::int32_t, double>& points = victory_scratch().points;
  tiles.clear();
  points.clear();
  for (const std::size_t j : alive) {
    const player::Player& p = g.players[j];
    // Teams are keyed in the order their first living player appears; a team missing from a check
    // keeps its old timer.
    tiles[p.team] += p.territory_tiles;
    points[p.team] += p.wonder_points;
  }
  if (g.victory.territory && g.seats >= 2) {
    for (const auto& [team, sum] : tiles) territory_hold(g, team, sum);
  }
  // Skipped once the territory check has ended the match.
  if (g.victory.wonder && g.seats >= 2 && !g.over) {
    for (const auto& [team, sum] : points) wonder_hold(g, team, sum);
  }
}

// Who takes a fallen nation's cities: the holder of its first captured
// capital, else whoever last took a city from it.
std::optional<std::int32_t> heir_of(const game::Game& g, const player::Player& p) {
  for (const std::uint32_t id : p.capital_ids) {
    const entities::Building* b = g.ents.find_building(id);
    // A capital that is destroyed or still held by its own nation is passed over; the first
    // capital in capital_ids held by a living player decides the heir.
    if (b == nullptr || !b->alive || b->owner == p.index) continue;
    const player::Player* holder = find_player(g, b->owner);
    if (holder != nullptr && holder->alive) return b->owner;
  }
  const player::Player* taker = find_player(g, p.last_lost_to);
  // If no living player holds a capital, the nation's last city-taker inherits, provided it is
  // alive.
  if (taker != nullptr && taker->alive) return p.last_lost_to;
  return std::nullopt;
}

bool goes_captive(const entities::Unit& u) {
  // Civilians inside something, on a raft, or outside the three named lines are left to be killed
  // with the rest.
  if (u.inside != 0 || u.raft_of || u.def->cls != types::UnitClass::civilian) return false;
  const std::string_view line = u.def->line;
  return line == "merchant" || line == "citizen" || line == "scholar";
}

void pass_to_heir(game::Game& g, std::int32_t c, std::int32_t heir) {
  // Cities are listed before any capture, so the scan sees owners as they stood.
  std::vector<std::uint32_t> cities;
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (b.owner == c && b.alive && b.typ == "city" && b.built) cities.push_back(id);
  }
  for (const std::uint32_t id : cities) capture_city(g, id, heir, CaptureMode::force);
  for (std::size_t i = 0; i < g.units.size(); ++i) {
    const std::uint32_t id = g.units[i];
    const entities::Unit& u = g.u(id);
    // The captives are taken by the heir.
    if (u.alive && u.owner == c && goes_captive(u)) people::take_captive(g, id, heir);
  }
}

}  // namespace

void victory(game::Game& g) {
  rebellion::rebels_gone(g);
  const std::size_t count = g.players.size();
  for (std::size_t j = 0; j < count; ++j) {
    const player::Player& p = g.players[j];
    // Dead players and those flagged movement are not checked.
    if (!p.alive || p.movement) continue;
    check_player(g, j);
  }

  std::vector<std::size_t>& alive = victory_scratch().alive;
  alive.clear();
  for (std::size_t j = 0; j < g.players.size(); ++j) {
    if (g.players[j].alive && !g.players[j].movement) alive.push_back(j);
  }
  // If seats is 0 and no one is alive, nothing ends here; the checks below run over an empty list.
  if (alive.empty()) {
    if (g.seats >= 2) {
      win(g, -1, "conquest", std::vector<std::int32_t>{});
      return;
    }
    if (g.seats == 1) {
      win(g, -1, "defeat", std::vector<std::int32_t>{});
      return;
    }
  }
  // A lone survivor passes all_allied trivially. With 2 or more seats, it wins by conquest, with
  // its team as the winning team.
  if (all_allied(g, alive) && g.seats >= 2) {
    std::vector<std::int32_t> winners;
    for (const std::size_t j : alive) winners.push_back(g.players[j].index);
    // The winning team is the first survivor's team, although allied survivors may be on other
    // teams.
    win(g, g.players[alive.front()].team, "conquest", std::move(winners));
    return;
  }
  team_victories(g, alive);
}

void win(game::Game& g, std::int32_t team, std::string_view reason,
         std::optional<std::vector<std::int32_t>> winners) {
  // The first call to win settles the match; later calls change nothing.
  if (g.over) return;
  g.over = true;
  g.winner_team = team;
  g.win_reason = std::string(reason);
  if (winners) {
    g.winners = std::move(*winners);
  } else {
    g.winners.clear();
    // Without an explicit list, every player on the team is named a winner, fallen players
    // included.
    for (const player::Player& p : g.players) {
      if (p.team == team) g.winners.push_back(p.index);
    }
  }
  g.events.emplace_back(commands::ev::Victory{.team = team, .reason = g.win_reason, .winners = g.winners});
}

void defeat_player(game::Game& g, std::size_t slot) {
  player::Player& p = ::data::util::slot_at(g.players, slot);
  // Clearing alive first makes a second defeat of the same slot do nothing, and keeps the fallen
  // nation from being chosen as anyone's heir.
  if (!p.alive) return;
  p.alive = false;
  const std::int32_t c = p.index;
  const bool movement = p.movement;
  const std::optional<std::int32_t> heir = heir_of(g, p);
  // Cities change hands before the sweeps below, so those sweeps no longer see them as the fallen
  // nation's. A movement nation's cities pass to no one and are destroyed with the rest.
  if (heir && !movement) pass_to_heir(g, c, *heir);
  for (std::size_t i = 0; i < g.units.size(); ++i) {
    const std::uint32_t id = g.units[i];
    const entities::Unit& u = g.u(id);
    if (u.alive && u.owner == c) g.kill_unit(id, -1);
  }
  for (std::size_t i = 0; i < g.buildings.size(); ++i) {
    const std::uint32_t id = g.buildings[i];
    const entities::Building& b = g.b(id);
    if (b.alive && b.owner == c) g.destroy_building(id, -1);
  }
  // Set because the fallen nation's buildings and cities have changed hands or been destroyed.
  g.territory.dirty = true;
  g.events.emplace_back(commands::ev::Defeated{.player = c});
}

}  // namespace core::sim::systems
