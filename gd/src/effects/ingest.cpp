// The frame's game events to effects: shots become projectiles with their
// muzzle effects, explosions and wrecks bursts, bombs start falling, missiles
// go to the missile model. Every lookup that can miss falls back, so no event
// can break a frame.

#include <cmath>
#include <string>

#include "core/src/net/client_world.hpp"
#include "core/src/sim/missiles.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/effects/effects.hpp"

namespace gd::effects {

namespace {

namespace js = data::util::js;
namespace ev = core::sim::commands::ev;
using data::data::types::Domain;
using data::data::types::ProjectileKind;
using data::data::types::UnitClass;
using data::data::types::UnitDef;
using render::effects::code;
using render::effects::Impact;

// The definition of a unit that is in the mirror, or none.
const UnitDef* live_def(const ClientWorld& world, std::uint32_t id) {
  // Yields null both for an id the unit table does not hold and for a unit whose def pointer is
  // null, so every caller checks before reading the definition.
  const auto* u = world.units.get(id);
  return u != nullptr ? u->def : nullptr;
}

bool is_sea_unit(const ClientWorld& world, std::uint32_t id) {
  const UnitDef* d = live_def(world, id);
  return d != nullptr && d->domain == Domain::sea;
}

// The current age of a player slot, none for a slot that is not a player.
std::optional<double> player_age(const ClientWorld& world, std::int32_t slot) {
  // The sign is checked before the cast, so slot -1 returns none instead of wrapping to a huge
  // index.
  if (slot < 0 || std::size_t(slot) >= world.players.size()) return std::nullopt;
  return world.players[std::size_t(slot)].age;
}

// Light weapons throw small shot: a miss raises only a small column.
bool is_light(ProjectileKind k) {
  return k == ProjectileKind::arrow || k == ProjectileKind::javelin || k == ProjectileKind::bullet;
}

}  // namespace

// Terrain below -0.1 is lifted to -0.1, so a seabed at -3 gives -0.1 and effects placed at this
// height stay at the water rather than under it.
double ground(const data::map::terrain::GameMap& map, double x, double z) {
  return js::max(data::map::terrain::height_at(map, x, z), -0.1);
}

// The point is floored to its tile: on a map 10 wide, (3.7, 2.2) reads entry 2*10+3 = 23. An entry
// past the end of the vision data reads as out of sight, as does any value other than 2.
bool in_sight(const ClientWorld& world, double x, double z) {
  const double fx = std::floor(x), fz = std::floor(z);
  // Written so that not-a-number fails too.
  if (!(fx >= 0 && fz >= 0 && fx < double(world.map.w) && fz < double(world.map.h))) return false;
  const std::size_t i = std::size_t(fz) * world.map.w + std::size_t(fx);
  return i < world.vision.data.size() && world.vision.data[i] == 2;
}

// A tick rate of 20 gives 50 ms; a zero, negative, infinite or not-a-number rate falls back to 100
// ms, so later multiplications stay finite.
double ms_per_tick(const ClientWorld& world) {
  const double rate = world.tick_rate;
  return rate > 0 && std::isfinite(rate) ? 1000 / rate : 100;
}

ProjectileKind projectile_kind(double kind) {
  // Negative, not-a-number and 11 or above become arrow; a fraction truncates, so 3.7 reads as
  // kind 3.
  if (!(kind >= 0) || kind >= 11) return ProjectileKind::arrow;
  return static_cast<ProjectileKind>(static_cast<int>(kind));
}

// Needs the roundshot entry with a body model. A live unit is judged by its own def age, otherwise
// a building by its owner's age; age 5 or less qualifies, and an id that is neither gives false.
bool EffectsLayer::fires_round_shot(const ClientWorld& world, std::uint32_t from) const {
  const auto it = projectile_models.find("roundshot");
  if (it == projectile_models.end() || !it->second.body) return false;
  if (const UnitDef* d = live_def(world, from)) return d->age <= 5;
  if (const auto* b = world.buildings.get(from)) {
    const std::optional<double> age = player_age(world, b->owner);
    return age && *age <= 5;
  }
  return false;
}

ImpactClass EffectsLayer::impact_of(const ClientWorld& world, EntityView& entities, const ev::Shot& shot,
                                    ProjectileKind k, bool roundshot, double mspt) const {
  // Torpedoes and depth charges are classed before the miss test, so their impact is the same
  // whether they hit or miss.
  if (k == ProjectileKind::torpedo) return {code(Impact::Quiet), 0};
  if (k == ProjectileKind::depthCharge) return {code(Impact::Splash), 0};
  // A miss raises a column sized by weapon: 0.25 for light shot, 2.0 for a bombard ship of age 6
  // or later, 0.6 for a round-shot shell and 1.0 for everything else.
  if (shot.miss.value_or(false)) {
    if (is_light(k)) return {code(Impact::Column), 0.25};
    const UnitDef* shooter = live_def(world, shot.from);
    if (shooter != nullptr && shooter->cls == UnitClass::bombardShip) {
      if (shooter->age >= 6) return {code(Impact::Column), 2.0};
      return {code(Impact::Column), k == ProjectileKind::shell && roundshot ? 0.6 : 1.0};
    }
    return {code(Impact::Column), k == ProjectileKind::shell && roundshot ? 0.6 : 1.0};
  }
  const UnitDef* target = live_def(world, shot.to);
  if (target == nullptr || target->domain != Domain::sea) return {code(Impact::None), 0};
  if (k == ProjectileKind::missile) return {code(Impact::Ground), 0};
  // Age 5 and below counts as old: a shell hitting an age-5 ship gives splinters and a hull mark,
  // while the same shell on an age-6 ship gives Ground with value 5.0.
  const bool old = target->age <= 5;
  if (k == ProjectileKind::shell && !old) return {code(Impact::Ground), 5.0};
  if ((k == ProjectileKind::shell || k == ProjectileKind::rock) && old) {
    // The mark shows when the shot arrives.
    entities.mark_hull(shot.to, shot.x1, shot.z1, shot.dur * mspt / 1000);
    return {code(Impact::Splinters), 0};
  }
  return {code(Impact::None), 0};
}

namespace {

// One ingest pass: the borrowed state every event reads.
struct Ingest {
  EffectsLayer& layer;
  const ClientWorld& world;
  EntityView& entities;
  render::fx::FxSink& sink;
  double now;
  double mspt;

  double ground_at(double x, double z) const { return effects::ground(world.map, x, z); }
  // The lambda captures this, so it is valid only while this Ingest exists.
  auto ground_fn() const {
    return [this](double x, double z) { return ground_at(x, z); };
  }

  void operator()(const ev::Shot& e) const;
  void operator()(const ev::Struck& e) const {
    // Truncated as a kind, without folding unknown kinds into arrows.
    const double k = e.kind >= 0 ? std::trunc(e.kind) : 0;
    // Only the torpedo kind gets its own hit effect; every other kind, including unknown ones and
    // negatives read as 0, gets the generic burst.
    if (k == double(ProjectileKind::torpedo)) {
      layer.effects.torpedo_hit(sink, e.x, e.z, now);
    } else {
      layer.effects.burst(8, "#1a1714", sink, e.x, -0.05, e.z, 0.25, 2.5, now, 0.25);
    }
  }
  void operator()(const ev::Boom& e) const {
    // The burst radii grow with event size: size 10 gives s = 3, so radii 3.6 and 3.8, both 0.2
    // above the ground.
    const double y = ground_at(e.x, e.z) + 0.2;
    const double s = e.size * 0.3;
    layer.effects.burst(10, "#ff9a3a", sink, e.x, y, e.z, s + 0.6, 0.7, now, 1.0);
    layer.effects.burst(6, "#555048", sink, e.x, y, e.z, s + 0.8, 1.2, now, 1.0);
  }
  void operator()(const ev::Blow& e) const;
  void operator()(const ev::Bomb& e) const;
  void operator()(const ev::Death& e) const {
    const auto& defs = data::data::buildings::BUILDING_DEFS();
    const auto it = defs.find(std::string_view(e.type));
    const double size = it != defs.end() ? it->second->size : 3.0;
    layer.effects.death(e.building, sink, size, e.x, ground_at(e.x, e.z), e.z, now);
  }
  void operator()(const ev::Captured& e) const {
    // Above the map, not the water surface: the flag rises from the building.
    const double h = data::map::terrain::height_at(world.map, e.x, e.z);
    layer.effects.burst(16, "#ffe45c", sink, e.x, h + 1.5, e.z, 1.2, 1.2, now, 1.0);
  }
  void operator()(const ev::Missile& e) const;
  void operator()(const ev::Nuke& e) const {
    layer.missiles.nuke(sink, e.x, ground_at(e.x, e.z), e.z, e.radius, now);
  }
  void operator()(const ev::Intercept& e) const {
    layer.missiles.intercept(e.owner, e.nuclear, e.x, e.z, now, ground_fn(), sink);
  }
  void operator()(const ev::Interceptor& e) const {
    layer.missiles.interceptor(e.missile_owner, e.hit, e.x0, e.z0, e.x1, e.z1, e.dur, now, mspt, ground_fn(),
                               sink);
  }
  // Any event type without its own overload lands here and draws nothing.
  template <class Other>
  void operator()(const Other&) const {}
};

void Ingest::operator()(const ev::Shot& e) const {
  const ProjectileKind k = projectile_kind(e.kind);
  if (k == ProjectileKind::none) return;
  // note_shot runs before impact_of, and impact_of may mark the target's hull, so the entity view
  // is updated before the request is built.
  entities.note_shot(e.from, e.x1, e.z1, e.air.value_or(false));
  const std::optional<gd::entities::ShotOrigin> origin = entities.shot_origin(e.from, std::uint8_t(k), e.gun);
  const bool roundshot = layer.fires_round_shot(world, e.from);
  const ImpactClass impact = layer.impact_of(world, entities, e, k, roundshot, mspt);

  render::effects::ShotRequest req;
  req.fixed_origin = entities.drawn_position(e.from);
  if (!e.miss.value_or(false)) req.aim = entities.drawn_position(e.to);
  req.impact = impact.impact;
  req.impact_value = impact.value;
  if (origin) {
    req.origin = origin->pos;
    req.delay = origin->extra;
    req.flash = origin->size;
    req.rigged = origin->light;
    req.origin_kind = origin->light ? 0 : 1;
  } else {
    req.origin_kind = 2;  // nothing drawn to fire from
  }
  req.shooter_x = e.x0;
  req.shooter_z = e.z0;
  req.target_x = e.x1;
  req.target_z = e.z1;
  req.flight_ticks = e.dur;
  req.roundshot = roundshot;
  // Only missiles fired by sea units are lofted; a missile from a land unit or an unknown shooter
  // is not.
  req.lofted = k == ProjectileKind::missile && is_sea_unit(world, e.from);
  req.kind = k;
  layer.effects.shot(req, ground_fn(), sink, now, mspt);
}

void Ingest::operator()(const ev::Blow& e) const {
  // The blow is noted for every shooter before the sea filter, so land melee still reaches the
  // entity view.
  entities.note_blow(e.from);
  // A ship ramming a ship.
  if (!is_sea_unit(world, e.from) || !is_sea_unit(world, e.to)) return;
  const std::optional<Vec3> a = entities.drawn_position(e.from);
  const std::optional<Vec3> b = entities.drawn_position(e.to);
  if (!a || !b) return;
  const Vec3& A = *a;
  const Vec3& B = *b;
  // Splinters fly from the target along and against the A-to-B direction, with a column halfway: A
  // = (0, 0, 0), B = (4, 0, 2) give directions (4, 2) and (-4, -2), column at (2, 1).
  layer.effects.splinters(sink, B[0], B[1] + 0.2, B[2], B[0] - A[0], B[2] - A[2], now);
  layer.effects.splinters(sink, B[0], B[1] + 0.1, B[2], A[0] - B[0], A[2] - B[2], now);
  layer.effects.column(sink, (A[0] + B[0]) / 2, (A[2] + B[2]) / 2, 0.7, now);
}

void Ingest::operator()(const ev::Bomb& e) const {
  const std::optional<Vec3> p = entities.drawn_position(e.from);
  // The bomb leaves 0.12 below the drawn bomber, or from the event start at height 6.38 when the
  // bomber is not drawn.
  const Vec3 from = p ? Vec3{(*p)[0], (*p)[1] - 0.12, (*p)[2]} : Vec3{e.x0, 6.38, e.z0};
  const double h = data::map::terrain::height_at(world.map, e.x1, e.z1);
  // At least 150 ms: a 2-tick drop at 50 ms per tick would be 100 ms and becomes 150.
  double fall = js::max(150, e.dur * mspt);
  // A fall that is not a finite time would never land: the bomb would be
  // drawn for the rest of the match.
  if (!std::isfinite(fall)) fall = 150;
  const std::optional<double> heading = entities.drawn_heading(e.from);
  render::effects::Effects& fx = layer.effects;
  // The target height is clamped to -0.1 as in ground(), water is set where the terrain lies
  // lower, the heading falls back to the start-to-target direction, and each bomb takes the next
  // counter value as seed.
  fx.bombs.push_back(render::effects::Bomb{
      .from = from,
      .to = {e.x1, js::max(h, -0.1), e.z1},
      .start = now,
      .fall = fall,
      .heading = heading ? *heading : js::atan2(e.x1 - from[0], e.z1 - from[2]),
      .seed = fx.bomb_counter,
      .water = h < -0.1,
  });
  fx.bomb_counter += 1;
}

void Ingest::operator()(const ev::Missile& e) const {
  const auto& table = core::sim::missiles::MISSILES();
  const auto spec = table.find(e.type);
  if (spec == table.end()) return;
  entities.set_launch_time(e.from, now);
  const auto& units = data::data::units::UNIT_DEFS();
  const auto def = units.find(e.type);
  // A type without a unit definition is drawn with the v2Rocket model; arc, size and nuclear come
  // from the missile table.
  render::missiles::Launch launch{
      .model = def != units.end() ? def->second.model : std::string("v2Rocket"),
      .kind = e.type,
      .x0 = e.x0,
      .z0 = e.z0,
      .x1 = e.x1,
      .z1 = e.z1,
      .dur = e.dur,
      .arc_factor = spec->second.arc,
      .size = spec->second.radius,
      .owner = e.owner,
      .nuclear = spec->second.nuclear,
  };
  layer.missiles.launch(launch, ground_fn(), sink, now, mspt);
}

}  // namespace

void EffectsLayer::ingest(const ClientWorld& world, EntityView& entities,
                          std::span<const core::net::protocol::ClientEvent> events, double now,
                          render::fx::FxSink& sink) {
  // Milliseconds per tick are read once here; entries that are not game events are skipped, and
  // game events are dispatched in order to the matching overload.
  const Ingest run{*this, world, entities, sink, now, ms_per_tick(world)};
  for (const core::net::protocol::ClientEvent& entry : events) {
    if (const auto* game = std::get_if<core::sim::commands::GameEvent>(&entry)) std::visit(run, *game);
  }
}

}  // namespace gd::effects
