#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/util/collections.hpp"
#include "data/src/util/fatal.hpp"

namespace collections_test {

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

// Texts that all have one FxHash: two 8-byte words w1, w2 with
// rotl5(w1 * K) ^ w2 the same for all, as anyone who knows the hash can make.
std::vector<std::string> fx_colliding(std::uint64_t n) {
  std::vector<std::string> out;
  for (std::uint64_t w1 = 1; w1 <= n; ++w1) {
    const std::uint64_t h = w1 * util::FxHasher::SEED;
    const std::uint64_t w2 = ((h << 5) | (h >> 59)) ^ 0x1234;
    std::string s(16, '\0');
    std::memcpy(s.data(), &w1, 8);
    std::memcpy(s.data() + 8, &w2, 8);
    out.push_back(s);
  }
  return out;
}

TEST(KeyedHash, SpreadsTextsCraftedToCollideUnderFxHash) {
  const std::vector<std::string> texts = fx_colliding(4000);
  const util::FxHash<std::string> fx;
  for (const auto& t : texts) ASSERT_EQ(fx(t), fx(texts[0]));
  // A FastSet would hold all 4000 in one bucket, and every insert and
  // lookup would compare against all of them.
  const util::KeyedSet<std::string> set(texts.begin(), texts.end());
  ASSERT_EQ(set.size(), texts.size());
  std::size_t worst = 0;
  for (std::size_t b = 0; b < set.bucket_count(); ++b) worst = std::max(worst, set.bucket_size(b));
  EXPECT_LE(worst, 12u);
}

TEST(KeyedHash, IsSipHash13) {
  // The reference vectors for the key 00 01 .. 0f.
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  const unsigned char fifteen[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  EXPECT_EQ(util::siphash13(k0, k1, "", 0), 0xabac0158050fc4dcULL);
  EXPECT_EQ(util::siphash13(k0, k1, fifteen, 15), 0xd320d86d2a519956ULL);
  // Lookups by view find what was stored as a string.
  util::KeyedSet<std::string> set{"farm"};
  EXPECT_NE(set.find(std::string_view("farm")), set.end());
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

TEST(Fatal, CheckedKeyLookupThrowsWithText) {
  util::OrderedMap<std::uint32_t, std::string> ids{{7, "farm"}};
  EXPECT_EQ(util::at_key(ids, 7u), "farm");
  try {
    util::at_key(ids, 8u);
    FAIL() << "no throw";
  } catch (const util::Fatal& e) {
    EXPECT_STREQ(e.what(), "key 8 not found");
  }
  const util::OrderedMap<std::string, int> named{{"farm", 1}};
  try {
    util::at_key(named, std::string("dock"));
    FAIL() << "no throw";
  } catch (const util::Fatal& e) {
    EXPECT_STREQ(e.what(), "key not found");
  }
}

}  // namespace collections_test
