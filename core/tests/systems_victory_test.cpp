// Victory and defeat: nations without cities or capitals fall, the match
// ends by conquest, wonders or the last defeat, and a fallen nation's
// cities pass to its heir or are destroyed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/systems.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"

namespace systems_victory_test {

namespace {

namespace game = core::sim::game;
namespace systems = core::sim::systems;
namespace entities = core::sim::entities;
namespace ev = core::sim::commands::ev;

// Relation codes given to World::set_relation: every Match starts with all pairs at WAR, and
// ALLIANCE is set where a case needs it.
constexpr std::uint8_t WAR = 1;
constexpr std::uint8_t ALLIANCE = 2;

// The rows are static because the views point into them and must outlive the call. The grid is 24
// rows of 40 tiles.
const std::vector<std::string_view>& open_land() {
  static const std::vector<std::string> rows(24, std::string(40, '.'));
  static const std::vector<std::string_view> views(rows.begin(), rows.end());
  return views;
}

using match_fixture::events_of;

// Keeps only the Notice events addressed to `player`, in the order they were emitted.
std::vector<std::string> notices_to(const game::Game& g, std::int32_t player) {
  std::vector<std::string> out;
  for (const auto& n : events_of<ev::Notice>(g)) {
    if (n.player == player) out.push_back(n.text);
  }
  return out;
}

// A World with `players` seats whose names cycle through Rome, Carthage and Gaul (i % 3). Every
// pair of players starts at war. `w` is declared before the reference `g`.
struct Match {
  game_fixture::World w;
  game::Game& g = w.g;

  explicit Match(std::size_t players = 2) : w(open_land(), players) {
    g.seats = players;
    const char* names[] = {"Rome", "Carthage", "Gaul"};
    for (std::size_t i = 0; i < players; ++i) g.players[i].name = names[i % 3];
    for (std::size_t a = 0; a < players; ++a) {
      for (std::size_t b = a + 1; b < players; ++b) {
        w.set_relation(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), WAR);
      }
    }
  }
  std::uint32_t city(std::int32_t owner, double tx, double tz, std::string name = "Roma") {
    const std::uint32_t id = w.add_building(owner, "city", tx, tz);
    g.bm(id).name = std::move(name);
    return id;
  }
  // The checks fall on ticks 5, 15, 25, ...
  void check() {
    // Clearing events first leaves only this check's events for the test to read. Each check then
    // advances 10 ticks.
    g.events.clear();
    systems::victory(g);
    g.tick += 10;
  }
};

// Player 1 keeps a hoplite but has no city. The loop is capped at 200 so that a nation that never
// falls cannot hang the test.
TEST(Victory, ANationWithUnitsButNoCityIsWarnedOnceAndFallsAfter90Seconds) {
  Match m;
  m.city(0, 2, 2);
  m.w.add_unit(1, "hoplite", 20, 20);
  m.g.tick = 5;
  std::vector<std::string> warnings;
  int checks = 0;
  while (m.g.players[1].alive && checks < 200) {
    m.check();
    ++checks;
    for (const auto& t : notices_to(m.g, 1)) warnings.push_back(t);
  }
  // 90 checks of 10 ticks each, matching the 90 seconds in the warning. The single Defeated event
  // comes from the last check, since events are cleared before each one.
  EXPECT_EQ(checks, 90);
  EXPECT_EQ(warnings,
            std::vector<std::string>{"You have no cities! Build or capture one within 90 seconds or "
                                     "your nation will fall."});
  EXPECT_EQ(events_of<ev::Defeated>(m.g), std::vector<ev::Defeated>{{.player = 1}});
}

// Player 1 has no units and no cities, so it falls on the very first check. Player 0 is then left
// alone and wins by conquest.
TEST(Victory, ANationWithNothingFallsAtOnceAndTheMatchEndsByConquest) {
  Match m;
  const std::uint32_t roma = m.city(0, 2, 2);
  m.w.add_unit(0, "hoplite", 10, 10);
  m.g.tick = 5;
  m.check();
  EXPECT_FALSE(m.g.players[1].alive);
  EXPECT_TRUE(m.g.players[0].alive);
  EXPECT_TRUE(m.g.over);
  EXPECT_EQ(m.g.winner_team, 0);
  EXPECT_EQ(m.g.win_reason, "conquest");
  EXPECT_EQ(m.g.winners, std::vector<std::int32_t>{0});
  EXPECT_EQ(
      events_of<ev::Victory>(m.g),
      (std::vector<ev::Victory>{{.team = 0, .reason = "conquest", .winners = std::vector<std::int32_t>{0}}}));
  EXPECT_EQ(m.g.b(roma).owner, 0);
}

// Rome's capital is handed to Carthage by changing its owner directly. The loser and the holder
// each get their own notice, and the notice names both the city and the nation.
TEST(Victory, ACapitalLostAndRetakenWarnsThenWelcomesBack) {
  Match m(3);
  m.g.victory.capital_fall = true;
  const std::uint32_t capital = m.city(0, 2, 2, "Roma");
  m.city(0, 10, 2, "Ostia");
  m.city(1, 20, 10, "Carthago");
  m.city(2, 30, 10, "Lutetia");
  m.g.players[0].capital_ids = {capital};
  m.g.tick = 5;

  m.g.bm(capital).owner = 1;
  m.check();
  EXPECT_EQ(notices_to(m.g, 0),
            std::vector<std::string>{"Your capital has fallen! Retake it within 7 minutes or "
                                     "your whole nation is conquered."});
  EXPECT_EQ(notices_to(m.g, 1), std::vector<std::string>{"Hold Roma for 7 minutes and Rome falls."});
  m.check();
  EXPECT_TRUE(notices_to(m.g, 0).empty());
  // Two checks have passed since the loss, so the counter stands at 20 ticks, with the first check
  // counted.
  EXPECT_EQ(m.g.players[0].capital_lost_ticks, 20);

  m.g.bm(capital).owner = 0;
  m.check();
  EXPECT_EQ(notices_to(m.g, 0), std::vector<std::string>{"You have retaken your capital!"});
  EXPECT_EQ(m.g.players[0].capital_lost_ticks, 0);

  m.g.bm(capital).owner = 1;
  m.check();
  // Losing the capital again starts a fresh warning, and one check is far too soon for the nation
  // to fall.
  EXPECT_EQ(notices_to(m.g, 0).size(), 1u);
  EXPECT_TRUE(m.g.players[0].alive);
}

// With sudden death the nation falls on the first check. Otherwise it falls on check 420, that is
// 4200 ticks at 10 per check, the seven minutes of the warning. The loop is capped at 1000 checks.
TEST(Victory, CapitalRulesEndANationAtTheirLimit) {
  struct Case {
    const char* what;
    bool sudden_death;
    int checks;  // until the fall
    std::string last;
  };
  const std::vector<Case> cases = {
      {"sudden death", true, 1, "Your capital has fallen. Your nation is conquered."},
      {"seven minutes", false, 420, "Your capital was never retaken. Your nation falls."},
  };
  for (const Case& k : cases) {
    Match m(3);
    m.g.victory.capital_fall = true;
    m.g.victory.capital_sudden_death = k.sudden_death;
    const std::uint32_t capital = m.city(0, 2, 2, "Roma");
    m.city(0, 10, 2, "Ostia");
    m.city(1, 20, 10, "Carthago");
    m.city(2, 30, 10, "Lutetia");
    m.g.players[0].capital_ids = {capital};
    m.g.bm(capital).owner = 1;
    m.g.tick = 5;
    int checks = 0;
    while (m.g.players[0].alive && checks < 1000) {
      m.check();
      ++checks;
    }
    EXPECT_EQ(checks, k.checks) << k.what;
    const std::vector<std::string> said = notices_to(m.g, 0);
    EXPECT_NE(std::find(said.begin(), said.end(), k.last), said.end()) << k.what;
  }
}

// Players 1 and 2, called Team 2 and Team 3 in the texts, hold 20 and 25 wonder points. Both
// timers start on the same check.
TEST(Victory, TwoWonderTeamsBothCountAndTheFirstToHoldWins) {
  Match m(3);
  for (std::int32_t p = 0; p < 3; ++p) m.city(p, 2 + 12 * p, 2);
  m.g.players[1].wonder_points = 20;
  m.g.players[2].wonder_points = 25;
  m.g.tick = 5;
  m.check();
  const std::vector<std::string> first = notices_to(m.g, 0);
  EXPECT_EQ(first, (std::vector<std::string>{"Team 2 holds 20 wonder points. Wonder victory in 120s!",
                                             "Team 3 holds 25 wonder points. Wonder victory in 120s!"}));
  // Together with the first, these make 120 checks. Team 1 wins although team 2 holds more points
  // and its own timer has also reached 120, and only one Victory event is emitted.
  for (int i = 1; i < 120; ++i) m.check();
  EXPECT_TRUE(m.g.over);
  EXPECT_EQ(m.g.winner_team, 1);
  EXPECT_EQ(m.g.win_reason, "wonder");
  EXPECT_EQ(m.g.winners, std::vector<std::int32_t>{1});
  EXPECT_EQ(events_of<ev::Victory>(m.g).size(), 1u);
  EXPECT_EQ(m.g.wonder_timer[2], 120);
}

// Every case builds three players, then overrides `seats`. Players without a city fall on the
// first check.
TEST(Victory, HowMatchesEndWhenNobodyOrOnlyAlliesAreLeft) {
  struct Case {
    const char* what;
    std::size_t seats;
    bool allied;  // slots 0 and 2 allied and alive, on teams 0 and 2
    bool anyone;  // anybody left at all
    std::int32_t team;
    std::string reason;
    std::vector<std::int32_t> winners;
  };
  const std::vector<Case> cases = {
      {"a single seat ends with defeat", 1, false, false, -1, "defeat", {}},
      {"nobody left of several seats", 3, false, false, -1, "conquest", {}},
      {"allies across teams end it by conquest", 3, true, true, 0, "conquest", {0, 2}},
  };
  for (const Case& k : cases) {
    Match m(3);
    // Setting seats to 1 after building three players gives a solo game, whose end is reported as
    // "defeat".
    m.g.seats = k.seats;
    if (k.anyone) {
      m.city(0, 2, 2);
      m.city(2, 30, 10);
    }
    if (k.allied) m.w.set_relation(0, 2, ALLIANCE);
    m.g.tick = 5;
    m.check();
    EXPECT_TRUE(m.g.over) << k.what;
    EXPECT_EQ(m.g.winner_team, k.team) << k.what;
    EXPECT_EQ(m.g.win_reason, k.reason) << k.what;
    EXPECT_EQ(m.g.winners, k.winners) << k.what;
  }
}

// Only the first call counts. It was given no winner list, and winners came out as {1}.
TEST(Victory, SecondWinIsIgnored) {
  Match m(2);
  systems::win(m.g, 1, "territory", std::nullopt);
  systems::win(m.g, 0, "wonder", std::vector<std::int32_t>{0});
  EXPECT_EQ(m.g.winner_team, 1);
  EXPECT_EQ(m.g.win_reason, "territory");
  EXPECT_EQ(m.g.winners, std::vector<std::int32_t>{1});
  EXPECT_EQ(events_of<ev::Victory>(m.g).size(), 1u);
}

// Player 0's capital, Roma, is already held by player 1. That player receives Ostia when player 0
// is not a rising; for a rising, Ostia is destroyed. The barracks and the soldier die in both
// cases, and the citizen's fate is checked only for a rising.
TEST(Defeat, CitiesPassToTheHeirUnlessTheFallenIsARising) {
  for (const bool rising : {false, true}) {
    Match m(3);
    const std::uint32_t lost = m.city(0, 2, 2, "Roma");
    const std::uint32_t kept = m.city(0, 12, 2, "Ostia");
    const std::uint32_t barracks = m.w.add_building(0, "barracks", 20, 2);
    const std::uint32_t citizen = m.w.add_unit(0, "citizen", 14, 8);
    const std::uint32_t soldier = m.w.add_unit(0, "hoplite", 16, 8);
    m.g.bm(lost).owner = 1;
    m.g.players[0].capital_ids = {lost};
    m.g.players[0].movement = rising;

    systems::defeat_player(m.g, 0);
    EXPECT_FALSE(m.g.players[0].alive);
    if (rising) {
      EXPECT_FALSE(m.g.b(kept).alive);
    } else {
      EXPECT_EQ(m.g.b(kept).owner, 1);
      EXPECT_TRUE(m.g.b(kept).alive);
    }
    EXPECT_FALSE(m.g.b(barracks).alive);
    EXPECT_FALSE(m.g.u(soldier).alive);
    if (rising) {
      EXPECT_FALSE(m.g.u(citizen).alive);
    }
    EXPECT_EQ(events_of<ev::Defeated>(m.g), std::vector<ev::Defeated>{{.player = 0}});
    // Territory is marked dirty because the buildings changing hands or dying alter the owned
    // land.
    EXPECT_TRUE(m.g.territory.dirty);

    // A second defeat of the same nation does nothing.
    m.g.events.clear();
    // Defeating a nation that has already fallen emits no events.
    systems::defeat_player(m.g, 0);
    EXPECT_TRUE(m.g.events.empty());
  }
}

}  // namespace

}  // namespace systems_victory_test
