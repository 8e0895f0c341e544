// Placing buildings with the live preview and the senate question, and
// training at the selected buildings.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "client/tests/session_fixture.hpp"
#include "core/src/defs.hpp"

namespace session_placement_test {
namespace {

namespace gs = client::game::session;
namespace cmd = core::sim::commands::cmd;
namespace fx = client_world_fixture;
using core::sim::commands::NoticeLevel;
using session_fixture::Fixture;
using Ids = std::vector<std::uint32_t>;

// A 40 × 40 grass map that is all Ann's land, with her citizens 1 (at 30,
// 30), 2 (at 5, 5) and 3 (at 8, 8), and a hoplite 4 beside the site.
struct Land : Fixture {
  // Filling every territory cell with 1 makes the whole map buildable land for seat 0; the refusal
  // tests fill it with 0 to undo this. With citizens false only the hoplite remains, so no unit
  // present can build.
  explicit Land(bool citizens = true) : Fixture(0, session_fixture::start_record(0, 40)) {
    auto& w = s().world;
    std::fill(w.territory.begin(), w.territory.end(), 1);
    if (citizens) {
      w.units.insert(1, fx::unit(1, 0, "citizen", 30, 30));
      w.units.insert(2, fx::unit(2, 0, "citizen", 5, 5));
      w.units.insert(3, fx::unit(3, 0, "citizen", 8, 8));
    }
    w.units.insert(4, fx::unit(4, 0, "hoplite", 20, 22));
    // The grid is rebuilt after the world's contents change, as the senate test also does after
    // inserting its cities.
    w.rebuild_building_grid();
  }
  // at() throws when fewer commands were sent, and std::get throws when the command at i is not a
  // Build, so a wrong count or order fails the test instead of reading another command.
  const cmd::Build& build(std::size_t i) { return std::get<cmd::Build>(transport->sent.at(i)); }
};

TEST(SessionPlacement, ConfirmingSendsBuildWithTheNearestBuilders) {
  Land f;
  // The menu is opened first to show that starting a placement leaves it open and raises the
  // version once.
  f.s().build_menu = true;
  f.s().start_placement("barracks");
  EXPECT_EQ(f.s().version, 1u);
  EXPECT_TRUE(f.s().build_menu);
  f.s().update_placement(20.5, 20.5);
  ASSERT_TRUE(f.s().placement);
  EXPECT_TRUE(f.s().placement->allowed);
  const gs::Point centre = f.s().placement->centre;
  const double half = core::defs::building_def("barracks").size / 2;
  // The centre is the corner plus half the footprint on each axis; for a footprint of 4, a corner
  // at (18, 18) gives a centre of (20, 20).
  EXPECT_EQ(centre, (gs::Point{f.s().placement->corner.first + half, f.s().placement->corner.second + half}));

  // With shift: the two nearest citizens go, and placing goes on.
  f.s().confirm_placement(true, 20.5, 20.5);
  ASSERT_EQ(f.transport->sent.size(), 1u);
  EXPECT_EQ(f.build(0).ids, (Ids{1, 3}));
  EXPECT_EQ(f.build(0).building, "barracks");
  EXPECT_EQ(f.build(0).x, centre.first);
  EXPECT_EQ(f.build(0).z, centre.second);
  EXPECT_EQ(f.build(0).queue, true);
  // Shift keeps the Place mode and the preview, and the order is sent with queue set.
  EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Place{"barracks", false}));
  EXPECT_TRUE(f.s().placement);
  EXPECT_TRUE(f.s().build_menu);
  // Each accepted placement leaves one WORK marker at the building's centre, plays one click and
  // raises the version once more.
  ASSERT_EQ(f.s().markers.size(), 1u);
  EXPECT_EQ(f.s().markers[0].kind, gs::CommandMarker::WORK);
  EXPECT_EQ(f.s().markers[0].x, centre.first);
  EXPECT_EQ(f.sound_names(), std::vector<std::string>{"click"});
  EXPECT_EQ(f.s().version, 2u);

  // Selected builders go themselves (the hoplite cannot build); without
  // shift the placement ends.
  f.s().selection = {4, 2};
  f.s().confirm_placement(false, 20.5, 20.5);
  EXPECT_EQ(f.build(1).ids, (Ids{2}));
  EXPECT_EQ(f.build(1).queue, false);
  EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Normal{}));
  EXPECT_FALSE(f.s().placement);
  EXPECT_FALSE(f.s().build_menu);

  // Outside the placement mode nothing happens.
  f.s().confirm_placement(false, 20.5, 20.5);
  f.s().update_placement(20.5, 20.5);
  EXPECT_EQ(f.transport->sent.size(), 2u);
  EXPECT_FALSE(f.s().placement);
}

TEST(SessionPlacement, BuildersAndRefusals) {
  {
    Land f;
    // With only citizen 1 left, one builder is sent rather than the two that shift would pick.
    f.s().world.units.remove(2);
    f.s().world.units.remove(3);
    f.s().start_placement("barracks");
    f.s().confirm_placement(false, 20.5, 20.5);
    EXPECT_EQ(f.build(0).ids, (Ids{1}));
  }
  {
    // Without citizens the order is refused with a warning and no sound, and the mode stays Place
    // so the player can try again.
    Land f(false);
    f.s().start_placement("barracks");
    f.s().confirm_placement(false, 20.5, 20.5);
    EXPECT_TRUE(f.transport->sent.empty());
    ASSERT_EQ(f.s().notices.size(), 1u);
    EXPECT_EQ(f.s().notices[0].text, "You need citizens to construct buildings.");
    EXPECT_EQ(f.s().notices[0].level, NoticeLevel::warn);
    EXPECT_TRUE(f.sound_names().empty());
    EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Place{"barracks", false}));
  }
  {
    Land f;
    // Territory 0 everywhere makes the site refused, and the mode again stays Place.
    std::fill(f.s().world.territory.begin(), f.s().world.territory.end(), 0);
    f.s().start_placement("barracks");
    f.s().confirm_placement(false, 20.5, 20.5);
    EXPECT_TRUE(f.transport->sent.empty());
    EXPECT_EQ(f.s().notices.at(0).text, "Must be inside your territory");
    EXPECT_TRUE(f.sound_names().empty());
    EXPECT_TRUE(std::holds_alternative<gs::mode::Place>(f.s().mode));
  }
  {
    // Seat -1 watches the match: a preview still appears, but it is never allowed and gives its
    // reason.
    Fixture onlooker(-1);
    onlooker.s().start_placement("barracks");
    onlooker.s().update_placement(3, 3);
    EXPECT_EQ(onlooker.s().placement->reason, "Spectating");
    EXPECT_FALSE(onlooker.s().placement->allowed);
  }
}

TEST(SessionPlacement, ASenateAwayFromTheCapitalAsksFirst) {
  Land f;
  auto& w = f.s().world;
  // The senate question is asked here with the viewer at age 2, with a capital city and a second
  // city 28 tiles along x.
  w.me_player->age = 2;
  auto capital = fx::building(30, 0, "city", 2, 2);
  capital.capital = true;
  capital.name = "Roma";
  auto town = fx::building(31, 0, "city", 30, 2);
  town.name = "Pisa";
  w.buildings.insert(30, capital);
  w.buildings.insert(31, town);
  w.rebuild_building_grid();

  f.s().start_placement("senate");
  f.s().build_menu = true;
  // The point (33.5, 8.5) lies near Pisa at (30, 2), far from the capital at (2, 2).
  f.s().confirm_placement(false, 33.5, 8.5);
  // gtest evaluates the streamed message only when the assertion fails, so notices[0] is read only
  // when a notice exists.
  ASSERT_TRUE(f.s().notices.empty()) << f.s().notices[0].text;
  EXPECT_TRUE(f.transport->sent.empty());
  ASSERT_TRUE(f.s().senate_prompt);
  EXPECT_EQ(f.s().senate_prompt->capital, "Roma");
  EXPECT_EQ(f.s().senate_prompt->city, "Pisa");
  EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Normal{}));
  EXPECT_FALSE(f.s().build_menu);
  // The prompt holds the full Build order, which answering yes must send unchanged.
  const cmd::Build asked = f.s().senate_prompt->command;

  // Answering yes sends that order, marks it and clicks, then clears the prompt; a second answer
  // finds nothing and sends nothing.
  f.s().answer_senate_prompt(true);
  ASSERT_EQ(f.transport->sent.size(), 1u);
  EXPECT_EQ(f.build(0), asked);
  EXPECT_EQ(f.s().markers.back().x, asked.x);
  EXPECT_EQ(f.sound_names(), std::vector<std::string>{"click"});
  EXPECT_FALSE(f.s().senate_prompt);
  f.s().answer_senate_prompt(true);  // nothing pending
  EXPECT_EQ(f.transport->sent.size(), 1u);

  f.s().start_placement("senate");
  f.s().confirm_placement(false, 33.5, 8.5);
  ASSERT_TRUE(f.s().senate_prompt);
  // Answering no drops the order: the count stays at the one sent before.
  f.s().answer_senate_prompt(false);
  EXPECT_FALSE(f.s().senate_prompt);
  EXPECT_EQ(f.transport->sent.size(), 1u);

  // In the capital's own city it goes at once.
  f.s().start_placement("senate");
  // The point is about 15 tiles from the capital at (2, 2) and about 23 from Pisa at (30, 2), and
  // it is sent without a question.
  f.s().confirm_placement(false, 10.5, 14.5);
  ASSERT_TRUE(f.s().notices.empty()) << f.s().notices[0].text;
  EXPECT_FALSE(f.s().senate_prompt);
  EXPECT_EQ(f.transport->sent.size(), 2u);
}

TEST(SessionPlacement, ThePreviewMarksItselfDirtyOnlyWhenItsVerdictChanges) {
  Land f;
  f.s().start_placement("barracks");
  f.s().update_placement(20.5, 20.5);
  EXPECT_TRUE(f.s().dirty);
  f.s().dirty = false;
  // Moving while the verdict stays allowed leaves dirty unset, yet the corner still follows the
  // new centre.
  f.s().update_placement(21.5, 20.5);  // moved, still allowed
  EXPECT_FALSE(f.s().dirty);
  const double half = core::defs::building_def("barracks").size / 2;
  EXPECT_EQ(f.s().placement->corner.first, f.s().placement->centre.first - half);
  // Taking away the territory flips the verdict to refused, which marks the session dirty.
  std::fill(f.s().world.territory.begin(), f.s().world.territory.end(), 0);
  f.s().update_placement(21.5, 20.5);
  EXPECT_TRUE(f.s().dirty);
  EXPECT_FALSE(f.s().placement->allowed);
  f.s().cancel_placement();
  EXPECT_FALSE(f.s().placement);
  EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Normal{}));

  // A woodcutter on open grass: no trees, no wood, also without depletion.
  for (auto mode :
       {std::optional<core::sim::depletion::Depletion>{}, std::optional(core::sim::depletion::Depletion::off),
        std::optional(core::sim::depletion::Depletion::fast)}) {
    Land g;
    g.s().world.settings.depletion = mode;
    g.s().start_placement("woodcutter");
    g.s().update_placement(20.5, 20.5);
    ASSERT_TRUE(g.s().placement->forest);
    EXPECT_TRUE(g.s().placement->forest->trees.empty());
    EXPECT_TRUE(g.s().placement->forest->nearby.empty());
    EXPECT_EQ(g.s().placement->forest->wood, 0);
  }
}

TEST(SessionPlacement, TheForestOfAPlannedCamp) {
  // Forest tiles around (10, 10); an older camp at (14, 10) keeps what it
  // shares.
  Land f;
  auto& map = f.s().world.map;
  for (std::size_t z = 5; z < 16; ++z) {
    // Tiles are stored row by row, so (x, z) is at z times the map width plus x; the loops cover x
    // 5 to 19 and z 5 to 15.
    for (std::size_t x = 5; x < 20; ++x) map.tiles[z * map.w + x] = data::map::terrain::TILE_FOREST;
  }
  const gs::ForestReach alone = f.s().forest_at(10.5, 10.5);
  EXPECT_FALSE(alone.trees.empty());
  EXPECT_TRUE(alone.nearby.empty());
  EXPECT_TRUE(std::isinf(alone.wood));  // no depletion: endless
  f.s().world.settings.depletion = core::sim::depletion::Depletion::moderate;
  // The older camp belongs to seat 1, not the viewer, and still claims the trees it shares with
  // the planned site.
  f.s().world.buildings.insert(50, fx::building(50, 1, "woodcutter", 13, 9));
  const gs::ForestReach shared = f.s().forest_at(10.5, 10.5);
  EXPECT_LT(shared.trees.size(), alone.trees.size());
  // Trees the older camp keeps move from trees to nearby, so the two lists together are exactly
  // the trees found alone.
  EXPECT_EQ(shared.trees.size() + shared.nearby.size(), alone.trees.size());
  // Under moderate depletion each tree left to the new camp counts for 200 wood.
  EXPECT_EQ(shared.wood, 200.0 * static_cast<double>(shared.trees.size()));
}

TEST(SessionPlacement, TheBuildMenu) {
  Land f;
  // Each toggle raises the version once: 1 after opening, 2 after closing.
  f.s().toggle_build_menu();
  EXPECT_TRUE(f.s().build_menu);
  EXPECT_EQ(f.s().version, 1u);
  f.s().toggle_build_menu();
  EXPECT_FALSE(f.s().build_menu);
  EXPECT_EQ(f.s().version, 2u);
  f.s().start_placement("farm");
  f.s().update_placement(20.5, 20.5);
  f.s().close_build_menu();
  EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Normal{}));
  EXPECT_FALSE(f.s().placement);
  // Starting the placement makes 3 and closing the menu adds two, giving 5; moving the preview
  // added none.
  EXPECT_EQ(f.s().version, 5u);  // start, then two for the mode it left
  // With the mode already Normal, cancelling changes nothing, not even the version.
  f.s().cancel_placement();
  EXPECT_EQ(f.s().version, 5u);
}

TEST(SessionTraining, TrainingRotatesOverTheLeastLoadedBuildings) {
  Land f;
  auto& w = f.s().world;
  // Three barracks owned by seat 0, at x equal to their ids along z 30.
  for (std::uint32_t id : {20u, 21u, 22u}) w.buildings.insert(id, fx::building(id, 0, "barracks", id, 30));
  f.s().selection = {20, 21, 22};
  std::vector<std::uint32_t> at;
  for (int i = 0; i < 4; ++i) {
    f.s().train_selected("spear");
    at.push_back(std::get<cmd::Train>(f.transport->sent.back()).building);
  }
  // Each order goes to the least loaded building; after one order each, ties fall to 20 again, the
  // first in the selection.
  EXPECT_EQ(at, (Ids{20, 21, 22, 20}));
  EXPECT_EQ(std::get<cmd::Train>(f.transport->sent.back()),
            (cmd::Train{.building = 20, .unit = "spear", .count = 1}));
  EXPECT_EQ(f.sound_names().size(), 4u);
  // The provisional entries show the viewer's own variant of the line.
  ASSERT_EQ(w.buildings.get(20)->queue.size(), 2u);
  EXPECT_EQ(w.buildings.get(20)->queue[0].kind, std::string(w.me_player->variant_for("spear")));

  // A full queue is skipped; all full: the selection's building anyway.
  for (std::uint32_t id : {20u, 21u}) w.buildings.get_mut(id)->queue.resize(5);
  f.s().train_selected("spear");
  EXPECT_EQ(std::get<cmd::Train>(f.transport->sent.back()).building, 22u);
  w.buildings.get_mut(22)->queue.resize(5);
  // With every queue full, the order goes to building 20, the first selected, without adding a
  // provisional entry.
  f.s().train_selected("spear");
  EXPECT_EQ(std::get<cmd::Train>(f.transport->sent.back()).building, 20u);
  EXPECT_EQ(w.buildings.get(20)->queue.size(), 5u);  // no provisional entry there

  // Nothing selected, or nothing but units: nothing.
  const auto sent = f.transport->sent.size();
  // A citizen alone in the selection has no building to train at, so nothing is sent.
  f.s().selection = {1};
  f.s().train_selected("spear");
  EXPECT_EQ(f.transport->sent.size(), sent);
}

TEST(SessionTraining, WhatBuildingsTrainAndUnitNames) {
  Land f;
  auto& w = f.s().world;
  w.buildings.insert(40, fx::building(40, 0, "fort", 30, 30));
  // listed reports whether the fort's training list includes prisoner_transport under the current
  // settings.
  const auto listed = [&] {
    const auto list = f.s().trains_of("fort");
    return std::find(list.begin(), list.end(), "prisoner_transport") != list.end();
  };
  EXPECT_FALSE(listed());
  f.s().selection = {40};
  f.s().train_selected("prisoner_transport");
  EXPECT_TRUE(w.buildings.get(40)->queue.empty());  // not a candidate: sent at the fort, not shown
  // Turning on tactics adds prisoner_transport to the list, so the next order adds a provisional
  // entry.
  w.settings.tactics = true;
  EXPECT_TRUE(listed());
  f.s().train_selected("prisoner_transport");
  EXPECT_EQ(w.buildings.get(40)->queue.size(), 1u);
  EXPECT_TRUE(f.s().trains_of("no_such").empty());

  // Indices 2 and 3 follow because both prisoner_transport orders were sent first, at indices 0
  // and 1.
  f.s().cancel_queue(40, 2);
  f.s().research(40, "masonry");
  EXPECT_EQ(std::get<cmd::Cancel>(f.transport->sent.at(2)), (cmd::Cancel{.building = 40, .index = 2}));
  EXPECT_EQ(std::get<cmd::Research>(f.transport->sent.at(3)),
            (cmd::Research{.building = 40, .tech = "masonry"}));

  // A transport's name depends on its owner's age and names its rider type.
  auto raft = fx::unit(60, 0, "galley", 1, 1);
  raft.rider_type = "hoplite";
  struct Case {
    double age;
    std::string name;
  };
  for (const Case& c : std::vector<Case>{{2, "Transport galley carrying Hoplite"},
                                         {3, "Transport barge carrying Hoplite"},
                                         {6, "Steam transport carrying Hoplite"},
                                         {8, "Landing craft carrying Hoplite"}}) {
    w.players[0].age = c.age;
    EXPECT_EQ(f.s().unit_name(raft), c.name);
  }
  // An owner outside the player list counts as age 1, and an unknown rider type is shown as its
  // raw id.
  raft.owner = 9;  // outside the player list: age 1
  raft.rider_type = "no_such";
  EXPECT_EQ(f.s().unit_name(raft), "Transport galley carrying no_such");
  EXPECT_EQ(f.s().unit_name(*w.units.get(4)), "Hoplite");
}

}  // namespace
}  // namespace session_placement_test
