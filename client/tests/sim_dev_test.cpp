// Developer command lines of a local match: what each line reads as and
// what it does to the world, without the thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/src/sim/sim_worker.hpp"
#include "client/tests/sim_fixture.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"

namespace sim_dev_test {
namespace {

namespace sw = client::sim::sim_worker;
namespace game = core::sim::game;
namespace rebellion = core::sim::rebellion;
using core::match_::match::Match;

// A 3-seat match (3 reserve slots for risings after the seats) with a
// rising playing in slot 3 against seat 0, led by a unit of its own.
struct DevWorld {
  // m must stay declared before g: members are initialised in declaration order and g refers into
  // m.game.
  Match m = sim_fixture::match(sim_fixture::seats(3, tactics()));
  game::Game& g = m.game;
  std::uint32_t leader = 0;

  static game::GameSettings tactics() {
    game::GameSettings s;
    s.tactics = true;
    return s;
  }
  // Slot 3 is made alive and marked a movement, its leader is spawned at 4 past both coordinates
  // of seat 0's first capital, and the rising record ties slot 3 to parent 0 with that leader.
  DevWorld() {
    const auto& capital = g.b(g.players[0].capital_ids.at(0));
    g.players.at(3).alive = true;
    g.players.at(3).movement = true;
    leader = g.spawn_unit(3, "citizen", capital.x + 4, capital.z + 4);
    g.movements.push_back(rebellion::Movement{.slot = 3, .parent = 0, .leader = leader});
  }
  // Counts only the living units of the slot.
  std::size_t units_of(std::int32_t slot) const {
    return static_cast<std::size_t>(std::count_if(g.units.begin(), g.units.end(), [&](std::uint32_t id) {
      return g.u(id).owner == slot && g.u(id).alive;
    }));
  }
  // Counts buildings of the slot and type, finished or not.
  std::size_t buildings_of(std::int32_t slot, std::string_view type) const {
    return static_cast<std::size_t>(
        std::count_if(g.buildings.begin(), g.buildings.end(),
                      [&](std::uint32_t id) { return g.b(id).owner == slot && g.b(id).typ == type; }));
  }
  // Copies every player's resource bag in slot order, so a later call can be compared with an
  // earlier one.
  std::vector<core::state::codec::Bag> resources() const {
    std::vector<core::state::codec::Bag> out;
    for (const auto& p : g.players) out.push_back(p.res);
    return out;
  }
};

// parse_int takes one optional sign and decimal digits within the signed 32-bit range; one past
// either end, stray characters, a second sign, a lone sign, the empty word, decimals and hex all
// read as none.
TEST(DevParse, IntegersAreSigned32BitDecimals) {
  struct Case {
    std::string word;
    std::optional<std::int32_t> want;
  };
  for (const Case& c : std::vector<Case>{{"1", 1},
                                         {"+1", 1},
                                         {"-7", -7},
                                         {"0", 0},
                                         {"2147483647", 2147483647},
                                         {"-2147483648", INT32_MIN},
                                         {"2147483648", std::nullopt},
                                         {"-2147483649", std::nullopt},
                                         {"1x", std::nullopt},
                                         {"x1", std::nullopt},
                                         {"+-1", std::nullopt},
                                         {"++1", std::nullopt},
                                         {"+", std::nullopt},
                                         {"-", std::nullopt},
                                         {"", std::nullopt},
                                         {"1.0", std::nullopt},
                                         {"0x10", std::nullopt}}) {
    EXPECT_EQ(sw::parse_int(c.word), c.want) << c.word;
  }
}

TEST(DevParse, LinesThatNameNoCommandReadAsNone) {
  // Each line is blank, unknown, or has a missing, surplus or unreadable argument.
  for (const char* line : {"", "   ", "res", "nextage", "foo 1", "res 1x", "res 1 2", "grow 3", "grow 3 x",
                           "breakaway 1", "temple +", "say 3"}) {
    EXPECT_FALSE(sw::parse_dev(line).has_value()) << '"' << line << '"';
  }
  // Leading blanks and tabs are skipped, words split on any run of blanks, and words after the
  // speaker are dropped.
  const auto say = sw::parse_dev("  say\t3 speech   17 extra words");
  ASSERT_TRUE(say.has_value());
  const auto& s = std::get<sw::dev::Say>(*say);
  EXPECT_EQ(s.movement, 3);
  EXPECT_EQ(s.key, "speech");
  EXPECT_EQ(s.speaker, 17u);
  // An unreadable speaker does not reject the line; it leaves the speaker empty.
  EXPECT_EQ(std::get<sw::dev::Say>(*sw::parse_dev("say 3 speech x")).speaker, std::nullopt);
  // A plus sign is accepted in a slot, as in parse_int.
  EXPECT_EQ(std::get<sw::dev::Res>(*sw::parse_dev("res +1")).slot, 1);
}

TEST(DevApply, ResourcesGoToTheNamedPlayerOnly) {
  DevWorld w;
  auto before = w.resources();
  // res adds 5000 to each resource of slot 1 and leaves every other player's bag as it was.
  sw::run_dev(w.g, "res 1");
  auto want = before;
  for (double& r : want.at(1)) r += 5000;
  EXPECT_EQ(w.resources(), want);
  // A slot beyond the six players (three seats and their reserve slots),
  // a negative one and a one-word line change nothing.
  before = w.resources();
  // The last word overflows 32 bits, so that line reads as none.
  for (const char* line : {"res 9", "res -1", "res", "res 2147483648"}) sw::run_dev(w.g, line);
  EXPECT_EQ(w.resources(), before);
}

TEST(DevApply, GrowAddsAtMost150CitizensOfTheRisingsSlot) {
  struct Case {
    const char* line;
    std::size_t added;
  };
  // 500 is capped at 150, a negative or zero count adds none, and slot 4 has no rising, so its
  // line adds none.
  for (const Case& c : std::vector<Case>{
           {"grow 3 500", 150}, {"grow 3 4", 4}, {"grow 3 -3", 0}, {"grow 3 0", 0}, {"grow 4 5", 0}}) {
    DevWorld w;
    const std::size_t before = w.units_of(3);
    sw::run_dev(w.g, c.line);
    EXPECT_EQ(w.units_of(3), before + c.added) << c.line;
    // Every unit of slot 3 but the leader is the player's citizen variant and stands at a tile's
    // centre, its x half past a whole number.
    for (const std::uint32_t id : w.g.units) {
      const auto& u = w.g.u(id);
      if (u.owner != 3 || id == w.leader) continue;
      EXPECT_EQ(u.typ, w.g.players[3].variant_for("citizen")) << c.line;
      EXPECT_EQ(u.x - static_cast<double>(static_cast<std::int64_t>(u.x)), 0.5) << "a tile's centre";
    }
  }
}

TEST(DevApply, NextAgeBelowEightOnly) {
  DevWorld w;
  // nextage 0 leaves player 0 at age 2 holding the age_2 tech.
  sw::run_dev(w.g, "nextage 0");
  EXPECT_EQ(w.g.players[0].age, 2);
  EXPECT_TRUE(w.g.players[0].techs.contains("age_2"));
  // At age 8 the line changes neither the age nor the techs.
  w.g.players[1].age = 8;
  const auto techs = w.g.players[1].techs;
  sw::run_dev(w.g, "nextage 1");
  EXPECT_EQ(w.g.players[1].age, 8);
  EXPECT_EQ(w.g.players[1].techs, techs);
  // A reserve slot that never came to life is no living player.
  sw::run_dev(w.g, "nextage 4");
  EXPECT_EQ(w.g.players[4].age, 1);
}

TEST(DevApply, BreakawayBetweenTwoLivingPlayers) {
  DevWorld w;
  const double version = w.g.players_version;
  // Slot 1 becomes a rebel of slot 2 and the players version goes up once.
  sw::run_dev(w.g, "breakaway 1 2");
  EXPECT_EQ(w.g.players[1].rebel_of, 2);
  EXPECT_EQ(w.g.players_version, version + 1);
  // The same slot twice, the dead reserve slot 4 on either side, or slot 9 past the players leave
  // rebel_of at -1 and the version alone.
  for (const char* line : {"breakaway 2 2", "breakaway 2 4", "breakaway 4 2", "breakaway 2 9"}) {
    sw::run_dev(w.g, line);
    EXPECT_EQ(w.g.players[2].rebel_of, -1) << line;
    EXPECT_EQ(w.g.players[4].rebel_of, -1) << line;
  }
  EXPECT_EQ(w.g.players_version, version + 1);
}

TEST(DevApply, SayThroughTheLeaderOrTheNamedSpeaker) {
  DevWorld w;
  // A second unit of slot 3, placed on the leader, to be named as the speaker.
  const std::uint32_t other = w.g.spawn_unit(3, "citizen", w.g.u(w.leader).x, w.g.u(w.leader).z);
  // Clearing the events leaves only the say events of the lines below to be counted.
  w.g.events.clear();
  // The speaker x is unreadable, so the leader speaks; in the next line the named unit speaks and
  // the trailing word is ignored.
  sw::run_dev(w.g, "say 3 speech x");
  sw::run_dev(w.g, "say 3 threat " + std::to_string(other) + " ignored");
  sw::run_dev(w.g, "say 4 speech");  // no rising plays in slot 4
  std::vector<core::sim::commands::ev::Say> said;
  for (const auto& e : w.g.events) {
    if (const auto* s = std::get_if<core::sim::commands::ev::Say>(&e)) said.push_back(*s);
  }
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].unit, w.leader);
  EXPECT_EQ(said[0].moment, "speech");
  EXPECT_EQ(said[0].slot, 3);
  EXPECT_EQ(said[1].unit, other);
  EXPECT_EQ(said[1].moment, "threat");
}

TEST(DevApply, TempleBesideTheCapitalAndNothingWithoutItsBuilding) {
  DevWorld w;
  // temple 0 builds exactly one temple for player 0.
  sw::run_dev(w.g, "temple 0");
  EXPECT_EQ(w.buildings_of(0, "temple"), 1u);
  // A capital id that holds no building names nothing: the line does
  // nothing, and the match goes on.
  w.g.players[1].capital_ids = {999999};
  const std::size_t count = w.g.buildings.size();
  EXPECT_NO_THROW(sw::run_dev(w.g, "temple 1"));
  EXPECT_EQ(w.g.buildings.size(), count);
  w.g.players[1].capital_ids.clear();
  // An empty capital list also builds nothing.
  sw::run_dev(w.g, "temple 1");
  EXPECT_EQ(w.g.buildings.size(), count);
}

TEST(DevApply, RisingRecordLines) {
  DevWorld w;
  w.g.tick = 77;
  // recruit sets the rising's next incursion to the current tick, 77.
  sw::run_dev(w.g, "recruit 3");
  // ruthless sets ruthless to 0.9 and honour and cunning to 0.1.
  sw::run_dev(w.g, "nature 3 ruthless");
  sw::run_dev(w.g, "reveal 1");
  // Revealing to player 1 twice records it once.
  sw::run_dev(w.g, "reveal 1");
  sw::run_dev(w.g, "reveal 4");  // not a living player
  const rebellion::Movement& m = w.g.movements.at(0);
  EXPECT_EQ(m.next_incursion, 77);
  EXPECT_EQ(m.traits.ruthless, 0.9);
  EXPECT_EQ(m.traits.honour, 0.1);
  EXPECT_EQ(m.traits.cunning, 0.1);
  EXPECT_EQ(m.revealed, std::vector<std::int32_t>{1});
  // sly raises cunning to 0.9.
  sw::run_dev(w.g, "nature 3 sly");
  EXPECT_EQ(w.g.movements.at(0).traits.cunning, 0.9);
  // A rising that has ended is named by no line.
  w.g.movements.at(0).stage = rebellion::MovementStage::done;
  sw::run_dev(w.g, "recruit 3");
  // At tick 90 a recruit would set 90, so the 77 that stays shows the ended rising was left alone.
  w.g.tick = 90;
  sw::run_dev(w.g, "recruit 3");
  EXPECT_EQ(w.g.movements.at(0).next_incursion, 77);
}

TEST(DevApply, InformerAtTheCampsHeadquarters) {
  DevWorld w;
  sw::run_dev(w.g, "informer 1 3");  // no headquarters yet
  EXPECT_TRUE(w.g.informers.empty());
  // With hq set to 4242 the informer of player 1 is hosted at that id and starts unturned.
  w.g.movements.at(0).hq = 4242;
  sw::run_dev(w.g, "informer 1 3");
  sw::run_dev(w.g, "informer 4 3");  // not a living player
  ASSERT_EQ(w.g.informers.size(), 1u);
  EXPECT_EQ(w.g.informers[0].host, 4242u);
  EXPECT_EQ(w.g.informers[0].by, 1);
  EXPECT_FALSE(w.g.informers[0].turned);
}

TEST(DevApply, CampFinishesTheHeadquartersUnderConstruction) {
  DevWorld w;
  const auto& capital = w.g.b(w.g.players[0].capital_ids.at(0));
  // An unfinished barracks of slot 3, 8 tiles along tx from seat 0's capital, made the rising's
  // headquarters.
  const std::uint32_t hq = w.g.create_building(3, "barracks", false, capital.tx + 8, capital.tz);
  w.g.movements.at(0).hq = hq;
  ASSERT_FALSE(w.g.b(hq).built);
  sw::run_dev(w.g, "camp 4");  // no rising plays in slot 4
  EXPECT_FALSE(w.g.b(hq).built);
  // camp 3 completes it: built is set and progress is 1.
  sw::run_dev(w.g, "camp 3");
  EXPECT_TRUE(w.g.b(hq).built);
  EXPECT_EQ(w.g.b(hq).progress, 1);
}

TEST(DevApply, RisingStartsOneInTheNamedNation) {
  DevWorld w;
  const std::size_t before = w.g.movements.size();
  sw::run_dev(w.g, "rising 9");  // no such player
  EXPECT_EQ(w.g.movements.size(), before);
  // rising 1 adds one rising record whose parent is player 1.
  sw::run_dev(w.g, "rising 1");
  ASSERT_EQ(w.g.movements.size(), before + 1);
  EXPECT_EQ(w.g.movements.back().parent, 1);
}

TEST(DevApply, FaithByItsId) {
  DevWorld w;
  sw::run_dev(w.g, "faith 0 islam");
  EXPECT_EQ(w.g.players[0].faith, "islam");
  // An unknown faith id leaves the earlier faith in place.
  sw::run_dev(w.g, "faith 0 nonsense");
  EXPECT_EQ(w.g.players[0].faith, "islam");
}

}  // namespace
}  // namespace sim_dev_test
