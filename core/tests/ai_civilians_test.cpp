// The computer player's civilians step on a small coastal town drawn in
// code: idle specialists sent to work, fishing boats and their fish, and the
// partner cities its caravans can reach.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/state/codec_fwd.hpp"
#include "core/tests/ai_town_fixture.hpp"

namespace ai_civilians_test {
namespace {

namespace ai = core::ai::ai;
namespace ents = core::sim::entities;
namespace cmd = core::sim::commands::cmd;
using ai_town_fixture::Town;
using data::map::terrain::NodeKind;

std::optional<cmd::Gather> gather_of(const Town& t, std::uint32_t unit) {
  for (const cmd::Gather& g : t.sent<cmd::Gather>()) {
    if (g.ids == std::vector<std::uint32_t>{unit}) return g;
  }
  return std::nullopt;
}

TEST(AiCivilians, IdleSpecialistsAreSentToWork) {
  Town t;
  t.g.players[0].age = 2;
  const std::uint32_t market = t.building("market", 12, 20);
  // Universities seat 7: five at work leave no room over 2, nor do four at
  // work and one in training; an unfinished one takes nobody.
  const std::uint32_t crowded = t.building("university", 2, 10);
  t.g.bm(crowded).workers.assign(5, 1);
  const std::uint32_t training = t.building("university", 6, 10);
  t.g.bm(training).workers.assign(4, 1);
  t.g.bm(training).queue.push_back(
      ents::queue_item::Unit{.line = "scholar", .unit = core::state::codec::intern("scholar")});
  t.g.bm(t.building("university", 10, 10)).built = false;
  const std::uint32_t roomy = t.building("university", 14, 10);
  t.g.bm(roomy).workers.assign(4, 1);

  const std::uint32_t scholar = t.unit("scholar", 20.5, 20.5);
  const std::uint32_t caravan = t.unit("caravan", 21.5, 20.5);
  const std::uint32_t cart = t.unit("ox_cart", 22.5, 20.5);  // a later variant: left alone
  const std::uint32_t busy = t.unit("caravan", 23.5, 20.5);
  t.g.um(busy).order = ents::Order(ents::order_kind::Move{});
  const std::uint32_t merchant = t.unit("merchant", 24.5, 20.5);
  t.node(NodeKind::rare, 2.5, 2.5);  // beyond the border
  const std::uint32_t worked = t.node(NodeKind::rare, 10.5, 40.5);
  t.g.nm(worked).workers = {busy};
  const std::uint32_t rare = t.node(NodeKind::rare, 12.5, 40.5);
  const std::uint32_t boat = t.unit("fishing_boat", 45.5, 10.5);
  const std::uint32_t fish = t.node(NodeKind::fish, 45.5, 30.5);

  t.core().civilians(t.g);
  EXPECT_EQ(gather_of(t, scholar), (cmd::Gather{.ids = {scholar}, .target = roomy}));
  EXPECT_EQ(t.sent<cmd::Caravan>(),
            std::vector<cmd::Caravan>{(cmd::Caravan{.ids = {caravan}, .target = market})});
  EXPECT_EQ(gather_of(t, merchant), (cmd::Gather{.ids = {merchant}, .target = rare}));
  EXPECT_EQ(gather_of(t, boat), (cmd::Gather{.ids = {boat}, .target = fish}));
  EXPECT_FALSE(gather_of(t, cart) || gather_of(t, busy));

  // A market busy training still receives idle caravans.
  t.forget();
  t.g.bm(market).queue.push_back(
      ents::queue_item::Unit{.line = "merchant", .unit = core::state::codec::intern("merchant")});
  t.core().civilians(t.g);
  EXPECT_EQ(t.sent<cmd::Caravan>(),
            std::vector<cmd::Caravan>{(cmd::Caravan{.ids = {caravan}, .target = market})});
  for (const cmd::Train& c : t.sent<cmd::Train>()) EXPECT_NE(c.building, market);
  EXPECT_TRUE(t.sent<cmd::Research>().empty());

  // Without a finished market they wait.
  t.forget();
  t.g.bm(market).built = false;
  t.core().civilians(t.g);
  EXPECT_TRUE(t.sent<cmd::Caravan>().empty());
}

TEST(AiCivilians, FreeFishWithinFortyTilesOnTheBoatsSeaAndSafeWater) {
  const struct Row {
    const char* name;
    double dz;         // the node lies this far south of the boat
    int owner;         // of the node's tile: -1 nobody, 0 the player, 1 a neighbour
    std::uint8_t rel;  // the player's relation to the neighbour
    bool worked, dead;
    bool taken;
  } rows[] = {
      {"39.9 tiles", 39.9, 0, 0, false, false, true},
      {"40 tiles", 40, 0, 0, false, false, false},
      {"unclaimed water", 20, -1, 0, false, false, true},
      {"a rival's water", 20, 1, 0, false, false, false},
      {"an ally's water", 20, 1, 2, false, false, true},
      {"worked", 20, 0, 0, true, false, false},
      {"gone", 20, 0, 0, false, true, false},
  };
  for (const Row& r : rows) {
    Town t;
    const double bx = 45.5, bz = 10.5;
    const std::uint32_t node = t.node(NodeKind::fish, bx, bz + r.dz);
    const auto tile_x = static_cast<std::size_t>(bx);
    const auto tile_z = static_cast<std::size_t>(bz + r.dz);
    game_fixture::own_land(t.g, r.owner, tile_x, tile_z, tile_x, tile_z);
    t.w.set_relation(0, 1, r.rel);
    if (r.worked) t.g.nm(node).workers = {t.city};
    t.g.nm(node).alive = !r.dead;
    const auto sea = static_cast<std::int32_t>(t.g.sea_near(bx, bz, 3));
    ASSERT_NE(sea, 0);
    EXPECT_EQ(ai::AiCore::free_fish(0, t.g, sea, bx, bz), r.taken ? std::optional(node) : std::nullopt)
        << r.name;
    EXPECT_EQ(ai::AiCore::free_fish(0, t.g, sea + 1, bx, bz), std::nullopt) << "another sea: " << r.name;
  }
  // Of two equally near nodes the first; a nearer later one wins.
  Town t;
  const std::uint32_t first = t.node(NodeKind::fish, 45.5, 20.5);
  t.node(NodeKind::fish, 45.5, 0.5);
  const auto sea = static_cast<std::int32_t>(t.g.sea_near(45.5, 10.5, 3));
  EXPECT_EQ(ai::AiCore::free_fish(0, t.g, sea, 45.5, 10.5), first);
  const std::uint32_t nearer = t.node(NodeKind::fish, 50.5, 10.5);
  EXPECT_EQ(ai::AiCore::free_fish(0, t.g, sea, 45.5, 10.5), nearer);
}

TEST(AiCivilians, BoatsInARivalsWaterMoveOn) {
  const struct Row {
    const char* name;
    bool other_fish, built_dock;
    int want;  // 0 nothing, 1 to the other fish, 2 to the dock
  } rows[] = {
      {"free fish of its own", true, true, 1},
      {"no fish: home to the first finished dock", false, true, 2},
      {"no fish and no finished dock: stays", false, false, 0},
  };
  for (const Row& r : rows) {
    Town t;
    game_fixture::own_land(t.g, 1, 57, 0, 63, 63);
    const std::uint32_t foreign = t.node(NodeKind::fish, 60.5, 10.5);
    const std::uint32_t boat = t.unit("fishing_boat", 58.5, 10.5);
    t.gathering(boat, foreign);
    // A boat at work in the player's own water stays at work.
    const std::uint32_t home_fish = t.node(NodeKind::fish, 45.5, 50.5);
    t.gathering(t.unit("fishing_boat", 45.5, 51.5), home_fish);
    t.g.nm(home_fish).workers = {boat};
    const std::uint32_t other = r.other_fish ? t.node(NodeKind::fish, 50.5, 12.5) : 0;
    t.g.bm(t.building("dock", 38, 40)).built = false;
    const std::uint32_t dock = t.building("dock", 38, 20);
    t.g.bm(dock).built = r.built_dock;

    t.core().civilians(t.g);
    const auto gathers = t.sent<cmd::Gather>();
    const auto moves = t.sent<cmd::Move>();
    EXPECT_EQ(gathers.size(), r.want == 1 ? 1U : 0U) << r.name;
    EXPECT_EQ(moves.size(), r.want == 2 ? 1U : 0U) << r.name;
    if (r.want == 1 && !gathers.empty()) {
      EXPECT_EQ(gathers[0], (cmd::Gather{.ids = {boat}, .target = other}));
    }
    if (r.want == 2 && !moves.empty()) {
      const auto& d = t.g.b(dock);
      EXPECT_EQ(moves[0], (cmd::Move{.ids = {boat}, .x = d.x, .z = d.z}));
    }
  }
}

TEST(AiCivilians, PartnerCitiesWithinReachOfTheMarket) {
  // An island of its own across the water, in the north-east.
  std::vector<std::string> rows = ai_town_fixture::coast_rows();
  for (std::size_t z = 0; z <= 10; ++z) rows[z].replace(55, 8, std::string(8, '.'));
  Town t(2, rows);
  ai::CoreHooks hooks(t.core());
  const std::uint32_t market = t.building("market", 12, 20);
  t.g.bm(market).built = false;
  const auto city = [&](std::int32_t owner, double x, double z) {
    // Placed at the point, or off to the side when it has none.
    const double tx = x == x ? x - 1.5 : 30, tz = z == z ? z - 1.5 : 50;
    const std::uint32_t id = t.building("city", tx, tz, owner);
    t.g.bm(id).x = x;
    t.g.bm(id).z = z;
    return id;
  };
  const double mx = t.g.b(market).x, mz = t.g.b(market).z;
  city(1, mx + 12, mz);  // too close to earn
  const std::uint32_t reached = city(1, mx, mz + 12.5);
  t.g.bm(city(1, mx + 20, mz + 20)).built = false;
  city(1, 58.5, 5.5);    // overseas
  city(0, mx, mz + 25);  // its own
  city(1, std::numeric_limits<double>::quiet_NaN(), mz);
  EXPECT_TRUE(t.core().pact_cities(t.g, 1).empty()) << "no finished market";
  EXPECT_FALSE(hooks.trades_with(t.g, 1));
  t.g.bm(market).built = true;
  EXPECT_EQ(t.core().pact_cities(t.g, 1), std::vector<std::uint32_t>{reached});
  EXPECT_TRUE(hooks.trades_with(t.g, 1));
}

// ---------------------------------------------------------------- training

// Stock far beyond any reserve, so that only the step's own rules decide.
void rich(Town& t) {
  for (double& r : t.g.players[0].res) r = 1e9;
}

std::vector<cmd::Train> trains_at(const Town& t, std::uint32_t building) {
  std::vector<cmd::Train> out;
  for (const cmd::Train& c : t.sent<cmd::Train>()) {
    if (c.building == building) out.push_back(c);
  }
  return out;
}

TEST(AiCivilians, ScholarsForUniversitiesWithMoreThanTwoSeatsFree) {
  const struct Row {
    const char* name;
    std::size_t workers;
    bool queued, built;
    bool trains;
  } rows[] = {
      {"three seats free", 4, false, true, true},
      {"two seats free", 5, false, true, false},
      {"busy training", 0, true, true, false},
      {"unfinished", 0, false, false, false},
  };
  for (const Row& r : rows) {
    Town t;
    rich(t);
    t.g.players[0].age = 2;
    const std::uint32_t u = t.building("university", 14, 10);
    t.g.bm(u).workers.assign(r.workers, 1);
    t.g.bm(u).built = r.built;
    if (r.queued) t.g.bm(u).queue.push_back(ents::queue_item::Tech{.tech = core::state::codec::intern("x")});
    t.core().civilians(t.g);
    EXPECT_EQ(trains_at(t, u).size(), r.trains ? 1U : 0U) << r.name;
    if (r.trains) {
      EXPECT_EQ(trains_at(t, u)[0], (cmd::Train{.building = u, .unit = "scholar"}));
    }
  }
}

TEST(AiCivilians, MerchantsCaravansAndTheCaravanUpgradeAtTheMarket) {
  const struct Row {
    const char* name;
    int rare, merchants;
    int cities;  // the player's, the capital included
    int caravans, later_variants;
    double limit_a, limit_b;  // of a pact with slot 1; 0: no pact
    bool busy;
    const char* want;  // what the market is asked to train, "" none
  } rows[] = {
      {"11 rare nodes, 3 merchants", 11, 3, 1, 0, 0, 0, 0, false, "merchant"},
      {"8 merchants are enough", 11, 8, 1, 0, 0, 0, 0, false, ""},
      {"a merchant first, no caravan that turn", 2, 1, 3, 0, 0, 0, 0, false, "merchant"},
      {"one city, no pact: no caravan", 0, 0, 1, 0, 0, 0, 0, false, ""},
      {"three cities want six", 0, 0, 3, 5, 0, 0, 0, false, "caravan"},
      {"... and have them", 0, 0, 3, 6, 0, 0, 0, false, ""},
      {"a later variant is no caravan", 0, 0, 3, 5, 1, 0, 0, false, "caravan"},
      {"one city and a pact of 3 and 5 want 3", 0, 0, 1, 2, 0, 3, 5, false, "caravan"},
      {"... and have them", 0, 0, 1, 3, 0, 5, 3, false, ""},
      {"a NaN limit wants none", 0, 0, 1, 0, 0, std::numeric_limits<double>::quiet_NaN(), 5, false, ""},
      {"a busy market trains nothing", 11, 3, 3, 0, 0, 3, 5, true, ""},
  };
  for (const Row& r : rows) {
    Town t;
    rich(t);
    const std::uint32_t market = t.building("market", 12, 20);
    if (r.busy)
      t.g.bm(market).queue.push_back(ents::queue_item::Tech{.tech = core::state::codec::intern("x")});
    for (int i = 0; i < r.rare; ++i) t.node(NodeKind::rare, 10.5 + i, 40.5);
    t.node(NodeKind::rare, 2.5, 2.5);  // beyond the border
    for (int i = 0; i < r.merchants; ++i) t.unit("merchant", 20.5 + i, 12.5);
    for (int i = 1; i < r.cities; ++i) t.building("city", 4 + 8 * i, 48);
    for (int i = 0; i < r.caravans; ++i) t.gathering(t.unit("caravan", 20.5 + i, 14.5), market);
    for (int i = 0; i < r.later_variants; ++i) t.gathering(t.unit("ox_cart", 20.5 + i, 15.5), market);
    if (r.limit_a != 0) {
      t.building("city", 30, 4, 1);  // the partner's, on the same land far enough
      t.g.pacts.push_back(core::sim::pacts::Pact{.a = 1, .b = 0, .limit = {r.limit_a, r.limit_b}});
      ASSERT_FALSE(t.core().pact_cities(t.g, 1).empty()) << r.name;
    }
    t.core().civilians(t.g);
    const auto trained = trains_at(t, market);
    if (std::string(r.want).empty()) {
      EXPECT_TRUE(trained.empty()) << r.name;
    } else {
      ASSERT_EQ(trained.size(), 1U) << r.name;
      EXPECT_EQ(trained[0].unit, r.want) << r.name;
    }
  }
}

TEST(AiCivilians, TheCaravanUpgradeComesWithItsAge) {
  const struct Row {
    const char* name;
    double age, tier;
    bool busy;
    const char* want;  // "" none
  } rows[] = {
      {"first variant in age 2", 2, 0, false, "upgrade_ox_cart"},
      {"not while the market is busy", 2, 0, true, ""},
      // The tier is read as a whole number; the rules then refuse what does
      // not follow the tier the player holds.
      {"a NaN tier", 2, std::numeric_limits<double>::quiet_NaN(), false, ""},
      {"a negative tier", 2, -3, false, ""},
      {"a tier beyond every variant", 8, 1e300, false, ""},
      {"the last variant", 8, 7, false, ""},
  };
  for (const Row& r : rows) {
    Town t;
    rich(t);
    t.g.players[0].age = r.age;
    t.g.players[0].line_tier["caravan"] = r.tier;
    const std::uint32_t market = t.building("market", 12, 20);
    if (r.busy)
      t.g.bm(market).queue.push_back(ents::queue_item::Tech{.tech = core::state::codec::intern("x")});
    t.unit("caravan", 20.5, 14.5);
    t.core().civilians(t.g);
    const auto research = t.sent<cmd::Research>();
    if (std::string(r.want).empty()) {
      EXPECT_TRUE(research.empty()) << r.name;
    } else {
      ASSERT_EQ(research.size(), 1U) << r.name;
      EXPECT_EQ(research[0], (cmd::Research{.building = market, .tech = r.want})) << r.name;
    }
  }
}

// A coast 45 tiles deep: too large for an island.
std::vector<std::string> mainland_rows() {
  std::vector<std::string> rows(64, std::string(64, '~'));
  for (auto& row : rows) row.replace(0, 45, std::string(45, '.'));
  return rows;
}

TEST(AiCivilians, ScholarsSkipTheReserveOnlyWhenTheNextAgeCostsKnowledge) {
  // Just the scholar's price in stock: the reserve for the next age stops it
  // in the first age (whose advance costs no knowledge), not in the second.
  for (const double age : {1.0, 2.0}) {
    Town t;
    auto& p = t.g.players[0];
    p.age = age;
    for (double& r : p.res) r = 0;
    const data::data::types::Cost price = p.unit_cost("scholar");
    for (std::size_t i = 0; i < price.slots.size(); ++i) p.res[i] = price.slots[i].value_or(0.0);
    const std::uint32_t u = t.building("university", 14, 10);
    t.core().civilians(t.g);
    EXPECT_EQ(trains_at(t, u).size(), age == 2 ? 1U : 0U) << "age " << age;
  }
}

TEST(AiCivilians, FishingBoatsForDocksWithFreeFish) {
  const struct Row {
    const char* name;
    bool island;
    int boats;
    bool poor;          // just the boat's price in stock
    bool fish;          // free fish near the dock
    bool rival_inland;  // a rival city on the same land, far from the sea
    bool trains;
  } rows[] = {
      {"an island keeps 8", true, 7, false, true, false, true},
      {"... and no more", true, 8, false, true, false, false},
      {"its first 4 without a reserve", true, 3, true, true, false, true},
      {"the fifth with it", true, 4, true, true, false, false},
      {"elsewhere 5", false, 4, false, true, false, true},
      {"... and no more", false, 5, false, true, false, false},
      {"no free fish by the dock", true, 0, false, false, false, false},
      {"not seafaring", false, 1, false, true, true, false},
  };
  for (const Row& r : rows) {
    Town t(2, r.island ? ai_town_fixture::coast_rows() : mainland_rows());
    if (r.poor) {
      for (double& x : t.g.players[0].res) x = 0;
      t.g.players[0].res[1] = t.g.players[0].unit_cost("fishing_boat").at(data::data::types::Res::timber);
    } else {
      rich(t);
    }
    if (r.rival_inland) t.building("city", 2, 56, 1);
    const std::uint32_t unfinished = t.building("dock", 38, 10);
    t.g.bm(unfinished).built = false;
    const std::uint32_t dock = t.building("dock", r.island ? 38 : 43, 20);
    const double dx = t.g.b(dock).x, dz = t.g.b(dock).z;
    const std::uint32_t fish = t.node(NodeKind::fish, dx + 5, dz + (r.fish ? 20 : 36));
    for (int i = 0; i < r.boats; ++i) t.unit("fishing_boat", dx + 8, dz + 15 + i);
    ASSERT_EQ(t.core().geography(t.g).island, r.island) << r.name;
    t.core().civilians(t.g);
    EXPECT_EQ(trains_at(t, dock).size(), r.trains ? 1U : 0U) << r.name;
    // Idle boats are sent to free fish all the same.
    if (r.boats > 0) {
      ASSERT_FALSE(t.sent<cmd::Gather>().empty()) << r.name;
      EXPECT_EQ(t.sent<cmd::Gather>()[0].target, fish) << r.name;
    }
    EXPECT_TRUE(trains_at(t, unfinished).empty());
  }
}

}  // namespace
}  // namespace ai_civilians_test
