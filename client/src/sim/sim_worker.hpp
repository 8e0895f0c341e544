#pragma once
// The local simulation thread, "corvanth-sim": it owns the match of a game
// against computer players, steps it in real time at the chosen speed, sends
// the viewer's snapshot after every tick, saves every 300 ticks and on
// request, and runs developer command lines. The main thread reaches it only
// through the two channels of `spawn`.
//
// Pacing: the thread wakes on a fixed grid (50 ms); each wake adds the wall
// time since the previous one, bounded to 0..500 ms, times the speed to an
// accumulator and runs one step per 100 ms in it, at most 6 per wake (a
// larger backlog is dropped). A clock set back counts as no time, so a
// changed system clock never freezes the match.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "client/src/clock.hpp"
#include "client/src/sim/protocol.hpp"
#include "client/src/util/channel.hpp"
#include "core/src/match_/match.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace client::sim::sim_worker {

namespace channel = client::util::channel;
using protocol::FromWorker;
using protocol::ToWorker;
using Deadline = std::chrono::steady_clock::time_point;

// ---------------------------------------------------------------- pacing

// The real-time pacing of the steps, without the thread: the wake loop calls
// it, and tests drive it with any times.
struct Pacer {
  static constexpr double STEP_MS = 100;      // game milliseconds per step
  static constexpr double MAX_WAKE_MS = 500;  // wall time counted per wake at most
  static constexpr int MAX_STEPS = 6;         // steps per wake at most

  double acc = 0;   // game milliseconds not stepped yet
  double last = 0;  // wall-clock milliseconds of the previous wake
  double speed = 1.0;
  bool paused = false;

  // Restarts the count of wall time at `now` (a start after a stop).
  void restart(double now);
  // Speeds outside 0.25..4 are brought within; a NaN keeps the speed.
  void set_speed(double value);
  // Counts the wall time since the previous wake and gives how many steps
  // this wake may run (none while paused). The time counted is bounded to
  // 0..MAX_WAKE_MS; a NaN time counts as none and keeps `last`.
  int wake(double now);
  // The step `index` (from 0) of the wake ran: it takes its 100 ms, and the
  // last one a wake may run drops what is left.
  void stepped(int index);
  // The next wake: `previous` + `interval`, or `now` when that has passed,
  // so that a late wake never leaves a queue of wakes behind it.
  static Deadline next_deadline(Deadline previous, Deadline now,
                                std::chrono::steady_clock::duration interval);
};

// ---------------------------------------------------------------- the thread

// What one tick of the match does; `Game::step` unless a test stands in.
using StepFn = std::function<void(core::sim::game::Game&)>;

struct SpawnOptions {
  std::chrono::steady_clock::duration wake = std::chrono::milliseconds(50);
  StepFn step{};  // unset: `Game::step`
};

struct Spawned {
  channel::Sender<ToWorker> to_worker;
  channel::Receiver<FromWorker> from_worker;
  std::thread thread;
};

// Starts "corvanth-sim" over two new channels. Fatal ("could not start the
// simulation thread") when the system cannot start a thread.
Spawned spawn(client::clock::Clock clock, SpawnOptions options = {});
// The thread's body: serves messages and wakes until the command channel
// closes. Never throws.
void run(channel::Receiver<ToWorker> commands, channel::Sender<FromWorker> reply, client::clock::Clock clock,
         SpawnOptions options);

// The match's owner on the simulation thread.
struct Worker {
  channel::Sender<FromWorker> reply;
  std::optional<core::match_::match::Match> game{};
  std::int32_t you = 0;

  // Installs the match (dropping an earlier one) and sends `Ready` with the
  // viewer's start record, the scenario's camera and the tick.
  void ready(core::match_::match::Match match);
  // Captures the match here. With `now`, packs it here too and sends
  // `Saved`; otherwise a detached "corvanth-save" thread packs and sends it
  // (when no thread can start, the save is lost: the next one tries again).
  // Nothing without a match.
  void save(bool now);
};

// The text of a caught error: a fatal error's or an exception's own text,
// else "internal error".
std::string panic_message(const std::exception_ptr& error);

// ---------------------------------------------------------------- developer commands

// A developer command line, read; `movement` names the rising playing in
// that slot (its last stage excluded).
namespace dev {
struct Res {
  std::int32_t slot = 0;
};
struct Camp {
  std::int32_t movement = 0;
};
struct Reveal {
  std::int32_t slot = 0;
};
struct Rising {
  std::int32_t slot = 0;
};
struct Temple {
  std::int32_t slot = 0;
};
struct Recruit {
  std::int32_t movement = 0;
};
struct NextAge {
  std::int32_t slot = 0;
};
struct Proclaim {
  std::int32_t movement = 0;
};
struct Say {
  std::int32_t movement = 0;
  std::string key{};
  std::optional<std::uint32_t> speaker{};  // none: the leader
};
struct Grow {
  std::int32_t movement = 0;
  std::int32_t count = 0;
};
struct Faith {
  std::int32_t slot = 0;
  std::string faith{};
};
struct Nature {
  std::int32_t movement = 0;
  std::string word{};
};
struct Informer {
  std::int32_t slot = 0;
  std::int32_t movement = 0;
};
struct Breakaway {
  std::int32_t slot = 0;
  std::int32_t parent = 0;
};
}  // namespace dev

using DevCommand =
    std::variant<dev::Res, dev::Camp, dev::Reveal, dev::Rising, dev::Temple, dev::Recruit, dev::NextAge,
                 dev::Proclaim, dev::Say, dev::Grow, dev::Faith, dev::Nature, dev::Informer, dev::Breakaway>;

// A 32-bit decimal integer with an optional "+" or "-"; none for anything
// else or a value out of range.
std::optional<std::int32_t> parse_int(std::string_view word);
// The command of a line split at white space; none for a line that names
// no command or whose numbers do not read.
std::optional<DevCommand> parse_dev(std::string_view line);
// Carries the command out; one that names no living player or no rising
// does nothing.
void apply_dev(core::sim::game::Game& game, const DevCommand& command);
// Both in one.
void run_dev(core::sim::game::Game& game, std::string_view line);

// Maximum of units one "grow" line adds.
inline constexpr std::int32_t GROW_MAX = 150;

}  // namespace client::sim::sim_worker
