// Missiles: the type table, silo orders and losses, the launch, interception
// by batteries, the blast, the Armageddon Clock, and the strike's saved form.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/state/codec.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/src/util/record.hpp"
#include "data/tests/msgpack_bytes.hpp"

namespace missiles_test {

namespace {

namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace missiles = core::sim::missiles;
namespace cmd = core::sim::commands::cmd;
namespace ev = core::sim::commands::ev;
namespace rec = data::util::record;
namespace mp = data::util::msgpack;
using match_fixture::events_of;
using match_fixture::notice_texts;
using missiles::Strike;
using testing_bytes::Bytes;
using testing_bytes::hex;

// INF is the icbm's range and also an off-map target; NaN is another target that must be rejected.
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// 140 by 40 tiles of open land: wide enough to fly past a V2's reach.
const std::vector<std::string_view>& wide() {
  // Static so the views in rows stay valid. 140 columns let a target lie beyond a V2's 100-tile
  // reach from a silo near column 10.
  static const std::string row(140, '.');
  static const std::vector<std::string_view> rows(40, row);
  return rows;
}

// Two nations at war (Ann, the one under test, and Bo) in the age of
// missiles, rich, with nuclear weapons; the settings have two seats even
// when the world holds more players.
struct Front {
  game_fixture::World w;
  game::Game& g = w.g;
  // With more than two players, the world holds extra players while the settings keep two seats;
  // the clock tests rely on this.
  explicit Front(std::size_t players = 2) : w(wide(), players) {
    g.settings.players.resize(2);
    // Indexed by p.index, so Front is built with at most four players.
    const char* names[] = {"Ann", "Bo", "Cy", "Di"};
    for (auto& p : g.players) {
      p.name = names[p.index];
      // At age 7 the missile line builds V2 rockets and the nuke line is open, which age 6 lacks.
      p.age = 7;
      p.techs.insert("nuclear_weapons");
      // A million of every resource, so ordinary launches and reloads never fail for cost.
      p.res.fill(1e6);
    }
    // Relation 1 is war, 0 is peace and 2 is alliance, as the launch and coverage cases use them.
    w.set_relation(0, 1, 1);
  }
  // at() makes a bad slot throw.
  core::sim::player::Player& p(std::int32_t slot) { return g.players.at(static_cast<std::size_t>(slot)); }

  // ammo holds line names such as "missile" or "nuke", not missile types. The default is one
  // loaded conventional missile.
  std::uint32_t silo(std::int32_t owner, double tx, double tz, std::vector<std::string> ammo = {"missile"}) {
    const std::uint32_t id = w.add_building(owner, "missile_silo", tx, tz);
    g.bm(id).ammo = std::move(ammo);
    return id;
  }
  std::uint32_t battery(std::int32_t owner, double tx, double tz) {
    return w.add_building(owner, "interceptor", tx, tz);
  }
  // A huge hp lets blast damage be read off the difference without the unit dying.
  std::uint32_t unit(std::int32_t owner, double x, double z, std::string_view type = "hoplite") {
    const std::uint32_t id = w.add_unit(owner, type, x, z);
    g.um(id).hp = 1e6;
    return id;
  }
  // Goes through launch_command, so refusals give notices instead of throwing.
  void launch(std::int32_t player, cmd::Ids silos, double x, double z, bool nuclear = false) {
    missiles::launch_command(g, player,
                             cmd::Launch{.buildings = std::move(silos), .x = x, .z = z, .nuclear = nuclear});
  }
  // One tick of flight: the events are the tick's own.
  void step() {
    // Clearing first means events_of and notice_texts see only this tick's events.
    g.events.clear();
    missiles::step_missiles(g);
    // The tick advances after the missiles move, so checks on the step's own tick use g.tick - 1.
    g.tick += 1;
  }
};

// Footprint size in tiles; half of it centres a building on a point.
double footprint(std::string_view type) { return core::defs::building_def(type).size; }

// A queue entry for a unit on a line, with no progress yet.
ents::QueueItem queued(std::string_view line, std::string_view unit) {
  return ents::queue_item::Unit{
      .line = std::string(line), .unit = core::state::codec::intern(unit), .progress = 0};
}

// ---------------------------------------------------------------- the table

TEST(MissileTable, RowsAreThoseOfTheRules) {
  // Expected values for each missile, in table order.
  struct Row {
    const char* id;
    double range, radius, unit_damage, building_damage, speed, arc;
    bool nuclear;
  };
  const Row want[] = {
      {"v2_rocket", 100, 3, 220, 900, 16, 0.4, false},
      {"cruise_missile", 150, 3.5, 300, 1300, 22, 0.06, false},
      {"nuclear_missile", 130, 9, 4000, 9000, 14, 0.45, true},
      {"icbm", INF, 11, 5000, 12000, 28, 0.6, true},
  };
  ASSERT_EQ(missiles::MISSILES().size(), std::size(want));
  std::size_t i = 0;
  // MISSILES must list the rows in this order, since they are matched by position.
  for (const auto& [id, s] : missiles::MISSILES()) {
    const Row& r = want[i++];
    SCOPED_TRACE(r.id);
    EXPECT_EQ(id, r.id);
    EXPECT_EQ(s.range, r.range);
    EXPECT_EQ(s.radius, r.radius);
    EXPECT_EQ(s.unit_damage, r.unit_damage);
    EXPECT_EQ(s.building_damage, r.building_damage);
    EXPECT_EQ(s.speed, r.speed);
    EXPECT_EQ(s.arc, r.arc);
    EXPECT_EQ(s.nuclear, r.nuclear);
    // The lookup returns the table's own entry, not a copy.
    EXPECT_EQ(missiles::missile_spec(r.id), &s);
    // Each missile is also a unit whose definition carries the missile flag.
    EXPECT_TRUE(core::defs::unit_def(r.id).missile.value_or(false));
  }
  // A type outside the table gives null.
  EXPECT_EQ(missiles::missile_spec("hoplite"), nullptr);
}

// ---------------------------------------------------------------- silos

TEST(SiloOrders, AFullSiloRefusesAndAnEmptyOneQueuesAndPays) {
  const std::string full = "A Missile Silo holds one missile at a time: launch it before building another.";
  struct Case {
    const char* what;
    std::vector<std::string> ammo;
    std::vector<ents::QueueItem> queue;
    // silent is the reload path, which may refuse without telling the player.
    bool silent;
    bool queues;
    std::vector<std::string> notices;
  };
  // Five non-missile items, which fill the silo's queue.
  const std::vector<ents::QueueItem> five(5, queued("hoplite", "hoplite"));
  // A loaded or queued missile, or a queue of five, makes the silo full.
  const std::vector<Case> cases = {
      {"a missile loaded", {"missile"}, {}, false, false, {full}},
      {"a missile queued", {}, {queued("nuke", "nuclear_missile")}, false, false, {full}},
      {"five items, none a missile", {}, five, false, false, {full}},
      {"the reload of a loaded silo", {"missile"}, {}, true, false, {}},
      {"an empty silo", {}, {}, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Front f;
    const std::uint32_t silo = f.silo(0, 10, 10, c.ammo);
    f.g.bm(silo).queue = c.queue;
    const auto res = f.p(0).res;
    // Read before queueing, since the stock an order adds raises the price of the next one.
    const auto cost = f.p(0).unit_cost("v2_rocket");
    // queue_missile returns whether it queued.
    EXPECT_EQ(missiles::queue_missile(f.g, 0, silo, "missile", c.silent), c.queues);
    EXPECT_EQ(notice_texts(f.g), c.notices);
    // A refused order leaves the resources and the queue untouched.
    if (!c.queues) {
      EXPECT_EQ(f.p(0).res, res);
      EXPECT_EQ(f.g.b(silo).queue, c.queue);
      continue;
    }
    ASSERT_EQ(f.g.b(silo).queue.size(), 1u);
    const auto& item = std::get<ents::queue_item::Unit>(f.g.b(silo).queue.front());
    EXPECT_EQ(item.line, "missile");
    // At age 7 the missile line builds a V2 rocket.
    EXPECT_EQ(item.unit, "v2_rocket");
    EXPECT_EQ(item.progress, 0);
    // The item records what was paid.
    EXPECT_EQ(item.paid, cost);
    // Only metal is checked; index 2 of res is taken to be metal here.
    EXPECT_EQ(f.p(0).res[2], res[2] - cost.at(data::data::types::Res::metal));
    // missile_stock is (conventional, nuclear), and the queued V2 already counts.
    EXPECT_EQ(f.p(0).missile_stock, (std::pair<double, double>{1, 0}));
  }
  Front f;
  // An unknown silo id is fatal with this text.
  EXPECT_EQ(match_fixture::fatal_text([&] { missiles::queue_missile(f.g, 0, 999, "missile", false); }),
            "no building 999");
}

TEST(SiloOrders, AffordableWithinAMillionthAndTheReloadReminderWaits) {
  Front f;
  const auto cost = f.p(0).unit_cost("nuclear_missile");
  // Sets every resource to the cost minus shortfall.
  const auto stock_short_by = [&](double shortfall) {
    for (auto r : data::data::types::ALL_RES) f.p(0).res[data::data::types::idx(r)] = cost.at(r) - shortfall;
  };
  const std::uint32_t silo = f.silo(0, 10, 10, {});
  // Being 1e-7 short still pays.
  stock_short_by(1e-7);
  EXPECT_TRUE(missiles::queue_missile(f.g, 0, silo, "nuke", false));
  // The queued nuke counts as nuclear stock.
  EXPECT_EQ(f.p(0).missile_stock, (std::pair<double, double>{0, 1}));

  // The stock is dearer now: one nuclear missile is already counted.
  const std::uint32_t other = f.silo(0, 20, 10, {});
  // Read after the first nuke is queued, so this is the raised price.
  const auto dearer = f.p(0).unit_cost("nuclear_missile");
  // Being 1e-5 short of the raised price is refused. With 1e-7 accepted, the allowance lies
  // between the two.
  for (auto r : data::data::types::ALL_RES) f.p(0).res[data::data::types::idx(r)] = dearer.at(r) - 1e-5;
  const auto res = f.p(0).res;
  EXPECT_FALSE(missiles::queue_missile(f.g, 0, other, "nuke", false));
  // An explicit order is told why it failed.
  EXPECT_EQ(notice_texts(f.g), std::vector<std::string>{"Not enough resources for Nuclear Missile"});
  EXPECT_EQ(f.p(0).res, res);

  const std::string reminder = "Not enough resources to reload a Nuclear Missile.";
  // Each pair is ticks after 1000 and the expected reminders. At 0 the player is told, at 100 and
  // 299 nothing is said, and at 300 the reminder comes again.
  const std::pair<double, std::size_t> reminders[] = {{0, 1}, {100, 0}, {299, 0}, {300, 1}};
  f.g.tick = 1000;
  for (const auto& [after, count] : reminders) {
    f.g.events.clear();
    f.g.tick = 1000 + after;
    // Silent reload attempts give at most one reminder per 300 ticks.
    EXPECT_FALSE(missiles::queue_missile(f.g, 0, other, "nuke", true));
    EXPECT_EQ(notice_texts(f.g), std::vector<std::string>(count, reminder)) << after;
  }
  // None of the failed attempts queued anything.
  EXPECT_TRUE(f.g.b(other).queue.empty());
}

TEST(SiloOrders, TheReloadCommandSetsClearsOrIgnores) {
  struct Case {
    const char* what;
    std::int32_t player;
    std::optional<std::string> line;
    double age;
    std::string want;
  };
  // Each case starts from a silo of Ann's that is set to reload "nuke".
  const std::vector<Case> cases = {
      {"missile", 0, "missile", 7, "missile"},
      {"nuke", 0, "nuke", 7, "nuke"},
      {"a line not yet available", 0, "missile", 6, "nuke"},
      {"not a missile line clears", 0, "bomber", 7, ""},
      {"no line clears", 0, std::nullopt, 7, ""},
      {"another nation's silo", 1, "missile", 7, "nuke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Front f;
    const std::uint32_t silo = f.silo(0, 10, 10, {});
    f.g.bm(silo).reload = "nuke";
    // Only the acting player's age changes; age 6 lacks the nuke line.
    f.p(c.player).age = c.age;
    missiles::reload_command(f.g, c.player, cmd::Reload{.building = silo, .line = c.line});
    // A line the player cannot yet build, or an order from another nation, leaves "nuke" in place.
    // A non-missile line, or no line at all, clears it.
    EXPECT_EQ(f.g.b(silo).reload, c.want);
  }
  Front f;
  missiles::reload_command(f.g, 0, cmd::Reload{.building = 999, .line = "missile"});  // no silo: ignored
  const std::uint32_t barracks = f.w.add_building(0, "barracks", 10, 10);
  // A building that is not a silo ignores the command and keeps an empty reload.
  missiles::reload_command(f.g, 0, cmd::Reload{.building = barracks, .line = "missile"});
  EXPECT_EQ(f.g.b(barracks).reload, "");
}

TEST(SiloOrders, ALostSiloTellsHowManyMissilesWentWithIt) {
  struct Case {
    std::vector<std::string> ammo;
    std::vector<std::string> notices;
    std::string reload_after;
  };
  const Case cases[] = {
      {{"missile"}, {"A Missile Silo was lost with 1 missile in it."}, ""},
      {{"missile", "nuke"}, {"A Missile Silo was lost with 2 missiles in it."}, ""},
      {{}, {}, "missile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ammo.size());
    Front f;
    const std::uint32_t silo = f.silo(0, 10, 10, c.ammo);
    // Set before the loss so the test can see whether the loss clears it.
    f.g.bm(silo).reload = "missile";
    // Recounted first, so the stock reflects the ammunition before the silo goes.
    missiles::recount_missiles(f.g, 0);
    f.g.destroy_building(silo, 1);
    // One missile is reported in the singular, and an empty silo raises no notice.
    EXPECT_EQ(notice_texts(f.g), c.notices);
    // The ammunition is emptied along with the silo.
    EXPECT_TRUE(f.g.b(silo).ammo.empty());
    // The reload is cleared only when missiles were lost; the empty silo keeps "missile".
    EXPECT_EQ(f.g.b(silo).reload, c.reload_after);
    // The lost silo no longer counts toward the stock.
    EXPECT_EQ(f.p(0).missile_stock, (std::pair<double, double>{0, 0}));
  }
}

TEST(SiloOrders, TheStockCountsQueuedAndLoadedMissilesInLivingSilos) {
  Front f;
  const std::uint32_t loaded = f.silo(0, 10, 10, {"missile"});
  const std::uint32_t unfinished = f.silo(0, 20, 10, {});
  // An unfinished silo still counts its queued missile.
  f.g.bm(unfinished).built = false;
  // The hoplite entry is not a missile and is ignored.
  f.g.bm(unfinished).queue = {queued("hoplite", "hoplite"), queued("nuke", "nuclear_missile")};
  const std::uint32_t dead = f.silo(0, 30, 10, {"nuke"});
  // A dead silo's ammunition is not counted.
  f.g.bm(dead).alive = false;
  // Bo's silo does not count for Ann.
  f.silo(1, 40, 10, {"nuke"});
  // silo_load lists the missile lines from ammunition and queue; here that is only the queued
  // nuke.
  EXPECT_EQ(missiles::silo_load(f.g.b(unfinished)), std::vector<std::string>{"nuke"});
  missiles::recount_missiles(f.g, 0);
  // One V2 from the loaded silo and one nuke from the unfinished silo's queue.
  EXPECT_EQ(f.p(0).missile_stock, (std::pair<double, double>{1, 1}));
  // The finished missile moves from the queue to the ammunition.
  f.g.bm(unfinished).queue.pop_back();
  missiles::load_missile(f.g, unfinished, "nuke");
  EXPECT_EQ(f.g.b(unfinished).ammo, std::vector<std::string>{"nuke"});
  EXPECT_EQ(f.p(0).missile_stock, (std::pair<double, double>{1, 1}));
  // load_missile adds to a silo that already holds one, and the stock then counts two V2s.
  missiles::load_missile(f.g, loaded, "missile");
  EXPECT_EQ(missiles::silo_load(f.g.b(loaded)), (std::vector<std::string>{"missile", "missile"}));
  EXPECT_EQ(f.p(0).missile_stock, (std::pair<double, double>{2, 1}));
}

TEST(SiloOrders, CommandsTrainReloadAndLaunchThroughCommandExecution) {
  Front f;
  const std::uint32_t silo = f.silo(0, 10, 10, {});
  // Two asked for: the second finds the silo full.
  core::sim::exec::exec_command(f.g, 0, cmd::Train{.building = silo, .unit = "nuke", .count = 2});
  ASSERT_EQ(f.g.b(silo).queue.size(), 1u);
  // One notice is given, for the refused second item.
  EXPECT_EQ(notice_texts(f.g),
            std::vector<std::string>{
                "A Missile Silo holds one missile at a time: launch it before building another."});
  EXPECT_EQ(f.p(0).missile_stock, (std::pair<double, double>{0, 1}));
  // Runs production until the missile is loaded, for at most 100000 calls.
  for (int t = 0; t < 100000 && f.g.b(silo).ammo.empty(); ++t) core::sim::systems::produce(f.g, silo);
  EXPECT_EQ(f.g.b(silo).ammo, std::vector<std::string>{"nuke"});
  EXPECT_TRUE(f.g.b(silo).queue.empty());
  // Loading moves the missile from the queue to the ammunition, so the stock keeps one nuke.
  EXPECT_EQ(f.p(0).missile_stock, (std::pair<double, double>{0, 1}));
  core::sim::exec::exec_command(f.g, 0, cmd::Reload{.building = silo, .line = "nuke"});
  EXPECT_EQ(f.g.b(silo).reload, "nuke");
  // Launches the nuke about 50 tiles east, within its 130-tile range.
  core::sim::exec::exec_command(f.g, 0, cmd::Launch{.buildings = {silo}, .x = 60, .z = 10, .nuclear = true});
  ASSERT_EQ(f.g.strikes.size(), 1u);
  EXPECT_EQ(f.g.strikes[0].type, "nuclear_missile");
  // The reload line makes the now empty silo queue another nuke at once.
  EXPECT_EQ(f.g.b(silo).queue.size(), 1u);  // reloading
}

// ---------------------------------------------------------------- launch

TEST(MissileLaunch, ATargetOffTheMapOrNotFiniteDoesNothing) {
  // Targets just off each edge of the 140 by 40 map, plus non-finite coordinates.
  const std::pair<double, double> targets[] = {{-0.5, 5}, {5, -0.5}, {140, 5}, {5, 40}, {NaN, 5}, {5, INF}};
  for (const auto& [x, z] : targets) {
    Front f;
    const std::uint32_t silo = f.silo(0, 10, 10);
    f.launch(0, {silo}, x, z);
    // No notice either: such a launch is dropped silently.
    EXPECT_TRUE(f.g.events.empty()) << x << " " << z;
    EXPECT_TRUE(f.g.strikes.empty());
    // The silo keeps its missile.
    EXPECT_EQ(f.g.b(silo).ammo.size(), 1u);
  }
}

TEST(MissileLaunch, OnlyLandOfNoNationAtPeaceMayBeStruck) {
  const std::string peace = "That is Bo's land, and you are not at war with them.";
  struct Case {
    const char* what;
    std::int32_t land;  // owner of the target tile, -1 none
    std::uint8_t relation;
    bool fires;
  };
  // Only land of a nation at peace or allied is refused; own land and unowned land may be struck.
  const Case cases[] = {
      {"at peace", 1, 0, false}, {"allied", 1, 2, false},  {"at war", 1, 1, true},
      {"nobody's", -1, 0, true}, {"own land", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Front f;
    f.w.set_relation(0, 1, c.relation);
    // The 5 by 5 block of tiles around the target; with -1 it has no owner.
    game_fixture::own_land(f.g, c.land, 40, 10, 44, 14);
    // Refused before any silo is looked at: with no silo named, a launch
    // that passes says that no missile is ready.
    f.launch(0, {}, 42.5, 12.5);
    EXPECT_EQ(notice_texts(f.g),
              std::vector<std::string>{c.fires ? "No conventional missile is ready in the selected silos."
                                               : peace});
    f.g.events.clear();
    // With a loaded silo, the launch fires exactly when the land check passes.
    const std::uint32_t silo = f.silo(0, 10, 10);
    f.launch(0, {silo}, 42.5, 12.5);
    EXPECT_EQ(f.g.strikes.size(), c.fires ? 1u : 0u);
  }
}

TEST(MissileLaunch, WithoutAReadySiloInRangeThePlayerHearsWhy) {
  const std::string none = "No conventional missile is ready in the selected silos.";
  struct Case {
    const char* what;
    std::function<void(Front&, std::uint32_t)> setup;
    bool nuclear;
    double x;
    std::string notice;
  };
  // Each case breaks one condition of an otherwise ready silo of Ann's at tile 10.
  const std::vector<Case> cases = {
      {"empty", [](Front& f, std::uint32_t s) { f.g.bm(s).ammo.clear(); }, false, 50, none},
      {"only a conventional one", [](Front&, std::uint32_t) {}, true, 50,
       "No nuclear missile is ready in the selected silos."},
      {"unfinished", [](Front& f, std::uint32_t s) { f.g.bm(s).built = false; }, false, 50, none},
      {"another nation's", [](Front& f, std::uint32_t s) { f.g.bm(s).owner = 1; }, false, 50, none},
      {"its city assimilating",
       [](Front& f, std::uint32_t s) {
         const std::uint32_t city = f.w.add_building(0, "city", 20, 20);
         // Nonzero assimilation holds back the silos tied to that city.
         f.g.bm(city).assimilate = 100;
         f.g.bm(s).city_id = city;
       },
       false, 50, none},
      {"out of range", [](Front&, std::uint32_t) {}, false, 130,
       "Out of range: a V2 Rocket reaches 100 tiles from its silo."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Front f;
    const std::uint32_t silo = f.silo(0, 10, 10);
    c.setup(f, silo);
    // Copied to show that a refused launch spends nothing.
    const auto ammo = f.g.b(silo).ammo;
    // The target lies on the silo's row at x 50, or at 130 for the range case, about 120 tiles
    // from the silo.
    f.launch(0, {silo}, c.x, 10, c.nuclear);
    EXPECT_EQ(notice_texts(f.g), std::vector<std::string>{c.notice});
    EXPECT_TRUE(f.g.strikes.empty());
    EXPECT_EQ(f.g.b(silo).ammo, ammo);
  }
  // A city that is not being assimilated holds nothing back.
  Front f;
  const std::uint32_t silo = f.silo(0, 10, 10);
  // The silo belongs to a city with no assimilation set.
  f.g.bm(silo).city_id = f.w.add_building(0, "city", 20, 20);
  f.launch(0, {silo}, 50, 10);
  EXPECT_EQ(f.g.strikes.size(), 1u);
}

TEST(MissileLaunch, TheFullestSiloFiresThenTheNearestThenTheLowestId) {
  struct Case {
    const char* what;
    std::vector<std::string> first_ammo;  // the silo made first, at x 10
    double second_x;                      // the silo made second
    std::vector<std::string> second_ammo;
    bool first_fires;
  };
  // The first silo fires if it holds more missiles of the requested line. Otherwise distance
  // decides, and then the id.
  const Case cases[] = {
      {"more missiles beat nearer", {"missile", "nuke", "missile"}, 40, {"missile"}, true},
      {"missiles of the other line do not count", {"missile", "nuke", "nuke"}, 40, {"missile"}, false},
      {"nearer", {"missile"}, 40, {"missile"}, false},
      {"equal: the lower id", {"missile"}, 10, {"missile"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Front f;
    const std::uint32_t first = f.silo(0, 10, 4, c.first_ammo);
    // Created second, so it has the higher id.
    const std::uint32_t second = f.silo(0, c.second_x, 4, c.second_ammo);
    f.g.bm(second).z = f.g.b(first).z + 10;  // the same distance from a target between them
    // Listed second-first, so the order in the command does not decide.
    f.launch(0, {second, first}, 60, f.g.b(first).z + 5);
    ASSERT_EQ(f.g.strikes.size(), 1u);
    const std::uint32_t fired = c.first_fires ? first : second;
    EXPECT_EQ(f.g.strikes[0].silo, fired);
    // The silo that fired loses one missile.
    EXPECT_EQ(f.g.b(fired).ammo.size(), (c.first_fires ? c.first_ammo : c.second_ammo).size() - 1);
  }
}

TEST(MissileLaunch, TheStrikeFliesForItsDistanceAndAtLeast25Ticks) {
  struct Case {
    double dx;
    double flight;
  };
  // A V2 flies 16 tiles a second: 40 tiles take exactly 2.5 s.
  const Case cases[] = {{1, 25}, {39, 25}, {40, 25}, {48, 30}, {87.2, 55}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    Front f;
    f.g.tick = 700;
    const std::uint32_t silo = f.silo(0, 4, 10);
    // The silo's own coordinates are the launch point.
    const double x0 = f.g.b(silo).x, z0 = f.g.b(silo).z;
    f.launch(0, {silo}, x0 + c.dx, z0);
    ASSERT_EQ(f.g.strikes.size(), 1u);
    // Impact is the launch tick plus the flight ticks; the strike keeps its origin, target and
    // silo.
    EXPECT_EQ(f.g.strikes[0], (Strike{.owner = 0,
                                      .silo = silo,
                                      .type = "v2_rocket",
                                      .x0 = x0,
                                      .z0 = z0,
                                      .x = x0 + c.dx,
                                      .z = z0,
                                      .impact = 700 + c.flight}));
    // The launch event carries the same flight as its duration.
    EXPECT_EQ(events_of<ev::Missile>(f.g), (std::vector<ev::Missile>{{.from = silo,
                                                                      .owner = 0,
                                                                      .type = "v2_rocket",
                                                                      .x0 = x0,
                                                                      .z0 = z0,
                                                                      .x1 = x0 + c.dx,
                                                                      .z1 = z0,
                                                                      .dur = c.flight}}));
    EXPECT_TRUE(f.g.b(silo).ammo.empty());
    // The fired missile leaves the stock.
    EXPECT_EQ(f.p(0).missile_stock, (std::pair<double, double>{0, 0}));
    EXPECT_EQ(f.g.armageddon, -1);  // conventional launches leave the clock alone
  }
}

TEST(MissileLaunch, ASiloSetToReloadOrdersTheNextWhenItCan) {
  Front f;
  const std::uint32_t silo = f.silo(0, 10, 10);
  f.g.bm(silo).reload = "missile";
  // With reload set, launching queues the next V2 and pays for it at once.
  f.launch(0, {silo}, 50, 10);
  ASSERT_EQ(f.g.b(silo).queue.size(), 1u);
  EXPECT_EQ(f.p(0).missile_stock, (std::pair<double, double>{1, 0}));
  // A successful reload is not announced.
  EXPECT_TRUE(notice_texts(f.g).empty());

  // Poor now: the reminder, at most every 300 ticks.
  f.p(0).res.fill(0);
  const std::string reminder = "Not enough resources to reload a V2 Rocket.";
  // Launch ticks: 1000 gives a reminder, 1200 is within 300 ticks of it, and 1300 gives a reminder
  // again.
  const std::pair<double, std::size_t> launches[] = {{1000, 1}, {1200, 0}, {1300, 1}};
  for (const auto& [tick, count] : launches) {
    f.g.tick = tick;
    f.g.events.clear();
    // A fresh loaded silo each time, since the earlier ones are empty.
    const std::uint32_t other = f.silo(0, 10, 20);
    f.g.bm(other).reload = "missile";
    f.launch(0, {other}, 50, 20);
    // Nothing is queued without the resources.
    EXPECT_TRUE(f.g.b(other).queue.empty());
    EXPECT_EQ(notice_texts(f.g), std::vector<std::string>(count, reminder)) << tick;
  }
}

// ---------------------------------------------------------------- interception

// A generator whose first draws hit (< 0.8) or miss as asked.
data::util::rng::Rng rng_drawing(const std::vector<bool>& hits) {
  // Tries seeds from 1 upward until the first draws of a fresh generator match, in order, the hits
  // asked for. A hit is a draw below 0.8, and the loop runs until some seed matches.
  for (std::uint32_t seed = 1;; ++seed) {
    data::util::rng::Rng r(seed);
    bool fits = true;
    for (const bool hit : hits) fits = fits && ((r.next() < 0.8) == hit);
    // A fresh generator is returned, since r has spent its draws.
    if (fits) return data::util::rng::Rng(seed);
  }
}

// A V2 of Ann falling on (70, 20); Bo's batteries around it.
struct Skies : Front {
  // 60 tiles from the launch point at (10, 20), within a V2's 100.
  static constexpr double X = 70, Z = 20;
  // A battery of `owner` whose centre is `d` tiles east of the target.
  std::uint32_t battery_at(std::int32_t owner, double d) {
    // Moves the corner back by half the footprint, so the centre lies d east of the target at the
    // same z.
    return battery(owner, X + d - footprint("interceptor") / 2, Z - footprint("interceptor") / 2);
  }
  void incoming(double ticks_left) {
    // A strike already in flight, with engaged and kill_at unset, so batteries may take it.
    g.strikes.push_back(Strike{.owner = 0,
                               .silo = 1,
                               .type = "v2_rocket",
                               .x0 = 10,
                               .z0 = 20,
                               .x = X,
                               .z = Z,
                               .impact = g.tick + ticks_left});
  }
};

TEST(Interception, AStrikeIsEngagedOnceWithin30TicksAndCheckedWith2Left) {
  struct Case {
    double left;
    int steps_to_engage;
    bool fires;
  };
  // Each case gives the ticks left at the start and the steps until engagement. A step engages
  // once 30 or fewer ticks are left; with 1 left it engages without firing.
  const Case cases[] = {{45, 16, true}, {31, 2, true}, {30, 1, true}, {2, 1, true}, {1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    Skies f;
    f.g.tick = 500;
    const std::uint32_t battery = f.battery_at(1, 5);
    f.g.rng = rng_drawing({false});  // a miss keeps the strike flying
    f.incoming(c.left);
    const auto rng_before = f.g.rng.s;
    int steps = 0;
    // Steps until the strike is engaged or gone; a step at tick t sees impact - t ticks left.
    while (!f.g.strikes.empty() && !f.g.strikes[0].engaged) {
      f.step();
      ++steps;
    }
    // With 45 left, the steps at ticks 500 to 514 see 45 down to 31, and the sixteenth, at 515,
    // sees 30.
    EXPECT_EQ(steps, c.steps_to_engage);
    EXPECT_EQ(events_of<ev::Interceptor>(f.g).size(), c.fires ? 1u : 0u);
    // A battery that fires is ready again 200 ticks after the engaging step, whose tick is now
    // g.tick - 1.
    EXPECT_EQ(f.g.b(battery).intercept_ready, c.fires ? f.g.tick - 1 + 200 : 0);
    data::util::rng::Rng expect(rng_before);
    // One draw per shot, and none when nothing fires.
    if (c.fires) expect.next();
    EXPECT_EQ(f.g.rng.s, expect.s);
    // Never again.
    for (int t = 0; t < 3 && !f.g.strikes.empty(); ++t) {
      // The battery is readied each time, so only the engaged mark can keep it from firing again.
      f.g.bm(battery).intercept_ready = 0;
      f.step();
      EXPECT_TRUE(events_of<ev::Interceptor>(f.g).empty());
    }
  }
}

TEST(Interception, TheNearerBatteryFiresFirstAndTheNextOnlyAfterAMiss) {
  struct Case {
    const char* what;
    std::vector<bool> draws;
    bool near_reloading;
    std::vector<std::pair<bool, bool>> shots;  // (the near battery?, hit?)
  };
  // Draws are listed in shot order; near_reloading makes the near battery busy on the engaging
  // tick.
  const std::vector<Case> cases = {
      {"the near one hits", {true}, false, {{true, true}}},
      {"the near one misses", {false, true}, false, {{true, false}, {false, true}}},
      {"both miss", {false, false}, false, {{true, false}, {false, false}}},
      {"the near one reloads", {true}, true, {{false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Skies f;
    f.g.tick = 300;
    const std::uint32_t far = f.battery_at(1, 12);
    // Created after the far one, so nearness and not id orders them.
    const std::uint32_t near = f.battery_at(1, 4);
    // Ready only at 301, after the engaging tick of 300.
    if (c.near_reloading) f.g.bm(near).intercept_ready = 301;
    f.g.rng = rng_drawing(c.draws);
    const auto seed = f.g.rng.s;
    // With 20 ticks left, the first step engages.
    f.incoming(20);
    f.step();
    const auto shots = events_of<ev::Interceptor>(f.g);
    ASSERT_EQ(shots.size(), c.shots.size());
    for (std::size_t i = 0; i < shots.size(); ++i) {
      const std::uint32_t id = c.shots[i].first ? near : far;
      // Each shot flies 12 ticks from its battery to the target.
      EXPECT_EQ(shots[i], (ev::Interceptor{.from = id,
                                           .owner = 1,
                                           .x0 = f.g.b(id).x,
                                           .z0 = f.g.b(id).z,
                                           .missile_owner = 0,
                                           .x1 = Skies::X,
                                           .z1 = Skies::Z,
                                           .dur = 12,
                                           .hit = c.shots[i].second}));
      // Every battery that fired reloads for 200 ticks: 300 + 200.
      EXPECT_EQ(f.g.b(id).intercept_ready, 500);
    }
    data::util::rng::Rng expect(seed);
    // One draw per shot.
    for (std::size_t i = 0; i < shots.size(); ++i) expect.next();
    EXPECT_EQ(f.g.rng.s, expect.s);
    const bool hit = c.shots.back().second;
    ASSERT_EQ(f.g.strikes.size(), 1u);
    // A hit marks the strike to die when the shot arrives, at 300 + 12, and names Bo as the
    // killer; a miss leaves both unset.
    EXPECT_EQ(f.g.strikes[0].kill_at, hit ? std::optional<double>(312) : std::nullopt);
    EXPECT_EQ(f.g.strikes[0].killer, hit ? std::optional<std::int32_t>(1) : std::nullopt);
  }
}

TEST(Interception, BatteriesOfNationsNotAlliedCoverWithin18Tiles) {
  struct Case {
    const char* what;
    std::int32_t owner;
    std::uint8_t relation;  // between Ann and Bo
    double d;
    std::function<void(Front&, std::uint32_t)> change;
    bool covers;
  };
  const auto nothing = [](Front&, std::uint32_t) {};
  // Peace does not stop a battery. Alliance does, and so does a battery owned by the launcher or
  // by nobody.
  const std::vector<Case> cases = {
      {"at war", 1, 1, 5, nothing, true},
      {"at peace", 1, 0, 5, nothing, true},
      {"allied", 1, 2, 5, nothing, false},
      {"the launcher's own", 0, 1, 5, nothing, false},
      {"of no nation", -1, 1, 5, nothing, false},
      {"at 18 tiles", 1, 1, 18, nothing, true},
      {"beyond 18 tiles", 1, 1, 18.01, nothing, false},
      {"unfinished", 1, 1, 5, [](Front& f, std::uint32_t b) { f.g.bm(b).built = false; }, false},
      {"in a city being assimilated", 1, 1, 5,
       [](Front& f, std::uint32_t b) {
         const std::uint32_t city = f.w.add_building(1, "city", 100, 30);
         // Nonzero assimilation disables the city's batteries.
         f.g.bm(city).assimilate = 5;
         f.g.bm(b).city_id = city;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Skies f;
    f.w.set_relation(0, 1, c.relation);
    const std::uint32_t b = f.battery_at(c.owner, c.d);
    c.change(f, b);
    // batteries_covering lists the batteries that may shoot at a strike of Ann's on this point.
    EXPECT_EQ(missiles::batteries_covering(f.g, 0, Skies::X, Skies::Z),
              c.covers ? std::vector<std::uint32_t>{b} : std::vector<std::uint32_t>{});
  }
  // Nearest first, equal distances by the lower id.
  Skies f;
  const std::uint32_t b10 = f.battery_at(1, 10);
  const std::uint32_t b3 = f.battery_at(1, 3);
  // 3 tiles west, as far as b3 but created later.
  const std::uint32_t west =
      f.battery(1, Skies::X - 3 - footprint("interceptor") / 2, Skies::Z - footprint("interceptor") / 2);
  EXPECT_EQ(missiles::batteries_covering(f.g, 0, Skies::X, Skies::Z),
            (std::vector<std::uint32_t>{b3, west, b10}));
}

TEST(Interception, AStrikeShotDownIsAnnouncedAndNeverLands) {
  Skies f;
  const std::uint32_t battery = f.battery_at(1, 5);
  // A Bo unit right under the impact point.
  const std::uint32_t target = f.unit(1, Skies::X, Skies::Z);
  // The single draw hits.
  f.g.rng = rng_drawing({true});
  f.incoming(20);
  std::vector<ev::Intercept> intercepts;
  std::vector<std::string> notices;
  bool boom = false;
  // The 40 steps run past the impact at 20.
  for (int t = 0; t < 40; ++t) {
    f.step();
    for (const auto& e : events_of<ev::Intercept>(f.g)) intercepts.push_back(e);
    for (const auto* n : match_fixture::notices(f.g))
      notices.push_back(std::to_string(n->player) + " " + n->text);
    boom = boom || !events_of<ev::Boom>(f.g).empty();
  }
  (void)battery;
  // The shot-down strike is removed.
  EXPECT_TRUE(f.g.strikes.empty());
  EXPECT_FALSE(boom);
  // Its warhead never reaches the unit.
  EXPECT_EQ(f.g.u(target).hp, 1e6);
  EXPECT_EQ(
      intercepts,
      (std::vector<ev::Intercept>{{.owner = 0, .by = 1, .x = Skies::X, .z = Skies::Z, .nuclear = false}}));
  // Bo, the defender, is told first, then Ann.
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "1 Your Missile Interceptors destroyed Ann's V2 Rocket in the sky.",
                         "0 Bo's Missile Interceptors destroyed your V2 Rocket before it landed.",
                     }));
}

// ---------------------------------------------------------------- blast

TEST(MissileBlast, DamageFallsOffTowardsTheEdgeAndBuildingsCountFromTheirs) {
  Front f;
  // A V2's blast radius is r = 3, with damage of 220 against units and 900 against buildings.
  const double X = 70, Z = 20, r = 3;  // a V2
  const std::uint32_t centre = f.unit(1, X, Z);
  // At 0.99 r the damage is 220 times (1 - 0.7 * 0.99²), about 0.314 of full.
  const std::uint32_t near_edge = f.unit(1, X + 0.99 * r, Z);
  // This unit stands exactly at the radius.
  const std::uint32_t at_edge = f.unit(1, X, Z + r);
  // A barracks whose footprint edge is 1 tile from the target.
  const double size = footprint("barracks");
  // The footprint's west edge sits one tile east of the target, with its middle level with Z.
  const std::uint32_t barracks = f.w.add_building(1, "barracks", X + 1, Z - size / 2);
  f.g.bm(barracks).hp = 1e6;
  // engaged is set and impact is the current tick, so the first step lands the strike without a
  // battery check.
  f.g.strikes.push_back(Strike{.owner = 0,
                               .silo = 1,
                               .type = "v2_rocket",
                               .x0 = 10,
                               .z0 = 20,
                               .x = X,
                               .z = Z,
                               .impact = 0,
                               .engaged = true});
  f.step();
  EXPECT_EQ(f.g.u(centre).hp, 1e6 - 220);
  EXPECT_DOUBLE_EQ(f.g.u(near_edge).hp, 1e6 - 220 * (1 - 0.7 * 0.99 * 0.99));
  EXPECT_NEAR((1e6 - f.g.u(near_edge).hp) / 220, 0.314, 0.001);
  // A unit at exactly r takes nothing, so the edge itself lies outside the blast.
  EXPECT_EQ(f.g.u(at_edge).hp, 1e6);
  const double armor = core::defs::building_def("barracks").armor;
  // The building's distance is measured from its edge. 1 of 3 tiles gives (1/3)² = 1/9, so the
  // factor is 1 - 0.7/9, and armour leaves (1 - 0.5 * armor) of that.
  EXPECT_DOUBLE_EQ(f.g.b(barracks).hp, 1e6 - 900 * (1 - 0.7 / 9) * (1 - 0.5 * armor));
  // The blast event carries the radius as its size.
  EXPECT_EQ(events_of<ev::Boom>(f.g), (std::vector<ev::Boom>{{.x = X, .z = Z, .size = r}}));
  EXPECT_TRUE(f.g.strikes.empty());
}

TEST(MissileBlast, AConventionalWarheadSparesFriendsAndAircraftANuclearOneNothingInTheOpen) {
  struct Victim {
    const char* what;
    std::int32_t owner;
    std::string_view type;
    bool inside;
    bool conventional_hits;
    bool nuclear_hits;
  };
  // The first variant of the fighter line serves as the aircraft.
  const std::string_view aircraft = core::defs::unit_line("fighter").variants.front();
  // Each row says whether a conventional warhead and a nuclear warhead harm that unit.
  const Victim victims[] = {
      {"the launcher's own", 0, "hoplite", false, false, true},
      {"an ally's", 2, "hoplite", false, false, true},
      {"a nation at peace's", 3, "hoplite", false, false, true},
      {"an enemy's", 1, "hoplite", false, true, true},
      {"an enemy aircraft", 1, aircraft, false, false, true},
      {"an enemy inside", 1, "hoplite", true, false, false},
  };
  for (const bool nuclear : {false, true}) {
    SCOPED_TRACE(nuclear ? "nuclear" : "conventional");
    // Four players: Ann, Bo at war with her, Cy allied and Di at peace.
    Front f(4);
    f.w.set_relation(0, 2, 2);
    f.w.set_relation(0, 3, 0);
    const double X = 70, Z = 20;
    std::vector<std::uint32_t> units;
    for (const Victim& v : victims) {
      // All units stand half a tile from the target, well inside either radius.
      units.push_back(f.unit(v.owner, X + 0.5, Z));
      if (v.inside) f.g.um(units.back()).inside = 1;
    }
    // Replace the type of the aircraft row.
    for (std::size_t i = 0; i < std::size(victims); ++i) {
      if (victims[i].type != "hoplite") {
        // Both def and typ are replaced, so the unit is treated as the aircraft.
        f.g.um(units[i]).def = &core::defs::unit_def(victims[i].type);
        f.g.um(units[i]).typ = core::state::codec::intern(victims[i].type);
      }
    }
    std::vector<std::uint32_t> buildings;
    for (const std::int32_t owner : {0, 1, 2, 3}) {
      // One barracks per owner, spaced two tiles apart, near the target.
      buildings.push_back(f.w.add_building(owner, "barracks", X - 4 + 2 * owner, Z + 1));
      f.g.bm(buildings.back()).hp = 1e6;
    }
    f.g.strikes.push_back(Strike{.owner = 0,
                                 .silo = 1,
                                 .type = nuclear ? "nuclear_missile" : "v2_rocket",
                                 .x0 = 10,
                                 .z0 = 20,
                                 .x = X,
                                 .z = Z,
                                 .impact = 0,
                                 .engaged = true});
    f.step();
    for (std::size_t i = 0; i < std::size(victims); ++i) {
      const bool hit = nuclear ? victims[i].nuclear_hits : victims[i].conventional_hits;
      EXPECT_EQ(f.g.u(units[i]).hp < 1e6, hit) << victims[i].what;
    }
    for (std::size_t owner = 0; owner < 4; ++owner) {
      // A nuclear blast harms every building; a conventional one harms only the enemy's.
      EXPECT_EQ(f.g.b(buildings[owner]).hp < 1e6, nuclear || owner == 1) << "building of " << owner;
    }
    EXPECT_EQ(events_of<ev::Nuke>(f.g).size(), nuclear ? 1u : 0u);
    // A nuclear strike raises a Nuke event in place of a Boom.
    EXPECT_EQ(events_of<ev::Boom>(f.g).size(), nuclear ? 0u : 1u);
    if (nuclear) {
      EXPECT_EQ(events_of<ev::Nuke>(f.g)[0], (ev::Nuke{.owner = 0, .x = X, .z = Z, .radius = 9}));
    }
  }
}

// ---------------------------------------------------------------- the Armageddon Clock

std::vector<std::pair<std::int32_t, std::string>> alert_texts(const game::Game& g) {
  std::vector<std::pair<std::int32_t, std::string>> out;
  for (const auto* a : match_fixture::alerts(g)) {
    out.emplace_back(a->player, a->text);
    // Every alert is checked to be a warning with no banner.
    EXPECT_EQ(a->level, core::sim::commands::NoticeLevel::warn);
    EXPECT_EQ(a->banner, std::nullopt);
  }
  return out;
}

TEST(ArmageddonClock, EightLaunchesOfTwoSeatsStrikeMidnightAndTheLastEndsTheWorld) {
  Front f;
  f.g.tick = 100;
  const std::uint32_t silo = f.silo(0, 4, 10, {});
  const std::string clock = "! The Armageddon Clock: ";
  // Each launch uses a freshly loaded nuke, so the count alone decides the text.
  for (int n = 1; n <= 8; ++n) {
    f.g.events.clear();
    f.g.bm(silo).ammo = {"nuke"};
    f.launch(0, {silo}, 120, 10, true);
    const std::string left = std::to_string(8 - n);
    const std::string tail =
        n == 8   ? "! The Armageddon Clock has struck midnight: when it lands, the world ends."
        : n == 7 ? clock + "1 more nuclear launch before midnight."
                 : clock + left + " more nuclear launches before midnight.";
    // Both players hear each launch: the launcher as "You", the other by name.
    EXPECT_EQ(alert_texts(f.g), (std::vector<std::pair<std::int32_t, std::string>>{
                                    {0, "☢ You have launched a Nuclear Missile" + tail},
                                    {1, "☢ Ann has launched a Nuclear Missile" + tail},
                                }))
        << n;
    // The clock starts at 8 for two seats and loses one per launch.
    EXPECT_EQ(f.g.armageddon, 8 - n);
    EXPECT_EQ(f.g.armageddon_version, n);
    // The doomed tick is set only at the eighth launch, to that strike's impact.
    EXPECT_EQ(f.g.doom_tick, n == 8 ? f.g.strikes.back().impact : -1);
    f.g.tick += 1;
  }
  // The market shuns the launcher for 3000 ticks.
  EXPECT_EQ(f.p(0).embargo_until, f.g.tick - 1 + 3000);
  // A market lets the trade command get as far as the embargo check.
  f.w.add_building(0, "market", 30, 30);
  f.g.events.clear();
  core::sim::exec::exec_command(f.g, 0, cmd::Trade{.resource = data::data::types::Res::food});
  ASSERT_EQ(notice_texts(f.g).size(), 1u);
  // rfind at 0 checks that the notice begins with the prefix.
  EXPECT_EQ(notice_texts(f.g)[0].rfind("Nuclear embargo:", 0), 0u) << notice_texts(f.g)[0];

  // A ninth launch leaves midnight and the doomed tick as they are.
  const double doom = f.g.doom_tick;
  f.g.bm(silo).ammo = {"nuke"};
  f.launch(0, {silo}, 110, 10, true);
  // The clock stays at 0 rather than going below it.
  EXPECT_EQ(f.g.armageddon, 0);
  EXPECT_EQ(f.g.doom_tick, doom);

  std::size_t victories = 0;
  while (f.g.tick <= doom) {
    EXPECT_FALSE(f.g.over);
    f.step();
    victories += events_of<ev::Victory>(f.g).size();
  }
  // The world ends on the doomed tick with no winner.
  EXPECT_TRUE(f.g.over);
  EXPECT_EQ(f.g.winner_team, -1);
  EXPECT_EQ(f.g.win_reason, "armageddon");
  EXPECT_TRUE(f.g.winners.empty());
  // The victory event is raised exactly once.
  EXPECT_EQ(victories, 1u);
  f.step();
  EXPECT_TRUE(events_of<ev::Victory>(f.g).empty());

  // Afterwards the victory check changes nothing and a step only moves the tick.
  f.g.events.clear();
  core::sim::systems::victory(f.g);
  EXPECT_TRUE(events_of<ev::Victory>(f.g).empty());
  EXPECT_EQ(f.g.win_reason, "armageddon");
  const double tick = f.g.tick;
  const std::size_t strikes = f.g.strikes.size();
  // A full game step after the end only advances the tick; the ninth strike stays in flight.
  f.g.step();
  EXPECT_EQ(f.g.tick, tick + 1);
  EXPECT_TRUE(f.g.events.empty());
  EXPECT_EQ(f.g.strikes.size(), strikes);
}

TEST(ArmageddonClock, TheClockCountsSeatsNotReserveSlots) {
  Front f(4);  // two seats and two reserve slots
  const std::uint32_t silo = f.silo(0, 4, 10, {"nuke"});
  f.launch(0, {silo}, 120, 10, true);
  // All four players are alerted, yet the count uses the two seats: 7 left.
  ASSERT_EQ(alert_texts(f.g).size(), 4u);
  EXPECT_EQ(alert_texts(f.g)[0].second,
            "☢ You have launched a Nuclear Missile! The Armageddon Clock: 7 more nuclear launches before "
            "midnight.");
  // The clock is also wound on the first tick of a world that has not launched.
  Front quiet(4);
  quiet.step();
  // From its unset -1, the clock becomes 8 on the first step.
  EXPECT_EQ(quiet.g.armageddon, 8);
}

TEST(ArmageddonClock, ShootingTheDoomedMissileDownSparesTheWorldUnlessAnotherLandsWithIt) {
  struct Case {
    const char* what;
    std::vector<Strike> others;
    double doom_after;
  };
  // A nuclear strike on (90, 20) landing at tick 60, marked engaged so no battery acts on it.
  const Strike nuke{.owner = 0,
                    .silo = 1,
                    .type = "nuclear_missile",
                    .x0 = 4,
                    .z0 = 4,
                    .x = 90,
                    .z = 20,
                    .impact = 60,
                    .engaged = true};
  Strike same_tick = nuke;
  same_tick.x = 120;
  Strike conventional_same_tick = same_tick;
  conventional_same_tick.type = "v2_rocket";
  Strike nuke_later = same_tick;
  nuke_later.impact = 61;
  // Other strikes share the sky with the doomed one; doom_after is the doomed tick once it has
  // been shot down.
  const std::vector<Case> cases = {
      {"alone", {}, -1},
      {"with a conventional one on the same tick", {conventional_same_tick}, -1},
      {"with a nuclear one a tick later", {nuke_later}, -1},
      {"with a nuclear one on the same tick", {same_tick}, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Front f;
    f.g.tick = 50;
    // Midnight has struck and the doomed tick is 60.
    f.g.armageddon = 0;
    f.g.doom_tick = 60;
    Strike doomed = nuke;
    // kill_at equals the current tick, so the first step destroys it.
    doomed.kill_at = 50;
    doomed.killer = 1;
    f.g.strikes.push_back(doomed);
    for (const Strike& s : c.others) f.g.strikes.push_back(s);
    f.step();
    EXPECT_EQ(events_of<ev::Intercept>(f.g),
              (std::vector<ev::Intercept>{{.owner = 0, .by = 1, .x = 90, .z = 20, .nuclear = true}}));
    // The doom survives only if another nuclear strike lands on the doomed tick itself. A
    // conventional strike, or a nuke one tick later, does not keep it.
    EXPECT_EQ(f.g.doom_tick, c.doom_after);
    // Only the shot-down strike is removed.
    EXPECT_EQ(f.g.strikes, c.others);
    while (!f.g.strikes.empty()) f.step();
    // The match ends only where the doomed tick was kept.
    EXPECT_EQ(f.g.over, c.doom_after >= 0);
  }
}

// ---------------------------------------------------------------- saved form

template <class T>
std::string read_error(const Bytes& b) {
  // Returns the DecodeError text, or "read" when the bytes decode.
  try {
    (void)rec::from_msgpack<T>(b);
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
  return "read";
}

std::string unspaced(std::string s) {
  // Strips spaces so the spaced hex can be compared with hex().
  std::erase(s, ' ');
  return s;
}

// Only the required fields are set; engaged, kill_at and killer are left unset.
const Strike PLAIN{
    .owner = 1, .silo = 42, .type = "v2_rocket", .x0 = 10.5, .z0 = 20, .x = 50.25, .z = 60, .impact = 125};
Strike full() {
  Strike s = PLAIN;
  s.engaged = true;
  s.kill_at = 120;
  s.killer = 0;
  return s;
}

TEST(StrikeSave, ExactBytesOfBothFormsAndARoundTrip) {
  const std::string head =
      "a5 6f 77 6e 65 72 01 a4 73 69 6c 6f 2a a4 74 79 70 65 a9 76 32 5f 72 6f 63 6b 65 74 a2 78 30 cb 40 25 "
      "00 00 "
      "00 00 00 00 a2 7a 30 cb 40 34 00 00 00 00 00 00 a1 78 cb 40 49 20 00 00 00 00 00 a1 7a cb 40 4e 00 00 "
      "00 00 "
      "00 00 a6 69 6d 70 61 63 74 cb 40 5f 40 00 00 00 00 00";
  // In the named form, unset options are left out.
  const Bytes plain = rec::to_msgpack(PLAIN);
  EXPECT_EQ(hex(plain), unspaced("88" + head));
  EXPECT_EQ(plain.size(), 91u);
  const Bytes all = rec::to_msgpack(full());
  // The full form begins with the same head and appends the three options.
  EXPECT_EQ(hex(all),
            unspaced("8b" + head +
                     "a7 65 6e 67 61 67 65 64 c3 a7 6b 69 6c 6c 5f 61 74 cb 40 5e 00 00 00 00 00 00 a6 6b 69 "
                     "6c 6c 65 72 00"));
  EXPECT_EQ(all.size(), 125u);
  // Both forms decode back to the values written.
  EXPECT_EQ(rec::from_msgpack<Strike>(plain), PLAIN);
  EXPECT_EQ(rec::from_msgpack<Strike>(all), full());
  // The positional form; the reader also takes it with the options left off its end.
  const Bytes positional = rec::to_msgpack(PLAIN, false);
  // The positional form writes all eleven fields, with the three unset options at its end.
  EXPECT_EQ(hex(positional),
            unspaced("9b 01 2a a9 76 32 5f 72 6f 63 6b 65 74 cb 40 25 00 00 00 00 00 00 cb 40 34 00 "
                     "00 00 00 00 00 cb 40 49 20 00 00 00 00 00 cb 40 4e 00 00 00 00 00 00 cb 40 5f "
                     "40 00 00 00 00 00 c0 c0 c0"));
  // Drops the last three bytes and rewrites the leading byte for the shorter array, so the options
  // are gone; the reader must still yield PLAIN.
  Bytes short8(positional.begin(), positional.end() - 3);
  short8[0] = 0x98;
  EXPECT_EQ(rec::from_msgpack<Strike>(short8), PLAIN);
  EXPECT_EQ(rec::from_msgpack<Strike>(rec::to_msgpack(full(), false)), full());

  Strike killed = PLAIN;
  killed.kill_at = 130;
  // The list mixes all options set, none set, and only kill_at set.
  const std::vector<Strike> list = {full(), PLAIN, killed};
  const Bytes once = rec::to_msgpack(list);
  const auto back = rec::from_msgpack<std::vector<Strike>>(once);
  EXPECT_EQ(back, list);
  // Re-encoding the decoded list gives the same bytes.
  EXPECT_EQ(rec::to_msgpack(back), once);
}

TEST(StrikeSave, BadInputsFailWithTheKitsTexts) {
  // Builds a msgpack map from a list of key and value writers.
  const auto map = [](std::initializer_list<std::function<void(mp::Writer&)>> entries) {
    return testing_bytes::build([&](mp::Writer& w) {
      w.map(entries.size());
      for (const auto& e : entries) e(w);
    });
  };
  const auto kv = [](const char* key, std::function<void(mp::Writer&)> value) {
    return [key, value](mp::Writer& w) {
      w.str(key);
      value(w);
    };
  };
  // Writers for an unsigned integer, a double and a string.
  const auto u = [](std::uint64_t v) { return [v](mp::Writer& w) { w.uint(v); }; };
  const auto f = [](double v) { return [v](mp::Writer& w) { w.f64(v); }; };
  const auto s = [](const char* v) { return [v](mp::Writer& w) { w.str(v); }; };
  Bytes positional = rec::to_msgpack(PLAIN, false);
  Bytes seven(positional.begin(), positional.end() - 12);  // impact and the options gone
  seven[0] = 0x97;
  struct Case {
    const char* what;
    std::string got;
    std::string want;
  };
  // Each case expects the decoder's exact message; the duplicate case fails on the repeat before
  // any missing field is reported.
  const std::vector<Case> cases = {
      {"no owner",
       read_error<Strike>(map({kv("silo", u(1)), kv("type", s("icbm")), kv("x0", f(0)), kv("z0", f(0)),
                               kv("x", f(0)), kv("z", f(0)), kv("impact", f(0))})),
       "missing field `owner`"},
      {"impact twice", read_error<Strike>(map({kv("owner", u(1)), kv("impact", f(1)), kv("impact", f(2))})),
       "duplicate field `impact`"},
      {"seven elements", read_error<Strike>(seven),
       "invalid length 7, expected struct Strike with 11 elements"},
      {"twelve elements", read_error<Strike>(Bytes{0x9c, 0, 0, 0xa0, 0, 0, 0, 0, 0, 0xc0, 0xc0, 0xc0, 0}),
       "array had incorrect length, expected 11"},
      {"a nil key", read_error<Strike>(Bytes{0x81, 0xc0, 0x00}),
       "invalid type: unit value, expected field identifier"},
      {"a killer past i32", read_error<Strike>(map({kv("killer", u(std::uint64_t{1} << 31))})),
       "invalid value: integer `2147483648`, expected i32"},
      {"a text engaged", read_error<Strike>(map({kv("engaged", s("yes"))})),
       "invalid type: string \"yes\", expected a boolean"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(StrikeSave, ARestoreRefusesAStrikeOfAnUnknownType) {
  struct Case {
    Strike strike;
    std::string error;
  };
  Strike bogus = PLAIN;
  bogus.type = "bogus";
  Strike no_owner = PLAIN;
  no_owner.owner = 7;
  Strike no_killer = full();
  no_killer.killer = -1;
  // An unknown type, an owner that is no player and a killer of -1 each fail the restore, while
  // PLAIN restores.
  const Case cases[] = {{bogus, "strikes: unknown missile type bogus"},
                        {no_owner, "strikes: unknown owner 7"},
                        {no_killer, "strikes: unknown killer -1"},
                        {PLAIN, ""}};
  for (const Case& c : cases) {
    auto match = state_fixture::make(state_fixture::settings());
    match.game.strikes.push_back(c.strike);
    // Captures, packs and restores the match, so the restore's checks see the strike.
    const auto restored = core::state::restore(core::state::capture(match).pack_level(3));
    const std::string error = state_fixture::error_text(restored);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      // Only the message fragment is required; the error text may carry more.
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST(StrikeSave, AMatchSavedInFlightRunsOnAsIfNeverSaved) {
  auto match = state_fixture::make(state_fixture::settings());
  game::Game& g = match.game;
  for (int t = 0; t < 20; ++t) g.step();
  std::uint32_t capital = 0;
  for (const std::uint32_t id : g.buildings) {
    // The last city of Bo's in the list is taken as the target.
    if (g.b(id).owner == 1 && g.b(id).typ == "city") capital = id;
  }
  ASSERT_NE(capital, 0u);
  // Ann's V2 falling on Bo's capital, a battery of Bo's reloading past the
  // engagement and another one ready for it.
  const auto tile = [&](double v, double limit) { return std::clamp(std::floor(v), 0.0, limit - 4); };
  const double x = g.b(capital).x, z = g.b(capital).z;
  const double w = static_cast<double>(g.map.w), h = static_cast<double>(g.map.h);
  // Busy until 100 ticks on, which is past the impact at 60, so it cannot fire at this strike.
  const std::uint32_t reloading = g.create_building(1, "interceptor", true, tile(x + 3, w), tile(z - 6, h));
  g.bm(reloading).intercept_ready = g.tick + 100;
  const std::uint32_t ready = g.create_building(1, "interceptor", true, tile(x - 7, w), tile(z + 3, h));
  // Impact is 60 ticks away.
  g.strikes.push_back(Strike{
      .owner = 0, .silo = 0, .type = "v2_rocket", .x0 = 0, .z0 = 0, .x = x, .z = z, .impact = g.tick + 60});
  // Saved with 50 ticks left, before any battery has engaged.
  for (int t = 0; t < 10; ++t) g.step();
  ASSERT_EQ(g.strikes.size(), 1u);
  auto restored = core::state::restore(core::state::capture(match).pack_level(3));
  ASSERT_TRUE(std::holds_alternative<core::match_::match::Match>(restored))
      << state_fixture::error_text(restored);
  auto& again = std::get<core::match_::match::Match>(restored);
  // Both copies run 80 steps side by side, past the impact.
  for (int t = 0; t < 80; ++t) {
    g.step();
    again.game.step();
  }
  EXPECT_TRUE(g.strikes.empty());
  // The ready battery fired after the save, on the original.
  EXPECT_GT(g.b(ready).intercept_ready, 0);  // it fired after the save
  // Matching digests and bodies show that the restored match ran on exactly as the original did.
  EXPECT_EQ(core::sim::digest::world_digest(again.game), core::sim::digest::world_digest(g));
  EXPECT_EQ(state_fixture::body_of(again), state_fixture::body_of(match));
}

}  // namespace

}  // namespace missiles_test
