// The production and building commands, market trade, caravan routes and
// context orders, on a small land world of two players.

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/game_fixture.hpp"

namespace exec_rules_test {

namespace {

namespace exec = core::sim::exec;
namespace cmd = core::sim::commands::cmd;
namespace ev = core::sim::commands::ev;
namespace ents = core::sim::entities;
namespace ok = ents::order_kind;
namespace qi = ents::queue_item;
namespace types = data::data::types;
using core::state::codec::intern;
using game_fixture::World;
using player_labour = core::sim::player::LabourPolicy;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr auto TIMBER = static_cast<std::size_t>(types::Res::timber);
constexpr auto WEALTH = static_cast<std::size_t>(types::Res::wealth);

// 40 by 40 tiles with columns 32 to 39 turned to water, leaving land in columns 0 to 31 and a sea
// strip for boats.
std::vector<std::string> land_rows() {
  std::vector<std::string> rows(40, std::string(40, '.'));
  for (std::size_t r = 0; r < 40; ++r) rows[r].replace(32, 8, 8, '~');
  return rows;
}

// As in the move tests, rows comes before w because w is built from views into it; every player
// starts with 100000 of each resource so costs never block a command.
struct Fixture {
  std::vector<std::string> rows = land_rows();
  World w{std::vector<std::string_view>(rows.begin(), rows.end()), 2};

  Fixture() {
    for (auto& p : w.g.players) {
      for (auto& r : p.res) r = 100000;
    }
    w.add_fog_grids();
  }
  core::sim::player::Player& me() { return w.g.players[0]; }
  // Every command runs as player 0.
  void run(core::sim::commands::Command c) { exec::exec_command(w.g, 0, c); }
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& e : w.g.events) {
      if (const auto* n = std::get_if<ev::Notice>(&e)) out.push_back(n->text);
    }
    return out;
  }
  const ents::Order& order(std::uint32_t id) const { return w.g.u(id).order; }
};

// The requested count is brought into range: 7 queues 5, and 0.5, a negative, NaN or no count all
// queue one; with 3 already queued, asking for 5 fills the queue only to 5, so the cap counts
// items already queued.
TEST(ExecTrain, CountsAreClampedAndTheQueueStopsAtFive) {
  struct Case {
    const char* name;
    std::optional<double> count;
    std::size_t queued_before;
    std::size_t queued_after;
  };
  const std::vector<Case> cases = {
      {"seven", 7, 0, 5}, {"a half", 0.5, 0, 1},          {"negative", -2, 0, 1},
      {"NaN", NaN, 0, 1}, {"absent", std::nullopt, 0, 1}, {"three queued", 5, 3, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const auto barracks = f.w.add_building(0, "barracks", 4, 4);
    auto& q = f.w.g.bm(barracks).queue;
    // Pre-filled items are pushed straight into the queue, bypassing the command and its cost, so
    // only the command's own items are charged.
    for (std::size_t i = 0; i < c.queued_before; ++i)
      q.push_back(qi::Unit{.line = "spear", .unit = intern("hoplite")});
    const double wealth = f.me().res[WEALTH];
    const double timber = f.me().res[TIMBER];
    f.run(cmd::Train{.building = barracks, .unit = "spear", .count = c.count});
    EXPECT_EQ(f.w.g.b(barracks).queue.size(), c.queued_after);
    EXPECT_TRUE(f.notices().empty());
    const auto& last = std::get<qi::Unit>(f.w.g.b(barracks).queue.back());
    EXPECT_EQ(last.line, "spear");
    // Only timber and wealth are compared, and a negative total means at least one of them fell.
    const double paid = f.me().res[TIMBER] - timber + f.me().res[WEALTH] - wealth;
    EXPECT_LT(paid, 0);  // every new item was paid for
  }
}

// At age 5 the hoplite is refused with nothing queued or charged; the notice uses the spear line's
// name, so the requested unit is reported by its line.
TEST(ExecTrain, ARetiredLineNamesItsAgeAndSuccessor) {
  Fixture f;
  f.me().age = 5;
  const auto barracks = f.w.add_building(0, "barracks", 4, 4);
  const auto before = f.me().res;
  f.run(cmd::Train{.building = barracks, .unit = "hoplite", .count = 2});
  EXPECT_TRUE(f.w.g.b(barracks).queue.empty());
  EXPECT_EQ(f.me().res, before);
  const std::string spear = core::defs::unit_line("spear").name;
  const std::string rifle = core::defs::unit_line("rifle").name;
  EXPECT_EQ(f.notices(), std::vector<std::string>{spear + " is obsolete in the Enlightenment Age: train " +
                                                  rifle + " instead."});
}

// Seats count current workers plus queued scholars: 5 workers and 1 queued leave one of 7 seats,
// so only one of the 3 requested is added and the queue holds 2.
TEST(ExecTrain, AUniversitySeatsSevenCountingThoseQueued) {
  Fixture f;
  f.me().age = 2;
  const auto uni = f.w.add_building(0, "university", 4, 4);
  auto& b = f.w.g.bm(uni);
  b.workers = {901, 902, 903, 904, 905};
  b.queue.push_back(qi::Unit{.line = "scholar", .unit = intern("scholar")});
  f.run(cmd::Train{.building = uni, .unit = "scholar", .count = 3});
  EXPECT_EQ(f.w.g.b(uni).queue.size(), 2u);
  EXPECT_EQ(f.notices(),
            std::vector<std::string>{"University full: it seats 7 scholars. Build another University."});
}

// The index is cut to its whole part: 1.9 names item 1, the tech; -0.5 removes nothing, so a
// negative is refused rather than cut to item 0; NaN and 2 remove nothing, 2 being past the end.
TEST(ExecCancel, TheWholePartOfTheIndexNamesTheItem) {
  struct Case {
    const char* name;
    double index;
    bool removed;
  };
  for (const auto& c :
       std::vector<Case>{{"1.9", 1.9, true}, {"-0.5", -0.5, false}, {"NaN", NaN, false}, {"2", 2, false}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const auto b = f.w.add_building(0, "barracks", 4, 4);
    auto& q = f.w.g.bm(b).queue;
    q.push_back(
        qi::Unit{.line = "spear", .unit = intern("hoplite"), .paid = types::Cost::of(types::Res::food, 10)});
    q.push_back(qi::Tech{.tech = intern("bronze_working"), .paid = types::Cost::of(types::Res::timber, 40)});
    f.me().researching.insert("bronze_working");
    const double timber = f.me().res[TIMBER];
    f.run(cmd::Cancel{.building = b, .index = c.index});
    EXPECT_EQ(f.w.g.b(b).queue.size(), c.removed ? 1u : 2u);
    // The refund is the cancelled item's recorded paid cost, 40 timber, and cancelling a tech also
    // clears it from researching.
    EXPECT_EQ(f.me().res[TIMBER], timber + (c.removed ? 40 : 0));
    EXPECT_EQ(f.me().researching.contains("bronze_working"), !c.removed);
  }
}

// Deleting an unfinished site refunds its built share of the full timber cost, here half; a
// finished city is kept, the player's own unit dies, and a foreign unit is left alone.
TEST(ExecDelete, SitesRefundTheirBuiltShareAndFinishedCitiesStay) {
  Fixture f;
  const auto farm = f.w.add_building(0, "farm", 4, 4);
  f.w.g.bm(farm).built = false;
  f.w.g.bm(farm).progress = 0.5;
  const auto city = f.w.add_building(0, "city", 12, 12);
  const auto unit = f.w.add_unit(0, "hoplite", 20.5, 20.5);
  const auto foreign = f.w.add_unit(1, "hoplite", 21.5, 20.5);
  const double full = f.me().building_cost(core::defs::building_def("farm"), 0).at(types::Res::timber);
  const double timber = f.me().res[TIMBER];
  // The farm id appears twice, yet the expected timber is a single half refund, so the second
  // entry adds nothing.
  f.run(cmd::Delete{.ids = {farm, city, unit, foreign, farm}});
  EXPECT_EQ(f.me().res[TIMBER], timber + full * 0.5);
  EXPECT_FALSE(f.w.g.b(farm).alive);
  EXPECT_TRUE(f.w.g.b(city).alive);
  EXPECT_FALSE(f.w.g.u(unit).alive);
  EXPECT_TRUE(f.w.g.u(foreign).alive);
}

TEST(ExecRally, OnlyTheFirstFiftyBuildingsAreSet) {
  Fixture f;
  std::vector<std::uint32_t> ids;
  // Sixty barracks on a 10 by 6 grid, 3 tiles apart, every one in land columns 0 to 27.
  for (int i = 0; i < 60; ++i) ids.push_back(f.w.add_building(0, "barracks", (i % 10) * 3, (i / 10) * 3));
  f.run(cmd::Rally{.buildings = ids, .x = 5, .z = 6, .target = 77});
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Only the first 50 ids in the list get a rally point; the rest stay unset.
    EXPECT_EQ(f.w.g.b(ids[i]).rally_set, i < 50) << i;
  }
  EXPECT_EQ(f.w.g.b(ids[0]).rally_target, 77u);
  EXPECT_EQ(f.w.g.b(ids[0]).rally_x, 5);
}

TEST(ExecRename, TakenNamesAreRefusedAndARenameIsCounted) {
  Fixture f;
  const auto a = f.w.add_building(0, "city", 4, 4);
  const auto b = f.w.add_building(0, "city", 14, 14);
  f.w.g.bm(a).name = "Alder";
  f.w.g.bm(b).name = "Birch";
  f.run(cmd::Rename{.building = b, .name = "Alder"});
  EXPECT_EQ(f.notices(), std::vector<std::string>{"You already have a city called Alder."});
  EXPECT_EQ(f.w.g.b(b).name, "Birch");
  // city_names_version rises only on a rename that is applied: a refused name leaves it at 0 and
  // the first real rename makes it 1.
  EXPECT_EQ(f.w.g.city_names_version, 0);
  f.run(cmd::Rename{.building = b, .name = "Cedar"});
  EXPECT_EQ(f.w.g.b(b).name, "Cedar");
  EXPECT_EQ(f.w.g.city_names_version, 1);
}

TEST(ExecResearch, NuclearWeaponsAlertEveryNation) {
  Fixture f;
  // A third player is made by copying player 1 and giving the copy its own index, so the alerts
  // can be checked for more than one other nation.
  f.w.g.players.push_back(f.w.g.players[1]);
  f.w.g.players[2].index = 2;
  f.me().age = 7;
  f.me().country.country = "Corland";
  const auto silo = f.w.add_building(0, "missile_silo", 4, 4);
  f.run(cmd::Research{.building = silo, .tech = "nuclear_weapons"});
  ASSERT_EQ(f.w.g.b(silo).queue.size(), 1u);
  EXPECT_TRUE(f.me().researching.contains("nuclear_weapons"));
  std::vector<std::pair<std::int32_t, std::string>> alerts;
  for (const auto& e : f.w.g.events) {
    if (const auto* a = std::get_if<ev::Alert>(&e)) {
      alerts.emplace_back(a->player, a->text);
      EXPECT_EQ(a->banner, core::sim::commands::AlertBanner::nuclear);
      EXPECT_EQ(a->x, f.w.g.b(silo).x);
    }
  }
  // The researching player gets its own wording, and each other player gets the same text naming
  // the researcher's country; every alert carries the nuclear banner and the silo's x.
  const std::vector<std::pair<std::int32_t, std::string>> want = {
      {0, "You have begun researching Nuclear Weapons. Every nation knows."},
      {1, "Corland has begun researching Nuclear Weapons!"},
      {2, "Corland has begun researching Nuclear Weapons!"},
  };
  EXPECT_EQ(alerts, want);
  // A second order of the same research is refused by the research rules.
  f.run(cmd::Research{.building = silo, .tech = "nuclear_weapons"});
  EXPECT_EQ(f.w.g.b(silo).queue.size(), 1u);
  EXPECT_EQ(f.notices(), std::vector<std::string>{"Already being researched"});
}

// A fishing boat cannot build, so the command is dropped without a notice or a charge.
TEST(ExecBuild, NothingHappensWithoutABuilder) {
  Fixture f;
  const auto boat = f.w.add_unit(0, "fishing_boat", 34.5, 5.5);
  const auto before = f.me().res;
  f.run(cmd::Build{.ids = {boat}, .building = "farm", .x = 5, .z = 5});
  EXPECT_TRUE(f.w.g.events.empty());
  EXPECT_EQ(f.me().res, before);
}

TEST(ExecTrade, BuyingAndSelling) {
  Fixture f;
  f.w.add_building(0, "market", 4, 4);
  f.me().res[TIMBER] = 100;
  // Selling takes 100 timber at once: a stock of exactly 100 goes to 0, and 99.5 is refused with a
  // notice.
  f.run(cmd::Trade{.resource = types::Res::timber, .action = core::sim::commands::TradeAction::sell});
  EXPECT_EQ(f.me().res[TIMBER], 0);
  f.me().res[TIMBER] = 99.5;
  f.run(cmd::Trade{.resource = types::Res::timber, .action = core::sim::commands::TradeAction::sell});
  EXPECT_EQ(f.notices().back(), "Not enough timber to sell.");
  // The fixture's large stock pays for every buy, so the loops move only the price: prices[0] is
  // expected at 1000 after 80 buys and at 20 after 200 sells.
  for (int i = 0; i < 80; ++i)
    f.run(cmd::Trade{.resource = types::Res::food, .action = core::sim::commands::TradeAction::buy});
  EXPECT_EQ(f.w.g.prices[0], 1000);
  for (int i = 0; i < 200; ++i)
    f.run(cmd::Trade{.resource = types::Res::food, .action = core::sim::commands::TradeAction::sell});
  EXPECT_EQ(f.w.g.prices[0], 20);
}

TEST(ExecTrade, Refusals) {
  struct Case {
    const char* name;
    types::Res res;
    double embargo_ticks;
    bool assimilating;
    const char* text;
  };
  // Each refusal leaves resources untouched: an embargo_until of 650 appears as 1:05, an
  // assimilating city's market counts as no market, oil waits for the Industrial Age, and
  // knowledge is never traded.
  const std::vector<Case> cases = {
      {"embargo", types::Res::food, 650, false,
       "Nuclear embargo: the market will not trade with you for 1:05."},
      {"assimilating city", types::Res::food, 0, true, "Requires a Market."},
      {"oil too early", types::Res::oil, 0, false, "Oil cannot be traded until the Industrial Age."},
      {"knowledge", types::Res::knowledge, 0, false, "Knowledge cannot be traded."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const auto city = f.w.add_building(0, "city", 14, 14);
    const auto market = f.w.add_building(0, "market", 4, 4);
    f.w.g.bm(market).city_id = city;
    // A non-zero assimilate on the city that owns the market is what turns it away.
    if (c.assimilating) f.w.g.bm(city).assimilate = 50;
    f.me().embargo_until = c.embargo_ticks;
    const auto before = f.me().res;
    f.run(cmd::Trade{.resource = c.res, .action = core::sim::commands::TradeAction::buy});
    EXPECT_EQ(f.notices(), std::vector<std::string>{c.text});
    EXPECT_EQ(f.me().res, before);
  }
}

// The half-size offset lines the foreign city up with the market along x, dz tiles away along z;
// 11 tiles gives a route and 9.5 a notice, so the limit lies between.
TEST(CaravanRoutes, AForeignCityNeedsTenTilesFromTheMarket) {
  struct Case {
    const char* name;
    double dz;
    bool route;
  };
  for (const auto& c : std::vector<Case>{{"11 tiles", 11, true}, {"9.5 tiles", 9.5, false}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const auto market = f.w.add_building(0, "market", 4, 4);
    const auto& m = f.w.g.b(market);
    const double half = core::defs::building_def("city").size / 2;
    const auto city = f.w.add_building(1, "city", m.x - half, m.z + c.dz - half);
    const auto caravan = f.w.add_unit(0, "caravan", 10.5, 10.5);
    f.run(cmd::Caravan{.ids = {caravan}, .target = city});
    const auto* trade = std::get_if<ok::Trade>(&f.order(caravan).kind);
    EXPECT_EQ(trade != nullptr, c.route);
    if (trade) {
      EXPECT_EQ(trade->market, market);
      EXPECT_EQ(trade->dest, city);
    } else {
      EXPECT_EQ(f.notices(), std::vector<std::string>{"Trade route too short. Choose a more distant city."});
    }
    EXPECT_EQ(m.id, market);
  }
}

TEST(SmartOrder, NodesDocksAndCaptives) {
  Fixture f;
  const auto fish = f.w.add_node(34, 10, 1);
  f.w.g.nm(fish).node_kind = data::map::terrain::NodeKind::fish;
  const auto boat = f.w.add_unit(0, "fishing_boat", 35.5, 12.5);
  const auto citizen = f.w.add_unit(0, "citizen", 28.5, 10.5);
  const auto dock = f.w.add_building(0, "dock", 30, 20);
  const auto farm = f.w.add_building(0, "farm", 4, 4);
  // At full hp the farm is not a repair job, so a right-click on it asks the unit to work there.
  f.w.g.bm(farm).hp = f.w.g.b(farm).max_hp;
  const auto refuser = f.w.add_unit(0, "citizen", 8.5, 8.5);
  f.w.g.um(refuser).refuser = true;
  const auto memo = ents::new_crossing_memo();

  // The boat on a fish node gathers it; the citizen cannot, and only gets a move, whose expected z
  // is 12.
  exec::smart_order(f.w.g, boat, fish, false, memo);
  EXPECT_EQ(f.order(boat).kind, ents::OrderKind(ok::Gather{.target = fish}));
  exec::smart_order(f.w.g, citizen, fish, false, memo);
  EXPECT_EQ(std::get<ok::Move>(f.order(citizen).kind).z, 10.5 + 0.5 + 1.0);

  // A boat sent to a dock moves to a sea-passable point within the dock's size plus 6.5 tiles
  // along x.
  exec::smart_order(f.w.g, boat, dock, false, memo);
  const auto& m = std::get<ok::Move>(f.order(boat).kind);
  EXPECT_TRUE(f.w.g.nav.passable_at(types::Domain::sea, m.x, m.z));
  EXPECT_LE(std::abs(m.x - f.w.g.b(dock).x), f.w.g.b(dock).size + 6.5);

  // A refusing captive under the default labour policy keeps its idle order and raises one notice;
  // under forced labour the same order sets it to gather at the farm.
  exec::smart_order(f.w.g, refuser, farm, false, memo);
  EXPECT_TRUE(std::holds_alternative<ok::Idle>(f.order(refuser).kind));
  EXPECT_EQ(f.notices().size(), 1u);
  f.me().labour = core::sim::player::LabourPolicy::forced;
  exec::smart_order(f.w.g, refuser, farm, false, memo);
  EXPECT_EQ(f.order(refuser).kind, ents::OrderKind(ok::Gather{.target = farm}));

  const auto dead = f.w.add_unit(1, "hoplite", 9.5, 9.5);
  f.w.g.um(dead).alive = false;
  const auto oid = f.order(citizen).oid;
  // A dead target changes nothing: the order id stays the same, so no new order was issued.
  exec::smart_order(f.w.g, citizen, dead, false, memo);
  EXPECT_EQ(f.order(citizen).oid, oid);
}

TEST(SmartOrder, UnitsAndBuildingsOfOthers) {
  Fixture f;
  const auto soldier = f.w.add_unit(0, "hoplite", 8.5, 8.5);
  const auto enemy = f.w.add_unit(1, "hoplite", 12.5, 8.5);
  const auto ally = f.w.add_unit(1, "hoplite", 14.5, 8.5);
  const auto caravan = f.w.add_unit(0, "caravan", 10.5, 10.5);
  f.w.add_building(0, "market", 2, 2);
  const auto foreign_market = f.w.add_building(1, "market", 2, 20);
  const auto memo = ents::new_crossing_memo();

  // Relation 1 sends a soldier to attack or capture, relation 2 makes it walk to the other unit's
  // position, and at relation 0 a caravan sent to a foreign market sets up a trade route to it.
  f.w.set_relation(0, 1, 1);
  exec::smart_order(f.w.g, soldier, enemy, false, memo);
  EXPECT_TRUE((std::holds_alternative<ok::Attack>(f.order(soldier).kind) ||
               std::holds_alternative<ok::Capture>(f.order(soldier).kind)));

  f.w.set_relation(0, 1, 2);
  exec::smart_order(f.w.g, soldier, ally, false, memo);
  const auto& walk = std::get<ok::Move>(f.order(soldier).kind);
  EXPECT_EQ(walk.x, 14.5);

  f.w.set_relation(0, 1, 0);
  exec::smart_order(f.w.g, caravan, foreign_market, false, memo);
  const auto* trade = std::get_if<ok::Trade>(&f.order(caravan).kind);
  ASSERT_NE(trade, nullptr);
  EXPECT_EQ(trade->dest, foreign_market);
}

TEST(SmartOrder, ContextRulesInTheirOrder) {
  using data::map::terrain::NodeKind;
  struct Setup {
    std::uint32_t unit = 0;
    std::uint32_t target = 0;
    std::optional<ents::OrderKind> order;  // none: the unit keeps its order
    std::vector<std::string> notices;
  };
  struct Case {
    const char* name;
    std::function<Setup(Fixture&)> setup;
  };
  const std::string refusal =
      "A captive refuses to work for you. Put captives to forced labour, imprison or release them.";
  // Each case builds its own units and states either the exact order kind expected or none,
  // meaning the old order is kept, plus the exact notices.
  const std::vector<Case> cases = {
      {"a metal node with a mine sends the unit to the mine",
       [](Fixture& f) {
         const auto mine = f.w.add_building(0, "mine", 10, 10);
         const auto node = f.w.add_node(10, 10, 3);
         f.w.g.nm(node).node_kind = NodeKind::metal;
         f.w.g.nm(node).building_id = mine;
         // With a live mine on the node the unit gathers at the mine, not at the node.
         return Setup{f.w.add_unit(0, "citizen", 5.5, 5.5), node, ok::Gather{.target = mine}, {}};
       }},
      {"a metal node whose mine is gone gives nothing",
       [](Fixture& f) {
         const auto mine = f.w.add_building(0, "mine", 10, 10);
         // A dead mine leaves the node with no order and no notice.
         f.w.g.bm(mine).alive = false;
         const auto node = f.w.add_node(10, 10, 3);
         f.w.g.nm(node).node_kind = NodeKind::metal;
         f.w.g.nm(node).building_id = mine;
         return Setup{f.w.add_unit(0, "citizen", 5.5, 5.5), node, std::nullopt, {}};
       }},
      {"a support unit follows an allied soldier",
       [](Fixture& f) {
         f.w.set_relation(0, 1, 2);
         const auto soldier = f.w.add_unit(1, "hoplite", 12.5, 8.5);
         return Setup{f.w.add_unit(0, "general", 8.5, 8.5), soldier, ok::Follow{.target = soldier}, {}};
       }},
      {"a support unit sent onto itself walks to its place",
       [](Fixture& f) {
         const auto general = f.w.add_unit(0, "general", 8.5, 9.5);
         // A support unit targeting itself gets a move to its own position.
         return Setup{general, general, ok::Move{.x = 8.5, .z = 9.5}, {}};
       }},
      {"a captive enters its owner's prison without tactics",
       [](Fixture& f) {
         const auto prison = f.w.add_building(0, "prison", 10, 10);
         const auto captive = f.w.add_unit(0, "citizen", 5.5, 5.5);
         // A set captured_at marks the unit as a captive, and the prison order is Enter.
         f.w.g.um(captive).captured_at = 30;
         return Setup{captive, prison, ok::Enter{.target = prison}, {}};
       }},
      {"a refusing captive may still be taken to prison",
       [](Fixture& f) {
         const auto prison = f.w.add_building(0, "prison", 10, 10);
         const auto captive = f.w.add_unit(0, "citizen", 5.5, 5.5);
         f.w.g.um(captive).captured_at = 30;
         // Refusing does not block going into prison.
         f.w.g.um(captive).refuser = true;
         return Setup{captive, prison, ok::Enter{.target = prison}, {}};
       }},
      {"a refusing captive will not gather",
       [refusal](Fixture& f) {
         const auto node = f.w.add_node(10, 10, 2);
         f.w.g.nm(node).node_kind = NodeKind::metal;
         const auto captive = f.w.add_unit(0, "citizen", 5.5, 5.5);
         f.w.g.um(captive).refuser = true;
         // A refusing captive on a node gets no order and the refusal notice, the only case here
         // that raises one.
         return Setup{captive, node, std::nullopt, {refusal}};
       }},
      {"a refusing captive still attacks an enemy building",
       [](Fixture& f) {
         f.w.set_relation(0, 1, 1);
         const auto barracks = f.w.add_building(1, "barracks", 10, 10);
         const auto captive = f.w.add_unit(0, "citizen", 5.5, 5.5);
         f.w.g.um(captive).refuser = true;
         // Refusing does not block attacking an enemy building.
         return Setup{captive, barracks, ok::Attack{.target = barracks}, {}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const Setup s = c.setup(f);
    // before is a copy, not a reference, so its oid is the one from before smart_order runs.
    const auto before = f.order(s.unit);
    // Each case gets a fresh crossing memo, so no crossing carries over between cases.
    exec::smart_order(f.w.g, s.unit, s.target, false, ents::new_crossing_memo());
    if (s.order) {
      EXPECT_EQ(f.order(s.unit).kind, *s.order);
    } else {
      EXPECT_EQ(f.order(s.unit).oid, before.oid);
    }
    EXPECT_EQ(f.notices(), s.notices);
  }
}

TEST(SmartOrder, RepairAcrossWaterIsUnreachable) {
  // Land in columns 0-19, a channel, an island in columns 28-39.
  std::vector<std::string> rows(40, std::string(40, '.'));
  // Columns 20 to 27 become water, so the island barracks at column 32 cannot be reached on foot
  // from column 5.
  for (auto& r : rows) r.replace(20, 8, 8, '~');
  World w{std::vector<std::string_view>(rows.begin(), rows.end()), 2};
  w.add_fog_grids();
  const auto worker = w.add_unit(0, "citizen", 5.5, 5.5);
  const auto near = w.add_building(0, "barracks", 10, 10);
  const auto far = w.add_building(0, "barracks", 32, 10);
  // Both barracks are 10 hp short of full, so a right-click on either means repair.
  for (const auto b : {near, far}) w.g.bm(b).hp = w.g.b(b).max_hp - 10;
  const auto oid = w.g.u(worker).order.oid;

  // Without rafts the far site is refused: the order id is kept and one notice explains why.
  exec::smart_order(w.g, worker, far, false, nullptr);
  EXPECT_EQ(w.g.u(worker).order.oid, oid);
  ASSERT_EQ(w.g.events.size(), 1u);
  EXPECT_EQ(
      std::get<ev::Notice>(w.g.events[0]).text,
      "Can't reach there by land: it is across the water. Research Transports at a Dock to cross water.");

  exec::smart_order(w.g, worker, near, false, nullptr);
  // The near damaged barracks is repaired through a Build order on it.
  EXPECT_EQ(w.g.u(worker).order.kind, ents::OrderKind(ok::Build{.target = near}));
}

// A caravan sent to its own market looks for one of its owner's cities: 13 tiles away it trades
// with it, and at 11 the notice asks for at least 12, a longer distance than the foreign-city case
// accepts.
TEST(CaravanRoutes, SentToItsOwnMarketItFindsADistantCity) {
  struct Case {
    const char* name;
    double dz;
    bool route;
  };
  for (const auto& c : std::vector<Case>{{"a city 13 tiles away", 13, true}, {"only 11 tiles", 11, false}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const auto market = f.w.add_building(0, "market", 4, 4);
    const auto& m = f.w.g.b(market);
    const double half = core::defs::building_def("city").size / 2;
    const auto city = f.w.add_building(0, "city", m.x - half, m.z + c.dz - half);
    const auto caravan = f.w.add_unit(0, "caravan", 10.5, 10.5);
    f.run(cmd::Caravan{.ids = {caravan}, .target = market});
    const auto* trade = std::get_if<ok::Trade>(&f.order(caravan).kind);
    ASSERT_EQ(trade != nullptr, c.route);
    if (trade) {
      EXPECT_EQ(trade->market, market);
      EXPECT_EQ(trade->dest, city);
      EXPECT_TRUE(f.notices().empty());
    } else {
      EXPECT_EQ(f.notices(),
                std::vector<std::string>{
                    "No distant city to trade with. Caravans need a city at least 12 tiles from the "
                    "market."});
    }
  }
}

// The AA type built depends on flak_guns research; a refusing captive under free labour builds and
// pays nothing, silently, while forced labour makes it build.
TEST(ExecBuild, AntiAirFollowsResearchAndRefusingCaptivesPayNothing) {
  struct Case {
    const char* name;
    const char* tech;
    bool refuser;
    player_labour labour;
    const char* built;  // nullptr: nothing built
  };
  const std::vector<Case> cases = {
      {"flak guns make an AA nest a flak battery", "flak_guns", false, player_labour::free, "flak_battery"},
      {"without the research it stays a nest", "", false, player_labour::free, "aa_nest"},
      {"only a refusing captive under free labour", "flak_guns", true, player_labour::free, nullptr},
      {"a refusing captive under forced labour builds", "flak_guns", true, player_labour::forced,
       "flak_battery"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.w.add_building(0, "city", 4, 6);
    // Territory is recomputed after the city is added, so the city's territory exists before the
    // build command.
    f.w.g.recompute_territory();
    f.me().age = 7;
    // An empty tech string means no research is given.
    if (*c.tech) f.me().techs.insert(c.tech);
    f.me().labour = c.labour;
    const auto builder = f.w.add_unit(0, "citizen", 12.5, 12.5);
    f.w.g.um(builder).refuser = c.refuser;
    const auto before = f.me().res;
    const auto buildings = f.w.g.buildings.size();
    f.run(cmd::Build{.ids = {builder}, .building = "aa_nest", .x = 10.5, .z = 14.5});
    // The streamed front() is evaluated only when the expectation fails, that is, only when a
    // notice exists.
    EXPECT_TRUE(f.notices().empty()) << f.notices().front();
    if (!c.built) {
      EXPECT_EQ(f.w.g.buildings.size(), buildings);
      EXPECT_EQ(f.me().res, before);
      continue;
    }
    ASSERT_EQ(f.w.g.buildings.size(), buildings + 1);
    // The id of the new site is the last entry in buildings.
    const auto& site = f.w.g.b(f.w.g.buildings.back());
    EXPECT_EQ(site.typ, c.built);
    EXPECT_FALSE(site.built);
    EXPECT_NE(f.me().res, before);
    EXPECT_EQ(f.order(builder).kind, ents::OrderKind(ok::Build{.target = site.id}));
  }
}

}  // namespace

}  // namespace exec_rules_test
