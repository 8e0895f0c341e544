// The session's frame: what the transport delivers, opinion speech, the
// pruned selection, and the timer that batches redraws and lets notices go.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "client/tests/session_fixture.hpp"

namespace session_update_test {
namespace {

namespace gs = client::game::session;
namespace tr = client::net::transport;
namespace protocol = core::net::protocol;
using core::sim::commands::NoticeLevel;
using session_fixture::Fixture;

using Reasons = std::vector<protocol::OpinionReason>;
using Opinions = std::vector<std::tuple<std::int32_t, double, Reasons>>;

// Builds a snapshot event for the given tick; each opinion tuple is a nation id, its total and its
// reasons, and leaving the list out gives a snapshot with no opinions.
tr::TransportEvent snapshot(double tick, std::optional<Opinions> op = std::nullopt) {
  auto snap = std::make_unique<protocol::Snapshot>();
  snap->tick = tick;
  snap->op = std::move(op);
  return tr::event::Snapshot{std::move(snap)};
}

// Queues the event as a batch of its own on the fake transport and runs one update, so each call
// drains exactly one batch.
void deliver(Fixture& f, tr::TransportEvent e) {
  std::vector<tr::TransportEvent> batch;
  batch.push_back(std::move(e));
  f.transport->queued.push_back(std::move(batch));
  f.s().update();
}

TEST(SessionUpdate, TheEndAndTheConnectionReachThePlayer) {
  Fixture f;
  // Losing the connection and getting it back each bump the version once, and only the return
  // posts a notice: a good one, without x.
  deliver(f, tr::event::Connection{.up = false});
  EXPECT_TRUE(f.s().reconnecting);
  EXPECT_EQ(f.s().version, 1u);
  deliver(f, tr::event::Connection{.up = true});
  EXPECT_FALSE(f.s().reconnecting);
  EXPECT_EQ(f.s().version, 2u);
  ASSERT_EQ(f.s().notices.size(), 1u);
  EXPECT_EQ(f.s().notices[0].text, "Reconnected.");
  EXPECT_EQ(f.s().notices[0].level, NoticeLevel::good);
  EXPECT_FALSE(f.s().notices[0].x);

  // Three more events give versions 3, 4 and 5; the end clears reconnecting, the later end text
  // replaces the first, and no notice is added.
  deliver(f, tr::event::Connection{.up = false});
  deliver(f, tr::event::Ended{.text = "first"});
  deliver(f, tr::event::Ended{.text = "The simulation failed"});
  EXPECT_FALSE(f.s().reconnecting);
  EXPECT_EQ(f.s().end_text, "The simulation failed");
  EXPECT_EQ(f.s().version, 5u);
  EXPECT_EQ(f.s().notices.size(), 1u);

  // A whisper lands in the feed as channel 2 with its whisper record kept, and the only sound
  // played is the one named research.
  deliver(f, tr::event::Chat{.from = "Cy",
                             .text = "psst",
                             .color = "#123",
                             .whisper = protocol::Whisper{.from = 2, .to = 0, .to_name = "Ann"},
                             .channel = protocol::ChatChannel::whisper});
  ASSERT_EQ(f.s().feed.size(), 1u);
  EXPECT_EQ(f.s().feed[0].channel, 2);
  EXPECT_EQ(f.s().feed[0].whisper->from, 2);
  EXPECT_EQ(f.sound_names(), std::vector<std::string>{"research"});
}

TEST(SessionUpdate, NationsSpeakWhenTheirFeelingsMove) {
  // Each case gives nation 1's total and reasons in two snapshots and the topic it should speak on
  // the second, or none.
  struct Case {
    std::string name;
    double before_total;
    Reasons before;
    double after_total;
    Reasons after;
    std::optional<int> topic;
  };
  const std::vector<Case> cases{
      {"mood rises two bands", 8, {}, 36, {}, 27},
      {"mood falls two bands", 8, {}, -30, {}, 28},
      {"mood moves within a band", 8, {}, 9.5, {}, std::nullopt},
      {"a band crossed by less than 5", 8, {}, 12, {}, std::nullopt},
      {"small reason changes: the mood speaks", 8, {{"gift", 2, {}}}, 36, {{"gift", 5, {}}}, 27},
      {"a gift", 0, {}, 0, {{"gift", 10, {}}}, 19},
      {"the largest change wins, the first on a tie",
       0,
       {{"war", -2, {}}},
       0,
       {{"snub", -5, {}}, {"war", -7, {}}, {"haggle", 5, {}}},
       22},
      {"a detail is a reason of its own",
       0,
       {{"city", -10, "Roma"}},
       0,
       {{"city", -10, "Roma"}, {"city", -10, "Pisa"}},
       25},
      {"a winning pact says nothing", 0, {}, 50, {{"pact", 10, {}}}, std::nullopt},
      {"a winning peace says nothing", 0, {}, 50, {{"peace", 10, {}}}, std::nullopt},
      {"a kind outside the table, rising", 0, {}, 0, {{"tookIn", 6, {}}}, 20},
      {"a kind outside the table, falling", 0, {{"tookIn", 6, {}}}, 0, {{"tookIn", 1, {}}}, 21},
  };
  for (const Case& c : cases) {
    Fixture f;
    // Nation 0 later goes from 0 to 80 with a gift of 50, yet at most one speech is expected, so
    // only nation 1's change is ever voiced.
    deliver(f, snapshot(1, Opinions{{1, c.before_total, c.before}, {0, 0, {}}}));
    EXPECT_TRUE(f.spoken.empty()) << c.name << ": the first opinions are stored silently";
    ASSERT_TRUE(f.s().felt.contains(1));
    f.advance(100);
    deliver(f, snapshot(2, Opinions{{1, c.after_total, c.after}, {0, 80, {{"gift", 50, {}}}}}));
    std::optional<int> topic;
    if (!f.spoken.empty()) topic = f.spoken.back().topic;
    EXPECT_EQ(f.spoken.size(), c.topic ? 1u : 0u) << c.name;
    EXPECT_EQ(topic, c.topic) << c.name;
    if (c.topic) {
      EXPECT_EQ(f.spoken.back().salt, 1) << c.name;
      // said_at must read 100100 for nation 1, the fixture time once the 100 ms have passed.
      EXPECT_EQ(f.s().said_at.at(1), 100100) << c.name;
    }
    // The new total is stored whether or not the nation spoke, so the next comparison starts from
    // it.
    EXPECT_EQ(f.s().felt.at(1).total, c.after_total) << c.name;
  }
}

TEST(SessionUpdate, ANationThatSpokeLately) {
  Fixture f;
  deliver(f, snapshot(1, Opinions{{1, 0, {}}}));
  deliver(f, snapshot(2, Opinions{{1, 0, {{"gift", 10, {}}}}}));
  ASSERT_EQ(f.spoken.size(), 1u);
  // Silent after 44000 ms but speaking after 45000 ms pins the quiet span after a speech between
  // those two times.
  f.advance(44000);
  deliver(f, snapshot(3, Opinions{{1, 0, {{"gift", 20, {}}}}}));
  EXPECT_EQ(f.spoken.size(), 1u);  // 44 s later: silent, though it felt the change
  // Reasons are kept by kind and detail joined with a bar; an empty detail leaves the key as
  // gift|.
  EXPECT_EQ(f.s().felt.at(1).reasons.at("gift|"), 20);
  f.advance(1000);
  deliver(f, snapshot(4, Opinions{{1, 0, {{"gift", 30, {}}}}}));
  EXPECT_EQ(f.spoken.size(), 2u);
  // An unchanged opinion counter is not read again.
  deliver(f, snapshot(5));
  EXPECT_EQ(f.spoken.size(), 2u);
}

TEST(SessionUpdate, TheSelectionLosesWhatLeftTheMirrorOrWentInside) {
  Fixture f;
  auto& w = f.s().world;
  w.units.insert(10, client_world_fixture::unit(10, 0, "citizen", 1, 1));
  w.units.insert(11, client_world_fixture::unit(11, 0, "citizen", 2, 2));
  w.buildings.insert(20, client_world_fixture::building(20, 0, "farm", 4, 4));
  f.s().selection = {10, 11, 20};
  // Units 10 and 11 and building 20 all stand in the mirror, outside, so the selection is kept and
  // the version stays 0.
  deliver(f, snapshot(1));
  EXPECT_EQ(f.s().selection, (std::vector<std::uint32_t>{10, 11, 20}));
  EXPECT_EQ(f.s().version, 0u);
  // Unit 11 goes inside and id 99 names nothing in the mirror; the next snapshot drops both and
  // bumps the version once.
  w.units.get_mut(11)->inside = true;
  f.s().selection.push_back(99);
  deliver(f, snapshot(2));
  EXPECT_EQ(f.s().selection, (std::vector<std::uint32_t>{10, 20}));
  EXPECT_EQ(f.s().version, 1u);
}

TEST(SessionUpdate, TheTimerBatchesRedrawsAndLetsOldNoticesGo) {
  Fixture f;
  deliver(f, snapshot(1));
  // The snapshot marks the session dirty, but with no timer running nothing turns that into a
  // version step.
  EXPECT_TRUE(f.s().dirty);
  EXPECT_EQ(f.s().version, 0u);  // no timer before `start`
  f.s().start();
  // Snapshots at 30, 60, 90 and 120 ms after start: the timer runs at 120 ms, takes the dirty mark
  // and steps the version once.
  for (int i = 0; i < 4; ++i) {
    f.advance(30);
    deliver(f, snapshot(2 + i));
  }
  EXPECT_EQ(f.s().version, 1u);  // four snapshots in 120 ms: one step
  EXPECT_FALSE(f.s().dirty);
  // 119 ms later the timer has not run again; one more millisecond reaches the next 120 ms mark,
  // where a plain update steps for snapshot 9, and a second update at that time steps nothing.
  f.advance(119);
  deliver(f, snapshot(9));
  EXPECT_EQ(f.s().version, 1u);
  f.advance(1);
  f.s().update();
  EXPECT_EQ(f.s().version, 2u);
  f.s().update();
  EXPECT_EQ(f.s().version, 2u);

  // Notices: one 8000 ms old stays until the next run, then all that old go.
  const double t0 = f.time->get();
  f.s().notice("a", NoticeLevel::info);
  f.advance(50);
  f.s().notice("b", NoticeLevel::info);
  f.advance(1000);
  f.s().notice("c", NoticeLevel::info);
  // At t0 + 8000 notice a is exactly 8000 ms old, b 7950 and c 6950: none goes yet.
  f.time->set(t0 + 8000);
  f.s().update();
  EXPECT_EQ(f.s().notices.size(), 3u);
  const auto v = f.s().version;
  // At the next run, t0 + 8120, a is 8120 ms old and b 8070, so both go; c at 7070 stays, and the
  // removal bumps the version once.
  f.time->set(t0 + 8120);
  f.s().update();
  ASSERT_EQ(f.s().notices.size(), 1u);
  EXPECT_EQ(f.s().notices[0].text, "c");
  EXPECT_EQ(f.s().version, v + 1);
}

}  // namespace
}  // namespace session_update_test
