// City capture: which buildings go with a city and in what state, the
// capital flag, renaming on a clash, and what each way of changing hands
// records and announces.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/systems.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/data/nations.hpp"

namespace systems_capture_test {

namespace {

namespace game = core::sim::game;
namespace systems = core::sim::systems;
namespace entities = core::sim::entities;
namespace ev = core::sim::commands::ev;
using systems::CaptureMode;

// Statics keep the strings alive for the views the fixture receives: 32 rows of 48 open tiles.
const std::vector<std::string_view>& open_land() {
  static const std::vector<std::string> rows(32, std::string(48, '.'));
  static const std::vector<std::string_view> views(rows.begin(), rows.end());
  return views;
}

using match_fixture::events_of;

// Notices as "player: text", in the order they were raised, so both sides' messages can be
// compared as one list.
std::vector<std::string> notice_texts(const game::Game& g) {
  std::vector<std::string> out;
  for (const auto& n : events_of<ev::Notice>(g)) out.push_back(std::to_string(n.player) + ": " + n.text);
  return out;
}

struct Realm {
  game_fixture::World w;
  game::Game& g = w.g;

  // tactics goes into the game settings. Players are named Persia, Greece and Egypt in slot order,
  // repeating every three slots, and each gets the nation at the same index of NATION_LIST.
  explicit Realm(bool tactics = false, std::size_t players = 3) : w(open_land(), players, settings(tactics)) {
    const char* names[] = {"Persia", "Greece", "Egypt"};
    for (std::size_t i = 0; i < g.players.size(); ++i) {
      g.players[i].name = names[i % 3];
      g.players[i].nation = &data::data::nations::NATION_LIST()[i];
    }
  }
  // Default settings with only the tactics flag changed.
  static game::GameSettings settings(bool tactics) {
    game::GameSettings s;
    s.tactics = tactics;
    return s;
  }
  // A city building for the owner at the given tile, named so that notices and name clashes can be
  // checked.
  std::uint32_t city(std::int32_t owner, double tx, double tz, std::string name) {
    const std::uint32_t id = w.add_building(owner, "city", tx, tz);
    g.bm(id).name = std::move(name);
    return id;
  }
  // A building owned by the city's current owner and linked to the city through city_id.
  std::uint32_t in_city(std::uint32_t city, std::string_view type, double tx, double tz) {
    const std::uint32_t id = w.add_building(g.b(city).owner, type, tx, tz);
    g.bm(id).city_id = city;
    return id;
  }
};

TEST(CaptureCity, EconomyAndWondersGoWithTheCityMilitaryStays) {
  Realm r;
  const std::uint32_t sparta = r.city(0, 4, 4, "Sparta");
  const std::uint32_t farm = r.in_city(sparta, "farm", 10, 4);
  const std::uint32_t market = r.in_city(sparta, "market", 14, 4);
  const std::uint32_t library = r.in_city(sparta, "library", 18, 4);
  const std::uint32_t wonder = r.in_city(sparta, "terracotta_army", 22, 4);
  const std::uint32_t barracks = r.in_city(sparta, "barracks", 4, 12);
  const std::uint32_t fort = r.in_city(sparta, "fort", 10, 12);
  const std::uint32_t silo = r.in_city(sparta, "missile_silo", 16, 12);
  // The wonder is listed among slot 0's wonders, so its move to the captor can be checked.
  r.g.players[0].wonder_ids.insert(wonder);
  r.g.bm(farm).hp = 50;        // half of the fixture's 100
  r.g.bm(library).hp = 0.001;  // a sliver, kept at 1 at least
  const std::uint32_t worker = r.w.add_unit(0, "citizen", 11, 5);
  r.g.bm(farm).workers = {worker};
  // A citizen of slot 0 works the farm and has a queued order, so capture must detach it from a
  // building it loses.
  r.g.um(worker).work_id = farm;
  r.g.um(worker).at_work = true;
  r.g.um(worker).queue.push_back(entities::Order(entities::order_kind::Idle{}));
  // The order id before capture, used to show that the worker's order was replaced.
  const std::uint32_t order_before = r.g.u(worker).order.oid;
  // Tick 300 is the time stamp expected in the history lists.
  r.g.tick = 300;

  systems::capture_city(r.g, sparta, 1, CaptureMode::force);

  // The economy buildings and the wonder change hands. The military buildings, the silo included,
  // stay with slot 0 even though they are linked to the city.
  for (const std::uint32_t id : {sparta, farm, market, library, wonder}) EXPECT_EQ(r.g.b(id).owner, 1) << id;
  for (const std::uint32_t id : {barracks, fort, silo}) EXPECT_EQ(r.g.b(id).owner, 0) << id;
  const entities::Building& c = r.g.b(sparta);
  // The city itself drops to 30% of its maximum, starts assimilating at 1200, and has no capture
  // under way.
  EXPECT_DOUBLE_EQ(c.hp, c.max_hp * 0.3);
  EXPECT_EQ(c.assimilate, 1200);
  EXPECT_EQ(c.capture_by, -1);
  // Other buildings keep their share of hp: the farm stays at half, and the library's 0.001 is
  // raised to 1.
  EXPECT_DOUBLE_EQ(r.g.b(farm).hp, r.g.b(farm).max_hp * 0.5);
  EXPECT_EQ(r.g.b(library).hp, 1);

  const entities::Unit& u = r.g.u(worker);
  // The worker keeps its owner. Its order becomes a new Idle order, its queue is emptied, and it
  // leaves the farm's workers.
  EXPECT_EQ(u.owner, 0);
  EXPECT_TRUE(std::holds_alternative<entities::order_kind::Idle>(u.order.kind));
  EXPECT_NE(u.order.oid, order_before);
  EXPECT_TRUE(u.queue.empty());
  EXPECT_EQ(u.work_id, 0u);
  EXPECT_TRUE(r.g.b(farm).workers.empty());

  EXPECT_TRUE(r.g.players[0].wonder_ids.empty());
  EXPECT_TRUE(r.g.players[1].wonder_ids.contains(wonder));
  // Loser and captor each record the capture tick, and the loser notes who took the city.
  EXPECT_EQ(r.g.players[0].cities_lost_at, std::vector<double>{300});
  EXPECT_EQ(r.g.players[0].last_lost_to, 1);
  EXPECT_EQ(r.g.players[1].cities_taken_at, std::vector<double>{300});
  const auto captured = events_of<ev::Captured>(r.g);
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0], (ev::Captured{.id = sparta, .from = 0, .to = 1, .x = c.x, .z = c.z}));
  // One notice goes to each side, with the player names set by Realm.
  EXPECT_EQ(notice_texts(r.g),
            (std::vector<std::string>{"0: Greece captured Sparta!", "1: You captured Sparta from Persia!"}));
}

TEST(CaptureCity, TheCapitalFlagMovesToTheLosersFirstFinishedCity) {
  Realm r;
  const std::uint32_t capital = r.city(0, 4, 4, "Susa");
  const std::uint32_t unfinished = r.city(0, 12, 4, "Ecbatana");
  // Created before the others but unfinished, so it cannot take the flag.
  r.g.bm(unfinished).built = false;
  const std::uint32_t second = r.city(0, 20, 4, "Babylon");
  const std::uint32_t third = r.city(0, 28, 4, "Pasargadae");
  r.g.bm(capital).capital = true;

  // The flag goes to Babylon, the first finished city after the lost one in creation order, and
  // Pasargadae does not get it.
  systems::capture_city(r.g, capital, 1, CaptureMode::force);
  EXPECT_FALSE(r.g.b(capital).capital);
  EXPECT_FALSE(r.g.b(unfinished).capital);
  EXPECT_TRUE(r.g.b(second).capital);
  EXPECT_FALSE(r.g.b(third).capital);
}

TEST(CaptureCity, AClashingNameIsReplacedAndBothNoticesSaySo) {
  Realm r;
  // Slot 1 already owns a Sparta.
  r.city(1, 30, 20, "Sparta");
  const std::uint32_t sparta = r.city(0, 4, 4, "Sparta");
  // The version count of city names, which a rename bumps by exactly one.
  const double names_before = r.g.city_names_version;

  systems::capture_city(r.g, sparta, 1, CaptureMode::force);
  const std::string renamed = r.g.b(sparta).name;
  EXPECT_FALSE(renamed.empty());
  EXPECT_NE(renamed, "Sparta");
  EXPECT_EQ(r.g.city_names_version, names_before + 1);
  // The loser's notice uses the old name, and the captor's gives the new one.
  EXPECT_EQ(notice_texts(r.g), (std::vector<std::string>{
                                   "0: Greece captured Sparta!",
                                   "1: You captured Sparta from Persia. You already have a Sparta, so it is "
                                   "now called " +
                                       renamed + "."}));
}

TEST(CaptureCity, EachWayOfChangingHandsRecordsItsOwnHistory) {
  struct Case {
    const char* what;
    CaptureMode how;
    bool own_rising;  // the loser is a reserve slot rising against the captor
    bool recognized;  // ... that a third nation recognises
    double assimilate;
    std::size_t taken, conquests, notices;
  };
  // Only force and ceded start assimilation and send notices to both sides; secession and
  // defection change the owner silently. Only force adds to the captor's taken list. A conquest is
  // not counted when the loser is the captor's own unrecognised rising. Every mode records the
  // loss and raises one Captured event.
  const std::vector<Case> cases = {
      {"taken by force", CaptureMode::force, false, false, 1200, 1, 1, 2},
      {"ceded in a deal", CaptureMode::ceded, false, false, 1200, 0, 0, 2},
      {"seceded", CaptureMode::seceded, false, false, 0, 0, 0, 0},
      {"defected", CaptureMode::defected, false, false, 0, 0, 0, 0},
      {"back from an unrecognised rising of one's own", CaptureMode::force, true, false, 1200, 1, 0, 2},
      {"from a recognised rising of one's own", CaptureMode::force, true, true, 1200, 1, 1, 2},
  };
  for (const Case& k : cases) {
    // Tactics on, with three players, so slot 2 exists to recognise a rising.
    Realm r(true);
    const std::uint32_t city = r.city(0, 4, 4, "Miletus");
    if (k.own_rising) {
      // Slot 0 becomes a reserve slot rising against slot 1, the captor.
      r.g.players[0].slot = true;
      r.g.players[0].rebel_of = 1;
      if (k.recognized) r.g.players[0].recognized_by = {2};
    }
    systems::capture_city(r.g, city, 1, k.how);
    const core::sim::player::Player& captor = r.g.players[1];
    EXPECT_EQ(r.g.b(city).owner, 1) << k.what;
    EXPECT_EQ(r.g.b(city).assimilate, k.assimilate) << k.what;
    EXPECT_EQ(captor.cities_taken_at.size(), k.taken) << k.what;
    EXPECT_EQ(captor.conquests.size(), k.conquests) << k.what;
    EXPECT_EQ(r.g.players[0].cities_lost_at.size(), 1u) << k.what;
    EXPECT_EQ(events_of<ev::Notice>(r.g).size(), k.notices) << k.what;
    EXPECT_EQ(events_of<ev::Captured>(r.g).size(), 1u) << k.what;
  }
}

}  // namespace

}  // namespace systems_capture_test
