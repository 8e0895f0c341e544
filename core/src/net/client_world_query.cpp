// What the client asks of its mirror beyond the plain records: the viewer's
// fog of war, the relations between players, names, offers and pacts, and
// the selection filters of the client session.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/src/net/client_world.hpp"
#include "core/src/sim/research.hpp"
#include "core/src/sim/territory.hpp"
#include "core/src/sim/vision.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/data/cities.hpp"
#include "data/src/data/countries.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::net::client_world {

namespace {

namespace js = ::data::util::js;

// The snapshot's six amounts as a cost: an amount of 0, a missing one or a
// missing list is absent.
types::Cost query_cost_of(const std::vector<double>* list) {
  types::Cost c{};
  if (list == nullptr) return c;
  // Copies no more amounts than the cost has slots, so a longer list is cut and a shorter one
  // leaves the remaining slots absent. For example {5, 0, 3} sets slot 0 to 5 and slot 2 to 3, and
  // slot 1 stays absent.
  for (std::size_t i = 0; i < c.slots.size() && i < list->size(); ++i) {
    if ((*list)[i] != 0) c.slots[i] = (*list)[i];
  }
  return c;
}

// The relation byte of a to b, none beyond the table.
std::optional<std::uint8_t> query_relation(const std::vector<std::uint8_t>& table, std::size_t n,
                                           std::int32_t a, std::int32_t b) {
  // The table is n by n in row-major order, with row a and column b: n = 4, a = 2, b = 1 gives
  // index 9. Negative ids are not checked here, and each caller rejects them before calling.
  const std::size_t i = static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b);
  if (i >= table.size()) return std::nullopt;
  return table[i];
}

}  // namespace

// An id always shares a team with itself, even out of range, and a negative id shares one with
// nothing else. Two ids that are both past the player list count as one team, while one inside and
// one outside count as different. Otherwise the two players' team fields decide.
bool ClientWorld::same_team(std::int32_t a, std::int32_t b) const {
  if (a == b) return true;
  if (a < 0 || b < 0) return false;
  const std::size_t n = players.size();
  const bool a_out = static_cast<std::size_t>(a) >= n;
  const bool b_out = static_cast<std::size_t>(b) >= n;
  if (a_out || b_out) return a_out && b_out;
  return players[static_cast<std::size_t>(a)].info.team == players[static_cast<std::size_t>(b)].info.team;
}

// With a relation table and both ids inside the player list, only byte 2 read at row a, column b
// counts as allied. The table is read in that one direction only. Without the table, or for an id
// past the list, the answer falls back to same_team.
bool ClientWorld::is_ally(std::int32_t a, std::int32_t b) const {
  if (a == b) return true;
  if (a < 0 || b < 0) return false;
  const std::size_t n = players.size();
  if (relations && static_cast<std::size_t>(a) < n && static_cast<std::size_t>(b) < n)
    return query_relation(*relations, n, a, b) == std::uint8_t{2};
  return same_team(a, b);
}

// Unlike is_ally and is_peace there is no team fallback. Without the table, or with an id out of
// range, nobody is an enemy. Byte 1 from a to b is the only enemy case.
bool ClientWorld::is_enemy(std::int32_t a, std::int32_t b) const {
  const std::size_t n = players.size();
  if (a == b || a < 0 || b < 0 || !relations || static_cast<std::size_t>(a) >= n ||
      static_cast<std::size_t>(b) >= n)
    return false;
  return query_relation(*relations, n, a, b) == std::uint8_t{1};
}

// Byte 0 means peace. With no table or an out-of-range id, any two different non-negative ids not
// on the same team count as at peace. An id is never at peace with itself.
bool ClientWorld::is_peace(std::int32_t a, std::int32_t b) const {
  if (a == b || a < 0 || b < 0) return false;
  const std::size_t n = players.size();
  if (relations && static_cast<std::size_t>(a) < n && static_cast<std::size_t>(b) < n)
    return query_relation(*relations, n, a, b) == std::uint8_t{0};
  return !same_team(a, b);
}

// With no viewer (me negative) every slot counts as met, and the viewer has always met itself.
bool ClientWorld::has_met(std::int32_t slot) const { return me < 0 || slot == me || met.contains(slot); }

// Slots outside the player list get a fixed fallback colour rather than reading past players.
std::string_view ClientWorld::player_color(std::int32_t slot) const {
  if (slot < 0 || std::size_t(slot) >= players.size()) return "#999999";
  return players[std::size_t(slot)].info.color;
}

// The met check comes before the range check, so with a viewer an unmet out-of-range slot still
// reads as unknown. Without a viewer an unlisted slot is named by its 1-based number, so slot 2
// gives "Player 3", and the widening to int64 keeps slot + 1 from overflowing.
std::string ClientWorld::country_name(std::int32_t slot, bool capitalised) const {
  if (me >= 0 && slot != me && !has_met(slot)) return capitalised ? "An unknown nation" : "an unknown nation";
  if (slot < 0 || static_cast<std::size_t>(slot) >= players.size())
    return "Player " + std::to_string(std::int64_t{slot} + 1);
  const auto& info = players[static_cast<std::size_t>(slot)].info;
  return ::data::data::countries::country_name(info.country, info.the, capitalised);
}

// Each player is judged by the entry its info.index points at, not by its own fields. It is kept
// when that entry is not flagged as a slot, or when that entry is both born and alive. Entries
// whose index is negative or past the list are skipped, and the result points into players.
std::vector<const PlayerView*> ClientWorld::nations() const {
  std::vector<const PlayerView*> out;
  for (const PlayerView& p : players) {
    if (p.info.index < 0 || static_cast<std::size_t>(p.info.index) >= players.size()) continue;
    const PlayerView& q = players[static_cast<std::size_t>(p.info.index)];
    if (!q.info.slot.value_or(false) || (q.info.born.value_or(false) && q.alive)) out.push_back(&p);
  }
  return out;
}

std::vector<const CUnit*> ClientWorld::my_units() const {
  std::vector<const CUnit*> out;
  for (const CUnit& u : units) {
    if (u.owner == me) out.push_back(&u);
  }
  return out;
}

// Buildings flagged remembered are left out, even when their owner is the viewer.
std::vector<const CBuilding*> ClientWorld::my_buildings() const {
  std::vector<const CBuilding*> out;
  for (const CBuilding& b : buildings) {
    if (b.owner == me && !b.remembered) out.push_back(&b);
  }
  return out;
}

// Only the first offer whose direction matches exactly is used, so an offer from `to` to `from` is
// not found. A missing give or ask becomes a cost with every slot absent.
std::optional<std::pair<types::Cost, types::Cost>> ClientWorld::offer_terms(std::int32_t from,
                                                                            std::int32_t to) const {
  for (const protocol::OfferRec& o : offers) {
    if (o.from != from || o.to != to) continue;
    return std::pair{query_cost_of(o.give ? &*o.give : nullptr), query_cost_of(o.ask ? &*o.ask : nullptr)};
  }
  return std::nullopt;
}

// A pact may list the viewer as a or as b. `first` tells which, and every pair (send, limit,
// trips) is then read from the viewer's side. The shared limit is the smaller of the two, so
// limits 10 and 4 give 4. Only the first matching pact is returned.
std::optional<PactView> ClientWorld::pact_with(std::int32_t other) const {
  for (const protocol::PactRec& p : pacts) {
    const bool first = p.a == me && p.b == other;
    if (!first && !(p.a == other && p.b == me)) continue;
    PactView v;
    v.mine = query_cost_of(first ? &p.send.first : &p.send.second);
    v.theirs = query_cost_of(first ? &p.send.second : &p.send.first);
    v.my_limit = first ? p.limit.first : p.limit.second;
    v.their_limit = first ? p.limit.second : p.limit.first;
    v.limit = std::min(v.my_limit, v.their_limit);
    v.my_trips = first ? p.trips.first : p.trips.second;
    v.their_trips = first ? p.trips.second : p.trips.first;
    return v;
  }
  return std::nullopt;
}

// The candidates are the viewer's finished, untimed buildings of the given type, sorted by id so
// the jobs do not depend on the order of buildings. Each queue is reduced to which items are
// research and handed to research_jobs. The returned queue, slot and worker indices are then
// mapped back to items and building ids through data::util::at.
ResearchPool ClientWorld::research_pool(std::string_view type) const {
  std::vector<const CBuilding*> pool;
  for (const CBuilding* b : my_buildings()) {
    if (b->type_id == type && b->built && !b->timed) pool.push_back(b);
  }
  std::sort(pool.begin(), pool.end(), [](const CBuilding* a, const CBuilding* b) { return a->id < b->id; });
  std::vector<std::vector<bool>> queues;
  queues.reserve(pool.size());
  for (const CBuilding* b : pool) {
    std::vector<bool>& q = queues.emplace_back();
    for (const CQueueItem& item : b->queue) q.push_back(item.research);
  }
  ResearchPool out;
  out.slots = pool.size();
  for (const sim::research::Job& job : sim::research::research_jobs(queues)) {
    const CBuilding& holder = *data::util::at(pool, job.queue);
    const CQueueItem& item = data::util::at(holder.queue, job.slot);
    out.jobs.push_back(PoolJob{item.kind, item.progress, holder.id, data::util::at(pool, job.worker)->id});
  }
  return out;
}

// The checks run in a fixed order and the first failure is reported: no player or unknown tech,
// already researched, in progress, age too low, a missing prerequisite, a choice conflict, the
// upgrade tier, then the age advance. A prerequisite is named by its definition's name, or by its
// raw id when it has no definition.
std::optional<std::string> ClientWorld::research_blocker(std::string_view id) const {
  namespace techs = ::data::data::techs;
  if (!me_player) return "Unavailable";
  const auto& defs = techs::TECH_DEFS();
  const auto it = defs.find(id);
  if (it == defs.end()) return "Unavailable";
  const types::TechDef& tech = it->second;
  const sim::player::Player& p = *me_player;
  if (p.techs.contains(id)) return "Researched";
  if (p.researching.contains(id)) return "In progress";
  const double age = techs::tech_age(tech, settings.map_type);
  if (age > p.age) return "Requires " + std::string(::data::data::ages::age_name(age)) + " Age";
  for (const std::string& req : tech.requires_) {
    if (p.techs.contains(req)) continue;
    const auto known = defs.find(req);
    return "Requires " + (known == defs.end() ? req : known->second.name);
  }
  if (auto choice = techs::choice_blocker(tech, p.techs, p.researching)) return choice;
  if (tech.line) {
    // The required tier is one less than the target variant's position in its line. For the third
    // variant (position 2) the line must be at tier 1, and for the first variant at -1. When the
    // line or the variant is unknown, expected stays -2.
    double expected = -2;
    const auto& lines = ::data::data::units::UNIT_LINES();
    if (const auto line = lines.find(*tech.line); line != lines.end() && tech.to_variant) {
      const auto& variants = line->second.variants;
      const auto at = std::find(variants.begin(), variants.end(), *tech.to_variant);
      if (at != variants.end()) expected = static_cast<double>(at - variants.begin()) - 1;
    }
    if (p.tier(*tech.line) != expected) return "Requires previous upgrade";
  }
  // A to_age of 0 is treated as no age advance.
  if (tech.to_age && *tech.to_age != 0) return techs::age_advance_blocker(p.techs, p.age);
  return std::nullopt;
}

// Free seats are the definition's worker count, minus current workers, minus queued non-research
// items whose unit line is scholar. With 6 seats, 3 workers and 2 queued scholars, 1 seat is free.
// The result can be negative, and anything but a university with a definition gives 0.
double ClientWorld::university_seats_free(const CBuilding& b) {
  if (b.type_id != "university" || b.def == nullptr) return 0;
  const auto& defs = ::data::data::units::UNIT_DEFS();
  double queued = 0;
  for (const CQueueItem& item : b.queue) {
    if (item.research) continue;
    const auto it = defs.find(item.kind);
    if (it != defs.end() && it->second.line == "scholar") ++queued;
  }
  return b.def->workers.value_or(0) - b.workers - queued;
}

// A unit with a known rider type is judged by the rider's definition. Left out are null entries,
// units without a definition, civilians, scouts, units whose hide setting is set and is not idle,
// and units with a nonzero task. The order of `list` is kept.
std::vector<const CUnit*> ClientWorld::idle_military(std::span<const CUnit* const> list) {
  const auto& defs = ::data::data::units::UNIT_DEFS();
  std::vector<const CUnit*> out;
  for (const CUnit* u : list) {
    if (u == nullptr) continue;
    const types::UnitDef* def = u->def;
    if (u->rider_type && !u->rider_type->empty()) {
      if (const auto it = defs.find(*u->rider_type); it != defs.end()) def = &it->second;
    }
    if (def == nullptr || def->cls == types::UnitClass::civilian || def->line == "scout") continue;
    if (def->hide && *def->hide != types::Hide::idle) continue;
    if (u->task != 0) continue;
    out.push_back(u);
  }
  return out;
}

// Keeps buildings with the given owner and the exact type of `reference`, skips remembered ones,
// and includes `reference` itself whenever it meets these tests.
std::vector<std::uint32_t> ClientWorld::buildings_near(std::int32_t owner, const CBuilding& reference) const {
  std::vector<std::uint32_t> out;
  for (const CBuilding& b : buildings) {
    if (b.owner != owner || b.remembered || b.type_id != reference.type_id) continue;
    // Not "> 16": a distance that is not a number is not near.
    if (js::hypot(b.x - reference.x, b.z - reference.z) <= 16) out.push_back(b.id);
  }
  return out;
}

std::vector<std::size_t> ClientWorld::drain_felled() {
  std::vector<std::size_t> out;
  // The swap hands over the pending indices and leaves new_stumps empty, so each index is returned
  // once.
  out.swap(new_stumps);
  return out;
}

std::vector<std::size_t> ClientWorld::drain_tile_changes() {
  std::vector<std::size_t> out;
  // Same hand-over as drain_felled: changed_tiles is left empty after each call.
  out.swap(changed_tiles);
  return out;
}

void ClientWorld::update_vision() {
  const auto reveal = settings.reveal.value_or(sim::game::RevealMode::normal);
  const bool revealed = reveal == sim::game::RevealMode::revealed;
  const bool me_valid = me >= 0 && static_cast<std::size_t>(me) < players.size();
  // Fog applies only with a viewer, without full reveal, and while the viewer is alive. A viewer
  // id past the player list is treated as alive here. In every other case the whole grid is lit.
  const bool normal = me >= 0 && !revealed && (!me_valid || players[static_cast<std::size_t>(me)].alive);
  if (normal) {
    // Fading runs before any reveal, so the reveals below are not faded in this update.
    vision.fade();
    for (const CUnit& u : units) {
      if (u.inside || u.def == nullptr) continue;
      if (u.owner == me) {
        // The viewer's own units take sight range from the player's unit stats when the player
        // record exists. Teammates' units use the definition's range.
        vision.reveal(u.x, u.z, me_player ? me_player->unit_stats(u.type_id).los : u.def->los);
      } else if (same_team(me, u.owner)) {
        vision.reveal(u.x, u.z, u.def->los);
      }
    }
    const auto& tiers = ::data::data::cities::CITY_TIERS();
    for (const CBuilding& b : buildings) {
      if (b.remembered || b.def == nullptr || !same_team(me, b.owner)) continue;
      // An unfinished building reveals a fixed radius of 3, whatever its definition says.
      if (!b.built) {
        vision.reveal(b.x, b.z, 3);
        continue;
      }
      // A city adds its tier's vision bonus when the tier is in the table. The radius is half the
      // size plus bonus plus sight range, so size 4, bonus 2 and range 6 give 10.
      const double bonus = b.type_id == "city" && b.tier < tiers.size() ? tiers[b.tier].vision_bonus : 0;
      vision.reveal(b.x, b.z, b.size * 0.5 + (bonus + b.def->los));
    }
  } else {
    vision.light_all();
  }
  // Exploring reruns only when the territory changed since the last explore. The cached runs are
  // used when they match the current territory version; otherwise they are computed into a local.
  // An owner byte b > 0 stands for player b - 1 and marks the grid only for the viewer's team.
  if (me >= 0 && !revealed && explored_version != territory_version) {
    explored_version = territory_version;
    sim::territory::Runs computed;
    std::span<const std::int32_t> runs = territory_runs;
    if (runs_version != territory_version) {
      computed = sim::territory::owner_runs(territory, map.w, map.h, false);
      runs = computed;
    }
    sim::vision::explore_runs(runs, territory, [&](std::int32_t byte) -> sim::vision::VisionGrid* {
      return byte > 0 && same_team(me, byte - 1) ? &vision : nullptr;
    });
  }
  bool dropped = false;
  const std::int64_t vw = static_cast<std::int64_t>(vision.w);
  const std::int64_t vh = static_cast<std::int64_t>(vision.h);
  // A remembered building is dropped once any cell of its interior has vision value 2. The
  // interior is the size less two, and at least one cell, starting one cell in from tx and tz. A
  // NaN size gives no cells, the count is capped at 1e6, and cells outside the grid are skipped.
  // Size 5 at (10, 20) checks x 11..13 and z 21..23.
  buildings.retain([&](const CBuilding& b) {
    if (!b.remembered) return true;
    const double inner = js::max(b.size - 2, 1);
    const std::int64_t n = inner == inner ? static_cast<std::int64_t>(std::min(inner, 1e6)) : 0;
    for (std::int64_t j = 0; j < n; ++j) {
      const std::int64_t z = std::int64_t{b.tz} + 1 + j;
      if (z < 0 || z >= vh) continue;
      for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t x = std::int64_t{b.tx} + 1 + i;
        if (x < 0 || x >= vw) continue;
        if (data::util::at(vision.data, static_cast<std::size_t>(z * vw + x)) == 2) {
          dropped = true;
          return false;
        }
      }
    }
    return true;
  });
  if (dropped) {
    // Remembered buildings are never the viewer's: no building's city moves.
    paint_building_grid();
    ++buildings_version;
  }
  // Bumped on every call, whether or not anything changed.
  ++vision_version;
}

}  // namespace core::net::client_world
