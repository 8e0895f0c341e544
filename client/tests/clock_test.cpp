// The client clock: hand-driven time shared by every handle, and the
// system readings' ranges and order.

#include <gtest/gtest.h>

#include <cmath>

#include "client/src/clock.hpp"

namespace clock_test {
namespace {

using client::clock::Clock;

TEST(Clock, ManualTimeDrivesBothReadingsOfEveryHandleThatSharesIt) {
  const Clock created = Clock::manual(5);
  const Clock copy = created;                // the session's
  const Clock other(created.manual_time());  // the simulation thread's
  const Clock system;
  for (const double t : {5.0, 1234.5, 0.25, 1e12}) {
    created.manual_time()->set(t);
    for (const Clock* c : {&created, &copy, &other}) {
      EXPECT_EQ(c->date_now(), t);
      EXPECT_EQ(c->perf_now(), t);
    }
  }
  created.manual_time()->advance(16.5);
  EXPECT_EQ(other.perf_now(), 1e12 + 16.5);
  // A clock of its own does not follow the manual time.
  EXPECT_EQ(system.manual_time(), nullptr);
  EXPECT_NE(system.date_now(), 1e12 + 16.5);
}

TEST(Clock, SystemDateIsWholeMillisecondsSinceTheEpoch) {
  const double now = Clock().date_now();
  EXPECT_EQ(now, std::floor(now));
  EXPECT_GT(now, 1.5e12);  // after 2017: the epoch is not the origin of some other clock
}

}  // namespace
}  // namespace clock_test
