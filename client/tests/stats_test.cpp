// Usage reports against the loopback server: the tests call the trackers
// themselves, as the engine-facing session does when reporting is on.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/src/net/stats.hpp"
#include "client/src/net/transport.hpp"
#include "client/tests/storage_fixture.hpp"
#include "client/tests/ws_test_server.hpp"

namespace stats_test {
namespace {

namespace stats = client::net::stats;
namespace tr = client::net::transport;
namespace ch = client::util::channel;
namespace protocol = core::net::protocol;
using namespace std::chrono_literals;
using nlohmann::json;
using ws_test_server::Server;

// Answers every start report with id 7.
void acknowledge(Server& server) {
  // Only a message containing "skirmishStart" gets an answer. The statAck comes third, after an
  // unrelated message and a pong, so the tracker has to pass over replies that are not the
  // acknowledgement before it can take id 7.
  server.on_message([](const std::string& text) {
    if (text.find("skirmishStart") == std::string::npos) return std::vector<std::string>{};
    return std::vector<std::string>{R"({"t":"other"})", R"({"t":"pong","time":1})",
                                    R"({"t":"statAck","id":7})"};
  });
}

// The report event of a received "stat" message.
json report_of(const std::optional<std::string>& text) {
  // When no message arrives in time, this gives a null value instead of handing json::parse
  // nothing, so the caller's checks fail as ordinary test failures.
  if (!text) return json{};
  const json j = json::parse(*text);
  EXPECT_EQ(j.at("t"), "stat");
  // The report body sits under "ev". The "t" check above only records a failure and does not stop
  // here.
  return j.at("ev");
}

// Polls every 10 ms until no report thread is live and gives false once the wait has passed. The
// 12-second default is longer than the 8-second bound of an unanswered start report.
bool threads_end(std::chrono::milliseconds wait = 12s) {
  const auto end = std::chrono::steady_clock::now() + wait;
  while (stats::live_report_threads() != 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Once every report thread has ended, a report sent now reaches the server
// after anything they sent: the next message must be this one.
void expect_next_is_marker(Server& server) {
  // A thread still running could deliver its report after the marker, which would break the
  // ordering this check relies on.
  ASSERT_TRUE(threads_end());
  // The empty storage argument keeps this report from touching any device file. Its version
  // "marker" is the only thing that identifies it.
  stats::report_perf(server.url(), std::nullopt, protocol::stat::Perf{.client_id = {}, .version = "marker"});
  const json next = report_of(server.next_message(10s));
  EXPECT_EQ(next.value("version", ""), "marker") << next;
  // The marker's own thread must also end, so the next test starts with no live report threads.
  EXPECT_TRUE(threads_end());
}

// Freshly made device ids are exactly 32 characters of digits and lowercase letters. An id read
// from storage can have another form, as DeviceIdIsKeptFromEightBytes shows with "ABC-1234".
bool is_new_id(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

// Seed 99, lakes and small reappear in the start report's settings. startAge, resources and reveal
// are not set here, so their values in that report come from the settings' defaults.
core::sim::game::GameSettings two_players() {
  core::sim::game::GameSettings s;
  s.seed = 99;
  s.map_type = data::map::terrain::MapType::lakes;
  s.map_size = data::map::terrain::MapSize::small;
  s.players.push_back(
      {.name = "Ann", .nation = "italians", .color = std::nullopt, .team = 0, .ai = std::nullopt});
  s.players.push_back({.name = "Cpu",
                       .nation = "italians",
                       .color = std::nullopt,
                       .team = 1,
                       .ai = core::sim::player::AiLevel::hard});
  return s;
}

TEST(Stats, StartReportAcknowledgedThenOneEndReport) {
  Server server;
  acknowledge(server);
  storage_fixture::TempDir dir;
  // begin sends the start report at once. The 1.5 shows up as "gameSpeed", and the device id is
  // created and stored under dir.
  auto tracker = stats::SkirmishTracker::begin(server.url(), two_players(), dir.path(), 1.5);
  // The arguments map to the end report's status, reason, winnerTeam, ticks and winners, as the
  // expected JSON below shows.
  tracker.finish("completed", "conquest", 1, 400, std::vector<std::int32_t>{1});
  tracker.finish("completed", "conquest", 1, 400, std::vector<std::int32_t>{1});

  const json start = report_of(server.next_message(10s));
  const json end = report_of(server.next_message(10s));
  // This reads back the id that begin wrote, so the reports can be compared with the stored one.
  const std::string device = dir.get("device.v1");
  EXPECT_TRUE(is_new_id(device)) << device;
  EXPECT_EQ(start.at("kind"), "skirmishStart");
  EXPECT_EQ(start.at("clientId"), device);
  EXPECT_EQ(start.at("settings"), json::parse(R"({"mapType":"lakes","mapSize":"small","startAge":1,
      "resources":"standard","reveal":"normal","gameSpeed":1.5,"seed":99})"));
  // Player colour is not reported, and a human player's ai is sent as null.
  EXPECT_EQ(start.at("players"), json::parse(R"([{"name":"Ann","nation":"italians","team":0,"ai":null},
      {"name":"Cpu","nation":"italians","team":1,"ai":"hard"}])"));
  // The end report carries id 7 from the acknowledgement, so it can only go out after the statAck
  // has been handled.
  EXPECT_EQ(end, json::parse(R"({"kind":"skirmishEnd","clientId":")" + device +
                             R"(","id":7,"status":"completed","reason":"conquest","ticks":400,
                             "winnerTeam":1,"winners":[1]})"));
  {
    // The report state is shared with the report threads, so it is read under its lock.
    const std::lock_guard hold(tracker.report->lock);
    EXPECT_EQ(tracker.report->id, 7);
    EXPECT_TRUE(tracker.report->done);
  }
  expect_next_is_marker(server);  // finish twice sends once
}

TEST(Stats, LocalMatchReportsItsEndOnce) {
  Server server;
  storage_fixture::TempDir dir;
  // A local transport played by hand; the tracker resumes report 7.
  const auto local = [&](std::shared_ptr<stats::SkirmishTracker> tracker) {
    auto [to_tx, to_rx] = ch::channel<client::sim::protocol::ToWorker>();
    auto [from_tx, from_rx] = ch::channel<client::sim::protocol::FromWorker>();
    auto t = std::make_unique<tr::LocalTransport>(tr::Skirmish{.tracker = std::move(tracker), .you = 0},
                                                  protocol::GameInit{}, std::nullopt, std::move(to_tx),
                                                  std::move(from_rx), std::nullopt, 0);
    return std::tuple(std::move(t), std::move(to_rx), std::move(from_tx));
  };

  {
    // A null tracker: quitting must start no report at all.
    auto [t, to_rx, from_tx] = local(nullptr);
    t->quit();
  }
  // Reports start on the calling thread: none started, none will come.
  EXPECT_EQ(stats::live_report_threads(), 0) << "without a tracker nothing is sent";

  {
    // Resuming reuses report 7 and the device id already stored in dir, so no start report is
    // sent.
    auto tracker = stats::SkirmishTracker::resume(server.url(), 7, dir.path());
    ASSERT_TRUE(tracker.has_value());
    auto [t, to_rx, from_tx] = local(std::make_shared<stats::SkirmishTracker>(*tracker));
    // The tick set by hand becomes "ticks":120 in the abandoned report.
    t->tick = 120;
    t->quit();
    // A second quit must not send a second end report; the marker at the end checks this.
    t->quit();
  }
  const json quit = report_of(server.next_message(10s));
  EXPECT_EQ(quit, json::parse(R"({"kind":"skirmishEnd","clientId":")" + dir.get("device.v1") +
                              R"(","id":7,"status":"abandoned","reason":"quit","ticks":120})"));
  {
    auto tracker = stats::SkirmishTracker::resume(server.url(), 7, dir.path());
    auto [t, to_rx, from_tx] = local(std::make_shared<stats::SkirmishTracker>(*tracker));
    // Once a frame carrying an outcome has been received, the later quit reports "completed" with
    // that outcome's reason, tick and winners instead of "abandoned"/"quit".
    client::sim::protocol::from_worker::Frame frame{.tick = 500};
    frame.outcome = client::sim::protocol::MatchOutcome{
        .reason = "wonder", .winners = {0, 2}, .tick = 500, .winner_team = 0};
    std::vector<tr::TransportEvent> events;
    t->receive(std::move(frame), events);
    t->quit();
  }
  const json won = report_of(server.next_message(10s));
  EXPECT_EQ(won, json::parse(R"({"kind":"skirmishEnd","clientId":")" + dir.get("device.v1") +
                             R"(","id":7,"status":"completed","reason":"wonder","ticks":500,"winnerTeam":0,
                        "winners":[0,2]})"));
  expect_next_is_marker(server);  // each tracker reported once
}

TEST(Stats, ResumeNeedsAReportId) {
  // An absent id, zero and NaN each give no tracker.
  for (const std::optional<double> id : {std::optional<double>{}, std::optional<double>{0.0},
                                         std::optional<double>{std::numeric_limits<double>::quiet_NaN()}})
    EXPECT_FALSE(stats::SkirmishTracker::resume("ws://127.0.0.1:9/x", id, std::nullopt).has_value());
  const auto tracker = stats::SkirmishTracker::resume("ws://127.0.0.1:9/x", 12, std::nullopt);
  ASSERT_TRUE(tracker.has_value());
  EXPECT_EQ(tracker->report->id, 12);
  // A resumed tracker starts out done with the given id, so it never waits for an acknowledgement.
  EXPECT_TRUE(tracker->report->done);
}

TEST(Stats, DeviceIdIsKeptFromEightBytes) {
  storage_fixture::TempDir dir;
  // A stored id of seven bytes is not kept. A new one is made and written back, and later calls
  // return it.
  dir.put("device.v1", "1234567");
  const std::string made = stats::device_id(dir.path());
  EXPECT_TRUE(is_new_id(made)) << made;
  EXPECT_EQ(dir.get("device.v1"), made);
  EXPECT_EQ(stats::device_id(dir.path()), made);
  dir.put("device.v1", "ABC-1234");
  // An eight-byte stored id is kept as it is, even with uppercase letters and a dash.
  EXPECT_EQ(stats::device_id(dir.path()), "ABC-1234");
  const std::string a = stats::device_id(std::nullopt);
  EXPECT_TRUE(is_new_id(a));
  // Without storage, every call makes a new id.
  EXPECT_NE(a, stats::device_id(std::nullopt));
}

TEST(Stats, PerformanceReportCarriesTheDeviceId) {
  Server server;
  storage_fixture::TempDir dir;
  dir.put("device.v1", "machine-0001");
  // The "whatever" client id passed in is replaced by the stored device id.
  stats::report_perf(server.url(), dir.path(),
                     protocol::stat::Perf{.client_id = "whatever", .version = "1.0", .fps_avg = 58.5});
  const json perf = report_of(server.next_message(10s));
  EXPECT_EQ(perf.at("kind"), "perf");
  EXPECT_EQ(perf.at("clientId"), "machine-0001");
  EXPECT_EQ(perf.at("fpsAvg"), 58.5);
  ASSERT_TRUE(threads_end());
}

TEST(Stats, UnreachableServerGivesNoId) {
  Server server;
  server.set_mode(ws_test_server::Mode::refuse_404);
  // Both a server that refuses the upgrade with 404 and a different, remote address give no id.
  EXPECT_EQ(stats::send(server.url(), protocol::stat::Perf{}, true), std::nullopt);
  EXPECT_EQ(stats::send("ws://example.com/x", protocol::stat::Perf{}, true), std::nullopt);
  ASSERT_TRUE(threads_end());
}

// Slow: waits out the 8-second bound of an unanswered start report.
TEST(StatsSlow, NoAcknowledgementMeansNoEndReport) {
  Server server;  // receives and never answers
  // Speed 1 and no storage directory.
  auto tracker = stats::SkirmishTracker::begin(server.url(), two_players(), std::nullopt, 1);
  tracker.finish("completed", "conquest", 0, 10, std::nullopt);
  // The start report reaches the server, but no answer ever comes.
  ASSERT_TRUE(server.next_message(5s).has_value());
  // 20 seconds outlasts the 8-second bound of the start report.
  ASSERT_TRUE(threads_end(20s));
  {
    const std::lock_guard hold(tracker.report->lock);
    EXPECT_TRUE(tracker.report->done);
    // The tracker is done with no id, so finish has nothing to attach an end report to.
    EXPECT_EQ(tracker.report->id, std::nullopt);
  }
  expect_next_is_marker(server);  // no end report
}

}  // namespace
}  // namespace stats_test
