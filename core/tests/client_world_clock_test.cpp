// Render interpolation in the client world: the snapshot clock that gives
// the tick to draw, the position samples of a unit, and where a unit is
// drawn between them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/src/net/client_world.hpp"
#include "core/tests/client_world_fixture.hpp"

namespace client_world_clock_test {
namespace {

namespace cw = core::net::client_world;
namespace fx = client_world_fixture;

const std::vector<std::string_view> SMALL(8, "........");

TEST(ClientWorldClock, RenderTickFollowsSnapshots) {
  cw::ClientWorld w = fx::world(SMALL);
  // The first snapshot resets the clock; the lead keeps the render tick
  // 1.5 behind it.
  w.sync_clock(5, 1000);
  EXPECT_EQ(w.clock.last_render, 3.5);
  EXPECT_EQ(w.render_tick(1000), 3.5);
  // The same time gives the same value and changes nothing.
  const cw::Clock before = w.clock;
  EXPECT_EQ(w.render_tick(1000), 3.5);
  EXPECT_EQ(w.clock.lead, before.lead);
  // Never backwards, never beyond the newest snapshot, also when the time
  // goes back.
  double last = 3.5;
  for (const double now : {1050.0, 1020.0, 1500.0, 1400.0, 5000.0}) {
    const double r = w.render_tick(now);
    EXPECT_GE(r, last) << now;
    EXPECT_LE(r, 5) << now;
    last = r;
  }
  EXPECT_EQ(last, 5);
}

TEST(ClientWorldClock, ResetsOnAJumpOfMoreThan50TicksOrAnOlderSnapshot) {
  struct Case {
    double second;
    bool reset;
  };
  for (const Case& c :
       std::vector<Case>{{65, true}, {56, true}, {55, false}, {6, false}, {5, true}, {4, true}}) {
    cw::ClientWorld w = fx::world(SMALL);
    w.sync_clock(5, 1000);
    w.render_tick(1000);
    w.sync_clock(c.second, 1100);
    EXPECT_EQ(w.clock.last_tick, c.second);
    EXPECT_EQ(std::isnan(w.clock.last_now), c.reset) << c.second;
    EXPECT_EQ(w.clock.last_render, c.reset ? c.second - 1.5 : 3.5) << c.second;
  }
}

TEST(ClientWorldClock, ALongPauseRaisesTheLeadInsteadOfLeaping) {
  cw::ClientWorld w = fx::world(SMALL);
  w.sync_clock(5, 1000);
  w.render_tick(1000);
  w.sync_clock(15, 3500);  // 2500 ms later
  EXPECT_EQ(w.clock.lead, 15 - 3.5);
  EXPECT_EQ(w.clock.anchor_tick, 15);
  EXPECT_EQ(w.clock.ms_per_tick, 100);
  // The render tick goes on from where it was instead of leaping to the
  // new snapshot; the lead then drifts back to its target.
  EXPECT_LT(w.render_tick(3500), 5);
}

TEST(ClientWorldClock, TempoMovesByFivePercentWithinItsBounds) {
  struct Case {
    double gap_ms;  // for one tick
    double want;
  };
  for (const Case& c : std::vector<Case>{{100, 100},
                                         {1000, 100 + (500 - 100) * 0.05},  // bounded to 5 x nominal
                                         {1, 100 + (20 - 100) * 0.05},      // and to 0.2 x
                                         {150, 100 + (150 - 100) * 0.05}}) {
    cw::ClientWorld w = fx::world(SMALL);
    w.sync_clock(5, 1000);
    w.sync_clock(6, 1000 + c.gap_ms);
    EXPECT_DOUBLE_EQ(w.clock.ms_per_tick, c.want) << c.gap_ms;
  }
}

TEST(ClientWorldClock, LateSnapshotsRaiseTheLeadEarlyOnesTheJitterWhichDecays) {
  // A snapshot ahead of the estimate: the lead grows by the shortfall.
  cw::ClientWorld late = fx::world(SMALL);
  late.sync_clock(5, 1000);
  late.sync_clock(8, 1100);  // estimate 6
  EXPECT_DOUBLE_EQ(late.clock.lead, 1.5 + 2);
  EXPECT_EQ(late.clock.anchor_tick, 8);
  EXPECT_EQ(late.clock.jitter, 0);

  // A snapshot behind the estimate: the jitter takes the difference, the
  // anchor goes on with the estimate, and the jitter then decays.
  cw::ClientWorld early = fx::world(SMALL);
  early.sync_clock(5, 1000);
  early.sync_clock(6, 1300);  // estimate 8
  EXPECT_DOUBLE_EQ(early.clock.jitter, 2);
  EXPECT_DOUBLE_EQ(early.clock.anchor_tick, 8);
  EXPECT_EQ(early.clock.lead, 1.5);
  const double mpt = early.clock.ms_per_tick;
  early.sync_clock(7, 1301);  // estimate 8 + 1 / mpt, a little ahead
  EXPECT_DOUBLE_EQ(early.clock.jitter, std::max(8 + 1 / mpt - 7, 2 * 0.97));
  EXPECT_LT(early.clock.jitter, 2);
}

TEST(ClientWorldSamples, HoldJumpReplaceAndKeepSix) {
  cw::CUnit u = fx::unit(1, 0, "citizen", 1, 1);
  u.samples = {12, 1, 1, 0.5};
  u.x = 2, u.z = 2, u.facing = 0.25;
  u.sample(20, cw::CUnit::is_jump(1, 1, 2, 2));
  EXPECT_EQ(u.samples, (std::vector<double>{12, 1, 1, 0.5, 19, 1, 1, 0.5, 20, 2, 2, 0.25}));
  // The same tick again replaces the newest sample.
  u.x = 3;
  u.sample(20, false);
  EXPECT_EQ(u.samples, (std::vector<double>{12, 1, 1, 0.5, 19, 1, 1, 0.5, 20, 3, 2, 0.25}));
  // A move of 7 tiles clears them: one sample, drawn where it is.
  EXPECT_TRUE(cw::CUnit::is_jump(3, 2, 10, 2));
  EXPECT_FALSE(cw::CUnit::is_jump(3, 2, 9, 2));
  EXPECT_TRUE(cw::CUnit::is_jump(0, 0, std::numeric_limits<double>::infinity(), 0));
  u.x = 10;
  u.sample(21, true);
  EXPECT_EQ(u.samples, (std::vector<double>{21, 10, 2, 0.25}));
  for (double t = 22; t < 40; t += 1) {
    u.x += 0.5;
    u.sample(t, false);
    EXPECT_LE(u.samples.size(), 24u);
  }
  EXPECT_EQ(u.samples.size(), 24u);
  EXPECT_EQ(u.samples[20], 39);
  EXPECT_EQ(u.samples[0], 34);
}

TEST(ClientWorldSamples, DrawnPositionBetweenSamples) {
  cw::ClientWorld w = fx::world(SMALL);
  cw::CUnit u = fx::unit(1, 0, "citizen", 4, 4);
  // One sample: the current position, whatever the clock says.
  u.samples = {10, 1, 1, 0};
  EXPECT_EQ(w.render_pos(u, 0), (std::pair<double, double>{4, 4}));
  u.samples = {10, 0, 0, 0, 12, 4, 2, 0, 14, 8, 2, 0};
  const auto at = [&](double r) {
    w.clock.last_now = 777;  // a render tick already asked for at this time
    w.clock.last_render = r;
    return w.render_pos(u, 777);
  };
  EXPECT_EQ(at(11), (std::pair<double, double>{2, 1}));
  EXPECT_EQ(at(13.5), (std::pair<double, double>{7, 2}));
  EXPECT_EQ(at(14), (std::pair<double, double>{8, 2}));
  EXPECT_EQ(at(20), (std::pair<double, double>{8, 2}));
  EXPECT_EQ(at(9), (std::pair<double, double>{0, 0}));
  // Samples of one tick do not divide by zero.
  u.samples = {10, 0, 0, 0, 10, 4, 0, 0, 12, 8, 0, 0};
  const auto p = at(10.5);
  EXPECT_TRUE(std::isfinite(p.first) && std::isfinite(p.second));
}

TEST(ClientWorldSamples, DrawnFacingAndPlayerColour) {
  cw::ClientWorld w = fx::world(SMALL);
  cw::CUnit u = fx::unit(1, 0, "citizen", 4, 4);
  u.facing = 0.75;
  u.samples = {10, 1, 1, 0.1};
  EXPECT_EQ(w.render_facing(u, 0), 0.75);  // one sample: its own facing
  u.samples = {10, 0, 0, 0.1, 12, 4, 2, 0.2, 14, 8, 2, 0.3};
  const auto at = [&](double r) {
    w.clock.last_now = 777;
    w.clock.last_render = r;
    return w.render_facing(u, 777);
  };
  struct Row {
    double tick, facing;
  };
  const Row rows[] = {{11, 0.1}, {12, 0.2}, {13.9, 0.2}, {14, 0.3}, {30, 0.3}, {9, 0.1}};
  for (const Row& r : rows) EXPECT_EQ(at(r.tick), r.facing) << r.tick;

  ASSERT_FALSE(w.players.empty());
  w.players[0].info.color = "#123abc";
  EXPECT_EQ(w.player_color(0), "#123abc");
  EXPECT_EQ(w.player_color(-1), "#999999");
  EXPECT_EQ(w.player_color(std::int32_t(w.players.size())), "#999999");
}

}  // namespace
}  // namespace client_world_clock_test
