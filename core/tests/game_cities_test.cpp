#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/cities.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/fatal.hpp"

namespace game_cities_test {

namespace {

namespace game = core::sim::game;
namespace entities = core::sim::entities;
namespace ev = core::sim::commands::ev;
using data::map::terrain::MapType;

constexpr std::size_t SIZE = 48;

const std::vector<std::string> GRASS(SIZE, std::string(SIZE, '.'));

// A world of grass with `count` players of the first nation.
struct World : game_fixture::World {
  explicit World(std::size_t count, game::GameSettings settings = {})
      : game_fixture::World(std::vector<std::string_view>(GRASS.begin(), GRASS.end()), count,
                            std::move(settings)) {
    for (auto& p : g.players) p.nation = &data::data::nations::NATION_LIST()[0];
  }
  entities::Building& add(std::string_view type, std::int32_t owner, double tx, double tz,
                          bool built = true) {
    entities::Building& b = g.bm(add_building(owner, type, tx, tz));
    b.built = built;
    return b;
  }
  entities::Building& city(std::int32_t owner, std::string name, bool built = true) {
    entities::Building& c = add("city", owner, 20, 20, built);
    c.name = std::move(name);
    return c;
  }
};

// Kinds of finished buildings that count toward a city's growth.
const std::vector<std::string_view> KINDS{"farm",   "woodcutter", "mine",    "barracks", "archery",
                                          "stable", "market",     "library", "granary"};

TEST(SizeCity, TierByKindsAndAge) {
  struct Case {
    std::size_t kinds;
    double age;
    std::uint64_t want;
    std::string notice;  // empty: none
  };
  const std::vector<Case> cases{
      {9, 5, 1, "Oslo has grown into a Large City!"},
      {9, 6, 2, "Oslo has grown into a Major City!"},
      {8, 6, 1, "Oslo has grown into a Large City!"},
      {5, 3, 1, "Oslo has grown into a Large City!"},
      {4, 8, 0, ""},
      {9, 2, 0, ""},
  };
  for (const Case& c : cases) {
    World w(2);
    w.g.players[0].age = c.age;
    const std::uint32_t city = w.city(0, "Oslo").id;
    for (std::size_t k = 0; k < c.kinds; ++k) w.add(KINDS[k], 0, 18, 18);
    // None of these count: another owner, unfinished, dead, too far, a city.
    w.add("temple", 1, 18, 18);
    w.add("temple", 0, 18, 18, false);
    w.add("temple", 0, 18, 18).alive = false;
    w.add("temple", 0, 40, 40);
    w.add("city", 0, 24, 24);
    w.g.territory.dirty = false;
    EXPECT_EQ(w.g.size_city(city, false), c.want != 0) << c.kinds << " kinds, age " << c.age;
    EXPECT_EQ(w.g.b(city).tier, c.want) << c.kinds << " kinds, age " << c.age;
    EXPECT_EQ(w.g.b(city).tier_types, static_cast<double>(c.kinds));
    EXPECT_EQ(w.g.territory.dirty, c.want != 0);
    if (c.notice.empty()) {
      EXPECT_TRUE(w.g.events.empty());
    } else {
      ASSERT_EQ(w.g.events.size(), 1u);
      EXPECT_EQ(std::get<ev::Notice>(w.g.events[0]),
                (ev::Notice{.player = 0, .text = c.notice, .level = core::sim::commands::NoticeLevel::good}));
    }
  }
}

TEST(SizeCity, ShrinksOnlyWhenAllowedAndSilently) {
  World w(1);
  w.g.players[0].age = 6;
  entities::Building& c = w.city(0, "Oslo");
  c.tier = 2;
  const std::uint32_t id = c.id;
  w.add("farm", 0, 18, 18);
  w.add("farm", 0, 22, 22);  // two farms are one kind
  EXPECT_FALSE(w.g.size_city(id, false));
  EXPECT_EQ(w.g.b(id).tier, 2u);
  EXPECT_EQ(w.g.b(id).tier_types, 1);
  EXPECT_TRUE(w.g.size_city(id, true));
  EXPECT_EQ(w.g.b(id).tier, 0u);
  EXPECT_TRUE(w.g.events.empty());
  w.g.bm(id).tier = 3;
  EXPECT_THROW(w.g.size_city(id, true), data::util::Fatal);
}

TEST(RecountCities, CountsPopulationAndOccupation) {
  World w(2);
  w.city(0, "A").tier = 2;
  w.g.bm(w.g.buildings.back()).capital = true;  // 30 + 20
  w.city(0, "B").assimilate = 5;                // 10, occupied
  w.city(0, "C").tier = 5;                      // counts as tier 2: 30
  w.city(0, "D", false).tier = 1;               // unfinished
  w.city(0, "E").alive = false;
  w.city(1, "F").tier = 1;
  w.add("farm", 0, 2, 2);
  w.g.recount_cities(0);
  w.g.recount_cities(1);
  EXPECT_EQ(w.g.players[0].city_count, 3);
  EXPECT_EQ(w.g.players[0].city_pop, 90);
  EXPECT_EQ(w.g.players[0].occupied_cities, 1);
  EXPECT_EQ(w.g.players[1].city_count, 1);
  EXPECT_EQ(w.g.players[1].city_pop, 20);
  EXPECT_EQ(w.g.players[1].occupied_cities, 0);
  EXPECT_THROW(w.g.recount_cities(2), data::util::Fatal);
}

TEST(CityNames, NewNamesSkipFoundedAndLostCities) {
  game::GameSettings settings;
  settings.seed = 4242;
  const auto& nation = data::data::nations::NATION_LIST()[0];
  const std::vector<std::string> order = data::data::cities::city_name_order(nation.id, 0, 4242);
  ASSERT_GE(order.size(), 3u);
  std::string upper = order[0];
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  struct Case {
    std::string what;
    std::int32_t owner;
    std::int32_t founder;
    bool alive;
    std::string want;
  };
  const std::vector<Case> cases{
      {"no city", -2, 0, true, order[0]},
      {"founded and lost", 1, 0, true, order[1]},
      {"held, founded by another", 0, 1, true, order[1]},
      {"another nation's city", 1, 1, true, order[0]},
      {"a dead city", 0, 0, false, order[0]},
  };
  for (const Case& c : cases) {
    World w(2, settings);
    if (c.owner != -2) {
      entities::Building& city = w.city(c.owner, upper);
      city.founder = c.founder;
      city.alive = c.alive;
    }
    EXPECT_EQ(w.g.new_city_name(0), c.want) << c.what;
  }
}

TEST(CityNames, InUseComparesUnicodeLowerCase) {
  World w(2);
  const std::uint32_t arhus = w.city(0, "Århus").id;
  w.city(1, "Oslo");
  w.city(0, "Bergen").alive = false;
  struct Case {
    std::string name;
    std::optional<std::uint32_t> except;
    bool want;
  };
  const std::vector<Case> cases{
      {"ÅRHUS", std::nullopt, true},   {"århus", std::nullopt, true}, {"Århus", arhus, false},
      {"Aarhus", std::nullopt, false}, {"oslo", std::nullopt, false}, {"bergen", std::nullopt, false},
  };
  for (const Case& c : cases) EXPECT_EQ(w.g.city_name_in_use(0, c.name, c.except), c.want) << c.name;
}

TEST(OccupiedTicks, CityOrItsBuildings) {
  World w(2);
  entities::Building& own = w.city(0, "A");
  own.assimilate = 40;
  const std::uint32_t own_id = own.id;
  entities::Building& lost = w.city(1, "B");
  lost.assimilate = 7;
  const std::uint32_t lost_id = lost.id;
  entities::Building& dead = w.city(0, "C");
  dead.assimilate = 9;
  dead.alive = false;
  const std::uint32_t dead_id = dead.id;
  struct Case {
    std::uint32_t city_id;
    double want;
  };
  for (const Case& c : std::vector<Case>{{own_id, 40}, {lost_id, 0}, {dead_id, 0}, {0, 0}, {999, 0}}) {
    entities::Building& farm = w.add("farm", 0, 2, 2);
    farm.city_id = c.city_id;
    EXPECT_EQ(w.g.occupied_ticks(farm), c.want) << c.city_id;
  }
  EXPECT_EQ(w.g.occupied_ticks(w.g.b(own_id)), 40);
}

TEST(SetRelation, WritesBothWaysAndDropsTheirProposals) {
  World w(3);
  w.g.tick = 123;
  w.g.set_relation(0, 1, 2);
  w.g.proposals = {{.from = 0, .to = 1}, {.from = 0, .to = 2}, {.from = 1, .to = 0}, {.from = 2, .to = 1}};
  w.g.tick = 456;
  const double version = w.g.diplo_version;
  w.g.set_relation(1, 0, 1);  // war on an ally
  EXPECT_EQ(w.g.relation(0, 1), 1);
  EXPECT_EQ(w.g.relation(1, 0), 1);
  EXPECT_EQ(w.g.relation_since[1], 456);
  EXPECT_EQ(w.g.relation_since[3], 456);
  ASSERT_EQ(w.g.proposals.size(), 2u);
  EXPECT_EQ(w.g.proposals[0].to, 2);
  EXPECT_EQ(w.g.proposals[1].from, 2);
  EXPECT_EQ(w.g.diplo_version, version + 1);

  const std::vector<std::uint8_t> before = w.g.relations;
  for (const auto& [a, b] :
       std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 2}, {-1, 2}, {0, 3}, {3, 0}}) {
    w.g.set_relation(a, b, 1);
  }
  EXPECT_EQ(w.g.relations, before);
  EXPECT_EQ(w.g.diplo_version, version + 1);

  w.g.tick = 1e12;  // the stamp saturates
  w.g.set_relation(0, 2, 0);
  EXPECT_EQ(w.g.relation_since[2], std::numeric_limits<std::int32_t>::max());
}

TEST(CanResearch, RefusalsInOrder) {
  struct Case {
    std::string tech;
    double age;
    std::vector<std::string> techs;
    std::vector<std::string> researching;
    std::optional<std::string> want;
    MapType map = MapType::continental;
    double tier = 0;  // in the caravan line
  };
  const std::vector<Case> cases{
      {"no_such_tech", 1, {}, {}, "Unknown technology"},
      {"military_3", 1, {"military_3"}, {"military_3"}, "Already researched"},
      {"military_3", 1, {}, {"military_3"}, "Already being researched"},
      {"military_3", 2, {}, {}, "Requires a later age"},
      {"military_3", 3, {}, {}, "Requires Conscription"},
      {"military_3", 3, {"military_2"}, {}, std::nullopt},
      {"rafts", 1, {}, {}, "Requires a later age"},
      {"rafts", 1, {}, {}, std::nullopt, MapType::world},
      {"republic", 2, {}, {"despotism"}, "Your nation chose Despotism"},
      {"monarchy", 4, {}, {}, "\tRequires Despotism or Republic"},
      {"upgrade_merchant_wagon",
       3,
       {"upgrade_ox_cart"},
       {},
       "Requires previous upgrade",
       MapType::continental,
       0},
      {"upgrade_merchant_wagon",
       3,
       {"upgrade_ox_cart"},
       {},
       "Requires previous upgrade",
       MapType::continental,
       2},
      {"upgrade_merchant_wagon", 3, {"upgrade_ox_cart"}, {}, std::nullopt, MapType::continental, 1},
      {"age_3", 3, {"age_2"}, {}, "Requires previous age"},
      {"age_3", 2, {"age_2", "military_2", "civic_2"}, {}, "\tRequires Coinage and Mathematics"},
      {"age_3", 2, {"age_2", "military_2", "civic_2", "commerce_2", "science_2"}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    game::GameSettings settings;
    settings.map_type = c.map;
    World w(1, settings);
    core::sim::player::Player& p = w.g.players[0];
    p.age = c.age;
    for (const auto& t : c.techs) p.techs.insert(t);
    for (const auto& t : c.researching) p.researching.insert(t);
    if (c.tier != 0) p.line_tier["caravan"] = c.tier;
    EXPECT_EQ(w.g.can_research(p, c.tech), c.want) << c.tech << " at age " << c.age;
  }
}

TEST(MarketPrice, SellingFetchesThreeQuartersRounded) {
  World w(1);
  struct Case {
    double price;
    bool buying;
    double want;
  };
  for (const Case& c :
       std::vector<Case>{{10, false, 8}, {3, false, 2}, {10, true, 10}, {2.5, true, 3}, {125, false, 94}}) {
    w.g.prices[2] = c.price;
    EXPECT_EQ(w.g.market_price(2, c.buying), c.want) << c.price << (c.buying ? " buying" : " selling");
  }
  EXPECT_THROW(w.g.market_price(6, true), data::util::Fatal);
}

TEST(PathWar, CaravansFlagPlayersAtWar) {
  World w(4);
  const std::uint32_t caravan = w.add_unit(1, "caravan");
  const std::uint32_t cart = w.add_unit(1, "ox_cart");  // the same line, upgraded
  const std::uint32_t scout = w.add_unit(1, "scout");
  EXPECT_EQ(w.g.path_war(caravan), std::nullopt);
  w.set_relation(1, 0, 2);
  EXPECT_EQ(w.g.path_war(caravan), std::nullopt);  // an alliance is no war
  w.set_relation(1, 3, 1);
  EXPECT_EQ(w.g.path_war(caravan), (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(w.g.path_war(cart), (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(w.g.path_war(scout), std::nullopt);
  const std::uint32_t farm = w.add("farm", 1, 2, 2).id;
  EXPECT_THROW(w.g.path_war(farm), data::util::Fatal);
}

TEST(WorldQueries, CountOwnedCampListAndLivingAllies) {
  World w(3);
  w.add("farm", 0, 2, 2);
  w.add("farm", 0, 6, 2).alive = false;  // fell this tick: still counted
  w.add("farm", 1, 10, 2);
  const std::uint32_t camp_a = w.add("woodcutter", 0, 2, 8).id;
  w.add("woodcutter", 0, 6, 8).alive = false;
  const std::uint32_t camp_b = w.add("woodcutter", 2, 10, 8).id;
  EXPECT_EQ(w.g.count_owned(0, "farm"), 2);
  EXPECT_EQ(w.g.count_owned(1, "farm"), 1);
  EXPECT_EQ(w.g.count_owned(2, "farm"), 0);
  EXPECT_EQ(w.g.count_owned(0, "woodcutter"), 2);
  EXPECT_EQ(w.g.camp_list(), (std::vector<std::uint32_t>{camp_a, camp_b}));

  EXPECT_FALSE(core::sim::player::has_living_ally(w.g, 0));
  w.set_relation(0, 2, 2);
  EXPECT_TRUE(core::sim::player::has_living_ally(w.g, 0));
  w.g.players[2].alive = false;
  EXPECT_FALSE(core::sim::player::has_living_ally(w.g, 0));
  EXPECT_FALSE(core::sim::player::has_living_ally(w.g, 7));
}

}  // namespace

}  // namespace game_cities_test
