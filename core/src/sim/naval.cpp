// Ship drills, batteries and the gunnery roll; the volley pieces are in
// naval_shots.cpp and the attack itself in naval_attack.cpp.

#include "core/src/sim/naval.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/angles.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/naval_detail.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::sim::naval {

namespace {

namespace js = ::data::util::js;
using ::data::data::types::Domain;

// One row of the drill table: the models that share it and their drill.
struct DrillRow {
  // Compared exactly with a ship's model; rows are scanned in order, so a model listed twice takes
  // its earlier row.
  std::vector<std::string_view> models;
  Drill drill;
};

// Short names for the drill kinds so that each table row fits on one line.
constexpr DrillKind RAM = DrillKind::ram, FLAME = DrillKind::flame, SINGLE = DrillKind::single,
                    BROADSIDE = DrillKind::broadside, MORTAR = DrillKind::mortar, TURRET = DrillKind::turret,
                    RAPID = DrillKind::rapid, TORPEDO = DrillKind::torpedo, GUIDED = DrillKind::guided;

// Fields: turn, reload_time, guns, torpedoes, kind, asw, homing.
const std::array<DrillRow, 15>& DRILLS() {
  // A function-local static: built on the first call and shared by every later one.
  static const std::array<DrillRow, 15> rows{{
      {{"galley", "trireme", "longship"}, {1.1, 0, 0, 0, RAM, false, false}},
      {{"dromon"}, {0.9, 0, 1, 0, FLAME, false, false}},
      {{"frigate", "turtleShip"}, {0.55, 8, 9, 0, BROADSIDE, false, false}},
      {{"manOWar"}, {0.4, 9, 12, 0, BROADSIDE, false, false}},
      {{"ironclad"}, {0.45, 5, 2, 0, TURRET, false, false}},
      {{"battleship"}, {0.3, 7, 9, 0, TURRET, false, false}},
      {{"dreadnought", "minasGeraes"}, {0.3, 7, 10, 0, TURRET, false, false}},
      {{"bombKetch"}, {0.5, 0, 1, 0, MORTAR, false, false}},
      {{"bombVessel"}, {0.45, 0, 2, 0, MORTAR, false, false}},
      {{"cruiser"}, {0.7, 0, 4, 0, RAPID, true, false}},
      {{"destroyer"}, {0.9, 0, 3, 3, RAPID, true, false}},
      {{"submarine"}, {0.6, 6, 2, 0, TORPEDO, false, false}},
      {{"attackSub"}, {0.8, 6, 1, 0, TORPEDO, false, true}},
      {{"advBattleship"}, {0.35, 0, 1, 0, GUIDED, false, false}},
      {{"missileCruiser"}, {0.7, 0, 1, 0, GUIDED, true, false}},
  }};
  return rows;
}
// Any other model.
constexpr Drill OTHER_MODEL{0.8, 0, 1, 0, SINGLE, false, false};

// Tick conversion of the roll: truncation, saturating at both ends.
std::uint64_t roll_tick(double now) {
  if (!(now > 0)) return 0;  // negative, zero or NaN
  // This is 2^64, exactly representable as a double; converting a double at or above it to uint64
  // is undefined behaviour, so it saturates first.
  constexpr double TWO_64 = 18446744073709551616.0;
  if (now >= TWO_64) return UINT64_MAX;
  // Truncates toward zero, so 12.7 rolls as tick 12 and times within one tick share their rolls.
  return static_cast<std::uint64_t>(now);
}

// Batteries are pruned on ticks that are multiples of this.
constexpr double PRUNE_EVERY = 50;

}  // namespace

Drill drill(const data::data::types::UnitDef& ship) {
  // The negated test !(attack > 0) also sends a NaN attack to kind none.
  if (ship.domain != Domain::sea || !(ship.attack > 0) || ship.suicide.value_or(false)) return Drill{};
  for (const DrillRow& row : DRILLS()) {
    for (const std::string_view model : row.models) {
      if (ship.model == model) return row.drill;
    }
  }
  return OTHER_MODEL;
}

double roll(std::uint32_t unit, double now, std::uint32_t salt) {
  const std::uint64_t t = roll_tick(now);
  // The unit, the tick and the salt are each multiplied by an odd constant and combined by xor;
  // all arithmetic wraps modulo 2^64.
  const std::uint64_t seed = (std::uint64_t{unit} * 0x9E3779B97F4A7C15ULL) ^ (t * 0xBF58476D1CE4E5B9ULL);
  std::uint64_t z = seed ^ (std::uint64_t{salt} * 0x94D049BB133111EBULL);
  z ^= z >> 31;
  z *= 0xD6E8FEB86659FD93ULL;
  // z >> 11 keeps 53 bits and z >> 43 only 21, so their xor stays below 2^53; it converts to
  // double exactly, and scaling by 2^-53 lands in [0, 1).
  return static_cast<double>((z >> 11) ^ (z >> 43)) * 0x1.0p-53;
}

std::uint32_t gun_salt(std::uint32_t base, std::int32_t gun) {
  // The int32 converts modulo 2^32 and unsigned addition wraps, so a negative gun subtracts from
  // the base.
  return base + static_cast<std::uint32_t>(gun);
}

double reload_ticks(std::uint32_t unit, double now, double seconds, std::uint32_t salt) {
  const double u = roll(unit, now, salt);
  // Since 2u - 1 lies in [-1, 1), the factor lies in [0.75, 1.25), times ten ticks per second.
  // With seconds 8, u 0.5 gives 80 ticks and u 0 gives 60.
  const double ticks = js::round((1 + 0.25 * (2 * u - 1)) * seconds * 10);
  // Not js::max: a reload that is not a number would leave the gun silent
  // for good, so it takes the shortest one.
  return ticks > 1 ? ticks : 1;
}

Battery& battery(game::Game& game, std::uint32_t unit, std::size_t slots) {
  auto it = game.batteries.find(unit);
  // Reused only when both per-slot vectors have exactly `slots` entries.
  if (it != game.batteries.end() && it->second.ready.size() == slots && it->second.shots.size() == slots)
    return it.value();
  Battery fresh;
  // Ready at minus infinity, so every slot may fire on any tick.
  fresh.ready.assign(slots, -std::numeric_limits<double>::infinity());
  fresh.shots.assign(slots, 0);
  if (it != game.batteries.end()) {
    // An existing entry is overwritten in place, which keeps its position among the batteries.
    it.value() = std::move(fresh);
    return it.value();
  }
  return game.batteries.emplace(unit, std::move(fresh)).first.value();
}

double turn_to(game::Game& game, std::uint32_t unit, double angle, double turn) {
  entities::Unit& u = game.um(unit);
  const double d = angles::wrap(angle - u.facing);
  const double step = turn * 0.1;
  // Clamps the turn to at most step either way. With turn 0.5 and d 0.2, step is 0.05: facing
  // moves 0.05 and 0.15 remains.
  const double by = d < -step ? -step : (d > step ? step : d);
  u.facing = angles::wrap(u.facing + by);
  const double left = d < 0 ? -d : d;
  // This equals max(0, left - step) and cannot go negative.
  return left - js::min(left, step);
}

std::pair<double, double> lead(const game::Game& game, std::uint32_t target, double seconds) {
  const entities::Entity* e = game.ents.get(target);
  if (e == nullptr) return {0, 0};
  const auto* box = std::get_if<entities::Box<entities::Unit>>(e);
  // e is not null here, so position_of has a value for it.
  if (box == nullptr) return *position_of(game, target);
  const entities::Unit& t = **box;
  // The next waypoint exists when 2 x path_idx + 1 is within the flat list.
  if (!t.moving || !t.path || t.path_idx >= t.path->size() / 2) return {t.x, t.z};
  const double dx = (*t.path)[2 * t.path_idx] - t.x, dz = (*t.path)[2 * t.path_idx + 1] - t.z;
  const double len = js::hypot(dx, dz);
  if (len < 1e-6) return {t.x, t.z};
  // The lead runs along the direction to the next waypoint at the target's current speed, even
  // beyond that waypoint.
  const double run = game.stats(t).speed * seconds;
  return {t.x + dx / len * run, t.z + dz / len * run};
}

void tick(game::Game& game) {
  // A fractional tick leaves a nonzero fmod, so only whole multiples of 50 prune.
  if (!game.tactics_on() || game.batteries.empty() || std::fmod(game.tick, PRUNE_EVERY) != 0) return;
  // Erased in place, which keeps the others' order and allocates nothing.
  for (auto it = game.batteries.begin(); it != game.batteries.end();) {
    // erase returns the iterator after the removed entry, so nothing is skipped.
    it = game.unit(it->first) == nullptr ? game.batteries.erase(it) : std::next(it);
  }
}

// ---------------------------------------------------------------- small pieces shared by the branches

void fired(game::Game& game, std::uint32_t unit, double rate) {
  if (auto it = game.batteries.find(unit); it != game.batteries.end()) it.value().fired = game.tick;
  entities::Unit& u = game.um(unit);
  u.tac_last = game.tick;
  // The animation lasts round(rate x 6) ticks, clamped to [3, 8]: rate 1 gives 6, rate 2 gives 12,
  // held to 8.
  u.anim_until = game.tick + js::min(8, js::max(3, js::round(rate * 10 * 0.6)));
}

std::optional<Point> position_of(const game::Game& game, std::uint32_t entity) {
  const entities::Entity* e = game.ents.get(entity);
  if (e == nullptr) return std::nullopt;
  // Every alternative of the entity variant is a box whose pointee has x and z.
  return std::visit([](const auto& box) { return Point{box->x, box->z}; }, *e);
}

bool is_building(const game::Game& game, std::uint32_t entity) {
  return game.ents.find_building(entity) != nullptr;
}

}  // namespace core::sim::naval

namespace data::util::record {

using core::sim::naval::Battery;

// Both directions delegate to the generic record codec, which follows the field list of record_of.
void Codec<Battery>::write(msgpack::Writer& w, const Battery& v) { RecordCodec<Battery>::write(w, v); }
void Codec<Battery>::read(msgpack::Reader& r, Battery& v) { RecordCodec<Battery>::read(r, v); }

}  // namespace data::util::record
