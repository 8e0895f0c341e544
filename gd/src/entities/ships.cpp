/*
 * Sea units for the entity layer: fishing boats circling while their nets are out, ship sway, heel
 * and diving, turret, recoil and net poses, and a per-model record of gun points read from the
 * model rig. fishing_move runs inside follow and keeps a FishWork per unit id in fish_work;
 * sea_pose reads that same entry later in the frame to pose the nets. sea_place keeps dive
 * progress per id in dives, and sea_pose keeps the turret angle in turrets and reads the shot
 * times that note_shot writes. ship_guns fills ship_guns_cache by model name, and shot origins and
 * hull marks look ships up there.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "core/src/net/client_world.hpp"
#include "data/src/map/terrain.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/fx.hpp"
#include "render/src/model_keys.hpp"
#include "render/src/pose_channel.hpp"
#include "render/src/ship_anim.hpp"

namespace gd::entities {

namespace terrain = data::map::terrain;
namespace sa = render::ship_anim;
namespace rp = render::pose;

namespace {

// An angle brought into (-pi, pi] by whole turns (non-finite ones as they are).
double wrap_turn(double a) {
  if (!std::isfinite(a)) return a;
  // fmod keeps the sign of a, so the result lies in (-TAU, TAU) and one correction on either side
  // is enough. For example, 4 stays 4 after fmod, is above PI, and becomes about -2.283.
  a = std::fmod(a, TAU);
  if (a > PI) a -= TAU;
  if (a <= -PI) a += TAU;
  return a;
}

// How far a fishing boat sails out and how fast it circles, by the boat its
// owner's age builds.
std::pair<double, double> fishing_reach(double age) {
  // The first value is the radius of the circle and the second is its rate in radians per second.
  // Any other boat key gets {0.25, 0.08}.
  const std::string_view boat = render::model_keys::fishing_model(age);
  if (boat == "sternTrawler" || boat == "sideTrawler") return {0.55, 0.16};
  if (boat == "steamDrifter" || boat == "fishingBuss") return {0.2, 0.05};
  return {0.25, 0.08};
}

// How deep a submarine's sail rides below the surface when dived; none for
// a ship that cannot dive.
std::optional<double> sail_depth(std::string_view model) {
  if (model.starts_with("attackSub")) return 0.16;
  if (model.starts_with("submarine")) return 0.13;
  return std::nullopt;
}

bool is_sail_model(std::string_view model) {
  static constexpr std::array<std::string_view, 8> SAIL{"caravel", "carrack",  "frigate",   "manOWar",
                                                        "galleon", "ironclad", "bombKetch", "bombVessel"};
  return std::find(SAIL.begin(), SAIL.end(), model) != SAIL.end();
}

}  // namespace

// Step 5: a fishing boat circles over its ground while its nets are out.
void EntityLayer::fishing_move(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  const auto& players = args.world.players;
  // An owner index outside the player list, such as -1, sails with age 1.0.
  const double age = unit.owner >= 0 && std::size_t(unit.owner) < players.size()
                         ? players[std::size_t(unit.owner)].age
                         : 1.0;
  const auto [reach, turn_rate] = fishing_reach(age);

  // A new entry starts with the nets in and a phase taken from the id, so boats do not circle in
  // step. The NaN centre makes the first call always run the open-water test.
  auto [it, made] = fish_work.try_emplace(
      unit.id,
      FishWork{args.now, 0.0, double(unit.id) * 1.3, std::numeric_limits<double>::quiet_NaN(), 0.0, false});
  FishWork& w = it->second;
  // While anim is 3 the cast rises by 0.5 a second, so it is full after 2 s. Otherwise it falls to
  // zero over 1.5 s.
  if (unit.anim == 3) {
    w.cast = std::clamp(w.cast + 0.5 * args.dt, 0.0, 1.0);
  } else {
    // `since` stays where the nets started coming in until they are all in.
    if (w.cast <= 0) w.since = args.now;
    w.cast = std::clamp(w.cast - args.dt / 1.5, 0.0, 1.0);
  }

  // The test is redone only after the unoffset position has drifted more than 0.5 in x or z from
  // where it was last made, so the circling offset added below never retriggers it.
  if (std::isnan(w.centre_x) || std::abs(w.centre_x - f.x) > 0.5 || std::abs(w.centre_z - f.z) > 0.5) {
    const double r = 0.6 + reach;
    bool open = true;
    // Eight points are checked at 45 degree steps on a circle of radius 0.6 + reach, which is 1.15
    // for a trawler. Every point must lie below -0.12, and the loop stops at the first point that
    // does not.
    for (int k = 0; k < 8 && open; ++k) {
      const double a = k * PI / 4;
      open = terrain::height_at(args.world.map, f.x + std::sin(a) * r, f.z + std::cos(a) * r) < -0.12;
    }
    w.open_water = open;
    w.centre_x = f.x;
    w.centre_z = f.z;
  }

  if (w.open_water && w.cast > 0) {
    // The phase and the radius both scale with cast, so the circle slows and shrinks to the true
    // position as the nets come in.
    w.phase += turn_rate * args.dt * w.cast;
    const double r = reach * w.cast;
    f.x += r * std::sin(w.phase);
    f.z += r * std::cos(w.phase);
    // The heading is the tangent of the circle. Below a cast of 0.2 the boat keeps its sailing
    // heading.
    if (w.cast > 0.2) f.heading = std::atan2(std::cos(w.phase), -std::sin(w.phase));
  }
}

// Step 16: sway, heel, damage list, diving and the rings of own submerged boats.
void EntityLayer::sea_place(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  const auto& def = *unit.def;
  // Sway amplitude is 0.35 for carriers. For other ships it grows with radius up to 1.1, so radius
  // 1 gives 0.9.
  const double amp = f.carrier ? 0.35 : std::min(def.radius * 0.4 + 0.5, 1.1);
  const double seed = double(unit.id) * 0.37;
  const bool moving = unit.anim == 1;

  double pitch = sa::curve(sa::SHIP_PITCH_WAVE, args.now / 9 + seed) * amp;
  if (moving) pitch = pitch * 1.5 + 0.012;
  // A ship heels against its turn, up to 0.1 either way. A turn of 0.005 gives -0.05.
  double roll =
      sa::curve(sa::SHIP_ROLL_WAVE, args.now / 7.5 + seed * 1.3) * amp + std::clamp(-10 * f.turn, -0.1, 0.1);

  // max_hp is floored at 1 so a zero maximum cannot divide by zero.
  const double damage = 1.0 - unit.hp / std::max(unit.max_hp, 1.0);
  if (damage > 0.35) {
    // Past 35% damage the list grows linearly until zero hp. For example, damage 0.675 gives k
    // 0.5, a roll of ±0.08 and a pitch of +0.02. The id's parity picks the side.
    const double k = (damage - 0.35) / 0.65;
    roll += unit.id % 2 == 1 ? k * 0.16 : -k * 0.16;
    pitch += k * 0.04;
  }

  // Only submarine models dive. f.look was set by place before this call.
  if (const auto depth = sail_depth(*f.look->model)) {
    const double sail = *depth * f.scale;
    const double h = terrain::height_at(args.world.map, f.x, f.z);
    const bool deep = terrain::tile_at_f(args.world.map, f.x, f.z).value_or(0) == 0;
    // Diving needs tile 0 (a missing tile counts as 0) and water depth -0.1 - h above the hull's
    // 0.3 * scale plus the sail depth. A submarine at scale 1 needs h below -0.53.
    const double target = deep && -0.1 - h > 0.3 * f.scale + sail ? 1.0 : 0.0;
    // A new entry starts at its target, so a boat first seen dived is drawn dived at once.
    auto [it, made] = dives.try_emplace(unit.id, target);
    double& dive = it->second;
    // Going down takes 5 s and surfacing takes 3.5 s.
    dive = dive < target ? std::min(dive + args.dt / 5, target) : std::max(dive - args.dt / 3.5, target);
    // The pitch bump peaks halfway through the change, at +0.09 going down and -0.07 coming up.
    if (std::abs(target - dive) > 0.001) pitch += std::sin(PI * dive) * (target > dive ? 0.09 : -0.07);
    // Fully dived, the ship sinks by its sail depth and keeps 40% of its pitch and 20% of its
    // roll.
    f.y -= sail * dive;
    pitch *= 1 - 0.6 * dive;
    roll *= 1 - 0.8 * dive;
  }

  // Own boats under water stay findable: rings spreading over the spot.
  const bool submerged = def.stealth.value_or(false) &&
                         terrain::tile_at_f(args.world.map, unit.x, unit.z) == std::optional<std::uint8_t>(0);
  if (submerged && unit.owner == args.world.me) {
    // Two rings run half a cycle apart. Each repeats every 1/0.6, about 1.67 s, and grows from 1.1
    // to 2.8 times its base while fading from 0.6 to 0.
    for (const double off : {0.0, 0.5}) {
      const double q = 0.6 * args.now + 0.31 * double(unit.id) + off;
      const double p = q - std::floor(q);
      const double s = def.radius * std::max(0.6, f.scale) * (1.7 * p + 1.1) * 2;
      args.fx.decal(0, render::scatter::trs(f.x, -0.06, f.z, 0, s, 1, s), {1.0, 0.3, 0.15}, (1 - p) * 0.6);
    }
  }
  f.pitch = pitch;
  f.roll = roll;
}

// Step 18: turret, ship pose, gun recoil and nets.
void EntityLayer::sea_pose(const FrameArgs& args, const cw::CUnit& unit, UnitFrame& f) {
  const auto& def = *unit.def;
  const std::string& model = *f.look->model;
  const auto& world = args.world;

  // t is the turret angle relative to the drawn facing. It is kept per id across frames.
  double t = 0;
  if (const auto it = turrets.find(unit.id); it != turrets.end()) t = it->second;
  if (unit.anim == 2) {
    // Linear in the units for every attacking ship; kept simple on purpose.
    const cw::CUnit* best = nullptr;
    // Targets farther than 16 are ignored. Units inside something, units of the same owner and
    // non-enemies are skipped.
    double best_d = 16;
    for (const auto& slot : world.units.slots) {
      if (!slot) continue;
      const cw::CUnit& other = slot->second;
      if (other.inside || other.owner == unit.owner || !world.is_enemy(unit.owner, other.owner)) continue;
      const double d = std::hypot(other.x - unit.x, other.z - unit.z);
      if (d < best_d) {
        best_d = d;
        best = &other;
      }
    }
    // The turret eases 12% a frame toward the bearing, wrapped so it turns the short way. Being 1
    // rad off moves it 0.12 rad this frame.
    if (best != nullptr) t += wrap_turn(std::atan2(best->x - unit.x, best->z - unit.z) - f.facing - t) * 0.12;
  } else {
    // When not attacking, the turret relaxes toward straight ahead by 6% a frame.
    t *= 0.94;
  }
  turrets[unit.id] = t;

  render::pose::ship_pose_for(f.pose, render::pose::ShipArgs{model, unit.anim == 1, unit.anim == 2, args.now,
                                                             double(unit.id), t, def.attack_rate});
  // This call fills ship_guns_cache for the model, which ship_shot_origin and mark_hull look up by
  // name.
  ship_guns(args.library, model);

  const auto shot = shot_times.find(unit.id);
  const double since =
      shot == shot_times.end() ? std::numeric_limits<double>::infinity() : args.now - shot->second;
  // The recoil curve spans one attack interval, at least 0.5 s. With a rate of 2, a shot 0.5 s ago
  // reads the curve at 0.25.
  const double rate = std::max(def.attack_rate, 0.5);
  f.pose[rp::slot(rp::Ch::recoil)] =
      since < rate ? float(sa::curve(sa::GUN_RECOIL, since / rate) * 0.07) : 0.0F;

  if (render::pose::is_fishing_model(model)) {
    const auto w = fish_work.find(unit.id);
    // A boat without a FishWork entry is posed with its nets in.
    render::pose::fishing_pose(f.pose, model, w == fish_work.end() ? 0.0 : args.now - w->second.since,
                               w == fish_work.end() ? 0.0 : w->second.cast);
  }
}

std::shared_ptr<const ShipGuns> EntityLayer::ship_guns(const meshes::ModelLibrary& library,
                                                       const std::string& model) {
  if (const auto it = ship_guns_cache.find(model); it != ship_guns_cache.end()) return it->second;
  const auto* m = library.model("unit:" + model);
  // Nothing is cached, so a later call can still find the model.
  if (m == nullptr) return nullptr;  // not stored: the model may load later
  auto g = std::make_shared<ShipGuns>();
  g->rig = rig_bones(*m);
  // A gun is a bone tagged 1 whose parent's second code is the aim channel in either sign. Its
  // point is pushed 0.22 further along z.
  for (std::size_t i = 0; i < g->rig.size(); ++i) {
    const auto& b = g->rig[i];
    // A parent index past the list comes from a damaged pack: such a bone
    // is no gun, and is never followed.
    if (b.tag != 1 || b.parent < 0 || std::size_t(b.parent) >= g->rig.size()) continue;
    if (std::abs(g->rig[std::size_t(b.parent)].codes[1]) != rp::code(rp::Ch::aim)) continue;
    g->guns.emplace_back(std::int16_t(i), std::array<double, 3>{b.pos[0], b.pos[1], b.pos[2] + 0.22});
  }
  const auto& mn = m->min;
  const auto& sz = m->size;
  // Hull proportions come from the model bounds. aft and fore sit at 25% and 70% of the length
  // from the stern, and the port height is 12% of the height, kept within [0.12, 0.35]; a height
  // of 2 gives 0.24.
  g->half_beam = 0.5 * sz[0];
  g->aft = mn[2] + 0.25 * sz[2];
  g->fore = mn[2] + 0.7 * sz[2];
  g->port = std::clamp(0.12 * sz[1], 0.12, 0.35);
  g->stern = mn[2];
  g->length = sz[2];
  g->sail = is_sail_model(model);
  std::shared_ptr<const ShipGuns> out = std::move(g);
  ship_guns_cache.emplace(model, out);
  return out;
}

}  // namespace gd::entities
