// Air bases on a small coast with an airport and a carrier: deck geometry,
// which base takes which aircraft and in which slot, room counted with the
// aircraft in production, recall and rebasing, lost bases, and aircraft
// appearing on their slots from training and from scenarios.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/scenario.hpp"
#include "core/src/scenario_json.hpp"
#include "core/src/sim/air.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/systems.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/util/record.hpp"

namespace air_bases_test {

namespace {

namespace air = core::sim::air;
namespace game = core::sim::game;
namespace entities = core::sim::entities;
namespace ok = entities::order_kind;
namespace cmd = core::sim::commands::cmd;
namespace qi = entities::queue_item;
using core::state::codec::intern;
using entities::AirState;
using match_fixture::fatal_text;
using match_fixture::notice_texts;

// Land west of x 28, sea east of it.
// clang-format off
const std::vector<std::string_view> COAST(20, "............................~~~~~~~~~~~~");
// clang-format on

constexpr double HALF_PI = std::numbers::pi / 2;

// Test fixture that builds a Nations world on COAST and sets every player to age 7 with 100000 of
// each resource before any test body runs. Its helpers place an airport, a carrier on the sea, or
// an aircraft bound to a base slot.
struct Bases : match_fixture::Nations {
  Bases() : Nations(COAST) {
    for (auto& p : g.players) {
      p.age = 7;
      for (auto& r : p.res) r = 100000;
    }
    w.add_fog_grids();
  }
  // An airport centred on (18.5, 4.5).
  std::uint32_t airport(std::int32_t owner = 0) { return w.add_building(owner, "airport", 16, 2); }
  // The default spot (33.5, 12.5) lies east of column 28, so the carrier floats. The facing of 0.5
  // rad is the heading that the deck-geometry cases expect.
  std::uint32_t carrier(std::int32_t owner = 0, double x = 33.5, double z = 12.5) {
    const std::uint32_t id = w.add_unit(owner, "aircraft_carrier", x, z);
    g.um(id).facing = 0.5;
    return id;
  }
  // An aircraft of `home` in `slot`, in the given state.
  std::uint32_t plane(std::uint32_t home, double slot, AirState state = AirState::parked,
                      std::string_view type = "biplane", std::int32_t owner = 0) {
    // Every aircraft appears on land at (10.5, 10.5), whatever its base; only home_id, slot and
    // air_state tie it to one. Tests pass home 0 and slot -1 for an aircraft in flight with no
    // base.
    const std::uint32_t id = w.add_unit(owner, type, 10.5, 10.5);
    entities::Unit& u = g.um(id);
    u.home_id = home;
    u.slot = slot;
    u.air_state = state;
    return id;
  }
  // Parks n biplanes in slots 0 to n-1. With n = 7, every deck slot is taken, which several cases
  // rely on.
  void fill(std::uint32_t base, std::size_t n) {
    for (std::size_t s = 0; s < n; ++s) plane(base, static_cast<double>(s));
  }
};

// Slot points and the approach fix are compared with exact double equality. Any change in the
// arithmetic order inside deck_point or approach_fix will fail here even when the geometry is the
// same.
TEST(AirDeck, SlotsAndApproachFixInTheWorld) {
  using Point = std::pair<double, double>;
  struct Case {
    const char* what;
    bool airport;
    bool angled;
    std::array<Point, 7> slots;
    Point fix;
  };
  // The carrier heads 0.5 rad; the airport's runway runs along +x.
  const std::vector<Case> cases = {
      {"carrier",
       false,
       false,
       {{{33.340274103558734, 11.356605213407883},
         {33.68546049135376, 11.988464657968951},
         {34.03064687914878, 12.62032410253002},
         {34.37583326694381, 13.252183547091088},
         {32.796759926953705, 12.063746175189445},
         {33.14194631474873, 12.695605619750514},
         {33.487132702543754, 13.327465064311584}}},
       {29.952251014328898, 6.005889042011241}},
      {"angled carrier",
       false,
       true,
       {{{34.03650525646435, 14.257994911763435},
         {33.80638099793433, 13.836755282056055},
         {33.576256739404315, 13.415515652348676},
         {33.346132480874296, 12.994276022641298},
         {32.51758692352658, 11.3274538187457},
         {32.28746266499656, 10.906214189038323},
         {34.450227222301145, 12.049258138179008}}},
       {29.952251014328898, 6.005889042011241}},
      {"airport",
       true,
       false,
       {{{16.7, 4.35}, {17.9, 4.35}, {19.1, 4.35}, {20.3, 4.35}, {17.3, 3.0}, {18.5, 3.0}, {19.7, 3.0}}},
       {3.0999999999999996, 6.049999999999999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds a fresh world, so the seven aircraft spawned in one case cannot fill the
    // slots of the next.
    Bases k;
    const std::uint32_t base = c.airport ? k.airport() : k.carrier();
    // Only a carrier takes the angled flag. The airport case expects deck.angled to stay false.
    if (!c.airport) k.g.um(base).angled = c.angled;
    const air::Deck deck = air::deck_of(k.g, base);
    EXPECT_EQ(deck.angled, c.angled);
    for (std::size_t s = 0; s < 7; ++s) {
      const auto [along, across] = deck.slots[s];
      EXPECT_EQ(air::deck_point(deck, along, across), c.slots[s]) << "slot " << s;
    }
    EXPECT_EQ(air::approach_fix(deck), c.fix);
    // New aircraft stand on those slots, in order, facing across the deck
    // (an angled deck turns each its own way).
    for (std::size_t s = 0; s < 7; ++s) {
      const std::optional<std::uint32_t> id = air::spawn_aircraft(k.g, base, "biplane");
      ASSERT_TRUE(id);
      const entities::Unit& u = k.g.u(*id);
      EXPECT_EQ(std::pair(u.x, u.z), c.slots[s]) << "slot " << s;
      EXPECT_EQ(u.slot, static_cast<double>(s));
      // A straight deck faces every new aircraft heading + pi/2; for the carrier that is 0.5 +
      // 1.5708 = 2.0708 rad. An angled deck turns slots 0 to 5 by -0.6 and slot 6 by +0.6.
      const double turn = c.angled ? (s == 6 ? 0.6 : -0.6) : HALF_PI;
      EXPECT_EQ(u.facing, deck.heading + turn);
    }
    // Once the seven slots are filled, an eighth spawn returns no id.
    EXPECT_FALSE(air::spawn_aircraft(k.g, base, "biplane"));
  }
  Bases k;
  // A resource node is an entity but not a base. deck_of fails on it with the same text as on an
  // id that exists nowhere, such as 999.
  const std::uint32_t node = k.w.add_node(2, 2);
  EXPECT_EQ(fatal_text([&] { air::deck_of(k.g, node); }), "deckOf: no base " + std::to_string(node));
  EXPECT_EQ(fatal_text([&] { air::deck_of(k.g, 999); }), "deckOf: no base 999");
}

// free_slot is checked apart from accepts. It can report a slot where accepts refuses, as with the
// stealth_bomber on an empty carrier (0). A value of -1 means no slot at all, as on a full airport
// or a barracks.
TEST(AirBases, WhichBaseTakesAnAircraft) {
  struct Case {
    const char* what;
    // Makes the base and the aircraft asking; returns (aircraft, base).
    std::function<std::pair<std::uint32_t, std::uint32_t>(Bases&)> setup;
    bool accepts;
    double free_slot;  // of the base, the asking aircraft not counted
  };
  const std::vector<Case> cases = {
      {"an empty airport", [](Bases& k) { return std::pair(k.plane(0, -1, AirState::flight), k.airport()); },
       true, 0},
      {"an airport with 7 aircraft",
       [](Bases& k) {
         const std::uint32_t a = k.airport();
         k.fill(a, 7);
         return std::pair(k.plane(0, -1, AirState::flight), a);
       },
       false, -1},
      {"a full airport that is the aircraft's home",
       [](Bases& k) {
         // Six parked aircraft plus the asker in slot 6 fill the airport. Because the asker is
         // left out of the count, slot 6 reads as free and accepts holds, but rebase_aircraft
         // still returns false since this is already its home.
         const std::uint32_t a = k.airport();
         k.fill(a, 6);
         return std::pair(k.plane(a, 6, AirState::flight), a);
       },
       true, 6},
      {"slots 0, 1 and 3 taken",
       [](Bases& k) {
         const std::uint32_t a = k.airport();
         // The slots are taken out of order (3, 0, 1). The free slot must still be the lowest gap,
         // 2, not one past the last added.
         for (const double s : {3.0, 0.0, 1.0}) k.plane(a, s);
         return std::pair(k.plane(0, -1, AirState::flight), a);
       },
       true, 2},
      {"a carrier and a carrier aircraft",
       [](Bases& k) { return std::pair(k.plane(0, -1, AirState::flight), k.carrier()); }, true, 0},
      {"a carrier and an aircraft too large for it",
       [](Bases& k) { return std::pair(k.plane(0, -1, AirState::flight, "stealth_bomber"), k.carrier()); },
       false, 0},
      {"an airport being assimilated",
       [](Bases& k) {
         const std::uint32_t a = k.airport();
         k.g.bm(a).assimilate = 0.5;
         return std::pair(k.plane(0, -1, AirState::flight), a);
       },
       false, 0},
      {"another player's airport",
       [](Bases& k) { return std::pair(k.plane(0, -1, AirState::flight), k.airport(1)); }, false, 0},
      {"an airport not yet built",
       [](Bases& k) {
         const std::uint32_t a = k.airport();
         k.g.bm(a).built = false;
         return std::pair(k.plane(0, -1, AirState::flight), a);
       },
       false, 0},
      {"a sunk carrier",
       [](Bases& k) {
         const std::uint32_t c = k.carrier();
         k.g.um(c).alive = false;
         return std::pair(k.plane(0, -1, AirState::flight), c);
       },
       false, 0},
      {"a barracks",
       [](Bases& k) { return std::pair(k.plane(0, -1, AirState::flight), k.w.add_building(0)); }, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bases k;
    const auto [aircraft, base] = c.setup(k);
    EXPECT_EQ(air::accepts(k.g, aircraft, base), c.accepts);
    // The third argument is true and the asking aircraft is passed, so its own slot is not counted
    // as taken.
    EXPECT_EQ(air::free_slot(k.g, base, true, aircraft), c.free_slot);
    // An aircraft in flight moves to a base that takes it, unless it is
    // its home already, into the slot found for it.
    const bool home = k.g.u(aircraft).home_id == base;
    // A rebase succeeds only when the base accepts the aircraft and is not already its home. Only
    // then are home_id and slot rewritten; a refusal leaves home_id at 0.
    EXPECT_EQ(air::rebase_aircraft(k.g, aircraft, base), c.accepts && !home);
    if (c.accepts) {
      EXPECT_EQ(k.g.u(aircraft).home_id, base);
      EXPECT_EQ(k.g.u(aircraft).slot, c.free_slot);
    } else {
      EXPECT_EQ(k.g.u(aircraft).home_id, 0u);
    }
  }
}

TEST(AirBases, RebaseAndRecall) {
  Bases k;
  const std::uint32_t field = k.airport();
  const std::uint32_t ship = k.carrier();
  // Slot 0 of the carrier is taken first, so the later rebase of the flying aircraft must land in
  // slot 1.
  k.plane(ship, 0);
  const std::uint32_t flying = k.plane(field, 0, AirState::flight);
  const std::uint32_t parked = k.plane(field, 1, AirState::parked);
  // Gives the aircraft an attack order, two queued idles and a resume order, and returns the
  // current order's oid. Later checks can then see that a fresh order replaced it and that the
  // queue and resume were cleared.
  const auto give_orders = [&](std::uint32_t id) {
    entities::Unit& u = k.g.um(id);
    u.order = entities::Order(ok::Attack{.target = 77});
    u.queue.assign(2, entities::Order(ok::Idle{}));
    u.resume = entities::Order(ok::Attack{.target = 78});
    return u.order.oid;
  };

  // Refused: its own base, and an aircraft on the ground.
  give_orders(flying);
  // Rebasing onto the aircraft's own home is refused. Rebasing a parked aircraft onto the carrier
  // is refused as well, and its home stays the airport.
  EXPECT_FALSE(air::rebase_aircraft(k.g, flying, field));
  give_orders(parked);
  EXPECT_FALSE(air::rebase_aircraft(k.g, parked, ship));
  EXPECT_EQ(k.g.u(parked).home_id, field);
  // A refused rebase leaves the queued orders alone: both idles are still there.
  EXPECT_EQ(k.g.u(flying).queue.size(), 2u);

  // Taken: the carrier's lowest free slot, straight home, nothing left over.
  const std::uint32_t oid = give_orders(flying);
  ASSERT_TRUE(air::rebase_aircraft(k.g, flying, ship));
  const entities::Unit& f = k.g.u(flying);
  EXPECT_EQ(f.home_id, ship);
  EXPECT_EQ(f.slot, 1);
  EXPECT_TRUE(std::holds_alternative<ok::Rtb>(f.order.kind));
  EXPECT_NE(f.order.oid, oid);
  EXPECT_TRUE(f.queue.empty());
  EXPECT_FALSE(f.resume);

  // Recalled: the one in the air heads home, the one on the ground stays
  // there with nothing to do.
  for (const auto& [id, rtb] : {std::pair(flying, true), std::pair(parked, false)}) {
    const std::uint32_t before = give_orders(id);
    air::recall_aircraft(k.g, id);
    const entities::Unit& u = k.g.u(id);
    EXPECT_EQ(std::holds_alternative<ok::Rtb>(u.order.kind), rtb) << id;
    EXPECT_EQ(std::holds_alternative<ok::Idle>(u.order.kind), !rtb) << id;
    EXPECT_NE(u.order.oid, before);
    EXPECT_TRUE(u.queue.empty());
    EXPECT_FALSE(u.resume);
  }
  // Recalling a parked aircraft leaves its air_state parked.
  EXPECT_EQ(k.g.u(parked).air_state, AirState::parked);

  // The air command's "ground" recalls too.
  k.g.um(flying).order = entities::Order(ok::Attack{.target = 77});
  // The Air command's ground action sets air_mode to ground and, like recall, sends the aircraft
  // home with Rtb.
  core::sim::exec::exec_command(k.g, 0,
                                cmd::Air{.ids = {flying}, .action = core::sim::commands::AirAction::ground});
  EXPECT_EQ(k.g.u(flying).air_mode, entities::AirMode::ground);
  EXPECT_TRUE(std::holds_alternative<ok::Rtb>(k.g.u(flying).order.kind));
}

// The aircraft at x 25.5 is 7 from the airport at 18.5. A carrier at x 32.5 is also 7 away, and
// the airport wins that tie. At x 32.0 the carrier is 6.5 away and wins. At x 40 it is 14.5 away,
// so the second airport at tile 30 (centre 32.5) ties the first, and the first built is chosen.
TEST(AirBases, NearestBasePrefersAirportsThenListOrderOnTies) {
  struct Case {
    const char* what;
    double carrier_x;  // the carrier; the airport stands at 18.5
    bool second_airport;
    int expected;  // 0 the airport, 1 the carrier, 2 the second airport
  };
  // The aircraft flies at (25.5, 4.5): 7 from the first airport.
  const std::vector<Case> cases = {
      {"an airport and a carrier as near", 32.5, false, 0},
      {"a carrier strictly nearer", 32.0, false, 1},
      {"two airports as near: the first built", 40, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bases k;
    // The carrier is created before the airport. The first case therefore shows airports winning
    // ties by kind, not by creation order.
    const std::uint32_t carrier = k.carrier(0, c.carrier_x, 4.5);
    const std::uint32_t first = k.airport();
    const std::uint32_t second = c.second_airport ? k.w.add_building(0, "airport", 30, 2) : 0;
    const std::uint32_t a = k.plane(0, -1, AirState::flight);
    k.g.um(a).x = 25.5;
    k.g.um(a).z = 4.5;
    const std::uint32_t want[] = {first, carrier, second};
    EXPECT_EQ(air::nearest_base(k.g, a), want[c.expected]);
  }
  // A full airport offers no base, so nearest_base returns nothing. Once a carrier exists, it
  // becomes the answer.
  Bases k;
  const std::uint32_t full = k.airport();
  k.fill(full, 7);
  EXPECT_FALSE(air::nearest_base(k.g, k.plane(0, -1, AirState::flight)));
  const std::uint32_t ship = k.carrier();
  EXPECT_EQ(air::nearest_base(k.g, k.plane(0, -1, AirState::flight)), ship);
}

// Room is 7 minus hosted aircraft minus aircraft queued. A carrier with 5 hosted and 2 queued has
// 0 room: asking for two adds none and posts the hangar-full notice. With 1 queued there is room
// 1, so one is added (queue 2) along with the notice. An airport with 3 hosted and 1 queued has
// room 3, takes both, and posts no notice.
TEST(AirBases, HangarRoomCountsAircraftInProductionAndTrainingStopsThere) {
  struct Case {
    const char* what;
    bool carrier;
    std::size_t hosted, queued;
    double room;
    std::size_t queued_after;  // after asking for two more
    bool full_notice;
  };
  const std::vector<Case> cases = {
      {"carrier: 5 hosted and 2 queued", true, 5, 2, 0, 2, true},
      {"carrier: 5 hosted and 1 queued", true, 5, 1, 1, 2, true},
      {"airport: 3 hosted and 1 queued", false, 3, 1, 3, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bases k;
    const std::uint32_t base = c.carrier ? k.carrier() : k.airport();
    k.fill(base, c.hosted);
    auto& list = c.carrier ? k.g.um(base).prod : k.g.bm(base).queue;
    // A missile or a soldier in the queue takes no place.
    if (!c.carrier) list.push_back(qi::Unit{.line = "spear", .unit = intern("hoplite")});
    for (std::size_t i = 0; i < c.queued; ++i)
      list.push_back(qi::Unit{.line = "fighter", .unit = intern("fighter")});
    EXPECT_EQ(air::hangar_room(k.g, base), c.room);
    core::sim::exec::exec_command(k.g, 0, cmd::Train{.building = base, .unit = "fighter", .count = 2});
    const auto& after = c.carrier ? k.g.u(base).prod : k.g.b(base).queue;
    EXPECT_EQ(after.size() - (c.carrier ? 0 : 1), c.queued_after);
    // This exact text is expected only in the carrier cases.
    const std::vector<std::string> full = {"Hangar full: a carrier holds 7 aircraft."};
    EXPECT_EQ(notice_texts(k.g), c.full_notice ? full : std::vector<std::string>{});
  }
}

TEST(AirBases, ALostBaseDestroysItsAircraftOnTheGroundAndStrandsThoseAloft) {
  for (const bool carrier : {true, false}) {
    SCOPED_TRACE(carrier ? "carrier" : "airport");
    Bases k;
    const std::uint32_t base = carrier ? k.carrier() : k.airport();
    const std::uint32_t other = k.airport();
    // Five aircraft are set up: one per air state on the doomed base, plus one parked at a second
    // airport.
    const std::uint32_t parked = k.plane(base, 0, AirState::parked);
    const std::uint32_t rolling = k.plane(base, 1, AirState::takeoff);
    const std::uint32_t landing = k.plane(base, 2, AirState::landing);
    const std::uint32_t aloft = k.plane(base, 3, AirState::flight);
    const std::uint32_t elsewhere = k.plane(other, 0, AirState::parked);
    if (carrier) {
      k.g.kill_unit(base, 1);
    } else {
      k.g.destroy_building(base, 1);
    }
    // Aircraft parked, taking off or landing die with their base. The one in flight survives with
    // home 0 and slot -1, and the aircraft of the other airport keeps its home.
    for (const std::uint32_t id : {parked, rolling, landing}) EXPECT_FALSE(k.g.u(id).alive) << id;
    ASSERT_TRUE(k.g.u(aloft).alive);
    EXPECT_EQ(k.g.u(aloft).home_id, 0u);
    EXPECT_EQ(k.g.u(aloft).slot, -1);
    EXPECT_TRUE(k.g.u(elsewhere).alive);
    EXPECT_EQ(k.g.u(elsewhere).home_id, other);
  }
}

TEST(AirBases, TrainedAircraftAppearParkedAtTheLowestFreeSlotWithAFullTank) {
  Bases k;
  const std::uint32_t field = k.airport();
  const std::uint32_t ship = k.carrier();
  for (const std::uint32_t base : {field, ship}) {
    // Slots 0 and 2 are taken on both bases, so the lowest free slot is 1, not the next after the
    // last.
    k.plane(base, 0);
    k.plane(base, 2);
  }
  // A progress of 0.9999 lets a single production call finish the item. The item names biplane on
  // the fighter line, yet the new aircraft is expected to have the player's variant for fighter.
  k.g.bm(field).queue.push_back(qi::Unit{.line = "fighter", .unit = intern("biplane"), .progress = 0.9999});
  k.g.um(ship).prod.push_back(qi::Unit{.line = "fighter", .unit = intern("biplane"), .progress = 0.9999});
  core::sim::systems::produce(k.g, field);
  core::sim::systems::produce_from_unit(k.g, ship);
  for (const std::uint32_t base : {field, ship}) {
    SCOPED_TRACE(base);
    // The test takes the last hosted id as the newly trained aircraft. It expects that aircraft
    // parked, at zero speed, with fuel equal to its full stat, standing on slot 1's deck point.
    const std::vector<std::uint32_t> aboard = air::hosted(k.g, base);
    ASSERT_EQ(aboard.size(), 3u);
    const entities::Unit& u = k.g.u(aboard.back());
    EXPECT_EQ(u.typ, k.g.players[0].variant_for("fighter"));
    EXPECT_EQ(u.slot, 1);
    EXPECT_EQ(u.air_state, AirState::parked);
    EXPECT_EQ(u.air_speed, 0);
    EXPECT_GT(u.fuel, 0);
    EXPECT_EQ(u.fuel, k.g.stats(u).fuel);
    const air::Deck deck = air::deck_of(k.g, base);
    EXPECT_EQ(std::pair(u.x, u.z), air::deck_point(deck, deck.slots[1].first, deck.slots[1].second));
  }
}

TEST(AirBases, AHangarLargerThanTheDeckStillHoldsSeven) {
  Bases k;
  // The copied definition is static, so the carrier's def pointer stays valid for as long as the
  // unit may read it.
  static const data::data::types::UnitDef big = [] {
    data::data::types::UnitDef d = core::defs::unit_def("aircraft_carrier");
    d.hangar = 10;
    return d;
  }();
  const std::uint32_t ship = k.carrier();
  k.g.um(ship).def = &big;
  // base_capacity reports the hangar of 10. Spawning still stops after seven, free_slot gives -1,
  // and hangar_room gives 0, so the deck's seven slots bound the hangar.
  EXPECT_EQ(air::base_capacity(k.g.ents, ship), 10);
  for (double s = 0; s < 7; s += 1)
    EXPECT_EQ(air::spawn_aircraft(k.g, ship, "biplane").has_value(), true) << s;
  EXPECT_EQ(air::free_slot(k.g, ship, false, 0), -1);
  EXPECT_FALSE(air::spawn_aircraft(k.g, ship, "biplane"));
  EXPECT_EQ(air::hangar_room(k.g, ship), 0);
}

TEST(AirBases, AnAircraftSentOntoAnOwnBaseRebasesThere) {
  Bases k;
  const std::uint32_t field = k.airport();
  const std::uint32_t ship = k.carrier();
  const std::uint32_t a = k.plane(field, 3, AirState::flight);
  // Ordering an airborne aircraft onto another own base rebases it there: it gets the carrier's
  // lowest free slot, 0, and an Rtb order.
  core::sim::exec::smart_order(k.g, a, ship, false, nullptr);
  EXPECT_EQ(k.g.u(a).home_id, ship);
  EXPECT_EQ(k.g.u(a).slot, 0);
  EXPECT_TRUE(std::holds_alternative<ok::Rtb>(k.g.u(a).order.kind));
}

TEST(AirBases, ABaseOfNobodyFieldsNoAircraft) {
  // The airport is given owner -1 or 9. Spawning is refused in both cases, and the unit list does
  // not grow.
  for (const std::int32_t owner : {-1, 9}) {
    SCOPED_TRACE(owner);
    Bases k;
    const std::uint32_t field = k.airport();
    k.g.bm(field).owner = owner;
    const std::size_t units = k.g.units.size();
    EXPECT_FALSE(air::spawn_aircraft(k.g, field, "biplane"));
    EXPECT_EQ(k.g.units.size(), units);
  }
}

TEST(AirBases, ScenarioAircraftParkAtTheirBaseUntilItIsFull) {
  Bases k;
  const std::string json = R"({"units":[
    {"id":"cv","type":"aircraft_carrier","exact":true,"owner":0,"at":{"x":33.5,"z":12.5}},
    {"id":"wing","type":"biplane","exact":true,"owner":0,"count":9,"base":"cv",
     "at":{"x":33.5,"z":12.5}}]})";
  // The scenario asks for 9 biplanes based on the carrier. Only 7 are made, in slots 0 to 6 and
  // all parked, and the label lists them in the same order as hosted.
  const auto r =
      core::scenario::apply_scenario(k.g, data::util::record::from_json<core::scenario::ScenarioSpec>(json));
  const auto* ok = std::get_if<core::scenario::ScenarioResult>(&r);
  ASSERT_TRUE(ok) << std::get<core::scenario::ScenarioError>(r).text;
  const std::uint32_t cv = std::get<core::scenario::LabelledUnits>(ok->labels.at("cv")).ids.at(0);
  const auto& wing = std::get<core::scenario::LabelledUnits>(ok->labels.at("wing")).ids;
  EXPECT_EQ(wing, air::hosted(k.g, cv));
  ASSERT_EQ(wing.size(), 7u);
  for (std::size_t s = 0; s < wing.size(); ++s) {
    EXPECT_EQ(k.g.u(wing[s]).slot, static_cast<double>(s));
    EXPECT_EQ(k.g.u(wing[s]).air_state, AirState::parked);
  }
}

}  // namespace

}  // namespace air_bases_test
