// The local simulation thread on a hand-driven clock: creation and its
// refusals, the first full snapshot, frames paced by the manual time,
// autosaves, requested saves, developer lines and caught failures. Each
// test moves the time only after the previous frame arrived, so the ticks
// and snapshots it sees are the same on every run.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/clock.hpp"
#include "client/src/sim/sim_worker.hpp"
#include "client/tests/sim_fixture.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/state/mod.hpp"

namespace sim_worker_test {
namespace {

namespace sw = client::sim::sim_worker;
namespace to = client::sim::protocol::to_worker;
namespace from = client::sim::protocol::from_worker;
namespace game = core::sim::game;
using client::sim::protocol::FromWorker;
using client::sim::protocol::ToWorker;
using namespace std::chrono_literals;

// A simulation thread on a manual clock that wakes every millisecond.
struct SimThread {
  std::shared_ptr<client::clock::ManualTime> time = std::make_shared<client::clock::ManualTime>(1000);
  sw::Spawned t;

  explicit SimThread(sw::StepFn step = {})
      : t(sw::spawn(client::clock::Clock(time), sw::SpawnOptions{.wake = 1ms, .step = std::move(step)})) {}
  ~SimThread() { close(); }
  void close() {
    { auto gone = std::move(t.to_worker); }
    if (t.thread.joinable()) t.thread.join();
  }

  void send(ToWorker m) { t.to_worker.send(std::move(m)); }
  FromWorker next() {
    auto got = t.from_worker.recv_for(30s);
    if (!got) throw std::runtime_error("nothing came from the simulation thread");
    return std::move(*got.value);
  }
  template <class M>
  M next_as() {
    FromWorker m = next();
    if (auto* p = std::get_if<M>(&m)) return std::move(*p);
    if (auto* f = std::get_if<from::Failed>(&m)) throw std::runtime_error("failed: " + f->text);
    throw std::runtime_error("another message came: kind " + std::to_string(m.index()));
  }
  void create(game::GameSettings settings, std::int32_t you = 0) {
    send(to::Create{.you = you, .settings = std::make_unique<game::GameSettings>(std::move(settings))});
  }
  void restore(std::vector<std::uint8_t> state, std::int32_t you) {
    auto save = std::make_unique<client::net::storage::SkirmishSave>();
    save->state = std::move(state);
    send(to::Create{.you = you, .settings = std::make_unique<game::GameSettings>(), .save = std::move(save)});
  }
  // Moves the time on and takes the frame it produces.
  from::Frame advance(double ms) {
    time->advance(ms);
    return next_as<from::Frame>();
  }
};

std::vector<double> ticks_of(const from::Frame& f) {
  std::vector<double> out;
  for (const auto& s : f.snapshots) out.push_back(s.tick);
  return out;
}

// Threads of this process with the name, from the system's task list.
int threads_named(const std::string& name) {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++n;
  }
  return n;
}

std::uint64_t digest_of(const std::vector<std::uint8_t>& bytes) {
  auto restored = core::state::restore(bytes);
  if (auto* e = std::get_if<core::state::StateError>(&restored)) throw std::runtime_error(e->text());
  return core::sim::digest::world_digest(std::get<core::match_::match::Match>(restored).game);
}

TEST(SimWorker, ReadyStartAndFramesPacedByTheClock) {
  const int before = threads_named("corvanth-sim");
  SimThread s;
  s.create(sim_fixture::seats(3));
  auto ready = s.next_as<from::Ready>();
  EXPECT_EQ(threads_named("corvanth-sim"), before + 1);
  ASSERT_TRUE(ready.init);
  EXPECT_EQ(ready.init->you, 0);
  EXPECT_EQ(ready.init->settings.players.size(), 3u);
  EXPECT_EQ(ready.tick, 0);
  EXPECT_FALSE(ready.camera.has_value());

  s.send(to::Start{.paused = false, .autosave = false, .speed = 1});
  auto first = s.next_as<from::Frame>();
  ASSERT_EQ(first.snapshots.size(), 1u);
  EXPECT_EQ(first.snapshots[0].full, true);
  EXPECT_TRUE(first.tick_ms.empty());
  EXPECT_FALSE(first.outcome.has_value());
  EXPECT_EQ(first.tick, 0);

  // A second of wall time counts 500 ms in one wake: five steps, one frame.
  auto frame = s.advance(1000);
  EXPECT_EQ(ticks_of(frame), (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(frame.tick_ms.size(), 5u);
  EXPECT_EQ(frame.tick, 5);
  for (const auto& snap : frame.snapshots) EXPECT_FALSE(snap.full.has_value());

  // A second start changes only the autosave flag: no full snapshot, and
  // its pause and speed are not taken.
  s.send(to::Start{.paused = true, .autosave = false, .speed = 4});
  EXPECT_EQ(ticks_of(s.advance(500)), (std::vector<double>{6, 7, 8, 9, 10}));

  // Stopped, the clock moves in vain; started again, a full snapshot comes
  // first and the time of the stop is not counted.
  s.send(to::Stop{});
  s.send(to::Start{.paused = false, .autosave = false, .speed = 1});
  auto again = s.next_as<from::Frame>();
  ASSERT_EQ(again.snapshots.size(), 1u);
  EXPECT_EQ(again.snapshots[0].full, true);
  EXPECT_EQ(again.tick, 10);
  EXPECT_EQ(ticks_of(s.advance(100)), std::vector<double>{11});

  s.close();
  EXPECT_EQ(threads_named("corvanth-sim"), before);
}

TEST(SimWorker, AutosaveStopsTheWakeAtTick300AndRestoresToAStraightRun) {
  SimThread s;
  s.create(sim_fixture::seats(3));
  s.next_as<from::Ready>();
  s.send(to::Start{.paused = false, .autosave = true, .speed = 4});
  s.next_as<from::Frame>();
  double tick = 0;
  while (tick < 300) {
    auto f = s.advance(500);  // 2000 game ms: six steps unless the autosave stops the wake
    const auto ticks = ticks_of(f);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), tick + 1);
    EXPECT_LE(ticks.back(), 300);
    EXPECT_EQ(ticks.back(), f.tick);
    EXPECT_EQ(f.tick_ms.size(), ticks.size());
    tick = f.tick;
  }
  EXPECT_EQ(tick, 300);
  auto saved = s.next_as<from::Saved>();
  EXPECT_EQ(saved.tick, 300);

  core::match_::match::Match straight = sim_fixture::match(sim_fixture::seats(3));
  for (int i = 0; i < 300; ++i) straight.game.step();
  EXPECT_EQ(digest_of(saved.bytes), core::sim::digest::world_digest(straight.game));
}

TEST(SimWorker, DeveloperLinesWaitForTheNextStepAndSavesShowThem) {
  SimThread s;
  s.create(sim_fixture::seats(3));
  s.next_as<from::Ready>();
  s.send(to::Start{.paused = true, .autosave = false, .speed = 1});
  s.next_as<from::Frame>();
  s.send(to::Dev{"res 0"});
  s.send(to::Save{});
  auto paused = s.next_as<from::Saved>();
  auto resources = [](const std::vector<std::uint8_t>& bytes) {
    auto m = core::state::restore(bytes);
    return std::get<core::match_::match::Match>(m).game.players.at(0).res;
  };
  const auto before = resources(paused.bytes);
  EXPECT_EQ(paused.tick, 0);

  s.send(to::SetPaused{false});
  EXPECT_EQ(ticks_of(s.advance(100)), std::vector<double>{1});
  s.send(to::Save{});
  const auto after = resources(s.next_as<from::Saved>().bytes);
  for (std::size_t r = 0; r < before.size(); ++r) EXPECT_GE(after[r], before[r] + 5000 - 100) << r;
  EXPECT_NE(after, before);
}

TEST(SimWorker, TheOutcomeComesOnceAndNoSaveFollowsIt) {
  SimThread s([](game::Game& g) {
    g.step();
    if (g.tick == 3) core::sim::systems::win(g, 1, "conquest", std::nullopt);
  });
  s.create(sim_fixture::seats(3));
  s.next_as<from::Ready>();
  s.send(to::Start{.paused = false, .autosave = true, .speed = 1});
  s.next_as<from::Frame>();
  auto f = s.advance(500);
  EXPECT_EQ(ticks_of(f), (std::vector<double>{1, 2, 3, 4, 5}));
  ASSERT_TRUE(f.outcome.has_value());
  EXPECT_EQ(f.outcome->reason, "conquest");
  EXPECT_EQ(f.outcome->winner_team, 1);
  EXPECT_EQ(f.outcome->winners, std::vector<std::int32_t>{1});
  EXPECT_EQ(f.outcome->tick, 5);
  EXPECT_FALSE(s.advance(100).outcome.has_value());
  // The save request is dropped: the next message is the frame of the start
  // that follows it.
  s.send(to::Save{});
  s.send(to::Stop{});
  s.send(to::Start{.paused = false, .autosave = true, .speed = 1});
  auto next = s.next_as<from::Frame>();
  EXPECT_EQ(next.snapshots.at(0).full, true);
}

TEST(SimWorker, CreationRefusals) {
  auto four = sim_fixture::match(sim_fixture::seats(4));
  ASSERT_EQ(four.game.seats, 4u);
  const std::vector<std::uint8_t> saved = core::state::capture(four).pack_level(3);
  std::vector<std::uint8_t> damaged = saved;
  damaged.resize(damaged.size() / 2);
  const std::string damaged_text = std::get<core::state::StateError>(core::state::restore(damaged)).text();

  SimThread s;
  // Slot 7 of four seats is a rising's reserve slot, not a seat.
  for (const std::int32_t you : {7, 4, -1}) {
    s.restore(saved, you);
    EXPECT_EQ(s.next_as<from::Failed>().text, "The saved game has no seat for you") << you;
  }
  s.restore(damaged, 0);
  EXPECT_EQ(s.next_as<from::Failed>().text, damaged_text);
  s.restore({1, 2, 3}, 0);
  EXPECT_EQ(
      s.next_as<from::Failed>().text,
      std::get<core::state::StateError>(core::state::restore(std::vector<std::uint8_t>{1, 2, 3})).text());
  s.create(sim_fixture::seats(9));
  EXPECT_EQ(s.next_as<from::Failed>().text.rfind("too many players for this map: 9", 0), 0u);
  // A start without a match is ignored, and a later creation still works.
  s.send(to::Start{});
  s.restore(saved, 3);
  auto ready = s.next_as<from::Ready>();
  EXPECT_EQ(ready.init->you, 3);
}

TEST(SimWorker, AFatalErrorInAStepIsReportedAndTheThreadServesOn) {
  SimThread s([](game::Game& g) {
    g.step();
    if (g.tick == 20) data::util::fatal("boom");
  });
  s.create(sim_fixture::seats(3));
  s.next_as<from::Ready>();
  s.send(to::Start{.paused = false, .autosave = false, .speed = 4});
  s.next_as<from::Frame>();
  for (int i = 0; i < 3; ++i) s.advance(500);  // ticks 1 to 18
  s.time->advance(500);
  EXPECT_EQ(s.next_as<from::Failed>().text, "boom");
  // Stopped: the clock moves in vain; a new start goes on from tick 20.
  s.send(to::Start{.paused = false, .autosave = false, .speed = 1});
  EXPECT_EQ(s.next_as<from::Frame>().tick, 20);
  EXPECT_EQ(ticks_of(s.advance(100)).at(0), 21);
}

TEST(SimWorker, PanicMessages) {
  const auto of = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return sw::panic_message(std::current_exception());
    }
  };
  EXPECT_EQ(of(data::util::Fatal("no building 7")), "no building 7");
  EXPECT_EQ(of(std::out_of_range("vector")), "vector");
  EXPECT_EQ(of(std::string("owned")), "owned");
  EXPECT_EQ(of("static"), "static");
  EXPECT_EQ(of(42), "internal error");
  EXPECT_EQ(of(std::runtime_error("")), "internal error");
}

}  // namespace
}  // namespace sim_worker_test
