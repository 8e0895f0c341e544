/*
 * Exercises Audio::battle_frame on a fixture world seen from a fixed overhead camera. It checks
 * how loop levels close on their targets, which units feed which loop, when the fray loop sounds,
 * and how a fighter's strike rhythm becomes chop voices. It also checks when the bookkeeping
 * tables are pruned and what remains with sound off. Table tests build a fresh Battle for each
 * row, so no state carries over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "audio/src/battle_sounds.hpp"
#include "battle_fixture.hpp"

namespace {
using namespace battle_fixture;
namespace bs = audio::battle_sounds;
using audio::spatial::CameraView;

// The camera straight above (32, 32) at distance 26: a unit there is heard
// at full gain with an 18000 Hz cutoff.
constexpr CameraView CAMERA{
    .tx = 32, .tz = 32, .yaw = 0, .dist = 26, .pitch = std::numbers::pi / 2, .fov = 60, .aspect = 1};

struct Ambience : ::testing::Test, Battle {
  // Every frame uses the same camera; dimmed is passed straight through.
  void frame(double now_ms, bool dimmed = false) { a.battle_frame(world, CAMERA, dimmed, now_ms); }
  // Returns the engine's loop voice for a sound, or null when none is running.
  const audio::engine::LoopVoice* loop(SoundId s) const {
    for (const auto& l : a.engine.loops) {
      if (l.sound == s) return &l;
    }
    return nullptr;
  }
};

double tracks_gain() { return audio::bank::variants(SoundId::tracks)[0].gain; }

TEST_F(Ambience, MovingTankDrivesTheTracksLoop) {
  add_unit(1, 0, "tank", 32, 32, 1);
  frame(T);
  const double target = 1 - std::exp(-0.9);
  EXPECT_NEAR(target, 0.593, 5e-4);
  // With a time constant of 0.35 s, 1 − e^(−0.5/0.35) ≈ 0.760, so the first level is about 0.451.
  const double first = (1 - std::exp(-0.5 / 0.35)) * target;  // the first step counts 0.5 s
  EXPECT_NEAR(a.battle.ambience_level[0], first, 1e-12);
  ASSERT_EQ(a.engine.loops.size(), 1u);
  const auto* l = loop(SoundId::tracks);
  ASSERT_NE(l, nullptr);
  EXPECT_NEAR(l->gain.to, tracks_gain() * first, 1e-12);
  EXPECT_NEAR(l->freq.to, 18000, 1e-9);
  frame(T + 200);
  // 200 ms later the gap closes by 1 − e^(−0.2/0.35) ≈ 0.435: 0.451 + 0.435 × 0.142 ≈ 0.513.
  const double second = first + (1 - std::exp(-0.2 / 0.35)) * (target - first);
  EXPECT_NEAR(a.battle.ambience_level[0], second, 1e-12);
  EXPECT_NEAR(loop(SoundId::tracks)->gain.to, tracks_gain() * second, 1e-12);
  // Dimmed: world level 0.55 and every loop at 70 %.
  frame(T + 400, true);
  EXPECT_NEAR(loop(SoundId::tracks)->gain.to, tracks_gain() * a.battle.ambience_level[0] * 0.7, 1e-12);
  // One second after T, 0.6 s past the dimmed frame, the world level has glided toward 0.55 with a
  // 0.2 s constant, to about 0.572.
  a.engine.tick(T / 1000 + 1);
  const auto world_levels = audio_test::ops_of<audio::engine::WorldLevel>(a.engine.ops);
  ASSERT_FALSE(world_levels.empty());
  EXPECT_NEAR(world_levels.back().level, 0.55 + 0.45 * std::exp(-0.6 / 0.2), 1e-6);
  // After a reset the next step starts from silence with 0.5 s again.
  a.reset_ambience();
  EXPECT_EQ(a.battle.ambience_level[0], 0);
  frame(T + 450);
  EXPECT_NEAR(a.battle.ambience_level[0], first, 1e-12);
}

TEST_F(Ambience, WhichUnitsFeedWhichLoop) {
  struct Row {
    const char* type;
    std::int32_t task;
    std::optional<double> flight;
    bool inside;
    std::optional<std::size_t> loop;
  };
  // Tanks feed loop 0 only while their task is 1, and wheeled vehicles feed loop 1. Biplanes feed
  // loop 2 and jets loop 3, only with a non-zero flight state. A unit inside feeds nothing.
  const Row rows[] = {
      {"tank", 1, {}, false, 0u},         {"tank", 0, {}, false, {}},
      {"tank", 2, {}, false, {}},         {"armored_car", 1, {}, false, 1u},
      {"motor_lorry", 1, {}, false, 1u},  {"rocket_artillery", 1, {}, false, 1u},
      {"hoplite", 1, {}, false, {}},      {"trireme", 1, {}, false, {}},
      {"jet_fighter", 0, 1.0, false, 3u}, {"avro_arrow", 0, 2.0, false, 3u},
      {"biplane", 0, 1.0, false, 2u},     {"jet_fighter", 0, 0.0, false, {}},
      {"jet_fighter", 0, {}, false, {}},  {"tank", 1, {}, true, {}},
  };
  for (const Row& r : rows) {
    cw::CUnit u = cwf::unit(1, 0, r.type, 32, 32);
    u.task = r.task;
    if (r.flight) u.air = cw::CAir{.state = *r.flight};
    u.inside = r.inside;
    SCOPED_TRACE(std::string(r.type) + " task " + std::to_string(r.task));
    // engine_of is not asked about the unit inside; only the frame's result is checked for it.
    if (!r.inside) {
      EXPECT_EQ(bs::engine_of(u), r.loop);
    }
    // Through a frame: only the loop it feeds starts.
    Battle b;
    b.world.units.insert(1, u);
    b.a.battle_frame(b.world, CAMERA, false, T);
    if (r.loop) {
      ASSERT_EQ(b.a.engine.loops.size(), 1u);
      EXPECT_EQ(b.a.engine.loops[0].sound, bs::AMBIENCE_LOOPS[*r.loop]);
    } else {
      EXPECT_TRUE(b.a.engine.loops.empty());
    }
  }
}

TEST_F(Ambience, FrayNeedsMoreThanOneAndAHalfFighters) {
  struct Row {
    int fighters;
    int chopping;
    bool heard;
  };
  for (const Row r : {Row{1, 0, false}, Row{2, 0, true}, Row{2, 1, false}, Row{3, 1, true}}) {
    Battle b;
    for (int i = 0; i < r.fighters; ++i) b.add_unit(1 + i, 0, "legion", 32, 32, 2);
    for (int i = 0; i < r.chopping; ++i) b.a.battle.chopping.insert(1 + i);
    b.a.battle_frame(b.world, CAMERA, false, T);
    const double sum = r.fighters - r.chopping;
    // Fighters minus choppers must pass 1.5. Two fighters aim at 1 − e^(−0.06) ≈ 0.058 and reach
    // about 0.027 after the first 0.5 s step.
    const double level = (1 - std::exp(-0.5 / 0.8)) * (1 - std::exp(-0.12 * std::max(0.0, sum - 1.5)));
    EXPECT_NEAR(b.a.battle.ambience_level[bs::FRAY], level, 1e-12) << r.fighters << r.chopping;
    // Two fighters with one of them chopping leave a sum of 1, so no loop starts.
    EXPECT_EQ(b.a.engine.loops.size(), r.heard ? 1u : 0u) << r.fighters << r.chopping;
  }
}

TEST_F(Ambience, FightersStrikeAtTheirOwnPace) {
  // A swordsman with only an enemy tower in reach: its blows chop.
  const double rate = core::defs::unit_def("legion").attack_rate;
  const double id = 1;
  const double two_pi = 2 * std::numbers::pi;
  const auto phase = [&](double now_s) {
    // Gives the cycle count of unit 1: its id offsets the phase, and one cycle lasts the attack
    // rate, at least 0.3 s.
    return (id + two_pi * now_s / std::max(0.3, rate) - std::numbers::pi / 2) / two_pi;
  };
  // m is the first whole cycle after 1000 s, and boundary is the second at which the phase reaches
  // it. The asserts place that second between tb − 30 and tb + 20 ms.
  const double m = std::ceil(phase(1000.0));
  const double boundary = ((two_pi * m - id + std::numbers::pi / 2) / two_pi) * rate;  // seconds
  ASSERT_EQ(std::floor(phase(boundary + 0.02)), m);
  ASSERT_EQ(std::floor(phase(boundary - 0.03)), m - 1);
  const double tb = boundary * 1000;

  struct Row {
    bool recent_event;
    std::size_t chops;
  };
  for (const Row r : {Row{false, 1}, Row{true, 0}}) {
    Battle b;
    b.relations(1);
    b.add_unit(1, 0, "legion", 32, 32, 2);
    b.add_building(2, 1, "tower", 33, 31);
    // A blow event 2.5 s earlier makes this fighter's blows come from events, so crossing the
    // boundary plays no chop.
    if (r.recent_event) b.a.battle.blow_events[1] = tb - 2500;  // a blow event 2.5 s before
    b.a.battle_frame(b.world, CAMERA, false, tb - 1000);        // first cycle: silent
    b.a.battle_frame(b.world, CAMERA, false, tb - 30);
    EXPECT_TRUE(b.voices_of(SoundId::chop).empty());
    EXPECT_EQ(*b.a.battle.last_ambience, tb - 30);
    b.a.battle_frame(b.world, CAMERA, false, tb + 20);  // a new cycle, 50 ms later
    EXPECT_EQ(b.voices_of(SoundId::chop).size(), r.chops) << r.recent_event;
    EXPECT_EQ(*b.a.battle.last_ambience, tb - 30);  // loops not updated within 100 ms
    // A fighter whose blows come from events keeps no rhythm meanwhile.
    EXPECT_EQ(b.a.battle.blow_cycles.contains(1), !r.recent_event);
    if (!r.recent_event) {
      EXPECT_EQ(b.a.battle.blow_cycles.at(1), m);
    }
  }
}

TEST_F(Ambience, TablesAreCleanedEveryThreeSeconds) {
  add_unit(1, 0, "legion", 32, 32, 2);
  add_unit(2, 0, "legion", 30, 32, 2);
  a.battle.repeat_times[9] = T - 4000;
  // The first frame already prunes: the 6 s old blow event goes, and the 4 s old repeat time
  // stays.
  a.battle.blow_events[8] = T - 6000;
  frame(T);
  EXPECT_TRUE(a.battle.blow_cycles.contains(2));
  EXPECT_EQ(a.battle.repeat_times.size(), 1u);
  EXPECT_TRUE(a.battle.blow_events.empty());
  world.units.remove(2);
  a.battle.chopping.insert(2);
  frame(T + 2000);
  EXPECT_TRUE(a.battle.blow_cycles.contains(2));  // no clean-up within 3 s
  frame(T + 3500);
  // At T + 3500 the removed unit's rhythm and chopping mark are gone, as is the repeat time, by
  // then 7.5 s old.
  EXPECT_FALSE(a.battle.blow_cycles.contains(2));
  EXPECT_FALSE(a.battle.chopping.contains(2));
  EXPECT_TRUE(a.battle.repeat_times.empty());
  // A unit that stops fighting leaves the rhythm at once.
  world.units.get_mut(1)->task = 1;
  frame(T + 3600);
  EXPECT_FALSE(a.battle.blow_cycles.contains(1));
}

TEST_F(Ambience, SoundOffKeepsOnlyTheViewAndWorldLevel) {
  add_unit(1, 0, "tank", 32, 32, 1);
  a.sound_enabled = false;
  frame(T, true);
  EXPECT_TRUE(a.listener.view.has_value());
  EXPECT_EQ(a.engine.world_level, 0.55);
  // Nothing past the listener and the world level runs, so the loop clock stays unset.
  EXPECT_TRUE(a.engine.loops.empty());
  EXPECT_FALSE(a.battle.last_ambience.has_value());
}

}  // namespace
