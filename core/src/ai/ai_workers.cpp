// Keeping the citizens at work: staffing building sites and giving up those
// that never get going, sending idle citizens where their resource lags most
// (or putting up a workplace for them), and moving workers between
// resources now and then.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/land_mass.hpp"
#include "core/src/ai/stable_sort.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace entities = ::core::sim::entities;
namespace commands = ::core::sim::commands;

namespace {

// The four gathered resources, food first, and their workplaces.
constexpr std::size_t WORK_RES = 4;
// Indexed by the resource number r used throughout: 0 food (farm), 1 timber (woodcutter), 2 metal
// (mine), 3 oil (oil_well); each building's age also gates whether r is offered at all.
constexpr std::array<std::string_view, WORK_RES> GATHER_BUILDING{"farm", "woodcutter", "mine", "oil_well"};
// Subtracted from an idle citizen's distance in pick_worker, so an idle citizen 50 away (score 20)
// wins over a busy one 25 away.
constexpr double IDLE_BONUS = 30;
// A site still under 5% progress and older than STALLED_TICKS, with no citizen left to send, is
// deleted.
constexpr double STALLED_PROGRESS = 0.05;
constexpr double STALLED_TICKS = 2400;
// Island rule: how long a failed search for a missing market or barracks
// keeps the island from waiting for it, and the age of an absent entry.
constexpr double ISLAND_FAIL_WINDOW = 600;
// Makes game.tick minus it exceed ISLAND_FAIL_WINDOW, so a type that never failed counts as
// outside the window.
constexpr double ISLAND_NEVER_FAILED = -1'000'000'000;
// rebalance moves workers only when one resource is over its share by more than 1.5 and another is
// under by more than 1.5.
constexpr double SURPLUS_MIN = 1.5;
// At most two movers per rebalance call.
constexpr double MOVERS_MAX = 2;

// Base shares of food, timber, metal and oil by age.
std::array<double, WORK_RES> workers_base_shares(double age) {
  // Oil gets a share only from age 6; a zero share makes desired_shares skip the resource and
  // assign_idle never offer it.
  if (age >= 6) return {0.34, 0.20, 0.26, 0.20};
  if (age >= 3) return {0.40, 0.32, 0.28, 0};
  if (age >= 2) return {0.44, 0.36, 0.20, 0};
  return {0.52, 0.38, 0.10, 0};
}

// True only for a Build order aimed at this site; any other order kind gives false.
bool workers_building_site(const entities::Order& order, std::uint32_t site) {
  const auto* b = std::get_if<entities::order_kind::Build>(&order.kind);
  return b != nullptr && b->target == site;
}

// Whether some citizen works on the site now or has it in its queue.
bool workers_someone_builds(const Game& game, const Ids& citizens, std::uint32_t site) {
  for (const std::uint32_t id : citizens) {
    const entities::Unit& u = game.u(id);
    if (workers_building_site(u.order, site)) return true;
    for (const entities::Order& o : u.queue) {
      if (workers_building_site(o, site)) return true;
    }
  }
  return false;
}

// Whether the player has an unfinished building of the type.
bool workers_site_of(const Game& game, const Ids& sites, std::string_view type) {
  for (const std::uint32_t id : sites) {
    if (game.b(id).typ.view() == type) return true;
  }
  return false;
}

// The price depends on how many of the type the slot already owns, so it is looked up for the next
// one.
bool workers_can_afford(const Game& game, std::int32_t slot, std::string_view type) {
  const sim::player::Player& p = sim::game::player_at(game, slot);
  return p.can_afford(p.building_cost(core::defs::building_def(type), game.count_owned(slot, type)));
}

}  // namespace

// Entries 0 to 3 sum to 1 and entries 4 and 5 stay zero; if no share is positive, all six are
// zero. Food gets an extra share from upkeep against food gathering and head count, capped at
// 0.35.
std::array<double, 6> AiCore::desired_shares(const Game& game) const {
  const sim::player::Player& p = sim::game::player_at(game, index);
  const std::array<double, WORK_RES> base = workers_base_shares(p.age);
  const double people = static_cast<double>(citizen_count(game));
  const double bonus = js::min(0.35, p.upkeep / js::max(18 * p.mods.gather[0], 1) / js::max(4, people));
  std::array<double, 6> out{};
  double sum = 0;
  for (std::size_t r = 0; r < WORK_RES; ++r) {
    if (base[r] == 0) continue;
    // Pressure rises as the stock falls below scale. At age 2, scale is 700: a stock of 350 gives
    // pressure 0.5 and a factor of 1.425. A stock of 1330 or more hits the -0.9 floor, giving a
    // factor of 0.235.
    const double scale = 150 * p.age + 400;
    double pressure = js::max(js::min((scale - p.res[r]) / scale, 1), -0.9);
    double share = base[r];
    if (r == 0) {
      share += bonus;
      // Starving, or upkeep above the food rate, forces the maximum pressure on food whatever the
      // stock.
      if (p.starving || p.upkeep > p.rates[0]) pressure = 1;
    }
    out[r] = share * (1 + 0.85 * pressure);
    sum += out[r];
  }
  // The negated test also catches a NaN sum.
  if (!(sum > 0)) return {};
  for (std::size_t r = 0; r < WORK_RES; ++r) out[r] /= sum;
  return out;
}

// Gives the resource a citizen gathers. It is empty when the order is not Gather, the target
// building no longer exists, or that building gathers nothing.
std::optional<std::size_t> AiCore::gathers(const Game& game, std::uint32_t citizen) const {
  const auto* g = std::get_if<entities::order_kind::Gather>(&game.u(citizen).order.kind);
  if (g == nullptr) return std::nullopt;
  const entities::Building* b = game.ents.find_building(g->target);
  if (b == nullptr) return std::nullopt;
  const auto& def = core::defs::building_def(b->typ.view());
  if (!def.gathers) return std::nullopt;
  const auto r = static_cast<std::size_t>(*def.gathers);
  if (r >= std::tuple_size_v<GatherCounts>) ::data::util::fatal("gathered resource out of range");
  return r;
}

GatherCounts AiCore::gather_counts(const Game& game, const Ids& citizens) const {
  GatherCounts out{};
  for (const std::uint32_t id : citizens) {
    if (const auto r = gathers(game, id)) out[*r] += 1;
  }
  return out;
}

// Picks the nearest built building of the type with a free worker place; on equal distance the
// first one listed wins. Mass 0 disables the land check, and offshore buildings pass it whatever
// their mass.
std::optional<std::uint32_t> AiCore::free_workplace(const Game& game, std::string_view type,
                                                    std::int32_t mass, double x, double z) const {
  std::optional<std::uint32_t> best;
  double best_d = 0;
  for (const std::uint32_t id : my_buildings(game, type)) {
    const entities::Building& b = game.b(id);
    const auto& def = core::defs::building_def(b.typ.view());
    if (!def.workers || !b.built || !(static_cast<double>(b.workers.size()) < *def.workers)) continue;
    if (mass != 0 && !b.offshore && mass_of(game, id) != mass) continue;
    const double d = js::hypot(b.x - x, b.z - z);
    if (!best || d < best_d) {
      best = id;
      best_d = d;
    }
  }
  return best;
}

// Skips excluded citizens and citizens already building. When mass is nonzero, it also skips
// citizens on a raft or on other land. The lowest distance-minus-idle-bonus score wins.
std::optional<std::uint32_t> pick_worker(const Game& game, const Ids& citizens,
                                         const ::data::util::OrderedSet<std::uint32_t>* excluded,
                                         std::int32_t mass, double x, double z) {
  std::optional<std::uint32_t> best;
  double best_score = 0;
  for (const std::uint32_t id : citizens) {
    if (excluded != nullptr && excluded->contains(id)) continue;
    const entities::Unit& u = game.u(id);
    if (u.order.t() == "build") continue;
    if (mass != 0 && (u.raft_of.has_value() || core::ai::unit_mass(game, u.x, u.z) != mass)) continue;
    const double score = js::hypot(u.x - x, u.z - z) - (is_idle(u) ? IDLE_BONUS : 0);
    if (!best || score < best_score) {
      best = id;
      best_score = score;
    }
  }
  return best;
}

// Applies only to farms and woodcutters on island maps. It wants 2 farms per built city, or 1
// woodcutter, counting at least one city. Once that many exist or are ordered, it holds off while
// a market or barracks is missing and its last failed placement is over 600 ticks old or never
// happened. Example: 2 cities want 4 farms; with 4 present and no market ever tried, it returns
// true.
bool AiCore::island_waits(const Game& game, std::string_view type) {
  if (type != "farm" && type != "woodcutter") return false;
  if (!geography(game).island) return false;
  const double wanted =
      (type == "farm" ? 2.0 : 1.0) * js::max(1, static_cast<double>(built_count(game, "city")));
  const auto done = ordered.find(type);
  const double present = have(game, type) + (done != ordered.end() ? done->second : 0);
  if (wanted > present) return false;
  for (const std::string_view lack : {std::string_view("market"), std::string_view("barracks")}) {
    if (have(game, lack) != 0) continue;
    const auto fail = last_placement_fail.find(lack);
    const double last = fail != last_placement_fail.end() ? fail->second : ISLAND_NEVER_FAILED;
    if (game.tick - last > ISLAND_FAIL_WINDOW) return true;
  }
  return false;
}

void AiCore::handle_construction_workers(const Game& game, const Ids& citizens) {
  const IdList sites = under_construction(game);
  // Forget the sites that were finished, lost or given up.
  for (std::size_t i = founded_at.size(); i-- > 0;) {
    const std::uint32_t id = (founded_at.begin() + static_cast<std::ptrdiff_t>(i))->first;
    bool listed = false;
    for (const std::uint32_t s : sites) listed = listed || s == id;
    if (listed) continue;
    founded_at.erase(id);
    cannot_reach.erase(id);
    sent_to.erase(id);
  }
  for (const std::uint32_t site : sites) {
    // The first tick a site is seen counts as its founding, which the stall test measures from.
    if (!founded_at.contains(site)) founded_at.insert({site, game.tick});
    if (workers_someone_builds(game, citizens, site)) continue;
    // Someone was sent before, yet nobody builds now, so that citizen joins the site's excluded
    // set and pick_worker passes it over from then on.
    if (const auto sent = sent_to.find(site); sent != sent_to.end()) cannot_reach[site].insert(sent->second);
    const auto blocked = cannot_reach.find(site);
    const entities::Building& b = game.b(site);
    const double bx = b.x, bz = b.z, progress = b.progress;
    const std::optional<std::uint32_t> worker =
        pick_worker(game, citizens, blocked != cannot_reach.end() ? &blocked->second : nullptr,
                    mass_of(game, site), bx, bz);
    if (worker) {
      cmd(commands::cmd::Repair{.ids = {*worker}, .target = site, .queue = std::nullopt});
      sent_to[site] = *worker;
    } else if (progress < STALLED_PROGRESS && game.tick - founded_at.at(site) > STALLED_TICKS) {
      cmd(commands::cmd::Delete{.ids = {site}});
    }
  }
}

// counts grows as each idle citizen is placed, so later idle citizens in the same call see the
// updated deficits.
void AiCore::assign_idle(const Game& game, const Ids& citizens) {
  IdList idle;
  for (const std::uint32_t id : citizens) {
    if (is_idle(game.u(id))) idle.push_back(id);
  }
  if (idle.empty()) return;
  GatherCounts counts = gather_counts(game, citizens);
  const std::array<double, 6> shares = desired_shares(game);
  const double n = static_cast<double>(citizens.size());
  const double age = sim::game::player_at(game, index).age;
  const IdList sites = under_construction(game);
  LentList<std::size_t> candidates;
  for (const std::uint32_t u : idle) {
    candidates->clear();
    for (std::size_t r = 0; r < WORK_RES; ++r) {
      if (shares[r] > 0 && age >= core::defs::building_def(GATHER_BUILDING[r]).age) candidates.push_back(r);
    }
    // Sorts by deficit n*share minus count, largest first; the stable sort keeps resource order on
    // ties. Example: n=10, food 0.5 with 4 workers and timber 0.3 with 1 gives deficits 1 and 2,
    // so timber is tried first.
    core::ai::stable_sort(*candidates, [&](std::size_t a, std::size_t b) {
      return num_ord(n * shares[b] - static_cast<double>(counts[b]),
                     n * shares[a] - static_cast<double>(counts[a])) < 0;
    });
    const entities::Unit& unit = game.u(u);
    const double ux = unit.x, uz = unit.z;
    const std::int32_t mass = core::ai::unit_mass(game, unit.x, unit.z);
    bool placed = false;
    for (const std::size_t r : candidates) {
      const std::string_view type = GATHER_BUILDING[r];
      if (const auto w = free_workplace(game, type, mass, ux, uz)) {
        cmd(gather_cmd(u, *w));
        counts[r] += 1;
        placed = true;
        break;
      }
      // A new workplace is started only if none of the type is already under construction, the
      // island rule does not hold it back, and it is affordable.
      if (workers_site_of(game, sites, type) || island_waits(game, type) ||
          !workers_can_afford(game, index, type))
        continue;
      if (try_build(game, type, {u})) {
        counts[r] += 1;
        placed = true;
        break;
      }
    }
    // The fallback below ignores shares and ages, and may leave the citizen idle if nothing is
    // free.
    if (placed) continue;
    // Any free place rather than none, whatever the shares say.
    for (std::size_t r = 0; r < WORK_RES; ++r) {
      if (const auto w = free_workplace(game, GATHER_BUILDING[r], mass, ux, uz)) {
        cmd(gather_cmd(u, *w));
        counts[r] += 1;
        break;
      }
    }
  }
}

// Example: n=10, food share 0.5 with 8 workers and metal share 0.2 with 0 gives a surplus of 3 and
// a deficit of 2. That makes food over and metal under, with min(floor(3), 2) = 2 movers.
void AiCore::rebalance(const Game& game, const Ids& citizens) {
  const GatherCounts counts = gather_counts(game, citizens);
  const std::array<double, 6> shares = desired_shares(game);
  const double n = static_cast<double>(citizens.size());
  const double age = sim::game::player_at(game, index).age;
  std::optional<std::size_t> over, under;
  double most = 0, least = 0;
  for (std::size_t r = 0; r < WORK_RES; ++r) {
    const double surplus = static_cast<double>(counts[r]) - n * shares[r];
    if (surplus > SURPLUS_MIN && (!over || surplus > most)) {
      over = r;
      most = surplus;
    }
    if (-surplus > SURPLUS_MIN && age >= core::defs::building_def(GATHER_BUILDING[r]).age &&
        (!under || -surplus > least)) {
      under = r;
      least = -surplus;
    }
  }
  if (!over || !under) return;
  // The first gatherers of the surplus resource, in citizen order.
  const double take = js::min(std::floor(most), MOVERS_MAX);
  IdList movers;
  for (const std::uint32_t id : citizens) {
    if (!(static_cast<double>(movers.size()) < take)) break;
    // Compares the optional directly: citizens not gathering give nullopt and never match.
    if (gathers(game, id) == over) movers.push_back(id);
  }
  const std::string_view type = GATHER_BUILDING[*under];
  bool moved = false;
  for (const std::uint32_t m : movers) {
    const entities::Unit& u = game.u(m);
    const double ux = u.x, uz = u.z;
    if (const auto w = free_workplace(game, type, core::ai::unit_mass(game, u.x, u.z), ux, uz)) {
      cmd(gather_cmd(m, *w));
      moved = true;
    }
  }
  // A new workplace is built, by the first mover, only when movers exist and none of them found a
  // free place.
  if (moved || movers.empty()) return;
  if (workers_site_of(game, under_construction(game), type) || island_waits(game, type) ||
      !workers_can_afford(game, index, type))
    return;
  (void)try_build(game, type, {movers.front()});
}

}  // namespace core::ai::ai
