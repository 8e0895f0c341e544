/*
 * Checks how battle sounds are chosen for a shot, from a unit definition or a building with an
 * age, and for a melee blow, from the fighter's model, class and nearby enemies. Each choice reads
 * its random draws from the fixture's scripted source, which hands out the queued values in order
 * and counts calls, so every test pins both the result and how many draws were taken. Blow tests
 * build a small world through the Battle fixture and set player relations first, because whom a
 * fighter counts as an enemy decides between chopping and striking.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "audio/src/battle_sounds.hpp"
#include "battle_fixture.hpp"
#include "core/src/defs.hpp"
#include "data/src/data/units.hpp"

namespace {
using namespace battle_fixture;
namespace bs = audio::battle_sounds;
using audio_test::Script;
using audio_test::scripted;

// Each row gives a unit type and a projectile kind, the draws to feed, and the expected sound,
// rate, gain and variant. A heavy_machine_gunner's kind 2 takes one draw: 0.3 gives variant 2 and
// 0.7 gives variant 3. A man_of_war's kind 4 turns from broadside at 0.39 to cannon at 0.4, while
// forcing its age to 6 gives artillery at rate 1.1 with no draw.
TEST(ShotChoice, UnitWeapons) {
  struct Row {
    const char* type;
    // Any positive age replaces the definition's own age before the choice.
    double age;  // 0: the type's own
    int kind;
    std::vector<double> draws;
    std::optional<SoundId> sound;
    std::optional<double> rate, gain;
    std::optional<std::uint32_t> variant;
    // Compared with the script's call count, so a row also fails when it takes more or fewer draws
    // than listed.
    std::size_t used;  // draws taken
  };
  const Row rows[] = {
      {"yeoman", 0, 0, {}, SoundId::bow, 0.92, {}, {}, 0},
      {"yeoman", 0, 1, {}, SoundId::bow, {}, {}, {}, 0},  // javelins: by kind alone
      {"longbowman", 0, 0, {}, SoundId::bow, 0.92, {}, {}, 0},
      {"archer", 0, 0, {}, SoundId::bow, 1.0, {}, {}, 0},
      {"chu_ko_nu", 0, 0, {}, SoundId::crossbow, 1.15, {}, 1u, 0},
      {"heavy_machine_gunner", 0, 2, {0.3}, SoundId::mgun, {}, {}, 2u, 1},
      {"heavy_machine_gunner", 0, 2, {0.7}, SoundId::mgun, {}, {}, 3u, 1},
      {"machine_gunner", 0, 2, {0.7}, SoundId::mgun, {}, {}, 1u, 1},
      {"man_of_war", 0, 4, {0.39}, SoundId::broadside, {}, {}, {}, 1},
      {"man_of_war", 0, 4, {0.4}, SoundId::cannon, {}, {}, {}, 1},
      {"man_of_war", 6, 4, {}, SoundId::artillery, 1.1, {}, {}, 0},
      {"man_of_war", 0, 0, {}, SoundId::bow, {}, {}, {}, 0},
      {"man_of_war", 0, 10, {}, std::nullopt, {}, {}, {}, 0},
      {"ironclad", 0, 4, {}, SoundId::naval, 1.08, {}, {}, 0},
      {"battleship", 0, 4, {}, SoundId::naval, 1.0, {}, {}, 0},
      {"bomb_vessel", 0, 4, {}, SoundId::cannon, 0.8, {}, {}, 0},
      {"armored_car", 0, 2, {}, SoundId::tankgun, 1.3, 0.7, {}, 0},
      {"tank", 0, 4, {}, SoundId::tankgun, {}, {}, {}, 0},
      {"bombard", 0, 4, {}, SoundId::cannon, {}, {}, 1u, 0},
      {"trebuchet", 0, 3, {}, SoundId::trebuchet, {}, {}, {}, 0},
      {"artillery", 0, 4, {}, SoundId::artillery, {}, {}, 2u, 0},
      {"field_gun", 0, 4, {}, SoundId::artillery, {}, {}, {}, 0},
      {"rocket_artillery", 0, 5, {}, SoundId::salvo, {}, {}, {}, 0},
      {"jet_fighter", 0, 2, {}, SoundId::airgun, {}, {}, 1u, 0},
      {"biplane", 0, 2, {}, SoundId::airgun, {}, {}, 0u, 0},
      {"submarine", 0, 8, {}, SoundId::torpedo, {}, {}, {}, 0},
      {"aa_gun", 0, 2, {}, SoundId::flak, {}, {}, {}, 0},
      {"sam", 0, 5, {}, SoundId::missile, {}, {}, {}, 0},
      {"at_rifle", 0, 2, {}, SoundId::atrifle, {}, {}, {}, 0},
      {"janissary", 0, 2, {}, SoundId::musket, {}, {}, 2u, 0},
      {"musketeer", 0, 2, {0.6}, SoundId::musket, {}, {}, 1u, 1},
      {"rifleman", 0, 2, {0.2}, SoundId::rifle, {}, {}, 0u, 1},
      {"catapult", 0, 3, {}, SoundId::catapult, {}, {}, {}, 0},
      {"hoplite", 0, 6, {}, std::nullopt, {}, {}, {}, 0},
  };
  for (const Row& r : rows) {
    data::data::types::UnitDef def = core::defs::unit_def(r.type);
    // Only positive ages override, which is why 0 means the type's own.
    if (r.age > 0) def.age = r.age;
    auto script = std::make_shared<Script>();
    script->values = r.draws;
    audio::Rand rand = scripted(script);
    const auto got = bs::unit_shot(def, r.kind, rand);
    SCOPED_TRACE(std::string(r.type) + " kind " + std::to_string(r.kind));
    // Checked before the result, so a row expecting no sound still proves that it took no draw.
    EXPECT_EQ(script->calls, r.used);
    ASSERT_EQ(got.has_value(), r.sound.has_value());
    // Rows with no sound have nothing more to compare.
    if (!got) continue;
    EXPECT_EQ(got->sound, *r.sound);
    // Rate and gain are compared as optionals: an absent value must stay absent rather than equal
    // 1.
    EXPECT_EQ(got->rate, r.rate);
    EXPECT_EQ(got->gain, r.gain);
    EXPECT_EQ(got->variant, r.variant);
  }
}

// building_shot gets the age as an argument, so one tower covers several ages. A tower's kind 2
// turns from musket at age 5 to rifle at age 6, and kind 4 turns from cannon to artillery at the
// same step. The aa_nest maps even kind 0 to flak, and a tower's kind 8 gets no sound.
TEST(ShotChoice, BuildingWeapons) {
  Battle b;
  b.add_building(1, 0, "aa_nest", 0, 0);
  b.add_building(2, 0, "tower", 4, 0);
  const cw::CBuilding& aa = *b.world.buildings.get(1);
  const cw::CBuilding& tower = *b.world.buildings.get(2);
  struct Row {
    const cw::CBuilding* building;
    int kind;
    double age;
    std::optional<SoundId> sound;
    std::optional<std::uint32_t> variant;
  };
  const Row rows[] = {
      {&aa, 2, 7, SoundId::mgun, 2u},         {&aa, 4, 7, SoundId::flak, {}},
      {&aa, 5, 7, SoundId::missile, {}},      {&aa, 0, 7, SoundId::flak, {}},
      {&tower, 0, 1, SoundId::bow, {}},       {&tower, 2, 5, SoundId::musket, {}},
      {&tower, 2, 6, SoundId::rifle, {}},     {&tower, 4, 5, SoundId::cannon, {}},
      {&tower, 4, 6, SoundId::artillery, {}}, {&tower, 3, 1, SoundId::catapult, {}},
      {&tower, 5, 1, SoundId::rocket, {}},    {&tower, 8, 1, std::nullopt, {}},
  };
  for (const Row& r : rows) {
    const auto got = bs::building_shot(*r.building, r.kind, r.age);
    ASSERT_EQ(got.has_value(), r.sound.has_value()) << r.kind;
    if (!got) continue;
    EXPECT_EQ(got->sound, *r.sound);
    EXPECT_EQ(got->variant, r.variant);
    // No building row sets a rate.
    EXPECT_FALSE(got->rate.has_value());
  }
  // A shot from a building whose owner is no player counts as age 8.
  b.add_building(3, 9, "tower", 8, 0);
  // This goes through the facade's event path, which must find the age itself, unlike
  // building_shot above.
  b.event(ev::Shot{.from = 3, .to = 0, .kind = 2, .dur = 1});
  EXPECT_EQ(b.sounds(), std::vector<SoundId>{SoundId::rifle});
  // A requested variant beyond the recordings plays the last one.
  b.add_unit(4, 0, "chu_ko_nu", 1, 1);
  b.event(ev::Shot{.from = 4, .to = 0, .kind = 0, .dur = 1});
  // The chu_ko_nu asks for variant 1, as the first test shows, yet the voice plays variant 0.
  ASSERT_EQ(b.voices_of(SoundId::crossbow).size(), 1u);
  EXPECT_EQ(b.voices_of(SoundId::crossbow)[0]->variant, 0);
}

// Mixes the gtest fixture with Battle so tests call add_unit and relation directly. Player 2 stays
// at war with player 0 from the first call.
struct Blows : ::testing::Test, Battle {
  Blows() {
    relations(1);       // everyone at war
    relation(0, 1, 2);  // 0 and 1 allied
    relation(0, 3, 0);  // 0 and 3 at peace
  }
};

TEST_F(Blows, FighterChopsOnlyWhenNoEnemySoldierIsInReach) {
  // Task 2 is set on every fighter in these blow tests.
  add_unit(1, 0, "legion", 20, 20, 2);
  add_unit(2, 1, "hoplite", 20.5, 20);  // allied
  // An enemy building two units away does not stop the chopping.
  add_building(3, 2, "tower", 21, 19);  // enemy, centre (22, 20)
  add_unit(4, 2, "hoplite", 30, 30);    // enemy, out of reach
  // Looks the legion up afresh on each call.
  const auto legion = [&]() -> const cw::CUnit& { return *world.units.get(1); };
  // A chop takes no draw, uses the fighter's own position and marks the unit in chopping.
  auto b = a.blow(world, legion());
  EXPECT_EQ(b.sound, SoundId::chop);
  EXPECT_EQ(b.opts.x, 20.0);
  EXPECT_EQ(b.opts.z, 20.0);
  EXPECT_FALSE(b.opts.variant.has_value());
  EXPECT_TRUE(a.battle.chopping.contains(1));
  EXPECT_EQ(script->calls, 0u);
  // The index is built once a frame: an enemy that arrives is seen next frame.
  add_unit(5, 2, "hoplite", 21, 21);
  EXPECT_EQ(a.blow(world, legion()).sound, SoundId::chop);
  // Clearing built forces the index to be rebuilt on the next blow, as a new frame would.
  a.battle.near.built = false;
  // For a legion a draw of 0.1 gives a shield blow, and the unit leaves chopping.
  script->values = {0.1};
  b = a.blow(world, legion());
  EXPECT_EQ(b.sound, SoundId::shield);
  EXPECT_FALSE(a.battle.chopping.contains(1));
  script->values.push_back(0.5);
  // A draw of 0.5 gives the sword.
  EXPECT_EQ(a.blow(world, legion()).sound, SoundId::sword);
}

// blow_enemies takes the world and two owners. With a relations table only alliance spares the
// other side. Without one, team membership decides.
TEST_F(Blows, EnemiesForBlows) {
  struct Row {
    std::int32_t other;
    bool table;
    bool enemy;
  };
  const Row rows[] = {
      {1, true, false},  // alliance
      {2, true, true},   // war
      {3, true, true},   // peace still fights
      {-1, true, true},  // no owner
      {7, true, true},   // no player of the world
      {1, false, true},  // no table: other teams
  };
  for (const Row& r : rows) {
    Battle b;
    if (r.table) {
      b.relations(1);
      b.relation(0, 1, 2);
      b.relation(0, 3, 0);
    }
    EXPECT_EQ(bs::blow_enemies(b.world, 0, r.other), r.enemy) << r.other << r.table;
  }
  Battle teams;
  // Gives player 1 the team of player 0, so without a table they are friends.
  teams.world.players[1].info.team = teams.world.players[0].info.team;
  EXPECT_FALSE(bs::blow_enemies(teams.world, 0, 1));
  // Neither owner is a player, so there is no team to compare.
  EXPECT_FALSE(bs::blow_enemies(teams.world, 7, 9));  // two owners beyond the players
  // A fighter beside a unit of a player at peace strikes it.
  add_unit(1, 0, "hoplite", 10, 10, 2);
  add_unit(2, 3, "hoplite", 10.5, 10.5);
  script->values = {0.9};
  // A draw of 0.9 makes the hoplite use its spear against the peaceful neighbour.
  EXPECT_EQ(a.blow(world, *world.units.get(1)).sound, SoundId::spear);
}

// Each row gives the draw fed to a lone fighter and the sound and variant expected. A knight gets
// variant 2 at 0.4 but variant 1 at 0.5, and a hoplite turns from shield to spear between 0.2 and
// 0.25.
TEST_F(Blows, BlowSoundsByModelAndClass) {
  struct Row {
    const char* type;
    double r;
    SoundId sound;
    std::optional<std::uint32_t> variant;
  };
  const Row rows[] = {
      {"war_elephant", 0.2, SoundId::elephant, 0u}, {"war_elephant", 0.25, SoundId::elephant, 1u},
      {"knight", 0.4, SoundId::cavalry, 2u},        {"knight", 0.5, SoundId::cavalry, 1u},
      {"general", 0.1, SoundId::shield, {}},        {"legion", 0.2, SoundId::sword, {}},
      {"hoplite", 0.2, SoundId::shield, {}},        {"hoplite", 0.25, SoundId::spear, {}},
      {"archer", 0.1, SoundId::blunt, {}},
  };
  for (const Row& r : rows) {
    Battle b;
    const cw::CUnit& u = b.add_unit(1, 0, r.type, 10, 10, 2);
    b.script->values = {r.r};
    const auto got = b.a.blow(b.world, u);
    EXPECT_EQ(got.sound, r.sound) << r.type << ' ' << r.r;
    EXPECT_EQ(got.opts.variant, r.variant) << r.type << ' ' << r.r;
  }
  // Light cavalry: variant 1 from 0.65 up.
  const auto light =
      std::find_if(data::data::units::UNIT_DEFS().begin(), data::data::units::UNIT_DEFS().end(),
                   [](const auto& e) { return e.second.cls == data::data::types::UnitClass::lightCav; });
  ASSERT_NE(light, data::data::units::UNIT_DEFS().end());
  // The step is inclusive at 0.65.
  for (const auto& [r, v] : {std::pair{0.64, 0u}, std::pair{0.65, 1u}}) {
    Battle b;
    const cw::CUnit& u = b.add_unit(1, 0, light->second.id, 10, 10, 2);
    b.script->values = {r};
    const auto got = b.a.blow(b.world, u);
    EXPECT_EQ(got.sound, SoundId::cavalry);
    EXPECT_EQ(got.opts.variant, v);
  }
}

// A blow records its time in blow_events under the attacker even when it is too far to be heard.
TEST_F(Blows, BlowEventsAreHeardNearTheView) {
  add_unit(1, 0, "legion", 20, 20, 2);
  add_unit(2, 2, "hoplite", 20.5, 20);
  event(ev::Blow{.from = 1, .to = 2});
  EXPECT_EQ(a.battle.blow_events.at(1), T);
  EXPECT_EQ(a.engine.voices.size(), 1u);
  // Out of view (r of 2.2 or more): remembered, but not heard.
  a.listener.set_view(audio::spatial::ListenerView{
      .x = 200, .z = 200, .yaw = 0, .dist = 26, .half_width = 10, .half_depth = 10});
  // The time is updated to T + 500 and no voice is added.
  event(ev::Blow{.from = 1, .to = 2}, T + 500);
  EXPECT_EQ(a.battle.blow_events.at(1), T + 500);
  EXPECT_EQ(a.engine.voices.size(), 1u);
}

}  // namespace
