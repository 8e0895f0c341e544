// The Session's orders, interface switches and input forwarding over the
// client's session fixture: commands are read back from its recording
// transport, and the scene questions of the input controller go to script
// hosts whose methods each case supplies.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "client/src/game/session/mod.hpp"
#include "client/src/input/input_controller.hpp"
#include "client/tests/session_fixture.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/session/host_view.hpp"
#include "gd/src/session/session.hpp"
#include "gd/tests/session_host.hpp"
#include "gd/tests/variant_build.hpp"

namespace session_orders_test {
namespace {

using namespace godot;
namespace bind = gd::lib::bind;
namespace et = engine::testing;
namespace fx = client_world_fixture;
namespace gs = client::game::session;
namespace cmd = core::sim::commands::cmd;
namespace commands = core::sim::commands;
using gd::session::Session;

// NaN is used for a facing that must be left out and a formation preview that must clear.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using variant_build::arr;
using variant_build::dict;
using variant_build::keys_of;

// A host whose methods a case supplies; "fail" names one that the engine
// reports as a call error although the host says it has it.
struct Host : et::ScriptObject {
  // An empty name fails no method.
  std::string fail;
  // Claims the failing method as well, so the caller goes ahead with the call and then meets the
  // error.
  bool script_has_method(const StringName& p_name) const override {
    return et::ScriptObject::script_has_method(p_name) || String(p_name) == String(fail.c_str());
  }
  bool script_call(const StringName& p_name, const Variant** p_args, int64_t p_argcount,
                   Variant& r_ret) override {
    // Returning false is what the engine reports as a call error.
    if (!fail.empty() && String(p_name) == String(fail.c_str())) return false;
    return et::ScriptObject::script_call(p_name, p_args, p_argcount, r_ret);
  }
};

// The fixture is built with viewer slot 0 and a start record from session_fixture.
struct SessionOrders : session_host::SessionHost {
  SessionOrders() : SessionHost(0, session_fixture::start_record(0, 30)) {}
  // Hosts are made with memnew and are not reference counted, so each one must be freed with
  // memdelete.
  ~SessionOrders() override {
    for (Host* h : hosts) memdelete(h);
  }
  // The fixture's match becomes the Session's, on the fixture's clock, with
  // an input controller.
  gs::GameSession& play() {
    // The clock is switched first because the input controller is built from the Session's clock
    // on the next lines.
    use_fixture_clock();
    gs::GameSession& g = take_match();
    s->input = std::make_unique<client::input::input_controller::Input>(s->clock);
    return g;
  }
  int64_t version() { return int64_t(call("version")); }
  // The fixture keeps the host and frees it when the case ends.
  Host* make_host() {
    hosts.push_back(memnew(Host));
    return hosts.back();
  }
  std::vector<Host*> hosts;
};

// ---------------------------------------------------------------- orders

TEST_F(SessionOrders, ModeDictionariesDecodeExactly) {
  auto& g = play();
  const struct {
    const char* name;
    Dictionary mode;
    std::optional<gs::Mode> wanted;  // none: unchanged
  } rows[] = {
      {"launch", dict({{"kind", "launch"}}), gs::mode::Launch{.nuclear = false}},
      {"launch, nuclear", dict({{"kind", "launch"}, {"nuclear", true}}), gs::mode::Launch{.nuclear = true}},
      {"launch, nuclear 1", dict({{"kind", "launch"}, {"nuclear", 1}}), gs::mode::Launch{.nuclear = false}},
      {"place without building", dict({{"kind", "place"}}), std::nullopt},
      {"place", dict({{"kind", "place"}, {"building", "mill"}}), gs::mode::Place{.building = "mill"}},
      {"place by touch", dict({{"kind", "place"}, {"building", "x"}, {"touch", true}}),
       gs::mode::Place{.building = "x", .touch = true}},
      {"ability", dict({{"kind", "ability"}, {"ability", "snipe"}}), gs::mode::Ability{.ability = 1}},
      {"unknown ability", dict({{"kind", "ability"}, {"ability", "Snipe"}}), std::nullopt},
      {"guard", dict({{"kind", "guard"}}), gs::mode::Guard{}},
      {"capitalised", dict({{"kind", "Normal"}}), std::nullopt},
      {"kind not a text", dict({{"kind", 3}}), std::nullopt},
      {"no kind", Dictionary(), std::nullopt},
      {"normal", dict({{"kind", "normal"}}), gs::mode::Normal{}},
  };
  // The mode starts as Smuggle, which no row selects, so the first accepted row is a real change.
  g.mode = gs::mode::Smuggle{};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A refused row must leave the mode exactly as it was before that call.
    const gs::Mode before = g.mode;
    const int64_t v = version();
    call("set_mode", {r.mode});
    // Only a boolean true makes "nuclear"; 1 reads as false. "Snipe" is not a known ability, while
    // "snipe" becomes ability 1.
    EXPECT_EQ(g.mode, r.wanted.value_or(before));
    // The version steps once for an accepted mode and not at all for a refused one.
    EXPECT_EQ(version(), v + (r.wanted ? 1 : 0));
  }
  // Modes are local; none of them sends a command.
  EXPECT_TRUE(sent().empty());
}

// Unreadable fields are dropped one by one rather than refusing the policy. The "quarter" ration
// is dropped while the civilians field is kept.
TEST_F(SessionOrders, PolicyDictionariesSendWhatReads) {
  play();
  const struct {
    const char* name;
    Dictionary policy;
    std::vector<cmd::Policy> wanted;
  } rows[] = {
      {"empty", Dictionary(), {cmd::Policy{}}},
      {"state religion",
       dict({{"stateReligion", true}}),
       {cmd::Policy{}, cmd::Policy{.state_religion = true}}},
      {"state religion as text", dict({{"stateReligion", "yes"}}), {cmd::Policy{}}},
      {"civilians and a bad ration",
       dict({{"civilians", "shoot"}, {"rations", "quarter"}}),
       {cmd::Policy{.civilians = core::sim::player::CivilianPolicy::shoot}}},
      {"all three",
       dict({{"rations", "half"}, {"labour", "forced"}, {"civilians", "seize"}}),
       {cmd::Policy{.rations = commands::Rations::half,
                    .labour = commands::Labour::forced,
                    .civilians = core::sim::player::CivilianPolicy::seize}}},
      {"labour not a text", dict({{"labour", 1}}), {cmd::Policy{}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    sent().clear();
    call("set_policy", {r.policy});
    std::vector<cmd::Policy> got;
    for (const auto& c : sent()) {
      // Every command a policy sends must be a Policy.
      ASSERT_TRUE(std::holds_alternative<cmd::Policy>(c));
      got.push_back(std::get<cmd::Policy>(c));
    }
    EXPECT_EQ(got, r.wanted);
  }
}

TEST_F(SessionOrders, TextArgumentsThatNameNothingSendNothing) {
  auto& g = play();
  // A selected citizen gives the orders a unit to act on.
  g.world.units.insert(1, fx::unit(1, 0, "citizen", 5, 5));
  g.selection = {1};
  const struct {
    const char* method;
    std::vector<Variant> args;
    bool sends;
  } rows[] = {
      {"trade", {"gold", "buy"}, false}, {"trade", {"food", "steal"}, false},
      {"trade", {"Food", "buy"}, false}, {"trade", {"food", "sell"}, true},
      {"air", {"Recall"}, false},        {"prison_action", {7, "free"}, false},
      {"set_reload", {7, ""}, true},     {"rename_city", {7, "   "}, false},
      {"cancel_queue", {7, 2}, true},
  };
  for (const auto& r : rows) {
    // Each row's trace shows its first argument, so rows of the same method can be told apart.
    SCOPED_TRACE(std::string(r.method) + " " + std::string(String(r.args[0]).utf8().get_data()));
    sent().clear();
    call(r.method, r.args);
    EXPECT_EQ(sent().size(), r.sends ? 1u : 0u);
  }
  sent().clear();
  // (1 << 32) | 7 is sent as building 7: only the low 32 bits of the id are used.
  call("set_reload", {int64_t(1) << 32 | 7, ""});
  EXPECT_EQ(sent().back(), commands::Command(cmd::Reload{.building = 7}));
  call("cancel_queue", {7, 2});
  EXPECT_EQ(sent().back(), commands::Command(cmd::Cancel{.building = 7, .index = 2}));
  call("trade", {"oil", "buy"});
  EXPECT_EQ(sent().back(), commands::Command(cmd::Trade{.resource = data::data::types::Res::oil,
                                                        .action = commands::TradeAction::buy}));
}

// Every switch steps the version exactly once, even when its value does not change, as with true
// set twice.
TEST_F(SessionOrders, SwitchesShowInStateAndStepTheCounterOnce) {
  auto& g = play();
  const auto flag = [&](const char* key) { return Dictionary(call("state"))[key]; };
  const struct {
    const char* method;
    std::vector<Variant> args;
    const char* key;
    Variant shown;
  } rows[] = {
      {"toggle_nation", {Variant()}, "nationOpen", true},
      {"toggle_nation", {Variant()}, "nationOpen", false},
      {"toggle_nation", {true}, "nationOpen", true},
      {"toggle_nation", {true}, "nationOpen", true},
      {"toggle_nation", {"yes"}, "nationOpen", false},
      {"open_build_menu", {}, "buildMenu", true},
      {"set_menu_open", {true}, "menuOpen", true},
      {"set_supply_rings", {false}, "supplyRings", false},
      {"start_rename", {12}, "renaming", int64_t(12)},
      {"start_rename_country", {}, "renamingCountry", true},
      {"cancel_rename", {}, "renaming", Variant()},
      {"rename_city", {12, "  "}, "renaming", Variant()},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.method);
    const int64_t v = version();
    call(r.method, r.args);
    EXPECT_EQ(flag(r.key), r.shown);
    EXPECT_EQ(version(), v + 1);
  }
  // A later call has cleared the country rename as well.
  EXPECT_EQ(flag("renamingCountry"), Variant(false));
  // Renaming a city to spaces cleared the rename and sent nothing.
  EXPECT_TRUE(sent().empty());

  // Executions wait for a second word; any other call in between can stop it.
  for (const char* step : {"mark", "send", "mark", "cancel", "mark again"}) {
    SCOPED_TRACE(step);
    const int64_t v = version();
    const size_t n = sent().size();
    if (std::string(step) == "cancel")
      call("cancel_execute");
    else
      call("prison_action", {9, "execute"});
    EXPECT_EQ(version(), v + 1);
    const bool sends = std::string(step) == "send";
    EXPECT_EQ(sent().size(), n + (sends ? 1 : 0));
    const bool waiting = std::string(step) == "mark" || std::string(step) == "mark again";
    // "executing" holds the marked building only while the session waits for the second word.
    EXPECT_EQ(flag("executing"), waiting ? Variant(int64_t(9)) : Variant());
  }
  EXPECT_EQ(sent().back(),
            commands::Command(cmd::Prison{.building = 9, .action = commands::PrisonAction::execute}));
  (void)g;
}

TEST_F(SessionOrders, NoticesFromTheScripts) {
  auto& g = play();
  // "WARN" is not read, so the notice falls back to the level "info".
  call("notice", {"x", "WARN"});
  call("notice", {"y", "warn"});
  call("notice", {"z", "good"});
  call("notice", {"w", "chat"});
  const Array notices = call("notices");
  ASSERT_EQ(notices.size(), 4);
  const Dictionary first = notices[0];
  EXPECT_EQ(first["level"], Variant("info"));
  // The notice's text is not a key of its dictionary.
  EXPECT_EQ(first["x"].get_type(), Variant::NIL);
  EXPECT_EQ(Dictionary(notices[1])["level"], Variant("warn"));
  EXPECT_EQ(Dictionary(notices[2])["level"], Variant("good"));
  EXPECT_EQ(Dictionary(notices[3])["level"], Variant("chat"));
  EXPECT_EQ(g.notices.back().level, gs::NoticeLevel::chat);
  // They expire like every notice of the session (its timer runs once a
  // match has started).
  g.timer_at = 0;
  // 200 ms past the notice lifetime, so every notice has lapsed by the update.
  f.advance(gs::GameSession::NOTICE_MS + 200);
  g.update();
  EXPECT_EQ(Array(call("notices")).size(), 0);
}

TEST_F(SessionOrders, TrainingSpreadsOverTheSelectedBuildings) {
  auto& g = play();
  auto& w = g.world;
  const std::vector<std::string> lines = g.trains_of("barracks");
  ASSERT_FALSE(lines.empty());
  const std::string line = lines.front();
  auto a = fx::building(20, 0, "barracks", 2, 2);
  // Building 20 has two queued and building 21 one, so the first order goes to 21, the shorter
  // queue.
  auto b = fx::building(21, 0, "barracks", 8, 2);
  a.queue.assign(2, {.kind = line});
  b.queue.assign(1, {.kind = line});
  w.buildings.insert(20, a);
  w.buildings.insert(21, b);
  g.selection = {20, 21};
  const auto trained_at = [&] {
    call("train_selected", {line.c_str()});
    // Reads 0 when the last command is not a Train, so a missing order fails the comparison.
    const auto* t = std::get_if<cmd::Train>(&sent().back());
    return t ? t->building : 0u;
  };
  EXPECT_EQ(trained_at(), 21u);
  // Now two each: turn by turn.
  const std::uint32_t first = trained_at();
  const std::uint32_t second = trained_at();
  EXPECT_NE(first, second);

  // A fort trains prisoner transports only under the tactics rules.
  auto fort = fx::building(22, 0, "fort", 14, 14);
  w.buildings.insert(22, fort);
  g.selection = {22};
  for (bool tactics : {false, true}) {
    w.settings.tactics = tactics;
    // Each pass starts from an empty queue, so the size shows only that pass's order.
    w.buildings.get_mut(22)->queue.clear();
    call("train_selected", {"prisoner_transport"});
    EXPECT_EQ(w.buildings.get(22)->queue.size(), tactics ? 1u : 0u) << tactics;
  }
}

TEST_F(SessionOrders, CaptivesGoToTheNearestPrisonWithRoom) {
  auto& g = play();
  auto& w = g.world;
  // The viewing player is set to age 4 for the imprison order.
  w.me_player->age = 4;
  auto captive = fx::unit(1, 0, "citizen", 5, 5);
  captive.captured = true;
  w.units.insert(1, captive);
  auto full = fx::building(30, 0, "prison", 6, 6);
  // Prison 30 is the nearer one, but with 20 workers it counts as full; 31, with 19, still has
  // room and gets the captive.
  full.workers = 20;
  auto room = fx::building(31, 0, "prison", 20, 20);
  room.workers = 19;
  w.buildings.insert(30, full);
  w.buildings.insert(31, room);
  g.selection = {1};
  call("imprison_selected");
  ASSERT_FALSE(sent().empty());
  EXPECT_EQ(sent().back(), commands::Command(cmd::Imprison{.ids = {1}, .building = 31}));
}

TEST_F(SessionOrders, FacingsAndPlacements) {
  auto& g = play();
  auto& w = g.world;
  w.units.insert(1, fx::unit(1, 0, "citizen", 5, 5));
  w.units.insert(2, fx::unit(2, 0, "citizen", 6, 5));
  g.selection = {1, 2};
  call("preview_formation", {10.0, 10.0, 0.5});
  ASSERT_TRUE(g.formation.has_value());
  // A NaN angle clears the preview instead of keeping a broken one.
  call("preview_formation", {10.0, 10.0, NaN});
  EXPECT_FALSE(g.formation.has_value());

  // A NaN facing gives a move with no facing.
  call("command_at", {Variant(), 12.0, 14.0, false, NaN});
  const auto* move = std::get_if<cmd::Move>(&sent().back());
  ASSERT_NE(move, nullptr);
  EXPECT_FALSE(move->face.has_value());
  call("command_at", {Variant(), 12.0, 14.0, false, 1.25});
  EXPECT_EQ(std::get<cmd::Move>(sent().back()).face, std::optional<double>(1.25));

  // A refused site keeps the placement and only says why.
  w.map.tiles.assign(w.map.tiles.size(), data::map::terrain::TILE_DEEP_WATER);
  call("set_mode", {dict({{"kind", "place"}, {"building", "farm"}})});
  const size_t n = sent().size();
  call("confirm_placement", {5.0, 5.0, false});
  // Nothing is sent, the mode stays on placing, and one warning notice gives the reason.
  EXPECT_EQ(sent().size(), n);
  EXPECT_EQ(Dictionary(Dictionary(call("state"))["mode"])["kind"], Variant("place"));
  const Array notices = call("notices");
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(Dictionary(notices[0])["level"], Variant("warn"));
}

TEST_F(SessionOrders, WithoutAMatchOrdersAndInputDoNothing) {
  // Without a match each answers false. key_down gets its full arguments so the false is not a
  // refused call.
  for (const char* m : {"cancel_mode", "can_call_help", "key_down"}) {
    std::vector<Variant> args;
    if (std::string(m) == "key_down") args = {"KeyA", "a", false, false, false};
    EXPECT_EQ(call(m, args), Variant(false)) << m;
  }
  EXPECT_EQ(call("input_frame", {0.016}), Variant(Vector2(0, 0)));
  EXPECT_EQ(Array(call("take_input_actions")).size(), 0);
  EXPECT_EQ(call("selection_box").get_type(), Variant::NIL);
  call("set_edge_scroll", {false});
  call("set_policy", {Dictionary()});
  call("wheel", {-100.0, 1.0, 1.0});
  // None of these calls printed.
  EXPECT_EQ(errors(), 0u);
  play();
  // The set_edge_scroll(false) made before the match did not carry over, so the new controller
  // scrolls at the edges.
  EXPECT_TRUE(s->input->edge_scroll) << "a new match scrolls at the edges";
}

// ---------------------------------------------------------------- input

TEST_F(SessionOrders, TheHostAnswersTheControllersQuestions) {
  auto& g = play();
  Host* h = make_host();
  // Screen coordinates are divided by 10, so (40, 60) reads as the world point (4, 6).
  h->methods["screen_to_world"] = [](const std::vector<Variant>& a) {
    return Variant(Vector2(float(double(a[0]) / 10), float(double(a[1]) / 10)));
  };
  h->methods["minimap_to_world"] = [](const std::vector<Variant>& a) { return Variant(arr({a[0], a[1]})); };
  std::vector<double> radii;
  Variant pick_answer;
  // Records the radius the controller passes to each pick, then gives the case's answer.
  h->methods["pick"] = [&](const std::vector<Variant>& a) {
    radii.push_back(double(a[2]));
    return pick_answer;
  };
  // Without a host the zoom still happens, but with no world point.
  call("wheel", {0.0, 40.0, 60.0});  // no host yet
  call("set_input_host", {h});
  call("wheel", {0.0, 40.0, 60.0});
  // A wheel delta of -100 gives a factor of about 0.8869, while 0 gives 1.0.
  call("wheel", {-100.0, 40.0, 60.0});
  const Array zooms = call("take_input_actions");
  ASSERT_EQ(zooms.size(), 3);
  // One action per wheel call, in order: the first one made without a host, then the two made with
  // it.
  const Dictionary blind = zooms[0], z0 = zooms[1], z1 = zooms[2];
  // The key order of a zoom action is fixed.
  EXPECT_EQ(keys_of(z0), (std::vector<std::string>{"factor", "x", "z", "action"}));
  EXPECT_EQ(blind["x"].get_type(), Variant::NIL);
  EXPECT_EQ(z0["factor"], Variant(1.0));
  EXPECT_EQ(z0["x"], Variant(4.0));
  EXPECT_EQ(z0["action"], Variant("zoomAbout"));
  EXPECT_NEAR(double(z1["factor"]), 0.8869, 1e-4);
  // take_input_actions drains the actions.
  EXPECT_EQ(Array(call("take_input_actions")).size(), 0);

  // The minimap: a jump with the primary button, a command with the second.
  g.world.units.insert(1, fx::unit(1, 0, "citizen", 5, 5));
  g.selection = {1};
  // Button 1 on the minimap queues a jump to the host's world point.
  call("minimap_press", {7.0, 9.0, 1});
  const Array jumps = call("take_input_actions");
  ASSERT_EQ(jumps.size(), 1);
  EXPECT_EQ(Dictionary(jumps[0]), dict({{"x", 7.0}, {"z", 9.0}, {"action", "jumpTo"}}));
  const size_t n = sent().size();
  // Button 2 on the minimap sends one command for the selected unit and queues no action.
  call("minimap_press", {7.0, 9.0, 2});
  EXPECT_EQ(sent().size(), n + 1);
  EXPECT_EQ(Array(call("take_input_actions")).size(), 0);
  // With no world point from the host, neither button does anything.
  h->methods["minimap_to_world"] = [](const std::vector<Variant>&) { return Variant(); };
  call("minimap_press", {7.0, 9.0, 1});
  call("minimap_press", {7.0, 9.0, 2});
  EXPECT_EQ(sent().size(), n + 1);
  EXPECT_EQ(Array(call("take_input_actions")).size(), 0);

  // What a click picks, read through the pick converter.
  const struct {
    Variant answer;
    bool picks_unit_7;
  } picks[] = {
      {dict({{"kind", "unit"}, {"id", 7}}), true},
      {arr({"unit", 7}), false},
      {dict({{"kind", "tree"}, {"id", 7}}), false},
      {Variant(), false},
  };
  g.world.units.insert(7, fx::unit(7, 1, "citizen", 9, 9));
  for (const auto& p : picks) {
    pick_answer = p.answer;
    radii.clear();
    call("pointer_down", {1, 100.0, 100.0, 0, false, false});
    call("pointer_up", {1, 100.0, 100.0, 0, false, false});
    ASSERT_FALSE(radii.empty());
    // The controller asks the host to pick within a radius of 10.0.
    EXPECT_EQ(radii.front(), 10.0);
    const bool picked = s->game->selection == std::vector<std::uint32_t>{7};
    EXPECT_EQ(picked, p.picks_unit_7);
    // Each row starts from an empty selection.
    call("clear_selection");
  }
  EXPECT_EQ(errors(), 0u);
}

TEST_F(SessionOrders, UnitsOnScreenAreASet) {
  play();
  Host* h = make_host();
  // The host lists 3 twice.
  h->methods["units_on_screen"] = [](const std::vector<Variant>&) { return Variant(arr({3, 5, 3})); };
  call("set_input_host", {h});
  gd::session::HostView view(&*s->input_host, "Session.test");
  const auto ids = view.units_on_screen();
  // The view keeps each id once, so 3 and 5 remain.
  EXPECT_EQ(std::vector<std::uint32_t>(ids.begin(), ids.end()), (std::vector<std::uint32_t>{3, 5}));
}

TEST_F(SessionOrders, PointersEdgesAndKeys) {
  play();
  call("pointer_down", {4, 10.0, 10.0, 0, false, false});
  // A cancelled pointer still closes its box action, with a nil box.
  call("pointer_cancel", {4});
  const Array box = call("take_input_actions");
  ASSERT_EQ(box.size(), 1);
  EXPECT_EQ(Dictionary(box[0]), dict({{"box", Variant()}, {"action", "box"}}));

  call("edge_mouse", {0.0, 0.0, 800.0, 600.0, false});
  EXPECT_TRUE(s->input->mouse.has_value());
  // The pointer at (800, 10) on an 800 by 600 screen clears the edge mouse.
  call("edge_mouse", {800.0, 10.0, 800.0, 600.0, false});
  EXPECT_FALSE(s->input->mouse.has_value());
  // Scrolling goes on just after the pointer leaves the edge.
  EXPECT_NE(call("input_frame", {0.016}), Variant(Vector2(0, 0))) << "scrolls just after leaving";
  f.advance(700);
  // Scrolling stops once 700 ms have passed, beyond the 600 ms it lasts.
  EXPECT_EQ(call("input_frame", {0.016}), Variant(Vector2(0, 0))) << "and stops after 600 ms";

  const auto held = s->input->keys;
  // Releasing a key that is not held changes nothing.
  call("key_up", {"KeyQ"});
  EXPECT_EQ(s->input->keys, held);
  call("key_down", {"ArrowLeft", "Left", false, false, false});
  call("clear_keys");
  // With the keys cleared and the pointer in the middle of the screen, nothing scrolls.
  call("edge_mouse", {400.0, 300.0, 800.0, 600.0, false});
  EXPECT_EQ(call("input_frame", {0.016}), Variant(Vector2(0, 0)));
  EXPECT_EQ(call("selection_box").get_type(), Variant::NIL);

  const struct {
    int64_t key;
    const char* code;
  } codes[] = {{KEY_A, "KeyA"}, {KEY_7, "Digit7"}, {KEY_ESCAPE, "Escape"}};
  // Engine key constants map to DOM key codes.
  for (const auto& c : codes)
    EXPECT_EQ(host.call_static("Session", "dom_code", {c.key}).value, Variant(c.code)) << c.code;
}

TEST_F(SessionOrders, HostsThatMisbehave) {
  auto& g = play();
  g.world.units.insert(7, fx::unit(7, 0, "citizen", 9, 9));

  // A host that calls back into the Session while the Session is held: the
  // inner call is refused with the binding's print, the press completes.
  Host* reentrant = make_host();
  reentrant->methods["pick"] = [&](const std::vector<Variant>&) {
    // Calls the host directly, not through call(), because this call must be refused without
    // failing the test.
    host.call(s.ptr(), "version");
    return Variant(dict({{"kind", "unit"}, {"id", 7}}));
  };
  call("set_input_host", {reentrant});
  host.clear_messages();
  call("pointer_down", {1, 5.0, 5.0, 0, false, false});
  call("pointer_up", {1, 5.0, 5.0, 0, false, false});
  // The refused inner call prints once, and the outer press still selects unit 7.
  EXPECT_EQ(host.count(et::Origin::library), 1u);
  EXPECT_EQ(g.selection, std::vector<std::uint32_t>{7});
  // The Session is no longer held after the press.
  EXPECT_TRUE(s->hold_free());

  // A host whose "screen_to_world" is a call error: one print, no answer.
  Host* failing = make_host();
  failing->fail = "screen_to_world";
  call("set_input_host", {failing});
  host.clear_messages();
  // The failing screen_to_world prints once; the zoom is still queued, with no world point.
  call("wheel", {0.0, 1.0, 1.0});
  EXPECT_EQ(host.count(et::Origin::library), 1u);
  const Array zoom = call("take_input_actions");
  ASSERT_EQ(zoom.size(), 1);
  EXPECT_EQ(Dictionary(zoom[0])["x"].get_type(), Variant::NIL);

  // A null host is refused and the previous one stays.
  host.clear_messages();
  // Goes through the host directly because the refusal is expected; one print, and the failing
  // host stays set.
  host.call(s.ptr(), "set_input_host", {Variant(static_cast<Object*>(nullptr))});
  EXPECT_EQ(host.count(et::Origin::library) + host.count(et::Origin::engine), 1u);
  EXPECT_EQ(s->input_host->object, failing);

  // A host freed while set reads as no host.
  Host* gone = memnew(Host);
  gone->methods["screen_to_world"] = [](const std::vector<Variant>&) { return Variant(Vector2(1, 2)); };
  call("set_input_host", {gone});
  // The host is freed while still set.
  memdelete(gone);
  host.clear_messages();
  call("wheel", {0.0, 1.0, 1.0});
  // A freed host reads as no host: no world point and no print.
  EXPECT_EQ(Dictionary(Array(call("take_input_actions"))[0])["x"].get_type(), Variant::NIL);
  EXPECT_EQ(errors(), 0u);
}

}  // namespace
}  // namespace session_orders_test
