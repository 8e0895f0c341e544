// What stays on screen after a death (corpses and wrecks, collapsing
// buildings, the rubble and embers of ruins), the easing the layer smooths
// its per-building values with, and the layer's part in tree felling.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/src/net/client_world.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/entities/mod.hpp"
#include "render/src/fx.hpp"
#include "render/src/pose_channel.hpp"

namespace gd::entities {

namespace js = data::util::js;
namespace terrain = data::map::terrain;
namespace rp = render::pose;

namespace {

// A unit drops into its death pose within this time.
constexpr double DROP_TIME = 0.12;
// Its ground mark shrinks to a tenth over its last seconds.
constexpr double MARK_FADE = 1.1;
// Duration of a collapse in seconds; `update_collapses` drops a collapse after this time.
constexpr double COLLAPSE_TIME = 1.8;
// Seconds a ruin's rubble and embers remain.
constexpr double RUIN_LIFE = 45.0;
// The first pose values are the figure's; the rest belong to the model's
// own parts, which the death pose alone moves.
constexpr std::size_t FIGURE_VALUES = 32;

std::string_view collapse_pose_name(std::string_view typ) {
  const auto& defs = data::data::buildings::BUILDING_DEFS();
  const auto it = defs.find(typ);
  return it == defs.end() ? std::string_view{} : std::string_view(it->second->model);
}

}  // namespace

double EntityLayer::ease(IdMap<double>& map, std::uint32_t id, double target, double dt, double rate) {
  const auto [it, first] = map.try_emplace(id, target);
  if (first) return target;
  const double step = dt * rate;
  it->second += std::clamp(target - it->second, -step, step);
  return it->second;
}

void EntityLayer::update_corpses(const FrameArgs& args) {
  const double now = args.now;
  std::erase_if(corpses, [&](const Corpse& c) {
    // The negated test also removes a corpse with a NaN age, before anything is drawn.
    return !(now - c.death_time < render::pose::corpse_life(render::pose::CorpseKind(c.kind)));
  });
  for (const Corpse& c : corpses) {
    const auto kind = render::pose::CorpseKind(c.kind);
    const double a = now - c.death_time;
    const double life = render::pose::corpse_life(kind);

    Pose pose{};
    render::pose::death_pose(pose, *c.model, a, c.seed);
    // Over the first 0.12 s the figure's values blend from the saved pose into the death pose (a =
    // 0.06 is halfway), while the model's own parts take the death pose at once.
    const float w = float(std::min(a / DROP_TIME, 1.0));
    for (std::size_t i = 0; i < FIGURE_VALUES; ++i) pose[i] = c.pose[i] + (pose[i] - c.pose[i]) * w;

    // Its sink is the lift and its extra the slide of the body.
    const render::pose::DeathState st = render::pose::death_state(kind, a, c.seed, c.fall);
    const double x = c.x + js::sin(c.facing) * st.extra;
    const double z = c.z + js::cos(c.facing) * st.extra;
    const double y = c.y + st.sink;
    const Tint tint = color(args.world, std::int32_t(c.owner));
    const bool wreck = kind == render::pose::CorpseKind::Vehicle || kind == render::pose::CorpseKind::Ship ||
                       kind == render::pose::CorpseKind::Aircraft;

    // Without a model key no body is drawn, but wreck fire and the ground mark still appear.
    if (c.alt_key) {
      const Mat4 m = render::scatter::trs(x, y, z, c.facing, c.scale, c.scale, c.scale, st.pitch, st.roll);
      batches::ShaderVariant variant = batches::ShaderVariant::Charred;
      if (!wreck)
        variant = c.land_kind == std::uint8_t(LandKind::Foot) ? batches::ShaderVariant::Human
                                                              : batches::ShaderVariant::Rig;
      const double r = std::max(2.6 * c.radius * c.scale, 1.2);
      args.batches.push_alpha(args.library, *c.alt_key, variant, lod(r, {x, y, z}, args.camera), 1.0F,
                              mat_inst(m, tint), &pose);
    }

    if (wreck) {
      const double t = a / life;
      const double s = std::min(c.radius + 0.5, 1.4);
      const bool ship = kind == render::pose::CorpseKind::Ship;
      // A ship's flames fade over its whole life; other wrecks' flames are gone at 1/1.2 of it.
      // Height is kept at or above -0.05.
      fires.push_back(render::effects::Fire{.x = x,
                                            .y = std::max(y + 0.25 * s, -0.05),
                                            .z = z,
                                            .size = 0.3 * s,
                                            .flame = ship ? 1.0 - t : std::max(1.0 - 1.2 * t, 0.0),
                                            .smoke = 1.0 - 0.5 * t,
                                            .seed = c.seed});
    }

    if (kind != render::pose::CorpseKind::Ship) {
      // The mark is full size until the last MARK_FADE seconds and then shrinks to a tenth; ships
      // leave none, and non-wreck marks are 1.4 times larger.
      const double f = 1.0 - 0.9 * std::clamp((a - (life - MARK_FADE)) / MARK_FADE, 0.0, 1.0);
      double size = 3.0 * c.radius * f;
      if (!wreck) size *= 1.4;
      args.fx.decal(6, render::fx::flat(x, c.ground + 0.03, z, c.facing, size), {0, 0, 0}, 1.0);
    }
  }
}

void EntityLayer::update_collapses(const FrameArgs& args) {
  const double now = args.now;
  // The negated test also drops a collapse with a NaN age.
  std::erase_if(collapses, [&](const Collapse& c) { return !(now - c.start < COLLAPSE_TIME); });
  for (const Collapse& c : collapses) {
    const Drawn& d = c.drawn;
    const double a = now - c.start;
    const double t = a / COLLAPSE_TIME;
    // The walls sink as 1 - t^1.4 with a 3 % floor; t = 0.5 leaves about 62 % standing.
    const double remaining = std::max(1.0 - js::pow(t, 1.4), 0.03) * d.wall_height;

    Pose pose{};
    render::pose::building_pose_for(pose, collapse_pose_name(d.typ), now, 1.0, c.seed, 0.0);
    pose[rp::slot(rp::Ch::snow)] = snow;
    pose[rp::slot(rp::Ch::fire)] = 1.0F;  // burnt through
    // Same rise formula as a building site, so the collapse continues from the walls as they were
    // drawn.
    pose[rp::slot(rp::Ch::rise)] = float(remaining / d.scale * 0.5 + 0.01);

    const double wobble = 0.03 * js::sin(31 * a + c.seed);
    // For a non-negative seed, the lean lies in [-0.06, 0.06) and grows with t, while the wobble
    // fades and the base sinks 0.12.
    const double lean = (std::fmod(c.seed, 7.0) / 7 - 0.5) * 0.12;
    const Tint tint = color(args.world, std::int32_t(d.owner));
    if (d.model) {
      const double x = d.x + (1 - t) * wobble, y = d.y - 0.12 * t;
      const Mat4 m = render::scatter::trs(x, y, d.z, 0, d.scale, d.scale, d.scale, lean * t, -0.6 * lean * t);
      const std::uint8_t level = lod(1.2 * d.size, {x, y, d.z}, args.camera) == 0 ? 0 : 1;
      args.batches.push_alpha(args.library, *d.model, batches::ShaderVariant::Building, level, 1.0F,
                              mat_inst(m, tint), &pose);
    }
    // Three fires set 2.1 rad apart at a quarter of the size from the centre, rising and falling
    // with the walls.
    for (int j = 0; j < 3; ++j) {
      const double angle = c.seed + 2.1 * j;
      fires.push_back(render::effects::Fire{.x = d.x + js::cos(angle) * 0.25 * d.size,
                                            .y = d.y + 0.6 * remaining,
                                            .z = d.z + js::sin(angle) * 0.25 * d.size,
                                            .size = 0.1 * d.size + 0.35,
                                            .flame = 1.0 - 0.5 * t,
                                            .smoke = 1.0,
                                            .seed = c.seed + j});
    }
  }
  // Dropped here, before this frame's rubble is drawn; a NaN age too.
  std::erase_if(ruins, [&](const render::construction::RuinInfo& r) { return !(now - r.start < RUIN_LIFE); });
}

void EntityLayer::draw_ruins(const FrameArgs& args, const SiteKeys& keys) {
  const double now = args.now;
  SiteDraw sink(args.library, args.batches, keys, args.camera);
  for (const render::construction::RuinInfo& r : ruins) {
    if (!in_view(args.view, r.x, r.z, r.size * 0.5 + 8)) continue;
    render::construction::ruin(sink, r, now);
    const double a = now - r.start;
    if (a < 0) continue;  // the rubble has not appeared yet
    // The flame factor fades over 25 s and the smoke over 45 s.
    const double f25 = std::max(1 - a / 25, 0.0), f45 = std::max(1 - a / 45, 0.0);
    // Halves away from zero, and at least one fire.
    const double n = std::max(std::round(r.size / 1.5), 1.0);
    for (double k = 0; k < n; ++k) {
      // For a non-negative seed, angles step 2.4 rad and radii run from 0.4 up to just under 1.025
      // of 0.22·size.
      const double angle = std::fmod(2.4 * k + 1.7 * r.seed, TAU);
      const double radius = (std::fmod(7 * k + r.seed, 5.0) * 0.125 + 0.4) * 0.22 * r.size;
      // Even-numbered fires burn at full flame, odd ones at 60 %.
      const bool even = std::fmod(k, 2.0) == 0;
      fires.push_back(render::effects::Fire{.x = r.x + js::cos(angle) * radius,
                                            .y = r.y + 0.075 * r.size,
                                            .z = r.z + js::sin(angle) * radius,
                                            .size = 0.08 * r.size + 0.18,
                                            .flame = even ? f25 : 0.6 * f25,
                                            .smoke = f45,
                                            .seed = k + r.seed});
    }
  }
}

namespace {

// A woodcutter stands next to the tile it fells; anyone farther cut another.
constexpr double CUTTER_REACH = 2.6;
// The animation code of a unit at work.
constexpr std::int32_t WORKING = 3;

}  // namespace

// Returns the nearest working citizen within reach, judged by where it was drawn; units never
// drawn are skipped, and the result is empty if none qualifies.
std::optional<render::felling::GroundPoint> EntityLayer::woodcutter(const cw::ClientWorld& world, double x,
                                                                    double z) const {
  std::optional<render::felling::GroundPoint> best;
  double best_d = CUTTER_REACH;
  for (const auto& slot : world.units.slots) {
    if (!slot) continue;
    const cw::CUnit& u = slot->second;
    if (u.def == nullptr || u.def->line != "citizen" || u.anim != WORKING) continue;
    const auto at = drawn_pos.find(u.id);
    if (at == drawn_pos.end()) continue;
    const double d = js::hypot(at->second[0] - x, at->second[2] - z);
    if (d < best_d) {
      best_d = d;
      best = render::felling::GroundPoint{.x = at->second[0], .z = at->second[2]};
    }
  }
  return best;
}

// Drains the world's felled tiles, drops any index above the 32-bit range, and starts felling at
// the time in seconds with the woodcutter and ground-height lookups.
void EntityLayer::fell_trees(cw::ClientWorld& world, double now_ms) {
  const std::vector<std::size_t> felled = world.drain_felled();
  if (felled.empty()) return;
  std::vector<std::uint32_t> tiles;
  tiles.reserve(felled.size());
  for (const std::size_t i : felled)
    if (i <= UINT32_MAX) tiles.push_back(static_cast<std::uint32_t>(i));
  felling.fell(
      tiles, static_cast<std::size_t>(world.map.w), world.vision.data, now_ms / 1000.0,
      [&](double x, double z) { return woodcutter(world, x, z); },
      [&](double x, double z) { return terrain::height_at(world.map, x, z); });
}

}  // namespace gd::entities
