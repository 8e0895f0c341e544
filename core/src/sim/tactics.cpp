#include "core/src/sim/tactics.hpp"

#include <cstdint>
#include <iterator>
#include <limits>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::sim::tactics {

namespace {

namespace js = ::data::util::js;
namespace types = ::data::data::types;

// A line that no member has stepped with for longer than this is dissolved.
constexpr double STALE_LINE_TICKS = 40;

// Erases the entries for which `drop` holds; erasing from an ordered map
// keeps the order of the others.
template <class Map, class Drop>
void erase_where(Map& map, Drop&& drop) {
  for (auto it = map.begin(); it != map.end();) {
    it = drop(it->second) ? map.erase(it) : std::next(it);
  }
}

// The company key is a polynomial hash kept below this prime.
constexpr std::int64_t COMPANY_MOD = 1000003;

// The drill of a cavalry type that charges: chariots and elephants hit
// hardest, heavy horse harder than light.
Drill cavalry(const types::UnitDef& def) {
  Drill d;
  if (!(def.range <= behavior::MELEE_RANGE)) return d;
  if (def.model == "chariot") {
    d.charge_factor = 1.6;
  } else if (def.model == "elephant") {
    d.charge_factor = 2.0;
  } else {
    d.charge_factor = def.cls == types::UnitClass::heavyCav ? 1.8 : 1.5;
  }
  return d;
}

// Gunpowder infantry by age: early muskets fire slow volleys at short
// range, later ones fix bayonets, and modern riflemen fight without drill.
Drill rifle(const types::UnitDef& def) {
  Drill d;
  if (def.age <= 4) {
    d.volley_factor = 2.0;
    d.range_factor = 0.6;
    d.max_ranks = 3;
    d.volley_fire = true;
  } else if (def.age > 4 && def.age <= 5) {
    d.volley_factor = 2.0;
    d.range_factor = 0.5;
    d.bayonet_after = 3;
    d.max_ranks = 3;
    d.volley_fire = true;
    d.fixes_bayonets = true;
  } else if (def.age > 5 && def.age <= 6) {
    d.range_factor = 0.85;
    d.bayonet_after = 4;
    d.max_ranks = 2;
    d.volley_fire = true;
    d.fixes_bayonets = true;
  }
  return d;
}

Drill spear(const types::UnitDef& def) {
  Drill d;
  if (!(def.age <= 4)) return d;
  if (def.model == "spear") {
    d.close_order_bonus = 0.15;
    d.pike = true;
    d.max_ranks = 4;
  } else {
    d.close_order_bonus = 0.1;
    d.max_ranks = 3;
  }
  return d;
}

}  // namespace

void tick(game::Game& game) {
  const double now = game.tick;
  if (!game.aid_at.empty()) erase_where(game.aid_at, [&](double until) { return !(until > now); });
  if (!game.tac_lines.empty()) {
    erase_where(game.tac_lines,
                [&](const Line& line) { return line.slots.empty() || now - line.seen > STALE_LINE_TICKS; });
  }
}

Drill drill(const types::UnitDef& def) {
  if (def.line == "bow") {
    Drill d;
    if (def.model == "bow") {
      d.max_ranks = 2;
      d.volley_fire = true;
    }
    return d;
  }
  if (def.line == "mgun") {
    Drill d;
    d.machine_gun = true;
    return d;
  }
  if (def.line == "rifle") return rifle(def);
  if (def.line == "spear") return spear(def);
  if (def.line == "lightCav" || def.line == "heavyCav") return cavalry(def);
  return Drill{};
}

// A NaN interval (from a broken definition or save) would make a period of
// 0 and a division by zero in volley_now; it takes the shortest period.
std::int64_t volley_ticks(const Drill& drill, double attack_rate) {
  const double v = attack_rate * drill.volley_factor * 10;
  const std::int64_t ticks = js::saturate<std::int64_t>(js::max(1, js::round(v)));
  return ticks < 1 ? 1 : ticks;
}

bool volley_now(const game::Game& game, std::uint32_t unit, const Drill& drill, double attack_rate) {
  const std::int64_t period = volley_ticks(drill, attack_rate);
  const std::int64_t t = js::saturate<std::int64_t>(game.tick);
  // Wrapping, so that a saturated tick cannot overflow.
  const auto sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(t) +
                                             static_cast<std::uint64_t>(company(game.u(unit))));
  return sum % period == 0;
}

std::int64_t company(const entities::Unit& unit) {
  std::int64_t h = 17;
  for (const char c : unit.typ.view()) h = (h * 31 + static_cast<unsigned char>(c)) % COMPANY_MOD;
  h = (h * 31 + 7 + unit.owner) % COMPANY_MOD;
  h = (h * 31 + static_cast<std::int64_t>(unit.group)) % COMPANY_MOD;
  return h;
}

std::int64_t company(const game::Game& game, std::uint32_t unit) { return company(game.u(unit)); }

}  // namespace core::sim::tactics

namespace data::util::record {

using core::sim::tactics::Line;

void Codec<Line>::write(msgpack::Writer& w, const Line& v) { RecordCodec<Line>::write(w, v); }
void Codec<Line>::read(msgpack::Reader& r, Line& v) { RecordCodec<Line>::read(r, v); }

}  // namespace data::util::record
