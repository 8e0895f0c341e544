#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "data/src/util/fatal.hpp"
#include "data/src/util/rng.hpp"
#include "render/src/terrain_field.hpp"

namespace pads_test {

namespace tf = render::terrain_field;
using Rects = std::vector<tf::PadRect>;

// A W x H map with a pad set over a working copy of its base heights.
struct Ground {
  std::size_t w, h;
  std::vector<float> base;
  std::vector<float> work;
  tf::PadSet pads;

  Ground(std::size_t w_, std::size_t h_, float level)
      : w(w_), h(h_), base((w_ + 1) * (h_ + 1), level), work(base), pads(w_, h_) {}
  float& at(std::vector<float>& g, std::size_t x, std::size_t z) { return g[z * (w + 1) + x]; }
  Rects sync(const std::vector<tf::PadSite>& sites) { return pads.sync(work, base, sites); }
  // The heights one sync of `sites` gives on a fresh pad set.
  std::vector<float> fresh(const std::vector<tf::PadSite>& sites) const {
    std::vector<float> g = base;
    tf::PadSet p(w, h);
    p.sync(g, base, sites);
    return g;
  }
};

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(PadSet, AddKeepMoveRemoveOnFlatGround) {
  Ground g(32, 32, 1.0f);
  EXPECT_EQ(g.sync({{10, 10, 2, 7}}), (Rects{{7, 13, 7, 13}}));
  EXPECT_EQ(g.work, g.base);
  EXPECT_EQ(g.pads.pads.at(0).level, 1.0);
  EXPECT_EQ(g.sync({{10, 10, 2, 7}}), Rects{});
  EXPECT_EQ(g.sync({{11, 10, 2, 7}}), (Rects{{8, 14, 7, 13}, {7, 13, 7, 13}}));
  EXPECT_EQ(g.sync({}), (Rects{{8, 14, 7, 13}}));
  EXPECT_TRUE(g.pads.pads.empty() && g.pads.index.empty());
}

TEST(PadSet, RemovingRestoresTheBase) {
  Ground g(32, 32, 0.0f);
  for (std::size_t i = 0; i < g.base.size(); ++i) g.base[i] = static_cast<float>(i % 7) * 0.25f;
  g.work = g.base;
  g.sync({{10, 10, 2, 1}});
  EXPECT_FALSE(g.work == g.base);
  EXPECT_EQ(g.sync({}), (Rects{{7, 13, 7, 13}}));
  EXPECT_EQ(g.work, g.base);
}

TEST(PadSet, LevelsAndBlend) {
  {  // Over deep water the pad stays at the water line.
    Ground g(32, 32, -3.0f);
    g.sync({{10, 10, 2, 1}});
    EXPECT_EQ(g.pads.pads.at(0).level, -0.05);
    EXPECT_EQ(g.at(g.work, 10, 10), -0.05f);
  }
  {  // A vertex 0.625 outside the level square ends halfway.
    Ground g(32, 32, 0.0f);
    for (std::size_t z = 9; z <= 11; ++z) {
      for (std::size_t x = 9; x <= 11; ++x) g.at(g.base, x, z) = 2.0f;
    }
    g.work = g.base;
    g.sync({{10.125, 10, 2, 1}});
    EXPECT_EQ(g.pads.pads.at(0).level, 2.0);
    EXPECT_EQ(g.at(g.work, 12, 10), 1.0f);
    EXPECT_EQ(g.at(g.work, 11, 11), 2.0f);                  // inside the square
    EXPECT_EQ(g.at(g.work, 13, 10), g.at(g.base, 13, 10));  // d = 1.625, left alone
  }
  {  // No vertex within a size-0 site: the interpolated base at its centre.
    Ground g(32, 32, 0.0f);
    g.at(g.base, 10, 10) = 1;
    g.at(g.base, 11, 10) = 2;
    g.at(g.base, 10, 11) = 3;
    g.at(g.base, 11, 11) = 4;
    g.work = g.base;
    g.sync({{10.5, 10.5, 0, 1}});
    EXPECT_EQ(g.pads.pads.at(0).level, 2.5);
  }
  {  // Clipped at the map's corner and edge.
    Ground g(32, 32, 1.0f);
    g.sync({{0, 0, 2, 1}, {32, 31, 4, 2}});
    const tf::Pad& a = g.pads.pads.at(0);
    EXPECT_EQ((tf::PadRect{a.x0, a.x1, a.z0, a.z1}), (tf::PadRect{0, 3, 0, 3}));
    const tf::Pad& b = g.pads.pads.at(1);
    EXPECT_EQ((tf::PadRect{b.x0, b.x1, b.z0, b.z1}), (tf::PadRect{28, 32, 27, 32}));
  }
}

TEST(PadSet, OrderChangeRelevelsEveryPad) {
  Ground g(32, 32, 0.0f);
  for (std::size_t z = 0; z <= 32; ++z) {
    for (std::size_t x = 0; x <= 32; ++x) g.at(g.base, x, z) = static_cast<float>(x) * 0.5f;
  }
  g.work = g.base;
  const tf::PadSite a{10, 10, 2, 1}, b{13, 10, 2, 2};
  g.sync({a, b});
  const std::vector<float> ab = g.work;
  EXPECT_EQ(g.sync({b, a}), (Rects{{10, 16, 7, 13}, {7, 13, 7, 13}}));
  EXPECT_TRUE(same_bits(g.work, g.fresh({b, a})));
  EXPECT_FALSE(g.work == ab);  // the bands overlap: the later pad wins there
  EXPECT_EQ(g.pads.pads.at(0).order, 0);
  EXPECT_EQ(g.pads.pads.at(1).id, 1u);
}

TEST(PadSet, UnsafeSites) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Ground g(32, 32, 1.0f);
  for (std::size_t i = 0; i < g.base.size(); ++i) g.base[i] = static_cast<float>(i % 5);
  g.work = g.base;
  // A non-finite site gets no pad and removes the pad its id had.
  g.sync({{10, 10, 2, 1}});
  EXPECT_EQ(g.sync({{10, 10, nan, 1}, {nan, 3, 1, 2}, {3, inf, 1, 3}}), (Rects{{7, 13, 7, 13}}));
  EXPECT_TRUE(g.pads.pads.empty());
  EXPECT_EQ(g.work, g.base);
  EXPECT_EQ(g.sync({{10, 10, nan, 1}}), Rects{});
  // A huge site covers the whole map with one level; far and negative ones
  // cover nothing.
  const Rects whole = g.sync({{10, 10, 1e12, 1}, {1e300, -1e300, 3, 2}, {5, 5, -1e12, 3}, {-40, 5, 2, 4}});
  EXPECT_EQ(whole.front(), (tf::PadRect{0, 32, 0, 32}));
  double mean = 0;
  for (float v : g.base) mean += v;
  mean /= static_cast<double>(g.base.size());
  for (float v : g.work) ASSERT_EQ(v, static_cast<float>(g.pads.pads.at(0).level));
  EXPECT_NEAR(g.pads.pads.at(0).level, mean, 1e-12);
  for (std::size_t i = 1; i < 4; ++i) {
    const tf::Pad& p = g.pads.pads.at(i);
    EXPECT_TRUE(p.x1 < p.x0 || p.z1 < p.z0) << i;
  }
  // Grids of the wrong size are the caller's fault.
  std::vector<float> short_grid(10);
  EXPECT_THROW(g.pads.sync(short_grid, g.base, {}), data::util::Fatal);
  EXPECT_THROW(g.pads.sync(g.work, short_grid, {}), data::util::Fatal);
}

// Sites that share a building id each get their pad, and a sync that
// repeats them levels neither again.
TEST(PadSet, SitesSharingAnIdEachGetAPad) {
  Ground g(32, 32, 0.0f);
  for (std::size_t i = 0; i < g.base.size(); ++i) g.base[i] = static_cast<float>(i % 9) * 0.125f;
  g.work = g.base;
  const tf::PadSite a{6, 6, 2, 4}, b{20, 20, 2, 4};
  EXPECT_EQ(g.sync({a, b}), (Rects{{3, 9, 3, 9}, {17, 23, 17, 23}}));
  ASSERT_EQ(g.pads.pads.size(), 2u);
  EXPECT_EQ(g.at(g.work, 6, 6), static_cast<float>(g.pads.pads[0].level));
  EXPECT_EQ(g.at(g.work, 20, 20), static_cast<float>(g.pads.pads[1].level));
  EXPECT_TRUE(same_bits(g.work, g.fresh({a, b})));
  EXPECT_EQ(g.sync({a, b}), Rects{});
  // The second goes: its ground returns, the first stays.
  EXPECT_EQ(g.sync({a}), (Rects{{17, 23, 17, 23}}));
  EXPECT_TRUE(same_bits(g.work, g.fresh({a})));
  // A third site of the id comes after the first.
  const tf::PadSite c{12, 20, 3, 4};
  EXPECT_EQ(g.sync({a, c}), (Rects{{9, 15, 17, 23}}));
  EXPECT_EQ(g.sync({a, c}), Rects{});
}

// Re-levelling as it was first written: every changed rectangle restored,
// then every pad of the list blended over it. The pad set visits only the
// pads near a change and each vertex once; its heights must match bit for
// bit.
void relevel_every_pad(std::vector<float>& work, const std::vector<float>& base, std::size_t vw,
                       const Rects& changed, const std::vector<tf::Pad>& pads) {
  for (const tf::PadRect& r : changed) {
    for (std::int64_t vz = r.z0; vz <= r.z1; ++vz)
      for (std::int64_t vx = r.x0; vx <= r.x1; ++vx) {
        const auto i = static_cast<std::size_t>(vz) * vw + static_cast<std::size_t>(vx);
        work[i] = base[i];
      }
    for (const tf::Pad& p : pads) {
      const std::int64_t x0 = std::max(r.x0, p.x0), x1 = std::min(r.x1, p.x1);
      const std::int64_t z0 = std::max(r.z0, p.z0), z1 = std::min(r.z1, p.z1);
      for (std::int64_t vz = z0; vz <= z1; ++vz) {
        const double dz = std::fabs(static_cast<double>(vz) - p.z) - p.half;
        for (std::int64_t vx = x0; vx <= x1; ++vx) {
          const double d = std::max(std::fabs(static_cast<double>(vx) - p.x) - p.half, dz);
          if (d >= 1.25) continue;
          const double t = d <= 0 ? 1.0 : 1.0 - d / 1.25;
          const double s = t * t * (3 - 2 * t);
          const auto i = static_cast<std::size_t>(vz) * vw + static_cast<std::size_t>(vx);
          const double cur = work[i];
          work[i] = static_cast<float>(cur + (p.level - cur) * s);
        }
      }
    }
  }
}

TEST(PadSet, RelevelsAsEveryPadOverEveryRectangleWould) {
  data::util::rng::Rng rng(20261216);
  for (const auto& size : {std::pair<std::size_t, std::size_t>{96, 96}, {41, 17}}) {
    const std::size_t w = size.first;
    const std::size_t h = size.second;
    Ground g(w, h, 0.0f);
    for (float& v : g.base) v = static_cast<float>(rng.range(-2, 4));
    g.work = g.base;
    std::vector<float> want = g.work;
    std::vector<tf::PadSite> sites;
    const auto random_site = [&] {
      // Crowded ids (sites share them), sizes up to one that spans many
      // buckets, and some sites off the map.
      const double size = rng.chance(0.05) ? rng.range(20, 200) : static_cast<double>(rng.index(6));
      return tf::PadSite{rng.range(-5, static_cast<double>(w) + 5), rng.range(-5, static_cast<double>(h) + 5),
                         size, static_cast<std::uint32_t>(rng.index(40))};
    };
    for (int step = 0; step < 300; ++step) {
      const std::size_t n = sites.size();
      switch (rng.index(5)) {
        case 0:
        case 1:
          for (std::size_t k = rng.index(30); k > 0 && sites.size() < 150; --k)
            sites.push_back(random_site());
          break;
        case 2:
          if (n > 0) sites[rng.index(n)].z += rng.range(-3, 3);
          break;
        case 3:
          if (n > 1) std::swap(sites[rng.index(n)], sites[rng.index(n)]);
          break;
        default:
          if (n > 0) sites.erase(sites.begin() + static_cast<std::ptrdiff_t>(rng.index(n)));
      }
      const Rects changed = g.sync(sites);
      relevel_every_pad(want, g.base, w + 1, changed, g.pads.pads);
      ASSERT_TRUE(same_bits(g.work, want)) << w << "x" << h << " step " << step;
      ASSERT_EQ(g.pads.pads.size(), sites.size());
    }
  }
}

// Incremental re-levelling must leave exactly the heights that one sync of
// the final list leaves on fresh ground, whatever happened before.
TEST(PadSet, IncrementalSyncEqualsAFreshSync) {
  data::util::rng::Rng rng(20261215);
  Ground g(40, 30, 0.0f);
  for (float& v : g.base) v = static_cast<float>(rng.range(-2, 4));
  g.work = g.base;
  std::vector<tf::PadSite> sites;
  std::uint32_t next_id = 1;
  const auto random_site = [&] {
    return tf::PadSite{rng.range(-3, 43), rng.range(-3, 33),
                       static_cast<double>(rng.index(5)) + (rng.chance(0.3) ? 0.5 : 0), next_id++};
  };
  for (int step = 0; step < 400; ++step) {
    const int changes = 1 + static_cast<int>(rng.index(3));
    for (int c = 0; c < changes; ++c) {
      const std::size_t n = sites.size();
      switch (rng.index(6)) {
        case 0:
        case 1:
          if (n < 20) sites.push_back(random_site());
          break;
        case 2:  // move
          if (n > 0) sites[rng.index(n)].x += rng.range(-2, 2);
          break;
        case 3:  // resize
          if (n > 0) sites[rng.index(n)].size = static_cast<double>(rng.index(5));
          break;
        case 4:  // reorder
          if (n > 1) std::swap(sites[rng.index(n)], sites[rng.index(n)]);
          break;
        default:  // remove
          if (n > 0) sites.erase(sites.begin() + static_cast<std::ptrdiff_t>(rng.index(n)));
      }
    }
    g.sync(sites);
    ASSERT_TRUE(same_bits(g.work, g.fresh(sites))) << "step " << step;
    ASSERT_EQ(g.pads.pads.size(), sites.size());
  }
}

}  // namespace pads_test
