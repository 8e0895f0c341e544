// The local transport: what it sends to the simulation thread, how it turns
// the thread's messages into events, saves and reports, and its start. Most
// tests play the thread's side of the two channels by hand; the others run
// a real thread on a manual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/clock.hpp"
#include "client/src/net/transport.hpp"
#include "client/tests/sim_fixture.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/state/mod.hpp"

namespace transport_local_test {
namespace {

namespace tr = client::net::transport;
namespace ch = client::util::channel;
namespace to = client::sim::protocol::to_worker;
namespace from = client::sim::protocol::from_worker;
namespace sw = client::sim::sim_worker;
using client::net::storage::SkirmishSave;
using client::sim::protocol::FromWorker;
using client::sim::protocol::MatchOutcome;
using client::sim::protocol::ToWorker;
using core::net::protocol::ChatChannel;
using namespace std::chrono_literals;

// A transport whose thread is played by the test through the other ends.
struct Played {
  // Receiving end of the channel into the thread; tests read from it what the transport sent. It
  // is held in an optional so the end made in the constructor can be emplaced.
  std::optional<ch::Receiver<ToWorker>> sent;
  // Sending end toward the transport; tests push the thread's messages through it, and resetting
  // it closes the channel.
  std::optional<ch::Sender<FromWorker>> reply;
  std::unique_ptr<tr::LocalTransport> t;
  std::vector<std::optional<SkirmishSave>> stored;  // what the sink was given

  // With sink false no on_save is set, which the tests use to check that Start asks for no
  // autosave and that flush does nothing.
  explicit Played(bool sink = true) {
    auto [to_tx, to_rx] = ch::channel<ToWorker>();
    auto [from_tx, from_rx] = ch::channel<FromWorker>();
    sent.emplace(std::move(to_rx));
    reply.emplace(std::move(from_tx));
    t = std::make_unique<tr::LocalTransport>(tr::Skirmish{.you = 0}, core::net::protocol::GameInit{},
                                             std::nullopt, std::move(to_tx), std::move(from_rx), std::nullopt,
                                             0);
    // The sink captures this, so a Played must stay where it was built. A nullopt pushed here
    // means the stored skirmish is removed.
    if (sink) t->skirmish.on_save = [this](std::optional<SkirmishSave> s) { stored.push_back(std::move(s)); };
  }
  // The messages sent to the thread so far.
  std::vector<ToWorker> drain() {
    std::vector<ToWorker> out;
    // The loop ends at the first empty try_recv.
    for (auto got = sent->try_recv(); got; got = sent->try_recv()) out.push_back(std::move(*got.value));
    return out;
  }
  // Builds a frame in which every snapshot carries the frame's tick. For example, frame(42, 5)
  // yields five snapshots at 42, which poll turns into five Snapshot events.
  static from::Frame frame(double tick, std::size_t snapshots, std::vector<double> tick_ms = {}) {
    from::Frame f{.tick = tick};
    for (std::size_t i = 0; i < snapshots; ++i) f.snapshots.push_back({.tick = tick});
    f.tick_ms = std::move(tick_ms);
    return f;
  }
};

TEST(LocalTransport, SpeedIsBoundedAndANaNIsIgnored) {
  Played p;
  struct Case {
    double set;
    double stored;
    bool sent;
  };
  for (const Case& c : std::vector<Case>{{10, 4, true},
                                         {0.1, 0.25, true},
                                         {1.5, 1.5, true},
                                         {std::numeric_limits<double>::quiet_NaN(), 1.5, false}}) {
    p.t->set_speed(c.set);
    EXPECT_EQ(p.t->speed(), c.stored) << c.set;
    const auto sent = p.drain();
    ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << c.set;
    if (c.sent) {
      EXPECT_EQ(std::get<to::SetSpeed>(sent[0]).speed, c.stored);
    }
  }
}

// Messages reach the thread in call order. Because set_paused comes before start, the Start
// carries paused=true, and its speed is still the default 1.0.
TEST(LocalTransport, StartStopPauseCommandsAndDevLinesGoToTheThread) {
  Played p;
  p.t->set_paused(true);
  p.t->start();
  p.t->send(core::sim::commands::cmd::Stop{});
  p.t->dev("res 0");
  p.t->stop();
  const auto sent = p.drain();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_TRUE(std::get<to::SetPaused>(sent[0]).paused);
  const auto& start = std::get<to::Start>(sent[1]);
  EXPECT_TRUE(start.paused);
  EXPECT_TRUE(start.autosave);  // a save sink is set
  EXPECT_EQ(start.speed, 1.0);
  EXPECT_TRUE(std::get<to::Command>(sent[2]).command);
  EXPECT_EQ(std::get<to::Dev>(sent[3]).line, "res 0");
  EXPECT_TRUE(std::holds_alternative<to::Stop>(sent[4]));
  // stop both sends Stop and sets the stopped flag.
  EXPECT_TRUE(p.t->stopped);

  Played bare(false);
  bare.t->start();
  EXPECT_FALSE(std::get<to::Start>(bare.drain().at(0)).autosave);
}

// 598 kept durations plus the frame's 5 make 603, so the three oldest (0, 1, 2) are dropped,
// leaving 600 that run from 3 to 1004.
TEST(LocalTransport, FramesBecomeEventsAndKeepTheNewest600Durations) {
  Played p;
  for (int i = 0; i < 598; ++i) p.t->tick_ms.push_back(i);
  p.reply->send(Played::frame(42, 5, {1000, 1001, 1002, 1003, 1004}));
  const auto events = p.t->poll();
  ASSERT_EQ(events.size(), 5u);
  for (const auto& e : events) EXPECT_EQ(std::get<tr::event::Snapshot>(e).snapshot->tick, 42);
  // The transport's tick follows the tick of the latest frame.
  EXPECT_EQ(p.t->tick, 42);
  const auto kept = p.t->take_tick_ms();
  ASSERT_EQ(kept.size(), 600u);
  EXPECT_EQ(kept.front(), 3);
  EXPECT_EQ(kept.back(), 1004);
  // take_tick_ms hands over everything it holds, so a second call is empty.
  EXPECT_TRUE(p.t->take_tick_ms().empty());
}

// Waits until no usage-report thread runs; false after a long while.
bool report_threads_end() {
  // The check runs every 2 ms with a 12 s deadline.
  const auto end = std::chrono::steady_clock::now() + 12s;
  while (client::net::stats::live_report_threads() != 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Of two saves at tick 300, only the first reaches the sink. The save takes its speed from the
// skirmish and stats_id 77 from the tracker. The outcome frame then removes the save and reports,
// and a later save no longer reaches the sink.
TEST(LocalTransport, SavesReachTheSinkOncePerTickAndNotAfterTheOutcome) {
  Played p;
  // Report 77, resumed; its end report goes to an address refused before
  // any connection, and its threads end with the test.
  auto tracker = client::net::stats::SkirmishTracker::resume("", 77, std::nullopt);
  ASSERT_TRUE(tracker.has_value());
  p.t->skirmish.tracker = std::make_shared<client::net::stats::SkirmishTracker>(std::move(*tracker));
  p.t->skirmish.speed = 2;
  std::vector<tr::TransportEvent> events;
  // receive is handed the message directly, skipping the channel, and appends any events to the
  // vector.
  p.t->receive(from::Saved{.bytes = {1, 2}, .tick = 300}, events);
  p.t->receive(from::Saved{.bytes = {3, 4}, .tick = 300}, events);
  ASSERT_EQ(p.stored.size(), 1u);
  ASSERT_TRUE(p.stored[0].has_value());
  EXPECT_EQ(p.stored[0]->tick, 300);
  EXPECT_EQ(p.stored[0]->state, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(p.stored[0]->speed, 2);
  EXPECT_EQ(p.stored[0]->stats_id, 77);
  EXPECT_EQ(p.t->skirmish.saved_tick, 300);

  auto end = Played::frame(400, 1);
  end.outcome = MatchOutcome{.reason = "conquest", .winners = {0}, .tick = 400, .winner_team = 0};
  p.t->receive(std::move(end), events);
  ASSERT_EQ(p.stored.size(), 2u);
  EXPECT_FALSE(p.stored[1].has_value()) << "the finished skirmish is removed";
  EXPECT_TRUE(p.t->skirmish.reported);
  p.t->receive(from::Saved{.bytes = {5}, .tick = 600}, events);
  EXPECT_EQ(p.stored.size(), 2u);
  // A Saved message adds no event, so the outcome frame's single snapshot is the only one.
  EXPECT_TRUE(events.size() == 1u && std::holds_alternative<tr::event::Snapshot>(events[0]));
  // Waits so the tracker's report thread does not outlive the test.
  EXPECT_TRUE(report_threads_end());
}

// A save at a tick older than saved_tick is dropped: 300 after 600 is ignored, while 900 is newer
// and is passed on.
TEST(LocalTransport, ASaveArrivingAfterANewerOneIsDropped) {
  Played p;
  std::vector<tr::TransportEvent> events;
  p.t->receive(from::Saved{.bytes = {6}, .tick = 600}, events);
  p.t->receive(from::Saved{.bytes = {3}, .tick = 300}, events);
  ASSERT_EQ(p.stored.size(), 1u);
  ASSERT_TRUE(p.stored[0].has_value());
  EXPECT_EQ(p.stored[0]->tick, 600);
  EXPECT_EQ(p.t->skirmish.saved_tick, 600);
  p.t->receive(from::Saved{.bytes = {9}, .tick = 900}, events);
  ASSERT_EQ(p.stored.size(), 2u);
  EXPECT_EQ(p.stored[1]->tick, 900);
}

// quit reports once and sends nothing to the thread. If an outcome is already set, quit does not
// report.
TEST(LocalTransport, QuitReportsOnceAndNotAfterTheOutcome) {
  Played p;
  p.t->quit();
  EXPECT_TRUE(p.t->skirmish.reported);
  p.t->quit();
  EXPECT_TRUE(p.t->skirmish.reported);
  EXPECT_TRUE(p.drain().empty()) << "nothing goes to the thread";

  Played ended;
  ended.t->outcome = MatchOutcome{};
  ended.t->quit();
  EXPECT_FALSE(ended.t->skirmish.reported);
}

// The frame is queued before the chats, yet the echoes come first. The whisper gives no echo,
// which leaves three events: hello, allies, then the snapshot. Chats send nothing to the thread.
TEST(LocalTransport, ChatEchoesComeBeforeTheEventsOfNewFrames) {
  Played p;
  p.reply->send(Played::frame(1, 1));
  p.t->chat("hello", ChatChannel::all, std::nullopt);
  p.t->chat("psst", ChatChannel::whisper, 2);
  p.t->chat("allies", ChatChannel::allies, std::nullopt);
  const auto events = p.t->poll();
  ASSERT_EQ(events.size(), 3u);
  const auto& hello = std::get<tr::event::Chat>(events[0]);
  EXPECT_EQ(hello.from, "You");
  EXPECT_EQ(hello.text, "hello");
  EXPECT_EQ(hello.channel, ChatChannel::all);
  // The echo is sent as "You", with no color and no whisper mark.
  EXPECT_FALSE(hello.color || hello.whisper);
  EXPECT_EQ(std::get<tr::event::Chat>(events[1]).channel, ChatChannel::allies);
  EXPECT_TRUE(std::holds_alternative<tr::event::Snapshot>(events[2]));
  EXPECT_TRUE(p.drain().empty());
  // The frame was consumed by the first poll.
  EXPECT_TRUE(p.t->poll().empty());
}

// A Failed message is printed to stderr, turned into an Ended event and marked stopped, and Stop
// is sent to the thread. The earlier drain clears the Start message.
TEST(LocalTransport, AFailureEndsTheMatchForThePlayer) {
  Played p;
  p.t->start();
  p.drain();
  p.reply->send(from::Failed{"boom"});
  testing::internal::CaptureStderr();
  const auto events = p.t->poll();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Simulation error: boom\n");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<tr::event::Ended>(events[0]).text,
            "The simulation stopped because of an internal error: boom");
  EXPECT_TRUE(p.t->stopped);
  const auto sent = p.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<to::Stop>(sent[0]));
}

TEST(LocalTransport, FlushWaitsForTheSaveOfTheCurrentTick) {
  // Without a sink nothing is asked and nothing waited for.
  Played bare(false);
  bare.t->flush();
  EXPECT_TRUE(bare.drain().empty());

  Played p;
  // The tick is set by hand before flush starts waiting.
  p.t->tick = 10;
  p.reply->send(Played::frame(11, 1));
  p.reply->send(from::Saved{.bytes = {1}, .tick = 5});   // an older autosave
  p.reply->send(from::Saved{.bytes = {2}, .tick = 11});  // the answer
  p.reply->send(Played::frame(12, 1));                   // after it: left for the poll
  p.t->flush();
  const auto sent = p.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<to::Save>(sent[0]));
  // The older autosave at 5 still reaches the sink first; the save at 11 ends the wait.
  ASSERT_EQ(p.stored.size(), 2u);
  EXPECT_EQ(p.stored[1]->tick, 11);
  const auto events = p.t->poll();
  ASSERT_EQ(events.size(), 2u) << "the frame read while waiting, then the one after";
  EXPECT_EQ(std::get<tr::event::Snapshot>(events[0]).snapshot->tick, 11);
  EXPECT_EQ(std::get<tr::event::Snapshot>(events[1]).snapshot->tick, 12);

  // Once the match has ended the stored skirmish is removed instead.
  p.t->outcome = MatchOutcome{};
  // After the outcome, flush asks nothing of the thread and passes nullopt to the sink.
  p.t->flush();
  EXPECT_TRUE(p.drain().empty());
  ASSERT_EQ(p.stored.size(), 3u);
  EXPECT_FALSE(p.stored[2].has_value());

  // A thread that is gone ends the wait at once.
  Played gone;
  // Closing the reply channel makes flush return at once with nothing stored.
  gone.reply.reset();
  gone.t->flush();
  EXPECT_TRUE(gone.stored.empty());
}

// ---------------------------------------------------------------- with a real thread

std::vector<std::uint8_t> saved_state(double ticks) {
  // Builds a three-seat match, steps it the given number of times, and packs the captured state as
  // save bytes.
  auto m = sim_fixture::match(sim_fixture::seats(3));
  for (int i = 0; i < ticks; ++i) m.game.step();
  return core::state::capture(m).pack_level(3);
}

// A fresh start leaves the transport stopped at tick 0 with speed 1 and never calls progress. A
// resumed start takes its speed and tick from the save. Truncated state makes the start fail.
TEST(LocalTransportThread, NewAndResumedSkirmishes) {
  const auto clock = client::clock::Clock::manual(0);
  std::vector<double> progress;
  auto fresh = tr::LocalTransport::start_blocking(sim_fixture::seats(3), 0, std::nullopt, clock,
                                                  [&](double v) { progress.push_back(v); });
  ASSERT_TRUE(fresh.value) << fresh.error;
  auto& t = **fresh.value;
  EXPECT_EQ(t.kind(), 0);
  EXPECT_EQ(t.speed(), 1.0);
  EXPECT_EQ(t.tick, 0);
  EXPECT_EQ(t.init().you, 0);
  EXPECT_TRUE(t.stopped);
  EXPECT_TRUE(progress.empty());

  SkirmishSave save{
      .settings = sim_fixture::seats(3), .you = 0, .speed = 2.5, .tick = 40, .state = saved_state(40)};
  auto resumed = tr::LocalTransport::start_blocking(sim_fixture::seats(3), 0, save, clock, {});
  ASSERT_TRUE(resumed.value) << resumed.error;
  auto& r = **resumed.value;
  EXPECT_EQ(r.speed(), 2.5);
  EXPECT_EQ(r.tick, 40);
  r.start();
  std::vector<tr::TransportEvent> events;
  // The thread runs on its own, so this polls up to 1000 times with 1 ms sleeps. The manual clock
  // never advances, so the frame stays at the saved tick.
  for (int i = 0; i < 1000 && events.empty(); ++i) {
    events = r.poll();
    if (events.empty()) std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<tr::event::Snapshot>(events[0]).snapshot->tick, 40);

  // Halving the bytes makes a damaged save.
  save.state.resize(save.state.size() / 2);
  auto damaged = tr::LocalTransport::start_blocking(sim_fixture::seats(3), 0, save, clock, {});
  ASSERT_FALSE(damaged.value);
  // The start's error text equals what restore reports for the same bytes.
  EXPECT_EQ(damaged.error, std::get<core::state::StateError>(core::state::restore(save.state)).text());
}

// Threads of this process with the name, from the system's task list.
int threads_named(const std::string& name) {
  int n = 0;
  // Each entry under /proc/self/task is a thread of this process, and its comm file holds the
  // thread's name.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++n;
  }
  return n;
}

TEST(LocalTransportThread, TheThreadIsNamedAndGoneOnceTheTransportIs) {
  // The count taken before makes the check independent of other threads that are already running.
  const int before = threads_named("corvanth-sim");
  auto made = tr::LocalTransport::start_blocking(sim_fixture::seats(3), 0, std::nullopt,
                                                 client::clock::Clock::manual(0), {});
  ASSERT_TRUE(made.value) << made.error;
  EXPECT_EQ(threads_named("corvanth-sim"), before + 1);
  // Destroying the transport must end and join its thread, so the count goes back down.
  made.value->reset();
  EXPECT_EQ(threads_named("corvanth-sim"), before);
}

TEST(LocalTransportThread, StarterAnswersOnce) {
  auto starter =
      tr::LocalStarter::begin(sim_fixture::seats(9), 0, std::nullopt, client::clock::Clock::manual(0));
  tr::StartPoll polled = starter.next(true);
  ASSERT_TRUE(std::holds_alternative<tr::start_poll::Error>(polled));
  // rfind with position 0 checks that the error text starts with the given words.
  EXPECT_EQ(std::get<tr::start_poll::Error>(polled).text.rfind("too many players for this map: 9", 0), 0u);
  // A second next returns "already started" instead of starting again.
  EXPECT_EQ(std::get<tr::start_poll::Error>(starter.next(false)).text, "already started");
}

// The step fails at tick 20. After the Ended event the transport still polls and is destroyed
// without trouble.
TEST(LocalTransportThread, AFailingStepEndsTheMatchAndTheTransportStaysUsable) {
  auto time = std::make_shared<client::clock::ManualTime>(0);
  auto made = tr::LocalTransport::start_blocking(
      sim_fixture::seats(3), 0, std::nullopt, client::clock::Clock(time), {},
      sw::SpawnOptions{.wake = 1ms, .step = [](core::sim::game::Game& g) {
                         g.step();
                         if (g.tick == 20) data::util::fatal("boom");
                       }});
  auto t = std::move(made.value.value());
  t->set_speed(4);
  t->start();
  testing::internal::CaptureStderr();
  std::optional<std::string> ended;
  // The loop polls at most 20000 times and stops once an Ended event arrives.
  for (int i = 0; i < 20000 && !ended; ++i) {
    for (auto& e : t->poll()) {
      if (auto* end = std::get_if<tr::event::Ended>(&e)) ended = end->text;
    }
    // The clock is advanced by 100 only while the tick is below 20, so steps stop being driven
    // once the failing one is reached.
    if (t->tick < 20) time->advance(100);
    std::this_thread::sleep_for(100us);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Simulation error: boom\n");
  EXPECT_EQ(ended, "The simulation stopped because of an internal error: boom");
  EXPECT_TRUE(t->stopped);
  t->poll();
  t.reset();  // closes and joins
}

TEST(LocalTransportThreadSlow, FlushGivesUpAfterTenSecondsWhenTheThreadNeverAnswers) {
  // The gate holds the thread inside a step until the test opens it, so the thread cannot answer
  // flush.
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  auto time = std::make_shared<client::clock::ManualTime>(0);
  auto made = tr::LocalTransport::start_blocking(
      sim_fixture::seats(3), 0, std::nullopt, client::clock::Clock(time), {},
      sw::SpawnOptions{.wake = 1ms, .step = [gate](core::sim::game::Game& g) {
                         std::unique_lock hold(gate->lock);
                         gate->entered = true;
                         gate->changed.notify_all();
                         // The wait releases the lock while it blocks, which lets the test read
                         // entered and later set open.
                         gate->changed.wait(hold, [&] { return gate->open; });
                         g.step();
                       }});
  auto t = std::move(made.value.value());
  std::vector<std::optional<SkirmishSave>> stored;
  t->skirmish.on_save = [&](std::optional<SkirmishSave> s) { stored.push_back(std::move(s)); };
  t->start();
  // The clock moves only once the first frame shows that the start was
  // taken, so that the wake after it counts the 100 ms.
  for (int i = 0; i < 30000 && t->poll().empty(); ++i) std::this_thread::sleep_for(1ms);
  time->advance(100);
  {
    std::unique_lock hold(gate->lock);
    // Waits up to 30 s until the thread is inside the step.
    ASSERT_TRUE(gate->changed.wait_for(hold, 30s, [&] { return gate->entered; }));
  }
  t->flush();  // the thread is held inside a step
  // flush returned without any save reaching the sink.
  EXPECT_TRUE(stored.empty());
  {
    const std::lock_guard hold(gate->lock);
    // Opening the gate lets the step finish, so the reset below can join the thread.
    gate->open = true;
  }
  gate->changed.notify_all();
  t.reset();
}

}  // namespace
}  // namespace transport_local_test
