#include "client/src/sim/sim_worker.hpp"

#include <cmath>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "client/src/util/thread.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/state/mod.hpp"
#include "data/src/util/fatal.hpp"

namespace client::sim::sim_worker {

namespace {

namespace to = protocol::to_worker;
namespace from = protocol::from_worker;
using core::match_::match::Match;
using std::chrono::steady_clock;

// Saves are packed at this zstd level, on whichever thread packs them.
constexpr int SAVE_LEVEL = 3;
// An autosave falls on every tick divisible by this.
constexpr double AUTOSAVE_EVERY = 300;
// Speeds a running match takes.
constexpr double MIN_SPEED = 0.25;
constexpr double MAX_SPEED = 4.0;

// The thread's loop: the worker and the state of its pacing.
class WorkerLoop {
 public:
  WorkerLoop(channel::Receiver<ToWorker> commands, channel::Sender<FromWorker> reply,
             client::clock::Clock clock, SpawnOptions options)
      : worker_{.reply = std::move(reply)},
        commands_(std::move(commands)),
        clock_(std::move(clock)),
        options_(std::move(options)) {
    if (!options_.step) options_.step = [](core::sim::game::Game& g) { g.step(); };
  }

  void run() {
    for (;;) {
      auto got = started_ ? commands_.recv_until(deadline_) : commands_.recv();
      if (got.status == channel::Status::closed) return;
      if (got.status == channel::Status::ok) {
        const bool was_started = started_;
        guarded([&] { handle(std::move(*got.value)); });
        if (started_ && !was_started) deadline_ = steady_clock::now() + options_.wake;
        continue;
      }
      guarded([&] { wake(); });
      deadline_ = Pacer::next_deadline(deadline_, steady_clock::now(), options_.wake);
    }
  }

 private:
  // A fatal error (or any other throw) stops the wakes and is reported; the
  // thread goes on serving messages with its match.
  template <class F>
  void guarded(F&& f) {
    try {
      f();
    } catch (...) {
      started_ = false;
      worker_.reply.send(from::Failed{panic_message(std::current_exception())});
    }
  }

  void handle(ToWorker&& message) {
    std::visit([this](auto&& m) { on(std::move(m)); }, std::move(message));
  }

  void on(to::Create&& m) {
    started_ = false;
    worker_.you = m.you;
    if (m.save) {
      auto restored = core::state::restore(m.save->state);
      if (auto* error = std::get_if<core::state::StateError>(&restored)) {
        worker_.reply.send(from::Failed{error->text()});
        return;
      }
      Match& match = std::get<Match>(restored);
      // Seats only: the reserve slots of risings follow the seats in the
      // player list, and a viewer placed in one would watch as a rising.
      if (m.you < 0 || static_cast<std::size_t>(m.you) >= match.game.seats) {
        worker_.reply.send(from::Failed{"The saved game has no seat for you"});
        return;
      }
      ready(std::move(match));
      return;
    }
    auto made = Match::try_new(m.settings ? std::move(*m.settings) : core::sim::game::GameSettings{}, 1.0);
    if (auto* error = std::get_if<std::string>(&made)) {
      worker_.reply.send(from::Failed{std::move(*error)});
      return;
    }
    ready(std::move(std::get<Match>(made)));
  }

  void ready(Match match) {
    over_sent_ = false;
    worker_.ready(std::move(match));
  }

  void on(to::Start&& m) {
    if (!worker_.game) return;
    autosave_ = m.autosave;
    if (started_) return;
    pacer_.set_speed(m.speed);
    pacer_.paused = m.paused;
    Match& match = *worker_.game;
    from::Frame frame{.snapshots = {}, .tick_ms = {}, .outcome = std::nullopt, .tick = match.game.tick};
    frame.snapshots.push_back(match.snapshot(worker_.you, true));
    // The time is read before the frame leaves: whoever waits for the frame
    // may move the clock as soon as it has it.
    pacer_.restart(clock_.date_now());
    started_ = true;
    worker_.reply.send(std::move(frame));
  }

  void on(to::Stop&&) { started_ = false; }

  void on(to::Command&& m) {
    if (worker_.game && m.command) worker_.game->command(worker_.you, std::move(*m.command));
  }

  void on(to::SetPaused&& m) { pacer_.paused = m.paused; }
  void on(to::SetSpeed&& m) { pacer_.set_speed(m.speed); }

  void on(to::Save&&) {
    if (worker_.game && !worker_.game->game.over) worker_.save(true);
  }

  void on(to::Dev&& m) { dev_queue_.push_back(std::move(m.line)); }

  // Hands the world's events from `from` on to every viewer's feed.
  static void feed_views(Match& match, std::size_t from) {
    const auto& events = match.game.events;
    if (from >= events.size()) return;
    const std::span<const core::sim::commands::GameEvent> fresh(events.data() + from, events.size() - from);
    for (auto it = match.views.begin(); it != match.views.end(); ++it)
      it.value().push_events(match.game, fresh);
  }

  void wake() {
    if (!worker_.game) return;
    Match& match = *worker_.game;
    const int steps = pacer_.wake(clock_.date_now());
    std::vector<core::net::protocol::Snapshot> snapshots;
    std::vector<double> tick_ms;
    bool save_due = false;
    for (int i = 0; i < steps; ++i) {
      pacer_.stepped(i);
      const double t0 = clock_.perf_now();
      options_.step(match.game);
      feed_views(match, 0);
      for (const std::string& line : std::exchange(dev_queue_, {})) {
        const std::size_t before = match.game.events.size();
        run_dev(match.game, line);
        feed_views(match, before);
      }
      if (std::fmod(match.game.tick, match.snapshot_every) == 0) {
        snapshots.push_back(match.snapshot(worker_.you, false));
      }
      const double took = clock_.perf_now() - t0;
      tick_ms.push_back(took > 0 ? took : 0);
      if (autosave_ && !match.game.over && std::fmod(match.game.tick, AUTOSAVE_EVERY) == 0) {
        save_due = true;
        break;
      }
    }
    const bool outcome_due = match.game.over && !over_sent_;
    if (!snapshots.empty() || outcome_due) {
      from::Frame frame{.snapshots = std::move(snapshots),
                        .tick_ms = std::move(tick_ms),
                        .outcome = std::nullopt,
                        .tick = match.game.tick};
      if (outcome_due) {
        frame.outcome = protocol::MatchOutcome{.reason = match.game.win_reason,
                                               .winners = match.game.winners,
                                               .tick = match.game.tick,
                                               .winner_team = match.game.winner_team};
        over_sent_ = true;
      }
      worker_.reply.send(std::move(frame));
    }
    if (save_due) worker_.save(false);
  }

  Worker worker_;
  channel::Receiver<ToWorker> commands_;
  client::clock::Clock clock_;
  SpawnOptions options_;
  Pacer pacer_{};
  bool started_ = false;
  bool autosave_ = false;
  bool over_sent_ = false;
  Deadline deadline_ = steady_clock::now();
  std::vector<std::string> dev_queue_{};
};

}  // namespace

// ---------------------------------------------------------------- pacing

void Pacer::restart(double now) { last = now; }

void Pacer::set_speed(double value) {
  if (std::isnan(value)) return;
  speed = value < MIN_SPEED ? MIN_SPEED : value > MAX_SPEED ? MAX_SPEED : value;
}

int Pacer::wake(double now) {
  if (std::isnan(now)) return 0;
  double elapsed = now - last;
  // A clock set back (or a NaN left by an earlier reading) counts as no
  // time: otherwise the match would stand still until the clock caught up.
  if (!(elapsed > 0)) elapsed = 0;
  if (elapsed > MAX_WAKE_MS) elapsed = MAX_WAKE_MS;
  last = now;
  if (paused) return 0;
  acc += speed * elapsed;
  // Counted the way the steps take it, so that the count is exactly the
  // number of whole steps the accumulator holds.
  int steps = 0;
  for (double left = acc; left >= STEP_MS && steps < MAX_STEPS; left -= STEP_MS) ++steps;
  return steps;
}

void Pacer::stepped(int index) {
  acc -= STEP_MS;
  if (index >= MAX_STEPS - 1) acc = 0;
}

Deadline Pacer::next_deadline(Deadline previous, Deadline now, steady_clock::duration interval) {
  const Deadline next = previous + interval;
  return next < now ? now : next;
}

// ---------------------------------------------------------------- the thread

Spawned spawn(client::clock::Clock clock, SpawnOptions options) {
  auto [to_tx, to_rx] = channel::channel<ToWorker>();
  auto [from_tx, from_rx] = channel::channel<FromWorker>();
  // The thread body is a copyable function: the receiving end travels in a
  // shared box and is moved out once the thread runs.
  auto commands = std::make_shared<channel::Receiver<ToWorker>>(std::move(to_rx));
  auto reply = std::make_shared<channel::Sender<FromWorker>>(std::move(from_tx));
  auto thread = client::util::thread::spawn_named(
      "corvanth-sim", [commands, reply, clock = std::move(clock), options = std::move(options)]() mutable {
        run(std::move(*commands), std::move(*reply), std::move(clock), std::move(options));
      });
  if (!thread) data::util::fatal("could not start the simulation thread");
  return Spawned{
      .to_worker = std::move(to_tx), .from_worker = std::move(from_rx), .thread = std::move(*thread)};
}

void run(channel::Receiver<ToWorker> commands, channel::Sender<FromWorker> reply, client::clock::Clock clock,
         SpawnOptions options) {
  try {
    WorkerLoop loop(std::move(commands), std::move(reply), std::move(clock), std::move(options));
    loop.run();
  } catch (...) {
    // Only running out of memory outside a guarded stage gets here; the
    // thread ends and the transport sees its channel close.
  }
}

void Worker::ready(Match match) {
  auto init = std::make_unique<core::net::protocol::GameInit>(match.init(you));
  std::optional<std::pair<double, double>> camera;
  if (match.scenario_camera) camera = std::pair{match.scenario_camera->x, match.scenario_camera->z};
  const double tick = match.game.tick;
  game.reset();
  game.emplace(std::move(match));
  reply.send(from::Ready{.init = std::move(init), .camera = camera, .tick = tick});
}

void Worker::save(bool now) {
  if (!game) return;
  auto raw = std::make_shared<core::state::RawState>(core::state::capture(*game));
  if (now) {
    reply.send(from::Saved{.bytes = raw->pack_level(SAVE_LEVEL), .tick = raw->tick});
    return;
  }
  // A save that cannot be packed (or whose thread cannot start) is lost; the
  // next autosave tries again.
  client::util::thread::spawn_detached("corvanth-save", [raw, reply = reply] {
    reply.send(from::Saved{.bytes = raw->pack_level(SAVE_LEVEL), .tick = raw->tick});
  });
}

std::string panic_message(const std::exception_ptr& error) {
  std::string text;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (const std::string& s) {
    text = s;
  } catch (const char* s) {
    if (s != nullptr) text = s;
  } catch (...) {
  }
  return text.empty() ? std::string("internal error") : text;
}

}  // namespace client::sim::sim_worker
