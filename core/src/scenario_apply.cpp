// Applying a scenario to a freshly built world. Each stage works through
// one list of the scenario in order; the first error stops everything, and
// the caller drops the half-changed world.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/scenario.hpp"
#include "core/src/scenario_waived.hpp"
#include "core/src/sim/air.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace core::scenario {

namespace {

namespace js = ::data::util::js;
namespace cmd = sim::commands::cmd;
namespace placement = sim::placement;
using ::data::util::math::PI;
using sim::game::Game;

// Rings of the building site search: radius 0 to 24 in steps of 0.5.
constexpr int RINGS = 49;

// The stages report their error by throwing it; apply_scenario catches it
// and returns it, so no exception leaves this file.
[[noreturn]] void fail(std::string text) { throw ScenarioError{std::move(text)}; }

// The owner of an entry, checked against the players.
std::int32_t checked_owner(const Game& game, std::optional<std::int32_t> owner) {
  // An absent owner falls back to slot 0, and that slot is checked like any other.
  const std::int32_t slot = owner.value_or(0);
  // The message names the slot after the fallback, so an absent owner on a world without slot 0
  // reports "no player 0".
  if (!sim::game::valid_slot(game, slot)) fail("Scenario: there is no player " + std::to_string(slot));
  return slot;
}

// The owner of a building or unit entry. A reserve slot kept for a rising
// is no seat yet: its team has no fog-of-war grid, which every owner of a
// unit or building needs, so it is refused as no player.
std::int32_t checked_placer(const Game& game, std::optional<std::int32_t> owner) {
  // Runs the plain slot check first, so a slot outside the players fails there before the team
  // lookup below.
  const std::int32_t slot = checked_owner(game, owner);
  if (!game.vision.contains(sim::game::player_at(game, slot).team))
    fail("Scenario: there is no player " + std::to_string(slot));
  return slot;
}

// Turns resolve's error alternative into a thrown ScenarioError, so the stages can use a point
// directly and still stop at the first unresolvable site.
Point resolved(const Game& game, const Site& site, std::int32_t default_player) {
  std::variant<Point, ScenarioError> r = resolve(game, site, default_player);
  if (auto* e = std::get_if<ScenarioError>(&r)) throw std::move(*e);
  return std::get<Point>(r);
}

[[noreturn]] void unlabelled(std::string_view label) {
  fail("Scenario: nothing labelled \"" + std::string(label) + "\" (define it before using it)");
}

// Labels are looked up only after the stages that define them have run: buildings before units,
// units before orders. A unit entry may therefore name a building's label as its base, but an
// earlier entry cannot name a later one.
const Labelled& lookup(const Labels& labels, std::string_view label) {
  const auto it = labels.find(label);
  if (it == labels.end()) unlabelled(label);
  return it->second;
}

// ---------------------------------------------------------------- stocks, technologies, relations

void set_resources(Game& game, const std::vector<ScenarioResources>& entries) {
  // Entries run in list order, so two entries for the same owner and resource leave the later
  // amount.
  for (const ScenarioResources& e : entries) {
    sim::player::Player& p = sim::game::player_at(game, checked_owner(game, e.owner));
    // Only the slots that hold a value are written; an empty slot keeps the player's current
    // amount.
    for (std::size_t r = 0; r < e.set.slots.size(); ++r) {
      if (e.set.slots[r]) p.res[r] = *e.set.slots[r];
    }
  }
}

void grant_techs(Game& game, const std::vector<ScenarioTechs>& entries) {
  for (const ScenarioTechs& e : entries) {
    sim::player::Player& p = sim::game::player_at(game, checked_owner(game, e.owner));
    // Inserting into a set makes a repeated id harmless. The player's modifiers are refreshed once
    // per entry, after all of its ids are in.
    for (const std::string& id : e.ids) p.techs.insert(id);
    p.refresh_mods({});
  }
}

void set_relations(Game& game, const std::vector<ScenarioRelation>& entries) {
  // game_relation maps allied to 2, war to 1 and peace to 0, the world's relation bytes.
  for (const ScenarioRelation& e : entries) game.set_relation(e.a, e.b, game_relation(e.rel));
}

// ---------------------------------------------------------------- buildings

// A silo starts with the first missile its list names; nothing else loads.
void load_ammo(Game& game, std::uint32_t building, std::int32_t owner, const std::vector<std::string>& ammo) {
  // A building that is not a silo returns before its ammo is touched, so an "ammo" list on it is
  // ignored.
  sim::entities::Building& b = game.bm(building);
  if (b.typ != "missile_silo") return;
  b.ammo.clear();
  // Only the first "nuke" or "missile" is kept, and other names are passed over: ["x", "missile",
  // "nuke"] loads just "missile". A list with neither leaves the silo empty.
  for (const std::string& kind : ammo) {
    if (kind == "nuke" || kind == "missile") {
      b.ammo.push_back(kind);
      break;
    }
  }
  // The owner's missile count is rebuilt after the silo's ammo changes.
  sim::missiles::recount_missiles(game, owner);
}

void place_buildings(Game& game, const std::vector<ScenarioBuilding>& entries, Labels& labels) {
  for (const ScenarioBuilding& e : entries) {
    // An unknown owner would reach building creation, which cannot take it.
    const std::int32_t owner = checked_placer(game, e.owner);
    // A near-form site with no "of" anchors to the building's own owner.
    const Point at = resolved(game, e.at, owner);
    const std::optional<placement::PlacementResult> site = find_building_site(game, e.type, at, owner);
    // The error gives the centre of the search, rounded, not any candidate tile.
    if (!site) {
      fail("Scenario: no room for a " + e.type + " near (" + js::num_to_string(js::round(at.x)) + ", " +
           js::num_to_string(js::round(at.z)) + ")");
    }
    // An absent "built" creates a finished building; the tile comes from the accepted candidate,
    // not from `at` itself.
    const std::uint32_t id = game.create_building(owner, e.type, e.built.value_or(true), site->tx, site->tz);
    if (e.ammo) load_ammo(game, id, owner, *e.ammo);
    // A repeated label replaces the earlier building but keeps its place among the labels.
    if (e.id) labels.insert_or_assign(*e.id, LabelledBuilding{id});
  }
  // Territory is recomputed once, after the whole list, not after each building.
  game.recompute_territory();
}

// ---------------------------------------------------------------- units

// The count of an entry as the number of units it makes: one per index
// below it, so a fraction rounds up and nothing below 1 makes any.
double made_by(const ScenarioUnit& e) {
  // An absent count makes one unit. For example, 2.5 makes 3 and 0.5 makes 1. A count of 0, a
  // negative count or NaN makes none.
  const double c = e.count.value_or(1);
  return c > 0 ? std::ceil(c) : 0;
}

void check_unit_total(const std::vector<ScenarioUnit>& entries) {
  double total = 0;
  for (const ScenarioUnit& e : entries) total += made_by(e);
  // The total is checked before any unit of the stage is made. Counts 0.5 and 2.5 add up to 1 + 3
  // = 4.
  if (total > MAX_SCENARIO_UNITS) fail("Scenario: a scenario may create at most 10000 units");
}

std::string unit_type_of(const Game& game, const ScenarioUnit& e, std::int32_t owner) {
  const auto& lines = ::data::data::units::UNIT_LINES();
  std::string type = e.type;
  // A unit line becomes the owner's variant of it unless "exact" is set. The type that results
  // must still be a known unit type.
  if (!e.exact.value_or(false) && lines.find(e.type) != lines.end())
    type = std::string(sim::game::player_at(game, owner).variant_for(e.type));
  const auto& defs = ::data::data::units::UNIT_DEFS();
  // The message names the entry's type as written, not the variant it was mapped to.
  if (defs.find(type) == defs.end()) fail("Scenario: unknown unit " + e.type);
  return type;
}

// Aircraft parked at a labelled base; those that find no room are skipped.
void park_aircraft(Game& game, const ScenarioUnit& e, const std::string& type, const Labels& labels,
                   std::vector<std::uint32_t>& group) {
  const Labelled& base = lookup(labels, *e.base);
  std::uint32_t base_id = 0;
  // A base label naming a unit group uses the group's first unit as the base.
  if (const auto* b = std::get_if<LabelledBuilding>(&base)) {
    base_id = b->id;
  } else {
    const auto& ids = std::get<LabelledUnits>(base).ids;
    if (ids.empty()) fail("Scenario: \"" + *e.base + "\" has no units to base aircraft on");
    base_id = ids.front();
  }
  const double c = e.count.value_or(1);
  // A fractional count takes one more pass: 2.5 runs k = 0, 1 and 2. A spawn that returns no id is
  // skipped, so the group may end up smaller than the count.
  for (double k = 0; k < c; k += 1) {
    if (const std::optional<std::uint32_t> id = sim::air::spawn_aircraft(game, base_id, type)) {
      group.push_back(*id);
    }
  }
}

// Keeps a coordinate inside the map, half a tile from its edge; a point
// that is not a number goes to the low edge.
double into_map(double v, double side) {
  // Written as negated comparisons so that NaN fails the first test and lands at 0.5. On a map 64
  // wide, 70 becomes 63.5 and -3 becomes 0.5.
  if (!(v >= 0.5)) return 0.5;
  if (!(v <= side - 0.5)) return side - 0.5;
  return v;
}

// A group on the map: ships move to open water first, then the units are
// laid out three abreast (for five) in rows growing towards larger z.
void spawn_group(Game& game, const ScenarioUnit& e, const std::string& type, std::int32_t owner,
                 std::vector<std::uint32_t>& group) {
  Point p = resolved(game, e.at, owner);
  const auto& def = ::data::data::units::UNIT_DEFS().find(type)->second;
  // A sea unit is moved to the open-water square of the nearest coast only when its point lacks
  // the 5 x 5 of water around it. It stays put when no coast exists.
  if (def.domain == ::data::data::types::Domain::sea && !deep_water(game.map, p)) {
    if (const std::optional<CoastFind> coast = nearest_coast(game.map, p.x, p.z)) p = coast->water;
  }
  const double c = e.count.value_or(1);
  // For 5 units, side is ceil(sqrt 5) = 3 and half is 1.8. Units 0 to 2 sit at x offsets -1.8,
  // -0.6 and 0.6 on row z + 0. Units 3 and 4 sit at -1.8 and -0.6 on row z + 1.2.
  const double side = std::ceil(std::sqrt(c));
  const double half = 0.6 * side;
  const double w = static_cast<double>(game.map.w), h = static_cast<double>(game.map.h);
  for (double k = 0; k < c; k += 1) {
    const double x = p.x + std::fmod(k, side) * 1.2 - half;
    const double z = p.z + std::floor(k / side) * 1.2;
    // Each position is clamped into the map on its own, so units near an edge can share a clamped
    // coordinate.
    group.push_back(game.spawn_unit(owner, type, into_map(x, w), into_map(z, h)));
  }
}

void create_units(Game& game, const std::vector<ScenarioUnit>& entries, Labels& labels) {
  check_unit_total(entries);
  for (const ScenarioUnit& e : entries) {
    const std::int32_t owner = checked_placer(game, e.owner);
    const std::string type = unit_type_of(game, e, owner);
    std::vector<std::uint32_t> group;
    if (e.base) {
      park_aircraft(game, e, type, labels, group);
    } else {
      spawn_group(game, e, type, owner, group);
    }
    // A label is recorded even for a group that made no units, so using it later fails with "no
    // units" rather than "nothing labelled".
    if (e.id) labels.insert_or_assign(*e.id, LabelledUnits{std::move(group)});
  }
  game.recompute_territory();
  // Vision is refreshed after all units exist, before the orders are given.
  game.update_vision();
}

// ---------------------------------------------------------------- opening orders

std::vector<std::uint32_t> units_of(const Labels& labels, const Who& who) {
  std::vector<std::uint32_t> ids;
  const auto add = [&](std::string_view label) {
    // A label naming a building adds no units. An unknown label still fails through lookup.
    if (const auto* g = std::get_if<LabelledUnits>(&lookup(labels, label)))
      ids.insert(ids.end(), g->ids.begin(), g->ids.end());
  };
  if (const auto* one = std::get_if<std::string>(&who)) {
    add(*one);
  } else {
    for (const std::string& label : std::get<std::vector<std::string>>(who)) add(label);
  }
  return ids;
}

std::uint32_t target_of(const Labels& labels, const ScenarioOrder& order) {
  const std::string label = order.target.value_or("");
  const Labelled& l = lookup(labels, label);
  // A building label aims at the building itself. A unit label aims at the first unit of its
  // group.
  if (const auto* b = std::get_if<LabelledBuilding>(&l)) return b->id;
  const auto& ids = std::get<LabelledUnits>(l).ids;
  if (ids.empty()) fail("Scenario: \"" + label + "\" has no units to aim at");
  return ids.front();
}

sim::commands::Command order_command(const Game& game, const ScenarioOrder& order,
                                     std::vector<std::uint32_t> ids, std::int32_t actor,
                                     const Labels& labels) {
  switch (order.do_) {
    case OrderDo::move:
    case OrderDo::attackMove: {
      // A move with no "at" goes to the actor's capital anchor with no offset.
      const Point at = resolved(game, order.at.value_or(Site{SiteNear{}}), actor);
      return cmd::Move{.ids = std::move(ids),
                       .x = at.x,
                       .z = at.z,
                       .queue = std::nullopt,
                       .attack_move = order.do_ == OrderDo::attackMove,
                       .face = order.face};
    }
    case OrderDo::recall:
      return cmd::Air{.ids = std::move(ids), .action = sim::commands::AirAction::recall};
    case OrderDo::ground:
      return cmd::Air{.ids = std::move(ids), .action = sim::commands::AirAction::ground};
    case OrderDo::defend:
      return cmd::Air{.ids = std::move(ids), .action = sim::commands::AirAction::defend};
    case OrderDo::explore:
      return cmd::Explore{.ids = std::move(ids), .home = std::nullopt};
    case OrderDo::attack:
      return cmd::Attack{.ids = std::move(ids), .target = target_of(labels, order), .queue = std::nullopt};
    case OrderDo::trade:
      return cmd::Caravan{.ids = std::move(ids), .target = target_of(labels, order)};
    case OrderDo::build:
      return cmd::Repair{.ids = std::move(ids), .target = target_of(labels, order), .queue = std::nullopt};
    case OrderDo::gather:
      return cmd::Gather{.ids = std::move(ids), .target = target_of(labels, order), .queue = std::nullopt};
  }
  ::data::util::fatal("unknown scenario order");
}

void give_orders(Game& game, const std::vector<ScenarioOrder>& orders, const Labels& labels) {
  for (const ScenarioOrder& order : orders) {
    std::vector<std::uint32_t> ids = units_of(labels, order.who);
    // An order whose labels yield no units is skipped without an error.
    if (ids.empty()) continue;
    // The whole list is issued as the command of the first unit's owner, even when the labels mix
    // owners.
    const std::int32_t actor = game.u(ids.front()).owner;
    game.issue(actor, order_command(game, order, std::move(ids), actor, labels));
  }
}

// ---------------------------------------------------------------- settling ticks

void settle(Game& game, std::optional<double> ticks) {
  const double n = ticks.value_or(0);
  // A count that is absent, zero, negative or NaN runs no ticks.
  if (!(n > 0)) return;
  // The limit is checked on the rounded-up count: 3000.5 becomes 3001 and fails. A count of 2.5
  // runs 3 steps.
  if (std::ceil(n) > MAX_SETTLE_TICKS) fail("Scenario: a scenario may run at most 3000 settling ticks");
  for (double k = 0; k < n; k += 1) game.step();
}

template <class T>
const std::vector<T>& list(const std::optional<std::vector<T>>& v) {
  // An absent list reads as this shared empty vector, so each stage gets a list reference either
  // way.
  static const std::vector<T> none;
  return v ? *v : none;
}

}  // namespace

placement::PlacementContext waived_context(const Game& game, std::int32_t owner) {
  const sim::player::Player& p = sim::game::player_at(game, owner);
  // The context asks for age 99, a city limit of at least 1 and five more farms per city than the
  // owner's modifiers give.
  return placement::PlacementContext{.camp = std::nullopt,
                                     .age = 99,
                                     .city_limit = js::max(1, p.mods.city_limit),
                                     .farms_per_city = p.mods.farms_per_city + 5,
                                     .player = owner};
}

std::optional<placement::PlacementResult> find_building_site(const Game& game, std::string_view type,
                                                             Point at, std::int32_t owner) {
  // A slot outside the players returns none before any context is built from it.
  if (!sim::game::valid_slot(game, owner)) return std::nullopt;
  const Waived world(game, owner);
  const placement::PlacementContext ctx = waived_context(game, owner);
  for (int k = 0; k < RINGS; ++k) {
    const double r = k * 0.5;
    // Ring 0 tries only `at` itself. The ring of radius 0.5 tries 4 points, radius 1 tries 8 and
    // radius 24 tries 192, starting on the +x axis and going round evenly.
    const double n = js::max(1, js::round(8 * r));
    for (double i = 0; i < n; i += 1) {
      const double a = (i / n) * PI * 2;
      placement::PlacementResult got =
          placement::check_placement(world, ctx, type, at.x + r * js::cos(a), at.z + r * js::sin(a));
      // The first accepted candidate wins, so nearer rings always come first and, within a ring,
      // smaller angles win.
      if (got.ok) return got;
    }
  }
  return std::nullopt;
}

std::variant<ScenarioResult, ScenarioError> apply_scenario(Game& game, const ScenarioSpec& spec) {
  ScenarioResult result;
  try {
    // The stages run in a fixed order because each later stage relies on the labels or state that
    // the earlier ones leave.
    set_resources(game, list(spec.resources));
    grant_techs(game, list(spec.techs));
    set_relations(game, list(spec.relations));
    place_buildings(game, list(spec.buildings), result.labels);
    create_units(game, list(spec.units), result.labels);
    give_orders(game, list(spec.orders), result.labels);
    settle(game, spec.settle_ticks);
    // A camera site with no "of" anchors to player 0. Its error, like the stages' errors, is
    // caught below.
    if (spec.camera) result.camera = resolved(game, *spec.camera, 0);
  } catch (ScenarioError& e) {
    // The partial labels are dropped along with the result; only the error is returned.
    return std::move(e);
  }
  return result;
}

}  // namespace core::scenario
