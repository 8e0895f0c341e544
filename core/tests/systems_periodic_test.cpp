// The once-a-second upkeep: dock repair, supply auras, attrition and
// trespass in foreign land, rare resources held, ancient ruins, market
// prices and scores.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/systems.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/map/terrain.hpp"

namespace systems_periodic_test {

namespace {

namespace game = core::sim::game;
namespace systems = core::sim::systems;
namespace entities = core::sim::entities;
namespace ev = core::sim::commands::ev;
using match_fixture::notice_texts;

// Relation code given to World::set_relation to make two players allies; the victory tests pass
// the same value for an alliance.
constexpr std::uint8_t ALLIANCE = 2;

// The string_views point into `rows`, so `rows` must be static as well: the views have to outlive
// this call, and every test shares one 24 by 24 grid of '.' tiles.
const std::vector<std::string_view>& open_land() {
  static const std::vector<std::string> rows(24, std::string(24, '.'));
  static const std::vector<std::string_view> views(rows.begin(), rows.end());
  return views;
}

// The world `w` is declared before `g`, so the reference binds to a world that is already built.
// The reference also ties an Upkeep to its own address, which is why the ruin test keeps Upkeeps
// behind a unique_ptr.
struct Upkeep {
  game_fixture::World w{open_land(), 2};
  game::Game& g = w.g;

  // Rebuilds the unit hash from scratch from every living unit that is not inside anything (inside
  // == 0), at its current x and z. This makes the hash match units that the test placed or edited
  // directly before a run.
  void rehash() {
    g.unit_hash.clear();
    for (const std::uint32_t id : g.units) {
      const entities::Unit& u = g.u(id);
      if (u.alive && u.inside == 0) g.unit_hash.insert(id, u.x, u.z);
    }
  }
  // Every tile of the map in the territory of `owner`.
  void all_land_of(std::int32_t owner) {
    // Writes owner + 1 into every one of w * h tiles; for example, all_land_of(1) fills the map
    // with 2.
    g.territory.owner.assign(g.map.w * g.map.h, static_cast<std::uint8_t>(owner + 1));
  }
  void run_at(double tick) {
    // Events are cleared first, so notice_texts after a run sees only what that call emitted.
    g.events.clear();
    g.tick = tick;
    rehash();
    systems::periodic(g);
  }
};

// A galley at half health lies by a dock at (4, 4). Each case checks its share of maximum health
// after one call at tick 500. Quiet for 101 ticks at its own dock, it goes from 0.5 to 0.525, a
// gain of 2.5% of maximum. Hit exactly 100 ticks ago, it gains nothing, so the quiet time must be
// over 100 ticks. At an ally's dock it gains nothing either.
TEST(Periodic, ShipsMendOnlyAtTheirOwnDocksAfterTenQuietSeconds) {
  struct Case {
    const char* what;
    bool allied_dock;
    double hit_ago;
    double share;  // of the maximum after the call
  };
  const std::vector<Case> cases = {
      {"own dock, quiet", false, 101, 0.525},
      {"own dock, hit 100 ticks ago", false, 100, 0.5},
      {"allied dock", true, 101, 0.5},
  };
  for (const Case& k : cases) {
    Upkeep u;
    u.w.set_relation(0, 1, ALLIANCE);
    u.w.add_building(k.allied_dock ? 1 : 0, "dock", 4, 4);
    const std::uint32_t ship = u.w.add_unit(0, "galley", 8, 5);
    const double max_hp = u.g.stats(u.g.u(ship)).hp;
    u.g.um(ship).hp = max_hp * 0.5;
    // The hit tick is set relative to the run tick, so that at tick 500 the last hit lies exactly
    // `hit_ago` ticks back.
    u.g.um(ship).last_hit_tick = 500 - k.hit_ago;
    u.run_at(500);
    EXPECT_DOUBLE_EQ(u.g.u(ship).hp / max_hp, k.share) << k.what;
  }
}

// Players 0 and 1 are allied, and their supply units have rates of 0.02 and 0.05. The hoplite at
// (6.5, 7) stands equally far from both, about 1.12 tiles. Both insertion orders are run, to show
// the result does not depend on which aura is applied last.
TEST(Periodic, OverlappingSupplyAurasLeaveTheLargerHealInEitherOrder) {
  for (const bool stronger_first : {false, true}) {
    Upkeep u;
    u.w.set_relation(0, 1, ALLIANCE);
    u.g.players[0].mods.supply_heal = 0.02;
    u.g.players[1].mods.supply_heal = 0.05;
    if (stronger_first) {
      u.w.add_unit(1, "supply", 6, 6);
      u.w.add_unit(0, "supply", 7, 6);
    } else {
      u.w.add_unit(0, "supply", 7, 6);
      u.w.add_unit(1, "supply", 6, 6);
    }
    const std::uint32_t soldier = u.w.add_unit(0, "hoplite", 6.5, 7);
    u.run_at(100);
    const entities::Unit& s = u.g.u(soldier);
    EXPECT_EQ(s.supply_heal, 0.05) << stronger_first;
    // Supplied until 112 means the cover lasts 12 ticks past the call at tick 100, and supply_at
    // records the call's tick.
    EXPECT_EQ(s.supplied_until, 112) << stronger_first;
    EXPECT_EQ(s.supply_at, 100) << stronger_first;
  }
}

// All land belongs to player 1, and no relation is set between 0 and 1. Player 1's attrition
// modifier is zeroed, yet every call still costs the trespasser health. The loop makes ten calls,
// 10 ticks apart, from tick 1000 to 1090.
TEST(Periodic, TrespassAtPeaceCostsAndWarnsAtMostEvery80Ticks) {
  Upkeep u;
  u.all_land_of(1);
  u.g.players[1].mods.attrition = 0;
  const std::uint32_t soldier = u.w.add_unit(0, "hoplite", 10.5, 10.5);
  const double max_hp = u.g.stats(u.g.u(soldier)).hp;
  u.g.um(soldier).hp = max_hp;
  const std::string warning =
      "Your troops are suffering severe attrition in a nation you are at peace with. Withdraw, or declare "
      "war.";
  std::vector<double> warned_at;
  for (double tick = 1000; tick <= 1090; tick += 10) {
    const double before = u.g.u(soldier).hp;
    u.run_at(tick);
    // Each call costs 1.6% of maximum health, so the ten calls take 16% in all.
    EXPECT_NEAR(before - u.g.u(soldier).hp, max_hp * 0.016, 1e-9) << tick;
    for (const auto& text : notice_texts(u.g)) {
      if (text == warning) warned_at.push_back(tick);
    }
  }
  // The warning comes at 1000 and then not again until 1080, 80 ticks later. The calls at 1010 to
  // 1070 stay silent.
  EXPECT_EQ(warned_at, (std::vector<double>{1000, 1080}));
}

// Each exempt case keeps full health in player 1's land, and the game's trespass record stays
// empty.
TEST(Periodic, ExemptUnitsLoseNothingInForeignLand) {
  struct Case {
    const char* what;
    const char* type;
    bool homeward, conduct, oil_worker;
  };
  const std::vector<Case> cases = {
      {"a scout", "scout", false, false, false},
      {"a caravan", "caravan", false, false, false},
      {"homeward", "hoplite", true, false, false},
      {"under conduct", "citizen", false, true, false},
      {"a worker at an oil well", "citizen", false, false, true},
  };
  for (const Case& k : cases) {
    Upkeep u;
    u.all_land_of(1);
    const std::uint32_t id = u.w.add_unit(0, k.type, 10.5, 10.5);
    u.g.um(id).homeward = k.homeward;
    u.g.um(id).conduct = k.conduct;
    // The oil well belongs to the worker's own owner at (14, 14). The citizen counts as working it
    // through at_work together with work_id pointing at the well.
    if (k.oil_worker) {
      const std::uint32_t well = u.w.add_building(0, "oil_well", 14, 14);
      u.g.um(id).at_work = true;
      u.g.um(id).work_id = well;
    }
    const double hp = u.g.stats(u.g.u(id)).hp;
    u.g.um(id).hp = hp;
    u.run_at(1000);
    EXPECT_EQ(u.g.u(id).hp, hp) << k.what;
    EXPECT_TRUE(u.g.trespass.empty()) << k.what;
  }
}

// A rare node at (12, 12) is worked by one citizen. Holding the resource should bump mods_version
// only when the held set actually changes.
TEST(Periodic, AnUnchangedRareSetRefreshesNothing) {
  Upkeep u;
  const std::string rare = data::data::nations::RARE_RESOURCE_LIST().front().id;
  const std::uint32_t node = u.w.add_node(12, 12, 1);
  u.g.nm(node).node_kind = data::map::terrain::NodeKind::rare;
  u.g.nm(node).rare = rare;
  // The worker is placed beside the node and also listed in the node's workers, the two links the
  // rare check can see.
  const std::uint32_t worker = u.w.add_unit(0, "citizen", 12.5, 13.5);
  u.g.um(worker).at_work = true;
  u.g.nm(node).workers = {worker};

  u.run_at(1000);
  ASSERT_TRUE(u.g.players[0].rare_held.contains(rare));
  // mods_version is recorded after the first check, so that later checks can be compared against
  // it.
  const double version = u.g.players[0].mods_version;
  // The worker steps away between the checks and is back for the next one.
  u.g.um(worker).at_work = false;
  u.run_at(1010);
  u.g.um(worker).at_work = true;
  u.run_at(1020);
  EXPECT_EQ(u.g.players[0].mods_version, version);
  EXPECT_TRUE(u.g.players[0].rare_held.contains(rare));

  u.g.um(worker).at_work = false;
  // Away at the check on tick 1040, the worker no longer holds the node. The set empties and
  // mods_version rises.
  u.run_at(1040);
  EXPECT_TRUE(u.g.players[0].rare_held.empty());
  EXPECT_GT(u.g.players[0].mods_version, version);
}

// A ruin node sits at (10, 10), also entered in the nav grid's node cell. Player 0's population is
// set to its cap. Only the claimed world has a hoplite standing close by.
TEST(Periodic, AClaimedRuinTakesOneDrawAndGivesResourcesWhenThePopulationIsFull) {
  auto world = [](bool claimant) {
    // The Upkeep is kept on the heap so that moving it out of the lambda keeps `g` bound to the
    // same world.
    auto u = std::make_unique<Upkeep>();
    const std::uint32_t ruin = u->w.add_node(10, 10, 1);
    u->g.nm(ruin).node_kind = data::map::terrain::NodeKind::ruins;
    u->g.nav.node[10 * u->g.nav.w + 10] = static_cast<std::int32_t>(ruin);
    u->g.players[0].pop = u->g.players[0].pop_cap();
    if (claimant) u->w.add_unit(0, "hoplite", 10.5, 11.2);
    return std::pair{std::move(u), ruin};
  };
  // The plain world runs the same calls with nobody near the ruin. It serves as the baseline for
  // the generator and for resources.
  auto plain = world(false).first;
  auto claimed_world = world(true);
  auto& claimed = claimed_world.first;
  const std::uint32_t ruin = claimed_world.second;
  plain->run_at(1000);
  claimed->run_at(1000);

  // The claimed world's generator is exactly one draw ahead of the other.
  auto one_draw_ahead = [&] {
    auto expected = plain->g.rng;
    expected.next();
    auto after = claimed->g.rng;
    return after.next() == expected.next() && after.next() == expected.next();
  };
  EXPECT_TRUE(one_draw_ahead());

  const entities::ResourceNode& n = claimed->g.n(ruin);
  EXPECT_FALSE(n.alive);
  EXPECT_EQ(claimed->g.ruins_claimed, std::vector<std::uint32_t>{ruin});
  // Claiming the ruin clears its nav cell back to 0.
  EXPECT_EQ(claimed->g.nav.node[10 * claimed->g.nav.w + 10], 0);
  // With population at its cap, no unit is added: the hoplite stays the only one.
  EXPECT_EQ(claimed->g.units.size(), 1u);

  const std::vector<std::string> said = notice_texts(claimed->g);
  ASSERT_EQ(said.size(), 1u);
  const std::string prefix = "Explorers found ancient ruins: +";
  // rfind at position 0 returning 0 means the text starts with the prefix.
  ASSERT_EQ(said[0].rfind(prefix, 0), 0u) << said[0];
  const std::string rest = said[0].substr(prefix.size());
  const double amount = std::stod(rest.substr(0, rest.find(' ')));
  // Takes the word after the amount and drops the notice's last character. For example, a rest of
  // "40 food." gives amount 40 and name "food".
  const std::string name = rest.substr(rest.find(' ') + 1, rest.size() - rest.find(' ') - 2);
  const std::vector<std::string> names = {"food", "timber", "metal", "oil", "wealth", "knowledge"};
  double gained = 0;
  // The six resource slots are named in order. Only the named slot may differ from the baseline,
  // and its gain must equal the announced amount.
  for (std::size_t r = 0; r < 6; ++r) {
    const double d = claimed->g.players[0].res[r] - plain->g.players[0].res[r];
    if (d != 0) {
      EXPECT_EQ(names[r], name);
      gained += d;
    }
  }
  EXPECT_EQ(gained, amount);

  // Claimed once: the next call draws nothing more for it.
  plain->run_at(1010);
  // The gap stays exactly one draw after a second call, so an already claimed ruin costs no
  // further draw.
  claimed->run_at(1010);
  EXPECT_TRUE(one_draw_ahead());
}

// Each call moves a price by at most one step: here slots 0, 4 and 5 move by one and the others
// stay. The score is summed from kills, razes, techs, age, population, territory, wonder points
// and gathering.
TEST(Periodic, PricesDriftBackAndScoresAddUp) {
  Upkeep u;
  u.g.prices = {200, 100, 125, 150, 0, 100};
  core::sim::player::Player& p = u.g.players[0];
  p.stats.kills = 3;
  p.stats.razed = 1;
  p.techs.insert("rafts");
  p.techs.insert("flak_guns");
  p.age = 2;
  p.pop = 10;
  p.territory_tiles = 10;
  p.wonder_points = 1;
  p.stats.gathered = 250;
  u.run_at(1000);
  EXPECT_EQ(u.g.prices, (core::state::codec::Bag{199, 100, 125, 150, 1, 101}));
  // 15 + 20 + 50 + 300 + 30 + 2.5 + 60 + 2.5
  EXPECT_EQ(p.score, 480);
}

}  // namespace

}  // namespace systems_periodic_test
