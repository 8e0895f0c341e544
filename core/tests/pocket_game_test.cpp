// Walled-in and stranded units of a match: the trapped test, moving them
// out, and the planned-building check over the match's units.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/pocket.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace pocket_game_test {

namespace {

namespace pocket = core::sim::pocket;
using game_fixture::World;
using Domain = core::sim::nav::Domain;

// `size` x `size` of `fill` with `hole` x `hole` grass tiles from (at, at)
// and, for `ring`, buildings around the hole (a gap at its top middle when
// `gap`).
std::vector<std::string> drawn(int size, char fill, int at, int hole, bool ring, bool gap = false) {
  // Rows are indexed by z and columns by x. For drawn(40, '.', 16, 3, true) the loops cover rows
  // and columns 15 to 19: the 3 x 3 interior from 16 to 18 becomes grass and the border becomes
  // buildings; without `ring` the border keeps `fill`.
  std::vector<std::string> rows(static_cast<std::size_t>(size),
                                std::string(static_cast<std::size_t>(size), fill));
  for (int z = at - 1; z <= at + hole; ++z) {
    for (int x = at - 1; x <= at + hole; ++x) {
      const bool edge = z == at - 1 || z == at + hole || x == at - 1 || x == at + hole;
      if (!edge) {
        rows[z][x] = '.';
      } else if (ring) {
        rows[z][x] = 'B';
      }
    }
  }
  // The gap sits on the top border at column at + hole / 2, with integer division: for at 16 and
  // hole 3 that is (17, 15).
  if (gap) rows[at - 1][at + hole / 2] = '.';
  return rows;
}

World world(const std::vector<std::string>& rows) {
  return World(std::vector<std::string_view>(rows.begin(), rows.end()), 1);
}

TEST(PocketGame, TrappedUnitsAreMovedToFreeLand) {
  const auto ring = drawn(40, '.', 16, 3, true);    // a 3 x 3 pocket walled in by buildings
  const auto lake = drawn(40, '~', 30, 9, false);   // water with a 9 x 9 island
  const auto islet = drawn(40, '~', 10, 2, false);  // water with a 2 x 2 islet
  // With the whole map made of buildings, the 3 x 3 hole at 24 to 26 lies 24 tiles from every
  // edge, so a unit there is trapped but no free tile is found to move it to.
  const auto crowd = drawn(51, 'B', 24, 3, false);  // a pocket amid buildings 24 rings deep
  struct Case {
    const char* what;
    const std::vector<std::string>* rows;
    const char* type;
    double x, z;
    std::uint32_t inside;
    bool trapped, moved;
  };
  const std::vector<Case> cases = {
      {"in a pocket", &ring, "hoplite", 17.5, 17.5, 0, true, true},
      {"on a building", &ring, "hoplite", 15.5, 17.25, 0, true, true},
      {"on open land", &ring, "hoplite", 5.5, 5.5, 0, false, false},
      {"an aircraft in the pocket", &ring, "fighter", 17.5, 17.5, 0, false, false},
      {"a ship on land", &ring, "trireme", 5.5, 5.5, 0, false, false},
      {"inside something", &ring, "hoplite", 17.5, 17.5, 7, false, false},
      {"in water near the island", &lake, "hoplite", 27.5, 33.5, 0, true, true},
      {"on an island", &lake, "hoplite", 33.5, 33.5, 0, false, false},
      {"on an islet", &islet, "hoplite", 10.5, 11.5, 0, false, false},
      {"in water near an islet", &islet, "hoplite", 8.5, 10.5, 0, true, true},
      {"off the map", &ring, "hoplite", -3, 5.5, 0, true, true},
      {"in water far from land", &lake, "hoplite", 5.5, 5.5, 0, true, false},
      {"in a pocket with no way out in reach", &crowd, "hoplite", 25.5, 25.5, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World w = world(*c.rows);
    // A fixed tick lets the check below expect progress_check_at to be tick + 10, that is 310.
    w.g.tick = 300;
    const std::uint32_t id = w.add_unit(0, c.type, c.x, c.z);
    w.g.um(id).inside = c.inside;
    // A nonzero stuck count shows whether unstick touched the unit: cases that are not moved must
    // leave it at 4.
    w.g.um(id).stuck = 4;
    // is_trapped is asked first, because a successful unstick moves the unit and would change the
    // answer.
    EXPECT_EQ(pocket::is_trapped(w.g, id), c.trapped);
    EXPECT_EQ(pocket::unstick(w.g, id), c.moved);
    const auto& u = w.g.u(id);
    // Not moving covers free units and also trapped ones with nowhere to go: their position and
    // stuck count must stay as they were.
    if (!c.moved) {
      EXPECT_EQ(u.x, c.x);
      EXPECT_EQ(u.z, c.z);
      EXPECT_EQ(u.stuck, 4);
      continue;
    }
    // The unit must end on passable land, and a second trapped check must then say it is free.
    EXPECT_TRUE(w.g.nav.passable_at(Domain::land, u.x, u.z)) << u.x << "," << u.z;
    EXPECT_FALSE(pocket::is_trapped(w.g, id)) << u.x << "," << u.z;
    EXPECT_EQ(u.progress_check_at, 310);
  }
  // Moved out of the pocket onto the free land next to its wall.
  World w = world(ring);
  const std::uint32_t id = w.add_unit(0, "hoplite", 17.5, 17.5);
  ASSERT_TRUE(pocket::unstick(w.g, id));
  // The two bounds pin the Chebyshev distance at exactly 3. The pocket spans 16 to 18 and the wall
  // sits at 15 and 19, so the nearest free tile centres are at 14.5 or 20.5, each 3 from 17.5.
  EXPECT_GE(std::max(std::abs(w.g.u(id).x - 17.5), std::abs(w.g.u(id).z - 17.5)), 3.0);
  EXPECT_LE(std::max(std::abs(w.g.u(id).x - 17.5), std::abs(w.g.u(id).z - 17.5)), 3.0);
}

TEST(PocketGame, RelocateResetsOnlyTheMovement) {
  World w = world(drawn(10, '.', 3, 2, false));
  w.g.tick = 41;
  const std::uint32_t id = w.add_unit(0, "hoplite", 2.3, 7.9);
  auto& u = w.g.um(id);
  u.path = std::vector<double>{1, 2, 3, 4};
  u.path_idx = 1;
  u.path_for = core::sim::entities::path_for::Backoff{};
  u.goal = core::sim::game::point_goal(9, 9);
  u.path_pending = true;
  u.stuck = 12;
  const auto before = u;
  // Tile 26 on a 10-wide map is row 2, column 6, so the unit lands on the tile centre (6.5, 2.5).
  pocket::relocate(w.g, id, 26);  // column 6, row 2
  // Only the position and its last-position copy, the path and its purpose, the stuck count and
  // the progress check change; path_idx, goal and path_pending keep the values set above.
  auto want = before;
  want.x = want.last_x = 6.5;
  want.z = want.last_z = 2.5;
  want.path.reset();
  want.path_for = core::sim::entities::path_for::None{};
  want.stuck = 0;
  // Tick 41 plus 10.
  want.progress_check_at = 51;
  EXPECT_EQ(w.g.u(id), want);
  // A 10 x 10 map has tiles 0 to 99, so index 100 is out of range and throws.
  EXPECT_THROW(pocket::relocate(w.g, id, 100), data::util::Fatal);
}

TEST(PocketGame, APlannedBuildingMayNotWallInLivingLandUnits) {
  const auto open = drawn(40, '.', 16, 3, true, true);  // the ring's gap is (17, 15)
  struct Case {
    const char* what;
    const char* type;
    double x, z;
    bool alive;
    std::uint32_t inside;
    bool traps;
  };
  const std::vector<Case> cases = {
      {"a unit inside the ring", "hoplite", 17.5, 17.5, true, 0, true},
      {"a unit outside", "hoplite", 5.5, 5.5, true, 0, false},
      {"a dead unit", "hoplite", 17.5, 17.5, false, 0, false},
      {"a unit inside something", "hoplite", 17.5, 17.5, true, 3, false},
      {"an aircraft", "fighter", 17.5, 17.5, true, 0, false},
  };
  for (const auto& c : cases) {
    World w = world(open);
    // Putting a free unit first in the list makes sure the check looks past units that would not
    // be walled in.
    w.add_unit(0, "hoplite", 2.5, 2.5);  // free, listed first
    const std::uint32_t id = w.add_unit(0, c.type, c.x, c.z);
    w.g.um(id).alive = c.alive;
    w.g.um(id).inside = c.inside;
    EXPECT_EQ(pocket::would_trap_units(w.g, 17, 15, 1), c.traps) << c.what;
    // A footprint far from the ring closes nothing, so it traps no one in any of the cases.
    EXPECT_FALSE(pocket::would_trap_units(w.g, 30, 30, 1)) << c.what;
  }
}

TEST(PocketGame, AnIdThatNamesNoUnitIsFatal) {
  World w = world(drawn(10, '.', 3, 2, false));
  const std::uint32_t site = w.add_building(0, "barracks", 0, 0);
  const std::string want = "no unit " + std::to_string(site);
  for (const auto& call : std::vector<std::function<void()>>{[&] { pocket::is_trapped(w.g, site); },
                                                             [&] { pocket::unstick(w.g, site); },
                                                             [&] { pocket::relocate(w.g, site, 0); }}) {
    try {
      call();
      // Reached only if the call returned without throwing.
      ADD_FAILURE() << "no failure";
    } catch (const data::util::Fatal& e) {
      EXPECT_EQ(std::string(e.what()), want);
    }
  }
  // Listing the building id among the match's units makes would_trap_units meet a non-unit id
  // while it scans them, which is fatal as well.
  w.g.units.push_back(site);
  EXPECT_THROW(pocket::would_trap_units(w.g, 5, 5, 1), data::util::Fatal);
}

}  // namespace

}  // namespace pocket_game_test
