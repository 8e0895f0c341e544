// Trade pacts: the caravan limit and its command, the per-trip bags, the
// caravans that carry a pact and their exchanges or shortfalls, the ways a
// pact ends, the route choice's interest in a pact, and the saved form.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/src/sim/trade.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/tests/msgpack_bytes.hpp"

namespace pacts_test {

namespace {

namespace game = core::sim::game;
namespace pacts = core::sim::pacts;
namespace commands = core::sim::commands;
namespace ev = core::sim::commands::ev;
namespace ok = core::sim::entities::order_kind;
namespace rec = data::util::record;
namespace msgpack = data::util::msgpack;
namespace types = data::data::types;
using core::sim::entities::Order;
using game_fixture::bag;
using game_fixture::World;
using grid_fixture::wide_rows;
using pacts::Cost;
using pacts::Pact;
using testing_bytes::build;
using testing_bytes::Bytes;
using testing_bytes::error_of;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
using core::sim::game::ALLIANCE;
using core::sim::game::WAR;

// Four nations that have all met, at peace: Ann, Bo, Cy and Di, with a city
// each along the top edge and a market of Ann's.
struct Nations {
  // Four players on the wide grid, so the relation and meeting tables hold 4 × 4 = 16 cells.
  World w{wide_rows(), 4};
  game::Game& g = w.g;
  std::vector<std::uint32_t> city;
  std::uint32_t market = 0;
  Nations() {
    // Every pair has met, so no case is rejected for strangers.
    g.met.assign(16, 1);
    const char* names[] = {"Ann", "Bo", "Cy", "Di"};
    for (std::int32_t i = 0; i < 4; ++i) {
      g.players[static_cast<std::size_t>(i)].name = names[i];
      // Each of the six resources starts at 1000, so a conserving exchange keeps every total at 4
      // × 1000 = 4000.
      g.players[static_cast<std::size_t>(i)].res = {1000, 1000, 1000, 1000, 1000, 1000};
      // The cities stand at x = 2, 14, 26 and 38 along z = 2, one per player in player order.
      city.push_back(w.add_building(i, "city", 2 + 12.0 * i, 2));
    }
    market = w.add_building(0, "market", 2, 15);
  }
  // Spawns a caravan with a trade order from Ann's market to dest; leg 0 is the outward run and
  // leg 1 is used below for a caravan heading home.
  std::uint32_t caravan(std::int32_t owner, std::uint32_t dest, std::uint8_t leg = 0) {
    const std::uint32_t id = w.add_unit(owner, "caravan", 5.5, 25.5);
    g.um(id).order = Order(ok::Trade{.market = market, .dest = dest, .leg = leg});
    return id;
  }
  // Relations are a symmetric 4 × 4 table indexed owner * 4 + other, so both cells are written to
  // keep the pair consistent.
  void relate(std::int32_t a, std::int32_t b, std::uint8_t r) {
    g.relations[static_cast<std::size_t>(a * 4 + b)] = r;
    g.relations[static_cast<std::size_t>(b * 4 + a)] = r;
  }
  // Sums one resource over all players, to check that exchanges only move goods between nations.
  double total(types::Res r) const {
    double sum = 0;
    for (const auto& p : g.players) sum += p.res[types::idx(r)];
    return sum;
  }
};

// Keeps the events of one variant alternative, in the order they were emitted.
template <class E>
std::vector<E> events_of(const game::Game& g) {
  std::vector<E> out;
  for (const auto& e : g.events) {
    if (const auto* x = std::get_if<E>(&e)) out.push_back(*x);
  }
  return out;
}

// Builds a limit command; the optional count lets a case send no value at all.
commands::cmd::Pact limit(std::int32_t to, std::optional<double> caravans) {
  return {.to = to, .action = commands::PactAction::limit, .caravans = caravans};
}

// ---------------------------------------------------------------- limits and bags

TEST(PactLimit, TheCommandStoresTheSidesLimitAndTellsThePartner) {
  // Each case pairs a requested limit with the stored one: the value is truncated toward zero and
  // held to 1..20, so 7.9 gives 7, 0 and -3 give 1, and 25 and 1e300 give 20, while a missing or
  // non-finite request falls back to 3.
  struct Case {
    std::optional<double> caravans;
    double stored;
  };
  for (const Case& c : std::vector<Case>{{7.9, 7},
                                         {0, 1},
                                         {-3, 1},
                                         {25, 20},
                                         {std::nullopt, 3},
                                         {NaN, 3},
                                         {INF, 3},
                                         {-INF, 3},
                                         {1e300, 20},
                                         {1, 1}}) {
    Nations n;
    // A fresh pact gives both sides the same limit, here 5, and bumps pact_version to 1.
    pacts::make_pact(n.g, 0, 1, std::nullopt, std::nullopt, 5);
    n.g.events.clear();
    // The limit command sets only the acting side's entry, so Bo's request changes limit[1].
    pacts::pact_command(n.g, 1, limit(0, c.caravans));  // Bo is the pact's second side
    const std::string what = c.caravans ? std::to_string(*c.caravans) : "missing";
    ASSERT_EQ(n.g.pacts.size(), 1u);
    EXPECT_EQ(n.g.pacts[0].limit, (std::array<double, 2>{5, c.stored})) << what;
    // One bump from make_pact and one from the limit change.
    EXPECT_EQ(n.g.pact_version, 2) << what;
    // The pact runs on the smaller limit of the two sides. A stored 20 against Ann's 5 reads "5
    // caravans each", and a stored 1 takes the singular wording.
    const double m = std::min(5.0, c.stored);
    const std::string runs =
        m == 1 ? "1 caravan each." : std::to_string(static_cast<int>(m)) + " caravans each.";
    EXPECT_EQ(
        match_fixture::notice_texts(n.g),
        std::vector<std::string>{"Bo set their caravan limit on your trade pact to " +
                                 std::to_string(static_cast<int>(c.stored)) + ": it now runs on " + runs})
        << what;
    // The notice goes to the partner, not to the side that set the limit, at info level.
    const auto notices = events_of<ev::Notice>(n.g);
    EXPECT_EQ(notices[0].player, 0);
    EXPECT_EQ(notices[0].level, commands::NoticeLevel::info);

    n.g.events.clear();
    // Setting an unchanged limit emits nothing and leaves the version alone.
    pacts::pact_command(n.g, 1, limit(0, c.caravans));
    EXPECT_TRUE(n.g.events.empty()) << what << ": the same limit again";
    EXPECT_EQ(n.g.pact_version, 2) << what;
  }
}

TEST(PactLimit, CommandsThatNameNoPactDoNothing) {
  struct Case {
    const char* name;
    std::int32_t player;
    commands::cmd::Pact command;
  };
  // Each command fails to name a pact the actor is a side of: the partner is out of range, the
  // actor itself, or a nation with no pact; or the actor is not a player or not a side.
  const std::vector<Case> cases{
      {"a negative partner", 0, limit(-1, 4)},
      {"a partner past the players", 0, limit(9, 4)},
      {"oneself", 0, limit(0, 4)},
      {"a nation without a pact", 0, limit(2, 4)},
      {"ending a pact of others", 2, {.to = 1, .action = commands::PactAction::end}},
      {"an actor that is no player", 7, limit(1, 4)},
  };
  for (const Case& c : cases) {
    Nations n;
    pacts::make_pact(n.g, 0, 1, std::nullopt, std::nullopt, 3);
    n.g.events.clear();
    pacts::pact_command(n.g, c.player, c.command);
    EXPECT_TRUE(n.g.events.empty()) << c.name;
    // Only the make_pact bump remains, so no rejected command touched the pact.
    EXPECT_EQ(n.g.pact_version, 1) << c.name;
    ASSERT_EQ(n.g.pacts.size(), 1u) << c.name;
    EXPECT_EQ(n.g.pacts[0].limit, (std::array<double, 2>{3, 3})) << c.name;
  }
}

TEST(PactBags, CappedPerTrip) {
  // Each amount is capped at 1000. Zero and negative amounts are dropped, so 1500 food becomes
  // 1000 and the rest vanish.
  EXPECT_EQ(
      pacts::cap_per_trip(bag({{types::Res::food, 1500}, {types::Res::metal, 0}, {types::Res::oil, -5}})),
      bag({{types::Res::food, 1000}}));
  // A bag that is empty after capping becomes nullopt, like no bag at all.
  EXPECT_EQ(pacts::cap_per_trip(bag({{types::Res::food, 0}, {types::Res::wealth, 0}})), std::nullopt);
  EXPECT_EQ(pacts::cap_per_trip(std::nullopt), std::nullopt);
  // NaN is dropped, while a small positive amount such as 0.5 survives.
  EXPECT_EQ(pacts::cap_per_trip(
                bag({{types::Res::timber, NaN}, {types::Res::knowledge, 0.5}, {types::Res::oil, 1000}})),
            bag({{types::Res::knowledge, 0.5}, {types::Res::oil, 1000}}));

  Nations n;
  n.g.tick = 77;
  // make_pact caps the bags as it stores them and truncates the 7.5 limit to 7 for both sides. An
  // all-zero bag becomes nullopt, and since records the current tick.
  pacts::make_pact(n.g, 2, 3, bag({{types::Res::food, 1500}}), bag({{types::Res::metal, 0}}), 7.5);
  EXPECT_EQ(n.g.pacts, (std::vector<Pact>{{.a = 2,
                                           .b = 3,
                                           .send = {bag({{types::Res::food, 1000}}), std::nullopt},
                                           .limit = {7, 7},
                                           .trips = {0, 0},
                                           .since = 77}}));
  // Creating a pact emits exactly one Diplo event of kind pact, naming the sides in call order.
  const auto diplo = events_of<ev::Diplo>(n.g);
  ASSERT_EQ(diplo.size(), 1u);
  EXPECT_EQ(diplo[0], (ev::Diplo{.kind = commands::DiploKind::pact, .a = 2, .b = 3}));
}

// ---------------------------------------------------------------- trips

TEST(PactTrips, OnlyTheFirstCaravansOfASideExchange) {
  Nations n;
  // Every exchange moves both bags at once: Ann gives 100 food and 50 timber, and Bo gives 30
  // metal.
  const Cost ann_sends = bag({{types::Res::food, 100}, {types::Res::timber, 50}});
  const Cost bo_sends = bag({{types::Res::metal, 30}});
  pacts::make_pact(n.g, 0, 1, ann_sends, bo_sends, 2);
  // Bo allows 5 but Ann's limit stays 2, so only two of Ann's caravans may carry the pact.
  pacts::pact_command(n.g, 1, limit(0, 5));
  const std::uint32_t first = n.caravan(0, n.city[1]);
  n.caravan(0, n.city[0]);                                // to its own city
  n.caravan(0, n.city[2]);                                // to another nation
  const std::uint32_t home = n.caravan(0, n.city[1], 1);  // on its way home
  const std::uint32_t third = n.caravan(0, n.city[1]);
  const std::uint32_t bos = n.caravan(1, n.city[0]);
  // A side's pact caravans are those bound for the partner's city, on either leg, in id order.
  // Caravans to the owner's own city or to a third nation are left out.
  EXPECT_EQ(pacts::pact_caravans(n.g, 0, 1), (std::vector<std::uint32_t>{first, home, third}));
  EXPECT_EQ(pacts::pact_caravans(n.g, 1, 0), (std::vector<std::uint32_t>{bos}));

  n.g.events.clear();
  const double version = n.g.pact_version;
  // third is the third of Ann's pact caravans, past the limit of 2, so its arrival changes
  // nothing.
  pacts::pact_trip(n.g, third, n.city[1]);
  EXPECT_TRUE(n.g.events.empty()) << "the third caravan trades without the pact";
  EXPECT_EQ(n.g.pact_version, version);

  // first and home are within the limit, and Bo's single caravan is within Bo's limit of 5.
  pacts::pact_trip(n.g, first, n.city[1]);
  pacts::pact_trip(n.g, home, n.city[1]);
  pacts::pact_trip(n.g, bos, n.city[0]);
  // Three exchanges of both bags: food 3 × 100 = 300 and timber 3 × 50 = 150 leave Ann, and metal
  // 3 × 30 = 90 arrives, whichever side's caravan made the trip.
  EXPECT_EQ(n.g.players[0].res, (std::array<double, 6>{1000 - 300, 1000 - 150, 1000 + 90, 1000, 1000, 1000}));
  EXPECT_EQ(n.g.players[1].res, (std::array<double, 6>{1000 + 300, 1000 + 150, 1000 - 90, 1000, 1000, 1000}));
  for (const types::Res r : types::ALL_RES) EXPECT_EQ(n.total(r), 4000) << "nothing made or lost";
  // Trips are counted on the side whose caravan arrived: two for Ann and one for Bo.
  EXPECT_EQ(n.g.pacts[0].trips, (std::array<double, 2>{2, 1}));
  // Each exchange bumps the version once.
  EXPECT_EQ(n.g.pact_version, version + 3);
  const auto& c1 = n.g.b(n.city[1]);
  const auto& c0 = n.g.b(n.city[0]);
  // An Exchange event runs from the caravan's owner to the partner at the destination building's
  // position.
  EXPECT_EQ(events_of<ev::Exchange>(n.g),
            (std::vector<ev::Exchange>{{.from = 0, .to = 1, .x = c1.x, .z = c1.z},
                                       {.from = 0, .to = 1, .x = c1.x, .z = c1.z},
                                       {.from = 1, .to = 0, .x = c0.x, .z = c0.z}}));
}

TEST(PactTrips, NoExchangeAtWarWithoutAPactOrAtOnesOwnCity) {
  Nations n;
  pacts::make_pact(n.g, 0, 1, bag({{types::Res::food, 100}}), std::nullopt, 3);
  const std::uint32_t to_bo = n.caravan(0, n.city[1]);
  const std::uint32_t to_cy = n.caravan(0, n.city[2]);
  n.g.events.clear();
  // Three arrivals that carry no pact: at a nation without a pact, at the owner's own city, and at
  // the partner while at war.
  pacts::pact_trip(n.g, to_cy, n.city[2]);
  pacts::pact_trip(n.g, to_bo, n.city[0]);
  n.relate(0, 1, WAR);
  pacts::pact_trip(n.g, to_bo, n.city[1]);
  EXPECT_TRUE(n.g.events.empty());
  EXPECT_EQ(n.g.players[0].res[0], 1000);
  // An id that is not a unit, or a destination that is not a building, raises Fatal.
  EXPECT_THROW(pacts::pact_trip(n.g, n.city[1], n.city[1]), data::util::Fatal) << "no unit";
  EXPECT_THROW(pacts::pact_trip(n.g, to_bo, to_cy), data::util::Fatal) << "no building";
}

TEST(PactTrips, AShortSideBlocksTheExchangeAndBothHearWhy) {
  struct Case {
    const char* name;
    // Index 0 is food, the resource Ann sends, and index 3 is oil.
    std::array<double, 6> ann, bo;  // stocks; Ann sends 100 food, Bo nothing
    std::string to_ann, to_bo;
  };
  const std::array<double, 6> plenty{1000, 1000, 1000, 1000, 1000, 1000};
  // Any negative stock of the partner blocks the exchange, even of a resource nobody sends.
  const std::vector<Case> cases{
      {"the partner holds a negative stock",
       plenty,
       {1000, 1000, 1000, -5, 1000, 1000},
       "Your trade pact with Bo exchanged nothing: they are short of oil.",
       "Your trade pact with Ann exchanged nothing: you are short of oil."},
      {"the owner cannot pay",
       {50, 1000, 1000, 1000, 1000, 1000},
       plenty,
       "Your trade pact with Bo exchanged nothing: you are short of food.",
       "Your trade pact with Ann exchanged nothing: they are short of food."},
      {"both are short: the owner's shortage is told",
       {50, 1000, 1000, 1000, 1000, 1000},
       {1000, -1, 1000, 1000, 1000, 1000},
       "Your trade pact with Bo exchanged nothing: you are short of food.",
       "Your trade pact with Ann exchanged nothing: they are short of food."},
  };
  for (const Case& c : cases) {
    Nations n;
    n.g.players[0].res = c.ann;
    n.g.players[1].res = c.bo;
    pacts::make_pact(n.g, 0, 1, bag({{types::Res::food, 100}}), std::nullopt, 3);
    const std::uint32_t caravan = n.caravan(0, n.city[1]);
    n.g.events.clear();
    pacts::pact_trip(n.g, caravan, n.city[1]);
    const auto notices = events_of<ev::Notice>(n.g);
    // Both sides are warned, the caravan's owner first, each text worded from its reader's side.
    ASSERT_EQ(notices.size(), 2u) << c.name;
    EXPECT_EQ(notices[0], (ev::Notice{.player = 0, .text = c.to_ann, .level = commands::NoticeLevel::warn}))
        << c.name;
    EXPECT_EQ(notices[1], (ev::Notice{.player = 1, .text = c.to_bo, .level = commands::NoticeLevel::warn}))
        << c.name;
    // A blocked exchange moves nothing and counts no trip.
    EXPECT_EQ(n.g.players[0].res, c.ann) << c.name;
    EXPECT_EQ(n.g.pacts[0].trips, (std::array<double, 2>{0, 0})) << c.name;
    EXPECT_TRUE(events_of<ev::Exchange>(n.g).empty()) << c.name;

    n.g.events.clear();
    // The shortage persists, yet repeat warnings are held back until 300 ticks have passed, so
    // tick + 299 stays silent and tick + 300 warns both again.
    n.g.tick += 299;
    pacts::pact_trip(n.g, caravan, n.city[1]);
    EXPECT_TRUE(n.g.events.empty()) << c.name << ": within the cooldown nobody is told";
    n.g.tick += 1;
    pacts::pact_trip(n.g, caravan, n.city[1]);
    EXPECT_EQ(events_of<ev::Notice>(n.g).size(), 2u) << c.name;
  }
}

TEST(PactTrips, TheCaravansArrivalCarriesThePactOnTheWayOutOnly) {
  Nations n;
  pacts::make_pact(n.g, 0, 1, bag({{types::Res::food, 100}}), bag({{types::Res::metal, 40}}), 3);
  const auto& dest = n.g.b(n.city[1]);
  // Placed 2 units beside the destination, so do_trade handles the arrival at once.
  const std::uint32_t caravan = n.w.add_unit(0, "caravan", dest.x - 2, dest.z);
  core::sim::behavior::set_order(n.g, caravan, Order(ok::Trade{.market = n.market, .dest = n.city[1]}),
                                 false);
  n.g.events.clear();
  core::sim::behavior::do_trade(n.g, caravan);
  ASSERT_EQ(events_of<ev::Exchange>(n.g).size(), 1u);
  // The outward arrival runs the pact: Bo gains Ann's 100 food and Ann gains Bo's 40 metal at
  // index 2.
  EXPECT_EQ(n.g.players[1].res[0], 1100);
  EXPECT_EQ(n.g.players[0].res[2], 1040);

  // At its own market on the way home nothing changes hands.
  const auto& market = n.g.b(n.market);
  // Moved next to its own market, which it now reaches on its homeward leg.
  n.g.um(caravan).x = market.x - 2;
  n.g.um(caravan).z = market.z;
  n.g.tick += 1000;
  n.g.events.clear();
  core::sim::behavior::do_trade(n.g, caravan);
  EXPECT_TRUE(events_of<ev::Exchange>(n.g).empty());
  // The homeward stop added no trip, so the count stays at the one outward arrival.
  EXPECT_EQ(n.g.pacts[0].trips, (std::array<double, 2>{1, 0}));
}

// ---------------------------------------------------------------- ends

TEST(PactEnds, ByCommandAllianceWarOrDefeat) {
  // Ends not ordered by a side name the pact's own a and b, here 1 and 2, and carry the alliance
  // tag, as the war case shows too.
  const ev::Diplo system_end{
      .kind = commands::DiploKind::endPact, .a = 1, .b = 2, .why = commands::AllianceTag::alliance};
  struct Case {
    const char* name;
    std::function<void(Nations&)> act;
    std::vector<ev::Diplo> events;
  };
  const std::vector<Case> cases{
      {"ended by its second side",
       [](Nations& n) { pacts::pact_command(n.g, 2, {.to = 1, .action = commands::PactAction::end}); },
       {{.kind = commands::DiploKind::endPact, .a = 2, .b = 1}}},
      {"ended by its first side",
       [](Nations& n) { pacts::pact_command(n.g, 1, {.to = 2, .action = commands::PactAction::end}); },
       {{.kind = commands::DiploKind::endPact, .a = 1, .b = 2}}},
      {"an alliance left",
       [](Nations& n) {
         // Leaving an alliance through set_relation ends the pact at once, without expire_pacts.
         n.relate(1, 2, ALLIANCE);
         n.g.set_relation(2, 1, 0);
       },
       {system_end}},
      {"a war found by the periodic check",
       [](Nations& n) {
         // War alone does not end the pact; the periodic expire_pacts finds it.
         n.relate(2, 1, WAR);
         pacts::expire_pacts(n.g);
       },
       {system_end}},
      {"a defeated side",
       [](Nations& n) {
         // Player 2 is a side of two pacts, 1–2 and 3–2, and expire_pacts drops both without any
         // event.
         n.g.players[2].alive = false;
         pacts::expire_pacts(n.g);
       },
       {}},
  };
  for (const Case& c : cases) {
    Nations n;
    // Three pacts take the version to 3. Ending one brings it to 4, and the defeat removes two,
    // bringing it to 5.
    pacts::make_pact(n.g, 0, 3, std::nullopt, std::nullopt, 3);
    pacts::make_pact(n.g, 1, 2, std::nullopt, std::nullopt, 3);
    pacts::make_pact(n.g, 3, 2, std::nullopt, std::nullopt, 3);
    n.g.events.clear();
    c.act(n);
    const bool defeat = c.events.empty();
    EXPECT_EQ(events_of<ev::Diplo>(n.g), c.events) << c.name;
    ASSERT_EQ(n.g.pacts.size(), defeat ? 1u : 2u) << c.name;
    // Removal keeps the survivors in their original order.
    EXPECT_EQ(n.g.pacts[0].a, 0) << c.name << ": the others keep their order";
    if (!defeat) {
      EXPECT_EQ(n.g.pacts[1].a, 3) << c.name;
    }
    EXPECT_EQ(n.g.pact_version, defeat ? 5 : 4) << c.name << ": one per pact dropped";
  }
}

TEST(PactEnds, APeacefulCheckChangesNothingAndAPactOfNoPlayerLeavesQuietly) {
  Nations n;
  pacts::make_pact(n.g, 0, 1, std::nullopt, std::nullopt, 3);
  // A pact naming a partner past the four players.
  n.g.pacts.push_back(Pact{.a = 2, .b = 9});  // as a damaged save could hold it
  n.g.events.clear();
  // A command toward that partner matches nothing and emits nothing.
  pacts::pact_command(n.g, 2, limit(9, 4));
  EXPECT_TRUE(n.g.events.empty());
  EXPECT_EQ(n.g.pact_version, 1) << "a partner that is no player is ignored";
  // expire_pacts drops the invalid pact without an event but still bumps the version. A second
  // pass finds nothing to change.
  pacts::expire_pacts(n.g);
  EXPECT_EQ(n.g.pacts.size(), 1u);
  EXPECT_EQ(n.g.pact_version, 2);
  pacts::expire_pacts(n.g);
  EXPECT_EQ(n.g.pact_version, 2);
  EXPECT_TRUE(n.g.events.empty());
}

TEST(PactEnds, ASecondPactOfThePairReplacesTheFirst) {
  Nations n;
  pacts::make_pact(n.g, 0, 1, bag({{types::Res::food, 10}}), std::nullopt, 4);
  pacts::make_pact(n.g, 2, 3, std::nullopt, std::nullopt, 3);
  // Trips are set by hand to show that the replacement does not carry them over.
  n.g.pacts[0].trips = {5, 2};
  pacts::pact_command(n.g, 1, limit(0, 9));
  n.g.tick = 250;
  n.g.events.clear();
  // A new pact for the same pair, in either order, removes the old one and is appended. Limits,
  // trips and since all start fresh, and the version reaches 4 after two makes, one limit and this
  // replacement.
  pacts::make_pact(n.g, 1, 0, std::nullopt, bag({{types::Res::oil, 20}}), 6);
  EXPECT_EQ(n.g.pacts, (std::vector<Pact>{{.a = 2, .b = 3, .limit = {3, 3}},
                                          {.a = 1,
                                           .b = 0,
                                           .send = {std::nullopt, bag({{types::Res::oil, 20}})},
                                           .limit = {6, 6},
                                           .trips = {0, 0},
                                           .since = 250}}));
  EXPECT_EQ(events_of<ev::Diplo>(n.g),
            (std::vector<ev::Diplo>{{.kind = commands::DiploKind::pact, .a = 1, .b = 0}}))
      << "no event for the pact replaced";
  EXPECT_EQ(n.g.pact_version, 4);
}

// ---------------------------------------------------------------- the route choice

TEST(PactWants, CaravansUpToTheSmallerLimit) {
  Nations n;
  // pact_wants is true while a side has fewer pact caravans than the smaller of the two limits.
  EXPECT_FALSE(pacts::pact_wants(n.g, 0, 1, std::nullopt)) << "no pact";
  pacts::make_pact(n.g, 1, 0, std::nullopt, std::nullopt, 5);
  // Pact 1–0 starts at 5, and Ann lowers her side to 2, so Ann wants up to two caravans.
  pacts::pact_command(n.g, 0, limit(1, 2));
  EXPECT_TRUE(pacts::pact_wants(n.g, 0, 1, std::nullopt));
  const std::uint32_t a = n.caravan(0, n.city[1]);
  // Ann still has one caravan against the limit of 2.
  n.caravan(1, n.city[0]);  // the partner's own caravans count for its side
  EXPECT_TRUE(pacts::pact_wants(n.g, 0, 1, std::nullopt));
  const std::uint32_t b = n.caravan(0, n.city[1], 1);
  // Two caravans reach the limit.
  EXPECT_FALSE(pacts::pact_wants(n.g, 0, 1, std::nullopt));
  // The optional id leaves that caravan out of the count, so a caravan choosing its next route
  // sees a free place of its own.
  EXPECT_TRUE(pacts::pact_wants(n.g, 0, 1, b));
  EXPECT_TRUE(pacts::pact_wants(n.g, 0, 1, a));
  // Only living caravans count.
  n.g.um(a).alive = false;
  EXPECT_TRUE(pacts::pact_wants(n.g, 0, 1, std::nullopt)) << "a dead caravan carries nothing";
}

TEST(PactWants, TheCaravanChoosesThePartnersCityWhileThePactWantsIt) {
  // Ann's own far city scores more by length; the partner's near one is
  // worth ten times while the pact wants a caravan.
  for (const bool pact : {false, true}) {
    Nations n;
    // A second city of Ann's, far from the market at (2, 15).
    const std::uint32_t own = n.w.add_building(0, "city", 50, 20);
    // With a limit of 1 the pact wants exactly one caravan, and the unit below is the only
    // candidate.
    if (pact) pacts::make_pact(n.g, 0, 1, std::nullopt, std::nullopt, 1);
    const std::uint32_t unit = n.caravan(0, n.city[1]);  // itself routed there: not counted
    EXPECT_EQ(core::sim::trade::best_trade_city(n.g, unit, n.market, 12), pact ? n.city[1] : own) << pact;
  }
}

// ---------------------------------------------------------------- the saved form

Bytes pact_bytes(const std::function<void(msgpack::Writer&)>& since) {
  return build([&](msgpack::Writer& w) {
    w.map(6);
    w.str("a");
    w.uint(0);
    w.str("b");
    w.uint(3);
    w.str("send");
    w.array(2);
    // Side a's bag keeps its own record encoding, and side b's missing bag is nil.
    w.raw(rec::to_msgpack(bag({{types::Res::food, 100}})));
    w.nil();
    w.str("limit");
    w.array(2);
    w.f64(2);
    w.f64(5);
    w.str("trips");
    w.array(2);
    w.f64(1);
    w.f64(0);
    since(w);
  });
}

TEST(PactSave, GoldenPositionsAndBadInputs) {
  const Pact pact{.a = 0,
                  .b = 3,
                  .send = {bag({{types::Res::food, 100}}), std::nullopt},
                  .limit = {2, 5},
                  .trips = {1, 0},
                  .since = 40};
  const Bytes golden = pact_bytes([](msgpack::Writer& w) { testing_bytes::put(w, "since", 40); });
  EXPECT_EQ(rec::to_msgpack(pact), golden);
  // The map form reads back to the same Pact.
  EXPECT_EQ(rec::from_msgpack<Pact>(golden), pact);
  // Writing with false gives a positional array, which reads back as well.
  EXPECT_EQ(rec::from_msgpack<Pact>(rec::to_msgpack(pact, false)), pact) << "the positional array";

  // Keys may be field positions instead of names, mixed freely with names. Position 5 is since and
  // 0–3 are a, b, send and limit. The unknown position 9 and its value "x" are skipped, which
  // makes seven entries.
  const Bytes by_position = build([](msgpack::Writer& w) {
    w.map(7);
    w.uint(5);
    w.f64(40);
    w.uint(9);  // beyond the fields: skipped
    w.str("x");
    w.uint(0);
    w.uint(0);
    w.uint(1);
    w.uint(3);
    w.uint(2);
    w.array(2);
    w.raw(rec::to_msgpack(bag({{types::Res::food, 100}})));
    w.nil();
    w.uint(3);
    w.array(2);
    w.f64(2);
    w.f64(5);
    w.str("trips");
    w.array(2);
    w.f64(1);
    w.f64(0);
  });
  EXPECT_EQ(rec::from_msgpack<Pact>(by_position), pact);

  // An array must hold all six fields; five is rejected with a length error.
  const Bytes five = build([](msgpack::Writer& w) {
    w.array(5);
    w.uint(0);
    w.uint(3);
    w.array(2);
    w.nil();
    w.nil();
    w.array(2);
    w.f64(2);
    w.f64(5);
    w.array(2);
    w.f64(1);
    w.f64(0);
  });
  EXPECT_EQ(error_of([&] { (void)rec::from_msgpack<Pact>(five); }),
            "invalid length 5, expected struct Pact with 6 elements");
  const Bytes twice = pact_bytes([](msgpack::Writer& w) { testing_bytes::put(w, "since", 40); });
  Bytes repeated = twice;
  // 0x87 is the msgpack header of a seven-entry map, so the appended second since entry is read
  // and rejected as a duplicate.
  repeated[0] = 0x87;
  const Bytes extra = build([](msgpack::Writer& w) { testing_bytes::put(w, "since", 41); });
  repeated.insert(repeated.end(), extra.begin(), extra.end());
  EXPECT_EQ(error_of([&] { (void)rec::from_msgpack<Pact>(repeated); }), "duplicate field `since`");
  // An unknown sixth key is tolerated, but since is then absent and reading fails.
  const Bytes no_since = pact_bytes([](msgpack::Writer& w) {
    w.str("other");
    w.nil();
  });
  EXPECT_EQ(error_of([&] { (void)rec::from_msgpack<Pact>(no_since); }), "missing field `since`");
}

}  // namespace

}  // namespace pacts_test
