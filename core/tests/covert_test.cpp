// Covert agents: craft and the automatic counter-intelligence, the reach of
// abilities, sabotage, informers and their upkeep, what an agent's death
// gives away, and arms smuggling.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/covert.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "core/tests/camp_fixture.hpp"
#include "core/tests/game_fixture.hpp"

namespace covert_test {

namespace {

namespace covert = core::sim::covert;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace ev = core::sim::commands::ev;
namespace types = data::data::types;
using camp_fixture::Camp;
using types::AbilityId;

// The camp fixture's six slots, everything in sight; nations 1 and 2 at war.
struct Agents : Camp {
  // Vision for every slot, age 7 for every player and war between nations 1 and 2 are set before
  // any test adds units; tests that need other relations set them on top of these.
  Agents() {
    behavior_fixture::give_vision(w.g);
    for (auto& p : w.g.players) p.age = 7;
    w.set_relation(1, 2, game::WAR);
  }

  // The nation exposed by the events of the tick, or -1.
  std::int32_t exposed_by(std::int32_t victim) const {
    // Only the first Meddle event with a matching victim counts, so a tick that exposes two
    // nations to the same victim reports just the earlier one.
    for (const auto& e : w.g.events) {
      if (const auto* m = std::get_if<ev::Meddle>(&e); m != nullptr && m->victim == victim) return m->actor;
    }
    return -1;
  }
  // Counts every Covert event of the tick; tests clear g.events first when they need the count of
  // one action alone.
  std::size_t covert_events() const {
    std::size_t n = 0;
    for (const auto& e : w.g.events) n += std::holds_alternative<ev::Covert>(e) ? 1 : 0;
    return n;
  }
};

TEST(CovertTest, ASpyKillsAHiddenAgentOnItsLandOnceItsCraftReaches500) {
  for (const double before : {489.9, 490.0}) {
    Agents a;
    auto& g = a.w.g;
    game_fixture::own_land(g, 1, 50, 50, 70, 70);
    const std::uint32_t spy = a.w.add_unit(1, "spy", 60, 60);
    g.um(spy).craft = before;
    const std::uint32_t agent = a.w.add_unit(3, "spy", 62, 60);  // at peace, on nation 1's land
    behavior_fixture::rehash(g);
    covert::covert_periodic(g);
    // One periodic pass is expected to add 10 craft: from 489.9 the spy ends at 499.9 and the
    // agent lives, while from 490.0 it reaches 500, kills the agent, drops to 0 craft and stays
    // revealed until 1100.
    const bool acted = before + 10 >= 500;
    EXPECT_EQ(g.u(agent).alive, !acted) << before;
    EXPECT_EQ(g.u(spy).craft, acted ? 0 : 499.9) << before;
    EXPECT_EQ(g.u(spy).reveal_until, acted ? 1100 : 0) << before;
  }
}

TEST(CovertTest, TheReachOfAnAbilityDependsOnItsTarget) {
  struct Case {
    std::string_view target;
    double d;
    bool done;
  };
  // Each target stands d to the east of the commando, so the cases bound the reach: a tank is hit
  // at 1.5 but not 1.6, an arquebusier at 7 but not 7.1.
  for (const Case k : {Case{"tank", 1.6, false}, Case{"tank", 1.5, true}, Case{"arquebusier", 7, true},
                       Case{"arquebusier", 7.1, false}}) {
    Agents a;
    auto& g = a.w.g;
    const std::uint32_t commando = a.w.add_unit(1, "commando", 60, 60);
    g.um(commando).craft = 1000;
    const std::uint32_t target = a.w.add_unit(2, k.target, 60 + k.d, 60);
    behavior_fixture::rehash(g);
    const ents::Order order(ents::order_kind::Ability{.ability = AbilityId::snipe, .target = target});
    g.um(commando).order = order;
    ASSERT_TRUE(covert::can_use(g, commando, AbilityId::snipe, target));
    covert::do_ability(g, commando, order);
    EXPECT_EQ(g.u(target).alive, !k.done) << k.target << " " << k.d;
    // A done snipe leaves the commando Idle; one out of reach keeps its Ability order.
    EXPECT_EQ(std::holds_alternative<ents::order_kind::Idle>(g.u(commando).order.kind), k.done);
  }
  // A spy whose craft is short waits at the target, keeping its order.
  Agents a;
  const std::uint32_t spy = a.w.add_unit(1, "spy", 60, 60);
  // 999 sits just under the 1000 craft the commandos above were given.
  a.w.g.um(spy).craft = 999;
  EXPECT_FALSE(covert::can_use(a.w.g, spy, AbilityId::snipe, a.w.add_unit(2, "arquebusier", 61, 60)));
}

TEST(CovertTest, SabotageTakesHalfTheHitPointsAndAtLeast200) {
  // Sabotage takes the larger of half the hit points and 200: from 300 it takes 200 and leaves
  // 100, from 1000 it takes 500 and leaves 500; max_hp 2000 keeps both below the cap.
  for (const auto& [hp, after] : std::vector<std::pair<double, double>>{{300, 100}, {1000, 500}}) {
    Agents a;
    auto& g = a.w.g;
    const std::uint32_t commando = a.w.add_unit(1, "commando", 60, 60);
    g.um(commando).craft = 1000;
    const std::uint32_t target = a.w.add_building(2, "barracks", 62, 60);
    g.bm(target).max_hp = 2000;
    g.bm(target).hp = hp;
    covert::perform(g, commando, AbilityId::sabotage, target);
    EXPECT_EQ(g.b(target).hp, after) << hp;
    // All craft is spent on the act, and it raises exactly one Covert event.
    EXPECT_EQ(g.u(commando).craft, 0);
    ASSERT_EQ(a.covert_events(), 1u);
  }
}

TEST(CovertTest, InformersOneANationAndHostAndCounterIntelligenceClearsForeignOnes) {
  Agents a;
  auto& g = a.w.g;
  const std::uint32_t host = a.w.add_building(2, "barracks", 62, 60);
  const std::uint32_t spy1 = a.w.add_unit(1, "spy", 60, 60);
  const std::uint32_t spy3 = a.w.add_unit(3, "spy", 60, 61);
  g.um(spy1).craft = g.um(spy3).craft = 1000;
  ASSERT_TRUE(covert::can_use(g, spy1, AbilityId::informer, host));
  covert::perform(g, spy1, AbilityId::informer, host);
  // A second informer of the same nation in the same host is refused, while another nation may
  // still plant one there.
  EXPECT_FALSE(covert::can_use(g, spy1, AbilityId::informer, host));
  EXPECT_TRUE(covert::can_use(g, spy3, AbilityId::informer, host));
  covert::perform(g, spy3, AbilityId::informer, host);
  ASSERT_EQ(g.informers.size(), 2u);

  // Nation 2's own spy clears them; an informer of its ally stays.
  a.w.set_relation(2, 3, game::ALLIANCE);
  const std::uint32_t guard = a.w.add_unit(2, "spy", 62, 62);
  g.um(guard).craft = 1000;
  // Cleared so the count below covers this sweep only.
  g.events.clear();
  covert::perform(g, guard, AbilityId::counterintel, host);
  ASSERT_EQ(g.informers.size(), 1u);
  EXPECT_EQ(g.informers[0].by, 3);
  EXPECT_EQ(a.covert_events(), 1u);
  g.events.clear();
  // Refilled so the second sweep can run; it then finds only the ally's informer, removes nothing
  // and raises no event, yet its cost of 500 craft is still taken.
  g.um(guard).craft = 1000;
  covert::perform(g, guard, AbilityId::counterintel, host);
  EXPECT_EQ(g.informers.size(), 1u);
  EXPECT_EQ(a.covert_events(), 0u);
  EXPECT_EQ(g.u(guard).craft, 500);  // spent all the same
}

TEST(CovertTest, InformersGoOnceTheirPlanterIsAlliedDefeatedOrTheirHostDies) {
  Agents a;
  auto& g = a.w.g;
  const std::uint32_t stays = a.w.add_building(2, "barracks", 62, 60);
  const std::uint32_t dies = a.w.add_unit(2, "arquebusier", 70, 70);
  // Of these four, only nation 1's informer in the live barracks survives: nation 3's goes once 3
  // is allied with the host's owner, the one in the arquebusier goes with its host, and nation 0's
  // goes with its defeat.
  g.informers = {
      {.host = stays, .by = 1}, {.host = stays, .by = 3}, {.host = dies, .by = 1}, {.host = stays, .by = 0}};
  a.w.set_relation(2, 3, game::ALLIANCE);
  g.um(dies).alive = false;
  g.players[0].alive = false;
  covert::covert_periodic(g);
  ASSERT_EQ(g.informers.size(), 1u);
  EXPECT_EQ(g.informers[0].by, 1);
}

TEST(CovertTest, WhoseAgentsDeathsGiveThemAway) {
  struct Case {
    std::string_view type;
    std::int32_t killer;
    bool on_killers_land;
    bool on_order;  // a smuggler carrying arms to nation 2's city
    std::int32_t exposed;
  };
  // Nation 1 is at war with 2, at peace with 3, allied with 0.
  for (const Case k : {Case{"spy", 3, true, false, 1}, Case{"spy", 3, false, false, -1},
                       Case{"spy", 2, true, false, -1}, Case{"spy", 0, true, false, -1},
                       Case{"smuggler", 2, false, true, 1}, Case{"smuggler", 3, true, true, -1},
                       Case{"smuggler", 3, true, false, 1}, Case{"smuggler", 3, false, false, -1}}) {
    // A spy is exposed only when a nation at peace with its owner kills it on that killer's land;
    // off that land, or killed by the enemy 2 or the ally 0, nothing is given away. A smuggler
    // carrying arms to nation 2's city is exposed by 2 even off 2's land, but not by 3 on 3's
    // land; without that order it fares like a spy.
    Agents a;
    auto& g = a.w.g;
    a.w.set_relation(1, 0, game::ALLIANCE);
    const std::uint32_t city = a.w.add_building(2, "city", 90, 90);
    // The land spans 55 to 65 on both axes, so it covers the agent at 60,60 only in the cases that
    // ask for it.
    if (k.on_killers_land) game_fixture::own_land(g, k.killer, 55, 55, 65, 65);
    const std::uint32_t agent = a.w.add_unit(1, k.type, 60, 60);
    if (k.on_order) g.um(agent).order = ents::Order(ents::order_kind::Smuggle{.target = city});
    covert::covert_death(g, agent, k.killer);
    EXPECT_EQ(a.exposed_by(k.killer), k.exposed) << k.type << " " << k.killer << " " << k.on_killers_land;
  }
}

// ---------------------------------------------------------------- smuggling

struct Smuggling : Agents {
  std::uint32_t smuggler = 0;
  std::uint32_t fort = 0;

  explicit Smuggling(bool tactics) {
    w.g.settings.tactics = tactics;
    fort = w.add_building(1, "fort", 80, 60);
    // The smuggler stands one unit east of the Fort's edge, within its loading reach.
    smuggler = w.add_unit(1, "smuggler", w.g.b(fort).x + w.g.b(fort).size / 2 + 1, w.g.b(fort).z);
    // Only two resources hold anything, 1000 each, which the loads below charge as 60 metal and 40
    // wealth.
    w.g.players[1].res = {0, 0, 1000, 0, 1000, 0};
    w.g.meet(1, 0);
    w.g.meet(1, 2);
  }
  // One tick of the smuggle order on `target`, as the unit's behaviour runs it.
  void tick(std::uint32_t target, std::optional<bool> home = std::nullopt) {
    auto& u = w.g.um(smuggler);
    if (!std::holds_alternative<ents::order_kind::Smuggle>(u.order.kind))
      u.order = ents::Order(ents::order_kind::Smuggle{.target = target, .home = home});
    covert::do_smuggle(w.g, smuggler, u.order);
  }
  const ents::Unit& unit() const { return w.g.u(smuggler); }
};

TEST(SmugglingTest, WithoutTacticsArmsGoFromAFortToACityAndWeighDouble) {
  Smuggling s(false);
  auto& g = s.w.g;
  EXPECT_FALSE(covert::smuggle_target(g, 1, s.hq));  // no camp is a target without tactics
  const std::uint32_t city = s.w.add_building(0, "city", 60, 60);
  ASSERT_TRUE(covert::smuggle_target(g, 1, city));
  EXPECT_FALSE(covert::smuggle_target(g, 1, s.fort));
  // A nearer city of its own does not load it: only the Fort does.
  s.w.add_building(1, "city", 72, 60);
  g.um(s.smuggler).loaded = false;
  // Loading at the Fort takes 60 metal and 40 wealth: 1000 becomes 940 and 960.
  s.tick(city);
  EXPECT_TRUE(s.unit().loaded);
  EXPECT_EQ(g.players[1].res[types::idx(types::Res::metal)], 940);
  EXPECT_EQ(g.players[1].res[types::idx(types::Res::wealth)], 960);
  // At the city the load goes to the rising against its owner, six at a time.
  g.um(s.smuggler).x = g.b(city).x + 2.5;
  g.um(s.smuggler).z = g.b(city).z;
  s.tick(city);
  EXPECT_FALSE(s.unit().loaded);
  EXPECT_EQ(s.row().arms, 6);
  // Without tactics the delivery records no backer on the rising.
  EXPECT_TRUE(s.row().sponsors.empty());
  const auto* order = std::get_if<ents::order_kind::Smuggle>(&s.unit().order.kind);
  ASSERT_NE(order, nullptr);
  // Once unloaded the order turns homeward to load again.
  EXPECT_EQ(order->home, true);
}

TEST(SmugglingTest, ArmsCachesFillUpTo30) {
  for (const auto& [tactics, before, after] : std::vector<std::tuple<bool, double, double>>{
           {false, 20, 26}, {false, 27, 30}, {true, 28, 30}, {true, 20, 23}}) {
    Smuggling s(tactics);
    auto& g = s.w.g;
    const std::uint32_t city = s.w.add_building(2, "city", 60, 60);  // no rising against nation 2
    g.players[2].arms_cache = before;
    // Without tactics a delivery adds 6 to the cache and with tactics 3, capped at 30: 20 becomes
    // 26 or 23, while 27 and 28 both stop at 30.
    covert::deliver(g, s.smuggler, city);
    EXPECT_EQ(g.players[2].arms_cache, after) << tactics << " " << before;
    ASSERT_EQ(s.covert_events(), 1u);
  }
}

TEST(SmugglingTest, ALoadedSmugglerSentBackIsNotChargedAgain) {
  Smuggling s(false);
  auto& g = s.w.g;
  const std::uint32_t city = s.w.add_building(0, "city", 60, 60);
  ASSERT_TRUE(s.unit().loaded);
  // Already loaded, a smuggler sent home is not charged: metal stays 1000 and the homeward flag is
  // dropped so it heads for the target.
  s.tick(city, true);
  EXPECT_EQ(g.players[1].res[types::idx(types::Res::metal)], 1000);
  const auto* order = std::get_if<ents::order_kind::Smuggle>(&s.unit().order.kind);
  ASSERT_NE(order, nullptr);
  EXPECT_FALSE(order->home.has_value());
  // Short of metal, an empty one waits at the Fort and says so.
  g.um(s.smuggler).loaded = false;
  // One short of the 60 metal a load costs.
  g.players[1].res[types::idx(types::Res::metal)] = 59;
  g.events.clear();
  s.tick(city);
  EXPECT_FALSE(s.unit().loaded);
  std::vector<std::string> notices;
  for (const auto& e : g.events) {
    if (const auto* n = std::get_if<ev::Notice>(&e)) notices.push_back(n->text);
  }
  EXPECT_EQ(notices,
            (std::vector<std::string>{
                "Your arms smuggler waits at the Fort: another load needs 60 metal and 40 wealth."}));
}

TEST(SmugglingTest, WithTacticsTheNearerOfAFortAndACityLoadsItEachWithItsReach) {
  // The smuggler stands 1.8 from the edge of each in turn.
  for (const bool city_nearer : {false, true}) {
    Smuggling s(true);
    auto& g = s.w.g;
    const std::uint32_t target = s.w.add_building(0, "city", 20, 60);
    const std::uint32_t own_city = s.w.add_building(1, "city", 80, 80);
    const auto& at = g.b(city_nearer ? own_city : s.fort);
    // Placed 1.8 east of the chosen building's edge; the nearer of the Fort and the own city is
    // the one used, so only the city's wider reach lets the load happen.
    g.um(s.smuggler).x = at.x + at.size / 2 + 1.8;
    g.um(s.smuggler).z = at.z;
    g.um(s.smuggler).loaded = false;
    s.tick(target);
    EXPECT_EQ(s.unit().loaded, city_nearer) << city_nearer;  // 2.0 at a city, 1.6 at a Fort
  }
  // No place to load: the order ends with its notice.
  Smuggling s(true);
  auto& g = s.w.g;
  // With its Fort dead the smuggler is given no place to load.
  g.bm(s.fort).alive = false;
  const std::uint32_t target = s.w.add_building(0, "city", 20, 60);
  g.um(s.smuggler).loaded = false;
  s.tick(target);
  EXPECT_TRUE(std::holds_alternative<ents::order_kind::Idle>(s.unit().order.kind));
  bool told = false;
  for (const auto& e : g.events) {
    if (const auto* n = std::get_if<ev::Notice>(&e))
      told = told || n->text == "Your arms smuggler has no Fort to load up at.";
  }
  EXPECT_TRUE(told);
}

TEST(SmugglingTest, ACityTakenByTheSmugglersNationEndsTheOrder) {
  Smuggling s(true);
  auto& g = s.w.g;
  const std::uint32_t city = s.w.add_building(0, "city", 20, 60);
  s.tick(city);
  ASSERT_TRUE(std::holds_alternative<ents::order_kind::Smuggle>(s.unit().order.kind));
  // Once the target city belongs to the smuggler's own nation, the next tick ends the order.
  g.bm(city).owner = 1;
  s.tick(city);
  EXPECT_TRUE(std::holds_alternative<ents::order_kind::Idle>(s.unit().order.kind));
}

TEST(SmugglingTest, ACampRevealedToTheSmugglersNationIsArmedAndBacked) {
  Smuggling s(true);
  auto& g = s.w.g;
  EXPECT_FALSE(covert::smuggle_target(g, 1, s.hq));
  // The camp becomes a target only once nation 1 is among those it is revealed to.
  s.row().revealed = {1};
  ASSERT_TRUE(covert::smuggle_target(g, 1, s.hq));
  std::vector<std::uint32_t> waiting;
  // Four citizens of the camp's slot wait beside the headquarters; the delivery arms three of
  // them, spends the camp's arms to 0 and records nation 1 as a backer.
  for (int i = 0; i < 4; ++i) waiting.push_back(s.w.add_unit(4, "citizen", s.hx + 3, s.hz + i));
  covert::deliver(g, s.smuggler, s.hq);
  EXPECT_TRUE(s.row().sponsors.contains(1));
  std::size_t armed = 0;
  for (const std::uint32_t id : waiting) armed += g.u(id).armed.empty() ? 0 : 1;
  EXPECT_EQ(armed, 3u);
  EXPECT_EQ(s.row().arms, 0);
  // The delivery's event is the last of the tick.
  const auto& event = std::get<ev::Covert>(g.events.back());
  EXPECT_EQ(event.kind, core::sim::commands::CovertKind::delivered);
  EXPECT_EQ(event.detail, std::optional<std::string>(""));  // the camp has no name, and says so
}

}  // namespace

}  // namespace covert_test
