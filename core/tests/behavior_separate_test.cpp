// Overlapping units pushed apart: strengths, caps, a marcher's heading, who
// takes part, banks and regions.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/behavior.hpp"
#include "core/tests/behavior_fixture.hpp"

namespace behavior_separate_test {

namespace {

namespace behavior = core::sim::behavior;
using game_fixture::World;

const std::vector<std::string_view> FIELD(12, "............");

// Every unit in the hash, as the tick leaves it before units move.
void hash_all(World& w) {
  w.g.unit_hash.clear();
  for (const std::uint32_t id : w.g.units) w.g.unit_hash.insert(id, w.g.u(id).x, w.g.u(id).z);
}

std::pair<double, double> pos(const World& w, std::uint32_t id) { return {w.g.u(id).x, w.g.u(id).z}; }

TEST(Separation, UnitsOnOnePointPartTheSameWayEveryRun) {
  auto run = [] {
    World w(FIELD, 1);
    const std::uint32_t a = w.add_unit(0, "hoplite", 5.5, 5.5);
    const std::uint32_t b = w.add_unit(0, "hoplite", 5.5, 5.5);
    hash_all(w);
    behavior::separate(w.g);
    return std::pair{pos(w, a), pos(w, b)};
  };
  const auto first = run();
  EXPECT_EQ(first, run());
  const auto [a, b] = first;
  EXPECT_GT(std::hypot(a.first - b.first, a.second - b.second), 0.01);
  // The lower id steps (+1/60, -1/40) by its id's nudge.
  EXPECT_NEAR(a.first - 5.5, 0.05 / 3, 1e-12);
  EXPECT_NEAR(a.second - 5.5, -0.025, 1e-12);
}

TEST(Separation, StrengthByWorkAndMotion) {
  struct Case {
    const char* what;
    bool a_work, b_work, a_moving, b_moving;
    double f;
  };
  const Case cases[] = {
      {"working, pushed by a passer-by", true, false, false, true, 0.12},
      {"working, pushed by a worker", true, true, false, false, 0.5},
      {"both moving", false, false, true, true, 0.25},
      {"moving past a standing one", false, false, true, false, 0.3},
      {"standing, pushed by a moving one", false, false, false, true, 0.7},
      {"both standing", false, false, false, false, 0.5},
  };
  for (const Case& c : cases) {
    World w(FIELD, 1);
    // Radii 0.35 each, 0.6 apart: an overlap of 0.1 along x.
    const std::uint32_t a = w.add_unit(0, "hoplite", 5.2, 5.5);
    const std::uint32_t b = w.add_unit(0, "hoplite", 5.8, 5.5);
    auto& ua = w.g.um(a);
    ua.at_work = c.a_work;
    ua.moving = c.a_moving;
    ua.facing = -std::numbers::pi / 2;  // heading away from b
    w.g.um(b).at_work = c.b_work;
    w.g.um(b).moving = c.b_moving;
    hash_all(w);
    behavior::separate(w.g);
    EXPECT_NEAR(w.g.u(a).x - 5.2, -c.f * 0.1, 1e-12) << c.what;
    EXPECT_NEAR(w.g.u(a).z, 5.5, 1e-12) << c.what;
  }
}

TEST(Separation, PushesAreCappedAndAMarcherIsNeverPushedBack) {
  struct Case {
    const char* what;
    double bx, bz;  // the neighbour; the unit stands at (5.5, 5.5)
    bool moving;
    double dx, dz;  // the unit's step
  };
  const double s = 0.06 / std::sqrt(2.0);
  const Case cases[] = {
      {"standing, cap 0.12", 5.6, 5.5, false, -0.12, 0},
      {"marching, cap 0.06", 5.5, 5.1, true, 0, 0.06},
      {"marching into a unit ahead: no step back", 5.6, 5.5, true, 0, 0},
      {"ahead and aside: only sideways", 5.7, 5.7, true, 0, -0.06},
      {"behind and aside: on and aside", 5.3, 5.7, true, s, -s},
  };
  for (const Case& c : cases) {
    World w(FIELD, 1);
    const std::uint32_t a = w.add_unit(0, "hoplite", 5.5, 5.5);
    const std::uint32_t b = w.add_unit(0, "hoplite", c.bx, c.bz);
    w.g.um(a).moving = c.moving;
    w.g.um(a).facing = std::numbers::pi / 2;  // heading +x
    w.g.um(b).moving = true;
    hash_all(w);
    behavior::separate(w.g);
    EXPECT_NEAR(w.g.u(a).x - 5.5, c.dx, 1e-9) << c.what;
    EXPECT_NEAR(w.g.u(a).z - 5.5, c.dz, 1e-9) << c.what;
  }
}

TEST(Separation, AircraftInsideAndStuckUnitsNeitherMoveNorPush) {
  struct Case {
    const char* what;
    const char* type;
    std::uint32_t inside;
    double stuck;
  };
  const Case cases[] = {
      {"aircraft", "fighter", 0, 0},
      {"inside a building", "hoplite", 99, 0},
      {"stuck", "hoplite", 0, 2},
      {"a ship beside a land unit", "trireme", 0, 0},
  };
  for (const Case& c : cases) {
    World w({"......", "......", "~~~~~~", "~~~~~~"}, 1);
    const std::uint32_t other = w.add_unit(0, c.type, 2.9, 2.05);
    w.g.um(other).inside = c.inside;
    w.g.um(other).stuck = c.stuck;
    const std::uint32_t soldier = w.add_unit(0, "hoplite", 3.1, 1.95);
    hash_all(w);
    behavior::separate(w.g);
    EXPECT_EQ(pos(w, other), (std::pair{2.9, 2.05})) << c.what;
    EXPECT_EQ(pos(w, soldier), (std::pair{3.1, 1.95})) << c.what;
  }
}

TEST(Separation, BanksAndRegions) {
  struct Case {
    const char* what;
    std::vector<std::string_view> rows;
    double x, z;    // the pushed unit
    double nx, nz;  // its neighbour, pushing it toward +x, +z
    bool x_moves, z_moves;
  };
  const Case cases[] = {
      {"along a bank, not into the water", {"....", "....", "~~~~"}, 1.5, 1.95, 1.3, 1.75, true, false},
      {"never into another region", {".#..", "#...", "...."}, 0.95, 0.95, 0.8, 0.8, false, false},
      {"from ground with no region onto any open tile",
       {"B#..", "#...", "...."},
       0.95,
       0.95,
       0.8,
       0.8,
       true,
       true},
  };
  for (const Case& c : cases) {
    World w(c.rows, 1);
    const std::uint32_t a = w.add_unit(0, "hoplite", c.x, c.z);
    w.add_unit(0, "hoplite", c.nx, c.nz);
    hash_all(w);
    behavior::separate(w.g);
    EXPECT_EQ(w.g.u(a).x > c.x, c.x_moves) << c.what;
    EXPECT_EQ(w.g.u(a).z > c.z, c.z_moves) << c.what;
  }
}

}  // namespace

}  // namespace behavior_separate_test
