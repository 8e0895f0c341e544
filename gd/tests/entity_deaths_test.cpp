/*
 * Checks how the entity layer turns death events into corpses, building collapses and ruins, and
 * how each ages, burns, leaves ground marks and is dropped. The Deaths fixture runs frames in the
 * order the world layers use: the clock advances, handle_deaths consumes the events, then update
 * draws into the batches. handle_deaths reads the last-drawn records, layer->seen for units and
 * layer->drawn for buildings. Tests either fill those maps with seen() and drawn() or let a frame
 * fill them; in the cases shown, a death without a usable record leaves no corpse or collapse.
 */
#include "core/src/sim/events.hpp"
#include "gd/tests/entity_fixture.hpp"

namespace entity_deaths_test {

using namespace entity_fixture;
namespace cw = core::net::client_world;
namespace ev = core::sim::commands::ev;
using core::net::protocol::ClientEvent;
using gd::entities::Drawn;
using gd::entities::Seen;
using render::fx::testing::DecalCall;

// Wraps a Death event; with building set, the death is matched against drawn buildings instead of
// seen units.
ClientEvent death(std::uint32_t id, std::string type, bool building = false) {
  return core::sim::commands::GameEvent{ev::Death{.id = id, .type = std::move(type), .building = building}};
}

struct Deaths : Layer {
  ViewRect view = VIEW;
  // One frame as the world layers run it: the deaths, then the drawing.
  void frame_with(const std::vector<ClientEvent>& events, double step_ms = 16) {
    // The clock moves first, so deaths handled this frame are stamped with the frame's time.
    now_ms += step_ms;
    // Deaths are handled before update, while the drawn record of a building removed this frame
    // still holds where it stood.
    layer->handle_deaths(events, now_ms);
    batches->begin();
    layer->update(world, *lib.ptr(), *batches, fx, now_ms, view, camera);
    batches->end();
  }
  // A unit last drawn at (x, z), standing on ground 0.
  Seen seen(std::uint8_t land_kind, std::uint8_t domain, double radius = 0.5, const char* key = nullptr) {
    Seen s;
    s.model = std::make_shared<const std::string>("hoplite");
    // The optional alt_key names the model the corpse is drawn with, as in the death pose test,
    // where it is found under unit:hoplite.
    if (key != nullptr) s.alt_key = std::make_shared<const std::string>(key);
    s.x = 12;
    s.z = 12;
    s.radius = radius;
    // Stamped with the current time in seconds, so the record counts as drawn just now, well
    // inside the two second window.
    s.time = now_ms / 1000;
    s.land_kind = land_kind;
    s.domain = domain;
    return s;
  }
  Drawn drawn(double x = 12, const char* model = "bld:barracks:0") {
    Drawn d;
    d.typ = "barracks";
    if (model != nullptr) d.model = std::make_shared<const std::string>(model);
    d.x = x;
    d.z = 12;
    d.size = 3;
    // Size 3 and wall height 2 are what the collapse tests build their expected numbers on.
    d.wall_height = 2;
    return d;
  }
};

TEST_F(Deaths, CorpsesLiveByTheirKind) {
  const struct {
    const char* type;
    std::uint8_t land_kind;
    std::uint8_t domain;  // of the Seen record
    std::uint8_t kind;
    double life;
  } cases[] = {
      {"hoplite", 0, 0, 0, 4.4},
      {"hoplite", 1, 0, 1, 5.0},
      {"hoplite", 2, 0, 2, 8.0},
      {"trireme", 0, 0, 3, 6.0},
      {"fighter", 0, 0, 4, 4.5},
      {"no_such_unit", 0, 1, 3, 6.0},  // the type is missing: the record's domain
      {"no_such_unit", 2, 0, 2, 8.0},
  };
  for (const auto& c : cases) {
    layer->corpses.clear();
    layer->seen[1] = seen(c.land_kind, c.domain);
    frame_with({death(1, c.type)});
    ASSERT_EQ(layer->corpses.size(), 1U) << c.type;
    EXPECT_EQ(layer->corpses[0].kind, c.kind) << c.type;
    // The death consumes the seen record.
    EXPECT_FALSE(layer->seen.contains(1));
    // 30 ms before its life ends the corpse remains; 1 ms after, it is gone.
    frame_with({}, c.life * 1000 - 30);
    EXPECT_EQ(layer->corpses.size(), 1U) << c.type << " " << c.life;
    frame_with({}, 31);
    EXPECT_TRUE(layer->corpses.empty()) << c.type << " " << c.life;
  }
}

TEST_F(Deaths, WrecksBurnAndCorpsesLeaveShrinkingMarks) {
  struct Case {
    const char* name;
    const char* type;
    std::uint8_t land_kind;
    double radius;
    double age;
    std::optional<double> flame;  // none: no fire
    std::optional<double> mark;   // none: no ground mark
  };
  // Ship: life 6, fire 1 - t. Vehicle: life 8, fire out at 8 / 1.2. Foot:
  // life 4.4, mark 4.2 radius until its last 1.1 s, then down to a tenth.
  const Case cases[] = {
      {"ship early", "trireme", 0, 0.5, 1.5, 1 - 1.5 / 6, std::nullopt},
      {"ship late", "trireme", 0, 0.5, 4.5, 1 - 4.5 / 6, std::nullopt},
      {"vehicle", "hoplite", 2, 0.5, 4.0, 1 - 1.2 * 0.5, 3 * 0.5},
      {"vehicle fire out", "hoplite", 2, 0.5, 8 / 1.2 + 0.1, 0.0, 3 * 0.5},
      {"vehicle fading mark", "hoplite", 2, 0.5, 8 - 0.55, 0.0, 3 * 0.5 * 0.55},
      {"foot", "hoplite", 0, 0.4, 1.0, std::nullopt, 4.2 * 0.4},
      {"rider", "hoplite", 1, 0.4, 1.0, std::nullopt, 4.2 * 0.4},
      {"foot fading mark", "hoplite", 0, 0.4, 4.4 - 0.55, std::nullopt, 4.2 * 0.4 * 0.55},
      {"foot last moment", "hoplite", 0, 0.4, 4.4 - 1e-6, std::nullopt, 4.2 * 0.4 * 0.1},
      {"aircraft", "fighter", 0, 0.6, 0.9, 1 - 1.2 * 0.2, 3 * 0.6},
  };
  std::uint32_t id = 0;
  for (const Case& c : cases) {
    layer->corpses.clear();
    // A fresh id in each case; fire seeds are expected to equal it.
    layer->seen[++id] = seen(c.land_kind, 0, c.radius);
    frame_with({death(id, c.type)});
    const double died = layer->corpses.at(0).death_time;
    // Cleared after the death frame so only the measured frame's decals are counted.
    fx.clear();
    // The step lands the frame exactly the case's age after the recorded death time.
    frame_with({}, (died + c.age) * 1000 - now_ms);
    const double age = now_ms / 1000 - died;  // as the layer sees it
    ASSERT_NEAR(age, c.age, 1e-6) << c.name;
    if (c.flame) {
      ASSERT_EQ(layer->fires.size(), 1U) << c.name;
      EXPECT_NEAR(layer->fires[0].flame, *c.flame, 1e-6) << c.name;
      EXPECT_EQ(layer->fires[0].seed, double(id)) << c.name;
    } else {
      EXPECT_TRUE(layer->fires.empty()) << c.name;
    }
    const auto decals = fx.decals();
    if (c.mark) {
      ASSERT_EQ(decals.size(), 1U) << c.name;
      // Ground marks are kind 6 decals whose m[0] and m[10] carry the shrinking size while m[5]
      // stays 1 and m[13] is 0.03.
      EXPECT_EQ(decals[0].kind, 6);
      EXPECT_NEAR(decals[0].m[0], *c.mark, 1e-5) << c.name;   // across
      EXPECT_NEAR(decals[0].m[10], *c.mark, 1e-5) << c.name;  // along
      EXPECT_EQ(decals[0].m[5], 1.0) << c.name;
      EXPECT_NEAR(decals[0].m[13], 0.03, 1e-12) << c.name;
    } else {
      EXPECT_TRUE(decals.empty()) << c.name;
    }
  }
}

TEST_F(Deaths, AFallenUnitDropsIntoItsDeathPose) {
  lib->insert_model("unit:hoplite", quad({{1, 0, 0}}));
  Seen s = seen(0, 0, 0.5, "unit:hoplite");
  // Every pose slot of the last drawing is 0.5, so any change shows the death pose taking over.
  s.pose.fill(0.5F);
  layer->seen[3] = s;
  frame_with({death(3, "hoplite")});
  const double died = layer->corpses.at(0).death_time;
  frame_with({}, (died + 0.06) * 1000 - now_ms);
  const gd::batches::Batch* b = nullptr;
  for (std::uint8_t level = 0; level < 3; ++level)
    if (const auto* at = batches->find("unit:hoplite", ShaderVariant::Human, level); at && at->count > 0)
      b = at;
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->count, 1U);
  render::pose::PoseImage fallen{};
  render::pose::death_pose(fallen, "hoplite", now_ms / 1000 - died, 3.0);
  bool moved = false;
  for (std::size_t i = 0; i < 64; ++i) {
    // The first 32 slots sit halfway between the last drawn pose and the death pose at this
    // moment; the rest take the death pose outright.
    const float want = i < 32 ? (0.5F + fallen[i]) / 2 : fallen[i];
    EXPECT_NEAR(b->poses[i], want, 1e-4) << i;
    moved = moved || fallen[i] != 0.5F;
  }
  // Makes sure the death pose differs from 0.5 somewhere, otherwise the comparison above would
  // prove nothing.
  EXPECT_TRUE(moved);
}

TEST_F(Deaths, TheNewestSixtyCorpsesAndFortyRuinsAreKept) {
  std::vector<ClientEvent> events;
  for (std::uint32_t id = 1; id <= 61; ++id) {
    layer->seen[id] = seen(0, 0);
    events.push_back(death(id, "hoplite"));
  }
  layer->handle_deaths(events, now_ms);
  // 61 deaths at once keep 60 corpses; the first, seed 1, is dropped, and seeds equal the ids.
  ASSERT_EQ(layer->corpses.size(), 60U);
  EXPECT_EQ(layer->corpses.front().seed, 2.0);
  EXPECT_EQ(layer->corpses.back().seed, 61.0);

  events.clear();
  for (std::uint32_t id = 101; id <= 141; ++id) {
    layer->drawn[id] = drawn();
    events.push_back(death(id, "barracks", true));
  }
  layer->handle_deaths(events, now_ms);
  // 41 building deaths keep 40 ruins, dropping building 101's; each ruin starts 1.08 s after the
  // death.
  ASSERT_EQ(layer->ruins.size(), 40U);
  EXPECT_EQ(layer->ruins.front().seed, 102.0);
  EXPECT_EQ(layer->ruins.back().start, now_ms / 1000 + 1.08);
  ASSERT_EQ(layer->collapses.size(), 41U);  // the oldest collapse still falls
  EXPECT_EQ(layer->collapses.front().seed, 101.0);
  // Every building death removes its drawn record.
  EXPECT_TRUE(layer->drawn.empty());
}

TEST_F(Deaths, OnlyBuildingsDrawnWithAModelAndPastTheirFirstStagesCollapse) {
  const struct {
    const char* name;
    bool drawn;
    const char* model;
    std::optional<double> build_level;
    bool collapses;
  } cases[] = {
      {"standing", true, "bld:barracks:0", std::nullopt, true},
      {"site at 15 %", true, "bld:barracks:0", 0.15, true},
      {"site below 15 %", true, "bld:barracks:0", 0.149, false},
      {"drawn without a model", true, nullptr, std::nullopt, false},
      {"never drawn", false, "bld:barracks:0", std::nullopt, false},
  };
  for (const auto& c : cases) {
    layer->ruins.clear();
    layer->collapses.clear();
    layer->build_levels.clear();
    if (c.drawn) layer->drawn[5] = drawn(12, c.model);
    if (c.build_level) layer->build_levels[5] = *c.build_level;
    layer->handle_deaths(std::vector<ClientEvent>{death(5, "barracks", true)}, now_ms);
    EXPECT_EQ(layer->collapses.size(), c.collapses ? 1U : 0U) << c.name;
    EXPECT_EQ(layer->ruins.size(), c.collapses ? 1U : 0U) << c.name;
    // The drawn record goes whether or not the building collapses.
    EXPECT_FALSE(layer->drawn.contains(5)) << c.name;
  }
  // Deaths of units and other events leave buildings alone.
  layer->drawn[6] = drawn();
  layer->handle_deaths(
      std::vector<ClientEvent>{death(6, "hoplite"), core::sim::commands::GameEvent{ev::Built{}}}, now_ms);
  // The unit death carries id 6 as well, yet without the building flag it leaves drawn building 6
  // in place.
  EXPECT_TRUE(layer->drawn.contains(6));
}

TEST_F(Deaths, ABuildingDrawnThisFrameCollapsesFromWhereItStood) {
  lib->insert_model("bld:barracks:0", quad());
  cw::CBuilding b = wf::building(8, 0, "barracks", 10, 10);
  // Full hit points, so the first frame draws it with whole walls and records it in drawn.
  b.hp = b.max_hp = 100;
  world.buildings.insert(8, b);
  frame_with({});
  ASSERT_TRUE(layer->drawn.contains(8));
  const Drawn was = layer->drawn.at(8);
  // Removed from the world, so only the drawn record of the previous frame can place the collapse.
  world.buildings.remove(8);
  frame_with({death(8, "barracks", true)});
  ASSERT_EQ(layer->collapses.size(), 1U);
  EXPECT_EQ(layer->collapses[0].drawn.x, was.x);
  EXPECT_EQ(layer->collapses[0].drawn.y, was.y);
  EXPECT_EQ(*layer->collapses[0].drawn.model, "bld:barracks:0");
  EXPECT_EQ(pushed("bld:barracks:0", ShaderVariant::Building), 1U);  // now the collapse
}

TEST_F(Deaths, AUnitsCorpseNeedsItsLastDrawingWithinTwoSeconds) {
  lib->insert_model("unit:hoplite", quad({{1, 0, 0}}));
  const struct {
    const char* name;
    bool leaves_view;
    double hidden_for;
    bool corpse;
  } cases[] = {
      {"drawn", false, 0, true},
      {"left the view", true, 0, false},
      {"in a transport for 1.9 s", false, 1.9, true},
      {"in a transport for 2.1 s", false, 2.1, false},
  };
  std::uint32_t id = 10;
  for (const auto& c : cases) {
    layer->corpses.clear();
    world.units = {};
    world.units.slots.reserve(64);
    cw::CUnit& u = add(++id, "hoplite", 12, 12);
    frame_with({});
    ASSERT_TRUE(layer->seen.contains(id)) << c.name;
    if (c.leaves_view) {
      // One frame with the view elsewhere, and the later death leaves no corpse.
      view = ViewRect{100, 100, 120, 120};
      frame_with({});
      view = VIEW;
    }
    if (c.hidden_for > 0) {
      u.inside = true;  // its death comes hidden_for after its last drawing
      // The step minus 16, plus the 16 ms of the death frame, makes the gap exactly hidden_for;
      // 1.9 s keeps the corpse, 2.1 s loses it.
      frame_with({}, c.hidden_for * 1000 - 16);
    }
    frame_with({death(id, "hoplite")});
    EXPECT_EQ(layer->corpses.size(), c.corpse ? 1U : 0U) << c.name;
  }
}

TEST_F(Deaths, ACollapseSinksLeansBurnsAndEnds) {
  lib->insert_model("bld:barracks:0", quad());
  layer->drawn[7] = drawn();  // seed 7: fmod(7, 7) = 0, the greatest lean
  frame_with({death(7, "barracks", true)});
  const double start = layer->collapses.at(0).start;
  const auto slot = [&] {
    const auto* b = batches->find("bld:barracks:0", ShaderVariant::Building, 0);
    if (b == nullptr || b->count == 0) b = batches->find("bld:barracks:0", ShaderVariant::Building, 1);
    return b;
  };
  for (const double age : {0.9, 1.79}) {
    frame_with({}, (start + age) * 1000 - now_ms);
    // A collapse lasts 1.8 s; t is the elapsed share.
    const double t = (now_ms / 1000 - start) / 1.8;
    ASSERT_EQ(layer->collapses.size(), 1U) << age;
    const auto* b = slot();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->count, 1U);
    EXPECT_NEAR(b->instances[7], -0.12 * t, 1e-5) << age;  // origin y
    // The pitch: the y axis leans toward z by -0.06 t.
    EXPECT_NEAR(std::atan2(b->instances[9], b->instances[5]), -0.06 * t, 1e-5) << age;
    // Walls fall as 1 − t^1.4 with a floor of 3 %, times wall height 2: at age 0.9, t = 0.5 gives
    // about 0.621 × 2 = 1.24 and a cut of about 0.63.
    const double walls = std::max(1 - std::pow(t, 1.4), 0.03) * 2;
    EXPECT_NEAR(b->poses[1], walls * 0.5 + 0.01, 1e-5) << age;
    // The fire level pose stays at 1 throughout.
    EXPECT_EQ(b->poses[0], 1.0F);
    // The collapse's three fires come first; its ruin smoulders from 1.08 s.
    ASSERT_EQ(layer->fires.size(), age < 1.08 ? 3U : 5U) << age;
    for (std::size_t j = 0; j < 3; ++j) {
      EXPECT_NEAR(layer->fires[j].flame, 1 - 0.5 * t, 1e-9);
      // Collapse fires sit at 0.6 of the remaining wall height, and their seeds run on from the
      // building id.
      EXPECT_NEAR(layer->fires[j].y, 0.6 * walls, 1e-9);
      EXPECT_EQ(layer->fires[j].seed, 7.0 + double(j));
    }
  }
  EXPECT_NEAR(slot()->poses[1], 0.03 * 2 * 0.5 + 0.01, 1e-6);  // walls down to 3 %
  // 1 ms past 1.8 s the collapse is gone and nothing more is drawn, while its ruin stays.
  frame_with({}, (start + 1.8) * 1000 - now_ms + 1);
  EXPECT_TRUE(layer->collapses.empty());
  EXPECT_EQ(pushed("bld:barracks:0", ShaderVariant::Building), 0U);
  ASSERT_EQ(layer->ruins.size(), 1U);
  // The ruin lasts 45 s from its start at 1.08 s: 2 ms before that it is kept, at the end it is
  // removed.
  frame_with({}, (start + 1.08 + 45) * 1000 - now_ms - 2);
  EXPECT_EQ(layer->ruins.size(), 1U);
  frame_with({}, 2);
  EXPECT_TRUE(layer->ruins.empty());
}

TEST_F(Deaths, RuinsShowRubbleAndSmoulder) {
  lib->insert_model("fx:rubble:1", quad());
  render::construction::RuinInfo r{.x = 12, .z = 12, .y = 0.5, .size = 2.25, .seed = 3, .look_class = 1};
  // A start in the future means nothing is drawn and nothing burns yet.
  r.start = now_ms / 1000 + 1;  // the collapse is still going on
  layer->ruins.push_back(r);
  const auto rubble = [&] {
    for (std::uint8_t level = 0; level < 2; ++level)
      if (const auto* b = batches->find("fx:rubble:1", ShaderVariant::Static, level); b && b->count > 0)
        return b;
    return static_cast<const gd::batches::Batch*>(nullptr);
  };
  frame_with({}, 16);
  EXPECT_EQ(rubble(), nullptr);
  EXPECT_TRUE(layer->fires.empty());

  const double half = 2.25 / 2;
  const struct {
    double age;
    double sink;  // share of half the size
  } cases[] = {{0.5, 0}, {30, 0}, {43, 0.3}};
  for (const auto& c : cases) {
    frame_with({}, (r.start + c.age) * 1000 - now_ms);
    const double age = now_ms / 1000 - r.start;
    const auto* b = rubble();
    ASSERT_NE(b, nullptr) << c.age;
    EXPECT_NEAR(b->instances[7], 0.5 - c.sink * half, 1e-4) << c.age;
    EXPECT_NEAR(b->instances[5], 0.85 * half, 1e-6);  // flattened heap
    // Seed 3: three quarter turns, so the x axis points along +z.
    EXPECT_NEAR(b->instances[8], half, 1e-6);
    // Size 2.25 gives round(1.5) = 2 fires: the first full, the second 0.6.
    ASSERT_EQ(layer->fires.size(), 2U) << c.age;
    // Flames die out over 25 s, the second at 0.6 of the first; smoke fades over 45 s; fires sit
    // 0.075 × size above the ruin, and the second's seed follows the ruin's seed 3.
    EXPECT_NEAR(layer->fires[0].flame, std::max(1 - age / 25, 0.0), 1e-9);
    EXPECT_NEAR(layer->fires[1].flame, 0.6 * std::max(1 - age / 25, 0.0), 1e-9);
    for (const auto& f : layer->fires) {
      EXPECT_NEAR(f.smoke, 1 - age / 45, 1e-9) << c.age;
      EXPECT_NEAR(f.y, 0.5 + 0.075 * 2.25, 1e-12);
    }
    EXPECT_EQ(layer->fires[1].seed, 4.0);
  }
}

TEST_F(Deaths, ARuinOutOfViewIsNeitherDrawnNorBurning) {
  lib->insert_model("fx:rubble:0", quad());
  // The ruin's centre lies 10 to the left of x 4, beyond the margin of half its size, 1.5, plus 8.
  layer->ruins.push_back(render::construction::RuinInfo{.x = 4 - 10, .z = 12, .size = 3, .start = 0});
  frame_with({});
  EXPECT_EQ(pushed("fx:rubble:0", ShaderVariant::Static), 0U);
  EXPECT_TRUE(layer->fires.empty());
  layer->ruins[0].x = 4 - 9.5;  // within the margin 1.5 + 8
  frame_with({});
  EXPECT_EQ(pushed("fx:rubble:0", ShaderVariant::Static), 1U);
  // In view, size 3 gives round(3 / 1.5) = 2 fires and one rubble instance.
  EXPECT_EQ(layer->fires.size(), 2U);
}

}  // namespace entity_deaths_test
