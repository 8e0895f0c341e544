#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "gd/src/entities/frame_ids.hpp"

namespace frame_ids_test {

using gd::entities::FrameIdMap;
using gd::entities::FrameIdSet;

// Ids of a few shapes: consecutive, strided by powers of two (which share
// low bits), and spread over the whole range.
std::vector<std::uint32_t> ids(std::size_t n) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < n; ++i) {
    out.push_back(i % 3 == 0 ? i + 1 : i % 3 == 1 ? (i << 12) + 7 : 0xFFFFFFFFu - i * 2654435761u % 100000u);
  }
  return out;
}

TEST(FrameIds, FindsEveryEntryAcrossGrowthAndForgetsThemOnClear) {
  FrameIdMap<double> m;
  EXPECT_EQ(m.find(5), m.end());  // empty, no index yet
  EXPECT_FALSE(m.contains(0));
  for (const std::size_t n : {1u, 63u, 200u, 3000u}) {
    m.clear();
    const auto keys = ids(n);
    std::size_t made = 0;
    for (const std::uint32_t id : keys) {
      const auto [at, fresh] = m.insert(id);
      if (fresh) {
        at->second = double(id) * 0.5;
        ++made;
      }
    }
    ASSERT_EQ(m.size(), made) << n;
    for (const std::uint32_t id : keys) {
      ASSERT_TRUE(m.contains(id)) << n << " " << id;
      EXPECT_EQ(m.at(id), double(id) * 0.5);
      EXPECT_EQ(m.find(id)->first, id);
    }
    // Iteration in insertion order, each id once.
    std::vector<std::uint32_t> first, order;
    for (const std::uint32_t id : keys)
      if (std::find(first.begin(), first.end(), id) == first.end()) first.push_back(id);
    for (const auto& e : m) order.push_back(e.first);
    EXPECT_EQ(order, first) << n;
  }
  m.clear();
  EXPECT_TRUE(m.empty());
  for (const std::uint32_t id : ids(3000)) EXPECT_FALSE(m.contains(id));
  EXPECT_THROW(m.at(7), std::out_of_range);
  m[7] = 1.5;
  m[7] += 1;  // the same entry, not a second one
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.at(7), 2.5);
}

TEST(FrameIds, AClearedTableRefillsInTheSameStorage) {
  FrameIdSet s;
  const auto keys = ids(500);
  for (const std::uint32_t id : keys) s.insert(id);
  const auto* storage = &*s.begin();
  for (int frame = 0; frame < 5; ++frame) {
    s.clear();
    for (const std::uint32_t id : keys) s.insert(id);
    EXPECT_EQ(&*s.begin(), storage) << frame;
  }
  // An assigned empty table starts over.
  s = {};
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(s.contains(keys[0]));
}

}  // namespace frame_ids_test
