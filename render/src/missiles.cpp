/*
 * Drives the missile effects: launched flights that follow at() along an arcing or flat path,
 * interceptor shots, impact blasts, nuclear detonations and range rings. Each kind lives in its
 * own vector and is turned into particles, sprites and decals on an FxSink, timed by the caller's
 * `now` in ms. launch, interceptor, intercept and nuke add state and emit one-off bursts;
 * land_flights, flight_exhaust and the update methods draw and expire it. intercept erases the
 * flight that flight_to matches, so land_flights never blasts it.
 */
#include "render/src/missiles.hpp"

#include <algorithm>
#include <cmath>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace render::missiles {

namespace js = data::util::js;

namespace {

using ::data::util::math::PI;
using ::data::util::math::TAU;
constexpr std::uint8_t MISSILE_SPRITE = 1;  // every sprite here is additive

// Linear blend from a at k = 0 to b at k = 1; missile_dim scales every channel by one factor.
Rgb missile_mix(const Rgb& a, const Rgb& b, double k) {
  return {a[0] + (b[0] - a[0]) * k, a[1] + (b[1] - a[1]) * k, a[2] + (b[2] - a[2]) * k};
}
Rgb missile_dim(const Rgb& c, double f) { return {c[0] * f, c[1] * f, c[2] * f}; }

fx::Particle missile_particle(const Vec3& pos, const Vec3& vel, double born, double life, double size,
                              double grow, const Rgb& col, std::uint8_t kind) {
  return fx::particle(pos, vel, born, life, size, grow, col, 1, kind);  // missile particles are opaque
}

void missile_square(fx::FxSink& sink, const Rgb& col, const Vec3& at, double size) {
  sink.sprite(MISSILE_SPRITE, col, at[0], at[1], at[2], size, size, 1);
}

void missile_decal(fx::FxSink& sink, std::uint8_t kind, double x, double y, double z, double scale,
                   const Rgb& col) {
  sink.decal(kind, scatter::trs(x, y, z, 0, scale, scale, scale, 0, 0), col, 1);
}

// The nose point and the unit-less direction of travel of a flight at now.
struct FlightPoint {
  Vec3 p;
  Vec3 d;
};
FlightPoint flight_point(const Flight& f, double now) {
  // t is clamped only from above. After the end, the nose stays on the target, and the direction,
  // taken towards a point 0.004 further on, becomes zero.
  const double t = js::min((now - f.start) / (f.end - f.start), 1.0);
  const Vec3 p = at(f, t), q = at(f, js::min(t + 0.004, 1.0));
  return {p, {q[0] - p[0], q[1] - p[1], q[2] - p[2]}};
}

// The first flight of `owner` aimed within 0.01 of (x, z).
std::vector<Flight>::iterator flight_to(std::vector<Flight>& flights, std::int32_t owner, double x,
                                        double z) {
  return std::find_if(flights.begin(), flights.end(), [&](const Flight& f) {
    // Matches on x and z only, within 0.01, so two flights of one owner aimed at one spot are told
    // apart only by their order in the vector.
    return f.owner == owner && std::fabs(f.to[0] - x) < 0.01 && std::fabs(f.to[2] - z) < 0.01;
  });
}

}  // namespace

Vec3 at(const Flight& f, double t) {
  double b = 0, y = 0;
  if (!f.flat) {
    // Arc: horizontal progress eases in and out by smoothstep, and height runs linearly between
    // the ends plus a parabola peaking at `arc` mid-way. Ends at height 0 with arc 10 give height
    // 10 and half the distance at t = 0.5.
    b = (3 - 2 * t) * t * t;
    y = f.from[1] + (f.to[1] - f.from[1]) * t + 4 * f.arc * t * (1 - t);
  } else {
    // Straight up over the silo for the first 5 %, at cruise height from
    // 12 %, diving onto the target in the last 12 %.
    const double m = js::max(f.from[1], f.to[1]) + 2.6;
    // c runs 0..1 over the first 12 % and g 0..1 over the last 12 %; at t = 0.94, g = 0.5 and the
    // height is m + (to - m) / 4.
    const double c = js::min(t / 0.12, 1.0);
    const double g = js::max((t - 0.88) / 0.12, 0.0);
    y = g > 0 ? (f.to[1] - m) * (g * g) + m : f.from[1] + (m - f.from[1]) * js::sin(c * PI / 2);
    // Horizontal progress waits until t = 0.05, then runs linearly to 1.
    b = t < 0.05 ? 0 : (t - 0.05) / 0.95;
  }
  return {f.from[0] + (f.to[0] - f.from[0]) * b, y, f.from[2] + (f.to[2] - f.from[2]) * b};
}

MissileFx::MissileFx()
    : smoke_light(fx::color("#e9e6df")),
      smoke_grey(fx::color("#9c968c")),
      exhaust(fx::color("#ffb347")),
      white(fx::color("#ffffff")),
      fire(fx::color("#ff8a2a")),
      fire_dark(fx::color("#c2361a")),
      cloud(fx::color("#b3a89c")),
      smoke_dark(fx::color("#5a524a")),
      dust(fx::color("#a08a6c")),
      glow(fx::color("#ffe0b0")),
      ring_color(fx::color("#ff6a4a")),
      ring_nuclear(fx::color("#ffd23a")) {}

void MissileFx::launch(const Launch& l, effects::GroundFn ground, fx::FxSink& sink, double now,
                       double ms_per_tick) {
  const double d = js::hypot(l.x1 - l.x0, l.z1 - l.z0);
  Flight f;
  f.model = l.model;
  // Flight begins 450 ms after the event and lasts at least 900 ms: 40 ticks of 50 ms give end now
  // + 2000, while 10 ticks give start + 900 = now + 1350.
  f.start = now + 450;
  f.end = js::max(f.start + 900, now + ms_per_tick * l.dur);
  f.from = {l.x0, ground(l.x0, l.z0) + 0.1, l.z0};
  f.to = {l.x1, ground(l.x1, l.z1), l.z1};
  // Peak height is the distance times arc_factor, clamped to 5..14; an arc_factor below 0.2
  // selects the flat profile instead.
  f.arc = js::min(js::max(d * l.arc_factor, 5), 14);
  f.size = l.size;
  f.last_puff = 0;
  f.owner = l.owner;
  f.flat = l.arc_factor < 0.2;
  f.nuclear = l.nuclear;
  flights.push_back(std::move(f));
  const Vec3 smoke_at{l.x0, ground(l.x0, l.z0) + 0.3, l.z0};
  for (int i = 0; i < 18; ++i) {
    const double a = TAU * fx::random_unit(rng), s = 0.6 + 1.2 * fx::random_unit(rng);
    const double u3 = fx::random_unit(rng), u4 = fx::random_unit(rng);
    sink.particle(missile_particle(smoke_at, {js::cos(a) * s, 0.3 + 0.6 * u3, js::sin(a) * s}, now + 250,
                                   2.5 + 1.5 * u4, 0.6, 1.6, smoke_light, 1));
  }
}

void MissileFx::interceptor(std::int32_t owner, bool hit, double x0, double z0, double x1, double z1,
                            double dur, double now, double ms_per_tick, effects::GroundFn ground,
                            fx::FxSink& sink) {
  const double end = now + js::max(400, dur * ms_per_tick);
  Vec3 meet{x1, ground(x1, z1) + 6, z1};
  // Without a matching flight, the meeting point is 6 above the target ground.
  if (const auto it = flight_to(flights, owner, x1, z1); it != flights.end()) {
    // Where the missile will be when the interceptor arrives.
    meet = at(*it, js::min(js::max((end - it->start) / (it->end - it->start), 0.0), 1.0));
  }
  if (!hit) {
    // A miss passes beside and mostly above the missile.
    const double u1 = fx::random_unit(rng), u2 = fx::random_unit(rng), u3 = fx::random_unit(rng);
    // A miss is offset by up to 1.5 either way horizontally and by -0.4 to +1.6 vertically.
    meet = {meet[0] + (u1 - 0.5) * 3, meet[1] + (u2 - 0.2) * 2, meet[2] + (u3 - 0.5) * 3};
  }
  const Vec3 from{x0, ground(x0, z0) + 0.6, z0};
  shots.push_back({.from = from, .meet = meet, .start = now, .end = end, .last_puff = 0, .hit = hit});
  for (int i = 0; i < 8; ++i) {
    const double a = TAU * fx::random_unit(rng), u2 = fx::random_unit(rng), u3 = fx::random_unit(rng);
    sink.particle(missile_particle(from, {0.8 * js::cos(a), 0.2 + 0.4 * u2, 0.8 * js::sin(a)}, now, 1.8 + u3,
                                   0.4, 1.4, smoke_light, 1));
  }
}

void MissileFx::intercept(std::int32_t owner, bool nuclear, double x, double z, double now,
                          effects::GroundFn ground, fx::FxSink& sink) {
  // Default burst point is 9 (nuclear) or 6 above the target ground, used when no flight matches
  // or the flight has not started yet.
  Vec3 p{x, ground(x, z) + (nuclear ? 9 : 6), z};
  if (const auto it = flight_to(flights, owner, x, z); it != flights.end()) {
    if (now >= it->start) p = at(*it, js::min((now - it->start) / (it->end - it->start), 1.0));
    flights.erase(it);  // it neither flies on nor makes an impact
  }
  // One flash, larger for a nuclear missile, then 16 fast fire sparks and 16 slower smoke puffs.
  sink.particle(missile_particle(p, {0, 0, 0}, now, 0.35, nuclear ? 6 : 4, 0.5, white, 3));
  for (int i = 0; i < 16; ++i) {
    const double a = TAU * fx::random_unit(rng), s = 1 + 3 * fx::random_unit(rng);
    const double u3 = fx::random_unit(rng), u4 = fx::random_unit(rng);
    const double u5 = fx::random_unit(rng), u6 = fx::random_unit(rng);
    const double ca = js::cos(a), sa = js::sin(a);
    sink.particle(
        missile_particle(p, {ca * s, 3 * (u3 - 0.3), sa * s}, now, 0.8 + 0.6 * u4, 0.5, 0.2, fire, 3));
    sink.particle(missile_particle(p, {0.5 * ca * s, 0.8 * u5, 0.5 * sa * s}, now, 3 + 2 * u6, 1.0, 1.4,
                                   smoke_grey, 1));
  }
}

void MissileFx::nuke(fx::FxSink& sink, double x, double y, double z, double r, double now) {
  // Recorded so update_nukes can draw the flash, fireball, glow and scorch over the next 90 s.
  nukes.push_back({.x = x, .y = y, .z = z, .radius = r, .time = now});
  // The stem rises first, faster towards its top; the cap starts 250 to
  // 750 ms later and rises faster still; the base surge rolls outwards.
  for (int i = 0; i < 40; ++i) {
    // Stem particles are staggered by 10 ms each over 0..390 ms, with upward speeds from 0.135 r
    // to about 1.67 r.
    const double k = i / 40.0;
    const double a = TAU * fx::random_unit(rng), rr = 0.1 * r * fx::random_unit(rng),
                 u3 = fx::random_unit(rng);
    sink.particle(missile_particle({x + js::cos(a) * rr, y + 0.5, z + js::sin(a) * rr},
                                   {0, 0.9 * r * (0.15 + 1.75 * k), 0}, now + 400 * k, 16 * (0.7 + 0.3 * u3),
                                   0.22 * r, 1.4, cloud, 2));
  }
  for (int j = 0; j < 56; ++j) {
    // Cap ring: 56 evenly spaced directions with a small jitter, spawned 250..550 ms after the
    // blast.
    const double a = TAU * j / 56 + 0.2 * fx::random_unit(rng);
    const double h = 0.9 * r * (0.55 + 0.25 * fx::random_unit(rng));
    const double u3 = fx::random_unit(rng), u4 = fx::random_unit(rng), u5 = fx::random_unit(rng);
    sink.particle(missile_particle({x, y + 1, z},
                                   {js::cos(a) * h, 0.9 * r * (1.85 + 0.2 * u3), js::sin(a) * h},
                                   now + 250 + 300 * u4, 16 * (0.75 + 0.25 * u5), 0.3 * r, 1.8, cloud, 2));
  }
  for (int i = 0; i < 30; ++i) {
    // Cap fill: 30 particles nearer the axis and rising faster, spawned 350..750 ms after.
    const double a = TAU * fx::random_unit(rng), h = 0.405 * r * fx::random_unit(rng);
    const double u3 = fx::random_unit(rng), u4 = fx::random_unit(rng), u5 = fx::random_unit(rng);
    sink.particle(missile_particle({x, y + 1, z},
                                   {js::cos(a) * h, 0.9 * r * (2.15 + 0.25 * u3), js::sin(a) * h},
                                   now + 350 + 400 * u4, 16 * (0.75 + 0.25 * u5), 0.36 * r, 1.8, cloud, 2));
  }
  for (int j = 0; j < 36; ++j) {
    const double a = TAU * j / 36 + 0.15 * fx::random_unit(rng), u2 = fx::random_unit(rng);
    // Base surge: 36 particles rolling outwards at 0.56 r just above the ground, 100 ms after.
    sink.particle(missile_particle({x, y + 0.3, z}, {0.56 * r * js::cos(a), 0.15, 0.56 * r * js::sin(a)},
                                   now + 100, 5 + 3 * u2, 0.22 * r, 2.4, dust, 1));
  }
}

void MissileFx::land_flights(fx::FxSink& sink, double now) {
  for (const Flight& f : flights) {
    // Only flights whose end has passed land here; ended nuclear flights emit nothing but are
    // still removed below.
    if (!(f.end <= now) || f.nuclear) continue;  // a warhead's detonation is its own event
    blasts.push_back({.pos = f.to, .size = f.size, .time = now});
    const double s = f.size, x = f.to[0], y = f.to[1], z = f.to[2];
    for (int i = 0; i < 14; ++i) {
      const double a = TAU * fx::random_unit(rng), u2 = fx::random_unit(rng), u3 = fx::random_unit(rng);
      const double u4 = fx::random_unit(rng), u5 = fx::random_unit(rng);
      const double ca = js::cos(a), sa = js::sin(a);
      sink.particle(missile_particle({x + 0.3 * s * ca, y + 0.5, z + 0.3 * s * sa},
                                     {0.5 * u2 * ca, 1.2 + 1.6 * u3, 0.5 * u2 * sa}, now + 200 * u4,
                                     4 + 3 * u5, 0.45 * s, 1.8, smoke_dark, 1));
    }
    for (int i = 0; i < 16; ++i) {
      const double a = TAU * fx::random_unit(rng), h = 2 + 4 * fx::random_unit(rng);
      const double u3 = fx::random_unit(rng), u4 = fx::random_unit(rng);
      sink.particle(missile_particle({x, y + 0.6, z}, {js::cos(a) * h, 2 + 4 * u3, js::sin(a) * h}, now,
                                     0.6 + 0.6 * u4, 0.35, 0.2, fire, 3));
    }
    for (int i = 0; i < 18; ++i) {
      const double a = TAU * i / 18, u1 = fx::random_unit(rng);
      sink.particle(missile_particle({x, y + 0.2, z}, {0.9 * s * js::cos(a), 0.1, 0.9 * s * js::sin(a)}, now,
                                     2.5 + u1, 0.25 * s, 1.6, dust, 1));
    }
  }
  // Drops every ended flight, nuclear ones included, so each flight lands at most once.
  std::erase_if(flights, [now](const Flight& f) { return f.end <= now; });
}

Mat4 MissileFx::flight_matrix(const Flight& f, double now) {
  const FlightPoint fp = flight_point(f, now);
  // Yaw faces the horizontal travel direction and pitch is the climb angle; a zero direction after
  // the end yields 0 for both.
  const double yaw = js::atan2(fp.d[0], fp.d[2]);
  const double pitch = js::atan2(fp.d[1], js::hypot(fp.d[0], fp.d[2]));
  return scatter::trs(fp.p[0], fp.p[1], fp.p[2], yaw, 2.6, 2.6, 2.6, -pitch, 0);
}

void MissileFx::flight_exhaust(Flight& f, fx::FxSink& sink, double now) {
  const FlightPoint fp = flight_point(f, now);
  double len = js::hypot3(fp.d[0], fp.d[1], fp.d[2]);
  // After the flight's end the direction is zero; a length of 1 then avoids dividing by zero and
  // puts the flame on the nose.
  if (len == 0) len = 1;
  // The flame sits 0.9 units behind the nose along the direction of travel.
  const Vec3 e{fp.p[0] - 0.9 * fp.d[0] / len, fp.p[1] - 0.9 * fp.d[1] / len, fp.p[2] - 0.9 * fp.d[2] / len};
  const double flicker = 0.8 + 0.4 * fx::random_unit(rng);
  missile_square(sink, exhaust, e, (f.nuclear ? 1.69 : 1.3) * flicker);
  missile_square(sink, white, e, 0.55 * flicker);
  // Smoke at most every 25 ms: flat flights leave short-lived, smaller grey puffs, and arcing ones
  // longer-lived light puffs.
  if (now - f.last_puff > 25) {
    f.last_puff = now;
    const double u1 = fx::random_unit(rng), u2 = fx::random_unit(rng), u3 = fx::random_unit(rng);
    const Vec3 vel{(u1 - 0.5) * 0.2, (u2 - 0.5) * 0.2, (u3 - 0.5) * 0.2};
    if (f.flat) {
      sink.particle(missile_particle(e, vel, now, 2.2, 0.7, 1.6, smoke_grey, 1));
    } else {
      sink.particle(missile_particle(e, vel, now, 6, 0.9, 3.0, smoke_light, 1));
    }
  }
}

void MissileFx::update_shots(fx::FxSink& sink, double now) {
  for (const Shot& s : shots) {
    // Only misses end here, with a white flash and six grey puffs where the shot passed the
    // missile.
    if (!(s.end <= now) || s.hit) continue;  // a hit shows its interception event instead
    sink.particle(missile_particle(s.meet, {0, 0, 0}, now, 0.25, 1.6, 0.4, white, 3));
    for (int i = 0; i < 6; ++i) {
      const double u1 = fx::random_unit(rng), u2 = fx::random_unit(rng), u3 = fx::random_unit(rng);
      const double u4 = fx::random_unit(rng);
      sink.particle(missile_particle(s.meet, {2 * u1 - 1, 2 * u2 - 1, 2 * u3 - 1}, now, 2 + u4, 0.5, 1.2,
                                     smoke_grey, 1));
    }
  }
  // Ended shots are dropped before drawing, so no shot is drawn past its end.
  std::erase_if(shots, [now](const Shot& s) { return s.end <= now; });
  for (Shot& s : shots) {
    // Climbs fast at first and curves onto its target.
    const double t = js::max((now - s.start) / (s.end - s.start), 0.0);
    // Horizontal progress mixes linear and smoothstep, both 0 at t = 0 and 1 at t = 1, while
    // height follows sqrt(t). At t = 0.25 the shot is about 22 % across but already half way up.
    const double e = 0.65 * t + 0.35 * (3 - 2 * t) * t * t;
    const Vec3 pos{s.from[0] + (s.meet[0] - s.from[0]) * e,
                   s.from[1] + (s.meet[1] - s.from[1]) * std::sqrt(t),
                   s.from[2] + (s.meet[2] - s.from[2]) * e};
    const double flicker = 0.8 + 0.4 * fx::random_unit(rng);
    missile_square(sink, exhaust, pos, 1.1 * flicker);
    missile_square(sink, white, pos, 0.45 * flicker);
    if (now - s.last_puff > 16) {
      s.last_puff = now;
      sink.particle(missile_particle(pos, {0, 0, 0}, now, 2.4, 0.55, 1.6, smoke_light, 1));
    }
  }
}

void MissileFx::update_blasts(fx::FxSink& sink, double now) {
  // Blasts live 2.5 s; below, s is the age in seconds.
  std::erase_if(blasts, [now](const Blast& b) { return now - b.time >= 2500; });
  for (const Blast& b : blasts) {
    const double s = (now - b.time) / 1000, size = b.size;
    const double x = b.pos[0], y = b.pos[1], z = b.pos[2];
    // White flash for 0.25 s, shrinking from 3.5 x size to 0.
    if (s < 0.25) missile_square(sink, white, {x, y + 1, z}, 3.5 * size * (1 - 4 * s));
    if (s < 1.2) {
      const double k = s / 1.2;
      // Fireball: it grows with sqrt(k), rises by 1.5 and shifts from fire to fire_dark while
      // dimming by 1 - k^2. Its white core is gone by k = 1/3, i.e. 0.4 s. At s = 0.6, k = 0.5 and
      // r is about 0.67 x size.
      const double r = (0.35 + 0.45 * std::sqrt(k)) * size;
      const Vec3 c{x, y + 0.5 * r + 1.5 * k, z};
      missile_square(sink, missile_dim(missile_mix(fire, fire_dark, k), 1 - k * k), c, 2.4 * r);
      missile_square(sink, missile_dim(white, js::max(1 - 3 * k, 0)), c, r);
    }
    if (s < 0.9) {
      const double k = s / 0.9;
      // Decal 7 widens as sqrt(k) and fades out over 0.9 s.
      missile_decal(sink, 7, x, y + 0.12, z, 1.8 * size * std::sqrt(k) + 0.1,
                    missile_dim(glow, 0.7 * (1 - k)));
    }
  }
}

void MissileFx::update_nukes(fx::FxSink& sink, double now) {
  // Nukes are kept 90 s, long enough for the scorch mark's fade.
  std::erase_if(nukes, [now](const Nuke& n) { return now - n.time >= 90000; });
  for (const Nuke& n : nukes) {
    const double age = now - n.time, s = age / 1000, r = n.radius;
    if (s < 0.6) missile_square(sink, white, {n.x, n.y + 0.6 * r, n.z}, 6 * r * (1 - s / 0.6));
    if (s < 5) {
      const double k = s / 5;
      const double rr = (0.3 + 0.5 * std::sqrt(k)) * r;
      // Fireball over 5 s: it climbs 1.9 r, fast at first by 1 - (1 - k)^2, and dims by (1 -
      // k)^1.5 in three nested layers. The white innermost layer is gone by 2 s.
      const Vec3 c{n.x, n.y + 0.5 * rr + 1.9 * r * (1 - (1 - k) * (1 - k)), n.z};
      const double f = js::pow(1 - k, 1.5);
      missile_square(sink, missile_dim(fire_dark, f), c, 2.6 * rr);
      missile_square(sink, missile_dim(fire, f), c, 1.7 * rr);
      missile_square(sink, missile_dim(white, js::max(1 - 2.5 * k, 0)), c, 0.9 * rr);
    }
    if (s < 6) {
      const double k = s / 6;
      // Low glow at 0.3 r over 6 s, narrowing to 0.6 of its width.
      missile_square(sink, missile_dim(fire, 1 - k), {n.x, n.y + 0.3 * r, n.z}, 1.4 * r * (1 - 0.4 * k));
    }
    if (s < 2) {
      const double k = s / 2;
      missile_decal(sink, 7, n.x, n.y + 0.15, n.z, 2.2 * r * std::sqrt(k) + 0.1, missile_dim(glow, 1 - k));
    }
    // The scorch mark darkens in over 1.5 s and fades over the last 20 s.
    const double v = js::min(s / 1.5, 1) * (1 - js::max((age - 70000) / 20000, 0));
    missile_decal(sink, 8, n.x, n.y + 0.05, n.z, 2.4 * r, {v, v, v});
  }
}

void MissileFx::draw_rings(fx::FxSink& sink, const RangeRings& rings) const {
  for (const auto& [x, y, z, range] : rings.rings) {
    // Non-finite and zero ranges draw nothing; all rings of one call share one colour, chosen by
    // rings.nuclear.
    if (!std::isfinite(range) || range == 0) continue;
    missile_decal(sink, 9, x, y + 0.2, z, range, rings.nuclear ? ring_nuclear : ring_color);
  }
}

}  // namespace render::missiles
