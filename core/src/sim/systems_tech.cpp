// A finished technology coming into force: the age, unit lines moving to
// newer variants with the units in the field, converted buildings, new
// modifiers, a government, and the announcements.
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

#include "core/src/defs.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/government.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/sim/systems_detail.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::systems {
namespace {

namespace js = ::data::util::js;
namespace codec = ::core::state::codec;
namespace ev = commands::ev;

// The unit becomes `kind`, keeping its share of hit points (at least 1).
void become(entities::Unit& u, std::string_view kind, double fraction, double max_hp) {
  const auto& def = core::defs::unit_def(kind);
  u.typ = codec::intern(def.id);
  u.def = &def;
  u.hp = js::max(fraction * max_hp, 1);
}

// Looks up where the tech's target variant sits in its line and records that index as the player's
// tier, then converts the units already fielded. For example, with variants {a, b, c} and a target
// of c, the tier becomes 2. A target missing from the line leaves the tier at -1. A tech without a
// line or variant, or with an empty one, does nothing here.
void step_line(game::Game& g, std::int32_t player, const ::data::data::types::TechDef& def) {
  if (!def.line || !def.to_variant || def.line->empty() || def.to_variant->empty()) return;
  const auto& variants = core::defs::unit_line(*def.line).variants;
  double tier = -1;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (variants[i] == *def.to_variant) {
      tier = static_cast<double>(i);
      break;
    }
  }
  player_at(g, player).line_tier[*def.line] = tier;
  convert_line(g, player, *def.line);
}

void convert_buildings(game::Game& g, std::int32_t player, const ::data::data::types::Convert& convert) {
  const auto& to = core::defs::building_def(convert.to);
  const std::int32_t owner = player_at(g, player).index;
  // The count is taken once, so buildings added while the loop runs are not visited.
  const std::size_t count = g.buildings.size();
  for (std::size_t i = 0; i < count; ++i) {
    entities::Building& b = g.bm(g.buildings[i]);
    if (b.owner != owner || b.typ != convert.from || !b.alive) continue;
    // Keeps the share of health across the change. For example, 300 of 600 hp is a fraction of
    // 0.5, and under a new maximum of 1000 the building gets 500. A zero maximum counts as full
    // health.
    const double fraction = b.max_hp > 0 ? b.hp / b.max_hp : 1;
    b.typ = codec::intern(to.id);
    b.def = &to;
    // boosters.fresh is cleared before building_max_hp is asked for the new type's maximum.
    g.boosters.fresh = false;
    b.max_hp = g.building_max_hp(b, b.owner);
    b.hp = js::max(fraction * b.max_hp, 1);
    b.cooldown = 0;
  }
}

}  // namespace

void complete_tech(game::Game& g, std::int32_t player, std::string_view tech) {
  const auto& def = core::defs::tech_def(tech);
  player::Player& p = player_at(g, player);
  p.techs.insert(std::string(tech));
  p.researching.erase(std::string(tech));
  // Age work runs before the line step and the modifier refresh, so the retired-line and age
  // evolutions see the raised age. An age that is NaN compares unequal to itself and is skipped.
  if (def.to_age && *def.to_age != 0 && *def.to_age == *def.to_age) {
    // The max means a tech naming a lower age never lowers the player's age.
    p.age = js::max(p.age, *def.to_age);
    g.events.emplace_back(ev::Age{.player = p.index, .age = p.age});
    evolve_retired(g, player);
    evolve_with_age(g, player);
  }
  step_line(g, player, def);
  if (def.convert) convert_buildings(g, player, *def.convert);
  g.refresh_player_mods(static_cast<std::size_t>(player));
  if (def.category == ::data::data::types::TechCategory::government) {
    government::government_chosen(g, player, tech, convert_line);
  }
  g.events.emplace_back(ev::Tech{.player = player_at(g, player).index, .tech = std::string(tech)});
}

void evolve_with_age(game::Game& g, std::int32_t player) {
  const bool tactics = g.tactics_on();
  // Lines flagged godot are passed over unless tactics are on.
  for (const auto& [id, line] : ::data::data::units::UNIT_LINES()) {
    if (!line.age_evolves.value_or(false) || (line.godot.value_or(false) && !tactics)) continue;
    player::Player& p = player_at(g, player);
    const double from = p.tier(id);
    double t = from;
    // Climbs one variant at a time while the next one's age is at most the player's age, and each
    // variant passed is granted as an upgrade tech. For example, from tier 0 with variant ages 1,
    // 2, 3 at age 2, the tier becomes 1 and stops before the age-3 variant.
    while (static_cast<double>(line.variants.size()) > t + 1) {
      const std::string& v = line.variants[static_cast<std::size_t>(t + 1)];
      if (core::defs::unit_def(v).age > p.age) break;
      p.techs.insert(::data::data::techs::upgrade_tech_id(v));
      t += 1;
    }
    if (t != from) {
      p.line_tier[id] = t;
      convert_line(g, player, id);
    }
  }
}

void convert_line(game::Game& g, std::int32_t player, std::string_view line) {
  const player::Player& p = player_at(g, player);
  const std::string_view target = p.variant_for(line);
  const double max_hp = p.unit_stats(target).hp;
  const std::size_t count = g.units.size();
  for (std::size_t i = 0; i < count; ++i) {
    entities::Unit& u = g.um(g.units[i]);
    // Units already of the target type are left as they are.
    if (u.owner != p.index || def_of(u).line != line || u.typ == target) continue;
    // The health share is measured against the stats of the unit's current type, then applied to
    // the target's hit points.
    const double fraction = u.hp / p.unit_stats(u.typ).hp;
    become(u, target, fraction, max_hp);
  }
}

void evolve_retired(game::Game& g, std::int32_t player) {
  const player::Player& p = player_at(g, player);
  // old line + ">" + kind -> (old line, kind, count), in first-seen order.
  ::data::util::OrderedMap<std::string, std::tuple<std::string_view, std::string_view, double>> evolved;
  const std::size_t count = g.units.size();
  for (std::size_t i = 0; i < count; ++i) {
    entities::Unit& u = g.um(g.units[i]);
    if (u.owner != p.index || !u.alive) continue;
    const std::string_view line = def_of(u).line;
    if (!p.line_retired(line)) continue;
    // A unit whose line has no successor at this age stays as it is.
    const std::string_view next = core::defs::line_successor(line, p.age);
    if (next == line) continue;
    const std::string_view kind = p.variant_for(next);
    const double fraction = u.hp / p.unit_stats(u.typ).hp;
    become(u, kind, fraction, p.unit_stats(kind).hp);
    const std::string key = std::string(line) + ">" + std::string(kind);
    auto it = evolved.find(key);
    if (it == evolved.end()) it = evolved.emplace(key, std::tuple(line, kind, 0.0)).first;
    // Counts each old-line and new-kind pair, so each pair gets one notice rather than one per
    // unit.
    std::get<2>(it.value()) += 1;
  }
  for (const auto& [key, entry] : evolved) {
    const auto& [line, kind, n] = entry;
    // For example, three converted units read "3 <line> evolved into <kind>s"; a single unit gets
    // no plural "s".
    const std::string text = js::num_to_string(n) + " " + core::defs::unit_line(line).name +
                             " evolved into " + core::defs::unit_def(kind).name + (n != 1 ? "s" : "") +
                             ": the old line is obsolete.";
    // The pair key is part of the notice id, so pairs announced together do not share a notice.
    g.notice(p.index, "evolve-" + key, text, 0, commands::NoticeLevel::good);
  }
}

}  // namespace core::sim::systems
