// The walled-in test of a planned building, over a drawn map.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/nav.hpp"
#include "core/src/sim/pocket.hpp"
#include "core/tests/grid_fixture.hpp"

namespace pocket_test {

namespace {

using core::sim::nav::Domain;
using core::sim::nav::NavGrid;
using Positions = std::vector<std::pair<double, double>>;

// 40 x 40 grass with a ring of buildings around (15..19, 15..19) whose top
// side has a gap at (17, 15); `closed` fills the gap.
NavGrid ring_map(bool closed) {
  std::vector<std::string> rows(40, std::string(40, '.'));
  for (int i = 15; i <= 19; ++i) {
    rows[15][i] = rows[19][i] = 'B';
    rows[i][15] = rows[i][19] = 'B';
  }
  if (!closed) rows[15][17] = '.';
  return grid_fixture::nav_grid(std::vector<std::string_view>(rows.begin(), rows.end()));
}

bool seals(const NavGrid& g, const Positions& units, double x, double z, double size) {
  const auto passable = [&](std::int64_t c, std::int64_t r) {
    return g.passable(Domain::land, static_cast<std::size_t>(r) * g.w + static_cast<std::size_t>(c));
  };
  return core::sim::pocket::seals_in(units, passable, static_cast<std::int64_t>(g.w),
                                     static_cast<std::int64_t>(g.h), x, z, size);
}

TEST(Pocket, SealsInOnlyUnitsTheBuildingWouldWallIn) {
  const NavGrid open = ring_map(false), closed = ring_map(true);
  struct Case {
    const char* what;
    const NavGrid* grid;
    Positions units;
    double x, z, size;
    bool want;
  };
  const std::vector<Case> cases = {
      {"closing the last gap around a unit", &open, {{17.5, 17.5}}, 17, 15, 1, true},
      {"the same with a bigger footprint over the gap", &open, {{17.5, 17.5}}, 16, 14, 2, true},
      {"the unit outside the ring", &open, {{10.5, 10.5}}, 17, 15, 1, false},
      {"an outside unit listed first does not hide an inside one",
       &open,
       {{10.5, 10.5}, {16.5, 16.5}},
       17,
       15,
       1,
       true},
      {"walled in already", &closed, {{17.5, 17.5}}, 17, 14, 1, false},
      {"a unit on the footprint is ignored", &open, {{17.5, 15.5}}, 17, 15, 1, false},
      {"a unit on a building tile is ignored", &open, {{15.5, 15.5}}, 17, 15, 1, false},
      {"NaN positions are ignored",
       &open,
       {{std::numeric_limits<double>::quiet_NaN(), 17.5}},
       17,
       15,
       1,
       false},
      {"no units", &open, {}, 17, 15, 1, false},
      {"a footprint off the map gives an empty window", &open, {{17.5, 17.5}}, 100, 100, 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(seals(*c.grid, c.units, c.x, c.z, c.size), c.want) << c.what;
  }
}

TEST(Pocket, ReachingTheMapEdgeCountsAsFree) {
  // A unit in a corner nook that a building at (2, 0) would close (2, 0): the
  // window is cut at the map's edge, and the nook touches it.
  const NavGrid g = grid_fixture::nav_grid({"......", "BB....", "......", "......"});
  EXPECT_FALSE(seals(g, {{0.5, 0.5}}, 2, 0, 1));
  // Away from the edges the same nook shape is a trap.
  std::vector<std::string> rows(40, std::string(40, '.'));
  rows[19].replace(19, 4, "BBBB");
  rows[20][19] = 'B';
  rows[21].replace(19, 4, "BBBB");
  const NavGrid inner = grid_fixture::nav_grid(std::vector<std::string_view>(rows.begin(), rows.end()));
  EXPECT_TRUE(seals(inner, {{20.5, 20.5}}, 22, 20, 1));
}

}  // namespace

}  // namespace pocket_test
