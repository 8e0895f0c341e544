// The computer player's home defence: the threat to its cities, the free
// soldiers it sends against it, the hunt for the leaders, recruiters and
// camps of risings against it, and the smugglers it sends abroad.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/tests/ai_turn_fixture.hpp"
#include "core/tests/expedition_fixture.hpp"
#include "core/tests/game_fixture.hpp"

namespace ai_defence_test {
namespace {

namespace ai = core::ai::ai;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace cmd = core::sim::commands::cmd;
using core::sim::player::AiLevel;
using core::sim::rebellion::Movement;
using core::sim::rebellion::MovementStage;
using expedition_fixture::Chart;
using Ids = std::vector<std::uint32_t>;

// 64 x 64: land for z 0-47 and a sea below; an island at x 50-60, z 4-12.
// Slot 0 (the computer player) has its capital with its centre at (32, 45),
// at war with slot 1; slot 2 is at peace and plays the risings.
Chart home_chart() {
  Chart c(64, 64);
  // Paints land over x 0-45 and z 0-47, leaving everything from z 48 down as sea, then the island
  // block; paint returns the chart, so the calls chain.
  c.paint(0, 0, 45, 47).paint(50, 4, 60, 12);
  return c;
}

// A fresh world for each test: three slots, fog grids, slot 0's capital city, war between slots 0
// and 1, and a hard-level computer player for slot 0, made ready for its turn.
struct Home {
  // g is declared after w, so the reference binds to a world that is already constructed.
  game_fixture::World w{home_chart().views(), 3};
  game::Game& g = w.g;
  ai::AiPlayer me;
  std::uint32_t city = 0;

  Home() {
    w.add_fog_grids();
    city = w.add_building(0, "city", 30, 43);
    g.bm(city).capital = true;
    w.set_relation(0, 1, game::WAR);
    // Navigation components are refreshed only once the map and the city exist, and before the
    // computer player is created.
    g.nav.refresh_components();
    me = ai::AiPlayer::create(g, 0, AiLevel::hard);
    ai_turn_fixture::ready(me.core, g);
  }
  // Runs the fixture's ready step again on every call, so each check reads a core prepared against
  // the game as it now stands.
  ai::AiCore& core() { return ai_turn_fixture::ready(me.core, g); }
  // add_building takes the footprint corner (30, 43), while b().x and z give the centre, (32, 45)
  // here.
  double cx() const { return g.b(city).x; }
  double cz() const { return g.b(city).z; }

  // Every test unit starts at hp 100, whatever add_unit gave it.
  std::uint32_t unit(std::int32_t owner, const char* type, double x, double z) {
    const std::uint32_t id = w.add_unit(owner, type, x, z);
    g.um(id).hp = 100;
    return id;
  }
  // The unit hash as the step before the computer players' turns leaves it.
  void rehash() {
    // Rebuilt from nothing, so units added since the last call are found; only living units
    // standing outside anything (inside == 0) are hashed.
    g.unit_hash.clear();
    for (const std::uint32_t id : g.units) {
      const ents::Unit& u = g.u(id);
      if (u.alive && u.inside == 0) g.unit_hash.insert(id, u.x, u.z);
    }
  }
  // Replaces whatever order the unit had.
  void order(std::uint32_t id, ents::OrderKind kind) { g.um(id).order = ents::Order(std::move(kind)); }
  Ids army() const {
    Ids out;
    for (const std::uint32_t id : g.units) {
      const ents::Unit& u = g.u(id);
      if (u.owner == 0 && u.alive && u.def->attack > 0) out.push_back(id);
    }
    return out;
  }
  void see_all() {
    // Fills slot 0's whole vision grid with 2; the hunt_camps tests need this to see their
    // targets, and the fogged case further down leaves the grid untouched.
    for (auto& t : g.player_vision(0).data) t = 2;
  }
  template <class C>
  std::vector<C> sent() const {
    return game_fixture::sent<C>(g);
  }
};

// ---------------------------------------------------------------- threat and defence

TEST(AiThreat, EnemyFightersWithinSixteenTilesOfACity) {
  const struct {
    const char* name;
    std::int32_t owner;
    const char* type;
    double dist;
    bool threat;
  } rows[] = {
      {"an enemy archer at 15.9", 1, "archer", 15.9, true},
      {"an enemy archer at 16.1", 1, "archer", 16.1, false},
      {"an enemy citizen", 1, "citizen", 5, false},
      {"an enemy unit without attack", 1, "smuggler", 5, false},
      {"an archer of a player at peace", 2, "archer", 5, false},
  };
  // Each row gets its own Home, so no unit from an earlier row can be hashed or picked.
  for (const auto& r : rows) {
    Home h;
    // The unit stands due west of the city centre at the row's distance, so 15.9 falls inside the
    // 16-tile radius and 16.1 outside it.
    const std::uint32_t id = h.unit(r.owner, r.type, h.cx() - r.dist, h.cz());
    h.rehash();
    EXPECT_EQ(h.core().threat(h.g), r.threat ? std::optional(id) : std::nullopt) << r.name;
  }
}

TEST(AiThreat, NoCityNoThreatAndTheHashOrderPicksTheFirst) {
  Home h;
  // Two enemies: the one in the lower cell row is visited first, whatever
  // the creation order.
  h.unit(1, "archer", h.cx(), h.cz() + 6);
  const std::uint32_t north = h.unit(1, "archer", h.cx(), h.cz() - 6);
  h.rehash();
  EXPECT_EQ(h.core().threat(h.g), north);
  // With the only city dead there is nothing to defend, so the hashed enemies no longer count as a
  // threat.
  h.g.bm(h.city).alive = false;
  EXPECT_EQ(h.core().threat(h.g), std::nullopt);
}

TEST(AiDefend, FreeSoldiersAttackMoveOnTheThreat) {
  Home h;
  // The foe stands about 10.4 tiles from the city centre (hypot of 10 and 3), well inside the
  // 16-tile threat radius.
  const std::uint32_t foe = h.unit(1, "archer", h.cx() - 10, h.cz() - 3);
  const std::uint32_t idle = h.unit(0, "hoplite", 20, 20);
  const std::uint32_t walking = h.unit(0, "hoplite", 21, 20);
  // A unit that is only walking still counts as free.
  h.order(walking, ents::order_kind::Move{.x = 5, .z = 5});
  const std::uint32_t fighting = h.unit(0, "hoplite", 22, 20);
  h.order(fighting, ents::order_kind::Attack{.target = foe});
  const std::uint32_t in_wave = h.unit(0, "hoplite", 23, 20);
  // Already in the attack wave, so it is held back.
  h.core().attackers.insert(in_wave);
  const std::uint32_t raft = h.unit(0, "hoplite", 24, 20);
  // A raft crew member, so it is held back.
  h.g.um(raft).raft_of = core::state::codec::intern("spear");
  // The island forms its own land mass, so this unit is not sent from there.
  const std::uint32_t abroad = h.unit(0, "hoplite", 55.5, 8.5);  // on the island: no city there
  h.rehash();
  h.core().defend(h.g, {idle, walking, fighting, in_wave, raft, abroad}, h.me.expeditions);
  const auto moves = h.sent<cmd::Move>();
  ASSERT_EQ(moves.size(), 1u);
  // Only idle and walking are sent, in one command and in the order given.
  EXPECT_EQ(moves[0].ids, (Ids{idle, walking}));
  EXPECT_EQ(moves[0].x, h.g.u(foe).x);
  EXPECT_EQ(moves[0].z, h.g.u(foe).z);
  EXPECT_EQ(moves[0].attack_move, true);
  // No queue flag, so the move replaces the soldiers' current orders.
  EXPECT_EQ(moves[0].queue, std::nullopt);
}

TEST(AiDefend, AShipIsMetOnTheNearestLandWithinTenTiles) {
  {
    Home h;
    const std::uint32_t soldier = h.unit(0, "hoplite", 20, 20);
    // At z 53.5 the ship lies 8.5 from the city centre, which is within 16, and 6 rows past the
    // last land row, z 47.5.
    h.unit(1, "trireme", h.cx() + 0.5, 53.5);  // 6 tiles off the coast
    h.rehash();
    h.core().defend(h.g, {soldier}, h.me.expeditions);
    const auto moves = h.sent<cmd::Move>();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].z, 47.5);  // the last row of land
    // The landing point is a tile centre (fraction .5) no more than 6 tiles sideways from the
    // ship.
    EXPECT_LE(std::abs(moves[0].x - (h.cx() + 0.5)), 6.0);
    EXPECT_EQ(moves[0].x - std::floor(moves[0].x), 0.5);
    EXPECT_EQ(moves[0].attack_move, true);
  }
  {
    Home h;
    const std::uint32_t soldier = h.unit(0, "hoplite", 20, 20);
    // Here the ship is 13.5 from the city centre, still a threat, but 58.5 - 47.5 = 11 rows off
    // the coast, beyond the ten-tile reach.
    h.unit(1, "trireme", h.cx(), 58.5);  // within 16 of the city, 11 rows off the coast
    h.rehash();
    ASSERT_TRUE(h.core().threat(h.g));
    h.core().defend(h.g, {soldier}, h.me.expeditions);
    // A threat with no land within ten tiles sends nobody.
    EXPECT_TRUE(h.g.pending_commands.empty());
  }
}

// ---------------------------------------------------------------- rebels

struct Rising : Home {
  std::uint32_t leader = 0;
  Rising() {
    leader = unit(2, "usurper", 10, 10);
    // A rising for slot 2 in its leader stage, with the leader at (10, 10), far from the capital.
    g.movements.push_back(Movement{.slot = 2, .parent = 0, .leader = leader, .stage = MovementStage::leader});
  }
};

TEST(AiHuntRebels, KeepsThreeHuntersOnTheLeaderFromItsLandMass) {
  const struct {
    int hunting;
    std::vector<int> sent;  // indexes into the free soldiers, closest first
  } rows[] = {{3, {}}, {2, {0}}, {1, {0, 1}}, {0, {0, 1, 2}}};
  for (const auto& r : rows) {
    Rising h;
    Ids army;
    // Soldiers already attacking the leader count towards the three hunters.
    for (int i = 0; i < r.hunting; ++i) {
      army.push_back(h.unit(0, "hoplite", 30 + i, 30));
      h.order(army.back(), ents::order_kind::Attack{.target = h.leader});
    }
    // Distances from the leader: near 2, mid 10, far 30. The island soldier stands on another land
    // mass and the bomber is not a land unit, so neither is ever sent.
    const std::uint32_t far = h.unit(0, "hoplite", 40, 10);
    const std::uint32_t near = h.unit(0, "hoplite", 12, 10);
    const std::uint32_t mid = h.unit(0, "hoplite", 20, 10);
    const std::uint32_t island = h.unit(0, "hoplite", 51.5, 5.5);
    const std::uint32_t plane = h.unit(0, "bomber", 11, 10);  // not of the land
    for (const std::uint32_t id : {far, near, mid, island, plane}) army.push_back(id);
    h.core().hunt_rebels(h.g, army, h.me.expeditions);
    const Ids closest{near, mid, far};
    const auto attacks = h.sent<cmd::Attack>();
    if (r.sent.empty()) {
      EXPECT_TRUE(attacks.empty()) << r.hunting;
      continue;
    }
    // For example, with 1 hunter already out, two more are needed, so one Attack sends near and
    // mid.
    ASSERT_EQ(attacks.size(), 1u) << r.hunting;
    Ids want;
    for (const int i : r.sent) want.push_back(closest[static_cast<std::size_t>(i)]);
    EXPECT_EQ(attacks[0].ids, want) << r.hunting;
    EXPECT_EQ(attacks[0].target, h.leader);
  }
}

TEST(AiHuntRebels, NoHuntForAFinishedRisingOrADeadLeader) {
  Rising h;
  const Ids army{h.unit(0, "hoplite", 12, 10)};
  // A rising that is done, then a camp whose leader is dead, then a leader id that names no unit:
  // each of the three calls must send nothing.
  h.g.movements[0].stage = MovementStage::done;
  h.core().hunt_rebels(h.g, army, h.me.expeditions);
  h.g.movements[0].stage = MovementStage::camp;
  h.g.um(h.leader).alive = false;
  h.core().hunt_rebels(h.g, army, h.me.expeditions);
  h.g.movements[0].leader = 999;  // names nothing
  h.core().hunt_rebels(h.g, army, h.me.expeditions);
  EXPECT_TRUE(h.g.pending_commands.empty());
}

TEST(AiHuntCamps, RecruitersGetTwoPursuersWhenSeen) {
  for (const int pursuing : {0, 1, 2}) {
    Rising h;
    h.see_all();
    const std::uint32_t recruiter = h.unit(2, "agitator", 20, 20);
    // The recruiter is known to the hunt through the movement's recruiter list.
    h.g.movements[0].recruiters.push_back({.units = {recruiter}});
    Ids army;
    for (int i = 0; i < pursuing; ++i) {
      army.push_back(h.unit(0, "hoplite", 10, 30 + i));
      // Capture orders on the recruiter count as pursuers.
      h.order(army.back(), ents::order_kind::Capture{.target = recruiter});
    }
    const std::uint32_t far = h.unit(0, "hoplite", 20, 40);
    const std::uint32_t near = h.unit(0, "hoplite", 20, 22);
    // Busy is the closest, at distance 1, yet it never appears in the expected lists, because a
    // moving soldier is not taken for a capture.
    const std::uint32_t busy = h.unit(0, "hoplite", 20, 21);
    h.order(busy, ents::order_kind::Move{.x = 1, .z = 1});
    army.insert(army.end(), {far, near, busy});
    h.core().hunt_camps(h.g, army);
    const auto captures = h.sent<cmd::Capture>();
    // Two pursuers in all: 0 pursuing sends near then far, 1 sends near, 2 sends nobody.
    const Ids want = pursuing == 0 ? Ids{near, far} : pursuing == 1 ? Ids{near} : Ids{};
    if (want.empty()) {
      EXPECT_TRUE(captures.empty());
    } else {
      ASSERT_EQ(captures.size(), 1u) << pursuing;
      EXPECT_EQ(captures[0].ids, want);
      EXPECT_EQ(captures[0].target, recruiter);
    }
  }
  Rising unseen;  // fog hides the recruiter
  const std::uint32_t recruiter = unseen.unit(2, "agitator", 20, 20);
  unseen.g.movements[0].recruiters.push_back({.units = {recruiter}});
  unseen.core().hunt_camps(unseen.g, {unseen.unit(0, "hoplite", 20, 22)});
  EXPECT_TRUE(unseen.g.pending_commands.empty());
}

struct Camp : Rising {
  std::uint32_t hq = 0;
  Camp() {
    // The camp's headquarters belongs to slot 2, and the rising moves to its camp stage.
    hq = w.add_building(2, "rebel_hq", 4, 20);
    g.movements[0].hq = hq;
    g.movements[0].stage = MovementStage::camp;
  }
};

TEST(AiHuntCamps, AKnownCampIsAttackedByUpToHalfTheArmy) {
  {
    Camp h;
    h.see_all();
    // Slot 0 is listed as knowing where the camp is.
    h.g.movements[0].revealed = {0};
    Ids army;
    // Twenty soldiers in a row, x 10 to 29, so a lower index means closer to the camp at (4, 20).
    for (int i = 0; i < 20; ++i) army.push_back(h.unit(0, "hoplite", 10 + i, 30));
    h.order(army[0], ents::order_kind::Attack{.target = h.hq});
    h.order(army[1], ents::order_kind::Attack{.target = h.hq});
    h.core().hunt_camps(h.g, army);
    const auto attacks = h.sent<cmd::Attack>();
    ASSERT_EQ(attacks.size(), 1u);
    EXPECT_EQ(attacks[0].target, h.hq);
    // Half of 20 is 10; 2 already attack, so 8 more go: army[2] to army[9].
    EXPECT_EQ(attacks[0].ids, Ids(army.begin() + 2, army.begin() + 10));  // 8 more, closest first
  }
  {
    Camp h;
    h.see_all();
    h.g.movements[0].revealed = {0};
    Ids army;
    // Here x runs from 30 down to 26, so army[4] is closest and army[0] farthest.
    for (int i = 0; i < 5; ++i) army.push_back(h.unit(0, "hoplite", 30 - i, 30));
    h.order(army[4], ents::order_kind::Attack{.target = h.leader});  // fighting elsewhere
    h.order(army[0], ents::order_kind::Move{.x = 50, .z = 50});      // busy, but may be taken
    h.core().hunt_camps(h.g, army);
    const auto attacks = h.sent<cmd::Attack>();
    ASSERT_EQ(attacks.size(), 1u);
    // All four remaining soldiers go, closest first, including the one with a Move order; the one
    // attacking the leader stays.
    EXPECT_EQ(attacks[0].ids, (Ids{army[3], army[2], army[1], army[0]}));
  }
}

TEST(AiHuntCamps, ARumouredCampIsSweptByTheFirstScout) {
  const struct {
    double tick;
    double angle;
  } rows[] = {{0, 0}, {89, 0}, {90, 2.1}, {179, 2.1}, {180, 4.2}};
  for (const auto& r : rows) {
    Camp h;  // revealed, but out of sight: scouted, not attacked
    h.g.movements[0].revealed = {0};
    // The rumour's point (100, 100) is the centre the probes circle.
    h.g.players[0].rumours.emplace_back(2, 100, 100, 20);
    h.g.tick = r.tick;
    const std::uint32_t scout = h.unit(0, "scout", 30, 30);
    // A second scout exists, but only the first is sent.
    h.unit(0, "scout", 31, 30);
    // The camp is not in sight (no see_all), so the hoplite is not sent against it.
    h.core().hunt_camps(h.g, {h.unit(0, "hoplite", 5, 22)});
    const auto moves = h.sent<cmd::Move>();
    ASSERT_EQ(moves.size(), 1u) << r.tick;
    EXPECT_EQ(moves[0].ids, Ids{scout});
    // Tick 90 gives angle 2.1: x is about 100 - 0.505 * 12, roughly 93.94, and z about 100 + 0.863
    // * 12, roughly 110.36.
    EXPECT_NEAR(moves[0].x, 100 + std::cos(r.angle) * 12, 1e-12) << r.tick;
    EXPECT_NEAR(moves[0].z, 100 + std::sin(r.angle) * 12, 1e-12) << r.tick;
    EXPECT_EQ(moves[0].attack_move, false);
    EXPECT_TRUE(h.sent<cmd::Attack>().empty());
  }
  Camp h;
  h.g.players[0].rumours.emplace_back(2, 100, 100, 20);
  // With no scout and no army, the capital trains a scout.
  h.core().hunt_camps(h.g, {});  // no scout: the capital trains one
  const auto trains = h.sent<cmd::Train>();
  ASSERT_EQ(trains.size(), 1u);
  EXPECT_EQ(trains[0].building, h.city);
  EXPECT_EQ(trains[0].unit, "scout");
  h.g.pending_commands.clear();
  const std::uint32_t scout = h.unit(0, "scout", 30, 30);
  // A scout that is still moving neither gets a new probe nor causes another to be trained.
  h.g.um(scout).moving = true;  // busy with its last probe
  h.core().hunt_camps(h.g, {});
  EXPECT_TRUE(h.g.pending_commands.empty());
}

// ---------------------------------------------------------------- smugglers

TEST(AiSmugglers, IdleSmugglersGoToTheTargetsNearestCity) {
  Home h;
  // A default Diplomat has no arms target, so the first call below sends nothing.
  core::ai::diplomacy::Diplomat d;
  // This corner city lies nearer the smuggler at (10, 10) than the chosen one does, yet it is
  // passed over.
  h.w.add_building(1, "city", 4, 4);  // farther
  const std::uint32_t near = h.w.add_building(1, "city", 20, 30);
  // An unfinished city is skipped even though it lies closest to the capital.
  h.w.add_building(1, "city", 26, 36);  // nearer, but unfinished
  h.g.bm(h.g.buildings.back()).built = false;
  const std::uint32_t idle = h.unit(0, "smuggler", 10, 10);
  const std::uint32_t busy = h.unit(0, "smuggler", 11, 10);
  h.order(busy, ents::order_kind::Move{.x = 1, .z = 1});
  h.core().smugglers(h.g, d);  // no arms target
  EXPECT_TRUE(h.g.pending_commands.empty());
  d.arms_target = 1;
  // Only the idle smuggler is sent; the one under a Move order is left alone.
  h.core().smugglers(h.g, d);
  const auto sent = h.sent<cmd::Smuggle>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].ids, Ids{idle});
  EXPECT_EQ(sent[0].target, near);

  h.g.pending_commands.clear();
  // Age 4 and a fort are added, yet with every smuggler busy nothing is trained.
  h.order(idle, ents::order_kind::Move{.x = 1, .z = 1});  // all busy: nobody is trained
  h.g.players[0].age = 4;
  h.w.add_building(0, "fort", 20, 20);
  h.core().smugglers(h.g, d);
  EXPECT_TRUE(h.g.pending_commands.empty());

  h.order(idle, ents::order_kind::Idle{});
  // Slot 2 owns no finished city, so there is no destination and nothing is sent.
  d.arms_target = 2;  // a nation without a finished city
  h.core().smugglers(h.g, d);
  EXPECT_TRUE(h.g.pending_commands.empty());
}

}  // namespace
}  // namespace ai_defence_test
