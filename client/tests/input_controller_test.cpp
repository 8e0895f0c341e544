// The input controller on a scripted view whose screen pixels are world
// points one to one: taps, boxes, double clicks, the formation drag, keys,
// edge scrolling, the wheel, the minimap and the hover.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/input/input_controller.hpp"
#include "client/tests/session_fixture.hpp"
#include "data/src/util/edge_scroll.hpp"

namespace input_controller_test {
namespace {

namespace ic = client::input::input_controller;
namespace gs = client::game::session;
namespace cmd = core::sim::commands::cmd;
namespace fx = client_world_fixture;
using Ids = std::vector<std::uint32_t>;

// Ground is the screen point itself, except where `off_ground` says; picks
// are scripted by point; rectangles find the mirror's units.
struct View final : ic::InputView {
  // Points to the session, so units_in_rect can read the world's units.
  gs::GameSession* s = nullptr;
  bool off_ground = false;
  // Maps a screen point to the pair pick returns. In the scene 0 marks a unit, 1 a building and 2
  // the node the hover reports. Unlisted points give {-1, 0}.
  std::map<std::pair<double, double>, std::pair<std::int32_t, std::uint32_t>> picks;
  // Counts pick calls, so the hover test can see whether the throttle asked at all.
  int pick_calls = 0;

  std::optional<ic::Ground> screen_to_world(double x, double y) override {
    if (off_ground) return std::nullopt;
    return ic::Ground{x, y};
  }
  std::pair<std::int32_t, std::uint32_t> pick(double x, double y, std::optional<double> radius) override {
    // The controller is expected to pass no radius in these tests.
    EXPECT_FALSE(radius);
    ++pick_calls;
    const auto it = picks.find({x, y});
    return it == picks.end() ? std::pair<std::int32_t, std::uint32_t>{-1, 0} : it->second;
  }
  // The box includes its edges and takes its corners in either order. The world's z serves as the
  // screen y.
  std::vector<std::uint32_t> units_in_rect(double x0, double y0, double x1, double y1) override {
    std::vector<std::uint32_t> out;
    for (const auto& u : s->world.units) {
      if (u.x >= std::min(x0, x1) && u.x <= std::max(x0, x1) && u.z >= std::min(y0, y1) &&
          u.z <= std::max(y0, y1))
        out.push_back(u.id);
    }
    return out;
  }
  data::util::OrderedSet<std::uint32_t> units_on_screen() override {
    data::util::OrderedSet<std::uint32_t> out;
    for (const auto& u : s->world.units) {
      // Only units with x under 100 are on screen, which keeps hoplite 4 at x 150 out of
      // double-click selections.
      if (u.x < 100) out.insert(u.id);
    }
    return out;
  }
  std::optional<ic::Ground> minimap_to_world(double x, double y) override {
    // The minimap is a tenth of the world, so (3, 4) is (30, 40).
    return ic::Ground{x * 10, y * 10};
  }
};

// Ann's citizens 1 and 2 at (10, 10) and (12, 10), hoplites 3 and 4 at
// (20, 10) and (150, 10) (off screen), a spy 5 at (10, 30); Bo's hoplite 9
// at (40, 40); Ann's barracks 20 and 21 side by side.
struct Scene : session_fixture::Fixture {
  View view;
  // The input reads the fixture's clock, so advance() moves the double-click, hover and edge
  // timers.
  ic::Input in{client::clock::Clock(time)};
  Scene() : Fixture(0, session_fixture::start_record(0, 200)) {
    view.s = &s();
    auto& w = s().world;
    w.units.insert(1, fx::unit(1, 0, "citizen", 10, 10));
    w.units.insert(2, fx::unit(2, 0, "citizen", 12, 10));
    w.units.insert(3, fx::unit(3, 0, "hoplite", 20, 10));
    w.units.insert(4, fx::unit(4, 0, "hoplite", 150, 10));
    w.units.insert(5, fx::unit(5, 0, "spy", 10, 30));
    // Relations form a 4 × 4 matrix. A 1 in both directions puts Ann and Bo at war.
    w.relations = std::vector<std::uint8_t>(16, 0);
    (*w.relations)[0 * 4 + 1] = (*w.relations)[1 * 4 + 0] = 1;  // at war with Bo
    w.units.insert(9, fx::unit(9, 1, "hoplite", 40, 40));
    w.buildings.insert(20, fx::building(20, 0, "barracks", 60, 60));
    w.buildings.insert(21, fx::building(21, 0, "barracks", 64, 60));
    view.picks[{10, 10}] = {0, 1};
    view.picks[{20, 10}] = {0, 3};
    view.picks[{40, 40}] = {0, 9};
    view.picks[{61, 61}] = {1, 20};
    view.picks[{5, 5}] = {2, 77};
  }
  // Uses pointer 1 unless told otherwise.
  ic::PointerEvent ev(double x, double y, std::int32_t button = 0, bool shift = false, std::int64_t id = 1) {
    return {.id = id, .x = x, .y = y, .button = button, .shift = shift};
  }
  // The release carries no shift, so any shift effect must come from the press.
  void click(double x, double y, bool shift = false) {
    in.pointer_down(s(), view, ev(x, y, 0, shift));
    in.pointer_up(s(), view, ev(x, y));
  }
  void drag(double x0, double y0, double x1, double y1, bool shift = false, std::int32_t button = 0) {
    in.pointer_down(s(), view, ev(x0, y0, button, shift));
    in.pointer_move(s(), view, ev(x1, y1));
    in.pointer_up(s(), view, ev(x1, y1));
  }
};

TEST(InputPointer, TapsAndBoxes) {
  {
    Scene f;
    f.in.pointer_down(f.s(), f.view, f.ev(10, 10));
    // Seven pixels stays under the box threshold, so this is a tap, taken at the release point.
    f.in.pointer_move(f.s(), f.view, f.ev(17, 10));  // 7 px: still a tap
    f.in.pointer_up(f.s(), f.view, f.ev(17, 10));
    EXPECT_FALSE(f.in.box);
    EXPECT_TRUE(f.in.take_input_actions().empty());
    EXPECT_EQ(f.s().selection, Ids{});  // the tap at (17, 10) picked nothing
  }
  {
    Scene f;
    f.in.pointer_down(f.s(), f.view, f.ev(0, 0));
    // Eight pixels opens a box.
    f.in.pointer_move(f.s(), f.view, f.ev(8, 0));  // 8 px: a box opens
    ASSERT_TRUE(f.in.box);
    EXPECT_EQ(f.in.selection_box(), (ic::SelectionBox{0, 0, 8, 0}));
    // Back within 4 px of the press, the release selects nothing and keeps the earlier selection.
    f.in.pointer_move(f.s(), f.view, f.ev(3, 4));  // back within 4 px
    f.s().selection = {3};
    f.in.pointer_up(f.s(), f.view, f.ev(3, 4));
    EXPECT_EQ(f.s().selection, Ids{3});  // nothing selected by it
    const auto actions = f.in.take_input_actions();
    // The first action names the box, and the drag ends with an empty Box.
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(ic::action_name(actions[0]), "box");
    EXPECT_EQ(std::get<ic::action::Box>(actions[2]), ic::action::Box{});
  }
  struct Case {
    std::string name;
    double x0, y0, x1, y1;
    bool shift;
    Ids before, after;
  };
  // A box holding soldiers takes only them over citizens, and the spy likewise wins over citizens.
  // With shift at the press the box toggles: 1 goes, 2 comes in and 3 stays.
  for (const Case& c : std::vector<Case>{
           {"citizens and a hoplite: the hoplite", 5, 5, 25, 15, false, {}, {3}},
           {"citizens alone: both", 5, 5, 15, 15, false, {}, {1, 2}},
           {"citizens and an always-hidden spy: the spy", 5, 5, 15, 35, false, {}, {5}},
           {"shift at the press toggles", 5, 5, 15, 15, true, {1, 3}, {3, 2}},
       }) {
    Scene f;
    f.s().selection = c.before;
    f.drag(c.x0, c.y0, c.x1, c.y1, c.shift);
    EXPECT_EQ(f.s().selection, c.after) << c.name;
  }
}

TEST(InputPointer, DoubleClicks) {
  Scene f;
  f.click(20, 10);
  EXPECT_EQ(f.s().selection, Ids{3});
  f.advance(300);
  // A second click within the window selects own units of the same type on screen, and hoplite 4
  // at x 150 is not.
  f.click(20, 10);  // own hoplites on screen: 4 is not
  EXPECT_EQ(f.s().selection, Ids{3});
  f.s().world.units.get_mut(4)->x = 50;
  f.advance(100);
  // A click after a double starts a new pair, so it is single.
  f.click(20, 10);  // a third click is single again
  EXPECT_EQ(f.s().selection, Ids{3});
  f.advance(100);
  f.click(20, 10);
  EXPECT_EQ(f.s().selection, (Ids{3, 4}));

  f.advance(1000);
  f.click(61, 61);
  // At 349 ms it is still a double, which takes both barracks.
  f.advance(349);
  f.click(61, 61);
  EXPECT_EQ(f.s().selection, (Ids{20, 21}));

  // An enemy twice: a single click each time.
  f.advance(1000);
  f.click(40, 40);
  f.advance(100);
  f.click(40, 40);
  EXPECT_EQ(f.s().selection, Ids{9});

  // Too slow: two single clicks.
  f.advance(1000);
  f.click(20, 10);
  // At 350 ms the window has passed.
  f.advance(350);
  f.click(20, 10);
  EXPECT_EQ(f.s().selection, Ids{3});
}

TEST(InputPointer, TheSecondaryButton) {
  {
    // On an entity: no drag, the command goes at once.
    Scene f;
    f.s().selection = {3};
    // A secondary press on an enemy attacks at once, with shift queueing it, and holds no drag.
    f.in.pointer_down(f.s(), f.view, f.ev(40, 40, 2, true));
    ASSERT_EQ(f.transport->sent.size(), 1u);
    EXPECT_EQ(std::get<cmd::Attack>(f.transport->sent[0]).queue, true);
    EXPECT_FALSE(f.in.rmb);
  }
  {
    // On the ground: the command goes at the release, at the press point.
    Scene f;
    f.s().selection = {3};
    f.in.pointer_down(f.s(), f.view, f.ev(100, 100, 2));
    EXPECT_TRUE(f.transport->sent.empty());
    // A move under 0.6 keeps it a plain move to the press point.
    f.in.pointer_move(f.s(), f.view, f.ev(100.5, 100.3));  // within 0.6: no facing
    EXPECT_FALSE(f.s().formation);
    f.in.pointer_up(f.s(), f.view, f.ev(100.5, 100.3));
    EXPECT_EQ(std::get<cmd::Move>(f.transport->sent.at(0)),
              (cmd::Move{.ids = {3}, .x = 100, .z = 100, .queue = false, .attack_move = false}));

    f.in.pointer_down(f.s(), f.view, f.ev(100, 100, 2));
    // A drag of (3, 4) shows the formation. The facing is atan2 of the x step then the y step.
    f.in.pointer_move(f.s(), f.view, f.ev(103, 104));
    ASSERT_TRUE(f.s().formation);
    f.in.pointer_up(f.s(), f.view, f.ev(103, 104));
    EXPECT_FALSE(f.s().formation);
    const auto& move = std::get<cmd::Move>(f.transport->sent.at(1));
    EXPECT_EQ(move.x, 100);
    ASSERT_TRUE(move.face);
    EXPECT_NEAR(*move.face, std::atan2(3.0, 4.0), 1e-12);
  }
  {
    Scene f;
    f.s().set_mode(gs::mode::Place{"farm", false});
    // In place mode a secondary press returns to normal mode and sends nothing.
    f.in.pointer_down(f.s(), f.view, f.ev(100, 100, 2));
    EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Normal{}));
    EXPECT_TRUE(f.transport->sent.empty());
  }
  {
    // A cancelled drag leaves nothing behind.
    Scene f;
    f.s().selection = {3};
    f.in.pointer_down(f.s(), f.view, f.ev(100, 100, 2));
    f.in.pointer_move(f.s(), f.view, f.ev(105, 100));
    // A cancel drops the held drag and the formation, and ends with an empty Box.
    f.in.pointer_cancel(f.s(), 1);
    EXPECT_FALSE(f.in.rmb);
    EXPECT_FALSE(f.s().formation);
    EXPECT_TRUE(f.transport->sent.empty());
    EXPECT_EQ(std::get<ic::action::Box>(f.in.take_input_actions().back()), ic::action::Box{});
  }
}

TEST(InputPointer, MiddleDragPansAndTheHoverIsThrottled) {
  Scene f;
  // Button 1 pans against the drag: a move of (+4, -3) pans (-4, 3).
  f.in.pointer_down(f.s(), f.view, f.ev(10, 10, 1));
  f.in.pointer_move(f.s(), f.view, f.ev(14, 7));
  EXPECT_EQ(std::get<ic::action::PanWorld>(f.in.take_input_actions().at(0)), (ic::action::PanWorld{-4, 3}));
  f.in.pointer_up(f.s(), f.view, f.ev(14, 7));
  EXPECT_FALSE(f.in.pan_held);

  // The hover is asked at most once per 60 ms, and the session's version steps only when the
  // hovered node changes.
  f.advance(60);
  f.in.pointer_move(f.s(), f.view, f.ev(5, 5));
  EXPECT_EQ(f.s().hover_node, 77u);
  EXPECT_EQ(f.s().version, 1u);
  f.in.pointer_move(f.s(), f.view, f.ev(6, 6));  // within 60 ms: not asked
  EXPECT_EQ(f.s().hover_node, 77u);
  f.advance(60);
  const int calls = f.view.pick_calls;
  f.in.pointer_move(f.s(), f.view, f.ev(5, 5));  // the same node: no step
  // Asked again after 60 ms, the same node leaves the version as it was.
  EXPECT_EQ(f.view.pick_calls, calls + 1);
  EXPECT_EQ(f.s().version, 1u);
  f.advance(60);
  f.in.pointer_move(f.s(), f.view, f.ev(6, 6));
  // No pick at (6, 6) clears the hover and steps the version.
  EXPECT_FALSE(f.s().hover_node);
  EXPECT_EQ(f.s().version, 2u);
}

TEST(InputKeys, Bindings) {
  Scene f;
  f.s().set_mode(gs::mode::AttackMove{});
  f.s().selection = {3};
  const auto v = f.s().version;
  // Escape first leaves the mode, then clears the selection, and only then toggles the menu.
  EXPECT_TRUE(f.in.key_down(f.s(), "Escape", "Escape", false, false, false));
  EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Normal{}));
  EXPECT_EQ(f.s().selection, Ids{3});
  f.in.key_down(f.s(), "Escape", "Escape", false, false, false);
  EXPECT_TRUE(f.s().selection.empty());
  EXPECT_TRUE(f.in.take_input_actions().empty());
  f.in.key_down(f.s(), "Escape", "Escape", false, false, false);
  EXPECT_EQ(ic::action_name(f.in.take_input_actions().at(0)), "toggleMenu");
  EXPECT_GT(f.s().version, v);

  f.s().selection = {3, 2};
  // With the fifth argument set, a digit stores the selection in that group. Without it, the digit
  // recalls the group.
  EXPECT_TRUE(f.in.key_down(f.s(), "Digit4", "4", false, true, false));
  EXPECT_EQ(f.s().control_groups.at(4), (Ids{3, 2}));
  f.s().selection.clear();
  f.in.key_down(f.s(), "Digit4", "4", false, false, false);
  EXPECT_EQ(f.s().selection, (Ids{3, 2}));
  // G sends a Group of the selection, A enters attack-move, and B opens the build menu because
  // citizen 2 is selected.
  f.in.key_down(f.s(), "KeyG", "g", false, false, false);
  EXPECT_EQ(std::get<cmd::Group>(f.transport->sent.back()).ids, (Ids{3, 2}));
  f.in.key_down(f.s(), "KeyA", "a", false, false, false);
  EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::AttackMove{}));
  f.in.key_down(f.s(), "KeyB", "b", false, false, false);  // the citizen builds
  EXPECT_TRUE(f.s().build_menu);

  struct Case {
    std::string code, key;
    bool shift;
    bool handled;
    std::optional<std::string> action;
  };
  // The code decides the binding, and an unknown code falls back on the key, so "`" still toggles
  // perf. Arrows are handled with no action, as held pan keys. Unbound keys are not handled.
  for (const Case& c : std::vector<Case>{{"Backquote", "`", false, true, "togglePerf"},
                                         {"Unknown", "`", false, true, "togglePerf"},
                                         {"KeyQ", "q", false, true, "rotate"},
                                         {"KeyP", "p", false, true, "togglePause"},
                                         {"Pause", "Pause", false, true, "togglePause"},
                                         {"NumpadAdd", "+", false, true, "zoom"},
                                         {"Enter", "Enter", false, true, "openChat"},
                                         {"F10", "F10", false, true, "toggleMenu"},
                                         {"KeyI", "i", false, false, std::nullopt},
                                         {"ArrowLeft", "ArrowLeft", false, true, std::nullopt},
                                         {"KeyZ", "z", false, false, std::nullopt},
                                         {"Digit", "", false, false, std::nullopt},
                                         {"", "", false, false, std::nullopt}}) {
    EXPECT_EQ(f.in.key_down(f.s(), c.code, c.key, c.shift, false, false), c.handled) << c.code;
    const auto actions = f.in.take_input_actions();
    EXPECT_EQ(actions.empty() ? std::nullopt : std::optional(std::string(ic::action_name(actions[0]))),
              c.action)
        << c.code;
  }
  EXPECT_EQ(std::get<ic::action::Rotate>(ic::Action(ic::action::Rotate{1})).steps, 1);

  // With a deal open nothing is recorded or bound.
  f.in.clear_keys();
  // With a deal open, keys are neither handled nor kept as held.
  f.s().deal = gs::DealRequest{};
  EXPECT_FALSE(f.in.key_down(f.s(), "ArrowLeft", "ArrowLeft", false, false, false));
  EXPECT_FALSE(f.in.key_down(f.s(), "KeyM", "m", false, false, false));
  EXPECT_TRUE(f.in.keys.empty());
  EXPECT_TRUE(f.in.take_input_actions().empty());
}

TEST(InputKeys, EngineKeyNames) {
  struct Case {
    std::string in, out;
  };
  // Letters in either case become KeyX, digits DigitN, "Kp" names Numpad codes and Up an arrow
  // code. Other names pass through unchanged, including empty, "qq" and non-ASCII.
  for (const Case& c : std::vector<Case>{{"q", "KeyQ"},
                                         {"Q", "KeyQ"},
                                         {"7", "Digit7"},
                                         {"Kp Enter", "NumpadEnter"},
                                         {"Kp Add", "NumpadAdd"},
                                         {"Up", "ArrowUp"},
                                         {"QuoteLeft", "Backquote"},
                                         {"Escape", "Escape"},
                                         {"", ""},
                                         {"qq", "qq"},
                                         {"\xC3\xA9", "\xC3\xA9"}}) {
    EXPECT_EQ(ic::dom_code_from_godot(c.in), c.out) << c.in;
  }
}

TEST(InputFrame, ArrowsAndEdges) {
  Scene f;
  // Opposite arrows cancel to no pan.
  f.in.key_down(f.s(), "ArrowLeft", "ArrowLeft", false, false, false);
  f.in.key_down(f.s(), "ArrowRight", "ArrowRight", false, false, false);
  f.in.frame();
  EXPECT_EQ(f.in.pan, (std::pair<double, double>{0, 0}));
  f.in.key_up("ArrowRight");
  f.in.key_down(f.s(), "ArrowDown", "ArrowDown", false, false, false);
  // The edge adds left and down to the held down arrow, and each axis is clamped to -1..1.
  f.in.edge_mouse(3, 590, 1200, 600, false);  // pushes left and down too: clamped
  f.in.frame();
  EXPECT_EQ(f.in.pan, (std::pair<double, double>{-1, 1}));
  f.in.clear_keys();

  struct Case {
    double x, y;
    std::pair<double, double> pan;
  };
  // Near an edge the pan pushes that way, near a corner both ways, and in the middle not at all.
  for (const Case& c : std::vector<Case>{{3, 50, {-1, -1}},
                                         {3, 300, {-1, 0}},
                                         {600, 598, {0, 1}},
                                         {1150, 2, {1, -1}},
                                         {600, 300, {0, 0}}}) {
    f.in.edge_mouse(c.x, c.y, 1200, 600, false);
    f.in.frame();
    EXPECT_EQ(f.in.pan, c.pan) << c.x << " " << c.y;
  }
  // A pointer 80 px outside the view still counts, and one 81 px outside does not.
  EXPECT_EQ(data::util::edge_scroll(-81, 300, 1200, 600), (std::pair<double, double>{0, 0}));
  EXPECT_EQ(data::util::edge_scroll(-80, 300, 1200, 600), (std::pair<double, double>{-1, 0}));

  // Outside the view: 600 ms more, then nothing.
  f.in.edge_mouse(-20, 300, 1200, 600, false);
  f.advance(599);
  f.in.frame();
  EXPECT_EQ(f.in.pan, (std::pair<double, double>{-1, 0}));
  f.advance(1);
  f.in.frame();
  EXPECT_EQ(f.in.pan, (std::pair<double, double>{0, 0}));
  f.in.edge_mouse(-100, 300, 1200, 600, false);
  f.in.frame();
  EXPECT_EQ(f.in.pan, (std::pair<double, double>{0, 0}));

  // Held, blocked, switched off, or a pointer pressed: no edge scrolling.
  f.in.edge_mouse(3, 300, 1200, 600, true);
  f.in.frame();
  EXPECT_EQ(f.in.pan.first, 0);
  f.in.edge_mouse(3, 300, 1200, 600, false);
  f.in.set_edge_blocked(true);
  f.in.frame();
  EXPECT_EQ(f.in.pan.first, 0);
  f.in.set_edge_blocked(false);
  f.in.pointer_down(f.s(), f.view, f.ev(500, 500));
  f.in.frame();
  EXPECT_EQ(f.in.pan.first, 0);
  f.in.pointer_cancel(f.s(), 1);
  f.in.edge_mouse_gone();
  f.in.frame();
  EXPECT_EQ(f.in.pan.first, 0);
}

TEST(InputFrame, WheelAndMinimap) {
  Scene f;
  // A delta of 100 gives a factor of e^0.12, which fits e^(0.0012 × delta), about the ground point
  // (30, 40).
  f.in.wheel(f.view, 100, 30, 40);
  const auto zoom = std::get<ic::action::ZoomAbout>(f.in.take_input_actions().at(0));
  EXPECT_NEAR(zoom.factor, std::exp(0.12), 1e-15);
  EXPECT_EQ(zoom.at, (ic::Ground{30, 40}));
  // Button 0 on the minimap jumps the view. Button 2 moves the selection to that point and adds no
  // action.
  f.in.minimap_press(f.s(), f.view, 3, 4, 0);
  EXPECT_EQ(std::get<ic::action::JumpTo>(f.in.take_input_actions().at(0)), (ic::action::JumpTo{30, 40}));
  f.s().selection = {3};
  f.in.minimap_press(f.s(), f.view, 3, 4, 2);
  EXPECT_EQ(std::get<cmd::Move>(f.transport->sent.at(0)).x, 30);
  EXPECT_TRUE(f.in.take_input_actions().empty());
}

}  // namespace
}  // namespace input_controller_test
