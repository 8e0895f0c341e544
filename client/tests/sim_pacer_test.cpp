// The pacing of the local simulation thread, driven by hand: how many steps
// each wake may run for the wall time that passed, and when the next wake
// falls.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "client/src/sim/sim_worker.hpp"

namespace sim_pacer_test {
namespace {

using client::sim::sim_worker::Pacer;
using namespace std::chrono_literals;

// One wake as the thread runs it: the steps it may run, each taken.
int wake(Pacer& p, double now) {
  const int n = p.wake(now);
  for (int i = 0; i < n; ++i) p.stepped(i);
  return n;
}

TEST(Pacer, StepsPerWakeForTheWallTimeThatPassed) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    double speed;
    bool paused;
    std::vector<double> wakes;  // the clock at each wake, from 0
    std::vector<int> steps;     // steps of each wake
    double acc_after;
  };
  const std::vector<Case> cases{
      {"50 ms wakes at speed 1 step every other wake",
       1,
       false,
       {50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600, 650, 700, 750, 800, 850, 900, 950, 1000},
       {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
       0},
      {"a 3 s stall counts 500 ms at speed 1", 1, false, {3000}, {5}, 0},
      {"a 3 s stall at speed 4 runs 6 steps and drops the rest", 4, false, {3000, 3050}, {6, 2}, 0},
      {"speed 1.5", 1.5, false, {50, 100, 150}, {0, 1, 1}, 25},
      {"paused: none", 1, true, {50, 100, 3000}, {0, 0, 0}, 0},
      {"a clock an hour back counts no time, then 100 ms give a step",
       1,
       false,
       {-3600000, -3599950, -3599900},
       {0, 0, 1},
       0},
      {"a NaN time counts none and the next 100 ms give a step", 1, false, {NaN, 100}, {0, 1}, 0},
  };
  for (const Case& c : cases) {
    Pacer p;
    p.set_speed(c.speed);
    p.paused = c.paused;
    p.restart(0);
    std::vector<int> got;
    for (const double now : c.wakes) got.push_back(wake(p, now));
    EXPECT_EQ(got, c.steps) << c.name;
    EXPECT_EQ(p.acc, c.acc_after) << c.name;
    EXPECT_FALSE(std::isnan(p.acc)) << c.name;
  }
}

TEST(Pacer, StepsTakenOneByOneLeaveTheRestForLaterWakes) {
  // A wake that stops early (an autosave) keeps the steps it did not run.
  Pacer p;
  p.restart(0);
  ASSERT_EQ(p.wake(500), 5);
  p.stepped(0);
  p.stepped(1);
  EXPECT_EQ(p.acc, 300);
  EXPECT_EQ(p.wake(500), 3);
}

TEST(Pacer, SpeedIsBoundedAndANaNKeepsThePreviousOne) {
  struct Case {
    double set;
    double want;
  };
  Pacer p;
  for (const Case& c : std::vector<Case>{{10, 4},
                                         {0.1, 0.25},
                                         {1.5, 1.5},
                                         {std::numeric_limits<double>::quiet_NaN(), 1.5},
                                         {-1, 0.25},
                                         {std::numeric_limits<double>::infinity(), 4}}) {
    p.set_speed(c.set);
    EXPECT_EQ(p.speed, c.want) << c.set;
  }
}

TEST(Pacer, DeadlinesFollowTheGridAndNeverQueueWakes) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  struct Case {
    std::chrono::milliseconds previous;
    std::chrono::milliseconds now;
    std::chrono::milliseconds want;
  };
  for (const Case& c : std::vector<Case>{{0ms, 0ms, 50ms},          // on time: the next grid point
                                         {0ms, 20ms, 50ms},         // woken late within the interval
                                         {0ms, 50ms, 50ms},         // exactly at the next point
                                         {0ms, 51ms, 51ms},         // past it: now, not a queue
                                         {0ms, 5000ms, 5000ms}}) {  // a long stall: one wake, now
    EXPECT_EQ(Pacer::next_deadline(t0 + c.previous, t0 + c.now, 50ms), t0 + c.want)
        << c.previous.count() << " " << c.now.count();
  }
}

}  // namespace
}  // namespace sim_pacer_test
