// The fog pass over team grids, the visibility test and meeting by sight.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "core/src/sim/events.hpp"
#include "core/tests/game_fixture.hpp"

namespace game_vision_test {

namespace {

namespace game = core::sim::game;
namespace vision = core::sim::vision;
using game_fixture::World;

// Twenty-four rows of twenty-four grass tiles, so no terrain blocks sight, and a grid cell's index
// is z * 24 + x.
const std::vector<std::string_view> FIELD(24, "........................");

// A world over FIELD whose teams each have an unexplored grid.
World with_grids(std::size_t players, game::GameSettings settings = {}) {
  World w(FIELD, players, std::move(settings));
  return w;
}

// Reads a team grid cell in row-major order, so (5, 5) on the 24-wide field is data[125]. The
// tests treat 0 as never seen, 1 as explored but dark, and 2 as lit.
std::uint8_t at(const vision::VisionGrid& grid, std::size_t x, std::size_t z) {
  return grid.data[z * grid.w + x];
}

// Rebuilds the unit hash from every listed unit's current coordinates. Tests that write x or z
// directly call it so that the next pass finds units where they now stand.
void rehash(game::Game& g) {
  g.unit_hash.clear();
  for (const auto id : g.units) g.unit_hash.insert(id, g.u(id).x, g.u(id).z);
}

TEST(GameVision, TeammatesShareOneGridAndOthersStayDark) {
  World w = with_grids(3);
  // Seats 0 and 1 share team 0 while seat 2's team differs, so three players give the two grids
  // asserted next.
  w.g.players[1].team = 0;
  w.add_fog_grids();
  ASSERT_EQ(w.g.vision.size(), 2u);
  const auto ally_unit = w.add_unit(1, "hoplite", 5.5, 5.5);
  w.g.update_vision();
  // Comparing addresses shows that both teammates are handed the same grid object.
  EXPECT_EQ(&w.g.player_vision(0), &w.g.player_vision(1));
  EXPECT_EQ(at(w.g.player_vision(0), 5, 5), 2);
  EXPECT_EQ(at(w.g.player_vision(2), 5, 5), 0);
  // Sight of an entity follows the viewer's team grid. The ally's unit shows to seat 0 through the
  // shared grid, but not to seat 2, whose cell stayed 0.
  EXPECT_TRUE(w.g.can_see_entity(0, *w.g.ents.get(ally_unit)));
  EXPECT_FALSE(w.g.can_see_entity(2, *w.g.ents.get(ally_unit)));
  // The next pass dims what nobody sees any more to explored.
  w.g.um(ally_unit).alive = false;
  w.g.update_vision();
  EXPECT_EQ(at(w.g.player_vision(0), 5, 5), 1);
  // A team without a grid is fatal.
  w.g.players[2].team = 9;
  // Team 9 has no entry in the vision map, so the lookup throws Fatal.
  EXPECT_THROW(w.g.player_vision(2), ::data::util::Fatal);
}

TEST(GameVision, RevealedLightsEveryGridOnce) {
  game::GameSettings s;
  s.reveal = game::RevealMode::revealed;
  World w = with_grids(2, s);
  w.add_fog_grids();
  w.g.update_vision();
  for (const auto& [team, grid] : w.g.vision) {
    // With reveal set to revealed, the first pass marks each grid all_lit and sets every cell to
    // 2, so the count of 2s must equal the cell total.
    EXPECT_TRUE(grid.all_lit) << team;
    EXPECT_EQ(std::count(grid.data.begin(), grid.data.end(), 2), static_cast<long>(grid.data.size()));
  }
  // Later passes leave the grids alone.
  (w.g.vision.begin()).value().data[0] = 0;
  w.g.update_vision();
  EXPECT_EQ(w.g.vision.begin()->second.data[0], 0);
}

TEST(GameVision, HideIdleUnitHidesThirtyTicksAfterStopping) {
  World w = with_grids(2);
  w.add_fog_grids();
  const auto scout = w.add_unit(1, "explorer", 10.5, 10.5);
  // A seat 0 hoplite two tiles away keeps the scout's tile lit, so only the idle rule decides what
  // seat 0 sees.
  w.add_unit(0, "hoplite", 12.5, 10.5);
  w.g.update_vision();
  auto& u = w.g.um(scout);
  // The scout stopped at tick 80: at tick 100 it has been still for 20 ticks, at 109 for 29, and
  // at 110 for the full 30 that hides it.
  u.still_since = 80;
  struct Case {
    double tick;
    bool moving;
    double reveal_until;
    bool seen;
  };
  // Rows: still for under 30 ticks stays seen and 30 hides it; moving shows it at any tick;
  // reveal_until 501 at tick 500 shows it, while reveal_until equal to the tick does not.
  for (const Case c : {Case{100, false, 0, true}, Case{109, false, 0, true}, Case{110, false, 0, false},
                       Case{500, true, 0, true}, Case{500, false, 501, true}, Case{500, false, 500, false}}) {
    w.g.tick = c.tick;
    u.moving = c.moving;
    u.reveal_until = c.reveal_until;
    EXPECT_EQ(w.g.can_see_entity(0, *w.g.ents.get(scout)), c.seen) << c.tick << " " << c.moving;
    EXPECT_TRUE(w.g.can_see_entity(1, *w.g.ents.get(scout)));  // its owner always sees it
  }
}

TEST(GameVision, SubmergedShipNeedsAnEnemyWithinThreeTiles) {
  std::vector<std::string_view> rows(24, "~~~~~~~~~~~~~~~~~~~~~~~~");
  World w(rows, 2);
  w.add_fog_grids();
  const auto sub = w.add_unit(1, "submarine", 10.5, 10.5);
  const auto hunter = w.add_unit(0, "submarine", 10.5, 13.5);
  for (const auto& [dz, seen] :
       std::vector<std::pair<double, bool>>{{3.0, true}, {3.2, false}, {8.0, false}}) {
    w.g.um(hunter).z = 10.5 + dz;
    // The hunter was moved by writing z, so the hash is rebuilt before the pass.
    rehash(w.g);
    w.g.update_vision();
    ASSERT_EQ(at(w.g.player_vision(0), 10, 10), 2) << dz;  // a lit tile alone is not enough
    EXPECT_EQ(w.g.can_see_entity(0, *w.g.ents.get(sub)), seen) << dz;
  }
  // A reveal window that runs past the current tick shows the submerged ship even with the hunter
  // 8 tiles off.
  w.g.um(sub).reveal_until = w.g.tick + 1;
  EXPECT_TRUE(w.g.can_see_entity(0, *w.g.ents.get(sub)));
}

TEST(GameVision, NodesStayKnownAndUnitsInsideAreHidden) {
  World w = with_grids(2);
  w.add_fog_grids();
  const auto node = w.add_node(4, 4, 2);
  const auto u0 = w.add_unit(0, "hoplite", 5.5, 5.5);
  const auto inside = w.add_unit(1, "hoplite", 6.5, 5.5);
  // Setting inside hides the unit from seat 0 even though its tile is lit; its owner still sees
  // it.
  w.g.um(inside).inside = 99;
  w.g.update_vision();
  EXPECT_TRUE(w.g.can_see_entity(0, *w.g.ents.get(node)));
  EXPECT_FALSE(w.g.can_see_entity(0, *w.g.ents.get(inside)));
  EXPECT_TRUE(w.g.can_see_entity(1, *w.g.ents.get(inside)));
  w.g.um(u0).alive = false;
  w.g.update_vision();
  // With its only unit dead, seat 0's cell at (5, 5) falls from 2 to 1.
  EXPECT_EQ(at(w.g.player_vision(0), 5, 5), 1);
  EXPECT_TRUE(w.g.can_see_entity(0, *w.g.ents.get(node)));  // explored, though dark now
}

TEST(GameVision, MeetingIsOnceAndTheDeadDoNotMeet) {
  World w = with_grids(3);
  w.add_fog_grids();
  // met is a row-major seat-by-seat matrix, here 3 x 3 with only the diagonal set.
  w.g.met = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  w.g.meet(0, 1);
  // Meeting again the other way round adds nothing: there is one Met event, and met_version shows
  // seats 0 and 1 bumped once each while seat 2 is untouched.
  w.g.meet(1, 0);
  EXPECT_EQ(w.g.events.size(), 1u);
  EXPECT_EQ(w.g.met_version, (std::vector<std::int32_t>{1, 1, 0}));

  w.g.events.clear();
  // A dead seat does not meet: its unit stands a tile from seat 0's, yet no event is raised and
  // met[2] stays 0.
  w.g.players[2].alive = false;
  w.add_unit(0, "hoplite", 5.5, 5.5);
  w.add_unit(2, "hoplite", 6.5, 5.5);
  w.add_unit(1, "hoplite", 18.5, 18.5);
  w.g.update_vision();
  w.g.meet_players();
  EXPECT_TRUE(w.g.events.empty());
  EXPECT_EQ(w.g.met[0 * 3 + 2], 0);
  // Seeing one side is enough for both to have met.
  w.add_unit(1, "hoplite", 7.5, 5.5);
  w.g.players[2].alive = true;
  w.g.update_vision();
  w.g.meet_players();
  EXPECT_EQ(w.g.met, (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(w.g.events.size(), 2u);
}

// Contact goes entity by entity and, for each, seat by seat; a pair that
// has met meanwhile (either way round) is not announced again.
TEST(GameVision, MeetingFollowsEntityThenSeatOrder) {
  World w = with_grids(4);
  w.add_fog_grids();
  // Nobody starts met, not even a seat with itself.
  w.g.met.assign(16, 0);
  w.add_unit(3, "hoplite", 5.5, 5.5);
  w.add_unit(0, "hoplite", 7.5, 5.5);
  w.add_unit(1, "hoplite", 9.5, 5.5);
  w.add_unit(2, "hoplite", 6.5, 7.5);
  w.add_unit(1, "hoplite", 18.5, 18.5);
  w.g.update_vision();
  w.g.meet_players();
  std::vector<std::pair<std::int32_t, std::int32_t>> met;
  for (const auto& e : w.g.events) {
    if (const auto* m = std::get_if<core::sim::commands::ev::Met>(&e)) met.emplace_back(m->a, m->b);
  }
  using P = std::pair<std::int32_t, std::int32_t>;
  // Seat 3's unit comes first, so seats 0, 1 and 2 each meet it as a. Seat 0's unit is then met by
  // seats 1 and 2, since seat 3 already knows it. Seat 1's units add only 2-1.
  EXPECT_EQ(met, (std::vector<P>{{0, 3}, {1, 3}, {2, 3}, {1, 0}, {2, 0}, {2, 1}}));
}

TEST(GameVision, ManyGridsGiveTheSameBytesOnOneThreadOrFour) {
  const auto grids_after = [](int threads) {
    World w = with_grids(6);
    w.add_fog_grids();
    for (std::int32_t p = 0; p < 6; ++p) {
      w.add_unit(p, "hoplite", 2.5 + 3 * p, 4.5 + 2 * p);
      w.add_building(p, "barracks", 3.0 * p, 18);
    }
    // The arena caps the workers for the passes run inside execute, so the same setup runs on one
    // worker and on four.
    tbb::task_arena arena(threads);
    arena.execute([&] {
      w.g.update_vision();
      // A second pass runs over grids the first already filled, so dimming is compared as well as
      // lighting.
      w.g.update_vision();
    });
    std::vector<std::vector<std::uint8_t>> out;
    // Grid bytes are collected in the vision map's iteration order for each world and then
    // compared as a whole.
    for (const auto& [team, grid] : w.g.vision) out.push_back(grid.data);
    return out;
  };
  EXPECT_EQ(grids_after(1), grids_after(4));
}

}  // namespace

}  // namespace game_vision_test
