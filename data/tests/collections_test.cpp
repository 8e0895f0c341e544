#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/util/collections.hpp"
#include "data/src/util/fatal.hpp"

namespace util = data::util;

TEST(OrderedMap, IteratesInInsertionOrderAcrossErase) {
  util::OrderedMap<std::string, int> m;
  for (const char* k : {"zeta", "alpha", "mid", "beta"}) m[k] = static_cast<int>(m.size());
  m.erase("mid");
  m["omega"] = 9;
  std::vector<std::string> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "beta", "omega"}));
  EXPECT_NE(m.find(std::string_view("alpha")), m.end());
}

TEST(FxHash, IsStableAndSeparatesNearbyKeys) {
  util::FxHash<std::string> hs;
  EXPECT_EQ(hs("farm"), hs(std::string("farm")));
  EXPECT_NE(hs("farm"), hs(std::string("farm\0", 5)));
  EXPECT_NE(hs("ab"), hs("ba"));
  util::FxHash<std::uint32_t> hi;
  EXPECT_NE(hi(1), hi(2));
}

TEST(Fatal, CheckedAccessThrowsWithText) {
  std::vector<int> v{1, 2, 3};
  EXPECT_EQ(util::at(v, 2), 3);
  try {
    util::at(v, 3);
    FAIL() << "no throw";
  } catch (const util::Fatal& e) {
    EXPECT_STREQ(e.what(), "index 3 out of range (size 3)");
  }
  EXPECT_THROW(util::slot_at(v, 7), util::Fatal);
}
