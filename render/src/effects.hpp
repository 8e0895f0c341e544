#pragma once
// The short-lived battle effects as an engine-free model: projectiles in
// flight, falling bombs and their blast rings, bursts of particles, the dust
// of dying units and collapsing buildings, water columns, splinters, and the
// fires, chimney smoke and funnel smoke that are redrawn every frame. Every
// visible result goes to an fx::FxSink; models of projectiles and bombs go to
// the caller's drawing callbacks as 4 x 4 transforms.
//
// Randomness comes from the record's own generator, drawn in a fixed order,
// so equal call sequences give equal effects on every client. The animated
// smoke and fire draw no random numbers and keep no state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "data/src/data/types_base.hpp"
#include "render/src/fx.hpp"

namespace render::effects {

using fx::Mat4;
using fx::Rgb;
using fx::Vec3;

// A projectile in flight or waiting for its launch. Its operations come with
// the shot model.
struct Projectile {
  std::uint64_t impact = 0;  // impact code; 0 once the impact effect has been emitted
  double impact_value = 0;
  std::string_view model;  // static model name handed to the drawing callback
  Vec3 from{};
  Vec3 to{};
  double start = 0;   // ms
  double flight = 0;  // ms
  double arc = 0;     // height of the arc above the straight line
  bool splashed = false;
  data::data::types::ProjectileKind kind = data::data::types::ProjectileKind::arrow;
};

// A falling bomb; the caller appends it and stamps `seed` from bomb_counter.
struct Bomb {
  Vec3 from{};         // release point
  Vec3 to{};           // impact point; y never below the water level -0.1
  double start = 0;    // ms
  double fall = 0;     // ms
  double heading = 0;  // yaw of the bomb model
  double seed = 0;     // phase of the wobble
  bool water = false;
};

// The expanding ring of a landed bomb.
struct Blast {
  Vec3 at{};         // impact point raised by 0.05
  double start = 0;  // ms
  bool water = false;
};

// A burning place, redrawn every frame.
struct Fire {
  double x = 0;
  double y = 0;
  double z = 0;
  double size = 0;
  double flame = 0;  // flames only above 0.02
  double smoke = 0;  // smoke only above 0.02
  double seed = 0;
};

// The wobble of a falling bomb, read cyclically.
inline constexpr std::array<double, 32> BOMB_WOBBLE{
    0.0,     0.0832,  0.2816, 0.5184, 0.7168,  0.8,     0.7,    0.45,     //
    0.125,   -0.2,    -0.45,  -0.55,  -0.4564, -0.2332, 0.0332, 0.2564,   //
    0.35,    0.2574,  0.0259, -0.275, -0.5759, -0.8074, -0.9,   -0.7648,  //
    -0.4424, -0.0576, 0.2648, 0.4,    0.3584,  0.2592,  0.1408, 0.0416,   //
};

// Wooden splinters, thrown in three groups.
struct SplinterGroup {
  std::string_view color;
  double size;  // size scale a
  std::uint32_t count;
  double rise;  // rise scale b
};
inline constexpr std::array<SplinterGroup, 3> SPLINTER_GROUPS{{
    {.color = "#5e4128", .size = 0.05, .count = 10, .rise = 1.3},
    {.color = "#8a6a44", .size = 0.12, .count = 4, .rise = 1.6},
    {.color = "#2e2a26", .size = 0.08, .count = 3, .rise = 1.0},
}};

// The generator's seed.
inline constexpr std::uint64_t EFFECTS_SEED = 0x9e3779b97f4a7c15ULL;

// A burst never emits more particles than the burst ring holds (600 slots);
// more would only overwrite its own oldest particles.
inline constexpr std::uint32_t MAX_BURST = 600;

// Fires drawn per call: each visible one costs 8 of this budget.
inline constexpr int FIRE_BUDGET = 900;

struct Effects {
  std::vector<Projectile> projectiles;
  std::vector<Bomb> bombs;
  std::vector<Blast> blasts;
  double bomb_counter = 0;
  std::uint64_t rng = EFFECTS_SEED;
  Rgb flame_outer{};
  Rgb flame_core{};
  Rgb ember{};
  Rgb smoke_light{};
  Rgb smoke_grey{};
  Rgb smoke_dark{};
  Rgb bomb_mark{};
  Rgb blast_ground{};
  Rgb blast_water{};
  std::uint32_t impacts = 0;  // landed bombs, wrapping

  Effects();

  // One draw of the record's generator.
  double random() { return fx::random_unit(rng); }

  // `count` particles (kind 0) thrown out of (x, y, z), born at `now` (ms).
  // The colour is converted even for count 0; a count above MAX_BURST emits
  // MAX_BURST.
  void burst(std::uint32_t count, std::string_view colour, fx::FxSink& sink, double x, double y, double z,
             double size_scale, double life_scale, double now, double rise_scale);

  // Dust of a dying unit, or the collapse of a building of footprint `size`.
  void death(bool building, fx::FxSink& sink, double size, double x, double y, double z, double now);
  // A water column of height h at (x, z): spray, a mist puff from 1.5 up, a foam ring.
  void column(fx::FxSink& sink, double x, double z, double h, double now);
  // Wooden splinters thrown along (dx, dz), then a dust puff.
  void splinters(fx::FxSink& sink, double x, double y, double z, double dx, double dz, double now);

  // The burning places at time `now` (s), in order, within the fire budget;
  // visible(x, z) -> bool. Invisible fires cost nothing.
  template <class Visible>
  void fires(std::span<const Fire> list, Visible&& visible, fx::FxSink& sink, double now) const {
    int budget = FIRE_BUDGET;
    for (const Fire& f : list) {
      if (!visible(f.x, f.z)) continue;
      if (budget < 8) break;
      budget -= 8;
      fire(f, sink, now);
    }
  }
  // One burning place: flames and embers, smoke.
  void fire(const Fire& f, fx::FxSink& sink, double now) const;

  // Smoke of a site's chimneys; `points` are offsets (x, y, z triples) from
  // (x, y, z).
  void chimney(std::uint32_t site, std::span<const double> points, bool dark, fx::FxSink& sink, double now,
               double x, double z, double y) const;
  // Smoke of a ship's funnels; `points` in the ship's frame (x to the side,
  // z forward).
  void funnels(std::uint32_t ship, const Vec3& pos, std::span<const double> points, bool fire_ship,
               double now, double heading, bool moving, fx::FxSink& sink) const;

  // Lands the bombs whose fall is over (bursts, a blast, impacts + 1) and
  // draws the others (draw(const Mat4&) for the model, a shadow and a target
  // mark), then the blast rings. Both lists keep their order.
  template <class DrawBomb>
  void update_bombs(fx::FxSink& sink, DrawBomb&& draw, double now) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < bombs.size(); ++i) {
      const Bomb b = bombs[i];
      const double e = (now - b.start) / b.fall;
      if (e >= 1) {
        land(b, sink, now);
        continue;
      }
      draw(bomb_matrix(b, e));
      bomb_marks(b, e, sink);
      bombs[kept++] = b;
    }
    bombs.resize(kept);
    update_blasts(sink, now);
  }
  // The smoke trail behind each falling bomb.
  void bomb_trails(fx::FxSink& sink, double now) const;

  // The pieces of update_bombs.
  void land(const Bomb& b, fx::FxSink& sink, double now);
  void bomb_marks(const Bomb& b, double e, fx::FxSink& sink) const;
  void update_blasts(fx::FxSink& sink, double now);
  static Mat4 bomb_matrix(const Bomb& b, double e);
};

}  // namespace render::effects
