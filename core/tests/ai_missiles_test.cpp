// The computer player's long-range warfare: whether enemies can strike it
// with missiles, when and where its silos fire, and where its patriot
// stands.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/government.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/tests/ai_turn_fixture.hpp"
#include "core/tests/expedition_fixture.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"

namespace ai_missiles_test {
namespace {

namespace ai = core::ai::ai;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace cmd = core::sim::commands::cmd;
using core::sim::player::AiLevel;
using expedition_fixture::Chart;
using Ids = std::vector<std::uint32_t>;

// 160 x 48 of land. Four players in the settings: slot 0 (the computer
// player, in age 7, its silo near the west edge) at war with slot 1, allied
// with slot 2, at peace with slot 3.
struct Range {
  // Declared before `g`, because members initialise in declaration order and `g` binds to `w.g`;
  // reordering the two would bind a reference into an unbuilt world.
  game_fixture::World w;
  game::Game& g = w.g;
  // Created only at the end of the constructor, once the map, relations, age and silo are in
  // place.
  ai::AiPlayer me;
  // Id of the player's own silo at (4, 20); every launch and reload test expects this building to
  // act.
  std::uint32_t silo = 0;

  // Four player slots, so that slots 1 to 3 exist for the relations the constructor sets.
  static game::GameSettings four() {
    game::GameSettings s{};
    s.players.resize(4);
    return s;
  }

  // `ammo` empty: the silo is empty.
  explicit Range(AiLevel level = AiLevel::hard, const char* ammo = "missile")
      : w(Chart(160, 48).paint(0, 0, 159, 47).views(), 4, four()) {
    w.set_relation(0, 1, game::WAR);
    w.set_relation(0, 2, game::ALLIANCE);
    g.players[0].age = 7;
    silo = w.add_building(0, "missile_silo", 4, 20);
    // Only a non-empty name loads the silo, so `Range(level, "")` builds a silo with nothing to
    // fire, as the reload test needs.
    if (*ammo != 0) g.bm(silo).ammo = {ammo};
    // Navigation components are rebuilt after the silo is placed and before the AI is created, as
    // the patriot fixture also does after adding its buildings.
    g.nav.refresh_components();
    // Launch pauses are checked against this start: a pause of 400 puts `next_missile` at 1400.
    g.tick = 1000;
    me = ai::AiPlayer::create(g, 0, level);
    // The core is readied once here and again by `core()` before each use, so tests may change the
    // world between calls.
    ai_turn_fixture::ready(me.core, g);
  }
  // Returns the readied core, so tests can read and reset its clocks such as `next_missile` and
  // `next_nuke`.
  ai::AiCore& core() { return ai_turn_fixture::ready(me.core, g); }

  // Adds a building and sets its tier, which defaults to 0; only the nuclear tests rank cities by
  // it.
  std::uint32_t building(std::int32_t owner, const char* type, double tx, double tz, std::uint64_t tier = 0) {
    const std::uint32_t id = w.add_building(owner, type, tx, tz);
    g.bm(id).tier = tier;
    return id;
  }
  template <class C>
  std::vector<C> sent() const {
    // Commands of type C queued in the game; tests clear `pending_commands` between calls so each
    // count covers one call only.
    return game_fixture::sent<C>(g);
  }
};

// ---------------------------------------------------------------- the threat of enemy missiles

TEST(AiMissileThreat, EnemySilosAndMissilesFallingOnThePlayer) {
  // Each row changes a fresh range and gives the expected answer of `missile_threat` for player 0.
  const struct {
    const char* name;
    void (*set)(Range&);
    bool threat;
  } rows[] = {
      {"nothing", [](Range&) {}, false},
      {"an enemy silo site", [](Range& r) { r.g.bm(r.building(1, "missile_silo", 100, 10)).built = false; },
       true},
      {"a silo at peace", [](Range& r) { r.building(3, "missile_silo", 100, 10); }, false},
      {"an enemy missile on the player's land",
       [](Range& r) { r.g.strikes.push_back({.owner = 1, .type = "v2_rocket", .x = 30.5, .z = 30.5}); },
       true},
      {"an enemy missile elsewhere",
       [](Range& r) { r.g.strikes.push_back({.owner = 1, .type = "v2_rocket", .x = 80.5, .z = 30.5}); },
       false},
      {"an ally's missile on the player's land",
       [](Range& r) { r.g.strikes.push_back({.owner = 2, .type = "v2_rocket", .x = 30.5, .z = 30.5}); },
       false},
  };
  for (const auto& r : rows) {
    Range f;
    // With its own silo dead, only what the row adds can make a threat.
    f.g.bm(f.silo).alive = false;  // the player's own silo threatens nobody anyway
    // Player 0 owns the square from (20, 20) to (40, 40), so a strike at (30.5, 30.5) lands on its
    // land and one at (80.5, 30.5) does not.
    game_fixture::own_land(f.g, 0, 20, 20, 40, 40);
    r.set(f);
    // An enemy silo counts even while still a site; a strike counts only when it is an enemy's and
    // on the player's land.
    EXPECT_EQ(f.core().missile_threat(0, f.g), r.threat) << r.name;
  }
}

// ---------------------------------------------------------------- silos

TEST(AiMissiles, ConventionalLaunchesPauseByLevel) {
  // Each level's pause between conventional launches, in ticks.
  const struct {
    AiLevel level;
    double pause;
  } rows[] = {{AiLevel::easy, 600}, {AiLevel::moderate, 600}, {AiLevel::hard, 400}, {AiLevel::expert, 250}};
  for (const auto& r : rows) {
    Range f(r.level);
    const std::uint32_t barracks = f.building(1, "barracks", 60, 20);
    // The first call fires at the lone enemy barracks and starts the pause from tick 1000.
    f.core().missiles(f.g);
    auto launches = f.sent<cmd::Launch>();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].buildings, Ids{f.silo});
    EXPECT_EQ(launches[0].x, f.g.b(barracks).x);
    EXPECT_EQ(launches[0].z, f.g.b(barracks).z);
    EXPECT_EQ(launches[0].nuclear, std::nullopt);
    EXPECT_EQ(f.core().next_missile, 1000 + r.pause);
    // Cleared so the next two checks see only launches made after the first.
    f.g.pending_commands.clear();
    // One tick short of the pause (1399 on hard) must fire nothing; the pause's exact end (1400)
    // must fire again.
    f.g.tick = 1000 + r.pause - 1;
    f.core().missiles(f.g);
    EXPECT_TRUE(f.sent<cmd::Launch>().empty());
    f.g.tick = 1000 + r.pause;
    f.core().missiles(f.g);
    EXPECT_EQ(f.sent<cmd::Launch>().size(), 1u);
  }
}

TEST(AiMissiles, OnlyUncoveredEnemyBuildingsInRangeAreTargets) {
  {
    Range f;
    // From the silo at x = 4 this lies 116 tiles away.
    f.building(1, "barracks", 120, 20);  // beyond the 100 tiles of a V2
    f.building(3, "barracks", 40, 20);   // at peace
    f.building(0, "barracks", 30, 20);   // its own
    f.core().missiles(f.g);
    EXPECT_TRUE(f.sent<cmd::Launch>().empty());
    // With no target the clock stays at 0, so the pause starts only once something is fired.
    EXPECT_EQ(f.core().next_missile, 0);
  }
  {
    Range f;
    f.building(1, "barracks", 60, 20);
    // Both buildings near this interceptor are skipped, leaving the farm at (90, 30) as the only
    // open target.
    f.building(1, "interceptor", 64, 24);  // covers the barracks and itself
    const std::uint32_t open = f.building(1, "farm", 90, 30);
    f.core().missiles(f.g);
    const auto launches = f.sent<cmd::Launch>();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].x, f.g.b(open).x);
    EXPECT_EQ(launches[0].z, f.g.b(open).z);
  }
  {
    // Only the enemy's own interceptors protect its buildings from player 0.
    Range f;  // the interceptor of an ally does not cover against the player
    const std::uint32_t barracks = f.building(1, "barracks", 60, 20);
    f.building(2, "interceptor", 64, 24);
    f.core().missiles(f.g);
    const auto launches = f.sent<cmd::Launch>();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].x, f.g.b(barracks).x);
  }
}

TEST(AiMissiles, ALineWhoseTypeIsNoMissileIsFatal) {
  // A known missile type yields its stats; an unknown one stops the program with the text checked
  // below.
  EXPECT_EQ(core::sim::missiles::missile_of("icbm").radius, 11);
  EXPECT_EQ(match_fixture::fatal_text([] { (void)core::sim::missiles::missile_of("hoplite"); }),
            "unknown missile hoplite");
}

// `armageddon` is the count of world-wide nuclear launches left, with -1 while the clock has not
// started.
TEST(AiMissiles, NuclearStrikesWithinTheWorldsBudget) {
  const struct {
    const char* name;
    AiLevel level;
    double armageddon;
    bool strikes;
  } rows[] = {
      {"hard, clock not started", AiLevel::hard, -1, true},
      {"hard, 7 launches left of 12", AiLevel::hard, 7, true},
      {"hard, 6 launches left of 12", AiLevel::hard, 6, false},
      {"expert, 12 left", AiLevel::expert, 12, true},
      {"easy", AiLevel::easy, -1, false},
      {"moderate", AiLevel::moderate, -1, false},
  };
  for (const auto& r : rows) {
    // The silo holds a nuke, so every launch here is nuclear or nothing.
    Range f(r.level, "nuke");
    f.g.armageddon = r.armageddon;
    const std::uint32_t city = f.building(1, "city", 80, 20, 1);
    f.core().missiles(f.g);
    const auto launches = f.sent<cmd::Launch>();
    if (!r.strikes) {
      EXPECT_TRUE(launches.empty()) << r.name;
      // A level that holds back also leaves its nuclear clock unset.
      EXPECT_EQ(f.core().next_nuke, 0) << r.name;
      continue;
    }
    ASSERT_EQ(launches.size(), 1u) << r.name;
    EXPECT_EQ(launches[0].nuclear, true) << r.name;
    EXPECT_EQ(launches[0].x, f.g.b(city).x) << r.name;
    // The nuclear pause is 3600 ticks from tick 1000, and it does not touch the conventional
    // clock.
    EXPECT_EQ(f.core().next_nuke, 1000 + 3600) << r.name;
    EXPECT_EQ(f.core().next_missile, 0) << r.name;  // no conventional missile was fired
  }
}

TEST(AiMissiles, TheNuclearTargetIsTheSafeCityOfHighestTier) {
  {
    Range f(AiLevel::hard, "nuke");
    const std::uint32_t low = f.building(1, "city", 60, 10, 1);
    const std::uint32_t high = f.building(1, "city", 90, 30, 2);
    f.core().missiles(f.g);
    ASSERT_EQ(f.sent<cmd::Launch>().size(), 1u);
    EXPECT_EQ(f.sent<cmd::Launch>()[0].x, f.g.b(high).x);
    // An allied soldier by the better city spares it: the other is struck.
    f.g.pending_commands.clear();
    // Reset so the 3600-tick nuclear pause does not block the second call.
    f.core().next_nuke = 0;
    // An allied unit this close to the tier-2 city puts it off limits, so the tier-1 city becomes
    // the target.
    f.w.add_unit(2, "hoplite", f.g.b(high).x + 9.9, f.g.b(high).z);  // below 9 + 1 tiles
    f.core().missiles(f.g);
    ASSERT_EQ(f.sent<cmd::Launch>().size(), 1u);
    EXPECT_EQ(f.sent<cmd::Launch>()[0].x, f.g.b(low).x);
  }
  {
    Range f(AiLevel::hard, "nuke");
    const std::uint32_t lower = f.building(1, "city", 90, 30, 1);
    f.building(1, "city", 60, 10, 1);
    // After the swap the other city comes first in the list, so the expectation holds only if
    // equal tiers fall to the lower id.
    std::swap(f.g.buildings.at(1), f.g.buildings.at(2));  // equal tiers: the lower id, not list order
    f.core().missiles(f.g);
    ASSERT_EQ(f.sent<cmd::Launch>().size(), 1u);
    EXPECT_EQ(f.sent<cmd::Launch>()[0].x, f.g.b(lower).x);
  }
  {
    Range f(AiLevel::hard, "nuke");  // the player's own building in the blast
    f.building(1, "city", 60, 10, 2);
    // Six tiles from the city, inside the blast: with the only city unsafe, nothing is fired at
    // all.
    f.building(0, "barracks", 66, 10);
    f.core().missiles(f.g);
    EXPECT_TRUE(f.sent<cmd::Launch>().empty());
  }
}

TEST(AiMissiles, EmptyIdleSilosAreReloadedWithTheLevelsLine) {
  const struct {
    const char* name;
    AiLevel level;
    bool nuclear_known;
    const char* line;
    bool researches;
  } rows[] = {
      {"hard, before nuclear weapons", AiLevel::hard, false, "missile", true},
      {"hard, with nuclear weapons", AiLevel::hard, true, "nuke", false},
      {"expert, with nuclear weapons", AiLevel::expert, true, "nuke", false},
      {"easy, with nuclear weapons", AiLevel::easy, true, "missile", false},
      {"moderate, without", AiLevel::moderate, false, "missile", false},
  };
  for (const auto& r : rows) {
    // Starts with the main silo empty and resources at a million, so cost never blocks a reload.
    Range f(r.level, "");
    for (double& v : f.g.players[0].res) v = 1e6;
    if (r.nuclear_known) f.g.players[0].techs.insert("nuclear_weapons");
    // Of the four silos, this one is busy training, the next is already loaded and the last is
    // unfinished, so only `f.silo` may be reloaded.
    const std::uint32_t busy = f.building(0, "missile_silo", 4, 30);
    f.g.bm(busy).queue.push_back(ents::queue_item::Unit{.line = "missile"});
    const std::uint32_t loaded = f.building(0, "missile_silo", 4, 40);
    f.g.bm(loaded).ammo = {"missile"};
    f.g.bm(f.building(0, "missile_silo", 14, 40)).built = false;
    f.core().missiles(f.g);
    const auto trains = f.sent<cmd::Train>();
    ASSERT_EQ(trains.size(), 1u) << r.name;
    EXPECT_EQ(trains[0].building, f.silo) << r.name;
    // Hard and expert load nukes once the tech is known; easy keeps loading missiles even with it.
    EXPECT_EQ(trains[0].unit, r.line) << r.name;
    const auto research = f.sent<cmd::Research>();
    // Only hard without the tech also starts its research, at the same silo.
    if (r.researches) {
      ASSERT_EQ(research.size(), 1u) << r.name;
      EXPECT_EQ(research[0].building, f.silo) << r.name;  // the first idle silo
      EXPECT_EQ(research[0].tech, "nuclear_weapons") << r.name;
    } else {
      EXPECT_TRUE(research.empty()) << r.name;
    }
  }
}

// ---------------------------------------------------------------- bombers

TEST(AiAirStrike, ParkedFuelledBombersWithinReachOfTheTarget) {
  const struct {
    const char* name;
    double fuel;   // share of a full tank
    double reach;  // the base's distance to the target, in air ranges
    bool parked, idle, base;
    bool sent;
  } rows[] = {
      {"ready", 1, 0.84, true, true, true, true},
      {"at 95 %", 0.95, 0.5, true, true, true, true},
      {"at 94 %", 0.94, 0.5, true, true, true, false},
      {"base at 0.86 of the range", 1, 0.86, true, true, true, false},
      {"in flight", 1, 0.5, false, true, true, false},
      {"busy", 1, 0.5, true, false, true, false},
      {"its base gone", 1, 0.5, true, true, false, false},
  };
  for (const auto& r : rows) {
    Range f;
    f.g.bm(f.w.add_building(0, "city", 10, 40)).capital = true;
    const std::uint32_t target = f.building(1, "city", 120, 20);
    const auto& t = f.g.b(target);
    const std::uint32_t base = f.building(0, "airport", 60, 20);
    // The base stands `reach` air ranges of 44 tiles west of the target: 0.84 gives 36.96 tiles
    // and is sent, while 0.86 gives 37.84 and is not.
    f.g.bm(base).x = t.x - r.reach * 44;  // a bomber's air range
    f.g.bm(base).z = t.z;
    const std::uint32_t bomber = f.w.add_unit(0, "bomber", 60, 20);
    ents::Unit& b = f.g.um(bomber);
    // 999 names no building, which stands for a bomber whose base is gone.
    b.home_id = r.base ? base : 999;
    b.air_state = r.parked ? ents::AirState::parked : ents::AirState::flight;
    // Fuel is a share of the type's full tank: 95 % is enough to be sent and 94 % is not.
    b.fuel = r.fuel * f.g.players[0].unit_stats("bomber").fuel;
    // Any current order makes the bomber busy.
    if (!r.idle) b.order = ents::Order(ents::order_kind::Move{.x = 1, .z = 1});
    f.core().air_strike(f.g, {bomber});
    const auto attacks = f.sent<cmd::Attack>();
    if (!r.sent) {
      EXPECT_TRUE(attacks.empty()) << r.name;
      continue;
    }
    ASSERT_EQ(attacks.size(), 1u) << r.name;
    EXPECT_EQ(attacks[0].ids, Ids{bomber}) << r.name;
    EXPECT_EQ(attacks[0].target, target) << r.name;
  }
}

// ---------------------------------------------------------------- the patriot

struct Court : Range {
  std::uint32_t capital = 0;
  std::uint32_t senate = 0;
  std::uint32_t patriot = 0;

  explicit Court(const char* type = "despot") {
    capital = w.add_building(0, "city", 20, 20);
    g.bm(capital).capital = true;
    senate = w.add_building(0, "senate", 40, 20);
    // The patriot starts at (100, 30) with full health, 30 tiles from the wave's centre.
    patriot = w.add_unit(0, type, 100, 30);
    g.um(patriot).hp = g.players[0].unit_stats(type).hp;
    g.nav.refresh_components();
  }
  // `n` members of the attack wave around (130, 30).
  void wave(int n) {
    // With n = 5 the units stand at x = 128 to 132, whose mean is 130.
    for (int i = 0; i < n; ++i) core().attackers.insert(w.add_unit(0, "hoplite", 128 + i, 30));
  }
};

TEST(AiPatriot, FollowsAWaveOfThreeOrMoreElseGoesHome) {
  const struct {
    const char* name;
    const char* type;
    int wave;
    double health;
    bool senate;
    enum { centre, senate_, capital_ } goes;
  } rows[] = {
      {"a wave of 5", "despot", 5, 1, true, decltype(rows[0].goes)::centre},
      {"a wave of 2", "despot", 2, 1, true, decltype(rows[0].goes)::senate_},
      {"a wave of 2, no senate", "despot", 2, 1, false, decltype(rows[0].goes)::capital_},
      {"hurt, at 39 %", "despot", 5, 0.39, true, decltype(rows[0].goes)::senate_},
      {"a patriot that does not supply", "senator", 5, 1, true, decltype(rows[0].goes)::senate_},
  };
  for (const auto& r : rows) {
    Court c(r.type);
    // Health is scaled by the row's share: 39 % is too hurt to follow and goes home.
    c.g.um(c.patriot).hp *= r.health;
    // An unfinished senate does not count, so home falls back to the capital.
    if (!r.senate) c.g.bm(c.senate).built = false;
    c.wave(r.wave);
    c.core().patriot(c.g);
    const auto moves = c.sent<cmd::Move>();
    ASSERT_EQ(moves.size(), 1u) << r.name;
    EXPECT_EQ(moves[0].ids, Ids{c.patriot});
    EXPECT_EQ(moves[0].attack_move, std::nullopt);
    switch (r.goes) {
      case decltype(r.goes)::centre:
        EXPECT_EQ(moves[0].x, 130) << r.name;  // the mean of 128 .. 132
        EXPECT_EQ(moves[0].z, 30) << r.name;
        break;
      case decltype(r.goes)::senate_: {
        const auto& s = c.g.b(c.senate);
        EXPECT_EQ(moves[0].x, s.x) << r.name;
        // Home is a spot level with the building's x, two tiles past its half-size on z.
        EXPECT_EQ(moves[0].z, s.z + s.size / 2 + 2) << r.name;
        break;
      }
      case decltype(r.goes)::capital_: {
        const auto& s = c.g.b(c.capital);
        EXPECT_EQ(moves[0].x, s.x) << r.name;
        EXPECT_EQ(moves[0].z, s.z + s.size / 2 + 2) << r.name;
        break;
      }
    }
  }
}

TEST(AiPatriot, StaysWhenHomeMovingOrCloseToTheWave) {
  const struct {
    const char* name;
    void (*set)(Court&);
  } rows[] = {
      {"already by the senate",
       [](Court& c) {
         const auto& s = c.g.b(c.senate);
         // Within the distance that counts as already home, so no move is issued.
         c.g.um(c.patriot).x = s.x + s.size / 2 + 3.9;
         c.g.um(c.patriot).z = s.z;
         c.wave(2);
       }},
      {"already walking",
       [](Court& c) {
         c.g.um(c.patriot).order = ents::Order(ents::order_kind::Move{.x = 1, .z = 1});
         c.wave(2);
       }},
      {"within 4 of the wave's centre",
       [](Court& c) {
         // With a wave of 5 centred at 130, this is 3 tiles off, inside 4.
         c.g.um(c.patriot).x = 127;
         c.wave(5);
       }},
      {"on a raft", [](Court& c) { c.g.um(c.patriot).raft_of = core::state::codec::intern("patriot"); }},
  };
  for (const auto& r : rows) {
    Court c;
    r.set(c);
    c.core().patriot(c.g);
    // Staying means no command of any kind is queued.
    EXPECT_TRUE(c.g.pending_commands.empty()) << r.name;
  }
}

TEST(AiPatriot, TheSenateIsTheFirstFinishedOne) {
  Court c;
  // With its only senate unfinished, the player has none.
  c.g.bm(c.senate).built = false;
  EXPECT_EQ(core::sim::government::senate_of(c.g, 0), std::nullopt);
  const std::uint32_t second = c.w.add_building(0, "senate", 60, 20);
  c.w.add_building(0, "senate", 80, 20);
  // A senate of another player never counts for player 0.
  c.w.add_building(1, "senate", 10, 40);
  EXPECT_EQ(core::sim::government::senate_of(c.g, 0), second);
  c.g.bm(second).alive = false;
  // Once the first finished senate dies, the next one added, at (80, 20), takes its place; this
  // relies on ids being given in order.
  EXPECT_EQ(core::sim::government::senate_of(c.g, 0), second + 1);
}

}  // namespace
}  // namespace ai_missiles_test
