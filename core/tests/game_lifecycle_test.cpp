// Units and buildings coming and going: where a unit is placed, a new
// building's hit points, what a finished or lost building changes, what a
// death changes, and the hit-point rescaling that follows new modifiers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace game_lifecycle_test {

namespace {

namespace game = core::sim::game;
namespace player = core::sim::player;
namespace entities = core::sim::entities;
namespace ev = core::sim::commands::ev;
using core::sim::commands::GameEvent;
using core::sim::commands::NoticeLevel;
using data::util::Fatal;

// Open grass with a lake in the south-east corner: 16 x 12 tiles.
// clang-format off
const std::vector<std::string_view> MEADOW = {
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "..........~~~~~~",
    "..........~~~~~~",
    "..........~~~~~~",
};
// clang-format on

// A world over the drawn map with `seats` plain players named A, B, C, ...:
// no nation, so that every modifier in these tests is one the test sets.
game::Game world(const std::vector<std::string_view>& rows, std::size_t seats, bool tactics = false) {
  // Default settings except the tactics flag, which only the tactics part of the hit-point test
  // turns on.
  game::GameSettings settings{};
  settings.tactics = tactics;
  game_fixture::World w(rows, seats, std::move(settings));
  // Names follow 'A' plus the slot, so slot 0 is "A", which the wonder notice text relies on.
  for (std::size_t i = 0; i < seats; ++i) w.g.players[i].name = std::string(1, static_cast<char>('A' + i));
  return std::move(w.g);
}

using match_fixture::events_of;

// Runs f and returns the message of a thrown Fatal, or "no error" when f returns normally; any
// other exception passes on to gtest.
std::string fatal_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const Fatal& e) {
    return e.what();
  }
  return "no error";
}

// ---------------------------------------------------------------- spawning

TEST(SpawnUnit, PlacesByDomainAndTerrain) {
  struct Case {
    const char* what;
    std::vector<std::string_view> rows;
    std::string_view type;
    double x, z;
    double want_x, want_z;
  };
  // A pocket: the three tiles at the top left, sealed off by buildings
  // from the open land of 16 x 10.
  // clang-format off
  const std::vector<std::string_view> pocket = {
      "...B............",
      "BBBB............",
      "................",
      "................",
      "................",
      "................",
      "................",
      "................",
      "................",
      "................",
  };
  // Water 13 tiles east of the first column.
  const std::vector<std::string_view> dry = {
      "..............~",
      "..............~",
      "..............~",
  };
  // clang-format on
  const Case cases[] = {
      {"land unit on open land stays exactly", MEADOW, "citizen", 3.3, 4.7, 3.3, 4.7},
      {"land unit in the lake walks ashore", MEADOW, "citizen", 12.5, 10.5, 12.5, 8.5},
      {"land unit in a pocket is moved out", pocket, "citizen", 0.5, 0.5, 0.5, 2.5},
      {"sea unit with no water within 12 tiles stays", dry, "trireme", 1.5, 1.5, 1.5, 1.5},
      {"sea unit on the shore takes the nearest water", MEADOW, "trireme", 8.5, 10.5, 10.5, 10.5},
      {"aircraft stays over water", MEADOW, "fighter", 13.2, 10.2, 13.2, 10.2},
  };
  // Each case gets a fresh one-player world. In MEADOW the lake covers columns 10 to 15 of rows 9
  // to 11, so the citizen at 12.5, 10.5 lands on row 8, the nearest dry row. In the pocket the
  // open land starts at row 2. The trireme at 8.5 is two tiles west of the lake's first column. On
  // the dry map the water column is 13 tiles from x 1.5, beyond the 12-tile search.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game::Game g = world(c.rows, 1);
    const std::uint32_t id = g.spawn_unit(0, c.type, c.x, c.z);
    const auto& u = g.u(id);
    EXPECT_EQ(u.x, c.want_x);
    EXPECT_EQ(u.z, c.want_z);
    // The previous position is set to the placed point as well, not to the requested one.
    EXPECT_EQ(u.last_x, c.want_x);
    EXPECT_EQ(u.last_z, c.want_z);
  }
}

TEST(SpawnUnit, RecordsCountsAndStaggeredScans) {
  game::Game g = world(MEADOW, 2);
  // Tick 500 and next_id 10 make the ids and scan times below predictable.
  g.tick = 500;
  g.next_id = 10;
  const double pop_before = g.players[1].pop;
  // The five citizens for slot 1 get consecutive ids from next_id, and each spawn raises
  // roster_version by one.
  for (int i = 0; i < 5; ++i) g.spawn_unit(1, "citizen", 2.5, 2.5);
  ASSERT_EQ(g.units, (std::vector<std::uint32_t>{10, 11, 12, 13, 14}));
  EXPECT_EQ(g.roster_version, 5u);
  EXPECT_EQ(g.players[1].pop, pop_before + 5 * g.u(10).def->pop);
  for (std::uint32_t id = 10; id <= 14; ++id) {
    const auto& u = g.u(id);
    // scan_at is the tick plus the id mod 5, which spreads the scans over five ticks: ids 10 to 14
    // scan at 500, 501, 502, 503 and 504.
    EXPECT_EQ(u.scan_at, 500 + id % 5);
    EXPECT_EQ(u.owner, 1);
    // Starting hit points come from the owner's unit stats, which include its modifiers, not from
    // the bare definition.
    EXPECT_EQ(u.hp, g.players[1].unit_stats("citizen").hp);
    EXPECT_EQ(u.still_since, 500);
    EXPECT_TRUE(u.alive);
  }
  EXPECT_EQ(fatal_text([&] { g.spawn_unit(0, "dragon", 1, 1); }), "unknown unit dragon");
  // Slots 2 and -1 fall outside the two players; both stop with a Fatal whose text is not pinned.
  EXPECT_NE(fatal_text([&] { g.spawn_unit(2, "citizen", 1, 1); }), "no error");
  EXPECT_NE(fatal_text([&] { g.spawn_unit(-1, "citizen", 1, 1); }), "no error");
}

// ---------------------------------------------------------------- hit points of buildings

TEST(CreateBuilding, SiteHitPointsStartAtATenthRounded) {
  struct Case {
    double mult;  // a building-hp modifier on a farm of 350
    bool built;
    double want_max, want_hp;
  };
  // The maximum is rounded too: 350 x 0.04 is 14, 350 / 14 is 25, and 350 x 0.001 rounds to 0. An
  // unbuilt site starts at a tenth of the maximum, rounded and at least 1, and a built one starts
  // full.
  const Case cases[] = {
      {0.04, false, 14, 1},      // 1.4 rounds down
      {1.0 / 14, false, 25, 3},  // 2.5 rounds up
      {0.001, false, 0, 1},      // never below 1
      {1, false, 350, 35},      {1, true, 350, 350},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want_max);
    game::Game g = world(MEADOW, 1);
    // A modifier whose target list is nullopt applies to every building type.
    g.players[0].mods.building_hp = {{std::nullopt, c.mult}};
    const auto& b = g.b(g.create_building(0, "farm", c.built, 2, 2));
    EXPECT_EQ(b.max_hp, c.want_max);
    EXPECT_EQ(b.hp, c.want_hp);
    EXPECT_EQ(b.built, c.built);
    // Progress starts at 1 for a building created as built and at 0 for a site.
    EXPECT_EQ(b.progress, c.built ? 1 : 0);
  }
}

TEST(CreateBuilding, MarksTheGridAndClearsTheFootprint) {
  game::Game g = world(MEADOW, 1);
  const std::uint32_t inside = g.spawn_unit(0, "citizen", 5.5, 5.5);
  const std::uint32_t beside = g.spawn_unit(0, "citizen", 8.5, 5.5);
  // The flag is cleared first, so the test sees create_building set it.
  g.building_hash_dirty = false;
  const std::uint32_t id = g.create_building(0, "barracks", false, 4, 4);  // 3 x 3, not walkable
  const auto& b = g.b(id);
  // The center is the corner plus half the size, 4 + 1.5. The rally point keeps that x and sits at
  // z 9, two tiles past the footprint's far edge at 7.
  EXPECT_EQ(b.x, 5.5);
  EXPECT_EQ(b.z, 5.5);
  EXPECT_EQ(b.rally_x, 5.5);
  EXPECT_EQ(b.rally_z, 9);
  // The occupancy grid is row-major, so cell (6, 6) inside the footprint is at 6 * w + 6 and holds
  // the building id.
  EXPECT_EQ(g.nav.occ[6 * g.nav.w + 6], static_cast<std::int32_t>(id));
  EXPECT_TRUE(g.building_hash_dirty);
  // Three roster changes: two spawns and the building.
  EXPECT_EQ(g.roster_version, 3u);
  const auto& u = g.u(inside);
  // The citizen standing inside the 4 to 7 footprint is moved out, while the one at 8.5 just
  // outside keeps its x.
  EXPECT_FALSE(u.x >= 4 && u.x <= 7 && u.z >= 4 && u.z <= 7);
  EXPECT_EQ(g.u(beside).x, 8.5);
  EXPECT_EQ(fatal_text([&] { g.create_building(0, "castle", true, 1, 1); }), "unknown building castle");
}

TEST(CreateBuilding, ResourceNodeKnowsItsBuildingWhileItStands) {
  game_fixture::World w(MEADOW, 1);
  const std::uint32_t node = w.add_node(10, 2);
  const std::uint32_t id = w.g.create_building(0, "farm", false, 10, 2);
  // The node link is set before completion, because completion is where the node learns its
  // building.
  w.g.bm(id).node_id = node;
  w.g.on_building_complete(id, true);
  EXPECT_EQ(w.g.n(node).building_id, id);
  // -1 means no destroyer; once the building is gone, the node's link returns to 0.
  w.g.destroy_building(id, -1);
  EXPECT_EQ(w.g.n(node).building_id, 0u);
}

TEST(BuildingMaxHp, AgeModifiersCitiesAndCamps) {
  game::Game g = world(MEADOW, 2);
  auto& p = g.players[0];
  const std::uint32_t city = g.create_building(0, "city", true, 1, 1);
  const std::uint32_t farm = g.create_building(0, "farm", true, 6, 1);
  // Both farms are tied to the same city, one owned by slot 0 and one by slot 1.
  g.bm(farm).city_id = city;
  const std::uint32_t rival_farm = g.create_building(1, "farm", true, 8, 1);
  g.bm(rival_farm).city_id = city;

  struct Case {
    const char* what;
    double age;
    std::uint64_t tier;
    std::vector<player::BuildingsMod> mods;
    std::uint32_t building;
    double want;
  };
  // A farm's base is 350. Age 4 gives x1.3 = 455, city tier 1 gives x1.35 and tier 2 gives x1.7 =
  // 595. A modifier naming farms doubles it, one naming only mines is ignored, and untargeted ones
  // multiply in turn: 350 x 2 x 1.5 = 1050. The city itself is halved at tier 0 and doubled at
  // tier 2.
  const Case cases[] = {
      {"farm of a small city", 1, 0, {}, farm, 350},
      {"age 4 adds 30%", 4, 0, {}, farm, 455},
      {"farm of a large city", 1, 1, {}, farm, 473},  // 350 x 1.35 = 472.5
      {"farm of a major city", 1, 2, {}, farm, 595},
      {"a modifier for farms", 1, 0, {{std::vector<std::string>{"farm"}, 2}}, farm, 700},
      {"a modifier for others", 1, 0, {{std::vector<std::string>{"mine"}, 2}}, farm, 350},
      {"every modifier in turn", 1, 0, {{std::nullopt, 2}, {std::nullopt, 1.5}}, farm, 1050},
      {"small city: half", 1, 0, {}, city, 1250},
      {"major city: double", 1, 2, {}, city, 5000},
  };
  // Age, modifiers and tier are shared state that every case sets afresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.age = c.age;
    p.mods.building_hp = c.mods;
    g.bm(city).tier = c.tier;
    // The second argument is the owner slot that the maximum is computed for.
    EXPECT_EQ(g.building_max_hp(g.b(c.building), 0), c.want);
  }
  // Another owner's building gets no bonus from a city that is not its own.
  g.bm(city).tier = 2;
  p.age = 1;
  p.mods.building_hp.clear();
  // With the city at tier 2 and no modifiers, slot 1's farm still gets only the bare 350.
  EXPECT_EQ(g.building_max_hp(g.b(rival_farm), 1), 350);
  // The city's own tier is what counts, and a dead city gives nothing.
  g.bm(city).alive = false;
  EXPECT_EQ(g.building_max_hp(g.b(farm), 0), 350);

  // With tactics on, both a city and a rebel HQ get x1.3 on top of their other factors.
  game::Game t = world(MEADOW, 1, true);
  EXPECT_EQ(t.b(t.create_building(0, "city", true, 1, 1)).max_hp, 1625);  // 2500 x 0.5 x 1.3
  const auto& hq = t.b(t.create_building(0, "rebel_hq", true, 8, 1));
  EXPECT_EQ(hq.max_hp, data::util::js::round(hq.def->hp * 1.3));
}

// ---------------------------------------------------------------- completion

TEST(OnBuildingComplete, FinishedWonderEndsRivalSites) {
  game::Game g = world(MEADOW, 3);
  const std::uint32_t mine = g.create_building(0, "pyramids", false, 1, 1);
  const std::uint32_t rival1 = g.create_building(1, "pyramids", false, 6, 1);
  const std::uint32_t other = g.create_building(1, "colossus", false, 1, 6);
  const std::uint32_t rival2 = g.create_building(2, "pyramids", false, 6, 6);
  const auto res1 = g.players[1].res;
  const auto res2 = g.players[2].res;
  // A low hp shows that completion keeps hp as it is when the maximum does not change.
  g.bm(mine).hp = 10;
  g.events.clear();

  // true asks for the announcement events.
  g.on_building_complete(mine, true);

  const auto& b = g.b(mine);
  EXPECT_TRUE(b.built);
  EXPECT_EQ(b.hp, 10);  // the maximum did not change
  EXPECT_TRUE(g.players[0].wonder_ids.contains(mine));
  // Completion adds the wonder's points, bumps the modifiers version once and counts one building
  // as built.
  EXPECT_EQ(g.players[0].wonder_points, 2);
  EXPECT_EQ(g.players[0].mods_version, 1);
  EXPECT_EQ(g.players[0].stats.built, 1);

  // Only other players' sites of the same wonder type are ended; the colossus site survives.
  EXPECT_FALSE(g.b(rival1).alive);
  EXPECT_FALSE(g.b(rival2).alive);
  EXPECT_TRUE(g.b(other).alive);
  // Half of 300 food and 350 timber back to each rival.
  EXPECT_EQ(g.players[1].res[0], res1[0] + 150);
  EXPECT_EQ(g.players[1].res[1], res1[1] + 175);
  EXPECT_EQ(g.players[2].res[0], res2[0] + 150);
  EXPECT_EQ(g.players[2].res[1], res2[1] + 175);
  // Ending a rival site is not a razing, so no one's count moves.
  for (const auto& p : g.players) EXPECT_EQ(p.stats.razed, 0);

  // The wonder first, the rivals' news and ends, then the announcement.
  const std::string text = "Pyramids was completed by A. Your construction was abandoned.";
  // Order: the Wonder event, then for each rival a warning Notice followed by its site's Death,
  // then Built.
  ASSERT_EQ(g.events.size(), 6u);
  EXPECT_EQ(g.events[0], GameEvent(ev::Wonder{.player = 0, .type = "pyramids"}));
  EXPECT_EQ(g.events[1], GameEvent(ev::Notice{.player = 1, .text = text, .level = NoticeLevel::warn}));
  EXPECT_TRUE(std::holds_alternative<ev::Death>(g.events[2]));
  EXPECT_EQ(g.events[3], GameEvent(ev::Notice{.player = 2, .text = text, .level = NoticeLevel::warn}));
  EXPECT_TRUE(std::holds_alternative<ev::Death>(g.events[4]));
  EXPECT_EQ(g.events[5], GameEvent(ev::Built{.id = mine, .owner = 0, .type = "pyramids"}));
}

TEST(OnBuildingComplete, WonderEffectsRescaleWhatTheOwnerHas) {
  game::Game g = world(MEADOW, 2);
  // Eiffel Tower: +10% unit hit points; Angkor Wat: +15% building hit points.
  const std::uint32_t unit = g.spawn_unit(0, "citizen", 3.5, 3.5);
  const std::uint32_t foreign = g.spawn_unit(1, "citizen", 4.5, 3.5);
  const std::uint32_t farm = g.create_building(0, "farm", true, 10, 2);
  // This is a citizen's full hp with no modifiers, used below as the old maximum.
  const double max = g.u(unit).hp;
  g.um(unit).hp = max / 2;
  g.bm(farm).hp = 175;
  // Cleared so the test sees completion mark territory for recomputing.
  g.territory.dirty = false;

  // false asks for no announcement.
  g.on_building_complete(g.create_building(0, "eiffel_tower", false, 1, 6), false);
  EXPECT_EQ(g.players[0].unit_stats("citizen").hp, data::util::js::round(max * 1.1));
  // The owner's existing units keep their share of the maximum: hp x new max / old max.
  EXPECT_DOUBLE_EQ(g.u(unit).hp, max / 2 * data::util::js::round(max * 1.1) / max);
  // Another player's unit is left as it was.
  EXPECT_EQ(g.u(foreign).hp, max);
  EXPECT_TRUE(g.territory.dirty);

  g.on_building_complete(g.create_building(0, "angkor_wat", false, 6, 6), false);
  EXPECT_EQ(g.b(farm).max_hp, 402);  // 350 x 1.15 is a hair below 402.5
  // The farm keeps half of its new maximum: 175 x 402 / 350 = 201.
  EXPECT_EQ(g.b(farm).hp, 201);
  // wonder_points is the running sum over both wonders.
  EXPECT_EQ(g.players[0].wonder_points, 12);
}

TEST(OnBuildingComplete, CityCountsAndTerritory) {
  game::Game g = world(MEADOW, 1);
  // A city created as built counts at once; one created as a site counts only after
  // on_building_complete.
  g.create_building(0, "city", true, 1, 1);
  g.create_building(0, "city", false, 6, 1);
  EXPECT_EQ(g.players[0].city_count, 1);
  g.territory.dirty = false;
  g.on_building_complete(g.buildings.back(), false);
  EXPECT_EQ(g.players[0].city_count, 2);
  EXPECT_TRUE(g.territory.dirty);
  EXPECT_TRUE(g.events.empty());  // no announcement asked
}

// ---------------------------------------------------------------- destruction

TEST(DestroyBuilding, ClearsTheFootprintAndCountsTheRazing) {
  struct Case {
    const char* type;
    bool built;
    std::int32_t by;
    bool territory_dirty;
    double razed;
  };
  // Player 1's razed count rises only when player 1 destroys the building, finished or not. It
  // does not rise when the destroyer is nobody or the owner. Territory is marked only for
  // buildings with a claim.
  const Case cases[] = {
      {"farm", true, 1, false, 1},  // no claim of its own
      {"fort", true, 1, true, 1},   // a claim
      {"temple", true, -1, true, 0},
      {"city", false, 1, true, 1},  // an unfinished city: counted, not remembered
      {"farm", true, 0, false, 0},  // its own owner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " by " + std::to_string(c.by));
    game::Game g = world(MEADOW, 2);
    const std::uint32_t id = g.create_building(0, c.type, c.built, 4, 4);
    const auto& def = *g.b(id).def;
    // This is the row-major index of the footprint's top-left cell.
    const std::size_t corner = 4 * g.nav.w + 4;
    EXPECT_EQ(g.nav.bld[corner], static_cast<std::int32_t>(id));
    g.territory.dirty = false;
    g.building_hash_dirty = false;
    g.events.clear();
    const auto roster = g.roster_version;

    g.destroy_building(id, c.by);

    const auto& b = g.b(id);
    EXPECT_FALSE(b.alive);
    // Destruction bumps the roster exactly once.
    EXPECT_EQ(g.roster_version, roster + 1);
    EXPECT_EQ(g.nav.bld[corner], 0);
    EXPECT_TRUE(g.building_hash_dirty);
    EXPECT_EQ(g.territory.dirty, c.territory_dirty);
    EXPECT_EQ(g.players[1].stats.razed, c.razed);
    ASSERT_EQ(g.events.size(), 1u);
    // The Death event sits at the footprint's center, the corner plus half the size.
    EXPECT_EQ(g.events[0], GameEvent(ev::Death{.id = id,
                                               .type = c.type,
                                               .owner = 0,
                                               .x = 4 + def.size / 2,
                                               .z = 4 + def.size / 2,
                                               .building = true}));

    // A second blow at a dead building changes nothing.
    g.destroy_building(id, c.by);
    // The roster, the razed count and the events are all as after the first blow.
    EXPECT_EQ(g.roster_version, roster + 1);
    EXPECT_EQ(g.players[1].stats.razed, c.razed);
    EXPECT_EQ(g.events.size(), 1u);
  }
}

TEST(DestroyBuilding, LostWonderLeavesTheOwnersModifiers) {
  game::Game g = world(MEADOW, 2);
  const std::uint32_t w = g.create_building(0, "pyramids", true, 1, 1);
  // A wonder created as built adds its points at creation.
  ASSERT_EQ(g.players[0].wonder_points, 2);
  const double version = g.players[0].mods_version;
  g.destroy_building(w, 1);
  EXPECT_FALSE(g.players[0].wonder_ids.contains(w));
  EXPECT_EQ(g.players[0].wonder_points, 0);
  // The loss bumps the owner's modifiers version exactly once.
  EXPECT_EQ(g.players[0].mods_version, version + 1);
}

TEST(DestroyBuilding, WorkersAreLetGo) {
  game::Game g = world(MEADOW, 1);
  const std::uint32_t farm = g.create_building(0, "farm", true, 4, 4);
  const std::uint32_t worker = g.spawn_unit(0, "citizen", 2.5, 2.5);
  // The link is made on both sides; destruction must clear the building's list, the unit's work
  // link and its at_work flag.
  g.bm(farm).workers = {worker};
  g.um(worker).work_id = farm;
  g.um(worker).at_work = true;
  g.destroy_building(farm, -1);
  EXPECT_TRUE(g.b(farm).workers.empty());
  EXPECT_EQ(g.u(worker).work_id, 0u);
  EXPECT_FALSE(g.u(worker).at_work);
}

// ---------------------------------------------------------------- deaths

TEST(KillUnit, CountsOnceAndCreditsTheKiller) {
  struct Case {
    const char* what;
    std::int32_t killer;
    double kills, battle_losses;
  };
  const Case cases[] = {
      {"by another nation", 1, 1, 1},
      {"by nobody", -1, 0, 0},
      {"by its own nation", 0, 0, 0},
      {"by a slot out of range", 7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game::Game g = world(MEADOW, 2);
    const std::uint32_t id = g.spawn_unit(0, "citizen", 2.5, 2.5);
    const double pop = g.players[0].pop;
    g.tick = 77;
    g.events.clear();
    // Each unit is killed twice; only the first call counts.
    for (int twice = 0; twice < 2; ++twice) g.kill_unit(id, c.killer);
    EXPECT_FALSE(g.u(id).alive);
    // Two roster changes: the spawn and the first kill.
    EXPECT_EQ(g.roster_version, 2u);
    EXPECT_EQ(g.players[0].pop, pop - g.u(id).def->pop);
    EXPECT_EQ(g.players[0].stats.losses, 1);
    // A battle loss is recorded only when the killer is another existing player; none is recorded
    // for no killer, for the unit's own slot or for slot 7.
    EXPECT_EQ(g.players[0].battle_losses_at.size(), c.battle_losses);
    if (c.killer == 1) {
      EXPECT_EQ(g.players[1].stats.kills, c.kills);
    }
    ASSERT_EQ(g.events.size(), 1u);
    EXPECT_EQ(
        g.events[0],
        GameEvent(ev::Death{.id = id, .type = "citizen", .owner = 0, .x = 2.5, .z = 2.5, .building = false}));
  }
  // An id that holds no unit is left alone.
  game::Game g = world(MEADOW, 1);
  const std::uint32_t farm = g.create_building(0, "farm", true, 4, 4);
  // kill_unit on a building's id or on an unused id leaves everything alone.
  g.kill_unit(farm, -1);
  g.kill_unit(999, -1);
  EXPECT_TRUE(g.b(farm).alive);
  EXPECT_EQ(g.players[0].stats.losses, 0);
}

TEST(KillUnit, LootOnlyForSoldiers) {
  struct Case {
    const char* what;
    std::string_view type;
    std::optional<std::string> raft_of;
    double loot;
  };
  const Case cases[] = {
      {"a soldier", "hoplite", std::nullopt, 5},
      {"a civilian", "citizen", std::nullopt, 0},
      {"a raft carrying a civilian", "raft", "citizen", 0},
      {"a raft carrying a soldier", "raft", "spear", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game::Game g = world(MEADOW, 2);
    // The killer's loot_on_kill goes to its bonus_income slot 4.
    g.players[1].mods.loot_on_kill = 5;
    const std::uint32_t id = g.spawn_unit(0, c.type, 2.5, 2.5);
    // raft_of names the raft's cargo type. The loot rule follows the cargo, so a raft carrying a
    // spear yields loot and one carrying a citizen does not.
    if (c.raft_of) g.um(id).raft_of = core::state::codec::intern(*c.raft_of);
    const double before = g.players[1].bonus_income[4];
    g.kill_unit(id, 1);
    EXPECT_EQ(g.players[1].bonus_income[4], before + c.loot);
  }
}

TEST(KillUnit, RaftTellsItsOwnerWhatWasLost) {
  game::Game g = world(MEADOW, 2);
  const std::uint32_t id = g.spawn_unit(0, "raft", 12.5, 10.5);
  g.um(id).raft_of = core::state::codec::intern("citizen");
  g.events.clear();
  g.kill_unit(id, 1);
  // The notice names the cargo by its display name, and the owner keeps a per-cargo key in
  // last_notice.
  const auto notices = events_of<ev::Notice>(g);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], (ev::Notice{.player = 0,
                                    .text = "Your Citizen was lost with its transport.",
                                    .level = NoticeLevel::warn}));
  EXPECT_TRUE(g.players[0].last_notice.contains("raft-lost-citizen"));

  // Lost to no one: no notice.
  const std::uint32_t other = g.spawn_unit(0, "raft", 12.5, 10.5);
  g.um(other).raft_of = core::state::codec::intern("citizen");
  g.events.clear();
  // With no killer, no notice is sent.
  g.kill_unit(other, -1);
  EXPECT_TRUE(events_of<ev::Notice>(g).empty());
}

TEST(KillUnit, CarrierRefundsItsProduction) {
  game::Game g = world(MEADOW, 2);
  const std::uint32_t id = g.spawn_unit(0, "aircraft_carrier", 12.5, 10.5);
  auto& u = g.um(id);
  // Three queued fighters paid 100, 40 and 7.5 in slot 2 and 1 each in slot 3. Though half done,
  // each is refunded in full: 147.5 and 3.
  for (double paid : {100.0, 40.0, 7.5}) {
    entities::queue_item::Unit item;
    item.line = "fighter";
    item.progress = 0.5;
    item.paid.slots[2] = paid;
    item.paid.slots[3] = 1;
    u.prod.push_back(item);
  }
  const auto res = g.players[0].res;
  g.kill_unit(id, 1);
  EXPECT_TRUE(g.u(id).prod.empty());
  EXPECT_EQ(g.players[0].res[2], res[2] + 147.5);
  EXPECT_EQ(g.players[0].res[3], res[3] + 3);
  // Slot 0 was never paid into, so it is unchanged.
  EXPECT_EQ(g.players[0].res[0], res[0]);
}

}  // namespace

}  // namespace game_lifecycle_test
