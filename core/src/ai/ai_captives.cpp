// Captives, custody, strays and scouting: the labour and ration policies by
// the nation's temper, what becomes of captives that refuse to work, bringing
// captives into a prison, rafts left idle, and the first scout.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace entities = ::core::sim::entities;
namespace commands = ::core::sim::commands;
namespace people = ::core::sim::people;
using sim::player::LabourPolicy;
using sim::player::RationsPolicy;

namespace {

// Temper thresholds of the captives step.
constexpr double FORCE_LABOUR_FROM = 0.6;
constexpr double HALVE_RATIONS_FROM = 0.5;
constexpr double FULL_RATIONS_BELOW = 0.75;
constexpr double RELEASE_UP_TO = 0.3;
constexpr double EXECUTE_FROM = 0.8;
// Food held before rations go back to full, and the opinion at or below
// which a prisoner's nation is hated enough.
constexpr double FULL_RATIONS_FOOD = 800;
constexpr double HATED_AT = -30;
// An escort this near a prison takes its captives in; otherwise they are
// brought this far beyond the nearest city.
constexpr double ESCORT_REACH = 40;
constexpr double BEYOND_CITY = 3;

// A prison of the player that is finished and not full (its capacity by
// its owner's age is the prison rules' own).
bool cap_has_room(const Game& game, std::uint32_t prison) {
  const entities::Building& b = game.b(prison);
  return b.built && static_cast<double>(b.prisoners.size()) < people::room_of(game, prison);
}

struct CapPos {
  double x = 0;
  double z = 0;
};

CapPos cap_pos(const Game& game, std::uint32_t id) {
  if (const entities::Unit* u = game.ents.find_unit(id)) return {u->x, u->z};
  const entities::Building& b = game.b(id);
  return {b.x, b.z};
}

// The entity of the non-empty list nearest to the point; equal distances go
// to the smaller id, and a NaN distance counts as the farthest.
std::uint32_t cap_nearest(const Game& game, const Ids& ids, CapPos at) {
  std::uint32_t best = ids.front();
  double best_d = std::numeric_limits<double>::infinity();
  bool first = true;
  for (const std::uint32_t id : ids) {
    const CapPos p = cap_pos(game, id);
    double d = js::hypot(p.x - at.x, p.z - at.z);
    if (d != d) d = std::numeric_limits<double>::infinity();
    if (first || d < best_d || (d == best_d && id < best)) {
      best = id;
      best_d = d;
      first = false;
    }
  }
  return best;
}

// Idle with nothing queued and outside everything: free for a new errand.
bool cap_free(const entities::Unit& u) { return is_idle(u) && u.queue.empty() && u.inside == 0; }

bool cap_holds_captives(const Game& game, std::int32_t slot) {
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    if (u.alive && u.owner == slot && u.captured_at > 0) return true;
  }
  return false;
}

bool cap_training_transport(const AiCore& core, const Game& game) {
  for (const std::uint32_t id : core.my_buildings(game, "")) {
    for (const entities::QueueItem& item : game.b(id).queue) {
      const auto* unit = std::get_if<entities::queue_item::Unit>(&item);
      // Items name the line asked for; the fielded variant has its own id.
      if (unit != nullptr && unit->line == "prisoner_transport") return true;
    }
  }
  return false;
}

bool cap_is_transport(const entities::Unit& u) { return u.def != nullptr && u.def->cargo.has_value(); }

void cap_escorts(AiCore& core, const Game& game, const Ids& units, const Ids& prisons, const Ids& cities) {
  for (const std::uint32_t id : units) {
    const entities::Unit& e = game.u(id);
    if (e.leading.empty()) continue;
    const CapPos at{e.x, e.z};
    if (!prisons.empty()) {
      const std::uint32_t p = cap_nearest(game, prisons, at);
      const CapPos pp = cap_pos(game, p);
      if (js::hypot(pp.x - at.x, pp.z - at.z) <= ESCORT_REACH && cap_free(e)) {
        core.cmd(gather_cmd(id, p));
        continue;
      }
    }
    if (cities.empty()) continue;
    const CapPos c = cap_pos(game, cap_nearest(game, cities, at));
    core.cmd(commands::cmd::Move{.ids = e.leading,
                                 .x = c.x,
                                 .z = c.z + BEYOND_CITY,
                                 .queue = std::nullopt,
                                 .attack_move = false,
                                 .face = std::nullopt});
  }
}

// Captives waiting to be collected, a free transport for them, or a new
// transport from the fort nearest to where it is needed.
void cap_collect(AiCore& core, const Game& game, const Ids& units, const Ids& transports,
                 const Ids& prisons) {
  Ids fetched;
  for (const std::uint32_t id : transports) {
    if (const auto* b = std::get_if<entities::order_kind::Board>(&game.u(id).order.kind))
      fetched.push_back(b->target);
  }
  Ids waiting;
  for (const std::uint32_t id : units) {
    const entities::Unit& u = game.u(id);
    if (!(u.collect_by > 0) || u.inside != 0) continue;
    if (std::holds_alternative<entities::order_kind::Load>(u.order.kind)) continue;
    bool taken = false;
    for (const std::uint32_t f : fetched) taken = taken || f == id;
    if (!taken) waiting.push_back(id);
  }
  if (waiting.empty() && (prisons.empty() || core.refusers(game).empty())) return;

  for (const std::uint32_t id : transports) {
    const entities::Unit& t = game.u(id);
    // A NaN or negative capacity carries nobody.
    if (!cap_free(t) || !t.aboard.empty() || js::saturate<std::int64_t>(*t.def->cargo) < 1) continue;
    if (!waiting.empty()) core.cmd(gather_cmd(id, cap_nearest(game, waiting, {t.x, t.z})));
    return;
  }
  if (cap_training_transport(core, game)) return;
  const CapPos point = cap_pos(game, waiting.empty() ? prisons.front() : waiting.front());
  IdList forts = core.my_buildings(game, "fort");
  std::erase_if(*forts, [&](std::uint32_t id) { return !game.b(id).built; });
  if (!forts.empty()) core.cmd(train(cap_nearest(game, forts, point), "prisoner_transport"));
}

}  // namespace

IdList AiCore::refusers(const Game& game) const {
  IdList out = my_units(game);
  std::erase_if(*out, [&](std::uint32_t id) {
    const entities::Unit& u = game.u(id);
    return !u.refuser || u.inside != 0 || !(u.captured_at > 0);
  });
  return out;
}

void AiCore::captives(const Game& game, diplomacy::Diplomat& diplomat) {
  // The policies as they stand: the commands queued here take effect later.
  const sim::player::Player& me = sim::game::player_at(game, index);
  const double r = me.temper.ruthless;
  const bool labour_free = me.labour == LabourPolicy::free;
  const RationsPolicy rations = me.rations;
  const bool food_trouble = me.starving || me.upkeep > me.rates[0];
  const double food = me.res[0];
  const IdList refused = refusers(game);

  if (r >= FORCE_LABOUR_FROM && !refused.empty() && labour_free)
    cmd(commands::cmd::Policy{.labour = commands::Labour::forced});
  if (food_trouble && rations == RationsPolicy::full && r >= HALVE_RATIONS_FROM &&
      cap_holds_captives(game, index)) {
    cmd(commands::cmd::Policy{.rations = commands::Rations::half});
  } else if (!food_trouble && food > FULL_RATIONS_FOOD && r < FULL_RATIONS_BELOW &&
             rations == RationsPolicy::half) {
    cmd(commands::cmd::Policy{.rations = commands::Rations::full});
  }

  if (r <= RELEASE_UP_TO && !refused.empty()) {
    cmd(commands::cmd::Release{.ids = *refused});
    return;
  }
  const IdList prisons = my_buildings(game, "prison");
  for (const std::uint32_t id : prisons) {
    if (!cap_has_room(game, id)) continue;
    if (!refused.empty() && labour_free) cmd(commands::cmd::Imprison{.ids = *refused, .building = id});
    break;
  }

  if (!food_trouble || !(r >= EXECUTE_FROM)) return;
  for (const std::uint32_t id : prisons) {
    const entities::Building& b = game.b(id);
    if (b.prisoners.empty()) continue;
    const entities::Unit* p = game.ents.find_unit(b.prisoners.front());
    if (p == nullptr || !p->alive) continue;
    const std::int32_t from = p->origin;
    if (from == index || !sim::game::valid_slot(game, from) || !game.is_enemy(index, from)) continue;
    if (!(diplomat.opinion(game, from) <= HATED_AT)) continue;
    cmd(commands::cmd::Prison{.building = id, .action = commands::PrisonAction::execute});
    return;
  }
}

void AiCore::custody(const Game& game) {
  IdList prisons = my_buildings(game, "prison");
  std::erase_if(*prisons, [&](std::uint32_t id) { return !cap_has_room(game, id); });
  const IdList towns = cities(game);
  const IdList units = my_units(game);
  cap_escorts(*this, game, units, prisons, towns);

  IdList transports;
  transports->assign(units.begin(), units.end());
  std::erase_if(*transports, [&](std::uint32_t id) { return !cap_is_transport(game.u(id)); });
  for (const std::uint32_t id : transports) {
    const entities::Unit& t = game.u(id);
    if (!cap_free(t) || t.aboard.empty()) continue;
    // A transport told to conduct its load takes it to a city, not a prison.
    const Ids& to = t.conduct ? towns : prisons;
    if (to.empty()) continue;
    cmd(gather_cmd(id, cap_nearest(game, to, {t.x, t.z})));
  }
  cap_collect(*this, game, units, transports, prisons);
}

void AiCore::strays(const Game& game, expedition::Expeditions& expeditions) {
  const IdList towns = cities(game);
  if (towns.empty()) return;
  // The expedition's own unit rides as a raft on purpose.
  const auto on_mission = [&](std::uint32_t id) {
    return expeditions.mission && expeditions.mission->id == id;
  };
  for (const std::uint32_t id : my_units(game)) {
    const entities::Unit& u = game.u(id);
    if (!u.raft_of || u.explore || !is_idle(u) || attackers.contains(id) || on_mission(id)) continue;
    // The first of equally near cities; a NaN distance never wins.
    std::optional<std::uint32_t> best;
    double best_d = 0;
    for (const std::uint32_t c : towns) {
      const entities::Building& b = game.b(c);
      const double d = js::hypot(b.x - u.x, b.z - u.z);
      if (d != d) continue;
      if (!best || d < best_d) {
        best = c;
        best_d = d;
      }
    }
    if (!best) continue;
    const entities::Building& c = game.b(*best);
    cmd(mv({id}, c.x, c.z));
  }
}

void AiCore::scout(const Game& game) {
  for (const std::uint32_t id : my_units(game)) {
    if (game.u(id).typ.view() != "scout") continue;
    // Once a match: a scout lost at once is not replaced by the next one.
    scout_sent = true;
    cmd(commands::cmd::Explore{.ids = {id}, .home = true});
    return;
  }
}

}  // namespace core::ai::ai
