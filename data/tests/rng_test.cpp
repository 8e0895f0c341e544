/*
 * Pins the generator to reference mulberry32 outputs, then checks how seeds become a state, how
 * the state steps and wraps, and that every output is a multiple of 2^-32 in [0, 1). Each derived
 * helper (int_, index, range, chance, shuffle) is compared with plain next() calls on a second
 * generator seeded the same way. That comparison proves both the value returned and how many draws
 * it used. The two hash functions are checked against fixed reference values.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/util/rng.hpp"

namespace rng_test {

namespace rng = data::util::rng;
using rng::Rng;

namespace {
// NaN is used as a seed and as a probability to exercise the fallback paths.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Dividing a 32-bit output by 2^32 is exact in double, so the reference values can be compared
// with EXPECT_EQ rather than with a tolerance.
constexpr double k2p32 = 4294967296.0;
}  // namespace

// Reference outputs (times 2^32) from a separate JavaScript mulberry32
// written with Math.imul, run once.
TEST(Rng, MatchesReferenceMulberry32) {
  struct Case {
    std::uint32_t state;
    std::array<std::uint32_t, 5> out;
  };
  const Case cases[] = {
      {1, {2693262067u, 11749833u, 2265367787u, 4213581821u, 4159151403u}},
      {2654435769u, {1541420728u, 454851044u, 2900350524u, 3942498910u, 436270539u}},
      {42, {2581720956u, 1925393290u, 3661312704u, 2876485805u, 750819978u}},
      {4294967295u, {3850105811u, 813802916u, 3073704848u, 4054706436u, 3630262831u}},
  };
  // Each state lists five outputs in order, so the test also checks how the state advances between
  // draws.
  for (const auto& c : cases) {
    Rng r(c.state);
    for (std::uint32_t want : c.out) EXPECT_EQ(want / k2p32, r.next()) << "state " << c.state;
  }
  // derived(12345) starts from 12345 ^ 0x51ED270B = 1374492466.
  Rng d = Rng::derived(12345);
  EXPECT_EQ(1374492466u, d.s);
  // After the mixing shown above, the derived generator steps exactly like Rng constructed from
  // that state.
  for (std::uint32_t want : {2046879714u, 1005206772u, 1690904479u, 528140065u, 2117235968u}) {
    EXPECT_EQ(want / k2p32, d.next());
  }
}

// Float seeds must take the ToUint32 path; integers convert as usual.
static_assert(!std::is_constructible_v<Rng, double>);
// Integer seeds are taken directly as the state. A double has no constructor and must go through
// Rng::create.
static_assert(std::is_constructible_v<Rng, int>);
static_assert(std::is_constructible_v<Rng, std::uint32_t>);

TEST(Rng, SeedsAndStateSteps) {
  // Seed 0 is replaced by 2654435769, so no generator starts from state 0.
  EXPECT_EQ(2654435769u, Rng(0).s);
  Rng one(1);
  EXPECT_EQ(1u, one.s);
  one.next();
  // Each next() adds 1831565813 to the state before mixing the output.
  EXPECT_EQ(1u + 1831565813u, one.s);
  Rng wrap(4294967295u);
  wrap.next();
  EXPECT_EQ(1831565812u, wrap.s);  // wraps modulo 2^32
  // The XOR constant cancels itself out, giving state 0, which then gets the same replacement as
  // Rng(0).
  EXPECT_EQ(Rng(0), Rng::derived(0x51ED270Bu));

  // Seeds that exist as floats go through ToUint32.
  struct Case {
    double seed;
    std::uint32_t state;
  };
  // The conversion truncates toward zero and reduces modulo 2^32. For example, 4294967297.9
  // becomes 4294967297 and then 1, -1 becomes 4294967295, and -0.5 truncates to 0 and so takes the
  // 0 replacement, as NaN does.
  const Case cases[] = {
      {0, 2654435769u},  {kNaN, 2654435769u}, {-1, 4294967295u},
      {4294967297.9, 1}, {123.7, 123},        {-0.5, 2654435769u},
  };
  for (const auto& c : cases) EXPECT_EQ(c.state, Rng::create(c.seed).s) << c.seed;
}

TEST(Rng, OutputStaysInUnitInterval) {
  // The largest output, 1 - 2^-32, still floors below n.
  EXPECT_LT((4294967295.0 / k2p32) * 10, 10.0);
  Rng r(7);
  for (int i = 0; i < 100000; ++i) {
    const double v = r.next();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
    // A value is a multiple of 2^-32 exactly when scaling it by 2^32 gives a whole number.
    ASSERT_EQ(v * k2p32, std::floor(v * k2p32));  // a multiple of 2^-32
  }
}

// Each derived draw is a function of exactly one next().
TEST(Rng, DerivedDrawsConsumeOneStepEach) {
  for (std::uint32_t seed : {1u, 99u, 123456789u}) {
    Rng a(seed), b(seed);
    // int_ floors next() * n, even for a fractional or negative n.
    EXPECT_EQ(std::floor(b.next() * 6.5), a.int_(6.5));
    EXPECT_EQ(std::floor(b.next() * -3.0), a.int_(-3.0));
    EXPECT_EQ(static_cast<std::size_t>(std::floor(b.next() * 10)), a.index(10));
    // index(0) still consumes one draw; the bare b.next() below matches it.
    EXPECT_EQ(0u, a.index(0));
    b.next();
    EXPECT_EQ(-2.0 + b.next() * (5.0 - -2.0), a.range(-2.0, 5.0));
    EXPECT_EQ(b.next() < 0.3, a.chance(0.3));
    EXPECT_EQ(a, b);
  }
}

TEST(Rng, ChanceAtTheBounds) {
  struct Case {
    double p;
    bool always;
  };
  // Since chance is next() < p, a p of zero, negative or NaN is never true, and a p of 1 or more
  // is always true. A draw is taken every time either way.
  const Case cases[] = {{0.0, false}, {-0.0, false}, {-1.0, false}, {kNaN, false}, {1.0, true}, {2.0, true}};
  for (const auto& c : cases) {
    Rng r(5), steps(5);
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(c.always, r.chance(c.p)) << c.p;
      steps.next();
    }
    EXPECT_EQ(steps, r) << "chance(" << c.p << ") must consume one draw per call";
  }
}

TEST(Rng, ShuffleDrawCountsAndOrder) {
  for (std::size_t len : {0u, 1u, 2u, 5u, 31u}) {
    std::vector<int> v(len);
    std::iota(v.begin(), v.end(), 0);
    Rng r(77), ref(77);
    r.shuffle(v);
    // Fisher-Yates from the back, worked through on a copy of the generator.
    std::vector<int> want(len);
    std::iota(want.begin(), want.end(), 0);
    // Position i - 1 is swapped with j in [0, i) for i from len down to 2, so lengths 0 and 1 draw
    // nothing.
    for (std::size_t i = len; i > 1; --i) {
      const std::size_t j = static_cast<std::size_t>(std::floor(ref.next() * static_cast<double>(i)));
      std::swap(want[i - 1], want[j]);
    }
    EXPECT_EQ(want, v) << len;
    EXPECT_EQ(ref, r) << "draws for length " << len;
    Rng count(77);
    for (std::size_t i = 1; i < len; ++i) count.next();
    EXPECT_EQ(count, r) << "length " << len << " consumes len - 1 draws";
  }
  // Works on any random-access range, including proxies.
  std::array<std::string, 3> words{"a", "b", "c"};
  // Sorting afterwards shows that the shuffle only permutes the elements.
  Rng(3).shuffle(words);
  std::sort(words.begin(), words.end());
  EXPECT_EQ((std::array<std::string, 3>{"a", "b", "c"}), words);
  std::vector<bool> flags{true, false, false, false};
  // vector<bool> hands out proxy references; the count of true must still be exactly one after
  // shuffling.
  Rng(3).shuffle(flags);
  EXPECT_EQ(1, std::count(flags.begin(), flags.end(), true));
}

// Reference values from the same separate JavaScript script.
TEST(RngHash, HashUnitAndHash2) {
  const std::pair<std::uint32_t, std::uint32_t> units[] = {
      {0, 0}, {1, 1274139792u}, {12345, 3938314117u}, {4294967295u, 83363064u}};
  // hash_unit returns an integer hash divided by 2^32, and a hash of 0 gives exactly 0.
  for (const auto& [h, want] : units) EXPECT_EQ(want / k2p32, rng::hash_unit(h)) << h;

  struct Case {
    double x, z, seed, want;
  };
  // hash2 accepts any doubles, including NaN, infinity and seeds beyond the u32 range, and still
  // returns a fixed value.
  const Case cases[] = {
      {0, 0, 0, 0},
      {1, 2, 3, 0.5767206135205925},
      {-5, 7, 123456.7, 0.4725586420390755},
      {1e10, -3e9, -1.5, 0.35990900732576847},
      {kNaN, std::numeric_limits<double>::infinity(), 4294967301.0, 0.1963243349455297},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.want, rng::hash2(c.x, c.z, c.seed)) << c.x << ", " << c.z << ", " << c.seed;
}

}  // namespace rng_test
