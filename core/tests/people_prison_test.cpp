// Prisons: room, the ways in, release, execution and the fall of a prison;
// and the nation texts the notices use.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/events.hpp"
#include "core/src/sim/people.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "core/tests/people_fixture.hpp"

namespace people_prison_test {

namespace {

namespace people = core::sim::people;
namespace ents = core::sim::entities;
namespace ev = core::sim::commands::ev;
namespace ok = core::sim::entities::order_kind;
using behavior_fixture::order_as;
using game_fixture::World;
using match_fixture::notices;
using people_fixture::target_of;

const std::vector<std::string_view> FIELD(30, "..............................");

// Every world in this file is built here with `players` players. Only the tactics setting changes
// from the defaults, and several rules tested below depend on it: a camp's room, `pop_off`, and
// the per-nation records kept on execution and release.
World world(std::size_t players, bool tactics) {
  core::sim::game::GameSettings s;
  s.tactics = tactics;
  return World(FIELD, players, s);
}

// A captive of player 0 from `origin`, standing near the prison.
std::uint32_t captive(World& w, std::int32_t origin, double x = 12.5, double z = 12.5) {
  // The unit is a captive because `captured_at` is nonzero and it carries an `origin`. Its default
  // spot is just south-east of a prison placed at (10, 10).
  const std::uint32_t id = w.add_unit(0, "citizen", x, z);
  w.g.um(id).captured_at = 1;
  w.g.um(id).origin = origin;
  return id;
}

TEST(Prisons, RoomGrowsWithTheAgeAndACampWithItsPeople) {
  struct Case {
    const char* type;
    double age;
    double pop;
    double room;
  };
  // A prison's room rises with the age: 10 at age 3, 20 at ages 4 and 5, 30 at age 6. A rebel_hq
  // ignores the age and goes by population instead: pop 74 gives 10 even at age 6, while pop 75
  // gives 20 at age 1.
  const Case cases[] = {
      {"prison", 3, 0, 10}, {"prison", 4, 0, 20},    {"prison", 5, 0, 20},
      {"prison", 6, 0, 30}, {"rebel_hq", 6, 74, 10}, {"rebel_hq", 1, 75, 20},
  };
  for (const Case& c : cases) {
    World w = world(1, true);
    w.g.players[0].age = c.age;
    w.g.players[0].pop = c.pop;
    const std::uint32_t b = w.add_building(0, c.type, 10, 10);
    EXPECT_EQ(people::room_of(w.g, b), c.room) << c.type << " age " << c.age << " pop " << c.pop;
  }
  // The first argument is the tactics flag. A prison holds prisoners either way, a rebel_hq only
  // with tactics, and a barracks not even then.
  EXPECT_TRUE(people::holds_prisoners(false, "prison"));
  EXPECT_FALSE(people::holds_prisoners(false, "rebel_hq"));
  EXPECT_TRUE(people::holds_prisoners(true, "rebel_hq"));
  EXPECT_FALSE(people::holds_prisoners(true, "barracks"));
}

TEST(Prisons, CaptivesWalkingInUseUpPlaces) {
  World w = world(2, true);
  const std::uint32_t prison = w.add_building(0, "prison", 10, 10);
  w.g.players[0].pop = 12;
  // Each imprisonment takes one person off the holder's population, so seven of them bring 12 down
  // to 5.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(people::imprison(w.g, captive(w, 1), prison));
  EXPECT_EQ(w.g.players[0].pop, 5) << "prisoners leave the holder's population";
  const std::uint32_t leader = w.add_unit(0, "hoplite", 14.5, 14.5);
  std::vector<std::uint32_t> led;
  for (int i = 0; i < 4; ++i) {
    led.push_back(captive(w, 1, 14.5, 15.0 + 0.5 * i));
    people::lead(w.g, leader, led.back());
  }
  // Seven inside and three free places means the room at the default age is ten.
  EXPECT_EQ(people::prison_free(w.g, prison), 3u);
  // The leader's captives go in the order they were led until the places run out. Of four, led[0]
  // to led[2] are sent in and led[3] stays in `leading`. Places count as used as soon as the Enter
  // order is given, before anyone arrives.
  EXPECT_EQ(people::deliver_to_prison(w.g, leader, prison), 3u);
  EXPECT_EQ(people::prison_free(w.g, prison), 0u);
  EXPECT_EQ(w.g.u(leader).leading, std::vector<std::uint32_t>{led[3]}) << "the last keeps following";
  // A captive sent in gets an Enter order aimed at the prison, and its `led_by` is cleared to 0 so
  // it no longer follows the leader.
  EXPECT_EQ(target_of<ok::Enter>(w.g, led[0]), prison);
  EXPECT_EQ(w.g.u(led[0]).led_by, 0u);

  // A second leader arriving now sends nobody in.
  const std::uint32_t second = w.add_unit(0, "hoplite", 13.5, 14.5);
  people::lead(w.g, second, captive(w, 1, 13.5, 15));
  // The three walking in already filled the prison, so a second delivery returns 0 and leaves its
  // captive with the leader.
  EXPECT_EQ(people::deliver_to_prison(w.g, second, prison), 0u);
}

TEST(Prisons, WhoMayBeImprisoned) {
  struct Case {
    const char* what;
    const char* type;
    bool tactics;
    bool captive;
    std::int32_t building_owner;
    bool built;
    bool ok;
  };
  // Imprisonment needs four things: a captive, a prison owned by the captive's holder, a finished
  // building, and tactics if the building is a rebel_hq.
  const Case cases[] = {
      {"a captive into its holder's prison", "prison", false, true, 0, true, true},
      {"no captive", "prison", false, false, 0, true, false},
      {"another player's prison", "prison", false, true, 1, true, false},
      {"an unfinished prison", "prison", false, true, 0, false, false},
      {"a camp without tactics", "rebel_hq", false, true, 0, true, false},
      {"a camp with tactics", "rebel_hq", true, true, 0, true, true},
  };
  for (const Case& c : cases) {
    World w = world(2, c.tactics);
    const std::uint32_t b = w.add_building(c.building_owner, c.type, 10, 10);
    w.g.bm(b).built = c.built;
    const std::uint32_t u = c.captive ? captive(w, 1) : w.add_unit(0, "citizen", 12.5, 12.5);
    EXPECT_EQ(people::imprison(w.g, u, b), c.ok) << c.what;
    // On success `inside` holds the building id; on failure it stays 0.
    EXPECT_EQ(w.g.u(u).inside, c.ok ? b : 0u) << c.what;
    // `pop_off` is only set when tactics is on, even when the imprisonment succeeds.
    EXPECT_EQ(w.g.u(u).pop_off, c.ok && c.tactics) << c.what;
  }
}

TEST(Prisons, ExecutingAnEmptyPrisonDoesNothing) {
  World w = world(3, true);
  const std::uint32_t prison = w.add_building(0, "prison", 10, 10);
  // Executing an empty prison returns a count of 0, raises no event, and leaves `atrocity_at` at
  // NEVER.
  EXPECT_EQ(people::execute_prisoners(w.g, prison), 0);
  EXPECT_TRUE(w.g.events.empty());
  EXPECT_EQ(w.g.players[0].atrocity_at, core::sim::player::NEVER);
}

TEST(Prisons, ExecutingPrisonersKillsThemAndTellsEveryone) {
  World w = world(4, true);
  // The tick of 300 is what gets stamped into `atrocity_at` and into `executed_of` for each origin
  // that had someone killed, here origins 1 and 2.
  w.g.tick = 300;
  w.g.players[0].country = {.country = "Netherlands", .the = true};
  w.g.players[3].alive = false;
  const std::uint32_t prison = w.add_building(0, "prison", 10, 10);
  std::vector<std::uint32_t> held;
  for (int i = 0; i < 5; ++i) {
    held.push_back(captive(w, i < 4 ? 1 : 2));
    ASSERT_TRUE(people::imprison(w.g, held.back(), prison));
  }
  // Population is set to 3 after the imprisonments. It has to read 3 again after the executions,
  // because imprisoned people were already off the count.
  w.g.players[0].pop = 3;
  EXPECT_EQ(people::execute_prisoners(w.g, prison), 5);
  for (const std::uint32_t id : held) EXPECT_FALSE(w.g.u(id).alive);
  EXPECT_TRUE(w.g.b(prison).prisoners.empty());
  EXPECT_EQ(w.g.players[0].pop, 3) << "prisoners were already off the count";
  EXPECT_EQ(w.g.players[0].atrocity_at, 300);
  EXPECT_EQ(w.g.players[0].executed_of.at(1), 300);
  EXPECT_EQ(w.g.players[0].executed_of.at(2), 300);

  const auto said = notices(w.g);
  // Players 0, 1 and 2 are alive and player 3 is not, so three notices are expected.
  ASSERT_EQ(said.size(), 3u) << "every alive player, the dead one not";
  for (const ev::Notice* n : said) {
    EXPECT_EQ(n->level, core::sim::commands::NoticeLevel::warn);
    // The executioner reads a second-person text. Everyone else reads the country name from
    // country_of with a capital "The", because the `.the` flag is set.
    EXPECT_EQ(n->text, n->player == 0 ? "You executed 5 prisoners. The world will not forget it."
                                      : "The Netherlands has executed 5 prisoners!");
  }
}

TEST(Prisons, OnePrisonerIsNoPlural) {
  World w = world(2, false);
  w.g.players[0].country = {.country = "Spain"};
  const std::uint32_t prison = w.add_building(0, "prison", 10, 10);
  ASSERT_TRUE(people::imprison(w.g, captive(w, 1), prison));
  EXPECT_EQ(people::execute_prisoners(w.g, prison), 1);
  // Without tactics no per-origin execution record is kept, though the notices still go out.
  EXPECT_TRUE(w.g.players[0].executed_of.empty()) << "kept only with tactics";
  const auto said = notices(w.g);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0]->text, "You executed 1 prisoner. The world will not forget it.");
  // With a count of 1 the noun stays singular. Spain has no `.the` flag, so no article is added.
  EXPECT_EQ(said[1]->text, "Spain has executed 1 prisoner!");
}

TEST(Prisons, ReleaseSomeFollowsSliceOnTheSortedCaptives) {
  struct Case {
    double count;
    double released;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The count acts like the end of a slice over the four captives from origin 1. Examples: -1
  // releases all but the last (3); ±2.9 truncates to ±2, which gives 2; 100 is clamped to all 4;
  // -100 and NaN release nobody. The captive from origin 2 is never counted.
  const Case cases[] = {{-1, 3}, {2.9, 2}, {-2.9, 2}, {0, 0}, {100, 4}, {-100, 0}, {nan, 0}};
  for (const Case& c : cases) {
    World w = world(2, false);
    const std::uint32_t prison = w.add_building(0, "prison", 10, 10);
    // In list order: plain, refuser, prisoner, another origin, plain.
    const std::uint32_t plain = captive(w, 1);
    const std::uint32_t refuser = captive(w, 1);
    w.g.um(refuser).refuser = true;
    const std::uint32_t jailed = captive(w, 1);
    ASSERT_TRUE(people::imprison(w.g, jailed, prison));
    captive(w, 2);
    const std::uint32_t last = captive(w, 1);
    // The arguments are holder 0, origin 1 and the count. The return value is how many were handed
    // back.
    EXPECT_EQ(people::release_some(w.g, 0, 1, c.count), c.released) << c.count;
    // The sorted order: the prisoner, the refuser, then the plain ones.
    const std::uint32_t order[] = {jailed, refuser, plain, last};
    for (std::size_t i = 0; i < 4; ++i) {
      // Only the first `released` captives in sorted order change owner, and they go back to
      // player 1.
      EXPECT_EQ(w.g.u(order[i]).owner, static_cast<double>(i) < c.released ? 1 : 0) << c.count << " #" << i;
    }
  }
}

TEST(Prisons, ReleasedCaptivesGoHomeWaitOrDie) {
  struct Case {
    const char* what;
    bool tactics;
    bool nation_alive;
  };
  const Case cases[] = {
      {"without tactics: home at once", false, true},
      {"with tactics: waits to be collected", true, true},
      {"the nation is gone", true, false},
  };
  for (const Case& c : cases) {
    World w = world(2, c.tactics);
    // Tick 1000 is what should appear in `homecoming_at` and `released_of`. With tactics it is
    // also the start of the 1800-tick wait that gives `collect_by` 2800.
    w.g.tick = 1000;
    w.g.players[0].country = {.country = "Gaul"};
    w.g.players[1].alive = c.nation_alive;
    const std::uint32_t city = w.add_building(1, "city", 20, 20);
    const std::uint32_t prison = w.add_building(0, "prison", 10, 10);
    const std::uint32_t u = captive(w, 1);
    ASSERT_TRUE(people::imprison(w.g, u, prison));
    people::release_prisoners(w.g, prison);
    const ents::Unit& r = w.g.u(u);
    EXPECT_TRUE(w.g.b(prison).prisoners.empty()) << c.what;
    EXPECT_EQ(r.inside, 0u) << c.what;
    // When the homeland is dead there is nowhere to send the released captive, so it is killed
    // instead.
    if (!c.nation_alive) {
      EXPECT_FALSE(r.alive) << c.what;
      continue;
    }
    EXPECT_EQ(r.owner, 1) << c.what;
    EXPECT_EQ(r.captured_at, 0) << c.what;
    EXPECT_TRUE(r.homeward) << c.what;
    EXPECT_EQ(w.g.players[1].homecoming_at, 1000) << c.what;
    const auto said = notices(w.g);
    if (c.tactics) {
      // 2800 is 1000 + 1800, the same span the notice calls 3 minutes. The unit stays idle until a
      // transport collects it or that time passes.
      EXPECT_EQ(r.collect_by, 2800) << c.what;
      EXPECT_NE(order_as<ok::Idle>(w.g, u), nullptr) << c.what;
      EXPECT_EQ(w.g.players[0].released_of.at(1), 1000) << c.what;
      ASSERT_EQ(said.size(), 1u) << c.what;
      EXPECT_EQ(said[0]->player, 1);
      EXPECT_EQ(
          said[0]->text,
          "Gaul has released some of our people. Send a prisoner transport to collect them, or they will "
          "walk home in 3 minutes.");
      EXPECT_EQ(said[0]->level, core::sim::commands::NoticeLevel::info);
    } else {
      EXPECT_EQ(r.collect_by, 0) << c.what;
      const auto* m = order_as<ok::Move>(w.g, u);
      ASSERT_NE(m, nullptr) << c.what;
      // Without tactics the unit walks straight home: its Move order targets the origin's city,
      // and no notice or release record is made.
      EXPECT_EQ(m->x, w.g.b(city).x) << c.what;
      EXPECT_TRUE(said.empty()) << c.what;
      EXPECT_TRUE(w.g.players[0].released_of.empty()) << c.what;
    }
  }
}

TEST(Prisons, AFallenPrisonFreesItsPrisoners) {
  World w = world(4, true);
  w.g.tick = 70;
  w.g.players[2].alive = false;
  w.g.players[0].pop = 10;
  const std::uint32_t prison = w.add_building(0, "prison", 10, 10);
  const std::uint32_t home = captive(w, 1);
  const std::uint32_t orphan = captive(w, 2);
  // Two imprisonments lower population from 10 to 8.
  for (const std::uint32_t id : {home, orphan}) ASSERT_TRUE(people::imprison(w.g, id, prison));
  EXPECT_EQ(w.g.players[0].pop, 8);

  // The third argument is the taker, player 3.
  people::prison_fell(w.g, prison, 3);
  EXPECT_TRUE(w.g.b(prison).prisoners.empty());
  const ents::Unit& h = w.g.u(home);
  // A prisoner whose homeland still lives goes back to it as a full member: `origin` becomes -1
  // and `pop_off` is cleared.
  EXPECT_EQ(h.owner, 1);
  EXPECT_EQ(h.origin, -1);
  EXPECT_EQ(h.inside, 0u);
  EXPECT_FALSE(h.pop_off);
  const ents::Unit& o = w.g.u(orphan);
  // Player 2 is dead, so its person becomes player 3's captive. It keeps origin 2 and is stamped
  // with the current tick, 70.
  EXPECT_EQ(o.owner, 3) << "the taker's captive now";
  EXPECT_EQ(o.origin, 2);
  EXPECT_EQ(o.captured_at, 70);
  // Both prisoners return to player 0's count and then both leave it, so population ends where it
  // was before, at 8.
  EXPECT_EQ(w.g.players[0].pop, 8) << "both counted back, then both moved away";

  // With no taker, a prisoner of a lost nation stays as it was.
  World v = world(3, true);
  v.g.players[2].alive = false;
  const std::uint32_t p2 = v.add_building(0, "prison", 10, 10);
  const std::uint32_t kept = captive(v, 2);
  ASSERT_TRUE(people::imprison(v.g, kept, p2));
  // A taker of -1 means nobody, so the prisoner from the dead nation stays player 0's captive. It
  // is only let out of the building.
  people::prison_fell(v.g, p2, -1);
  EXPECT_EQ(v.g.u(kept).owner, 0);
  EXPECT_EQ(v.g.u(kept).origin, 2);
  EXPECT_EQ(v.g.u(kept).inside, 0u);
}

TEST(Prisons, DestroyingAPrisonInTheWorldLetsItsPrisonersOut) {
  World w = world(3, true);
  const std::uint32_t prison = w.add_building(0, "prison", 10, 10);
  const std::uint32_t a = captive(w, 1);
  const std::uint32_t b = captive(w, 2);
  for (const std::uint32_t id : {a, b}) ASSERT_TRUE(people::imprison(w.g, id, prison));
  // Destroying the building by player 1 frees the prisoners the same way a fall does. Both
  // origins, 1 and 2, are alive, so each prisoner goes home and its `captured_at` is cleared.
  w.g.destroy_building(prison, 1);
  EXPECT_EQ(w.g.u(a).owner, 1);
  EXPECT_EQ(w.g.u(b).owner, 2);
  for (const std::uint32_t id : {a, b}) {
    EXPECT_EQ(w.g.u(id).inside, 0u);
    EXPECT_EQ(w.g.u(id).captured_at, 0);
  }
}

TEST(Prisons, EscortsAreFoundForCaptives) {
  World w = world(2, false);
  const std::uint32_t prison = w.add_building(0, "prison", 25, 25);
  const std::uint32_t c = captive(w, 1, 5.5, 5.5);
  const std::uint32_t busy = w.add_unit(0, "hoplite", 6.5, 5.5);
  // A soldier already under an Attack order is passed over as an escort.
  w.g.um(busy).order = ents::Order(ok::Attack{.target = 1});
  // This hoplite is 20.5 cells from the captive, so a soldier's reach is shorter than that. The
  // free hoplite 4 cells away is picked.
  w.add_unit(0, "hoplite", 5.5, 26.0);  // too far
  const std::uint32_t free = w.add_unit(0, "hoplite", 9.5, 5.5);
  ASSERT_TRUE(people::escort_to_prison(w.g, c, prison));
  EXPECT_EQ(w.g.u(c).led_by, free);
  // The escort gets a Deliver order aimed at the prison, and the captive's `led_by` names it.
  EXPECT_EQ(target_of<ok::Deliver>(w.g, free), prison);

  // No soldier: a transport within 30 loads it, then delivers.
  World v = world(2, false);
  const std::uint32_t p2 = v.add_building(0, "prison", 25, 25);
  const std::uint32_t c2 = captive(v, 1, 5.5, 5.5);
  const std::uint32_t cart = v.add_unit(0, "prison_cart", 20.5, 5.5);
  ASSERT_TRUE(people::escort_to_prison(v.g, c2, p2));
  // With no soldier nearby, a prison_cart 15 cells away is used instead. It first loads the
  // captive, and its queue then holds a single Deliver order for the prison.
  EXPECT_EQ(target_of<ok::Load>(v.g, cart), c2);
  ASSERT_EQ(v.g.u(cart).queue.size(), 1u);
  EXPECT_EQ(std::get<ok::Deliver>(v.g.u(cart).queue[0].kind).target, p2);
  v.g.um(cart).x = 29.5;
  v.g.um(cart).z = 29.5;
  // At (29.5, 29.5) the cart is about 33.9 cells from the captive, which is beyond 30, so no
  // escort is found.
  EXPECT_FALSE(people::escort_to_prison(v.g, c2, p2)) << "nobody within reach";
}

TEST(Nations, GovernmentAndCountryTexts) {
  core::sim::player::Player p;
  EXPECT_FALSE(people::latest_government(p).has_value());
  EXPECT_FALSE(people::totalitarian(p));
  p.techs.insert("republic");
  p.techs.insert("monarchy");
  // With both techs present the later government wins: monarchy over republic, and capitalism over
  // monarchy. Monarchy counts as totalitarian; capitalism does not, and neither does having no
  // government at all.
  EXPECT_EQ(people::latest_government(p), "monarchy");
  EXPECT_TRUE(people::totalitarian(p));
  p.techs.insert("capitalism");
  EXPECT_EQ(people::latest_government(p), "capitalism");
  EXPECT_FALSE(people::totalitarian(p));
  p.country = {.country = "United Provinces", .the = true};
  // The boolean asks for sentence case. With `.the` set, true gives "The …" and false gives "the
  // …"; without the flag the bare name is returned.
  EXPECT_EQ(people::country_of(p, true), "The United Provinces");
  EXPECT_EQ(people::country_of(p, false), "the United Provinces");
  p.country.the = false;
  EXPECT_EQ(people::country_of(p, true), "United Provinces");
}

}  // namespace

}  // namespace people_prison_test
