#pragma once
// The match transport: the one object through which the client side of a
// match starts and stops it, hands it commands and chat lines, changes its
// pace and polls what it sends back. The local transport drives a match on
// the local simulation thread; the remote one a match on the game server.
// Both deliver the same events, so the session does not know where the
// match runs. Everything here runs on the engine's main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/clock.hpp"
#include "client/src/net/stats.hpp"
#include "client/src/net/storage.hpp"
#include "client/src/sim/protocol.hpp"
#include "client/src/sim/sim_worker.hpp"
#include "client/src/util/channel.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game_settings.hpp"

namespace client::net::server_connection {
struct Shared;
}

namespace client::net::transport {

// The server connection and its mutex, shared by the lobby link and the
// remote transport of an online match.
using SharedConnection = std::shared_ptr<server_connection::Shared>;

namespace channel = client::util::channel;
using client::sim::protocol::FromWorker;
using client::sim::protocol::MatchOutcome;
using client::sim::protocol::ToWorker;
using core::net::protocol::ChatChannel;
using Camera = std::pair<double, double>;  // x, z

// ---------------------------------------------------------------- events

namespace event {
// A snapshot to apply to the client world, with the events it carries;
// boxed, it is large.
struct Snapshot {
  std::unique_ptr<core::net::protocol::Snapshot> snapshot{};
};
// One chat line: the five fields of the server's chat message.
struct Chat {
  std::string from{};
  std::string text{};
  std::optional<std::string> color{};
  std::optional<core::net::protocol::Whisper> whisper{};
  ChatChannel channel = ChatChannel::all;
};
// The match cannot go on; the text is for the player.
struct Ended {
  std::string text{};
};
// False: the link to where the match runs was lost; true: it is back.
struct Connection {
  bool up = false;
};
}  // namespace event

using TransportEvent = std::variant<event::Snapshot, event::Chat, event::Ended, event::Connection>;

// ---------------------------------------------------------------- the interface

class GameTransport {
 public:
  virtual ~GameTransport() = default;

  // 0 for the local transport, 1 for the remote one.
  virtual std::int32_t kind() const = 0;
  // The match-start record the client world was built from.
  virtual const core::net::protocol::GameInit& init() const = 0;
  // Where a scenario wants the camera at the start.
  virtual std::optional<Camera> scenario_camera() const = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  // Queues the command for the viewer's slot.
  virtual void send(core::sim::commands::Command command) = 0;
  // A chat line; the target slot is given for whispers.
  virtual void chat(std::string_view text, ChatChannel channel, std::optional<std::int32_t> target) = 0;
  // What a transport cannot do answers with the neutral value.
  virtual bool can_pause() const { return false; }
  virtual bool paused() const { return false; }
  virtual double speed() const { return 1.0; }
  virtual void set_paused(bool) {}
  virtual void set_speed(double) {}
  // Everything that arrived since the last poll, in arrival order; never
  // waits.
  virtual std::vector<TransportEvent> poll() = 0;
  // The player leaves the match.
  virtual void quit() = 0;
  // Has the current state stored now.
  virtual void flush() {}
  // Step durations in milliseconds since the last call.
  virtual std::vector<double> take_tick_ms() { return {}; }
  // A developer command line.
  virtual void dev(std::string_view) {}
};

// ---------------------------------------------------------------- the local transport

// Called with a save to store, or with none to remove the stored one.
using SaveSink = std::function<void(std::optional<storage::SkirmishSave>)>;

// The part of a local transport that saves.
struct Skirmish {
  core::sim::game::GameSettings settings{};
  std::shared_ptr<stats::SkirmishTracker> tracker{};  // null: no reports
  double speed = 1.0;
  SaveSink on_save{};  // empty: no local files
  double saved_tick = -1.0;
  std::int32_t you = 0;
  bool paused = false;
  bool reported = false;  // the end of the match went to the tracker

  // Hands the state to the sink, once per tick.
  void save(std::vector<std::uint8_t> bytes, double tick);
};

class LocalTransport;

// What `LocalStarter::next` gives.
namespace start_poll {
struct Pending {
  double progress = 0;
};
struct Ready {
  std::unique_ptr<LocalTransport> transport{};
};
struct Error {
  std::string text{};
};
}  // namespace start_poll
using StartPoll = std::variant<start_poll::Pending, start_poll::Ready, start_poll::Error>;

// A local match being started.
struct LocalStarter {
  core::sim::game::GameSettings settings{};
  bool restoring = false;
  double speed = 1.0;
  std::optional<channel::Sender<ToWorker>> to_worker{};
  std::optional<channel::Receiver<FromWorker>> from_worker{};
  std::optional<std::thread> worker{};
  double progress = 0.0;
  std::int32_t you = 0;
  bool done = false;

  LocalStarter() = default;
  LocalStarter(LocalStarter&&) noexcept = default;
  LocalStarter& operator=(LocalStarter&&) = delete;
  // A starter that never produced its transport still owns the thread: it
  // closes the channel and joins it.
  ~LocalStarter();

  // Starts the simulation thread and asks it for the match (from `save` when
  // one is given). Fatal when no thread can start.
  static LocalStarter begin(core::sim::game::GameSettings settings, std::int32_t you,
                            std::optional<storage::SkirmishSave> save, client::clock::Clock clock,
                            client::sim::sim_worker::SpawnOptions options = {});
  // With `wait`, waits for one message at a time; else takes what has come.
  StartPoll next(bool wait);

 private:
  StartPoll failed(std::string text);
};

class LocalTransport final : public GameTransport {
 public:
  // A transport over the two channel ends of a running thread (and its
  // handle; none when a test plays the thread).
  LocalTransport(Skirmish skirmish, core::net::protocol::GameInit init, std::optional<Camera> camera,
                 channel::Sender<ToWorker> to_worker, channel::Receiver<FromWorker> from_worker,
                 std::optional<std::thread> worker, double tick);
  LocalTransport(const LocalTransport&) = delete;
  LocalTransport& operator=(const LocalTransport&) = delete;
  // Closes the command channel, then joins the thread.
  ~LocalTransport() override;

  // Starts a local match and waits until it is ready; `on_progress` hears
  // each progress value. The transport, or the error text.
  static core::net::protocol::Read<std::unique_ptr<LocalTransport>> start_blocking(
      core::sim::game::GameSettings settings, std::int32_t you, std::optional<storage::SkirmishSave> save,
      client::clock::Clock clock, const std::function<void(double)>& on_progress,
      client::sim::sim_worker::SpawnOptions options = {});

  // One message of the thread, turned into events.
  void receive(FromWorker message, std::vector<TransportEvent>& events);

  std::int32_t kind() const override { return 0; }
  const core::net::protocol::GameInit& init() const override { return init_; }
  std::optional<Camera> scenario_camera() const override { return scenario_camera_; }
  void start() override;
  void stop() override;
  void send(core::sim::commands::Command command) override;
  void chat(std::string_view text, ChatChannel channel, std::optional<std::int32_t> target) override;
  bool can_pause() const override { return true; }
  bool paused() const override { return skirmish.paused; }
  double speed() const override { return skirmish.speed; }
  void set_paused(bool paused) override;
  void set_speed(double speed) override;
  std::vector<TransportEvent> poll() override;
  void quit() override;
  void flush() override;
  std::vector<double> take_tick_ms() override;
  void dev(std::string_view line) override;

  // How long `flush` waits for the save at most.
  static constexpr std::chrono::seconds FLUSH_WAIT{10};
  // Step durations kept for the usage reports.
  static constexpr std::size_t TICK_MS_KEPT = 600;

  Skirmish skirmish;
  std::vector<TransportEvent> pending{};
  std::vector<double> tick_ms{};
  std::optional<MatchOutcome> outcome{};
  double tick = 0;
  bool stopped = true;

 private:
  void to_thread(ToWorker message) const;

  core::net::protocol::GameInit init_;
  std::optional<Camera> scenario_camera_;
  std::optional<channel::Sender<ToWorker>> to_worker_;
  channel::Receiver<FromWorker> from_worker_;
  std::optional<std::thread> worker_;
};

// ---------------------------------------------------------------- the remote transport

// A match on the game server. The server connection creates it on "start"
// and feeds it events over a channel of its own, read without the
// connection's mutex; commands and chat go out through the connection.
// Events are held back until the session starts the transport.
class RemoteTransport final : public GameTransport {
 public:
  RemoteTransport(core::net::protocol::GameInit init, channel::Receiver<TransportEvent> events,
                  SharedConnection conn);
  RemoteTransport(const RemoteTransport&) = delete;
  RemoteTransport& operator=(const RemoteTransport&) = delete;
  ~RemoteTransport() override;

  std::int32_t kind() const override { return 1; }
  const core::net::protocol::GameInit& init() const override { return game_init; }
  std::optional<Camera> scenario_camera() const override { return std::nullopt; }
  void start() override { started = true; }
  void stop() override { started = false; }
  void send(core::sim::commands::Command command) override;
  void chat(std::string_view text, ChatChannel channel, std::optional<std::int32_t> target) override;
  // With the channel left out (the lobby's form of a match chat line).
  void chat(std::string_view text, std::optional<ChatChannel> channel, std::optional<std::int32_t> target);
  std::vector<TransportEvent> poll() override;
  // The player leaves an online match through the connection's `leave_room`.
  void quit() override {}

  core::net::protocol::GameInit game_init;
  channel::Receiver<TransportEvent> events;
  std::vector<TransportEvent> pending{};
  SharedConnection conn;
  bool started = false;
};

}  // namespace client::net::transport
