// Calls for help between allies: when a computer player calls, and which of
// its soldiers answer an ally's call.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/ai_turn_fixture.hpp"
#include "core/tests/expedition_fixture.hpp"
#include "core/tests/game_fixture.hpp"

namespace ai_help_test {
namespace {

namespace ai = core::ai::ai;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace cmd = core::sim::commands::cmd;
using core::sim::player::AiLevel;
using expedition_fixture::Chart;
using Ids = std::vector<std::uint32_t>;

// 64 x 64 of land, an island at x 56-63. Slot 0 (the computer player) has
// its capital with its centre at (32, 32), an ally in slot 1 and an enemy
// in slot 2.
struct Allies {
  // Columns 0 to 50 and 56 to 63 are painted as land, which leaves columns 51 to 55 as water
  // between the main land and the island; the world has three slots.
  game_fixture::World w{Chart(64, 64).paint(0, 0, 50, 63).paint(56, 0, 63, 63).views(), 3};
  game::Game& g = w.g;
  ai::AiPlayer me;
  std::uint32_t city = 0;

  // Every test row builds a fresh Allies, so calls, answered keys and pending commands never carry
  // over from one row to the next.
  explicit Allies(AiLevel level = AiLevel::hard) {
    city = w.add_building(0, "city", 30, 30);
    g.bm(city).capital = true;
    w.set_relation(0, 1, game::ALLIANCE);
    w.set_relation(0, 2, game::WAR);
    // Components are refreshed once the map and the city are in place; answer_help relies on land
    // masses to pass over soldiers that stand on another mass.
    g.nav.refresh_components();
    // Tick 5000 leaves room below it: a last call 10000 ticks back lands at -5000, and the
    // 600-tick windows of the tests all fall after tick 0.
    g.tick = 5000;
    me = ai::AiPlayer::create(g, 0, level);
    ai_turn_fixture::ready(me.core, g);
  }
  ai::AiCore& core() { return ai_turn_fixture::ready(me.core, g); }

  std::uint32_t unit(std::int32_t owner, const char* type, double x, double z) {
    return w.add_unit(owner, type, x, z);
  }
  // Rebuilds the hash from scratch with every living unit that is not inside another. Tests that
  // find units by place, such as enemies near the city or the threat check, call it after adding
  // units.
  void rehash() {
    g.unit_hash.clear();
    for (const std::uint32_t id : g.units) {
      const ents::Unit& u = g.u(id);
      if (u.alive && u.inside == 0) g.unit_hash.insert(id, u.x, u.z);
    }
  }
  // `n` soldiers of slot 0 in a row from (x, z), each one tile farther.
  Ids soldiers(int n, double x, double z) {
    Ids out;
    for (int i = 0; i < n; ++i) out.push_back(unit(0, "hoplite", x + i, z));
    return out;
  }
  template <class C>
  std::vector<C> sent() const {
    return game_fixture::sent<C>(g);
  }
};

// ---------------------------------------------------------------- calling

TEST(AiCallForHelp, FourEnemiesNearACityRaiseOneCall) {
  // Each row changes one condition: 3 or 4 enemies, 599 or 600 ticks since the last call, or a
  // dead ally.
  const struct {
    const char* name;
    int enemies;
    double since_last;  // ticks since the last recorded call
    bool ally_alive;
    bool calls;
  } rows[] = {
      {"three enemies", 3, 10000, true, false},        {"four enemies", 4, 10000, true, true},
      {"599 ticks after a call", 4, 599, true, false}, {"600 ticks after a call", 4, 600, true, true},
      {"no living ally", 4, 10000, false, false},
  };
  for (const auto& r : rows) {
    Allies a;
    // The last call is set back from tick 5000; for example 5000 - 599 = 4401 for the row that
    // stays silent.
    a.g.players[0].last_help_call = a.g.tick - r.since_last;
    a.g.players[1].alive = r.ally_alive;
    // The first in the hash's order stands in the lowest row of cells.
    for (int i = r.enemies - 1; i > 0; --i) a.unit(2, "archer", 30 + i, 40);
    const std::uint32_t first = a.unit(2, "archer", 28.5, 21.5);
    // An enemy citizen beside the city is not counted, so the three-enemy row stays one short of a
    // call.
    a.unit(2, "citizen", 31, 31);  // no fighter
    a.rehash();
    a.core().call_for_help(a.g);
    const auto calls = a.sent<cmd::Help>();
    if (!r.calls) {
      EXPECT_TRUE(calls.empty()) << r.name;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << r.name;
    // The call is placed where the first enemy in the hash's order stands, not at the city.
    EXPECT_EQ(calls[0].x, a.g.u(first).x) << r.name;
    EXPECT_EQ(calls[0].z, a.g.u(first).z) << r.name;
  }
}

// ---------------------------------------------------------------- answering

TEST(AiAnswerHelp, EachYoungCallOfAnAllyIsAnsweredOnce) {
  // The answered key is the caller's slot and the call's tick joined by a colon. The tick is
  // printed as it is, so 1234.5 keeps its fraction.
  const struct {
    const char* name;
    std::int32_t from;
    double age;
    double tick;
    std::string key;  // empty: not answered
  } rows[] = {
      {"600 ticks old", 1, 600, 1234, "1:1234"},
      {"601 ticks old", 1, 601, 1234, ""},
      {"a fractional tick", 1, 0, 1234.5, "1:1234.5"},
      {"the player's own call", 0, 0, 1234, ""},
      {"an enemy's call", 2, 0, 1234, ""},
  };
  for (const auto& r : rows) {
    Allies a;
    // The call ends up exactly age ticks old: with 600, the tick is 1234 + 600 = 1834 and the call
    // is still answered; with 601, the tick is 1835 and it is not.
    a.g.tick = r.tick + r.age;
    a.g.help_calls.push_back({.from = r.from, .x = 20, .z = 20, .tick = r.tick});
    // Four hard soldiers stand from (30, 20) to (33, 20). The two nearest the call at (20, 20),
    // army[0] and army[1], are the ones sent.
    const Ids army = a.soldiers(4, 30, 20);
    a.rehash();
    a.core().answer_help(a.g, army, a.me.expeditions);
    const auto moves = a.sent<cmd::Move>();
    if (r.key.empty()) {
      EXPECT_TRUE(moves.empty()) << r.name;
      EXPECT_TRUE(a.core().answered.empty()) << r.name;
      continue;
    }
    ASSERT_EQ(moves.size(), 1u) << r.name;
    EXPECT_EQ(moves[0].ids, (Ids{army[0], army[1]})) << r.name;
    EXPECT_EQ(moves[0].x, 20);
    EXPECT_EQ(moves[0].attack_move, true);
    ASSERT_EQ(a.core().answered.size(), 1u) << r.name;
    EXPECT_EQ(a.core().answered.begin()->first, r.key) << r.name;
    // The answered entry keeps the call's own tick, so the entry ages with the call.
    EXPECT_EQ(a.core().answered.begin()->second, r.tick) << r.name;
    // Answered once: the next turn sends nobody.
    a.g.pending_commands.clear();
    a.core().answer_help(a.g, army, a.me.expeditions);
    EXPECT_TRUE(a.g.pending_commands.empty()) << r.name;
  }
}

// Soldiers stand in a column south of the call at (10, 10), 0.5 apart. The number sent depends on
// the level and the number of free soldiers, and 3 soldiers on easy or 1 on hard sends nobody.
TEST(AiAnswerHelp, AShareOfTheFreeSoldiersOfTheCallsLandMass) {
  const struct {
    AiLevel level;
    int free;
    std::size_t sent;
  } rows[] = {{AiLevel::hard, 9, 5},     {AiLevel::easy, 3, 0},     {AiLevel::easy, 7, 3},
              {AiLevel::moderate, 5, 2}, {AiLevel::expert, 40, 12}, {AiLevel::hard, 1, 0}};
  for (const auto& r : rows) {
    Allies a(r.level);
    a.g.help_calls.push_back({.from = 1, .x = 10, .z = 10, .tick = a.g.tick});
    // Farther first in the list, so that the closest are the last made.
    Ids army;
    // The closest soldier is made last, so the expected ids are read from the back of army.
    for (int i = r.free - 1; i >= 0; --i) army.push_back(a.unit(0, "hoplite", 10, 12 + 0.5 * i));
    a.core().answer_help(a.g, army, a.me.expeditions);
    const auto moves = a.sent<cmd::Move>();
    if (r.sent == 0) {
      EXPECT_TRUE(moves.empty()) << r.free;
      EXPECT_EQ(a.core().answered.size(), 1u);  // seen, and not answered again
      continue;
    }
    ASSERT_EQ(moves.size(), 1u) << r.free;
    // The first r.sent ids from the back are the r.sent nearest soldiers, listed nearest first.
    EXPECT_EQ(moves[0].ids, Ids(army.rbegin(), army.rbegin() + static_cast<std::ptrdiff_t>(r.sent)));
  }
}

// Of nine soldiers only five are free. The attacker, the wave member, the raft and the islander
// are passed over.
TEST(AiAnswerHelp, BusySoldiersAndThoseElsewhereStayPut) {
  Allies a;
  a.g.help_calls.push_back({.from = 1, .x = 10, .z = 10, .tick = a.g.tick});
  Ids army = a.soldiers(4, 10, 14);
  const std::uint32_t fighting = a.unit(0, "hoplite", 10, 11);
  // An Attack order keeps this soldier out of the answer.
  a.g.um(fighting).order = ents::Order(ents::order_kind::Attack{.target = army[0]});
  const std::uint32_t in_wave = a.unit(0, "hoplite", 11, 11);
  // A soldier listed among the wave's attackers is kept out of the answer.
  a.core().attackers.insert(in_wave);
  const std::uint32_t raft = a.unit(0, "hoplite", 12, 11);
  // A soldier carried as a raft is kept out of the answer.
  a.g.um(raft).raft_of = core::state::codec::intern("spear");
  const std::uint32_t island = a.unit(0, "hoplite", 58, 10);  // another land mass, no city there
  const std::uint32_t walking = a.unit(0, "hoplite", 13, 11);
  // A Move order does not keep a soldier back: this one counts as free.
  a.g.um(walking).order = ents::Order(ents::order_kind::Move{.x = 40, .z = 40});
  for (const std::uint32_t id : {fighting, in_wave, raft, island, walking}) army.push_back(id);
  a.core().answer_help(a.g, army, a.me.expeditions);
  const auto moves = a.sent<cmd::Move>();
  ASSERT_EQ(moves.size(), 1u);
  // The soldiers are sent nearest first: walking at (13, 11) is about 3.2 from (10, 10), army[0]
  // at (10, 14) is 4 away and army[1] at (11, 14) about 4.1.
  EXPECT_EQ(moves[0].ids, (Ids{walking, army[0], army[1]}));  // ceil(5 x 0.5) = 3
}

// The call at (48.5, 10.5) is on land near the western shore of the strait. Only warships are in
// play, since answer_help gets an empty soldier list.
TEST(AiAnswerHelp, AtLeastOneIdleWarshipSailsToTheWaterNearTheCall) {
  for (const AiLevel level : {AiLevel::easy, AiLevel::expert}) {
    Allies a(level);
    a.g.help_calls.push_back({.from = 1, .x = 48.5, .z = 10.5, .tick = a.g.tick});
    a.unit(0, "trireme", 53.5, 40.5);  // farther
    const std::uint32_t near = a.unit(0, "trireme", 53.5, 12.5);
    const std::uint32_t busy = a.unit(0, "trireme", 52.5, 10.5);
    // A warship with a Move order counts as busy and stays put, even though it is nearest the
    // call.
    a.g.um(busy).order = ents::Order(ents::order_kind::Move{.x = 53.5, .z = 60.5});
    a.core().answer_help(a.g, {}, a.me.expeditions);
    const auto moves = a.sent<cmd::Move>();
    ASSERT_EQ(moves.size(), 1u);
    // easy: max(1, ceil(2 x 0.3)) = 1; expert: ceil(2 x 0.5) = 1
    EXPECT_EQ(moves[0].ids, Ids{near});
    EXPECT_EQ(moves[0].attack_move, true);
    EXPECT_EQ(moves[0].x, 51.5);  // the first column of water
    // The water tile chosen stays within 3 rows of the call.
    EXPECT_LE(std::abs(moves[0].z - 10.5), 3.0);
  }
  Allies inland;  // no water within 8 tiles of the call
  inland.g.help_calls.push_back({.from = 1, .x = 20, .z = 10, .tick = inland.g.tick});
  inland.unit(0, "trireme", 53.5, 12.5);
  inland.core().answer_help(inland.g, {}, inland.me.expeditions);
  EXPECT_TRUE(inland.g.pending_commands.empty());
}

// A foe near the city stops any answer on this turn. The call stays pending and is answered once
// the foe is gone.
TEST(AiAnswerHelp, AThreatenedPlayerKeepsTheCallForLater) {
  Allies a;
  a.g.help_calls.push_back({.from = 1, .x = 10, .z = 10, .tick = a.g.tick});
  a.core().answered.emplace("1:100", 100.0);  // long expired
  a.core().answered.emplace("1:4400", 4400.0);
  const Ids army = a.soldiers(4, 10, 14);
  // The enemy archer at (34, 34) stands next to the capital's centre at (32, 32).
  const std::uint32_t foe = a.unit(2, "archer", 34, 34);
  a.rehash();
  a.core().answer_help(a.g, army, a.me.expeditions);
  EXPECT_TRUE(a.g.pending_commands.empty());
  // At tick 5000 the entry from tick 100 is dropped and the one from 4400, 600 ticks old, stays,
  // even on a turn that answers nothing.
  ASSERT_EQ(a.core().answered.size(), 1u);
  EXPECT_EQ(a.core().answered.begin()->first, "1:4400");
  a.g.um(foe).alive = false;
  a.rehash();
  // Ten ticks later the call made at tick 5000 is only 10 ticks old and still young enough to
  // answer.
  a.g.tick += 10;
  a.core().answer_help(a.g, army, a.me.expeditions);
  EXPECT_EQ(a.sent<cmd::Move>().size(), 1u);
  // The key carries the call's tick of 5000, not the tick of the answer.
  EXPECT_TRUE(a.core().answered.contains("1:5000"));
}

}  // namespace
}  // namespace ai_help_test
