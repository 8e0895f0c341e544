// The Session's selection queries and methods over the client's session
// fixture: own and foreign units, idle citizens and soldiers by their
// effective definition, group members, hosted aircraft, silos, prisons,
// the hover marker and the camera helpers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include "client/tests/session_fixture.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "data/src/data/units.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/session/session.hpp"
#include "gd/tests/session_host.hpp"

namespace session_select_test {
namespace {

using namespace godot;
namespace bind = gd::lib::bind;
namespace et = engine::testing;
namespace fx = client_world_fixture;
namespace types = ::data::data::types;
using gd::session::Session;

// Unlike the rules test, only units with no nation or an empty one are considered. On failure it
// falls back to "citizen" so the setup can still build units.
template <class Test>
std::string unit_where(Test&& test) {
  for (const auto& [id, def] : ::data::data::units::UNIT_DEFS())
    if (def.nation.value_or("").empty() && test(def)) return id;
  ADD_FAILURE() << "no such unit";
  return "citizen";
}

// Reads each entity Dictionary's "id" in array order, so the comparisons below also check the
// order.
std::vector<int64_t> ids(const Array& entities) {
  std::vector<int64_t> out;
  for (int64_t i = 0; i < entities.size(); ++i) out.push_back(int64_t(Dictionary(entities[i])["id"]));
  return out;
}

struct SessionSelect : session_host::SessionHost {
  // The fixture starts from start_record(0, 40) for player 0. play() hands the match to the
  // Session and returns the client session whose world and selection the cases edit directly.
  SessionSelect() : SessionHost(0, session_fixture::start_record(0, 40)) {}
  std::vector<int64_t> listed(const char* method, const std::vector<Variant>& args = {}) {
    return ids(call(method, args));
  }
  client::game::session::GameSession& play() { return take_match(); }
};

// Before a match, list queries are empty, the single-building query is nil, the group id is 0, and
// every action is a no-op that prints nothing from the library or the engine.
TEST_F(SessionSelect, WithoutAMatchEveryQueryIsEmpty) {
  for (const char* m : {"selected_units", "selected_own_units", "selected_captives", "idle_citizens",
                        "idle_military", "selected_buildings", "selected_silos"})
    EXPECT_EQ(Array(call(m)).size(), 0) << m;
  EXPECT_EQ(call("selected_building").get_type(), Variant::NIL);
  EXPECT_EQ(call("selected_group"), Variant(int64_t(0)));
  EXPECT_EQ(Array(call("group_members", {1})).size(), 0);
  EXPECT_EQ(call("group_name", {1}), Variant(String()));
  EXPECT_EQ(call("has_prison"), Variant(false));
  EXPECT_EQ(call("can_interact", {1}), Variant(false));
  EXPECT_EQ(call("recall_group", {1}), Variant(false));
  for (const char* m : {"clear_selection", "form_group", "goto_alert", "cycle_idle_citizen"}) call(m);
  call("jump_camera", {1.0, 2.0});
  call("set_hover_node", {7});
  EXPECT_EQ(host.count(et::Origin::library) + host.count(et::Origin::engine), 0u);
}

TEST_F(SessionSelect, QueriesOverAMixedArmy) {
  auto& g = play();
  auto& w = g.world;
  const std::string citizen = unit_where([](const types::UnitDef& d) { return d.line == "citizen"; });
  const std::string scout = unit_where([](const types::UnitDef& d) { return d.line == "scout"; });
  const std::string soldier = unit_where([](const types::UnitDef& d) {
    return d.cls != types::UnitClass::civilian && d.line != "scout" && !d.hide &&
           d.domain == types::Domain::land;
  });
  const std::string always = unit_where([](const types::UnitDef& d) {
    return d.cls != types::UnitClass::civilian && d.hide == types::Hide::always;
  });
  const std::string boat = unit_where([](const types::UnitDef& d) { return d.cargo.has_value(); });
  const std::string plane =
      unit_where([](const types::UnitDef& d) { return d.domain == types::Domain::air && !d.missile; });

  // Units 1-7 and 9-10 are player 0's and unit 8 is player 1's. Unit 2 has a task, 4 is a scout,
  // 5's kind is always hidden, and 9 and 10 both have air home 60.
  w.units.insert(1, fx::unit(1, 0, citizen, 5, 5));
  auto busy = fx::unit(2, 0, soldier, 6, 6);
  busy.task = 3;
  w.units.insert(2, busy);
  w.units.insert(3, fx::unit(3, 0, soldier, 6, 7));
  w.units.insert(4, fx::unit(4, 0, scout, 7, 7));
  w.units.insert(5, fx::unit(5, 0, always, 7, 8));
  // A soldier whose kind hides while idle (no row of the table has one).
  static types::UnitDef idle_hider = ::data::data::units::UNIT_DEFS().find(soldier)->second;
  idle_hider.hide = types::Hide::idle;
  auto hider = fx::unit(6, 0, soldier, 8, 8);
  hider.def = &idle_hider;
  w.units.insert(6, hider);
  auto carrying = fx::unit(7, 0, boat, 9, 9);
  // The boat carries a citizen, so by its effective definition it is an idle citizen.
  carrying.rider_type = w.units.get(1)->type_id;
  w.units.insert(7, carrying);
  w.units.insert(8, fx::unit(8, 1, soldier, 20, 20));  // Bo's
  auto based = fx::unit(9, 0, plane, 10, 10);
  based.air = core::net::client_world::CAir{.home = 60};
  w.units.insert(9, based);
  auto grounded = fx::unit(10, 0, soldier, 10, 11);
  grounded.air = core::net::client_world::CAir{.home = 60};
  w.units.insert(10, grounded);

  // Only 1 and the citizen-carrying boat 7 are idle citizens. Idle military leaves out the busy 2,
  // the scout 4, the always-hidden 5 and the foreign 8, but keeps the idle hider 6 and both units
  // with an air home.
  EXPECT_EQ(listed("idle_citizens"), (std::vector<int64_t>{1, 7}));
  EXPECT_EQ(listed("idle_military"), (std::vector<int64_t>{3, 6, 9, 10}));
  // Unit 10 has home 60 too, yet only the plane 9 is hosted there; an unused home is empty.
  EXPECT_EQ(listed("hosted_at", {60}), std::vector<int64_t>{9});
  EXPECT_EQ(listed("hosted_at", {61}), std::vector<int64_t>{});

  // Selection: foreign units are selected units but not own ones; an id
  // that left the mirror is in no query.
  g.selection = {8, 3, 99};
  EXPECT_EQ(listed("selected_units"), (std::vector<int64_t>{8, 3}));
  EXPECT_EQ(listed("selected_own_units"), std::vector<int64_t>{3});

  // Groups: 0 is no group; a member inside a building is left out, one
  // hiding from enemies is kept.
  for (std::uint32_t id : {3u, 6u, 10u}) w.units.get_mut(id)->group = 4;
  w.units.get_mut(10)->inside = true;
  w.units.get_mut(6)->hidden = true;
  EXPECT_EQ(listed("group_members", {0}), std::vector<int64_t>{});
  EXPECT_EQ(listed("group_members", {4}), (std::vector<int64_t>{3, 6}));
  EXPECT_EQ(listed("group_members", {(int64_t(1) << 32) + 4}), (std::vector<int64_t>{3, 6}));

  // Silos and prisons count only when built and the viewer's.
  auto silo = fx::building(50, 0, "missile_silo", 30, 30);
  auto unfinished = fx::building(51, 0, "missile_silo", 34, 30);
  unfinished.built = false;
  w.buildings.insert(50, silo);
  w.buildings.insert(51, unfinished);
  g.selection = {50, 51};
  EXPECT_EQ(listed("selected_silos"), std::vector<int64_t>{50});
  // has_prison stays false while the viewer's prison is unbuilt, even though player 1's built
  // prison 53 exists. It turns true once 52 is built.
  auto prison = fx::building(52, 0, "prison", 30, 34);
  prison.built = false;
  w.buildings.insert(52, prison);
  w.buildings.insert(53, fx::building(53, 1, "prison", 34, 34));
  EXPECT_EQ(call("has_prison"), Variant(false));
  w.buildings.get_mut(52)->built = true;
  EXPECT_EQ(call("has_prison"), Variant(true));
}

TEST_F(SessionSelect, HoverCameraAndSelectionChanges) {
  auto& g = play();
  auto& w = g.world;
  // A negative node leaves the version alone. Setting 7 twice raises the version only once, and
  // node 0 clears the hover.
  const uint64_t v0 = g.version;
  call("set_hover_node", {-5});
  EXPECT_EQ(g.version, v0);
  call("set_hover_node", {7});
  call("set_hover_node", {7});
  EXPECT_EQ(g.version, v0 + 1);
  EXPECT_EQ(g.hover_node, 7u);
  call("set_hover_node", {0});
  EXPECT_EQ(g.hover_node, std::nullopt);

  // With no last alert, goto_alert sets no camera request. With one, it copies the point without
  // raising the version. jump_camera sets the request and marks the session dirty.
  call("goto_alert");
  EXPECT_EQ(g.camera_request, std::nullopt);
  g.last_alert = client::game::session::Point{3, 4};
  const uint64_t v1 = g.version;
  call("goto_alert");
  EXPECT_EQ(g.camera_request, (client::game::session::Point{3, 4}));
  EXPECT_EQ(g.version, v1);
  call("jump_camera", {8.0, 9.0});
  EXPECT_EQ(g.camera_request, (client::game::session::Point{8, 9}));
  EXPECT_TRUE(g.dirty);

  w.units.insert(1, fx::unit(1, 0, "citizen", 5, 5));
  w.units.insert(2, fx::unit(2, 0, "citizen", 6, 5));
  w.units.insert(3, fx::unit(3, 0, "citizen", 30, 30));
  // A nil second argument selects every unit of unit 1's type, here 1, 2 and 3 in id order. An
  // array of visible ids limits the choice to those, here 1 and 3.
  call("select_same_type", {1, Variant()});
  EXPECT_EQ(g.selection, (std::vector<std::uint32_t>{1, 2, 3}));
  Array visible;
  visible.push_back(1);
  visible.push_back(3);
  call("select_same_type", {1, visible});
  EXPECT_EQ(g.selection, (std::vector<std::uint32_t>{1, 3}));
  call("clear_selection");
  EXPECT_TRUE(g.selection.empty());
  Array picked;
  picked.push_back(2);
  // A non-additive select replaces the cleared selection with just the picked unit 2.
  call("select", {picked, false, false});
  EXPECT_EQ(g.selection, std::vector<std::uint32_t>{2});
  // Empty ground with additive changes nothing.
  call("select_pick", {Variant(), true});
  EXPECT_EQ(g.selection, std::vector<std::uint32_t>{2});
  EXPECT_EQ(host.count(et::Origin::library) + host.count(et::Origin::engine), 0u);
}

}  // namespace
}  // namespace session_select_test
