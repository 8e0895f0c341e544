#pragma once
// Usage reports of local matches: how they start and end, sent to the game
// server on threads of their own so that reporting never delays the match.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  // Sends the end report once: "completed" with the outcome when the match
  // ended, anything else counts as "abandoned".
  void finish(std::string_view status, std::string_view reason, std::optional<std::int32_t> winner_team,
              double ticks, std::optional<std::vector<std::int32_t>> winners);
};

}  // namespace client::net::stats
