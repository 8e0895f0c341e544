/*
 * Finds where shots leave units and where hits mark ship hulls, using each unit's last drawn state
 * kept in seen. note_shot and note_blow stamp per-unit times with the frame clock last_time.
 * shot_origin branches on domain: aircraft fire from just ahead of their centre, ships from fixed
 * points, gun bones or rows of ports built from the ShipGuns in ship_guns_cache, and land units
 * from an engine muzzle or a body's muzzle bone. Every point is worked out in model axes and
 * turned into the world by placed. A ship gets an origin or a hull-shaped mark only once its
 * ShipGuns has been cached.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/src/data/types_base.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/combat.hpp"
#include "render/src/engine_pose.hpp"

namespace gd::entities {

namespace sk = render::skeleton;
using data::data::types::Domain;

namespace {

using P3 = std::array<double, 3>;

// A model-axis point in the world where the unit was last drawn.
P3 placed(const Seen& s, const P3& p) {
  // The point is rotated about y by the facing. Model +z maps to the world direction (sin, cos)
  // and model +x maps to (cos, -sin), then the result is scaled and moved to the drawn position.
  const double c = std::cos(s.facing), n = std::sin(s.facing);
  return {s.x + s.scale * (p[0] * c + p[2] * n), s.y + s.scale * p[1], s.z + s.scale * (p[2] * c - p[0] * n)};
}

// How far a world point lies on the model's +x side of the drawn heading.
double side_of(const Seen& s, double px, double pz) {
  // This is the dot product of the offset with the model's +x direction (cos, -sin).
  return (px - s.x) * std::cos(s.facing) - (pz - s.z) * std::sin(s.facing);
}

// +1 on the +x side; -1 otherwise, also when the point is not a number.
double side_sign(double d) { return d >= 0 ? 1.0 : -1.0; }

// The result keeps the sign of v, so it lies in [0, 1) only for v of zero or more, which is how
// mark_hull uses it.
double fract(double v) { return v - std::trunc(v); }

// The start of the projectile kinds a ship fires from one fixed place (8,
// 9 and 10, and 5 from a ship without gun bones), in its model's axes.
std::optional<P3> fixed_ship_point(const ShipGuns& g, const std::string& model, std::uint8_t kind,
                                   double side) {
  // Submarines launch kind 8 from the centreline at 92% of their length. Other ships launch it
  // mid-length on the aimed side.
  if (kind == 8)
    return model == "submarine" || model == "attackSub"
               ? P3{0, -0.02, g.stern + 0.92 * g.length}
               : P3{side * 0.8 * g.half_beam, g.port, g.stern + 0.5 * g.length};
  if (kind == 9) return P3{0, g.port, g.stern + 0.04 * g.length};
  if (kind == 10) return P3{0, 1.2 * g.port, g.stern + 0.98 * g.length};
  if (kind == 5 && g.guns.empty()) return P3{0, 1.4 * g.port, g.stern + 0.55 * g.length};
  return std::nullopt;
}

}  // namespace

void EntityLayer::note_shot(std::uint32_t id, double aim_x, double aim_z, bool at_air) {
  // Times come from last_time, the clock of the last drawn frame, not from the caller.
  const double now = last_time;
  if (const auto it = shot_times.find(id); it != shot_times.end()) {
    // Volleys closer than 0.2 s are one attack; a gap of 12 s is a new fight.
    const double interval = now - it->second;
    if (interval > 0.2 && interval < 12.0) shot_intervals[id] = interval;
  }
  shot_times[id] = now;
  // The aim is kept as x, z, whether it is at air, and the time.
  aims[id] = {aim_x, aim_z, at_air, now};
}

void EntityLayer::note_blow(std::uint32_t id) { blow_times[id] = last_time; }

std::pair<double, double> EntityLayer::gun_port(std::string_view model, std::int32_t i, std::int32_t n) {
  const double di = i, dn = n;
  // The first value is the fraction along the hull from the stern and the second is the height in
  // port units, for port i of n. On a frigate, port 0 sits at about 0.159 and port 8 at about
  // 0.781.
  if (model == "bombVessel") return {(di + 0.5) * 0.65 / dn + 0.15, 1.0};
  if (model == "frigate") return {(di + 0.5) * 0.7 / dn + 0.12, 1.0};
  if (model == "manOWar") {
    // Two gun decks: ports alternate lower and upper at each place.
    return {(std::floor(di / 2) + 0.5) * 0.75 / (dn - std::floor(dn / 2)) + 0.1, i % 2 == 0 ? 1.0 : 1.8};
  }
  return {(di + 0.5) * 0.55 / dn + 0.2, 1.0};
}

std::optional<ShotOrigin> EntityLayer::shot_origin(std::uint32_t id, std::uint8_t kind,
                                                   std::optional<std::int32_t> gun) {
  const auto seen_it = seen.find(id);
  if (seen_it == seen.end()) return std::nullopt;
  const Seen& s = seen_it->second;
  // An aircraft fires from 0.9 of its radius ahead of its centre.
  if (s.domain == std::uint8_t(Domain::air))
    return ShotOrigin{placed(s, {0, 0, 0.9 * s.radius}), 0, 0, true, false};
  if (s.domain == std::uint8_t(Domain::sea)) return ship_shot_origin(id, s, kind, gun);
  return land_shot_origin(s);
}

std::optional<ShotOrigin> EntityLayer::ship_shot_origin(std::uint32_t id, const Seen& s, std::uint8_t kind,
                                                        std::optional<std::int32_t> gun) {
  const std::string& model = s.model ? *s.model : std::string();
  const auto found = ship_guns_cache.find(model);
  // A ship whose ShipGuns is not cached yet gets no origin.
  if (found == ship_guns_cache.end() || !found->second) return std::nullopt;
  const ShipGuns& g = *found->second;
  // The counter steps 7 times a second and is held at 0 for negative or non-finite clocks. It
  // cycles shots through the guns and along the hull.
  const double c7 = std::floor(7 * last_time);
  const auto counter = std::uint64_t(c7 > 0 && std::isfinite(c7) ? c7 : 0);
  // The aim point, or one unit along the model's +x axis without one.
  const auto aim = aims.find(id);
  const double ax = aim != aims.end() ? std::get<0>(aim->second) : s.x + std::cos(s.facing);
  const double az = aim != aims.end() ? std::get<1>(aim->second) : s.z - std::sin(s.facing);
  const double side = side_sign(side_of(s, ax, az));

  const auto bone_path = [&](std::uint64_t j) {
    // j wraps over the gun count. Every caller checks first that there are guns.
    const auto& [bone, offset] = g.guns[j % g.guns.size()];
    return sk::fk_point(g.rig, s.pose, bone, offset);
  };
  const auto port_path = [&](std::int32_t n) {
    // The sign of n picks the side and |n|-1 wraps into the side's ports. On a frigate, n = -11
    // gives port 1 on the -x side.
    const std::int32_t per_side = model == "manOWar" ? 12 : model == "frigate" ? 9 : 6;
    const auto [along, level] = gun_port(model, (std::abs(n) - 1) % per_side, per_side);
    return P3{(n > 0 ? 1.0 : -1.0) * g.half_beam, level * g.port, g.stern + along * g.length};
  };
  const auto aim_path = [&] {
    // The point steps along the hull from aft to fore. A counter of 3 gives 111 % 100 = 11, which
    // is 11% of the way.
    return P3{side * g.half_beam, g.port, g.aft + (g.fore - g.aft) * double((counter * 37) % 100) / 100};
  };

  P3 p{};
  // Fixed points for the projectile kind win over any gun index.
  if (const std::optional<P3> fixed = fixed_ship_point(g, model, kind, side)) {
    p = *fixed;
  } else if (gun) {
    const std::int32_t n = *gun;
    // Without gun bones, a bomb ship's guns 1 and 2 fire from the centreline at 72% and 60% of the
    // length, unless kind is 0.
    if (model.starts_with("bomb") && n > 0) {
      if (!g.guns.empty())
        p = bone_path(std::uint64_t(n - 1));
      else if ((n == 1 || n == 2) && kind != 0)
        p = {0, 1.5 * g.port, g.stern + (n == 1 ? 0.72 : 0.6) * g.length};
      else
        p = port_path(n);
    } else if (!g.guns.empty()) {
      // Gun 0 cycles with the counter, and a nonzero gun uses bone |n|-1 modulo the gun count.
      p = bone_path(n != 0 ? std::uint64_t(std::abs(std::int64_t(n)) - 1) : counter);
    } else {
      p = n == 0 ? aim_path() : port_path(n);
    }
  } else {
    p = g.guns.empty() ? aim_path() : bone_path(counter);
  }
  // The size is 0.7 for ships without sails. Sail ships firing numbered ports without bones get
  // 0.75, and the rest get 1.1.
  const double size = !g.sail ? 0.7 : gun && *gun != 0 && g.guns.empty() ? 0.75 : 1.1;
  return ShotOrigin{placed(s, p), 0, size, false, g.sail};
}

std::optional<ShotOrigin> EntityLayer::land_shot_origin(const Seen& s) {
  const std::string& model = s.model ? *s.model : std::string();
  if (const auto* engine = render::engine_pose::engine_for(model)) {
    // An engine without a muzzle fires no visible shot.
    if (!engine->muzzle) return std::nullopt;
    P3 p = *engine->muzzle;
    // When a rig with a lift bone is cached for the model, the muzzle follows that bone in the
    // current pose.
    if (const auto rig = gun_rigs.find(model); rig != gun_rigs.end() && rig->second && rig->second->lift)
      p = sk::fk_point(rig->second->bones, s.pose, rig->second->lift->bone, p);
    return ShotOrigin{placed(s, p), engine->shown_until.value_or(0), engine->recoil.value_or(0), false,
                      model == "cannon" || model == "bombard"};
  }

  const auto body = bodies.find(model);
  if (body == bodies.end() || !body->second) return std::nullopt;
  const render::combat::Body& b = *body->second;
  // Only bodies whose wielded weapon fires and whose rig has a muzzle give an origin.
  if (!render::combat::fires(b.wield) || !b.rig.muzzle) return std::nullopt;
  const P3 p = sk::fk_point(b.rig.bones, s.pose, b.rig.muzzle->bone, b.rig.muzzle->point);
  return ShotOrigin{placed(s, p), 0, 0, true, render::combat::black_powder(b.wield)};
}

void EntityLayer::mark_hull(std::uint32_t id, double hit_x, double hit_z, double delay) {
  const auto seen_it = seen.find(id);
  if (seen_it == seen.end()) return;
  const Seen& s = seen_it->second;
  // The mark goes on the side of the hull facing the hit.
  const double side = side_sign(side_of(s, hit_x, hit_z));
  auto& marks = hull_marks[id];
  // w grows with each stored mark, so successive marks on one unit land in different spots. For id
  // 10's first mark, w = 3.7, p ≈ 0.287 and q ≈ 0.533.
  const double w = double(id) * 0.37 + double(marks.size());
  const double p = fract(0.618034 * w), q = fract(0.414214 * w);
  std::array<double, 3> offset{side * s.radius * 0.42, 0.12 + 0.12 * q, (p - 0.5) * s.radius * 1.4};
  if (s.model) {
    if (const auto g = ship_guns_cache.find(*s.model); g != ship_guns_cache.end() && g->second) {
      const ShipGuns& sg = *g->second;
      // With ShipGuns the mark sits just outside the half beam, between 15% and 85% of the length
      // from the stern. Otherwise the radius-based offset above is kept.
      offset = {side * sg.half_beam * 1.02, sg.port * (0.35 + 0.9 * q),
                sg.stern + sg.length * (0.15 + 0.7 * p)};
    }
  }
  // At most 14 marks are kept. The oldest is dropped once a fifteenth is added.
  const bool full = marks.size() >= 14;
  marks.emplace_back(offset, last_time + delay);
  if (full) marks.erase(marks.begin());
}

void EntityLayer::hull_mark_points(std::vector<std::array<double, 3>>& into) const {
  // Units missing from seen, because they were culled this frame, are skipped. So are marks whose
  // delay has not run out.
  into.clear();
  for (const auto& [id, marks] : hull_marks) {
    const auto s = seen.find(id);
    if (s == seen.end()) continue;
    for (const auto& [offset, time] : marks)
      if (last_time >= time) into.push_back(placed(s->second, offset));
  }
}

std::shared_ptr<const std::vector<double>> EntityLayer::unit_smoke_points(const meshes::ModelLibrary& library,
                                                                          const std::string& model) {
  if (const auto it = smoke_points.find(model); it != smoke_points.end()) return it->second;
  // A null result is cached as well, so the library is asked only once per model name.
  std::shared_ptr<const std::vector<double>> out;
  if (const auto* m = library.model("unit:" + model); m != nullptr && !m->smoke.empty())
    out = std::make_shared<const std::vector<double>>(m->smoke.begin(), m->smoke.end());
  smoke_points.emplace(model, out);
  return out;
}

SharedText EntityLayer::drawn_model(std::uint32_t id) const {
  const auto it = unit_looks.find(id);
  // Ids without a look give null.
  return it == unit_looks.end() ? nullptr : it->second.model;
}

}  // namespace gd::entities
