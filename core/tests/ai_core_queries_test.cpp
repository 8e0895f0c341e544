// The computer player's questions about its own nation, and the adapter
// through which its diplomat and expedition planner reach it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/ai_turn_fixture.hpp"
#include "core/tests/expedition_fixture.hpp"
#include "core/tests/game_fixture.hpp"

namespace ai_core_queries_test {
namespace {

namespace ai = core::ai::ai;
namespace game = core::sim::game;
using data::data::types::Res;
using expedition_fixture::Chart;

// Infinity and a quiet NaN probe the edges of the distance, slicing, ordering and map-coordinate
// queries below.
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// 64 x 40: home land A (x 0-19), open sea (x 20-51, 1280 cells), island B
// (x 52-63). Three players of their own teams, at peace; the computer
// player is slot 0.
Chart coast_chart() {
  // The chart is 64 cells wide and 40 deep; the cells painted next are land and the rest stay sea.
  Chart c(64, 40);
  // Columns 0-19 and 52-63 are painted on every row, which leaves the 32 columns between as sea:
  // 32 x 40 gives the 1280 cells.
  c.paint(0, 0, 19, 39).paint(52, 0, 63, 39);
  return c;
}

// Each case gets a fresh three-player world on the coast chart and an AiCore answering for slot 0,
// so no cached geography or coast answer leaks from one case into another.
struct Field {
  game_fixture::World w{coast_chart().views(), 3};
  game::Game& g = w.g;
  ai::AiCore core{};

  Field() { core.index = 0; }

  // Places a building, sets its built flag and refreshes the navigation components, so the next
  // query sees the map with that footprint on it.
  std::uint32_t building(std::int32_t owner, const char* type, double tx, double tz, bool built = true) {
    const std::uint32_t id = w.add_building(owner, type, tx, tz);
    g.bm(id).built = built;
    g.nav.refresh_components();
    return id;
  }
};

// A named check run against its own Field; the name becomes the trace of any failure inside it.
struct Case {
  const char* name;
  std::function<void(Field&)> check;
};

TEST(AiCoreQueries, AnswerAboutTheOwnNation) {
  const std::vector<Case> cases = {
      {"an unfinished city is no capital, but a home city",
       [](Field& f) {
         // An unfinished city can still be the home city, yet capital() gives nothing and cities()
         // lists nothing, because both count only built cities.
         const std::uint32_t city = f.building(0, "city", 4, 4, false);
         EXPECT_EQ(f.core.capital(f.g), std::nullopt);
         EXPECT_EQ(ai::home_city(f.g, 0), city);
         EXPECT_TRUE(f.core.cities(f.g).empty());
       }},
      {"the flagged city is the capital, else the first",
       [](Field& f) {
         const std::uint32_t first = f.building(0, "city", 4, 4);
         const std::uint32_t second = f.building(0, "city", 4, 20);
         // The capital flag wins over placement order: the second city is chosen while it carries
         // the flag, and the first once the flag is cleared.
         f.g.bm(second).capital = true;
         EXPECT_EQ(f.core.capital(f.g), second);
         EXPECT_EQ(ai::home_city(f.g, 0), second);
         f.g.bm(second).capital = false;
         EXPECT_EQ(f.core.capital(f.g), first);
         EXPECT_EQ(ai::home_city(f.g, 0), first);
       }},
      {"safe ground: off the map, an ally's, not a neutral's",
       [](Field& f) {
         // Slot 1 becomes an ally and slot 2 stays merely at peace, so their claimed cells test
         // the difference between an ally's ground and a neutral's.
         f.w.set_relation(0, 1, game::ALLIANCE);
         game_fixture::own_land(f.g, 1, 5, 5, 5, 5);
         game_fixture::own_land(f.g, 2, 6, 6, 6, 6);
         game_fixture::own_land(f.g, 0, 7, 7, 7, 7);
         EXPECT_TRUE(f.core.ours(f.g, -0.5, 3));  // floor(-0.5) is -1: off the map
         // A second coordinate of 64 lies past the 40 rows; like the negative and NaN cases, a
         // point off the map counts as safe.
         EXPECT_TRUE(f.core.ours(f.g, 3, 64.0));
         EXPECT_TRUE(f.core.ours(f.g, NaN, 3));
         EXPECT_TRUE(f.core.ours(f.g, 2.5, 2.5));  // unclaimed
         // Both 5.5 and 5.9 floor to cell (5, 5), which the ally owns.
         EXPECT_TRUE(f.core.ours(f.g, 5.5, 5.9));
         // The neutral's cell is the only unsafe one here: peace is not enough.
         EXPECT_FALSE(f.core.ours(f.g, 6.5, 6.5));
         EXPECT_TRUE(f.core.ours(f.g, 7.5, 7.5));
       }},
      {"no city and no unit: no land mass, no island",
       [](Field& f) {
         // With neither city nor unit there is nothing to measure from, and the answer is also
         // stored in core.geo as the cache.
         const ai::Geography geo = f.core.geography(f.g);
         EXPECT_EQ(geo.mass, 0);
         EXPECT_FALSE(geo.island);
         EXPECT_EQ(f.core.geo, geo);
       }},
      {"a lone nation on a small land mass lives on an island; a rival's camp there ends it",
       [](Field& f) {
         f.building(0, "city", 4, 4);
         f.building(1, "city", 56, 4);
         // The first geography answer is worked out at tick 500 and cached from then on.
         f.g.tick = 500;
         const ai::Geography alone = f.core.geography(f.g);
         EXPECT_GT(alone.mass, 0);
         EXPECT_TRUE(alone.island);
         EXPECT_TRUE(alone.overseas);
         EXPECT_FALSE(alone.land_foe);
         EXPECT_FALSE(alone.war_overseas);
         // A rival barracks on the home land, and a war with the island's owner; neither shows
         // until the cache expires.
         f.building(2, "barracks", 10, 30);
         f.w.set_relation(0, 1, game::WAR);
         f.g.tick = 599;  // within 100 ticks: the cached answer
         EXPECT_EQ(f.core.geography(f.g), alone);
         // Tick 600 is 100 ticks after 500, so the answer is worked out again and now sees both
         // changes.
         f.g.tick = 600;
         const ai::Geography shared = f.core.geography(f.g);
         EXPECT_TRUE(shared.land_foe);
         EXPECT_FALSE(shared.island);
         EXPECT_FALSE(shared.overseas);
         EXPECT_TRUE(shared.war_overseas);  // the enemy lives across the sea
       }},
      {"the coast is worked out once in 300 ticks",
       [](Field& f) {
         f.building(0, "city", 4, 4);
         f.building(0, "dock", 18, 10);
         // A rival dock across the sea makes the coast count; coast_at records the tick of the
         // answer and coast_sea comes out positive.
         const std::uint32_t rival = f.building(1, "dock", 52, 10);
         f.g.tick = 1000;
         EXPECT_TRUE(f.core.coast(f.g));
         EXPECT_EQ(f.core.coast_at, 1000);
         EXPECT_GT(f.core.coast_sea, 0);
         f.g.bm(rival).alive = false;
         // Tick 1299 is within 300 ticks of 1000, so the dead rival dock is not yet noticed and
         // coast_at stays at 1000.
         f.g.tick = 1299;
         EXPECT_TRUE(f.core.coast(f.g));
         EXPECT_EQ(f.core.coast_at, 1000);
         // At 1000 + 300 the coast is worked out again without the rival dock: false, with no sea
         // counted.
         f.g.tick = 1300;
         EXPECT_FALSE(f.core.coast(f.g));
         EXPECT_EQ(f.core.coast_at, 1300);
         EXPECT_EQ(f.core.coast_sea, 0);
       }},
      {"another nation's home: far without a city, overseas unless it builds on the home land",
       [](Field& f) {
         f.building(0, "city", 4, 4);
         // With no city of its own, a nation's home is infinitely far and counts as overseas.
         EXPECT_EQ(f.core.home_of(f.g, 1), (core::ai::diplomacy::Home{.overseas = true, .distance = INF}));
         // A barracks on the island leaves nation 1 overseas; only the city placed next, on the
         // home land, changes that.
         f.building(1, "barracks", 56, 30);
         EXPECT_TRUE(f.core.home_of(f.g, 1).overseas);
         f.building(1, "city", 10, 30);
         const auto near = f.core.home_of(f.g, 1);
         EXPECT_FALSE(near.overseas);
         // Distance runs from our city at (4, 4) to theirs at (10, 30): hypot(6, 26).
         EXPECT_EQ(near.distance, data::util::js::hypot(6, 26));
       }},
      {"citizens keep refusers only under forced labour",
       [](Field& f) {
         const std::uint32_t worker = f.w.add_unit(0, "citizen", 3.5, 3.5);
         const std::uint32_t refuser = f.w.add_unit(0, "citizen", 4.5, 3.5);
         const std::uint32_t inside = f.w.add_unit(0, "citizen", 5.5, 3.5);
         f.w.add_unit(0, "hoplite", 6.5, 3.5);
         f.w.add_unit(1, "citizen", 7.5, 3.5);
         f.g.um(refuser).refuser = true;
         // A citizen with a nonzero inside value is left out under both labour policies.
         f.g.um(inside).inside = 99;
         f.g.players[0].labour = core::sim::player::LabourPolicy::forced;
         // Under forced labour the refuser is still counted as a worker; under free labour only
         // the plain citizen is left. The hoplite and slot 1's citizen never appear.
         EXPECT_EQ(f.core.citizens(f.g), (ai::Ids{worker, refuser}));
         f.g.players[0].labour = core::sim::player::LabourPolicy::free;
         EXPECT_EQ(f.core.citizens(f.g), (ai::Ids{worker}));
       }},
      {"units and buildings from a current roster and from a scan agree",
       [](Field& f) {
         const std::uint32_t a = f.w.add_unit(0, "citizen", 3.5, 3.5);
         const std::uint32_t b = f.w.add_unit(0, "hoplite", 4.5, 3.5);
         f.w.add_unit(1, "hoplite", 5.5, 3.5);
         const std::uint32_t barracks = f.building(0, "barracks", 8, 8);
         const std::uint32_t site = f.building(0, "city", 8, 16, false);
         // Right after the refresh the roster is current, and it answers for units and buildings
         // alike.
         f.g.refresh_roster();
         EXPECT_EQ(f.core.my_units(f.g), (ai::Ids{a, b}));
         // An empty type name lists every building, including the unfinished city site.
         EXPECT_EQ(f.core.my_buildings(f.g, ""), (ai::Ids{barracks, site}));
         EXPECT_EQ(f.core.my_buildings(f.g, "city"), (ai::Ids{site}));
         // Killed after the refresh: the roster is stale and the scan answers.
         f.g.um(a).alive = false;
         // Bumping the version marks the roster stale, so the queries fall back to scanning the
         // game and see the killed citizen gone.
         ++f.g.roster_version;
         EXPECT_EQ(f.core.my_units(f.g), (ai::Ids{b}));
         EXPECT_EQ(f.core.my_buildings(f.g, "barracks"), (ai::Ids{barracks}));
       }},
      {"at war with a living player only",
       [](Field& f) {
         EXPECT_FALSE(f.core.at_war(f.g));
         f.w.set_relation(0, 2, game::WAR);
         EXPECT_TRUE(f.core.at_war(f.g));
         // A war with a dead player does not count, and alive() then lists slot 1 only, never the
         // core's own slot 0.
         f.g.players[2].alive = false;
         EXPECT_FALSE(f.core.at_war(f.g));
         EXPECT_EQ(f.core.alive(f.g), (ai::Slots{1}));
         f.w.set_relation(0, 1, game::ALLIANCE);
         // Once slot 1 is allied and slot 2 is dead, no rival is left.
         EXPECT_TRUE(f.core.rivals(f.g).empty());
       }},
  };
  // A fresh Field per case, so every check starts from the same empty world.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f;
    c.check(f);
  }
}

TEST(AiCoreQueries, SliceToTruncatesAndRefusesNothingness) {
  // slice_to cuts the list to n rounded toward zero: 2.9 keeps two and 0.5 keeps none. Any n of
  // five or more, even infinity, keeps all five, while zero, negative values and NaN give an empty
  // list.
  const ai::Ids five{1, 2, 3, 4, 5};
  const std::vector<std::pair<double, ai::Ids>> cases = {
      {2.9, {1, 2}}, {5, five},  {1e300, five}, {INF, five}, {0, {}},
      {-1, {}},      {-INF, {}}, {NaN, {}},     {0.5, {}},
  };
  for (const auto& [n, want] : cases) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ai::slice_to(five, n), want);
  }
}

TEST(AiCoreQueries, NumOrdTreatsNaNAsEqual) {
  // NaN compares equivalent on either side, and -0.0 equals 0.0, so sorting never meets an
  // unordered pair.
  EXPECT_EQ(ai::num_ord(1, 2), std::weak_ordering::less);
  EXPECT_EQ(ai::num_ord(2, 1), std::weak_ordering::greater);
  EXPECT_EQ(ai::num_ord(-0.0, 0.0), std::weak_ordering::equivalent);
  EXPECT_EQ(ai::num_ord(NaN, 1), std::weak_ordering::equivalent);
  EXPECT_EQ(ai::num_ord(1, NaN), std::weak_ordering::equivalent);
}

TEST(AiCoreQueries, MassRadiusGrowsWithTheFootprint) {
  // A footprint of 0, or a NaN one, gets radius 3; sizes 3 and 4 get 4, and size 5 gets 5.
  const std::vector<std::pair<double, double>> cases = {{0, 3}, {NaN, 3}, {3, 4}, {4, 4}, {5, 5}};
  for (const auto& [size, want] : cases) EXPECT_EQ(ai::mass_radius(size), want) << size;
}

TEST(AiCoreHooks, ForwardToTheCore) {
  Field f;
  f.g.settings.seed = 7;
  // The seed is set before creation, since creating a player reads the game settings.
  ai::AiPlayer player = ai::AiPlayer::create(f.g, 0, core::sim::player::AiLevel::moderate);
  ai::CoreHooks hooks(player.core);
  ai_turn_fixture::ready(player.core, f.g);

  // Whatever the economy keeps back, the diplomat keeps 100 more of each.
  const ai::Cost kept = player.core.age_reserve(f.g, false, true);
  const ai::Cost reserve = hooks.reserve(f.g);
  // All six resource slots are set: a slot the economy leaves empty counts as 0, so it becomes
  // 100, and a kept 250 would become 350.
  for (std::size_t i = 0; i < 6; ++i) {
    ASSERT_TRUE(reserve.slots[i].has_value()) << i;
    EXPECT_EQ(*reserve.slots[i], kept.slots[i].value_or(0) + 100) << i;
  }

  // The hooks report touring until the core's scout_sent flag is set.
  EXPECT_TRUE(hooks.touring(f.g));
  player.core.scout_sent = true;
  EXPECT_FALSE(hooks.touring(f.g));

  const std::uint32_t city = f.building(0, "city", 4, 4);
  const std::uint32_t unit = f.w.add_unit(0, "citizen", 3.5, 3.5);
  // capital, units, buildings and home each return what the core's own query gives for the same
  // game.
  EXPECT_EQ(hooks.capital(f.g), city);
  EXPECT_EQ(hooks.units(f.g), (ai::Ids{unit}));
  EXPECT_EQ(hooks.buildings(f.g, "city"), (ai::Ids{city}));
  f.building(1, "city", 10, 30);
  EXPECT_EQ(hooks.home(f.g, 1), player.core.home_of(f.g, 1));

  const core::sim::commands::Command peace =
      core::sim::commands::cmd::Diplo{.to = 1, .action = core::sim::diplomacy::DiploAction::peace};
  // Issuing a command queues it in the game's pending list under the core's slot, 0.
  hooks.issue(peace);
  ASSERT_EQ(f.g.pending_commands.size(), 1u);
  EXPECT_EQ(f.g.pending_commands[0].player, 0);
  EXPECT_EQ(f.g.pending_commands[0].command, peace);
  // The expedition planner's side reaches the same one sink.
  static_cast<core::ai::expedition::ExpeditionHost&>(hooks).issue(peace);
  EXPECT_EQ(f.g.pending_commands.size(), 2u);
}

}  // namespace
}  // namespace ai_core_queries_test
