/*
 * Checks the siege engine table and the pose writer. The table is compared row by row with a
 * design table kept as text, and engine_pose_for writes into a PoseImage prefilled with 9, so any
 * channel it leaves alone stays visible. Poses depend on the engine state, the time since the last
 * shot and the firing interval, and the tests read single channels through ch.
 */
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/src/engine_pose.hpp"

namespace engine_pose_test {

namespace ep = render::engine_pose;
using render::pose::PoseImage;

// The time since a shot for an engine that has never fired.
constexpr double INF = std::numeric_limits<double>::infinity();

using render::pose::ch;  // channel c is element c - 1

// The design table, one row a line: model, muzzle, shown_until, arm_cocked,
// arm_rest, recoil, recoil_time, jolt, reach, wheels, crew, kind ("-" absent).
constexpr const char* TABLE = R"(
trebuchet (0,2.6,0.35) 0.6 3.05 2.51 - - - - (0,0.13) 2 0
catapult (0,0.95,0) 0.2 1.45 1.45 - - - - (0,0.15) 2 1
bombard (0,0.375,0.32) - - - 0.1 1.4 1.4 -0.43 (0,0.2) 1 2
cannon (0,0.362,0.6) - - - 0.3 1.8 1.2 -0.8 (0,0.27) 1 2
fieldGun (0,0.455,0.88) - - - 0.22 0.6 1.0 - (0,0.27) 2 2
artillery (0,0.407,0.94) - - - 0.25 0.7 1.1 - (0,0.2) 2 2
aaGun (0,1.161,0.43) - - - 0.07 0.12 0.4 - (0,0) 2 3
tank (0,0.515,1.02) - - - 0.14 0.45 1.1 - (0.065,0.08) 2 4
mbt (0,0.445,1.07) - - - 0.16 0.4 1.2 - (0.06,0.068) 2 4
armoredCar (0,0.55,0.55) - - - - - 0.3 - (0.15,0) 2 4
samLauncher - - - - - - - - (0.13,0) 2 4
rocketArtillery (0,0.743,0.06) - - - - - - - (0.15,0) 2 4
)";

// Turns text such as (0,2.6,0.35) into its numbers by blanking brackets and commas; a lone "-"
// yields an empty list.
std::vector<double> numbers_in(std::string text) {
  for (char& c : text) {
    if (c == '(' || c == ')' || c == ',') c = ' ';
  }
  std::istringstream in(text);
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// Both sides go through std::to_string, so a stored value and its table text compare at the same
// precision.
std::string optional_text(const std::optional<double>& v) { return v ? std::to_string(*v) : "-"; }

TEST(EngineTable, RowsMatchTheDesignTable) {
  std::istringstream lines(TABLE);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) rows.push_back(line);
  }
  // Rows are matched by position, so the table must iterate in the design table's row order.
  const auto& table = ep::ENGINES();
  ASSERT_EQ(table.size(), rows.size());
  std::size_t i = 0;
  for (const auto& [model, spec] : table) {
    std::istringstream in(rows[i++]);
    std::string name, muzzle, wheels;
    std::string cells[7];
    int crew = 0, kind = 0;
    in >> name >> muzzle;
    for (auto& c : cells) in >> c;
    in >> wheels >> crew >> kind;
    SCOPED_TRACE(name);
    EXPECT_EQ(model, name);
    if (muzzle == "-") {
      EXPECT_FALSE(spec.muzzle);
    } else {
      ASSERT_TRUE(spec.muzzle);
      const auto m = numbers_in(muzzle);
      EXPECT_EQ((std::array<double, 3>{m[0], m[1], m[2]}), *spec.muzzle);
    }
    const std::optional<double>* fields[7] = {&spec.shown_until, &spec.arm_cocked,  &spec.arm_rest,
                                              &spec.recoil,      &spec.recoil_time, &spec.jolt,
                                              &spec.reach};
    for (int k = 0; k < 7; ++k) {
      EXPECT_EQ(optional_text(*fields[k]), cells[k] == "-" ? "-" : std::to_string(std::stod(cells[k]))) << k;
    }
    const auto w = numbers_in(wheels);
    EXPECT_EQ(spec.wheels, (std::array<double, 2>{w[0], w[1]}));
    EXPECT_EQ(spec.crew, crew);
    EXPECT_EQ(spec.kind, kind);
  }
  // Lookup is by exact name: a capitalised name finds nothing, and samLauncher exists without a
  // muzzle.
  EXPECT_EQ(ep::engine_for("Tank"), nullptr);
  ASSERT_NE(ep::engine_for("samLauncher"), nullptr);
  EXPECT_FALSE(ep::engine_for("samLauncher")->muzzle);
}

// Passes 0.3 as the final argument; the trebuchet check below expects a drop of that size on
// channel 3.
PoseImage engine(std::string_view model, int state, double since_shot, double interval = 2, double time = 0,
                 double seed = 0) {
  PoseImage out;
  out.fill(9.0f);
  ep::engine_pose_for(out, *ep::engine_for(model), state, time, seed, since_shot, interval, 0.3);
  return out;
}

TEST(EnginePose, ThrowersAtRestAndAfterAThrow) {
  const PoseImage idle = engine("trebuchet", 0, INF);
  EXPECT_EQ(ch(idle, 30), 0);  // arm
  EXPECT_EQ(ch(idle, 31), 0);  // sling
  EXPECT_EQ(ch(idle, 21), 0);  // counterweight
  EXPECT_EQ(ch(idle, 19), 1.0 / 64);
  // Ready to fire in state 2: the crew hand drops by 0.3 (base3 0 at time 0, seed 0).
  EXPECT_FLOAT_EQ(ch(engine("trebuchet", 2, INF), 3), -0.3);

  // 0.11 s after a throw the catapult arm reads 1.45 × 0.25 × 1.5, about 0.544; by 0.5 s it
  // settles just under its rest value of 1.45.
  EXPECT_FLOAT_EQ(ch(engine("catapult", 0, 0.11), 30), 1.45 * 0.25 * 1.5);
  const double settling = ch(engine("catapult", 0, 0.5), 30);
  EXPECT_LT(settling, 1.45);
  EXPECT_GT(settling, 1.43);
}

TEST(EnginePose, OnlyARecentShotIsAnimated) {
  // With an interval of 2 the animation ends between 2.99 and 3.01 s after the shot; an interval
  // of 0.5 gives the same cutoff because it is raised to 2.
  const PoseImage none = engine("cannon", 2, INF, 2);
  EXPECT_EQ(engine("cannon", 2, 3.01, 2), none);
  EXPECT_NE(engine("cannon", 2, 2.99, 2), none);
  // The interval counts as at least 2 s.
  EXPECT_EQ(engine("cannon", 2, 3.01, 0.5), none);
}

TEST(EnginePose, AntiAircraftGunsVibrateWhileFighting) {
  const PoseImage firing = engine("aaGun", 2, INF, 2, 0.1, 0);
  // While firing at time 0.1, channel 20 follows -|sin(1.8)| times the recoil of 0.07, and channel
  // 19 switches to 3/64.
  EXPECT_FLOAT_EQ(ch(firing, 20), -std::abs(std::sin(1.8)) * 0.07);
  EXPECT_EQ(ch(firing, 19), 3.0 / 64);
  const PoseImage recoil = engine("aaGun", 0, 0.03);
  // 0.03 s into a recoil time of 0.12 the offset is -0.035, half the 0.07 recoil.
  EXPECT_FLOAT_EQ(ch(recoil, 20), -0.035);
  EXPECT_EQ(ch(recoil, 19), 1.0 / 64);
  EXPECT_EQ(ch(engine("aaGun", 0, INF), 20), 0);
}

TEST(EnginePose, GunCrewsRamAndLoad) {
  // A single-crew bombard rams twice between 0.9 and 2.6 s.
  struct Case {
    double since, twist;
  };
  // Channel 5 alternates between -0.35 and 0.1 across the ram window.
  for (const Case c :
       {Case{0.8, -0.35}, Case{1.3, 0.1}, Case{1.75, -0.35}, Case{2.2, 0.1}, Case{2.7, -0.35}}) {
    EXPECT_NEAR(ch(engine("bombard", 0, c.since, 3), 5), c.twist, 1e-6) << c.since;
  }
  EXPECT_EQ(ch(engine("bombard", 0, 1.0, 3), 19), 3.0 / 64);
  EXPECT_EQ(ch(engine("bombard", 0, 2.4, 3), 19), 1.0 / 64);
  // A two-crew field gun loads between 0.5 and 2.5 s.
  for (const double since : {0.49, 0.5, 1.0, 2.49, 2.5}) {
    const bool loading = since >= 0.5 && since < 2.5;
    // Channel 19 reads 3/64 while loading and 1/64 otherwise; the window includes 0.5 and excludes
    // 2.5.
    EXPECT_EQ(ch(engine("fieldGun", 0, since, 3), 19), (loading ? 3.0 : 1.0) / 64) << since;
  }
  // Vehicles recoil and do nothing more.
  const PoseImage tank = engine("tank", 2, 0.06, 2);
  // At 0.06 s the tank sits at its full recoil of 0.14.
  EXPECT_FLOAT_EQ(ch(tank, 20), -0.14);
  EXPECT_EQ(ch(tank, 19), 1.0 / 64);
}

}  // namespace engine_pose_test
