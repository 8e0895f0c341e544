#pragma once
// Missile warfare over the map, as an engine-free model over the effect
// sink: launch smoke; the missile flying its ballistic arc or cruise path
// with an exhaust flame and a rate-limited smoke trail; the flash, fireball,
// smoke, dust and glow of a conventional impact; interceptor rockets; the
// mid-air explosion of an interception; the nuclear blast with its mushroom
// cloud and a scorch mark that lingers for a minute and a half; and the range
// rings of the viewer's silos while a missile is aimed. Missile models go to
// the caller's drawing callback. The record keeps its own generator, drawn in
// a fixed order. Times are ms on the frame clock.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/src/effects.hpp"
#include "render/src/fx.hpp"

namespace render::missiles {

using fx::Mat4;
using fx::Rgb;
using fx::Vec3;

// A launch as the effects layer hands it over.
struct Launch {
  std::string model;  // the missile's model name
  std::string kind;   // the missile type name
  double x0 = 0;
  double z0 = 0;
  double x1 = 0;
  double z1 = 0;
  double dur = 0;         // flight time in ticks
  double arc_factor = 0;  // below 0.2 a cruise flight
  double size = 0;        // scales the impact
  std::int32_t owner = -1;
  bool nuclear = false;
};

// A missile launched and not yet arrived or intercepted.
struct Flight {
  std::string model;
  Vec3 from{};       // the silo, 0.1 above the ground
  Vec3 to{};         // the target on the ground
  double start = 0;  // leaves the silo: launch time + 450
  double end = 0;    // arrival
  double arc = 0;    // peak height of a ballistic path
  double size = 0;
  double last_puff = 0;  // time of the last trail puff
  std::int32_t owner = -1;
  bool flat = false;  // a cruise flight
  bool nuclear = false;
};

// An interceptor rocket.
struct Shot {
  Vec3 from{};
  Vec3 meet{};  // where it meets the missile
  double start = 0;
  double end = 0;
  double last_puff = 0;
  bool hit = false;
};

// A conventional impact.
struct Blast {
  Vec3 pos{};
  double size = 0;
  double time = 0;
};

// A nuclear blast.
struct Nuke {
  double x = 0;
  double y = 0;
  double z = 0;
  double radius = 0;
  double time = 0;
};

// The range rings drawn while a missile is aimed: (x, y, z, range) each.
struct RangeRings {
  bool nuclear = false;
  std::span<const std::array<double, 4>> rings;
};

inline constexpr std::uint64_t MISSILES_SEED = 0x51d05eed;

// The flight's position at fraction t of its time.
Vec3 at(const Flight& f, double t);

struct MissileFx {
  std::vector<Flight> flights;
  std::vector<Shot> shots;
  std::vector<Nuke> nukes;
  std::vector<Blast> blasts;
  std::uint64_t rng = MISSILES_SEED;
  Rgb smoke_light{};
  Rgb smoke_grey{};
  Rgb exhaust{};
  Rgb white{};
  Rgb fire{};
  Rgb fire_dark{};
  Rgb cloud{};
  Rgb smoke_dark{};
  Rgb dust{};
  Rgb glow{};
  Rgb ring_color{};
  Rgb ring_nuclear{};

  MissileFx();

  // Starts a flight and its launch smoke.
  void launch(const Launch& l, effects::GroundFn ground, fx::FxSink& sink, double now, double ms_per_tick);
  // Starts an interceptor rocket toward the missile of `owner` aimed at (x1, z1).
  void interceptor(std::int32_t owner, bool hit, double x0, double z0, double x1, double z1, double dur,
                   double now, double ms_per_tick, effects::GroundFn ground, fx::FxSink& sink);
  // A missile of `owner` aimed at (x, z) destroyed in the air.
  void intercept(std::int32_t owner, bool nuclear, double x, double z, double now, effects::GroundFn ground,
                 fx::FxSink& sink);
  // A nuclear detonation at ground zero (x, y, z).
  void nuke(fx::FxSink& sink, double x, double y, double z, double radius, double now);

  // Advances and draws everything, once per frame; draw(std::string_view
  // model, std::int32_t owner, const Mat4&) for every missile in flight.
  template <class DrawModel>
  void update(fx::FxSink& sink, DrawModel&& draw, double now, const std::optional<RangeRings>& rings) {
    land_flights(sink, now);
    for (Flight& f : flights) {
      if (f.start > now) continue;
      const Mat4 m = flight_matrix(f, now);
      draw(std::string_view(f.model), f.owner, m);
      flight_exhaust(f, sink, now);
    }
    update_shots(sink, now);
    update_blasts(sink, now);
    update_nukes(sink, now);
    if (rings) draw_rings(sink, *rings);
  }

  // The steps of update.
  void land_flights(fx::FxSink& sink, double now);
  static Mat4 flight_matrix(const Flight& f, double now);
  void flight_exhaust(Flight& f, fx::FxSink& sink, double now);
  void update_shots(fx::FxSink& sink, double now);
  void update_blasts(fx::FxSink& sink, double now);
  void update_nukes(fx::FxSink& sink, double now);
  void draw_rings(fx::FxSink& sink, const RangeRings& rings) const;
};

}  // namespace render::missiles
