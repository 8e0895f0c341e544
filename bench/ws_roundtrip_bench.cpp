// How long a command takes from the game session to the server, alone and
// right behind another.
//
// Over plain WebSocket on 127.0.0.1, with the loopback server of the tests.
// The connection runs on a manual clock, so that no ping of its schedule
// falls between the commands measured.
// - BM_CommandToServer: from `RemoteTransport::send` to the server's receipt
//   of the "cmd" text, for 1000 commands one at a time (a move of 8 units).
//   The network thread waits up to 4 ms for an outgoing item per round, so
//   that bounds the figure.
// - BM_SecondCommandBehindFirst: two commands sent back to back, 200 times
//   on one connection; the time from the server's receipt of the first to
//   its receipt of the second.
// - BM_OpeningPingBehindHello: the same for the two messages every
//   connection opens with, the hello and the first ping, over 100 fresh
//   connections.
// A small write behind one the server has not acknowledged yet waits for
// that acknowledgement unless the socket sends at once, and a server delays
// its acknowledgements by 40 ms or more. Each case reports the median, the
// 99th percentile and the largest figure in microseconds, and how many
// figures were above a millisecond ("held").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/src/net/server_connection.hpp"
#include "client/src/net/transport.hpp"
#include "client/tests/ws_test_server.hpp"
#include "core/src/net/mapcodec.hpp"

namespace {

namespace sc = client::net::server_connection;
namespace tr = client::net::transport;
namespace protocol = core::net::protocol;
using namespace std::chrono_literals;
using std::chrono::steady_clock;

template <class P>
bool pump_until(const sc::SharedConnection& shared, P done) {
  const auto end = steady_clock::now() + 5s;
  while (steady_clock::now() < end) {
    {
      const sc::Lock hold(shared->mutex);
      shared->conn.poll();
      if (done(shared->conn)) return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// A connection to the loopback server, its opening read; with `in_match`
// also welcomed and in a match. `error` says what went wrong, if anything.
struct Match {
  ws_test_server::Server server;
  sc::SharedConnection shared =
      sc::ServerConnection::new_shared(std::make_shared<client::clock::ManualTime>(1000));
  std::unique_ptr<tr::RemoteTransport> transport;
  std::string error;
  double ping_after_hello_us = 0;

  explicit Match(bool in_match = true) {
    {
      const sc::Lock hold(shared->mutex);
      shared->conn.connect(server.url(), "Bench", std::nullopt);
    }
    if (!pump_until(shared, [](auto& c) { return c.status == sc::ConnStatus::open; })) {
      error = "no connection";
      return;
    }
    // The opening, read exactly: whatever comes next is the commands'.
    std::optional<steady_clock::time_point> hello_at;
    for (const char* opening :
         {R"({"t":"hello","name":"Bench","version":21})", R"({"t":"ping","time":1000})"}) {
      if (const auto got = server.next_message(5s); got != opening) {
        error = "opened with " + got.value_or("nothing") + " in place of " + opening;
        return;
      }
      if (hello_at) {
        ping_after_hello_us =
            std::chrono::duration<double, std::micro>(steady_clock::now() - *hello_at).count();
      } else {
        hello_at = steady_clock::now();
      }
    }
    if (!in_match) return;
    server.send(R"({"t":"welcome","clientId":"c1","token":"t","version":21})");
    protocol::GameInit init;
    init.you = 0;
    init.players.push_back(protocol::PublicPlayerInfo{.index = 0, .name = "Bench", .nation = "italians"});
    server.send(R"({"t":"start","init":)" + protocol::write_json(init) + "}");
    if (!pump_until(shared, [](auto& c) { return c.waiting_transport != nullptr; })) {
      error = "no match";
      return;
    }
    const sc::Lock hold(shared->mutex);
    transport = std::move(shared->conn.waiting_transport);
  }
  ~Match() {
    transport.reset();
    const sc::Lock hold(shared->mutex);
    shared->conn.close();
  }

  static core::sim::commands::Command move(double x) {
    return core::sim::commands::cmd::Move{.ids = {1, 2, 3, 4, 5, 6, 7, 8}, .x = x, .z = 12};
  }
  static std::string text_of(const core::sim::commands::Command& cmd) {
    return protocol::to_json(protocol::msg::Cmd{cmd});
  }
};

void report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["samples"] = static_cast<double>(us.size());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["max_us"] = us.back();
  state.counters["held"] = static_cast<double>(us.end() - std::upper_bound(us.begin(), us.end(), 1000.0));
}

void BM_CommandToServer(benchmark::State& state) {
  Match m;
  if (!m.transport) return state.SkipWithError(m.error.c_str());
  const auto cmd = Match::move(40);
  const std::string expected = Match::text_of(cmd);
  std::vector<double> us;
  us.reserve(1000);
  for (auto _ : state) {
    const auto start = steady_clock::now();
    m.transport->send(cmd);
    const auto got = m.server.next_message(2s);
    const double elapsed = std::chrono::duration<double, std::micro>(steady_clock::now() - start).count();
    if (got != expected) {
      state.SkipWithError("a command was lost or changed");
      break;
    }
    us.push_back(elapsed);
    state.SetIterationTime(elapsed / 1e6);
  }
  report(state, us);
}
BENCHMARK(BM_CommandToServer)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SecondCommandBehindFirst(benchmark::State& state) {
  Match m;
  if (!m.transport) return state.SkipWithError(m.error.c_str());
  const auto first = Match::move(40);
  const auto second = Match::move(41);
  const std::string first_text = Match::text_of(first);
  const std::string second_text = Match::text_of(second);
  std::vector<double> us;
  us.reserve(200);
  for (auto _ : state) {
    m.transport->send(first);
    m.transport->send(second);
    const auto got_first = m.server.next_message(2s);
    const auto first_at = steady_clock::now();
    const auto got_second = m.server.next_message(2s);
    const double elapsed = std::chrono::duration<double, std::micro>(steady_clock::now() - first_at).count();
    if (got_first != first_text || got_second != second_text) {
      state.SkipWithError("a command was lost, changed or out of order");
      break;
    }
    us.push_back(elapsed);
    state.SetIterationTime(elapsed / 1e6);
  }
  report(state, us);
}
BENCHMARK(BM_SecondCommandBehindFirst)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_OpeningPingBehindHello(benchmark::State& state) {
  std::vector<double> us;
  us.reserve(100);
  for (auto _ : state) {
    const Match m(false);
    if (!m.error.empty()) {
      state.SkipWithError(m.error.c_str());
      break;
    }
    us.push_back(m.ping_after_hello_us);
    state.SetIterationTime(m.ping_after_hello_us / 1e6);
  }
  report(state, us);
}
BENCHMARK(BM_OpeningPingBehindHello)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
