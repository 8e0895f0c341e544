// Usage reports: the trackers of local matches, the performance report, one
// report exchange, and the device id.

#include "client/src/net/stats.hpp"

#include <sys/random.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "client/src/net/storage.hpp"
#include "client/src/net/ws_client.hpp"
#include "client/src/util/channel.hpp"
#include "client/src/util/thread.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/fields.hpp"

namespace client::net::stats {

namespace {

namespace protocol = core::net::protocol;
namespace rec = ::data::util::record;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Report threads go unnamed; the count of unnamed threads is theirs.
constexpr std::string_view REPORT_THREAD = "";

// Device ids are spelled in these 36 characters, and device_id picks each one by a remainder mod
// 36.
constexpr std::string_view ID_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyz";
// Bound handed to each pump call in exchange, so the loop gets back to its deadline check after
// every round.
constexpr milliseconds REPORT_ROUND{20};
// Without `wait`, exchange keeps pumping for up to 300 ms after sending (less if the deadline
// comes first), giving the frame time to go out before the close.
constexpr milliseconds NO_WAIT_LINGER{300};
// Interval at which finish polls the start report's done flag.
constexpr milliseconds FINISH_STEP{50};

// Starts a detached report thread, counted while it runs.
void spawn_report(std::function<void()> body) {
  // A failed spawn becomes Fatal, so no caller goes on believing a report is under way when no
  // thread started.
  if (!client::util::thread::spawn_detached(std::string(REPORT_THREAD), std::move(body)))
    throw ::data::util::Fatal("failed to spawn thread");
}

// Fills the 8 bytes of the value from getrandom, looping over short reads and retrying on EINTR;
// any other failure throws Fatal.
std::uint64_t random_u64() {
  std::uint64_t v = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&v);
  std::size_t got = 0;
  while (got < sizeof v) {
    const ssize_t n = getrandom(bytes + got, sizeof v - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      throw ::data::util::Fatal("the system's random source failed");
    }
  }
  return v;
}

// One exchange: connect, send the report, and with `wait` read until the
// acknowledgement; everything bounded by `deadline`.
std::optional<double> exchange(const std::string& url, const protocol::StatEvent& report, bool wait,
                               steady_clock::time_point deadline) {
  std::string text;
  try {
    // Serialising may throw Fatal; that is turned into no result, so a report that cannot be
    // written never opens a connection.
    text = protocol::to_json(protocol::msg::Stat{report});
  } catch (const ::data::util::Fatal&) {
    return std::nullopt;  // a report that does not write is not sent
  }
  ws::Options options;
  options.connect_timeout =
      std::max(std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()), milliseconds(1));
  auto connected = ws::Client::connect(url, options);
  // connect yields a variant; anything other than a client counts as a failed connection and gives
  // none.
  auto* client = std::get_if<std::unique_ptr<ws::Client>>(&connected);
  if (client == nullptr) return std::nullopt;
  auto& c = **client;
  c.send_text(std::move(text));
  std::optional<double> result;
  bool acked = false;
  // Only the first StatAck counts; later frames, and frames that do not read as a server message,
  // are dropped.
  const auto on_text = [&](std::string&& frame) {
    if (acked) return;
    auto read = protocol::read_server_msg(frame);
    if (!read.value) return;
    if (auto* ack = std::get_if<protocol::server::StatAck>(&*read.value)) {
      acked = true;
      result = ack->id;
    }
  };
  const auto linger_until = std::min(deadline, steady_clock::now() + NO_WAIT_LINGER);
  for (;;) {
    const auto now = steady_clock::now();
    // With `wait` the loop ends on the acknowledgement or at the deadline; without it, only at
    // linger_until, whatever arrives.
    if (wait ? (acked || now >= deadline) : now >= linger_until) break;
    const ws::Pumped state = c.pump(REPORT_ROUND, on_text);
    // A connection that ended or failed to send stops at once, with no close handshake; an
    // acknowledgement already read still counts with `wait`.
    if (state.ended || state.send_failed) return wait && acked ? result : std::nullopt;
    if (!acked) std::this_thread::sleep_for(milliseconds(2));
  }
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
  // The close gets the time left, clamped to 1–1000 ms: 8 s left gives 1000 ms, and a passed
  // deadline gives 1 ms.
  c.close(ws::CLOSE_NORMAL, std::clamp(left, milliseconds(1), milliseconds(1000)));
  // Without `wait` the result is always none, even if an acknowledgement came.
  return wait && acked ? result : std::nullopt;
}

}  // namespace

int live_report_threads() { return client::util::thread::live_threads(REPORT_THREAD); }

std::optional<double> send(const std::string& url, const protocol::StatEvent& report, bool wait) {
  auto [slot, result] = client::util::channel::slot_channel<std::optional<double>>();
  // One deadline bounds both the thread's exchange and this wait, so the caller blocks at most
  // REPORT_WAIT.
  const auto deadline = steady_clock::now() + REPORT_WAIT;
  auto shared_slot =
      std::make_shared<client::util::channel::SlotSender<std::optional<double>>>(std::move(slot));
  // The sender sits behind a shared_ptr, so the lambda stays copyable, as std::function requires.
  spawn_report([url, report, wait, deadline, shared_slot] {
    shared_slot->send(exchange(url, report, wait, deadline));
  });
  // When the deadline passes first, the caller gets none while the thread runs on to the end of
  // its own bounded exchange.
  auto got = result.recv_until(deadline);
  if (!got) return std::nullopt;
  return *got.value;
}

std::string device_id(const std::optional<std::string>& dir) {
  if (dir) {
    const storage::Storage files(*dir);
    // A stored id is kept only when longer than 7 characters; a shorter or unreadable file gets a
    // fresh id.
    if (auto text = files.read(DEVICE_FILE); text && text->size() > 7) return *text;
  }
  std::string id;
  id.reserve(32);
  // Four random values each give 8 base-36 digits, taken from the low end, for a 32-character id.
  for (int i = 0; i < 4; ++i) {
    std::uint64_t v = random_u64();
    for (int d = 0; d < 8; ++d) {
      id += ID_ALPHABET[v % 36];
      v /= 36;
    }
  }
  // Storage::write reports no failure, so if the file was not written, a later call makes a
  // different id.
  if (dir) storage::Storage(*dir).write(DEVICE_FILE, id);
  return id;
}

protocol::StatSettings stat_settings(const core::sim::game::GameSettings& settings, double speed) {
  return protocol::StatSettings{
      .map_type = std::string(rec::name_of(settings.map_type)),
      .map_size = std::string(rec::name_of(settings.map_size)),
      .start_age = settings.start_age.value_or(1),
      .resources = settings.resources ? std::string(rec::name_of(*settings.resources)) : "standard",
      .reveal = settings.reveal ? std::string(rec::name_of(*settings.reveal)) : "normal",
      .game_speed = speed,
      .seed = settings.seed,
  };
}

SkirmishTracker SkirmishTracker::begin(std::string url, const core::sim::game::GameSettings& settings,
                                       std::optional<std::string> dir, double speed) {
  protocol::stat::SkirmishStart start{
      .client_id = {}, .settings = stat_settings(settings, speed), .players = {}};
  for (const auto& p : settings.players)
    start.players.push_back(
        protocol::StatPlayer{.name = p.name,
                             .nation = p.nation,
                             .team = p.team,
                             .ai = p.ai ? std::optional<std::string>(rec::name_of(*p.ai)) : std::nullopt});
  SkirmishTracker tracker{.url = std::move(url), .dir = std::move(dir)};
  spawn_report(
      [url = tracker.url, dir = tracker.dir, report = tracker.report, start = std::move(start)]() mutable {
        // The device id is looked up on the report thread, keeping file access off the caller.
        start.client_id = device_id(dir);
        const auto id = send(url, protocol::StatEvent{std::move(start)}, true);
        const std::lock_guard hold(report->lock);
        report->id = id;
        // done is set even when send gave none, so finish stops waiting and sends nothing.
        report->done = true;
      });
  return tracker;
}

std::optional<SkirmishTracker> SkirmishTracker::resume(std::string url, std::optional<double> id,
                                                       std::optional<std::string> dir) {
  // Ids that are 0 or NaN count as no report, the same as an absent id.
  if (!id || *id == 0 || std::isnan(*id)) return std::nullopt;
  SkirmishTracker tracker{.url = std::move(url), .dir = std::move(dir)};
  tracker.report->id = id;
  // Marked done at once, so finish reads the saved id without waiting.
  tracker.report->done = true;
  return tracker;
}

void SkirmishTracker::finish(std::string_view status, std::string_view reason,
                             std::optional<std::int32_t> winner_team, double ticks,
                             std::optional<std::vector<std::int32_t>> winners) {
  if (finished) return;
  finished = true;
  protocol::stat::SkirmishEnd end{
      .client_id = {},
      .id = 0,
      .status = status == "completed" ? protocol::StatStatus::completed : protocol::StatStatus::abandoned,
      .reason = std::string(reason),
      .ticks = ticks,
      .winner_team = winner_team,
      .winners = std::move(winners)};
  spawn_report([url = url, dir = dir, report = report, end = std::move(end)]() mutable {
    std::optional<double> id;
    // The start report's exchange is bounded; so is the wait for it.
    const auto give_up = steady_clock::now() + 2 * REPORT_WAIT;
    while (steady_clock::now() < give_up) {
      {
        const std::lock_guard hold(report->lock);
        if (report->done) {
          id = report->id;
          break;
        }
      }
      std::this_thread::sleep_for(FINISH_STEP);
    }
    // device_id runs before the id check, so it may create the device file even when nothing is
    // sent.
    end.client_id = device_id(dir);
    if (!id || *id == 0) return;
    end.id = *id;
    send(url, protocol::StatEvent{std::move(end)}, false);
  });
}

void report_perf(std::string url, std::optional<std::string> dir, protocol::StatEvent report) {
  spawn_report([url = std::move(url), dir = std::move(dir), report = std::move(report)]() mutable {
    // Only a Perf report gets its client_id filled in; any other kind is sent as given.
    if (auto* perf = std::get_if<protocol::stat::Perf>(&report)) perf->client_id = device_id(dir);
    send(url, report, false);
  });
}

}  // namespace client::net::stats
