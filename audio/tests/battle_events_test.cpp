/*
 * Drives the facade's battle_sound with game events and checks the voices it starts and the state
 * it keeps. Shots choose a sound for the shooter and start it after a random share of the snapshot
 * interval, with repeating fire voiced at most once per gap for each shooter. Shots with splash
 * queue an impact that a later Boom near its target and due time plays, while those without splash
 * play their landing after the flight. Bombs, deaths and interceptions play at once, and a bomb
 * also records an expected boom. With sound disabled no event starts voices, keeps state or takes
 * draws.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "battle_fixture.hpp"

namespace {
using namespace battle_fixture;
using audio::engine::Voice;

// shot() fires from (10, 10) at (20, 20) with 10 ticks of flight. At the fixture's 10 ticks a
// second that is 1 s, so queued impacts fall due at T + 1000.
struct BattleEvents : ::testing::Test, Battle {
  // A shot from (10, 10) aimed at (20, 20), 10 ticks of flight (1 s).
  void shot(std::uint32_t from, std::uint32_t to, double kind, double now_ms = T,
            std::optional<bool> air = std::nullopt) {
    event(ev::Shot{.from = from,
                   .to = to,
                   .kind = kind,
                   .x0 = 10,
                   .z0 = 10,
                   .x1 = 20,
                   .z1 = 20,
                   .dur = 10,
                   .air = air},
          now_ms);
  }
  void boom(double x, double z, double size, double now_ms) {
    event(ev::Boom{.x = x, .z = z, .size = size}, now_ms);
  }
};

// Shooters 999 and 998 are not in the world, so only the kind decides. Kinds 6, 7 and 8 stay
// silent. Fractional, negative, out-of-range and NaN kinds all fall back to the bow.
TEST_F(BattleEvents, ProjectileKindsOfUnknownShooters) {
  struct Row {
    double kind;
    std::vector<SoundId> heard;
  };
  const Row rows[] = {
      {7, {}},
      {0, {SoundId::bow}},
      {2.5, {SoundId::bow}},
      {12, {SoundId::bow}},
      {-1, {SoundId::bow}},
      {std::numeric_limits<double>::quiet_NaN(), {SoundId::bow}},
      {2, {SoundId::rifle}},
      // A rock, shell or missile of an unknown shooter (no splash) lands after its flight.
      {3, {SoundId::catapult, SoundId::rockhit}},
      {4, {SoundId::artillery, SoundId::blast}},
      {5, {SoundId::rocket, SoundId::blast}},
      {6, {}},
      {8, {}},
  };
  for (const Row& r : rows) {
    Battle b;
    b.event(ev::Shot{.from = 999, .to = 998, .kind = r.kind, .x0 = 1, .z0 = 1, .x1 = 5, .z1 = 5, .dur = 10});
    EXPECT_EQ(b.sounds(), r.heard) << r.kind;
    // None of these shots queues an impact.
    EXPECT_TRUE(b.a.battle.impacts.empty());
  }
  Battle silent;
  silent.event(ev::Shot{.from = 1, .to = 2, .kind = 7, .dur = 10});
  // A silent kind takes no draw at all.
  EXPECT_EQ(silent.script->calls, 0u);
}

TEST_F(BattleEvents, ShotIsHeardAtTheShooterAfterASnapshotSpread) {
  add_unit(1, 0, "yeoman", 10, 10);
  script->values = {0.25};
  shot(1, 2, 0);
  const auto bows = voices_of(SoundId::bow);
  ASSERT_EQ(bows.size(), 1u);
  // Delay: the draw times min(0.12, 100 ms); then the scheduler's 10 ms.
  EXPECT_NEAR(bows[0]->start, T / 1000 + 0.01 + 0.25 * 0.1, 1e-9);
  EXPECT_EQ(bows[0]->rate, 0.92f);
  // The voice is placed at the shooter.
  EXPECT_TRUE(bows[0]->positioned);
}

// The shot at T + 1000 is not voiced, yet one at T + 1300 is: the gap lies between 1 and 1.3 s
// after the last voiced shot.
TEST_F(BattleEvents, RepeatingFireIsHeardOncePerGap) {
  add_unit(5, 0, "rocket_artillery", 10, 10);  // salvo of missiles, with splash
  shot(5, 0, 5, T);
  shot(5, 0, 5, T + 1000);
  EXPECT_EQ(voices_of(SoundId::salvo).size(), 1u);
  EXPECT_EQ(a.battle.impacts.size(), 2u);  // the silent shot's impact still counts
  shot(5, 0, 5, T + 1300);                 // 1.3 s after the last voiced one
  EXPECT_EQ(voices_of(SoundId::salvo).size(), 2u);
  // The gap belongs to the shooter: another launcher is heard at once.
  add_unit(6, 0, "rocket_artillery", 12, 10);
  shot(6, 0, 5, T + 1400);
  EXPECT_EQ(voices_of(SoundId::salvo).size(), 3u);
  // repeat_times keeps, for each shooter, the time of its last voiced shot.
  EXPECT_EQ(a.battle.repeat_times.at(6), T + 1400);
}

// Each row fires one shooter at one kind of target. A bombard's ball hits a ship's hull with
// variant 0 and a building's with variant 1, but makes a ballhit on a soldier or on nothing. A
// field_gun and a bomb_vessel give a blast. An armored_car has no splash, so its blast plays at
// once instead of being queued.
TEST_F(BattleEvents, ImpactSoundsBySplashAgeAndTarget) {
  struct Row {
    const char* shooter;
    int kind;
    const char* target;  // "ship", "building", "soldier", "none"
    SoundId sound;
    std::optional<std::uint32_t> variant;
    bool queued;
  };
  const Row rows[] = {
      {"bombard", 4, "ship", SoundId::hull, 0u, true},
      {"bombard", 4, "building", SoundId::hull, 1u, true},
      {"bombard", 4, "soldier", SoundId::ballhit, std::nullopt, true},
      {"bombard", 4, "none", SoundId::ballhit, std::nullopt, true},
      {"field_gun", 4, "ship", SoundId::blast, 0u, true},  // age 6: not an old gun
      {"catapult", 3, "soldier", SoundId::rockhit, std::nullopt, true},
      {"bomb_vessel", 4, "ship", SoundId::blast, 0u, true},  // bombships are never old
      {"armored_car", 4, "soldier", SoundId::blast, std::nullopt, false},
  };
  for (const Row& r : rows) {
    Battle b;
    b.add_unit(1, 0, r.shooter, 10, 10);
    b.add_unit(2, 1, "trireme", 20, 20);
    b.add_building(3, 1, "tower", 19, 19);
    b.add_unit(4, 1, "hoplite", 20, 20);
    // Id 77 has no record, standing for a shot at nothing.
    const std::uint32_t to = std::string_view(r.target) == "ship"       ? 2
                             : std::string_view(r.target) == "building" ? 3
                             : std::string_view(r.target) == "soldier"  ? 4
                                                                        : 77;
    b.event(ev::Shot{
        .from = 1, .to = to, .kind = double(r.kind), .x0 = 10, .z0 = 10, .x1 = 20, .z1 = 20, .dur = 10});
    SCOPED_TRACE(std::string(r.shooter) + " at " + r.target);
    if (r.queued) {
      ASSERT_EQ(b.a.battle.impacts.size(), 1u);
      const auto& i = b.a.battle.impacts.front();
      EXPECT_EQ(i.sound, r.sound);
      EXPECT_EQ(i.variant, r.variant);
      // Due time: 10 ticks at 10 a second, 1000 ms after T.
      EXPECT_EQ(i.due, T + 1000);
      // A queued impact plays nothing until a boom matches it.
      EXPECT_TRUE(b.voices_of(r.sound).empty());
    } else {
      EXPECT_TRUE(b.a.battle.impacts.empty());
      EXPECT_EQ(b.voices_of(r.sound).size(), 1u);
    }
  }
}

TEST_F(BattleEvents, QueuedImpactPlaysWithItsBoom) {
  add_unit(1, 0, "bombard", 10, 10);
  add_unit(2, 1, "trireme", 20, 20);
  shot(1, 2, 4, T);  // due at T + 1000
  // A boom 4 units off leaves the impact queued and plays a plain blast.
  boom(24, 20, 1, T + 1000);
  EXPECT_EQ(a.battle.impacts.size(), 1u);
  ASSERT_EQ(voices_of(SoundId::blast).size(), 1u);
  EXPECT_TRUE(voices_of(SoundId::hull).empty());
  // Within 3 units and 1.5 s of the due time: the hull hit, at the boom.
  boom(21, 21, 1, T + 2400);
  EXPECT_TRUE(a.battle.impacts.empty());
  const auto hull = voices_of(SoundId::hull);
  ASSERT_EQ(hull.size(), 1u);
  EXPECT_EQ(hull[0]->variant, 0);
  // Full gain, crowded by the blast that still plays.
  EXPECT_NEAR(hull[0]->gain * std::sqrt(1.15), alone_gain(SoundId::hull, 0, 1.0), 1e-12);
  // The nearest of two matches goes first; among equals the oldest.
  add_unit(7, 0, "field_gun", 10, 10);
  shot(7, 2, 4, T + 3000);  // aimed at (20, 20)
  event(ev::Shot{.from = 7, .to = 2, .kind = 4, .x1 = 22, .z1 = 20, .dur = 10}, T + 3000);
  boom(22.5, 20, 1, T + 4000);
  ASSERT_EQ(a.battle.impacts.size(), 1u);
  EXPECT_EQ(a.battle.impacts.front().x, 20);
}

TEST_F(BattleEvents, StaleImpactIsDiscardedAndBoomPlaysBySize) {
  add_unit(1, 0, "bombard", 10, 10);
  shot(1, 2, 4, T);  // due T + 1000
  // Four seconds after the due time the impact is dropped, and a boom of size 2 plays as a big
  // blast.
  boom(20, 20, 2, T + 5000);
  EXPECT_TRUE(a.battle.impacts.empty());
  EXPECT_EQ(voices_of(SoundId::bigblast).size(), 1u);
  // Blast gains grow with the boom's size, up to 1.2.
  Battle b;
  b.add_unit(1, 0, "field_gun", 10, 10);
  b.event(ev::Shot{.from = 1, .to = 2, .kind = 4, .x1 = 20, .z1 = 20, .dur = 10});
  b.event(ev::Boom{.x = 20, .z = 20, .size = 3}, T + 1000);
  const auto blast = b.voices_of(SoundId::blast);
  ASSERT_EQ(blast.size(), 1u);
  EXPECT_NEAR(blast[0]->gain, alone_gain(SoundId::blast, blast[0]->variant, 1.2), 1e-12);
  // At most 64 impacts wait; the oldest go first.
  Battle c;
  c.add_unit(1, 0, "field_gun", 10, 10);
  // Each shot aims at a distinct x, so the survivors can be told apart.
  for (int i = 0; i < 70; ++i) {
    c.event(ev::Shot{.from = 1, .to = 2, .kind = 4, .x1 = double(i), .z1 = 0, .dur = 10});
  }
  ASSERT_EQ(c.a.battle.impacts.size(), 64u);
  // 70 shots overflow by 6, so the one aimed at x = 6 is the oldest left.
  EXPECT_EQ(c.a.battle.impacts.front().x, 6);
}

TEST_F(BattleEvents, ShellWithoutSplashLandsAfterItsFlight) {
  // Its blast plays at gain 0.5 and rate 1.15, starting after the 1 s flight.
  add_unit(1, 0, "armored_car", 10, 10);  // age 6, no splash
  shot(1, 2, 4, T);
  const auto blast = voices_of(SoundId::blast);
  ASSERT_EQ(blast.size(), 1u);
  EXPECT_NEAR(blast[0]->gain, alone_gain(SoundId::blast, blast[0]->variant, 0.5), 1e-12);
  EXPECT_EQ(blast[0]->rate, 1.15f);
  EXPECT_NEAR(blast[0]->start, T / 1000 + 0.01 + 1.0, 1e-9);
  // A target in the air: a small, quick blast.
  Battle b;
  b.add_unit(1, 0, "armored_car", 10, 10);
  b.event(ev::Shot{.from = 1, .to = 2, .kind = 4, .x1 = 20, .z1 = 20, .dur = 10, .air = true});
  const auto air = b.voices_of(SoundId::blast);
  ASSERT_EQ(air.size(), 1u);
  EXPECT_NEAR(air[0]->gain, alone_gain(SoundId::blast, air[0]->variant, 0.3), 1e-12);
  // A shot flagged as in the air gets gain 0.3 and rate 1.35.
  EXPECT_EQ(air[0]->rate, 1.35f);
}

// A bomb of 20 ticks at 10 a second lands 2 s after T, where it plays a big blast.
TEST_F(BattleEvents, BombIsExpectedOnce) {
  event(ev::Bomb{.from = 1, .x1 = 30, .z1 = 30, .dur = 20});  // 2 s of fall
  const auto big = voices_of(SoundId::bigblast);
  ASSERT_EQ(big.size(), 1u);
  EXPECT_NEAR(big[0]->start, T / 1000 + 0.01 + 2.0, 1e-9);
  EXPECT_FALSE(a.expected.was_expected(T + 1299));
  // A match consumes the expectation, so asking again fails.
  EXPECT_TRUE(a.expected.was_expected(T + 2500));
  EXPECT_FALSE(a.expected.was_expected(T + 2500));
  // A tick rate that is no positive number falls back to 10 ticks a second.
  for (double rate :
       {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    Battle b;
    b.world.tick_rate = rate;
    b.event(ev::Bomb{.from = 1, .x1 = 30, .z1 = 30, .dur = 20});
    ASSERT_EQ(b.a.engine.voices.size(), 1u) << rate;
    EXPECT_NEAR(b.a.engine.voices[0].start, T / 1000 + 0.01 + 2.0, 1e-9) << rate;
    // With the fallback rate the landing again comes 2 s after T.
    EXPECT_TRUE(b.a.expected.was_expected(T + 2000)) << rate;
  }
  // At most 64 expectations are kept.
  Battle c;
  // The 65th expectation pushes out the first, the one at T.
  for (int i = 0; i < 65; ++i) c.a.expected.expect(T + 1000.0 * i);
  EXPECT_FALSE(c.a.expected.was_expected(T));
  EXPECT_TRUE(c.a.expected.was_expected(T + 1000));
}

// Each row is one death. Buildings collapse at a gain and rate set by type, and an unknown
// building gets 0.96 and 1.05. Boats, soldiers, unknown units and siege below age 4 are silent.
// Vehicles and later siege blast at 0.65 and 1.15, and a trireme at 0.9 and 0.85.
TEST_F(BattleEvents, Deaths) {
  struct Row {
    const char* type;
    bool building;
    std::optional<SoundId> sound;
    double gain, rate;
    std::uint32_t variant;
  };
  const Row rows[] = {
      {"pyramids", true, SoundId::collapse, 1.2, 0.92, 0},  // asks for variant 1: the only recording plays
      {"tower", true, SoundId::collapse, 0.84, 1.05, 0},
      {"no_such_building", true, SoundId::collapse, 0.96, 1.05, 0},
      {"fishing_boat", false, std::nullopt, 0, 0, 0},
      {"trebuchet", false, std::nullopt, 0, 0, 0},  // siege below age 4
      {"hoplite", false, std::nullopt, 0, 0, 0},
      {"no_such_unit", false, std::nullopt, 0, 0, 0},
      {"tank", false, SoundId::blast, 0.65, 1.15, 0},
      {"bombard", false, SoundId::blast, 0.65, 1.15, 0},
      {"biplane", false, SoundId::blast, 0.65, 1.15, 0},
      {"trireme", false, SoundId::blast, 0.9, 0.85, 0},
  };
  for (const Row& r : rows) {
    Battle b;
    // Only the unit blast draws its variant, so buildings get no values.
    if (!r.building) b.script->values = {0.1};  // the blast's random variant is 0
    b.event(ev::Death{.id = 1, .type = r.type, .x = 5, .z = 5, .building = r.building});
    SCOPED_TRACE(r.type);
    if (!r.sound) {
      EXPECT_TRUE(b.a.engine.voices.empty());
      continue;
    }
    ASSERT_EQ(b.a.engine.voices.size(), 1u);
    const Voice& v = b.a.engine.voices[0];
    EXPECT_EQ(v.sound, *r.sound);
    EXPECT_EQ(v.variant, r.variant);
    // Compared with a lone voice of the same request, since each Battle starts empty.
    EXPECT_NEAR(v.gain, alone_gain(*r.sound, r.variant, r.gain), 1e-12);
    EXPECT_EQ(v.rate, static_cast<float>(r.rate));
  }
}

TEST_F(BattleEvents, InterceptionsAndSoundOff) {
  // A nuclear interception gives a big blast at gain 0.8 and a plain one a blast. An interceptor
  // gives a missile at gain 0.7 and rate 1.35.
  event(ev::Intercept{.x = 1, .z = 1, .nuclear = true});
  event(ev::Intercept{.x = 1, .z = 1, .nuclear = false});
  event(ev::Interceptor{.x0 = 3, .z0 = 3});
  EXPECT_EQ(sounds(), (std::vector<SoundId>{SoundId::bigblast, SoundId::blast, SoundId::missile}));
  EXPECT_NEAR(a.engine.voices[0].gain, alone_gain(SoundId::bigblast, 0, 0.8), 1e-12);
  EXPECT_EQ(a.engine.voices[2].rate, 1.35f);
  EXPECT_NEAR(a.engine.voices[2].gain, alone_gain(SoundId::missile, 0, 0.7), 1e-12);

  Battle off;
  // With sound disabled, each event below, including one that would queue an impact, must leave
  // every record empty.
  off.a.sound_enabled = false;
  off.add_unit(1, 0, "bombard", 10, 10);
  off.add_unit(2, 1, "hoplite", 10, 10);
  const GameEvent events[] = {ev::Shot{.from = 1, .to = 2, .kind = 4, .dur = 10},
                              ev::Boom{.size = 2},
                              ev::Blow{.from = 2, .to = 1},
                              ev::Bomb{.dur = 5},
                              ev::Death{.type = "tank"},
                              ev::Intercept{},
                              ev::Interceptor{}};
  for (const auto& e : events) off.event(e);
  EXPECT_TRUE(off.a.engine.voices.empty());
  EXPECT_TRUE(off.a.battle.impacts.empty());
  EXPECT_TRUE(off.a.battle.blow_events.empty());
  EXPECT_TRUE(off.a.expected.times.empty());
  EXPECT_EQ(off.script->calls, 0u);
}

}  // namespace

namespace {
using namespace battle_fixture;

// A second request for menu music while it plays adds no MusicStart. Turning it off moves the
// current track to the fading list.
TEST(AudioFacade, MenuMusicHidingAndVolume) {
  Battle b;
  audio::Audio& a = b.a;
  a.set_menu_music(true, T);
  a.set_menu_music(true, T + 10);
  EXPECT_EQ(audio_test::ops_of<audio::engine::MusicStart>(a.engine.ops).size(), 1u);
  a.set_music_volume(0.5, T + 3000);
  // The tick 4 s after T applies the new volume.
  a.music.tick(a.engine.ops, T / 1000 + 4);
  EXPECT_EQ(audio_test::ops_of<audio::engine::MusicGain>(a.engine.ops).back().gain, 0.175f);
  // Hiding mutes the scheduler's master level and the music alike.
  a.play(SoundId::click, {}, T);
  a.set_hidden(true, T + 5000);
  EXPECT_TRUE(a.engine.hidden);
  // Unhiding restores the master target to 1.
  EXPECT_EQ(a.engine.master.to, 0.0);
  EXPECT_EQ(a.music.target(), 0.0);
  a.set_hidden(false, T + 6000);
  EXPECT_EQ(a.engine.master.to, 1.0);
  a.set_menu_music(false, T + 7000);
  EXPECT_FALSE(a.music.current.has_value());
  EXPECT_EQ(a.music.fading.size(), 1u);
}

}  // namespace
