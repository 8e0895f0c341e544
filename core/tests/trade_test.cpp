// Caravan trade: route keys, the length and share factors, trip income,
// the choice of a new caravan's city, and university seats.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/trade.hpp"
#include "core/src/sim/university.hpp"
#include "core/tests/game_fixture.hpp"

namespace trade_test {

namespace {

namespace game = core::sim::game;
namespace trade = core::sim::trade;
namespace ok = core::sim::entities::order_kind;
using core::sim::entities::Order;

constexpr std::uint8_t WAR = 1;

// The rows live in a static vector so the returned views stay valid after the call returns. Each
// call reassigns them, so views from an earlier call must not be kept past the next one.
std::vector<std::string_view> open_land(std::size_t w, std::size_t h) {
  static std::vector<std::string> rows;
  rows.assign(h, std::string(w, '.'));
  return {rows.begin(), rows.end()};
}

// Gives every case a fresh world: a 120 x 12 open map with three nations.
struct Routes {
  game_fixture::World w;
  game::Game& g = w.g;
  // The met table is 3 x 3 = 9 entries, one per ordered pair of nations.
  Routes() : w(open_land(120, 12), 3) {
    // Everybody has met everybody, at peace.
    g.met.assign(9, 1);
  }
  // A building of the type with its centre at (x, z), its footprint on the
  // tiles nearest.
  std::uint32_t at(std::int32_t owner, std::string_view type, double x, double z) {
    // The footprint starts half a building's size back from the centre and is rounded down to
    // whole tiles. For example, size 4 at x = 10 gives a footprint from 8.
    const double half = core::defs::building_def(type).size / 2;
    const std::uint32_t id = w.add_building(owner, type, std::floor(x - half), std::floor(z - half));
    // Writing the exact centre back after placement means distances are measured from (x, z)
    // itself, not from the rounded footprint.
    g.bm(id).x = x;
    g.bm(id).z = z;
    return id;
  }
  // Places the caravan at a fixed spot and gives it a Trade order for the route from market to
  // dest.
  std::uint32_t caravan(std::int32_t owner, std::uint32_t market, std::uint32_t dest) {
    const std::uint32_t id = w.add_unit(owner, "caravan", 1.5, 10.5);
    g.um(id).order = Order(ok::Trade{.market = market, .dest = dest});
    return id;
  }
};

// Length factor examples: 0 tiles gives 0.8, 30 gives 1.0, and 60 gives 1.2. The factor stays at
// 1.2 beyond 60, as the value for 200 shows.
TEST(Trade, LengthAndShareFactors) {
  struct Length {
    double d, mult;
  };
  for (const Length& c : {Length{0, 0.8}, Length{30, 1.0}, Length{60, 1.2}, Length{200, 1.2}}) {
    EXPECT_DOUBLE_EQ(trade::route_length_mult(c.d), c.mult) << c.d;
  }
  // At 60 the result must be exactly 1.2, not merely within a few units of the last place.
  EXPECT_EQ(trade::route_length_mult(60), 1.2);
  struct Share {
    double n, share;
  };
  // Share factor examples: zero or one caravan keeps the whole trip, two give 0.9 each, and three
  // give about 0.8133.
  for (const Share& c : {Share{0, 1}, Share{1, 1}, Share{2, 0.9}, Share{3, 0.81333333333333335}}) {
    EXPECT_DOUBLE_EQ(trade::route_share(c.n), c.share) << c.n;
  }
}

TEST(Trade, RoutesAreSharedByBothDirectionsAndAllMarketsOfACity) {
  Routes r;
  const std::uint32_t c7 = r.at(0, "city", 10, 5), c12 = r.at(0, "city", 60, 5);
  const std::uint32_t m7 = r.at(0, "market", 12, 5), m12 = r.at(0, "market", 62, 5);
  const std::uint32_t m7b = r.at(0, "market", 8, 5);
  const std::uint32_t lone = r.at(0, "market", 100, 5);
  r.g.bm(m7).city_id = c7;
  r.g.bm(m7b).city_id = c7;
  r.g.bm(m12).city_id = c12;
  // Markets are replaced by their cities in the key. So m7 to c12 and m12 to c7 name the same
  // route.
  EXPECT_EQ(trade::route_key(r.g, m7, c12), trade::route_key(r.g, m12, c7));
  // A market with no city_id keeps its own id in the key.
  EXPECT_EQ(trade::route_key(r.g, lone, c7), std::pair(c7, lone));
  const std::uint32_t there = r.caravan(0, m7, c12);
  r.caravan(0, m12, c7);
  r.caravan(0, m7b, c12);
  r.caravan(0, lone, c12);                                                  // another route
  r.caravan(1, m7, c12);                                                    // another nation's
  r.g.um(r.caravan(0, m7, c12)).alive = false;                              // dead
  r.g.um(r.w.add_unit(0, "caravan", 1.5, 10.5)).order = Order(ok::Idle{});  // not trading
  // Three caravans count here: `there`, the reverse one from m12, and the one from m7b, which
  // belongs to the same city. The other-route, other-nation, dead and idle ones are all left out.
  EXPECT_EQ(trade::caravans_on_route(r.g, 0, m7, c12, std::nullopt), 3);
  // Passing a caravan id leaves that caravan out of the count, so three becomes two.
  EXPECT_EQ(trade::caravans_on_route(r.g, 0, m12, c7, there), 2);
  // A route whose city falls counts none of its caravans.
  r.g.bm(c7).alive = false;
  // Once c7 is no longer alive, the count for the same route falls from three to two.
  EXPECT_EQ(trade::caravans_on_route(r.g, 0, m7b, c12, std::nullopt), 2);
}

TEST(Trade, TripIncome) {
  struct Case {
    const char* what;
    double distance, market_size, city_size, age, mult;
    int caravans;
    double income;
  };
  // Cases one and three to five change one factor from the 40-tile base. Each scales the base
  // income by a single multiplier: the age factor 1.16, the nation's caravan_income, or the
  // two-caravan share 0.9.
  const std::vector<Case> cases = {
      {"40 apart, sizes 3 and 4", 40, 3, 4, 1, 1, 1, 17.2544},
      {"5 apart: the shortest trip pays the floor", 5, 2, 2, 1, 1, 1, 0.4},
      {"third age", 40, 3, 4, 3, 1, 1, 17.2544 * 1.16},
      {"a nation's caravan bonus", 40, 3, 4, 1, 1.5, 1, 17.2544 * 1.5},
      {"two caravans share", 40, 3, 4, 1, 1, 2, 17.2544 * 0.9},
  };
  for (const Case& c : cases) {
    Routes r;
    // The city lies due east on the same row, so the route length is exactly `distance`.
    const std::uint32_t m = r.at(0, "market", 10, 5), city = r.at(0, "city", 10 + c.distance, 5);
    r.g.bm(m).size = c.market_size;
    r.g.bm(city).size = c.city_size;
    r.g.players[0].age = c.age;
    r.g.players[0].mods.caravan_income = c.mult;
    // These caravans count toward the route's share. With one caravan the share is 1.
    for (int i = 0; i < c.caravans; ++i) r.caravan(0, m, city);
    EXPECT_NEAR(trade::caravan_trip_income(r.g, 0, m, city), c.income, 1e-9) << c.what;
  }
}

TEST(Trade, BestCity) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::int32_t, double>> cities;  // owner, distance east of the market
    std::optional<std::size_t> chosen;                    // index into cities
  };
  // Scores tie between 70 and 80 because both lie past 60, where the length factor stays at 1.2.
  // Between 30 and 80 the factor goes from 1.0 to 1.2, so 80 wins.
  const std::vector<Case> cases = {
      {"exactly the minimum distance is too near", {{0, 12}}, {}},
      {"just beyond it will do", {{0, 12.000001}}, 0},
      {"equal scores: the farther city", {{0, 70}, {0, 80}}, 1},
      {"the longer route scores more", {{0, 80}, {0, 30}}, 0},
      {"a nation at peace and met", {{2, 40}}, 0},
      {"never a nation at war", {{1, 80}, {0, 20}}, 1},
      {"no city at all", {}, {}},
  };
  for (const Case& c : cases) {
    Routes r;
    // Nation 1 is at war with nation 0 in every case; only the war case places a city of nation 1.
    r.w.set_relation(0, 1, WAR);
    const std::uint32_t market = r.at(0, "market", 5, 5);
    std::vector<std::uint32_t> ids;
    for (const auto& [owner, d] : c.cities) ids.push_back(r.at(owner, "city", 5 + d, 5));
    // The caravan being routed has no order yet, so it is on no route.
    const std::uint32_t unit = r.w.add_unit(0, "caravan", 6, 10.5);
    // The last argument is the minimum distance: a city exactly 12 away is rejected, and one just
    // beyond is accepted.
    const auto got = trade::best_trade_city(r.g, unit, market, 12);
    EXPECT_EQ(got, c.chosen ? std::optional(ids[*c.chosen]) : std::nullopt) << c.what;
  }
}

TEST(Trade, BestCityPassesOverUnmetUnfinishedAndBusyRoutes) {
  // `busy` lies farther than `free_route`, and both are beyond 60 tiles:
  // with no other caravan on its route `busy` ties and wins as the farther;
  // one more caravan there (0.8 of the score) hands it to `free_route`. The
  // caravan being routed never counts against its own route.
  for (const int others : {0, 1}) {
    Routes r;
    const std::uint32_t market = r.at(0, "market", 5, 5);
    r.at(2, "city", 105, 5);  // not met
    // This city is the farthest one nation 0 meets, but it is skipped once it is marked unbuilt
    // below.
    const std::uint32_t unfinished = r.at(0, "city", 100, 5);
    const std::uint32_t busy = r.at(0, "city", 85, 5);
    const std::uint32_t free_route = r.at(0, "city", 65, 5);
    // Each nation has met only itself, so nation 2's city at 105 is never a candidate.
    r.g.met.assign(9, 0);
    for (std::size_t i = 0; i < 3; ++i) r.g.met[i * 3 + i] = 1;
    r.g.bm(unfinished).built = false;
    for (int i = 0; i < others; ++i) r.caravan(0, market, busy);
    // The caravan being routed is itself on the busy route. Only the `others` caravans count
    // against it.
    const std::uint32_t unit = r.caravan(0, market, busy);
    EXPECT_EQ(trade::best_trade_city(r.g, unit, market, 12), std::optional(others == 0 ? busy : free_route))
        << others;
  }
}

TEST(University, SeatsAScholarOrRefusesWithoutChange) {
  struct Case {
    const char* what;
    std::string_view unit;
    std::string_view building;
    bool built;
    int seated;
    bool assimilating;
    bool seats;
    // Defaults to false, so the first six cases can leave it out.
    bool seatless_def = false;  // its definition gives no seat count
  };
  const std::vector<Case> cases = {
      {"a free seat", "scholar", "university", true, 0, false, true},
      {"every seat taken", "scholar", "university", true, 7, false, false},
      {"unfinished", "scholar", "university", false, 0, false, false},
      {"its city being assimilated", "scholar", "university", true, 0, true, false},
      {"not a scholar", "citizen", "university", true, 0, false, false},
      {"not a university", "scholar", "library", true, 0, false, false},
      {"a university without a seat count", "scholar", "university", true, 0, false, false, true},
  };
  for (const Case& c : cases) {
    Routes r;
    const std::uint32_t uni = r.w.add_building(0, c.building, 10, 4);
    r.g.bm(uni).built = c.built;
    // Gives the university the library's definition, which carries no seat count.
    if (c.seatless_def) r.g.bm(uni).def = &core::defs::building_def("library");
    // Made-up worker ids fill the seats. Seven of them fill every seat.
    for (int i = 0; i < c.seated; ++i) r.g.bm(uni).workers.push_back(1000 + i);
    if (c.assimilating) {
      const std::uint32_t city = r.w.add_building(0, "city", 20, 4);
      // A nonzero assimilate marks the university's city as being assimilated.
      r.g.bm(city).assimilate = 10;
      r.g.bm(uni).city_id = city;
    }
    const std::uint32_t unit = r.w.add_unit(0, c.unit, 8.5, 5.5);
    // The whole unit is copied before the call, so a refusal can be checked to leave every field
    // unchanged.
    const auto before = r.g.u(unit);
    const std::size_t workers = r.g.b(uni).workers.size();
    EXPECT_EQ(core::sim::university::seat_scholar(r.g, unit, uni), c.seats) << c.what;
    const auto& u = r.g.u(unit);
    if (!c.seats) {
      EXPECT_EQ(u, before) << c.what;
      EXPECT_EQ(r.g.b(uni).workers.size(), workers) << c.what;
      continue;
    }
    EXPECT_EQ(r.g.b(uni).workers.back(), unit);
    EXPECT_EQ(u.work_id, uni);
    EXPECT_TRUE(u.at_work);
    EXPECT_EQ(u.inside, uni);
    EXPECT_EQ(u.anim, 3);
    const auto* gather = std::get_if<ok::Gather>(&u.order.kind);
    ASSERT_NE(gather, nullptr);
    EXPECT_EQ(gather->target, uni);
    // A seated scholar gets a new Gather order with a higher oid than its old one.
    EXPECT_GT(u.order.oid, before.order.oid);
  }
}

}  // namespace

}  // namespace trade_test
