// Anti-submarine detection: who sees a submarine in deep water, with tactics
// on and off, and the warning its owner gets when an enemy first sees it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/asw.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "core/tests/match_fixture.hpp"

namespace asw_test {

namespace {

namespace asw = core::sim::asw;
namespace ev = core::sim::commands::ev;
using match_fixture::events_of;

// Deep water, with a shallow strip along the top rows.
std::vector<std::string_view> sea() {
  // A 40 by 40 map of deep water. Rows 0 and 1 are shallow, so any z below 2 puts a unit over
  // shallow water.
  std::vector<std::string_view> rows(40, "========================================");
  rows[0] = rows[1] = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~";
  return rows;
}

// The submarine's owner 0 at war with the viewer 1; 2 is allied with the
// viewer, 3 at peace with everyone. Every tile is in sight.
struct Waters {
  game_fixture::World w;
  core::sim::game::Game& g = w.g;
  std::uint32_t sub = 0;
  // Four players. The relation value 1 between players 0 and 1 is the war and the value 2 between
  // players 1 and 2 the alliance described above. Tick 500 lets reveal_until of 501 still lie in
  // the future.
  explicit Waters(bool tactics = true) : w(sea(), 4, match_fixture::with_tactics(tactics)) {
    w.set_relation(0, 1, 1);
    w.set_relation(1, 2, 2);
    behavior_fixture::give_vision(g);
    g.tick = 500;
    sub = w.add_unit(0, "submarine", 20.5, 20.5);
  }
  // Places the unit on the submarine's row, so dx is its exact distance from the submarine.
  std::uint32_t unit(std::int32_t owner, const char* type, double dx) {
    return w.add_unit(owner, type, 20.5 + dx, 20.5);
  }
  // Rehashes first so that units added or moved during setup count, then asks whether player 1
  // sees the submarine.
  bool viewer_sees() {
    behavior_fixture::rehash(g);
    return g.can_see_entity(1, *g.ents.get(sub));
  }
};

// Each case runs twice, and its result must match the tactics column it is running under. Reading
// the columns: a transport detects at 3 but not at 4 in both modes. Destroyers reach 6.9 but not
// 7.1, a submarine 5.9 and a cruiser 6, but only with tactics on.
TEST(SubmarineSighting, WhoFindsABoatInDeepWater) {
  struct Case {
    const char* what;
    std::function<void(Waters&)> setup;
    bool with_tactics;
    bool without_tactics;  // the proximity rule of own and team units within 3
  };
  const Case cases[] = {
      {"nobody near", [](Waters&) {}, false, false},
      {"over shallow water", [](Waters& s) { s.g.um(s.sub).z = 1.5; }, true, false},
      {"revealed by firing", [](Waters& s) { s.g.um(s.sub).reveal_until = 501; }, true, true},
      {"a transport at 3", [](Waters& s) { s.unit(1, "fishing_boat", 3); }, true, true},
      {"a transport at 4", [](Waters& s) { s.unit(1, "fishing_boat", 4); }, false, false},
      {"own destroyer at 6.9", [](Waters& s) { s.unit(1, "destroyer", 6.9); }, true, false},
      {"own destroyer at 7.1", [](Waters& s) { s.unit(1, "destroyer", 7.1); }, false, false},
      {"allied destroyer at 6.9", [](Waters& s) { s.unit(2, "destroyer", 6.9); }, true, false},
      {"teammate's transport at 2",
       [](Waters& s) {
         // Player 3 is put on team 1. Its transport at 2 then counts under both rules, while the
         // allied one below, not on the team, counts under neither.
         s.g.players[3].team = 1;
         s.unit(3, "fishing_boat", 2);
       },
       true, true},
      {"allied transport at 2", [](Waters& s) { s.unit(2, "fishing_boat", 2); }, false, false},
      {"neutral destroyer at 2", [](Waters& s) { s.unit(3, "destroyer", 2); }, false, false},
      {"own submarine at 5.9", [](Waters& s) { s.unit(1, "submarine", 5.9); }, true, false},
      {"allied cruiser at 6", [](Waters& s) { s.unit(2, "cruiser", 6); }, true, false},
      {"own destroyer carried", [](Waters& s) { s.g.um(s.unit(1, "destroyer", 2)).inside = 999; }, false,
       false},
      {"a fighter at 3.4, age 7",
       [](Waters& s) {
         // A fighter at 3.4 detects only at age 7 or later, and only while airborne, as the parked
         // case shows.
         s.unit(1, "fighter", 3.4);
         s.g.players[1].age = 7;
       },
       true, false},
      {"a fighter at 3.4, age 6",
       [](Waters& s) {
         s.unit(1, "fighter", 3.4);
         s.g.players[1].age = 6;
       },
       false, false},
      {"a parked fighter, age 7",
       [](Waters& s) {
         s.g.um(s.unit(1, "fighter", 3.4)).air_state = core::sim::entities::AirState::parked;
         s.g.players[1].age = 7;
       },
       false, false},
      // A dock of size 3 with its centre 11.4 or 11.6 away.
      {"own dock at 11.4", [](Waters& s) { s.w.add_building(1, "dock", 30.4, 19); }, true, false},
      {"own dock at 11.6", [](Waters& s) { s.w.add_building(1, "dock", 30.6, 19); }, false, false},
      {"allied tower at 10", [](Waters& s) { s.w.add_building(2, "tower", 29.5, 19.5); }, true, false},
      {"unfinished tower", [](Waters& s) { s.g.bm(s.w.add_building(1, "tower", 29.5, 19.5)).built = false; },
       false, false},
      {"neutral fort", [](Waters& s) { s.w.add_building(3, "fort", 28, 18.5); }, false, false},
  };
  for (const Case& c : cases) {
    for (const bool tactics : {true, false}) {
      Waters s(tactics);
      c.setup(s);
      EXPECT_EQ(s.viewer_sees(), tactics ? c.with_tactics : c.without_tactics)
          << c.what << (tactics ? " with" : " without") << " tactics";
    }
  }
}

TEST(SubmarineSighting, TheOwnerIsWarnedOnceAndAgainAfter200Ticks) {
  Waters s;
  const std::uint32_t hunter = s.unit(1, "destroyer", 5);
  // Sets the tick, moves the hunter along x, clears events and runs one periodic pass. It returns
  // how many Spotted warnings that pass alone produced.
  const auto periodic = [&](double tick, double hunter_dx) {
    s.g.tick = tick;
    s.g.um(hunter).x = 20.5 + hunter_dx;
    behavior_fixture::rehash(s.g);
    s.g.events.clear();
    asw::asw_periodic(s.g);
    return events_of<ev::Spotted>(s.g).size();
  };
  struct Step {
    double tick;
    double hunter_dx;
    bool spotted;
    std::size_t warnings;
  };
  // At a dx of 5 the destroyer is within its reach and at 12 it is out. The warning at 500 blocks
  // new ones until tick 700: the return at 530 stays silent, while the one at 700 warns.
  const Step steps[] = {
      {500, 5, true, 1},                       // first seen
      {510, 5, true, 0},                       // still seen: no news
      {520, 12, false, 0},                     // lost
      {530, 5, true, 0},                       // seen again within 200 ticks of the warning
      {540, 12, false, 0}, {700, 5, true, 1},  // 200 ticks after it
  };
  for (const Step& st : steps) {
    EXPECT_EQ(periodic(st.tick, st.hunter_dx), st.warnings) << st.tick;
    EXPECT_EQ(s.g.u(s.sub).spotted, st.spotted) << st.tick;
  }
  // Sees only the events of the latest periodic call, since each call clears them.
  const auto warned = [&] { return events_of<ev::Spotted>(s.g); };
  periodic(710, 12);
  // Lost at 710 and found at 1000, over 200 ticks after the warning at 700, so a new warning is
  // sent. It carries the owner, the submarine and its position, and last_notice keyed by
  // "spotted-<id>" moves to 1000.
  periodic(1000, 5);
  ASSERT_EQ(warned().size(), 1u);
  EXPECT_EQ(warned()[0], (ev::Spotted{.player = 0, .unit = s.sub, .x = 20.5, .z = 20.5}));
  EXPECT_EQ(s.g.players[0].last_notice.at("spotted-" + std::to_string(s.sub)), 1000);
}

// A submarine over shallow water or still revealed counts as spotted like any unit, yet its owner
// gets no warning.
TEST(SubmarineSighting, NoWarningWhileSurfacedOrRevealed) {
  struct Case {
    const char* what;
    std::function<void(Waters&)> setup;
  };
  const Case cases[] = {
      {"surfaced", [](Waters& s) { s.g.um(s.sub).z = 1.5; }},
      {"revealed", [](Waters& s) { s.g.um(s.sub).reveal_until = 600; }},
  };
  for (const Case& c : cases) {
    Waters s;
    c.setup(s);
    asw::asw_periodic(s.g);
    EXPECT_TRUE(s.g.u(s.sub).spotted) << c.what << ": seen like any unit";
    EXPECT_TRUE(events_of<ev::Spotted>(s.g).empty()) << c.what;
  }
}

TEST(SubmarineSighting, OnlyPlayersNeitherAlliedNorOnTheTeamSpotIt) {
  struct Case {
    const char* what;
    std::int32_t hunter;
    bool spotted;
  };
  // 2 is the owner's ally here, 3 at peace with all, 1 at war with the
  // owner and allied with nobody.
  const Case cases[] = {{"the owner's ally", 2, false}, {"a neutral", 3, true}, {"an enemy", 1, true}};
  for (const Case& c : cases) {
    Waters s;
    // Relations are rewritten here: 1 and 2 are set to 0, and 0 and 2 to 2, making 2 the owner's
    // ally. The destroyer at 2 is well within reach, so only the relation decides the result.
    s.w.set_relation(1, 2, 0);
    s.w.set_relation(0, 2, 2);
    s.unit(c.hunter, "destroyer", 2);
    behavior_fixture::rehash(s.g);
    asw::asw_periodic(s.g);
    EXPECT_EQ(s.g.u(s.sub).spotted, c.spotted) << c.what;
    EXPECT_EQ(events_of<ev::Spotted>(s.g).size(), c.spotted ? 1u : 0u) << c.what;
  }
}

}  // namespace

}  // namespace asw_test
