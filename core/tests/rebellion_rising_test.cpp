// The start of a rising, the names it and its state take, and how it ends.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/net/snapshot.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/src/sim/unions.hpp"
#include "core/src/state/codec.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/rebel_names.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/rng.hpp"

namespace rebellion_rising_test {

namespace {

namespace rebellion = core::sim::rebellion;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace ev = core::sim::commands::ev;
namespace opinion = core::sim::opinion;
using game_fixture::World;
using rebellion::Movement;
using rebellion::MovementStage;
using rebellion::RebelEventKind;

// Looks a nation up by id and throws Fatal when it is not defined, so a misspelt id stops the test
// at once.
const data::data::nations::NationDef* nation(std::string_view id) {
  const auto& defs = data::data::nations::NATION_DEFS();
  const auto it = defs.find(id);
  if (it == defs.end()) throw data::util::Fatal("no nation " + std::string(id));
  return it->second;
}

// 90 x 20 tiles of open land: room for cities 60 tiles apart.
std::vector<std::string_view> long_rows() {
  // The rows live in static storage so the returned string_views stay valid after the call.
  static const std::vector<std::string> rows(20, std::string(90, '.'));
  return {rows.begin(), rows.end()};
}

// Four nations (0 to 3) and two free reserve slots (4, 5) of rebel teams.
World rising_world(bool tactics = false,
                   const std::vector<std::string_view>& rows = grid_fixture::plain_rows()) {
  // Six players on the given map with a fixed seed; slots 0 to 3 are nations and 4 and 5 are dead
  // reserve slots, each on a team of its own (104, 105).
  game::GameSettings s;
  s.tactics = tactics;
  s.seed = 11;
  World w(rows, 6, s);
  const std::vector<std::string_view> nations = {"italians", "greeks",   "egyptians",
                                                 "italians", "italians", "greeks"};
  for (std::size_t i = 0; i < w.g.players.size(); ++i) {
    auto& p = w.g.players[i];
    p.nation = nation(nations[i]);
    p.name = "Ruler " + std::to_string(i);
    p.country.country = "Land " + std::to_string(i);
    p.people = "People " + std::to_string(i);
    p.adjective = "Adj" + std::to_string(i);
    // Reserve slots start dead and marked as slots, so begin_rising can take them.
    if (i >= 4) {
      p.slot = true;
      p.alive = false;
      p.team = 100 + static_cast<std::int32_t>(i);
    }
  }
  // Only the four nations get vision grids; the reserve teams get theirs when a rising takes the
  // slot, which the tests check.
  for (std::size_t i = 0; i < 4; ++i)
    w.g.vision.emplace(w.g.players[i].team, core::sim::vision::VisionGrid(w.g.map.w, w.g.map.h, false));
  return w;
}

std::uint32_t city(World& w, std::int32_t owner, double tx, double tz, std::string name,
                   bool capital = false) {
  const std::uint32_t id = w.add_building(owner, "city", tx, tz);
  w.g.bm(id).name = std::move(name);
  w.g.bm(id).capital = capital;
  // A capital is also listed in the owner's capital_ids, which the coup and revival tests read.
  if (capital) w.g.players.at(static_cast<std::size_t>(owner)).capital_ids.push_back(id);
  return id;
}

std::vector<ev::Rebel> rebel_events(const game::Game& g) { return match_fixture::events_of<ev::Rebel>(g); }

// How many draws took the generator from `before` to `after` (up to 10).
int draws_between(data::util::rng::Rng before, const data::util::rng::Rng& after) {
  for (int n = 0; n <= 10; ++n) {
    if (before.s == after.s) return n;
    before.next();
  }
  return -1;
}

// A generator state whose next draw lies in [lo, hi).
std::uint32_t state_drawing(double lo, double hi) {
  // Tries seeds 1, 2, 3, ... and returns the first whose first draw lands in the range; it never
  // returns if none does.
  for (std::uint32_t s = 1;; ++s) {
    data::util::rng::Rng r(s);
    const double v = r.next();
    if (v >= lo && v < hi) return s;
  }
}

// A rising in `slot` against `parent`, alive and in its agitator stage.
Movement& add_rising(World& w, std::int32_t slot, std::int32_t parent,
                     MovementStage stage = MovementStage::agitator) {
  Movement m;
  m.slot = slot;
  m.parent = parent;
  m.stage = stage;
  w.g.movements.push_back(m);
  auto& p = w.g.players.at(static_cast<std::size_t>(slot));
  p.alive = true;
  p.movement = true;
  p.rebel_of = parent;
  return w.g.movements.back();
}

// ---------------------------------------------------------------- starting

TEST(BeginRising, WithoutAFreeSlotNothingChanges) {
  World w = rising_world();
  city(w, 0, 4, 4, "Roma", true);
  const std::uint32_t u = w.add_unit(0, "citizen", 10, 10);
  // Alive, so not free although it is a reserve slot.
  w.g.players[4].alive = true;               // a reserve slot in play
  // Slot 5 stays taken while a row names it, even a finished one.
  add_rising(w, 5, 1, MovementStage::done);  // a finished rising still names its slot
  const auto rng = w.g.rng;
  const double version = w.g.players_version;
  const std::size_t rows = w.g.movements.size();
  rebellion::begin_rising(w.g, 0, u);
  EXPECT_EQ(w.g.rng.s, rng.s);
  EXPECT_EQ(w.g.movements.size(), rows);
  EXPECT_EQ(w.g.u(u).owner, 0);
  EXPECT_EQ(w.g.players_version, version);
  EXPECT_TRUE(rebel_events(w.g).empty());
}

// Two ages: oil for the rising is 0 at age 5 and 100 at age 6; everything else must come out the
// same.
TEST(BeginRising, TakesTheFirstFreeReserveSlotAndBearsANation) {
  struct Case {
    double age;
    double oil;
  };
  for (const Case c : {Case{5, 0}, Case{6, 100}}) {
    World w = rising_world();
    auto& parent = w.g.players[0];
    parent.age = c.age;
    // Of these, the rising keeps only farming and writing.
    parent.techs = {"farming", "monarchy", "writing", "democracy"};
    parent.line_tier.insert_or_assign("citizen", 2);
    parent.arms_cache = 7;
    city(w, 0, 2, 2, "Roma", true);
    city(w, 0, 20, 20, "Ostia");
    const std::uint32_t u = w.add_unit(0, "citizen", 21, 17);
    const auto rng = w.g.rng;
    const double version = w.g.players_version;
    rebellion::begin_rising(w.g, 0, u);

    ASSERT_EQ(w.g.movements.size(), 1u);
    const Movement& m = w.g.movements[0];
    EXPECT_EQ(m.slot, 4);
    EXPECT_EQ(m.parent, 0);
    EXPECT_FALSE(m.liberation);
    EXPECT_EQ(m.origin, -1);
    EXPECT_EQ(m.leader, u);
    EXPECT_EQ(m.stage, MovementStage::agitator);
    EXPECT_EQ(m.target, -1);
    // The movement takes the parent's arms cache whole, and the cache drops to 0.
    EXPECT_EQ(m.arms, 7);
    EXPECT_EQ(m.hq_lost_at, -1e9);
    EXPECT_EQ(m.alarm_at, -1e9);
    EXPECT_EQ(w.g.players[0].arms_cache, 0);

    const auto& r = w.g.players[4];
    EXPECT_TRUE(r.alive && r.movement);
    EXPECT_EQ(r.rebel_of, 0);
    EXPECT_EQ(r.res[3], c.oil);
    EXPECT_EQ(r.res[0], 200);
    EXPECT_EQ(r.res[5], 100);
    EXPECT_EQ(r.age, c.age);
    // techs is read in its own iteration order, so this also checks the order.
    EXPECT_EQ(std::vector<std::string>(r.techs.begin(), r.techs.end()),
              (std::vector<std::string>{"farming", "writing"}));
    EXPECT_EQ(r.line_tier.at("citizen"), 2);
    // The rising keeps the parent's citizen tier and gains a patriot line at tier 0.
    EXPECT_EQ(r.line_tier.at("patriot"), 0);
    EXPECT_EQ(r.approval, 65);
    EXPECT_EQ(r.nation, nation("italians"));
    // A ruler of the parent's nation and the movement's name.
    const auto& rulers = nation("italians")->leaders;
    EXPECT_NE(std::find(rulers.begin(), rulers.end(), r.name), rulers.end());
    EXPECT_FALSE(r.country.country.empty());
    EXPECT_EQ(r.people, "rebels");
    // At war with its parent only; peace with the other nations, and already met with the parent.
    EXPECT_EQ(w.g.relation(4, 0), game::WAR);
    EXPECT_EQ(w.g.relation(4, 1), game::PEACE);
    EXPECT_TRUE(w.g.has_met(4, 0));
    ASSERT_TRUE(w.g.vision.contains(r.team));
    // A new grid with every cell unseen, flagged as fully changed.
    EXPECT_EQ(w.g.vision.at(r.team).data.at(0), 0);
    EXPECT_TRUE(w.g.vision.at(r.team).changed_all);
    EXPECT_EQ(w.g.players_version, version + 1);
    // Ruler's name, then one draw for the movement's name.
    EXPECT_EQ(draws_between(rng, w.g.rng), 2);

    // The unit that started the rising moves to slot 4 as its agitator, with origin and capture
    // time cleared.
    const auto& leader = w.g.u(u);
    EXPECT_EQ(leader.owner, 4);
    EXPECT_EQ(std::string_view(leader.typ), "agitator");
    EXPECT_EQ(leader.origin, -1);
    EXPECT_EQ(leader.captured_at, 0);
    const auto events = rebel_events(w.g);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, RebelEventKind::agitator);
    EXPECT_EQ(events[0].slot, 4);
    // The event names Ostia, the city by the unit, not the capital Roma.
    EXPECT_EQ(events[0].detail, std::optional<std::string>("Ostia"));
  }
}

// Slot 4 is dead but a finished row names it, so the rising takes 5; with no city anywhere the
// event carries no detail.
TEST(BeginRising, SkipsAReserveSlotThatAFinishedRowNames) {
  World w = rising_world();
  add_rising(w, 4, 1, MovementStage::done);
  w.g.players[4].alive = false;
  const std::uint32_t u = w.add_unit(0, "citizen", 10, 10);
  rebellion::begin_rising(w.g, 0, u);
  ASSERT_EQ(w.g.movements.size(), 2u);
  EXPECT_EQ(w.g.movements[1].slot, 5);
  // No city: the event names none.
  EXPECT_EQ(rebel_events(w.g).at(0).detail, std::nullopt);
}

// A captured unit (captured_at set) whose origin is another nation rises for that nation:
// liberation is set and origin names it.
TEST(BeginRising, ACaptiveRisesForItsNation) {
  // Its nation dead: the nation's own slot lives again, names, stock and
  // technologies as they were, at war with the captor.
  {
    World w = rising_world();
    auto& dead = w.g.players[2];
    dead.alive = false;
    dead.res = {1, 2, 3, 4, 5, 6};
    dead.techs = {"monarchy"};
    const std::uint32_t u = w.add_unit(0, "citizen", 10, 10);
    w.g.um(u).captured_at = 50;
    w.g.um(u).origin = 2;
    const auto rng = w.g.rng;
    rebellion::begin_rising(w.g, 0, u);
    ASSERT_EQ(w.g.movements.size(), 1u);
    // The dead nation's own slot is reused instead of a reserve slot.
    EXPECT_EQ(w.g.movements[0].slot, 2);
    EXPECT_TRUE(w.g.movements[0].liberation);
    EXPECT_EQ(w.g.movements[0].origin, 2);
    const auto& p = w.g.players[2];
    EXPECT_EQ(p.country.country, "Land 2");
    EXPECT_EQ(p.res, (core::state::codec::Bag{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(p.techs.contains("monarchy"));
    EXPECT_TRUE(p.alive && p.movement);
    EXPECT_EQ(w.g.relation(2, 0), game::WAR);
    // Reviving takes no draws: the old ruler name and country stand.
    EXPECT_EQ(draws_between(rng, w.g.rng), 0);
    EXPECT_EQ(std::string_view(w.g.u(u).typ), "agitator");
    EXPECT_EQ(w.g.u(u).captured_at, 0);
  }
  // Its nation alive: a reserve slot under its nation's banner, with the
  // captor's age and learning; the name needs no draw.
  {
    World w = rising_world();
    w.g.players[0].age = 3;
    w.g.players[0].techs = {"farming"};
    const std::uint32_t u = w.add_unit(0, "citizen", 10, 10);
    w.g.um(u).captured_at = 50;
    // Origin 1 is alive, so a reserve slot takes the greeks nation of player 1.
    w.g.um(u).origin = 1;
    const auto rng = w.g.rng;
    rebellion::begin_rising(w.g, 0, u);
    const auto& p = w.g.players[4];
    EXPECT_EQ(p.nation, nation("greeks"));
    const auto& rulers = nation("greeks")->leaders;
    EXPECT_NE(std::find(rulers.begin(), rulers.end(), p.name), rulers.end());
    EXPECT_EQ(p.age, 3);
    EXPECT_TRUE(p.techs.contains("farming"));
    // The country name is built from the origin nation's adjective, so only the ruler's name takes
    // a draw.
    EXPECT_EQ(p.country.country, "Adj1 Resistance");
    EXPECT_EQ(draws_between(rng, w.g.rng), 1);
  }
}

// With tactics on, the rising gets a cause and traits, and takes its parent's faith.
TEST(BeginRising, TacticsGiveACauseTraitsAndFaith) {
  World w = rising_world(true);
  w.g.players[0].faith = core::state::codec::intern("hinduism");
  const std::uint32_t u = w.add_unit(0, "citizen", 10, 10);
  rebellion::begin_rising(w.g, 0, u);
  const Movement& m = w.g.movements.at(0);
  // The row's traits must equal a roll for slot 4 and the row's cause; at least one trait is above
  // zero.
  EXPECT_EQ(m.traits, core::sim::rebels::roll_personality(w.g, 4, m.cause));
  EXPECT_GT(m.traits.honour + m.traits.ruthless + m.traits.cunning, 0);
  EXPECT_EQ(std::string_view(w.g.players[4].faith), "hinduism");
}

// Viewers resend faiths on the faith counter: the risen nation's faith
// (and the nation that names a traditional faith) reaches them at once.
TEST(BeginRising, ViewersAreToldTheRisenNationsFaith) {
  // A spectator snapshot (viewer -1) built full once; the next incremental build sends no faiths
  // until the rising changes them.
  World w = rising_world(true);
  w.g.players[0].faith = core::state::codec::intern("hinduism");
  core::net::snapshot::SnapshotView spectator{.viewer = -1};
  spectator.build(w.g, true);
  ASSERT_FALSE(spectator.build(w.g, false).fa);
  rebellion::begin_rising(w.g, 0, w.add_unit(0, "citizen", 10, 10));
  // After the rising the incremental build resends faiths, and slot 4's entry holds hinduism.
  const auto fa = spectator.build(w.g, false).fa;
  ASSERT_TRUE(fa);
  EXPECT_EQ(std::get<1>(fa->at(4)), "hinduism");
}

// ---------------------------------------------------------------- the city a rising can take

TEST(CityToTake, NeedsEnoughRebelsForItsFollowers) {
  struct Case {
    const char* what;
    int cities;  // 1: only the capital-less city B; 2: A and B
    double approval;
    double followers;
    int rebels_b, loyal_b, rebels_a, loyal_a;
    std::optional<int> expect;  // 0: A (the capital), 1: B
  };
  const std::vector<Case> cases = {
      {"a nation's only city", 1, 50, 30, 9, 0, 0, 0, std::nullopt},
      {"15 followers: 3 rebels suffice", 2, 50, 15, 3, 20, 0, 0, 1},
      {"14 followers: 3 are too few", 2, 50, 14, 3, 0, 0, 0, std::nullopt},
      {"14 followers: 5 and half the loyal", 2, 50, 14, 5, 10, 0, 0, 1},
      {"14 followers: 5 against 11 loyal", 2, 50, 14, 5, 11, 0, 0, std::nullopt},
      {"the capital while approval holds", 2, 10, 30, 0, 0, 9, 0, std::nullopt},
      {"the capital under 10 approval", 2, 9, 15, 0, 0, 6, 12, 0},
      {"the capital needs more than 14", 2, 9, 14, 0, 0, 6, 0, std::nullopt},
      {"the most rebels wins", 2, 9, 15, 4, 0, 5, 0, 0},
      {"a tie goes to the first", 2, 9, 15, 5, 0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w = rising_world();
    add_rising(w, 4, 0);
    w.g.players[0].approval = c.approval;
    std::uint32_t a = 0;
    if (c.cities == 2) a = city(w, 0, 2, 2, "A", true);
    const std::uint32_t b = city(w, 0, 20, 20, "B");
    city(w, 1, 2, 20, "Foreign");
    // Puts rebels 3 tiles off in x and z (about 4.24 away) and loyal citizens 4 off in z;
    // odd-numbered rebels are parent units marked for slot 4, so both kinds count.
    auto crowd = [&](std::uint32_t at, int rebels, int loyal) {
      const auto& bd = w.g.b(at);
      for (int i = 0; i < rebels; ++i) {
        // Half the rebels in the rising's own slot, half hidden in the parent's.
        const std::uint32_t id = w.add_unit(i % 2 == 0 ? 4 : 0, "citizen", bd.x + 3, bd.z + 3);
        if (i % 2 == 1) w.g.um(id).rebel = 4;
      }
      for (int i = 0; i < loyal; ++i) w.add_unit(0, "citizen", bd.x, bd.z + 4);
    };
    crowd(b, c.rebels_b, c.loyal_b);
    if (a != 0) crowd(a, c.rebels_a, c.loyal_a);
    // Far rebels and foreigners do not count.
    w.add_unit(4, "citizen", w.g.b(b).x + 14.01, w.g.b(b).z);
    const auto got = rebellion::city_to_take(w.g, 4, 0, c.followers);
    if (!c.expect) {
      EXPECT_EQ(got, std::nullopt);
    } else {
      EXPECT_EQ(got, std::optional<std::uint32_t>(*c.expect == 0 ? a : b));
    }
  }
}

// The third rebel at exactly 14 tiles is the one that brings B to the 3 needed at 15 followers, so
// the reach includes its edge.
TEST(CityToTake, CountsAUnitExactlyAtTheEdge) {
  World w = rising_world();
  add_rising(w, 4, 0);
  city(w, 0, 2, 2, "A", true);
  const std::uint32_t b = city(w, 0, 4, 20, "B");
  const auto& bd = w.g.b(b);
  w.add_unit(4, "citizen", bd.x, bd.z);
  w.add_unit(4, "citizen", bd.x, bd.z);
  w.add_unit(4, "citizen", bd.x + 14, bd.z);
  EXPECT_EQ(rebellion::city_to_take(w.g, 4, 0, 15), std::optional<std::uint32_t>(b));
}

// ---------------------------------------------------------------- freeing slots

TEST(EmptySlot, TakesEverythingAndKeepsANationsLevel) {
  World w = rising_world();
  add_rising(w, 4, 0);
  w.g.players[4].ai = core::sim::player::AiLevel::hard;
  w.g.players[2].ai = core::sim::player::AiLevel::hard;
  const std::uint32_t u = w.add_unit(4, "citizen", 5, 5);
  const std::uint32_t b = w.add_building(4, "barracks", 10, 10);
  w.add_unit(2, "citizen", 6, 6);
  const double version = w.g.players_version;
  rebellion::empty_slot(w.g, 4);
  rebellion::empty_slot(w.g, 2);
  EXPECT_EQ(w.g.unit(u), nullptr);
  EXPECT_FALSE(w.g.b(b).alive);
  EXPECT_FALSE(w.g.players[4].alive || w.g.players[4].movement);
  EXPECT_EQ(w.g.players[4].ai, std::nullopt);
  EXPECT_EQ(w.g.players[2].ai, core::sim::player::AiLevel::hard);
  // One version step per emptied slot.
  EXPECT_EQ(w.g.players_version, version + 2);
  // Slot 6 is beyond the six players and throws Fatal.
  EXPECT_THROW(rebellion::empty_slot(w.g, 6), data::util::Fatal);
}

// Slot 4 here is a breakaway state with a city, a barracks and a unit but no row; uniting it into
// player 1 must clear all of them.
TEST(EmptySlot, AUnionLeavesTheBreakawaysSlotFreeForALaterRising) {
  World w = rising_world();
  city(w, 0, 2, 2, "Roma", true);
  auto& b = w.g.players[4];
  b.alive = true;
  b.rebel_of = 0;
  b.ai = core::sim::player::AiLevel::hard;
  city(w, 4, 20, 20, "Ostia", true);
  w.add_building(4, "barracks", 25, 25);
  w.add_unit(4, "citizen", 22, 24);
  core::sim::unions::unite(w.g, 4, 1);
  EXPECT_FALSE(w.g.players[4].alive || w.g.players[4].movement);
  EXPECT_EQ(w.g.players[4].ai, std::nullopt);
  for (const std::uint32_t id : w.g.units) {
    const auto* u = w.g.unit(id);
    EXPECT_FALSE(u != nullptr && u->owner == 4);
  }
  for (const std::uint32_t id : w.g.buildings) EXPECT_FALSE(w.g.b(id).alive && w.g.b(id).owner == 4);
  const std::uint32_t next = w.add_unit(0, "citizen", 5, 8);
  // The next rising takes slot 4 again, since it is now dead and no row names it.
  rebellion::begin_rising(w.g, 0, next);
  ASSERT_EQ(w.g.movements.size(), 1u);
  EXPECT_EQ(w.g.movements[0].slot, 4);
}

// A finished row with no units has its slot freed and its buildings killed; a row still at the
// leader stage stays even without units.
TEST(RebelsGone, FreesAFinishedRisingWithoutUnits) {
  World w = rising_world();
  add_rising(w, 4, 0, MovementStage::done);
  const std::uint32_t hq = w.add_building(4, "barracks", 10, 10);
  add_rising(w, 5, 1, MovementStage::leader);  // no units, but still under way
  rebellion::rebels_gone(w.g);
  EXPECT_FALSE(w.g.players[4].alive);
  EXPECT_FALSE(w.g.b(hq).alive);
  EXPECT_TRUE(w.g.players[5].alive);
}

// dev_rising fills the capital's nation up to eight citizens, starts a rising in slot 4 from one
// of them and marks four of the rest as its hidden rebels, with 2000 of each resource.
TEST(DevRising, FillsTheCapitalThenRises) {
  World w = rising_world();
  const std::uint32_t capital = city(w, 0, 10, 4, "Roma", true);
  for (int i = 0; i < 3; ++i) w.add_unit(0, "citizen", 4 + i, 20);
  const std::int32_t slot = rebellion::dev_rising(w.g, 0);
  ASSERT_EQ(slot, 4);
  std::size_t citizens = 0, hidden = 0;
  for (const std::uint32_t id : w.g.units) {
    const auto* u = w.g.unit(id);
    if (u == nullptr || u->owner != 0) continue;
    ++citizens;
    if (u->rebel == 4) ++hidden;
  }
  EXPECT_EQ(citizens, 7u);  // eight, less the agitator
  EXPECT_EQ(hidden, 4u);
  EXPECT_EQ(w.g.players[4].res, (core::state::codec::Bag{2000, 2000, 2000, 2000, 2000, 2000}));
  (void)capital;

  // Without a capital nobody is spawned: five citizens are too few.
  World few = rising_world();
  // No capital, so no citizens are added, and five alone are too few: -1 and no row.
  for (int i = 0; i < 5; ++i) few.add_unit(0, "citizen", 4 + i, 20);
  EXPECT_EQ(rebellion::dev_rising(few.g, 0), -1);
  EXPECT_TRUE(few.g.movements.empty());
}

// ---------------------------------------------------------------- names

TEST(RisingNames, ContextSideHighlandPlaceAndRoot) {
  World w = rising_world();
  Movement m;
  m.parent = 0;
  // One city: no side anywhere; no city at all: the country is the place.
  EXPECT_EQ(rebellion::name_context(w.g, m, std::nullopt, 1, 1).place, "Land 0");
  // With one city there is no side at any point.
  const std::uint32_t west = city(w, 0, 2, 14, "West");
  EXPECT_EQ(rebellion::name_context(w.g, m, std::nullopt, 30, 30).side, std::nullopt);
  const std::uint32_t east = city(w, 0, 22, 14, "East");
  const double mx = (w.g.b(west).x + w.g.b(east).x) / 2, mz = w.g.b(west).z;
  const double range = w.g.b(east).x - w.g.b(west).x;
  // At the midpoint between West and East no side is chosen; 0.3 of their spacing toward West
  // gives West, with West as the place.
  EXPECT_EQ(rebellion::name_context(w.g, m, std::nullopt, mx, mz).side, std::nullopt);
  const auto ctx = rebellion::name_context(w.g, m, std::nullopt, mx - 0.3 * range, mz + 0.1);
  EXPECT_EQ(ctx.side, data::data::rebel_names::Compass::West);
  EXPECT_EQ(ctx.place, "West");
  // A given name takes the place of the city name.
  EXPECT_EQ(rebellion::name_context(w.g, m, std::string_view("Named"), mx, mz).place, "Named");

  // The corner tile's window holds 25 tiles of the map.
  for (const int high : {6, 7}) {
    // Every tile set to 1, then `high` tiles of the corner's 5 x 5 window set to 7: 6 of them do
    // not make highland, 7 do.
    std::fill(w.g.map.tiles.begin(), w.g.map.tiles.end(), 1);
    int put = 0;
    for (std::size_t z = 0; z < 5 && put < high; ++z)
      for (std::size_t x = 0; x < 5 && put < high; ++x, ++put) w.g.map.tiles.at(z * w.g.map.w + x) = 7;
    EXPECT_EQ(rebellion::name_context(w.g, m, std::nullopt, 0.5, 0.5).highland, high == 7) << high;
  }

  struct Root {
    const char* nation;
    bool reserve;
    const char* country;
    const char* root;
  };
  // Britain always names the British root; a reserve slot's "Free State of Ostia" and "Ostia" both
  // give Ostia; a nation's "Land of Rome" stays whole.
  for (const Root r :
       {Root{"british", false, "Whatever", "Britain"}, Root{"italians", true, "Free State of Ostia", "Ostia"},
        Root{"italians", true, "Ostia", "Ostia"}, Root{"italians", false, "Land of Rome", "Land of Rome"}}) {
    auto& p = w.g.players[0];
    p.nation = nation(r.nation);
    p.slot = r.reserve;
    p.country.country = r.country;
    EXPECT_EQ(rebellion::name_context(w.g, m, std::nullopt, 1, 1).root, r.root) << r.country;
  }
}

// leader_name picks an unborne ruler name of the nation; when none is left, or the nation is
// unknown, it returns "Computer".
TEST(RisingNames, RulersNobodyBears) {
  const auto& rulers = nation("italians")->leaders;
  data::util::rng::Rng rng(99);
  const std::function<double()> draw = [&] { return rng.next(); };
  std::vector<std::string> all;
  for (const char* suffix : {"", " II", " III", " IV", " V", " VI"})
    for (const auto& r : rulers) all.push_back(r + suffix);
  auto before = rng;
  // Each name with no numeral up to " VI" is borne, so none is left and no draw is taken.
  EXPECT_EQ(rebellion::leader_name("italians", all, draw), "Computer");
  EXPECT_EQ(rng.s, before.s);
  // Upper case counts as the same name.
  for (auto& name : all) {
    for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  // The same list in upper case still counts as borne.
  EXPECT_EQ(rebellion::leader_name("italians", all, draw), "Computer");
  EXPECT_EQ(rebellion::leader_name("nobody", {}, draw), "Computer");

  // Every bare and " II" name borne, one ruler's in lower case: " III".
  std::vector<std::string> two;
  for (const auto& r : rulers) {
    two.push_back(r);
    two.push_back(r + " II");
  }
  two.front() = "augustus";
  before = rng;
  const std::string got = rebellion::leader_name("italians", two, draw);
  // With every bare and " II" name borne, one draw picks the name, which takes " III".
  EXPECT_EQ(draws_between(before, rng), 1);
  EXPECT_EQ(got.substr(got.size() - 4), " III");
}

// ---------------------------------------------------------------- outcomes

TEST(Secede, ALiberationGoesHome) {
  World w = rising_world();
  city(w, 0, 2, 2, "Roma", true);
  const std::uint32_t c = city(w, 0, 20, 20, "Ostia");
  Movement& row = add_rising(w, 4, 0, MovementStage::leader);
  row.liberation = true;
  row.origin = 1;
  // secede works on this copy, and its stage is what the test checks.
  Movement m = row;
  const std::uint32_t leader = w.add_unit(4, "pretender", 21, 17);
  const std::uint32_t follower = w.add_unit(4, "citizen", 21, 18);
  m.leader = leader;
  const std::uint32_t hidden = w.add_unit(0, "citizen", 22, 18);
  w.g.um(hidden).rebel = 4;
  w.g.um(follower).origin = 1;
  rebellion::secede(w.g, m, c);
  EXPECT_EQ(w.g.b(c).owner, 1);
  for (const std::uint32_t id : {leader, follower, hidden}) {
    EXPECT_EQ(w.g.u(id).owner, 1);
    // Origins are cleared on every unit handed over, and the pretender becomes a citizen.
    EXPECT_EQ(w.g.u(id).origin, -1);
  }
  EXPECT_EQ(std::string_view(w.g.u(leader).typ), "citizen");
  EXPECT_FALSE(w.g.players[4].alive);
  EXPECT_EQ(m.stage, MovementStage::done);
  const auto events = rebel_events(w.g);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, RebelEventKind::liberated);
  EXPECT_EQ(events[0].to, std::optional<std::int32_t>(1));
}

// When the origin is the row's own slot, slot 2 keeps the city itself as its capital and stops
// being a movement, keeping its name and AI level with no draws.
TEST(Secede, ARevivedNationTakesTheCityItself) {
  World w = rising_world();
  city(w, 0, 2, 2, "Roma", true);
  const std::uint32_t c = city(w, 0, 20, 20, "Ostia");
  w.g.players[2].ai = core::sim::player::AiLevel::easy;
  Movement m = add_rising(w, 2, 0, MovementStage::leader);
  m.liberation = true;
  m.origin = 2;
  const auto rng = w.g.rng;
  rebellion::secede(w.g, m, c);
  EXPECT_EQ(w.g.b(c).owner, 2);
  EXPECT_TRUE(w.g.b(c).capital);
  EXPECT_EQ(w.g.players[2].capital_ids, std::vector<std::uint32_t>{c});
  EXPECT_FALSE(w.g.players[2].movement);
  EXPECT_EQ(w.g.players[2].country.country, "Land 2");
  EXPECT_EQ(w.g.players[2].ai, core::sim::player::AiLevel::easy);
  EXPECT_EQ(draws_between(rng, w.g.rng), 0);
  const auto events = rebel_events(w.g);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, RebelEventKind::revived);
  EXPECT_EQ(events[0].detail, std::optional<std::string>("Ostia"));
}

// With the forced draw in [0.5, 0.79), an earlier breakaway of the same parent 59 tiles away takes
// the city, while one 60 tiles away does not.
TEST(Secede, AnEarlierBreakawayNearbyMayTakeTheCity) {
  // A draw between 0.2 and 0.8: the near state takes the city, the far
  // one does not.
  const std::uint32_t forced = state_drawing(0.5, 0.79);
  for (const double gap : {59.0, 60.0}) {
    SCOPED_TRACE(gap);
    // The wide map leaves room for a city 60 tiles east of Ostia.
    World w = rising_world(false, long_rows());
    city(w, 0, 2, 2, "Roma", true);
    const std::uint32_t c = city(w, 0, 2, 12, "Ostia");
    auto& earlier = w.g.players[5];
    earlier.alive = true;
    earlier.rebel_of = 0;
    const std::uint32_t theirs = w.add_building(5, "city", 2 + gap, 12);
    w.g.players[0].ai = core::sim::player::AiLevel::hard;
    Movement m = add_rising(w, 4, 0, MovementStage::leader);
    const std::uint32_t rebel = w.add_unit(4, "citizen", 4, 16);
    // Checks the gap is measured between the cities' x coordinates as placed.
    ASSERT_EQ(w.g.b(theirs).x - w.g.b(c).x, gap);
    w.g.rng.s = forced;
    const auto rng = w.g.rng;
    rebellion::secede(w.g, m, c);
    const auto events = rebel_events(w.g);
    ASSERT_EQ(events.size(), 1u);
    // Joining: city and rebels go to slot 5, slot 4 dies, and only the join draw is taken.
    if (gap < 60) {
      EXPECT_EQ(w.g.b(c).owner, 5);
      EXPECT_EQ(w.g.u(rebel).owner, 5);
      EXPECT_FALSE(w.g.players[4].alive);
      EXPECT_EQ(events[0].kind, RebelEventKind::joined);
      EXPECT_EQ(events[0].slot, 5);
      EXPECT_EQ(draws_between(rng, w.g.rng), 1);
    } else {
      EXPECT_EQ(w.g.b(c).owner, 4);
      EXPECT_EQ(events[0].kind, RebelEventKind::seceded);
      // A reserve slot turned nation: the parent's level, a state's name.
      EXPECT_EQ(w.g.players[4].ai, core::sim::player::AiLevel::hard);
      // Seceding: the reserve slot becomes a nation with its parent's AI level and a state's name.
      const int n = draws_between(rng, w.g.rng);
      EXPECT_TRUE(n == 3 || n == 4) << n;  // the join draw, then two or three
    }
    EXPECT_EQ(m.stage, MovementStage::done);
  }
}

// Taking the capital is a coup: monarchy is moved from the parent's techs into suspended and the
// only event is a coup.
TEST(Secede, TheCapitalMakesACoup) {
  for (const bool tactics : {false, true}) {
    SCOPED_TRACE(tactics);
    World w = rising_world(tactics);
    const std::uint32_t capital = city(w, 0, 2, 2, "Roma", true);
    const std::uint32_t other = city(w, 0, 20, 20, "Ostia");
    w.g.players[0].techs = {"farming", "monarchy"};
    // coup_city starts at 0; only with tactics does it record the captured capital.
    w.g.players[0].coup_city = 0;
    Movement m = add_rising(w, 4, 0, MovementStage::leader);
    rebellion::secede(w.g, m, capital);
    EXPECT_EQ(w.g.b(capital).owner, 4);
    EXPECT_FALSE(w.g.players[0].techs.contains("monarchy"));
    EXPECT_EQ(w.g.players[0].suspended, std::vector<std::string>{"monarchy"});
    std::vector<RebelEventKind> kinds;
    for (const auto& e : rebel_events(w.g)) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, std::vector<RebelEventKind>{RebelEventKind::coup});
    // With tactics the parent's capital moves to Ostia; without, capital_ids still lists the lost
    // capital.
    if (tactics) {
      EXPECT_EQ(w.g.players[0].capital_ids, std::vector<std::uint32_t>{other});
      EXPECT_EQ(w.g.players[0].coup_city, capital);
    } else {
      EXPECT_EQ(w.g.players[0].capital_ids, std::vector<std::uint32_t>{capital});
      EXPECT_EQ(w.g.players[0].coup_city, 0u);
    }
  }
}

// After secession at tick 500 the parent and the rising each hold one secession memory of Ostia,
// -50 and -40 over 3600, as these remember calls make them.
TEST(Secede, BothSidesRememberIt) {
  World w = rising_world();
  w.g.players[0].temper.ruthless = 0.9;
  w.g.players[4].temper.honour = 0.7;
  city(w, 0, 2, 2, "Roma", true);
  const std::uint32_t c = city(w, 0, 20, 20, "Ostia");
  Movement m = add_rising(w, 4, 0, MovementStage::leader);
  w.g.tick = 500;
  rebellion::secede(w.g, m, c);
  const std::vector<opinion::Memory> got = w.g.memories;
  w.g.memories.clear();
  // Rebuilds the expected memories with the same calls, so the comparison covers every field
  // remember fills.
  opinion::remember(w.g, 0, 4, opinion::MemoryKind::secession, "Ostia", -50, 3600);
  opinion::remember(w.g, 4, 0, opinion::MemoryKind::secession, "Ostia", -40, 3600);
  ASSERT_EQ(w.g.memories.size(), 2u);
  EXPECT_EQ(got, w.g.memories);
}

// Collapse hands citizens and the leader back to the parent, clears hidden marks, records the tick
// in crushed_at and sends one crushed event.
TEST(Collapse, HandsItsPeopleBackAndTellsTheParent) {
  World w = rising_world();
  Movement m = add_rising(w, 4, 0, MovementStage::leader);
  const std::uint32_t leader = w.add_unit(4, "agitator", 5, 5);
  const std::uint32_t follower = w.add_unit(4, "citizen", 5, 6);
  const std::uint32_t fighter = w.add_unit(4, "hoplite", 5, 7);
  const std::uint32_t hidden = w.add_unit(0, "citizen", 5, 8);
  w.g.um(hidden).rebel = 4;
  w.g.tick = 321;
  rebellion::collapse(w.g, m, true);
  EXPECT_EQ(w.g.u(hidden).rebel, -1);
  EXPECT_EQ(w.g.u(follower).owner, 0);
  EXPECT_EQ(w.g.u(leader).owner, 0);
  EXPECT_EQ(std::string_view(w.g.u(leader).typ), "citizen");
  // A fighting unit stays in the rising's slot.
  EXPECT_EQ(w.g.u(fighter).owner, 4);
  EXPECT_EQ(w.g.players[0].crushed_at, 321);
  EXPECT_EQ(m.stage, MovementStage::done);
  const auto events = rebel_events(w.g);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (ev::Rebel{.kind = RebelEventKind::crushed, .slot = 4, .parent = 0}));

  // A dead parent: only the marks go.
  World dead = rising_world();
  // With the parent dead, only hidden marks are cleared: units stay in slot 4 and no event is
  // sent.
  Movement d = add_rising(dead, 4, 0, MovementStage::leader);
  dead.g.players[0].alive = false;
  const std::uint32_t kept = dead.add_unit(4, "citizen", 5, 6);
  const std::uint32_t marked = dead.add_unit(0, "citizen", 5, 8);
  dead.g.um(marked).rebel = 4;
  rebellion::collapse(dead.g, d, true);
  EXPECT_EQ(dead.g.u(marked).rebel, -1);
  EXPECT_EQ(dead.g.u(kept).owner, 4);
  EXPECT_TRUE(rebel_events(dead.g).empty());
  EXPECT_EQ(d.stage, MovementStage::done);
}

// With 0.5 arms, the first defector is armed by the rising's age (spear at 3, rifle at 4) and the
// stock drops by 1 to -0.5; the second finds no arms left and stays a citizen.
TEST(Defect, ArmsACitizenWhileArmsLast) {
  struct Case {
    double age;
    const char* line;
  };
  for (const Case c : {Case{3, "spear"}, Case{4, "rifle"}}) {
    World w = rising_world();
    Movement m = add_rising(w, 4, 0);
    m.arms = 0.5;
    w.g.players[4].age = c.age;
    const std::uint32_t a = w.add_unit(0, "citizen", 5, 5);
    const std::uint32_t b = w.add_unit(0, "citizen", 5, 6);
    w.g.um(a).rebel = 4;
    w.g.um(a).origin = 2;
    // Defecting moves the unit to slot 4 and clears its rebel mark and origin.
    rebellion::defect(w.g, m, a);
    rebellion::defect(w.g, m, b);
    EXPECT_EQ(w.g.u(a).owner, 4);
    EXPECT_EQ(w.g.u(a).rebel, -1);
    EXPECT_EQ(w.g.u(a).origin, -1);
    EXPECT_EQ(w.g.u(a).def->line, c.line);
    EXPECT_EQ(w.g.u(b).def->line, "citizen");
    EXPECT_EQ(m.arms, -0.5);
  }
}

}  // namespace

}  // namespace rebellion_rising_test
