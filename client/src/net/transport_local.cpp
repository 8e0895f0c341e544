// The local transport: a match on the local simulation thread, reached
// through two channels; and its two-step start.

#include <chrono>
#include <cmath>
#include <iostream>
#include <utility>

#include "client/src/net/transport.hpp"

namespace client::net::transport {

namespace {

namespace to = client::sim::protocol::to_worker;
namespace from = client::sim::protocol::from_worker;
using std::chrono::steady_clock;

constexpr double MIN_SPEED = 0.25;
constexpr double MAX_SPEED = 4.0;

}  // namespace

// ---------------------------------------------------------------- saving

void Skirmish::save(std::vector<std::uint8_t> bytes, double tick) {
  // Without a sink nothing is stored, and saved_tick is not advanced either.
  if (!on_save) return;
  // Autosaves are packed on threads of their own and may arrive out of
  // order: a save not newer than the one stored would overwrite it.
  if (!(tick > saved_tick)) return;
  // saved_tick starts at -1.0, so the first save, even at tick 0, passes the check above; it is
  // raised before the sink runs and stays raised whatever the sink does.
  saved_tick = tick;
  storage::SkirmishSave record{.settings = settings,
                               .you = you,
                               .speed = speed,
                               .stats_id = std::nullopt,
                               .tick = tick,
                               .state = std::move(bytes)};
  // The usage-report id is read under the report's own lock and goes into the save; with no
  // tracker or no report the save has no stats_id.
  if (tracker && tracker->report) {
    const std::lock_guard hold(tracker->report->lock);
    record.stats_id = tracker->report->id;
  }
  on_save(std::move(record));
}

// ---------------------------------------------------------------- the start

LocalStarter::~LocalStarter() {
  // The sender is dropped before the join so that the thread's loop sees its command channel
  // closed; after a handoff to a transport all three are empty and nothing is joined here.
  to_worker.reset();
  if (worker && worker->joinable()) worker->join();
}

LocalStarter LocalStarter::begin(core::sim::game::GameSettings settings, std::int32_t you,
                                 std::optional<storage::SkirmishSave> save, client::clock::Clock clock,
                                 client::sim::sim_worker::SpawnOptions options) {
  auto spawned = client::sim::sim_worker::spawn(std::move(clock), std::move(options));
  LocalStarter s;
  s.restoring = save.has_value();
  s.speed = save ? save->speed : 1.0;
  s.you = you;
  // The settings are copied into the Create message here, before they are moved into the starter
  // below; swapping the two steps would send moved-from settings.
  to::Create create{.you = you,
                    .settings = std::make_unique<core::sim::game::GameSettings>(settings),
                    .save = save ? std::make_unique<storage::SkirmishSave>(std::move(*save)) : nullptr};
  spawned.to_worker.send(std::move(create));
  s.settings = std::move(settings);
  s.to_worker.emplace(std::move(spawned.to_worker));
  s.from_worker.emplace(std::move(spawned.from_worker));
  s.worker.emplace(std::move(spawned.thread));
  return s;
}

// Marks the starter done, so any later next answers "already started"; the thread is still joined
// by the destructor.
StartPoll LocalStarter::failed(std::string text) {
  done = true;
  to_worker.reset();
  return start_poll::Error{std::move(text)};
}

StartPoll LocalStarter::next(bool wait) {
  if (done || !from_worker) return start_poll::Error{"already started"};
  for (;;) {
    auto got = wait ? from_worker->recv() : from_worker->try_recv();
    // The thread ended before it sent Ready.
    if (got.status == channel::Status::closed) return failed("The simulation worker failed to start");
    // Any other status that is not ok, such as nothing waiting in the non-blocking form, reports
    // the last progress seen.
    if (got.status != channel::Status::ok) return start_poll::Pending{progress};
    FromWorker& message = *got.value;
    // When waiting, each progress value returns on its own so that start_blocking can pass every
    // one on; when not waiting, the loop drains to the latest value.
    if (auto* p = std::get_if<from::Progress>(&message)) {
      progress = p->progress;
      if (wait) return start_poll::Pending{progress};
      continue;
    }
    if (auto* f = std::get_if<from::Failed>(&message)) return failed(std::move(f->text));
    auto* r = std::get_if<from::Ready>(&message);
    // Any other message before Ready is dropped.
    if (r == nullptr) continue;
    done = true;
    // The tracker and the save sink are left empty here; the speed is the save's, or 1.0 for a new
    // match.
    Skirmish skirmish{.settings = std::move(settings), .speed = speed, .you = you};
    // A Ready without an init gives a default GameInit.
    auto transport = std::make_unique<LocalTransport>(
        std::move(skirmish), r->init ? std::move(*r->init) : core::net::protocol::GameInit{}, r->camera,
        std::move(*to_worker), std::move(*from_worker), std::move(worker), r->tick);
    // The moved-from members are cleared so that this starter's destructor neither closes nor
    // joins what the transport now owns.
    to_worker.reset();
    from_worker.reset();
    worker.reset();
    return start_poll::Ready{std::move(transport)};
  }
}

// ---------------------------------------------------------------- the transport

LocalTransport::LocalTransport(Skirmish skirmish_, core::net::protocol::GameInit init,
                               std::optional<Camera> camera, channel::Sender<ToWorker> to_worker,
                               channel::Receiver<FromWorker> from_worker, std::optional<std::thread> worker,
                               double tick_)
    : skirmish(std::move(skirmish_)),
      tick(tick_),
      init_(std::move(init)),
      scenario_camera_(camera),
      to_worker_(std::move(to_worker)),
      from_worker_(std::move(from_worker)),
      worker_(std::move(worker)) {}

LocalTransport::~LocalTransport() {
  // Closing the command channel ends the thread's loop; however it ended,
  // the join only waits for it.
  to_worker_.reset();
  if (worker_ && worker_->joinable()) worker_->join();
}

// Pending results feed on_progress and the loop waits again; Ready yields the transport; any other
// result is the error text.
core::net::protocol::Read<std::unique_ptr<LocalTransport>> LocalTransport::start_blocking(
    core::sim::game::GameSettings settings, std::int32_t you, std::optional<storage::SkirmishSave> save,
    client::clock::Clock clock, const std::function<void(double)>& on_progress,
    client::sim::sim_worker::SpawnOptions options) {
  LocalStarter starter =
      LocalStarter::begin(std::move(settings), you, std::move(save), std::move(clock), std::move(options));
  for (;;) {
    StartPoll polled = starter.next(true);
    if (auto* p = std::get_if<start_poll::Pending>(&polled)) {
      if (on_progress) on_progress(p->progress);
      continue;
    }
    if (auto* r = std::get_if<start_poll::Ready>(&polled)) return {.value = std::move(r->transport)};
    return {.error = std::move(std::get<start_poll::Error>(polled).text)};
  }
}

// With the sender empty, the message is dropped.
void LocalTransport::to_thread(ToWorker message) const {
  if (to_worker_) to_worker_->send(std::move(message));
}

void LocalTransport::receive(FromWorker message, std::vector<TransportEvent>& events) {
  std::visit(
      [&](auto&& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, from::Frame>) {
          for (auto& s : m.snapshots) {
            events.emplace_back(
                event::Snapshot{std::make_unique<core::net::protocol::Snapshot>(std::move(s))});
          }
          tick = m.tick;
          // Only the newest TICK_MS_KEPT durations are kept: 550 held plus 100 arrived makes 650,
          // and the oldest 50 are erased.
          tick_ms.insert(tick_ms.end(), m.tick_ms.begin(), m.tick_ms.end());
          if (tick_ms.size() > TICK_MS_KEPT) {
            tick_ms.erase(tick_ms.begin(), tick_ms.end() - static_cast<std::ptrdiff_t>(TICK_MS_KEPT));
          }
          // The tracker hears the end only once, through the reported flag; an empty reason is
          // reported as "victory".
          if (m.outcome) {
            outcome = std::move(m.outcome);
            if (!skirmish.reported) {
              skirmish.reported = true;
              if (skirmish.tracker) {
                skirmish.tracker->finish("completed", outcome->reason.empty() ? "victory" : outcome->reason,
                                         outcome->winner_team, outcome->tick, outcome->winners);
              }
            }
            // A finished skirmish cannot be resumed.
            if (skirmish.on_save) skirmish.on_save(std::nullopt);
          }
        } else if constexpr (std::is_same_v<M, from::Saved>) {
          // Once there is an outcome, later saves are ignored, so a finished match is not stored
          // again.
          if (!outcome) skirmish.save(std::move(m.bytes), m.tick);
        } else if constexpr (std::is_same_v<M, from::Failed>) {
          // A thread failure stops the match and becomes an Ended event for the player.
          std::cerr << "Simulation error: " << m.text << '\n';
          stopped = true;
          to_thread(to::Stop{});
          events.emplace_back(event::Ended{"The simulation stopped because of an internal error: " + m.text});
        }
      },
      std::move(message));
}

void LocalTransport::start() {
  stopped = false;
  // Autosave is asked for only when there is a sink to store the result.
  to_thread(to::Start{
      .paused = skirmish.paused, .autosave = static_cast<bool>(skirmish.on_save), .speed = skirmish.speed});
}

void LocalTransport::stop() {
  stopped = true;
  to_thread(to::Stop{});
}

void LocalTransport::send(core::sim::commands::Command command) {
  to_thread(to::Command{std::make_unique<core::sim::commands::Command>(std::move(command))});
}

void LocalTransport::chat(std::string_view text, ChatChannel channel, std::optional<std::int32_t>) {
  // Nobody else is in a local match: a whisper reaches no one, and other
  // lines only come back to the player.
  if (channel == ChatChannel::whisper) return;
  // The echo is queued and delivered by the next poll.
  pending.emplace_back(event::Chat{.from = "You",
                                   .text = std::string(text),
                                   .color = std::nullopt,
                                   .whisper = std::nullopt,
                                   .channel = channel});
}

void LocalTransport::set_paused(bool paused) {
  skirmish.paused = paused;
  to_thread(to::SetPaused{paused});
}

void LocalTransport::set_speed(double speed) {
  // A NaN would stay in the thread's accumulator for good: it is ignored.
  if (std::isnan(speed)) return;
  // NaN is already rejected above; infinities clamp too, so +inf becomes 4.0.
  skirmish.speed = speed < MIN_SPEED ? MIN_SPEED : speed > MAX_SPEED ? MAX_SPEED : speed;
  to_thread(to::SetSpeed{skirmish.speed});
}

std::vector<TransportEvent> LocalTransport::poll() {
  // Queued events, such as chat echoes and what flush received, come before the thread's new
  // messages, so arrival order is kept; try_recv never blocks.
  std::vector<TransportEvent> events = std::exchange(pending, {});
  for (;;) {
    auto got = from_worker_.try_recv();
    if (got.status != channel::Status::ok) break;
    receive(std::move(*got.value), events);
  }
  return events;
}

void LocalTransport::quit() {
  // A match that ended, or was already reported, is not reported as abandoned.
  if (outcome || skirmish.reported) return;
  skirmish.reported = true;
  if (skirmish.tracker) skirmish.tracker->finish("abandoned", "quit", std::nullopt, tick, std::nullopt);
}

// With an outcome, flush only clears the stored save; otherwise it asks the thread for a save and
// blocks for up to FLUSH_WAIT.
void LocalTransport::flush() {
  if (outcome) {
    if (skirmish.on_save) skirmish.on_save(std::nullopt);
    return;
  }
  if (!skirmish.on_save || !to_worker_) return;
  to_thread(to::Save{});
  // The wait ends on a Saved whose tick is at least the tick when asked, or on Failed: asked at
  // 120, an earlier autosave of 118 does not end it, but one of 120 does.
  const double asked_at = tick;
  const auto deadline = steady_clock::now() + FLUSH_WAIT;
  std::vector<TransportEvent> events;
  while (!outcome) {
    auto got = from_worker_.recv_until(deadline);
    if (got.status != channel::Status::ok) break;  // the deadline, or the thread is gone
    const auto* saved = std::get_if<from::Saved>(&*got.value);
    const bool answered =
        (saved != nullptr && saved->tick >= asked_at) || std::holds_alternative<from::Failed>(*got.value);
    // Every message received meanwhile goes through receive, so a Saved is stored and any frames
    // become events for the next poll.
    receive(std::move(*got.value), events);
    if (answered) break;
  }
  for (auto& e : events) pending.push_back(std::move(e));
}

// Empties the buffer, so each duration is handed out once.
std::vector<double> LocalTransport::take_tick_ms() { return std::exchange(tick_ms, {}); }

// The line goes to the thread as it is, with no check here.
void LocalTransport::dev(std::string_view line) { to_thread(to::Dev{std::string(line)}); }

}  // namespace client::net::transport
