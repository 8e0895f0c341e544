// Selecting, the control groups, the formed groups, the shortcuts that move
// the camera, and the call for help.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "client/tests/session_fixture.hpp"

namespace session_selection_test {
namespace {

namespace gs = client::game::session;
namespace cmd = core::sim::commands::cmd;
namespace fx = client_world_fixture;
using core::sim::commands::NoticeLevel;
using session_fixture::Fixture;
using Ids = std::vector<std::uint32_t>;

// Ann's citizens 1 to 3, her hoplites 4 and 5 (group 7) and a spy 6 inside a
// building (group 7 as well), Bo's hoplite 9; Ann's barracks 20 and 21, a farm 22,
// Bo's barracks 29; a resource node 40.
struct World : Fixture {
  // Fills the session's own world mirror directly, so each test starts from this map without any
  // server traffic. Units take id, owner, type, x, z: citizen 2 stands at (2, 1), and hoplite 4 at
  // (4, 5).
  World() : Fixture(0, session_fixture::start_record(0, 40)) {
    auto& w = s().world;
    // Citizens at x = id, z = 1, so the centre of 1 and 2 is (1.5, 1), as `ControlGroups` checks.
    for (std::uint32_t id = 1; id <= 3; ++id) w.units.insert(id, fx::unit(id, 0, "citizen", id, 1));
    for (std::uint32_t id = 4; id <= 5; ++id) {
      auto u = fx::unit(id, 0, "hoplite", id, 5);
      u.group = 7;
      w.units.insert(id, u);
    }
    auto spy = fx::unit(6, 0, "spy", 6, 6);
    spy.group = 7;
    // Inside a building, the spy is left out of what a click on group 7 selects, and of the army
    // shortcuts.
    spy.inside = true;
    w.units.insert(6, spy);
    // Owner 1 is Bo. Clicking or grouping with this hoplite tests how foreign units are dropped.
    w.units.insert(9, fx::unit(9, 1, "hoplite", 20, 20));
    w.buildings.insert(20, fx::building(20, 0, "barracks", 10, 10));
    w.buildings.insert(21, fx::building(21, 0, "barracks", 26, 10));  // 16 to the east
    w.buildings.insert(22, fx::building(22, 0, "farm", 12, 12));
    w.buildings.insert(29, fx::building(29, 1, "barracks", 30, 30));
    // The only node. Picks of kind 2 find it, and id 41 finds nothing.
    w.nodes.insert({40, core::net::client_world::CNode{.id = 40, .x = 3, .z = 3}});
    w.groups.insert({7, core::net::client_world::CGroup{.id = 7, .num = 2}});
  }
};

// Kind codes: 0 is a unit, 1 a building, 2 a node, -1 nothing; any other code is read as a unit.
TEST(SessionSelection, PicksAndClicks) {
  struct Case {
    std::string name;
    Ids before;
    std::int32_t kind;
    std::uint32_t id;
    bool additive;
    Ids after;
  };
  // The grouped case gives {5, 4}: the clicked hoplite leads, and the spy in group 7 is absent
  // because it is inside.
  const std::vector<Case> cases{
      {"an additive click on a selected own unit removes it", {1, 2}, 0, 1, true, {2}},
      {"an additive click on another own unit appends it", {1, 2}, 0, 3, true, {1, 2, 3}},
      {"an additive click on an enemy selects it alone", {1, 2}, 0, 9, true, {9}},
      {"a click on a grouped unit selects its visible group, it first", {1}, 0, 5, false, {5, 4}},
      {"an additive click drops buildings and foreign units", {20}, 0, 1, true, {1}},
      {"an additive click on an own building of the type adds it", {20}, 1, 21, true, {20, 21}},
      {"a second one removes it", {20, 21}, 1, 21, true, {20}},
      {"a building of another type alone", {20}, 1, 22, true, {22}},
      {"a plain click on a building", {1, 2}, 1, 20, false, {20}},
      {"a node clears", {1, 2}, 2, 40, true, {}},
      {"nothing with additive keeps", {1, 2}, -1, 0, true, {1, 2}},
      {"nothing without it clears", {1, 2}, -1, 0, false, {}},
      {"an id the mirror lacks is nothing", {1, 2}, 0, 77, false, {}},
      {"any other kind is a unit", {}, 5, 3, false, {3}},
  };
  // A fresh World per case, since each pick rewrites the selection.
  for (const Case& c : cases) {
    World f;
    f.s().selection = c.before;
    f.s().select_pick(c.kind, c.id, c.additive);
    EXPECT_EQ(f.s().selection, c.after) << c.name;
  }
}

// `live_pick` corrects a pick against the mirror: building 1 does not exist, so (1, 1) becomes
// nothing; unit 20 does not exist, so (0, 20) becomes nothing; unknown kind 7 with unit 1 becomes
// a unit pick.
TEST(SessionSelection, LivePicksAndPicksFollowTheMirror) {
  World f;
  using P = std::pair<std::int32_t, std::uint32_t>;
  EXPECT_EQ(f.s().live_pick(-1, 5), (P{-1, 5}));
  EXPECT_EQ(f.s().live_pick(1, 20), (P{1, 20}));
  EXPECT_EQ(f.s().live_pick(1, 1), (P{-1, 1}));
  EXPECT_EQ(f.s().live_pick(2, 40), (P{2, 40}));
  EXPECT_EQ(f.s().live_pick(7, 1), (P{0, 1}));
  EXPECT_EQ(f.s().live_pick(0, 20), (P{-1, 20}));
  EXPECT_EQ(f.s().pick_unit(0, 1)->id, 1u);
  // The typed getters return null when the kind does not match or the id is absent.
  EXPECT_EQ(f.s().pick_unit(1, 1), nullptr);
  EXPECT_EQ(f.s().pick_building(1, 22)->type_id, "farm");
  EXPECT_EQ(f.s().pick_node(2, 40)->id, 40u);
  EXPECT_EQ(f.s().pick_node(2, 41), nullptr);
}

// Selecting drops attack-move to normal mode and closes the build menu, but a placement in
// progress survives.
TEST(SessionSelection, SelectingLeavesTargetingModesButNotPlacement) {
  World f;
  f.s().mode = gs::mode::AttackMove{};
  f.s().build_menu = true;
  f.s().select({1}, false, false);
  EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Normal{}));
  EXPECT_FALSE(f.s().build_menu);
  // Each `select` call bumps the version once, even when the selection stays the same.
  EXPECT_EQ(f.s().version, 1u);
  f.s().mode = gs::mode::Place{"farm", false};
  f.s().select({1}, false, false);  // nothing changed: still a step
  EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Place{"farm", false}));
  EXPECT_EQ(f.s().version, 2u);
  // Unknown id 99 is dropped, but the duplicate 3 and the given order are kept.
  f.s().select({3, 3, 99, 20}, false, false);
  EXPECT_EQ(f.s().selection, (Ids{3, 3, 20}));
}

TEST(SessionSelection, TheSelectedBuildingAndUnits) {
  World f;
  struct Case {
    Ids selection;
    std::optional<std::uint32_t> building;
    Ids buildings;
  };
  // A single building is returned even if foreign (29), but only own buildings of one type form
  // the list. Any mix of types, owners or units yields neither.
  for (const Case& c : std::vector<Case>{{{29}, 29, {}},
                                         {{20, 21}, 20, {20, 21}},
                                         {{20, 22}, std::nullopt, {}},
                                         {{20, 29}, std::nullopt, {}},
                                         {{1, 20}, std::nullopt, {}},
                                         {{20, 1}, std::nullopt, {}},
                                         {{}, std::nullopt, {}}}) {
    f.s().selection = c.selection;
    const auto* b = f.s().selected_building();
    EXPECT_EQ(b ? std::optional(b->id) : std::nullopt, c.building) << ::testing::PrintToString(c.selection);
    Ids got;
    for (const auto* x : f.s().selected_buildings()) got.push_back(x->id);
    EXPECT_EQ(got, c.buildings) << ::testing::PrintToString(c.selection);
  }
  // `selected_units` counts 9 and 1 (77 is unknown, 20 is a building). The own-only count leaves
  // out Bo's 9.
  f.s().selection = {9, 1, 77, 20};
  EXPECT_EQ(f.s().selected_units().size(), 2u);
  EXPECT_EQ(f.s().selected_own_units().size(), 1u);
}

TEST(SessionSelection, ControlGroups) {
  World f;
  // Assigning from an empty selection still posts the notice, but the group it makes cannot be
  // recalled.
  f.s().set_group(3);
  EXPECT_EQ(f.s().notices.back().text, "Group 3 assigned.");
  EXPECT_EQ(f.s().notices.back().level, NoticeLevel::info);
  EXPECT_FALSE(f.s().recall_group(3));
  EXPECT_FALSE(f.s().recall_group(8));  // never assigned

  f.s().selection = {2, 9, 1};
  // Negative keys are allowed. Bo's 9 is dropped and the order of the rest is kept.
  f.s().set_group(-4);
  EXPECT_EQ(f.s().control_groups.at(-4), (Ids{2, 1}));
  f.s().selection = {20};
  f.s().set_group(5);
  EXPECT_EQ(f.s().control_groups.at(5), (Ids{20}));
  f.s().selection = {29};
  f.s().set_group(5);  // a foreign building: an empty group, in its old place
  EXPECT_TRUE(f.s().control_groups.at(5).empty());
  // Groups keep first-assignment order (3, -4, 5), so reassigning 5 keeps it at index 2.
  EXPECT_EQ(f.s().control_groups.nth(2)->first, 5);
  EXPECT_TRUE(f.sound_names().empty());

  f.s().selection.clear();
  // The first recall only selects.
  EXPECT_TRUE(f.s().recall_group(-4));
  EXPECT_EQ(f.s().selection, (Ids{2, 1}));
  EXPECT_FALSE(f.s().camera_request);
  // Recalling while the group is already selected centres on its members: (2, 1) and (1, 1) give
  // (1.5, 1).
  EXPECT_TRUE(f.s().recall_group(-4));  // again: centres
  EXPECT_EQ(f.s().camera_request, (gs::Point{1.5, 1}));

  f.s().world.units.remove(1);
  f.s().world.units.remove(2);
  f.s().selection = {3};
  // With every member gone, the recall fails and leaves the current selection alone.
  EXPECT_FALSE(f.s().recall_group(-4));
  EXPECT_EQ(f.s().selection, (Ids{3}));
}

TEST(SessionSelection, FormedGroups) {
  World f;
  f.s().selection = {4, 5};
  // Both visible members selected gives the group id. Selecting part of the group or ungrouped
  // units gives 0.
  EXPECT_EQ(f.s().selected_group(), 7u);
  EXPECT_FALSE(f.s().group_name(7).empty());
  EXPECT_EQ(f.s().group_name(8), "");
  f.s().selection = {4};
  EXPECT_EQ(f.s().selected_group(), 0u);  // not the whole group
  f.s().selection = {1};
  EXPECT_EQ(f.s().selected_group(), 0u);

  f.s().selection = {5, 9, 1};
  // Only own units go into the command (Bo's 9 is dropped), in selection order.
  f.s().form_group();
  ASSERT_EQ(f.transport->sent.size(), 1u);
  EXPECT_EQ(std::get<cmd::Group>(f.transport->sent[0]).ids, (Ids{5, 1}));
  EXPECT_EQ(f.sound_names(), (std::vector<std::string>{"click", "click"}));
  f.s().ungroup_selected();
  EXPECT_EQ(std::get<cmd::Ungroup>(f.transport->sent.at(1)).ids, (Ids{5, 1}));
  EXPECT_EQ(f.sound_names().size(), 3u);
  f.s().selection = {9};
  // With only a foreign unit selected, neither call sends a command.
  f.s().form_group();
  f.s().ungroup_selected();
  EXPECT_EQ(f.transport->sent.size(), 2u);

  // A group without visible own members is named by its number alone.
  f.s().world.units.remove(4);
  f.s().world.units.remove(5);
  EXPECT_FALSE(f.s().group_name(7).empty());
}

TEST(SessionSelection, Shortcuts) {
  World f;
  // The clicked unit's type decides, not its owner: an enemy hoplite selects the viewer's
  // hoplites.
  f.s().select_same_type(9, std::nullopt);  // an enemy hoplite: Ann's hoplites
  EXPECT_EQ(f.s().selection, (Ids{4, 5}));
  f.s().select_same_type(1, data::util::OrderedSet<std::uint32_t>{3, 1});
  // The given set limits the candidates, but the result follows the mirror's order (1, 3), not the
  // set's (3, 1).
  EXPECT_EQ(f.s().selection, (Ids{1, 3}));
  f.s().select_same_type(20, std::nullopt);  // not a unit: nothing
  EXPECT_EQ(f.s().selection, (Ids{1, 3}));

  // Only the hoplites: citizens and the spy are left out.
  f.s().select_all_military();
  EXPECT_EQ(f.s().selection, (Ids{4, 5}));  // the spy is no army
  // A nonzero task counts as busy, so only hoplite 4 stays idle.
  f.s().world.units.get_mut(5)->task = 3;
  f.s().world.units.get_mut(4)->group = 0;  // a group would bring its members along
  f.s().select_idle_military();
  EXPECT_EQ(f.s().selection, (Ids{4}));
  // The camera moves to the idle unit found, hoplite 4 at (4, 5).
  EXPECT_EQ(f.s().camera_request, (gs::Point{4, 5}));

  // Task 0 makes all three citizens idle.
  for (std::uint32_t id : {1u, 2u, 3u}) f.s().world.units.get_mut(id)->task = 0;
  std::vector<std::uint32_t> cycled;
  // Each call moves to the next idle citizen and wraps after the last: 1, 2, 3, then 1 again.
  for (int i = 0; i < 4; ++i) {
    f.s().cycle_idle_citizen();
    cycled.push_back(f.s().selection.at(0));
  }
  EXPECT_EQ(cycled, (Ids{1, 2, 3, 1}));
  EXPECT_EQ(f.s().camera_request, (gs::Point{1, 1}));

  // Only the spy is left, inside its building.
  World none;
  for (std::uint32_t id : {1u, 2u, 3u, 4u, 5u}) none.s().world.units.remove(id);
  none.s().selection = {6};
  none.s().select_all_military();
  EXPECT_TRUE(none.s().selection.empty());
  none.s().cycle_idle_citizen();
  none.s().select_idle_military();
  // Each shortcut that finds nothing posts one notice, in the order called.
  ASSERT_EQ(none.s().notices.size(), 2u);
  EXPECT_EQ(none.s().notices[0].text, "No idle citizens.");
  EXPECT_EQ(none.s().notices[1].text, "No idle military units.");
}

TEST(SessionSelection, BuildingsNearPutTheClickedOneFirst) {
  World f;
  // A remembered building is not selected, though it stands 14 from 21, nearer than 20.
  auto ghost = fx::building(23, 0, "barracks", 12, 10);
  ghost.remembered = true;
  f.s().world.buildings.insert(23, ghost);
  f.s().world.buildings.insert(24, fx::building(24, 0, "barracks", 26, 27));  // 17 from 21
  // Barracks 20 lies 16 from 21 and is taken; 24 lies 17 away and is not. The farm is of another
  // type.
  f.s().select_buildings_near(21);
  EXPECT_EQ(f.s().selection, (Ids{21, 20}));
  f.s().select_buildings_near(29);  // Bo's: Ann's near it, without it
  // From Bo's 29 at (30, 30), Ann's 24 at (26, 27) is 5 away and is taken, while 21 at (26, 10) is
  // over 20 away. Bo's own barracks is not selected.
  EXPECT_EQ(f.s().selection, (Ids{24}));
  f.s().select_buildings_near(1);  // not a building: nothing
  EXPECT_EQ(f.s().selection, (Ids{24}));
}

TEST(SessionSelection, TheCameraGoesToTheCapitalTheAlertAndTheSelection) {
  World f;
  // With no alert recorded, the camera stays put.
  f.s().goto_alert();
  EXPECT_FALSE(f.s().camera_request);
  f.s().goto_capital();  // no capital, no city
  EXPECT_FALSE(f.s().camera_request);
  f.s().world.buildings.insert(30, fx::building(30, 0, "city", 2, 30));
  // With no capital flagged, any own city is selected.
  f.s().goto_capital();
  EXPECT_EQ(f.s().selection, (Ids{30}));
  auto capital = fx::building(31, 0, "city", 30, 2);
  capital.capital = true;
  f.s().world.buildings.insert(31, capital);
  f.s().goto_capital();
  // The flagged capital wins over the earlier city.
  EXPECT_EQ(f.s().selection, (Ids{31}));
  EXPECT_EQ(f.s().camera_request, (gs::Point{capital.x, capital.z}));

  f.s().last_alert = gs::Point{8, 9};
  f.s().goto_alert();
  EXPECT_EQ(f.s().camera_request, (gs::Point{8, 9}));
  f.s().selection = {1, 3, 20};
  f.s().center_on_selection();
  // Only units count toward the centre: citizens 1 and 3 give (2, 1), and barracks 20 is ignored.
  EXPECT_EQ(f.s().camera_request, (gs::Point{2, 1}));
  f.s().selection = {20};
  f.s().center_on_selection();
  // With no units selected, the building's own position is used.
  EXPECT_EQ(f.s().camera_request,
            (gs::Point{f.s().world.buildings.get(20)->x, f.s().world.buildings.get(20)->z}));
}

TEST(SessionSelection, CallingForHelpWaitsFifteenSecondsAndNeedsAPlace) {
  World f;
  f.s().last_help = f.time->get() - 800;  // perf_now reads the manual time too
  // 800 ms after the last call, 14.2 s remain, shown rounded up as 15.
  f.s().call_for_help();
  EXPECT_EQ(f.s().notices.back().text, "You can call for help again in 15 s.");
  f.s().last_help = f.time->get() - 14200;
  f.s().call_for_help();
  // 14.2 s after the last call, 0.8 s remain, rounded up to 1.
  EXPECT_EQ(f.s().notices.back().text, "You can call for help again in 1 s.");
  EXPECT_TRUE(f.transport->sent.empty());

  // Nowhere to call to: silently nothing, and the wait does not start.
  f.s().last_help = f.time->get() - 15000;
  f.s().call_for_help();
  EXPECT_TRUE(f.transport->sent.empty());
  EXPECT_EQ(f.s().notices.size(), 2u);

  f.s().camera_focus = gs::Point{1, 2};
  f.s().last_alert = gs::Point{5, 6};
  f.s().last_attack = f.time->get() - 30000;  // too long ago
  // The last attack was 30 s ago, too old, so the camera focus (1, 2) is used rather than the
  // alert place.
  f.s().call_for_help();
  ASSERT_EQ(f.transport->sent.size(), 1u);
  EXPECT_EQ(std::get<cmd::Help>(f.transport->sent[0]), (cmd::Help{.x = 1, .z = 2}));
  // `last_help` is set to now only once a call is actually sent.
  EXPECT_EQ(f.s().last_help, f.time->get());
  f.advance(15000);
  // At 29,999 ms the attack is still recent, so the call goes to the alert place (5, 6).
  f.s().last_attack = f.time->get() - 29999;
  f.s().call_for_help();
  EXPECT_EQ(std::get<cmd::Help>(f.transport->sent.at(1)), (cmd::Help{.x = 5, .z = 6}));
  EXPECT_EQ(f.sound_names(), (std::vector<std::string>{"click", "click"}));
}

TEST(SessionSelection, WhoCanBeCalledForHelp) {
  World f;
  auto& w = f.s().world;
  EXPECT_FALSE(f.s().can_call_help());  // all on teams of their own
  // Sharing a team with a living player makes a call possible.
  w.players[2].info.team = 0;
  EXPECT_TRUE(f.s().can_call_help());
  w.players[2].alive = false;
  EXPECT_FALSE(f.s().can_call_help());
  // A 4-by-4 relations matrix, read by the viewer's row: entry 0*4+1 is Ann's relation to Bo.
  w.relations = std::vector<std::uint8_t>(16, 0);
  (*w.relations)[0 * 4 + 1] = 2;
  EXPECT_TRUE(f.s().can_call_help());
  // A dead viewer cannot call, whatever the relations say.
  w.players[0].alive = false;
  EXPECT_FALSE(f.s().can_call_help());
  w.players[0].alive = true;
  w.relations->resize(1);  // a matrix too short for the viewer's row
  EXPECT_FALSE(f.s().can_call_help());
  Fixture onlooker(-1);
  EXPECT_FALSE(onlooker.s().can_call_help());

  // Each setter call bumps the version once, even when the second call just undoes the first.
  f.s().set_supply_rings(true);
  f.s().set_supply_rings(false);
  EXPECT_FALSE(f.s().supply_rings);
  EXPECT_EQ(f.s().version, 2u);
}

}  // namespace
}  // namespace session_selection_test
