// The effects layer's frame: the marks for the player (selection, bars,
// splashes, rumours, the rally flag, markers, the formation preview), then
// the models advanced and drawn (projectiles, bombs, hull marks, dust, fires,
// smoke, wakes, missiles).

#include <cmath>
#include <limits>
#include <string>

#include "core/src/net/client_world.hpp"
#include "core/src/sim/missiles.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/effects/effects.hpp"
#include "gd/src/fx/fx.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/scatter.hpp"

namespace gd::effects {

namespace {

namespace js = data::util::js;
namespace terrain = data::map::terrain;
using core::net::client_world::CBuilding;
using core::net::client_world::CUnit;
using data::data::types::Domain;
using data::data::types::UnitClass;
using data::data::types::UnitDef;

constexpr std::array<float, 3> WHITE{1, 1, 1};

// A flat mark on the ground: uniform scale s, turned by yaw.
render::fx::Mat4 mark(double x, double y, double z, double s, double yaw = 0) {
  return render::scatter::trs(x, y, z, yaw, s, s, s);
}

// The rectangle is read as min x, min z, max x, max z, each side widened by margin.
bool in_view(const ViewRect& v, double x, double z, double margin) {
  return x >= v[0] - margin && x <= v[2] + margin && z >= v[1] - margin && z <= v[3] + margin;
}

// A fraction of hit points in 0..1.
double health(double hp, double max_hp) { return js::min(js::max(hp / js::max(max_hp, 1), 0), 1); }

// Zero, negatives and not-a-number give 0, values at or past the 32-bit limit saturate, and the
// rest truncate: 22.8 gives 22.
std::uint32_t saturate_u32(double v) {
  if (!(v > 0)) return 0;
  return v >= 4294967295.0 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(v);
}

// The colour of a player slot, white for one that is no player.
std::array<float, 3> owner_tint(const ClientWorld& world, std::int32_t owner) {
  // Slots outside the player list get the white tint instead of an out-of-range read.
  if (owner < 0 || std::size_t(owner) >= world.players.size()) return WHITE;
  return gd::entities::hex_linear(world.players[std::size_t(owner)].info.color);
}

bool is_valid_player(const ClientWorld& world, std::int32_t slot) {
  return slot >= 0 && std::size_t(slot) < world.players.size();
}

}  // namespace

// Samples the centre and four corners inset 0.2 from the edge (size 4 gives offsets of 1.8) and
// keeps the highest, at least -0.05, so a footprint sits on its tallest point and above water.
double ground_top(const data::map::terrain::GameMap& map, double x, double z, double size) {
  const double e = size / 2 - 0.2;
  double top = terrain::height_at(map, x, z);
  top = js::max(top, terrain::height_at(map, x - e, z - e));
  top = js::max(top, terrain::height_at(map, x + e, z - e));
  top = js::max(top, terrain::height_at(map, x - e, z + e));
  top = js::max(top, terrain::height_at(map, x + e, z + e));
  return js::max(top, -0.05);
}

// Keeps rows 0 to 2 of each of the four matrix columns, dropping row 3, then the tint: the
// translation m[12..14] lands in out[9..11] and the tint in out[12..14].
std::array<float, 15> instance_of(const render::fx::Mat4& m, const std::array<float, 3>& tint) {
  std::array<float, 15> out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) out[std::size_t(3 * c + r)] = static_cast<float>(m[std::size_t(4 * c + r)]);
  out[12] = tint[0];
  out[13] = tint[1];
  out[14] = tint[2];
  return out;
}

// The own slot is tested first, so the player's units never take the ally colour; ally needs both
// slots non-negative, a negative owner is neutral, and what is neither enemy nor ally gets the
// other colour.
const Rgb& EffectsLayer::selection_color(const ClientWorld& world, std::int32_t owner) const {
  const std::int32_t me = world.me;
  if (owner == me) return own_color;
  if (owner >= 0 && me >= 0 && world.is_ally(owner, me)) return ally_color;
  if (owner < 0) return neutral_color;
  if (world.is_enemy(owner, me)) return enemy_color;
  return other_color;
}

void EffectsLayer::update(const ClientWorld& world, EntityView& entities, gd::meshes::ModelLibrary& library,
                          ModelSink& models, const ViewInputs& inputs, const ViewRect& view,
                          const CameraSnapshot& camera, double now, gd::fx::FxDraw& sink) {
  // The selection set is rebuilt before units and buildings, which read it, and aim fills
  // aim_rings before missiles.update receives them.
  selected.clear();
  selected.insert(inputs.selected.begin(), inputs.selected.end());
  units(world, entities, inputs, now, sink);
  buildings(world, inputs, view, sink);
  marks(world, models, inputs, view, now, sink);
  draw_models(world, entities, models, now, sink);
  finished(world, now, sink);
  entities.take_dust(dust);
  for (const auto& d : dust) effects.burst(9, "#b7a079", sink, d[0], d[1], d[2], d[3], 1.3, now, 0.3);
  smoke(world, entities, library, view, now, sink);
  wakes(world, entities, now, sink);
  preview(world, library, models, inputs, camera, sink);
  aim(world, inputs);
  std::optional<render::missiles::RangeRings> rings;
  // Aim value 2 turns the rings off; otherwise bit 0 chooses the nuclear rings.
  if (inputs.aim != 2)
    rings = render::missiles::RangeRings{.nuclear = (inputs.aim & 1) != 0, .rings = aim_rings};
  missiles.update(
      sink,
      [&](std::string_view name, std::int32_t owner, const render::fx::Mat4& m) {
        // model_key is a reused buffer; a missile with no unit model in the library is not drawn.
        model_key.assign("unit:").append(name);
        if (!library.has(std::string_view(model_key))) return;
        models.push(model_key, 0, false, 1.0, instance_of(m, owner_tint(world, owner)), {});
      },
      now, rings);
}

void EffectsLayer::units(const ClientWorld& world, EntityView& entities, const ViewInputs& inputs, double now,
                         gd::fx::FxDraw& sink) {
  const auto& defs = data::data::units::UNIT_DEFS();
  for (const CUnit& u : world.units) {
    if (u.inside || u.def == nullptr) continue;
    const std::optional<Vec3> drawn = entities.drawn_position(u.id);
    if (!drawn) continue;
    const auto [x, y, z] = *drawn;
    const UnitDef& def = *u.def;
    const bool is_selected = selected.contains(u.id);

    // A unit taking to the water, or leaving it, splashes.
    const bool afloat_now = u.rider_type.has_value();
    // The first sighting only records the afloat state; a splash needs a later frame where it
    // differs.
    const auto [it, first] = afloat.try_emplace(u.id, afloat_now);
    if (!first && it->second != afloat_now) {
      effects.burst(9, "#eef6ff", sink, x, -0.05, z, 0.24, 0.7, now, 1.5);
      effects.burst(4, "#9cc3dc", sink, x, -0.05, z, 0.34, 0.9, now, 0.6);
    }
    it->second = afloat_now;

    const bool air = def.domain == Domain::air;
    if (is_selected) {
      const double h = air ? ground(world.map, x, z) + 0.05 : y + 0.04;
      sink.decal(0, mark(x, h, z, def.radius * 1.9 + 0.15), selection_color(world, u.owner), 1);
    }

    const double f = health(u.hp, u.max_hp);
    // An aircraft hides its bar only when whole and in air state 0; other air units always show
    // it.
    const bool parked_whole = f >= 0.999 && u.air && u.air->state == 0;
    // Ground units show the bar when selected, when bars is 1, or when bars is 0 and they are
    // damaged.
    const bool show =
        air ? !parked_whole : (is_selected || inputs.bars == 1 || (inputs.bars == 0 && f < 0.999));
    const double width = def.radius * 0.6 + 0.7;
    if (show) {
      double height = y + 0.8;
      if (!air) {
        const UnitDef* carrier = nullptr;
        if (u.rider_type) {
          const auto c = defs.find(*u.rider_type);
          if (c != defs.end()) carrier = &c->second;
        }
        const UnitClass cls = (carrier != nullptr ? carrier : &def)->cls;
        if (cls == UnitClass::lightCav || cls == UnitClass::heavyCav) {
          height = 1.5 + y;
        } else {
          // Cavalry, or a rider on a cavalry carrier, gets 1.5; a sea unit not carried gets 1.8;
          // the rest 1.15, all plus 0.15 when riding, so a rider on a non-cavalry carrier at y 0
          // gets 1.3.
          height = (def.domain != Domain::sea || u.rider_type) ? 1.15 + y : 1.8 + y;
        }
        if (u.rider_type) height += 0.15;
      }
      const Rgb& colour = f > 0.6 ? bar_high : f > 0.3 ? bar_mid : bar_low;
      sink.bar(false, colour, x, height, z, width, f);
    }
    // The fuel bar shows only for fuel from 0 to below 100, so a full tank and negative values
    // hide it.
    if (u.air && u.air->fuel >= 0 && u.air->fuel < 100) {
      const double g = js::min(js::max(u.air->fuel / 100, 0), 1);
      const Rgb& colour = g > 0.4 ? bar_second_high : g > 0.18 ? bar_mid : bar_low;
      sink.bar(true, colour, x, y + 0.66, z, width, g);
    }
  }
  // The afloat map is pruned only when it holds more ids than there are units, dropping ids no
  // longer present.
  if (afloat.size() > world.units.size())
    std::erase_if(afloat, [&](const auto& e) { return !world.units.contains(e.first); });
}

void EffectsLayer::buildings(const ClientWorld& world, const ViewInputs& inputs, const ViewRect& view,
                             gd::fx::FxDraw& sink) {
  for (const CBuilding& b : world.buildings) {
    // Culling pads the view by half the footprint plus 8.
    if (!in_view(view, b.x, b.z, b.size / 2 + 8)) continue;
    const double t = ground_top(world.map, b.x, b.z, b.size);
    const bool is_selected = selected.contains(b.id);
    if (is_selected)
      sink.decal(1, mark(b.x, t + 0.08, b.z, b.size + 0.3), selection_color(world, b.owner), 1);
    // The mirror marks a city without hit points as fallen: its bar would be
    // empty, so it shows none.
    if (b.fallen) continue;
    const bool unfinished = !b.built;
    const double f = unfinished ? b.progress : health(b.hp, b.max_hp);
    // Unselected buildings show a bar only when damaged or unfinished and bars is not 2, so bars 0
    // and 1 act alike here; a finished building at full health shows none unless selected.
    if (!is_selected && (inputs.bars == 2 || !(f < 0.999 || unfinished))) continue;
    double height = 2.3;
    if (b.type_id == "city") {
      // City bars sit at 2.2 for tier 0, 4.6 for tier 2 and 3.6 for any other tier; wonders use
      // 5.0 and the rest 2.3.
      height = b.tier == 0 ? 2.2 : b.tier == 2 ? 4.6 : 3.6;
    } else if (b.def != nullptr && b.def->wonder) {
      height = 5.0;
    }
    const Rgb& colour = f > 0.6 ? bar_high : f > 0.3 ? bar_mid : bar_low;
    sink.bar(false, colour, b.x, t + height, b.z, js::min(b.size * 0.7, 3), f);
  }
}

void EffectsLayer::marks(const ClientWorld& world, ModelSink& models, const ViewInputs& inputs,
                         const ViewRect& view, double now, gd::fx::FxDraw& sink) {
  if (world.me_player) {
    // The rumour opacity swings between 0.3 and 0.8, one cycle every 2π·700 ms, about 4.4 seconds.
    const double pulse = 0.55 + 0.25 * js::sin(now / 700);
    for (const auto& [slot, x, z, r] : world.me_player->rumours) {
      if (!in_view(view, x, z, r + 2)) continue;
      sink.decal(0, mark(x, ground(world.map, x, z) + 0.06, z, r), enemy_color, pulse);
    }
  }

  if (inputs.selected_building && rally_flag_model) {
    const CBuilding* b = world.buildings.get(*inputs.selected_building);
    // The flag shows only for the player's own selected building with a rally point, and only when
    // the rally flag model exists.
    if (b != nullptr && b->owner == world.me && b->rally) {
      const auto [rx, rz] = *b->rally;
      const double t = now / 1000;
      const std::array<float, 2> wave{static_cast<float>(js::sin(3 * t - 1.1) * 0.1),
                                      static_cast<float>(js::sin(3 * t) * 0.3)};
      models.push(*rally_flag_model, 1, false, 1.0,
                  instance_of(mark(rx, ground(world.map, rx, rz), rz, 1), owner_tint(world, b->owner)), wave);
    }
  }

  for (const Marker& m : inputs.markers) {
    const double d = now - m.time;
    // A marker lives 700 ms and grows from 0.6 to 1.8; its kind is clamped to 2, so unknown kinds
    // take the last colour.
    if (!(d >= 0 && d < 700)) continue;
    sink.decal(2, mark(m.x, ground(world.map, m.x, m.z) + 0.06, m.z, d / 700 * 1.2 + 0.6),
               marker_colors[std::min<std::size_t>(m.kind, 2)], 1);
  }

  if (const auto& f = inputs.formation) {
    const Rgb& c = marker_colors[0];
    // Stops at the shorter of slots and radii.
    for (std::size_t i = 0; i < f->slots.size() && i < f->radii.size(); ++i) {
      const auto [x, z] = f->slots[i];
      sink.decal(0, mark(x, ground(world.map, x, z) + 0.05, z, f->radii[i] * 1.9 + 0.15), c, 1);
    }
    const double a = f->facing, sa = js::sin(a), ca = js::cos(a);
    const double h0 = ground(world.map, f->cx, f->cz) + 0.07;
    // A shaft 0.9 ahead of the centre along the facing, and at 3.5 ahead two strokes turned 2.6
    // radians each way, form the arrow head.
    sink.decal(3, render::scatter::trs(f->cx + 0.9 * sa, h0, f->cz + 0.9 * ca, a, 0.1, 1, 2.6), c, 1);
    const double tx = f->cx + 3.5 * sa, tz = f->cz + 3.5 * ca;
    const double ht = ground(world.map, tx, tz) + 0.07;
    for (const double turn : {a - 2.6, a + 2.6})
      sink.decal(3, render::scatter::trs(tx, ht, tz, turn, 0.1, 1, 0.7), c, 1);
  }
}

void EffectsLayer::draw_models(const ClientWorld& world, EntityView& entities, ModelSink& models, double now,
                               gd::fx::FxDraw& sink) {
  (void)world;
  effects.fly(sink, now);
  static const Rgb HULL_MARK = render::fx::color("#16120e");
  entities.hull_mark_points(hull_points);
  // Each hull mark point from the entity view gets one sprite per frame.
  for (const Vec3& p : hull_points) sink.sprite(0, HULL_MARK, p[0], p[1], p[2], 0.2, 0.15, 1.0);

  effects.update_projectiles(
      [&](std::string_view name, const render::fx::Mat4& m) {
        const auto it = projectile_models.find(name);
        if (it == projectile_models.end()) return;
        const std::array<float, 15> inst = instance_of(m, WHITE);
        // Bullet bodies are pushed with 5, the same value as glows, other bodies with 0; names
        // without an entry are skipped.
        if (it->second.body) models.push(*it->second.body, name == "bullet" ? 5 : 0, false, 1.0, inst, {});
        if (it->second.glow) models.push(*it->second.glow, 5, false, 1.0, inst, {});
      },
      now);

  // bomb_impacts grows by the change in the impact counter across update_bombs, so only impacts
  // counted during that call are added.
  const std::uint32_t before = effects.impacts;
  effects.update_bombs(
      sink,
      [&](const render::fx::Mat4& m) {
        if (bomb_model) models.push(*bomb_model, 0, false, 1.0, instance_of(m, WHITE), {});
      },
      now);
  bomb_impacts += effects.impacts - before;
}

void EffectsLayer::finished(const ClientWorld& world, double now, gd::fx::FxDraw& sink) {
  for (const CBuilding& b : world.buildings) {
    if (b.built) {
      // A building seen unfinished and not fallen is remembered; the first frame it is built,
      // erase succeeds and a dust burst plays once, so one first seen already built never bursts.
      // Size 4 gives 26 particles.
      if (constructing.erase(b.id) == 0) continue;
      effects.burst(saturate_u32(b.size * 4 + 10), "#c2b8a3", sink, b.x, ground(world.map, b.x, b.z) + 0.3,
                    b.z, b.size * 0.15 + 0.5, 1.6, now, 0.35);
    } else if (!b.fallen) {
      constructing.insert(b.id);
    }
  }
  // Pruned only past 200 ids, removing buildings that no longer exist.
  if (constructing.size() > 200)
    std::erase_if(constructing, [&](std::uint32_t id) { return !world.buildings.contains(id); });
}

void EffectsLayer::smoke(const ClientWorld& world, EntityView& entities, gd::meshes::ModelLibrary& library,
                         const ViewRect& view, double now, gd::fx::FxDraw& sink) {
  const double s = now / 1000;
  effects.fires(
      entities.fires(), [&](double x, double z) { return in_sight(world, x, z); }, sink, s);
  for (const SmokeSite& site : entities.smoke_sites()) {
    if (!in_view(view, site.x, site.z, 8) || !in_sight(world, site.x, site.z)) continue;
    // Chimney smoke is dark for owners past age 5; an invalid owner gives light smoke.
    const bool dark = is_valid_player(world, site.owner) && world.players[std::size_t(site.owner)].age > 5;
    effects.chimney(site.id, site.points, dark, sink, s, site.x, site.z,
                    js::max(terrain::height_at(world.map, site.x, site.z), -0.05));
  }
  for (const CUnit& u : world.units) {
    if (u.inside || u.def == nullptr || u.def->domain != Domain::sea) continue;
    const std::optional<Vec3> p = entities.drawn_position(u.id);
    const std::optional<double> heading = entities.drawn_heading(u.id);
    if (!p || !heading) continue;
    const std::optional<std::string_view> drawn = entities.drawn_model(u.id);
    const std::optional<std::span<const double>> points =
        entities.unit_smoke_points(library, drawn ? *drawn : std::string_view(u.def->model));
    if (!points || points->empty()) continue;
    const std::string_view model = u.def->model;
    const bool fire_ship = model == "fireRaft" || model == "fireShip" || model == "heavyFireship";
    effects.funnels(u.id, *p, *points, fire_ship, s, *heading, u.task == 1, sink);
  }
  effects.bomb_trails(sink, now);
}

void EffectsLayer::wakes(const ClientWorld& world, EntityView& entities, double now, gd::fx::FxDraw& sink) {
  // wake.begin and wake.end bracket the ship calls each frame.
  wake.begin();
  for (const CUnit& u : world.units) {
    if (u.inside || u.def == nullptr || u.def->domain != Domain::sea) continue;
    const std::optional<Vec3> p = entities.drawn_position(u.id);
    if (!p) continue;
    wake.ship({.x = (*p)[0], .z = (*p)[2], .heading = u.facing, .radius = u.def->radius, .id = u.id}, sink,
              now);
  }
  wake.end();
}

void EffectsLayer::aim(const ClientWorld& world, const ViewInputs& inputs) {
  aim_rings.clear();
  // Rings need aim not 2, a selection and a player; only the player's own selected missile silos
  // add a ring, with the range of the player's variant of the chosen kind.
  if (inputs.aim == 2 || inputs.selected.empty() || !world.me_player) return;
  const std::string_view kind = (inputs.aim & 1) != 0 ? "nuke" : "missile";
  const auto& table = core::sim::missiles::MISSILES();
  for (const std::uint32_t id : inputs.selected) {
    const CBuilding* b = world.buildings.get(id);
    if (b == nullptr || b->type_id != "missile_silo" || b->owner != world.me) continue;
    const auto spec = table.find(world.me_player->variant_for(kind));
    if (spec == table.end()) continue;
    aim_rings.push_back({b->x, ground(world.map, b->x, b->z), b->z, spec->second.range});
  }
}

}  // namespace gd::effects
