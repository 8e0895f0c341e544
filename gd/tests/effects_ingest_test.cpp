/*
 * Tests EffectsLayer::ingest, which turns a list of client events into effects. Each test builds
 * one small client world whose units and buildings have known owners and types, feeds events
 * through ingest at the fixed time NOW, and then checks the layer's state, the FakeView call log,
 * or the RecordingSink. Sink checks often drive a twin render::effects::Effects or MissileFx with
 * the inputs the layer is expected to derive, copying the layer's rng first where randomness is
 * drawn, and require the two sinks to be equal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "core/src/sim/events.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/effects/effects.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/tests/effects_fakes.hpp"

using namespace godot;
namespace et = engine::testing;
namespace cwf = client_world_fixture;
namespace ev = core::sim::commands::ev;
using core::net::protocol::ClientEvent;
using data::data::types::ProjectileKind;
using effects_fakes::FakeView;
using effects_fakes::RecordingSink;
using gd::effects::EffectsLayer;
using render::effects::Impact;
using render::effects::ShotRequest;
using render::fx::Vec3;

namespace effects_ingest_test {

// A fixed clock makes start and end times exact, e.g. launches are logged as "launch 20 50000".
constexpr double NOW = 50'000;
// Used to feed non-numbers into kinds, fall times, tick rates and coordinates.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Ids of the mirror's units and buildings.
enum : std::uint32_t {
  KETCH = 1,        // bomb_ketch, bombardShip of age 4
  DREADNOUGHT = 2,  // bombardShip of age 6
  MAN_OF_WAR = 3,   // sea, age 5
  IRONCLAD = 4,     // sea, age 6
  CITIZEN = 5,      // land
  BOMBER = 6,
  TOWER = 20,  // a building of player 0
  WILD = 21,   // a building without an owner
};

// Each test gets a fresh fixture, so world edits made in one test do not carry over.
struct Ingest : ::testing::Test {
  et::Host host;
  Ref<gd::meshes::ModelLibrary> lib;
  core::net::client_world::ClientWorld world = cwf::world(
      {"........", "........", "........", "........", "........", "........", "........", "........"});
  std::unique_ptr<EffectsLayer> layer;
  FakeView view;
  RecordingSink sink;

  Ingest() {
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    lib = Ref<gd::meshes::ModelLibrary>(host.instantiate("ModelLibrary").value);
    // A flat ground height of 0.25 is what later expectations add to, such as the boom particle at
    // 0.25 + 0.2.
    world.map.heights.assign(81, 0.25F);
    world.units.insert(KETCH, cwf::unit(KETCH, 0, "bomb_ketch", 1, 1));
    world.units.insert(DREADNOUGHT, cwf::unit(DREADNOUGHT, 0, "dreadnought", 2, 1));
    world.units.insert(MAN_OF_WAR, cwf::unit(MAN_OF_WAR, 1, "man_of_war", 5, 5));
    world.units.insert(IRONCLAD, cwf::unit(IRONCLAD, 1, "ironclad", 6, 5));
    world.units.insert(CITIZEN, cwf::unit(CITIZEN, 1, "citizen", 3, 3));
    world.units.insert(BOMBER, cwf::unit(BOMBER, 0, "bomber", 4, 4));
    world.buildings.insert(TOWER, cwf::building(TOWER, 0, "granary", 0, 6));
    world.buildings.insert(WILD, cwf::building(WILD, -1, "granary", 2, 6));
    make_layer(true);
  }
  ~Ingest() override {
    // The layer is built on a reference to the library, so it is destroyed before the library
    // reference is dropped.
    layer.reset();
    lib.unref();
  }
  // The has() check keeps repeated calls from inserting the round-shot model twice. Each call
  // builds a fresh layer, which resets projectiles and rng. Passing false drops the round-shot
  // body, which makes fires_round_shot false.
  void make_layer(bool roundshot) {
    if (roundshot && !lib->has(std::string_view("fx:proj:roundshot"))) {
      lib->insert_model("fx:proj:roundshot", effects_fakes::triangle());
    }
    layer = std::make_unique<EffectsLayer>(*lib.ptr(), data::map::terrain::Biome::temperate);
    if (!roundshot) layer->projectile_models["roundshot"].body.reset();
  }
  // Every run uses NOW and the same sink, so sink contents pile up across runs unless a test
  // resets them.
  void run(std::vector<ClientEvent> events) { layer->ingest(world, view, events, NOW, sink); }
  // Every shot flies from (1, 1) to (5, 5) over 7 ticks. The kind is a double so tests can pass
  // fractions and NaN.
  static ClientEvent shot(std::uint32_t from, std::uint32_t to, double kind, bool miss = false) {
    ev::Shot s{.from = from, .to = to, .kind = kind, .x0 = 1, .z0 = 1, .x1 = 5, .z1 = 5, .dur = 7};
    if (miss) s.miss = true;
    return core::sim::commands::GameEvent(s);
  }
  template <class E>
  static ClientEvent event(E e) {
    return core::sim::commands::GameEvent(std::move(e));
  }
};

// A chat event and a Built event must cause no view call, no sink output, no projectile and no
// random draw.
TEST_F(Ingest, NoEventsNoWork) {
  std::vector<ClientEvent> events{core::net::protocol::ChatEvent(core::net::protocol::chat::Chat{}),
                                  event(ev::Built{.id = TOWER, .owner = 0, .type = "granary"})};
  // An unchanged rng afterwards shows nothing drew a random number.
  const std::uint64_t rng = layer->effects.rng;
  run({});
  run(events);
  EXPECT_TRUE(view.calls.empty());
  EXPECT_TRUE(sink.empty());
  EXPECT_TRUE(layer->effects.projectiles.empty());
  EXPECT_EQ(layer->effects.rng, rng);
}

// Each row gives the impact code, impact value, and whether the target's hull is marked for one
// shot.
TEST_F(Ingest, ShotsAreClassifiedForTheirImpact) {
  struct Case {
    const char* name;
    std::uint32_t from;
    std::uint32_t to;
    double kind;
    bool miss;
    bool roundshot;  // the round-shot model is loaded
    Impact impact;
    double value;
    bool hull_mark;
  };
  const Case cases[] = {
      {"missed shell, age 6 bombard ship", DREADNOUGHT, IRONCLAD, 4, true, true, Impact::Column, 2.0, false},
      {"missed shell, age 4 bombard ship, round shot", KETCH, IRONCLAD, 4, true, true, Impact::Column, 0.6,
       false},
      {"missed shell, age 4 bombard ship", KETCH, IRONCLAD, 4, true, false, Impact::Column, 1.0, false},
      {"missed rock, age 6 bombard ship", DREADNOUGHT, IRONCLAD, 3, true, true, Impact::Column, 2.0, false},
      {"missed arrow", CITIZEN, IRONCLAD, 0, true, true, Impact::Column, 0.25, false},
      {"missed bullet of a bombard ship", DREADNOUGHT, IRONCLAD, 2, true, true, Impact::Column, 0.25, false},
      {"missed shell of a building", TOWER, IRONCLAD, 4, true, true, Impact::Column, 0.6, false},
      {"missed shell of nothing", 99, IRONCLAD, 4, true, true, Impact::Column, 1.0, false},
      {"shell on an age 5 ship", KETCH, MAN_OF_WAR, 4, false, true, Impact::Splinters, 0, true},
      {"rock on an age 5 ship", KETCH, MAN_OF_WAR, 3, false, true, Impact::Splinters, 0, true},
      {"shell on an age 6 ship", KETCH, IRONCLAD, 4, false, true, Impact::Ground, 5.0, false},
      {"rock on an age 6 ship", KETCH, IRONCLAD, 3, false, true, Impact::None, 0, false},
      {"missile on a ship", KETCH, IRONCLAD, 5, false, true, Impact::Ground, 0, false},
      {"bullet on a ship", KETCH, MAN_OF_WAR, 2, false, true, Impact::None, 0, false},
      {"shell on a land unit", KETCH, CITIZEN, 4, false, true, Impact::None, 0, false},
      {"shell on nothing", KETCH, 99, 4, false, true, Impact::None, 0, false},
      {"torpedo", KETCH, IRONCLAD, 8, false, true, Impact::Quiet, 0, false},
      {"missed torpedo", KETCH, IRONCLAD, 8, true, true, Impact::Quiet, 0, false},
      {"missed depth charge", KETCH, IRONCLAD, 9, true, true, Impact::Splash, 0, false},
  };
  // A fresh layer per row means each run leaves exactly one projectile to inspect.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_layer(c.roundshot);
    view.calls.clear();
    run({shot(c.from, c.to, c.kind, c.miss)});
    ASSERT_EQ(layer->effects.projectiles.size(), 1U);
    EXPECT_EQ(layer->effects.projectiles[0].impact, render::effects::code(c.impact));
    EXPECT_EQ(layer->effects.projectiles[0].impact_value, c.value);
    // The mark shows when the shot arrives: 7 ticks of 100 ms.
    const bool marked = std::find(view.calls.begin(), view.calls.end(),
                                  "mark_hull " + std::to_string(c.to) + " 5 5 0.7") != view.calls.end();
    // Only the two hits on the man_of_war expect the mark.
    EXPECT_EQ(marked, c.hull_mark);
  }
}

// Kinds outside the table, negative kinds and NaN read as arrows, while fractions drop to the
// whole kind below: 4.9 gives shell and 10.5 gives flame.
TEST_F(Ingest, ShotKindsAreReadSafely) {
  struct Case {
    double kind;
    ProjectileKind as;
  };
  for (const Case c :
       {Case{12, ProjectileKind::arrow}, Case{-3, ProjectileKind::arrow}, Case{NaN, ProjectileKind::arrow},
        Case{4.9, ProjectileKind::shell}, Case{10.5, ProjectileKind::flame}}) {
    make_layer(true);
    run({shot(CITIZEN, IRONCLAD, c.kind)});
    ASSERT_EQ(layer->effects.projectiles.size(), 1U) << c.kind;
    EXPECT_EQ(layer->effects.projectiles[0].kind, c.as) << c.kind;
  }
  // Kind 7 is no projectile at all: not even the note.
  make_layer(true);
  view.calls.clear();
  // Reset because the sink still holds the output of the loop above.
  sink = {};
  run({shot(CITIZEN, IRONCLAD, 7), shot(CITIZEN, IRONCLAD, 7.5)});
  EXPECT_TRUE(layer->effects.projectiles.empty());
  EXPECT_TRUE(view.calls.empty());
  EXPECT_TRUE(sink.empty());
}

// The request the layer hands over, checked by giving the expected request to
// a model of its own and comparing what both drew and keep.
TEST_F(Ingest, ShotRequestsCarryOriginAimAndShooter) {
  struct Case {
    const char* name;
    std::uint32_t from;
    std::uint32_t to;
    double kind;
    bool miss;
    std::optional<gd::entities::ShotOrigin> origin;
    ShotRequest expected;
  };
  // Drawn positions handed to the view. They differ from the event's (1, 1) and (5, 5) ends, so
  // the test can see which source a request used.
  const Vec3 shooter{1.2, 0.4, 1.1};
  const Vec3 target{5.1, 0.3, 4.9};
  const gd::entities::ShotOrigin gun{
      .pos = {1.5, 1.2, 1.0}, .extra = 0, .size = 0.75, .light = false, .black_powder = true};
  const gd::entities::ShotOrigin rifle{.pos = {3.1, 0.9, 3.0}, .extra = 0, .size = 0, .light = true};
  const gd::entities::ShotOrigin engine{.pos = {3.1, 0.9, 3.0}, .extra = 0.4, .size = 0.9, .light = false};
  // Fields every request shares, taken from the event that shot() builds.
  auto base = [&](ProjectileKind k) {
    ShotRequest r;
    r.shooter_x = 1;
    r.shooter_z = 1;
    r.target_x = 5;
    r.target_z = 5;
    r.flight_ticks = 7;
    r.kind = k;
    return r;
  };
  std::vector<Case> cases;
  {
    // With no shot origin in the view, the shot starts from the drawn shooter and aims at the
    // drawn target.
    ShotRequest r = base(ProjectileKind::shell);
    r.fixed_origin = shooter;
    r.aim = target;
    r.impact = 2;
    r.origin_kind = 2;
    r.roundshot = true;
    cases.push_back(
        {"not drawn by its origin: from above the drawn shooter", KETCH, MAN_OF_WAR, 4, false, {}, r});
  }
  {
    // A miss carries no aim. Its impact value of 0.6 matches the round-shot column in the impact
    // table.
    ShotRequest r = base(ProjectileKind::shell);
    r.fixed_origin = shooter;
    r.impact = 1;
    r.impact_value = 0.6;
    r.origin = gun.pos;
    r.flash = 0.75;
    r.origin_kind = 1;
    r.roundshot = true;
    cases.push_back({"a ship's gun, missing", KETCH, MAN_OF_WAR, 4, true, gun, r});
  }
  {
    // A bullet from a shot origin with light set has no fixed origin and comes out rigged.
    ShotRequest r = base(ProjectileKind::bullet);
    r.aim = target;
    r.origin = rifle.pos;
    r.rigged = true;
    r.origin_kind = 0;
    cases.push_back({"a soldier's rifle", CITIZEN, MAN_OF_WAR, 2, false, rifle, r});
  }
  {
    ShotRequest r = base(ProjectileKind::missile);
    r.aim = target;
    r.impact = 3;
    r.origin = engine.pos;
    r.delay = 0.4;
    r.flash = 0.9;
    r.origin_kind = 1;
    r.lofted = true;
    cases.push_back({"a missile from a ship is lofted", DREADNOUGHT, IRONCLAD, 5, false, engine, r});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_layer(true);
    view.positions = {{c.to, target}};
    // The shooter is drawn only in the case that expects a fixed origin.
    if (c.expected.fixed_origin) view.positions[c.from] = shooter;
    view.origins.clear();
    if (c.origin) view.origins[c.from] = *c.origin;
    // The round shot needs a shooter of age 5 or below.
    c.expected.roundshot = layer->fires_round_shot(world, c.from);
    sink = {};
    view.calls.clear();
    run({shot(c.from, c.to, c.kind, c.miss)});
    // The view is asked in a fixed order: note_shot first, then shot_origin with the kind number
    // and no gun.
    ASSERT_GE(view.calls.size(), 2U);
    EXPECT_EQ(view.calls[0], "note_shot " + std::to_string(c.from) + " 5 5 ground");
    EXPECT_EQ(view.calls[1],
              "shot_origin " + std::to_string(c.from) + " " + std::to_string(int(c.expected.kind)) + " -");

    // The twin runs the real shot() on the expected request with the same ground function, NOW and
    // 100 ms per tick. Its sink output and projectile path must equal the layer's.
    render::effects::Effects twin;
    RecordingSink twin_sink;
    twin.shot(
        c.expected, [&](double x, double z) { return gd::effects::ground(world.map, x, z); }, twin_sink, NOW,
        100);
    EXPECT_EQ(sink, twin_sink);
    ASSERT_EQ(layer->effects.projectiles.size(), 1U);
    const auto& p = layer->effects.projectiles[0];
    const auto& q = twin.projectiles[0];
    EXPECT_EQ(p.from, q.from);
    EXPECT_EQ(p.to, q.to);
    EXPECT_EQ(p.start, q.start);
    EXPECT_EQ(p.flight, q.flight);
    EXPECT_EQ(p.arc, q.arc);
    EXPECT_EQ(p.model, q.model);
  }
}

// Player 0 at age 4: its ketch and tower fire round shot, the dreadnought does not, and neither
// the ownerless building nor an unknown id does. At age 6 the tower stops, and without the model
// nothing fires it.
TEST_F(Ingest, RoundShotFollowsTheShooter) {
  world.players[0].age = 4;
  EXPECT_TRUE(layer->fires_round_shot(world, KETCH));
  EXPECT_FALSE(layer->fires_round_shot(world, DREADNOUGHT));
  EXPECT_TRUE(layer->fires_round_shot(world, TOWER));
  EXPECT_FALSE(layer->fires_round_shot(world, WILD));
  EXPECT_FALSE(layer->fires_round_shot(world, 99));
  world.players[0].age = 6;
  EXPECT_FALSE(layer->fires_round_shot(world, TOWER));
  make_layer(false);
  EXPECT_FALSE(layer->fires_round_shot(world, KETCH));
}

TEST_F(Ingest, StruckBoomCapturedAndDeath) {
  // Deep water at the map's corner (0, 0).
  world.map.heights[0] = -2;
  // A kind of 8.7 is read as 8, the torpedo, and must match a twin's torpedo_hit at the struck
  // point.
  run({event(ev::Struck{.to = IRONCLAD, .kind = 8.7, .x = 3, .z = 3})});
  render::effects::Effects twin;
  RecordingSink twin_sink;
  twin.torpedo_hit(twin_sink, 3, 3, NOW);
  EXPECT_EQ(sink, twin_sink);

  sink = {};
  // Kind 12 on a land unit gives eight particles, the first in a dark colour.
  run({event(ev::Struck{.to = CITIZEN, .kind = 12, .x = 3, .z = 3})});
  ASSERT_EQ(sink.particles.size(), 8U);
  EXPECT_EQ(sink.particles[0].color, render::fx::color("#1a1714"));
  EXPECT_EQ(sink.particles[0].pos, (Vec3{3, -0.05, 3}));

  sink = {};
  // Sixteen particles, the first raised 0.2 above the flat ground of 0.25.
  run({event(ev::Boom{.x = 3, .z = 3, .size = 10})});
  ASSERT_EQ(sink.particles.size(), 16U);
  EXPECT_EQ(sink.particles[0].pos[1], 0.25 + 0.2);
  EXPECT_EQ(sink.particles[9].color, render::fx::color("#ff9a3a"));
  EXPECT_EQ(sink.particles[10].color, render::fx::color("#555048"));
  // Sizes scale with the blast: (10 x 0.3 + 0.6) x (0.5 to 1.3).
  EXPECT_GE(sink.particles[0].size, 3.6 * 0.5);

  sink = {};
  // Near the corner, whose height was set to -2 above.
  run({event(ev::Captured{.id = TOWER, .x = 0.1, .z = 0.1})});
  ASSERT_EQ(sink.particles.size(), 16U);
  EXPECT_LT(sink.particles[0].pos[1], -0.1 + 1.5);  // not raised to the water surface

  // A building's collapse by its size, a unit's dust as size 3.
  const double house = cwf::building(1, 0, "granary", 0, 0).size;
  for (const auto& [type, building, size] :
       {std::tuple{"granary", true, house}, std::tuple{"citizen", false, 3.0}}) {
    render::effects::Effects expected;
    // The rng is copied so the twin draws the same random numbers; the death sits at (2, 2) on
    // ground of 0.25.
    expected.rng = layer->effects.rng;
    RecordingSink expected_sink;
    expected.death(building, expected_sink, size, 2, 0.25, 2, NOW);
    sink = {};
    run({event(ev::Death{.id = 1, .type = type, .owner = 0, .x = 2, .z = 2, .building = building})});
    EXPECT_EQ(sink, expected_sink) << type;
  }
}

TEST_F(Ingest, BlowsBetweenShipsThrowSplinters) {
  view.positions = {{IRONCLAD, {6, 0.2, 5}}, {CITIZEN, {3, 0.3, 3}}};
  // Only the note, logged with the striking ship's id 4, comes out when the target is a land unit.
  run({event(ev::Blow{.from = IRONCLAD, .to = CITIZEN})});
  EXPECT_EQ(view.calls, std::vector<std::string>{"note_blow 4"});
  EXPECT_TRUE(sink.empty());
  // Two ships, one of them not drawn.
  run({event(ev::Blow{.from = IRONCLAD, .to = MAN_OF_WAR})});
  EXPECT_TRUE(sink.empty());

  view.positions[MAN_OF_WAR] = {5, 0.1, 5};
  render::effects::Effects expected;
  expected.rng = layer->effects.rng;
  RecordingSink expected_sink;
  // Both splinter bursts start above the drawn target, 0.2 and 0.1 up, with opposite directions,
  // followed by one column.
  expected.splinters(expected_sink, 5, 0.1 + 0.2, 5, -1, 0, NOW);
  expected.splinters(expected_sink, 5, 0.1 + 0.1, 5, 1, 0, NOW);
  expected.column(expected_sink, 5.5, 5, 0.7, NOW);
  run({event(ev::Blow{.from = IRONCLAD, .to = MAN_OF_WAR})});
  EXPECT_EQ(sink, expected_sink);
  // The note is logged after the effects have been emitted.
  EXPECT_EQ(view.calls.back(), "note_blow 4");
}

TEST_F(Ingest, BombsStartFalling) {
  world.map.heights.assign(81, -1.0F);  // deep water everywhere...
  world.map.heights[0] = 0.5F;          // ...but the corner
  view.positions[BOMBER] = {4, 7, 4};
  view.headings[BOMBER] = 0.3;
  // The cases are an undrawn shooter with a fall of 0 ticks, the drawn bomber with 6 ticks, and an
  // undrawn shooter with a NaN fall time.
  run({
      event(ev::Bomb{.from = 99, .x0 = 2, .z0 = 2, .x1 = 0, .z1 = 0, .dur = 0}),
      event(ev::Bomb{.from = BOMBER, .x0 = 2, .z0 = 2, .x1 = 5, .z1 = 5, .dur = 6}),
      event(ev::Bomb{.from = 99, .x0 = 2, .z0 = 2, .x1 = 5, .z1 = 5, .dur = NaN}),
  });
  const auto& b = layer->effects.bombs;
  ASSERT_EQ(b.size(), 3U);
  // Not drawn: from 6.38 above its release point, heading at the target.
  EXPECT_EQ(b[0].from, (Vec3{2, 6.38, 2}));
  // The corner keeps its 0.5 height, so this bomb does not land in water.
  EXPECT_EQ(b[0].to, (Vec3{0, 0.5, 0}));
  EXPECT_FALSE(b[0].water);
  EXPECT_EQ(b[0].fall, 150);
  EXPECT_DOUBLE_EQ(b[0].heading, std::atan2(-2.0, -2.0));
  // Drawn: from just under the bomber, its heading; over deep water.
  EXPECT_EQ(b[1].from, (Vec3{4, 7 - 0.12, 4}));
  // The deep-water target is raised to -0.1, the same value ground() gives in GroundAndSight.
  EXPECT_EQ(b[1].to, (Vec3{5, -0.1, 5}));
  EXPECT_TRUE(b[1].water);
  // 6 ticks at 100 ms per tick; both a fall of 0 and a NaN fall give 150 ms.
  EXPECT_EQ(b[1].fall, 600);
  EXPECT_EQ(b[1].heading, 0.3);
  // A fall time that is no number would never land.
  EXPECT_EQ(b[2].fall, 150);
  // Seeds are handed out from the bomb counter in event order.
  EXPECT_EQ((std::vector<double>{b[0].seed, b[1].seed, b[2].seed}), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(layer->effects.bomb_counter, 3);
  EXPECT_TRUE(sink.empty());
}

TEST_F(Ingest, MissilesGoToTheMissileModel) {
  // "spear" is not a missile type, so the event must leave no call and no flight.
  run({event(ev::Missile{
      .from = TOWER, .owner = 0, .type = "spear", .x0 = 1, .z0 = 1, .x1 = 6, .z1 = 6, .dur = 30})});
  EXPECT_TRUE(view.calls.empty());
  EXPECT_TRUE(layer->missiles.flights.empty());

  render::missiles::MissileFx expected;
  RecordingSink expected_sink;
  const auto g = [&](double x, double z) { return gd::effects::ground(world.map, x, z); };
  // The layer must derive these launch values from the v2_rocket event alone. The owner-1 icbm
  // below comes from the ownerless building.
  expected.launch({.model = "v2Rocket",
                   .kind = "v2_rocket",
                   .x0 = 1,
                   .z0 = 1,
                   .x1 = 6,
                   .z1 = 6,
                   .dur = 30,
                   .arc_factor = 0.4,
                   .size = 3,
                   .owner = 0,
                   .nuclear = false},
                  g, expected_sink, NOW, 100);
  expected.launch({.model = "icbm",
                   .kind = "icbm",
                   .x0 = 1,
                   .z0 = 1,
                   .x1 = 6,
                   .z1 = 6,
                   .dur = 30,
                   .arc_factor = 0.6,
                   .size = 11,
                   .owner = 1,
                   .nuclear = true},
                  g, expected_sink, NOW, 100);
  expected.nuke(expected_sink, 3, 0.25, 3, 4, NOW);
  expected.interceptor(0, true, 1, 2, 3, 4, 5, NOW, 100, g, expected_sink);
  expected.intercept(1, true, 6, 6, NOW, g, expected_sink);
  run({
      event(ev::Missile{
          .from = TOWER, .owner = 0, .type = "v2_rocket", .x0 = 1, .z0 = 1, .x1 = 6, .z1 = 6, .dur = 30}),
      event(ev::Missile{
          .from = WILD, .owner = 1, .type = "icbm", .x0 = 1, .z0 = 1, .x1 = 6, .z1 = 6, .dur = 30}),
      event(ev::Nuke{.owner = 1, .x = 3, .z = 3, .radius = 4}),
      event(ev::Interceptor{.from = TOWER,
                            .owner = 1,
                            .x0 = 1,
                            .z0 = 2,
                            .missile_owner = 0,
                            .x1 = 3,
                            .z1 = 4,
                            .dur = 5,
                            .hit = true}),
      event(ev::Intercept{.owner = 1, .by = 0, .x = 6, .z = 6, .nuclear = true}),
  });
  // Each launch logs its shooter's id and NOW; the nuke and the intercept events log nothing.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"launch 20 50000", "launch 21 50000"}));
  EXPECT_EQ(sink, expected_sink);
  ASSERT_EQ(layer->missiles.flights.size(), 1U);  // the icbm was intercepted
  EXPECT_EQ(layer->missiles.flights[0].model, "v2Rocket");
  EXPECT_EQ(layer->missiles.flights[0].size, 3);
  EXPECT_EQ(layer->missiles.shots.size(), 1U);
  EXPECT_EQ(layer->missiles.nukes.size(), 1U);
  EXPECT_EQ(layer->missiles.rng, expected.rng);
}

TEST_F(Ingest, ATickRateOfZeroKeepsFlightsFinite) {
  // A tick rate of zero, NaN, a negative number or infinity falls back to 100 ms per tick.
  for (double rate : {0.0, NaN, -5.0, std::numeric_limits<double>::infinity()}) {
    world.tick_rate = rate;
    EXPECT_EQ(gd::effects::ms_per_tick(world), 100) << rate;
  }
  world.tick_rate = 0;
  run({event(ev::Missile{
           .from = TOWER, .owner = 0, .type = "v2_rocket", .x0 = 1, .z0 = 1, .x1 = 6, .z1 = 6, .dur = 30}),
       shot(KETCH, IRONCLAD, 4)});
  ASSERT_EQ(layer->missiles.flights.size(), 1U);
  // 30 ticks at the fallback 100 ms end 3000 ms after NOW.
  EXPECT_EQ(layer->missiles.flights[0].end, NOW + 3000);
  EXPECT_TRUE(std::isfinite(layer->effects.projectiles[0].flight));
  world.tick_rate = 20;
  // 20 ticks per second gives 50 ms per tick.
  EXPECT_EQ(gd::effects::ms_per_tick(world), 50);
}

TEST_F(Ingest, GroundAndSight) {
  world.map.heights.assign(81, -3.0F);
  // Ground below -0.1 is raised to -0.1, even far outside the map.
  EXPECT_EQ(gd::effects::ground(world.map, 2, 2), -0.1);
  EXPECT_EQ(gd::effects::ground(world.map, -50, 1e300), -0.1);
  // Not-a-number is passed on, as every length and height of the effects.
  EXPECT_TRUE(std::isnan(gd::effects::ground(world.map, 1, NaN)));
  world.vision.data.assign(64, 1);
  // Vision is 8 by 8 and row-major, indexed z * 8 + x. A value of 2 counts as seen and 1 does not.
  world.vision.data[3 * 8 + 2] = 2;  // tile (2, 3)
  struct Case {
    double x, z;
    bool seen;
  };
  // Points inside tile (2, 3) are seen, its edge included. The neighbouring tile, points off the
  // map, NaN and huge coordinates are not.
  for (const Case c : {Case{2.5, 3.9, true}, Case{2, 3, true}, Case{3, 3, false}, Case{-0.5, 3, false},
                       Case{8, 3, false}, Case{2, 8, false}, Case{NaN, 3, false}, Case{1e300, 3, false}}) {
    EXPECT_EQ(gd::effects::in_sight(world, c.x, c.z), c.seen) << c.x << " " << c.z;
  }
}

}  // namespace effects_ingest_test
