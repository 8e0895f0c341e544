// The view's development hooks, driven as scripts call them, against a
// small match placed in the view: orders read back from the match's queue,
// risings, and the one-line unit listing of the view's mirror.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/object.hpp>

#include "core/src/match_/match.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
#include "core/src/sim/rebellion.hpp"
#include "data/src/data/units.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/session/session.hpp"

using namespace godot;
using gd::game_view::GameView;
namespace et = engine::testing;
namespace mm = core::match_::match;
namespace cmd = core::sim::commands::cmd;
namespace cw = core::net::client_world;

namespace dev_test {

// Converts any Variant to a std::string through Godot's String and its UTF-8 bytes, so string
// results from the hooks can be compared with plain literals.
std::string text(const Variant& v) { return std::string(String(v).utf8().get_data()); }

// Builds a match with four seats, each on a team of its own, with a fixed seed and a tiny map, so
// every test starts from the same world. If the match is refused, the reason is recorded as a test
// failure and null is returned, which callers stop on with ASSERT_TRUE.
std::unique_ptr<mm::Match> four_seats(bool tactics = false) {
  core::sim::game::GameSettings s;
  s.seed = 3;
  s.map_size = data::map::terrain::MapSize::tiny;
  for (int i = 0; i < 4; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = i;
    s.players.push_back(seat);
  }
  // Tactics is set only when asked for; otherwise the settings keep their default.
  if (tactics) s.tactics = true;
  auto made = mm::Match::try_new(std::move(s), std::nullopt);
  // try_new yields a variant holding either the match or a string giving the reason for refusal.
  if (auto* refused = std::get_if<std::string>(&made)) {
    ADD_FAILURE() << *refused;
    return nullptr;
  }
  // The match is moved out of the variant onto the heap because the view holds its match through a
  // unique_ptr.
  return std::make_unique<mm::Match>(std::move(std::get<mm::Match>(made)));
}

// Each test gets a fresh host and a fresh GameView placed under the root of the host's tree, so no
// state carries over between tests.
struct DevHooks : ::testing::Test {
  et::Host host;
  GameView* view = nullptr;

  DevHooks() {
    // Hooks are called by name through the host, so the class must be registered before an
    // instance is made.
    gd::lib::bind::register_class<GameView>();
    view = memnew(GameView);
    host.tree()->get_root()->add_child(view);
  }

  // Calls a bound method as a script would. A failed call is recorded without stopping the test,
  // and whatever value the result holds is still returned.
  Variant call(const char* method, std::vector<Variant> args = {}) {
    const et::CallResult r = host.call(view, method, args);
    EXPECT_TRUE(r.ok()) << method;
    return r.value;
  }
  // Reaches the simulation inside the view's own match; valid only after view->game has been set.
  core::sim::game::Game& game() { return view->game->game; }
  // The pending command list that the hooks push into. Tests clear it between cases so that each
  // check sees only the last hook's commands.
  std::vector<core::sim::game::PendingCommand>& queued() { return game().pending_commands; }
  // The owner's living units of the lines, in the world's unit order.
  std::vector<std::uint32_t> units_of(std::int32_t owner, std::vector<std::string> lines) {
    std::vector<std::uint32_t> out;
    for (const std::uint32_t id : game().units) {
      const auto& u = game().u(id);
      // Line names are compared exactly, so case matters and no trimming happens here.
      if (u.owner == owner && std::find(lines.begin(), lines.end(), u.def->line) != lines.end())
        out.push_back(id);
    }
    return out;
  }
  // Writes the position straight into the unit's record, so the distances a test relies on are
  // exact.
  void place(std::uint32_t unit, double x, double z) {
    game().um(unit).x = x;
    game().um(unit).z = z;
  }
};

TEST_F(DevHooks, MoveOrdersTheOwnersUnitsOfTheListedLinesInOneCommand) {
  view->game = four_seats();
  ASSERT_TRUE(view->game);
  const auto citizens = units_of(0, {"citizen"});
  const auto scouts = units_of(0, {"scout"});
  ASSERT_FALSE(citizens.empty());
  ASSERT_FALSE(scouts.empty());
  const auto both = units_of(0, {"citizen", "scout"});
  ASSERT_EQ(both.size(), citizens.size() + scouts.size());

  struct Case {
    std::int32_t owner;
    const char* lines;
    std::vector<std::uint32_t> ids;  // empty: nothing queued
  };
  // Lines come as one comma-separated string; blanks around a piece are trimmed, but case is not
  // folded, so "Citizen" matches nothing. An unknown line, an empty string or an owner beyond the
  // four seats gives zero and queues nothing.
  const std::vector<Case> cases{
      {0, "citizen, scout", both}, {0, "citizen,,", citizens},  // the empty pieces match nothing
      {0, " \tscout  ", scouts},   {1, "citizen", units_of(1, {"citizen"})},
      {0, "Citizen", {}},          {0, "", {}},
      {0, "warship", {}},          {9, "citizen", {}},
  };
  for (const Case& c : cases) {
    queued().clear();
    // The hook returns how many units it ordered; the target goes in as 10.3 and 7.0.
    const Variant n = call("dev_move", {c.owner, String(c.lines), 10.3, 7.0});
    EXPECT_EQ(int64_t(n), int64_t(c.ids.size())) << c.lines;
    if (c.ids.empty()) {
      EXPECT_TRUE(queued().empty()) << c.lines;
      continue;
    }
    // Every matching unit of the owner goes into a single command queued for that owner.
    ASSERT_EQ(queued().size(), 1u) << c.lines;
    EXPECT_EQ(queued()[0].player, c.owner);
    // The target arrives in single precision and is widened.
    const cmd::Move want{.ids = c.ids, .x = double(10.3F), .z = 7.0, .attack_move = false};
    EXPECT_EQ(std::get<cmd::Move>(queued()[0].command), want) << c.lines;
  }
}

TEST_F(DevHooks, OntoSendsTheLineToTheNearestCaptiveOrBuildingOfTheOwner) {
  view->game = four_seats();
  ASSERT_TRUE(view->game);
  const auto scouts = units_of(0, {"scout"});
  ASSERT_FALSE(scouts.empty());

  // Captives: nearer ones that are inside something, dead or another
  // player's are passed over.
  auto captive = [&](std::int32_t owner, double x, double z) {
    // The position is set again after spawning so the captive sits exactly at the given
    // coordinates.
    const std::uint32_t id = game().spawn_unit(owner, "citizen", x, z);
    place(id, x, z);
    // A non-zero capture time is what makes this citizen count as a captive here.
    game().um(id).captured_at = 5;
    return id;
  };
  // Measured from the scout at (20, 20), the captives lie at 0.5 (inside), 1 (dead), 1.5
  // (foreign), 6 (far) and 3 (near). Once the first three are skipped, near wins over far.
  const std::uint32_t inside = captive(0, 20.5, 20);
  const std::uint32_t dead = captive(0, 21, 20);
  const std::uint32_t foreign = captive(1, 21.5, 20);
  const std::uint32_t far = captive(0, 26, 20);
  const std::uint32_t near = captive(0, 20, 23);
  game().um(inside).inside = game().buildings.front();
  game().um(dead).alive = false;
  (void)foreign;
  (void)far;
  // The expected picks below assume distances taken from (20, 20).
  place(scouts[0], 20, 20);

  EXPECT_EQ(call("dev_onto", {0, "scout", "captive"}), Variant(int64_t(scouts.size())));
  ASSERT_EQ(queued().size(), 1u);
  // All of the owner's scouts go in one Gather command aimed at the chosen captive.
  EXPECT_EQ(std::get<cmd::Gather>(queued()[0].command), (cmd::Gather{.ids = scouts, .target = near}));

  // Buildings of a type: the nearest live one of the owner; on a tie the
  // first in the world's order.
  auto farm = [&](std::int32_t owner, double x, double z) {
    // Made in a corner, then moved: a new building pushes units off its
    // footprint, and the reference scout must stay where it is.
    const std::uint32_t id = game().create_building(owner, "farm", true, 1, 1);
    game().bm(id).x = x;
    game().bm(id).z = z;
    return id;
  };
  // From (20, 20), dead_farm is at 1 but dead, and the owner-2 farm is at 0.5 but foreign. The two
  // owner-0 farms at (17, 20) and (23, 20) are both 3 away, so the one made first wins.
  const std::uint32_t dead_farm = farm(0, 20, 21);
  farm(2, 20, 19.5);
  const std::uint32_t first = farm(0, 17, 20);
  farm(0, 23, 20);
  game().bm(dead_farm).alive = false;
  // The scout is placed again in case making the farms moved it.
  place(scouts[0], 20, 20);
  queued().clear();
  EXPECT_EQ(call("dev_onto", {0, "scout", "farm"}), Variant(int64_t(scouts.size())));
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(std::get<cmd::Gather>(queued()[0].command), (cmd::Gather{.ids = scouts, .target = first}));

  // Nothing to send, or nowhere to send it: nothing queued.
  queued().clear();
  // There are no warships, no building of type "wonder", and no captives of owner 3, so each call
  // returns 0.
  EXPECT_EQ(call("dev_onto", {0, "warship", "farm"}), Variant(0));
  EXPECT_EQ(call("dev_onto", {0, "scout", "wonder"}), Variant(0));
  EXPECT_EQ(call("dev_onto", {3, "scout", "captive"}), Variant(0));
  EXPECT_TRUE(queued().empty());
}

TEST_F(DevHooks, FishSendsEachBoatToTheNearestNodeNoEarlierBoatTook) {
  view->game = four_seats();
  ASSERT_TRUE(view->game);
  // Exactly two fish nodes, at known places.
  std::vector<std::uint32_t> fish;
  // The first two nodes become fish, and every later fish node is turned into metal, so exactly
  // two fish nodes remain.
  for (const std::uint32_t id : game().nodes) {
    auto& n = game().nm(id);
    if (fish.size() < 2) {
      n.node_kind = data::map::terrain::NodeKind::fish;
      fish.push_back(id);
    } else if (n.node_kind == data::map::terrain::NodeKind::fish) {
      n.node_kind = data::map::terrain::NodeKind::metal;
    }
  }
  ASSERT_EQ(fish.size(), 2u);
  // The fish nodes sit at (10, 10) and (30, 10).
  game().nm(fish[0]).x = 10;
  game().nm(fish[0]).z = 10;
  game().nm(fish[1]).x = 30;
  game().nm(fish[1]).z = 10;

  auto boat = [&](std::int32_t owner, double x, double z) {
    const std::uint32_t id = game().spawn_unit(owner, "fishing_boat", x, z);
    place(id, x, z);
    return id;
  };
  // Boats are handled in the world's order. a, at distance 2 from (30, 10), takes it. b, at
  // distance 3 from the same node, finds it taken and gets (10, 10), 17 away. c finds nothing
  // left. The owner-1 boat is not counted. The result, 2, is the number of boats sent.
  const std::uint32_t other = boat(1, 29, 10);
  const std::uint32_t a = boat(0, 28, 10);  // nearest to the second node
  const std::uint32_t b = boat(0, 27, 10);  // nearer the second too, but it is taken
  const std::uint32_t c = boat(0, 29, 10);  // none left
  (void)other;
  (void)c;
  EXPECT_EQ(call("dev_fish", {0}), Variant(2));
  ASSERT_EQ(queued().size(), 2u);
  EXPECT_EQ(std::get<cmd::Gather>(queued()[0].command), (cmd::Gather{.ids = {a}, .target = fish[1]}));
  EXPECT_EQ(std::get<cmd::Gather>(queued()[1].command), (cmd::Gather{.ids = {b}, .target = fish[0]}));

  // Equally far from both: the node met first in the node list.
  queued().clear();
  // From (20, 12), both nodes are sqrt(104) away, so the tie goes to fish[0], which comes first in
  // the node list.
  const std::uint32_t mid = boat(2, 20, 12);
  EXPECT_EQ(call("dev_fish", {2}), Variant(1));
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(std::get<cmd::Gather>(queued()[0].command), (cmd::Gather{.ids = {mid}, .target = fish[0]}));
  // Owner 3 has no fishing boats here, so nothing is sent.
  EXPECT_EQ(call("dev_fish", {3}), Variant(0));
}

TEST_F(DevHooks, RisingsStartSpeakAndShowTheirCamp) {
  view->game = four_seats(true);
  ASSERT_TRUE(view->game);
  const std::size_t players = game().players.size();
  const std::size_t units = game().units.size();

  // No rising yet: nothing to say.
  const std::size_t before = game().events.size();
  // Slot 0 has no rising yet, so the call returns false and adds no event.
  EXPECT_EQ(call("dev_say", {0, "rally"}), Variant(false));
  EXPECT_EQ(game().events.size(), before);

  // A parent outside the player list starts nothing and changes nothing.
  for (const int64_t parent : {int64_t(99), int64_t(-1), int64_t(players)}) {
    EXPECT_EQ(call("dev_rising", {parent}), Variant(-1)) << parent;
    EXPECT_TRUE(game().movements.empty());
    EXPECT_EQ(game().units.size(), units);
  }

  // A valid parent starts one movement, and its slot is returned.
  const int64_t slot = int64_t(call("dev_rising", {1}));
  ASSERT_GE(slot, 0);
  ASSERT_EQ(game().movements.size(), 1u);
  EXPECT_EQ(game().movements[0].slot, slot);
  EXPECT_EQ(game().movements[0].parent, 1);

  const std::size_t events = game().events.size();
  // Speaking adds exactly one Say event, carrying the moment, the movement's leader and the slot.
  EXPECT_EQ(call("dev_say", {slot, "rally"}), Variant(true));
  ASSERT_EQ(game().events.size(), events + 1);
  const auto* said = std::get_if<core::sim::commands::ev::Say>(&game().events.back());
  ASSERT_NE(said, nullptr);
  EXPECT_EQ(said->moment, "rally");
  EXPECT_EQ(said->unit, game().movements[0].leader);
  EXPECT_EQ(said->slot, slot);

  // The camp shows only in the camp stage, while its building stands.
  EXPECT_EQ(call("dev_camp_at", {slot}), Variant(Vector2(-1, -1)));
  const std::uint32_t hq = game().create_building(int32_t(slot), "farm", true, 12, 14);
  game().bm(hq).x = 12.25;
  game().bm(hq).z = 14.5;
  game().movements[0].hq = hq;
  // The building is set, but the stage is not camp, so there is still no camp to show.
  EXPECT_EQ(call("dev_camp_at", {slot}), Variant(Vector2(-1, -1)));
  game().movements[0].stage = core::sim::rebellion::MovementStage::camp;
  // In the camp stage, the building's position comes back narrowed to floats.
  EXPECT_EQ(call("dev_camp_at", {slot}), Variant(Vector2(12.25F, 14.5F)));
  // A slot with no movement, or a camp building that is dead, gives the sentinel again.
  EXPECT_EQ(call("dev_camp_at", {slot + 1}), Variant(Vector2(-1, -1)));
  game().bm(hq).alive = false;
  EXPECT_EQ(call("dev_camp_at", {slot}), Variant(Vector2(-1, -1)));
}

TEST_F(DevHooks, TasksListTheOwnersMirroredUnitsByIdWithTheirTransport) {
  const auto& defs = data::data::units::UNIT_DEFS();
  auto unit = [&](std::uint32_t id, std::int32_t owner, const char* type, double x, double z, int task,
                  int anim) {
    cw::CUnit u;
    u.id = id;
    u.owner = owner;
    u.def = &defs.at(type);
    u.x = x;
    u.z = z;
    u.task = task;
    u.anim = anim;
    return u;
  };
  // The mirror is filled directly, with no match behind it. Each entry reads name#id:task:anim@x,z
  // with one decimal, in ascending id order (9, 12, 40), and the owner-1 unit is left out. Worked
  // values: 4.96 prints as 5.0, 100.26 as 100.3 and 0.04 as 0.0.
  view->world = std::make_unique<cw::ClientWorld>();
  for (const cw::CUnit& u : {unit(40, 0, "scout", 3, 4.96, 1, 1), unit(12, 0, "citizen", 40.5, 22, 3, 0),
                             unit(7, 1, "citizen", 1, 1, 0, 0), unit(9, 0, "raft", 0.04, 100.26, 0, 0)})
    view->world->units.insert(u.id, u);
  EXPECT_EQ(text(call("dev_tasks", {0})),
            "raft#9:0:0@0.0,100.3 citizen#12:3:0@40.5,22.0 scout#40:1:1@3.0,5.0");
  // An owner with no mirrored units gives an empty string, not an error.
  EXPECT_EQ(text(call("dev_tasks", {2})), "");

  // With an own match, a unit inside another unit names its transport; one
  // inside a building does not.
  view->game = four_seats();
  ASSERT_TRUE(view->game);
  const auto citizens = units_of(0, {"citizen"});
  ASSERT_GE(citizens.size(), 2u);
  const std::uint32_t raft = game().spawn_unit(0, "raft", 5, 5);
  // citizens[0] rides a raft unit and so gains "+" plus the raft's id. citizens[1] sits in a
  // building and gains nothing.
  game().um(citizens[0]).inside = raft;
  game().um(citizens[1]).inside = game().buildings.front();
  view->world = std::make_unique<cw::ClientWorld>();
  // The entries are inserted in reverse, and the expected order still puts citizens[0] first. The
  // listed position (1, 2) comes from the mirror, not from the match.
  view->world->units.insert(citizens[1], unit(citizens[1], 0, "citizen", 1, 2, 0, 9));
  view->world->units.insert(citizens[0], unit(citizens[0], 0, "citizen", 1, 2, 0, 9));
  const std::string first = "citizen#" + std::to_string(citizens[0]) + ":0:9@1.0,2.0+" + std::to_string(raft);
  const std::string second = "citizen#" + std::to_string(citizens[1]) + ":0:9@1.0,2.0";
  EXPECT_EQ(text(call("dev_tasks", {0})), first + " " + second);
}

TEST_F(DevHooks, WithoutAnOwnMatchEveryHookAnswersEmpty) {
  // Session must be registered so that the host can instantiate one by name below.
  gd::lib::bind::register_class<gd::session::Session>();
  struct Case {
    const char* method;
    std::vector<Variant> args;
    Variant none;
  };
  const std::vector<Case> cases{
      {"dev_move", {0, "citizen", 1.0, 1.0}, Variant(0)},
      {"dev_onto", {0, "citizen", "captive"}, Variant(0)},
      {"dev_fish", {0}, Variant(0)},
      {"dev_say", {0, "rally"}, Variant(false)},
      {"dev_rising", {0}, Variant(-1)},
      {"dev_camp_at", {0}, Variant(Vector2(-1, -1))},
      {"dev_tasks", {0}, Variant(String())},
  };
  // Each hook is checked twice, first with no session and then with a session attached. Neither
  // case has an own match, and every call must return its empty answer.
  for (const bool attached : {false, true}) {
    if (attached) {
      view->session = Ref<gd::session::Session>(host.instantiate("Session").value);
      ASSERT_TRUE(view->session.is_valid());
    }
    for (const Case& c : cases) EXPECT_EQ(call(c.method, c.args), c.none) << c.method << " " << attached;
  }
  // None of these calls may raise a library error.
  EXPECT_EQ(host.count(et::Origin::library), 0u);
}

TEST(DevHooksRegistration, RowsCarryTheirArgumentsResultsAndAccess) {
  et::Host host;
  gd::lib::bind::register_class<GameView>();
  const auto info = et::class_info("GameView");
  ASSERT_TRUE(info.has_value());
  const auto arg = [](const char* name, Variant::Type type) { return et::ArgumentView{name, type, ""}; };
  struct Row {
    std::string name;
    std::vector<et::ArgumentView> args;
    Variant::Type result;
    bool is_const;
  };
  // The rows are listed in the class's bind order. Only dev_camp_at and dev_tasks are expected to
  // be const.
  const std::vector<Row> rows{
      {"start_preview", {arg("settings", Variant::DICTIONARY)}, Variant::BOOL, false},
      {"dev_move",
       {arg("owner", Variant::INT), arg("lines", Variant::STRING), arg("x", Variant::FLOAT),
        arg("z", Variant::FLOAT)},
       Variant::INT,
       false},
      {"dev_rising", {arg("parent", Variant::INT)}, Variant::INT, false},
      {"dev_say", {arg("slot", Variant::INT), arg("moment", Variant::STRING)}, Variant::BOOL, false},
      {"dev_camp_at", {arg("slot", Variant::INT)}, Variant::VECTOR2, true},
      {"dev_onto",
       {arg("owner", Variant::INT), arg("line", Variant::STRING), arg("what", Variant::STRING)},
       Variant::INT,
       false},
      {"dev_tasks", {arg("owner", Variant::INT)}, Variant::STRING, true},
      {"dev_fish", {arg("owner", Variant::INT)}, Variant::INT, false},
  };
  // The names of start_preview and the dev_ hooks are gathered in the class's method order, so the
  // check below also fixes their relative order.
  std::vector<std::string> order;
  for (const auto& m : info->methods)
    if (m.name == "start_preview" || m.name.starts_with("dev_")) order.push_back(m.name);
  std::vector<std::string> want;
  for (const Row& r : rows) want.push_back(r.name);
  EXPECT_EQ(order, want);
  for (const Row& r : rows) {
    const auto m = std::find_if(info->methods.begin(), info->methods.end(),
                                [&](const et::MethodView& v) { return v.name == r.name; });
    ASSERT_NE(m, info->methods.end()) << r.name;
    EXPECT_EQ(m->arguments, r.args) << r.name;
    EXPECT_TRUE(m->has_return) << r.name;
    EXPECT_EQ(m->return_type, r.result) << r.name;
    EXPECT_EQ((m->flags & METHOD_FLAG_CONST) != 0, r.is_const) << r.name;
  }
  // 32-bit ints are checked before the hook runs.
  GameView* view = memnew(GameView);
  host.tree()->get_root()->add_child(view);
  const std::size_t errors = host.count(et::Origin::library);
  // 3000000000 is above the 32-bit maximum of 2147483647. The call is refused before the hook
  // runs: it yields 0 rather than dev_rising's -1, and exactly one library error is logged.
  EXPECT_EQ(host.call(view, "dev_rising", {int64_t(3000000000)}).value, Variant(0));
  EXPECT_EQ(host.count(et::Origin::library), errors + 1);
}

}  // namespace dev_test
