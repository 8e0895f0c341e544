// Opinion memories: recording with the temper, the piling-up of blows, the
// bystanders of a harm, the wrappers' rows, forgetting, standing, opinion
// and its reasons; the saved forms of a memory and a temper, and a match
// whose memories survive a save.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/match_/match.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/tests/msgpack_bytes.hpp"

namespace opinion_test {

namespace {

namespace game = core::sim::game;
namespace opinion = core::sim::opinion;
namespace rec = data::util::record;
namespace msgpack = data::util::msgpack;
using game_fixture::World;
using opinion::Memory;
using opinion::MemoryKind;
using testing_bytes::build;
using testing_bytes::Bytes;
using testing_bytes::error_of;

// An 8 × 8 map made of one tile kind, for tests that need no particular terrain.
const std::vector<std::string_view> FIELD(8, "........");
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Four nations, each its own team, at peace and all met, at tick 0.
World nations() {
  World w(FIELD, 4);
  // met is a 4 × 4 table indexed a * 4 + b; setting all 16 cells marks every pair as met,
  // including each nation with itself.
  w.g.met.assign(16, 1);
  return w;
}

// Relations use the same row-major 4 × 4 layout; both directions are written so the pair stays
// symmetric.
void relate(World& w, std::int32_t a, std::int32_t b, std::uint8_t relation) {
  w.g.relations[static_cast<std::size_t>(a * 4 + b)] = relation;
  w.g.relations[static_cast<std::size_t>(b * 4 + a)] = relation;
}

void unmeet(World& w, std::int32_t a, std::int32_t b) {
  w.g.met[static_cast<std::size_t>(a * 4 + b)] = 0;
  w.g.met[static_cast<std::size_t>(b * 4 + a)] = 0;
}

// The default fade of 100000 ticks means that even at tick 50000 a memory keeps half its size; the
// default kind is deal.
Memory memory(std::int32_t who, std::int32_t about, double size, double fade = 100000,
              MemoryKind kind = MemoryKind::deal) {
  return Memory{.observer = who, .subject = about, .kind = kind, .size = size, .fade = fade};
}

std::vector<Memory> memories_of(const World& w, std::int32_t who) {
  std::vector<Memory> out;
  for (const Memory& m : w.g.memories) {
    if (m.observer == who) out.push_back(m);
  }
  return out;
}

// ---------------------------------------------------------------- remember

TEST(Remember, IgnoredActsLeaveNothing) {
  struct Case {
    const char* name;
    std::int32_t who, about;
    double size;
  };
  for (const Case& c : std::vector<Case>{{"size 0", 0, 1, 0},
                                         {"NaN size", 0, 1, NaN},
                                         {"about oneself", 2, 2, -5},
                                         {"negative observer", -1, 1, -5},
                                         {"negative subject", 1, -1, -5},
                                         {"observer past the players", 4, 1, -5},
                                         {"subject past the players", 1, 4, -5}}) {
    World w = nations();
    // Each case must leave no memory and must not bump opinion_version.
    opinion::remember(w.g, c.who, c.about, MemoryKind::war, "x", c.size, 300);
    EXPECT_TRUE(w.g.memories.empty()) << c.name;
    EXPECT_EQ(w.g.opinion_version, 0) << c.name;
  }
}

TEST(Remember, TheTemperScalesTheFadeInTicks) {
  struct Case {
    double honour, seconds, ticks;
  };
  // At honour 0.5, 300 s gives 3000 ticks. Honour 0 gives 0.7 of that (2100) and honour 0.99 gives
  // 1.294 of it (3882). The last two cases come to 5 and 5.25 ticks and are raised to the floor of
  // 10.
  for (const Case& c : std::vector<Case>{{0, 300, 2100},
                                         {0.5, 300, 3000},
                                         {0.99, 300, 3882},  // 1.294 x 3000, rounded
                                         {0.5, 0.5, 10},     // 5 ticks, raised to the least
                                         {0, 0.75, 10}}) {
    World w = nations();
    w.g.tick = 40;
    w.g.players[1].temper.honour = c.honour;
    opinion::remember(w.g, 1, 0, MemoryKind::war, std::nullopt, -25, c.seconds);
    ASSERT_EQ(w.g.memories.size(), 1u);
    // at records the tick of recording, 40, and size keeps its sign as given.
    EXPECT_EQ(
        w.g.memories[0],
        (Memory{
            .observer = 1, .subject = 0, .kind = MemoryKind::war, .size = -25, .at = 40, .fade = c.ticks}))
        << c.honour << " " << c.seconds;
    // Each recorded memory adds one to opinion_version.
    EXPECT_EQ(w.g.opinion_version, 1);
  }
}

TEST(Remember, AnEmptyDetailIsNone) {
  World w = nations();
  // An empty detail is stored as no detail, so its saved map leaves the detail entry out: 6
  // entries (0x86) against 7 (0x87) when the detail is "Athens".
  opinion::remember(w.g, 1, 0, MemoryKind::city, "", -40, 1800);
  opinion::remember(w.g, 1, 0, MemoryKind::city, "Athens", -40, 1800);
  ASSERT_EQ(w.g.memories.size(), 2u);
  EXPECT_EQ(w.g.memories[0].detail, std::nullopt);
  EXPECT_EQ(w.g.memories[1].detail, "Athens");
  EXPECT_EQ(rec::to_msgpack(w.g.memories[0]).front(), 0x86) << "a map of 6 entries";
  EXPECT_EQ(rec::to_msgpack(w.g.memories[1]).front(), 0x87);
}

// ---------------------------------------------------------------- blow

TEST(Blow, DeathsPileUpIntoOneGrievance) {
  World w = nations();
  // Player 0 killing player 1's units gives player 1 a grievance against player 0: size -0.4, fade
  // 3000, recorded at tick 0.
  opinion::blow(w.g, 0, 1);
  ASSERT_EQ(w.g.memories.size(), 1u);
  EXPECT_EQ(
      w.g.memories[0],
      (Memory{.observer = 1, .subject = 0, .kind = MemoryKind::blows, .size = -0.4, .at = 0, .fade = 3000}));
  w.g.tick = 100;
  // A second blow while the first is still live deepens it instead of adding a new memory. The old
  // size fades linearly, -0.4 × (1 - 100/3000) ≈ -0.38667, then -0.4 is added, and at moves to
  // tick 100.
  opinion::blow(w.g, 0, 1);
  ASSERT_EQ(w.g.memories.size(), 1u);
  EXPECT_NEAR(w.g.memories[0].size, -0.4 * (1 - 100.0 / 3000) - 0.4, 1e-12);
  EXPECT_NEAR(w.g.memories[0].size, -0.78667, 1e-5);
  EXPECT_EQ(w.g.memories[0].at, 100);
  EXPECT_EQ(w.g.memories[0].fade, 3000) << "the fade is kept";
  EXPECT_EQ(w.g.opinion_version, 2);
  // A hundred more blows reach the floor of -15 and stay there, yet each one still bumps the
  // version: 2 + 100 = 102.
  for (int i = 0; i < 100; ++i) opinion::blow(w.g, 0, 1);
  EXPECT_EQ(w.g.memories[0].size, -15);
  EXPECT_EQ(w.g.opinion_version, 102) << "a floored deepening still counts";
}

TEST(Blow, OnlyAnUnfadedBlowOfThatPairDeepens) {
  World w = nations();
  // Three near-misses: 1's blows against 0, 2's blows against 0 (a different observer), and 1's
  // civilians memory against 0 (a different kind).
  w.g.memories = {memory(1, 0, -5, 3000, MemoryKind::blows), memory(2, 0, -5, 3000, MemoryKind::blows),
                  memory(1, 0, -5, 3000, MemoryKind::civilians)};
  // At tick 3000, a memory with at 0 and fade 3000 counts as faded, so none of the three deepens
  // and a fresh -0.4 is appended.
  w.g.tick = 3000;  // the first has just faded
  opinion::blow(w.g, 0, 1);
  ASSERT_EQ(w.g.memories.size(), 4u);
  EXPECT_EQ(w.g.memories[0].size, -5);
  EXPECT_EQ(w.g.memories[1].size, -5);
  EXPECT_EQ(w.g.memories[2].size, -5);
  EXPECT_EQ(w.g.memories[3].size, -0.4);
  for (const auto& [killer, victim] :
       std::vector<std::pair<int, int>>{{1, 1}, {-1, 1}, {1, -1}, {4, 1}, {1, 7}}) {
    // Self-kills and slots outside 0 to 3 record nothing.
    opinion::blow(w.g, killer, victim);
  }
  EXPECT_EQ(w.g.memories.size(), 4u) << "no memory for oneself or an unknown slot";
}

// ---------------------------------------------------------------- harm

TEST(Harm, BystandersJudgeByHowTheyRegardTheVictim) {
  struct Case {
    const char* name;
    std::function<void(World&)> setup;  // how nation 2 stands towards the victim, 1
    std::optional<Memory> remembered;   // nation 2's memory of the actor, 0
  };
  // Nation 2's expected memory when it sides with the victim: -10 against the actor, fade 9000,
  // with the victim's country name and its "the" as the detail.
  const Memory friend_hurt{.observer = 2,
                           .subject = 0,
                           .kind = MemoryKind::our_friend,
                           .size = -10,
                           .fade = 9000,
                           .detail = "the Netherlands"};
  // The mirror case: +10 against the actor when nation 2 counts the victim as an enemy.
  Memory enemy_hurt = friend_hurt;
  enemy_hurt.kind = MemoryKind::our_enemy;
  enemy_hurt.size = 10;
  const auto likes = [](World& w) { w.g.memories.push_back(memory(2, 1, 60)); };
  // A memory of exactly +50 still counts as liking, and +2 does not. The enemy case pairs war with
  // a -40 memory. Teammates of the actor, nations that have not met either side, and dead nations
  // record nothing.
  const std::vector<Case> cases{
      {"a teammate of the victim", [](World& w) { w.g.players[2].team = 1; }, friend_hurt},
      {"likes it", likes, friend_hurt},
      {"exactly +50", [](World& w) { w.g.memories.push_back(memory(2, 1, 50)); }, friend_hurt},
      {"hates it",
       [](World& w) {
         relate(w, 2, 1, 1);
         w.g.memories.push_back(memory(2, 1, -40));
       },
       enemy_hurt},
      {"indifferent", [](World& w) { w.g.memories.push_back(memory(2, 1, 2)); }, std::nullopt},
      {"a teammate of the actor",
       [&](World& w) {
         likes(w);
         w.g.players[2].team = 0;
       },
       std::nullopt},
      {"has not met the victim",
       [&](World& w) {
         likes(w);
         unmeet(w, 2, 1);
       },
       std::nullopt},
      {"has not met the actor",
       [&](World& w) {
         likes(w);
         unmeet(w, 2, 0);
       },
       std::nullopt},
      {"dead",
       [&](World& w) {
         likes(w);
         w.g.players[2].alive = false;
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    World w = nations();
    w.g.players[1].country = {.country = "Netherlands", .the = true};
    c.setup(w);
    const std::size_t before = w.g.memories.size();
    // A harm of size 25 over 1800 s gives the victim a memory stored negated, at -25, with fade
    // 18000.
    opinion::harm(w.g, 0, 1, MemoryKind::razed, "Leiden", 25, 1800);
    ASSERT_GE(w.g.memories.size(), before + 1) << c.name;
    // The victim's own memory comes first, before any bystander's.
    EXPECT_EQ(w.g.memories[before], (Memory{.observer = 1,
                                            .subject = 0,
                                            .kind = MemoryKind::razed,
                                            .size = -25,
                                            .fade = 18000,
                                            .detail = "Leiden"}))
        << c.name;
    std::optional<Memory> got;
    // Keeps the last of nation 2's new memories, if there is one.
    for (std::size_t i = before + 1; i < w.g.memories.size(); ++i) {
      if (w.g.memories[i].observer == 2) got = w.g.memories[i];
    }
    EXPECT_EQ(got, c.remembered) << c.name;
    // Nation 3 holds no memory of the victim, so in every case it records nothing.
    EXPECT_TRUE(memories_of(w, 3).empty()) << c.name << ": nation 3 is indifferent";
  }
}

// ---------------------------------------------------------------- the wrappers

TEST(Wrappers, RecordTheRowsOfTheirActs) {
  // row builds an expected memory recorded at tick 0.
  const auto row = [](std::int32_t who, std::int32_t about, MemoryKind kind, double size, double fade,
                      std::optional<std::string> detail = std::nullopt) {
    return Memory{
        .observer = who, .subject = about, .kind = kind, .size = size, .fade = fade, .detail = detail};
  };
  struct Case {
    const char* name;
    std::function<void(World&)> act;
    std::vector<Memory> want;
  };
  // Peace and deals are recorded in both directions with equal size. Gifts grow with their size
  // against the receiver's income: 150 gives 8, 600 against rates summing 300 gives 16, and 100000
  // is capped at 25.
  const std::vector<Case> cases{
      {"a city taken",
       [](World& w) {
         relate(w, 2, 0, 2);
         // Nation 2, allied to the taker, records conqueror -3, while nation 3, merely at peace
         // with it, records -6.
         opinion::took_city(w.g, 0, 1, "Athens");
       },
       {row(1, 0, MemoryKind::city, -40, 18000, "Athens"), row(2, 0, MemoryKind::conqueror, -3, 12000),
        row(3, 0, MemoryKind::conqueror, -6, 12000)}},
      {"a city taken, seen by the taker's teammate and a stranger",
       [](World& w) {
         // The taker's teammate and a nation that has not met the taker record nothing, which
         // leaves only the victim's row.
         w.g.players[2].team = 0;
         unmeet(w, 3, 0);
         opinion::took_city(w.g, 0, 1, "Athens");
       },
       {row(1, 0, MemoryKind::city, -40, 18000, "Athens")}},
      {"a city taken from oneself", [](World& w) { opinion::took_city(w.g, 1, 1, "Athens"); }, {}},
      {"an alliance broken",
       [](World& w) {
         // Even as the breaker's teammate, nation 2 records oathbreaker, just as nation 3 does.
         w.g.players[2].team = 0;
         opinion::broke_alliance(w.g, 0, 1);
       },
       {row(1, 0, MemoryKind::betrayal, -30, 12000), row(2, 0, MemoryKind::oathbreaker, -8, 9000),
        row(3, 0, MemoryKind::oathbreaker, -8, 9000)}},
      {"a gift against a small income",
       [](World& w) { opinion::gifted(w.g, 0, 1, 150); },
       {row(1, 0, MemoryKind::gift, 8, 6000)}},
      {"a gift against the income",
       [](World& w) {
         w.g.players[1].rates = {100, 100, 100, 0, 0, 0};
         opinion::gifted(w.g, 0, 1, 600);
       },
       {row(1, 0, MemoryKind::gift, 16, 6000)}},
      {"a large gift",
       [](World& w) { opinion::gifted(w.g, 0, 1, 100000); },
       {row(1, 0, MemoryKind::gift, 25, 6000)}},
      {"peace made",
       [](World& w) { opinion::made_peace(w.g, 0, 1); },
       {row(0, 1, MemoryKind::peace, 5, 3000), row(1, 0, MemoryKind::peace, 5, 3000)}},
      {"a deal done",
       [](World& w) { opinion::deal_done(w.g, 2, 3); },
       {row(2, 3, MemoryKind::deal, 3, 3000), row(3, 2, MemoryKind::deal, 3, 3000)}},
  };
  for (const Case& c : cases) {
    World w = nations();
    c.act(w);
    EXPECT_EQ(w.g.memories, c.want) << c.name;
    // opinion_version rises once per recorded row.
    EXPECT_EQ(w.g.opinion_version, static_cast<double>(c.want.size())) << c.name;
  }
}

TEST(Wrappers, AGiftToNoPlayerIsABrokenInvariant) {
  World w = nations();
  // Unlike remember, which ignores out-of-range slots, gifted and harm raise Fatal for a slot past
  // the players.
  EXPECT_THROW(opinion::gifted(w.g, 0, 4, 100), data::util::Fatal);
  EXPECT_THROW(opinion::harm(w.g, 0, 9, MemoryKind::war, std::nullopt, 25, 900), data::util::Fatal);
}

// ---------------------------------------------------------------- forget

TEST(Forget, DropsTheFadedAndThoseOfNationsGone) {
  World w = nations();
  w.g.tick = 1000;
  // At tick 1000, the second memory has faded (at 0, fade 1000), the fifth names subject 5 and the
  // sixth names observer -1; the other three stay.
  w.g.memories = {memory(1, 0, -5, 2000), memory(2, 0, -5, 1000), memory(3, 1, -5, 2000),
                  memory(1, 2, 4, 2000),  memory(0, 5, -5, 2000), memory(-1, 0, -5, 2000)};
  w.g.opinion_version = 7;
  opinion::forget(w.g);
  EXPECT_EQ(w.g.memories,
            (std::vector<Memory>{memory(1, 0, -5, 2000), memory(3, 1, -5, 2000), memory(1, 2, 4, 2000)}))
      << "the faded and those naming no player leave; the rest keep their order";
  // One forget that drops anything bumps the version by one, however many memories leave.
  EXPECT_EQ(w.g.opinion_version, 8);
  opinion::forget(w.g);
  EXPECT_EQ(w.g.memories.size(), 3u);
  EXPECT_EQ(w.g.opinion_version, 8) << "nothing faded: nothing moves";
  // Once nation 2 dies, the memory about it leaves even though it has not faded.
  w.g.players[2].alive = false;
  opinion::forget(w.g);
  EXPECT_EQ(w.g.memories, (std::vector<Memory>{memory(1, 0, -5, 2000), memory(3, 1, -5, 2000)}))
      << "a memory whose subject died leaves unfaded";
  EXPECT_EQ(w.g.opinion_version, 9);
}

// ---------------------------------------------------------------- standing

TEST(Standing, RelationPeaceEnemiesGovernments) {
  struct Case {
    const char* name;
    std::function<void(World&)> setup;
    double want;  // standing(0, 1)
  };
  // Adds each id to a player's set of researched techs.
  const auto techs = [](World& w, std::int32_t slot, std::vector<std::string> ids) {
    for (const std::string& id : ids) w.g.players[static_cast<std::size_t>(slot)].techs.insert(id);
  };
  // Worked last case: war -25, plus 8 for shared enemy 3, plus 10 for both being republics, gives
  // -7.
  const std::vector<Case> cases{
      {"teammates, whatever else",
       [&](World& w) {
         // Being on one team gives 100, whatever the war, the shared enemy, the opposed
         // governments or the long peace.
         w.g.players[1].team = 0;
         relate(w, 0, 1, 1);
         relate(w, 2, 0, 1);
         relate(w, 2, 1, 1);
         techs(w, 0, {"socialism"});
         techs(w, 1, {"capitalism"});
         w.g.tick = 50000;
       },
       100},
      {"war", [](World& w) { relate(w, 0, 1, 1); }, -25},
      {"alliance", [](World& w) { relate(w, 0, 1, 2); }, 25},
      {"peace of 300 s", [](World& w) { w.g.tick = 3000; }, 0},
      {"peace of 600 s", [](World& w) { w.g.tick = 6000; }, 4},
      {"peace of 1200 s", [](World& w) { w.g.tick = 12000; }, 12},
      {"peace of 2000 s", [](World& w) { w.g.tick = 20000; }, 12},
      {"peace since a later tick",
       [](World& w) {
         // relation_since[1] is the (0, 1) cell of the 4 × 4 table. Counting from tick 6000, tick
         // 12000 is 600 s of peace, worth 4. Counting from tick 0, 300 s gives 0, 600 s gives 4,
         // and 12 is reached by 1200 s and not exceeded at 2000 s.
         w.g.tick = 12000;
         w.g.relation_since[1] = 6000;
       },
       4},
      {"two shared enemies count once",
       [](World& w) {
         // Two shared enemies give 8, the same as one.
         for (std::int32_t e : {2, 3}) {
           relate(w, e, 0, 1);
           relate(w, e, 1, 1);
         }
       },
       8},
      {"a dead shared enemy does not count",
       [](World& w) {
         relate(w, 2, 0, 1);
         relate(w, 2, 1, 1);
         w.g.players[2].alive = false;
       },
       0},
      {"an enemy of one side only", [](World& w) { relate(w, 2, 0, 1); }, 0},
      {"monarchy and democracy count as a monarchy",
       [&](World& w) {
         // Player 0 holds both democracy and monarchy; the fixed order picks monarchy, so both
         // sides count as monarchies and get +10.
         techs(w, 0, {"democracy", "monarchy"});
         techs(w, 1, {"monarchy"});
       },
       10},
      {"socialism against capitalism",
       [&](World& w) {
         techs(w, 0, {"socialism"});
         techs(w, 1, {"capitalism"});
       },
       -10},
      {"the same side",
       [&](World& w) {
         techs(w, 0, {"socialism"});
         techs(w, 1, {"despotism"});
       },
       5},
      {"other sides",
       [&](World& w) {
         techs(w, 0, {"monarchy"});
         techs(w, 1, {"republic"});
       },
       -3},
      {"one without a government", [&](World& w) { techs(w, 0, {"monarchy"}); }, 0},
      {"war, a shared enemy and one government",
       [&](World& w) {
         relate(w, 0, 1, 1);
         relate(w, 3, 0, 1);
         relate(w, 3, 1, 1);
         techs(w, 0, {"republic"});
         techs(w, 1, {"republic"});
       },
       -7},
  };
  for (const Case& c : cases) {
    World w = nations();
    c.setup(w);
    EXPECT_EQ(opinion::standing(w.g, 0, 1), c.want) << c.name;
  }
  World w = nations();
  // A nation's standing with itself is 100; a slot past the players raises Fatal.
  EXPECT_EQ(opinion::standing(w.g, 2, 2), 100);
  EXPECT_THROW(opinion::standing(w.g, 0, 4), data::util::Fatal);
}

TEST(Standing, GovernmentIsTheFirstOfTheSixInOrder) {
  core::sim::player::Player p;
  EXPECT_EQ(opinion::government(p), std::nullopt);
  p.techs.insert("republic");
  p.techs.insert("capitalism");
  p.techs.insert("monarchy");
  // Three techs are held; capitalism wins because it comes first in the fixed order of six, not
  // because of the order of insertion.
  const auto g = opinion::government(p);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->id, "capitalism");
  EXPECT_EQ(g->tier, 2);
  EXPECT_EQ(g->side, 1);
}

// ---------------------------------------------------------------- opinion and reasons

TEST(Opinion, IsClampedStandingPlusWeights) {
  World w = nations();
  w.g.players[1].team = 0;
  // Teammates start at a standing of 100, and the +25 gift is clamped back to 100.
  w.g.memories = {memory(0, 1, 25, 6000, MemoryKind::gift)};
  EXPECT_EQ(opinion::opinion_of(w.g, 0, 1), 100);
  relate(w, 2, 3, 1);
  // War puts nation 2's standing towards 3 at -25. The -50 and -40 memories bring it to -115,
  // clamped to -100; the 80 is nation 3's memory and does not count here.
  w.g.memories = {memory(2, 3, -50), memory(2, 3, -40), memory(3, 2, 80)};
  EXPECT_EQ(opinion::opinion_of(w.g, 2, 3), -100);
  // At tick 50000 each fade-100000 memory keeps half its size: for nation 2, -25 - 25 - 20 = -70;
  // for nation 3, -25 + 40 = 15.
  w.g.tick = 50000;  // half of each fade gone
  EXPECT_EQ(opinion::opinion_of(w.g, 2, 3), -25 - 45);
  EXPECT_EQ(opinion::opinion_of(w.g, 3, 2), -25 + 40);
}

TEST(Opinion, ReasonsAreTheStrongestWeights) {
  World w = nations();
  w.g.memories = {
      memory(0, 1, 0.5, 1000, MemoryKind::deal), memory(0, 1, -5, 1000, MemoryKind::blows),
      memory(0, 1, 5, 1000, MemoryKind::gift),   memory(0, 2, -50, 1000, MemoryKind::war),
      memory(0, 1, -20, 1000, MemoryKind::city), memory(0, 1, -80, 100, MemoryKind::atrocity),
  };
  w.g.memories[4].detail = "Athens";
  // At tick 500 the fade-1000 memories weigh half: deal 0.25, blows -2.5, gift 2.5, city -10. The
  // atrocity, with fade 100, is gone, and the war memory is about nation 2.
  w.g.tick = 500;  // half of the fades gone; the atrocity has faded
  using R = opinion::Reason;
  // The three strongest by magnitude: city first, then blows and gift, which tie at 2.5 and keep
  // their recording order.
  EXPECT_EQ(
      opinion::reasons(w.g, 0, 1, 3),
      (std::vector<R>{{MemoryKind::city, -10, "Athens"}, {MemoryKind::blows, -2.5}, {MemoryKind::gift, 2.5}}))
      << "equal magnitudes keep the order they were recorded in";
  // Only three qualify even when ten are asked for, because the deal's 0.25 is under 1.
  EXPECT_EQ(opinion::reasons(w.g, 0, 1, 10).size(), 3u) << "a weight under 1 is no reason";
  EXPECT_TRUE(opinion::reasons(w.g, 0, 1, 0).empty());
  // The deal's 0.25 still enters the opinion sum.
  EXPECT_EQ(opinion::opinion_of(w.g, 0, 1), 0.25 - 2.5 + 2.5 - 10) << "though it still counts";
}

// ---------------------------------------------------------------- saved forms

Bytes memory_bytes(bool with_detail) {
  // The named form of a Memory; the detail entry is written only when a detail is present.
  return build([&](msgpack::Writer& w) {
    w.map(with_detail ? 7 : 6);
    w.str("observer");
    w.uint(1);
    w.str("subject");
    w.uint(200);
    w.str("kind");
    w.str("city");
    testing_bytes::put(w, "size", -40);
    testing_bytes::put(w, "at", 100);
    testing_bytes::put(w, "fade", 23400);
    if (with_detail) {
      w.str("detail");
      w.str("Athens");
    }
  });
}

TEST(MemorySave, GoldenWithAndWithoutDetail) {
  Memory m{.observer = 1, .subject = 200, .kind = MemoryKind::city, .size = -40, .at = 100, .fade = 23400};
  EXPECT_EQ(rec::to_msgpack(m), memory_bytes(false));
  EXPECT_EQ(rec::from_msgpack<Memory>(memory_bytes(false)), m);
  m.detail = "Athens";
  EXPECT_EQ(rec::to_msgpack(m), memory_bytes(true));
  EXPECT_EQ(rec::from_msgpack<Memory>(memory_bytes(true)), m);
  // The leading bytes pin the seven-entry map header (0x87) and the first key with its value.
  EXPECT_EQ(testing_bytes::hex(memory_bytes(true)).substr(0, 22), "87a86f6273657276657201");
}

TEST(MemorySave, OtherFormsAndBadInputs) {
  // Writes a six-entry map whose first two entries are observer 1 and subject 0; the callback
  // supplies the other four.
  const auto map_of = [](const std::function<void(msgpack::Writer&)>& kind_and_rest) {
    return build([&](msgpack::Writer& w) {
      w.map(6);
      w.str("observer");
      w.uint(1);
      w.str("subject");
      w.uint(0);
      kind_and_rest(w);
    });
  };
  // Fills the last four entries with the kind written by the callback, then size, at and fade.
  const auto kind = [&](const std::function<void(msgpack::Writer&)>& k) {
    return map_of([&](msgpack::Writer& w) {
      w.str("kind");
      k(w);
      testing_bytes::put(w, "size", -1);
      testing_bytes::put(w, "at", 0);
      testing_bytes::put(w, "fade", 10);
    });
  };
  // A kind decodes from its index, where 29 is the last and gives fitting_union, or from its
  // camelCase name.
  EXPECT_EQ(rec::from_msgpack<Memory>(kind([](msgpack::Writer& w) { w.uint(29); })).kind,
            MemoryKind::fitting_union);
  EXPECT_EQ(rec::from_msgpack<Memory>(kind([](msgpack::Writer& w) { w.str("shootOrders"); })).kind,
            MemoryKind::shoot_orders);
  // The positional form gives observer, subject, kind index, size, at and fade in that order;
  // index 11 is our_enemy, the twelfth name in the list below.
  const Bytes array6 = build([](msgpack::Writer& w) {
    w.array(6);
    w.uint(2);
    w.uint(3);
    w.uint(11);
    w.f64(10);
    w.f64(20);
    w.f64(30);
  });
  EXPECT_EQ(
      rec::from_msgpack<Memory>(array6),
      (Memory{.observer = 2, .subject = 3, .kind = MemoryKind::our_enemy, .size = 10, .at = 20, .fade = 30}));
  const Memory full{
      .observer = 2, .subject = 3, .kind = MemoryKind::plot, .size = -40, .fade = 30, .detail = "spy"};
  // With a detail, the array form carries a seventh element and still round-trips.
  EXPECT_EQ(rec::from_msgpack<Memory>(rec::to_msgpack(full, false)), full) << "the array form with a detail";

  std::string names;
  // Builds the backquoted, comma-separated list of all 30 kind names that the unknown-variant
  // message gives.
  for (const char* n :
       {"war",       "betrayal",  "oathbreaker", "city",        "razed",     "blows",
        "demand",    "gift",      "deal",        "peace",       "conqueror", "ourEnemy",
        "ourFriend", "captives",  "released",    "liberated",   "atrocity",  "ceded",
        "secession", "plot",      "recognized",  "recognition", "pact",      "snub",
        "haggle",    "civilians", "shootOrders", "tookIn",      "powerGrab", "fittingUnion"}) {
    names += std::string(names.empty() ? "" : ", ") + "`" + n + "`";
  }
  struct Bad {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  // Index 30 is one past the last kind, so decoding it fails.
  const std::vector<Bad> bad{
      {"no fade", map_of([](msgpack::Writer& w) {
         // The map still claims six entries, but its sixth key is "other", so fade is missing.
         w.str("kind");
         w.str("war");
         testing_bytes::put(w, "size", -1);
         testing_bytes::put(w, "at", 0);
         w.str("other");
         w.nil();
       }),
       "missing field `fade`"},
      {"a repeated key", map_of([](msgpack::Writer& w) {
         // The repeated size takes up the sixth entry, so decoding fails on the duplicate before
         // the missing at is noticed.
         w.str("kind");
         w.str("war");
         testing_bytes::put(w, "size", -1);
         testing_bytes::put(w, "size", -2);
         testing_bytes::put(w, "fade", 10);
       }),
       "duplicate field `size`"},
      {"kind 30", kind([](msgpack::Writer& w) { w.uint(30); }),
       "invalid value: integer `30`, expected variant index 0 <= i < 30"},
      {"an unknown kind", kind([](msgpack::Writer& w) { w.str("truce"); }),
       "unknown variant `truce`, expected one of " + names},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(error_of([&] { (void)rec::from_msgpack<Memory>(b.bytes); }), b.error) << b.name;
  }
}

TEST(TemperSave, FourRequiredFieldsOrAnArrayOfFour) {
  using opinion::Temper;
  const Bytes array4 = build([](msgpack::Writer& w) {
    w.array(4);
    for (double v : {0.1, 0.2, 0.3, 0.4}) w.f64(v);
  });
  // The array form takes the four values by position.
  EXPECT_EQ(rec::from_msgpack<Temper>(array4), (Temper{0.1, 0.2, 0.3, 0.4}));
  const Bytes array3 = build([](msgpack::Writer& w) {
    w.array(3);
    for (double v : {0.1, 0.2, 0.3}) w.f64(v);
  });
  EXPECT_EQ(error_of([&] { (void)rec::from_msgpack<Temper>(array3); }),
            "invalid length 3, expected struct Temper with 4 elements");
  // All four names are required, ideology included.
  const Bytes no_ideology = build([](msgpack::Writer& w) {
    w.map(3);
    testing_bytes::put(w, "ruthless", 0.1);
    testing_bytes::put(w, "honour", 0.2);
    testing_bytes::put(w, "ambition", 0.3);
  });
  EXPECT_EQ(error_of([&] { (void)rec::from_msgpack<Temper>(no_ideology); }), "missing field `ideology`");
}

// ---------------------------------------------------------------- a match that remembers

TEST(OpinionMatch, TheOpeningBattleIsRememberedAcrossASave) {
  // The repository root, three levels above this component's test data.
  const std::filesystem::path root =
      std::filesystem::path(CV_TEST_DATA_DIR).parent_path().parent_path().parent_path();
  std::ifstream in(root / "tools/cv/scenarios/opening.json");
  ASSERT_TRUE(in) << "the bundled scenario";
  std::stringstream text;
  text << in.rdbuf();
  // read_local_settings returns either settings or an error text.
  const game::LocalSettings read = game::read_local_settings(text.str());
  ASSERT_TRUE(read.settings) << read.error;
  core::match_::match::Match m = state_fixture::make(*read.settings);
  bool blows = false;
  // Steps up to 3000 ticks and stops at the first blows memory, so the save is taken while
  // grievances are live.
  for (int t = 0; t < 3000 && !blows; ++t) {
    m.game.step();
    for (const Memory& mem : m.game.memories) blows = blows || mem.kind == MemoryKind::blows;
  }
  ASSERT_TRUE(blows) << "the two nations kill each other's units";
  const Bytes body = state_fixture::body_of(m);
  auto restored = core::state::restore(core::state::capture(m).pack_level(3));
  ASSERT_TRUE(std::holds_alternative<core::match_::match::Match>(restored))
      << state_fixture::error_text(restored);
  const auto& back = std::get<core::match_::match::Match>(restored);
  // The memories and the version are compared directly, as well as through the whole body.
  EXPECT_EQ(back.game.memories, m.game.memories);
  EXPECT_EQ(back.game.opinion_version, m.game.opinion_version);
  EXPECT_EQ(state_fixture::body_of(back), body);
}

}  // namespace

}  // namespace opinion_test
