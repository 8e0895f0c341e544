#pragma once
// Usage reports of local matches: how they start and end, and how the game
// runs, sent to the game server over short connections of their own on
// detached threads, so that reporting never delays the match or the
// interface. Nothing here decides whether to report: every report is sent
// by an explicit call of the engine-facing side.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/net/protocol.hpp"
#include "core/src/sim/game_settings.hpp"

namespace client::net::stats {

// Filled by the start report's thread, read by the end report and by saves:
// the server's report id, and whether the start report's exchange is over.
struct Report {
  std::mutex lock;
  std::optional<double> id{};
  bool done = false;
};

// One local match's reports.
struct SkirmishTracker {
  std::string url{};
  std::optional<std::string> dir{};
  std::shared_ptr<Report> report = std::make_shared<Report>();
  bool finished = false;

  // Sends the start report on a thread of its own; the tracker's report
  // gets the server's id when it comes.
  static SkirmishTracker begin(std::string url, const core::sim::game::GameSettings& settings,
                               std::optional<std::string> dir, double speed);
  // For a restored saved match: none when the id is absent, 0 or not a
  // number (that match is not reported).
  static std::optional<SkirmishTracker> resume(std::string url, std::optional<double> id,
                                               std::optional<std::string> dir);

  // Sends the end report once: "completed" with the outcome when the match
  // ended, anything else counts as "abandoned". Waits (on its own thread)
  // for the start report's exchange; without a report id nothing is sent.
  void finish(std::string_view status, std::string_view reason, std::optional<std::int32_t> winner_team,
              double ticks, std::optional<std::vector<std::int32_t>> winners);
};

// The start report's settings: names of the settings' choices, with the
// defaults of a match that leaves them out.
core::net::protocol::StatSettings stat_settings(const core::sim::game::GameSettings& settings, double speed);

// Sends a "perf" report with the device id as its "clientId".
void report_perf(std::string url, std::optional<std::string> dir, core::net::protocol::StatEvent report);

// One report exchange on a thread of its own; waits at most REPORT_WAIT for
// its result: the acknowledged report id with `wait`, else none. The
// exchange itself is bounded by the same time, then its thread ends.
std::optional<double> send(const std::string& url, const core::net::protocol::StatEvent& report, bool wait);
inline constexpr std::chrono::seconds REPORT_WAIT{8};

// The machine's id from "device.v1" in `dir`, or a new one (stored there).
std::string device_id(const std::optional<std::string>& dir);
inline constexpr std::string_view DEVICE_FILE = "device.v1";

// Report threads still running in this process (tests wait for them).
int live_report_threads();

}  // namespace client::net::stats
