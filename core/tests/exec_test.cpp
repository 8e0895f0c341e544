// The command executor on a world of two players, 128 tiles wide: the
// general checks, the unit selection and the rules that live in the
// executor itself.

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/game_fixture.hpp"

namespace exec_test {

namespace {

namespace exec = core::sim::exec;
namespace cmd = core::sim::commands::cmd;
namespace ev = core::sim::commands::ev;
namespace ok = core::sim::entities::order_kind;
using core::sim::commands::Command;
using game_fixture::World;
using grid_fixture::strait_rows;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Every case builds its own Fixture, so no world state carries from one case to the next: a fresh
// two-player world from the strait rows, with fog grids added before any command runs.
struct Fixture {
  std::vector<std::string> rows = strait_rows();
  // rows is declared before w, so its strings exist when w is built from string views into them.
  World w{std::vector<std::string_view>(rows.begin(), rows.end()), 2};

  Fixture() { w.add_fog_grids(); }
  // run calls exec_command directly, with no issue-and-step queue between the command and the
  // world; only the last test goes through the queue.
  void run(std::int32_t player, Command c) { exec::exec_command(w.g, player, c); }
  // Collects only the Notice alternatives from the event list, in the order they were raised.
  std::vector<ev::Notice> notices() const {
    std::vector<ev::Notice> out;
    for (const auto& e : w.g.events) {
      if (const auto* n = std::get_if<ev::Notice>(&e)) out.push_back(*n);
    }
    return out;
  }
  const core::sim::entities::Unit& unit(std::uint32_t id) const { return w.g.u(id); }
};

// A command counts as heard only when the slot lies in [0, players.size()) and that player is
// alive: a heard Stop gives the unit a new order id, and a heard Surrender sets surrendered.
TEST(ExecCommand, OnlyLivingPlayersInRangeAreHeard) {
  struct Case {
    const char* name;
    std::int32_t player;
    bool dead;
    bool heard;
  };
  const std::vector<Case> cases = {
      {"own player", 0, false, true},
      {"negative slot", -1, false, false},
      {"past the players", 2, false, false},
      {"dead player", 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const auto u = f.w.add_unit(0, "hoplite", 5.5, 5.5);
    // In the dead-player case the slot is valid but not alive, so the alive check alone must
    // refuse it.
    f.w.g.players[0].alive = !c.dead;
    // The unit's current order id is kept, because a heard Stop replaces the order and the new one
    // carries a different oid.
    const auto oid = f.unit(u).order.oid;
    f.run(c.player, cmd::Stop{.ids = {u}});
    f.run(c.player, cmd::Surrender{});
    EXPECT_EQ(f.unit(u).order.oid != oid, c.heard);
    EXPECT_EQ(f.w.g.players[0].surrendered, c.heard);
    // Refused commands raise no event either, not even a rejection notice.
    EXPECT_TRUE(f.w.g.events.empty());
  }
}

// own_units keeps only living units of the player, drops foreign, dead, building and unknown ids,
// keeps each id once at its first place, and looks no further than the first 400 entries.
TEST(OwnUnits, FirstFourHundredOwnLivingUnitsOnce) {
  Fixture f;
  const auto a = f.w.add_unit(0, "hoplite", 5.5, 5.5);
  const auto b = f.w.add_unit(0, "hoplite", 6.5, 5.5);
  const auto late = f.w.add_unit(0, "hoplite", 7.5, 5.5);
  const auto foreign = f.w.add_unit(1, "hoplite", 8.5, 5.5);
  const auto dead = f.w.add_unit(0, "hoplite", 9.5, 5.5);
  f.w.g.um(dead).alive = false;
  const auto building = f.w.add_building(0, "barracks", 20, 2);
  std::vector<std::uint32_t> ids = {b, foreign, dead, building, 9999, a, b};
  while (ids.size() < 400) ids.push_back(a);
  while (ids.size() < 450) ids.push_back(late);  // beyond the first 400
  // The list is b, foreign, dead, building, 9999, a, b, then copies of a up to 400 entries, so
  // only b then a survive; late sits at entries 400 to 449 and is never reached.
  EXPECT_EQ(exec::own_units(f.w.g.ents, 0, ids), (std::vector<std::uint32_t>{b, a}));
  EXPECT_TRUE(exec::own_units(f.w.g.ents, 0, {}).empty());
}

TEST(FormationUnits, ReadFromTheWorld) {
  Fixture f;
  const auto a = f.w.add_unit(0, "hoplite", 5.5, 6.5);
  f.w.g.um(a).facing = 1.25;
  const auto b = f.w.add_unit(1, "horse_raider", 7.5, 8.5);
  // The result follows the order of the ids passed in, so b comes first and a second.
  const auto got = exec::formation_units(f.w.g, std::vector<std::uint32_t>{b, a});
  ASSERT_EQ(got.size(), 2u);
  // For horse_raider the line name is the same text as its class name.
  EXPECT_EQ(got[0].cls, data::data::types::UnitClass::lightCav);
  EXPECT_EQ(got[0].line, "lightCav");
  EXPECT_EQ(got[0].radius, core::defs::unit_def("horse_raider").radius);
  EXPECT_EQ(got[1].facing, 1.25);
  EXPECT_EQ(got[1].pos, std::pair(5.5, 6.5));
  EXPECT_EQ(got[1].line, "spear");
  const auto building = f.w.add_building(0, "barracks", 20, 2);
  // A building in the list is not skipped as own_units would skip it: reading it as a unit throws
  // Fatal.
  EXPECT_THROW(exec::formation_units(f.w.g, std::vector<std::uint32_t>{a, building}), data::util::Fatal);
}

TEST(ExecCommand, StopReachesBoatsAndExploreOnlyScouts) {
  Fixture f;
  const auto boat = f.w.add_unit(0, "raft", 62.5, 5.5);
  // The raft is marked with raft_of, and Stop must still reach it as an ordinary selected unit.
  f.w.g.um(boat).raft_of = core::state::codec::intern("spear");
  const auto scout = f.w.add_unit(0, "scout", 5.5, 5.5);
  const auto scout_boat = f.w.add_unit(0, "scout_boat", 63.5, 5.5);
  f.w.g.um(scout_boat).raft_of = core::state::codec::intern("scout");
  const auto soldier = f.w.add_unit(0, "hoplite", 6.5, 5.5);
  // A Move order is given so that Stop has something to replace with Idle.
  f.w.g.um(boat).order = core::sim::entities::Order(ok::Move{.x = 64.5, .z = 5.5});

  f.run(0, cmd::Stop{.ids = {boat}});
  EXPECT_TRUE(std::holds_alternative<ok::Idle>(f.unit(boat).order.kind));

  // A goal is set beforehand so the test can see that Explore clears it.
  f.w.g.um(scout).explore_goal = std::pair{3.0, 4.0};
  const auto soldier_oid = f.unit(soldier).order.oid;
  // The soldier is in the same selection, but only scouts and scout boats take the explore flags.
  f.run(0, cmd::Explore{.ids = {scout, scout_boat, soldier}, .home = true});
  for (const auto id : {scout, scout_boat}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(f.unit(id).explore);
    EXPECT_TRUE(f.unit(id).explore_home);
    EXPECT_FALSE(f.unit(id).explore_goal);
    ASSERT_TRUE(f.unit(id).explore_tried);
    // explore_tried is present but empty, so Explore starts each explorer with a fresh list of
    // tried places.
    EXPECT_TRUE(f.unit(id).explore_tried->empty());
  }
  EXPECT_FALSE(f.unit(soldier).explore);
  // The soldier's order id is unchanged, so Explore did not give it a new order.
  EXPECT_EQ(f.unit(soldier).order.oid, soldier_oid);
}

// A help call is accepted only with finite coordinates, a living ally and at least 150 ticks since
// the player's last call. Its point is clamped half a tile inside the map, so -3 gives 0.5 and
// (200, 40) gives (127.5, 15.5).
TEST(ExecCommand, HelpCalls) {
  struct Case {
    const char* name;
    double x, z;
    bool ally;
    // With tick 2000, a value of 149 puts the last call at 1851, which is too soon; a value of 150
    // puts it at 1850, which is allowed.
    double last_call;  // ticks before now
    bool called;
    double want_x, want_z;
  };
  const std::vector<Case> cases = {
      {"clamped low", -3, 4, true, 1000, true, 0.5, 4},
      {"clamped high", 200, 40, true, 1000, true, 127.5, 15.5},
      {"within 150 ticks of the last", 10, 4, true, 149, false, 0, 0},
      {"150 ticks after the last", 10, 4, true, 150, true, 10, 4},
      {"no living ally", 10, 4, false, 1000, false, 0, 0},
      {"not finite", NaN, 4, true, 1000, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.w.g.tick = 2000;
    // Relation 2 makes player 1 an ally, and so someone who can hear the call.
    if (c.ally) f.w.set_relation(0, 1, 2);
    f.w.g.players[0].last_help_call = f.w.g.tick - c.last_call;
    const double before = f.w.g.players[0].last_help_call;
    // An old call (600 ticks) goes, a recent one (599) stays.
    f.w.g.help_calls = {{.from = 1, .x = 1, .z = 1, .tick = 1400}, {.from = 1, .x = 2, .z = 2, .tick = 1401}};
    f.run(0, cmd::Help{.x = c.x, .z = c.z});
    if (!c.called) {
      EXPECT_EQ(f.w.g.players[0].last_help_call, before);
      // On a refused call the old list stays whole, including the call from tick 1400, so stale
      // calls are pruned only when a call is accepted.
      EXPECT_EQ(f.w.g.help_calls.size(), 2u);
      EXPECT_TRUE(f.w.g.events.empty());
      continue;
    }
    EXPECT_EQ(f.w.g.players[0].last_help_call, 2000);
    // Two entries remain after acceptance: the call from tick 1400 is pruned and the new one is
    // appended after the call from tick 1401.
    ASSERT_EQ(f.w.g.help_calls.size(), 2u);
    EXPECT_EQ(f.w.g.help_calls[0].tick, 1401);
    EXPECT_EQ(f.w.g.help_calls[1],
              (core::sim::game::HelpCall{.from = 0, .x = c.want_x, .z = c.want_z, .tick = 2000}));
    ASSERT_EQ(f.w.g.events.size(), 1u);
    // Exactly one Help event is raised, and it carries the clamped point rather than the one sent.
    EXPECT_EQ(std::get<ev::Help>(f.w.g.events[0]), (ev::Help{.from = 0, .x = c.want_x, .z = c.want_z}));
  }
}

// An Attack order is given only when the target is a living unit or building of a player at
// relation 1 (enemy); allies (2), neutrals (0), dead buildings and resource nodes give no order.
TEST(ExecCommand, AttackOnlyLivingEnemies) {
  struct Case {
    const char* name;
    std::uint8_t relation;
    int kind;  // 0 unit, 1 building, 2 dead building, 3 node
    bool ordered;
  };
  const std::vector<Case> cases = {
      {"an enemy unit", 1, 0, true},   {"an enemy building", 1, 1, true}, {"an ally's unit", 2, 0, false},
      {"a neutral unit", 0, 0, false}, {"a dead building", 1, 2, false},  {"a resource node", 1, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.w.set_relation(0, 1, c.relation);
    const auto a = f.w.add_unit(0, "hoplite", 10.5, 5.5);
    std::uint32_t target = 0;
    if (c.kind == 0) target = f.w.add_unit(1, "hoplite", 12.5, 5.5);
    if (c.kind == 1 || c.kind == 2) target = f.w.add_building(1, "barracks", 12, 8);
    // The dead case reuses the building path and then marks it not alive, so the only difference
    // from the building case is liveness.
    if (c.kind == 2) f.w.g.bm(target).alive = false;
    if (c.kind == 3) target = f.w.add_node(12, 8);
    f.run(0, cmd::Attack{.ids = {a}, .target = target});
    const auto* attack = std::get_if<ok::Attack>(&f.unit(a).order.kind);
    // When the attack is refused the unit's order is anything but Attack; the test does not pin
    // which order that is.
    EXPECT_EQ(attack != nullptr, c.ordered);
    if (attack) {
      EXPECT_EQ(attack->target, target);
    }
  }
}

TEST(ExecCommand, ACarrierBringsItsAircraftOnce) {
  Fixture f;
  f.w.set_relation(0, 1, 1);
  const auto carrier = f.w.add_unit(0, "aircraft_carrier", 63.5, 5.5);
  std::vector<std::uint32_t> planes;
  for (int i = 0; i < 3; ++i) {
    planes.push_back(f.w.add_unit(0, "biplane", 63.5, 6.5 + i));
    // home_id ties each of the three planes to the carrier; the plane named other has no home_id
    // set, so the carrier does not bring it.
    f.w.g.um(planes.back()).home_id = carrier;
  }
  const auto other = f.w.add_unit(0, "biplane", 70.5, 6.5);  // based elsewhere
  const auto target = f.w.add_building(1, "barracks", 80, 8);
  // The carrier and two of its planes selected; queued, so a plane listed
  // twice would hold a second attack in its queue.
  f.run(0, cmd::Attack{.ids = {carrier, planes[0], planes[2]}, .target = target, .queue = true});
  // All three planes, including planes[1], which was not selected, hold the attack. Each queue is
  // empty, so each plane was ordered once and the order became current, not queued.
  for (const auto id : planes) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(std::holds_alternative<ok::Attack>(f.unit(id).order.kind));
    EXPECT_TRUE(f.unit(id).queue.empty());
  }
  EXPECT_TRUE(std::holds_alternative<ok::Idle>(f.unit(other).order.kind));
  // The carrier is in the selection but keeps its Idle order.
  EXPECT_TRUE(std::holds_alternative<ok::Idle>(f.unit(carrier).order.kind));  // it cannot attack
}

TEST(ExecCommand, LandTroopsAttackingAcrossWaterAreToldOnce) {
  for (const bool rafts : {false, true}) {
    SCOPED_TRACE(rafts);
    Fixture f;
    f.w.set_relation(0, 1, 1);
    // The rafts tech changes only the wording of the notice, not whether the notice is raised.
    if (rafts) f.w.g.players[0].techs.insert("rafts");
    const auto a = f.w.add_unit(0, "hoplite", 50.5, 5.5);
    const auto b = f.w.add_unit(0, "bowman", 51.5, 5.5);
    const auto far = f.w.add_building(1, "barracks", 80, 8);
    const auto near = f.w.add_building(1, "barracks", 30, 8);
    // The troops stand near x 50, and the far barracks lies across the water from them.
    f.run(0, cmd::Attack{.ids = {a, b}, .target = far});
    // The attack orders are still given; the executor only warns about the water.
    EXPECT_TRUE(std::holds_alternative<ok::Attack>(f.unit(a).order.kind));
    EXPECT_TRUE(std::holds_alternative<ok::Attack>(f.unit(b).order.kind));
    const auto said = f.notices();
    // Two units are selected, but a single notice is raised for the whole command.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].player, 0);
    EXPECT_EQ(said[0].text,
              rafts ? "Can't reach there by land: it is across the water. Build a Dock, and your "
                      "troops cross in transports."
                    : "Can't reach there by land: it is across the water. Research Transports at a "
                      "Dock to cross water.");
    // A target on the same land gives no notice.
    f.w.g.events.clear();
    f.w.g.tick += 100;
    f.run(0, cmd::Attack{.ids = {a, b}, .target = near});
    // The near barracks is reachable by land, so this second command raises no notice.
    EXPECT_TRUE(f.notices().empty());
  }
}

// Only aircraft take an air mode; the hoplite in the same selection keeps defend, its mode before
// the command.
TEST(ExecCommand, AirModes) {
  Fixture f;
  const auto plane = f.w.add_unit(0, "biplane", 5.5, 5.5);
  const auto soldier = f.w.add_unit(0, "hoplite", 6.5, 5.5);
  using core::sim::commands::AirAction;
  using core::sim::entities::AirMode;
  f.run(0, cmd::Air{.ids = {plane, soldier}, .action = AirAction::ground});
  EXPECT_EQ(f.unit(plane).air_mode, AirMode::ground);
  EXPECT_EQ(f.unit(soldier).air_mode, AirMode::defend);
  f.run(0, cmd::Air{.ids = {plane}, .action = AirAction::defend});
  EXPECT_EQ(f.unit(plane).air_mode, AirMode::defend);
}

// Rations and labour are set whatever the settings; civilians and state_religion change only with
// tactics on, and players_version goes up by one only in that case.
TEST(ExecCommand, PolicyFields) {
  using core::sim::commands::Labour;
  using core::sim::commands::Rations;
  using core::sim::player::CivilianPolicy;
  for (const bool tactics : {false, true}) {
    SCOPED_TRACE(tactics);
    Fixture f;
    f.w.g.settings.tactics = tactics;
    const double version = f.w.g.players_version;
    f.run(0, cmd::Policy{.rations = Rations::half,
                         .labour = Labour::forced,
                         .civilians = CivilianPolicy::shoot,
                         .state_religion = true});
    const auto& p = f.w.g.players[0];
    EXPECT_EQ(p.rations, core::sim::player::RationsPolicy::half);
    EXPECT_EQ(p.labour, core::sim::player::LabourPolicy::forced);
    // With tactics off, civilians stays at seize, the fresh player's value, even though shoot was
    // asked for.
    EXPECT_EQ(p.civilians, tactics ? CivilianPolicy::shoot : CivilianPolicy::seize);
    EXPECT_EQ(p.state_religion, tactics);
    EXPECT_EQ(f.w.g.players_version, version + (tactics ? 1 : 0));
  }
}

TEST(ExecCommand, ViewOnlyWithTacticsAndFiniteCorners) {
  struct Case {
    bool tactics;
    double x1;
    bool set;
  };
  // The cases are tactics off, tactics on with a NaN corner, and tactics on with all corners
  // finite; only the last stores a view.
  for (const auto& c : std::vector<Case>{{false, 9, false}, {true, NaN, false}, {true, 9, true}}) {
    Fixture f;
    f.w.g.settings.tactics = c.tactics;
    f.w.g.tick = 42;
    f.run(0, cmd::View{.x0 = 1, .z0 = 2, .x1 = c.x1, .z1 = 4});
    if (c.set) {
      // The view is stored as x0, z0, x1, z1 and then the tick of the command (42).
      EXPECT_EQ(f.w.g.players[0].view, (std::array<double, 5>{1, 2, 9, 4, 42}));
    } else {
      EXPECT_FALSE(f.w.g.players[0].view);
    }
  }
}

TEST(ExecCommand, RenameCountry) {
  Fixture f;
  f.w.g.players[0].country = {.country = "Avaria", .the = false};
  // A name of only spaces is refused and the old name stays.
  f.run(0, cmd::RenameCountry{.name = "   "});
  EXPECT_EQ(f.w.g.players[0].country.country, "Avaria");
  f.run(0, cmd::RenameCountry{.name = "the Lowlands"});
  // A leading "the " is cut from the name and recorded in the `the` flag instead.
  EXPECT_EQ(f.w.g.players[0].country.country, "Lowlands");
  EXPECT_TRUE(f.w.g.players[0].country.the);
}

// Proclaim is silent with tactics off or when the rising is finished. An earlier proclamation has
// its own message, and both a missing headquarters and a stage short of camp give "Raise your
// headquarters first."
TEST(ExecCommand, ProclaimChecksItsCamp) {
  using core::sim::rebellion::Movement;
  using core::sim::rebellion::MovementStage;
  struct Case {
    const char* name;
    bool tactics;
    MovementStage stage;
    bool proclaimed;
    bool hq;
    const char* said;  // null: silence
  };
  const std::vector<Case> cases = {
      {"tactics off", false, MovementStage::camp, false, false, nullptr},
      {"already proclaimed", true, MovementStage::camp, true, true,
       "Your rising has made itself known already."},
      {"no headquarters", true, MovementStage::camp, false, false, "Raise your headquarters first."},
      {"not at its camp yet", true, MovementStage::leader, false, true, "Raise your headquarters first."},
      {"a finished rising", true, MovementStage::done, false, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.w.g.settings.tactics = c.tactics;
    const auto hq = f.w.add_building(1, "barracks", 20, 2);
    f.w.g.movements.push_back(
        Movement{.slot = 1, .parent = 0, .stage = c.stage, .hq = c.hq ? hq : 0, .proclaimed = c.proclaimed});
    // The command comes from slot 1, the movement's own slot, not from its parent 0.
    f.run(1, cmd::Proclaim{});
    const auto said = f.notices();
    ASSERT_EQ(said.size(), c.said ? 1u : 0u);
    if (c.said) {
      EXPECT_EQ(said[0].text, c.said);
    }
  }
}

TEST(ExecCommand, ABrokenWorldRejectsTheRestOfTheCommand) {
  Fixture f;
  const auto first = f.w.add_unit(0, "scout", 5.5, 5.5);
  const auto broken = f.w.add_unit(0, "scout", 6.5, 5.5);
  const auto last = f.w.add_unit(0, "scout", 7.5, 5.5);
  // A unit whose type the tables do not know: reading its line is fatal.
  // It is kept out of the world's unit list, so that only the command
  // meets it.
  f.w.g.um(broken).def = nullptr;
  f.w.g.um(broken).typ = core::state::codec::intern("no_such_unit");
  std::erase(f.w.g.units, broken);
  // This goes through issue and step, not run, so the failure is met inside the step, where it
  // becomes a "Command rejected" notice.
  f.w.g.issue(0, cmd::Explore{.ids = {first, broken, last}});
  f.w.g.step();
  // first comes before the broken unit in the list, so its change stays; last comes after it and
  // is never reached.
  EXPECT_TRUE(f.unit(first).explore);
  EXPECT_FALSE(f.unit(last).explore);
  const auto said = f.notices();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].text, "Command rejected");
  EXPECT_EQ(said[0].player, 0);
}

}  // namespace

}  // namespace exec_test
