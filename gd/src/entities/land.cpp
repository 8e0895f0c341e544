/*
 * Places and poses land units each frame: land_gait (step 6) tracks each unit's measured speed,
 * stride phase and stillness in `gaits`, land_place (step 16) adds vehicle tilt, recoil and soot
 * or the bob, lunge and lean of soldiers and riders, and land_pose (step 18) builds the pose and,
 * for vehicles, lays the gun. Per-unit state lives in tables keyed by unit id (`gaits`, `tilts`,
 * `puff_times`, `gun_lays`), read alongside `shot_times`, `blow_times` and `aims`. Rigs are cached
 * per model name in `bodies` and `gun_rigs`, failures included.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "core/src/net/client_world.hpp"
#include "data/src/map/terrain.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/combat.hpp"
#include "render/src/engine_pose.hpp"
#include "render/src/fx.hpp"
#include "render/src/ground.hpp"

namespace gd::entities {

namespace terrain = data::map::terrain;
namespace sk = render::skeleton;

namespace {

// Returned by `since` for an id with no recorded time, so recoil and pose timers see an event that
// never happened as infinitely old.
constexpr double INF = std::numeric_limits<double>::infinity();

// An angle brought into [-pi, pi] by whole turns (non-finite ones as they are).
double wrap_pi(double a) {
  // fmod keeps the sign, so one step each way finishes the wrap: 4.0 stays 4.0 after fmod, then
  // becomes 4.0 - 2*pi = -2.283.
  if (!std::isfinite(a)) return a;
  a = std::fmod(a, 2.0 * PI);
  if (a > PI) a -= 2.0 * PI;
  if (a < -PI) a += 2.0 * PI;
  return a;
}

double since(const IdMap<double>& times, std::uint32_t id, double now) {
  const auto it = times.find(id);
  return it == times.end() ? INF : now - it->second;
}

}  // namespace

std::vector<sk::RigBone> rig_bones(const assets::packs::PackModel& model) {
  std::vector<sk::RigBone> out;
  out.reserve(model.bones.size());
  for (const auto& b : model.bones) out.push_back(sk::RigBone{b.pos, b.parent, b.codes, b.tag});
  return out;
}

// Step 6: the walking gait. Runs before the view test, so also for units
// out of view.
void EntityLayer::land_gait(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  const auto& def = *unit.def;
  // A new gait starts at the current position and time, so its first call has h = 0 and changes
  // nothing.
  auto [it, made] = gaits.try_emplace(unit.id, Gait{f.x, f.z, args.now, 0.0, double(unit.id) * 1.7, 0.0});
  Gait& g = it->second;
  const double h = args.now - g.last_time;
  // Skips frames where the clock did not advance, which would divide by zero below.
  if (h > 0) {
    const double cap = def.speed * 1.5;
    const double q = std::hypot(f.x - g.last_x, f.z - g.last_z) / h;
    // Measured speed is capped at 1.5 times the unit's speed: with speed 2, moving 0.5 in 0.1 s
    // gives 5, capped to 3.
    const double v = std::isnan(q) ? cap : std::min(cap, q);
    g.speed += (v - g.speed) * std::min(4.0 * h, 1.0);
    // The cadence never drops below 35% of the unit's speed, so the stride keeps turning while it
    // slows.
    g.phase += render::pose::cadence(std::max(g.speed, def.speed * 0.35)) * h;
    // Stillness builds up only while measured speed stays under 12% of the unit's speed; any
    // faster frame resets it.
    g.still = v < def.speed * 0.12 ? g.still + h : 0.0;
    g.last_x = f.x;
    g.last_z = f.z;
    g.last_time = args.now;
  }
  // A unit ordered to move that has not moved for a while stands idle.
  f.pose_task = unit.anim == 1 && g.still >= 0.3 ? 0 : unit.anim;
}

// A vehicle eased toward the slope of the ground under it, along and across.
void EntityLayer::tilt_vehicle(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  // Samples lie r ahead and behind along the facing and w to each side, with r at least 0.35.
  const double r = std::max(unit.def->radius * 0.9, 0.35), w = 0.7 * r;
  const double s = std::sin(f.facing), c = std::cos(f.facing);
  const auto H = [&](double x, double z) {
    return std::max(terrain::height_at(args.world.map, x, z), -0.15);
  };
  // Height behind minus height ahead over 2r: with r = 1, 0.2 behind and 0 ahead, pitch is
  // atan2(0.2, 2) = 0.0997 rad; heights below -0.15 count as -0.15.
  const double pitch_t = std::atan2(H(f.x - s * r, f.z - c * r) - H(f.x + s * r, f.z + c * r), 2 * r);
  const double roll_t = std::atan2(H(f.x + c * w, f.z - s * w) - H(f.x - c * w, f.z + s * w), 2 * w);
  auto [it, made] = tilts.try_emplace(unit.id, pitch_t, roll_t);
  // Eases stored tilt toward the target at 8 per second, at most all the way in one frame.
  const double k = std::min(8.0 * args.dt, 1.0);
  it->second.first += (pitch_t - it->second.first) * k;
  it->second.second += (roll_t - it->second.second) * k;
  f.pitch = it->second.first;
  f.roll = it->second.second;
}

// Soot from the back of a moving engine, at most one puff every 0.22 s.
void EntityLayer::puff_soot(const FrameArgs& args, const cw::CUnit& unit, const UnitFrame& f) {
  auto [puff, first] = puff_times.try_emplace(unit.id, args.now);
  // A newly made entry has an age of zero, so the first puff waits 0.22 s; the negated test also
  // rejects NaN.
  if (!(args.now - puff->second > 0.22)) return;
  puff->second = args.now;
  const double back = unit.def->radius * f.scale;
  const double sf = std::sin(f.facing), cf = std::cos(f.facing);
  static const render::fx::Rgb SOOT = render::ground::three_color("#5f5a55");
  args.fx.particle(render::fx::Particle{
      .pos = {f.x - sf * back * 0.95, f.y + 0.28 * f.scale, f.z - cf * back * 0.95},
      .vel = {-0.25 * sf, 0.35, -0.25 * cf},
      .born = args.now_ms,
      .life = 1.4,
      .size = 0.12 * f.scale,
      .grow = 1.6,
      .color = SOOT,
      .alpha = 0.4,
      .kind = 1,
  });
}

// Step 16: on the ground.
void EntityLayer::land_place(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  const auto& def = *unit.def;
  const LandKind kind = f.look->land_kind;
  if (kind == LandKind::Vehicle) {
    tilt_vehicle(args, unit, f);
    if (const auto* engine = render::engine_pose::engine_for(*f.look->model)) {
      const double t = since(shot_times, unit.id, args.now);
      if (engine->recoil) {
        // Recoil depth depends on engine kind and on the engine's recoil, capped at 1.2. The pulse
        // rises, decays and oscillates: at t = 0.05 it is 0.865 * 0.819 * 0.900 = 0.638 of a;
        // after 1.2 s nothing is applied.
        const double base = engine->kind == 4 ? 0.06 : engine->kind == 2 ? 0.035 : 0.0;
        const double a = base * std::min(*engine->recoil, 1.2);
        if (t < 1.2 && a > 0) f.pitch -= a * (1 - std::exp(-40 * t)) * std::exp(-4 * t) * std::cos(9 * t);
      }
      // Soot only while the pose task is 1 and the engine kind is 4.
      if (f.pose_task == 1 && engine->kind == 4) puff_soot(args, unit, f);
    }
    return;
  }
  // Soldiers and riders.
  f.pitch = f.roll = 0;
  if (f.pose_task == 1) {
    const auto g = gaits.find(unit.id);
    const double phase = g != gaits.end() ? g->second.phase : 0.0;
    // The bob peaks twice per stride cycle because of the absolute cosine.
    f.y += 0.045 * std::abs(std::cos(phase));
    f.pitch = kind == LandKind::Mounted ? 0.05 : 0.0;
  } else if (unit.anim == 2) {
    if (def.range <= 1.5) {
      // Only the positive half of the sine pushes, so the unit lunges forward up to 0.14 and never
      // back; the id offsets the beat per unit.
      const double lunge =
          std::max(std::sin(args.now * render::pose::strike_beat_rate(def.attack_rate) + double(unit.id)),
                   0.0) *
          0.14;
      f.x += std::sin(f.facing) * lunge;
      f.z += std::cos(f.facing) * lunge;
    }
  } else if ((unit.anim == 3 || unit.anim == 4) && kind == LandKind::Mounted) {
    // Riders at anim 3 or 4 rock while on a farm or at task 3, else hold a slight lean.
    f.pitch = f.on_farm || unit.task == 3
                  ? 0.12 + 0.16 * std::max(std::sin(3.2 * args.now + double(unit.id)), 0.0)
                  : 0.04;
  }
}

std::shared_ptr<const render::combat::Body> EntityLayer::body_for(const meshes::ModelLibrary& library,
                                                                  const std::string& model) {
  // The cache also holds null, so a model with no usable body is not looked up again.
  if (auto it = bodies.find(model); it != bodies.end()) return it->second;
  std::shared_ptr<const render::combat::Body> body;
  if (const auto* m = library.model("unit:" + model); m != nullptr) {
    const std::vector<sk::RigBone> bones = rig_bones(*m);
    if (auto rig = sk::BodyRig::from_bones(bones)) {
      auto made = std::make_shared<const render::combat::Body>(
          std::move(*rig), m->weapon ? std::optional<std::string_view>(*m->weapon) : std::nullopt);
      // A body that holds nothing poses like no body at all.
      if (made->wield != render::combat::Wield::none || made->rig.weapon) body = std::move(made);
    }
  }
  bodies.emplace(model, body);
  return body;
}

std::shared_ptr<const sk::GunRig> EntityLayer::gun_rig_for(const meshes::ModelLibrary& library,
                                                           const std::string& model) {
  if (auto it = gun_rigs.find(model); it != gun_rigs.end()) return it->second;
  std::shared_ptr<const sk::GunRig> rig;
  if (const auto* m = library.model("unit:" + model); m != nullptr) {
    const std::vector<sk::RigBone> bones = rig_bones(*m);
    if (auto made = sk::GunRig::from_bones(bones)) rig = std::make_shared<const sk::GunRig>(std::move(*made));
  }
  // Null is cached too, so a model lacking a gun rig is tried once.
  gun_rigs.emplace(model, rig);
  return rig;
}

// Far soldiers reuse last frame's pose in some frames, spread by id:
// whether this is such a frame (the pose is then copied into f).
bool EntityLayer::reuse_far_pose(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  const double r = float(std::max(unit.def->radius * 2.6 * f.scale, 1.2));
  const float dx = args.camera.x - float(f.x), dy = args.camera.y - float(f.y),
              dz = args.camera.z - float(f.z);
  // Projected size in pixels: r times the camera factor over the distance, with the distance
  // floored at 0.01.
  const float px = float(r) * args.camera.k / std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 0.01F);
  if (px > 90.0F) return false;
  // Between 34 and 90 px a fresh pose comes every second pass, below 34 every third; adding the id
  // spreads the fresh frames over units.
  const std::uint64_t step = px > 34.0F ? 2 : 3;
  const auto s = seen.find(unit.id);
  // A unit with no `seen` entry has no pose to reuse and is posed fresh.
  if ((passes + unit.id) % step == 0 || s == seen.end()) return false;
  f.pose = s->second.pose;
  return true;
}

// Step 18: the pose.
void EntityLayer::land_pose(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  const auto& def = *unit.def;
  const std::string& model = *f.look->model;
  const LandKind kind = f.look->land_kind;
  // On a farm both the pose state and its task detail are forced to 3.
  const std::int32_t pose_task = f.on_farm ? 3 : f.pose_task;
  const std::int32_t detail = f.on_farm ? 3 : unit.task;
  double cycle = def.attack_rate;
  // A measured shot interval replaces the attack rate only when over 1.2 times it, capped at 3
  // times: with rate 1, 2.5 gives 2.5, 5 gives 3, 1.1 keeps 1.
  if (const auto iv = shot_intervals.find(unit.id);
      iv != shot_intervals.end() && iv->second > 1.2 * def.attack_rate)
    cycle = std::min(iv->second, 3 * def.attack_rate);
  const bool cavalry =
      def.cls == data::data::types::UnitClass::lightCav || def.cls == data::data::types::UnitClass::heavyCav;
  const bool mounted = render::pose::is_mounted(cavalry, model);
  const double since_blow = since(blow_times, unit.id, args.now);
  const double since_shot = since(shot_times, unit.id, args.now);
  // Vehicles get no body, so they are never reused by `reuse_far_pose` and always posed fresh.
  const auto body = kind == LandKind::Vehicle ? nullptr : body_for(args.library, model);

  const bool posed = body && reuse_far_pose(args, unit, f);
  if (!posed) {
    const auto g = gaits.find(unit.id);
    render::pose::PoseInput input{.speed = def.speed,
                                  .interval = cycle,
                                  .since_blow = since_blow,
                                  .id = unit.id,
                                  .state = pose_task,
                                  .task = detail,
                                  .mounted = mounted};
    render::pose::PoseFrame frame{
        .model = model,
        .stride = g != gaits.end() ? std::optional<double>(g->second.phase) : std::nullopt,
        .time = args.now,
        .x = f.x,
        .z = f.z,
        .since_shot = since_shot,
        .biped = kind == LandKind::Foot,
        .body = body.get()};
    poser.pose_body(input, frame, f.pose);
  }

  // Runs after the pose is built so the gun slots written there are not overwritten.
  if (kind == LandKind::Vehicle) lay_gun(args, unit, f);

  if (model.starts_with("citizen:captive_")) {
    // Tinted by `origin` when set, else the owner; an id outside the player list falls back to the
    // unit's own tint.
    const std::int32_t who = unit.origin ? *unit.origin : unit.owner;
    const bool valid = who >= 0 && std::size_t(who) < args.world.players.size();
    const Tint col = valid ? color(args.world, who) : f.tint;
    render::pose::captive_pose(f.pose, {col[0], col[1], col[2]});
  }
}

void EntityLayer::lay_gun(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  const std::string& model = *f.look->model;
  const auto rig = gun_rig_for(args.library, model);
  if (!rig) return;
  const auto& def = *unit.def;
  const bool aa = model == "aaGun";
  double yaw_t = 0, pitch_t = 0;
  const auto aim = aims.find(unit.id);
  // A stored aim is followed while attacking or for 3 s after it was set; older aims fall through
  // to the idle branch.
  if (aim != aims.end() && (unit.anim == 2 || args.now - std::get<3>(aim->second) < 3.0)) {
    const auto& [ax, az, at_air, t] = aim->second;
    const double d = std::hypot(ax - f.x, az - f.z);
    yaw_t = wrap_pi(std::atan2(ax - f.x, az - f.z) - f.facing);
    if (model == "artillery" || model == "fieldGun")
      pitch_t = std::asin(std::clamp(d / std::max(def.range, 1.0), 0.0, 1.0)) * 0.55;
    else if (aa)
      pitch_t = at_air ? std::atan2(2.4, std::max(d, 0.5)) - 0.93 : -0.88;
    else
      pitch_t = d * 0.004 + 0.012;
  } else if (rig->turn && !aa) {
    const double id = double(unit.id);
    yaw_t = std::sin(1.3 * id + 0.23 * args.now) * 0.35 * std::sin(0.11 * args.now + id);
  }
  // `[]` makes a zero lay for a unit seen here first, so its gun starts centred and slews to the
  // target.
  auto& lay = gun_lays[unit.id];
  const double rate = aa ? 1.6 : 0.9;
  // Slew is rate-limited: yaw at 1.6 rad/s for `aaGun`, else 0.9, through the wrapped difference
  // so it turns the short way; at dt 0.016 and 0.9 that is at most 0.0144 rad.
  lay.first += std::clamp(wrap_pi(yaw_t - lay.first), -rate * args.dt, rate * args.dt);
  lay.second += std::clamp(pitch_t - lay.second, -0.5 * args.dt, 0.5 * args.dt);
  if (rig->turn) sk::write_slot(f.pose, *rig->turn, lay.first);
  // The lift slot receives the pitch negated.
  if (rig->lift) sk::write_slot(f.pose, rig->lift->slot, -lay.second);
}

}  // namespace gd::entities
