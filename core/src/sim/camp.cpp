/*
 * Gives other modules access to a rising's camp by finding its row in the game's movements.
 * camp_of finds the camp-stage row that has a live headquarters and returns the row's index and
 * the headquarters' position; camp_site builds on it, and to_arms repeats the same search. Code
 * that changes a row copies it, edits the copy, then stores it back at the same index. The
 * watchman checks walk the unit list and the building queues, and camp_slots reads a fixed table.
 */
#include "core/src/sim/camp.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/state/codec_fwd.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::camp {

namespace {
// Backing older than this no longer counts.
constexpr double BACKING_LASTS = 6000;
// A call to arms reaches the armed citizens this close to the headquarters.
constexpr double CALL_RADIUS = 22;
// Standing the militia down dates the last alarm this far back.
constexpr double STAND_DOWN_AGO = 100;
}  // namespace

// A sponsor counts while fewer than 6000 ticks have passed since its recorded tick. Recorded at
// 1000, it counts through tick 6999 and drops out at 7000.
std::vector<std::int32_t> backers(const game::Game& game, const rebellion::Movement& movement) {
  std::vector<std::int32_t> out;
  for (const auto& [slot, at] : movement.sponsors) {
    if (game.tick - at < BACKING_LASTS) out.push_back(slot);
  }
  return out;
}

// Only a camp-stage row whose headquarters is this building falls. The first match is handled and
// the search stops. The changed copy is stored back through at(i), which checks that the index is
// still in range.
void hq_destroyed(game::Game& game, std::uint32_t building, std::int32_t attacker) {
  for (std::size_t i = 0; i < game.movements.size(); ++i) {
    if (game.movements[i].hq != building || game.movements[i].stage != rebellion::MovementStage::camp)
      continue;
    rebellion::Movement row = game.movements[i];
    fall(game, row, attacker);
    game.movements.at(i) = std::move(row);
    return;
  }
}

// The first camp-stage row of the slot with a nonzero hq decides the answer. If that building is
// missing or dead, the result is none and later rows are not looked at.
std::optional<CampOf> camp_of(const game::Game& game, std::int32_t slot) {
  for (std::size_t i = 0; i < game.movements.size(); ++i) {
    const rebellion::Movement& m = game.movements[i];
    if (m.slot != slot || m.stage != rebellion::MovementStage::camp || m.hq == 0) continue;
    const entities::Building* hq = game.ents.find_building(m.hq);
    if (hq == nullptr || !hq->alive) return std::nullopt;
    return CampOf{.index = i, .x = hq->x, .z = hq->z, .hq = m.hq};
  }
  return std::nullopt;
}

// Needs tactics on, a valid slot whose player is a movement, and a standing camp. hq_owner is
// whoever owns the territory under the headquarters.
std::optional<placement::CampSite> camp_site(const game::Game& game, std::int32_t slot) {
  if (!game.tactics_on() || !game::valid_slot(game, slot) || !game::player_at(game, slot).movement)
    return std::nullopt;
  const std::optional<CampOf> camp = camp_of(game, slot);
  if (!camp) return std::nullopt;
  return placement::CampSite{.x = camp->x,
                             .z = camp->z,
                             .parent = game.movements[camp->index].parent,
                             .hq_owner = game.territory_owner(camp->x, camp->z)};
}

void to_arms(game::Game& game, std::int32_t slot) {
  for (std::size_t i = 0; i < game.movements.size(); ++i) {
    const rebellion::Movement& found = game.movements[i];
    if (found.slot != slot || found.stage != rebellion::MovementStage::camp || found.hq == 0) continue;
    const entities::Building* hq = game.ents.find_building(found.hq);
    if (hq == nullptr || !hq->alive) return;
    const double hx = hq->x, hz = hq->z;
    rebellion::Movement row = found;
    // The militia counts as out when any unit of the slot, wherever it stands, still carries a
    // militia record. Then every such unit is stood down, however far it is from the camp.
    bool out = false;
    for (const std::uint32_t id : game.units) {
      const entities::Unit* u = game.unit(id);
      if (u != nullptr && u->owner == slot && !u->militia.empty()) out = true;
    }
    for (std::size_t k = 0; k < game.units.size(); ++k) {
      const std::uint32_t id = game.units[k];
      const entities::Unit* u = game.unit(id);
      if (u == nullptr || u->owner != slot) continue;
      if (out) {
        if (u->militia.empty()) continue;
        const std::string back(u->militia);
        rebellion::transform_unit(game, id, back);
        game.um(id).militia = {};
      } else {
        // Calling out takes only citizens that have an armed type and no militia record yet.
        if (u->def == nullptr || u->def->line != "citizen" || u->armed.empty() || !u->militia.empty())
          continue;
        // The negated comparison also skips a unit whose distance comes out NaN.
        if (!(data::util::js::hypot(u->x - hx, u->z - hz) <= CALL_RADIUS)) continue;
        const std::string former(u->typ), arms(u->armed);
        rebellion::transform_unit(game, id, arms);
        // militia keeps the type the unit had before, so standing down transforms the unit back
        // into it.
        game.um(id).militia = state::codec::intern(former);
      }
    }
    // Calling out stamps the current tick as the alarm time; standing down backdates it by 100
    // ticks.
    row.alarm_at = out ? game.tick - STAND_DOWN_AGO : game.tick;
    game.movements.at(i) = std::move(row);
    return;
  }
}

// Returns the first unit in game.units that belongs to the slot and has the type watchman; ids
// that game.unit can't resolve are skipped.
std::optional<std::uint32_t> watchman_of(const game::Game& game, std::int32_t slot) {
  for (const std::uint32_t id : game.units) {
    const entities::Unit* u = game.unit(id);
    if (u != nullptr && u->owner == slot && u->typ == "watchman") return id;
  }
  return std::nullopt;
}

bool has_watchman(const game::Game& game, std::int32_t slot) {
  if (watchman_of(game, slot)) return true;
  // One in training counts: the camp must not train a second.
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || b.owner != slot) continue;
    // Any live building of the slot with a watchman unit item anywhere in its queue counts as
    // having one.
    for (const entities::QueueItem& item : b.queue) {
      const auto* unit = std::get_if<entities::queue_item::Unit>(&item);
      if (unit != nullptr && unit->unit == "watchman") return true;
    }
  }
  return false;
}

double camp_slots(std::string_view building_type) {
  // A camp works its few buildings with fewer hands than a city would.
  static const std::vector<std::pair<std::string_view, double>> table{
      {"farm", 1}, {"mine", 4}, {"oil_well", 3}, {"woodcutter", 4}};
  for (const auto& [type, slots] : table) {
    if (type == building_type) return slots;
  }
  // Any type not in the table, such as barracks, gets no work places at the camp.
  return 0;
}

}  // namespace core::sim::camp
