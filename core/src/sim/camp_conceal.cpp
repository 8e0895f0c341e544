// What a rebel camp hides and from whom, the foreign agents it may seize,
// the nations that back it, and what the informers planted in it report.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

#include "core/src/sim/camp.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::camp {

namespace {

namespace js = data::util::js;
namespace ents = core::sim::entities;

// The camp hides what stands this near its headquarters.
constexpr double CONCEAL_REACH = 14;
// A foreign agent this near the headquarters may be seized.
constexpr double AGENT_REACH = 18;
constexpr double REPORT_BACKING_LASTS = 6000;

// The camp-stage row of the rising in `slot` that has a headquarters; null
// without one. Found by walking the list: no copy, no allocation.
const rebellion::Movement* conceal_row(const game::Game& game, std::int32_t slot) {
  for (const rebellion::Movement& m : game.movements) {
    if (m.slot == slot && m.stage == rebellion::MovementStage::camp && m.hq != 0) return &m;
  }
  return nullptr;
}

}  // namespace

bool concealed(const game::Game& game, std::int32_t viewer, std::uint32_t entity) {
  if (!game.tactics_on()) return false;
  const ents::Unit* unit = game.ents.find_unit(entity);
  const ents::Building* building = unit == nullptr ? game.ents.find_building(entity) : nullptr;
  if (unit == nullptr && building == nullptr) return false;  // a node, or nothing
  const std::int32_t owner = unit != nullptr ? unit->owner : building->owner;
  if (!game::valid_slot(game, owner) || !game::player_at(game, owner).movement) return false;
  const rebellion::Movement* m = conceal_row(game, owner);
  if (m == nullptr) return false;
  const ents::Building* hq = game.ents.find_building(m->hq);
  if (hq == nullptr || !hq->alive) return false;
  if (building != nullptr) {
    if (js::hypot(building->x - hq->x, building->z - hq->z) > CONCEAL_REACH) return false;
  } else {
    if (rebels::incursion_of(*m, entity) != nullptr)
      return rebels::recruiter_hidden(game, *m, viewer, entity);
    const double d = js::hypot(unit->x - hq->x, unit->z - hq->z);
    if (unit->typ == "caravan" && d > CONCEAL_REACH) return rebels::caravan_hidden(game, *m, viewer, entity);
    if (d > CONCEAL_REACH) return false;
    // A fighter on the attack shows itself.
    if (entities::def_of(*unit).cls != data::data::types::UnitClass::civilian &&
        std::holds_alternative<ents::order_kind::Attack>(unit->order.kind))
      return false;
  }
  for (const std::int32_t seer : m->revealed) {
    if (viewer == seer || game.is_ally(viewer, seer)) return false;
  }
  const auto& recognized = game::player_at(game, owner).recognized_by;
  return std::find(recognized.begin(), recognized.end(), viewer) == recognized.end();
}

bool agent_at_camp(const game::Game& game, std::int32_t slot, std::uint32_t unit) {
  if (!game.tactics_on() || !game::valid_slot(game, slot) || !game::player_at(game, slot).movement)
    return false;
  const ents::Unit* u = game.ents.find_unit(unit);
  if (u == nullptr || (u->typ != "scout" && u->typ != "spy")) return false;
  if (u->owner == slot || game.is_ally(u->owner, slot)) return false;
  const std::optional<CampOf> camp = camp_of(game, slot);
  return camp && js::hypot(u->x - camp->x, u->z - camp->z) <= AGENT_REACH;
}

void sponsored(game::Game& game, std::size_t movement, std::int32_t backer) {
  rebellion::Movement m = data::util::at(game.movements, movement);
  m.sponsors.insert_or_assign(backer, game.tick);
  if (std::find(m.revealed.begin(), m.revealed.end(), backer) == m.revealed.end())
    m.revealed.push_back(backer);
  rebels::maybe_betray(game, m, backer);
  data::util::at(game.movements, movement) = std::move(m);
}

std::vector<Report> reports_for(const game::Game& game, std::int32_t viewer) {
  std::vector<Report> out;
  for (const game::Informer& inf : game.informers) {
    if (inf.by != viewer) continue;
    const auto row =
        std::find_if(game.movements.begin(), game.movements.end(),
                     [&](const rebellion::Movement& m) { return m.hq != 0 && m.hq == inf.host; });
    if (row == game.movements.end()) continue;
    const player::Player& p = game::player_at(game, row->slot);
    double pop = p.pop;
    std::vector<double> res;
    for (const double r : p.res) res.push_back(std::floor(r));
    std::vector<std::int32_t> backing;
    for (const auto& [slot, at] : row->sponsors) {
      if (game.tick - at < REPORT_BACKING_LASTS) backing.push_back(slot);
    }
    if (inf.turned) {
      // The turned informer's figures are off by 30 to 50 %, each up or down
      // by a bit of a hash of the camp and the reader, and it hides a backer.
      const std::uint64_t h =
          (std::uint64_t{inf.host} * 2654435761ULL + static_cast<std::uint64_t>(viewer) * 40503ULL) % 1000;
      const double l = static_cast<double>(h) * 0.2 / 1000 + 0.3;
      const double down = 1 - l, up = 1 + l;
      for (std::size_t i = 0; i < res.size(); ++i)
        res[i] = std::floor(res[i] * ((h >> (i + 1)) & 1 ? down : up));
      pop = std::floor(pop * (h & 1 ? down : up));
      if (!backing.empty()) backing.erase(backing.begin());
    }
    out.emplace_back(row->slot, pop, p.pop_cap(), std::move(res), std::move(backing), p.recognized_by);
  }
  return out;
}

}  // namespace core::sim::camp
