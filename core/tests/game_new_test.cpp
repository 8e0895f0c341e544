// The starting world of a match built from its settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/data/techs.hpp"

namespace game_new_test {

namespace {

namespace game = core::sim::game;
namespace terrain = data::map::terrain;
using core::sim::player::PlayerSetup;

// Three seats on a tiny map with a fixed seed. A and B share team 0 and C is alone on team 1, so
// every test that uses these settings sees one two-seat team, one single seat, and all rivals at
// war from the start.
game::GameSettings three_seats() {
  game::GameSettings s;
  s.seed = 7;
  s.map_size = terrain::MapSize::tiny;
  for (const auto& [name, nation, team] : std::vector<std::tuple<const char*, const char*, std::int32_t>>{
           {"A", "greeks", 0}, {"B", "italians", 0}, {"C", "nobody", 1}}) {
    PlayerSetup seat;
    seat.name = name;
    seat.nation = nation;
    seat.team = team;
    s.players.push_back(seat);
  }
  s.start_at_war = true;
  return s;
}

// The world is built once, on the first call, and shared by every test that only reads it, so the
// full match setup runs a single time.
const game::Game& world() {
  static const game::Game g(three_seats());
  return g;
}

TEST(GameNew, SeedsTheWorldGeneratorFromTheSeedMixedOnce) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both non-finite seeds give the same starting state as each other. Seed -1 gives the bitwise
  // complement of that state, which shows the seed is mixed once rather than used as it stands.
  for (const auto& [seed, state] :
       std::vector<std::pair<double, std::uint32_t>>{{nan, 0x2545F491u},
                                                     {std::numeric_limits<double>::infinity(), 0x2545F491u},
                                                     {0x2545F491, 0x9E3779B9u},
                                                     {-1, ~0x2545F491u}}) {
    game::GameSettings s;
    s.seed = seed;
    // `rng.s` is read straight after construction, before any draw could move it.
    EXPECT_EQ(game::Game::bare(s, {}).rng.s, state) << seed;
  }
}

TEST(GameNew, SeatsReservesColoursAndTeams) {
  const game::Game& g = world();
  // Each of the three seats gets a reserve player at index seat + 3, which makes six players.
  ASSERT_EQ(g.players.size(), 6u);
  EXPECT_EQ(g.seats, 3u);
  const std::vector<std::string> colors = {"#2f6fdf", "#d63b3b", "#3fae4a", "#7a5230", "#2c3e50", "#a0522d"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(g.players[i].color, colors[i]) << i;
    // Only reserves are slots, and only seats start alive.
    EXPECT_EQ(g.players[i].slot, i >= 3) << i;
    EXPECT_EQ(g.players[i].alive, i < 3) << i;
  }
  // A reserve's team is 1000 plus its seat's index: index 3 (seat 0) gets 1000 and index 5 (seat
  // 2) gets 1002. No reserve therefore shares a team with anyone.
  EXPECT_EQ(g.players[3].team, 1000);
  EXPECT_EQ(g.players[5].team, 1002);
  EXPECT_EQ(g.players[5].nation, g.players[2].nation);
  EXPECT_EQ(g.players[3].res, (core::state::codec::Bag{}));  // reserves get no stock
  EXPECT_EQ(g.players[0].res, (core::state::codec::Bag{300, 250, 100, 0, 150, 50}));
  // The tiny map falls back to a ceiling of 300, and reserves get it too.
  EXPECT_EQ(g.players[0].pop_ceiling, 300);  // tiny has no ceiling of its own
  EXPECT_EQ(g.players[4].pop_ceiling, 300);
  // One grid per seated team, none for the reserves.
  EXPECT_EQ(g.vision.size(), 2u);
  EXPECT_NE(g.players[0].temper, g.players[1].temper);

  game::GameSettings off = three_seats();
  off.rebellions = game::Rebellions::off;
  // With rebellions off, no reserves are added, so only the three seats remain.
  EXPECT_EQ(game::Game(off).players.size(), 3u);
}

TEST(GameNew, TeammatesAreAlliedAndMetAndOnlySeatsStartAtWar) {
  const game::Game& g = world();
  const std::size_t n = 6;
  for (std::size_t a = 0; a < n; ++a) {
    EXPECT_EQ(g.met[a * n + a], 1);
    for (std::size_t b = 0; b < n; ++b) {
      if (a == b) continue;
      const bool seated = a < 3 && b < 3, team = g.players[a].team == g.players[b].team;
      // Relations are a flat n×n table at a*n+b. The values are 2 for teammates, 1 for seated
      // rivals (who start at war), and 0 for any pair that includes a reserve.
      EXPECT_EQ(g.relations[a * n + b], team ? 2 : (seated ? 1 : 0)) << a << b;
      // Seats 0 and 1 met as teammates; seat 2 may have met them by sight.
      if (!seated) {
        EXPECT_EQ(g.met[a * n + b], 0) << a << b;
      }
      if (team && seated) {
        EXPECT_EQ(g.met[a * n + b], 1) << a << b;
      }
    }
  }
}

TEST(GameNew, StartAgeGrantsAgeLibraryAndUpgradeTechs) {
  game::GameSettings s = three_seats();
  s.players.resize(1);
  // A start age of 12 is capped at 8, while ages 1 and 3 pass through unchanged.
  for (const auto& [age, want] : std::vector<std::pair<double, double>>{{1, 1}, {3, 3}, {12, 8}}) {
    s.start_age = age;
    const game::Game g(s);
    const auto& p = g.players[0];
    EXPECT_EQ(p.age, want);
    EXPECT_EQ(p.techs.contains("age_2"), want >= 2);
    EXPECT_EQ(p.techs.contains("age_3"), want >= 3);
    EXPECT_EQ(p.techs.contains("age_8"), want >= 8);
    EXPECT_FALSE(p.techs.contains("age_9"));
    for (const auto& t : data::data::techs::library_techs_of_age(2))
      EXPECT_EQ(p.techs.contains(t), want >= 3);
    if (want == 1) {
      EXPECT_TRUE(p.techs.empty());
    }
    EXPECT_EQ(p.age_pace, 1);
  }
}

TEST(GameNew, CapitalCitizensAndScoutStandAroundEachStart) {
  const game::Game& g = world();
  for (std::int32_t p = 0; p < 3; ++p) {
    const auto start = g.map.starts.at(static_cast<std::size_t>(p));
    ASSERT_EQ(g.players[p].capital_ids.size(), 1u);
    const auto& city = g.b(g.players[p].capital_ids[0]);
    EXPECT_TRUE(city.capital && city.built);
    EXPECT_EQ(city.typ, "city");
    // Each capital sits two tiles west of its start point.
    EXPECT_EQ(city.tx, start.x - 2);
    EXPECT_FALSE(city.name.empty());
    std::vector<std::pair<double, double>> at;
    std::vector<std::string> types;
    for (const auto id : g.units) {
      const auto& u = g.u(id);
      if (u.owner != p) continue;
      at.emplace_back(u.x, u.z);
      types.emplace_back(std::string_view(u.typ));
    }
    EXPECT_EQ(types, (std::vector<std::string>{"citizen", "citizen", "citizen", "citizen",
                                               std::string(g.players[p].variant_for("scout"))}));
    std::vector<std::pair<double, double>> want;
    for (const auto& [dx, dz] :
         std::vector<std::pair<double, double>>{{-1.5, 3.2}, {0, 3.4}, {1.5, 3.2}, {3.2, 0.5}, {-3.2, 0.5}}) {
      want.emplace_back(start.x + dx, start.z + dz);
    }
    EXPECT_EQ(at, want);
    EXPECT_EQ(g.player_vision(p)
                  .data[static_cast<std::size_t>(start.z) * g.map.w + static_cast<std::size_t>(start.x)],
              2);
  }
  // Resource nodes are created before the capitals, so every node id is lower than the first
  // capital's id.
  EXPECT_EQ(g.players[0].capital_ids[0] > g.nodes.back(), true);  // nodes take the first ids
  EXPECT_EQ(g.b(g.players[1].capital_ids[0]).name, "Rome");
}

TEST(GameNew, EqualSettingsGiveEqualWorlds) {
  const game::Game again(three_seats());
  // Equal settings and seed must give identical units, players and territory, so world generation
  // depends on nothing but the settings.
  EXPECT_EQ(again.units, world().units);
  EXPECT_EQ(again.players, world().players);
  EXPECT_EQ(again.territory.owner, world().territory.owner);
}

}  // namespace

namespace {

TEST(GameNew, TheWorldMapGetsItsCeilingAndTheEpicPace) {
  game::GameSettings s = three_seats();
  s.players.resize(2);
  s.map_type = terrain::MapType::world;
  const game::Game g(s);
  // The world map type raises the ceiling to 600 and sets the epic age pace of 2.
  EXPECT_EQ(g.players[0].pop_ceiling, 600);
  EXPECT_EQ(g.players[0].age_pace, 2);
  // With two seats, index 3 is the second seat's reserve, and it shares the larger ceiling.
  EXPECT_EQ(g.players[3].pop_ceiling, 600);
}

}  // namespace

}  // namespace game_new_test
