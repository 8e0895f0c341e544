// The context command: what a click on the world orders for the selection
// in each mode, with its refusals, markers and mode changes; the missile
// aim, the silos, taps on buildings and the trespass warning.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "client/tests/session_fixture.hpp"

namespace session_command_test {
namespace {

namespace gs = client::game::session;
namespace cmd = core::sim::commands::cmd;
namespace fx = client_world_fixture;
using core::sim::commands::Command;
using Ids = std::vector<std::uint32_t>;
using session_fixture::Fixture;
using types = data::data::types::AbilityId;

constexpr std::int32_t UNIT = 0, BUILDING = 1, NODE = 2, NOTHING = -1;

// Ann (0) is at war with Bo (1), allied with Cy (2) and at peace with the
// rising's slot 3, whose land is every tile from column 30 on.
struct Scene : Fixture {
  // Ann (slot 0) views the scene. The territory writes at the end of this constructor index a grid
  // 40 tiles wide and 40 rows deep, and the trespass test treats x = 40 as off that grid.
  Scene() : Fixture(0, session_fixture::start_record(0, 40)) {
    auto& w = s().world;
    // Inserts a unit into the mirror and returns a mutable pointer, so a row of the scene can set
    // group, craft or capture in the same statement.
    const auto put = [&](std::uint32_t id, std::int32_t owner, const char* type, double x, double z) {
      w.units.insert(id, fx::unit(id, owner, type, x, z));
      return w.units.get_mut(id);
    };
    // Hoplites 1 and 2 sit in groups 7 and 8. The guard rows name these groups in their notices,
    // so the test needs two distinct groups.
    put(1, 0, "hoplite", 5, 5)->group = 7;
    put(2, 0, "hoplite", 6, 5)->group = 8;
    put(3, 0, "supply", 7, 5);
    put(4, 0, "prison_cart", 8, 5);
    // Spies 5 and 6 differ only in craft (10 against 30). The bribe row expects only spy 6, the
    // higher one, while counterintelligence sends both.
    put(5, 0, "spy", 9, 5)->craft = 10;
    put(6, 0, "spy", 10, 5)->craft = 30;
    put(7, 0, "smuggler", 11, 5);
    put(8, 0, "fighter", 12, 5);
    // An own captured hoplite: the target on which the prison cart 4 either moves or loads,
    // depending on the tactics setting.
    put(9, 0, "hoplite", 13, 5)->captured = true;
    put(10, 0, "citizen", 14, 5);
    put(20, 1, "hoplite", 20, 20);
    put(30, 2, "tank", 25, 25);
    // Slot 3 is at peace with Ann, so clicks on this unit are refused for anyone able to attack.
    put(60, 3, "hoplite", 35, 35);
    const auto building = [&](std::uint32_t id, std::int32_t owner, const char* type, std::int32_t x,
                              std::int32_t z) {
      w.buildings.insert(id, fx::building(id, owner, type, x, z));
      return w.buildings.get_mut(id);
    };
    building(21, 1, "barracks", 20, 10);
    building(22, 1, "city", 26, 10)->name = "Athens";
    // A remembered barracks is treated like ground for orders, and refused as an ability target.
    building(23, 1, "barracks", 20, 14)->remembered = true;
    // Cy's city has an empty name; the guard row expects the notice to say "the city" in its
    // place.
    building(31, 2, "city", 10, 26)->name = "";
    building(40, 0, "barracks", 2, 20);
    building(41, 0, "missile_silo", 2, 30);
    building(42, 0, "farm", 2, 34);
    w.nodes.insert({50, core::net::client_world::CNode{.id = 50, .x = 15, .z = 15}});
    w.groups.insert({7, core::net::client_world::CGroup{.id = 7, .num = 1}});
    w.groups.insert({8, core::net::client_world::CGroup{.id = 8, .num = 2}});
    // A 4-by-4 relation matrix indexed owner * 4 + other, filled symmetrically. Following the
    // Scene comment, 0 is peace, 1 is war and 2 is alliance, so every pair not written stays at
    // peace.
    w.relations = std::vector<std::uint8_t>(16, 0);
    auto& r = *w.relations;
    r[0 * 4 + 1] = r[1 * 4 + 0] = 1;
    r[0 * 4 + 2] = r[2 * 4 + 0] = 2;
    // Territory stores owner + 1, and 0 means unowned: 4 marks slot 3's land. For example, tile
    // (35, 5) is index 5 * 40 + 35 = 235 and holds 4.
    for (std::size_t z = 0; z < 40; ++z) {
      for (std::size_t x = 30; x < 40; ++x) w.territory[z * 40 + x] = 4;
    }
  }
};

// One expected outcome of a single click; each field left at its default means "none" or
// "unchanged".
struct Row {
  std::string name;
  Ids selection;
  // Both mode and after default to the default-constructed Mode. Rows whose order ends the mode
  // therefore leave after unset.
  gs::Mode mode{};
  std::int32_t kind = NOTHING;
  std::uint32_t id = 0;
  // Default click point; rows that don't set it expect orders aimed at (1, 2).
  double x = 1, z = 2;
  std::vector<Command> sent{};
  std::vector<std::uint8_t> markers{};
  std::vector<std::string> notices{};
  std::vector<std::string> sounds{};
  gs::Mode after{};
  bool tactics = false;
  bool queue = false;
  // Optional facing forwarded to command_at; the attack-move row shows it landing in Move.face.
  std::optional<double> face{};
};

TEST(SessionCommand, AClickOrdersWhatTheSelectionAndModeMean) {
  using M = gs::CommandMarker;
  const std::vector<Row> rows{
      {.name = "nothing selected keeps the mode",
       .selection = {},
       .mode = gs::mode::AttackMove{},
       .after = gs::mode::AttackMove{}},
      {.name = "a move",
       .selection = {1, 2},
       .x = 3,
       .z = 4,
       .sent = {cmd::Move{.ids = {1, 2}, .x = 3, .z = 4, .queue = false, .attack_move = false}},
       .markers = {M::MOVE},
       .sounds = {"click"}},
      {.name = "an attack-move, with a facing and queued",
       .selection = {1},
       .mode = gs::mode::AttackMove{},
       .sent = {cmd::Move{.ids = {1}, .x = 1, .z = 2, .queue = true, .attack_move = true, .face = 0.5}},
       .markers = {M::ATTACK},
       .sounds = {"click"},
       .queue = true,
       .face = 0.5},
      {.name = "an enemy unit",
       .selection = {1, 20},
       .kind = UNIT,
       .id = 20,
       .sent = {cmd::Attack{.ids = {1}, .target = 20, .queue = false}},
       .markers = {M::ATTACK},
       .sounds = {"click"}},
      {.name = "an enemy building",
       .selection = {1},
       .kind = BUILDING,
       .id = 21,
       .sent = {cmd::Attack{.ids = {1}, .target = 21, .queue = false}},
       .markers = {M::ATTACK},
       .sounds = {"click"}},
      {.name = "a remembered enemy barracks is never attacked",
       .selection = {1},
       .kind = BUILDING,
       .id = 23,
       .x = 5,
       .z = 6,
       .sent = {cmd::Move{.ids = {1}, .x = 5, .z = 6, .queue = false, .attack_move = false}},
       .markers = {M::MOVE},
       .sounds = {"click"}},
      {.name = "a node",
       .selection = {10},
       .kind = NODE,
       .id = 50,
       .sent = {cmd::Gather{.ids = {10}, .target = 50, .queue = false}},
       .markers = {M::WORK},
       .sounds = {"click"}},
      {.name = "an own building",
       .selection = {10},
       .kind = BUILDING,
       .id = 42,
       .sent = {cmd::Gather{.ids = {10}, .target = 42, .queue = false}},
       .markers = {M::WORK},
       .sounds = {"click"}},
      {.name = "support and infantry on an allied tank",
       .selection = {3, 1},
       .kind = UNIT,
       .id = 30,
       .x = 7,
       .z = 8,
       .sent = {cmd::Gather{.ids = {3}, .target = 30, .queue = false},
                cmd::Move{.ids = {1}, .x = 7, .z = 8, .queue = false, .attack_move = false}},
       .markers = {M::MOVE, M::MOVE},
       .sounds = {"click", "click"}},
      {.name = "an own unit that is selected is ground",
       .selection = {3, 1},
       .kind = UNIT,
       .id = 1,
       .sent = {cmd::Move{.ids = {3, 1}, .x = 1, .z = 2, .queue = false, .attack_move = false}},
       .markers = {M::MOVE},
       .sounds = {"click"}},
      {.name = "peace ends attack-move and sends nothing",
       .selection = {1},
       .mode = gs::mode::AttackMove{},
       .kind = UNIT,
       .id = 60,
       .notices = {"You are at peace with Free Avalon. Declare war in Diplomacy to attack them."},
       .sounds = {"error"}},
      {.name = "peace does not stop those who cannot attack",
       .selection = {3},
       .kind = UNIT,
       .id = 60,
       .sent = {cmd::Move{.ids = {3}, .x = 1, .z = 2, .queue = false, .attack_move = false}},
       .markers = {M::MOVE},
       .sounds = {"click"}},
      {.name = "transports on an own captive move without tactics",
       .selection = {4},
       .kind = UNIT,
       .id = 9,
       .sent = {cmd::Move{.ids = {4}, .x = 1, .z = 2, .queue = false, .attack_move = false}},
       .markers = {M::MOVE},
       .sounds = {"click"}},
      {.name = "and load it with tactics",
       .selection = {4},
       .kind = UNIT,
       .id = 9,
       .sent = {cmd::Gather{.ids = {4}, .target = 9, .queue = false}},
       .markers = {M::WORK},
       .sounds = {"click"},
       .tactics = true},
      {.name = "units board an own transport with tactics",
       .selection = {1},
       .kind = UNIT,
       .id = 4,
       .sent = {cmd::Gather{.ids = {1}, .target = 4, .queue = false}},
       .markers = {M::WORK},
       .sounds = {"click"},
       .tactics = true},
      {.name = "a barracks sets its rally point",
       .selection = {40},
       .mode = gs::mode::Rally{},
       .x = 3,
       .z = 4,
       .sent = {cmd::Rally{.buildings = {40}, .x = 3, .z = 4}},
       .markers = {M::RALLY},
       .notices = {"Rally point set."},
       .sounds = {"click"}},
      {.name = "on a unit, with the unit as target",
       .selection = {40},
       .kind = UNIT,
       .id = 20,
       .x = 3,
       .z = 4,
       .sent = {cmd::Rally{.buildings = {40}, .x = 3, .z = 4, .target = 20}},
       .markers = {M::RALLY},
       .notices = {"Rally point set."},
       .sounds = {"click"}},
      {.name = "a farm has no rally point",
       .selection = {42},
       .mode = gs::mode::AttackMove{},
       .after = gs::mode::AttackMove{}},
      {.name = "silos alone aim at the unit",
       .selection = {41},
       .kind = UNIT,
       .id = 20,
       .sent = {cmd::Launch{.buildings = {41}, .x = 20, .z = 20}},
       .markers = {M::ATTACK},
       .sounds = {"click"}},
      {.name = "a nuclear launch",
       .selection = {41, 1},
       .mode = gs::mode::Launch{true},
       .x = 3,
       .z = 4,
       .sent = {cmd::Launch{.buildings = {41}, .x = 3, .z = 4, .nuclear = true}},
       .markers = {M::ATTACK},
       .sounds = {"click"}},
      {.name = "guard over two groups",
       .selection = {1, 2, 10},
       .mode = gs::mode::Guard{},
       .kind = BUILDING,
       .id = 31,
       .sent = {cmd::Guard{.ids = {1, 2}, .target = 31}},
       .markers = {M::WORK},
       .notices = {"<7>, <8> are guarding the city."},
       .sounds = {"click"}},
      {.name = "guard over one",
       .selection = {1},
       .mode = gs::mode::Guard{},
       .kind = BUILDING,
       .id = 40,
       .sent = {cmd::Guard{.ids = {1}, .target = 40}},
       .markers = {M::WORK},
       .notices = {"<7> is guarding the Barracks."},
       .sounds = {"click"}},
      {.name = "guard on an enemy",
       .selection = {1},
       .mode = gs::mode::Guard{},
       .kind = BUILDING,
       .id = 21,
       .notices = {"Choose a building or city of yours or of an ally to guard."},
       .sounds = {"error"},
       .after = gs::mode::Guard{}},
      {.name = "guard without groups",
       .selection = {10},
       .mode = gs::mode::Guard{},
       .kind = BUILDING,
       .id = 40,
       .after = gs::mode::Guard{}},
      {.name = "leaflets",
       .selection = {8, 1},
       .mode = gs::mode::Leaflets{},
       .kind = BUILDING,
       .id = 22,
       .sent = {cmd::Leaflets{.ids = {8}, .target = 22}},
       .markers = {M::ATTACK},
       .notices = {"Leaflets for Athens: the aircraft are on their way."},
       .sounds = {"click"}},
      {.name = "leaflets on an ally",
       .selection = {8},
       .mode = gs::mode::Leaflets{},
       .kind = BUILDING,
       .id = 31,
       .notices = {"Choose a city of a nation you are at war with."},
       .sounds = {"error"},
       .after = gs::mode::Leaflets{}},
      {.name = "bribe: the craftiest spy",
       .selection = {5, 6, 1},
       .mode = gs::mode::Ability{static_cast<std::uint8_t>(types::bribe)},
       .kind = UNIT,
       .id = 20,
       .sent = {cmd::Ability{.ids = {6}, .ability = types::bribe, .target = 20}},
       .markers = {M::ATTACK},
       .sounds = {"click"}},
      {.name = "counterintelligence: every spy",
       .selection = {5, 6},
       .mode = gs::mode::Ability{static_cast<std::uint8_t>(types::counterintel)},
       .kind = UNIT,
       .id = 20,
       .sent = {cmd::Ability{.ids = {5, 6}, .ability = types::counterintel, .target = 20}},
       .markers = {M::ATTACK},
       .sounds = {"click"}},
      {.name = "an ability on a remembered building",
       .selection = {5},
       .mode = gs::mode::Ability{static_cast<std::uint8_t>(types::bribe)},
       .kind = BUILDING,
       .id = 23,
       .notices = {"Choose what to use Bribe on."},
       .sounds = {"error"},
       .after = gs::mode::Ability{static_cast<std::uint8_t>(types::bribe)}},
      {.name = "smugglers on a foreign city smuggle without the mode",
       .selection = {7},
       .kind = BUILDING,
       .id = 22,
       .sent = {cmd::Smuggle{.ids = {7}, .target = 22}},
       .markers = {M::WORK},
       .notices = {"Arms for the rebels of Borduria: your smugglers are on their way to Athens."},
       .sounds = {"click"}},
      {.name = "smuggling to an ally",
       .selection = {7},
       .mode = gs::mode::Smuggle{},
       .kind = BUILDING,
       .id = 31,
       .notices = {"Choose a city of another nation (not an ally)."},
       .sounds = {"error"},
       .after = gs::mode::Smuggle{}},
      {.name = "a move onto peaceful land warns without a sound",
       .selection = {3, 1},
       .x = 35,
       .z = 5,
       .sent = {cmd::Move{.ids = {3, 1}, .x = 35, .z = 5, .queue = false, .attack_move = false}},
       .markers = {M::MOVE},
       .notices = {"That is Free Avalon's land and you are at peace: troops there suffer severe attrition."},
       .sounds = {"click"}},
      {.name = "scouting units do not trespass",
       .selection = {3},
       .x = 35,
       .z = 5,
       .sent = {cmd::Move{.ids = {3}, .x = 35, .z = 5, .queue = false, .attack_move = false}},
       .markers = {M::MOVE},
       .sounds = {"click"}},
  };
  // A fresh Scene per row keeps sent commands, notices, sounds and mode from leaking into the next
  // row.
  for (const Row& r : rows) {
    Scene f;
    // Tactics must be set before the click, since it decides whether transports and captives load
    // or merely move.
    f.s().world.settings.tactics = r.tactics;
    f.s().selection = r.selection;
    f.s().mode = r.mode;
    // Arguments run kind, id, queue, face, then the world point x and z.
    f.s().command_at(r.kind, r.id, r.queue, r.face, r.x, r.z);
    EXPECT_EQ(f.transport->sent, r.sent) << r.name;
    std::vector<std::uint8_t> markers;
    // Markers are compared by kind only; their positions and times are not checked here.
    for (const auto& m : f.s().markers) markers.push_back(m.kind);
    EXPECT_EQ(markers, r.markers) << r.name;
    std::vector<std::string> notices;
    for (const auto& n : f.s().notices) notices.push_back(n.text);
    // Group names are the simulation's; the rows show them by id.
    for (auto& n : notices) {
      // The notice spells groups by their simulation names. Each name is swapped for "<id>" at its
      // first occurrence, so the rows stay independent of naming.
      for (std::uint32_t g : {7u, 8u}) {
        const std::string name = f.s().group_name(g);
        // An empty name would match at position 0 and insert a tag into every notice, hence the
        // emptiness check.
        if (const auto at = n.find(name); !name.empty() && at != std::string::npos) {
          n.replace(at, name.size(), "<" + std::to_string(g) + ">");
        }
      }
    }
    EXPECT_EQ(notices, r.notices) << r.name;
    // Sounds come in order, one per order sent. The mixed-selection row therefore expects two
    // clicks.
    EXPECT_EQ(f.sound_names(), r.sounds) << r.name;
    EXPECT_EQ(f.s().mode, r.after) << r.name;
  }
}

// Tracks the session version across a plain move, a move onto a vanished node, and a rally that
// changes the mode but not the version.
TEST(SessionCommand, UnitOrdersStepTheVersionAndOthersEndTheMode) {
  Scene f;
  f.s().selection = {1};
  f.s().command_at(NOTHING, 0, false, std::nullopt, 1, 2);
  EXPECT_EQ(f.s().version, 1u);
  f.s().world.nodes.erase(50u);
  // Node 50 was just erased, so the click is handled as a move to (3, 4) and still steps the
  // version.
  f.s().command_at(NODE, 50, false, std::nullopt, 3, 4);  // gone: a move
  EXPECT_EQ(std::get<cmd::Move>(f.transport->sent.back()).x, 3);
  EXPECT_EQ(f.s().version, 2u);
  f.s().selection = {40};
  f.s().mode = gs::mode::Rally{};
  // A rally order leaves the version at 2, but it returns the mode to Normal.
  f.s().command_at(NOTHING, 0, false, std::nullopt, 1, 2);
  EXPECT_EQ(f.s().version, 2u);
  EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Normal{}));

  // Placement: the click confirms it.
  f.s().selection = {10};
  // In Place mode the click goes through placement; the territory refusal notice shows that the
  // click was handled as a placement attempt.
  f.s().mode = gs::mode::Place{"farm", false};
  f.s().command_at(NOTHING, 0, false, std::nullopt, 5.5, 12.5);
  EXPECT_EQ(f.s().notices.back().text, "Must be inside your territory");
}

TEST(SessionCommand, MissilesAndSilos) {
  Scene f;
  // Nothing is selected yet, so aiming has no silo to use and the mode stays Normal.
  f.s().aim_launch(true);  // no silo selected
  EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Normal{}));
  // Only building 41 is a missile silo in the scene, so it alone is selected.
  f.s().select_all_silos();
  EXPECT_EQ(f.s().selection, (Ids{41}));
  f.s().aim_launch(true);
  EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Launch{true}));
  EXPECT_EQ(f.s().notices.back().text, "\u2622 Choose the target for a nuclear missile.");
  // Calling aim_launch again switches the prompt to the conventional missile.
  f.s().aim_launch(false);
  EXPECT_EQ(f.s().notices.back().text, "Choose the target for a missile.");
  const auto v = f.s().version;
  // A building target overrides the given point (0, 0): the launch aims at building 21's own
  // coordinates.
  f.s().launch_at(BUILDING, 21, false, 0, 0);
  EXPECT_EQ(
      std::get<cmd::Launch>(f.transport->sent.back()),
      (cmd::Launch{
          .buildings = {41}, .x = f.s().world.buildings.get(21)->x, .z = f.s().world.buildings.get(21)->z}));
  EXPECT_EQ(f.s().version, v + 1);
  f.s().selection = {};
  // With an empty selection the launch is still sent, with no buildings listed and the nuclear
  // flag kept.
  f.s().launch_at(NOTHING, 0, true, 3, 4);  // sent anyway, without silos
  EXPECT_EQ(std::get<cmd::Launch>(f.transport->sent.back()), (cmd::Launch{.x = 3, .z = 4, .nuclear = true}));

  // An unfinished silo isn't counted, so selecting silos finds none and posts a notice.
  f.s().world.buildings.get_mut(41)->built = false;
  f.s().select_all_silos();
  EXPECT_EQ(f.s().notices.back().text, "You have no missile silos.");
}

TEST(SessionCommand, WhenATapOnABuildingActs) {
  Scene f;
  auto& w = f.s().world;
  // Sets the selection and asks whether tapping the given building would act for it; the selection
  // is moved in, so each call replaces it.
  const auto tap = [&](Ids selection, std::uint32_t building) {
    f.s().selection = std::move(selection);
    return f.s().can_interact(*w.buildings.get(building));
  };
  EXPECT_FALSE(tap({}, 42));
  EXPECT_TRUE(tap({10}, 42));   // a citizen at a farm
  EXPECT_FALSE(tap({1}, 42));   // a hoplite at a farm
  // Barracks 40 is finished and undamaged, so a citizen has nothing to do there.
  EXPECT_FALSE(tap({10}, 40));  // a finished barracks needs no work
  // At 10 of 100 hp the same barracks becomes work for a citizen.
  w.buildings.get_mut(40)->hp = 10;
  w.buildings.get_mut(40)->max_hp = 100;
  EXPECT_TRUE(tap({10}, 40));
  EXPECT_FALSE(tap({10}, 21));  // an enemy's
  // An unfinished ally building takes citizens but not hoplites.
  w.buildings.get_mut(31)->built = false;
  EXPECT_TRUE(tap({10}, 31));  // an ally's building site
  EXPECT_FALSE(tap({1}, 31));
  // A remembered building never acts, even for a citizen at a farm.
  w.buildings.get_mut(42)->remembered = true;
  EXPECT_FALSE(tap({10}, 42));
}

TEST(SessionCommand, TrespassingNeedsAPeacefulOwnerOnTheGrid) {
  Scene f;
  auto& w = f.s().world;
  // Notices are cleared first so each call reports only its own warning; the selection defaults to
  // hoplite 1.
  const auto warned = [&](double x, double z, Ids ids = {1}) {
    f.s().notices.clear();
    f.s().warn_if_trespassing(ids, x, z);
    return !f.s().notices.empty();
  };
  // Tile (35, 5) holds 4, meaning slot 3, with whom Ann is at peace.
  EXPECT_TRUE(warned(35, 5));
  EXPECT_FALSE(warned(5, 5));   // unowned
  // x = 40 is one past the last column of the 40-wide grid.
  EXPECT_FALSE(warned(40, 5));  // off the grid
  EXPECT_FALSE(warned(-0.5, 5));
  EXPECT_FALSE(warned(std::nan(""), 5));
  // Unit 99 isn't in the mirror, so no unit can trespass.
  EXPECT_FALSE(warned(35, 5, {99}));                                  // not in the mirror
  // Column 35 now holds 2, meaning Bo (slot 1), with whom Ann is at war, so no warning is due.
  for (std::size_t z = 0; z < 40; ++z) w.territory[z * 40 + 35] = 2;  // Bo's: at war
  EXPECT_FALSE(warned(35, 5));
  // Without a relation matrix, the player's team decides instead.
  w.relations.reset();  // without a matrix the teams decide: Bo's team is not Ann's
  EXPECT_TRUE(warned(35, 5));
  // Trespass warnings come without any sound.
  EXPECT_TRUE(f.sound_names().empty());
}

}  // namespace
}  // namespace session_command_test
