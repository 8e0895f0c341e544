#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/util/fatal.hpp"
#include "data/src/util/heap.hpp"
#include "data/src/util/rng.hpp"

namespace heap_test {

using data::util::Fatal;
using data::util::heap::MinHeap;
using data::util::heap::SplitMinHeap;

namespace {
std::vector<std::uint32_t> drain(MinHeap& h) {
  std::vector<std::uint32_t> out;
  while (h.size() > 0) out.push_back(h.pop());
  return out;
}
}  // namespace

TEST(MinHeap, PopsInKeyOrderWithPositionalTieBreaks) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, std::uint32_t>> pushes;
    std::vector<std::uint32_t> pops;
  };
  const Case cases[] = {
      {"keys 5, 1, 3", {{5, 50}, {1, 10}, {3, 30}}, {10, 30, 50}},
      {"equal keys: first pushed first", {{2, 1}, {2, 2}}, {1, 2}},
      // After the root goes, the two equal children compete: the left one (1) rises.
      {"left child wins a tie", {{0, 0}, {1, 1}, {1, 2}, {5, 3}}, {0, 1, 2, 3}},
      // Entry 3 stops below its equal parent 1; after the root goes, the sifted
      // entry 3 stops above its equal child 1 and so comes out first.
      {"sifted entry stops above an equal child", {{0, 0}, {1, 1}, {2, 2}, {1, 3}}, {0, 3, 1, 2}},
      {"negative and infinite keys", {{1e308, 1}, {-1, 2}, {-1e308, 3}, {0, 4}}, {3, 2, 4, 1}},
  };
  for (const auto& c : cases) {
    MinHeap h;
    for (auto [k, p] : c.pushes) h.push(k, p);
    EXPECT_EQ(c.pushes.size(), h.size()) << c.what;
    EXPECT_EQ(c.pops, drain(h)) << c.what;
  }
}

TEST(MinHeap, GrowsByDoublingAndClearKeepsStorage) {
  MinHeap h;
  EXPECT_EQ(1024u, h.capacity());
  for (std::uint32_t i = 0; i < 1024; ++i) h.push(1024.0 - i, i);
  EXPECT_EQ(1024u, h.capacity());
  h.push(-1, 7777);  // the 1025th push
  EXPECT_EQ(2048u, h.capacity());
  EXPECT_EQ(1025u, h.size());
  EXPECT_EQ(-1.0, h.peek_key());
  EXPECT_EQ(7777u, h.pop());
  EXPECT_EQ(1.0, h.peek_key());
  h.clear();
  EXPECT_EQ(0u, h.size());
  EXPECT_EQ(2048u, h.capacity());
  h.push(3, 9);
  EXPECT_EQ(3.0, h.peek_key());
  EXPECT_EQ(1u, h.size());
}

// The storage is laid out per heap: copies and moves carry the entries and
// the capacity, and the copy is independent of its source.
TEST(MinHeap, CopiesAndMovesKeepEntriesAndCapacity) {
  MinHeap h;
  for (std::uint32_t i = 0; i < 1500; ++i) h.push(static_cast<double>((i * 7919) % 101), i);
  MinHeap copy = h;
  MinHeap assigned;
  assigned = h;
  EXPECT_EQ(copy.capacity(), 2048u);
  EXPECT_EQ(assigned.size(), 1500u);
  const std::vector<std::uint32_t> order = drain(copy);
  EXPECT_EQ(h.size(), 1500u);
  EXPECT_EQ(drain(assigned), order);
  MinHeap moved = std::move(h);
  EXPECT_EQ(moved.capacity(), 2048u);
  EXPECT_EQ(drain(moved), order);
}

TEST(MinHeap, EmptyPopAndPeekAreFatal) {
  MinHeap h;
  EXPECT_THROW(h.pop(), Fatal);
  EXPECT_THROW(h.peek_key(), Fatal);
  h.push(1, 1);
  h.pop();
  EXPECT_THROW(h.pop(), Fatal);
}

// Interleaved pushes and pops with many ties against a multimap of the live
// entries: every pop takes a smallest key.
TEST(MinHeap, AgreesWithSortedModelUnderRandomUse) {
  data::util::rng::Rng r(4242);
  MinHeap h;
  std::multimap<double, std::uint32_t> live;
  for (std::uint32_t step = 0; step < 20000; ++step) {
    if (live.empty() || r.chance(0.55)) {
      const double key = r.int_(50);
      h.push(key, step);
      live.emplace(key, step);
    } else {
      const double key = h.peek_key();
      ASSERT_EQ(live.begin()->first, key);
      const std::uint32_t p = h.pop();
      auto [lo, hi] = live.equal_range(key);
      bool found = false;
      for (auto it = lo; it != hi; ++it) {
        if (it->second == p) {
          live.erase(it);
          found = true;
          break;
        }
      }
      ASSERT_TRUE(found) << "popped payload " << p << " with key " << key;
    }
    ASSERT_EQ(live.size(), h.size());
  }
}

// The cheaper pop for keys without NaN against the plain one: two heaps fed
// the same interleaved pushes (few distinct keys, so ties abound, and
// infinities) and popped the two ways give the same payload at every pop, so
// the entries are left in the same places. Sizes cross the depths where the
// two-level walk hands over to the one-level one.
TEST(MinHeap, TotalOrderPopMatchesPopEntryForEntry) {
  data::util::rng::Rng r(977);
  for (const double share : {0.5, 0.55, 0.7}) {
    MinHeap a, b;
    for (std::uint32_t step = 0; step < 60000; ++step) {
      if (a.size() == 0 || r.chance(share)) {
        const double key = r.chance(0.01) ? HUGE_VAL : r.int_(40);
        a.push(key, step);
        b.push(key, step);
      } else {
        ASSERT_EQ(a.pop(), b.pop_total_order()) << "step " << step << " size " << a.size();
      }
    }
    while (a.size() > 0) ASSERT_EQ(a.pop(), b.pop_total_order());
  }
}

// The heap with split keys against MinHeap: the same interleaved pushes
// (ties abound; infinities, negative keys and -0 beside +0) give the same
// payload at every pop, at sizes that cross the depths where the
// three-level walk hands over to the one-level one, through growth, a copy
// and a move.
TEST(SplitMinHeap, PopsEntryForEntryAsMinHeap) {
  data::util::rng::Rng r(4242);
  const double odd[] = {HUGE_VAL, -HUGE_VAL, -0.0, 0.0, -1e-300, 1e-300, -2.5};
  for (const double share : {0.5, 0.52, 0.6, 0.75}) {
    MinHeap a;
    SplitMinHeap b;
    for (std::uint32_t step = 0; step < 80000; ++step) {
      if (a.size() == 0 || r.chance(share)) {
        const double key = r.chance(0.02) ? odd[r.index(std::size(odd))] : r.int_(share < 0.55 ? 12 : 300);
        a.push(key, step);
        b.push(key, step);
      } else {
        ASSERT_EQ(a.peek_key(), b.peek_key()) << "step " << step;
        ASSERT_EQ(a.pop(), b.pop()) << "step " << step << " size " << a.size();
      }
      if (step == 40000) {
        SplitMinHeap copy(b);
        b = std::move(copy);
      }
    }
    ASSERT_EQ(a.size(), b.size());
    while (a.size() > 0) ASSERT_EQ(a.pop(), b.pop());
    EXPECT_THROW(b.pop(), Fatal);
  }
}

}  // namespace heap_test
