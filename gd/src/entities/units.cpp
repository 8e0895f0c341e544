/*
 * Draws one unit each frame. draw_unit runs follow (smoothed position, heading, fishing and gait),
 * then turn (eased facing), then an out-of-view cull, then place (height, cached look, scale,
 * domain placement, tint, pose and batch), then leave_traces (the seen record, fire, shadow and
 * pick entry). Per-id maps such as motions, facings, unit_looks and seen carry state from one
 * frame to the next. The UnitFrame f carries state between the steps of one frame, so each step
 * relies on the ones before it having filled f.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "core/src/net/client_world.hpp"
#include "data/src/data/units.hpp"
#include "data/src/map/terrain.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/fx.hpp"
#include "render/src/model_keys.hpp"

namespace gd::entities {

namespace terrain = data::map::terrain;
using data::data::types::Domain;

namespace {

// An angle brought into (-pi, pi]; non-finite values are left as they are
// (no number of whole turns brings them there).
double wrap(double d) {
  if (!std::isfinite(d)) return d;
  d = std::fmod(d, TAU);
  if (d > PI) d -= TAU;
  if (d <= -PI) d += TAU;
  return d;
}

// A hangar that is present but 0 does not make a carrier.
bool is_carrier(const data::data::types::UnitDef& def) { return def.hangar.has_value() && *def.hangar != 0; }

const cw::PlayerView* player_at(const cw::ClientWorld& world, std::int32_t slot) {
  if (slot < 0 || std::size_t(slot) >= world.players.size()) return nullptr;
  return &world.players[std::size_t(slot)];
}

// The height a unit stands on: the swell for ships (gentler under a
// carrier's planes), the ground (not below the shallows) for the rest.
double ground_under(const FrameArgs& args, const cw::CUnit& unit, const UnitFrame& f) {
  if (unit.def->domain == Domain::sea) {
    const double id = double(unit.id);
    // Ships ride a swell around -0.1. Carriers move ±0.02 at 0.6 rad/s and other ships ±0.04 at 2
    // rad/s, with the phase set by the id.
    return f.carrier ? -0.1 + 0.02 * std::sin(0.6 * args.now + id)
                     : -0.1 + 0.04 * std::sin(2.0 * args.now + id);
  }
  return std::max(terrain::height_at(args.world.map, f.x, f.z), -0.15);
}

// A carrier is drawn smaller, a raft a little larger with a big rider.
double scale_of(const cw::CUnit& unit, const UnitFrame& f) {
  // A raft whose rider type is unknown, or whose rider's radius is 0.5 or less, keeps 0.8.
  if (unit.def->model != "raft") return f.carrier ? 0.6 : 1.0;
  if (unit.rider_type) {
    const auto& defs = data::data::units::UNIT_DEFS();
    const auto rider = defs.find(std::string(*unit.rider_type));
    if (rider != defs.end() && rider->second.radius > 0.5) return 0.92;
  }
  return 0.8;
}

// The fire on a badly damaged ship or vehicle; none on the rest.
std::optional<render::effects::Fire> damage_fire(const cw::CUnit& unit, const UnitFrame& f) {
  const auto& def = *unit.def;
  const bool burns =
      def.domain == Domain::sea || (def.domain == Domain::land && f.look->land_kind == LandKind::Vehicle);
  if (!(f.damage > 0.4 && burns)) return std::nullopt;
  // sv runs from 0 to 1 above 40% damage. Damage 0.7 gives sv 0.5, flame 0.4 and smoke 0.7. The
  // fire sits 0.3 radius behind the centre along the facing.
  const double sv = (f.damage - 0.4) / 0.6;
  const double big = f.scale * std::min(def.radius + 0.4, 1.6);
  return render::effects::Fire{
      .x = f.x - 0.3 * def.radius * std::sin(f.facing),
      .y = f.y + 0.25 * big,
      .z = f.z - 0.3 * def.radius * std::cos(f.facing),
      .size = 0.18 * big,
      .flame = std::max(1.4 * sv - 0.3, 0.0),
      .smoke = 0.6 * sv + 0.4,
      .seed = double(unit.id),
  };
}

// The pick entry of a unit: an aircraft in the air (more than 1 above the
// ground g) is picked round its body and from further out.
Entry pick_entry(const cw::CUnit& unit, const UnitFrame& f, double g) {
  const auto& def = *unit.def;
  Entry e{.id = unit.id, .owner = unit.owner, .kind = 0};
  if (def.domain == Domain::air && f.y > g + 1.0) {
    e.x = f.x;
    e.y = f.y;
    e.z = f.z;
    e.radius = std::max(2.4 * def.radius, 0.9);
    e.min_scale = 2.2;
  } else {
    e.x = f.x;
    // A unit on the ground is picked 0.5 above its drawn height.
    e.y = f.y + 0.5;
    e.z = f.z;
    e.radius = std::max(1.3 * def.radius, 0.45);
    e.min_scale = 1.0;
  }
  return e;
}

}  // namespace

void EntityLayer::draw_unit(const FrameArgs& args, const cw::CUnit& unit) {
  if (unit.def == nullptr) return;  // a type the tables do not know cannot be placed
  UnitFrame f;
  if (!follow(args, unit, f)) return;
  turn(args, unit, f);
  // The view margin is 14 for carriers and 6 for others. Dropping the seen entry leaves the unit
  // without shot origins or hull marks until it is drawn again.
  if (!in_view(args.view, f.x, f.z, f.carrier ? 14.0 : 6.0)) {
    seen.erase(unit.id);
    return;
  }
  place(args, unit, f);
  leave_traces(args, unit, f);
}

// Steps 1 to 7: where the unit is drawn and which way it heads.
bool EntityLayer::follow(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  const auto& def = *unit.def;
  const auto [tx, tz] = args.world.render_pos(unit, args.now_ms);
  drawn_units.insert(unit.id);
  const bool air = def.domain == Domain::air;
  // An aircraft with no air state counts as flying. One with state 0 snaps to its target and loses
  // its smoothing.
  f.flying = air && (!unit.air || unit.air->state != 0);
  f.smooth_time = def.domain == Domain::land ? 0.12 : def.domain == Domain::sea ? 0.2 : 0.16;
  if (air && !f.flying) {
    motions.erase(unit.id);
    f.x = tx;
    f.z = tz;
  } else {
    auto [it, made] = motions.try_emplace(unit.id, Motion{tx, tz, 0, 0, args.now});
    Motion& m = it->second;
    // A jump longer than max(0.6 * speed, 2.5) restarts the motion at the target. With speed 2
    // that limit is 2.5.
    if (std::hypot(tx - m.x, tz - m.z) > std::max(def.speed * 0.6, 2.5)) {
      m = Motion{tx, tz, 0, 0, args.now};
    } else {
      // The step is capped at 0.25 s so that a long pause cannot overshoot. A zero step leaves the
      // motion unchanged.
      const double h = std::clamp(args.now - m.time, 0.0, 0.25);
      if (h > 0) {
        std::tie(m.x, m.vx) = smooth_damp(m.x, tx, m.vx, f.smooth_time, h);
        std::tie(m.z, m.vz) = smooth_damp(m.z, tz, m.vz, f.smooth_time, h);
        m.time = args.now;
      }
    }
    f.x = m.x;
    f.z = m.z;
    // The heading follows the smoothed velocity only when it is above 30% of the unit's speed.
    // Otherwise it is left for fishing, the gait or the fallback below.
    if ((f.flying || unit.anim == 1) && std::hypot(m.vx, m.vz) > def.speed * 0.3)
      f.heading = std::atan2(m.vx, m.vz);
  }
  if (def.model == "fishingBoat") fishing_move(args, unit, f);
  f.pose_task = unit.anim;
  if (def.domain == Domain::land) land_gait(args, unit, f);
  if (!f.heading) f.heading = args.world.render_facing(unit, args.now_ms);
  return true;
}

// Steps 8 and 9: the eased facing.
void EntityLayer::turn(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  f.carrier = is_carrier(*unit.def);
  const double heading = *f.heading;
  const auto known = facings.find(unit.id);
  // The first frame starts from the heading itself, so there is no turn.
  const double prev = known != facings.end() ? known->second : heading;
  const double d = wrap(heading - prev);
  // Carriers ease 7% a frame and others 25%. Aircraft use a frame-rate-independent rate, about
  // 0.139 at dt 1/60. f.turn later sets the heel.
  const double k = f.carrier ? 0.07 : unit.def->domain == Domain::air ? 1.0 - std::exp(-9.0 * args.dt) : 0.25;
  f.turn = d * k;
  f.facing = prev + f.turn;
  facings[unit.id] = f.facing;
}

const UnitLook& EntityLayer::look_for(const FrameArgs& args, const cw::CUnit& unit) {
  const cw::PlayerView* owner = player_at(args.world, unit.owner);
  const cw::PlayerView* origin = unit.origin ? player_at(args.world, *unit.origin) : nullptr;
  // Ages are compared as raw bits. All ones stands for having no owner.
  const std::uint64_t age = owner != nullptr ? std::bit_cast<std::uint64_t>(owner->age) : ~std::uint64_t{0};
  const std::string* nation = owner != nullptr ? &owner->info.nation : nullptr;
  const std::string* origin_nation = origin != nullptr ? &origin->info.nation : nullptr;
  const auto same = [](const std::optional<std::string>& kept, const std::string* now) {
    return kept.has_value() == (now != nullptr) && (now == nullptr || *kept == *now);
  };
  // The cached look is reused only while the def, age, both nations and the captive flag are all
  // unchanged. Otherwise it is rebuilt and replaced.
  if (auto it = unit_looks.find(unit.id); it != unit_looks.end()) {
    const UnitLook& l = it->second;
    if (l.def == unit.def && l.age == age && same(l.nation, nation) && same(l.origin_nation, origin_nation) &&
        l.captive == unit.captured)
      return l;
  }
  render::model_keys::UnitModelArgs margs;
  margs.age = owner != nullptr ? owner->age : 1.0;
  if (nation != nullptr) margs.nation = *nation;
  if (origin_nation != nullptr) margs.style = *origin_nation;
  margs.captive = unit.captured;
  UnitLook look;
  look.model = std::make_shared<const std::string>(
      render::model_keys::unit_model(args.library, *unit.def, std::int32_t(unit.id), margs));
  look.land_kind = land_kind(args.library, *look.model);
  std::string key = "unit:" + *look.model;
  // Without a library entry there is no alt_key, and the unit is placed and traced but not drawn.
  if (args.library.has(std::string_view(key)))
    look.alt_key = std::make_shared<const std::string>(std::move(key));
  look.def = unit.def;
  look.age = age;
  if (nation != nullptr) look.nation = *nation;
  if (origin_nation != nullptr) look.origin_nation = *origin_nation;
  look.captive = unit.captured;
  return unit_looks.insert_or_assign(unit.id, std::move(look)).first->second;
}

// Steps 11 to 21: height, look, scale, placement, tint, pose and instance.
void EntityLayer::place(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  const auto& def = *unit.def;
  f.ground = ground_under(args, unit, f);
  f.y = f.ground;
  f.damage = 1.0 - unit.hp / std::max(unit.max_hp, 1.0);
  f.look = &look_for(args, unit);

  // A unit counts as on a farm while working (anim 4, or anim 3 with task 9) within half a farm's
  // size plus 1.6 of its centre in both x and z.
  const bool working = unit.anim == 4 || (unit.anim == 3 && unit.task == 9);
  f.on_farm = working && std::any_of(farms.begin(), farms.end(), [&](const std::array<double, 3>& farm) {
                return std::max(std::abs(farm[0] - f.x), std::abs(farm[1] - f.z)) < farm[2] * 0.5 + 1.6;
              });

  f.scale = scale_of(unit, f);
  if (f.carrier) {
    const cw::PlayerView* owner = player_at(args.world, unit.owner);
    // A ride keeps both the drawn and the server pose of the carrier, and whether its owner's age
    // is 8 or more.
    rides.push_back(
        Ride{f.x, f.z, f.y, f.facing, unit.x, unit.z, unit.facing, owner != nullptr && owner->age >= 8});
  }

  switch (def.domain) {
    case Domain::air:
      air_place(args, unit, f);
      break;
    case Domain::sea:
      sea_place(args, unit, f);
      break;
    case Domain::land:
      land_place(args, unit, f);
      break;
  }
  f.tint = color(args.world, unit.owner);
  switch (def.domain) {
    case Domain::air:
      air_pose(args, unit, f);
      break;
    case Domain::sea:
      sea_pose(args, unit, f);
      break;
    case Domain::land:
      land_pose(args, unit, f);
      break;
  }
  shown_facings[unit.id] = f.facing;

  if (f.look->alt_key) {
    const Mat4 m = render::scatter::trs(f.x, f.y, f.z, f.facing, f.scale, f.scale, f.scale, f.pitch, f.roll);
    const bool foot = def.domain == Domain::land && f.look->land_kind == LandKind::Foot;
    // The lod radius is at least 1.2.
    const double r = float(std::max(def.radius * 2.6 * f.scale, 1.2));
    const std::uint8_t level = lod(r, {f.x, f.y, f.z}, args.camera);
    args.batches.push_alpha(args.library, *f.look->alt_key,
                            foot ? batches::ShaderVariant::Human : batches::ShaderVariant::Rig, level, 1.0F,
                            mat_inst(m, f.tint), &f.pose);
  }
}

// Steps 22 to 26: what the other layers read of the unit this frame.
void EntityLayer::leave_traces(const FrameArgs& args, const cw::CUnit& unit, const UnitFrame& f) {
  const auto& def = *unit.def;
  // This floor is -0.1, not the -0.15 used for standing height.
  const double g = std::max(terrain::height_at(args.world.map, f.x, f.z), -0.1);
  const UnitLook& look = *f.look;
  auto [it, made] = seen.try_emplace(unit.id);
  Seen& s = it->second;
  // The model pointers are replaced only when the look's model pointer changes.
  if (made || s.model != look.model) {
    s.model = look.model;
    s.alt_key = look.alt_key;
  }
  s.land_kind = std::uint8_t(look.land_kind);
  s.x = f.x;
  s.y = f.y;
  s.z = f.z;
  s.facing = f.facing;
  s.owner = std::uint32_t(unit.owner);
  s.domain = std::uint8_t(def.domain);
  s.radius = def.radius;
  s.scale = f.scale;
  s.ground = g;
  s.time = args.now;
  s.pose = f.pose;

  if (const std::optional<render::effects::Fire> fire = damage_fire(unit, f)) fires.push_back(*fire);

  const bool air = def.domain == Domain::air;
  // The shadow of an aircraft lies on the ground under it, while other units cast it at their
  // drawn height.
  args.fx.decal(6, render::fx::flat(f.x, (air ? g : f.y) + 0.03, f.z, 0, 3.0 * def.radius), {0, 0, 0}, 1.0);
  drawn_pos[unit.id] = {f.x, f.y, f.z};

  // Units on a deck get no pick entry.
  if (f.on_deck) return;
  entries.push_back(pick_entry(unit, f, g));
}

}  // namespace gd::entities
