// The camp's economy and raids: builders for its unfinished buildings, one
// new building from a fixed order, gatherers, training, the prison and the
// watchman's post, and raids on the parent. Everything it does is an
// ordinary command or order of the rising, checked when it runs.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/data/units.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace core::sim::camp {

namespace {

namespace js = data::util::js;
namespace ents = core::sim::entities;
namespace cmd = core::sim::commands::cmd;
namespace types = data::data::types;

using ::data::util::math::PI;
// Sites around the headquarters: rings out to this radius, twelve points each.
constexpr double AI_SITE_REACH = 12;
// The first ring lies this far beyond the building's size, and each later ring lies 2 further out.
// A size-3 building tries rings at 5.5, 7.5, 9.5 and 11.5, then stops at the reach of 12.
constexpr double AI_SITE_FIRST_GAP = 2.5;
constexpr double AI_SITE_RING_STEP = 2;
constexpr int AI_SITE_POINTS = 12;
// Food below this puts the farms first.
constexpr double AI_FOOD_LOW = 150;
// ai_gather subtracts this from a farm's score when food is low. A farm with room then beats any
// other gatherer that has fewer than 100 workers.
constexpr double AI_FARM_FIRST = 100;
// Citizens: a watchman once there are more than this many, and this many
// beyond the work places.
constexpr double AI_WATCHMAN_AFTER = 3;
// Extra citizens trained beyond the floored sum of the camp's work places.
constexpr double AI_SPARE_HANDS = 3;
// A soldier is trained only with this much of each resource left over.
constexpr double AI_TRAIN_RESERVE = 60;
// The watchman's post and how far it may stray.
constexpr double AI_POST_DX = -2;
constexpr double AI_POST_DZ = -2.5;
// The post lies at offset (-2, -2.5) from the headquarters, and the watchman is sent back once it
// is more than 5 away.
constexpr double AI_POST_STRAY = 5;
// Raids: the muster point, the soldiers it takes, the reach, how near the
// defenders count, and the pull of a building that trains soldiers.
constexpr double AI_MUSTER_STRAY = 12;
constexpr double AI_MUSTER_DZ = -3;
constexpr std::size_t AI_RAID_SIZE = 6;
constexpr double AI_RAID_REACH = 45;
constexpr double AI_DEFENCE_RADIUS = 8;
// A target that trains soldiers counts as this much closer when the raid picks one.
constexpr double AI_TRAINS_PULL = 15;

struct AiHq {
  double x = 0;
  double z = 0;
};

// Reads the headquarters with game.b directly, so callers must have a standing headquarters, as
// the header requires of each stage.
AiHq ai_hq(const game::Game& game, const rebellion::Movement& m) {
  const ents::Building& hq = game.b(m.hq);
  return AiHq{.x = hq.x, .z = hq.z};
}

bool ai_idle(const ents::Unit& u) { return std::holds_alternative<ents::order_kind::Idle>(u.order.kind); }

// An unknown type is fatal, not skipped, so every BUILD_ORDER entry and every type passed to
// camp_spot needs a definition.
const types::BuildingDef& ai_def(std::string_view type) {
  const types::BuildingDef* def = core::defs::building_def_opt(type);
  if (def == nullptr) data::util::fatal("Unknown building " + std::string(type));
  return *def;
}

// Builders for the unfinished buildings: at most two sent to each per run.
void ai_builders(game::Game& game, const rebellion::Movement& m, const std::vector<std::uint32_t>& units,
                 const std::vector<std::uint32_t>& buildings, std::vector<std::uint32_t>& idle) {
  for (const std::uint32_t id : buildings) {
    if (game.b(id).built) continue;
    // Counts the units whose Build order targets this building.
    std::size_t builders = 0;
    for (const std::uint32_t unit : units) {
      const auto* build = std::get_if<ents::order_kind::Build>(&game.u(unit).order.kind);
      if (build != nullptr && build->target == id) ++builders;
    }
    // A building with two or more builders gets no one. One with a single builder gets one more,
    // and one with none gets two. Builders are popped from the back of idle, so later steps of
    // camp_ai can't reuse them.
    if (builders > 1) continue;
    for (std::size_t sent = 0; sent < (builders == 0 ? 2 : 1) && !idle.empty(); ++sent) {
      game.issue(m.slot, cmd::Repair{.ids = {idle.back()}, .target = id});
      idle.pop_back();
    }
  }
}

// Every idle citizen left goes to one building: the built gathering building with free work slots
// and the lowest score. Example: food at 120 is under 150, so a farm with 2 workers scores -98 and
// beats a mine with 0. On a tie the earlier building stays.
void ai_gather(game::Game& game, const rebellion::Movement& m, const std::vector<std::uint32_t>& buildings,
               const std::vector<std::uint32_t>& idle) {
  if (idle.empty()) return;
  const bool hungry = game::player_at(game, m.slot).res[types::idx(types::Res::food)] < AI_FOOD_LOW;
  std::optional<std::uint32_t> best;
  double best_score = 0;
  for (const std::uint32_t id : buildings) {
    const ents::Building& b = game.b(id);
    if (!b.built || !entities::def_of(b).gathers) continue;
    const auto workers = static_cast<double>(b.workers.size());
    if (!(workers < entities::work_slots(b))) continue;
    const double score = workers - (hungry && b.typ == "farm" ? AI_FARM_FIRST : 0);
    if (!best || score < best_score) {
      best = id;
      best_score = score;
    }
  }
  if (!best) return;
  for (const std::uint32_t id : idle) game.issue(m.slot, cmd::Gather{.ids = {id}, .target = *best});
}

}  // namespace

// Repeated entries let next_building come back to a type. Whether one more is allowed is decided
// by camp_limit against the count the player owns.
const std::vector<std::string_view>& BUILD_ORDER() {
  static const std::vector<std::string_view> order{
      "farm",     "woodcutter", "farm",     "mine",   "woodcutter", "farm",          "barracks", "mine",
      "oil_well", "archery",    "oil_well", "stable", "factory",    "siege_factory", "airport",  "dock"};
  return order;
}

// Mines and oil wells go on the nearest free deposit of their kind that placement accepts. Other
// types search rings around the headquarters, twelve points per ring.
std::optional<std::pair<double, double>> camp_spot(const game::Game& game, const rebellion::Movement& m,
                                                   std::string_view type) {
  const AiHq at = ai_hq(game, m);
  if (type == "mine" || type == "oil_well") {
    using data::map::terrain::NodeKind;
    std::vector<Deposit> deposits =
        free_deposits(game, type == "mine" ? NodeKind::metal : NodeKind::oil, at.x, at.z);
    std::stable_sort(deposits.begin(), deposits.end(),
                     [](const Deposit& a, const Deposit& b) { return a.d < b.d; });
    for (const Deposit& d : deposits) {
      if (const auto site = placement::place_for(game, m.slot, type, d.x, d.z)) return site;
    }
    return std::nullopt;
  }
  const double size = ai_def(type).size;
  for (double r = size + AI_SITE_FIRST_GAP; r <= AI_SITE_REACH; r += AI_SITE_RING_STEP) {
    for (int k = 0; k < AI_SITE_POINTS; ++k) {
      // The first angle of each ring is its radius, in radians.
      const double a = r + k * PI / 6;
      const auto site =
          placement::place_for(game, m.slot, type, at.x + js::cos(a) * r, at.z + js::sin(a) * r);
      // Half the size is added to the position place_for returns. For example, (40, 60) with size
      // 3 gives (41.5, 61.5).
      if (site) return std::pair{site->first + size / 2, site->second + size / 2};
    }
  }
  return std::nullopt;
}

// Walks the order from its start on each call. It skips types above the player's age, types at or
// past the camp limit (no limit counts as 0, so such a type is never chosen), and types the player
// can't afford at a cost that grows with the count owned. The first remaining type that has a spot
// wins.
std::optional<NextBuilding> next_building(const game::Game& game, const rebellion::Movement& m) {
  const player::Player& me = game::player_at(game, m.slot);
  for (const std::string_view type : BUILD_ORDER()) {
    const types::BuildingDef& def = ai_def(type);
    if (def.age > me.age) continue;
    const double owned = game.count_owned(m.slot, type);
    if (owned >= placement::camp_limit(type).value_or(0)) continue;
    if (!me.can_afford(me.building_cost(def, owned))) continue;
    if (const auto spot = camp_spot(game, m, type))
      return NextBuilding{.type = type, .x = spot->first, .z = spot->second};
  }
  return std::nullopt;
}

void train(game::Game& game, const rebellion::Movement& m) {
  const AiHq at = ai_hq(game, m);
  const player::Player& me = game::player_at(game, m.slot);
  const std::vector<std::uint32_t> buildings = camp_buildings(game, m.slot, m.hq, at.x, at.z);
  // Nothing is trained once the population plus the load already queued reaches the cap.
  if (me.pop + queue_load(game, buildings, m.hq) >= me.pop_cap()) return;
  double citizens = 0;
  for (const std::uint32_t id : own_units(game, m.slot)) {
    if (entities::def_of(game.u(id)).line == "citizen") ++citizens;
  }
  const bool hq_free = game.b(m.hq).queue.empty();
  // The watchman comes first. It needs more than 3 citizens, an empty headquarters queue, and no
  // watchman alive or in training. Issuing it ends the run.
  if (citizens > AI_WATCHMAN_AFTER && hq_free && !has_watchman(game, m.slot)) {
    game.issue(m.slot, cmd::Train{.building = m.hq, .unit = "watchman"});
    return;
  }
  double places = 0;
  for (const std::uint32_t id : buildings) places += entities::work_slots(game.b(id));
  // Next come citizens, up to 3 more than the floored sum of work places. With places 4 + 4 + 1 =
  // 9, the camp trains until it has 12 citizens.
  if (citizens < AI_SPARE_HANDS + std::floor(places) && hq_free) {
    game.issue(m.slot, cmd::Train{.building = m.hq, .unit = "citizen"});
    return;
  }
  // Each built building with an empty queue that trains units takes its first line that is
  // trainable at the player's age and available. It trains that line's variant only if every
  // nonzero cost leaves at least 60 of its resource. Example: 100 food against a cost of 50 leaves
  // 50, so nothing is trained.
  for (const std::uint32_t id : buildings) {
    const ents::Building& b = game.b(id);
    const types::BuildingDef& def = entities::def_of(b);
    if (!b.built || !b.queue.empty() || def.trains.empty()) continue;
    const auto line = std::find_if(def.trains.begin(), def.trains.end(), [&](const std::string& l) {
      return data::data::units::line_trainable(l, me.age) && me.line_available(l);
    });
    if (line == def.trains.end()) continue;
    const std::string type(me.variant_for(*line));
    const types::Cost cost = me.unit_cost(type);
    bool spare = true;
    for (std::size_t r = 0; r < cost.slots.size(); ++r) {
      const std::optional<double> c = cost.slots[r];
      if (c && *c != 0 && !(me.res[r] - *c >= AI_TRAIN_RESERVE)) spare = false;
    }
    if (spare) game.issue(m.slot, cmd::Train{.building = id, .unit = type});
  }
}

void custody(game::Game& game, const rebellion::Movement& m) {
  const AiHq at = ai_hq(game, m);
  // The prison's room is read once, before the loop. Every leading unit is sent while there was
  // room at the start, regardless of how many this run has already sent.
  const std::size_t room = people::prison_free(game, m.hq);
  for (const std::uint32_t id : free_units(game, m.slot)) {
    const ents::Unit& u = game.u(id);
    // A unit leading captives is ordered to deliver them to the headquarters, unless it already
    // has that order.
    if (!u.leading.empty()) {
      const auto* deliver = std::get_if<ents::order_kind::Deliver>(&u.order.kind);
      if ((deliver == nullptr || deliver->target != m.hq) && room > 0)
        behavior::set_order(game, id, ents::Order(ents::order_kind::Deliver{.target = m.hq}), false);
    } else if (u.typ == "watchman" && ai_idle(u) && !u.moving &&
               js::hypot(u.x - at.x, u.z - at.z) > AI_POST_STRAY) {
      behavior::set_order(game, id,
                          ents::Order(ents::order_kind::Move{.x = at.x + AI_POST_DX, .z = at.z + AI_POST_DZ}),
                          false);
    }
  }
}

void raid(game::Game& game, const rebellion::Movement& m) {
  const AiHq at = ai_hq(game, m);
  const std::vector<std::uint32_t> soldiers = raiders(game, free_units(game, m.slot), m);
  const bool busy = std::any_of(soldiers.begin(), soldiers.end(), [&](std::uint32_t id) {
    const ents::Unit& u = game.u(id);
    return u.moving || std::holds_alternative<ents::order_kind::Attack>(u.order.kind);
  });
  // While any soldier is moving or attacking, the camp neither musters nor picks a target. A raid
  // therefore runs until every soldier has stopped.
  if (busy) return;
  for (const std::uint32_t id : soldiers) {
    const ents::Unit& u = game.u(id);
    // Idle, standing soldiers more than 12 from the headquarters are sent to a point 3 behind it
    // on z.
    if (ai_idle(u) && !u.moving && js::hypot(u.x - at.x, u.z - at.z) > AI_MUSTER_STRAY)
      behavior::set_order(game, id, ents::Order(ents::order_kind::Move{.x = at.x, .z = at.z + AI_MUSTER_DZ}),
                          false);
  }
  // With fewer than 6 soldiers, the camp only musters.
  if (soldiers.size() < AI_RAID_SIZE) return;
  const auto strength = static_cast<double>(soldiers.size());
  std::optional<std::uint32_t> best;
  double best_score = 0;
  for (const std::uint32_t id : game.buildings) {
    const ents::Building& b = game.b(id);
    // Targets are the parent's live, finished buildings other than cities.
    if (!b.alive || !b.built || b.owner != m.parent || b.typ == "city") continue;
    const double d = js::hypot(b.x - at.x, b.z - at.z);
    if (!(d <= AI_RAID_REACH)) continue;
    // A target qualifies only if its defenders within 8, doubled, are no more than the soldiers.
    // With 7 soldiers, up to 3 defenders are accepted.
    if (!(rebellion::defenders(game, m.parent, b.x, b.z, AI_DEFENCE_RADIUS) * 2 <= strength)) continue;
    // Score is the distance, less 15 for a building that trains. A barracks 30 away scores 15 and
    // beats a farm 20 away.
    const double score = d - (entities::def_of(b).trains.empty() ? 0 : AI_TRAINS_PULL);
    if (!best || score < best_score) {
      best = id;
      best_score = score;
    }
  }
  if (best) game.issue(m.slot, cmd::Attack{.ids = soldiers, .target = *best});
}

// Order matters here. Builders take idle citizens from the back of the list first, then one more
// citizen starts at most one new building, and only the rest gather. Training, custody and raids
// follow.
void camp_ai(game::Game& game, rebellion::Movement& m) {
  const AiHq at = ai_hq(game, m);
  const std::vector<std::uint32_t> units = free_units(game, m.slot);
  std::vector<std::uint32_t> idle = idle_citizens(game, units, at.x, at.z);
  const std::vector<std::uint32_t> buildings = camp_buildings(game, m.slot, m.hq, at.x, at.z);
  ai_builders(game, m, units, buildings, idle);
  if (!idle.empty()) {
    if (const std::optional<NextBuilding> next = next_building(game, m)) {
      game.issue(
          m.slot,
          cmd::Build{.ids = {idle.back()}, .building = std::string(next->type), .x = next->x, .z = next->z});
      idle.pop_back();
    }
  }
  ai_gather(game, m, buildings, idle);
  train(game, m);
  custody(game, m);
  raid(game, m);
}

}  // namespace core::sim::camp
