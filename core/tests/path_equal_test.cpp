// The fast pathfinder against the reference it replaced: random searches on
// generated maps of every size and type (land, sea and air; tile, rectangle
// and point goals; extra costs; small budgets) must give the same route,
// trail, `partial` and expansion count.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/data/nations.hpp"
#include "data/src/map/mapgen.hpp"

#include "core/src/sim/nav.hpp"
#include "core/tests/path_reference.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/rng.hpp"
#include "data/tests/sanitized.hpp"

namespace path_equal_test {

namespace {

namespace nav = core::sim::nav;
namespace t = data::map::terrain;
using data::util::rng::Rng;
using nav::Domain;

nav::NavGrid grid_of(t::MapType type, t::MapSize size, std::uint32_t seed) {
  data::map::mapgen::MapGenOptions o;
  o.map_type = type;
  o.size = size;
  o.players = 4;
  o.seed = seed;
  o.rares = ::data::data::nations::rare_resource_ids();
  const t::GameMap gm = data::map::mapgen::generate_map(o);
  nav::NavGrid g(gm);
  std::uint32_t id = 1;
  for (const t::MapNode& n : gm.nodes) {
    const double side = n.size != 0 ? n.size : t::node_size(n.kind);
    g.set_node(id++, n.kind, static_cast<std::int32_t>(n.tx), static_cast<std::int32_t>(n.tz),
               static_cast<std::int32_t>(side));
  }
  // Buildings, walkable or not, so that occupancy takes part as well.
  Rng rng(seed + 1);
  for (std::uint32_t b = 1; b <= 60; ++b) {
    const auto x = static_cast<std::int32_t>(rng.index(g.w)), z = static_cast<std::int32_t>(rng.index(g.h));
    g.set_building(100000 + b, x, z, 1 + static_cast<std::int32_t>(rng.index(4)), b % 3 == 0, true);
  }
  g.refresh_components();
  return g;
}

TEST(PathEqual, FastSearchesMatchTheReferenceOnGeneratedMaps) {
  constexpr t::MapType TYPES[] = {t::MapType::continental,   t::MapType::lakes, t::MapType::highlands,
                                  t::MapType::mediterranean, t::MapType::world, t::MapType::archipelago};
  constexpr t::MapSize SIZES[] = {t::MapSize::tiny,  t::MapSize::small, t::MapSize::medium,
                                  t::MapSize::large, t::MapSize::huge,  t::MapSize::gigantic};
  std::size_t searches = 0, routed = 0, partials = 0;
  for (std::size_t k = 0; k < 6; ++k) {
    // Every type on a small map, and every size once across the types.
    for (const t::MapSize size : {SIZES[k % 2], SIZES[k]}) {
      // Generating the two largest maps takes most of a minute under the
      // sanitizers; the smaller ones run the same searches there.
      if (sanitized::SANITIZED && size >= t::MapSize::huge) continue;
      const t::MapType type = TYPES[k];
      const nav::NavGrid grid = grid_of(type, size, 9100 + static_cast<std::uint32_t>(k));
      nav::Pathfinder fast(grid);
      path_reference::ReferencePathfinder ref(grid);
      Rng rng(77 + static_cast<std::uint32_t>(k) * 13 + static_cast<std::uint32_t>(size));
      const auto w = static_cast<double>(grid.w), h = static_cast<double>(grid.h);
      // A few costly tiles, the same for both.
      const std::uint32_t salt = static_cast<std::uint32_t>(rng.index(1000));
      const auto cost = [&](std::size_t tile) -> double {
        const std::uint32_t v = static_cast<std::uint32_t>(tile) * 2654435761u + salt;
        return (v >> 27) < 3 ? static_cast<double>(v >> 29) + 0.5 : 0.0;
      };
      const std::size_t n = size >= t::MapSize::huge ? 40 : 250;
      for (std::size_t s = 0; s < n; ++s) {
        const auto domain = static_cast<Domain>(rng.index(3));
        ASSERT_TRUE(domain == Domain::land || domain == Domain::sea || domain == Domain::air);
        const double x = rng.index(10) == 0 ? -3.0 : rng.next() * w, z = rng.next() * h;
        const bool near = rng.index(2) == 0;
        const double gx = near ? x + static_cast<double>(rng.index(61)) - 30 : rng.next() * w;
        const double gz = near ? z + static_cast<double>(rng.index(61)) - 30 : rng.next() * h;
        const double ext = static_cast<double>(rng.index(4)), margin = rng.index(2) == 0 ? 0.0 : 0.5;
        nav::Goal goal{std::floor(gx) - margin,
                       std::floor(gz) - margin,
                       std::floor(gx) + ext + margin,
                       std::floor(gz) + ext + margin,
                       gx,
                       gz,
                       rng.index(2) == 0};
        std::optional<double> budget;
        if (rng.index(3) == 0) budget = static_cast<double>(rng.index(400));
        const bool avoid = rng.index(3) == 0;
        const bool a = avoid ? fast.find_route(grid, domain, goal, budget, x, z, cost)
                             : fast.find_route(grid, domain, goal, budget, x, z);
        const bool b = avoid ? ref.find_route(grid, domain, goal, budget, x, z, cost)
                             : ref.find_route(grid, domain, goal, budget, x, z);
        const std::string what = std::string(t::as_str(type)) + " " + std::string(t::as_str(size)) +
                                 " search " + std::to_string(s);
        ASSERT_EQ(a, b) << what;
        ASSERT_EQ(fast.partial, ref.partial) << what;
        ASSERT_EQ(fast.expansions, ref.expansions) << what;
        if (!a) continue;
        ASSERT_EQ(std::vector<double>(fast.route().begin(), fast.route().end()),
                  std::vector<double>(ref.route().begin(), ref.route().end()))
            << what;
        ASSERT_EQ(fast.trail, ref.trail) << what;
        ++searches;
        routed += !fast.route().empty();
        partials += fast.partial;
      }
    }
  }
  // The random searches must have exercised routes and budgets alike.
  EXPECT_GT(routed, 1000u);
  EXPECT_GT(partials, 100u);
}

// Smoothing answers most of its line tests from a box of tiles known to be
// open: random point lists (walks that wind along and across obstacles,
// jumps, points off the grid, not a number or infinite) and starts must
// smooth to the reference's legs.
TEST(PathEqual, SmoothingMatchesTheReferenceOnArbitraryPoints) {
  const nav::NavGrid grid = grid_of(t::MapType::highlands, t::MapSize::small, 6100);
  nav::Pathfinder fast(grid);
  path_reference::ReferencePathfinder ref(grid);
  Rng rng(4711);
  const auto w = static_cast<double>(grid.w), h = static_cast<double>(grid.h);
  constexpr double ODD[] = {-2.5, 1e9, HUGE_VAL, -HUGE_VAL, std::numeric_limits<double>::quiet_NaN()};
  std::size_t legs = 0;
  for (std::size_t s = 0; s < 3000; ++s) {
    const auto domain = static_cast<Domain>(rng.index(3));
    double x = rng.next() * w, z = rng.next() * h;
    const double sx = x, sz = z;
    std::vector<double> points;
    const std::size_t n = rng.index(60);
    for (std::size_t k = 0; k < n; ++k) {
      if (rng.index(25) == 0) {
        x = rng.next() * w;
        z = rng.next() * h;
      } else {
        x += static_cast<double>(rng.index(3)) - 1 + (rng.index(4) == 0 ? rng.next() - 0.5 : 0);
        z += static_cast<double>(rng.index(3)) - 1;
      }
      const bool odd = rng.index(40) == 0;
      points.push_back(odd ? ODD[rng.index(std::size(ODD))] : x);
      points.push_back(z);
    }
    const std::vector<double> a = fast.smooth(grid, domain, points, sx, sz, {});
    const std::vector<double> b = ref.smooth(grid, domain, points, sx, sz, {});
    // NaN waypoints compare by their bits.
    ASSERT_EQ(a.size(), b.size()) << "case " << s;
    for (std::size_t i = 0; i < a.size(); ++i)
      ASSERT_TRUE(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))) << "case " << s << " at " << i;
    legs += a.size() / 2;
  }
  EXPECT_GT(legs, 10000u);
}

// The line test reads whole boxes of tiles where the plain one reads every
// sample: random segments (short and long, leaving the grid, through
// obstacles, with and without a body's width, degenerate widths) on maps of
// several types must get the same answer.
TEST(PathEqual, LineTestsMatchTheReference) {
  constexpr t::MapType TYPES[] = {t::MapType::continental, t::MapType::archipelago, t::MapType::highlands};
  std::size_t clear = 0, blocked = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    const nav::NavGrid grid = grid_of(TYPES[k], t::MapSize::small, 5200 + static_cast<std::uint32_t>(k));
    ASSERT_TRUE(grid.pass_in_step());
    Rng rng(31 + static_cast<std::uint32_t>(k));
    const auto w = static_cast<double>(grid.w), h = static_cast<double>(grid.h);
    for (std::size_t s = 0; s < 6000; ++s) {
      const auto domain = static_cast<Domain>(rng.index(3));
      const double x0 = rng.next() * (w + 4) - 2, z0 = rng.next() * (h + 4) - 2;
      const double reach = rng.index(4) == 0 ? w : 12;
      const double x1 = x0 + (rng.next() - 0.5) * reach, z1 = z0 + (rng.next() - 0.5) * reach;
      constexpr double WIDTHS[] = {0, nav::BODY, 0.5, 1.7, -1, std::numeric_limits<double>::quiet_NaN()};
      const double width = WIDTHS[rng.index(6)];
      const bool a = grid.clear_line(domain, x0, z0, x1, z1, width);
      ASSERT_EQ(a, path_reference::ReferencePathfinder::clear_line(grid, domain, x0, z0, x1, z1, width))
          << x0 << " " << z0 << " " << x1 << " " << z1 << " " << width;
      (a ? clear : blocked) += 1;
    }
  }
  EXPECT_GT(clear, 3000u);
  EXPECT_GT(blocked, 3000u);
}

}  // namespace

}  // namespace path_equal_test
