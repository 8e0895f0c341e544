#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "audio/src/engine.hpp"
#include "audio/src/music.hpp"
#include "audio_fixture.hpp"

namespace {
using namespace audio::engine;
using audio::music::Music;
using audio_test::ops_of;

struct MusicTest : ::testing::Test {
  Music m;
  std::vector<Op> q;

  MusicTest() { m.wanted = true; }
  std::vector<Op> drain() {
    std::vector<Op> out;
    out.swap(q);
    return out;
  }
  // The gains sent at one tick, by player.
  std::vector<MusicGain> gains_at(double t) {
    m.tick(q, t);
    return ops_of<MusicGain>(drain());
  }
};

TEST_F(MusicTest, FadesInToTheVolumeSquared) {
  m.start(q, 0);
  EXPECT_EQ(ops_of<MusicStart>(drain()), std::vector<MusicStart>{{0}});
  const auto half = gains_at(1.25);
  ASSERT_EQ(half.size(), 1u);
  EXPECT_FLOAT_EQ(half[0].gain, 0.35f);
  EXPECT_EQ(gains_at(3.0), (std::vector<MusicGain>{{0, 0.7f}}));
  EXPECT_TRUE(gains_at(4.0).empty());  // no change, nothing sent
  m.set_volume(0.5, 4.0);
  EXPECT_EQ(gains_at(4.1), (std::vector<MusicGain>{{0, 0.175f}}));
  // Volumes are held to [0, 1]; one that is no number mutes.
  m.set_volume(7, 5);
  EXPECT_EQ(gains_at(6), (std::vector<MusicGain>{{0, 0.7f}}));
  m.set_volume(std::numeric_limits<double>::quiet_NaN(), 6);
  EXPECT_EQ(gains_at(7), (std::vector<MusicGain>{{0, 0.0f}}));
}

TEST_F(MusicTest, FadeOutsKeepTheirPlayers) {
  m.start(q, 0);
  m.stop(1.0);
  m.start(q, 1.1);
  m.stop(1.2);
  m.start(q, 1.3);
  EXPECT_EQ(ops_of<MusicStart>(drain()), (std::vector<MusicStart>{{0}, {1}, {2}}));
  // All three players busy: the oldest fade is cut at once and its player reused.
  m.stop(1.4);
  m.start(q, 1.5);
  const auto ops = drain();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(std::get<MusicStop>(ops[0]).player, 0);
  EXPECT_EQ(std::get<MusicStart>(ops[1]).player, 0);
  ASSERT_EQ(m.fading.size(), 2u);
  EXPECT_EQ(m.fading[0].player, 1);
  // A fade-out reaches 0 at 1.2 s and its player is stopped at 1.25 s.
  EXPECT_EQ(m.fading[0].level.value(2.41), 0.0);
  EXPECT_GT(m.fading[0].level.value(2.39), 0.0);
  m.tick(q, 2.44);
  EXPECT_TRUE(ops_of<MusicStop>(drain()).empty());
  m.tick(q, 2.46);
  EXPECT_EQ(ops_of<MusicStop>(drain()), std::vector<MusicStop>{{1}});
  m.tick(q, 2.66);
  EXPECT_EQ(ops_of<MusicStop>(drain()), std::vector<MusicStop>{{2}});
  EXPECT_TRUE(m.fading.empty());
  // A free player is the lowest one again.
  m.tick(q, 3.0);
  m.stop(3.0);
  drain();
  m.start(q, 3.1);
  EXPECT_EQ(ops_of<MusicStart>(drain()), std::vector<MusicStart>{{1}});
}

TEST_F(MusicTest, StartWhilePlayingAndStopWithoutTrackDoNothing) {
  m.stop(0);
  EXPECT_TRUE(m.fading.empty());
  m.start(q, 0);
  m.start(q, 0.5);
  EXPECT_EQ(ops_of<MusicStart>(drain()).size(), 1u);
  Music off;  // not wanted
  off.start(q, 0);
  EXPECT_TRUE(q.empty());
  EXPECT_FALSE(off.current.has_value());
}

TEST_F(MusicTest, HidingGlidesToSilenceAndBack) {
  m.start(q, 0);
  drain();
  EXPECT_EQ(gains_at(1.0), (std::vector<MusicGain>{{0, 0.28f}}));
  m.set_hidden(true, 1.0);
  const auto mid = gains_at(1.15);
  ASSERT_EQ(mid.size(), 1u);
  EXPECT_FLOAT_EQ(mid[0].gain, 0.14f);
  EXPECT_EQ(gains_at(1.31), (std::vector<MusicGain>{{0, 0.0f}}));
  m.set_hidden(true, 1.5);  // no change: nothing retargeted
  EXPECT_TRUE(gains_at(2.0).empty());
  m.set_hidden(false, 2.0);
  const auto back = gains_at(2.5);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_FLOAT_EQ(back[0].gain, 0.35f);
  EXPECT_EQ(gains_at(3.01), (std::vector<MusicGain>{{0, 0.7f}}));
  // A track started while hidden fades in to silence.
  Music h;
  h.wanted = true;
  h.set_hidden(true, 0);
  h.start(q, 0);
  h.tick(q, 3);
  EXPECT_EQ(ops_of<MusicGain>(drain()), (std::vector<MusicGain>{{0, 0.0f}}));
}

}  // namespace
