// A whole local match played through the session: the viewer and two
// computer seats on a tiny map, on the real simulation thread driven by a
// manual clock, for three game minutes, with `update` after every clock
// step as the engine's frame calls it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/clock.hpp"
#include "client/src/game/session/mod.hpp"
#include "client/src/net/transport.hpp"
#include "client/tests/sim_fixture.hpp"

namespace session_match_test {
namespace {

namespace gs = client::game::session;
namespace tr = client::net::transport;
namespace protocol = core::net::protocol;
using namespace std::chrono_literals;

// The local transport, counting the events of the snapshots it delivers.
class Counting final : public tr::GameTransport {
 public:
  explicit Counting(std::unique_ptr<tr::LocalTransport> t) : local(std::move(t)) {}
  std::int32_t kind() const override { return local->kind(); }
  const protocol::GameInit& init() const override { return local->init(); }
  std::optional<tr::Camera> scenario_camera() const override { return local->scenario_camera(); }
  void start() override { local->start(); }
  void stop() override { local->stop(); }
  void send(core::sim::commands::Command c) override { local->send(std::move(c)); }
  void chat(std::string_view text, protocol::ChatChannel channel,
            std::optional<std::int32_t> target) override {
    local->chat(text, channel, target);
  }
  std::vector<tr::TransportEvent> poll() override {
    auto events = local->poll();
    for (const auto& e : events) {
      if (const auto* s = std::get_if<tr::event::Snapshot>(&e)) {
        ++snapshots;
        if (s->snapshot->ev) delivered += s->snapshot->ev->size();
      }
    }
    return events;
  }
  void quit() override { local->quit(); }

  std::unique_ptr<tr::LocalTransport> local;
  std::size_t snapshots = 0;
  std::size_t delivered = 0;
};

TEST(SessionMatch, ALocalMatchPlaysThroughTheSession) {
  auto time = std::make_shared<client::clock::ManualTime>(1000000);
  const client::clock::Clock clock(time);
  auto made = tr::LocalTransport::start_blocking(sim_fixture::seats(3), 0, std::nullopt, clock, {},
                                                 client::sim::sim_worker::SpawnOptions{.wake = 1ms});
  ASSERT_TRUE(made.value) << made.error;
  auto counting = std::make_unique<Counting>(std::move(*made.value));
  Counting& link = *counting;
  gs::GameSession s(std::move(counting), std::nullopt, clock);
  s.start();
  EXPECT_TRUE(s.camera_request);
  // The start answers with the full snapshot of tick 0; the clock moves only
  // once it came, so that the thread's pacing counts every step from there.
  for (int tries = 0; link.snapshots == 0 && tries < 600000; ++tries) {
    s.update();
    if (link.snapshots == 0) std::this_thread::sleep_for(100us);
  }
  ASSERT_EQ(link.snapshots, 1u);

  constexpr int TICKS = 1800;  // three game minutes
  bool ordered = false;
  bool clicked = false;
  bool trained = false;
  std::uint64_t last_version = s.version;
  int version_steps = 0;
  for (int tick = 1; tick <= TICKS; ++tick) {
    time->advance(100);
    // The thread wakes every millisecond and steps once for the 100 ms.
    for (int tries = 0; link.local->tick < tick && tries < 600000; ++tries) {
      s.update();
      if (link.local->tick < tick) std::this_thread::sleep_for(100us);
    }
    ASSERT_EQ(link.local->tick, tick) << "the simulation thread stopped stepping";
    EXPECT_EQ(s.world.tick, link.local->tick);
    if (!ordered) {
      const auto mine = s.world.my_buildings();
      const auto capital = std::find_if(mine.begin(), mine.end(), [](const auto* b) { return b->capital; });
      if (capital != mine.end()) {
        s.send(core::sim::commands::cmd::Train{.building = (*capital)->id, .unit = "citizen"});
        ordered = true;
      }
    }
    // The engine side takes the sounds every frame.
    for (const gs::Sound& snd : s.sounds) {
      if (const auto* n = std::get_if<gs::sound::Named>(&snd)) {
        clicked |= n->name == "click";
        trained |= ordered && n->name == "trained";
      }
    }
    s.sounds.clear();
    if (s.version != last_version) ++version_steps;
    last_version = s.version;
  }
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(trained);
  EXPECT_EQ(link.snapshots, static_cast<std::size_t>(TICKS) + 1);
  EXPECT_GT(link.delivered, 0u);
  EXPECT_EQ(s.events_seen, link.delivered);
  EXPECT_GT(version_steps, 100);
  EXPECT_FALSE(s.end_text);
  // The effect lists stay bounded though no view ever takes them.
  EXPECT_LE(s.effects.size(), 401u);
  EXPECT_LE(s.missiles.size(), 400u);
}

}  // namespace
}  // namespace session_match_test
