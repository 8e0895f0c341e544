// The path queue: first come first served, requests put back before the
// front, and the same order as a double-ended queue through long runs of
// filling and draining (which reclaim the taken front).

#include <cstdint>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/path_queue.hpp"

namespace path_queue_test {

namespace {

using core::sim::game::PathQueue;

std::vector<std::uint32_t> ids_of(const PathQueue& q) { return {q.begin(), q.end()}; }

TEST(PathQueue, ServesInOrderAndPutsRequestsBackBeforeTheFront) {
  PathQueue q;
  EXPECT_TRUE(q.empty());
  for (std::uint32_t id = 1; id <= 5; ++id) q.push_back(id);
  q.pop_front();
  q.pop_front();
  EXPECT_EQ(q.front(), 3u);
  const std::vector<std::uint32_t> two{8, 9}, four{10, 11, 12, 13};
  q.push_front(two.begin(), two.end());  // into the taken front
  EXPECT_EQ(ids_of(q), (std::vector<std::uint32_t>{8, 9, 3, 4, 5}));
  q.push_front(four.begin(), four.end());  // more than was taken
  EXPECT_EQ(ids_of(q), (std::vector<std::uint32_t>{10, 11, 12, 13, 8, 9, 3, 4, 5}));
  EXPECT_EQ(q.size(), 9u);

  PathQueue copy = q;
  EXPECT_TRUE(copy == q);
  copy.pop_front();
  EXPECT_FALSE(copy == q);
  PathQueue other;
  other.swap(copy);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(other.size(), 8u);
  while (!q.empty()) q.pop_front();
  q.push_back(7);
  EXPECT_EQ(ids_of(q), std::vector<std::uint32_t>{7});
}

TEST(PathQueue, KeepsTheOrderOfADequeThroughLongRunsOfFillingAndDraining) {
  PathQueue q;
  std::deque<std::uint32_t> model;
  std::uint32_t next = 0, state = 12345;
  for (int step = 0; step < 20000; ++step) {
    state = state * 1103515245u + 12345u;
    const std::uint32_t roll = (state >> 16) % 10;
    // Phases that fill and phases that drain.
    const std::uint32_t pushes = (step / 1000) % 2 == 0 ? 6 : 3;
    if (roll < pushes) {
      q.push_back(next);
      model.push_back(next++);
    } else if (roll < 9) {
      if (!model.empty()) {
        ASSERT_EQ(q.front(), model.front());
        q.pop_front();
        model.pop_front();
      }
    } else {
      const std::vector<std::uint32_t> back{next, next + 1, next + 2};
      next += 3;
      q.push_front(back.begin(), back.end());
      model.insert(model.begin(), back.begin(), back.end());
    }
    ASSERT_EQ(q.size(), model.size());
  }
  EXPECT_EQ(ids_of(q), std::vector<std::uint32_t>(model.begin(), model.end()));
}

}  // namespace

}  // namespace path_queue_test
